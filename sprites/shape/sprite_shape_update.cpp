// The SpriteShapeController component and the per-frame sprite shape update:
// change keys, collider bakes, and geometry rebuilds on the calling thread or,
// from eight changed shapes on, on the job workers.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "core/log/log.h"
#include "sprites/shape/shape_update.h"
#include "sprites/sprites.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Splines up to this many points rebuild without allocating.
constexpr int32_t kStackPoints = 256;
constexpr int32_t kParallelFrom = 8;

uint64_t Combine(uint64_t h, uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

uint64_t Bits(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

uint64_t Word(int32_t v) { return uint32_t(v); }

// The sprite's id and what of its draw record the build reads. The rect's y
// is hashed too: edges and corners take their v coordinates from it.
uint64_t SpriteKey(App* app, uint64_t h, int32_t sprite) {
    h = Combine(h, Word(sprite));
    const Sprite* s = sprite ? Sprite_GetDraw(app, uint32_t(sprite)) : nullptr;
    if (!s) return h;
    h = Combine(h, s->texture);
    const float values[] = {s->x, s->y, s->width, s->height, s->pivot_y, s->pixels_per_unit, s->border[0], s->border[2]};
    for (float v : values) h = Combine(h, Bits(v));
    return h;
}

// The sprites a profile names, hashed once for all the shapes that share it.
uint64_t ProfileSpritesKey(App* app, const SpriteShapeProfileData* p) {
    uint64_t h = SpriteKey(app, 0, p->fill_sprite);
    int32_t ranges = std::clamp(p->range_count, 0, int32_t(SPRITE_SHAPE_MAX_RANGES));
    for (int32_t r = 0; r < ranges; r++) {
        int32_t sprites = std::clamp(p->ranges[r].sprite_count, 0, int32_t(SPRITE_SHAPE_MAX_RANGE_SPRITES));
        for (int32_t s = 0; s < sprites; s++) h = SpriteKey(app, h, p->ranges[r].sprites[s]);
    }
    for (int32_t corner : p->corners) h = SpriteKey(app, h, corner);
    return h;
}

// The profile last hashed during one pass: shapes mostly share a few profiles.
// Handle -1 names no profile, so the first shape always fills it.
struct ProfileMemo {
    SpriteShapeProfile handle = -1;
    int32_t revision = 0;
    uint64_t sprites = 0;
};

// A world-space-UV shape's key also covers its world matrix; kept out of
// line so the common key below needs no stack frame for the matrix.
__attribute__((noinline)) uint64_t WorldMatrixKey(App* app, Entity entity) {
    float m[16];
    Transform_WorldMatrix(m, app, entity);
    uint64_t h = 0;
    for (float v : m) h = Combine(h, Bits(v));
    return h;
}

// Every frame computes this key for every shape, so it avoids a chain of
// combines that each wait for the one before: the inputs go in two 32-bit
// words at a time, each word times its own odd constant (a bijection, so a
// change to any one input always changes its term), and the terms are added
// and mixed once. List revisions come from one store-wide counter that never
// nears 2^60.
__attribute__((always_inline)) inline uint64_t KeyOf(App* app, LinePointsView lists, Entity entity,
                                                    const SpriteShapeController* c,
                                                    ProfileMemo& memo) {
    // Profiles do not change during one pass: a handle seen before keeps its revision and sprites.
    if (memo.handle != c->profile) [[unlikely]] {
        memo.handle = c->profile;
        memo.revision = SpriteShapeProfile_Revision(app, c->profile);
        memo.sprites = memo.revision ? ProfileSpritesKey(app, SpriteShapeProfile_Get(app, c->profile)) : 0;
    }
    uint64_t flags = uint64_t((c->open_ended ? 1 : 0) | (c->adaptive_uv ? 2 : 0) | (c->stretch_uv ? 4 : 0) |
                              (c->world_space_uv ? 8 : 0));
    uint64_t h = (Word(c->spline) | Word(c->profile) << 32) * 0x9e3779b97f4a7c15ull;
    h += (LinePoints_RevisionIn(lists, c->spline) ^ flags << 60) * 0xc2b2ae3d27d4eb4full;
    h += (Word(memo.revision) | Word(c->spline_detail) << 32) * 0x165667b19e3779f9ull;
    h += (Bits(c->fill_pixels_per_unit) | Bits(c->corner_angle_threshold) << 32) * 0xd6e8feb86659fd93ull;
    h += memo.sprites * 0xff51afd7ed558ccdull;  // 0 without a profile
    if (c->world_space_uv) h += WorldMatrixKey(app, entity) * 0x8cb92ba72f3d8dd7ull;
    h ^= h >> 29;
    return h ? h : 1;
}

uint64_t ColliderKeyOf(Entity entity, const SpriteShapeController* c, App* app) {
    uint64_t h = 0;
    h = Combine(h, Word(c->spline));
    h = Combine(h, LinePoints_Revision(app, c->spline));
    h = Combine(h, Entity_GenerationOf(entity));
    h = Combine(h, c->open_ended ? 1 : 0);
    h = Combine(h, Word(c->collider_detail));
    h = Combine(h, Bits(c->collider_offset));
    return h ? h : 1;
}

// Bakes the collider when its inputs changed or the colliders were told to.
// A bake refused for memory leaves the row without a key, so the next update
// bakes every collider again.
void UpdateCollider(App* app, Entity entity, const SpriteShapeController* c, SpriteShapeCacheRow* row,
                    bool counter_changed) {
    uint64_t collider_key = ColliderKeyOf(entity, c, app);
    bool changed = collider_key != row->collider_key;
    row->collider_key = collider_key;
    if ((counter_changed || changed) && !SpriteShape_BakeCollider(app, entity, c, row, changed)) {
        KST_Log(KST_LOG_WARNING, "[KST_SpriteShape] Carpistirici noktalari yazilamadi: bellek yetersiz.");
        row->collider_key = 0;
    }
}

void Rebuild(App* app, Entity entity, const SpriteShapeController* c, SpriteShapeCacheRow* row, uint64_t key) {
    SplinePoint stack[kStackPoints];
    SplinePoint* points = stack;
    int32_t count = Spline_Get(app, c->spline, nullptr, 0);
    if (count > kStackPoints) {
        points = static_cast<SplinePoint*>(malloc(size_t(count) * sizeof(SplinePoint)));
        if (!points) count = 0;
    }
    if (count > 0) count = std::min(count, Spline_Get(app, c->spline, points ? points : stack, count));
    float world[16];
    Transform_WorldMatrix(world, app, entity);
    SpriteShape_Build(app, points ? points : stack, count, c, SpriteShapeProfile_Get(app, c->profile), world,
                      &row->geometry);
    if (points != stack) free(points);
    row->valid = 1;
    row->generation = Entity_GenerationOf(entity);
    row->key = key;
}

struct DirtyShape {
    int32_t index;  // into the controllers' dense array
    uint64_t key;
};

struct UpdateJob {
    App* app;
    const SpriteShapeController* controllers;
    const Entity* entities;
    const DirtyShape* dirty;
    SpriteShapeCacheRow* cache;
};

void Update_Run(void* user, int32_t first, int32_t end, int32_t) {
    const UpdateJob* job = static_cast<const UpdateJob*>(user);
    for (int32_t i = first; i < end; i++) {
        const DirtyShape& d = job->dirty[i];
        Entity entity = job->entities[d.index];
        Rebuild(job->app, entity, &job->controllers[d.index], &job->cache[Entity_SlotOf(entity)], d.key);
    }
}

void SquareSpline(SplinePoint out[4]) {
    Spline_DefaultPoint(&out[0], -1, -1, 0);
    Spline_DefaultPoint(&out[1], -1, 1, 0);
    Spline_DefaultPoint(&out[2], 1, 1, 0);
    Spline_DefaultPoint(&out[3], 1, -1, 0);
}

}  // namespace

void SpriteShapeController_OnAdd(App* app, void* record, Entity) {
    SpriteShapeController* c = static_cast<SpriteShapeController*>(record);
    SplinePoint square[4];
    SquareSpline(square);
    c->spline = LinePoints_Create(app, nullptr, 0);
    if (c->spline) Spline_Set(app, c->spline, square, 4);
    c->spline_detail = 16;
    c->adaptive_uv = 1;
    c->fill_pixels_per_unit = 100;
    c->corner_angle_threshold = 30;
    c->update_collider = 1;
    c->collider_detail = 16;
}

void SpriteShapeController_OnRemove(App* app, void* record, Entity) {
    SpriteShapeController* c = static_cast<SpriteShapeController*>(record);
    if (c->spline) LinePoints_Free(app, c->spline);
    c->spline = 0;
}

SpriteShapeUpdateStats SpriteShapes_LastUpdate(App* app) {
    SpriteShapeState* state = SpriteShapeState_Get(app, 0);
    return state ? state->stats : SpriteShapeUpdateStats{0, 0};
}

void SpriteShapes_Update(App* app) {
    int32_t n = Component_ActiveCount(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
    SpriteShapeState* state = SpriteShapeState_Get(app, n > 0);
    if (state) state->stats = {0, 0};
    if (n <= 0 || !state) return;
    const SpriteShapeController* controllers =
        static_cast<const SpriteShapeController*>(Component_Items(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    const Entity* entities = Component_Entities(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
    DirtyShape* dirty = static_cast<DirtyShape*>(malloc(size_t(n) * sizeof(DirtyShape)));
    if (!controllers || !entities || !dirty) {
        free(dirty);
        return;
    }
    int32_t counter = state->collider_counter.load();
    bool counter_changed = counter != state->collider_seen;
    state->collider_seen = counter;
    int32_t dirty_count = 0;
    ProfileMemo memo;
    const LinePointsView lists = LinePoints_ViewOf(LinePoints_Store(app));
    int32_t collider_shapes = 0;
    SpriteShapeCacheRow* cache = state->cache;
    uint32_t cache_capacity = uint32_t(state->cache_capacity);
    for (int32_t i = 0; i < n; i++) {
        const SpriteShapeController* c = &controllers[i];
        Entity entity = entities[i];
        uint32_t slot = Entity_SlotOf(entity);
        // Rows grow during the scan only, before any job starts and while none
        // is held; an entity whose row cannot be made is skipped this frame.
        if (slot >= cache_capacity) {
            if (!SpriteShapeState_CacheRow(state, slot)) continue;
            cache = state->cache, cache_capacity = uint32_t(state->cache_capacity);
        }
        SpriteShapeCacheRow* row = &cache[slot];
        uint64_t key = KeyOf(app, lists, entity, c, memo);
        if (!row->valid || row->key != key || row->generation != Entity_GenerationOf(entity))
            dirty[dirty_count++] = {i, key};
        if (c->update_collider)
            collider_shapes++;
        else if (row->collider_key)
            row->collider_key = 0;  // written only on a change: the unchanged frame stores nothing
    }
    // Colliders after the keys: a bake may make point lists, which the view
    // above does not see, and the keys never read a collider's points.
    for (int32_t i = 0; i < n && collider_shapes > 0; i++) {
        uint32_t slot = Entity_SlotOf(entities[i]);
        if (controllers[i].update_collider && slot < uint32_t(state->cache_capacity)) {
            UpdateCollider(app, entities[i], &controllers[i], &state->cache[slot], counter_changed);
            collider_shapes--;
        }
    }
    // Collider writes never move the controllers' pool, but take it again to be plain about it.
    controllers = static_cast<const SpriteShapeController*>(Component_Items(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    entities = Component_Entities(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
    UpdateJob job{app, controllers, entities, dirty, state->cache};
    bool parallel = dirty_count >= kParallelFrom && Job_WorkerCount(app) > 0;
    state->stats = {dirty_count, parallel ? 1 : 0};
    if (parallel) {
        Job_Complete(app, Job_ParallelFor(app, Update_Run, &job, dirty_count, 1, 0));
    } else if (dirty_count > 0) {
        Update_Run(&job, 0, dirty_count, 0);
    }
    free(dirty);
}

const SpriteShapeGeometry* SpriteShape_Geometry(App* app, Entity entity) {
    if (!app) return nullptr;
    const SpriteShapeController* c =
        static_cast<const SpriteShapeController*>(Component_Get(app, entity, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    if (!c) return nullptr;
    SpriteShapeState* state = SpriteShapeState_Get(app, 1);
    if (!state) return nullptr;
    SpriteShapeCacheRow* row = SpriteShapeState_CacheRow(state, Entity_SlotOf(entity));
    if (!row) return nullptr;
    ProfileMemo memo;
    uint64_t key = KeyOf(app, LinePoints_ViewOf(LinePoints_Store(app)), entity, c, memo);
    if (!row->valid || row->key != key || row->generation != Entity_GenerationOf(entity))
        Rebuild(app, entity, c, row, key);
    return &row->geometry;
}

namespace {

const KST_FieldDesc sprite_shape_controller_fields[] = {
    {"profile", FIELD_SPRITE_SHAPE_PROFILE, offsetof(SpriteShapeController, profile)},
    {"spline", FIELD_LINE_POINTS, offsetof(SpriteShapeController, spline)},
    {"open_ended", FIELD_BOOL, offsetof(SpriteShapeController, open_ended)},
    {"spline_detail", FIELD_INT, offsetof(SpriteShapeController, spline_detail)},
    {"adaptive_uv", FIELD_BOOL, offsetof(SpriteShapeController, adaptive_uv)},
    {"stretch_uv", FIELD_BOOL, offsetof(SpriteShapeController, stretch_uv)},
    {"world_space_uv", FIELD_BOOL, offsetof(SpriteShapeController, world_space_uv)},
    {"fill_pixels_per_unit", FIELD_FLOAT, offsetof(SpriteShapeController, fill_pixels_per_unit)},
    {"corner_angle_threshold", FIELD_FLOAT, offsetof(SpriteShapeController, corner_angle_threshold)},
    {"update_collider", FIELD_BOOL, offsetof(SpriteShapeController, update_collider)},
    {"collider_detail", FIELD_INT, offsetof(SpriteShapeController, collider_detail)},
    {"collider_offset", FIELD_FLOAT, offsetof(SpriteShapeController, collider_offset)},
};

}  // namespace

const KST_TypeDesc sprite_shape_controller_desc = {
    "SpriteShapeController", sizeof(SpriteShapeController), alignof(SpriteShapeController), 0, 0, 0, 0,
    sprite_shape_controller_fields,
    int32_t(sizeof sprite_shape_controller_fields / sizeof *sprite_shape_controller_fields),
    nullptr, nullptr, nullptr,
    SpriteShapeController_OnAdd, SpriteShapeController_OnRemove, nullptr, nullptr,
};
