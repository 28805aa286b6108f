// The Transform component, local and world matrices, and the per-frame
// world-matrix cache computed level by level (on job workers for large sets).

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

// Both passes compare their work count with this: the local pass uses the Transform pool's record
// count and the world pass uses each level's entry count. Below it, or with no job workers, the
// work runs on the calling thread.
enum { PARALLEL_THRESHOLD = 2048 };

// Column-major identity. It is copied into outputs when there is no record, world or live entity.
// Transform_WorldOf hands out a pointer to this array, so those callers share it and must not
// write through it.
static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Only the scale is set here, to 1 on each axis, so a new record gives a unit-scale matrix instead
// of one that collapses every axis to zero. Marking the slot present keeps the world pass from
// replacing its cached local matrix with identity.
static void Transform_OnAdd(App* app, void* record, Entity entity) {
    Transform* t = static_cast<Transform*>(record);
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    Transform_MarkPresent(app, entity, 1);
}

// With has_transform cleared, TransformWorldJob_Run resets the slot's cache entry to identity, and
// Transform_WorldOf returns the shared identity if the slot also has no parent.
static void Transform_OnRemove(App* app, void* record, Entity entity) {
    Transform_MarkPresent(app, entity, 0);
}

// Each entry has a serialized name, a kind and an offset into the record. FIELD_FLOAT3 is 12 bytes
// per Field_KindSize, so each entry covers three floats.
const KST_FieldDesc transform_fields[] = {
    {"position", FIELD_FLOAT3, offsetof(Transform, position)},
    {"rotation", FIELD_FLOAT3, offsetof(Transform, rotation)},
    {"scale", FIELD_FLOAT3, offsetof(Transform, scale)},
};

// Size and alignment come from the struct. The field count is derived from the table (3 here), so
// adding a table entry needs no other edit. The Transform hooks sit after the three null entries.
const KST_TypeDesc transform_desc = {
    "Transform", sizeof(Transform), alignof(Transform), 0, 0, 0, 0,
    transform_fields, (int32_t)(sizeof(transform_fields) / sizeof(transform_fields[0])),
    nullptr, nullptr, nullptr,
    Transform_OnAdd, Transform_OnRemove, nullptr, nullptr,
};

// M = T * Ry * Rx * Rz * S
void Transform_LocalMatrixOf(float m[16], const Transform* t) {
    // The degrees-to-radians factor, pi / 180.
    const float to_radians = 0.017453292f;
    // The defaults are cos 0 = 1 and sin 0 = 0, so a zero angle skips its trig calls. X and Y are
    // computed together under one test.
    float cx = 1, sx = 0, cy = 1, sy = 0, cz = 1, sz = 0;
    if (t->rotation[0] != 0.0f || t->rotation[1] != 0.0f) {
        float ax = t->rotation[0] * to_radians, ay = t->rotation[1] * to_radians;
        cx = cosf(ax), sx = sinf(ax), cy = cosf(ay), sy = sinf(ay);
    }
    if (t->rotation[2] != 0.0f) {
        float az = t->rotation[2] * to_radians;
        cz = cosf(az), sz = sinf(az);
    }
    float kx = t->scale[0], ky = t->scale[1], kz = t->scale[2];
    // Columns 0-2 are the rotated X, Y and Z axes, each times its own scale. For rotation (0, 0,
    // 90) and unit scale, cz is 0 and sz is 1. Then m[0..2] = (0, 1, 0), so X maps to +Y, and
    // m[4..6] = (-1, 0, 0), so Y maps to -X.
    m[0] = kx * (cy * cz + sy * sx * sz);
    m[1] = kx * (cx * sz);
    m[2] = kx * (cy * sx * sz - sy * cz);
    m[3] = 0;
    m[4] = ky * (sy * sx * cz - cy * sz);
    m[5] = ky * (cx * cz);
    m[6] = ky * (sy * sz + cy * sx * cz);
    m[7] = 0;
    m[8] = kz * (sy * cx);
    m[9] = kz * (-sx);
    m[10] = kz * (cy * cx);
    m[11] = 0;
    m[12] = t->position[0];
    m[13] = t->position[1];
    m[14] = t->position[2];
    m[15] = 1;
}

