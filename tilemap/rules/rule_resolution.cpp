// Rule tile resolution: compiling a tile's rules into per-orientation
// neighbour lists, matching them against the cells around a cell, the full
// and the local passes over a store, and the noise behind random choices.

#include "tilemap/rules/rule_resolution.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/noise/noise_permutation.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile.h"

// ---- noise ----

// The lattice permutation shared with the particle noise.
static const uint8_t* const kPerm = kNoisePermutation;

// Picks one of eight gradients by the low three bits of the hash and returns its dot product with
// the offset (dx, dy) from the lattice corner. For example, hash 9 gives 9 & 7 = 1, so the result
// is dy - dx.
static double Gradient(int hash, double dx, double dy) {
    switch (hash & 7) {
        case 0: return dx + dy;
        case 1: return dy - dx;
        case 2: return dx - dy;
        case 3: return -dx - dy;
        case 4: return dx;
        case 5: return -dx;
        case 6: return dy;
        default: return -dy;
    }
}

// The quintic 6t^5 - 15t^4 + 10t^3 maps 0 to 0, 0.5 to 0.5 and 1 to 1, and its first and second
// derivatives are zero at both ends, so blends stay smooth across lattice borders.
static double Fade(double t) { return t * t * t * (t * (6.0 * t - 15.0) + 10.0); }
static double Lerp(double t, double a, double b) { return a + t * (b - a); }

// Two-dimensional gradient noise scaled into 0..1. Each of the four corners of the lattice square
// holding (x, y) gets a gradient from the permutation. Their dot products with the point's offset
// are blended with faded weights, and the result is mapped from -1..1 to 0..1. At an integer point
// the offset is (0, 0), so the value is 0 and the result is 0.5. The lattice repeats every 256
// cells on each axis because coordinates are masked with 255.
double GradientNoise2(double x, double y) {
    // Floor rather than truncation, so a negative coordinate such as -0.25 lands in cell -1 with
    // fraction 0.75.
    double fx0 = std::floor(x), fy0 = std::floor(y);
    // Beyond 2^62 (or not a number) the lattice position has no integer form.
    if (!(std::fabs(fx0) < 4.6e18) || !(std::fabs(fy0) < 4.6e18)) return 0.5;
    int64_t X = int64_t(fx0), Y = int64_t(fy0);
    double fx = x - fx0, fy = y - fy0;
    // Masking an int64 with 255 always gives 0..255, even for negative cells (X = -1 gives 255). a
    // and b hash the columns X and X + 1 with row Y, and the + 1 below moves each of them to row Y
    // + 1.
    int a = (kPerm[X & 255] + int(Y & 255)) & 255;
    int b = (kPerm[(X + 1) & 255] + int(Y & 255)) & 255;
    // Each gradient is dotted with the offset measured from its own corner, hence the - 1.0 for
    // the right and upper corners.
    double g00 = Gradient(kPerm[a], fx, fy), g10 = Gradient(kPerm[b], fx - 1.0, fy);
    double g01 = Gradient(kPerm[(a + 1) & 255], fx, fy - 1.0), g11 = Gradient(kPerm[(b + 1) & 255], fx - 1.0, fy - 1.0);
    double u = Fade(fx), v = Fade(fy);
    double value = Lerp(v, Lerp(u, g00, g10), Lerp(u, g01, g11));
    double n = 0.5 + 0.5 * value;
    // The clamp keeps the result inside 0..1 for callers that multiply it by a count and floor it.
    return n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
}

// ---- compiling ----

static bool IsHex(const Tile* tile) { return tile->rule_layout != TILE_LAYOUT_RECTANGLE; }

