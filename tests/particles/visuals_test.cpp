// The colour, size and texture-sheet modules of one particle.
#include "tests/particles/particle_fixture.h"

namespace {

// Each row sets the sheet module, the particle's age, the t and speed passed to Visuals and the
// frame expected back. The same frame must also be stored in sheet_frame.
struct SheetCase {
    const char* name;
    int32_t tiles_x, tiles_y, animation, row_index, time_mode, cycles;
    float fps, start_frame, age, t, speed;
    int32_t expected;
};

class SheetFrames : public ::testing::TestWithParam<SheetCase> {};

// Traced cases: a 4x4 sheet has 16 frames. t = 0.34 gives 5.44, so frame 5. t = 1 gives 16, held
// at 15. Two cycles at t = 0.53 give 16.96, wrapping to 0. Row 2 of 4x3 spans 8..11; row 5 is
// taken as row 2, giving 8 + 2 = 10 at t = 0.5. At 10 fps, ages 0.45 and 0.25 give 4.5 and 2.5, so
// frames 0 and 2 of 4. A start frame of -1 wraps to 15.
TEST_P(SheetFrames, GiveTheFrame) {
    const SheetCase& c = GetParam();
    BareSystem b;
    b.ps.sheet_enabled = 1;
    b.ps.sheet_tiles_x = c.tiles_x;
    b.ps.sheet_tiles_y = c.tiles_y;
    b.ps.sheet_animation = c.animation;
    b.ps.sheet_row_index = c.row_index;
    b.ps.sheet_time_mode = c.time_mode;
    b.ps.sheet_cycles = c.cycles;
    b.ps.sheet_fps = c.fps;
    b.ps.sheet_start_frame = MinMaxCurve_Constant(c.start_frame);
    b.Start();
    const int32_t i = b.SpawnOne();
    b.sim->age[i] = c.age;
    EXPECT_EQ(Visuals(&b.ps, b.sim, i, c.t, c.speed, 1.0f), c.expected) << c.name;
    EXPECT_EQ(b.sim->sheet_frame[i], c.expected);
}

// The default frame-over-time curve rises linearly from 0 to 1.
INSTANTIATE_TEST_SUITE_P(
    Sheet, SheetFrames,
    ::testing::Values(SheetCase{"4x4 at the start", 4, 4, 0, 0, 0, 1, 30, 0, 0, 0.0f, 0, 0},
                      SheetCase{"4x4 a third in", 4, 4, 0, 0, 0, 1, 30, 0, 0, 0.34f, 0, 5},
                      SheetCase{"4x4 just before the end", 4, 4, 0, 0, 0, 1, 30, 0, 0, 0.999f, 0, 15},
                      SheetCase{"4x4 holds the last frame", 4, 4, 0, 0, 0, 1, 30, 0, 0, 1.0f, 0, 15},
                      SheetCase{"two cycles, first pass", 4, 4, 0, 0, 0, 2, 30, 0, 0, 0.25f, 0, 8},
                      SheetCase{"two cycles, second pass", 4, 4, 0, 0, 0, 2, 30, 0, 0, 0.53f, 0, 0},
                      SheetCase{"two cycles end on 15", 4, 4, 0, 0, 0, 2, 30, 0, 0, 1.0f, 0, 15},
                      SheetCase{"row 2 of 4x3 starts at 8", 4, 3, 1, 2, 0, 1, 30, 0, 0, 0.0f, 0, 8},
                      SheetCase{"row 2 of 4x3 ends at 11", 4, 3, 1, 2, 0, 1, 30, 0, 0, 1.0f, 0, 11},
                      SheetCase{"row 5 is the last row", 4, 3, 1, 5, 0, 1, 30, 0, 0, 0.5f, 0, 10},
                      SheetCase{"a negative row adds nothing", 4, 3, 1, -1, 0, 1, 30, 0, 0, 0.5f, 0, 2},
                      SheetCase{"10 fps at 0.45 s wraps to 0", 4, 1, 0, 0, 2, 1, 10, 0, 0.45f, 0.0f, 0, 0},
                      SheetCase{"10 fps at 0.25 s", 4, 1, 0, 0, 2, 1, 10, 0, 0.25f, 0.0f, 0, 2},
                      SheetCase{"start -1 by speed at rest", 4, 4, 0, 0, 1, 1, 30, -1, 0, 0.0f, 0, 15},
                      SheetCase{"by speed halfway", 4, 4, 0, 0, 1, 1, 30, 0, 0, 0.0f, 0.5f, 8}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::to_string(info.index); });

// With both range ends at 3 the range has zero width. For speeds below, at and above it, the size
// curve is taken at 0, giving birth x 0.25 on both axes.
TEST(Visuals, SizeBySpeedWithEqualRangeEndsUsesTheCurveAtZero) {
    BareSystem b;
    b.ps.size_by_speed_enabled = 1;
    b.ps.size_by_speed_range[0] = b.ps.size_by_speed_range[1] = 3.0f;
    b.ps.size_by_speed_x = ParticleCurve_Default(0.25f);  // 0.25 at 0, 1 at 1
    b.Start();
    const int32_t i = b.SpawnOne();
    const float birth = b.sim->birth_size[i][0];
    for (float speed : {0.0f, 3.0f, 100.0f}) {
        Visuals(&b.ps, b.sim, i, 0.5f, speed, 1.0f);
        EXPECT_FLOAT_EQ(b.sim->size[i][0], birth * 0.25f) << speed;
        EXPECT_FLOAT_EQ(b.sim->size[i][1], b.sim->birth_size[i][1] * 0.25f);
    }
}

// Birth size is 1 on each axis and the speed of 4 is past the 0..2 range, so the speed curve gives
// 1. The last argument, 0.5, scales the per-axis 2, 3, 4 to 1, 1.5 and 2.
TEST(Visuals, SizeOverLifetimeAndSpeedMultiplyWithTheNoiseFactor) {
    BareSystem b;
    b.ps.size_enabled = 1;
    b.ps.size_separate_axes = 1;
    b.ps.size_x = MinMaxCurve_Constant(2.0f);
    b.ps.size_y = MinMaxCurve_Constant(3.0f);
    b.ps.size_z = MinMaxCurve_Constant(4.0f);
    b.ps.size_by_speed_enabled = 1;
    b.ps.size_by_speed_x = ParticleCurve_Default(0.5f);
    b.ps.size_by_speed_range[0] = 0.0f;
    b.ps.size_by_speed_range[1] = 2.0f;
    b.Start();
    const int32_t i = b.SpawnOne();
    const float one[3] = {1.0f, 1.0f, 1.0f};
    memcpy(b.sim->birth_size[i], one, sizeof one);
    Visuals(&b.ps, b.sim, i, 0.0f, 4.0f, 0.5f);  // speed past the range: the curve at 1
    EXPECT_FLOAT_EQ(b.sim->size[i][0], 1.0f);
    EXPECT_FLOAT_EQ(b.sim->size[i][1], 1.5f);
    EXPECT_FLOAT_EQ(b.sim->size[i][2], 2.0f);
}

// The channels multiply: birth (1, 1, 0.5, 1) times lifetime (0.5, 1, 1, 0.5) times speed (1,
// 0.25, 1, 1) gives (0.5, 0.25, 0.5, 0.5).
TEST(Visuals, ColourOverLifetimeAndBySpeedTintTheBirthColour) {
    BareSystem b;
    b.ps.color_enabled = 1;
    b.ps.color_over_lifetime = MinMaxGradient_Color(0.5f, 1.0f, 1.0f, 0.5f);
    b.ps.color_by_speed_enabled = 1;
    b.ps.color_by_speed = MinMaxGradient_Color(1.0f, 0.25f, 1.0f, 1.0f);
    b.Start();
    const int32_t i = b.SpawnOne();
    const float birth[4] = {1.0f, 1.0f, 0.5f, 1.0f};
    memcpy(b.sim->birth_color[i], birth, sizeof birth);
    EXPECT_EQ(Visuals(&b.ps, b.sim, i, 0.3f, 1.0f, 1.0f), 0);  // no sheet: frame 0
    EXPECT_FLOAT_EQ(b.sim->color[i][0], 0.5f);
    EXPECT_FLOAT_EQ(b.sim->color[i][1], 0.25f);
    EXPECT_FLOAT_EQ(b.sim->color[i][2], 0.5f);
    EXPECT_FLOAT_EQ(b.sim->color[i][3], 0.5f);
}

// The two-constant range 1..5 is sampled from the particle's seed. A later call with a different t
// and speed must give the same size, equal to birth x (1 + 4r).
TEST(Visuals, ARandomChoiceStaysWithTheParticle) {
    BareSystem b;
    b.ps.size_enabled = 1;
    b.ps.size_x.mode = MINMAX_CURVE_TWO_CONSTANTS;
    b.ps.size_x.min = 1.0f;
    b.ps.size_x.max = 5.0f;
    b.Start();
    const int32_t i = b.SpawnOne();
    Visuals(&b.ps, b.sim, i, 0.1f, 0.0f, 1.0f);
    const float first = b.sim->size[i][0];
    Visuals(&b.ps, b.sim, i, 0.9f, 7.0f, 1.0f);
    EXPECT_FLOAT_EQ(b.sim->size[i][0], first);
    const float r = MinMax_RandomFraction(b.sim->seed[i], 21);
    EXPECT_NEAR(first, b.sim->birth_size[i][0] * (1.0f + 4.0f * r), 1e-4f);
}

// The sheet has 2^40 cells, beyond int32, and an fps of 1e30. Both these and a NaN age must still
// yield a frame that is not negative.
TEST(Visuals, HugeSheetsAndFramesStayInRange) {
    BareSystem b;
    b.ps.sheet_enabled = 1;
    b.ps.sheet_tiles_x = 1 << 20;
    b.ps.sheet_tiles_y = 1 << 20;  // 2^40 cells
    b.ps.sheet_time_mode = 2;
    b.ps.sheet_fps = 1e30f;
    b.Start();
    const int32_t i = b.SpawnOne();
    b.sim->age[i] = 1.0f;
    const int32_t frame = Visuals(&b.ps, b.sim, i, 0.5f, 0.0f, 1.0f);
    EXPECT_GE(frame, 0);
    b.sim->age[i] = std::nanf("");
    EXPECT_GE(Visuals(&b.ps, b.sim, i, 0.5f, 0.0f, 1.0f), 0);
}

}  // namespace
