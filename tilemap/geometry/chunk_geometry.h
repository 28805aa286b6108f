#pragma once
// A chunk's render geometry: one sprite quad per occupied cell, runs of one
// texture as batches, bounding spheres, and the key of the animation frames
// shown, by which the drawing side notices that an animated chunk changed.

#include <cstdint>

#include "tilemap/grid/grid.h"

struct App;
struct CellStore;
struct Chunk;

// Everything the built geometry of a store depends on besides its cells.
struct TilemapDrawContext {
    float world[16];
    float color[4];
    float tile_anchor[3];
    int32_t orientation;
    float orientation_offset[3];     // copied only for orientation 6
    float orientation_rotation[3];
    float orientation_scale[3];
    float rate;                      // animation_frame_rate when above 0, else 0
    Grid grid;                       // the layout grid, or cell size (1, 1, 0) and the rest 0
    int32_t sort_order;
    uint32_t resolved_revision;
};

// Rebuilds the chunk's quads, batches and spheres and clears its dirty flag.
// The variant words must be current; `time` is in seconds.
void BuildChunk(App* app, const CellStore* store, Chunk* chunk, const TilemapDrawContext* context,
                const float orientation[16], double time);
uint32_t ChunkAnimKey(App* app, const CellStore* store, const Chunk* chunk, double time, float rate);
