// The frame driver: culling, emitter motion, the simulation frame, serial and
// parallel stepping, stop actions and events, the component's lifecycle and
// the per-frame inputs (sub-emitter targets, trigger shapes, planes).
#include "particle_fixture.h"

#include <cmath>

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"

namespace {

// Looks up the entity's Transform component and casts it.
Transform* TransformOf(App* app, Entity e) {
    return static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM));
}

// Each case pairs a culling mode and looping flag with whether its time should keep advancing
// while nothing draws it.
TEST_F(ParticleTest, CullingModesWhileNoCameraDraws) {
    const struct {
        int32_t mode;
        uint8_t looping;
        bool advances;
    } cases[] = {{PARTICLE_CULL_AUTOMATIC, 1, false}, {PARTICLE_CULL_AUTOMATIC, 0, true},
                 {PARTICLE_CULL_CATCH_UP, 1, false}, {PARTICLE_CULL_PAUSE, 0, false},
                 {PARTICLE_CULL_ALWAYS, 1, true}};
    std::vector<Entity> systems;
    for (const auto& c : cases) {
        const Entity e = MakeSystem();
        PS(e)->culling_mode = c.mode;
        PS(e)->looping = c.looping;
        PS(e)->duration = 30.0f;
        systems.push_back(e);
    }
    Frame();  // new records count as drawn: the first update steps them all
    // After 31 frames an advancing system is at 31/60 s; a held one stays at the first frame's
    // 1/60 s.
    for (int k = 0; k < 30; k++) Frame();
    for (size_t i = 0; i < systems.size(); i++) {
        const float time = ParticleSystem_Time(&app, systems[i]);
        if (cases[i].advances)
            EXPECT_NEAR(time, 31.0f / 60.0f, 1e-4f) << i;
        else
            EXPECT_NEAR(time, 1.0f / 60.0f, 1e-5f) << i;
    }
}

TEST_F(ParticleTest, CatchUpAddsTheHiddenTimeOnceDrawnAgain) {
    const Entity e = MakeSystem();
    PS(e)->culling_mode = PARTICLE_CULL_CATCH_UP;
    // The first update steps 0.25 s because new records count as drawn; the next eight add 2 s of
    // hidden time to catchup_time.
    Frame(0.25f);
    for (int k = 0; k < 8; k++) Frame(0.25f);  // hidden for 2 s
    EXPECT_NEAR(ParticleSystem_Time(&app, e), 0.25f, 1e-5f);
    // Setting visible by hand takes the place of a renderer draw.
    Sim(e)->visible = 1;  // the renderer drew it
    Frame(0.25f);
    // 0.25 + 2.0 hidden + 0.25 = 2.5 s, and the stored hidden time is used up.
    EXPECT_NEAR(ParticleSystem_Time(&app, e), 2.5f, 1e-4f);
    EXPECT_EQ(Sim(e)->catchup_time, 0.0f);
}

TEST_F(ParticleTest, EmitterVelocityFromTransformMotionOrBody) {
    const Entity e = MakeSystem();
    PS(e)->emitter_velocity_mode = 0;
    Frame(0.1f);
    EXPECT_EQ(Sim(e)->emitter_velocity[0], 0.0f) << "no previous position on the first update";
    TransformOf(&app, e)->position[0] += 3.0f;
    Frame(0.1f);
    // Mode 0 derives velocity from the transform's motion: 3 units in 0.1 s is 30.
    EXPECT_NEAR(Sim(e)->emitter_velocity[0], 30.0f, 1e-3f);
    EXPECT_EQ(Sim(e)->emitter_velocity[1], 0.0f);

    // Mode 1 takes the 2D body's velocity as it stands.
    PS(e)->emitter_velocity_mode = 1;
    Rigidbody2D* body = static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D));
    body->body_type = 1;
    body->velocity[0] = -2.0f;
    body->velocity[1] = 5.0f;
    Frame(0.1f);
    EXPECT_EQ(Sim(e)->emitter_velocity[0], -2.0f);
    EXPECT_EQ(Sim(e)->emitter_velocity[1], 5.0f);
}

TEST_F(ParticleTest, WorldSpaceParticlesStayBehindAMovingEmitter) {
    const Entity local = MakeSystem(), world = MakeSystem();
    PS(world)->simulation_space = 1;
    for (Entity e : {local, world}) {
        // No start speed, no shape and no emission, so the only particle is the emitted one at the
        // origin and nothing moves it.
        PS(e)->start_speed = MinMaxCurve_Constant(0.0f);
        PS(e)->shape_enabled = 0;
        PS(e)->emission_enabled = 0;
    }
    for (Entity e : {local, world}) ParticleSystem_Emit(&app, e, 1);
    for (Entity e : {local, world}) TransformOf(&app, e)->position[0] = 10.0f;
    Frame();
    EXPECT_EQ(Particles(world)[0].position[0], 0.0f) << "world space: where it was born";
    EXPECT_EQ(Particles(local)[0].position[0], 0.0f) << "local space: relative to the emitter";
    ParticleSystem_Emit(&app, world, 1);
    // A particle emitted after the move is born at the emitter's new x of 10.
    EXPECT_EQ(Particles(world)[1].position[0], 10.0f);
}

