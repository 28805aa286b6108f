// Sequences of tilemap edits decoded from the input, on a small area across
// chunk borders and two layers. After every step the store is checked
// against a plain map of cells (tiles, count, bounds), against itself
// (palette reference counts, chunk counts), and its rule variants and
// animated counters against a full pass over a copy.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "core/log/log.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"

namespace {

// Traps on a false condition. The do-while wrapper lets CHECK stand as a single statement.
#define CHECK(c) \
    do {         \
        if (!(c)) __builtin_trap(); \
    } while (0)

constexpr int32_t kMinXY = -4, kMaxXY = 19;  // across the chunk borders at 0 and 16
using Key = std::array<int32_t, 3>;

// Log handler that drops every message.
int Quiet(void*, int, const char*) { return 0; }
// Counts each tile-changed event into the int64_t passed as user data.
void Count(App*, uint32_t, const void*, int32_t, void* user) { ++*static_cast<int64_t*>(user); }

// The expected state: tiles by cell, whether a store should exist, and the expected bounds as min
// and size per axis.
struct Reference {
    std::map<Key, int32_t> cells;
    bool store = false;
    int32_t min[3] = {0, 0, 0}, size[3] = {0, 0, 0};

    // When any size is 0, the bounds restart at the single cell. Otherwise each axis grows in
    // 64-bit to cover the key; for example, min 0, size 3 and key 5 give lo 0, hi 6, size 6.
    void Grow(const Key& k) {
        if (!size[0] || !size[1] || !size[2]) {
            for (int i = 0; i < 3; i++) min[i] = k[i], size[i] = 1;
            return;
        }
        for (int i = 0; i < 3; i++) {
            int64_t lo = std::min<int64_t>(min[i], k[i]), hi = std::max<int64_t>(int64_t(min[i]) + size[i], k[i] + 1);
            min[i] = int32_t(lo), size[i] = int32_t(hi - lo);
        }
    }
    // Clearing a cell never shrinks the bounds, because only Grow and the bounds operations change
    // them.
    void Set(const Key& k, int32_t tile) {
        if (tile) {
            cells[k] = tile;
            Grow(k);
        } else {
            cells.erase(k);
        }
    }
    int32_t At(const Key& k) const {
        auto it = cells.find(k);
        return it == cells.end() ? 0 : it->second;
    }
    // Only X and Y are tested; the layer is ignored.
    bool InsideXY(int64_t x, int64_t y) const {
        return x >= min[0] && x < int64_t(min[0]) + size[0] && y >= min[1] && y < int64_t(min[1]) + size[1];
    }
};

struct Engine {
    App app{};
    int32_t tiles[6] = {};  // 0, plain, turned, rule, animated, invalid
    int64_t events = 0;
};

Engine* Shared() {
    // Built once, on the first call. The tile-changed counter stays subscribed for every later
    // run.
    static Engine* engine = [] {
        KST_SetLogHandler(Quiet, nullptr);
        Engine* e = new Engine;
        App* app = &e->app;
        Event_Init(app);
        Event_Subscribe(app, kTileChangedEvent, Count, &e->events, 0);
        e->tiles[1] = Tile_Create(app);
        e->tiles[2] = Tile_Create(app);
        Tile_Get(app, e->tiles[2])->transform[5] = 90;
        Tile_Get(app, e->tiles[2])->flags = 0;
        e->tiles[3] = Tile_Create(app);
        // The rule tile gets two rules. The first checks two neighbour offsets, one required empty
        // and one required to hold this tile, and outputs a two-sprite animation. The second
        // outputs one of three sprites at random with noise 0.3.
        TileRule rules[2];
        TileRule_Default(&rules[0]);
        rules[0].neighbor_count = 2;
        rules[0].neighbors[0] = {0, 1, 0};
        rules[0].states[0] = TILE_STATE_EMPTY;
        rules[0].neighbors[1] = {1, 0, 0};
        rules[0].states[1] = TILE_STATE_THIS;
        rules[0].transform = 1;
        rules[0].output = TILE_OUTPUT_ANIMATION;
        rules[0].sprite_count = 2;
        rules[0].sprites[0] = 7, rules[0].sprites[1] = 8;
        TileRule_Default(&rules[1]);
        rules[1].output = TILE_OUTPUT_RANDOM;
        rules[1].sprite_count = 3;
        rules[1].random_transform = 4;
        rules[1].noise = 0.3f;
        Tile_Get(app, e->tiles[3])->kind = TILE_RULE;
        Tile_SetRules(app, e->tiles[3], rules, 2);
        e->tiles[4] = Tile_Create(app);
        const int32_t frames[3] = {1, 2, 3};
        Tile_Get(app, e->tiles[4])->kind = TILE_ANIMATED;
        Tile_SetFrames(app, e->tiles[4], frames, 3);
        for (int i = 1; i <= 4; i++) Tile_Changed(app, e->tiles[i]);
        // Slot 5 holds 999, a value Tile_Create never returned here.
        e->tiles[5] = 999;
        return e;
    }();
    return engine;
}

// Bytes are read in order, and reads past the end give 0, so a truncated step still decodes in
// full.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};

// Only values 1 to 4 count as placeable. Writing 0 or 999 goes into the reference as an empty
// cell.
bool Valid(Engine* e, int32_t t) { return t >= 1 && t <= 4; }

Key CellFrom(Input& in) {
    // Each X and Y byte is taken mod 24 and offset by -4; for example, byte 30 gives -4 + 6 = 2.
    // The layer is the byte mod 2.
    return {kMinXY + in.Byte() % (kMaxXY - kMinXY + 1), kMinXY + in.Byte() % (kMaxXY - kMinXY + 1), in.Byte() % 2};
}

// The byte mod 6 picks a slot, so 0 and 999 are drawn as often as real tiles.
int32_t TileFrom(Engine* e, Input& in) { return e->tiles[in.Byte() % 6]; }

void CheckPalette(const CellPalette& p, const std::vector<int32_t>& uses) {
    // Entry 0 is skipped. Each other entry's count must equal the uses found in the chunks.
    for (int32_t i = 1; i < p.count; i++) CHECK(p.counts[i] == uses[size_t(i)]);
}

// A copy of the store resolved by a full pass must agree with the store.
void CheckVariants(App* app, CellStore* store, uint32_t handle) {
    // The store and its copy are both resolved, so variants kept up step by step must equal those
    // from a fresh full pass.
    EnsureResolved(app, store);
    TilemapCells copy_handle = CloneStore(app, handle, 0, 0);
    // If the clone fails, the variant check is skipped for this step.
    if (!copy_handle) return;
    CellStore* copy = StoreAt(app->tilemaps, copy_handle);
    EnsureResolved(app, copy);
    for (int32_t c = 0; c < store->chunk_count; c++) {
        const Chunk* a = store->chunks[c];
        // Each chunk of the store must exist in the copy at the same coordinates.
        const Chunk* b = ChunkFind(copy, a->x, a->y, a->z);
        CHECK(b);
        CHECK(a->animated_cells == b->animated_cells && a->physics_animated_cells == b->physics_animated_cells);
        for (int32_t i = 0; i < CHUNK_CELLS; i++) CHECK(a->cells[i].variant == b->cells[i].variant);
    }
    TilemapCells_Free(app, int32_t(copy_handle));
}

void Check(Engine* e, Tilemap* tilemap, const Reference& ref) {
    App* app = &e->app;
    for (int32_t z = 0; z < 2; z++)
        for (int32_t y = kMinXY; y <= kMaxXY; y++)
            for (int32_t x = kMinXY; x <= kMaxXY; x++) {
                const int32_t cell[3] = {x, y, z};
                CHECK(Tilemap_GetTile(app, tilemap, cell) == ref.At({x, y, z}));
            }
    CHECK(Tilemap_GetTileCount(app, tilemap) == int32_t(ref.cells.size()));
    CellStore* store = StoreAt(app->tilemaps, tilemap->cells);
    // A store must exist exactly when the reference expects one. Without one, the bounds and
    // palette checks are skipped.
    CHECK((store != nullptr) == ref.store);
    if (!store) return;
    int32_t origin[3], size[3];
    Tilemap_GetCellBounds(app, tilemap, origin, size);
    CHECK(!memcmp(origin, ref.min, sizeof origin) && !memcmp(size, ref.size, sizeof size));
    // Use tallies are indexed by palette entry and sized to each palette's count.
    std::vector<int32_t> tile_uses(size_t(store->tiles.count), 0), matrix_uses(size_t(store->matrices.count), 0);
    uint32_t occupied = 0;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        const Chunk* chunk = store->chunks[c];
        uint32_t in_chunk = 0;
        for (const Cell& cell : chunk->cells) {
            // An empty cell must also have matrix index 0.
            if (!cell.tile) {
                CHECK(cell.matrix == 0);
                continue;
            }
            in_chunk++;
            CHECK(cell.tile < uint32_t(store->tiles.count) && cell.matrix < uint32_t(store->matrices.count));
            tile_uses[cell.tile]++;
            matrix_uses[cell.matrix]++;
        }
        // No chunk may be left empty, and each chunk's cached cell count must match the cells
        // counted in it.
        CHECK(in_chunk > 0 && in_chunk == chunk->cell_count);
        occupied += in_chunk;
    }
    CHECK(occupied == store->cell_count);
    CheckPalette(store->tiles, tile_uses);
    CheckPalette(store->matrices, matrix_uses);
    // Empty cells are skipped, so entry 0 never counts as a used tile.
    CHECK(Tilemap_GetUsedTilesCount(app, tilemap) == int32_t(std::count_if(tile_uses.begin(), tile_uses.end(),
                                                                            [](int32_t n) { return n > 0; })));
    CheckVariants(app, store, tilemap->cells);
}

