// Particle triggers against trigger colliders of a real physics world, the
// trigger lists game code reads and rewrites, and sub-emitters: bursts at
// dying particles, inherited properties, birth events and the parent's control
// over its targets.
#include "interact_fixture.h"

#include <cmath>

namespace {

class TriggerTest : public InteractTest {
protected:
    // Creates a static circle through SceneCircle, then flags its CircleCollider2D component as a
    // trigger.
    Entity Sensor(float x, float y, float r) {
        const Entity e = SceneCircle(&app, x, y, r, STATIC_SHAPE);
        static_cast<CircleCollider2D*>(Component_Get(&app, e, KST_TYPE_CIRCLE_COLLIDER2D))->is_trigger = 1;
        return e;
    }
};

// Two unit circles at x = 0 and x = 1 overlap on 0..1. The first particle moves at +10 along x and
// the second sits at (5, 5), outside both, so every list holds at most the first particle. List 0
// is read as inside and list 3 as exit.
TEST_F(TriggerTest, LeavingOneOfTwoCollidersListsTheParticleAsExitAndInside) {
    const Entity a = Sensor(0, 0, 1), b = Sensor(1, 0, 1);
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->trigger_enabled = 1;
    ps->trigger_collider_count = 2;
    ps->trigger_colliders[0] = a;
    ps->trigger_colliders[1] = b;
    // Inside and exit actions are set to 2 and enter to 0. The assertions below show lists 0 and 3
    // filling under these settings.
    ps->trigger_inside = 2;
    ps->trigger_exit = 2;
    ps->trigger_enter = 0;
    ps->trigger_collider_query = 2;
    Ready();
    Place(e, {Particle(0.5f, 0, 10, 0), Particle(5, 5, 0, 0)});
    Frame(0.01f);  // at 0.6: inside both
    ASSERT_EQ(ParticleSystem_GetTriggerParticles(&app, e, 0, nullptr, 0), 1);
    Entity colliders[8];
    EXPECT_EQ(ParticleSystem_GetTriggerColliders(&app, e, 0, 0, colliders, 8), 2);
    EXPECT_EQ(colliders[0], a);
    EXPECT_EQ(colliders[1], b);
    Frame(0.05f);  // at 1.1: out of a, still in b
    ParticleRecord inside[2];
    ASSERT_EQ(ParticleSystem_GetTriggerParticles(&app, e, 0, inside, 2), 1);
    EXPECT_NEAR(inside[0].position[0], 1.1f, 1e-4f);
    // After the second frame the particle is in two lists at once: exit for a and inside for b.
    ASSERT_EQ(ParticleSystem_GetTriggerParticles(&app, e, 3, nullptr, 0), 1);
    EXPECT_EQ(ParticleSystem_GetTriggerColliders(&app, e, 3, 0, colliders, 8), 1);
    EXPECT_EQ(colliders[0], a) << "the exit entry carries the collider it left";
    EXPECT_EQ(ParticleSystem_GetTriggerColliders(&app, e, 0, 0, colliders, 8), 1);
    EXPECT_EQ(colliders[0], b) << "the inside entry the one it is still in";
    // Changing the query setting after the frame changes what is read from the stored lists.
    // Setting 1 still yields the one collider; setting 0 yields none.
    ps->trigger_collider_query = 1;
    EXPECT_EQ(ParticleSystem_GetTriggerColliders(&app, e, 0, 0, colliders, 8), 1);
    ps->trigger_collider_query = 0;
    EXPECT_EQ(ParticleSystem_GetTriggerColliders(&app, e, 0, 0, colliders, 8), 0);
    // List index 4 returns 0 particles.
    EXPECT_EQ(ParticleSystem_GetTriggerParticles(&app, e, 4, nullptr, 0), 0);
}

// A particle at the origin is inside the sensor and one at x = 5 is outside. Action value 1 on
// inside, outside or enter removes the matching particle, leaving 1; all zeros leave both. Each
// case uses a fresh system against the shared sensor and destroys it afterwards.
TEST_F(TriggerTest, KillActionsRemoveParticlesByState) {
    struct Case {
        int inside, outside, enter;
        int left;
    } cases[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 2}};
    const Entity sensor = Sensor(0, 0, 1);
    for (const Case& c : cases) {
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->trigger_enabled = 1;
        ps->trigger_collider_count = 1;
        ps->trigger_colliders[0] = sensor;
        ps->trigger_inside = c.inside;
        ps->trigger_outside = c.outside;
        ps->trigger_enter = c.enter;
        Ready();
        Place(e, {Particle(0, 0, 0, 0), Particle(5, 0, 0, 0)});
        Frame(0.01f);
        EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), c.left) << c.inside << c.outside << c.enter;
        Entity_Destroy(&app, e);
    }
}

