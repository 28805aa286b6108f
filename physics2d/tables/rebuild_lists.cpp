// Rebuilding the physics tables from the component pools.

#include "physics2d/tables/rebuild_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"
#include "core/log/log.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/driver/stages.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// Packs the component id into the high 32 bits, the piece into bits 4 and up of the low word, and
// the kind (masked to 4 bits) into bits 0 to 3. For example, component 7, piece 2 and kind 3 give
// (7 << 32) | 0x23.
uint64_t ShapeId(uint32_t component_id, int32_t piece, int32_t kind) {
    return (uint64_t(component_id) << 32) | uint32_t((uint32_t(piece) << 4) | (uint32_t(kind) & 15u));
}

// Gives how many shape rows a collider yields. An edge collider with n points gives n - 1
// segments, so 5 points give 4, and 0 or 1 point gives 0. Any kind not listed gives 0 and so
// produces no rows.
int32_t ColliderPieceCount(App* app, int32_t kind, const void* component) {
    switch (kind) {
        case COLLIDER_BOX:
        case COLLIDER_CAPSULE:
        case COLLIDER_CIRCLE: return 1;
        case COLLIDER_POLYGON: return static_cast<const PolygonCollider2D*>(component)->piece_count;
        case COLLIDER_EDGE: {
            int32_t count = 0;
            LinePoints_Get(app, static_cast<const EdgeCollider2D*>(component)->points, &count);
            return count > 1 ? count - 1 : 0;
        }
        case COLLIDER_TILEMAP: return static_cast<const TilemapCollider2D*>(component)->slot_count;
        case COLLIDER_COMPOSITE: return int32_t(static_cast<const CompositeCollider2D*>(component)->shape_count);
        default: return 0;
    }
}

// Any kind not listed in the cases, COLLIDER_EDGE included, reads the component as an
// EdgeCollider2D.
bool ColliderIsTrigger(int32_t kind, const void* component) {
    switch (kind) {
        case COLLIDER_BOX: return static_cast<const BoxCollider2D*>(component)->is_trigger;
        case COLLIDER_CAPSULE: return static_cast<const CapsuleCollider2D*>(component)->is_trigger;
        case COLLIDER_CIRCLE: return static_cast<const CircleCollider2D*>(component)->is_trigger;
        case COLLIDER_POLYGON: return static_cast<const PolygonCollider2D*>(component)->is_trigger;
        case COLLIDER_TILEMAP: return static_cast<const TilemapCollider2D*>(component)->is_trigger;
        case COLLIDER_COMPOSITE: return static_cast<const CompositeCollider2D*>(component)->is_trigger;
        default: return static_cast<const EdgeCollider2D*>(component)->is_trigger;
    }
}

