#pragma once
// Shared fixture of the physics tests: an engine context with a world, a
// scratch folder, and the lines written to the platform log.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/geometry/convex_piece.h"
#include "world/entity/entity.h"

class PhysicsTest : public ::testing::Test {
protected:
    App app{};
    std::filesystem::path folder;

    void SetUp() override;
    void TearDown() override;
    // Writes a file below the scratch folder and returns its full path.
    std::string Write(const std::string& name, const std::string& text);
    // Platform log lines since the last call.
    std::vector<std::string> TakeLog();
    // A new entity at a position, with a Transform.
    Entity MakeEntity(float x = 0.0f, float y = 0.0f);
};

// Lines of the platform log that contain `needle`.
int CountLines(const std::vector<std::string>& log, const std::string& needle);
// Occurrences of `needle` in `text` (overlapping ones too).
int CountOccurrences(const std::string& text, const std::string& needle);
// A convex piece through the given points, in order.
ConvexPiece PieceOf(std::initializer_list<std::pair<float, float>> points);
