// Time stepping and emission: rates, bursts, the start delay, cycles, the
// end of a run, the manual fast-forward and counts from absurd settings.
#include "particle_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

// Walks logical indices 0..count-1 through RingSlot, so the ages come back in emission order,
// oldest first, even when the ring's head has moved away from storage slot 0.
std::vector<float> Ages(const ParticleSim* sim) {
    std::vector<float> ages;
    for (int32_t j = 0; j < sim->count; j++) ages.push_back(sim->age[RingSlot(sim, j)]);
    return ages;
}

TEST(ParticleEmission, DefaultsEmitTenSpreadOverOneSecond) {
    BareSystem bare;
    bare.Start();
    bare.Step(1.0f);
    const std::vector<float> ages = Ages(bare.sim);
    ASSERT_EQ(ages.size(), 10u);
    // The ages 0.95, 0.85, ... 0.05 place each of the ten default particles at the middle of its
    // own 0.1 s share of the second, with the oldest first in ring order.
    for (int i = 0; i < 10; i++) EXPECT_NEAR(ages[size_t(i)], 0.95f - 0.1f * float(i), 1e-5f) << i;
    EXPECT_FLOAT_EQ(bare.sim->time, 1.0f);
}

TEST(ParticleEmission, RateAccumulatesFractions) {
    BareSystem bare;
    bare.ps.rate_over_time = MinMaxCurve_Constant(4.0f);
    bare.Start();
    // At 4 per second the particles fall due at 0.125, 0.375, 0.625, ... s. A 0.25 s step reaches
    // only the first of them.
    bare.Step(0.25f);
    EXPECT_EQ(bare.sim->count, 1);
    std::vector<int32_t> counts;
    // Each 0.125 s step adds half a particle. The expected counts step up at 0.375, 0.625, 0.875
    // and 1.125 s, so a particle is emitted by the step that ends exactly at its due time, and the
    // leftover fraction carries over between steps.
    for (int k = 0; k < 8; k++) {
        bare.Step(0.125f);
        counts.push_back(bare.sim->count);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 2, 3, 3, 4, 4, 5}));
}

struct BurstCase {
    const char* name;
    // 0 is the unlimited case below; any other value caps the repeats within one cycle.
    int32_t cycles;
    float interval;
    float probability;
    std::vector<int> emitting_steps;  // 0.25 s steps (numbered from 1) that emitted
    int32_t cycles_done;              // after the first 5 s cycle... at the end
};

TEST(ParticleEmission, BurstsFollowCyclesIntervalsAndProbability) {
    const BurstCase cases[] = {
        {"three cycles", 3, 0.5f, 1.0f, {5, 7, 9, 25, 27, 29}, 3},
        {"interval 0: once per cycle", 3, 0.0f, 1.0f, {5, 25}, 1},
        {"unlimited cycles", 0, 2.0f, 1.0f, {5, 13, 25, 33}, 2},
        {"probability 0 counts cycles", 3, 0.5f, 0.0f, {}, 3},
    };
    // Step k covers (k-1)*0.25 to k*0.25 s. A burst at 1.0 s therefore appears in step 5, 1.0 s
    // later than the first burst it appears again at step 7 for a 0.5 s interval, and the second
    // cycle begins at step 21, putting its first burst in step 25.
    for (const BurstCase& c : cases) {
        BareSystem bare;
        bare.ps.rate_over_time = MinMaxCurve_Constant(0.0f);
        bare.ps.start_lifetime = MinMaxCurve_Constant(100.0f);
        bare.ps.burst_count = 1;
        bare.ps.bursts[0].time = 1.0f;
        bare.ps.bursts[0].count = MinMaxCurve_Constant(2.0f);
        bare.ps.bursts[0].cycles = c.cycles;
        bare.ps.bursts[0].interval = c.interval;
        bare.ps.bursts[0].probability = c.probability;
        bare.Start();
        std::vector<int> emitted;
        int32_t last = 0;
        for (int step = 1; step <= 36; step++) {  // 9 s: two 5 s cycles
            bare.Step(0.25f);
            if (bare.sim->count != last) emitted.push_back(step);
            // Every step either adds nothing or adds the whole burst of 2, never a partial or
            // doubled burst.
            EXPECT_EQ(bare.sim->count - last, emitted.empty() || emitted.back() != step ? 0 : 2) << c.name;
            last = bare.sim->count;
        }
        EXPECT_EQ(emitted, c.emitting_steps) << c.name;
        // With probability 0 nothing is emitted, yet all 3 cycles are still counted. The
        // interval-0 case counts 1, and the unlimited case counts the 2 firings at 6 s and 8 s of
        // the second cycle.
        EXPECT_EQ(bare.sim->burst_cycles_done[0], c.cycles_done) << c.name;
    }
}