// Models flood fill. Filling with the tile already there changes nothing. An empty start with no
// store, zero-area bounds, or a position outside the XY bounds changes only the start cell.
// Otherwise a depth-first walk spreads over four neighbours on the same layer.
void FloodReference(Reference& ref, const Key& start, int32_t tile) {
    int32_t target = ref.At(start);
    if (tile == target) return;
    if (target == 0 && !(ref.store && ref.size[0] > 0 && ref.size[1] > 0 && ref.InsideXY(start[0], start[1]))) {
        if (tile) ref.store = true;
        ref.Set(start, tile);
        return;
    }
    std::vector<Key> stack{start};
    while (!stack.empty()) {
        Key c = stack.back();
        stack.pop_back();
        // An empty region is only filled inside the XY bounds; otherwise it would never end.
        if (target == 0 && !ref.InsideXY(c[0], c[1])) continue;
        // Each filled cell stops matching the target, so no cell is visited twice.
        if (ref.At(c) != target) continue;
        ref.Set(c, tile);
        for (Key n : {Key{c[0] + 1, c[1], c[2]}, Key{c[0] - 1, c[1], c[2]}, Key{c[0], c[1] + 1, c[2]},
                      Key{c[0], c[1] - 1, c[2]}})
            stack.push_back(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine* e = Shared();
    App* app = &e->app;
    Tilemap tilemap;
    Tilemap_OnAdd(app, &tilemap, 0);
    Reference ref;
    Input in{data, size};
    // At most 64 steps run. Each step starts with an opcode byte taken mod 12, and opcode 11 falls
    // to the refresh case.
    for (int step = 0; step < 64 && !in.Done(); step++) {
        switch (in.Byte() % 12) {
            case 0: {
                Key k = CellFrom(in);
                int32_t t = TileFrom(e, in);
                Tilemap_SetTile(app, &tilemap, k.data(), t);
                // Any nonzero value, 999 included, makes the reference expect a store. Until then,
                // zero writes are not recorded.
                if (t) ref.store = true;
                if (ref.store) ref.Set(k, Valid(e, t) ? t : 0);
                break;
            }
            case 1: {
                Key origin = CellFrom(in);
                // The box is 1..5 by 1..5 by 1..2. Tiles are read with X fastest, then Y, then Z,
                // the order the reference loop below uses.
                const int32_t box[3] = {1 + in.Byte() % 5, 1 + in.Byte() % 5, 1 + in.Byte() % 2};
                std::vector<int32_t> tiles(size_t(box[0] * box[1] * box[2]));
                for (int32_t& t : tiles) t = TileFrom(e, in);
                Tilemap_SetTilesBlock(app, &tilemap, origin.data(), box, tiles.data());
                if (!ref.store && std::any_of(tiles.begin(), tiles.end(), [](int32_t t) { return t != 0; }))
                    ref.store = true;
                if (!ref.store) break;
                size_t i = 0;
                for (int32_t z = 0; z < box[2]; z++)
                    for (int32_t y = 0; y < box[1]; y++)
                        for (int32_t x = 0; x < box[0]; x++, i++)
                            ref.Set({origin[0] + x, origin[1] + y, origin[2] + z}, Valid(e, tiles[i]) ? tiles[i] : 0);
                break;
            }
            case 2: {
                Key a = CellFrom(in), b = CellFrom(in);
                int32_t t = TileFrom(e, in);
                // Only a's layer is filled, and the corners may come in any order.
                Tilemap_BoxFill(app, &tilemap, a.data(), t, a[0], a[1], b[0], b[1]);
                if (t) ref.store = true;
                if (!ref.store) break;
                for (int32_t y = std::min(a[1], b[1]); y <= std::max(a[1], b[1]); y++)
                    for (int32_t x = std::min(a[0], b[0]); x <= std::max(a[0], b[0]); x++)
                        ref.Set({x, y, a[2]}, Valid(e, t) ? t : 0);
                break;
            }
            case 3: {
                Key k = CellFrom(in);
                int32_t t = TileFrom(e, in);
                Tilemap_FloodFill(app, &tilemap, k.data(), t);
                FloodReference(ref, k, Valid(e, t) ? t : 0);
                break;
            }
            case 4: {
                int32_t from = TileFrom(e, in), to = TileFrom(e, in);
                Tilemap_SwapTile(app, &tilemap, from, to);
                // Swapping changes no expected cell when there is no store, when from is 0, or
                // when from equals to. Otherwise cells holding from become to, or are removed when
                // to is not placeable.
                if (!ref.store || from == 0 || from == to) break;
                for (auto it = ref.cells.begin(); it != ref.cells.end();) {
                    if (it->second != from) {
                        ++it;
                    } else if (Valid(e, to)) {
                        (it++)->second = to;
                    } else {
                        it = ref.cells.erase(it);
                    }
                }
                break;
            }
            case 5:
                Tilemap_ClearAllTiles(app, &tilemap);
                // The bounds reset only when cells existed, and the store flag stays set.
                if (!ref.cells.empty()) {
                    ref.cells.clear();
                    memset(ref.min, 0, sizeof ref.min);
                    memset(ref.size, 0, sizeof ref.size);
                }
                break;
            case 6: {
                Key origin = CellFrom(in);
                // X and Y sizes fall in -2..9 and the layer size in -1..1. A negative size counts
                // as 0, and cells outside the new bounds are dropped.
                const int32_t box[3] = {in.Byte() % 12 - 2, in.Byte() % 12 - 2, in.Byte() % 3 - 1};
                Tilemap_ResizeBounds(app, &tilemap, origin.data(), box);
                ref.store = true;
                for (int i = 0; i < 3; i++) ref.min[i] = origin[i], ref.size[i] = box[i] < 0 ? 0 : box[i];
                for (auto it = ref.cells.begin(); it != ref.cells.end();) {
                    bool inside = true;
                    for (int i = 0; i < 3; i++)
                        inside = inside && it->first[i] >= ref.min[i] && it->first[i] < ref.min[i] + ref.size[i];
                    it = inside ? std::next(it) : ref.cells.erase(it);
                }
                break;
            }
            case 7:
                Tilemap_CompressBounds(app, &tilemap);
                if (!ref.store) break;
                memset(ref.min, 0, sizeof ref.min);
                memset(ref.size, 0, sizeof ref.size);
                // The bounds are rebuilt from the remaining cells. With none left, they stay all
                // zero.
                for (const auto& [k, t] : ref.cells) ref.Grow(k);
                break;
            case 8: {
                Key k = CellFrom(in);
                const float color[4] = {in.Byte() / 255.0f, 0.5f, -0.0f, 1.0f};
                // Colour, flag and matrix edits leave every tile as it was, so the reference is
                // not touched and Check confirms it.
                Tilemap_SetColor(app, &tilemap, k.data(), color);
                break;
            }
            case 9: {
                Key k = CellFrom(in);
                uint8_t how = in.Byte(), flags = in.Byte();
                if (how % 3 == 0) Tilemap_SetTileFlags(app, &tilemap, k.data(), flags);
                if (how % 3 == 1) Tilemap_AddTileFlags(app, &tilemap, k.data(), flags);
                if (how % 3 == 2) Tilemap_RemoveTileFlags(app, &tilemap, k.data(), flags);
                break;
            }
            case 10: {
                Key k = CellFrom(in);
                float m[16];
                memcpy(m, kIdentity4, sizeof m);
                uint8_t kind = in.Byte();
                if (kind % 3 == 1) m[1] = -0.0f;  // still the identity
                // The translation entry takes the byte's value; for example, kind 5 gives 5.0.
                if (kind % 3 == 2) m[12] = float(kind);
                Tilemap_SetTransformMatrix(app, &tilemap, k.data(), m);
                break;
            }
            default: {
                Key k = CellFrom(in);
                // A layer byte of 1 refreshes every tile; a layer byte of 0 refreshes only that
                // cell.
                if (k[2]) Tilemap_RefreshAllTiles(app, &tilemap);
                else Tilemap_RefreshTile(app, &tilemap, k.data());
                break;
            }
        }
        // Queued events are delivered before each check.
        Event_Dispatch(app);
        Check(e, &tilemap, ref);
    }
    // The cells go each run, while the shared engine and its tiles stay for the next input.
    Tilemap_ReleaseCells(app, &tilemap);
    return 0;
}
