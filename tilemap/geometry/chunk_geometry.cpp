// Chunk geometry: sprite choice per cell, placement on the lattice, quads
// through the sprite geometry of the renderer, batches by texture, spheres.

#include "tilemap/geometry/chunk_geometry.h"

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"

// A chunk's draw data is built one occupied cell at a time. Each cell picks a sprite: the tile's
// own sprite, an animated tile's frame, or a sprite from the rule named in its variant. The sprite
// is placed through the grid, the context's world matrix, a shared orientation and the cell's
// matrix, and the renderer turns it into a quad. Quads, sprite ids, centres and radii live in
// parallel arrays that grow together. Consecutive quads with one texture share a batch, and
// spheres are computed for each batch and for the chunk. ChunkAnimKey hashes the frames that
// animating cells show now, so a changed key reveals that an animated chunk needs rebuilding.
static const TileRule* MatchedRule(const Tile& tile, const Cell& cell) {
    uint32_t rule = Variant_Rule(cell.variant);
    // Rule numbers in the variant are 1-based, with 0 meaning no match. A number past rule_count
    // gives no rule instead of indexing past the rules.
    if (tile.kind != TILE_RULE || rule == 0 || rule > uint32_t(tile.rule_count)) return nullptr;
    return &tile.rules[rule - 1];
}

static int32_t RuleAnimFrame(const TileRule& rule, float rate, double time, const int32_t key[3]) {
    // Rules animate with only their speed range; start time, start frame and flags are passed as
    // zero.
    return AnimIndex(Rule_SpriteCount(rule), rule.speed_min, rule.speed_max, 0.0f, 0, 0, rate, time, key);
}

static int32_t TileAnimFrame(const Tile& tile, float rate, double time, const int32_t key[3]) {
    return AnimIndex(tile.frame_count, tile.speed_min, tile.speed_max, tile.start_time, tile.start_frame,
                     tile.animation_flags, rate, time, key);
}

// The sprite a cell draws; 0 draws nothing.
static int32_t DrawnSprite(const Tile& tile, const Cell& cell, float rate, double time, const int32_t key[3]) {
    // An animated tile with frames ignores the variant, and AnimIndex's result indexes its frames
    // directly.
    if (tile.kind == TILE_ANIMATED && tile.frame_count > 0) return tile.frames[TileAnimFrame(tile, rate, time, key)];
    // A rule tile with no matched rule, and every other kind of tile, draws the tile's default
    // sprite.
    if (tile.kind != TILE_RULE || Variant_Rule(cell.variant) == 0) return tile.sprite;
    const TileRule* rule = MatchedRule(tile, cell);
    int32_t count = rule ? Rule_SpriteCount(*rule) : 0;
    // A matched rule with no sprites, or a rule number out of range, draws nothing.
    if (count == 0) return 0;
    if (rule->output == TILE_OUTPUT_ANIMATION) return rule->sprites[RuleAnimFrame(*rule, rate, time, key)];
    uint32_t k = Variant_Sprite(cell.variant);
    // The variant's sprite index is clamped to the last sprite: with 3 sprites, index 7 draws
    // sprites[2].
    return rule->sprites[k < uint32_t(count) ? k : uint32_t(count - 1)];
}

