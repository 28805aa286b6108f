// What an entity touches, from the last pass: touching contacts of the
// contact table, contacts recorded by mover moves and trigger overlaps, all
// found through the touch index; and distances and closest points between
// the shapes of entities.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/queries/query_shape.h"
#include "physics2d/world/physics_world.h"

using ContactVisitor = int (*)(void* user, const ContactReport2D& report);

// Finds the body that contact reports name for an entity. A mover counts as its own body.
// Otherwise it walks the entity's shape run and returns the body entity of the first shape whose
// rigidbody row maps to a nonzero body. It gives 0 for a null entity or when no shape has a body.
Entity ContactBodyOf(const Physics2DState* w, Entity e) {
    if (!e) return 0;
    if (QueryMoverRowOf(w, e) >= 0) return e;  // a mover is its own body
    int32_t first;
    const int32_t count = EntityShapeRun(w, e, &first);
    for (int32_t k = 0; k < count; k++) {
        const Entity body = BodyEntityOf(w, RigidBodyRowOf(w, w->query_indexes.shapes[first + k].shape));
        if (body) return body;
    }
    return 0;
}

// Computes the rigid-body velocity at point p, v + ω × (p − c). When the step lookup fails it
// falls back to the mover's velocity, and when that also fails it leaves zero.
static void PointVelocity(const Physics2DState* w, Entity body, const float p[2], float out[2]) {
    out[0] = out[1] = 0.0f;
    if (!body) return;
    const RigidStepState* step = w->step;
    const uint32_t slot = Entity_SlotOf(body);
    // The slot map is used only when the slot is in range and its row still holds this same entity
    // with a rigidbody. A slot whose row now belongs to another entity falls through to the mover
    // path.
    if (step && step->body_of_slot && slot < step->slot_map_size) {
        const int32_t row = step->body_of_slot[slot];
        if (row >= 0 && row < step->body_count && step->bodies[row].entity == body && step->bodies[row].rigidbody) {
            const Rigidbody2D* rb = step->bodies[row].rigidbody;
            // Angular velocity is stored in degrees; dividing by degrees per radian gives rad/s.
            // For example, 90 deg/s becomes about 1.571 rad/s, so a point 1 unit to the right of c
            // gains (0, 1.571).
            const float omega = rb->angular_velocity / 57.29578f;
            // Rotation is about the world centre of mass when the body is in the world, and about
            // its position otherwise.
            const float* c = rb->in_world ? rb->world_center_of_mass : rb->position;
            out[0] = rb->velocity[0] - omega * (p[1] - c[1]);
            out[1] = rb->velocity[1] + omega * (p[0] - c[0]);
            return;
        }
    }
    const int32_t mover = QueryMoverRowOf(w, body);
    if (mover >= 0) QueryMoverVelocity(w, mover, out, nullptr);
}

// Reports the entity's layer and whether any of its shapes is a trigger. The layer comes from the
// first shape, overridden by each later shape owned by e itself, so the last such shape wins.
// Shapes with no row are skipped.
static void EntityInfo(const Physics2DState* w, Entity e, int32_t* layer, int* has_trigger) {
    int32_t first;
    const int32_t count = EntityShapeRun(w, e, &first);
    *layer = 0;
    *has_trigger = 0;
    for (int32_t k = 0; k < count; k++) {
        const ShapeAt2D s = ShapeAt(w, w->query_indexes.shapes[first + k].shape);
        if (!s.row) continue;
        if (k == 0 || s.row->entity == e) *layer = s.row->layer;
        if (s.row->is_trigger) *has_trigger = 1;
    }
}

// Takes the smallest ShapeGap over every pair of placed, non-empty shapes of a and b. On a tie the
// earlier pair stays, because only a strictly smaller gap replaces it.
static int EntityGap(const Physics2DState* w, Entity a, Entity b, ColliderDistance2D* out) {
    memset(out, 0, sizeof *out);
    int32_t first_a, first_b;
    const int32_t count_a = EntityShapeRun(w, a, &first_a);
    const int32_t count_b = EntityShapeRun(w, b, &first_b);
    int measured = 0;
    for (int32_t i = 0; i < count_a; i++) {
        const ShapeAt2D sa = ShapeAt(w, w->query_indexes.shapes[first_a + i].shape);
        if (!sa.placed || sa.placed->count <= 0) continue;
        for (int32_t j = 0; j < count_b; j++) {
            const ShapeAt2D sb = ShapeAt(w, w->query_indexes.shapes[first_b + j].shape);
            if (!sb.placed || sb.placed->count <= 0) continue;
            float on_a[2], on_b[2], n[2] = {0.0f, 0.0f};
            const float gap = ShapeGap(*sa.placed, *sb.placed, on_a, on_b, n);
            if (measured && !(gap < out->distance)) continue;
            memcpy(out->point_a, on_a, sizeof on_a);
            memcpy(out->point_b, on_b, sizeof on_b);
            memcpy(out->normal, n, sizeof n);
            out->distance = gap;
            measured = 1;
        }
    }
    // When no pair could be measured, the whole result is zeroed and the function returns 0.
    if (!measured) {
        memset(out, 0, sizeof *out);
        return 0;
    }
    // A negative distance means the shapes overlap.
    out->is_overlapped = out->distance < 0.0f;
    out->is_valid = 1;
    return 1;
}

