// The tilemap collider: its component type, and the per-pass sync that keeps
// each collider's pieces in step with its Tilemap chunk by chunk. A changed
// chunk is rebuilt, the shared-edge bits of its 3 x 3 neighbourhood are
// recomputed, and only slots whose piece really changed are handed to the
// static refresh.

#include "physics2d/tilemap/tilemap_collider.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "physics2d/driver/stages.h"
#include "physics2d/geometry/geometry_lists.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "physics2d/world/physics_world.h"
#include "tilemap/cells/cell_info.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/grid/grid.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

void TilemapCollider2D_OnAdd(App*, void* record, Entity) {
    TilemapCollider2D* collider = static_cast<TilemapCollider2D*>(record);
    // New colliders start with a density of 1 and a small extrusion.
    collider->density = 1.0f;
    collider->extrusion_factor = 0.00001f;
}

// Field names, kinds and byte offsets by which TilemapCollider2D values are read and written.
static const KST_FieldDesc tilemap_collider2d_fields[] = {
    {"offset", FIELD_FLOAT2, offsetof(TilemapCollider2D, offset)},
    {"is_trigger", FIELD_BOOL, offsetof(TilemapCollider2D, is_trigger)},
    {"used_by_effector", FIELD_BOOL, offsetof(TilemapCollider2D, used_by_effector)},
    {"used_by_composite", FIELD_BOOL, offsetof(TilemapCollider2D, used_by_composite)},
    {"density", FIELD_FLOAT, offsetof(TilemapCollider2D, density)},
    {"material", FIELD_PHYSICS_MATERIAL2D, offsetof(TilemapCollider2D, material)},
    {"extrusion_factor", FIELD_FLOAT, offsetof(TilemapCollider2D, extrusion_factor)},
};

const KST_TypeDesc tilemap_collider2d_desc = {
    "TilemapCollider2D", sizeof(TilemapCollider2D), alignof(TilemapCollider2D), 0, 0, 0, 0,
    tilemap_collider2d_fields, int32_t(sizeof tilemap_collider2d_fields / sizeof tilemap_collider2d_fields[0]),
    nullptr, nullptr, nullptr, TilemapCollider2D_OnAdd,
};