static bool GrowQuads(App* app, Chunk* chunk, int32_t needed) {
    // Capacity only grows; the arrays are never shrunk.
    if (chunk->quad_capacity >= needed) return true;
#ifdef KST_DEVELOPMENT_BUILD
    // Render lists keep pointers to these rows until they are drawn: growing
    // them after this frame's submission means an edit came between the two.
    if (app && app->time && chunk->emitted_frame == app->time->frame_count + 1)
        KST_Log(KST_LOG_ERROR, "[KST_Tilemap] chunk (%d, %d, %d) reallocated after it was drawn in this frame",
                chunk->x, chunk->y, chunk->z);
#else
    (void)app;
#endif
    // Each pointer is replaced only when its realloc succeeds, so a failed realloc keeps the old
    // block. Capacity rises only when all four succeed, so it never exceeds the smallest array.
    void* quads = realloc(chunk->quads, size_t(needed) * sizeof(SpriteInstance));
    if (quads) chunk->quads = static_cast<SpriteInstance*>(quads);
    void* sprites = realloc(chunk->quad_sprites, size_t(needed) * sizeof(int32_t));
    if (sprites) chunk->quad_sprites = static_cast<int32_t*>(sprites);
    void* centers = realloc(chunk->quad_centers, size_t(needed) * 3 * sizeof(float));
    if (centers) chunk->quad_centers = static_cast<float*>(centers);
    void* radii = realloc(chunk->quad_radii, size_t(needed) * sizeof(float));
    if (radii) chunk->quad_radii = static_cast<float*>(radii);
    if (!quads || !sprites || !centers || !radii) return false;
    chunk->quad_capacity = needed;
    return true;
}

void BuildChunk(App* app, const CellStore* store, Chunk* chunk, const TilemapDrawContext* context,
                const float orientation[16], double time) {
    if (!chunk) return;
    // Counts, the dirty flag and the spheres are reset first, so an early return leaves an empty
    // chunk that is not marked dirty.
    chunk->quad_count = chunk->batch_count = 0;
    chunk->dirty = 0;
    chunk->center[0] = chunk->center[1] = chunk->center[2] = chunk->radius = 0.0f;
    TilemapState* table = app ? app->tilemaps : nullptr;
    // A chunk emits at most one quad per occupied cell, so cell_count sizes the arrays.
    if (!table || !store || !context || !GrowQuads(app, chunk, int32_t(chunk->cell_count))) return;
    const float* orient = orientation ? orientation : kIdentity4;
    // sort_order sets the scan direction (1 reverses x, 2 reverses y, 3 reverses both), and quads
    // and batches follow that order.
    bool y_down = context->sort_order == 2 || context->sort_order == 3;
    bool x_down = context->sort_order == 1 || context->sort_order == 3;
    for (int32_t row = 0; row < CHUNK_SIZE; row++) {
        int32_t ly = y_down ? CHUNK_SIZE - 1 - row : row;
        for (int32_t column = 0; column < CHUNK_SIZE; column++) {
            int32_t lx = x_down ? CHUNK_SIZE - 1 - column : column;
            const Cell& cell = chunk->cells[ly * CHUNK_SIZE + lx];
            if (!cell.tile) continue;
            int32_t handle = Store_TileOf(store, cell.tile);
            // A cell whose palette entry maps to an invalid handle is skipped.
            if (!Tile_Valid(table, handle)) continue;
            const Tile& tile = table->tiles[handle];
            const int32_t key[3] = {chunk->x * CHUNK_SIZE + lx, chunk->y * CHUNK_SIZE + ly, chunk->z};
            int32_t sprite = DrawnSprite(tile, cell, context->rate, time, key);
            // Sprite 0 draws nothing, and no quad is written past capacity.
            if (sprite == 0 || chunk->quad_count >= chunk->quad_capacity) continue;
            // The anchor shifts the lattice point: anchor (0.5, 0.5, 0) puts cell (3, 4) at (3.5,
            // 4.5) before the grid maps it to local space.
            const float at[3] = {float(key[0]) + context->tile_anchor[0], float(key[1]) + context->tile_anchor[1],
                                 float(key[2]) + context->tile_anchor[2]};
            float position[3];
            Grid_CellToLocalInterpolated(position, &context->grid, at);
            float placed[16], turned[16], cell_matrix[16], world[16];
            memcpy(placed, context->world, sizeof placed);
            // Only the translation column changes: the local position goes through the world
            // matrix, so the copy keeps the world rotation and scale and moves its origin onto the
            // cell.
            for (int r = 0; r < 3; r++)
                placed[12 + r] = context->world[r] * position[0] + context->world[4 + r] * position[1] +
                                 context->world[8 + r] * position[2] + context->world[12 + r];
            // The world placement comes first, then the shared orientation and the cell's matrix,
            // each multiplied on the right.
            Matrix_Multiply(turned, placed, orient);
            CellMatrix(cell_matrix, app, store, &cell);
            Matrix_Multiply(world, turned, cell_matrix);
            // Cells flagged to follow their tile take the tile's colour, and the others keep their
            // own; either is then tinted component by component by the context colour.
            const float* base = (cell.flags & TILE_FLAG_COLOR_FROM_TILE) ? tile.color : cell.color;
            float color[4];
            for (int i = 0; i < 4; i++) color[i] = base[i] * context->color[i];
            int32_t n = chunk->quad_count, texture = 0;
            // A quad the renderer refuses takes no slot, since quad_count has not moved.
            if (!Render_BuildSpriteQuad(app, uint32_t(sprite), world, color, &chunk->quads[n], &texture,
                                        &chunk->quad_centers[n * 3], &chunk->quad_radii[n]))
                continue;
            ChunkBatch* last = chunk->batch_count ? &chunk->batches[chunk->batch_count - 1] : nullptr;
            // Adjacent quads with the same texture extend the last batch instead of opening a new
            // one.
            if (last && last->texture == uint32_t(texture)) {
                last->quad_count++;
            } else {
                if (!Tilemap_GrowArray(reinterpret_cast<void**>(&chunk->batches), &chunk->batch_capacity,
                                       chunk->batch_count + 1, sizeof(ChunkBatch)))
                    goto spheres;  // the quad just made is dropped
                chunk->batches[chunk->batch_count++] = ChunkBatch{n, 1, uint32_t(texture), {0, 0, 0}, 0};
            }
            // A sprite id is stored only for a quad that made it into a batch.
            chunk->quad_sprites[n] = sprite;
            chunk->quad_count++;
        }
    }
spheres:
    // Spheres are computed from the quads that were kept, including after the jump.
    for (int32_t b = 0; b < chunk->batch_count; b++) {
        ChunkBatch& batch = chunk->batches[b];
        Render_SphereOf(chunk->quad_centers + batch.first_quad * 3, chunk->quad_radii + batch.first_quad,
                        batch.quad_count, batch.center, &batch.radius);
    }
    Render_SphereOf(chunk->quad_centers, chunk->quad_radii, chunk->quad_count, chunk->center, &chunk->radius);
    chunk->radius = chunk->radius * 1.1f + 0.25f;
    // Only chunks with animated cells get a key, taken at the same time as the frames just built.
    if (chunk->animated_cells != 0) chunk->animation_key = ChunkAnimKey(app, store, chunk, time, context->rate);
}