TEST_F(ParticleTest, ParallelAndSerialSteppingGiveTheSameParticles) {
    auto run = [this](int32_t workers, int32_t systems) {
        // Each run clears the world and restarts the job system; 0 workers steps serially, 3 in
        // parallel.
        World_Clear(&app);
        Job_Shutdown(&app);
        if (workers) StartJobs(workers);
        std::vector<Entity> list;
        for (int32_t i = 0; i < systems; i++) {
            const Entity e = MakeSystem(float(i), 0);
            // Distinct fixed seeds make both runs draw the same numbers, so the positions must
            // match exactly.
            PS(e)->random_seed = uint32_t(100 + i);
            PS(e)->gravity_modifier = MinMaxCurve_Constant(1.0f);
            PS(e)->rate_over_time = MinMaxCurve_Constant(50.0f);
            PS(e)->limit_enabled = 1;
            PS(e)->dampen = 0.2f;
            list.push_back(e);
        }
        for (int k = 0; k < 40; k++) Frame();
        std::vector<float> out;
        for (Entity e : list)
            for (const ParticleRecord& r : Particles(e)) out.insert(out.end(), r.position, r.position + 3);
        return out;
    };
    for (int32_t systems : {3, 8}) {
        const std::vector<float> serial = run(0, systems);
        const std::vector<float> parallel = run(3, systems);
        ASSERT_FALSE(serial.empty());
        EXPECT_EQ(serial, parallel) << systems;
    }
}

TEST_F(ParticleTest, StopActionsRunOnceWhenTheLastParticleDies) {
    Listen("ParticleSystemStopped");
    const Entity destroyed = MakeSystem(), reported = MakeSystem(), disabled = MakeSystem();
    PS(destroyed)->stop_action = PARTICLE_STOP_DESTROY;
    PS(reported)->stop_action = PARTICLE_STOP_CALLBACK;
    PS(disabled)->stop_action = PARTICLE_STOP_DISABLE;
    // A 0.5 s cycle with 0.25 s lives ends by about 0.75 s, 45 frames, inside the 60-frame bound.
    for (Entity e : {destroyed, reported, disabled}) {
        PS(e)->looping = 0;
        PS(e)->duration = 0.5f;
        PS(e)->start_lifetime = MinMaxCurve_Constant(0.25f);
    }
    int frames = 0;
    // Steps until the destroyed entity is gone, capped at 120 frames.
    while (Entity_IsAlive(&app, destroyed) && frames < 120) {
        Frame();
        Event_Dispatch(&app);
        frames++;
    }
    EXPECT_LT(frames, 60);
    EXPECT_EQ(Entity_IsAlive(&app, destroyed), 0);
    EXPECT_EQ(Entity_IsActiveSelf(&app, disabled), 0);
    ASSERT_EQ(events.size(), 1u);
    Entity payload = 0;
    // The event's payload is exactly one Entity: the reporting system.
    ASSERT_EQ(events[0].second.size(), sizeof payload);
    memcpy(&payload, events[0].second.data(), sizeof payload);
    EXPECT_EQ(payload, reported);
    for (int k = 0; k < 30; k++) Frame(), Event_Dispatch(&app);
    EXPECT_EQ(events.size(), 1u) << "reported once";
    // The 2 remaining are the reported and disabled systems.
    EXPECT_EQ(Particles_SystemCount(&app), 2) << "the destroyed system's record is freed";
}

TEST_F(ParticleTest, DisableDropsParticlesAndEnableRestarts) {
    const Entity e = MakeSystem();
    for (int k = 0; k < 30; k++) Frame();
    ASSERT_GT(ParticleSystem_ParticleCount(&app, e), 0);
    // Disabling the component drops the particles and stops the system at once.
    Component_SetEnabled(&app, e, KST_TYPE_PARTICLE_SYSTEM, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 0);
    EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 1);
    Frame();
    Component_SetEnabled(&app, e, KST_TYPE_PARTICLE_SYSTEM, 1);
    EXPECT_EQ(ParticleSystem_IsAlive(&app, e), 1) << "a restart is due";
    Frame();
    // The restart runs from zero, so after one frame the time is a single 1/60 s step.
    EXPECT_NEAR(ParticleSystem_Time(&app, e), 1.0f / 60.0f, 1e-6f);
    // Disabling a component whose entity never had a record makes none.
    const Entity quiet = Entity_Create(&app);
    // Called with a null component on an entity that never had a record.
    ParticleSystem_OnDisable(&app, nullptr, quiet);
    EXPECT_EQ(Sim(quiet), nullptr);
    // Removing the component frees its record.
    Component_Remove(&app, e, KST_TYPE_PARTICLE_SYSTEM);
    EXPECT_EQ(Sim(e), nullptr);
}

