// Spawning: a table of seeded spawns per emission shape, the arc modes and
// spreads, direction shaping and the ring's full-system rule.
#include "particle_fixture.h"

#include <cmath>
#include <functional>

#include "assets/asset_database.h"
#include "render/components/render_components.h"
#include "sprites/physics_shape/physics_shape.h"
#include "tests/assets/asset_test_support.h"

namespace {

// Absolute tolerance shared by the shape checks. Cases that expect an exact zero or an exact
// outline vertex compare with EXPECT_EQ instead.
const float kEps = 1e-4f;

// Length in the xy plane, ignoring z. The cone checks use it as the sideways part of a velocity
// and as the distance from the cone's axis.
float Len2(const float* v) { return std::hypot(v[0], v[1]); }
// Full 3D length, used where a spawn must lie on a sphere, inside it, or exactly at the origin.
float Len3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// Angle of the position in degrees, 0 to 360.
float AngleOf(const float* p) {
    // 57.29578 converts radians to degrees, so the value runs from -180 to 180 before wrapping.
    float a = std::atan2(p[1], p[0]) * 57.29578f;
    // Negative angles wrap by 360 so the burst checks can compare against 90 * i; -90 becomes 270.
    // The -0.01 threshold keeps a rounding error just below 0 at about 0 instead of about 360.
    return a < -0.01f ? a + 360.0f : a;
}

// One row of the shape table. The name labels failures, the setter runs on a fresh system before
// Start, the count is the batch size passed to every spawn, and the check runs on each spawned
// particle.
struct ShapeCase {
    const char* name;
    std::function<void(ParticleSystem&)> set;
    int32_t count;  // particles in the batch
    // Checks particle i of the batch (position and velocity in the record's frame).
    std::function<void(int32_t i, const float* p, const float* v, const char* name)> check;
};

// A unit square outline for the sprite shapes.
const ConvexPiece kSquare = {4, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 0};

// Each case builds its own system with a constant start speed of 5, so every expected velocity
// component below is 5, -5 or 0.
TEST(ParticleSpawn, ShapesPlaceAndAimParticles) {
    const ShapeCase cases[] = {
        {"circle rim at thickness 0",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_CIRCLE, ps.radius = 2, ps.radius_thickness = 0; }, 16,
         [](int32_t, const float* p, const float* v, const char* n) {
             // With thickness 0 every particle sits exactly on the rim of radius 2 and in the z =
             // 0 plane.
             EXPECT_NEAR(Len2(p), 2.0f, kEps) << n;
             EXPECT_EQ(p[2], 0.0f) << n;
             // The 2D cross product of velocity and position is zero only when they are parallel,
             // so this checks that the velocity points along the radius.
             EXPECT_NEAR(v[0] * p[1] - v[1] * p[0], 0.0f, kEps) << n << ": radial direction";
         }},
        {"sphere rim at thickness 0",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_SPHERE, ps.radius = 1.5f, ps.radius_thickness = 0; },
         16, [](int32_t, const float* p, const float*, const char* n) { EXPECT_NEAR(Len3(p), 1.5f, kEps) << n; }},
        {"sphere fill stays inside",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_SPHERE, ps.radius = 1.5f; }, 32,
         [](int32_t, const float* p, const float*, const char* n) { EXPECT_LE(Len3(p), 1.5f + kEps) << n; }},
        {"hemisphere points up z",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_HEMISPHERE; }, 32,
         [](int32_t, const float* p, const float* v, const char* n) {
             // Both the position and the velocity must stay on the non-negative z side.
             EXPECT_GE(p[2], 0.0f) << n;
             EXPECT_GE(v[2], 0.0f) << n;
         }},
        {"negative radius acts as 0",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_CIRCLE, ps.radius = -3; }, 4,
         [](int32_t, const float* p, const float*, const char* n) { EXPECT_EQ(Len3(p), 0.0f) << n; }},
        {"cone angle 0 emits along +z",
         [](ParticleSystem& ps) { ps.angle = 0, ps.radius_thickness = 0; }, 8,
         [](int32_t, const float* p, const float* v, const char* n) {
             // Angle 0 and thickness 0 put particles on the rim at distance 1 from the axis, with
             // all of the speed 5 along +z and none sideways.
             EXPECT_NEAR(Len2(p), 1.0f, kEps) << n;
             EXPECT_NEAR(v[2], 5.0f, kEps) << n;
             EXPECT_NEAR(Len2(v), 0.0f, kEps) << n;
         }},
        {"cone angle above 90 acts as 90",
         [](ParticleSystem& ps) { ps.angle = 120, ps.radius_thickness = 0; }, 8,
         [](int32_t, const float*, const float* v, const char* n) {
             // An angle of 120 is clamped to 90, which turns the full speed of 5 into the xy plane
             // with nothing left along z.
             EXPECT_NEAR(v[2], 0.0f, kEps) << n;
             EXPECT_NEAR(Len2(v), 5.0f, kEps) << n;
         }},
        {"cone tilt follows the radius",
         [](ParticleSystem& ps) { ps.angle = 40; }, 32,
         [](int32_t, const float* p, const float* v, const char* n) {
             // Tilt of the velocity away from +z, in degrees.
             const float tilt = std::atan2(Len2(v), v[2]) * 57.29578f;
             // The expected tilt scales with the distance from the axis. With angle 40, a particle
             // at 0.5 leans 20 degrees and one on the rim at 1 leans 40.
             EXPECT_NEAR(tilt, 40.0f * Len2(p), 1e-2f) << n;
         }},
        {"cone volume moves along the direction",
         [](ParticleSystem& ps) { ps.angle = 0, ps.cone_emit_from = 1, ps.length = 3; }, 16,
         [](int32_t, const float* p, const float*, const char* n) {
             // Emitting from the volume spreads particles along the direction between the base at
             // z 0 and the length 3.
             EXPECT_GE(p[2], 0.0f) << n;
             EXPECT_LE(p[2], 3.0f) << n;
         }},
        {"circle burst spread: n distinct even angles",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_CIRCLE, ps.arc_mode = 3, ps.radius_thickness = 0; }, 4,
         [](int32_t i, const float* p, const float*, const char* n) { EXPECT_NEAR(AngleOf(p), 90.0f * i, 1e-3f) << n; }},
        {"half arc burst spread",
         [](ParticleSystem& ps) {
             // Arc 180 with 3 particles gives 0, 60 and 120 degrees. The step is arc / count, so
             // the far end at 180 is never used.
             ps.shape_type = PARTICLE_SHAPE_CIRCLE, ps.arc = 180, ps.arc_mode = 3, ps.radius_thickness = 0;
         },
         3, [](int32_t i, const float* p, const float*, const char* n) { EXPECT_NEAR(AngleOf(p), 60.0f * i, 1e-3f) << n; }},
        {"arc spread snaps to quarters",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_CIRCLE, ps.arc_spread = 0.25f; }, 32,
         [](int32_t, const float* p, const float*, const char* n) {
             // A spread of 0.25 of a turn snaps angles to multiples of 90 degrees. The check
             // measures how far the angle lies from the nearest multiple.
             const float a = AngleOf(p);
             EXPECT_NEAR(a - 90.0f * std::round(a / 90.0f), 0.0f, 1e-2f) << n;
         }},
        {"edge burst spread end to end",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_EDGE, ps.radius = 2, ps.arc_mode = 3; }, 5,
         [](int32_t i, const float* p, const float* v, const char* n) {
             // An edge of radius 2 spans -2 to 2. Five burst particles use a step of 4 / (5 - 1) =
             // 1 and land at -2, -1, 0, 1 and 2, so both ends are used, unlike the circle. The
             // velocity points along +y.
             EXPECT_NEAR(p[0], -2.0f + float(i), kEps) << n;
             EXPECT_NEAR(v[1], 5.0f, kEps) << n;
         }},
        {"a single edge particle in burst spread sits in the middle",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_EDGE, ps.radius = 2, ps.arc_mode = 3; }, 1,
         [](int32_t, const float* p, const float*, const char* n) { EXPECT_EQ(p[0], 0.0f) << n; }},
        {"donut stays within its tube",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_DONUT, ps.radius = 2, ps.donut_radius = 0.5f; }, 32,
         [](int32_t, const float* p, const float*, const char* n) {
             // The in-plane distance from the ring of radius 2, combined with z, gives the
             // distance from the tube's centre line. It must not exceed the donut radius of 0.5.
             const float ring = Len2(p) - 2.0f;
             EXPECT_LE(std::sqrt(ring * ring + p[2] * p[2]), 0.5f + kEps) << n;
         }},
        {"box shell lies on a face",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_BOX, ps.box_emit_from = 1; }, 32,
         [](int32_t, const float* p, const float*, const char* n) {
             // The default box is a unit box, so a coordinate on a face has magnitude 0.5. This
             // counts how many axes sit on a face.
             int on_face = 0;
             for (int k = 0; k < 3; k++) on_face += std::fabs(std::fabs(p[k]) - 0.5f) < kEps;
             EXPECT_GE(on_face, 1) << n;
         }},
        {"box edge lies on two faces",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_BOX, ps.box_emit_from = 2; }, 32,
         [](int32_t, const float* p, const float*, const char* n) {
             // A point on a box edge lies on two faces at once, so at least two axes must sit at
             // 0.5.
             int on_face = 0;
             for (int k = 0; k < 3; k++) on_face += std::fabs(std::fabs(p[k]) - 0.5f) < kEps;
             EXPECT_GE(on_face, 2) << n;
         }},
        {"rectangle in the xy plane",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_RECTANGLE; }, 16,
         [](int32_t, const float* p, const float* v, const char* n) {
             // The rectangle stays within half a unit in x, lies flat at z 0 and emits along +z.
             EXPECT_LE(std::fabs(p[0]), 0.5f) << n;
             EXPECT_EQ(p[2], 0.0f) << n;
             EXPECT_NEAR(v[2], 5.0f, kEps) << n;
         }},
        {"unknown shape type is a point",
         [](ParticleSystem& ps) { ps.shape_type = 42; }, 2,
         [](int32_t, const float* p, const float* v, const char* n) {
             // A shape type with no known value spawns at the origin and keeps the default +z
             // direction.
             EXPECT_EQ(Len3(p), 0.0f) << n;
             EXPECT_NEAR(v[2], 5.0f, kEps) << n;
         }},
        {"shape off ignores the shaping fields",
         [](ParticleSystem& ps) { ps.shape_enabled = 0, ps.randomize_direction = 1, ps.randomize_position = 3; }, 4,
         [](int32_t, const float* p, const float* v, const char* n) {
             // With the shape disabled, the randomizing fields have no effect: the particle sits
             // at the origin and moves along +z.
             EXPECT_EQ(Len3(p), 0.0f) << n;
             EXPECT_NEAR(v[2], 5.0f, kEps) << n;
         }},
        {"zero shape scale falls back to +z",
         [](ParticleSystem& ps) {
             // A zero scale collapses every position to the origin. The direction then falls back
             // to +z rather than becoming a zero vector.
             ps.shape_type = PARTICLE_SHAPE_CIRCLE;
             ps.shape_scale[0] = ps.shape_scale[1] = ps.shape_scale[2] = 0;
         },
         4,
         [](int32_t, const float* p, const float* v, const char* n) {
             EXPECT_EQ(Len3(p), 0.0f) << n;
             EXPECT_NEAR(v[2], 5.0f, kEps) << n;
         }},
        {"shape rotation turns the circle into the xz plane",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_CIRCLE, ps.shape_rotation[0] = 90, ps.radius_thickness = 0; },
         8, [](int32_t, const float* p, const float*, const char* n) { EXPECT_NEAR(p[1], 0.0f, kEps) << n; }},
        {"spherize points away from the centre",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_RECTANGLE, ps.spherize_direction = 1; }, 8,
         [](int32_t, const float* p, const float* v, const char* n) {
             // Spherize on the flat rectangle aims each particle straight out from the centre in
             // the xy plane, with no z part.
             EXPECT_NEAR(v[0] * p[1] - v[1] * p[0], 0.0f, kEps) << n;
             EXPECT_NEAR(v[2], 0.0f, kEps) << n;
         }},
        {"sprite outline vertices",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_SPRITE, ps.mesh_emit_from = 0; }, 16,
         [](int32_t, const float* p, const float* v, const char* n) {
             // Vertex mode on the square outline gives exact corners, with x and y each 0 or 2.
             // Sprite shapes emit along -z.
             EXPECT_TRUE((p[0] == 0 || p[0] == 2) && (p[1] == 0 || p[1] == 2)) << n;
             EXPECT_NEAR(v[2], -5.0f, kEps) << n;
         }},
        {"sprite outline edges",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_SPRITE, ps.mesh_emit_from = 1; }, 16,
         [](int32_t, const float* p, const float*, const char* n) {
             // Edge mode needs at least one coordinate on the square's border.
             const bool on_edge = std::fabs(p[0]) < kEps || std::fabs(p[0] - 2) < kEps || std::fabs(p[1]) < kEps ||
                                  std::fabs(p[1] - 2) < kEps;
             EXPECT_TRUE(on_edge) << n << " " << p[0] << "," << p[1];
         }},
        {"sprite outline area",
         [](ParticleSystem& ps) { ps.shape_type = PARTICLE_SHAPE_SPRITE_RENDERER, ps.mesh_emit_from = 2; }, 16,
         [](int32_t, const float* p, const float*, const char* n) {
             // Area mode keeps the particle inside the 2 by 2 square and at z 0.
             EXPECT_TRUE(p[0] >= 0 && p[0] <= 2 && p[1] >= 0 && p[1] <= 2 && p[2] == 0) << n;
         }},
    };
    // Each case uses a new BareSystem, so one case's settings never reach the next.
    for (const ShapeCase& c : cases) {
        BareSystem bare;
        // The speed is set before the case's setter, so a case may still override it.
        bare.ps.start_speed = MinMaxCurve_Constant(5.0f);
        c.set(bare.ps);
        bare.Start();
        // After Start, every case gets the one-piece square outline. The sprite cases read it, so
        // they need no sprite asset.
        bare.sim->shape_points = &kSquare;
        bare.sim->shape_point_count = 1;
        for (int32_t i = 0; i < c.count; i++) {
            // The spawn receives its index within the batch and the batch size. Burst spreads
            // space particles by that index over the count.
            const int32_t slot = bare.SpawnOne(i, c.count);
            c.check(i, bare.sim->position[slot], bare.sim->velocity[slot], c.name);
        }
        // Each spawn takes a new slot, so the live count ends equal to the batch size.
        EXPECT_EQ(bare.sim->count, c.count) << c.name;
    }
}