// The velocity of this side's body at the report's point minus the other side's.
static void RelativeVelocity(const Physics2DState* w, ContactReport2D& r) {
    float mine[2], theirs[2];
    PointVelocity(w, r.body, r.point, mine);
    PointVelocity(w, r.other_body, r.point, theirs);
    r.relative_velocity[0] = mine[0] - theirs[0];
    r.relative_velocity[1] = mine[1] - theirs[1];
}

// Reports one contact-table entry from the side given by t.side. Each manifold point, at most 2,
// becomes its own visit. It returns 0 only when the visitor asks to stop.
static int TableTouch(App* app, const Physics2DState* w, const TouchRef2D& t, const ContactFilter2D* f,
                      ContactVisitor visit, void* user) {
    const Contact2D& k = w->step->contact_table.contacts[t.source];
    const ShapeAt2D a = ShapeAt(w, k.shape_a), b = ShapeAt(w, k.shape_b);
    // A contact whose shapes no longer resolve is skipped, but the walk goes on.
    if (!a.row || !b.row) return 1;
    const ShapeAt2D& me = t.side ? b : a;
    const ShapeAt2D& other = t.side ? a : b;
    ContactReport2D r{};
    r.entity = t.side ? k.entity_b : k.entity_a;
    r.other_entity = t.side ? k.entity_a : k.entity_b;
    if (!Entity_IsAlive(app, r.other_entity)) return 1;
    // Filters run in this order: alive, triggers, layer and depth, then normal angle. The angle
    // test needs the side-corrected normal, so it comes after the sign flip.
    if ((me.row->is_trigger || other.row->is_trigger) && f && !f->use_triggers) return 1;
    if (f && (!FilterLayer(f, other.row->layer) || !FilterDepth(app, f, r.other_entity))) return 1;
    // Side 0 (entity a) gets the stored normal negated, and side 1 keeps it. For example, a stored
    // normal (0, 1) reads (0, −1) for a.
    const float sign = t.side ? 1.0f : -1.0f;
    r.normal[0] = k.normal[0] * sign;
    r.normal[1] = k.normal[1] * sign;
    if (f && !FilterNormalAngle(f, r.normal)) return 1;
    r.body = ContactBodyOf(w, r.entity);
    r.other_body = ContactBodyOf(w, r.other_entity);
    for (int32_t p = 0; p < k.point_count && p < 2; p++) {
        const ContactPoint2D& cp = k.points[p];
        r.point[0] = cp.position[0];
        r.point[1] = cp.position[1];
        r.separation = cp.separation;
        r.normal_impulse = cp.normal_impulse;
        r.tangent_impulse = cp.tangent_impulse;
        RelativeVelocity(w, r);
        if (!visit(user, r)) return 0;
    }
    return 1;
}

// A mover contact whose pair the contact table already reports is left out.
static int PairInTable(const Physics2DState* w, const TouchRef2D* run, int32_t count, Entity other) {
    for (int32_t i = 0; i < count; i++) {
        if (run[i].kind != TOUCH_CONTACT) continue;
        const Contact2D& k = w->step->contact_table.contacts[run[i].source];
        const Entity opposite = run[i].side ? k.entity_a : k.entity_b;
        if (opposite == other || ContactBodyOf(w, opposite) == other) return 1;
    }
    return 0;
}

