#pragma once
// The job arguments of the sprite and mesh gatherers (view preparation only).

#include <cstdint>

#include "render/view/render_view.h"

struct App;
struct Renderer;

enum { GATHER_CHUNK = 1024 };

struct GatherArgs {
    App* app;
    const ViewInfo* info;
    const void* components;
    const Entity* entities;
    Renderer* renderer;
    int32_t item_base;
    int32_t chunk_base;
    size_t stride;
    int world_groups;  // entities take their world sorting group
};

// Job bodies over component indices [first, end): per chunk of 1024 they
// write view items, pairs into the scratch array and one chunk table entry.
// Ranges start on a chunk boundary.
void GatherSprites(void* user, int32_t first, int32_t end, int32_t worker);
void GatherMeshes(void* user, int32_t first, int32_t end, int32_t worker);
