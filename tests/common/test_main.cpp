// Test entry: every suite runs with SDL's dummy drivers unless its build
// names other settings (kst_test_env, "NAME=value" pairs separated by '|',
// generated beside each suite).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern const char kst_test_env[];

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string settings = kst_test_env;
    size_t start = 0;
    while (start < settings.size()) {
        size_t end = settings.find('|', start);
        if (end == std::string::npos) end = settings.size();
        std::string pair = settings.substr(start, end - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos) setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
