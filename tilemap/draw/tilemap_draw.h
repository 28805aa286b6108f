#pragma once
// Tilemap drawing: the chunks of visible tilemaps handed to render lists by
// reference (rebuilt only when their cells, draw context or animation frames
// changed), and the walk over every tile quad that 2D lights use.

#include <cstdint>

#include "tilemap/tilemap.h"
#include "world/entity/entity.h"

struct App;
struct Grid;
struct RenderList;
struct SpriteInstance;
struct Tilemap;
struct TilemapRenderer;

// Nonzero keeps the chunk whose bounding sphere is given.
using TilemapChunkFilterFn = TileChunkFilter;
using TilemapQuadFn = void (*)(void* user, const SpriteInstance* row, int32_t texture, uint32_t sprite,
                               const float center[3], float radius);

// Every active TilemapRenderer's tilemap, without culling or skipped layers.
void Tilemap_SubmitFrame(App* app, RenderList* list);
// One tilemap into a list; the identity without a world matrix. Sets neither layer nor owner.
void Tilemap_DrawToList(App* app, RenderList* list, Tilemap* tilemap, const TilemapRenderer* renderer,
                        const Grid* grid, const float* world);
void Tilemap_ForEachSpriteQuad(App* app, Entity entity, TilemapChunkFilterFn filter, void* filter_user,
                               TilemapQuadFn fn, void* fn_user);