// Both inputs are treated as affine, with bottom row 0 0 0 1. Results go into r and are copied out
// only at the end, so out may be the same array as local. Transform_WorldMatrix and
// TransformWorldJob_Run rely on that.
void Transform_MultiplyAffine(float out[16], const float parent[16], const float local[16]) {
    float r[16];
    for (int c = 0; c < 4; c++) {
        const float* l = local + c * 4;
        for (int row = 0; row < 3; row++) {
            // This is the parent's 3x3 times the local column. The local w entry is ignored: it is
            // 0 for axis columns and 1 for the translation column.
            r[c * 4 + row] = parent[row] * l[0] + parent[4 + row] * l[1] + parent[8 + row] * l[2];
        }
        r[c * 4 + 3] = 0;
    }
    // Only the translation column carries w = 1, so only it receives the parent's translation.
    r[12] += parent[12];
    r[13] += parent[13];
    r[14] += parent[14];
    r[15] = 1;
    memcpy(out, r, sizeof(r));
}

// The record is read as type 0. An entity without one yields identity, so ancestor walks pass
// through it unchanged.
void Transform_LocalMatrix(float out[16], App* app, Entity entity) {
    const Transform* t = static_cast<const Transform*>(Component_Get(app, entity, 0));
    if (!t) {
        memcpy(out, kIdentity, sizeof(kIdentity));
        return;
    }
    Transform_LocalMatrixOf(out, t);
}

// The result starts as the entity's local matrix, and each ancestor's local matrix is then
// multiplied on the left. For root R with child P and grandchild E, the steps give L_E, then
// L_P*L_E, then L_R*L_P*L_E. The cost grows with depth.
void Transform_WorldMatrix(float out[16], App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world || !World_IsLive(world, entity)) {
        memcpy(out, kIdentity, sizeof(kIdentity));
        return;
    }
    Transform_LocalMatrix(out, app, entity);
    float local[16];
    for (uint32_t s = world->parent[Entity_SlotOf(entity)]; s != HIERARCHY_NONE; s = world->parent[s]) {
        // The entity handle is rebuilt from the slot and its current generation, so Component_Get
        // accepts it.
        Transform_LocalMatrix(local, app, Entity_Make(s, world->generations[s]));
        Transform_MultiplyAffine(out, local, out);
    }
}

void Transform_MarkPresent(App* app, Entity entity, int present) {
    World* world = World_Of(app);
    uint32_t slot = Entity_SlotOf(entity);
    // Slots at or beyond slot_capacity are ignored.
    if (!world || slot >= world->slot_capacity) return;
    world->has_transform[slot] = present ? 1 : 0;
}

const float* Transform_WorldMatrices(App* app) {
    World* world = World_Of(app);
    return world ? world->world_matrices : nullptr;
}

// The result is meaningful only after Transform_UpdateWorld. A slot without Transform but with a
// parent gets its cache entry, which the world pass filled as parent times identity.
const float* Transform_WorldOf(App* app, uint32_t slot) {
    World* world = World_Of(app);
    if (!world || slot >= world->index_end || slot >= world->slot_capacity) return kIdentity;
    if (!world->has_transform[slot] && world->parent[slot] == HIERARCHY_NONE) return kIdentity;
    return world->world_matrices + (size_t)slot * 16;
}

// ---- the cache ----

struct TransformPassJob {
    World* world;
    // The Transform pool, pools[0].
    const ComponentPool* pool;
    // Null during the local pass.
    const uint32_t* entries;   // world pass: one level's slots
};

// The local pass writes each record's local matrix into the cache entry of that record's slot. It
// leaves no world matrices yet.
static void TransformLocalJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    TransformPassJob* job = static_cast<TransformPassJob*>(user);
    const ComponentPool* pool = job->pool;
    float* cache = job->world->world_matrices;
    for (int32_t i = first; i < end; i++) {
        uint32_t slot = Entity_SlotOf(pool->entities[i]);
        Transform_LocalMatrixOf(cache + (size_t)slot * 16, static_cast<const Transform*>(Pool_Record(pool, i)));
    }
}

// Entries are processed one level at a time. A parent sits in an earlier level, already finished,
// so its cache entry is final and m becomes parent world times local.
static void TransformWorldJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    TransformPassJob* job = static_cast<TransformPassJob*>(user);
    World* world = job->world;
    float* cache = world->world_matrices;
    for (int32_t i = first; i < end; i++) {
        uint32_t slot = job->entries[i];
        float* m = cache + (size_t)slot * 16;
        // The local pass wrote nothing for these slots, so identity replaces whatever they held
        // before.
        if (!world->alive[slot] || !world->has_transform[slot]) memcpy(m, kIdentity, sizeof(kIdentity));
        uint32_t parent = world->parent[slot];
        if (parent != HIERARCHY_NONE) Transform_MultiplyAffine(m, cache + (size_t)parent * 16, m);
    }
}

