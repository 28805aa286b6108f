/*
 * Each test gets its own scratch folder with the three test fonts copied under Assets/Fonts, an
 * asset database opened on it without a GPU device, and handles for the three loaded fonts. SetUp
 * must finish before any handle is used, and TearDown closes the database before deleting the
 * folder it reads from. Write lets a test add more files to the same folder.
 */
#pragma once
// A scratch asset folder holding the test fonts under Assets/Fonts, and an
// engine context with an asset database (no GPU device) on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/text/font.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

struct TextFixture : ::testing::Test {
    App app{};
    fs::path root;
    int32_t inter = 0, semibold = 0, dejavu = 0;

    void SetUp() override {
        root = Test_ScratchDir("kst_text_");
        fs::create_directories(root / "Assets/Fonts");
        fs::copy_file(KST_FONT_INTER_REGULAR, root / "Assets/Fonts/Inter-Regular.ttf");
        fs::copy_file(KST_FONT_INTER_SEMIBOLD, root / "Assets/Fonts/Inter-SemiBold.ttf");
        fs::copy_file(KST_FONT_DEJAVU_SANS, root / "Assets/Fonts/DejaVuSans.ttf");
        // A null device gives the fonts a CPU atlas only, so these tests run without a GPU.
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        inter = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
        semibold = Font_Load(&app, "Assets/Fonts/Inter-SemiBold.ttf");
        dejavu = Font_Load(&app, "Assets/Fonts/DejaVuSans.ttf");
        // Setup fails here if any of the three files did not load as a font.
        ASSERT_TRUE(Font_Found(&app, inter) && Font_Found(&app, semibold) && Font_Found(&app, dejavu));
    }
    void TearDown() override {
        // The database is shut down first, while the files it opened still exist.
        Asset_Shutdown(&app);
        fs::remove_all(root);
    }
    // Parent folders are created as needed, and binary mode writes the bytes unchanged.
    void Write(const std::string& asset_path, const std::string& bytes) {
        fs::create_directories((root / asset_path).parent_path());
        std::ofstream(root / asset_path, std::ios::binary) << bytes;
    }
};
