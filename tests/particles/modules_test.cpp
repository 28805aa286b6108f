// The per-particle step: integration under gravity, limit velocity with
// dampen, the ring-buffer modes, velocity and rotation over lifetime, speed
// modifier, death sub-emitter events and compaction order.
#include "particle_fixture.h"

#include <cmath>

namespace {

// One particle at p with velocity v, long-lived.
int32_t Put(BareSystem& bare, const float p[3], const float v[3], float lifetime = 100.0f, float age = 0.0f) {
    // Storage is reserved up to max_particles on first use. The particle goes at the logical end
    // of the ring, and its storage slot is returned.
    ParticleSim* sim = bare.sim;
    if (sim->capacity == 0) Reserve(sim, bare.ps.max_particles);
    const int32_t i = RingSlot(sim, sim->count++);
    memcpy(sim->position[i], p, sizeof(float[3]));
    memcpy(sim->velocity[i], v, sizeof(float[3]));
    memset(sim->rotation[i], 0, sizeof(float[3]));
    for (int k = 0; k < 3; k++) sim->birth_size[i][k] = 1.0f;
    sim->lifetime[i] = lifetime;
    sim->age[i] = age;
    sim->seed[i] = 0x1234567u | 1u;
    return i;
}

float Speed(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The position moves by the mean of the old and new velocity times dt, which equals the
// constant-acceleration formula. Exact equality requires the same float operations.
TEST(ParticleModules, WithoutModulesAParticleFollowsConstantAcceleration) {
    BareSystem bare;
    bare.ps.gravity_modifier = MinMaxCurve_Constant(1.0f);
    const float g = -9.81f;
    bare.sim->gravity[1] = g;
    const float p[3] = {1.0f, 2.0f, 0.5f}, v[3] = {3.0f, 4.0f, -1.0f};
    Put(bare, p, v);
    const float dt = 1.0f / 60.0f;
    Advance(&bare.ps, bare.sim, dt, 0.0f);
    const float v1 = v[1] + g * 1.0f * dt;
    EXPECT_EQ(bare.sim->position[0][0], p[0] + (v[0] + v[0]) * 0.5f * dt);
    EXPECT_EQ(bare.sim->position[0][1], p[1] + (v[1] + v1) * 0.5f * dt);
    EXPECT_NEAR(bare.sim->position[0][1], p[1] + v[1] * dt + 0.5f * g * dt * dt, 1e-6f);
    EXPECT_EQ(bare.sim->velocity[0][1], v1);
    EXPECT_EQ(bare.sim->age[0], dt);
    EXPECT_EQ(bare.sim->velocity_modules_active, 0);
    EXPECT_EQ(bare.sim->previous_position_valid, 0);
}

TEST(ParticleModules, DampenZeroLeavesTheSpeedAndOneClampsIt) {
    const struct {
        float dampen;
        float speed;
    } cases[] = {{0.0f, 10.0f}, {1.0f, 1.0f}, {0.5f, 1.0f + 9.0f * 0.5f}};
    for (const auto& c : cases) {
        BareSystem bare;
        bare.ps.limit_enabled = 1;
        bare.ps.limit_speed = MinMaxCurve_Constant(1.0f);
        bare.ps.dampen = c.dampen;
        const float p[3] = {0, 0, 0}, v[3] = {6.0f, 8.0f, 0.0f};
        Put(bare, p, v);
        Advance(&bare.ps, bare.sim, 1.0f / 30.0f, 0.0f);
        EXPECT_NEAR(Speed(bare.sim->total_velocity[0]), c.speed, 1e-4f) << c.dampen;
        // The limited speed is written back into the stored velocity, so it also holds for the
        // next step.
        EXPECT_NEAR(Speed(bare.sim->velocity[0]), c.speed, 1e-4f) << "the limit feeds back: " << c.dampen;
    }
}

TEST(ParticleModules, RingBufferModesHoldOrLoopTheAge) {
    // Mode 1: the age stops at the lifetime and the particle freezes there.
    BareSystem hold;
    hold.ps.ring_buffer_mode = 1;
    const float p[3] = {0, 0, 0}, v[3] = {1, 0, 0};
    Put(hold, p, v, 1.0f, 0.9f);
    Advance(&hold.ps, hold.sim, 0.1f, 0.0f);
    EXPECT_EQ(hold.sim->count, 1) << "a particle reaching its lifetime stays";
    EXPECT_EQ(hold.sim->age[0], 1.0f);
    const float x = hold.sim->position[0][0];
    Advance(&hold.ps, hold.sim, 0.5f, 0.0f);
    EXPECT_EQ(hold.sim->position[0][0], x) << "frozen";
    EXPECT_EQ(hold.sim->age[0], 1.0f);

    // Mode 2: the age loops within the range.
    const struct {
        float lo, hi, age, dt, expected;
    } loops[] = {{0.25f, 0.75f, 3.0f, 0.5f, 1.5f}, {0.5f, 0.5f, 3.0f, 2.0f, 5.0f}};
    for (const auto& c : loops) {
        BareSystem loop;
        loop.ps.ring_buffer_mode = 2;
        loop.ps.ring_buffer_loop_range[0] = c.lo;
        loop.ps.ring_buffer_loop_range[1] = c.hi;
        Put(loop, p, v, 4.0f, c.age);
        Advance(&loop.ps, loop.sim, c.dt, 0.0f);
        EXPECT_EQ(loop.sim->count, 1);
        EXPECT_FLOAT_EQ(loop.sim->age[0], c.expected) << c.lo << " " << c.hi;
    }

    // Mode 0: reaching the lifetime exactly is death.
    BareSystem die;
    Put(die, p, v, 1.0f, 0.5f);
    Advance(&die.ps, die.sim, 0.5f, 0.0f);
    EXPECT_EQ(die.sim->count, 0);
}

TEST(ParticleModules, DeathKeepsSurvivorsInOrderAndQueuesDeathEvents) {
    BareSystem bare;
    bare.ps.max_particles = 4;
    const float p[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++) Put(bare, p, v, k % 2 ? 1.0f : 10.0f, float(k));
    // The logical order is now storage slots 2, 3, 0, 1, with ages 2, 3, 0, 1. After 0.5 s the
    // ages 3.5 and 1.5 reach their 1 s lifetimes.
    bare.sim->head = 2;  // a ring left turned by a ring-buffer mode switched off
    // Two death slots give two events per dying particle.
    ParticleSystem child;
    ParticleSystem_OnAdd(nullptr, &child, 0);
    bare.ps.sub_count = 2;
    bare.ps.subs[0].type = bare.ps.subs[1].type = PARTICLE_SUB_DEATH;
    bare.sim->sub_systems[0] = bare.sim->sub_systems[1] = &child;
    bare.sim->sub_type_mask = 1u << PARTICLE_SUB_DEATH;
    Advance(&bare.ps, bare.sim, 0.5f, 0.0f);
    ASSERT_EQ(bare.sim->count, 2);
    EXPECT_EQ(bare.sim->head, 0);
    // The survivors are packed from slot 0 in ring order, with 2.5 ahead of 0.5, and the head is
    // reset to 0.
    EXPECT_EQ(bare.sim->age[0], 2.5f) << "ring order kept";
    EXPECT_EQ(bare.sim->age[1], 0.5f);
    // Two deaths times two death slots gives 4 events. The first event comes from the particle
    // that was 3 s old, the first to die in ring order.
    ASSERT_EQ(bare.sim->sub_queue_count, 4);
    EXPECT_EQ(bare.sim->sub_queue[0].slot, 0);
    EXPECT_EQ(bare.sim->sub_queue[1].slot, 1);
    EXPECT_EQ(bare.sim->sub_queue[0].count, -1);
    EXPECT_EQ(bare.sim->sub_queue[0].age, 3.0f) << "the age before the step";
}

TEST(ParticleModules, VelocityRotationAndSpeedModifier) {
    BareSystem bare;
    bare.ps.velocity_enabled = 1;
    bare.ps.velocity_x = MinMaxCurve_Constant(2.0f);
    bare.ps.rotation_enabled = 1;  // 45 degrees per second about z
    const float p[3] = {0, 0, 0}, v[3] = {0, 1, 0};
    Put(bare, p, v);
    Advance(&bare.ps, bare.sim, 0.5f, 0.0f);
    EXPECT_EQ(bare.sim->velocity_modules_active, 1);
    // The base velocity (0, 1) plus the animated 2 on x moves the particle to (1, 0.5) in 0.5 s.
    EXPECT_FLOAT_EQ(bare.sim->position[0][0], 1.0f);
    EXPECT_FLOAT_EQ(bare.sim->position[0][1], 0.5f);
    EXPECT_FLOAT_EQ(bare.sim->total_velocity[0][0], 2.0f);
    EXPECT_EQ(bare.sim->velocity[0][0], 0.0f) << "the animated velocity is not persistent";
    EXPECT_FLOAT_EQ(bare.sim->rotation[0][2], 22.5f);

    // Speed modifier 0 stops the motion; the base velocity still gains gravity.
    bare.ps.speed_modifier = MinMaxCurve_Constant(0.0f);
    bare.ps.gravity_modifier = MinMaxCurve_Constant(1.0f);
    bare.sim->gravity[1] = -10.0f;
    Advance(&bare.ps, bare.sim, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(bare.sim->position[0][0], 1.0f);
    EXPECT_FLOAT_EQ(bare.sim->position[0][1], 0.5f);
    // The base y velocity goes from 1 to 1 - 10 × 0.5 = -4, while the position stays put.
    EXPECT_FLOAT_EQ(bare.sim->velocity[0][1], -4.0f);
}

TEST(ParticleModules, OrbitAndRadialAroundTheOffsetCentre) {
    BareSystem bare;
    bare.ps.velocity_enabled = 1;
    bare.ps.orbital_z = MinMaxCurve_Constant(90.0f);
    const float p[3] = {1, 0, 0}, v[3] = {0, 0, 0};
    Put(bare, p, v);
    // A 90° per second orbit over 1 s turns (1, 0) a quarter turn to (0, 1), which a straight
    // tangential step would overshoot.
    Advance(&bare.ps, bare.sim, 1.0f, 0.0f);
    EXPECT_NEAR(bare.sim->position[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(bare.sim->position[0][1], 1.0f, 1e-5f);

    BareSystem centred;
    centred.ps.velocity_enabled = 1;
    centred.ps.radial = MinMaxCurve_Constant(3.0f);
    const float origin[3] = {0, 0, 0};
    Put(centred, origin, v);
    Advance(&centred.ps, centred.sim, 1.0f, 0.0f);
    // At the centre the radial direction has zero length, and the position must stay exactly 0.
    EXPECT_EQ(Speed(centred.sim->position[0]), 0.0f) << "no radial push at the centre";
}

}  // namespace
