// The tile table's tiles: creation, editing, normalisation, override
// derivation, change stamps and the shared animation timing.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile_internal.h"

// The eight cells around a cell: row y 1, then y 0 without the centre, then y -1, each from x -1
// to 1, with z 0. TileRule_BlockDefault copies them into a new rule's neighbour slots.
const TileNeighbor kNeighbors[8] = {{-1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {-1, 0, 0},
                                    {1, 0, 0},  {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}};

// Returns the app's tile table, creating it on first use; null when there is no app or the
// allocation fails.
TilemapState* Tilemap_Table(App* app) {
    if (!app) return nullptr;
    if (!app->tilemaps) {
        TilemapState* table = new (std::nothrow) TilemapState{};
        if (!table) return nullptr;
        // Handle 0 is reserved as no tile, so the first record appended gets 1 and Tile_Valid
        // refuses 0.
        table->tile_count = 1;
        app->tilemaps = table;
    }
    return app->tilemaps;
}

bool Tile_Valid(const TilemapState* table, int32_t tile) {
    return table && tile > 0 && tile < table->tile_count;
}

// The pointer is good only until Tile_Append grows the array.
static Tile* TileOf(App* app, int32_t tile) {
    if (!app || !Tile_Valid(app->tilemaps, tile)) return nullptr;
    return &app->tilemaps->tiles[tile];
}

// Zeroes the record, then sets white color, 1 in the last three of the nine transform values,
// TILE_FLAG_COLOR_FROM_TILE, collider type 1 and speed 1 to 1.
void Tile_InitDefaults(Tile* tile) {
    memset(tile, 0, sizeof *tile);
    for (float& c : tile->color) c = 1.0f;
    tile->transform[6] = tile->transform[7] = tile->transform[8] = 1.0f;
    tile->flags = TILE_FLAG_COLOR_FROM_TILE;
    tile->collider_type = 1;
    tile->speed_min = tile->speed_max = 1.0f;
}

void TileRule_BlockDefault(TileRule* rule) {
    memset(rule, 0, sizeof *rule);
    memcpy(rule->neighbors, kNeighbors, sizeof kNeighbors);
    rule->collider = 1;
    rule->noise = 0.5f;
    rule->speed_min = rule->speed_max = 1.0f;
}

// Differs from the block default only in putting all eight default offsets in use.
void TileRule_Default(TileRule* rule) {
    if (!rule) return;
    TileRule_BlockDefault(rule);
    rule->neighbor_count = 8;
}

// Capacity starts at 32 and doubles, 32, 64, 128; a size past INT32_MAX or a failed realloc
// returns 0 and leaves the table as it was. Growing may move the array, so earlier Tile pointers
// must be looked up again.
int32_t Tile_Append(TilemapState* table) {
    if (table->tile_count >= table->tile_capacity) {
        int64_t capacity = table->tile_capacity ? int64_t(table->tile_capacity) * 2 : 32;
        if (capacity > INT32_MAX) return 0;
        Tile* grown = static_cast<Tile*>(realloc(table->tiles, size_t(capacity) * sizeof(Tile)));
        if (!grown) return 0;
        table->tiles = grown;
        table->tile_capacity = int32_t(capacity);
    }
    int32_t handle = table->tile_count++;
    Tile_InitDefaults(&table->tiles[handle]);
    return handle;
}

int32_t Tile_Create(App* app) {
    TilemapState* table = Tilemap_Table(app);
    if (!table) return 0;
    int32_t handle = Tile_Append(table);
    if (handle) table->tiles[handle].loaded = 1;
    return handle;
}

void Tile_FreeLists(Tile* tile) {
    free(tile->frames);
    free(tile->rules);
    free(tile->sprite_pairs);
    free(tile->object_pairs);
    free(tile->overrides);
    tile->frames = nullptr;
    tile->rules = nullptr;
    tile->sprite_pairs = tile->object_pairs = nullptr;
    tile->overrides = nullptr;
    tile->frame_count = tile->rule_count = tile->sprite_pair_count = tile->object_pair_count = tile->override_count = 0;
}

Tile* Tile_Get(App* app, int32_t tile) { return TileOf(app, tile); }

const char* Tile_Path(App* app, int32_t tile) {
    Tile* t = TileOf(app, tile);
    return t && t->path[0] ? t->path : nullptr;
}

int32_t Tile_PreviewSprite(App* app, int32_t tile) {
    Tile* t = TileOf(app, tile);
    if (!t) return 0;
    // An animated tile with frames shows its first frame; every other tile shows its sprite.
    if (t->kind == TILE_ANIMATED && t->frame_count > 0) return t->frames[0];
    return t->sprite;
}

// A fresh copy of `count` items, or null (also for count 0, which is not an error).
static bool CopyList(void** out, const void* items, int32_t count, size_t item_size) {
    *out = nullptr;
    // Count 0 succeeds with null, so an empty list never allocates.
    if (count == 0) return true;
    *out = malloc(size_t(count) * item_size);
    if (!*out) return false;
    memcpy(*out, items, size_t(count) * item_size);
    return true;
}

int Tile_SetFrames(App* app, int32_t tile, const int32_t* sprites, int32_t count) {
    Tile* t = TileOf(app, tile);
    if (!t || count < 0 || (count > 0 && !sprites)) return 0;
    void* copy;
    // The copy is made before the old list is freed, so a failed copy leaves the tile unchanged.
    if (!CopyList(&copy, sprites, count, sizeof(int32_t))) return 0;
    free(t->frames);
    t->frames = static_cast<int32_t*>(copy);
    t->frame_count = count;
    return 1;
}

int Tile_SetRules(App* app, int32_t tile, const TileRule* rules, int32_t count) {
    Tile* t = TileOf(app, tile);
    if (!t || count < 0 || (count > 0 && !rules)) return 0;
    void* copy;
    if (!CopyList(&copy, rules, count, sizeof(TileRule))) return 0;
    free(t->rules);
    t->rules = static_cast<TileRule*>(copy);
    t->rule_count = count;
    return 1;
}

int Tile_SetOverrides(App* app, int32_t tile, const TileOverridePair* sprite_pairs, int32_t sprite_pair_count,
                      const TileOverridePair* object_pairs, int32_t object_pair_count,
                      const TileRuleOverride* overrides, int32_t override_count) {
    Tile* t = TileOf(app, tile);
    if (!t || sprite_pair_count < 0 || object_pair_count < 0 || override_count < 0) return 0;
    if ((sprite_pair_count && !sprite_pairs) || (object_pair_count && !object_pairs) || (override_count && !overrides))
        return 0;
    // objects and entries start null because a failed CopyList stops the chain before theirs runs;
    // sprites is always set by its own call, so all three can be freed below.
    void *sprites, *objects = nullptr, *entries = nullptr;
    bool ok = CopyList(&sprites, sprite_pairs, sprite_pair_count, sizeof(TileOverridePair)) &&
              CopyList(&objects, object_pairs, object_pair_count, sizeof(TileOverridePair)) &&
              CopyList(&entries, overrides, override_count, sizeof(TileRuleOverride));
    if (!ok) {
        free(sprites);
        free(objects);
        free(entries);
        return 0;
    }
    free(t->sprite_pairs);
    free(t->object_pairs);
    free(t->overrides);
    t->sprite_pairs = static_cast<TileOverridePair*>(sprites);
    t->sprite_pair_count = sprite_pair_count;
    t->object_pairs = static_cast<TileOverridePair*>(objects);
    t->object_pair_count = object_pair_count;
    t->overrides = static_cast<TileRuleOverride*>(entries);
    t->override_count = override_count;
    return 1;
}

// Calls Tile_Changed, which also hands the new matcher to tiles derived from this one.
void Tile_SetRuleMatch(App* app, int32_t tile, TileRuleMatchFn matcher, void* user) {
    Tile* t = TileOf(app, tile);
    if (!t) return;
    t->matcher = matcher;
    t->matcher_user = user;
    Tile_Changed(app, tile);
}

// ---- normalisation ----

static int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Speeds that are negative or not finite rest at 0; a maximum below the
// minimum (or not finite) is raised to it.
static void NormaliseSpeed(float* speed_min, float* speed_max) {
    // The negated comparison also catches NaN. Examples: min -2 and max NaN become 0 and 0; min 3
    // and max 1 become 3 and 3.
    if (!(*speed_min >= 0.0f) || std::isinf(*speed_min)) *speed_min = 0.0f;
    if (!(*speed_max >= *speed_min) || std::isinf(*speed_max)) *speed_max = *speed_min;
}

static void ValidateRule(TileRule* rule) {
    rule->neighbor_count = ClampInt(rule->neighbor_count, 0, TILE_MAX_NEIGHBORS);
    rule->sprite_count = ClampInt(rule->sprite_count, 0, TILE_MAX_RULE_SPRITES);
    rule->output = ClampInt(rule->output, 0, 2);
    rule->transform = ClampInt(rule->transform, 0, 4);
    rule->random_transform = ClampInt(rule->random_transform, 0, 4);
    // An out-of-range collider goes to 1, not to the nearest end.
    if (uint32_t(rule->collider) > 2) rule->collider = 1;
    // Every slot is cleaned, not just the used ones; offsets are clamped to -3 to 3 and z is
    // forced to 0.
    for (int i = 0; i < TILE_MAX_NEIGHBORS; i++) {
        TileNeighbor& n = rule->neighbors[i];
        n.x = ClampInt(n.x, -3, 3);
        n.y = ClampInt(n.y, -3, 3);
        n.z = 0;
        if (rule->states[i] >= 5 && rule->states[i] <= 7) rule->states[i] = TILE_STATE_IGNORE;
    }
    NormaliseSpeed(&rule->speed_min, &rule->speed_max);
    // NaN lands on the low end, like a value below the range.
    if (!(rule->noise >= 0.001f)) rule->noise = 0.001f;
    if (rule->noise > 1.0f) rule->noise = 1.0f;
}

// Clamps the tile's own fields, gives its rules unique positive ids and validates each rule and
// replacement rule.
void Tile_Validate(Tile* tile) {
    tile->flags &= 3u;
    if (tile->collider_type > 2) tile->collider_type = 1;
    tile->kind = ClampInt(tile->kind, 0, 2);
    if (tile->override_kind > 2) tile->override_kind = 2;
    tile->rule_layout = ClampInt(tile->rule_layout, 0, 2);
    tile->animation_flags &= 7u;
    NormaliseSpeed(&tile->speed_min, &tile->speed_max);
    if (!std::isfinite(tile->start_time)) tile->start_time = 0.0f;
    if (tile->start_frame < 0) tile->start_frame = 0;
    // Only tiles that are not derived renumber; Tile_Derive replaces a derived tile's rules with
    // copies of the base's.
    if (tile->override_kind == TILE_OVERRIDE_NONE) {
        int32_t next = 0;
        for (int32_t i = 0; i < tile->rule_count; i++)
            if (tile->rules[i].rule_id > next) next = tile->rules[i].rule_id;
        for (int32_t i = 0; i < tile->rule_count; i++) {
            int32_t id = tile->rules[i].rule_id;
            // An id of 0 or below, or one an earlier rule already has, gets a fresh one counting
            // up from the largest. Example: ids 2, 2, 0 become 2, 3, 4.
            bool keep = id > 0;
            for (int32_t j = 0; keep && j < i; j++)
                if (tile->rules[j].rule_id == id) keep = false;
            // The largest id may be INT32_MAX; ids then wrap to the smallest free positive one.
            if (!keep) tile->rules[i].rule_id = next < INT32_MAX ? ++next : 1;
        }
    }
    for (int32_t i = 0; i < tile->rule_count; i++) ValidateRule(&tile->rules[i]);
    for (int32_t i = 0; i < tile->override_count; i++) ValidateRule(&tile->overrides[i].rule);
}

// ---- override derivation ----

static int32_t Swap(const TileOverridePair* pairs, int32_t count, int32_t value) {
    // The first pair whose from matches wins; a value with no pair stays.
    for (int32_t i = 0; i < count; i++)
        if (pairs[i].from == value) return pairs[i].to;
    return value;
}

// Rebuilds a derived tile from its base: copies its rules, layout and matcher, then swaps sprites
// and prefabs through the pairs or replaces rule settings by rule id.
void Tile_Derive(TilemapState* table, int32_t handle) {
    Tile* tile = &table->tiles[handle];
    if (tile->override_kind == TILE_OVERRIDE_NONE) return;
    tile->kind = TILE_RULE;
    int32_t base_handle = tile->base;
    const Tile* base = base_handle != handle && Tile_Valid(table, base_handle) ? &table->tiles[base_handle] : nullptr;
    // The base must be another valid rule tile that is not itself derived; without one the tile
    // keeps no rules and no matcher.
    if (!base || base->kind != TILE_RULE || base->override_kind != TILE_OVERRIDE_NONE) {
        free(tile->rules);
        tile->rules = nullptr;
        tile->rule_count = 0;
        tile->matcher = nullptr;
        tile->matcher_user = nullptr;
        return;
    }
    void* copy;
    // A failed copy keeps the tile's previous rules.
    if (!CopyList(&copy, base->rules, base->rule_count, sizeof(TileRule))) return;
    free(tile->rules);
    tile->rules = static_cast<TileRule*>(copy);
    tile->rule_count = base->rule_count;
    tile->rule_layout = base->rule_layout;
    tile->matcher = base->matcher;
    tile->matcher_user = base->matcher_user;
    // The tile's sprite and prefab become the base's swapped through the pairs, its collider type
    // the base's, and each rule's sprites and prefab are swapped likewise.
    if (tile->override_kind == TILE_DERIVED_SWAP) {
        tile->sprite = Swap(tile->sprite_pairs, tile->sprite_pair_count, base->sprite);
        tile->prefab = Swap(tile->object_pairs, tile->object_pair_count, base->prefab);
        tile->collider_type = base->collider_type;
        for (int32_t r = 0; r < tile->rule_count; r++) {
            TileRule& rule = tile->rules[r];
            for (int32_t s = 0; s < rule.sprite_count; s++)
                rule.sprites[s] = Swap(tile->sprite_pairs, tile->sprite_pair_count, rule.sprites[s]);
            rule.prefab = Swap(tile->object_pairs, tile->object_pair_count, rule.prefab);
        }
        return;
    }
    // A rule takes output, sprites, collider, noise, random transform, speed and prefab from the
    // first entry with its id; neighbours and transform stay the base's.
    for (int32_t r = 0; r < tile->rule_count; r++) {
        TileRule& rule = tile->rules[r];
        for (int32_t e = 0; e < tile->override_count; e++) {
            if (tile->overrides[e].rule_id != rule.rule_id) continue;
            const TileRule& from = tile->overrides[e].rule;
            rule.output = from.output;
            rule.sprite_count = from.sprite_count;
            memcpy(rule.sprites, from.sprites, sizeof rule.sprites);
            rule.collider = from.collider;
            rule.noise = from.noise;
            rule.random_transform = from.random_transform;
            rule.speed_min = from.speed_min;
            rule.speed_max = from.speed_max;
            rule.prefab = from.prefab;
            break;
        }
        // Every rule is validated again, replaced or not.
        ValidateRule(&rule);
    }
}

// ---- change propagation ----

static bool GrowStamps(TilemapState* table) {
    if (table->stamp_capacity >= table->tile_count) return true;
    // Starts at 8 and doubles until it covers tile_count: with 20 tiles, 8, 16, 32.
    int64_t capacity = table->stamp_capacity > 0 ? table->stamp_capacity : 8;
    while (capacity < table->tile_count) capacity *= 2;
    uint32_t* grown = static_cast<uint32_t*>(realloc(table->stamps, size_t(capacity) * sizeof(uint32_t)));
    if (!grown) return false;
    // New slots are zeroed, so a tile never stamped reads 0.
    memset(grown + table->stamp_capacity, 0, size_t(capacity - table->stamp_capacity) * sizeof(uint32_t));
    table->stamps = grown;
    table->stamp_capacity = int32_t(capacity);
    return true;
}

// Validates and re-derives the tile, re-derives tiles naming it as base, and stamps them all with
// a new revision. Tiles derived from those dependents are not updated.
void Tile_Changed(App* app, int32_t handle) {
    Tile* tile = TileOf(app, handle);
    if (!tile) return;
    TilemapState* table = app->tilemaps;
    Tile_Validate(tile);
    Tile_Derive(table, handle);
    for (int32_t other = 1; other < table->tile_count; other++) {
        Tile& t = table->tiles[other];
        if (other != handle && t.override_kind != TILE_OVERRIDE_NONE && t.base == handle) Tile_Derive(table, other);
    }
    // The revision rises even when the stamps cannot grow; the tiles then get no stamp for this
    // change.
    table->tile_revision++;
    if (!GrowStamps(table)) return;
    table->stamps[handle] = table->tile_revision;
    for (int32_t other = 1; other < table->tile_count; other++) {
        const Tile& t = table->tiles[other];
        if (other != handle && t.override_kind != TILE_OVERRIDE_NONE && t.base == handle)
            table->stamps[other] = table->tile_revision;
    }
}

uint32_t Tile_Stamp(App* app, int32_t tile) {
    // Gives 0 for an invalid handle or one past the stamp array.
    if (!app || !Tile_Valid(app->tilemaps, tile) || tile >= app->tilemaps->stamp_capacity) return 0;
    return app->tilemaps->stamps[tile];
}

uint32_t Tile_Revision(App* app) { return app && app->tilemaps ? app->tilemaps->tile_revision : 0; }

// ---- animation timing ----

int32_t AnimIndex(int32_t count, float speed_min, float speed_max, float start_time, int32_t start_frame,
                  uint32_t animation_flags, float rate, double time, const int32_t key[3]) {
    if (count < 2) return 0;
    // The rest frame, start_frame clamped into range, is returned whenever the frame cannot
    // advance.
    int32_t rest = ClampInt(start_frame, 0, count - 1);
    if (animation_flags & TILE_ANIM_HOLD) return rest;
    // Each key is hashed to its own speed; a null key hashes as 0, 0, 0.
    uint64_t x = uint32_t(key ? key[0] : 0), y = uint32_t(key ? key[1] : 0), z = uint32_t(key ? key[2] : 0);
    uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (z << 21) ^ (y * 0xC2B2AE3D27D4EB4Full);
    h = (h ^ 0x51ED27ull ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    // The top 24 bits of h over 2 to the 24th give u in [0, 1).
    float u = float(h >> 40) / 16777216.0f;
    // Example: speeds 1 to 3, u 0.5 and rate 2 give 4 frames per unit of time.
    float speed = (speed_min + u * (speed_max - speed_min)) * rate;
    // Zero, negative or NaN speed holds the rest frame.
    if (!(speed > 0.0f)) return rest;
    // Done in double and kept as double until it is known to fit: a huge
    // time or speed must not overflow the integer conversion.
    double f = std::floor((time + double(start_time)) * double(speed));
    if (!std::isfinite(f)) return rest;
    f += double(start_frame);
    // Clamp mode stops at the first or last frame instead of wrapping.
    if (animation_flags & TILE_ANIM_CLAMP) {
        if (f < 0.0) return 0;
        if (f >= double(count)) return count - 1;
        return int32_t(f);
    }
    // fmod keeps the sign of f, so a negative result moves up one cycle: count 4 and f -1 give 3.
    double m = std::fmod(f, double(count));
    if (m < 0.0) m += double(count);
    return int32_t(m);
}
