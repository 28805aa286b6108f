// The control interface: play, pause, stop, clear, simulate and emit, alone
// and over a Transform subtree, the queries, and reading and writing the
// particles and their custom data.
#include "particle_fixture.h"

#include <cmath>

#include "tests/common/small_stack.h"
#include "timeline/timeline.h"
#include "timeline/timeline/director.h"
#include "timeline/timeline/timeline_asset.h"

namespace {

TEST_F(ParticleTest, PlayResumesKeepsOrRestarts) {
    const Entity e = MakeSystem();
    // With play_on_awake cleared, the first Frame must leave the system stopped, so the run below
    // begins only at the explicit Play; the third argument of Play and Pause is the with-children
    // flag, 0 here, so only this entity is touched.
    PS(e)->play_on_awake = 0;
    Frame();
    EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 1) << "play on awake off: stays stopped";
    ParticleSystem_Play(&app, e, 0);
    // Thirty frames give the run a nonzero time and live particles, so the checks below can tell a
    // resume (time kept) from a restart (time back to 0).
    for (int k = 0; k < 30; k++) Frame();
    const float time = ParticleSystem_Time(&app, e);
    ParticleSystem_Pause(&app, e, 0);
    EXPECT_EQ(ParticleSystem_IsPaused(&app, e), 1);
    Frame();
    // Exact equality: a Frame over a paused system must not add even a rounding step to its time.
    EXPECT_EQ(ParticleSystem_Time(&app, e), time) << "paused systems do not step";
    ParticleSystem_Play(&app, e, 0);
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, e), 1);
    EXPECT_EQ(ParticleSystem_Time(&app, e), time) << "resumed, not restarted";
    // A second Play on a system that is already playing is a no-op, so the time still matches
    // exactly.
    ParticleSystem_Play(&app, e, 0);
    EXPECT_EQ(ParticleSystem_Time(&app, e), time) << "a running system is left alone";
    // Stopped emitting with particles alive: Play starts a new run and keeps them.
    ParticleSystem_Stop(&app, e, 0, 0);
    // Stop with a last argument of 0 ends emission without clearing, so particles must still be
    // alive here; otherwise the restart check below would prove nothing.
    const int32_t alive = ParticleSystem_ParticleCount(&app, e);
    ASSERT_GT(alive, 0);
    ParticleSystem_Play(&app, e, 0);
    // The new run starts its clock from zero, yet the particles of the earlier run are kept, not
    // cleared.
    EXPECT_EQ(ParticleSystem_Time(&app, e), 0.0f);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), alive);
}

TEST_F(ParticleTest, StopEndsTheRunAtOnceOrAfterTheLastParticle) {
    // Both systems get 0.5 s lives, which is 30 of the default 1/60 s frames; twenty frames leave
    // particles of every age up to a third of a second.
    const Entity now = MakeSystem(), later = MakeSystem(3, 0);
    for (Entity e : {now, later}) PS(e)->start_lifetime = MinMaxCurve_Constant(0.5f);
    for (int k = 0; k < 20; k++) Frame();
    // The last argument picks the kind of stop: 1 clears the particles at once, 0 only ends
    // emission and lets them age out.
    ParticleSystem_Stop(&app, now, 0, 1);
    ParticleSystem_Stop(&app, later, 0, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, now), 0);
    // The non-clearing stop still counts as alive while any particle lives.
    EXPECT_EQ(ParticleSystem_IsAlive(&app, later), 1);
    Frame();
    // The clearing stop shows as stopped and not alive after the next Frame.
    EXPECT_EQ(ParticleSystem_IsStopped(&app, now), 1);
    EXPECT_EQ(ParticleSystem_IsAlive(&app, now), 0);
    // The youngest particle, born in the last of the twenty frames, needs about 30 more frames to
    // die, so the bounds below bracket that; the cap of 100 keeps a system that never dies from
    // hanging the test.
    int frames = 0;
    while (ParticleSystem_IsAlive(&app, later) && frames < 100) Frame(), frames++;
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 32);
    EXPECT_EQ(ParticleSystem_IsStopped(&app, later), 1);
}