TEST(ParticleEmission, StartDelayHoldsEmission) {
    BareSystem bare;
    bare.ps.start_delay = MinMaxCurve_Constant(1.0f);
    bare.ps.rate_over_time = MinMaxCurve_Constant(16.0f);
    bare.Start();
    bare.Step(0.375f);
    bare.Step(0.375f);
    EXPECT_EQ(bare.sim->count, 0);
    // The clock reaches 1.125 s, 0.125 s past the 1 s delay. At 16 per second that window holds
    // two particles, due at 1/32 s and 3/32 s.
    bare.Step(0.375f);
    EXPECT_EQ(bare.sim->count, 2) << "only the last 0.125 s emit";
    // The reported time starts from the end of the delay, not from Start.
    EXPECT_EQ(bare.sim->time, 0.125f);
}

TEST(ParticleEmission, ALoopingStepAcrossTheCycleEndIsSplit) {
    BareSystem bare;
    bare.ps.duration = 1.0f;
    bare.ps.rate_over_time = MinMaxCurve_Constant(0.0f);
    bare.ps.burst_count = 1;
    bare.ps.bursts[0].count = MinMaxCurve_Constant(5.0f);
    bare.Start();
    bare.Step(0.5f);
    EXPECT_EQ(bare.sim->count, 5);
    // This step runs from 0.5 to 1.25 s across the 1 s cycle end. The wrap leaves the time at
    // 0.25, and the burst at the start of the new cycle fires again.
    bare.Step(0.75f);
    EXPECT_EQ(bare.sim->count, 10) << "the burst is rearmed in the new cycle";
    EXPECT_NEAR(bare.sim->time, 0.25f, 1e-5f);
    // The new cycle's particles are 0.25 s old, the first cycle's 1.25 s.
    EXPECT_NEAR(Ages(bare.sim).back(), 0.25f, 1e-5f);
    EXPECT_NEAR(Ages(bare.sim).front(), 1.25f, 1e-5f);
}

TEST(ParticleEmission, ANonLoopingRunEndsOnceItsParticlesDie) {
    BareSystem bare;
    bare.ps.duration = 2.0f;
    bare.ps.looping = 0;
    bare.ps.start_lifetime = MinMaxCurve_Constant(0.5f);
    bare.Start();
    // Sixteen steps of 0.125 s reach the 2 s duration exactly. The clock stops there instead of
    // wrapping.
    for (int k = 0; k < 16; k++) bare.Step(0.125f);
    EXPECT_EQ(bare.sim->emitting, 0);
    EXPECT_FLOAT_EQ(bare.sim->time, 2.0f);
    EXPECT_EQ(bare.sim->playing, 1) << "particles still live";
    // The last particles live 0.5 s, which is four steps. The bound of 6 allows two more steps for
    // the stop to be flagged, and the 100-step cap stops the loop if the system never stops.
    int steps = 0;
    while (bare.sim->playing && steps < 100) bare.Step(0.125f), steps++;
    EXPECT_EQ(bare.sim->count, 0);
    EXPECT_EQ(bare.sim->stop_pending, 1);
    EXPECT_EQ(bare.sim->stop_reported, 1);
    EXPECT_LE(steps, 6);
}

TEST(ParticleEmission, SameSeedSameParticles) {
    BareSystem a, b;
    // Both systems use the same default settings and a random start speed between 1 and the
    // default maximum. Identical runs must match bit for bit in positions and per-particle seeds.
    for (BareSystem* s : {&a, &b}) {
        s->ps.start_speed.mode = MINMAX_CURVE_TWO_CONSTANTS;
        s->ps.start_speed.min = 1.0f;
        s->Start();
        for (int k = 0; k < 10; k++) s->Step(0.05f);
    }
    ASSERT_EQ(a.sim->count, b.sim->count);
    EXPECT_EQ(memcmp(a.sim->position, b.sim->position, sizeof(float[3]) * size_t(a.sim->count)), 0);
    EXPECT_EQ(memcmp(a.sim->seed, b.sim->seed, sizeof(uint32_t) * size_t(a.sim->count)), 0);
}

