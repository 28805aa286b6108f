#pragma once
// Shared fixture of the scene tests: an engine context with a world, a test
// component type ("Everything") holding one field of every serialized kind,
// a temporary folder for scene files, and captured log lines and scene events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "world/curves/curves.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct Everything {
    float f;
    float f2[2];
    float f3[3];
    float f4[4];
    int32_t i;
    uint32_t u;
    uint8_t b;
    Entity e;
    float color[4];
    int32_t sprite;
    int32_t sorting_layer;
    int32_t mesh;
    int32_t material;
    char text[4096];
    int32_t font;
    EventField event;
    int32_t prefab;
    int32_t audio;
    int32_t animator_controller;
    int32_t physics_material2d;
    int32_t tile;
    int32_t tilemap_cells;
    MinMaxCurve curve;
    MinMaxGradient gradient;
    int32_t volume_profile;
    int32_t line_points;
    int32_t entity_list;
    int32_t sprite_library;
    int32_t sprite_library_entries;
    int32_t sprite_shape_profile;
    int32_t timeline_asset;
    int32_t signal_asset;
    int32_t navmesh_data;
    int32_t feedbacks;
};

extern const KST_TypeDesc everything_desc;

class SceneTest : public ::testing::Test {
protected:
    App app{};
    int32_t everything = -1;
    std::string folder;
    std::vector<std::string> events;

    void SetUp() override;
    void TearDown() override;

    // Writes a file into the temporary folder and returns its full path.
    std::string Write(const std::string& name, const std::string& text);
    // Log lines written through KST_Log since the last call.
    std::vector<std::string> TakeLog();
    Entity Find(const char* name);
};