// Writes the orientation codes that a rule's transform setting expands to and returns how many
// there are; out needs room for 6. A transform outside 0..4 is treated as 0, which gives only code
// 0. The low three bits of each code are the turn that TransformOffset applies. For example,
// transform 4 on a rectangle layout gives the four codes 0, 8, 10 and 2.
static int32_t OrientationsOf(int32_t transform, bool hex, int32_t out[6]) {
    static const int32_t rect[5][4] = {{0}, {0, 1, 2, 3}, {0, 8}, {0, 10}, {0, 8, 10, 2}};
    static const int32_t hexes[5][6] = {{0}, {0, 1, 2, 3, 4, 5}, {0, 8}, {0, 11}, {0, 8, 11, 3}};
    static const int32_t rect_counts[5] = {1, 4, 2, 2, 4}, hex_counts[5] = {1, 6, 2, 2, 4};
    int32_t t = transform >= 0 && transform <= 4 ? transform : 0;
    int32_t count = hex ? hex_counts[t] : rect_counts[t];
    for (int32_t i = 0; i < count; i++) out[i] = hex ? hexes[t][i] : rect[t][i];
    return count;
}

// Turns a rule's neighbour offset by an orientation code. On rectangles the mirror negates x
// first, then r & 3 quarter turns are applied: offset (1, 0) with code 1 becomes (0, 1). Hex
// output stays in axial form (q, row), and VariantMatches converts it back to the cell's row.
static void TransformOffset(int32_t code, bool hex, int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    int32_t r = code & 7;
    if (!hex) {
        if (code & ORIENTATION_MIRROR) x = -x;
        switch (r & 3) {
            case 1: *ox = -y, *oy = x; break;
            case 2: *ox = -x, *oy = -y; break;
            case 3: *ox = y, *oy = -x; break;
            default: *ox = x, *oy = y; break;
        }
        return;
    }
    // Axial form; rows with odd y sit half a cell to the right (floor division).
    int32_t q = x - (y >> 1), s = y;
    if (code & ORIENTATION_MIRROR) q = -q - s;
    // r is 0..7, so codes with turn 6 or 7 wrap to turns 0 and 1 on hexagons.
    switch (r % 6) {
        case 1: *ox = -s, *oy = q + s; break;
        case 2: *ox = -(q + s), *oy = q; break;
        case 3: *ox = -q, *oy = -s; break;
        case 4: *ox = s, *oy = -(q + s); break;
        case 5: *ox = q + s, *oy = -q; break;
        default: *ox = q, *oy = s; break;
    }
}

// Zeroing after the frees leaves null arrays and stamp 0, which CurrentSet reads as not built; a
// second call on the same set therefore frees nothing.
static void FreeSet(CompiledRuleSet* set) {
    free(set->rule_starts);
    free(set->variants);
    free(set->neighbors);
    *set = CompiledRuleSet{};
}

// Walks every slot up to the capacity; slots never compiled were zeroed when the array grew, so
// freeing them is harmless.
void TileRules_FreeAll(TilemapState* table) {
    for (int32_t i = 0; i < table->rule_set_capacity; i++) FreeSet(&table->rule_sets[i]);
    free(table->rule_sets);
    table->rule_sets = nullptr;
    table->rule_set_capacity = 0;
}

