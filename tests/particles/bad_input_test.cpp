// Bad component values from scene files and allocations that cannot be had:
// the clamps hold, the old arrays stay, nothing crashes or hangs.
#include "particle_fixture.h"

#include <sys/resource.h>

#include <cmath>
#include <fstream>

#include "world/scene/scene_build.h"

// Allocations beyond what the machine could give fail with null under the
// sanitizers, as they would for a process that runs out of memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KST_SANITIZER_ALLOCATOR 1
// The sanitizer options make an allocation beyond 4096 MB return null instead of aborting, so a
// reservation of INT32_MAX particles fails the same way it would under the address-space limit of
// TightMemory.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=4096"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=4096"; }
#endif

namespace {

// Address space limited to what the process uses now plus a margin, so that
// a ring of 2^31 - 1 particles cannot be had. The sanitizer build gets the
// same from its allocator options.
class TightMemory {
public:
    // Sets only the soft address-space limit, to 16 GiB (16 << 30 bytes), and keeps an existing
    // finite limit if it is already lower, so the limit is never raised; the hard limit is left as
    // it was. In sanitizer builds it does nothing and the allocator options above do the job.
    TightMemory() {
#if !defined(KST_SANITIZER_ALLOCATOR)
        getrlimit(RLIMIT_AS, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = rlim_t(16) << 30;
        if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur < tight.rlim_cur) tight.rlim_cur = saved_.rlim_cur;
        setrlimit(RLIMIT_AS, &tight);
#endif
    }
    // Restores the saved limits, so only the block holding the object runs under the tight limit
    // and later tests do not.
    ~TightMemory() {
#if !defined(KST_SANITIZER_ALLOCATOR)
        setrlimit(RLIMIT_AS, &saved_);
#endif
    }

private:
    // Zero-initialized, and never read in sanitizer builds.
    rlimit saved_{};
};

TEST_F(ParticleTest, ScenesWithBadValuesLoadAndRun) {
    // The process id in the name keeps concurrent runs of the suite from writing the same scene
    // file.
    const std::string path = testing::TempDir() + "kst_particles_bad_" + std::to_string(getpid()) + ".kstscene";
    // Builds one object record with the name "S<id>" and a ParticleSystem component; a fixed seed
    // and culling mode come first, then the bad fields for that case, then the closing lines.
    auto system = [](int id, const std::string& fields) {
        return "object " + std::to_string(id) + " 0\nname \"S" + std::to_string(id) +
               "\"\ncomponent ParticleSystem 1\nfield auto_random_seed bool 0\nfield culling_mode int 3\n" + fields +
               "end_component\nend\n";
    };
    // S1 has a zero capacity and duration, S2 negative ones, S3 a huge rate, S4 a negative rate
    // with 99 bursts of huge, negative and bad-interval values, S5 out-of-range enums, references
    // to an absent entity 999 and to itself, and S6 an unknown ring mode with a huge rate and
    // speed.
    std::ofstream(path) << "KST_SCENE 3\n" +
                               system(1, "field max_particles int 0\nfield duration float 0\n") +
                               system(2, "field max_particles int -7\nfield duration float -3\n") +
                               system(3, "field rate_over_time minmax_curve 0 1e30 1e30 1 0 0\n") +
                               system(4, "field rate_over_time minmax_curve 0 -10 -10 1 0 0\n"
                                         "field burst_count int 99\nfield burst0_count minmax_curve 0 1e30 1e30 1 0 0\n"
                                         "field burst1_count minmax_curve 0 -4 -4 1 0 0\nfield burst2_interval float -1\n") +
                               system(5, "field shape_type int 77\nfield simulation_space int 2\n"
                                         "field custom_simulation_space entity ref 999\n"
                                         "field sub_enabled bool 1\nfield sub_count int 40\n"
                                         "field sub0_system entity ref 999\nfield sub1_system entity ref 5\n"
                                         "field collision_enabled bool 1\nfield collision_plane_count int -3\n"
                                         "field trigger_enabled bool 1\nfield trigger_collider_count int 100\n") +
                               system(6, "field ring_buffer_mode int 9\nfield max_particles int 5\n"
                                         "field rate_over_time minmax_curve 0 1e30 1e30 1 0 0\n"
                                         "field simulation_speed float 1e30\n");
    char error[256] = "";
    // All six objects must load despite the bad values; the error text is printed if they do not.
    ASSERT_EQ(Scene_Load(&app, path.c_str(), error, sizeof error), 6) << error;
    std::remove(path.c_str());
    for (int frame = 0; frame < 30; frame++) World_Update(&app);
    const Entity* entities = Component_Entities(&app, KST_TYPE_PARTICLE_SYSTEM);
    std::vector<Entity> systems(entities, entities + Component_Count(&app, KST_TYPE_PARTICLE_SYSTEM));
    ASSERT_EQ(systems.size(), 6u);
    for (Entity e : systems) {
        const std::string name = Entity_GetName(&app, e);
        const int32_t count = ParticleSystem_ParticleCount(&app, e);
        if (name == "S1" || name == "S2") {
            // A zero or negative capacity becomes one slot, and a zero or negative duration gives
            // cycles of 0.05 s, so the time never passes 0.05.
            EXPECT_EQ(Sim(e)->capacity, 1) << name << ": at least one slot";
            EXPECT_LE(count, 1) << name;
            EXPECT_LT(ParticleSystem_Time(&app, e), 0.05f + 1e-6f) << name << ": cycles of 0.05 s";
        }
        // The huge rate stops at 1000 particles instead of overflowing the count.
        if (name == "S3") {
            EXPECT_EQ(count, 1000);
        } else if (name == "S4") {
            EXPECT_EQ(count, 1000) << "the huge burst fills the ring once";
        } else if (name == "S5") {
            // Dangling and self references and an unknown shape still let the system emit.
            EXPECT_GT(count, 0);
        } else if (name == "S6") {
            // The capacity of 5 holds, whatever the ring mode and rate.
            EXPECT_EQ(count, 5);
        }
    }

    // NaN settings straight into the records.
    for (Entity e : systems) {
        // These values are written past the loader's clamps. The test has no expectations here and
        // passes as long as nothing crashes or hangs.
        ParticleSystem* ps = PS(e);
        ps->rate_over_time = MinMaxCurve_Constant(NAN);
        ps->bursts[0].count = MinMaxCurve_Constant(NAN);
        ps->duration = NAN;
        ps->simulation_speed = NAN;
        ps->start_lifetime = MinMaxCurve_Constant(NAN);
        ps->start_speed = MinMaxCurve_Constant(INFINITY);
    }
    for (int frame = 0; frame < 5; frame++) World_Update(&app);
    for (Entity e : systems) {
        ParticleSystem_Simulate(&app, e, 0.1f, 0, 1);
        ParticleSystem_Emit(&app, e, 3);
    }
}

TEST_F(ParticleTest, APrewarmOfAnEndlessCycleIsBounded) {
    const Entity e = MakeSystem();
    PS(e)->prewarm = 1;
    PS(e)->duration = 1e30f;
    PS(e)->max_particles = 100;
    ParticleSystem_Play(&app, e, 0);
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, e), 1);
    // With prewarm, about fifty particles already exist right after Play, and the endless duration
    // does not make the prewarm run forever.
    EXPECT_NEAR(ParticleSystem_ParticleCount(&app, e), 50, 2) << "ten a second living five seconds";
    PS(e)->simulation_speed = INFINITY;
    Frame();
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, e), 1) << "an infinite step is cut, not endless";
}

