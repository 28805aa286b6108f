// One-way platforms and conveyor surfaces: the effector settings copied onto
// every shape record as it is read, the one-way pass rule of a contact and
// the grouping that lets all contacts of a body with one platform shape pass
// together.

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/app.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// The world's switches of the contact rules are only ever set, also from the
// refresh jobs at once: relaxed atomic stores of 1.
static void SwitchOn(uint8_t* flag) { std::atomic_ref<uint8_t>(*flag).store(1, std::memory_order_relaxed); }

// Any value that is not above low, NaN included, returns low: Clamp(NaN, 0, 1) is 0.
static float Clamp(float v, float low, float high) { return v > low ? (v < high ? v : high) : low; }

static const void* EnabledEffector(App* app, Entity entity, int32_t type) {
    const void* record = Component_Get(app, entity, type);
    return record && Component_IsEnabled(app, entity, type) ? record : nullptr;
}

// Every platform and surface field is reset first, so a shape read again after its effector is
// removed or disabled keeps no stale settings.
void ApplyPlatform(App* app, PhysicsShape2D* shape) {
    shape->one_way = 0;
    shape->has_platform = 0;
    shape->platform_grouping = 0;
    shape->platform_side_friction = 1;
    shape->platform_side_bounce = 1;
    shape->platform_arc_cos = 0.0f;
    shape->platform_rotational_offset = 0.0f;
    shape->platform_side_arc_cos = 2.0f;
    shape->platform_mask = -1;
    shape->has_surface = 0;
    shape->surface_use_friction = 0;
    shape->surface_use_bounce = 0;
    shape->surface_use_contact_force = 0;
    // Shapes that are not used by an effector, triggers and empty shapes keep the reset values.
    if (!app || !shape->used_by_effector || shape->is_trigger || shape->kind == SHAPE_NONE) return;
    Physics2DState* w = app->physics2d;
    if (const auto* s = static_cast<const SurfaceEffector2D*>(
            EnabledEffector(app, shape->entity, KST_TYPE_SURFACE_EFFECTOR2D))) {
        shape->has_surface = 1;
        shape->surface_use_friction = s->use_friction != 0;
        shape->surface_use_bounce = s->use_bounce != 0;
        shape->surface_use_contact_force = s->use_contact_force != 0;
        shape->surface_effector_speed = s->speed;
        shape->surface_speed_variation = s->speed_variation > 0.0f ? s->speed_variation : 0.0f;
        shape->surface_effector_force_scale = Clamp(s->force_scale, 0.0f, 1.0f);
        // -1 sets every bit once it is read back as uint32, so all layers match.
        shape->surface_mask = s->use_collider_mask ? int32_t(s->collider_mask) : -1;
        if (w) SwitchOn(&w->has_surface_effectors);
    }
    if (const auto* p = static_cast<const PlatformEffector2D*>(
            EnabledEffector(app, shape->entity, KST_TYPE_PLATFORM_EFFECTOR2D))) {
        shape->has_platform = 1;
        shape->one_way = p->use_one_way != 0;
        shape->platform_grouping = p->use_one_way_grouping != 0;
        shape->platform_side_friction = p->use_side_friction != 0;
        shape->platform_side_bounce = p->use_side_bounce != 0;
        float sine, cosine;
        SinCosDeg(Clamp(p->surface_arc, 0.0f, 360.0f) * 0.5f, &sine, &cosine);
        // The arc is halved before the cosine: 90 gives cos 45° ≈ 0.707. At 360 or more the value
        // -2 can never be reached by d, so only the depth rule lets a contact pass.
        shape->platform_arc_cos = p->surface_arc >= 360.0f ? -2.0f : cosine;
        SinCosDeg(Clamp(p->side_arc, 0.0f, 180.0f) * 0.5f, &sine, &cosine);
        // The side arc is clamped to 0..180 and halved, so 180 stores cos 90° = 0.
        shape->platform_side_arc_cos = cosine;
        shape->platform_rotational_offset = p->rotational_offset;
        shape->platform_mask = p->use_collider_mask ? int32_t(p->collider_mask) : -1;
        if (w) {
            SwitchOn(&w->has_platforms);
            if (p->use_one_way_grouping) SwitchOn(&w->has_platform_grouping);
        }
    }
}

