/*
 * Gives each test its own asset root. SetUp builds a temporary directory named after the process
 * id and the test name, copies tests/data/Assets into it and opens the asset database on it.
 * TearDown shuts the database down before removing the directory. Write and Read reach files by
 * paths relative to that root.
 */
#pragma once
// An asset database (no GPU device) over a temporary copy of tests/data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"

class ShaderAssets : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("kst_shaders_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name before copying.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        std::filesystem::copy(std::filesystem::path(KST_TEST_SOURCE_DIR) / "tests/data/Assets", root_ / "Assets",
                              std::filesystem::copy_options::recursive);
        ASSERT_EQ(Asset_Init(&app_, root_.c_str(), nullptr), 1);
    }
    void TearDown() override {
        Asset_Shutdown(&app_);
        std::filesystem::remove_all(root_);
    }
    void Write(const char* asset, const std::string& text) {
        std::ofstream(root_ / asset, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read(const char* asset) {
        std::ifstream in(root_ / asset, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path root_;
    App app_{};
};