// Compiles in two passes: the first sizes the arrays, the second fills them. Rule i's variants are
// rule_starts[i] up to rule_starts[i + 1], and each variant's neighbours form one run starting at
// first_neighbor. For example, a rule with transform 1 on a rectangle layout and 3 neighbours
// yields 4 variants and up to 12 neighbours.
static bool CompileRules(CompiledRuleSet* set, const Tile* tile, uint32_t tile_revision) {
    FreeSet(set);
    bool hex = IsHex(tile);
    int32_t orientations[6];
    int64_t variant_total = 0, neighbor_total = 0;
    for (int32_t i = 0; i < tile->rule_count; i++) {
        int32_t n = OrientationsOf(tile->rules[i].transform, hex, orientations);
        variant_total += n;
        // An upper bound: the fill below clamps each count and drops ignored states.
        neighbor_total += int64_t(n) * tile->rules[i].neighbor_count;
    }
    set->rule_starts = static_cast<int32_t*>(malloc(size_t(tile->rule_count + 1) * sizeof(int32_t)));
    // At least one element is requested, so a null return always means the allocation failed.
    set->variants = static_cast<RuleVariant*>(malloc(size_t(variant_total ? variant_total : 1) * sizeof(RuleVariant)));
    set->neighbors =
        static_cast<RuleNeighbor*>(malloc(size_t(neighbor_total ? neighbor_total : 1) * sizeof(RuleNeighbor)));
    if (!set->rule_starts || !set->variants || !set->neighbors) {
        FreeSet(set);
        return false;
    }
    int32_t variants = 0, neighbors = 0;
    for (int32_t i = 0; i < tile->rule_count; i++) {
        const TileRule& rule = tile->rules[i];
        set->rule_starts[i] = variants;
        int32_t n = OrientationsOf(rule.transform, hex, orientations);
        // Clamping the count to 0..TILE_MAX_NEIGHBORS keeps reads of states and neighbours in
        // bounds.
        int32_t count = rule.neighbor_count < 0 ? 0 : (rule.neighbor_count > TILE_MAX_NEIGHBORS ? TILE_MAX_NEIGHBORS
                                                                                                : rule.neighbor_count);
        for (int32_t o = 0; o < n; o++) {
            RuleVariant& v = set->variants[variants++];
            v.code = orientations[o];
            v.first_neighbor = neighbors;
            for (int32_t k = 0; k < count; k++) {
                // Matching never tests ignored neighbours, so they are not stored, and a variant
                // can hold fewer neighbours than its rule.
                if (rule.states[k] == TILE_STATE_IGNORE) continue;
                RuleNeighbor& nb = set->neighbors[neighbors++];
                // Offsets are kept to -3..3 by validation; a record edited without it is held there too.
                int32_t x = rule.neighbors[k].x < -3 ? -3 : (rule.neighbors[k].x > 3 ? 3 : rule.neighbors[k].x);
                int32_t y = rule.neighbors[k].y < -3 ? -3 : (rule.neighbors[k].y > 3 ? 3 : rule.neighbors[k].y);
                TransformOffset(v.code, hex, x, y, &nb.x, &nb.y);
                nb.state = rule.states[k];
            }
            v.neighbor_count = neighbors - v.first_neighbor;
        }
    }
    // The closing entry lets rule_starts[i + 1] bound the last rule's variants as well.
    set->rule_starts[tile->rule_count] = variants;
    // The stamp is revision + 1, so a zeroed set (stamp 0) never passes as current, even at
    // revision 0.
    set->stamp = int32_t(tile_revision + 1);
    return true;
}

// The tile's compiled set, rebuilt when the tile revision moved on; null when it cannot be built.
static const CompiledRuleSet* CurrentSet(TilemapState* table, const Tile* tile, int32_t handle) {
    // The array doubles from 16 until the handle fits; for example, handle 40 grows it through 16
    // and 32 to 64. New slots are zeroed so they read as not built.
    if (handle >= table->rule_set_capacity) {
        int64_t capacity = table->rule_set_capacity ? table->rule_set_capacity : 16;
        while (capacity <= handle) capacity *= 2;
        void* grown = realloc(table->rule_sets, size_t(capacity) * sizeof(CompiledRuleSet));
        if (!grown) return nullptr;
        table->rule_sets = static_cast<CompiledRuleSet*>(grown);
        memset(table->rule_sets + table->rule_set_capacity, 0,
               size_t(capacity - table->rule_set_capacity) * sizeof(CompiledRuleSet));
        table->rule_set_capacity = int32_t(capacity);
    }
    CompiledRuleSet* set = &table->rule_sets[handle];
    // Any move of tile_revision makes every set stale; each set is then rebuilt lazily the next
    // time its tile is resolved.
    if (set->stamp == int32_t(table->tile_revision + 1) && set->rule_starts) return set;
    return CompileRules(set, tile, table->tile_revision) ? set : nullptr;
}

// ---- matching ----

int32_t Store_TileOf(const CellStore* store, uint32_t tile_index) {
    // Index 0 and out-of-range indices give handle 0, meaning no tile. Each entry is a 4-byte
    // handle read with memcpy, so the bytes need no alignment.
    if (tile_index == 0 || tile_index >= uint32_t(store->tiles.count)) return 0;
    int32_t handle;
    memcpy(&handle, store->tiles.entries + size_t(tile_index) * 4, 4);
    return handle;
}