TEST_F(ParticleTest, ANewRunNeverCarriesOutAnEarlierRunsStop) {
    // A one-shot system (1 s cycle, 0.5 s lives) ends outside the updates: in
    // a fast-forward, under a control clip, or in an update that could not
    // serve its stop. Neither the updates that follow nor a new run carry
    // out that stop's action; the new run's own end carries out its action once.
    enum End { FAST_FORWARD, CONTROL_CLIP, UNSERVED };
    // POOLED_ENABLE starts the new run by switching the entity's active flag off and on again
    // rather than through a particle call.
    enum Start { PLAY, EMIT, POOLED_ENABLE };
    // Each ParticleSystemStopped event is recorded in events; only the callback action may ever
    // add one.
    Listen("ParticleSystemStopped");
    // Every combination of 3 stop actions, 3 ways to end and 3 ways to start, 27 in all, builds a
    // fresh system and removes it again at the end.
    for (int32_t action : {PARTICLE_STOP_DESTROY, PARTICLE_STOP_DISABLE, PARTICLE_STOP_CALLBACK}) {
        for (End end : {FAST_FORWARD, CONTROL_CLIP, UNSERVED}) {
            for (Start start : {PLAY, EMIT, POOLED_ENABLE}) {
                SCOPED_TRACE(testing::Message() << "stop action " << action << ", end " << int(end) << ", start "
                                                << int(start));
                // Cleared per combination, so the event count checked below belongs to this case
                // alone.
                events.clear();
                const Entity e = MakeSystem();
                PS(e)->looping = 0;
                PS(e)->duration = 1.0f;
                PS(e)->start_lifetime = MinMaxCurve_Constant(0.5f);
                PS(e)->stop_action = action;
                // Each step updates the timeline, steps the particles by the same dt, then
                // dispatches queued events, so a stop report reaches events within that step.
                auto frame = [&](float dt) {
                    Timeline_Update(&app, dt, dt);
                    Frame(dt);
                    Event_Dispatch(&app);
                };
                Entity director = 0;
                if (end == CONTROL_CLIP) {
                    // A clip over the first 3 s of the timeline drives the
                    // system (were it not driven, it would play on awake and
                    // its own end would carry out the action).
                    const int32_t timeline = TimelineAsset_Create(&app);
                    // The asset text gives a fixed 5 s timeline with one control track whose clip
                    // covers the first 3 s; FromText returns 1 on success.
                    ASSERT_EQ(TimelineAsset_FromText(&app, timeline,
                                                     "KST_TIMELINE 1\nduration fixed 5\ntrack \"K\" control 0 0\n"
                                                     "clip \"k\" none 0 3 0 1 0 0 0 0 0 1 0\n"
                                                     "control 1 \"none\" 2 2 7\nend_track\n"),
                              1);
                    director = Entity_Create(&app);
                    auto* d = static_cast<PlayableDirector*>(Component_Add(&app, director, KST_TYPE_PLAYABLE_DIRECTOR));
                    d->playable_asset = timeline;
                    // The director's reference list is what binds the control clip to this system.
                    d->references = EntityList_Create(&app, &e, 1);
                    Director_Play(&app, director);
                    // Eight half-second steps cover 4 s: past the system's end at 1.5 s (a 1 s
                    // cycle plus 0.5 s lives) and past the clip's end at 3 s.
                    for (int k = 0; k < 8; k++) frame(0.5f);
                    EXPECT_EQ(Sim(e)->stop_pending, 0) << "a stop reached under the clip carries out nothing";
                } else {
                    // A 3 s fast-forward with restart set runs past the 1.5 s end inside this
                    // single call.
                    ParticleSystem_Simulate(&app, e, 3.0f, 0, 1);
                    EXPECT_EQ(Sim(e)->stop_pending, 0) << "a stop reached in a fast-forward carries out nothing";
                    // An update whose stop list could not be had leaves the flag set.
                    if (end == UNSERVED) Sim(e)->stop_pending = 1;
                    for (int k = 0; k < 3; k++) frame(1.0f / 60.0f);
                }
                // Whichever way the run ended, the starting point is the same: stopped, the entity
                // alive and active, and nothing reported.
                ASSERT_EQ(ParticleSystem_IsStopped(&app, e), 1);
                ASSERT_EQ(Entity_IsAlive(&app, e), 1);
                ASSERT_EQ(Entity_IsActive(&app, e), 1);
                ASSERT_TRUE(events.empty());

                switch (start) {
                    case PLAY: ParticleSystem_Play(&app, e, 0); break;
                    case EMIT: ParticleSystem_Emit(&app, e, 5); break;
                    case POOLED_ENABLE:
                        Entity_SetActive(&app, e, 0);
                        Entity_SetActive(&app, e, 1);
                        break;
                }
                // One step after the start, no earlier action has fired and the system is running
                // again.
                frame(1.0f / 60.0f);
                EXPECT_EQ(Entity_IsAlive(&app, e), 1);
                EXPECT_EQ(Entity_IsActive(&app, e), 1);
                EXPECT_TRUE(events.empty());
                EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 0) << "the new run plays";

                // Steps until the entity dies, is deactivated or reports, capped at 240 steps (4
                // s), well past the new run's own 1.5 s end.
                for (int k = 0; k < 240 && Entity_IsAlive(&app, e) && Entity_IsActive(&app, e) && events.empty(); k++)
                    frame(1.0f / 60.0f);
                // Ten more steps would expose a second carrying-out of the action, such as a
                // repeated report.
                for (int k = 0; k < 10; k++) frame(1.0f / 60.0f);
                // Destroy removes the entity, disable deactivates it, and callback leaves it
                // active but reports exactly once.
                EXPECT_EQ(Entity_IsAlive(&app, e), action != PARTICLE_STOP_DESTROY);
                EXPECT_EQ(Entity_IsActive(&app, e), action == PARTICLE_STOP_CALLBACK);
                EXPECT_EQ(events.size(), action == PARTICLE_STOP_CALLBACK ? 1u : 0u) << "once";
                // The director goes too, so no clip drives the next combination's system.
                if (director) Entity_Destroy(&app, director);
                if (Entity_IsAlive(&app, e)) Entity_Destroy(&app, e);
            }
        }
    }
}