TEST_F(ParticleTest, ARingThatCannotBeHadKeepsTheOldArrays) {
    const Entity e = MakeSystem();
    for (int frame = 0; frame < 30; frame++) Frame();
    ParticleSim* sim = Sim(e);
    // The count and the array pointer are kept so the old ring can be recognized after the failed
    // growth.
    const int32_t count = sim->count;
    ASSERT_GT(count, 0);
    const void* positions = sim->position;
    {
        // Under the limit, a direct Reserve, a raised max_particles, an Emit and a SetParticles
        // all ask for a ring that cannot be had; Reserve reports the failure with 0.
        TightMemory tight;
        EXPECT_EQ(Reserve(sim, INT32_MAX), 0);
        PS(e)->max_particles = INT32_MAX;
        Frame();
        ParticleSystem_Emit(&app, e, 5);
        ParticleRecord one = {};
        ParticleSystem_SetParticles(&app, e, &one, 1);
    }
    // The old ring is kept: same capacity, same array, and no particles lost.
    EXPECT_EQ(sim->capacity, 1000);
    EXPECT_EQ(sim->position, positions);
    EXPECT_GE(sim->count, count) << "the step went on with the old ring";
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, e), 1);
    // Going back to the old capacity reuses the ring as it is.
    PS(e)->max_particles = 1000;
    Frame();
    EXPECT_EQ(sim->capacity, 1000);
}

TEST_F(ParticleTest, ARecordWithoutARingStillRunsItsClock) {
    const Entity e = MakeSystem();
    PS(e)->looping = 0;
    PS(e)->duration = 0.1f;
    PS(e)->max_particles = INT32_MAX;
    {
        TightMemory tight;
        for (int frame = 0; frame < 12; frame++) Frame();
    }
    // The ring was never allocated, yet the 0.1 s run without looping still ended.
    EXPECT_EQ(Sim(e)->capacity, 0);
    EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 1) << "the run ended without particles";
}

}  // namespace