// A sprite shape that has no outline points falls back to spawning at the origin.
TEST(ParticleSpawn, SpriteShapeWithoutOutlineSpawnsAtTheOrigin) {
    BareSystem bare;
    bare.ps.shape_type = PARTICLE_SHAPE_SPRITE;
    bare.Start();
    const int32_t slot = bare.SpawnOne();
    EXPECT_EQ(Len3(bare.sim->position[slot]), 0.0f);
}

TEST(ParticleSpawn, StartValuesFollowTheirFields) {
    BareSystem bare;
    bare.ps.start_lifetime = MinMaxCurve_Constant(0.0f);
    bare.ps.flip_rotation = 1.0f;
    bare.ps.start_rotation = MinMaxCurve_Constant(30.0f);
    bare.ps.start_size_3d = 1;
    bare.ps.start_size_y = MinMaxCurve_Constant(2.0f);
    bare.ps.start_color = MinMaxGradient_Color(1.0f, 0.5f, 0.25f, 1.0f);
    bare.Start();
    // The emitter scale is set on the sim after Start, and the spawn reads it from there.
    for (int k = 0; k < 3; k++) bare.sim->emitter_scale[k] = 2.0f;
    const int32_t slot = bare.SpawnOne();
    // A start lifetime of 0 is raised to 1e-4 seconds.
    EXPECT_EQ(bare.sim->lifetime[slot], 1e-4f) << "lifetime 0 still gives 1e-4 s";
    // A flip chance of 1 negates the start rotation about z, so 30 becomes -30.
    EXPECT_EQ(bare.sim->rotation[slot][2], -30.0f) << "flip 1 always flips";
    // The default x size of 1 and the y size of 2 are each doubled by the emitter scale of 2.
    EXPECT_EQ(bare.sim->birth_size[slot][0], 2.0f) << "sizes follow the emitter scale";
    EXPECT_EQ(bare.sim->birth_size[slot][1], 4.0f);
    EXPECT_EQ(bare.sim->birth_color[slot][2], 0.25f);
    // Spawned seeds have their lowest bit set.
    EXPECT_EQ(bare.sim->seed[slot] & 1u, 1u);
    // At birth the total velocity equals the velocity, so no other velocity part has been added
    // yet.
    EXPECT_EQ(bare.sim->total_velocity[slot][2], bare.sim->velocity[slot][2]);
    // Shape scaling leaves sizes and speeds alone.
    bare.ps.scaling_mode = 2;
    bare.ps.flip_rotation = 0.0f;
    const int32_t shaped = bare.SpawnOne();
    EXPECT_EQ(bare.sim->birth_size[shaped][0], 1.0f);
    EXPECT_EQ(bare.sim->rotation[shaped][2], 30.0f) << "flip 0 never flips";
}