// Builds one report for a mover contact or a trigger overlap. Its point and separation come from
// the entities' closest shapes, not from a manifold.
static int OtherTouch(App* app, const Physics2DState* w, const TouchRef2D& t, const TouchRef2D* run, int32_t count,
                      const ContactFilter2D* f, ContactVisitor visit, void* user) {
    ContactReport2D r{};
    if (t.kind == TOUCH_MOVER) {
        const PhysicsShape2D* mover = QueryMoverShape(w, t.source);
        Entity touched[4];
        float normals[4][2];
        // A null mover yields n = 0, so the next line returns before mover is dereferenced.
        const int32_t n = mover ? QueryMoverContacts(w, t.source, touched, normals) : 0;
        // t.point indexes the up-to-4 contacts recorded by the mover; an index past them is
        // skipped.
        if (t.point >= n) return 1;
        // Side 0 is the mover and keeps the recorded normal; side 1 is the touched entity and sees
        // it flipped.
        const float sign = t.side ? -1.0f : 1.0f;
        r.entity = t.side ? touched[t.point] : mover->entity;
        r.other_entity = t.side ? mover->entity : touched[t.point];
        r.normal[0] = normals[t.point][0] * sign;
        r.normal[1] = normals[t.point][1] * sign;
        if (PairInTable(w, run, count, r.other_entity)) return 1;
    } else {
        // Reads the trigger set chosen by the low bit of trigger_set_current. A stale source or
        // point index is skipped.
        const TriggerOverlapSet2D& set = w->trigger_sets[w->trigger_set_current & 1];
        if (t.source >= set.trigger_count || t.point >= set.count[t.source]) return 1;
        const Entity trigger = set.triggers[t.source];
        const Entity inside = set.others[set.first[t.source] + t.point];
        r.entity = t.side ? inside : trigger;
        r.other_entity = t.side ? trigger : inside;
    }
    if (!Entity_IsAlive(app, r.other_entity)) return 1;
    int32_t my_layer, other_layer;
    int my_trigger, other_trigger;
    EntityInfo(w, r.entity, &my_layer, &my_trigger);
    EntityInfo(w, r.other_entity, &other_layer, &other_trigger);
    // The report is marked as a trigger when it comes from a trigger overlap or when either entity
    // owns any trigger shape.
    if (t.kind == TOUCH_TRIGGER || my_trigger || other_trigger) {
        if (f && !f->use_triggers) return 1;
        r.is_trigger = 1;
    }
    if (f && (!FilterLayer(f, other_layer) || !FilterDepth(app, f, r.other_entity))) return 1;
    ColliderDistance2D gap;
    // If no gap can be measured, the point and separation stay zero. Only trigger overlaps take
    // their normal from the gap, negated; mover contacts keep the normal they recorded.
    if (EntityGap(w, r.entity, r.other_entity, &gap)) {
        r.point[0] = gap.point_a[0];
        r.point[1] = gap.point_a[1];
        r.separation = gap.distance;
        if (t.kind == TOUCH_TRIGGER) {
            r.normal[0] = -gap.normal[0];
            r.normal[1] = -gap.normal[1];
        }
    }
    if (f && !FilterNormalAngle(f, r.normal)) return 1;
    r.body = ContactBodyOf(w, r.entity);
    r.other_body = ContactBodyOf(w, r.other_entity);
    RelativeVelocity(w, r);
    return visit(user, r);
}

// Walks the entity's touch run and dispatches on kind. The first visitor that returns 0 ends the
// whole walk.
static void ContactsOf(App* app, const Physics2DState* w, Entity e, const ContactFilter2D* f, ContactVisitor visit,
                       void* user) {
    int32_t first;
    const int32_t count = EntityTouchRun(w, e, &first);
    const TouchRef2D* run = w->query_indexes.touches + first;
    for (int32_t i = 0; i < count; i++) {
        const TouchRef2D& t = run[i];
        const int go = t.kind == TOUCH_CONTACT ? TableTouch(app, w, t, f, visit, user)
                                               : OtherTouch(app, w, t, run, count, f, visit, user);
        if (!go) return;
    }
}

// The world ready for contact queries, with both indexes current.
static Physics2DState* ContactWorld(App* app) {
    // Returns null until the query index has been built. Otherwise it brings both the touch and
    // shape indexes up to date before use.
    if (!app || !app->physics2d || !app->physics2d->query_index_ready) return nullptr;
    Physics2DState* w = app->physics2d;
    IndexReady(w, app, INDEX_TOUCHES);
    IndexReady(w, app, INDEX_SHAPES);
    return w;
}

struct CollectState {
    ContactReport2D* out;
    int32_t capacity;
    int32_t count;
    Entity target;
    int found;
};

// Works in two modes. With a target it stops at the first report whose other entity or other body
// matches. Without one it copies up to capacity but counts every report.
static int ContactCollectVisit(void* user, const ContactReport2D& r) {
    CollectState* s = static_cast<CollectState*>(user);
    if (s->target) {
        if (r.other_entity != s->target && r.other_body != s->target) return 1;
        s->found = 1;
        return 0;
    }
    if (s->out && s->count < s->capacity) s->out[s->count] = r;
    s->count++;
    return 1;
}