// p is the shape on `side` taken as the platform, and o is the other shape of the contact.
int OneWayPassSide(const Physics2DState* w, const Contact2D* c, int side, float smallest) {
    const PhysicsShape2D* p = ShapeOfIndex(w, side == 0 ? c->shape_a : c->shape_b);
    const PhysicsShape2D* o = ShapeOfIndex(w, side == 0 ? c->shape_b : c->shape_a);
    if (!p || !o || !p->placed || !p->placed->one_way) return 0;
    // The other shape's layer, low five bits only, has to be in the platform's mask, or the
    // contact stays solid.
    if (!((uint32_t(p->platform_mask) >> (o->layer & 31)) & 1u)) return 0;
    // Flips the normal when the platform is shape B, so n keeps the same orientation relative to
    // the platform whichever side it is on.
    const float sign = side == 0 ? 1.0f : -1.0f;
    const float n[2] = {sign * c->normal[0], sign * c->normal[1]};
    float sine, cosine;
    SinCosDeg(p->placed->surface_angle, &sine, &cosine);
    // With surface_angle 0 the up direction is (0,1): a normal (0,1) gives d = 1, which does not
    // pass a 180° arc (needs d ≤ 0.001) and falls to the depth test.
    const float d = -sine * n[0] + cosine * n[1];  // along the platform's up direction
    if (d <= p->platform_arc_cos + 0.001f) return 1;
    return smallest < -w->linear_slop;  // already deeper inside than the slop
}

// Ties on the key are ordered by contact index, so the order within each group does not depend on
// the sort.
static bool CompareOneWayKey(const OneWayEntry2D& a, const OneWayEntry2D& b) {
    return a.key != b.key ? a.key < b.key : a.contact < b.contact;
}

// Gathers one entry for each contact side whose platform shape is one-way with grouping and whose
// other body row is valid; contacts sharing a key are then made to agree.
void OneWayGrouping(Physics2DState* w) {
    RigidStepState* step = w->step;
    if (!step || !w->has_platform_grouping) return;
    ContactTable2D& t = step->contact_table;
    int32_t n = 0;
    for (int32_t i = 0; i < t.count; i++) {
        const Contact2D& c = t.contacts[i];
        for (int side = 0; side < 2; side++) {
            const uint32_t platform = side ? c.shape_b : c.shape_a;
            const int32_t other_body = side ? c.body_a : c.body_b;
            const PhysicsShape2D* p = ShapeOfIndex(w, platform);
            if (other_body < 0 || !p || !p->placed || !p->placed->one_way || !p->platform_grouping) continue;
            if (!GrowArray(&step->one_way_entries, &step->one_way_entry_capacity, n + 1)) return;
            // Example: platform shape 12 with body row 5 gives the key 12 << 32 | 5.
            step->one_way_entries[n++] = {(uint64_t(platform) << 32) | uint32_t(other_body), i};
        }
    }
    OneWayEntry2D* entries = step->one_way_entries;
    if (n >= 2) std::sort(entries, entries + n, CompareOneWayKey);
    for (int32_t first = 0; first < n;) {
        int32_t end = first + 1;
        // If any contact in a group of equal keys is disabled, every contact of that group is
        // disabled.
        bool any = t.contacts[entries[first].contact].disabled;
        for (; end < n && entries[end].key == entries[first].key; end++) any = any || t.contacts[entries[end].contact].disabled;
        if (any)
            for (int32_t k = first; k < end; k++) t.contacts[entries[k].contact].disabled = 1;
        first = end;
    }
}