// Particles at x = 0 and 0.5 are inside the radius-1 sensor and x = 5 is outside. One frame yields
// a single ParticleTrigger event for the system.
TEST_F(TriggerTest, SettingAZeroRemainingLifetimeRemovesTheParticleAndEmptiesTheLists) {
    Listen("ParticleTrigger");
    const Entity sensor = Sensor(0, 0, 1);
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->trigger_enabled = 1;
    ps->trigger_collider_count = 1;
    ps->trigger_colliders[0] = sensor;
    ps->trigger_inside = 2;
    ps->trigger_outside = 2;
    Ready();
    // Events from setup are dispatched and dropped first, so the count below covers only the next
    // frame.
    Event_Dispatch(&app);
    events.clear();
    Place(e, {Particle(0, 0, 0, 0), Particle(0.5f, 0, 0, 0), Particle(5, 0, 0, 0)});
    Frame(0.01f);
    Event_Dispatch(&app);
    EXPECT_EQ(events.size(), 1u) << "ParticleTrigger";
    ParticleRecord inside[2];
    ASSERT_EQ(ParticleSystem_GetTriggerParticles(&app, e, 0, inside, 2), 2);
    // Writing back a remaining lifetime of 20 does not remove the particle. Its remaining lifetime
    // comes back equal to its start lifetime, and the trigger lists are kept.
    inside[1].remaining_lifetime = 20.0f;  // more than its lifetime: a newborn, not a negative age
    ParticleSystem_SetTriggerParticles(&app, e, 0, inside, 2);
    auto p = Particles(e);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_FLOAT_EQ(p[1].remaining_lifetime, p[1].start_lifetime);
    EXPECT_EQ(ParticleSystem_GetTriggerParticles(&app, e, 0, nullptr, 0), 2) << "nothing removed: lists kept";
    inside[0].remaining_lifetime = 0.0f;
    // A remaining lifetime of 0 removes the first particle. The survivor at 0.5 moves to index 0,
    // ahead of the one at 5, so removal keeps the survivors' order. All four lists are then
    // cleared.
    ParticleSystem_SetTriggerParticles(&app, e, 0, inside, 2);
    p = Particles(e);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FLOAT_EQ(p[0].position[0], 0.5f);
    for (int list = 0; list < 4; list++) EXPECT_EQ(ParticleSystem_GetTriggerParticles(&app, e, list, nullptr, 0), 0);
}

// Helpers for sub-emitter tests. Target makes the system that receives emissions. Link wires a
// parent's slot to it.
class SubEmitterTest : public InteractTest {
protected:
    // A target with one burst of `burst` particles at time 0, emitting where
    // it is told (no shape) at no speed.
    Entity Target(int32_t burst) {
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->emission_enabled = 1;
        ps->rate_over_time = MinMaxCurve_Constant(0.0f);
        ps->shape_enabled = 0;
        ps->start_speed = MinMaxCurve_Constant(0.0f);
        ps->play_on_awake = 0;
        // With burst 0 no burst is set, so such a target emits only through its rate.
        if (burst > 0) {
            ps->burst_count = 1;
            ps->bursts[0].count = MinMaxCurve_Constant(float(burst));
            ps->bursts[0].probability = 1.0f;
        }
        return e;
    }
    // Turns on the parent's sub-emitters and fills one slot with probability 1 so every trigger
    // fires. Properties is a bit set of what the child inherits.
    void Link(Entity parent, int slot, Entity target, int type, uint32_t properties = 0) {
        ParticleSystem* ps = PS(parent);
        ps->sub_enabled = 1;
        // sub_count only grows. Linking slot 1 after slot 0 gives 2, and relinking slot 0 keeps 2.
        ps->sub_count = slot + 1 > ps->sub_count ? slot + 1 : ps->sub_count;
        ps->subs[slot].system = target;
        ps->subs[slot].type = type;
        ps->subs[slot].properties = properties;
        ps->subs[slot].probability = 1.0f;
    }
};