namespace {

// One collider met during the scan: its index into COLLIDER_TYPES, a pointer to its pool item and
// its entity.
struct ColliderVisit {
    int32_t kind;
    const void* component;
    Entity entity;
};

// Every active collider of the scanned kinds, in type and component order.
template <typename F>
void ForEachCollider(App* app, F&& visit) {
    for (int32_t kind = 0; kind < COLLIDER_KIND_COUNT; kind++) {
        const int32_t type = COLLIDER_TYPES[kind];
        const int32_t count = Component_ActiveCount(app, type);
        const uint8_t* items = static_cast<const uint8_t*>(Component_Items(app, type));
        const Entity* entities = Component_Entities(app, type);
        const KST_TypeDesc* desc = Type_Get(app, type);
        // A type whose pool, entity list or descriptor is missing is skipped whole.
        if (!items || !entities || !desc) continue;
        // Items are stepped by the descriptor's size. Only the first ActiveCount items of each
        // pool are visited.
        for (int32_t i = 0; i < count; i++) visit(ColliderVisit{kind, items + size_t(i) * desc->size, entities[i]});
    }
}

// A parent handle whose generation is 0 counts as no parent.
bool HasParent(App* app, Entity e) { return Entity_GenerationOf(Transform_GetParent(app, e)) != 0; }

void FillSourceFields(App* app, PhysicsShape2D* row, const ColliderVisit& c, int32_t piece, int32_t pieces) {
    // Zeroing first means every field not set below (geometry, placed, points, edge) starts at
    // zero. The kind stays SHAPE_NONE until a read of the collider fills it.
    memset(row, 0, sizeof *row);
    const int32_t type = COLLIDER_TYPES[c.kind];
    row->entity = c.entity;
    row->transform = Component_Get(app, c.entity, KST_TYPE_TRANSFORM);
    row->component = c.component;
    row->collider_kind = uint32_t(c.kind);
    const int32_t ordinal = Component_OrdinalOf(app, type, c.component);
    // A negative ordinal, where no ordinal was found, is stored as 0.
    row->ordinal = uint8_t(ordinal < 0 ? 0 : ordinal);
    row->source_id = int32_t(Component_IdOf(app, type, c.component));
    row->piece = piece;
    row->source_count = pieces;
    row->kind = SHAPE_NONE;
}

// Polygon, tilemap and composite rows get a point buffer; edge and composite rows get a segment
// buffer, so a composite row takes one of each.
bool NeedsPoints(uint32_t kind) { return kind == COLLIDER_POLYGON || kind == COLLIDER_TILEMAP || kind == COLLIDER_COMPOSITE; }
bool NeedsEdge(uint32_t kind) { return kind == COLLIDER_EDGE || kind == COLLIDER_COMPOSITE; }

// Static and trigger shapes: colliders of no mover, no live body and no composite.
bool BuildStaticsAndTriggers(Physics2DState* w, App* app) {
    // Only the counts are reset; the arrays and their capacities are reused by this build.
    w->static_count = 0;
    w->trigger_count = 0;
    // When no Rigidbody2D exists, the owner lookup below is skipped for every collider.
    const bool any_body = Component_Count(app, KST_TYPE_RIGIDBODY2D) > 0;
    bool ok = true;
    ForEachCollider(app, [&](const ColliderVisit& c) {
        // After a failure, `ok` makes every later collider return at once. Colliders on an entity
        // with an enabled Mover2D belong to the mover table, and colliders without a Transform get
        // no row.
        if (!ok || Component_IsEnabled(app, c.entity, KST_TYPE_MOVER2D) ||
            !Component_Has(app, c.entity, KST_TYPE_TRANSFORM))
            return;
        // A collider with a rigid owner goes to the rigid shape table built by BuildRigidShapes
        // instead.
        if (any_body && RigidOwnerOf(app, c.entity, nullptr) != 0) return;
        if (UsedByComposite(app, c.entity, COLLIDER_TYPES[c.kind], c.component)) return;
        const int32_t pieces = ColliderPieceCount(app, c.kind, c.component);
        const bool trigger = ColliderIsTrigger(c.kind, c.component);
        // A collider's pieces are appended one after another, so its rows are contiguous in
        // whichever table they go to.
        for (int32_t p = 0; p < pieces && ok; p++) {
            if (trigger) {
                if (!GrowArray(&w->trigger_shapes, &w->trigger_capacity, w->trigger_count + 1)) {
                    ok = false;
                    break;
                }
                FillSourceFields(app, &w->trigger_shapes[w->trigger_count++], c, p, pieces);
                continue;
            }
            const int32_t needed = w->static_count + 1;
            // The three static arrays share one capacity field. Each grows on its own copy, and
            // the smallest result is kept, so static_capacity never claims more than the shortest
            // array holds.
            int32_t a = w->static_capacity, b = w->static_capacity, d = w->static_capacity;
            if (!GrowArray(&w->static_shapes, &a, needed) || !GrowArray(&w->static_checks, &b, needed) ||
                !GrowArray(&w->static_sources, &d, needed)) {
                ok = false;
                break;
            }
            w->static_capacity = std::min(a, std::min(b, d));
            PhysicsShape2D* row = &w->static_shapes[w->static_count];
            FillSourceFields(app, row, c, p, pieces);
            row->has_parent = HasParent(app, c.entity);
            // Clears whatever check the previous occupant of this index left behind.
            memset(&w->static_checks[w->static_count], 0, sizeof(StaticCheck2D));
            // The source keeps the piece count as of this build, so a later change in the
            // collider's piece count can be told apart.
            w->static_sources[w->static_count] = {row->transform, c.component, c.kind, c.entity, p, pieces};
            w->static_count++;
        }
    });
    return ok;
}

// Folds the identity of each static row (entity slot and generation, component id, piece, kind)
// into one value, in table order.
void HashStatics(Physics2DState* w) {
    uint64_t h = 0x14650fb0739d0383ull;
    for (int32_t i = 0; i < w->static_count; i++) {
        const PhysicsShape2D& s = w->static_shapes[i];
        h ^= (uint64_t(Entity_SlotOf(s.entity)) << 32) ^ (uint64_t(Entity_GenerationOf(s.entity)) << 8) ^
             (uint64_t(uint32_t(s.source_id)) << 20) ^ (uint64_t(uint32_t(s.piece)) << 4) ^
             (uint64_t(s.collider_kind) & 15u);
        h *= 0x100000001b3ull;
    }
    // The version moves only when the set or order of statics differs from the last build.
    // statics_changed is raised on every call.
    if (h != w->statics_hash) {
        w->statics_version++;
        w->statics_hash = h;
    }
    w->statics_changed = 1;
}

// Each tilemap geometry record learns the static shape that holds its slot 0.
void SetTilemapStaticBases(Physics2DState* w) {
    // A geometry record left at -1 has no static row for its slot 0.
    for (int32_t i = 0; i < w->tilemap_geometry_count; i++) w->tilemap_geometry[i].static_base = -1;
    for (int32_t i = 0; i < w->static_count; i++) {
        const PhysicsShape2D& s = w->static_shapes[i];
        if (s.collider_kind != COLLIDER_TILEMAP || s.piece != 0) continue;
        // Because a collider's pieces are appended consecutively, tilemap slot p sits at
        // static_base + p unless the table was cut short.
        if (TilemapGeometry2D* g = TilemapGeometry_Find(w, s.source_id)) g->static_base = i;
    }
}

// Placed shapes, point buffers and segment buffers of the static and trigger
// rows. When a buffer cannot grow, a table ends at its first row left without
// a slot, so that every row counted has its storage.
bool HandOutSlots(Physics2DState* w) {
    // Each grow asks for at least 1 so the arrays exist even with no rows. Writing `&& ok` after
    // the call makes every grow still be tried after one fails.
    bool ok = GrowArray(&w->static_placed, &w->static_placed_capacity, std::max(1, w->static_count));
    ok = GrowArray(&w->trigger_placed, &w->trigger_placed_capacity, std::max(1, w->trigger_count)) && ok;
    int32_t points = 0, edges = 0;
    // First pass: counts how many point and segment buffers the two tables need between them.
    for (PhysicsShape2D* table : {w->static_shapes, w->trigger_shapes}) {
        const int32_t count = table == w->static_shapes ? w->static_count : w->trigger_count;
        for (int32_t i = 0; i < count; i++) {
            points += NeedsPoints(table[i].collider_kind);
            edges += NeedsEdge(table[i].collider_kind);
        }
    }
    ok = GrowArray(&w->polygon_points, &w->polygon_points_capacity, std::max(1, points)) && ok;
    ok = GrowArray(&w->edge_segments, &w->edge_segments_capacity, std::max(1, edges)) && ok;
    // The trigger rows continue from the static rows' cursors, so both tables share one
    // polygon_points array and one edge_segments array.
    int32_t next_points = 0, next_edge = 0;
    for (int pass = 0; pass < 2; pass++) {
        PhysicsShape2D* table = pass == 0 ? w->static_shapes : w->trigger_shapes;
        PlacedShape2D* placed = pass == 0 ? w->static_placed : w->trigger_placed;
        const int32_t placed_capacity = pass == 0 ? w->static_placed_capacity : w->trigger_placed_capacity;
        // A reference, so that cutting the table short below lowers static_count or trigger_count
        // itself.
        int32_t& count = pass == 0 ? w->static_count : w->trigger_count;
        for (int32_t i = 0; i < count; i++) {
            PhysicsShape2D& row = table[i];
            const bool points_row = NeedsPoints(row.collider_kind), edge_row = NeedsEdge(row.collider_kind);
            // For example, with 10 static rows and a placed capacity of 8, static_count becomes 8
            // and rows 8 and 9 are dropped.
            if (i >= placed_capacity || (points_row && next_points >= w->polygon_points_capacity) ||
                (edge_row && next_edge >= w->edge_segments_capacity)) {
                count = i;
                break;
            }
            memset(&placed[i], 0, sizeof placed[i]);
            row.placed = &placed[i];
            row.points = nullptr;
            row.edge = nullptr;
            if (points_row) {
                row.points = &w->polygon_points[next_points++];
                // The point buffer is emptied so that no points remain from the row that used it
                // before.
                row.points->count = 0;
            }
            if (edge_row) row.edge = &w->edge_segments[next_edge++];
        }
    }
    return ok;
}

// A rigid shape waiting to be placed. It holds its body row and its ShapeId, which are the sort
// keys, and the collider and piece it comes from.
struct ShapeEntry {
    int32_t body;
    uint64_t id;
    ColliderVisit collider;
    int32_t piece;
    int32_t pieces;
};

// Sorting by body, then by id, keeps each body's shapes contiguous, in an order that does not
// depend on pool order.
bool CompareProxySort(const ShapeEntry& a, const ShapeEntry& b) {
    if (a.body != b.body) return a.body < b.body;
    return a.id < b.id;
}

// The entity-slot map and the wake marks at the World's slot count.
bool GrowSlotMap(RigidStepState* step, uint32_t slots) {
    // Sizes start at 1024, or at the current size, and double until they cover the slots. For
    // example, 3000 slots from empty give 1024, then 2048, then 4096.
    if (slots <= step->slot_map_size) return true;
    uint64_t size = step->slot_map_size ? step->slot_map_size : 1024;
    while (size < slots) size *= 2;
    void* map = realloc(step->body_of_slot, size_t(size) * sizeof(int32_t));
    if (!map) return false;
    step->body_of_slot = static_cast<int32_t*>(map);
    void* marks = realloc(step->wake_marks, size_t(size));
    // If only this second realloc fails, the map already has the larger block but slot_map_size
    // keeps its old value, so the map stays valid at the old size.
    if (!marks) return false;
    step->wake_marks = static_cast<uint8_t*>(marks);
    // Only the new tail is zeroed; existing wake marks are kept.
    memset(step->wake_marks + step->slot_map_size, 0, size_t(size - step->slot_map_size));
    step->slot_map_size = uint32_t(size);
    return true;
}

// A body part that could not grow leaves no body: rows it kept would name
// components that may have moved since.
bool ForgetBodies(RigidStepState* step) {
    // Clears the counts and marks every slot as having no body. It returns false so callers can
    // return its result directly.
    step->body_count = step->parented_count = step->dynamic_count = step->component_count = 0;
    for (uint32_t s = 0; s < step->slot_map_size; s++) step->body_of_slot[s] = -1;
    return false;
}

// The rows of the simulated bodies, carrying pose and sleep over by entity.
// Everything that can fail grows first, to the number of Rigidbody2D
// components, so that the rows are then made without a failure between them.
bool BuildBodies(Physics2DState* w, App* app, RigidStepState* step) {
    // The last build's rows are copied aside so that pose and sleep can be carried over by entity
    // below.
    if (!GrowArray(&step->previous_bodies, &step->previous_capacity, std::max(1, step->body_count)))
        return ForgetBodies(step);
    if (step->body_count) memcpy(step->previous_bodies, step->bodies, sizeof(PhysicsBody2D) * size_t(step->body_count));
    step->previous_count = step->body_count;
    step->parented_count = step->body_count = step->component_count = step->dynamic_count = 0;
    step->rigid_trigger_count = 0;
    // These resets force a bounds refresh, a new mover count and a rebuild of the body grid on the
    // next step.
    step->bounds_refresh = 1;
    step->seen_mover_count = -1;
    step->body_grid_built = 0;

    // The components list records every Rigidbody2D, while body rows come only from the first
    // `active` items.
    const int32_t all = Component_Count(app, KST_TYPE_RIGIDBODY2D);
    const int32_t active = Component_ActiveCount(app, KST_TYPE_RIGIDBODY2D), most = std::max(1, active);
    if (!GrowArray(&step->components, &step->component_capacity, std::max(1, all)) ||
        !GrowSlotMap(step, app->world->slot_capacity) || !GrowArray(&step->bodies, &step->body_capacity, most) ||
        !GrowArray(&step->body_caches, &step->body_cache_capacity, most) ||
        !GrowArray(&step->body_kinematic, &step->body_kinematic_capacity, most))
        return ForgetBodies(step);

    Rigidbody2D* items = static_cast<Rigidbody2D*>(Component_Items(app, KST_TYPE_RIGIDBODY2D));
    const Entity* entities = Component_Entities(app, KST_TYPE_RIGIDBODY2D);
    const KST_TypeDesc* desc = Type_Get(app, KST_TYPE_RIGIDBODY2D);
    const size_t stride = desc ? size_t(desc->size) : sizeof(Rigidbody2D);
    auto body_at = [&](int32_t i) {
        return reinterpret_cast<Rigidbody2D*>(reinterpret_cast<uint8_t*>(items) + size_t(i) * stride);
    };
    for (int32_t i = 0; i < all && items; i++) {
        Rigidbody2D* r = body_at(i);
        // Each component entry records the body type, simulated flag and enabled state as read at
        // this rebuild.
        step->components[step->component_count++] = {r, r->body_type, r->simulated,
                                                      uint8_t(Component_IsEnabledItem(app, KST_TYPE_RIGIDBODY2D, r)),
                                                      entities[i]};
    }
    // Slot map coding: -1 means no body, -2 - k means row k of the previous build, and 0 or more
    // means a row of this build. Previous row 3 is stored as -5, and -2 - (-5) gives 3 back.
    for (uint32_t s = 0; s < step->slot_map_size; s++) step->body_of_slot[s] = -1;
    for (int32_t k = 0; k < step->previous_count; k++) {
        const uint32_t slot = Entity_SlotOf(step->previous_bodies[k].entity);
        if (slot < step->slot_map_size) step->body_of_slot[slot] = -2 - k;
    }

    bool reported = false;
    for (int32_t i = 0; i < active && items; i++) {
        Rigidbody2D* r = body_at(i);
        const Entity e = entities[i];
        // Unsimulated and static bodies get no row.
        if (!r->simulated || r->body_type == RIGIDBODY2D_STATIC) continue;
        void* transform = Component_Get(app, e, KST_TYPE_TRANSFORM);
        if (!transform) continue;
        if (Component_IsEnabled(app, e, KST_TYPE_MOVER2D)) {
            // The warning is written at most once per rebuild and not again for the entity that
            // conflicted last.
            if (!reported && e != step->mover_conflict) {
                const char* name = Entity_GetName(app, e);
                KST_Log(KST_LOG_WARNING, "Rigidbody2D: ayni objede Mover2D var, Rigidbody2D yok sayildi (%s%s%u)", name,
                        name[0] ? ", entity " : "entity ", Entity_SlotOf(e));
                reported = true;
            }
            step->mover_conflict = e;
            continue;
        }
        const int32_t row = step->body_count++;
        PhysicsBody2D& b = step->bodies[row];
        memset(&b, 0, sizeof b);
        memset(&step->body_caches[row], 0, sizeof(BodyCache2D));
        const uint32_t slot = Entity_SlotOf(e);
        const int32_t marker = slot < step->slot_map_size ? step->body_of_slot[slot] : -1;
        const PhysicsBody2D* previous = marker <= -2 ? &step->previous_bodies[-2 - marker] : nullptr;
        // A matching generation is required; otherwise the slot was reused by another entity and
        // nothing is carried over.
        if (previous && Entity_GenerationOf(previous->entity) == Entity_GenerationOf(e)) {
            memcpy(b.position, previous->position, sizeof b.position);
            memcpy(b.previous_position, previous->previous_position, sizeof b.previous_position);
            b.angle = previous->angle;
            b.previous_angle = previous->previous_angle;
            memcpy(b.shown_position, previous->shown_position, sizeof b.shown_position);
            b.shown_angle = previous->shown_angle;
            b.pose_valid = previous->pose_valid;
            b.asleep = previous->asleep;
            b.sleep_time = previous->sleep_time;
            b.sleep_group = previous->sleep_group;
        } else {
            previous = nullptr;
        }
        b.entity = e;
        b.rigidbody = r;
        b.transform = transform;
        b.kinematic = r->body_type == RIGIDBODY2D_KINEMATIC;
        if (b.kinematic) b.asleep = 0;
        // A fresh, non-kinematic body with sleep_mode 2 that is not in_world starts asleep, in a
        // sleep group keyed by its own slot.
        if (!previous && !b.kinematic && r->sleep_mode == 2 && !r->in_world) {
            b.asleep = 1;
            b.sleep_group = int32_t(slot);
        }
        r->sleeping = b.asleep;
        b.has_parent = HasParent(app, e);
        step->parented_count += b.has_parent;
        // Overwriting the marker leaves -2 - k only on slots whose previous body got no new row.
        if (slot < step->slot_map_size) step->body_of_slot[slot] = row;
        step->dynamic_count += !b.kinematic;
    }

    bool marked = false;
    // Previous bodies whose slot still holds their own marker were lost. When such a body was
    // asleep, its sleep group is marked so that WakeMarked wakes the rest of that group.
    for (int32_t k = 0; k < step->previous_count; k++) {
        const PhysicsBody2D& lost = step->previous_bodies[k];
        const uint32_t slot = Entity_SlotOf(lost.entity);
        if (slot >= step->slot_map_size || step->body_of_slot[slot] != -2 - k) continue;
        step->body_of_slot[slot] = -1;
        // The unsigned cast also rejects negative sleep groups.
        if (lost.asleep && uint32_t(lost.sleep_group) < step->slot_map_size) {
            step->wake_marks[lost.sleep_group] = 1;
            marked = true;
        }
    }
    if (marked) WakeMarked(w, step);
    return true;
}

// One row per piece of each collider owned by a body, grouped by body.
bool BuildRigidShapes(Physics2DState* w, App* app, RigidStepState* step) {
    ShapeEntry* entries = nullptr;  // temporary
    int32_t n = 0, entry_capacity = 0;
    bool collected = true;
    ForEachCollider(app, [&](const ColliderVisit& c) {
        Entity owner = 0;
        // Only colliders whose RigidOwnerOf result is 1 count, and the owner must have a body row
        // in this build.
        if (!collected || RigidOwnerOf(app, c.entity, &owner) != 1) return;
        const uint32_t slot = Entity_SlotOf(owner);
        if (slot >= step->slot_map_size || step->body_of_slot[slot] < 0) return;
        if (!Component_Has(app, c.entity, KST_TYPE_TRANSFORM)) return;
        if (UsedByComposite(app, c.entity, COLLIDER_TYPES[c.kind], c.component)) return;
        const int32_t pieces = ColliderPieceCount(app, c.kind, c.component);
        const uint32_t id = Component_IdOf(app, COLLIDER_TYPES[c.kind], c.component);
        // The overflow test keeps n + pieces within int32 before the temporary array grows.
        if (pieces > 0 && (n > INT32_MAX - pieces || !GrowArray(&entries, &entry_capacity, n + pieces))) {
            collected = false;
            return;
        }
        for (int32_t p = 0; p < pieces; p++) entries[n++] = {step->body_of_slot[slot], ShapeId(id, p, c.kind), c, p, pieces};
    });
    if (!collected) {
        free(entries);
        return false;
    }
    // After sorting, each body's entries form one run, which gives every body a first_shape and
    // shape_count range.
    std::sort(entries, entries + n, CompareProxySort);
    int32_t points = 0, edges = 0;
    for (int32_t i = 0; i < n; i++) {
        points += NeedsPoints(uint32_t(entries[i].collider.kind));
        edges += NeedsEdge(uint32_t(entries[i].collider.kind));
    }
    // The shared capacity fields work as in the static build: each array grows on a copy and the
    // minimum is stored, on failure as well. rigid_shape_count then stays 0.
    int32_t shapes_cap = w->rigid_shape_capacity, body_cap = w->rigid_shape_capacity,
            flags_cap = w->rigid_shape_capacity, locals_cap = step->shape_capacity, copies_cap = step->shape_capacity;
    if (!GrowArray(&w->rigid_shapes, &shapes_cap, std::max(1, n)) ||
        !GrowArray(&w->rigid_shape_body, &body_cap, std::max(1, n)) ||
        !GrowArray(&w->rigid_shape_flags, &flags_cap, std::max(1, n)) ||
        !GrowArray(&w->rigid_placed, &w->rigid_placed_capacity, std::max(1, n)) ||
        !GrowArray(&step->shape_locals, &locals_cap, std::max(1, n)) ||
        !GrowArray(&step->collider_copies, &copies_cap, std::max(1, n)) ||
        !GrowArray(&step->shape_points, &step->shape_points_capacity, std::max(1, points)) ||
        !GrowArray(&step->shape_edges, &step->shape_edges_capacity, std::max(1, edges))) {
        w->rigid_shape_capacity = std::min(shapes_cap, std::min(body_cap, flags_cap));
        step->shape_capacity = std::min(locals_cap, copies_cap);
        free(entries);
        return false;
    }
    w->rigid_shape_capacity = std::min(shapes_cap, std::min(body_cap, flags_cap));
    step->shape_capacity = std::min(locals_cap, copies_cap);
    // All ranges are reset, so a body without colliders keeps an empty range.
    for (int32_t b = 0; b < step->body_count; b++) step->bodies[b].first_shape = step->bodies[b].shape_count = 0;
    int32_t next_points = 0, next_edge = 0;
    for (int32_t i = 0; i < n; i++) {
        const ShapeEntry& e = entries[i];
        PhysicsShape2D* row = &w->rigid_shapes[i];
        FillSourceFields(app, row, e.collider, e.piece, e.pieces);
        memset(&w->rigid_placed[i], 0, sizeof(PlacedShape2D));
        row->placed = &w->rigid_placed[i];
        if (NeedsPoints(row->collider_kind)) {
            row->points = &step->shape_points[next_points++];
            row->points->count = 0;
        }
        if (NeedsEdge(row->collider_kind)) row->edge = &step->shape_edges[next_edge++];
        const float unit[2] = {1.0f, 1.0f};
        // The collider is read at unit scale, giving geometry before any Transform scale.
        ReadCollider(app, row, unit);
        ApplyPlatform(app, row);
        PhysicsBody2D& body = step->bodies[e.body];
        // A shape with material 0 takes its body's material.
        if (row->material == 0) row->material = body.rigidbody->material;
        // Clamped to 16 bits, so for example 70000 becomes 65535.
        row->placed->material = row->material > 65535u ? uint16_t(65535) : uint16_t(row->material);
        w->rigid_shape_body[i] = e.body;
        w->rigid_shape_flags[i] = 256;
        memset(&step->shape_locals[i], 0, sizeof(ShapeLocalPose2D));
        memset(&step->collider_copies[i], 0, sizeof(ColliderCopy2D));
        if (body.shape_count == 0) body.first_shape = i;
        body.shape_count++;
    }
    w->rigid_shape_count = n;
    free(entries);
    return true;
}

bool WriteShapeIds(Physics2DState* w, RigidStepState* step) {
    // Ids are laid out as statics, then movers, then rigid shapes in one index space. With 3
    // statics and 2 movers, rigid shape 0 has index 5.
    const int32_t total = w->static_count + w->mover_count + w->rigid_shape_count;
    if (!GrowArray(&step->shape_ids, &step->shape_id_capacity, std::max(1, total)) ||
        !GrowArray(&step->body_kinematic, &step->body_kinematic_capacity, std::max(1, step->body_count))) {
        // Without the ids no contact can be matched to its shapes, and the
        // solver would read past them: no body and no contact until the next rebuild.
        w->rigid_shape_count = 0;
        ContactsClear(&step->contact_table);
        return ForgetBodies(step);
    }
    int32_t index = 0;
    for (int32_t i = 0; i < w->static_count; i++, index++) {
        const PhysicsShape2D& s = w->static_shapes[i];
        step->shape_ids[index] = ShapeId(uint32_t(s.source_id), s.piece, int32_t(s.collider_kind));
    }
    for (int32_t i = 0; i < w->mover_count; i++, index++) {
        const PhysicsShape2D& s = w->movers.shapes[i];
        // A mover row always uses piece 0 in its id.
        step->shape_ids[index] = ShapeId(uint32_t(s.source_id), 0, int32_t(s.collider_kind));
    }
    for (int32_t i = 0; i < w->rigid_shape_count; i++, index++) {
        const PhysicsShape2D& s = w->rigid_shapes[i];
        step->shape_ids[index] = ShapeId(uint32_t(s.source_id), s.piece, int32_t(s.collider_kind));
    }
    for (int32_t b = 0; b < step->body_count; b++) step->body_kinematic[b] = step->bodies[b].kinematic;
    // Rekeying runs only after every id is written, since the contacts are matched through them.
    ContactsRekey(w, step);
    return true;
}

// The base cell of the grids: the first power of two from 1/64 on that is at
// least 1.5 times the average size of the moving shapes (1 without any).
float ChooseCell(Physics2DState* w, App* app) {
    // A configured cell_size overrides the average below.
    if (w->cell_size > 0.0f) return w->cell_size;
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t i = 0; i < w->mover_count; i++) {
        // read afresh at the Transform's scale: the refresh has not run yet
        PhysicsShape2D s = w->movers.shapes[i];
        ShapePoints2D points;
        // The points go into a local copy so that ReadCollider does not write into the mover's own
        // buffer.
        if (s.points) points = *s.points, s.points = &points;
        const Transform* t = static_cast<const Transform*>(s.transform);
        const float scale[2] = {t ? t->scale[0] : 1.0f, t ? t->scale[1] : 1.0f};
        ReadCollider(app, &s, scale);
        if (s.kind == SHAPE_NONE) continue;
        // A capsule's size is the sum of its two extents, doubled; any other shape uses its larger
        // extent, doubled.
        sum += s.kind == SHAPE_CAPSULE ? 2.0f * (s.extent[1] + s.extent[0]) : 2.0f * std::max(s.extent[0], s.extent[1]);
        count++;
    }
    for (int32_t i = 0; i < w->rigid_shape_count; i++) {
        const PhysicsShape2D& s = w->rigid_shapes[i];
        // Rigid triggers are left out of the average; mover triggers are counted.
        if (s.kind == SHAPE_NONE || s.is_trigger) continue;
        sum += s.kind == SHAPE_CAPSULE ? 2.0f * (s.extent[1] + s.extent[0]) : 2.0f * std::max(s.extent[0], s.extent[1]);
        count++;
    }
    const float average = count ? float(sum / double(count)) : 1.0f;
    float cell = 0.015625f;
    // At most 16 doublings, so the cell lies between 1/64 and 1024. An average of 1.0 needs at
    // least 1.5: 1/64 doubles up to 1, then to 2, and stops there.
    for (int i = 0; i < 16 && cell < 1.5f * average; i++) cell *= 2.0f;
    return cell;
}

}  // namespace