// Returns the full count, which can exceed capacity. A null out only counts.
int32_t Physics2D_GetContacts(App* app, Entity entity, const ContactFilter2D* filter, ContactReport2D* out,
                              int32_t capacity) {
    const Physics2DState* w = ContactWorld(app);
    if (!w) return 0;
    CollectState s{out, capacity, 0, 0, 0};
    ContactsOf(app, w, entity, filter, ContactCollectVisit, &s);
    return s.count;
}

// A null other returns 0 without walking any contacts.
int Physics2D_IsTouching(App* app, Entity entity, Entity other, const ContactFilter2D* filter) {
    const Physics2DState* w = other ? ContactWorld(app) : nullptr;
    if (!w) return 0;
    CollectState s{nullptr, 0, 0, other, 0};
    ContactsOf(app, w, entity, filter, ContactCollectVisit, &s);
    return s.found;
}

static int is_touching_layers_callback(void* user, const ContactReport2D&) {
    *static_cast<int*>(user) = 1;
    return 0;
}

// Starts from an unfiltered filter and narrows it to the layer mask alone. The callback stops the
// walk at the first report that passes.
int Physics2D_IsTouchingLayers(App* app, Entity entity, uint32_t layer_mask) {
    const Physics2DState* w = ContactWorld(app);
    if (!w) return 0;
    ContactFilter2D f;
    ContactFilter2D_NoFilter(&f);
    f.use_layer_mask = 1;
    f.layer_mask = layer_mask;
    int found = 0;
    ContactsOf(app, w, entity, &f, is_touching_layers_callback, &found);
    return found;
}

static int EntityCollectVisit(void* user, const ContactReport2D& r) {
    // The walk goes on for as long as EntityListPush returns nonzero.
    return EntityListPush(static_cast<QueryScratch2D*>(user), r.other_entity);
}

int32_t Physics2D_GetContactEntities(App* app, Entity entity, const ContactFilter2D* filter, Entity* out,
                                     int32_t capacity) {
    QueryScratch2D* sc = nullptr;
    if (!QueryWorld(app, &sc)) return 0;
    const Physics2DState* w = ContactWorld(app);
    sc->entity_count = 0;
    ContactsOf(app, w, entity, filter, EntityCollectVisit, sc);
    return EntityListFinish(sc, out, capacity);
}

// out is zeroed first, so every failure leaves it zeroed. Only the shape index is needed here.
int Physics2D_Distance(App* app, Entity a, Entity b, ColliderDistance2D* out) {
    if (out) memset(out, 0, sizeof *out);
    if (!app || !app->physics2d || !app->physics2d->query_index_ready) return 0;
    Physics2DState* w = app->physics2d;
    IndexReady(w, app, INDEX_SHAPES);
    ColliderDistance2D result;
    const int ok = EntityGap(w, a, b, &result);
    if (out) *out = result;
    return ok;
}

int Physics2D_ClosestPoint(App* app, Entity entity, const float point[2], float out[2]) {
    if (!app || !app->physics2d || !app->physics2d->query_index_ready || !point) return 0;
    Physics2DState* w = app->physics2d;
    IndexReady(w, app, INDEX_SHAPES);
    QueryShape2D q;
    // The point becomes a circle of radius 0 so it can be measured with ShapeGap.
    if (!QueryCircle(&q, point, 0.0f)) return 0;
    int32_t first;
    const int32_t count = EntityShapeRun(w, entity, &first);
    int measured = 0;
    float best_gap = 0.0f, best[2] = {point[0], point[1]};
    for (int32_t k = 0; k < count; k++) {
        const ShapeAt2D s = ShapeAt(w, w->query_indexes.shapes[first + k].shape);
        if (!s.placed || s.placed->count <= 0) continue;
        float on_point[2], on_shape[2], n[2];
        const float gap = ShapeGap(q.placed, *s.placed, on_point, on_shape, n);
        // A gap of 0 or less means the point lies on or inside this shape. The point is then its
        // own closest point and the search ends.
        if (gap <= 0.0f) {
            best[0] = point[0];
            best[1] = point[1];
            measured = 1;
            break;
        }
        if (!measured || gap < best_gap) {
            best_gap = gap;
            best[0] = on_shape[0];
            best[1] = on_shape[1];
        }
        measured = 1;
    }
    // With no measurable shape the function returns 0 and out is left untouched.
    if (measured && out) {
        out[0] = best[0];
        out[1] = best[1];
    }
    return measured;
}