TEST(ParticleEmission, AbsurdRatesAndCountsAreClampedWithoutSpinning) {
    const struct {
        const char* name;
        float rate;
        float burst;
        int32_t ring;
        int32_t expected;
    } cases[] = {
        {"huge rate", 1e30f, 0.0f, 0, 100},
        {"huge rate, ring buffer", 1e30f, 0.0f, 1, 100},
        {"NaN rate", NAN, 0.0f, 0, 0},
        {"negative rate", -50.0f, 0.0f, 0, 0},
        {"huge burst", 0.0f, 1e30f, 0, 100},
        {"huge burst, looping ring", 0.0f, 1e30f, 2, 100},
        {"NaN burst", 0.0f, NAN, 0, 0},
        {"negative burst", 0.0f, -3.0f, 0, 0},
    };
    for (const auto& c : cases) {
        BareSystem bare;
        bare.ps.max_particles = 100;
        bare.ps.rate_over_time = MinMaxCurve_Constant(c.rate);
        bare.ps.ring_buffer_mode = c.ring;
        // NaN compares unequal to 0, so the NaN case does configure the burst. A zero burst leaves
        // burst_count at its default, so only the rate is under test.
        if (c.burst != 0.0f) {
            bare.ps.burst_count = 1;
            bare.ps.bursts[0].count = MinMaxCurve_Constant(c.burst);
        }
        bare.Start();
        bare.Step(1.0f);
        // Huge requests stop at max_particles in every ring-buffer mode. NaN and negative amounts
        // emit nothing.
        EXPECT_EQ(bare.sim->count, c.expected) << c.name;
    }
}

TEST_F(ParticleTest, SimulateRunsSixtiethStepsAndLeavesItPaused) {
    const Entity e = MakeSystem();
    PS(e)->rate_over_time = MinMaxCurve_Constant(15.0f);
    // At 15 per second, 0.1 s ends with one particle, and the system is left paused.
    ParticleSystem_Simulate(&app, e, 0.1f, 0, 0);
    EXPECT_EQ(ParticleSystem_IsPaused(&app, e), 1);
    EXPECT_NEAR(ParticleSystem_Time(&app, e), 0.1f, 1e-5f);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 1);
    // A very long fast-forward ends (its steps are counted, not summed).
    const Entity empty = MakeSystem();
    PS(empty)->emission_enabled = 0;
    ParticleSystem_Simulate(&app, empty, 300000.0f, 0, 1);
    EXPECT_EQ(ParticleSystem_IsPaused(&app, empty), 1);
    // A looping system's time is its place within the current cycle, so after 300000 s it stays
    // under the 5 s default duration.
    EXPECT_LT(ParticleSystem_Time(&app, empty), 5.0f);
}

TEST_F(ParticleTest, PrewarmRunsOneCycleBeforeTheFirstFrame) {
    const Entity e = MakeSystem();
    PS(e)->prewarm = 1;
    PS(e)->duration = 2.0f;
    PS(e)->start_delay = MinMaxCurve_Constant(3.0f);  // ignored with prewarm
    ParticleSystem_Play(&app, e, 0);
    EXPECT_NEAR(ParticleSystem_ParticleCount(&app, e), 20, 1);
    const float time = ParticleSystem_Time(&app, e);
    // After exactly one 2 s cycle the time sits at the wrap point, which float rounding can leave
    // just below 2 or just above 0.
    EXPECT_TRUE(time < 1e-3f || time > 2.0f - 1e-3f) << "a whole cycle ran: " << time;
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, e), 1);
}

TEST_F(ParticleTest, APrewarmOfALongCycleLeavesTheBurstsAWholeCycleLeaves) {
    // A 400 s cycle prewarms only its last 300 s; the bursts of the first
    // 100 s are long dead after a whole cycle and must not fire late.
    struct Case {
        const char* name;
        float burst_time;
        int32_t cycles;
        float interval;
        int32_t count;  // particles after Play
        float oldest_left;  // remaining life of the oldest, seconds
    } cases[] = {
        {"one burst in the skipped part", 50, 1, 0.01f, 0, 0},
        {"one burst in the simulated part", 150, 1, 0.01f, 20, 70},
        {"a burst every 30 s from the skipped part on", 50, 0, 30, 200, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entity e = MakeSystem();
        ParticleSystem* ps = PS(e);
        ps->play_on_awake = 0;
        ps->prewarm = 1;
        ps->duration = 400.0f;
        ps->start_lifetime = MinMaxCurve_Constant(320.0f);
        ps->rate_over_time = MinMaxCurve_Constant(0.0f);
        ps->burst_count = 1;
        // The fields are time, count, cycles, interval and probability. In the second case the
        // burst at 150 s is 250 s old when the cycle ends at 400 s, leaving 320 - 250 = 70 s.
        ps->bursts[0] = ParticleBurst{c.burst_time, MinMaxCurve_Constant(20.0f), c.cycles, c.interval, 1.0f};
        ParticleSystem_Play(&app, e, 0);
        const std::vector<ParticleRecord> left = Particles(e);
        EXPECT_EQ(int32_t(left.size()), c.count);
        if (!left.empty()) {
            EXPECT_NEAR(left[0].remaining_lifetime, c.oldest_left, 0.5f);
        }
        Entity_Destroy(&app, e);
    }
}

}  // namespace
