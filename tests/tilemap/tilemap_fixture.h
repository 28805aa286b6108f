#pragma once
// Shared fixture of the tilemap tests: an engine context with a world and an
// asset database over a scratch copy of tests/data/tilemap, and captured log lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"

class TilemapTest : public ::testing::Test {
protected:
    App app{};
    std::string folder;

    void SetUp() override;
    void TearDown() override;
    // Writes a file below the scratch folder and returns its asset path.
    std::string Write(const std::string& asset_path, const std::string& text);
    std::string Read(const std::string& asset_path);
    std::vector<std::string> TakeLog();
};

// Text of the cell store (the writer's form).
std::string CellsText(App* app, uint32_t handle);
