#pragma once
// A scratch folder per fuzzing process, in memory when /dev/shm exists.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzScratchFolder() {
    // Never destroyed, so the exit handler that removes it can still read it.
    static const std::string* folder = [] {
        struct stat st;
        const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string* path = new std::string(std::string(base) + "/kst_fuzz_" + std::to_string(getpid()));
        mkdir(path->c_str(), 0700);
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzScratchFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

inline void FuzzWriteFile(const std::string& path, const void* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return;
    if (size) fwrite(data, 1, size, file);
    fclose(file);
}
