// Particle noise and force fields: the noise's octaves, qualities and zero
// cases, the force field's defaults, gravity towards its focus, rotation
// attraction, drag, volumes and filtering.
#include "interact_fixture.h"

#include <cmath>

namespace {

// A ParticleSystem filled in by ParticleSystem_OnAdd without an app, with fixed noise settings.
// Sample returns a vector so that whole outputs can be compared exactly with EXPECT_EQ.
struct NoiseSystem {
    ParticleSystem ps{};
    NoiseSystem() {
        ParticleSystem_OnAdd(nullptr, &ps, 0);
        ps.noise_frequency = 0.37f;
        ps.noise_octave_multiplier = 0.5f;
        ps.noise_octave_scale = 2.0f;
    }
    std::vector<float> Sample(float x, float y, float z, float scroll = 0.25f) const {
        const float p[3] = {x, y, z};
        float out[3];
        NoiseSample(out, &ps, p, scroll);
        return {out[0], out[1], out[2]};
    }
};

TEST(ParticleNoise, OctavesQualitiesAndZeroCases) {
    NoiseSystem n;
    n.ps.noise_quality = 2;
    n.ps.noise_octaves = 2;
    n.ps.noise_octave_multiplier = -1.0f;
    // Two octaves with a multiplier of -1 have amplitudes 1 and -1, which sum to 0. The result is
    // a zero vector.
    EXPECT_EQ(n.Sample(1.3f, 2.1f, 0.7f), std::vector<float>({0, 0, 0})) << "an amplitude sum of 0";

    n.ps.noise_octave_multiplier = 0.5f;
    for (int32_t octaves : {0, -3}) {
        n.ps.noise_octaves = octaves;
        const auto low = n.Sample(1.3f, 2.1f, 0.7f);
        n.ps.noise_octaves = 1;
        EXPECT_EQ(low, n.Sample(1.3f, 2.1f, 0.7f)) << octaves << " octaves act as one";
    }
    // Octave counts are clamped: 0 and negatives behave as 1, and 9 behaves as 4.
    n.ps.noise_octaves = 9;
    const auto many = n.Sample(1.3f, 2.1f, 0.7f);
    n.ps.noise_octaves = 4;
    EXPECT_EQ(many, n.Sample(1.3f, 2.1f, 0.7f)) << "at most four octaves";

    // Quality 0 is 1D and reads only x, quality 1 is 2D and also reads y, and quality 2 is 3D and
    // reads all three.
    n.ps.noise_quality = 0;
    EXPECT_EQ(n.Sample(1.3f, 2.1f, 0.7f), n.Sample(1.3f, -8.0f, 40.0f)) << "1D ignores y and z";
    n.ps.noise_quality = 1;
    EXPECT_EQ(n.Sample(1.3f, 2.1f, 0.7f), n.Sample(1.3f, 2.1f, 40.0f)) << "2D ignores z";
    EXPECT_NE(n.Sample(1.3f, 2.1f, 0.7f), n.Sample(1.3f, 2.6f, 0.7f));

    n.ps.noise_quality = 2;
    n.ps.noise_octaves = 1;
    // At frequency 1 with no scroll, an all-integer point gives exactly 0 on channel x, while
    // channels y and z still vary.
    n.ps.noise_frequency = 1.0f;
    const auto lattice = n.Sample(3.0f, 5.0f, 7.0f, 0.0f);
    EXPECT_EQ(lattice[0], 0.0f) << "every coordinate of channel x on the lattice";
    EXPECT_NE(lattice[1], 0.0f);
    EXPECT_NE(lattice[2], 0.0f);
}

TEST(ParticleNoise, StaysInRangeForAnyPosition) {
    NoiseSystem n;
    for (int32_t quality : {0, 1, 2}) {
        n.ps.noise_quality = quality;
        n.ps.noise_octaves = 4;
        // Infinite and NaN inputs are included. A NaN output would fail both EXPECT_GE and
        // EXPECT_LE, so every result must also be a number.
        for (float v : {0.0f, -0.5f, 123.456f, -9876.5f, 3e9f, -1e30f, INFINITY, NAN}) {
            for (float c : n.Sample(v, v * 0.5f, -v, v)) {
                EXPECT_GE(c, -1.0f) << v;
                EXPECT_LE(c, 1.0f) << v;
            }
        }
    }
}

TEST(ParticleNoise, ChangesAsTheFieldScrolls) {
    NoiseSystem n;
    n.ps.noise_quality = 2;
    EXPECT_NE(n.Sample(0.2f, 0.4f, 0.0f, 0.0f), n.Sample(0.2f, 0.4f, 0.0f, 0.6f));
}

// Runs a quiet system that responds to external forces against force-field entities in the world.
class ForceFieldTest : public InteractTest {
protected:
    Entity System() {
        const Entity e = Quiet();
        PS(e)->external_enabled = 1;
        return e;
    }
    // Particles go in only after a first Frame, so the Frame of dt that follows is the single step
    // being measured.
    std::vector<ParticleRecord> Run(Entity e, std::vector<ParticleRecord> placed, float dt = 0.1f) {
        Frame();
        Place(e, placed);
        Frame(dt);
        return Particles(e);
    }
};

TEST_F(ForceFieldTest, DefaultsOfTheComponent) {
    ParticleSystemForceField* f = Field(0, 0);
    EXPECT_EQ(f->shape, 0);
    EXPECT_EQ(f->start_range, 0.0f);
    EXPECT_EQ(f->end_range, 1.0f);
    EXPECT_EQ(f->length, 1.0f);
    EXPECT_EQ(f->gravity.max, 0.0f);
    EXPECT_EQ(f->multiply_drag_by_size, 1);
    EXPECT_EQ(f->multiply_drag_by_velocity, 1);
    // The component must be registered under its name with the struct's exact size.
    EXPECT_EQ(Type_Find(&app, "ParticleSystemForceField"), KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD);
    EXPECT_EQ(Type_Get(&app, KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD)->size, sizeof(ParticleSystemForceField));
}

// Gravity 10 for 0.1 s changes the speed by exactly 1 at any distance inside the range. The focus
// sets the target radius as a fraction of end_range: 0.5 × 2 = 1. Particles outside that radius
// are pulled in, and particles inside it are pushed out.
TEST_F(ForceFieldTest, GravityPullsTowardsItsFocus) {
    struct Case {
        float focus, x, vx;
    } cases[] = {
        {0.0f, 1.0f, -1.0f},  {0.0f, -1.5f, 1.0f},  // to the centre
        {1.0f, 1.0f, 1.0f},   {1.0f, -0.5f, -1.0f}, // out to the surface
        {0.5f, 0.5f, 1.0f},   {0.5f, 1.5f, -1.0f},  // half way: out from inside, in from outside
        {0.5f, 1.0f, 0.0f},                         // on the focus
        {0.0f, 2.5f, 0.0f},                         // beyond the end range
        {-3.0f, 1.0f, -1.0f}, {7.0f, 1.0f, 1.0f},   // clamped to [0, 1]
    };
    for (const Case& c : cases) {
        ParticleSystemForceField* f = Field(0, 0);
        f->end_range = 2.0f;
        f->gravity = MinMaxCurve_Constant(10.0f);
        f->gravity_focus = c.focus;
        const Entity e = System();
        const auto p = Run(e, {Particle(c.x, 0, 0, 0)});
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NEAR(p[0].velocity[0], c.vx, 1e-4f) << c.focus << " at " << c.x;
        EXPECT_NEAR(p[0].velocity[1], 0.0f, 1e-5f);
        World_Clear(&app);
    }
}

TEST_F(ForceFieldTest, FullAttractionSetsTheTangentialSpeedInOneStep) {
    for (float attraction : {1.0f, 0.0f, -1.0f}) {
        Entity field;
        ParticleSystemForceField* f = Field(0, 0, &field);
        f->end_range = 5.0f;
        f->rotation_speed = MinMaxCurve_Constant(4.0f);
        f->rotation_attraction = MinMaxCurve_Constant(attraction);
        // the rotation axis (local y) turned onto the world z: a swirl in the plane
        static_cast<Transform*>(Component_Get(&app, field, KST_TYPE_TRANSFORM))->rotation[0] = 90.0f;
        const Entity e = System();
        const auto p = Run(e, {Particle(2, 0, 1, 0)});
        ASSERT_EQ(p.size(), 1u);
        const float tangential = p[0].velocity[1];
        if (attraction > 0.0f) {
            EXPECT_NEAR(fabsf(tangential), 4.0f, 1e-4f);
            EXPECT_NEAR(p[0].velocity[0], 1.0f, 1e-4f) << "the radial part is kept";
        } else {
            EXPECT_EQ(tangential, 0.0f) << "no attraction, no rotation";
        }
        World_Clear(&app);
    }
}

TEST_F(ForceFieldTest, VolumesDecideWhoIsInside) {
    struct Case {
        int shape;
        float x, y;
        bool inside;
    } cases[] = {
        {FORCE_FIELD_SPHERE, 1.0f, 0.0f, true},       {FORCE_FIELD_SPHERE, 0.8f, 0.8f, false},
        {FORCE_FIELD_HEMISPHERE, 0.0f, 0.5f, true},   {FORCE_FIELD_HEMISPHERE, 0.0f, -0.5f, false},
        {FORCE_FIELD_CYLINDER, 0.5f, 0.4f, true},     {FORCE_FIELD_CYLINDER, 0.5f, 0.6f, false},
        {FORCE_FIELD_BOX, 0.9f, 0.9f, true},          {FORCE_FIELD_BOX, 1.1f, 0.0f, false},
        {FORCE_FIELD_SPHERE, 0.1f, 0.0f, false},      // inside the start range
    };
    for (const Case& c : cases) {
        ParticleSystemForceField* f = Field(0, 0);
        f->shape = c.shape;
        f->start_range = 0.2f;
        f->direction_x = MinMaxCurve_Constant(10.0f);
        const Entity e = System();
        const auto p = Run(e, {Particle(c.x, c.y, 0, 0)});
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].velocity[0] != 0.0f, c.inside) << c.shape << " " << c.x << "," << c.y;
        World_Clear(&app);
    }
}