TEST(ParticleSpawn, AFullRingRefusesOrReplaces) {
    BareSystem bare;
    // A ring of three slots is filled by the first three spawns.
    bare.ps.max_particles = 3;
    bare.Start();
    for (int i = 0; i < 3; i++) bare.SpawnOne();
    // The random state is recorded so the next check can show that the refused spawn consumed
    // nothing.
    const uint32_t state = bare.sim->random_state;
    // With the default ring mode a fourth spawn is refused: the count stays 3 and the head stays
    // at 0.
    bare.SpawnOne();
    EXPECT_EQ(bare.sim->count, 3);
    EXPECT_EQ(bare.sim->head, 0);
    EXPECT_EQ(bare.sim->random_state, state) << "a refused spawn draws nothing";
    // In ring mode 1 a spawn into the full ring replaces the oldest particle in slot 0. The count
    // stays 3 and the head moves to 1.
    bare.ps.ring_buffer_mode = 1;
    const uint32_t oldest_seed = bare.sim->seed[0];
    bare.SpawnOne();
    EXPECT_EQ(bare.sim->count, 3);
    EXPECT_EQ(bare.sim->head, 1);
    EXPECT_NE(bare.sim->seed[0], oldest_seed) << "the oldest slot is reused";
}

TEST(ParticleSpawn, PreAgeingMovesUnderGravity) {
    BareSystem bare;
    bare.ps.shape_enabled = 0;
    bare.ps.gravity_modifier = MinMaxCurve_Constant(1.0f);
    bare.Start();
    // Gravity is set directly on the sim, scaled by the modifier of 1.
    bare.sim->gravity[1] = -10.0f;
    const float offset[3] = {1.0f, 0.0f, 0.0f};
    // The 0.5 passed here comes back as the particle's age, so it starts half a second old.
    Spawn(&bare.ps, bare.sim, 0, 1, offset, 0.5f, 0.0f);
    EXPECT_EQ(bare.sim->age[0], 0.5f);
    // The expected values trace as follows. Gravity -10 for 0.5 s gives a y velocity of -5 and a y
    // position of 0.5 * -10 * 0.25 = -1.25. The offset keeps x at 1. With the shape off, z
    // advances 2.5, which matches a speed of 5 along +z.
    EXPECT_FLOAT_EQ(bare.sim->position[0][0], 1.0f);
    EXPECT_FLOAT_EQ(bare.sim->position[0][1], -1.25f);
    EXPECT_FLOAT_EQ(bare.sim->position[0][2], 2.5f);
    EXPECT_FLOAT_EQ(bare.sim->velocity[0][1], -5.0f);
}

}  // namespace