float RebuildLists(Physics2DState* w, App* app) {
    // Without a world it returns the current grid cell, or 1 when there is no state.
    if (!w || !app || !app->world) return w ? w->grid_cell : 1.0f;
    // Until this rebuild completes the tables count as not built, so that one
    // cut short is made again by the next pass whatever asked for it (the
    // rigid-component list, for one, already shows the new body types).
    w->lists_built = 0;
    // A table that cannot grow holds what was built; the later tables are
    // still rebuilt, as the rows of the last build may name components that
    // moved since.
    bool complete = MoverTable_Build(w, app) != 0;
    // Statics are hashed only when their table was built in full.
    const bool rows = BuildStaticsAndTriggers(w, app);
    if (rows) HashStatics(w);
    // Slots are handed out even after a failed static build, so every counted row points into the
    // current storage.
    complete = HandOutSlots(w) && rows && complete;
    // Runs after HandOutSlots so that only rows left in the table can become a base.
    SetTilemapStaticBases(w);

    // Cleared before the rigid build, so a failed or skipped build leaves no stale rigid rows.
    w->rigid_shape_count = 0;
    w->rigid_trigger_count = 0;
    const bool any_body = Component_Count(app, KST_TYPE_RIGIDBODY2D) > 0;
    if (any_body && !w->step) {
        // The step state is created only once a Rigidbody2D exists, and starts with the current
        // statics version.
        w->step = new (std::nothrow) RigidStepState{};
        if (w->step) w->step->seen_statics_version = w->statics_version;
    }
    if (any_body && !w->step) complete = false;
    if (w->step) {
        // If BuildBodies fails, BuildRigidShapes is skipped, but WriteShapeIds still runs so that
        // the ids match the remaining statics and movers.
        complete = BuildBodies(w, app, w->step) && BuildRigidShapes(w, app, w->step) && complete;
        complete = WriteShapeIds(w, w->step) && complete;
    }

    // Runs after the rigid build because it reads the extents of the rigid shapes.
    const float cell = ChooseCell(w, app);
    if (cell != w->grid_cell) {
        w->grid_cell = cell;
        // The level sizes grow by 4 each step: a cell of 2 gives 2, 8, 32, 128, 512 and 2048.
        for (int level = 0; level < 6; level++) w->static_level_size[level] = cell * float(1 << (2 * level));
    }
    w->static_index_dirty = 1;
    // An incomplete rebuild leaves lists_built at 0 and the world version unrecorded, so the next
    // pass builds again.
    if (!complete) return cell;
    w->lists_built = 1;
    w->world_version = app->world->structure_version;
    return cell;
}
