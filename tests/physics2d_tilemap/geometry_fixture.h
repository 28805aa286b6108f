#pragma once
// Shared fixture of the tilemap and composite collider tests: an engine
// context with a world and an asset database over a scratch copy of
// tests/data/physics2d, captured log lines, and helpers that build grids,
// tilemaps and bodies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/geometry/convex_piece.h"
#include "world/entity/entity.h"

struct Tilemap;
struct TilemapGeometry2D;
struct Rigidbody2D;

class GeometryTest : public ::testing::Test {
protected:
    App app{};
    std::string folder;

    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> TakeLog();

    // A new entity with a Transform at (x, y), under `parent` when given.
    Entity MakeEntity(float x = 0.0f, float y = 0.0f, Entity parent = 0);
    // A Grid entity of the layout and cell size, and a child with a Tilemap
    // and a TilemapCollider2D; the child is returned.
    Entity MakeTilemap(int32_t layout = 0, float cell = 1.0f);
    Tilemap* TilemapOf(Entity e);
    int32_t LoadTile(const char* reference);
    void SetTile(Entity e, int32_t x, int32_t y, int32_t tile);
    // The geometry record of the entity's tilemap collider (after a sync).
    TilemapGeometry2D* GeometryOf(Entity e);
    void Sync();
    Rigidbody2D* AddBody(Entity e, int32_t type);
};

int CountLines(const std::vector<std::string>& log, const std::string& needle);
double SignedArea(const ConvexPiece& piece);