TEST_F(ParticleTest, SimulateContinuesOrRestarts) {
    const Entity e = MakeSystem();
    // The arguments after the time are with-children and restart; with restart 0 the simulated
    // time adds onto the current run.
    ParticleSystem_Simulate(&app, e, 0.5f, 0, 0);
    const int32_t first = ParticleSystem_ParticleCount(&app, e);
    ParticleSystem_Simulate(&app, e, 1.0f, 0, 0);
    // 0.5 s plus 1.0 s continues to 1.5 s.
    EXPECT_NEAR(ParticleSystem_Time(&app, e), 1.5f, 1e-4f);
    EXPECT_GT(ParticleSystem_ParticleCount(&app, e), first);
    // With restart 1 the run starts over from zero, so the time is 1.0 s, not 2.5 s.
    ParticleSystem_Simulate(&app, e, 1.0f, 0, 1);
    EXPECT_NEAR(ParticleSystem_Time(&app, e), 1.0f, 1e-4f);
    // One second at the default 10 particles a second gives about 10.
    EXPECT_NEAR(ParticleSystem_ParticleCount(&app, e), 10, 1) << "the old particles are gone";
    // Simulate leaves the system paused on its result instead of playing on.
    EXPECT_EQ(ParticleSystem_IsPaused(&app, e), 1);
}