namespace {

uint64_t Fnv32(uint64_t h, uint32_t v) {
    // The value is hashed as little-endian bytes, so the result does not depend on host byte
    // order.
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Geometry_Hash(h, le, 4);
}

uint64_t SettingsHash(App* app, const Tilemap* tilemap, const Grid* grid, const TilemapCollider2D* collider) {
    // Mixes in the tile and asset load versions, the grid (or a zeroed grid with unit cell size
    // when there is none), the tilemap bytes from `tile_anchor` through `orientation_scale`, and
    // the extrusion factor.
    uint64_t h = 0x14650FB0739D0383ull;
    h = Fnv32(h, Tilemap_TileVersion(app));
    h = Fnv32(h, uint32_t(Asset_LoadVersion(app)));
    Grid g;
    if (grid) {
        g = *grid;
    } else {
        memset(&g, 0, sizeof g);
        g.cell_size[0] = g.cell_size[1] = 1.0f;
    }
    h = Geometry_Hash(h, &g, sizeof g);
    const size_t first = offsetof(Tilemap, tile_anchor);
    const size_t end = offsetof(Tilemap, orientation_scale) + sizeof tilemap->orientation_scale;
    h = Geometry_Hash(h, reinterpret_cast<const uint8_t*>(tilemap) + first, end - first);
    h = Geometry_Hash(h, &collider->extrusion_factor, sizeof collider->extrusion_factor);
    // Setting the low bit keeps the hash non-zero, so it never equals the 0 of a fresh or released
    // record. The first sync after either one always sees changed settings.
    return h | 1u;
}

uint32_t ChunkHash(int32_t x, int32_t y, int32_t z) {
    // Only the low bits survive the table mask, so folding the high half in lets every coordinate
    // affect the chosen slot.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return h ^ (h >> 15);
}

void InsertChunk(TilemapGeometry2D* g, int32_t position) {
    const TilemapChunkGeometry2D& c = g->chunks[position];
    const uint32_t mask = uint32_t(g->chunk_hash_capacity - 1);
    // Linear probing is used. `position + 1` is stored so that 0 marks an empty slot. Callers keep
    // capacity at least 2*count+2, so an empty slot always exists.
    uint32_t slot = ChunkHash(c.x, c.y, c.z) & mask;
    while (g->chunk_hash[slot]) slot = (slot + 1) & mask;
    g->chunk_hash[slot] = position + 1;
}

// Rebuilds the chunk index for the current chunks; false without memory (the
// old index is kept, which may then miss chunks until the next rehash).
bool TGRehash(TilemapGeometry2D* g) {
    // The table stays at 64 while 2*count+2 fits; beyond that it takes the smallest power of two
    // at or above count+1, doubled. For example, 40 chunks need 82 > 64, which rounds up to 64 and
    // then doubles to 128, keeping the load at most about half.
    int64_t capacity = 64;
    if (2 * int64_t(g->chunk_count) + 2 > 64) {
        capacity = 1;
        while (capacity < int64_t(g->chunk_count) + 1) capacity *= 2;
        capacity = capacity < 64 ? 128 : capacity * 2;
    }
    int32_t* table = static_cast<int32_t*>(calloc(size_t(capacity), sizeof(int32_t)));
    if (!table) return false;
    free(g->chunk_hash);
    g->chunk_hash = table;
    g->chunk_hash_capacity = int32_t(capacity);
    for (int32_t i = 0; i < g->chunk_count; i++) InsertChunk(g, i);
    return true;
}

TilemapChunkGeometry2D* FindChunk(TilemapGeometry2D* g, int32_t x, int32_t y, int32_t z) {
    // With no index yet, no chunk can be found.
    if (!g->chunk_hash || g->chunk_hash_capacity <= 0) return nullptr;
    const uint32_t mask = uint32_t(g->chunk_hash_capacity - 1);
    for (uint32_t slot = ChunkHash(x, y, z) & mask; g->chunk_hash[slot]; slot = (slot + 1) & mask) {
        TilemapChunkGeometry2D* c = &g->chunks[g->chunk_hash[slot] - 1];
        if (c->x == x && c->y == y && c->z == z) return c;
    }
    return nullptr;
}

void MarkSlotDirty(TilemapGeometry2D* g, int32_t s) {
    // The `slot_dirty` byte keeps a slot from entering the dirty list twice.
    if (g->slot_dirty[s]) return;
    if (!GeometryList_Grow(&g->dirty_slots, &g->dirty_capacity, int64_t(g->dirty_count) + 1)) return;
    g->dirty_slots[g->dirty_count++] = s;
    g->slot_dirty[s] = 1;
}

// Empties a slot, marks it dirty and pushes it on the free stack.
void TGFreeSlot(TilemapGeometry2D* g, int32_t s) {
    // A zeroed piece has a count of 0, so the static refresh sees the slot as empty.
    memset(&g->slots[s], 0, sizeof(ConvexPiece));
    MarkSlotDirty(g, s);
    if (GeometryList_Grow(&g->free_slots, &g->free_capacity, int64_t(g->free_count) + 1)) g->free_slots[g->free_count++] = s;
}

void FreeChunkArrays(TilemapChunkGeometry2D* c) {
    free(c->pieces);
    free(c->slots);
    c->pieces = nullptr;
    c->slots = nullptr;
    c->piece_count = c->piece_capacity = c->slot_count = c->slot_capacity = 0;
}

void ReleaseAll(TilemapGeometry2D* g) {
    // A record that is already released has no chunks, a settings hash of 0 and a 64-entry table,
    // so repeating the work is skipped.
    if (g->chunk_count == 0 && g->settings_hash == 0 && g->chunk_hash_capacity == 64) return;  // released already
    for (int32_t i = 0; i < g->chunk_count; i++) {
        TilemapChunkGeometry2D* c = &g->chunks[i];
        // Each slot goes back to the free stack and is marked dirty, so the static refresh clears
        // its shape.
        for (int32_t k = 0; k < c->slot_count; k++) TGFreeSlot(g, c->slots[k]);
        FreeChunkArrays(c);
    }
    g->chunk_count = 0;
    int32_t* table = static_cast<int32_t*>(calloc(64, sizeof(int32_t)));
    if (table) {
        free(g->chunk_hash);
        g->chunk_hash = table;
        g->chunk_hash_capacity = 64;
    } else if (g->chunk_hash) {
        memset(g->chunk_hash, 0, sizeof(int32_t) * size_t(g->chunk_hash_capacity));
    }
    // SettingsHash is always odd, so this 0 forces every chunk dirty on the next sync.
    g->settings_hash = 0;
}

void FreeRecord(TilemapGeometry2D* g) {
    for (int32_t i = 0; i < g->chunk_count; i++) FreeChunkArrays(&g->chunks[i]);
    free(g->chunks);
    free(g->chunk_hash);
    free(g->slots);
    free(g->free_slots);
    free(g->dirty_slots);
    free(g->slot_dirty);
    // Zeroing after the frees leaves an empty record with no dangling pointers.
    memset(g, 0, sizeof *g);
}

struct SeeChunkState {
    TilemapGeometry2D* g;
    bool settings_changed;
};

// The TilemapChunkFn of the sync: finds or adds the chunk's record and marks
// it dirty when its revision (or the settings) changed.
void TGSeeChunk(void* user, const TilemapChunkKey* key, uint64_t revision) {
    SeeChunkState* state = static_cast<SeeChunkState*>(user);
    TilemapGeometry2D* g = state->g;
    if (TilemapChunkGeometry2D* c = FindChunk(g, key->x, key->y, key->z)) {
        c->seen = 1;
        // A settings change marks every seen chunk dirty, even when its own revision is unchanged.
        if (c->revision != revision || state->settings_changed) {
            c->dirty = 1;
            c->revision = revision;
        }
        return;
    }
    if (!GeometryList_Grow(&g->chunks, &g->chunk_capacity, int64_t(g->chunk_count) + 1)) return;
    TilemapChunkGeometry2D* c = &g->chunks[g->chunk_count++];
    memset(c, 0, sizeof *c);
    c->x = key->x, c->y = key->y, c->z = key->z;
    c->revision = revision;
    c->seen = c->dirty = 1;
    // The index is rebuilt whenever it would fall below 2*count+2 entries. If the rebuild fails,
    // the new chunk is dropped again and the old index stays in place.
    if (g->chunk_hash_capacity < 2 * g->chunk_count + 2) {
        if (!TGRehash(g)) g->chunk_count--;
    } else {
        InsertChunk(g, g->chunk_count - 1);
    }
}

// Calls fn on every existing chunk of the 3 x 3 neighbourhood (same layer),
// the chunk itself included.
template <typename F>
void ForNeighbourhood(TilemapGeometry2D* g, const TilemapChunkGeometry2D& c, F&& fn) {
    // Only the chunk's own layer `z` is searched. The neighbour coordinates are added as unsigned
    // values, so stepping past the 32-bit limits wraps instead of overflowing a signed int.
    const int32_t x = c.x, y = c.y, z = c.z;
    for (int32_t dy = -1; dy <= 1; dy++)
        for (int32_t dx = -1; dx <= 1; dx++)
            if (TilemapChunkGeometry2D* n =
                    FindChunk(g, int32_t(uint32_t(x) + uint32_t(dx)), int32_t(uint32_t(y) + uint32_t(dy)), z))
                fn(n);
}

// An open-addressed set of quantized edges. `used` marks occupied entries, and `mask` is the
// power-of-two capacity minus one.
struct EdgeSet {
    int64_t (*keys)[4];
    uint8_t* used;
    uint32_t mask;
};

bool EdgeSetHas(const EdgeSet& set, const int64_t key[4], uint32_t* slot_out) {
    // It returns either the slot holding the key or the first empty slot, where a caller can
    // insert the key.
    uint32_t slot = TGEdgeHash(key) & set.mask;
    for (; set.used[slot]; slot = (slot + 1) & set.mask)
        if (memcmp(set.keys[slot], key, sizeof(int64_t) * 4) == 0) {
            if (slot_out) *slot_out = slot;
            return true;
        }
    if (slot_out) *slot_out = slot;
    return false;
}

// The key is edge j to j+1 with its endpoints quantized. Reversing it gives the key a neighbouring
// piece would store for the same edge traversed the other way.
void EdgeKey(const ConvexPiece& p, int32_t j, bool reversed, int64_t key[4]) {
    const int32_t n = p.count;
    const float* a = p.points[j];
    const float* b = p.points[(j + 1) % n];
    if (reversed) {
        const float* t = a;
        a = b;
        b = t;
    }
    key[0] = TGEdgeCoordinate(a[0]);
    key[1] = TGEdgeCoordinate(a[1]);
    key[2] = TGEdgeCoordinate(b[0]);
    key[3] = TGEdgeCoordinate(b[1]);
}

// Clamps the vertex count to the range 0..8, the size of `points`.
int32_t PieceVertices(const ConvexPiece& p) { return p.count < 0 ? 0 : p.count > 8 ? 8 : p.count; }

// Marks the edges shared between pieces of the changed chunks and their
// neighbours; false when the edge set cannot be allocated.
bool SharedEdgePass(TilemapGeometry2D* g) {
    // Each chunk's `edge_stamp` records which pass last visited it. When the counter wraps to 0,
    // all stamps are cleared and the count restarts at 1, so an old stamp can never match the
    // current one.
    if (++g->edge_stamp == 0) {
        for (int32_t i = 0; i < g->chunk_count; i++) g->chunks[i].edge_stamp = 0;
        g->edge_stamp = 1;
    }
    // Counts every edge of the chunks in the neighbourhood of a chunk with dirty edges. The stamp
    // makes sure each chunk is counted only once.
    int64_t edges = 0;
    for (int32_t i = 0; i < g->chunk_count; i++) {
        if (!g->chunks[i].edges_dirty) continue;
        ForNeighbourhood(g, g->chunks[i], [&](TilemapChunkGeometry2D* n) {
            if (n->edge_stamp == g->edge_stamp) return;
            n->edge_stamp = g->edge_stamp;
            for (int32_t k = 0; k < n->piece_count; k++) edges += PieceVertices(n->pieces[k]);
        });
    }
    // The capacity is 16, or the smallest power of two at or above edges+1, doubled. For example,
    // 20 edges gives 42 > 16, so 16 becomes 32 and then 64. The set stays at most half full, so
    // probing ends.
    uint64_t capacity = 16;
    if (2 * (edges + 1) > 16) {
        capacity = 16;
        while (capacity < uint64_t(edges + 1)) capacity *= 2;
        capacity *= 2;
    }
    EdgeSet set{static_cast<int64_t(*)[4]>(malloc(size_t(capacity) * sizeof(int64_t[4]))),
                static_cast<uint8_t*>(calloc(size_t(capacity), 1)), uint32_t(capacity - 1)};
    if (!set.keys || !set.used) {
        free(set.keys);
        free(set.used);
        return false;
    }
    // Stores every forward edge of the stamped chunks, with duplicates kept once.
    for (int32_t i = 0; i < g->chunk_count; i++) {
        const TilemapChunkGeometry2D& c = g->chunks[i];
        if (c.edge_stamp != g->edge_stamp) continue;
        for (int32_t k = 0; k < c.piece_count; k++) {
            const ConvexPiece& p = c.pieces[k];
            for (int32_t j = 0; j < PieceVertices(p); j++) {
                int64_t key[4];
                EdgeKey(p, j, false, key);
                uint32_t slot;
                if (EdgeSetHas(set, key, &slot)) continue;
                memcpy(set.keys[slot], key, sizeof key);
                set.used[slot] = 1;
            }
        }
    }
    // Pieces are counter-clockwise, so two pieces touching along an edge traverse it in opposite
    // directions. Finding an edge's reversed key therefore sets its bit in `edge_flags`.
    for (int32_t i = 0; i < g->chunk_count; i++) {
        TilemapChunkGeometry2D& c = g->chunks[i];
        if (!c.edges_dirty) continue;
        for (int32_t k = 0; k < c.piece_count; k++) {
            ConvexPiece& p = c.pieces[k];
            p.edge_flags = 0;
            for (int32_t j = 0; j < PieceVertices(p); j++) {
                int64_t key[4];
                EdgeKey(p, j, true, key);
                if (EdgeSetHas(set, key, nullptr)) p.edge_flags |= uint8_t(1u << j);
            }
        }
    }
    free(set.keys);
    free(set.used);
    return true;
}

// Grows the slot array until `needed` more slots are free; the new slots are
// pushed so that the lowest index is taken first.
bool GrowSlots(TilemapGeometry2D* g, int64_t needed) {
    // The size grows by 64 plus a quarter each step. For example, 64 slots needing one more become
    // 64+64+16 = 144.
    int64_t size = g->slot_count;
    while (size < int64_t(g->slot_count) + needed) size += 64 + size / 4;
    if (size > INT32_MAX) return false;
    ConvexPiece* slots = static_cast<ConvexPiece*>(realloc(g->slots, size_t(size) * sizeof(ConvexPiece)));
    if (!slots) return false;
    g->slots = slots;
    uint8_t* dirty = static_cast<uint8_t*>(realloc(g->slot_dirty, size_t(size)));
    if (!dirty) return false;
    g->slot_dirty = dirty;
    if (!GeometryList_Grow(&g->free_slots, &g->free_capacity, int64_t(g->free_count) + size - g->slot_count)) return false;
    memset(g->slots + g->slot_count, 0, size_t(size - g->slot_count) * sizeof(ConvexPiece));
    memset(g->slot_dirty + g->slot_count, 0, size_t(size - g->slot_count));
    // The new indices are pushed from highest to lowest, so the stack pops the lowest index first.
    for (int64_t s = size - 1; s >= g->slot_count; s--) g->free_slots[g->free_count++] = int32_t(s);
    g->slot_count = int32_t(size);
    return true;
}

// Gives each refreshed chunk one slot per piece and writes its grown pieces;
// true when the slot array grew.
bool SlotSync(Physics2DState* w, TilemapGeometry2D* g, float extrusion, const uint8_t* refreshed) {
    bool grew = false;
    for (int32_t i = 0; i < g->chunk_count; i++) {
        if (!refreshed[i]) continue;
        TilemapChunkGeometry2D& c = g->chunks[i];
        while (c.slot_count > c.piece_count) TGFreeSlot(g, c.slots[--c.slot_count]);
        // If the chunk's slot list cannot grow, or GrowSlots fails, the chunk keeps fewer slots,
        // and the loop below writes only the pieces that have one.
        if (c.slot_count < c.piece_count && GeometryList_Grow(&c.slots, &c.slot_capacity, c.piece_count)) {
            while (c.slot_count < c.piece_count) {
                if (g->free_count == 0) {
                    if (!GrowSlots(g, c.piece_count - c.slot_count)) break;
                    grew = true;
                }
                c.slots[c.slot_count++] = g->free_slots[--g->free_count];
            }
        }
        for (int32_t k = 0; k < c.piece_count && k < c.slot_count; k++) {
            const int32_t s = c.slots[k];
            ConvexPiece grown = c.pieces[k];
            // The extrusion is applied to a copy, so `c.pieces` keeps the unextruded shapes that
            // shared-edge matching needs.
            ExtrudePolygon(&grown, extrusion > 0.0f ? extrusion : 0.0f);
            // The flag is raised for any piece with a shared edge in a refreshed chunk, whether or
            // not its slot changes.
            if (grown.edge_flags) w->shared_edges_present = 1;
            const ConvexPiece& old = g->slots[s];
            // Only the first PieceVertices points are compared, and an identical piece leaves its
            // slot clean.
            if (old.count == grown.count && old.edge_flags == grown.edge_flags &&
                memcmp(old.points, grown.points, sizeof(float) * 2 * size_t(PieceVertices(grown))) == 0)
                continue;
            g->slots[s] = grown;
            MarkSlotDirty(g, s);
        }
    }
    return grew;
}

void TGChunkCell(void* user, const TilemapCellInfo* cell) { ShapeCell(user, cell); }

// Brings one record up to date with its tilemap.
void TGSync(Physics2DState* w, App* app, TilemapGeometry2D* g, const Tilemap* tilemap, const Grid* grid,
            const TilemapCollider2D* collider) {
    // The steps run in a fixed order: compare settings, mark chunks seen, drop unseen chunks,
    // rebuild dirty ones, recompute shared edges, then sync slots.
    const uint64_t settings = SettingsHash(app, tilemap, grid, collider);
    SeeChunkState state{g, settings != g->settings_hash};
    g->settings_hash = settings;
    // Clears the flags that TGSeeChunk sets, so any chunk left unset after the walk no longer
    // exists in the tilemap.
    for (int32_t i = 0; i < g->chunk_count; i++) g->chunks[i].seen = 0;
    Tilemap_ForEachChunk(app, tilemap, TGSeeChunk, &state);

    bool removed = false, rebuilt = false;
    for (int32_t i = 0; i < g->chunk_count; i++) {
        TilemapChunkGeometry2D& c = g->chunks[i];
        if (c.seen) continue;
        for (int32_t k = 0; k < c.slot_count; k++) TGFreeSlot(g, c.slots[k]);
        // This runs before compaction, while the index can still find neighbours; their shared
        // edges with the removed chunk have to be recomputed.
        ForNeighbourhood(g, c, [&](TilemapChunkGeometry2D* n) {
            if (n != &c) n->edges_dirty = 1;
        });
        FreeChunkArrays(&c);
        removed = true;
    }
    // Compaction moves chunk positions, which invalidates the index, so it is rebuilt.
    if (removed) {
        int32_t kept = 0;
        for (int32_t i = 0; i < g->chunk_count; i++)
            if (g->chunks[i].seen) g->chunks[kept++] = g->chunks[i];
        g->chunk_count = kept;
        TGRehash(g);
    }

    CellShapeContext context{};
    context.app = app;
    context.grid = grid;
    memcpy(context.anchor, tilemap->tile_anchor, sizeof context.anchor);
    Tilemap_OrientationMatrix(context.orientation, tilemap);
    for (int32_t i = 0; i < g->chunk_count; i++) {
        TilemapChunkGeometry2D& c = g->chunks[i];
        if (!c.dirty) continue;
        c.dirty = 0;
        const TilemapChunkKey key{c.x, c.y, c.z};
        // The first walk, with a null `out`, only counts pieces; the buffer is then sized and a
        // second walk writes them.
        context.out = nullptr;
        context.capacity = 0;
        context.count = 0;
        Tilemap_ForEachCellInChunk(app, tilemap, &key, TGChunkCell, &context);
        const int32_t counted = context.count;
        // The size is at least 1 so the growth request is never zero. The written count is capped
        // at the first count.
        if (GeometryList_Grow(&c.pieces, &c.piece_capacity, counted > 1 ? counted : 1)) {
            context.out = c.pieces;
            context.capacity = counted;
            context.count = 0;
            Tilemap_ForEachCellInChunk(app, tilemap, &key, TGChunkCell, &context);
            c.piece_count = context.count < counted ? context.count : counted;
        }
        // A rebuilt chunk and its neighbours, itself included, get their shared-edge bits
        // recomputed.
        ForNeighbourhood(g, c, [](TilemapChunkGeometry2D* n) { n->edges_dirty = 1; });
        rebuilt = true;
    }
    if (!removed && !rebuilt) return;

    // Snapshots `edges_dirty` before it is cleared. These chunks' `edge_flags` were rewritten, so
    // their slots must be synced.
    uint8_t* refreshed = static_cast<uint8_t*>(calloc(size_t(g->chunk_count > 0 ? g->chunk_count : 1), 1));
    if (!refreshed) return;
    for (int32_t i = 0; i < g->chunk_count; i++) refreshed[i] = g->chunks[i].edges_dirty;
    // Without the edge set, the `edges_dirty` flags stay set and no slot is touched.
    if (!SharedEdgePass(g)) {
        free(refreshed);
        return;
    }
    for (int32_t i = 0; i < g->chunk_count; i++) g->chunks[i].edges_dirty = 0;
    const bool grew = SlotSync(w, g, collider->extrusion_factor, refreshed);
    free(refreshed);
    g->revision++;
    // A larger slot array clears `lists_built`, so the static tables are rebuilt.
    if (grew) w->lists_built = 0;
}

TilemapGeometry2D* FindOrAdd(Physics2DState* w, int32_t id) {
    if (TilemapGeometry2D* g = TilemapGeometry_Find(w, id)) return g;
    if (!GeometryList_Grow(&w->tilemap_geometry, &w->tilemap_geometry_capacity, int64_t(w->tilemap_geometry_count) + 1))
        return nullptr;
    TilemapGeometry2D* g = &w->tilemap_geometry[w->tilemap_geometry_count++];
    memset(g, 0, sizeof *g);
    g->id = id;
    // A `static_base` of -1 marks a record that has no static table position yet.
    g->static_base = -1;
    return g;
}

}  // namespace