// Two particles with lifetime 0.05 die in the 0.1 s frame; the third, with lifetime 5, lives on.
// Each death fires the five-particle burst at that particle's position. The child's first five sit
// at (1, 2) and the next five at (-3, 4), following the parent's order.
TEST_F(SubEmitterTest, ADeathBurstOfFiveAtEachDyingParticle) {
    const Entity parent = Quiet(), child = Target(5);
    Link(parent, 0, child, PARTICLE_SUB_DEATH);
    Ready();
    Place(parent, {Particle(1, 2, 0, 0, 1, 0.05f), Particle(-3, 4, 0, 0, 1, 0.05f), Particle(9, 9, 0, 0, 1, 5)});
    Frame(0.1f);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, parent), 1);
    const auto p = Particles(child);
    ASSERT_EQ(p.size(), 10u);
    for (int k = 0; k < 10; k++) {
        EXPECT_NEAR(p[k].position[0], k < 5 ? 1.0f : -3.0f, 1e-4f);
        EXPECT_NEAR(p[k].position[1], k < 5 ? 2.0f : 4.0f, 1e-4f);
    }
}

// Each target has no burst but a rate of 100 and does not play on awake. The parent particle at
// (0, 1) falls at -10 onto the floor box, inside the radius-2 sensor. Its lifetime of 0.15 ends in
// the second frame, and a manual trigger is sent between frames. Only the birth link lets the
// child's rate produce particles.
TEST_F(SubEmitterTest, TargetsWithoutBurstsOnlyEmitForBirthEvents) {
    struct Case {
        int type;
        bool emits;
    } cases[] = {{PARTICLE_SUB_DEATH, false}, {PARTICLE_SUB_MANUAL, false}, {PARTICLE_SUB_COLLISION, false},
                 {PARTICLE_SUB_TRIGGER, false}, {PARTICLE_SUB_BIRTH, true}};
    const Entity floor = SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
    const Entity sensor = SceneCircle(&app, 0, 0, 2, STATIC_SHAPE);
    static_cast<CircleCollider2D*>(Component_Get(&app, sensor, KST_TYPE_CIRCLE_COLLIDER2D))->is_trigger = 1;
    (void)floor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Entity parent = Quiet(), child = Target(0);
        PS(child)->rate_over_time = MinMaxCurve_Constant(100.0f);
        ParticleSystem* ps = PS(parent);
        ps->collision_enabled = 1;
        ps->trigger_enabled = 1;
        ps->trigger_collider_count = 1;
        ps->trigger_colliders[0] = sensor;
        Link(parent, 0, child, c.type);
        Ready();
        Place(parent, {Particle(0, 1, 0, -10, 0, 0.15f)});  // collides, enters the trigger
        Frame(0.1f);
        ParticleSystem_TriggerSubEmitter(&app, parent, 0, nullptr, 0);
        Frame(0.1f);  // and dies
        EXPECT_EQ(ParticleSystem_ParticleCount(&app, parent), 0);
        EXPECT_EQ(ParticleSystem_ParticleCount(&app, child) > 0, c.emits);
        Entity_Destroy(&app, parent);
        Entity_Destroy(&app, child);
        Ready();
    }
}