uint32_t ChunkAnimKey(App* app, const CellStore* store, const Chunk* chunk, double time, float rate) {
    uint32_t key = 0x811C9DC5u;
    TilemapState* table = app ? app->tilemaps : nullptr;
    // Missing inputs return the seed, as does a chunk with no cell that changes frame.
    if (!table || !store || !chunk) return key;
    for (int32_t i = 0; i < CHUNK_CELLS; i++) {
        const Cell& cell = chunk->cells[i];
        if (!cell.tile) continue;
        int32_t handle = Store_TileOf(store, cell.tile);
        if (!Tile_Valid(table, handle)) continue;
        const Tile& tile = table->tiles[handle];
        const int32_t k[3] = {chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z};
        int32_t frame;
        // Only cells that can change frame count: animated tiles with more than one frame, and
        // rules with animation output and more than one sprite.
        if (tile.kind == TILE_ANIMATED && tile.frame_count > 1) {
            frame = TileAnimFrame(tile, rate, time, k);
        } else {
            const TileRule* rule = MatchedRule(tile, cell);
            if (!rule || rule->output != TILE_OUTPUT_ANIMATION || Rule_SpriteCount(*rule) <= 1) continue;
            frame = RuleAnimFrame(*rule, rate, time, k);
        }
        // Each cell mixes in its index and its frame plus one, so frame 0 still changes the key
        // and the same frame in another cell hashes differently.
        key = ((key ^ (uint32_t(i) << 16)) ^ uint32_t(frame + 1)) * 16777619u;
    }
    return key;
}
