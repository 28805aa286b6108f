// Punches, shakes and sequences.
#include <vector>

#include "timeline/tween/tween_internal.h"
#include "tween_fixture.h"

// Points reads the pool's internal slot directly, using the handle's low 32 bits as the slot
// index.
class TweenPunch : public TweenTest {
protected:
    const PunchPoints* Points(TweenHandle h) {
        TweenState* st = app.tweens;
        // This is null until the tween has built its points on its first update.
        return st->slots[uint32_t(h)].points;
    }
};

TEST_F(TweenPunch, PunchPointsAndTakeOver) {
    Entity e = Thing(0, 0, 0);
    const float up[3] = {0, 1, 0};
    TweenHandle punch = Tween_PunchPosition(&app, e, up, 0.3f, 10, 0.5f);
    // The points exist only after an update has run.
    Step(0.01f);
    const PunchPoints* p = Points(punch);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->count, 3);
    EXPECT_FLOAT_EQ(p->point[0][1], 1);
    // The expected second point is -(1 - 1/3) × 0.5, which is -1/3.
    EXPECT_FLOAT_EQ(p->point[1][1], -(1 - 1.0f / 3) * 0.5f);
    EXPECT_FLOAT_EQ(p->point[2][1], 0);
    EXPECT_FLOAT_EQ(p->time[0], 1.0f / 6);
    EXPECT_FLOAT_EQ(p->time[1], 0.5f);
    EXPECT_FLOAT_EQ(p->time[2], 1);
    EXPECT_GT(T(e)->position[1], 0);

    int first_done = 0;
    const float wide[3] = {1, 1, 1};
    TweenHandle a = Tween_OnComplete(&app, Tween_PunchScale(&app, e, wide, 1, 10, 1), CountCall, Counter(&first_done));
    Step(0.1f);
    // A second punch on the same entity's scale ends the first one without running the first one's
    // on_complete.
    TweenHandle b = Tween_PunchScale(&app, e, wide, 1, 10, 1);
    Step(0.1f);
    EXPECT_EQ(Tween_IsActive(&app, a), 0) << "the second punch takes over";
    EXPECT_EQ(first_done, 0);
    Step(0.1f, 12);
    EXPECT_EQ(Tween_IsActive(&app, b), 0);
    EXPECT_NEAR(T(e)->scale[0], 1, 1e-5) << "back to the value without offsets";
    const float none[3] = {0, 0, 0};
    // Zero strength builds offsets of nothing, so rotation stays 0.
    Tween_PunchRotation(&app, e, none, 1, 10, 1);
    Step(0.2f);
    EXPECT_FLOAT_EQ(T(e)->rotation[2], 0) << "no strength, no change";
}

TEST_F(TweenPunch, AShakeRidesOnAMove) {
    Entity e = Thing(0, 0, 0);
    // Ease 0 moves x from 0 to 10 over 1 s, while the shake adds offsets on top. Once both are
    // over, x is exactly 10 and y is back to 0.
    Tween_SetEase(&app, Tween_Move(&app, e, 10, 0, 0, 1), 0);
    const float strength[3] = {1, 1, 0};
    TweenHandle shake = Tween_ShakePosition(&app, e, strength, 1, 20, 90, 1);
    Step(0.25f);
    EXPECT_NE(T(e)->position[1], 0) << "shaking";
    Step(0.25f, 3);
    EXPECT_EQ(Tween_IsActive(&app, shake), 0);
    EXPECT_FLOAT_EQ(T(e)->position[0], 10);
    EXPECT_FLOAT_EQ(T(e)->position[1], 0);
    const float big[3] = {1, 1, 1};
    EXPECT_EQ(Points(Tween_ShakePosition(&app, e, big, 1, 200, 90, 0)) != nullptr, false) << "points come at the start";
    // Asked with 200 where the punch above gave 3 points, the count stops at 64.
    TweenHandle many = Tween_ShakeRotation(&app, e, big, 1, 200, 90, 0);
    Step(0.01f);
    EXPECT_EQ(Points(many)->count, 64);
    EXPECT_FLOAT_EQ(Points(many)->point[3][0], 0) << "a rotation shake swings z only";
}

class TweenSequence : public TweenTest {};