// Both slots target the same child: burst 1, lifetime 2, size 0.5. The parent record has lifetime
// 4 with 1 left, size 2 and colour red. Slot 0 (bits 1|2) gives a red start colour and size 0.5 x
// 2 = 1, keeping lifetime 2. Slot 1 (bit 8) gives lifetime 2 x 1/4 = 0.5 with size unchanged.
TEST_F(SubEmitterTest, InheritedColourSizeAndLifetime) {
    const Entity parent = Quiet(), child = Target(1);
    PS(child)->start_lifetime = MinMaxCurve_Constant(2.0f);
    PS(child)->start_size = MinMaxCurve_Constant(0.5f);
    Link(parent, 0, child, PARTICLE_SUB_MANUAL, 1 | 2);
    Link(parent, 1, child, PARTICLE_SUB_MANUAL, 8);
    Ready();
    ParticleRecord red = Particle(0, 0, 0, 0, 2.0f, 4.0f);
    red.remaining_lifetime = 1.0f;  // a quarter of its life left
    red.color[0] = 1.0f;
    red.color[1] = red.color[2] = 0.0f;
    red.color[3] = 1.0f;
    for (float& s : red.size) s = 2.0f;
    ParticleSystem_TriggerSubEmitter(&app, parent, 0, &red, 1);
    ParticleSystem_TriggerSubEmitter(&app, parent, 1, &red, 1);
    const auto p = Particles(child);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FLOAT_EQ(p[0].start_color[0], 1.0f);
    EXPECT_FLOAT_EQ(p[0].start_color[1], 0.0f) << "tinted red";
    EXPECT_FLOAT_EQ(p[0].start_size[0], 1.0f) << "twice its own start size";
    EXPECT_FLOAT_EQ(p[0].start_lifetime, 2.0f);
    EXPECT_FLOAT_EQ(p[1].start_lifetime, 0.5f) << "a quarter of its own lifetime";
    EXPECT_FLOAT_EQ(p[1].start_size[0], 0.5f);
    // Slot 3 is past sub_count 2, so the call adds nothing.
    ParticleSystem_TriggerSubEmitter(&app, parent, 3, nullptr, 0);  // slot 3 of 2: nothing
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, child), 2);
}

// Slot 0 points at the parent itself and slot 1 at the child, destroyed after Ready. Slot 2 holds
// an Entity_Make handle of no entity created here. The dying particle must queue no sub-emission
// for any of them.
TEST_F(SubEmitterTest, SlotsNamingTheSystemItselfOrDeadEntitiesAreIgnored) {
    const Entity parent = Quiet(), child = Target(5);
    Link(parent, 0, parent, PARTICLE_SUB_DEATH);
    Link(parent, 1, child, PARTICLE_SUB_DEATH);
    Link(parent, 2, Entity_Make(4000, 3), PARTICLE_SUB_DEATH);
    Ready();
    Entity_Destroy(&app, child);
    Ready();
    Place(parent, {Particle(0, 0, 0, 0, 1, 0.01f)});
    Frame(0.1f);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, parent), 0);
    EXPECT_EQ(Sim(parent)->sub_queue_count, 0);
}

// The parent is non-looping with one burst of one particle. The child has a burst of three, is
// non-looping and has duration 1. It is linked to the parent's births.
TEST_F(SubEmitterTest, ANewbornParentFiresItsChildsBurstAtTimeZero) {
    const Entity parent = MakeSystem();
    ParticleSystem* ps = PS(parent);
    ps->rate_over_time = MinMaxCurve_Constant(0.0f);
    ps->burst_count = 1;
    ps->bursts[0].time = 0.008f;  // born in the middle of the first step
    ps->bursts[0].count = MinMaxCurve_Constant(1.0f);
    ps->bursts[0].probability = 1.0f;
    ps->looping = 0;
    const Entity child = Target(3);
    PS(child)->looping = 0;
    PS(child)->duration = 1.0f;
    Link(parent, 0, child, PARTICLE_SUB_BIRTH);
    Frame();
    ASSERT_EQ(ParticleSystem_ParticleCount(&app, parent), 1);
    Frame();
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, child), 3) << "the parent's first step fires the burst";
    Frame();
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, child), 3) << "and only once";
}