// The tile at a cell given in 64 bits: cells beyond the int32 range are outside the map.
static int32_t NeighborTile(const RuleWindow* w, int64_t x, int64_t y) {
    // Inside the window the snapshot answers in row-major order; a window whose width is 0 sends
    // every lookup to the store.
    if (x >= w->x0 && x < int64_t(w->x0) + w->width && y >= w->y0 && y < int64_t(w->y0) + w->height)
        return w->tiles[(x - w->x0) + int64_t(w->width) * (y - w->y0)];
    if (!w->store || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
    const Cell* cell = CellAt(w->store, CellKey{int32_t(x), int32_t(y), w->z});
    return cell ? Store_TileOf(w->store, cell->tile) : 0;
}

// The four built-in states compare the neighbour's handle with the tile's own handle or with 0.
// Any other state goes to the tile's matcher callback, and passes when the tile has no matcher.
static bool StatePasses(App* app, const Tile* tile, int32_t self, int32_t state, int32_t n) {
    switch (state) {
        case TILE_STATE_THIS: return n == self;
        case TILE_STATE_NOT_THIS: return n != self;
        case TILE_STATE_EMPTY: return n == 0;
        case TILE_STATE_NOT_EMPTY: return n != 0;
        default: return !tile->matcher || tile->matcher(app, self, state, n, tile->matcher_user) != 0;
    }
}

// The arithmetic shift floors toward negative infinity (-3 gives -2), matching the row rounding in
// TransformOffset.
static int64_t FloorHalf(int64_t v) { return v >> 1; }

// A variant matches only when every stored neighbour passes, so a variant with no neighbours
// matches any cell. For hex layouts the axial offset is shifted by the difference of half rows:
// with key.y = 1 and offset (0, 1), ty is 2 and tx is key.x + 1. The sums are kept in 64 bits, and
// NeighborTile treats any result past the int32 range as empty.
static bool VariantMatches(App* app, const RuleWindow* window, const Tile* tile, int32_t self,
                           const CompiledRuleSet* set, const RuleVariant& v, const CellKey& key, bool hex) {
    for (int32_t k = 0; k < v.neighbor_count; k++) {
        const RuleNeighbor& nb = set->neighbors[v.first_neighbor + k];
        int64_t ty = int64_t(key.y) + nb.y;
        int64_t tx = hex ? int64_t(key.x) + nb.x + FloorHalf(ty) - FloorHalf(key.y) : int64_t(key.x) + nb.x;
        if (!StatePasses(app, tile, self, nb.state, NeighborTile(window, tx, ty))) return false;
    }
    return true;
}

// The random extra turn and mirror of a matched variant.
static int32_t RandomOrientation(const TileRule& rule, int32_t code, bool hex, const CellKey& key) {
    double noise = double(rule.noise);
    double q = GradientNoise2((double(key.x) + 200000.0) * noise, (double(key.y) + 200000.0) * noise);
    int32_t m = hex ? 6 : 4, h = hex ? 3 : 2, turn = 0;
    bool flip = false;
    switch (rule.random_transform) {
        case 1: {
            double f = std::floor(q * m);
            // q can reach exactly 1, which would give m, so the turn is held at m - 1.
            turn = f >= m - 1 ? m - 1 : int32_t(f);
            break;
        }
        case 2: flip = q < 0.5; break;
        case 3:
            if (q < 0.5) turn = h, flip = true;
            break;
        case 4:
            if (q < 0.25) turn = h;
            else if (q < 0.5) turn = h, flip = true;
            else if (q >= 0.75) flip = true;
            break;
        default: return code;
    }
    // The flip toggles the code's mirror bit, and for a code that was already mirrored the added
    // turn is negated.
    int32_t mirror = (code & ORIENTATION_MIRROR) ^ (flip ? ORIENTATION_MIRROR : 0);
    if (code & ORIENTATION_MIRROR) turn = -turn;
    // C++ % keeps the sign of the dividend, so a negative sum is brought back into 0..m-1. For
    // example, a mirrored rectangle code with turn 1 plus a 2-step turn gives -1, which becomes 3.
    int32_t rotation = ((code & 7) + turn) % m;
    if (rotation < 0) rotation += m;
    return mirror | rotation;
}

// The first variant that matches wins, trying rules in order and each rule's orientations in
// order. The result packs the sprite, the rule number plus one and the orientation code into one
// word. It returns 0 when no rule matched or the compiled set could not be built, and callers such
// as CellPrefab read a rule number of 0 as no rule.
uint32_t ResolveVariant(App* app, const RuleWindow* window, const Tile* tile, int32_t handle, const CellKey& key) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    if (!table || !tile) return 0;
    const CompiledRuleSet* set = CurrentSet(table, tile, handle);
    if (!set) return 0;
    bool hex = IsHex(tile);
    // The cap keeps the stored rule number i + 1 at 4095 or below.
    for (int32_t i = 0; i < tile->rule_count && i <= 4094; i++) {
        for (int32_t v = set->rule_starts[i]; v < set->rule_starts[i + 1]; v++) {
            if (!VariantMatches(app, window, tile, handle, set, set->variants[v], key, hex)) continue;
            const TileRule& rule = tile->rules[i];
            int32_t sprite = 0, code = set->variants[v].code;
            if (rule.output == TILE_OUTPUT_RANDOM) {
                int32_t count = Rule_SpriteCount(rule);
                if (count >= 2) {
                    double noise = double(rule.noise);
                    // The sprite noise is sampled at a different offset from RandomOrientation's,
                    // so the sprite and the turn come from separate samples. For example, with 3
                    // sprites and n = 0.5, floor(1.5) picks sprite 1.
                    double n = GradientNoise2((double(key.x) + 100000.0) * noise, (double(key.y) + 100000.0) * noise);
                    double f = std::floor(double(count) * n);
                    // n can be exactly 1, which gives f = count, so the sprite is held at count -
                    // 1.
                    sprite = f < 0.0 ? 0 : (f > count - 1 ? count - 1 : int32_t(f));
                }
                code = RandomOrientation(rule, code, hex, key);
            }
            return uint32_t(sprite) | (uint32_t(i + 1) << VARIANT_RULE_SHIFT) |
                   (uint32_t(code) << VARIANT_ORIENTATION_SHIFT);
        }
    }
    return 0;
}