uint32_t TGEdgeHash(const int64_t key[4]) {
    auto mix = [](uint64_t z) {
        z ^= z >> 30;
        z *= 0xBF58476D1CE4E5B9ull;
        z ^= z >> 27;
        z *= 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // The four coordinates are chained through a 64-bit mixer and truncated to 32 bits.
    uint64_t h = mix(uint64_t(key[0]) + 0x9E3779B97F4A7C15ull) ^ uint64_t(key[1]);
    h = mix(h) ^ uint64_t(key[2]);
    h = mix(h) ^ uint64_t(key[3]);
    return uint32_t(mix(h));
}

int64_t TGEdgeCoordinate(float v) {
    // Rounds to the nearest 1/10000, half away from zero, so tiny float differences between
    // touching pieces give equal keys. For example, 0.12345 gives 1234.5, then 1235.0, then 1235.
    const float scaled = v * 10000.0f;
    const float rounded = scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f;
    // Converting NaN or a value beyond the 64-bit range is undefined.
    if (!(rounded > -9.2233715e18f && rounded < 9.2233715e18f)) return INT64_MIN;
    return int64_t(rounded);
}

TilemapGeometry2D* TilemapGeometry_Find(Physics2DState* w, int32_t id) {
    for (int32_t i = 0; i < w->tilemap_geometry_count; i++)
        if (w->tilemap_geometry[i].id == id) return &w->tilemap_geometry[i];
    return nullptr;
}

// Each pass clears `seen`, syncs or releases one record per collider component, publishes its
// slots to the component, and then frees records whose component is gone.
void TilemapCollidersSync(Physics2DState* w, App* app) {
    if (!w || !app) return;
    const int32_t count = Component_Count(app, KST_TYPE_TILEMAP_COLLIDER2D);
    // With no components and no records there is nothing to sync or free.
    if (count <= 0 && w->tilemap_geometry_count == 0) return;
    for (int32_t i = 0; i < w->tilemap_geometry_count; i++) w->tilemap_geometry[i].seen = 0;
    uint8_t* items = static_cast<uint8_t*>(Component_Items(app, KST_TYPE_TILEMAP_COLLIDER2D));
    const Entity* entities = Component_Entities(app, KST_TYPE_TILEMAP_COLLIDER2D);
    const KST_TypeDesc* desc = Type_Get(app, KST_TYPE_TILEMAP_COLLIDER2D);
    // The pool stride comes from the registered type, falling back to the struct size.
    const size_t stride = desc && desc->size ? size_t(desc->size) : sizeof(TilemapCollider2D);
    for (int32_t i = 0; items && entities && i < count; i++) {
        TilemapCollider2D* collider = reinterpret_cast<TilemapCollider2D*>(items + size_t(i) * stride);
        TilemapGeometry2D* g = FindOrAdd(w, int32_t(Component_IdOf(app, KST_TYPE_TILEMAP_COLLIDER2D, collider)));
        if (!g) continue;
        g->seen = 1;
        const Tilemap* tilemap = static_cast<const Tilemap*>(Component_Get(app, entities[i], KST_TYPE_TILEMAP));
        if (tilemap) {
            // Physics animation is applied before the sync hashes chunk revisions.
            Tilemap_AnimatePhysics(app, tilemap);
            TGSync(w, app, g, tilemap, Tilemap_LayoutGrid(app, entities[i]), collider);
        } else {
            ReleaseAll(g);
        }
        // A change in slot count clears `lists_built`, so the tables are rebuilt.
        if (collider->slot_count != g->slot_count) w->lists_built = 0;
        collider->slot_count = g->slot_count;
        collider->geometry_revision = g->revision;
        // The component holds the record's own slot array. Growth can reallocate it, so it is
        // republished on every pass.
        collider->slots = g->slots;
    }
    // Records are compacted in order, and the ones no longer backed by a component have their
    // buffers freed.
    int32_t kept = 0;
    for (int32_t i = 0; i < w->tilemap_geometry_count; i++) {
        if (w->tilemap_geometry[i].seen)
            w->tilemap_geometry[kept++] = w->tilemap_geometry[i];
        else
            FreeRecord(&w->tilemap_geometry[i]);
    }
    w->tilemap_geometry_count = kept;
}

void TilemapGeometry_Free(Physics2DState* w) {
    for (int32_t i = 0; i < w->tilemap_geometry_count; i++) FreeRecord(&w->tilemap_geometry[i]);
    // Frees each record's buffers and then the record array, leaving the world with no tilemap
    // geometry.
    free(w->tilemap_geometry);
    w->tilemap_geometry = nullptr;
    w->tilemap_geometry_count = w->tilemap_geometry_capacity = 0;
}