TEST_F(ParticleTest, LongFastForwardsEndAsTheFullRunWouldShowIt) {
    // The defaults: 5 s cycles of 10 particles a second living 5 s. However
    // long the run, 50 particles show and a looping system's cycle time is
    // the run's phase; a finished system is stopped and empty.
    struct Case {
        float time;
        uint8_t looping;
        int32_t count;
    } cases[] = {{3600.25f, 1, 50}, {1e30f, 1, 50}, {INFINITY, 1, 50}, {1e30f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << (c.looping ? " looping" : ""));
        const Entity e = MakeSystem();
        PS(e)->looping = c.looping;
        ParticleSystem_Simulate(&app, e, c.time, 0, 1);
        // In steady state, 10 particles a second living 5 s gives 50.
        EXPECT_NEAR(ParticleSystem_ParticleCount(&app, e), c.count, 1);
        if (!c.looping) {
            EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 1);
        } else if (std::isfinite(c.time)) {
            // For instance 3600.25 s gives fmodf(3600.25, 5) = 0.25 s into the cycle.
            EXPECT_NEAR(ParticleSystem_Time(&app, e), fmodf(c.time, 5.0f), 1e-3f);
        }
        Entity_Destroy(&app, e);
    }
}

TEST_F(ParticleTest, AFastForwardEndsWhereTheFullRunEnds) {
    // Each system is fast-forwarded in one call and, beside it, run in full in
    // steps of 1/60 s; both must end in the same state (the particles' ages
    // aside).
    struct Case {
        const char* name;
        float duration, delay, lifetime, rate, time;  // a negative rate keeps 10 particles a second
        uint8_t looping;
        int32_t ring_buffer;
        float bursts[2];  // burst times of 20 particles each, once a cycle (negative: none)
    } cases[] = {
        {"finished long cycle", 400, 0, 5, -1, 1000, 0, 0, {-1, -1}},
        {"finished after a long delay", 60, 250, 5, -1, 1000, 0, 0, {-1, -1}},
        {"looping long cycle", 400, 0, 5, -1, 1000, 1, 0, {-1, -1}},
        {"looping after a delay of the first cycle only", 400, 250, 5, -1, 1000, 1, 0, {-1, -1}},
        {"looping bursts before and in the last stretch", 400, 0, 100, 0, 1000, 1, 0, {50, 150}},
        {"lives longer than a fast-forward steps, finished", 10, 0, 400, -1, 1000, 0, 0, {-1, -1}},
        {"lives longer than a fast-forward steps, alive", 10, 0, 400, -1, 350, 0, 0, {-1, -1}},
        {"ring buffer keeping its particles", 5, 0, 5, -1, 1000, 0, 1, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // pair[0] is fast-forwarded and pair[1] runs in full; both get the identical setup below.
        Entity pair[2];
        for (Entity& e : pair) {
            e = MakeSystem();
            ParticleSystem* ps = PS(e);
            ps->duration = c.duration;
            ps->looping = c.looping;
            ps->start_delay = MinMaxCurve_Constant(c.delay);
            ps->start_lifetime = MinMaxCurve_Constant(c.lifetime);
            if (c.rate >= 0.0f) ps->rate_over_time = MinMaxCurve_Constant(c.rate);
            ps->ring_buffer_mode = c.ring_buffer;
            // The callback action keeps both entities and their records alive at the end, so their
            // states can still be compared.
            ps->stop_action = PARTICLE_STOP_CALLBACK;
            // The burst list is reset, so only the case's bursts apply; a negative time in the
            // table adds none.
            ps->burst_count = 0;
            for (float t : c.bursts) {
                if (t < 0.0f) continue;
                ParticleBurst& b = ps->bursts[ps->burst_count++];
                // A burst at time t with a constant count of 20; the remaining fields are as
                // given.
                b = ParticleBurst{t, MinMaxCurve_Constant(20.0f), 1, 0.0f, 1.0f};
            }
        }
        const Entity fast = pair[0], full = pair[1];
        ParticleSystem_Simulate(&app, fast, c.time, 0, 1);
        // For example, 1000 s makes 60000 steps of 1/60 s and 350 s makes 21000.
        const int64_t steps = int64_t(llround(double(c.time) * 60.0));
        // (a stopped system would start again on the next call; the full run stays stopped)
        for (int64_t k = 0; k < steps && (k == 0 || Sim(full)->playing); k++)
            ParticleSystem_Simulate(&app, full, 1.0f / 60.0f, 0, k == 0);
        const ParticleSim *f = Sim(fast), *g = Sim(full);
        EXPECT_EQ(f->playing, g->playing);
        EXPECT_EQ(f->emitting, g->emitting);
        EXPECT_EQ(f->paused, g->paused);
        EXPECT_EQ(f->stop_reported, g->stop_reported);
        EXPECT_EQ(f->stop_pending, g->stop_pending) << "the stop is reported once, as the full run does";
        EXPECT_NEAR(f->count, g->count, 1);
        EXPECT_NEAR(f->time, g->time, 0.2f) << "the full run's sum of steps drifts by a tenth of a second";
        // Delay left is compared exactly, not within a tolerance.
        EXPECT_EQ(f->delay_left, g->delay_left);
        for (Entity e : pair) Entity_Destroy(&app, e);
    }
}

TEST_F(ParticleTest, AFastForwardKeepsAParticleGivenALongerLifeThanTheSystemGives) {
    const Entity e = MakeSystem();  // 5 s lives
    // Half a second gives a few particles, which SetParticles then replaces with the single record
    // below.
    ParticleSystem_Simulate(&app, e, 0.5f, 0, 1);
    ParticleRecord one{};
    // A 200 s life, against the system's 5 s.
    one.start_lifetime = one.remaining_lifetime = 200.0f;
    one.random_seed = 3;
    ParticleSystem_SetParticles(&app, e, &one, 1);
    // Continuing for 100 s leaves the record with 100 s of life, alongside the system's own steady
    // 50 (10 a second for 5 s), so about 51 in all.
    ParticleSystem_Simulate(&app, e, 100.0f, 0, 0);
    const std::vector<ParticleRecord> left = Particles(e);
    ASSERT_NEAR(double(left.size()), 51.0, 1.0);
    // The record is the oldest particle, so oldest-first reading puts it at index 0; its seed
    // shows it is the same particle.
    EXPECT_EQ(left[0].random_seed, 3u);
    EXPECT_NEAR(left[0].remaining_lifetime, 100.0f, 0.01f);
}

TEST_F(ParticleTest, EmitIntoAStoppedSystemRunsUntilTheParticlesDie) {
    const Entity e = MakeSystem();
    PS(e)->play_on_awake = 0;
    // At most 3 particles, each living 0.25 s, which is 15 frames.
    PS(e)->max_particles = 3;
    PS(e)->start_lifetime = MinMaxCurve_Constant(0.25f);
    Frame();
    // Emit clamps 5 down to max_particles and makes a stopped system alive though it is not
    // playing.
    ParticleSystem_Emit(&app, e, 5);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 3);
    EXPECT_EQ(ParticleSystem_IsAlive(&app, e), 1);
    // Ten frames, a sixth of a second, is under the 0.25 s life, so the same three remain; a
    // stopped system emits nothing of its own.
    for (int k = 0; k < 10; k++) Frame();
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 3) << "no emission of its own";
    // Twenty frames, a third of a second, is past their life: all die and the system falls back to
    // stopped.
    for (int k = 0; k < 10; k++) Frame();
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 0);
    EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 1);
    // A zero or negative count emits nothing.
    ParticleSystem_Emit(&app, e, 0);
    ParticleSystem_Emit(&app, e, -4);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 0);
}

