// Particle quad geometry: orientation, stretching, size limits, mirroring,
// pivots and sheet rectangles of the rows the quad job writes.
#include <cmath>

#include "tests/particles/render_fixture.h"

namespace {

void ExpectVec(const float got[3], float x, float y, float z, const char* what) {
    EXPECT_NEAR(got[0], x, 1e-5f) << what;
    EXPECT_NEAR(got[1], y, 1e-5f) << what;
    EXPECT_NEAR(got[2], z, 1e-5f) << what;
}

// With the roll allowed, edge 1 is the camera right times the width 2, giving (0.6, 0.8) x 2 =
// (1.2, 1.6), and edge 2 is the camera up times the height 3, giving (-0.8, 0.6) x 3 = (-2.4,
// 1.8).
TEST(ParticleQuads, ViewAlignedWithRollUsesTheCameraRightAndUp) {
    QuadRig rig;
    // a rolled camera: right (0.6, 0.8, 0), up (-0.8, 0.6, 0)
    rig.job.R[0] = 0.6f, rig.job.R[1] = 0.8f;
    rig.job.U[0] = -0.8f, rig.job.U[1] = 0.6f, rig.job.U[2] = 0.0f;
    // Particle at (1, 2) with width 2 and height 3; the job's pivot of 0.5 puts the quad's centre
    // on it, so the origin is (1, 2) minus half of each edge.
    rig.Add(1.0f, 2.0f, 2.0f, 3.0f);
    rig.Run();
    float e1[3], e2[3], origin[3];
    // Column 0 holds edge 1, column 1 edge 2, column 3 the origin; the Alignments test reads
    // column 2 as the quad normal.
    QuadRig::Edge(rig.sim->quads[0], 0, e1);
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    QuadRig::Edge(rig.sim->quads[0], 3, origin);
    ExpectVec(e1, 1.2f, 1.6f, 0.0f, "edge 1 = right x width");
    ExpectVec(e2, -2.4f, 1.8f, 0.0f, "edge 2 = up x height");
    // the sprite's pivot (the centre) lands on the particle
    ExpectVec(origin, 1.0f - 0.5f * (1.2f - 2.4f), 2.0f - 0.5f * (1.6f + 1.8f), 0.0f, "origin");
}

// A +90 degree z rotation carries the right edge (1, 0, 0) to (0, -1, 0), which is a clockwise
// turn on a screen whose y points up.
TEST(ParticleQuads, ZRotationTurnsClockwiseOnScreen) {
    QuadRig rig;
    rig.Add(0.0f, 0.0f, 1.0f, 1.0f, 90.0f);
    // The tiny x rotation is nonzero, so this particle takes the 3D rotation path, but the angle
    // is too small to move the result away from the pure z turn.
    rig.Add(0.0f, 0.0f, 1.0f, 1.0f, 90.0f, 1e-30f);  // the 3D path gives the same turn
    rig.Run();
    for (int k = 0; k < 2; k++) {
        float e1[3];
        QuadRig::Edge(rig.sim->quads[k], 0, e1);
        ExpectVec(e1, 0.0f, -1.0f, 0.0f, "right turns to down");
    }
}

// At rest a stretched quad keeps its width 0.5 across and lies along up with twice its height, 2 x
// 0.75 = 1.5; only the size of e1's x is checked, not its sign.
TEST(ParticleQuads, AStretchedParticleAtRestIsTwiceItsHeightAlongUp) {
    QuadRig rig;
    rig.renderer.render_mode = PARTICLE_RENDER_STRETCHED;
    rig.Add(0.0f, 0.0f, 0.5f, 0.75f);
    rig.Run();
    float e1[3], e2[3];
    QuadRig::Edge(rig.sim->quads[0], 0, e1);
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    ExpectVec(e2, 0.0f, 1.5f, 0.0f, "length 2 x height along up");
    EXPECT_NEAR(std::fabs(e1[0]), 0.5f, 1e-5f);
}

// The stretched length is speed x speed_scale plus twice the height, 4 x 0.5 + 1 x 2 = 4, and it
// points along the velocity (+x).
TEST(ParticleQuads, AStretchedParticleFollowsItsVelocity) {
    QuadRig rig;
    rig.renderer.render_mode = PARTICLE_RENDER_STRETCHED;
    rig.renderer.speed_scale = 0.5f;
    const int32_t i = rig.Add(0.0f, 0.0f, 1.0f, 1.0f);
    rig.sim->velocity[i][0] = 4.0f;
    rig.Run();
    float e2[3];
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    ExpectVec(e2, 4.0f, 0.0f, 0.0f, "along x, 4 x 0.5 + 1 x 2 long");
}

// The camera looks along +y, parallel to world up, so world up cannot be used; edge 2 falls back
// to the camera up (0, 0, -1), and edge 1 = up x forward = (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
TEST(ParticleQuads, ViewAlignedWithoutRollLookingAlongYFallsBackToTheCameraUp) {
    QuadRig rig;
    rig.renderer.allow_roll = 0;
    rig.job.R[0] = 1.0f;
    // QuadRig starts with F = (0, 0, 1), so both components are set to move forward onto +y.
    rig.job.U[1] = 0.0f, rig.job.U[2] = -1.0f;
    rig.job.F[2] = 0.0f, rig.job.F[1] = 1.0f;
    rig.Add(0.0f, 0.0f, 1.0f, 1.0f);
    rig.Run();
    float e1[3], e2[3];
    QuadRig::Edge(rig.sim->quads[0], 0, e1);
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    ExpectVec(e2, 0.0f, 0.0f, -1.0f, "the camera's up");
    ExpectVec(e1, 1.0f, 0.0f, 0.0f, "up x forward");
}

// With the camera rolled so its up is -x, turning roll off keeps edge 2 on world up (0, 1, 0) and
// ignores the camera up.
TEST(ParticleQuads, WithoutRollTheUpAxisStaysTowardWorldUp) {
    QuadRig rig;
    rig.renderer.allow_roll = 0;
    rig.job.R[0] = 0.0f, rig.job.R[1] = 1.0f;  // the camera rolled a quarter turn
    rig.job.U[0] = -1.0f, rig.job.U[1] = 0.0f;
    rig.Add(0.0f, 0.0f, 1.0f, 1.0f);
    rig.Run();
    float e2[3];
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    ExpectVec(e2, 0.0f, 1.0f, 0.0f, "world up");
}

// One orientation case: render mode and alignment, then the expected edge 1, edge 2 and normal
// (column 2) of a unit quad.
struct AlignCase {
    int32_t mode, alignment;
    float e1[3], e2[3], n[3];
};

class Alignments : public ::testing::TestWithParam<AlignCase> {};

TEST_P(Alignments, OrientTheQuad) {
    const AlignCase& c = GetParam();
    QuadRig rig;
    rig.renderer.render_mode = c.mode;
    rig.renderer.render_alignment = c.alignment;
    const int32_t i = rig.Add(0.0f, 0.0f, 1.0f, 1.0f);
    // Every case gets the same x velocity; only the velocity alignment case should show it in its
    // axes.
    rig.sim->velocity[i][0] = 3.0f;  // for velocity alignment
    rig.Run();
    float e1[3], e2[3], n[3];
    QuadRig::Edge(rig.sim->quads[0], 0, e1);
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    QuadRig::Edge(rig.sim->quads[0], 2, n);
    ExpectVec(e1, c.e1[0], c.e1[1], c.e1[2], "e1");
    ExpectVec(e2, c.e2[0], c.e2[1], c.e2[2], "e2");
    ExpectVec(n, c.n[0], c.n[1], c.n[2], "n");
}

// Horizontal lays the quad flat in xz with normal -y; vertical and the world, local and facing
// billboards all give the screen basis with identity frames; velocity alignment turns the normal
// to +x and edge 1 to -z; unknown mode 9 keeps the default basis.
INSTANTIATE_TEST_SUITE_P(
    Quads, Alignments,
    ::testing::Values(AlignCase{PARTICLE_RENDER_HORIZONTAL, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                      AlignCase{PARTICLE_RENDER_VERTICAL, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      AlignCase{PARTICLE_RENDER_BILLBOARD, PARTICLE_ALIGN_WORLD, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      AlignCase{PARTICLE_RENDER_BILLBOARD, PARTICLE_ALIGN_LOCAL, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      AlignCase{PARTICLE_RENDER_BILLBOARD, PARTICLE_ALIGN_FACING, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      AlignCase{PARTICLE_RENDER_BILLBOARD, PARTICLE_ALIGN_VELOCITY, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
                      AlignCase{9, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));

// Limits are fractions of the view height; expected is edge 2's y after the limits.
struct LimitCase {
    float min, max, height, expected;
};

class SizeLimits : public ::testing::TestWithParam<LimitCase> {};

// With a 10 unit view, a maximum of 0.5 allows 5 units and a minimum of 0.2 asks for 2.
TEST_P(SizeLimits, HoldTheOnScreenHeight) {
    const LimitCase& c = GetParam();
    QuadRig rig;  // the view is 10 units high
    rig.renderer.min_particle_size = c.min;
    rig.renderer.max_particle_size = c.max;
    rig.Add(0.0f, 0.0f, c.height, c.height);
    rig.Run();
    float e2[3];
    QuadRig::Edge(rig.sim->quads[0], 1, e2);
    EXPECT_NEAR(e2[1], c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Quads, SizeLimits,
                         ::testing::Values(LimitCase{0.0f, 0.5f, 10.0f, 5.0f},   // the whole view becomes half
                                           LimitCase{0.0f, 0.5f, 4.0f, 4.0f},    // under the maximum
                                           LimitCase{0.2f, 0.0f, 1.0f, 2.0f},    // raised to the minimum
                                           LimitCase{0.8f, 0.5f, 10.0f, 8.0f},   // minimum above maximum wins
                                           LimitCase{0.2f, 0.5f, 0.0f, 0.0f}));  // nothing to scale

// A flip chance of 1 mirrors all 32 quads on x: edge 1 becomes -1 while edge 2 stays 1, and the
// origin shifts to 0 - 0.5 x (-1) = 0.5 so the pivot stays on the particle.
TEST(ParticleQuads, FlipXOneMirrorsEveryParticleAndNoFlipDrawsNothing) {
    QuadRig rig;
    for (int k = 0; k < 32; k++) rig.Add(0.0f, 0.0f, 1.0f, 1.0f);
    rig.renderer.flip[0] = 1.0f;
    rig.Run();
    for (int k = 0; k < 32; k++) {
        EXPECT_FLOAT_EQ(rig.sim->quads[k].c0[0], -1.0f) << k;
        EXPECT_FLOAT_EQ(rig.sim->quads[k].c1[1], 1.0f) << k;
        // the pivot still lands on the particle
        EXPECT_FLOAT_EQ(rig.sim->quads[k].c0[3], 0.5f) << k;
    }
    // With flip 0 the second run must leave the record's generator state exactly as the first run
    // left it.
    const uint32_t state = rig.sim->random_state;
    rig.renderer.flip[0] = 0.0f;
    rig.Run();
    for (int k = 0; k < 32; k++) EXPECT_FLOAT_EQ(rig.sim->quads[k].c0[0], 1.0f) << k;
    EXPECT_EQ(rig.sim->random_state, state);
}

TEST(ParticleQuads, FlipYHalfMirrorsByTheSeedsSecondDraw) {
    QuadRig rig;
    rig.renderer.flip[1] = 0.5f;
    const uint32_t seeds[3] = {0xA511E9B3u, 1u, 12345u};  // the first starts from a zero state
    // Add returns the ring slot, so each seed lands in that particle's own stream entry.
    for (uint32_t seed : seeds) rig.sim->seed[rig.Add(0.0f, 0.0f, 1.0f, 1.0f)] = seed;
    rig.Run();
    // the zero state's draws are 0.31659353 and 0.875707: not mirrored vertically
    EXPECT_FLOAT_EQ(rig.sim->quads[0].c1[1], 1.0f);
    for (int k = 1; k < 3; k++) {
        // Rebuilds each particle's draws: state = seed XOR the same constant, two xorshift steps
        // (13, 17, 5), and the second value's top 24 bits over 2^24 is the vertical flip draw,
        // mirroring when below 0.5.
        uint32_t x = seeds[k] ^ 0xA511E9B3u;
        for (int draw = 0; draw < 2; draw++) x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        const float r2 = float(x >> 8) / 16777216.0f;
        EXPECT_FLOAT_EQ(rig.sim->quads[k].c1[1], r2 < 0.5f ? -1.0f : 1.0f) << k;
    }
}

// The renderer pivot (1, -0.5) is scaled by the quad size 2 x 4, moving the centre to (2, -2); the
// origin is then centre minus half the edges, (2 - 1, -2 - 2) = (1, -4).
TEST(ParticleQuads, TheRendererPivotMovesAlongTheQuadAxes) {
    QuadRig rig;
    rig.renderer.pivot[0] = 1.0f;
    rig.renderer.pivot[1] = -0.5f;
    rig.Add(0.0f, 0.0f, 2.0f, 4.0f);
    rig.Run();
    // centre moved by (2 x 1, 4 x -0.5); origin = centre - half the edges
    EXPECT_FLOAT_EQ(rig.sim->quads[0].c0[3], 2.0f - 1.0f);
    EXPECT_FLOAT_EQ(rig.sim->quads[0].c1[3], -2.0f - 2.0f);
}

// Frame 1 takes row 1 (u starts at 0.5), frame 0 takes row 0 (width 0.5), and frames -1 and 2,
// outside the two rows, fall back to the job's main rectangle (0, 0, 1, 1).
TEST(ParticleQuads, SheetFramesPickTheirRowAndOthersTheMainRectangle) {
    QuadRig rig;
    const float table[2][4] = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}};
    // The job only points at this local table, so it must stay alive through Run.
    rig.job.sheet_uvs = table;
    rig.job.sheet_rows = 2;
    const int32_t frames[4] = {1, 0, -1, 2};
    for (int32_t f : frames) rig.sim->sheet_frame[rig.Add(0.0f, 0.0f, 1.0f, 1.0f)] = f;
    rig.Run();
    EXPECT_FLOAT_EQ(rig.sim->quads[0].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(rig.sim->quads[1].uv[2], 0.5f);
    for (int k = 2; k < 4; k++) {
        EXPECT_FLOAT_EQ(rig.sim->quads[k].uv[0], 0.0f) << k;
        EXPECT_FLOAT_EQ(rig.sim->quads[k].uv[2], 1.0f) << k;
    }
}

}  // namespace
