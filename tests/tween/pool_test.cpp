// The pool: progress, loops, completion, handles and the call queue.
#include <vector>

#include "tests/common/failing_new.h"
#include "tween_fixture.h"

class TweenPool : public TweenTest {};

TEST_F(TweenPool, ZeroDurationsLoopsAndEndlessTweens) {
    Entity e = Thing(1, 0, 0);
    int done = 0;
    // A zero duration finishes on the first Step, fires on_complete once and auto-kills the tween.
    TweenHandle now = Tween_OnComplete(&app, Tween_Move(&app, e, 5, 0, 0, 0), CountCall, Counter(&done));
    Step(0.01f);
    EXPECT_FLOAT_EQ(T(e)->position[0], 5);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Tween_IsActive(&app, now), 0) << "auto-killed";

    Entity yo = Thing(1, 0, 0);
    // With zero duration, both yoyo plays run in one step; the second play goes back, so x ends at
    // its start of 1.
    Tween_SetLoops(&app, Tween_Move(&app, yo, 5, 0, 0, 0), 2, TWEEN_LOOP_YOYO);
    Step(0.01f);
    EXPECT_FLOAT_EQ(T(yo)->position[0], 1) << "two yoyo plays end at the start";

    Entity inc = Thing(0, 0, 0);
    // Each incremental loop adds the change of 2 to the last end. The 3.5 s of steps covers all
    // three 1 s loops, so x ends at 0 + 3 × 2.
    Tween_SetEase(&app, Tween_SetLoops(&app, Tween_Move(&app, inc, 2, 0, 0, 1), 3, TWEEN_LOOP_INCREMENTAL), 0);
    Step(0.5f, 7);
    EXPECT_FLOAT_EQ(T(inc)->position[0], 6) << "start + 3 x change";

    Entity forever = Thing();
    int ended = 0;
    TweenHandle endless = Tween_OnComplete(
        &app, Tween_SetLoops(&app, Tween_Move(&app, forever, 1, 0, 0, 1), -1, TWEEN_LOOP_RESTART), CountCall,
        Counter(&ended));
    // The 8 s of steps is far past one 1 s loop, yet a loop count of -1 keeps the tween playing.
    Step(0.4f, 20);
    EXPECT_EQ(Tween_IsPlaying(&app, endless), 1);
    // With loops counted, an endless tween reports a duration of -1.
    EXPECT_FLOAT_EQ(Tween_Duration(&app, endless, 1), -1);
    Tween_Complete(&app, endless);
    EXPECT_EQ(Tween_IsPlaying(&app, endless), 1) << "an endless tween cannot complete";
    // Here the completing flag runs no callback, because an endless tween cannot complete.
    Tween_Kill(&app, endless, 1);
    EXPECT_EQ(Tween_IsActive(&app, endless), 0);
    EXPECT_EQ(ended, 0) << "killed without its callbacks";
}

TEST_F(TweenPool, ElapsedWithAndWithoutLoops) {
    Entity e = Thing();
    // There are 3 loops of 1 s after a 0.5 s delay. At 1.75 s, 1.25 s has run past the delay: that
    // is 0.25 s into the second loop.
    TweenHandle h = Tween_SetDelay(&app, Tween_SetLoops(&app, Tween_Move(&app, e, 1, 0, 0, 1), 3, 0), 0.5f);
    Step(0.25f, 7);  // 1.75 s: 1.25 s after the delay
    EXPECT_FLOAT_EQ(Tween_Elapsed(&app, h, 0), 0.25f);
    EXPECT_FLOAT_EQ(Tween_Elapsed(&app, h, 1), 1.25f);
    EXPECT_FLOAT_EQ(Tween_Duration(&app, h, 0), 1);
    EXPECT_FLOAT_EQ(Tween_Duration(&app, h, 1), 3);
}