TEST_F(ParticleTest, GetParticlesReadsTheRingOldestFirst) {
    const Entity e = MakeSystem();
    PS(e)->max_particles = 10;
    std::vector<ParticleRecord> records(10);
    for (int i = 0; i < 10; i++) {
        records[size_t(i)] = ParticleRecord{};
        records[size_t(i)].position[0] = float(i);
        records[size_t(i)].start_lifetime = 5.0f;
        records[size_t(i)].remaining_lifetime = 5.0f;
    }
    // Record i has x position i, so each read-back value names the ring slot it came from.
    ParticleSystem_SetParticles(&app, e, records.data(), 10);
    ParticleSim* sim = Sim(e);
    // Setting head and count by hand: 5 particles starting at slot 7 wrap past slot 9 of the 10
    // slots to 0 and 1.
    sim->head = 7;
    sim->count = 5;
    ParticleRecord out[8];
    // The buffer has room for 8 but only the 5 live particles are returned.
    ASSERT_EQ(ParticleSystem_GetParticles(&app, e, out, 8), 5);
    const float slots[5] = {7, 8, 9, 0, 1};
    for (int j = 0; j < 5; j++) EXPECT_EQ(out[j].position[0], slots[j]) << j;
    // A capacity of 2 limits the copy and the return value to 2.
    EXPECT_EQ(ParticleSystem_GetParticles(&app, e, out, 2), 2);
    // A null buffer copies nothing and returns 0.
    EXPECT_EQ(ParticleSystem_GetParticles(&app, e, nullptr, 8), 0);
    EXPECT_EQ(out[0].size[0], out[0].start_size[0]);
}

