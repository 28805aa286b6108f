// Particle trails and ribbons: point rings, the polylines they make and the
// quads of those polylines.
#include <cmath>

#include "render/sprites/sprite_geometry.h"
#include "tests/particles/render_fixture.h"

namespace {

// View direction along +z and an eye ten units behind the origin, as Build passes them to
// BuildTrails. The test ribbons lie in the x-y plane and run along x, so the quad width shows up
// on y.
const float kForward[3] = {0.0f, 0.0f, 1.0f};
const float kEye[3] = {0.0f, 0.0f, -10.0f};

// Each test builds one of these. It starts from a BareSystem, turns trails on, sets the last two
// trail UV entries to 1 and puts 1 on the diagonal of render_axes. The x values that StartX and
// EndX read can then be compared directly with the point positions.
struct TrailRig : BareSystem {
    TrailRig() {
        ps.trails_enabled = 1;
        sim->trail_uv[2] = sim->trail_uv[3] = 1.0f;
        for (int k = 0; k < 3; k++) sim->render_axes[k][k] = 1.0f;
    }
    // Grows sim->trails by one with realloc, so a pointer returned by an earlier call may move.
    // The new slot is zeroed, then marked in use with width scale 1 and a white colour.
    TrailSlot* AddSlot() {
        sim->trails = static_cast<TrailSlot*>(realloc(sim->trails, size_t(sim->trail_count + 1) * sizeof(TrailSlot)));
        TrailSlot* slot = &sim->trails[sim->trail_count++];
        memset(slot, 0, sizeof *slot);
        slot->in_use = 1;
        slot->width_scale = 1.0f;
        for (float& c : slot->color) c = 1.0f;
        return slot;
    }
    // Rebuilds every quad from the rig's current slots and particles. Tests call it again after
    // changing state and read trail_quad_count afresh.
    void Build() { BuildTrails(sim, &ps, kForward, kEye, 1); }
    // x of corner A0 and A1 (the ribbon runs along x at y = 0)
    float StartX(int32_t q) const { return sim->trail_quads[q].c0[0]; }
    float EndX(int32_t q) const { return sim->trail_quads[q].c0[2]; }
};

// A single pushed point at the origin plus the particle's last position at x = 2 makes one quad
// from 2 to 0. It is width 1 across y. The bounds radius of 1 + 0.5 matches half the 2-unit
// segment plus half the width.
TEST(ParticleTrails, OnePointDrawsFromALivingParticleAndNothingWhenOrphaned) {
    TrailRig rig;
    TrailSlot* slot = rig.AddSlot();
    const float point[3] = {0.0f, 0.0f, 0.0f};
    TrailPush(slot, point, 0.0);
    slot->last_position[0] = 2.0f;
    rig.Build();
    ASSERT_EQ(rig.sim->trail_quad_count, 1);
    EXPECT_FLOAT_EQ(rig.StartX(0), 2.0f);  // from the particle
    EXPECT_FLOAT_EQ(rig.EndX(0), 0.0f);    // to its point
    // the side vector is across the line in the view plane: the width is 1
    EXPECT_FLOAT_EQ(std::fabs(rig.sim->trail_quads[0].c1[1] - rig.sim->trail_quads[0].c0[1]), 1.0f);
    EXPECT_NEAR(rig.sim->trail_bounds_radius, 1.0f + 0.5f, 1e-5f);
    // With the particle gone, the lone point has no second end, so the build emits nothing.
    rig.sim->trails[0].orphaned = 1;
    rig.Build();
    EXPECT_EQ(rig.sim->trail_quad_count, 0);
}

// Forty pushes into an empty slot grow the ring by doubling to 64. Nothing has wrapped, so head
// stays 0 and the times read back 0..39 in push order.
TEST(ParticleTrails, PushDoublesTheRingKeepingTheOldestFirst) {
    TrailSlot slot{};
    for (int k = 0; k < 40; k++) {
        const float p[3] = {float(k), 0.0f, 0.0f};
        TrailPush(&slot, p, double(k));
    }
    EXPECT_EQ(slot.count, 40);
    EXPECT_EQ(slot.capacity, 64);
    EXPECT_EQ(slot.head, 0);
    for (int k = 0; k < 40; k++) EXPECT_EQ(slot.points[k].time, double(k));
    // The slot is a local rather than one of sim->trails, so its point buffer is freed by hand.
    free(slot.points);
    // A null slot and a null point must return without touching memory.
    TrailPush(nullptr, nullptr, 0.0);
}

// Three slots go in: 0 in use, 1 already free, 2 orphaned but in use. Reset puts only the in-use
// ones, 0 then 2, on the free list, so slot 1 is not listed twice.
TEST(ParticleTrails, ResetFreesEverySlotAndClearsTheStream) {
    TrailRig rig;
    rig.Start();
    rig.AddSlot();
    rig.AddSlot()->in_use = 0;
    rig.AddSlot()->orphaned = 1;
    // calloc leaves every particle mapped to slot 0. The final loop proves reset overwrote all
    // `capacity` entries with -1.
    rig.sim->trail_slot = static_cast<int32_t*>(calloc(size_t(rig.sim->capacity), sizeof(int32_t)));
    TrailReset(rig.sim);
    EXPECT_EQ(rig.sim->free_trail_count, 2);
    EXPECT_EQ(rig.sim->free_trails[0], 0);
    EXPECT_EQ(rig.sim->free_trails[1], 2);
    for (int32_t s = 0; s < rig.sim->trail_count; s++) EXPECT_EQ(rig.sim->trails[s].in_use, 0);
    for (int32_t i = 0; i < rig.sim->capacity; i++) ASSERT_EQ(rig.sim->trail_slot[i], -1);
}

// With 2 ribbons, id parity picks the ribbon: ids 0 and 2 go to ribbon 0, ids 1 and 3 to ribbon 1.
// Each ribbon is drawn from its higher id to its lower, giving one quad per ribbon.
TEST(ParticleTrails, EvenAndOddIdsFormTwoRibbonsNewestToOldest) {
    TrailRig rig;
    rig.ps.trails_mode = 1;
    rig.ps.trails_ribbon_count = 2;
    rig.Start();
    rig.sim->particle_id = static_cast<int32_t*>(calloc(size_t(rig.sim->capacity), sizeof(int32_t)));
    for (int k = 0; k < 4; k++) {
        const int32_t i = rig.SpawnOne();
        rig.sim->position[i][0] = float(k);
        rig.sim->position[i][1] = rig.sim->position[i][2] = 0.0f;
        rig.sim->particle_id[i] = k;
    }
    rig.Build();
    ASSERT_EQ(rig.sim->trail_quad_count, 2);
    EXPECT_FLOAT_EQ(rig.StartX(0), 2.0f);  // ribbon 0: ids 2 then 0
    EXPECT_FLOAT_EQ(rig.EndX(0), 0.0f);
    EXPECT_FLOAT_EQ(rig.StartX(1), 3.0f);  // ribbon 1: ids 3 then 1
    EXPECT_FLOAT_EQ(rig.EndX(1), 1.0f);
}

// One particle at x = 3 alone makes no segment. Attaching to the transform adds the emitter at x =
// -1 as the ribbon's start.
TEST(ParticleTrails, AttachedRibbonsStartAtTheEmitter) {
    TrailRig rig;
    rig.ps.trails_mode = 1;
    rig.ps.trails_attach_ribbons_to_transform = 1;
    rig.Start();
    const int32_t i = rig.SpawnOne();
    const float p[3] = {3.0f, 0.0f, 0.0f};
    memcpy(rig.sim->position[i], p, sizeof p);
    rig.sim->emitter_position[0] = -1.0f;
    rig.Build();
    ASSERT_EQ(rig.sim->trail_quad_count, 1);
    EXPECT_FLOAT_EQ(rig.StartX(0), -1.0f);
    EXPECT_FLOAT_EQ(rig.EndX(0), 3.0f);
}

TEST(ParticleTrails, RibbonCountsBeyondTheParticlesVisitOnlyTheRibbonsInUse) {
    // 64 particles at x = 0..63. With ids, particles k and 32 + k share ribbon
    // k of 1e8; without ids every particle is a ribbon of its own, drawn only
    // when attached to the emitter.
    struct Case {
        int32_t ribbon_count;
        bool ids, attach;
        int32_t quads;
    } cases[] = {{100000000, true, false, 32}, {INT32_MAX, false, true, 64}, {INT32_MAX, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ribbon_count);
        TrailRig rig;
        rig.ps.trails_mode = 1;
        rig.ps.trails_ribbon_count = c.ribbon_count;
        rig.ps.trails_attach_ribbons_to_transform = c.attach;
        rig.ps.max_particles = 64;
        rig.Start();
        if (c.ids) rig.sim->particle_id = static_cast<int32_t*>(calloc(size_t(rig.sim->capacity), sizeof(int32_t)));
        for (int k = 0; k < 64; k++) {
            const int32_t i = rig.SpawnOne();
            rig.sim->position[i][0] = float(k);
            rig.sim->position[i][1] = rig.sim->position[i][2] = 0.0f;
            // Ids wrap into the 1e8 ribbons, so particle k = 40 gets id 100000008 and shares
            // ribbon 8 with the particle at x = 8. Quad 8 then runs from x = 40 to x = 8, as
            // checked below.
            if (c.ids) rig.sim->particle_id[i] = k < 32 ? k : 100000000 + k - 32;
        }
        rig.sim->emitter_position[0] = -1.0f;
        rig.Build();
        ASSERT_EQ(rig.sim->trail_quad_count, c.quads);
        for (int32_t q = 0; q < c.quads; q++) {
            EXPECT_FLOAT_EQ(rig.StartX(q), c.ids ? float(32 + q) : -1.0f) << q;   // the newer particle, or the emitter
            EXPECT_FLOAT_EQ(rig.EndX(q), float(q)) << q;
        }
    }
}

// One row per texture mode: the expected uv[0] (start u) and uv[2] (u span) of each quad in order.
// The vector length is the expected quad count.
struct TextureCase {
    int32_t mode;
    std::vector<float> u, du;
};

class TextureModes : public ::testing::TestWithParam<TextureCase> {};

// Vertices at distances 0, 0.5 and 2.25 along x.
TEST_P(TextureModes, MapTheSegments) {
    const TextureCase& c = GetParam();
    TrailRig rig;
    rig.ps.trails_texture_mode = c.mode;
    TrailVertex v[3] = {};
    const float xs[3] = {0.0f, 0.5f, 2.25f};
    for (int k = 0; k < 3; k++) {
        v[k].position[0] = xs[k];
        v[k].width = 1.0f;
        for (float& f : v[k].color) f = 1.0f;
    }
    TrailBuildContext context{};
    context.system = &rig.ps;
    context.forward[2] = 1.0f;
    context.orthographic = 1;
    context.uv[2] = context.uv[3] = 1.0f;
    BuildRibbon(rig.sim, &context, v, 3, 0);
    ASSERT_EQ(rig.sim->trail_quad_count, int32_t(c.u.size()));
    for (size_t q = 0; q < c.u.size(); q++) {
        EXPECT_NEAR(rig.sim->trail_quads[q].uv[0], c.u[q], 1e-6f) << q;
        EXPECT_NEAR(rig.sim->trail_quads[q].uv[2], c.du[q], 1e-6f) << q;
    }
}

// Traced against the 0, 0.5, 2.25 vertices. Mode 0 spreads u over the whole length, 0.5/2.25 then
// 1.75/2.25. Mode 1 cuts at each whole unit of distance: the second segment becomes pieces 0.5..1,
// 1..2 and 2..2.25, each restarting u. Mode 2 gives each of the two segments half. Mode 3 gives
// each segment the full 0..1.
INSTANTIATE_TEST_SUITE_P(Trails, TextureModes,
                         ::testing::Values(TextureCase{0, {0.0f, 0.5f / 2.25f}, {0.5f / 2.25f, 1.75f / 2.25f}},
                                           TextureCase{1, {0.0f, 0.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 1.0f, 0.25f}},
                                           TextureCase{2, {0.0f, 0.5f}, {0.5f, 0.5f}},
                                           TextureCase{3, {0.0f, 0.0f}, {1.0f, 1.0f}}));

// In mode 1 a 2-unit line is cut at x = 1 into two quads. The red channel, 0 at the start and 1 at
// the end, is interpolated to 0.5 at the cut.
TEST(ParticleTrails, TilePiecesInterpolateCornersAndColours) {
    TrailRig rig;
    rig.ps.trails_texture_mode = 1;
    TrailVertex v[2] = {};
    v[1].position[0] = 2.0f;
    v[0].width = v[1].width = 1.0f;
    v[1].color[0] = 1.0f;  // red fades in along the line
    TrailBuildContext context{};
    context.system = &rig.ps;
    context.forward[2] = 1.0f;
    context.orthographic = 1;
    context.uv[2] = context.uv[3] = 1.0f;
    BuildRibbon(rig.sim, &context, v, 2, 0);
    ASSERT_EQ(rig.sim->trail_quad_count, 2);
    EXPECT_FLOAT_EQ(rig.EndX(0), 1.0f);
    // Colours are stored as 16-bit halves packed into 32-bit words. They are copied out with
    // memcpy and the low half of the third word is decoded.
    uint32_t words[4];
    memcpy(words, rig.sim->trail_quads[0].color, sizeof words);
    EXPECT_FLOAT_EQ(HalfToFloat(uint16_t(words[2] & 0xFFFF)), 0.5f);
}

// Three vertices at the origin give zero-length segments, with forward left at zero. A NaN in the
// middle vertex must also give no quads rather than NaN geometry.
TEST(ParticleTrails, CoincidentPointsAndNaNsMakeNoQuads) {
    TrailRig rig;
    TrailVertex v[3] = {};
    for (auto& vertex : v) vertex.width = 1.0f;
    TrailBuildContext context{};
    context.system = &rig.ps;
    context.orthographic = 1;
    BuildRibbon(rig.sim, &context, v, 3, 0);
    EXPECT_EQ(rig.sim->trail_quad_count, 0);
    v[1].position[0] = std::nanf("");
    BuildRibbon(rig.sim, &context, v, 3, 0);
    EXPECT_EQ(rig.sim->trail_quad_count, 0);
}

// A 1000 x 1000 grid of points 0.01 apart. The ring must grow to hold a million points, and nearly
// every consecutive pair must still give a quad with finite bounds.
TEST(ParticleTrails, AMillionPointTrailBuilds) {
    TrailRig rig;
    TrailSlot* slot = rig.AddSlot();
    for (int k = 0; k < 1000000; k++) {
        const float p[3] = {float(k % 1000) * 0.01f, float(k / 1000) * 0.01f, 0.0f};
        TrailPush(slot, p, double(k));
    }
    rig.Build();
    EXPECT_GT(rig.sim->trail_quad_count, 900000);
    EXPECT_TRUE(std::isfinite(rig.sim->trail_bounds_radius));
}

}  // namespace