TEST_F(TweenPool, KeptHandlesAreRefusedAndGenerationsWrapPastZero) {
    Entity e = Thing();
    TweenHandle first = Tween_Move(&app, e, 1, 0, 0, 0.1f);
    Step(0.2f);
    EXPECT_EQ(Tween_IsActive(&app, first), 0);
    TweenHandle second = Tween_Move(&app, e, 2, 0, 0, 1);
    // A handle's low 32 bits are the slot, and its high 32 bits are the generation.
    EXPECT_EQ(uint32_t(second), uint32_t(first)) << "the slot is taken again";
    EXPECT_NE(second, first);
    // The stale handle has the old generation, so the kill misses the new tween in the same slot.
    Tween_Kill(&app, first, 0);
    EXPECT_EQ(Tween_IsActive(&app, second), 1) << "the old handle reaches nothing";
    // 12345 has a zero high half, so no live tween matches it.
    EXPECT_EQ(Tween_IsActive(&app, 12345), 0);
    EXPECT_EQ(Tween_IsActive(&app, 0xFFFFFFFF00000000ull | 77), 0);

    // 2^31 - 1, then the negative half, then past -1 (all bits) to 1, never 0.
    const uint32_t slot = uint32_t(second);
    Tween_Kill(&app, second, 0);
    const uint32_t expected[] = {0x80000000u, 0xFFFFFFFFu, 1u};
    const uint32_t before[] = {0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // Each pass kills its tween, so the next creation takes the same slot again with the forced
    // generation.
    for (int i = 0; i < 3; i++) {
        Tween_TestSetGeneration(&app, slot, before[i]);
        TweenHandle h = Tween_Move(&app, e, 1, 0, 0, 1);
        EXPECT_EQ(uint32_t(h), slot);
        EXPECT_EQ(uint32_t(h >> 32), expected[i]);
        EXPECT_EQ(Tween_IsActive(&app, h), 1);
        Tween_Kill(&app, h, 0);
    }
}

namespace {
// State for KillAndCreate, passed as a pointer packed into the callback's uint64_t user data.
struct Chain {
    App* app;
    Entity target;
    TweenHandle victim;
    TweenHandle made;
    int victim_done = 0;
    int made_done = 0;
};
void KillAndCreate(App* app, TweenHandle, uint64_t user) {
    Chain* c = reinterpret_cast<Chain*>(user);
    Tween_Kill(app, c->victim, 1);  // completes it: its on_complete runs in this flush
    // The new zero-duration move is made during the flush. The test expects it to stay active
    // until the next Advance, which then finishes it.
    c->made = Tween_OnComplete(app, Tween_Move(app, c->target, 9, 0, 0, 0), CountCall, Counter(&c->made_done));
}
}  // namespace

TEST_F(TweenPool, CallbacksMayKillAndCreateTweens) {
    // The victim lasts 5 s, so in this test it only ends through the kill.
    Chain chain{&app, Thing(), 0, 0};
    chain.victim = Tween_OnComplete(&app, Tween_Move(&app, chain.target, 3, 0, 0, 5), CountCall,
                                    Counter(&chain.victim_done));
    // The zero-duration trigger completes on the first Step, and its callback does the killing and
    // creating.
    Tween_OnComplete(&app, Tween_Move(&app, Thing(), 1, 0, 0, 0), KillAndCreate, reinterpret_cast<uint64_t>(&chain));
    Step(0.1f);
    EXPECT_EQ(chain.victim_done, 1) << "queued by the callback, run in the same flush";
    EXPECT_EQ(Tween_IsActive(&app, chain.victim), 0);
    EXPECT_EQ(Tween_IsActive(&app, chain.made), 1);
    Step(0.1f);
    EXPECT_EQ(chain.made_done, 1);
    EXPECT_FLOAT_EQ(T(chain.target)->position[0], 9);
}

namespace {
struct SetterState {
    App* app;
    Entity target;
    float last = -1;
    int calls = 0;
    TweenHandle spawned = 0;
};
// Each value is recorded, and the move spawned by the previous call is replaced.
void SetterThatUsesThePool(App* app, float value, uint64_t user) {
    SetterState* s = reinterpret_cast<SetterState*>(user);
    s->last = value;
    s->calls++;
    // Setters run outside the pool's lock: making and killing tweens here is safe.
    if (s->spawned) Tween_Kill(app, s->spawned, 0);
    s->spawned = Tween_Move(app, s->target, value, 0, 0, 1);
}
}  // namespace

TEST_F(TweenPool, SettersMayCreateAndKillTweens) {
    SetterState s{&app, Thing()};
    // Ease 0 runs 10 to 20 over 1 s. Four 0.25 s steps reach the end with four setter calls; the
    // last value is 20, and the later steps call nothing.
    TweenHandle f = Tween_SetEase(&app, Tween_Float(&app, 10, 20, 1, SetterThatUsesThePool, reinterpret_cast<uint64_t>(&s)), 0);
    Step(0.25f, 8);  // also updates what the setter made
    EXPECT_FLOAT_EQ(s.last, 20);
    EXPECT_EQ(s.calls, 4);
    EXPECT_EQ(Tween_IsActive(&app, f), 0);
    // No ease is set, so 75 is 0 + 100 × 0.75: the OutQuad value at 0.5 from the ease test.
    Tween_Goto(&app, Tween_Float(&app, 0, 100, 1, SetterThatUsesThePool, reinterpret_cast<uint64_t>(&s)), 0.5f, 0);
    EXPECT_FLOAT_EQ(s.last, 75) << "Goto delivers the setter's value at once (OutQuad at 0.5)";
    // Each setter call kills the move it spawned before, so spawned moves do not pile up.
    EXPECT_LE(Tween_ActiveCount(&app), 3);
}

TEST_F(TweenPool, BadArgumentsAreClampedOrRefused) {
    Entity e = Thing();
    // A NaN end and a NaN duration still produce a handle.
    TweenHandle h = Tween_Move(&app, e, NAN, 0, 0, NAN);
    EXPECT_NE(h, 0u);
    Tween_SetDelay(&app, h, INFINITY);
    // A loop count of -7 makes the tween endless, which the check below relies on; loop type 99 is
    // also accepted.
    Tween_SetLoops(&app, h, -7, 99);
    Tween_SetEase(&app, h, 999);
    Tween_OnComplete(&app, h, nullptr, 0);
    Step(0.1f, 3);
    EXPECT_EQ(Tween_IsActive(&app, h), 1) << "endless after negative loops";
    // Handles that match no tween are ignored. SetEase still returns the handle it was given, so
    // chained calls keep passing it on.
    for (uint64_t random : {0x1234567890ABCDEFull, ~0ull, 1ull << 32}) {
        Tween_Kill(&app, random, 1);
        Tween_Goto(&app, random, 1, 1);
        EXPECT_EQ(Tween_SetEase(&app, random, 3), random);
    }
    EXPECT_EQ(Tween_Float(&app, 0, 1, 1, nullptr, 0) != 0, true);
    Step(0.5f, 4);
    Tween_KillAll(&app);
    EXPECT_EQ(Tween_ActiveCount(&app), 0);
    App none{};
    // An App with no pool gives no tweens and counts none.
    EXPECT_EQ(Tween_Move(&none, e, 1, 1, 1, 1), 0u);
    EXPECT_EQ(Tween_ActiveCount(&none), 0);
}

// A pool that cannot grow refuses the new tween and keeps every other one.
TEST_F(TweenPool, AConstructorReturnsNoTweenWhenThePoolCannotGrow) {
    Entity e = Thing();
    std::vector<TweenHandle> kept;
    for (int i = 0; i < 64; i++) kept.push_back(Tween_Move(&app, e, 1, 0, 0, 1));  // fills the first 64 slots
    Test_FailNew(0);
    TweenHandle refused = Tween_Move(&app, e, 1, 0, 0, 1);
    Test_FailNew(-1);
    // A handle below 1 << 32 has a zero generation half, like 12345 above, so it is no live tween.
    EXPECT_LT(refused, TweenHandle(1) << 32);
    TweenHandle seq = Tween_Sequence(&app);
    EXPECT_GE(seq, TweenHandle(1) << 32) << "the next one grows the pool";
    for (TweenHandle h : kept) EXPECT_EQ(Tween_IsActive(&app, h), 1);
    Test_FailNew(0);
    // Append still returns the sequence. The child keeps running on its own, so x reaches 1 after
    // the 1 s step.
    EXPECT_EQ(Sequence_Append(&app, seq, kept[0]), seq) << "a child that cannot be kept stays on its own";
    Test_FailNew(-1);
    Step(1.0f);
    EXPECT_FLOAT_EQ(T(e)->position[0], 1);
}

// A call queue that cannot grow drops the one call it had no room for: against
// the same step with memory to spare, exactly one completion callback or
// setter value is missing, and every tween still moves and ends.
TEST_F(TweenPool, ACallQueueThatCannotGrowDropsOnlyThatCall) {
    // The case makers are captureless lambdas turned into function pointers, so the counter is a
    // static that they reach without capturing it.
    static int calls;
    struct Case {
        const char* name;
        TweenHandle (*make)(App* app, Entity e);
    } cases[] = {
        {"completion callbacks",
         [](App* a, Entity e) { return Tween_OnComplete(a, Tween_Move(a, e, 1, 0, 0, 0.5f), CountCall, Counter(&calls)); }},
        {"setter values", [](App* a, Entity) { return Tween_Float(a, 0, 1, 0.5f, [](App*, float, uint64_t) { calls++; }, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](bool fail) {
            // A fresh pool: its queue has yet to grow for the first time.
            Tween_Shutdown(&app);
            EXPECT_EQ(Tween_Init(&app), 1);
            calls = 0;
            const Entity e = Thing();
            for (int i = 0; i < 3; i++) EXPECT_NE(c.make(&app, e), 0u);
            if (fail) Test_FailNew(0);
            Step(1.0f);
            Test_FailNew(-1);
            EXPECT_EQ(Tween_ActiveCount(&app), 0);
            // Only the move case changes the position; the Float case leaves x at 0.
            EXPECT_FLOAT_EQ(T(e)->position[0], c.make == cases[0].make ? 1 : 0);
            Entity_Destroy(&app, e);
            return calls;
        };
        // The failing run goes first; the normal run then gives the count to compare against.
        const int dropped = run(true), all = run(false);
        EXPECT_GT(all, 1);
        EXPECT_EQ(dropped, all - 1);
    }
}