namespace {

// A 40 by 20 solid image becomes a sprite with a physics outline. Both sprite shape types must
// then spawn inside the bounds of that outline's first piece.
TEST(ParticleSpawn, SpriteShapesEmitFromTheSpritesPhysicsOutline) {
    asset_test::AssetFixture project("kst_particle_sprite");
    App& app = project.app;
    ASSERT_EQ(World_Init(&app), 1);
    asset_test::WriteFile(project.Full("Assets/Kare.png"), asset_test::SolidPng(40, 20, 255, 255, 255, 255));
    const uint32_t sprite = Sprite_Load(&app, "Assets/Kare.png");
    ASSERT_NE(sprite, 0u);
    const ConvexPiece* pieces = nullptr;
    ASSERT_GT(Sprite_GetPhysicsShape(&app, sprite, &pieces), 0);
    // These start values are beyond any outline point, so the first vertex replaces them on each
    // axis.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int k = 0; k < pieces[0].count; k++)
        for (int c = 0; c < 2; c++) lo[c] = std::fmin(lo[c], pieces[0].points[k][c]), hi[c] = std::fmax(hi[c], pieces[0].points[k][c]);

    // The plain sprite shape names the sprite through shape_sprite. The renderer variant gets 0
    // there, so its outline has to come from the SpriteRenderer on the same entity.
    for (int32_t type : {PARTICLE_SHAPE_SPRITE, PARTICLE_SHAPE_SPRITE_RENDERER}) {
        const Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
        ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM));
        // Automatic seeding is off, so the seed is fixed.
        ps->auto_random_seed = 0;
        ps->shape_type = type;
        ps->shape_sprite = type == PARTICLE_SHAPE_SPRITE ? sprite : 0;
        ps->mesh_emit_from = 2;
        // A speed of 0 keeps the particles where they spawned until they are read back.
        ps->start_speed = MinMaxCurve_Constant(0.0f);
        ParticleSystem_Emit(&app, e, 32);
        // A non-zero outline point count shows the system found the sprite's physics shape.
        EXPECT_GT(SimOf(&app, e, 0)->shape_point_count, 0) << type;
        std::vector<ParticleRecord> out(32);
        ASSERT_EQ(ParticleSystem_GetParticles(&app, e, out.data(), 32), 32);
        float spread = 0.0f;
        for (const ParticleRecord& r : out) {
            EXPECT_TRUE(r.position[0] >= lo[0] - kEps && r.position[0] <= hi[0] + kEps) << type;
            EXPECT_TRUE(r.position[1] >= lo[1] - kEps && r.position[1] <= hi[1] + kEps) << type;
            // The largest x magnitude must be above 0. This rules out every particle falling back
            // to the origin.
            spread = std::fmax(spread, std::fabs(r.position[0]));
        }
        EXPECT_GT(spread, 0.0f) << type << ": spread over the area";
    }
    // The world and 2D physics are shut down after the entities are cleared.
    World_Clear(&app);
    World_Shutdown(&app);
    Physics2D_Shutdown(&app);
}

}  // namespace
