// Value tweens: which component and lanes they drive, and when they capture their start.
#include "tests/assets/asset_test_support.h"
#include "tween_fixture.h"
#include "ui/components/ui_components.h"

class TweenValues : public TweenTest {};

// The entity has both a SpriteRenderer and a UIText, to show which one a colour tween picks.
TEST_F(TweenValues, ColourSearchOrderAndFades) {
    Entity e = Thing();
    SpriteRenderer* sprite = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
    UIText* text = static_cast<UIText*>(Component_Add(&app, e, KST_TYPE_UI_TEXT));
    const float text_before = text->color[0];
    // With zero duration, one step lands the final colour.
    Tween_Color(&app, e, 0.25f, 0.5f, 0.75f, 0.5f, 0);
    Step(0.1f);
    EXPECT_FLOAT_EQ(sprite->color[2], 0.75f);
    EXPECT_FLOAT_EQ(text->color[0], text_before) << "the SpriteRenderer comes first";
    Tween_Fade(&app, e, 0.125f, 0);
    Step(0.1f);
    EXPECT_FLOAT_EQ(sprite->color[3], 0.125f);
    EXPECT_FLOAT_EQ(sprite->color[0], 0.25f) << "a fade writes alpha alone";
    const float end[4] = {1, 2, 3, 4};
    // The setter kind and the value 15 cannot be targeted through Tween_To, so both give no
    // handle.
    EXPECT_EQ(Tween_To(&app, e, TWEEN_SETTER, end, 1), 0u);
    EXPECT_EQ(Tween_To(&app, e, 15, end, 1), 0u);
}

TEST_F(TweenValues, RelativeMovesAxesAndDelays) {
    Entity e = Thing(2, 3, 0);
    // The relative end adds 1 to x, taking it from 2 to 3; y is untouched.
    Tween_SetRelative(&app, Tween_Move(&app, e, 1, 0, 0, 0.5f), 1);
    Step(0.25f, 2);
    EXPECT_FLOAT_EQ(T(e)->position[0], 3);
    EXPECT_FLOAT_EQ(T(e)->position[1], 3);
    Tween_SetRelative(&app, Tween_Move(&app, e, 1, 0, 0, 0.5f), 1);
    Step(0.25f, 2);
    EXPECT_FLOAT_EQ(T(e)->position[0], 4) << "the second starts where the first ended";

    // Axis mask 1 writes only x, so the y written outside the tween survives.
    Tween_SetAxes(&app, Tween_Move(&app, e, 10, 10, 10, 1), 1);
    T(e)->position[1] = 7;
    Step(0.5f, 2);
    EXPECT_FLOAT_EQ(T(e)->position[0], 10);
    EXPECT_FLOAT_EQ(T(e)->position[1], 7) << "lanes outside the mask keep what others write";

    Entity late = Thing(0, 0, 0);
    Tween_SetEase(&app, Tween_SetDelay(&app, Tween_Move(&app, late, 10, 0, 0, 1), 1), 0);
    T(late)->position[0] = 4;  // changed while the delay runs
    Step(0.5f, 3);             // 0.5 s past the delay
    // The start is taken as 4, so halfway with ease 0 is 4 + (10 - 4) × 0.5 = 7.
    EXPECT_FLOAT_EQ(T(late)->position[0], 7) << "the start is captured when the delay ends";

    const float from[4] = {5, 0, 0, 0};
    Entity f = Thing();
    // It starts from x = 5, and the relative end of 2 is added to that start.
    Tween_SetRelative(&app, Tween_SetFrom(&app, Tween_Move(&app, f, 2, 0, 0, 1), from), 1);
    Step(0.5f, 2);
    EXPECT_FLOAT_EQ(T(f)->position[0], 7) << "from + end";
}

TEST_F(TweenValues, AMissingComponentWarnsOnceAndDropsTheTween) {
    asset_test::LogCapture log;
    Entity bare = Entity_Create(&app);
    const float full[4] = {1, 0, 0, 0};
    // The bare entity has no component for a fill amount, which surfaces when the 0.1 s delay
    // ends.
    TweenHandle h = Tween_SetDelay(&app, Tween_To(&app, bare, TWEEN_FILL_AMOUNT, full, 1), 0.1f);
    Step(0.05f, 4);
    EXPECT_EQ(Tween_IsActive(&app, h), 0);
    int warnings = 0;
    // This counts the log lines that hold the pool's warning for value 8.
    for (const std::string& line : log.lines) warnings += line.find("degerin bileseni yok (deger 8)") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    // A dead target's tweens go silently at the next update.
    Entity doomed = Thing();
    // The target dies before the 5 s move can end, and the next step drops the move.
    TweenHandle gone = Tween_Move(&app, doomed, 1, 1, 1, 5);
    Entity_Destroy(&app, doomed);
    Step(0.1f);
    EXPECT_EQ(Tween_IsActive(&app, gone), 0);
}