// ---- windows ----

static int32_t ClampI32(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// Copies the tile handles of the inclusive rectangle on layer z into w->tiles, row-major, so rule
// matching avoids a chunk lookup per neighbour. w->tiles must hold width * height entries. A
// rectangle that is empty or wider or taller than RULE_WINDOW_MAX leaves the window empty, and
// lookups then go to the store.
void WindowFill(RuleWindow* w, const CellStore* store, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t z) {
    // The rectangle is cut to the int32 range: no cell lies beyond it.
    x0 = ClampI32(x0), y0 = ClampI32(y0), x1 = ClampI32(x1), y1 = ClampI32(y1);
    w->store = store;
    w->x0 = int32_t(x0);
    w->y0 = int32_t(y0);
    w->z = z;
    int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
    if (width > RULE_WINDOW_MAX || height > RULE_WINDOW_MAX || width < 1 || height < 1) {
        w->width = w->height = 0;
        return;
    }
    w->width = int32_t(width);
    w->height = int32_t(height);
    memset(w->tiles, 0, size_t(width * height) * sizeof(int32_t));
    if (!store) return;
    // The >> 4 floors, so cell -1 falls in chunk -1.
    for (int64_t cy = y0 >> 4; cy <= (y1 >> 4); cy++) {
        for (int64_t cx = x0 >> 4; cx <= (x1 >> 4); cx++) {
            const Chunk* chunk = ChunkFind(store, int32_t(cx), int32_t(cy), z);
            if (!chunk) continue;
            // Each chunk's span is cut to the rectangle, so only cells inside both are copied.
            int64_t lx0 = cx * CHUNK_SIZE > x0 ? cx * CHUNK_SIZE : x0, lx1 = cx * CHUNK_SIZE + 15 < x1 ? cx * CHUNK_SIZE + 15 : x1;
            int64_t ly0 = cy * CHUNK_SIZE > y0 ? cy * CHUNK_SIZE : y0, ly1 = cy * CHUNK_SIZE + 15 < y1 ? cy * CHUNK_SIZE + 15 : y1;
            for (int64_t y = ly0; y <= ly1; y++) {
                for (int64_t x = lx0; x <= lx1; x++) {
                    const Cell& cell = chunk->cells[(y - cy * CHUNK_SIZE) * CHUNK_SIZE + (x - cx * CHUNK_SIZE)];
                    if (cell.tile) w->tiles[(x - x0) + width * (y - y0)] = Store_TileOf(store, cell.tile);
                }
            }
        }
    }
}

// ---- passes ----

// The word a cell should hold now: resolution for rule tiles, 0 for the rest.
static uint32_t WantedVariant(App* app, const RuleWindow* window, const CellStore* store, const Cell& cell,
                              const CellKey& key) {
    int32_t handle = Store_TileOf(store, cell.tile);
    TilemapState* table = app->tilemaps;
    if (!Tile_Valid(table, handle) || table->tiles[handle].kind != TILE_RULE) return 0;
    return ResolveVariant(app, window, &table->tiles[handle], handle, key);
}

// Counters must be adjusted with the same class value that was added, or a chunk's animated counts
// drift.
static void AddClass(Chunk* chunk, uint32_t cls, int sign) {
    if (cls & CELL_CLASS_ANIMATED) chunk->animated_cells = int16_t(chunk->animated_cells + sign);
    if (cls & CELL_CLASS_PHYSICS_ANIMATED) chunk->physics_animated_cells = int16_t(chunk->physics_animated_cells + sign);
}

void Chunk_AddClass(Chunk* chunk, uint32_t cls) { AddClass(chunk, cls, 1); }
void Chunk_SubtractClass(Chunk* chunk, uint32_t cls) { AddClass(chunk, cls, -1); }

// Indices are row-major within the chunk: index 17 is local cell (1, 1).
static CellKey KeyOf(const Chunk* chunk, int32_t index) {
    return CellKey{chunk->x * CHUNK_SIZE + (index & 15), chunk->y * CHUNK_SIZE + (index >> 4), chunk->z};
}

// No tile of the store changed since its last resolution.
static bool StampsUnchanged(const TilemapState* table, const CellStore* store) {
    if (!table->stamps) return false;
    for (int32_t i = 1; i < store->tiles.count; i++) {
        if (!store->tiles.counts[i]) continue;
        int32_t handle = Store_TileOf(store, uint32_t(i));
        if (handle <= 0 || handle >= table->stamp_capacity || table->stamps[handle] > store->resolved_revision)
            return false;
    }
    return true;
}

// Runs a full resolution pass unless the store was resolved at this revision or its tiles' stamps
// show no change. A chunk with no rule or animated work left only has stale variant words cleared.
// Every other chunk rebuilds its class counts and recomputes the word of each occupied cell.
// Chunks whose words changed are marked dirty with a fresh revision.
void EnsureResolved(App* app, CellStore* store) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    if (!table || !store) return;
    uint32_t revision = table->tile_revision;
    if (store->rules_resolved) {
        if (store->resolved_revision == revision) return;
        if (StampsUnchanged(table, store)) {
            store->resolved_revision = revision;
            return;
        }
    }
    StoreSummaryUpdate(table, store);
    RuleWindow window;
    // Empty until a store with rule tiles fills it: lookups then go to the store.
    window.store = store;
    window.x0 = window.y0 = window.z = window.width = window.height = 0;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        Chunk* chunk = store->chunks[c];
        bool changed = false;
        if (!store->has_animated_or_rule && chunk->animated_cells == 0 && chunk->physics_animated_cells == 0) {
            for (Cell& cell : chunk->cells) {
                if (cell.variant) cell.variant = 0, changed = true;
            }
        } else {
            chunk->animated_cells = chunk->physics_animated_cells = 0;
            if (store->has_rule) {
                int64_t x = int64_t(chunk->x) * CHUNK_SIZE, y = int64_t(chunk->y) * CHUNK_SIZE;
                int32_t d = store->rule_reach;
                // The window reaches rule_reach cells past each side of the chunk, so every
                // neighbour a rule can test is inside it; a reach of 1 gives an 18 by 18 window.
                WindowFill(&window, store, x - d, y - d, x + 15 + d, y + 15 + d, chunk->z);
            }
            for (int32_t i = 0; i < CHUNK_CELLS; i++) {
                Cell& cell = chunk->cells[i];
                if (!cell.tile) continue;
                uint32_t word = WantedVariant(app, &window, store, cell, KeyOf(chunk, i));
                if (word != cell.variant) cell.variant = word, changed = true;
                Chunk_AddClass(chunk, CellClass(app, store, &cell));
            }
        }
        if (changed) {
            chunk->dirty = 1;
            chunk->revision = Revision_Take();
        }
    }
    store->rules_resolved = 1;
    store->resolved_revision = store->drawn_revision = revision;
    // A full pass may change any cell's word, so the tile objects sync revisits every record and
    // cell of the store.
    if (store->has_objects || (store->side && store->side->objects)) store->objects_all_dirty = 1;
}