// Capacity starts at 256 and doubles. If realloc fails, 0 is returned and the old buffer and count
// are kept.
static int PushLevelEntry(World* world, uint32_t slot) {
    if (world->level_order_count == world->level_order_capacity) {
        int32_t capacity = world->level_order_capacity ? world->level_order_capacity * 2 : 256;
        uint32_t* order = static_cast<uint32_t*>(realloc(world->level_order, sizeof(uint32_t) * (size_t)capacity));
        if (!order) return 0;
        world->level_order = order;
        world->level_order_capacity = capacity;
    }
    world->level_order[world->level_order_count++] = slot;
    return 1;
}

// Capacity starts at 16 and doubles. The test keeps the array larger than level_count + 1, so the
// write at level_count always fits.
static int PushLevelStart(World* world, int32_t start) {
    if (world->level_count + 1 >= world->level_capacity) {
        int32_t capacity = world->level_capacity ? world->level_capacity * 2 : 16;
        int32_t* starts = static_cast<int32_t*>(realloc(world->level_starts, sizeof(int32_t) * (size_t)capacity));
        if (!starts) return 0;
        world->level_starts = starts;
        world->level_capacity = capacity;
    }
    world->level_starts[world->level_count] = start;
    return 1;
}

// Level 0: live roots with children; each next level: the previous level's
// children in sibling order. level_starts[level_count] closes the last level.
static int RebuildLevels(World* world) {
    world->level_order_count = 0;
    world->level_count = 0;
    if (!PushLevelStart(world, 0)) return 0;
    uint32_t end = world->index_end < world->slot_capacity ? world->index_end : world->slot_capacity;
    for (uint32_t slot = 0; slot < end; slot++) {
        if (world->alive[slot] && world->parent[slot] == HIERARCHY_NONE && world->first_child[slot] != HIERARCHY_NONE) {
            if (!PushLevelEntry(world, slot)) return 0;
        }
    }
    int32_t level_begin = 0;
    while (world->level_order_count > level_begin) {
        int32_t level_end = world->level_order_count;
        world->level_count++;
        if (!PushLevelStart(world, level_end)) return 0;
        for (int32_t i = level_begin; i < level_end; i++) {
            for (uint32_t c = world->first_child[world->level_order[i]]; c != HIERARCHY_NONE; c = world->next_sibling[c]) {
                if (!PushLevelEntry(world, c)) return 0;
            }
        }
        level_begin = level_end;
    }
    return 1;
}

// Job_Complete must return before the world pass reads any parent entry. Each level likewise
// finishes before the next begins.
void Transform_UpdateWorld(App* app) {
    World* world = World_Of(app);
    // With no types registered there is no Transform pool to read.
    if (!world || world->in_phase || world->type_count < 1) return;
    int workers = Job_WorkerCount(app) > 0;
    TransformPassJob job = {world, &world->pools[0], nullptr};
    int32_t count = job.pool->count;
    if (count >= PARALLEL_THRESHOLD && workers) {
        Job_Complete(app, Job_ParallelFor(app, TransformLocalJob_Run, &job, count, 0, 0));
    } else if (count > 0) {
        TransformLocalJob_Run(&job, 0, count, Job_CurrentWorker());
    }
    // Without any parent-child link, every cache entry is already a world matrix.
    if (world->linked_child_count == 0) return;
    if (world->hierarchy_changed) {
        // On failure the world pass is skipped, so this frame's cache holds local matrices only.
        if (!RebuildLevels(world)) return;  // flag stays set: try again next time
        world->hierarchy_changed = 0;
    }
    job.entries = world->level_order;
    for (int32_t level = 0; level < world->level_count; level++) {
        int32_t begin = world->level_starts[level];
        // This is the next level's start minus this one's. RebuildLevels stores the closing start
        // at index level_count.
        int32_t n = world->level_starts[level + 1] - begin;
        job.entries = world->level_order + begin;
        if (n >= PARALLEL_THRESHOLD && workers) {
            Job_Complete(app, Job_ParallelFor(app, TransformWorldJob_Run, &job, n, 0, 0));
        } else {
            TransformWorldJob_Run(&job, 0, n, Job_CurrentWorker());
        }
    }
}