TEST_F(ParticleTest, SetParticlesClampsCountAndAges) {
    const Entity e = MakeSystem();
    PS(e)->max_particles = 2;
    // Three records against max_particles 2: the third is dropped.
    ParticleRecord records[3] = {};
    records[0].start_lifetime = 2.0f;
    records[0].remaining_lifetime = 5.0f;  // more than the lifetime: age 0
    records[1].start_lifetime = 0.0f;      // lifetime at least 1e-4
    records[1].remaining_lifetime = -1.0f;
    records[2].random_seed = 9;
    ParticleSystem_SetParticles(&app, e, records, 3);
    ParticleSim* sim = Sim(e);
    ASSERT_EQ(ParticleSystem_ParticleCount(&app, e), 2);
    // The age is derived from lifetime minus remaining: 2 - 5 is negative, so it is clamped to 0.
    EXPECT_EQ(sim->age[0], 0.0f);
    // The zero lifetime is raised to the floor of 1e-4.
    EXPECT_EQ(sim->lifetime[1], 1e-4f);
    EXPECT_EQ(sim->seed[0], 1u) << "seed 0 becomes 1";
    EXPECT_EQ(ParticleSystem_IsStopped(&app, e), 1) << "no play state changes";
    // A negative count leaves the two particles in place.
    ParticleSystem_SetParticles(&app, e, records, -1);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 2);
}

TEST_F(ParticleTest, CustomDataByStreamAndMode) {
    const Entity e = MakeSystem();
    ParticleSystem* ps = PS(e);
    // Stream 0 uses mode 1 with three components of the constant curves 1 to 4; stream 1 uses mode
    // 2 with a constant color.
    ps->custom[0].mode = 1;
    ps->custom[0].components = 3;
    ps->custom[0].x = MinMaxCurve_Constant(1.0f);
    ps->custom[0].y = MinMaxCurve_Constant(2.0f);
    ps->custom[0].z = MinMaxCurve_Constant(3.0f);
    ps->custom[0].w = MinMaxCurve_Constant(4.0f);
    ps->custom[1].mode = 2;
    ps->custom[1].color = MinMaxGradient_Color(0.5f, 0.25f, 0.125f, 1.0f);
    ParticleSystem_Emit(&app, e, 2);
    float out[4][4];
    // Returns the particle count; each particle fills one row of four floats.
    ASSERT_EQ(ParticleSystem_GetCustomData(&app, e, 0, out, 4), 2);
    EXPECT_EQ(out[1][0], 1.0f);
    EXPECT_EQ(out[1][2], 3.0f);
    // Only three components are set, so the fourth reads as zero even though w is 4.
    EXPECT_EQ(out[1][3], 0.0f) << "three components";
    ASSERT_EQ(ParticleSystem_GetCustomData(&app, e, 1, out, 4), 2);
    // The color's green channel, 0.25.
    EXPECT_EQ(out[0][1], 0.25f);
    // There is no stream 2, so nothing is read and 0 is returned.
    EXPECT_EQ(ParticleSystem_GetCustomData(&app, e, 2, out, 4), 0);
    ps->custom[0].mode = 0;
    // The 7 sentinel shows that mode 0 writes zeros instead of leaving the buffer untouched.
    out[0][0] = 7.0f;
    ASSERT_EQ(ParticleSystem_GetCustomData(&app, e, 0, out, 4), 2);
    EXPECT_EQ(out[0][0], 0.0f);
}