TEST_F(ForceFieldTest, AParticleOutsideEveryFieldIsUntouched) {
    ParticleSystemForceField* f = Field(0, 0);
    f->drag = MinMaxCurve_Constant(3.0f);
    f->gravity = MinMaxCurve_Constant(-5.0f);
    const Entity e = System();
    PS(e)->external_multiplier = MinMaxCurve_Constant(7.0f);
    // The particle at (5, 5) lies beyond the default end range of 1. It must keep its velocity bit
    // for bit, even with drag, gravity and a multiplier of 7 in play.
    const auto p = Run(e, {Particle(0.5f, 0, 0.3f, 0.7f, 1.0f), Particle(5, 5, 0.3f, 0.7f, 1.0f)});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NE(p[0].velocity[0], 0.3f);
    EXPECT_EQ(p[1].velocity[0], 0.3f);
    EXPECT_EQ(p[1].velocity[1], 0.7f);
}

TEST_F(ForceFieldTest, TheFilterListsTheFieldsThatAct) {
    Entity named;
    Field(0, 0, &named)->direction_x = MinMaxCurve_Constant(10.0f);
    Field(0, 0)->direction_y = MinMaxCurve_Constant(10.0f);
    struct Case {
        int filter, count;
        float vx, vy;
    } cases[] = {{0, 0, 1.0f, 1.0f}, {1, 1, 1.0f, 0.0f}, {1, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        const Entity e = System();
        PS(e)->external_filter = c.filter;
        PS(e)->external_count = c.count;
        PS(e)->external_list[0] = named;
        const auto p = Run(e, {Particle(0.5f, 0, 0, 0)});
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NEAR(p[0].velocity[0], c.vx, 1e-5f);
        EXPECT_NEAR(p[0].velocity[1], c.vy, 1e-5f);
        // Only the system is destroyed. Both fields stay for every case.
        Entity_Destroy(&app, e);
    }
}

TEST_F(ForceFieldTest, DragOfOverlappingFieldsCompounds) {
    for (int fields = 1; fields <= 2; fields++) {
        for (int k = 0; k < fields; k++) {
            ParticleSystemForceField* f = Field(0, 0);
            f->drag = MinMaxCurve_Constant(1.0f);
            f->multiply_drag_by_size = 0;
            f->multiply_drag_by_velocity = 0;
        }
        const Entity e = System();
        const auto p = Run(e, {Particle(0.5f, 0, 2, 0)}, 0.5f);
        ASSERT_EQ(p.size(), 1u);
        // Drag 1 over 0.5 s multiplies the speed by e^-0.5, and two overlapping fields apply it
        // twice: 2 × e^-1 ≈ 0.736.
        EXPECT_NEAR(p[0].velocity[0], 2.0f * powf(expf(-0.5f), float(fields)), 1e-5f) << fields;
        World_Clear(&app);
    }
}

TEST_F(ForceFieldTest, BadScalesAndRangesStayFinite) {
    struct Case {
        float scale, start, end, length;
    } cases[] = {{0.0f, 0.0f, 1.0f, 1.0f}, {-2.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 3.0f, 1.0f, -1.0f},
                 {1.0f, -1.0f, -1.0f, 0.0f}, {1e-9f, 0.0f, 1e30f, 1e30f}};
    for (const Case& c : cases) {
        for (int shape = 0; shape < 5; shape++) {
            Entity field;
            ParticleSystemForceField* f = Field(0, 0, &field);
            f->shape = shape;
            f->start_range = c.start;
            f->end_range = c.end;
            f->length = c.length;
            f->gravity = MinMaxCurve_Constant(3.0f);
            f->rotation_speed = MinMaxCurve_Constant(2.0f);
            f->rotation_attraction = MinMaxCurve_Constant(0.5f);
            f->drag = MinMaxCurve_Constant(1.0f);
            f->rotation_randomness[0] = 0.3f;
            Transform* t = static_cast<Transform*>(Component_Get(&app, field, KST_TYPE_TRANSFORM));
            for (float& s : t->scale) s = c.scale;
            const Entity e = System();
            // The second particle rests at the field centre with zero velocity, so the direction
            // to the centre has zero length.
            for (const ParticleRecord& r : Run(e, {Particle(0.2f, 0.1f, 1, 1, 0.5f), Particle(0, 0, 0, 0)}))
                for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(r.velocity[k])) << c.scale << " " << shape;
            World_Clear(&app);
        }
    }
}

}  // namespace
