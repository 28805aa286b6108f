// Collision event payloads: built per contact from the step's touching
// states and impulses, batched per kind and queued in the order exit,
// enter, stay.

#include "physics2d/events/collision_events.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/events/events.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/driver/driver.h"
#include "physics2d/driver/stages.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

// Turns the rigid step's contact table into collision event payloads and hands them to the event
// system. CollisionEventsCollect classifies each non-resting contact by its touching and
// was_touching flags. For each wanted kind it calls CevPair, which reserves two records in the
// step's per-kind batch and has Fill write one record per side. CollisionEventsEmit then sends the
// batches in kind index order and resets their counts, so Collect has to run before Emit within a
// tick. The static asserts pin the byte layout that Fill and Collision2DEvent_Read rely on.
static_assert(std::endian::native == std::endian::little, "the payload layout is little-endian");
// The payload ends where the second point ends (52 + 2 * 20 = 92); any padding the compiler adds
// after that is not part of the payload.
static_assert(offsetof(Collision2DEvent, points) + 2 * sizeof(Collision2DEventPoint) == COLLISION2D_EVENT_SIZE,
              "collision payloads are 92 bytes");
// Fill writes members at these byte offsets and subscribers read them there, so the struct layout
// must match them exactly.
static_assert(offsetof(Collision2DEvent, entity) == 0 && offsetof(Collision2DEvent, other_entity) == 8 &&
                  offsetof(Collision2DEvent, rigidbody) == 16 && offsetof(Collision2DEvent, other_rigidbody) == 24 &&
                  offsetof(Collision2DEvent, normal) == 32 && offsetof(Collision2DEvent, relative_velocity) == 40 &&
                  offsetof(Collision2DEvent, point_count) == 48 && offsetof(Collision2DEvent, points) == 52,
              "collision payload offsets");
static_assert(sizeof(Collision2DEventPoint) == 20, "collision payload points are 20 bytes");

namespace {

struct Side {
    Entity entity;
    Entity rigidbody;
};

// A side's collider and body entities from the live shape tables.
Side LookUp(const Physics2DState* w, uint32_t index, Entity copied) {
    // Shape indices run statics first, then movers, then rigid shapes: with S = 4 and M = 2, index
    // 5 is a mover and index 7 is entry 1 of rigid_shape_body.
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    const PhysicsShape2D* shape = ShapeOfIndex(w, index);
    // With no live shape the contact's copied entity stands in; a static index or a missing rigid
    // shape then leaves rigidbody at 0.
    Side side{shape ? shape->entity : copied, 0};
    if (index >= S && index < S + M) {
        side.rigidbody = side.entity;  // a mover is its own body
    } else if (index >= S + M && shape) {
        const int32_t row = w->rigid_shape_body[index - S - M];
        const RigidStepState* step = w->step;
        // A negative or out-of-range body row also leaves rigidbody at 0.
        if (row >= 0 && row < step->body_count) side.rigidbody = step->bodies[row].entity;
    }
    return side;
}

template <typename T>
void Put(unsigned char* record, size_t offset, const T& value) {
    // memcpy writes the value's bytes at any offset, with no alignment needed in the byte record.
    memcpy(record + offset, &value, sizeof value);
}

// One payload: zeroed, then the members the kind fills, each at its offset.
void Fill(unsigned char* record, const Contact2D& c, int32_t kind, const Side& self, const Side& other, float sign) {
    // Zeroing first leaves at 0 every member a kind skips, including the unused second point slot.
    memset(record, 0, COLLISION2D_EVENT_SIZE);
    Put(record, offsetof(Collision2DEvent, entity), self.entity);
    Put(record, offsetof(Collision2DEvent, other_entity), other.entity);
    Put(record, offsetof(Collision2DEvent, rigidbody), self.rigidbody);
    Put(record, offsetof(Collision2DEvent, other_rigidbody), other.rigidbody);
    // sign is -1 for side A and +1 for side B.
    const float normal[2] = {sign * c.normal[0], sign * c.normal[1]};
    Put(record, offsetof(Collision2DEvent, normal), normal);
    // Exit records carry only the entities and the normal; relative velocity, count and points
    // stay zeroed.
    if (kind == COLLISION_EXIT) return;
    const float relative[2] = {sign * c.relative_velocity[0], sign * c.relative_velocity[1]};
    Put(record, offsetof(Collision2DEvent, relative_velocity), relative);
    // Clamps the contact's count to 0..2: -1 gives 0 and 3 gives 2.
    const uint32_t count = c.point_count <= 0 ? 0u : c.point_count >= 2 ? 2u : uint32_t(c.point_count);
    Put(record, offsetof(Collision2DEvent, point_count), count);
    for (uint32_t k = 0; k < count; k++) {
        const ContactPoint2D& p = c.points[k];
        const Collision2DEventPoint point = {{p.position[0], p.position[1]}, p.separation, p.total_normal_impulse,
                                             p.total_tangent_impulse};
        Put(record, offsetof(Collision2DEvent, points) + k * sizeof(Collision2DEventPoint), point);
    }
}

// The next free record of a batch, or null when it cannot grow.
unsigned char* Reserve(RigidStepState* step, int32_t kind) {
    void* batch = step->event_batches[kind];
    // Grow may move the batch, so the new pointer is stored back before the record address is
    // taken; on failure the count is left unchanged.
    if (!Grow(&batch, &step->event_capacities[kind], step->event_counts[kind] + 1, COLLISION2D_EVENT_SIZE)) return nullptr;
    step->event_batches[kind] = static_cast<unsigned char*>(batch);
    return step->event_batches[kind] + size_t(step->event_counts[kind]++) * COLLISION2D_EVENT_SIZE;
}

}  // namespace