// The parent is non-looping and emits for 0.1 s; its particles live 0.1 s and each death fires the
// child's burst of 2. Over 60 frames the child must have had particles, then drain to 0. Both
// systems must end stopped, with one stop event for the child.
TEST_F(SubEmitterTest, ATargetDiesOutAndStopsOnceItsParentStops) {
    Listen("ParticleSystemStopped");
    const Entity parent = MakeSystem();
    ParticleSystem* ps = PS(parent);
    ps->looping = 0;
    ps->duration = 0.1f;
    ps->rate_over_time = MinMaxCurve_Constant(60.0f);
    ps->start_lifetime = MinMaxCurve_Constant(0.1f);
    const Entity child = Target(2);
    PS(child)->rate_over_time = MinMaxCurve_Constant(100.0f);  // would emit if it ran by itself
    PS(child)->start_lifetime = MinMaxCurve_Constant(0.2f);
    PS(child)->stop_action = PARTICLE_STOP_CALLBACK;
    PS(child)->play_on_awake = 1;
    Link(parent, 0, child, PARTICLE_SUB_DEATH);
    int max_children = 0;
    for (int f = 0; f < 60; f++) {
        Frame();
        Event_Dispatch(&app);
        max_children = std::max(max_children, ParticleSystem_ParticleCount(&app, child));
    }
    EXPECT_GT(max_children, 0);
    EXPECT_TRUE(ParticleSystem_IsStopped(&app, parent));
    EXPECT_TRUE(ParticleSystem_IsStopped(&app, child)) << "no restart for ever";
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, child), 0);
    int stopped_child = 0;
    // Each event payload begins with the Entity that stopped; it is copied out and compared with
    // child.
    for (const auto& ev : events) {
        Entity who;
        memcpy(&who, ev.second.data(), sizeof who);
        stopped_child += who == child;
    }
    EXPECT_EQ(stopped_child, 1) << "its stop action ran once";
}

// Runs twice, with die_with_particles off and on. The particle moves at +1 along x with 0.25 of
// its 1 s lifetime left, so it dies within three 0.1 s frames. A minimum vertex distance of 0 lets
// each step add a trail point.
TEST_F(InteractTest, ATrailOutlivesItsParticleByAtMostItsLifetime) {
    for (int die_with_particle = 0; die_with_particle < 2; die_with_particle++) {
        SCOPED_TRACE(die_with_particle);
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->trails_enabled = 1;
        ps->trails_mode = 0;
        ps->trails_lifetime = MinMaxCurve_Constant(0.5f);  // of the particle's lifetime of 1 s
        ps->trails_min_vertex_distance = 0.0f;
        ps->trails_die_with_particles = uint8_t(die_with_particle);
        Ready();
        ParticleRecord r = Particle(0, 0, 1, 0, 0.2f, 1.0f);
        r.remaining_lifetime = 0.25f;
        Place(e, {r});
        ParticleSim* sim = Sim(e);
        float alive_for = 0.0f, last_x = 0.0f;
        // last_x is read before each frame, so it ends as the particle's position before the frame
        // in which it died.
        for (int f = 0; f < 3 && ParticleSystem_ParticleCount(&app, e) > 0; f++) {
            last_x = Particles(e)[0].position[0];
            Frame(0.1f);
        }
        ASSERT_EQ(ParticleSystem_ParticleCount(&app, e), 0);
        ASSERT_EQ(sim->trail_count, 1);
        if (die_with_particle) {
            EXPECT_EQ(sim->trails[0].in_use, 0) << "released with its particle";
            Entity_Destroy(&app, e);
            continue;
        }
        const TrailSlot& slot = sim->trails[0];
        ASSERT_TRUE(slot.in_use && slot.orphaned);
        // The oldest point is at head, so the newest is count - 1 further on, modulo capacity.
        // With head 62, count 3 and capacity 64 it is index 0.
        const TrailPoint& newest = slot.points[(slot.head + slot.count - 1) % slot.capacity];
        EXPECT_NEAR(newest.position[0], last_x, 1e-5f) << "ends at the particle's last position";
        while (sim->trails[0].in_use && alive_for < 5.0f) {
            Frame(0.1f);
            alive_for += 0.1f;
        }
        // The slot must be freed within the 0.5 s trail lifetime plus one 0.1 s frame, and after
        // at least one frame.
        EXPECT_LE(alive_for, 0.5f + 0.1f + 1e-4f) << "fades within its lifetime";
        EXPECT_GT(alive_for, 0.0f);
        Entity_Destroy(&app, e);
    }
}

}  // namespace