TEST_F(TweenSequence, LayoutOfAppendJoinInsertAndIntervals) {
    Entity e = Thing();
    TweenHandle s = Tween_Sequence(&app);
    TweenHandle a = Tween_Move(&app, e, 1, 0, 0, 1), b = Tween_Scale(&app, e, 2, 2, 2, 0.5f),
                c = Tween_Rotate(&app, e, 0, 0, 90, 1);
    // a is placed at 0 and b is joined at a's start. c is appended at 1, because a lasts 1 s and b
    // only 0.5 s. The total is 2.
    Sequence_Append(&app, Sequence_Join(&app, Sequence_Append(&app, s, a), b), c);
    EXPECT_FLOAT_EQ(Tween_Duration(&app, s, 0), 2);
    TweenState* st = app.tweens;
    EXPECT_FLOAT_EQ(st->slots[uint32_t(b)].position_in_parent, 0);
    EXPECT_FLOAT_EQ(st->slots[uint32_t(c)].position_in_parent, 1);
    // Inserting a 1 s move at 3 leaves a gap and makes the sequence 4 s long.
    Sequence_Insert(&app, s, 3, Tween_Move(&app, e, 0, 0, 0, 1));
    EXPECT_FLOAT_EQ(Tween_Duration(&app, s, 0), 4);
    TweenHandle d = Tween_Move(&app, e, 0, 0, 0, 1);
    // The 0.5 s interval ends at 4.5, where d is joined, so the total becomes 5.5.
    Sequence_Join(&app, Sequence_AppendInterval(&app, s, 0.5f), d);
    EXPECT_FLOAT_EQ(st->slots[uint32_t(d)].position_in_parent, 4.5f);
    Tween_Pause(&app, a);  // a child's controls are refused
    EXPECT_EQ(Tween_IsPlaying(&app, a), 1);
    Sequence_Append(&app, s, a);  // already in a sequence: refused with a warning
    EXPECT_FLOAT_EQ(Tween_Duration(&app, s, 0), 5.5f);
}

TEST_F(TweenSequence, CallbacksWithLoopsRestartsAndGoto) {
    struct Case {
        int loops, type;
        float position;
        int expected;
    } cases[] = {{2, TWEEN_LOOP_RESTART, 0, 2}, {2, TWEEN_LOOP_YOYO, 0, 2}, {2, TWEEN_LOOP_YOYO, 1, 1},
                 {1, TWEEN_LOOP_RESTART, 0.5f, 1}};
    for (const Case& c : cases) {
        int fired = 0;
        TweenHandle s = Tween_Sequence(&app);
        Sequence_Append(&app, s, Tween_Move(&app, Thing(), 1, 0, 0, 1));
        // Each case runs 3 s of steps, which covers both 1 s loops. A yoyo callback at the end
        // position fires once, at the turn.
        Sequence_InsertCallback(&app, s, c.position, CountCall, Counter(&fired));
        Tween_SetLoops(&app, s, c.loops, c.type);
        Step(0.1f, 30);
        EXPECT_EQ(fired, c.expected) << c.loops << " " << c.type << " at " << c.position;
    }

    int fired = 0;
    TweenHandle s = Tween_Sequence(&app);
    Sequence_Append(&app, s, Tween_Move(&app, Thing(), 1, 0, 0, 1));
    Sequence_InsertCallback(&app, s, 0.5f, CountCall, Counter(&fired));
    // With auto-kill off, the sequence outlives its end, so Restart can replay it.
    Tween_SetAutoKill(&app, s, 0);
    Tween_Goto(&app, s, 0.75f, 1);
    Step(0.1f);
    EXPECT_EQ(fired, 0) << "Goto does not fire what it jumps over";
    Tween_Restart(&app, s);
    Step(0.25f, 4);
    EXPECT_EQ(fired, 1);
    int before = Tween_ActiveCount(&app);
    // Once started, a sequence takes no new members, so no callback tween is added.
    Sequence_AppendCallback(&app, s, CountCall, Counter(&fired));
    EXPECT_EQ(Tween_ActiveCount(&app), before) << "a started sequence takes nothing";
}

TEST_F(TweenSequence, YoyoPlaysBackAndKillsTakeTheChildren) {
    Entity e = Thing(0, 0, 0);
    TweenHandle s = Tween_Sequence(&app);
    Sequence_Append(&app, s, Tween_SetEase(&app, Tween_Move(&app, e, 1, 0, 0, 1), 0));
    Sequence_Append(&app, s, Tween_SetEase(&app, Tween_Move(&app, e, 5, 0, 0, 1), 0));
    Tween_SetLoops(&app, s, 2, TWEEN_LOOP_YOYO);
    Step(0.5f, 3);
    // At 1.5 s the second move is halfway from 1 to 5.
    EXPECT_FLOAT_EQ(T(e)->position[0], 3);
    // Another 2.5 s completes the 2 s backward pass.
    Step(0.5f, 5);
    EXPECT_FLOAT_EQ(T(e)->position[0], 0) << "the return pass ends at the first move's start";

    int child_done = 0;
    TweenHandle t = Tween_Sequence(&app);
    TweenHandle child = Tween_OnComplete(&app, Tween_Move(&app, e, 9, 0, 0, 1), CountCall, Counter(&child_done));
    Sequence_Append(&app, t, child);
    const int active = Tween_ActiveCount(&app);
    Step(0.1f);
    // Killing the sequence with the completing flag also removes its child, so the count drops by
    // two.
    Tween_Kill(&app, t, 1);
    EXPECT_EQ(Tween_ActiveCount(&app), active - 2);
    EXPECT_EQ(Tween_IsActive(&app, child), 0);
    EXPECT_EQ(child_done, 0) << "a child's own on_complete never runs";
}