// After an edit at key, only cells within rule_reach of it can see the edit, so only that square
// is re-resolved. Its cells test neighbours up to 2 * rule_reach from key, which the window
// covers. Each changed cell's class count is swapped, its chunk is marked dirty, and the cell is
// listed for the tile objects sync.
void RefreshRulesSlow(App* app, CellStore* store, const CellKey& key) {
    if (!app || !app->tilemaps || !store) return;
    int32_t d = store->rule_reach;
    RuleWindow window;
    WindowFill(&window, store, int64_t(key.x) - 2 * d, int64_t(key.y) - 2 * d, int64_t(key.x) + 2 * d,
               int64_t(key.y) + 2 * d, key.z);
    Chunk* touched[9];
    int32_t touched_count = 0;
    Chunk* chunk = nullptr;
    int32_t last_cx = 0, last_cy = 0;
    bool looked_up = false;
    for (int64_t y = int64_t(key.y) - d; y <= int64_t(key.y) + d; y++) {
        for (int64_t x = int64_t(key.x) - d; x <= int64_t(key.x) + d; x++) {
            // The square is walked in 64 bits so that edges near the int32 limits do not overflow;
            // cells past those limits do not exist.
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
            CellKey cell_key{int32_t(x), int32_t(y), key.z};
            int32_t cx, cy, index;
            Cell_ChunkOf(cell_key, &cx, &cy, &index);
            // The square crosses at most one chunk border per axis: look a chunk up only when it changes.
            if (!looked_up || cx != last_cx || cy != last_cy) {
                chunk = ChunkFind(store, cx, cy, key.z);
                last_cx = cx, last_cy = cy, looked_up = true;
            }
            if (!chunk || !chunk->cells[index].tile) continue;
            Cell& cell = chunk->cells[index];
            uint32_t word = WantedVariant(app, &window, store, cell, cell_key);
            if (word == cell.variant) continue;
            // The old class is subtracted before the word changes and the new one is added after,
            // because CellClass is given the cell with its current word.
            Chunk_SubtractClass(chunk, CellClass(app, store, &cell));
            cell.variant = word;
            Chunk_AddClass(chunk, CellClass(app, store, &cell));
            chunk->dirty = 1;
            if (store->has_objects) StoreNoteChangedCell(store, cell_key);
            bool known = false;
            for (int32_t i = 0; i < touched_count; i++) known = known || touched[i] == chunk;
            if (!known && touched_count < 9) touched[touched_count++] = chunk;
        }
    }
    // Revisions are taken once per touched chunk after the walk rather than once per changed cell.
    for (int32_t i = 0; i < touched_count; i++) touched[i]->revision = Revision_Take();
    if (touched_count) store->revision = Revision_Take();
}
