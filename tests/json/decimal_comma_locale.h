#pragma once
// Switches LC_NUMERIC to a locale whose decimal separator is a comma,
// compiling one into a scratch folder when the system has none installed.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace decimal_comma_locale {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string candidate = (std::filesystem::temp_directory_path() /
                                 ("kst_json_locale_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(candidate);
        std::string command = "localedef -i de_DE -f UTF-8 " + candidate + "/de_DE.UTF-8 >/dev/null 2>&1";
        int status = system(command.c_str());
        if (status == 0 || std::filesystem::exists(candidate + "/de_DE.UTF-8/LC_NUMERIC")) path = candidate;
        else std::filesystem::remove_all(candidate);
    }
    ~ScratchFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

}  // namespace decimal_comma_locale

inline bool UseDecimalCommaLocale() {
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    static decimal_comma_locale::ScratchFolder folder;
    if (folder.path.empty()) return false;
    setenv("LOCPATH", folder.path.c_str(), 1);
    return setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}