TEST_F(ParticleTest, PreparationLinksSubEmittersPlanesAndTriggerShapes) {
    const Entity parent = MakeSystem(), child = MakeSystem(), plane = MakeSystem(0, -2);
    const Entity wall = Entity_Create(&app);
    Component_Add(&app, wall, KST_TYPE_TRANSFORM);
    static_cast<BoxCollider2D*>(Component_Add(&app, wall, KST_TYPE_BOX_COLLIDER2D))->size[0] = 2.0f;
    ParticleSystem* ps = PS(parent);
    ps->sub_enabled = 1;
    ps->sub_count = 2;
    ps->subs[0].system = child;
    ps->subs[0].type = PARTICLE_SUB_DEATH;
    ps->subs[1].system = parent;  // itself: ignored
    ps->collision_enabled = 1;
    // A count of 9 with only two slots set; of those, only the plane entity yields a plane, so
    // plane_count is 1.
    ps->collision_plane_count = 9;
    ps->collision_planes[0] = plane;
    ps->collision_planes[1] = 12345;  // not an entity
    ps->trigger_enabled = 1;
    ps->trigger_collider_count = 1;
    ps->trigger_colliders[0] = wall;
    // A full world update rather than Frame, so the physics pass readies the trigger shapes.
    World_Update(&app);  // a physics pass readies the shapes
    ParticleSim* sim = Sim(parent);
    EXPECT_EQ(Sim(child)->driven_by_parent, 1);
    // Only the death bit is set, from the one accepted sub-emitter.
    EXPECT_EQ(sim->sub_type_mask, 1u << PARTICLE_SUB_DEATH);
    EXPECT_EQ(sim->sub_systems[0], PS(child));
    EXPECT_EQ(sim->sub_systems[1], nullptr);
    EXPECT_EQ(sim->plane_count, 1);
    // The plane lies at y -2 with its normal pointing up.
    EXPECT_EQ(sim->plane_positions[0][1], -2.0f);
    EXPECT_EQ(sim->plane_normals[0][1], 1.0f);
    EXPECT_EQ(sim->trigger_shape_count, 1);
    EXPECT_EQ(sim->trigger_shapes[0].entity, wall);
    // A sub-emitter target only ages its particles: its clock stands still.
    EXPECT_EQ(ParticleSystem_Time(&app, child), 0.0f);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, child), 0);
}

}  // namespace

namespace {

TEST_F(ParticleTest, OneCollisionEventPerColliderAndATriggerEvent) {
    Listen("ParticleCollision");
    Listen("ParticleTrigger");
    const Entity e = MakeSystem();
    Frame();
    ParticleSim* sim = Sim(e);
    // Two distinct colliders each appear twice; one event per distinct collider plus one trigger
    // event makes 3.
    const Entity colliders[4] = {Entity_Make(9, 1), Entity_Make(4, 2), Entity_Make(9, 1), Entity_Make(4, 2)};
    // The event list is filled by hand to stand for a step's collisions.
    sim->collision_events = static_cast<ParticleCollisionEvent*>(calloc(4, sizeof(ParticleCollisionEvent)));
    sim->collision_event_capacity = sim->collision_event_count = 4;
    for (int k = 0; k < 4; k++) sim->collision_events[k].collider = colliders[k];
    sim->collision_flag = 1;
    sim->trigger_flag = 1;
    Frame();
    Event_Dispatch(&app);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(sizeof(ParticleCollisionEvent), 44u);
    Entity payload[2];
    ASSERT_EQ(events[0].second.size(), sizeof payload);
    memcpy(payload, events[0].second.data(), sizeof payload);
    EXPECT_EQ(payload[0], e);
    // The payload is the system entity followed by the collider.
    EXPECT_EQ(payload[1], colliders[0]);
    memcpy(payload, events[1].second.data(), sizeof payload);
    EXPECT_EQ(payload[1], colliders[1]);
    EXPECT_EQ(events[2].first, "ParticleTrigger");
    // The collision flag is cleared once the events are sent.
    EXPECT_EQ(sim->collision_flag, 0);
}

TEST_F(ParticleTest, BodyForcesReachLivingBodies) {
    const Entity e = MakeSystem();
    const Entity crate = Entity_Create(&app);
    Component_Add(&app, crate, KST_TYPE_TRANSFORM);
    Rigidbody2D* body = static_cast<Rigidbody2D*>(Component_Add(&app, crate, KST_TYPE_RIGIDBODY2D));
    body->body_type = RIGIDBODY2D_DYNAMIC;
    Frame();
    ParticleSim* sim = Sim(e);
    // One force targets the crate's dynamic body; the other names an entity that has no body.
    sim->body_forces = static_cast<BodyForce*>(calloc(2, sizeof(BodyForce)));
    sim->body_force_capacity = sim->body_force_count = 2;
    sim->body_forces[0] = BodyForce{crate, {3.0f, 0.0f}, {0.0f, 0.0f}};
    sim->body_forces[1] = BodyForce{Entity_Make(77, 3), {5.0f, 0.0f}, {0.0f, 0.0f}};  // no such body
    Frame();
    // Only the crate receives its force; the entry without a body is passed over.
    EXPECT_EQ(body->force[0], 3.0f);
    // The force list is emptied after it is applied.
    EXPECT_EQ(sim->body_force_count, 0);
}

}  // namespace
