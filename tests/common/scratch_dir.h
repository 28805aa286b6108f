#pragma once
// A scratch folder of the running test, for suites that write files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// An empty folder "<prefix><pid>_<test name>" under the system temp folder,
// made fresh: the pid and test name keep parallel suites and tests apart.
inline std::filesystem::path Test_ScratchDir(const std::string& prefix) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                (prefix + std::to_string(getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