TEST_F(ParticleTest, WithChildrenReachesTheWholeSubtree) {
    const Entity root = MakeSystem();
    const Entity plain = Entity_Create(&app);  // no ParticleSystem: passed over, children visited
    Component_Add(&app, plain, KST_TYPE_TRANSFORM);
    Transform_SetParent(&app, plain, root);
    // MakeSystem's third argument is the parent, so deep sits under plain and deeper under deep.
    const Entity deep = MakeSystem(0, 0, plain);
    const Entity deeper = MakeSystem(0, 0, deep);
    const Entity outside = MakeSystem();
    for (Entity e : {root, deep, deeper, outside}) PS(e)->play_on_awake = 0;
    Frame();
    // With children, Play reaches deep and deeper through the plain entity but not outside, which
    // is not under root.
    ParticleSystem_Play(&app, root, 1);
    for (Entity e : {root, deep, deeper}) EXPECT_EQ(ParticleSystem_IsPlaying(&app, e), 1);
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, outside), 0);
    ParticleSystem_Pause(&app, root, 0);
    EXPECT_EQ(ParticleSystem_IsPaused(&app, root), 1);
    EXPECT_EQ(ParticleSystem_IsPaused(&app, deeper), 0) << "without children only the entity";
    // With children and continuing: 0.5 s at 10 a second gives deeper about 5 particles.
    ParticleSystem_Simulate(&app, root, 0.5f, 1, 0);
    EXPECT_NEAR(ParticleSystem_ParticleCount(&app, deeper), 5, 1);
    ParticleSystem_Clear(&app, root, 1);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, deeper), 0);
    ParticleSystem_Stop(&app, root, 1, 1);
    // Destroying deep takes deeper's record with it: the count of 2 below is root and outside.
    Entity_Destroy(&app, deep);
    ParticleSystem_Play(&app, root, 1);
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, root), 1);
    // Queries on the removed system answer not playing and stopped.
    EXPECT_EQ(ParticleSystem_IsPlaying(&app, deeper), 0) << "a dead branch is skipped";
    EXPECT_EQ(ParticleSystem_IsStopped(&app, deeper), 1);
    EXPECT_EQ(Particles_SystemCount(&app), 2);
}

// A system at the bottom of a chain deeper than any call stack would take with
// one frame per level, walked on a small stack: the calls with children reach
// it, and pass over a system beside the walked root.
TEST_F(ParticleTest, WithChildrenWalksADeepChain) {
    const Entity holder = Entity_Create(&app);
    Component_Add(&app, holder, KST_TYPE_TRANSFORM);
    const Entity root = MakeSystem(0, 0, holder), beside = MakeSystem(0, 0, holder);
    // 100000 transform-only links between root and bottom.
    std::vector<Entity> chain(100000);
    for (Entity& e : chain) {
        e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
    }
    const Entity bottom = MakeSystem(0, 0, chain.back());
    // Parented from the bottom up, so no parent has ancestors to check yet.
    for (size_t i = chain.size() - 1; i > 0; i--) Transform_SetParent(&app, chain[i], chain[i - 1]);
    Transform_SetParent(&app, chain[0], root);
    // The calls run on a reduced stack, so a walk that recursed once per level would overflow
    // here.
    RunOnSmallStack([&] {
        ParticleSystem_Play(&app, root, 1);
        // Continues, with children, the run just started by Play.
        ParticleSystem_Simulate(&app, root, 0.5f, 1, 0);
    });
    // Simulating leaves each system paused on its result.
    for (Entity e : {root, bottom}) {
        EXPECT_EQ(ParticleSystem_IsPaused(&app, e), 1);
        EXPECT_GT(ParticleSystem_ParticleCount(&app, e), 0);
    }
    // beside shares root's parent but is outside root's subtree, so it is neither paused nor given
    // particles.
    EXPECT_EQ(ParticleSystem_IsPaused(&app, beside), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, beside), 0);
}

}  // namespace