// With no step, or a kind outside 0..2, nothing is appended. Side A's record goes first; if the
// second reservation fails, A's record stays in the batch without B's.
void CevPair(Physics2DState* w, const Contact2D* c, int32_t kind, int lookup) {
    RigidStepState* step = w->step;
    if (!step || kind < 0 || kind > 2) return;
    Side a{c->entity_a, 0}, b{c->entity_b, 0};
    if (lookup) {
        a = LookUp(w, c->shape_a, c->entity_a);
        b = LookUp(w, c->shape_b, c->entity_b);
    }
    // Side A's normal points from B into A: the contact normal (A to B) negated.
    unsigned char* record = Reserve(step, kind);
    if (!record) return;
    Fill(record, *c, kind, a, b, -1.0f);
    if (!(record = Reserve(step, kind))) return;
    Fill(record, *c, kind, b, a, 1.0f);
}

int Collision2DEvent_Read(const void* payload, int32_t size, Collision2DEvent* out) {
    // out is zeroed before the checks, so it must point to a record even when the payload is
    // rejected; only an exact 92-byte size is copied.
    memset(out, 0, sizeof *out);
    if (!payload || size != COLLISION2D_EVENT_SIZE) return 0;
    memcpy(out, payload, COLLISION2D_EVENT_SIZE);
    return 1;
}

void CollisionEventsCollect(Physics2DState* w) {
    RigidStepState* step = w->step;
    if (!step || !step->any_event_wanted) return;
    const ContactTable2D& t = step->contact_table;
    for (int32_t i = 0; i < t.count; i++) {
        const Contact2D& c = t.contacts[i];
        // Resting contacts produce no events of any kind.
        if (c.resting) continue;
        int32_t kind;
        // Touching now and before is a stay, touching only now an enter, touching only before an
        // exit; a contact that touched at neither time is skipped.
        if (c.touching)
            kind = c.was_touching ? COLLISION_STAY : COLLISION_ENTER;
        else if (c.was_touching)
            kind = COLLISION_EXIT;
        else
            continue;
        if (step->event_wanted[kind]) CevPair(w, &c, kind, 1);
    }
}

void CollisionEventsEmit(Physics2DState* w, App* app) {
    RigidStepState* step = w->step;
    if (!step) return;
    for (int32_t kind = 0; kind < 3; kind++) {
        if (step->event_counts[kind] > 0)
            Event_EmitBatch(app, kCollisionEventNames[kind], step->event_batches[kind], COLLISION2D_EVENT_SIZE,
                            step->event_counts[kind]);
        // Counts reset even for empty kinds; the batch buffers and their capacities are kept for
        // reuse.
        step->event_counts[kind] = 0;
    }
}
