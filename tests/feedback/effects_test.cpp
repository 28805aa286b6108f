// Feedback effects: tweens started by items, intensity, sounds, number
// counters, popups, replays through the queue, hit stops, warnings and the
// number formatting.

#include <algorithm>
#include <cmath>

#include "audio/audio_state.h"
#include "particles/particles.h"
#include "render/components/render_components.h"
#include "render/lighting/light_components.h"
#include "render/post/volumes/volume.h"
#include "tests/feedback/feedback_fixture.h"

namespace {

// Transform lookup usable from the capture-free lambdas in the tween table.
Transform* tf(App* app, Entity e) { return static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM)); }

// Exact warning expected once for an Animator Trigger item whose target has no Animator.
const char kMissingAnimator[] = "Feedback Player: Animator Trigger geri bildirimi: hedefte Animator yok (bir kez yazilir)";

}  // namespace

// With linear ease and yoyo over duration 1, the move takes x from 0 to 10 in the first 0.5 s and
// back by 1.0 s. Frame(0.0f) after a play runs an update without advancing time, so the following
// frames count from the start.
TEST_F(FeedbackTest, MoveToYoyosAndASecondMoveKillsTheFirstUncompleted) {
    const Entity e = Thing();
    FeedbackItem there = Item(FEEDBACK_MOVE_TO);
    there.relative = 0;
    there.yoyo = 1;
    there.duration = 1;
    there.ease = 0;
    there.vector[0] = 10;
    Player(e, {there});
    FeedbackPlayer_Play(&app, e);
    Frame(0.0f);
    Frames(5, 0.1f);
    EXPECT_NEAR(T(e)->position[0], 10, 1e-3f) << "there in 0.5 s";
    Frames(5, 0.1f);
    EXPECT_NEAR(T(e)->position[0], 0, 1e-3f) << "and back in 0.5 s";

    // Two players on one entity, each moving it: the second takes over where the first was.
    FeedbackItem up = there;
    up.yoyo = 0;
    up.vector[0] = 0;
    up.vector[1] = 6;
    there.yoyo = 0;
    Player(e, {up});
    FeedbackPlayer* players[2];
    ASSERT_EQ(Component_GetAll(&app, e, KST_TYPE_FEEDBACK_PLAYER, reinterpret_cast<void**>(players), 2), 2);
    // The first player's list is replaced by the same move without yoyo before each player plays
    // its item.
    FeedbackList_Set(&app, uint32_t(players[0]->feedbacks), &there, 1);
    FeedbackPlayer_PlayItem(&app, e, players[0], 1);
    Frame(0.0f);
    Frames(5, 0.1f);
    const float x = T(e)->position[0];
    // Halfway through the linear 0 to 10 move, x is 5.
    ASSERT_NEAR(x, 5, 1e-3f);
    ASSERT_EQ(Component_GetAll(&app, e, KST_TYPE_FEEDBACK_PLAYER, reinterpret_cast<void**>(players), 2), 2);
    // Starting the second player's move on the same entity stops the first where it is: x stays 5,
    // and over the next 1.2 s the new tween carries the entity from (5, 0) to its absolute target
    // (0, 6), so 10 is never reached.
    FeedbackPlayer_PlayItem(&app, e, players[1], 1);
    Frame(0.0f);
    EXPECT_FLOAT_EQ(T(e)->position[0], x) << "killed without completing";
    Frames(12, 0.1f);
    EXPECT_FLOAT_EQ(T(e)->position[0], 0);
    EXPECT_FLOAT_EQ(T(e)->position[1], 6);
}

// The clip is 480 silent mono samples at 48000 Hz, 10 ms. Sound volume is 0.6 scaled by intensity
// but never above the item's value: 0.5 gives 0.3, while 1 and 2 both give 0.6. The scale punch
// scales fully, so after the same two frames the intensity-2 entity's offset from scale 1 is twice
// that of the intensity-1 one.
TEST_F(FeedbackTest, IntensityScalesPunchesButNeverRaisesASound) {
    const float samples[480] = {};
    const AudioClip clip = AudioClip_Create(&app, samples, 480, 1, 48000);
    ASSERT_NE(clip, 0);
    FeedbackItem punch = Item(FEEDBACK_SCALE_PUNCH);
    punch.vector[0] = punch.vector[1] = 0.4f;
    FeedbackItem sound = Item(FEEDBACK_SOUND);
    sound.clip = clip;
    sound.range1[0] = sound.range1[1] = 0.6f;
    sound.range2[0] = sound.range2[1] = 1;
    const Entity weak = Thing(), strong = Thing(), soft = Thing();
    for (Entity e : {weak, strong, soft}) Player(e, {punch, sound});
    FeedbackPlayer_PlayValue(&app, weak, 1, 0);
    FeedbackPlayer_PlayValue(&app, strong, 2, 0);
    FeedbackPlayer_PlayValue(&app, soft, 0.5f, 0);
    Frame();
    std::vector<float> volumes;
    // Each of the three players started one voice; their volumes are sorted so the check does not
    // depend on voice order.
    for (const AudioVoiceSlot& v : app.audio->voices)
        if (v.active) volumes.push_back(v.volume_scale);
    std::sort(volumes.begin(), volumes.end());
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_FLOAT_EQ(volumes[0], 0.3f) << "half intensity plays at half volume";
    EXPECT_FLOAT_EQ(volumes[1], 0.6f);
    EXPECT_FLOAT_EQ(volumes[2], 0.6f) << "intensity 2 plays at the item's volume, not double";
    // Both punched for the same time by the frame after: the stronger one swings twice as far.
    Frames(2);
    const float weak_offset = T(weak)->scale[0] - 1, strong_offset = T(strong)->scale[0] - 1;
    ASSERT_GT(std::fabs(weak_offset), 1e-4f);
    EXPECT_NEAR(strong_offset / weak_offset, 2.0f, 1e-3f);
}

TEST_F(FeedbackTest, TextCountCountsFromTheLastEnd) {
    const Entity e = Thing();
    auto* shown = static_cast<TextRenderer*>(Component_Add(&app, e, KST_TYPE_TEXT_RENDERER));
    FeedbackItem count = Item(FEEDBACK_TEXT_COUNT);
    count.ease = 0;
    snprintf(count.text, sizeof count.text, "Skor: {0}!");
    Player(e, {count});
    FeedbackPlayer_Play(&app, e);
    Frame(0.0f);
    shown = static_cast<TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER));
    EXPECT_STREQ(shown->text, "Skor: 0!") << "written at once";
    Frame(0.3f);
    EXPECT_STREQ(shown->text, "Skor: 50!");
    Frames(3, 0.1f);
    EXPECT_STREQ(shown->text, "Skor: 100!");
    FeedbackPlayer_PlayValue(&app, e, 1, 250);
    Frame(0.0f);
    EXPECT_STREQ(shown->text, "Skor: 100!") << "from the previous end";
    Frame(0.3f);
    EXPECT_STREQ(shown->text, "Skor: 175!");
    // A new count on the same text midway replaces the running one.
    FeedbackPlayer_PlayValue(&app, e, 1, 40);
    Frame(0.0f);
    EXPECT_STREQ(shown->text, "Skor: 250!") << "the new count starts where the last one was to end";
    Frames(7, 0.1f);
    EXPECT_STREQ(shown->text, "Skor: 40!");
}

// The button sits at (50, -20) under a canvas; the popup appears as another child of the canvas at
// the button's position plus the item vector (4, 10), i.e. (54, -10), with "+{0}" filled from
// amount 5. Over its 1 s life it rises by range1[0] = 30, stays opaque for the first 60 %, then
// fades, and is destroyed once the life has passed.
TEST_F(FeedbackTest, APopupBesideAUITargetRisesFadesAndGoes) {
    const Entity canvas = Entity_Create(&app);
    Component_Add(&app, canvas, KST_TYPE_RECT_TRANSFORM);
    const Entity button = Entity_Create(&app);
    auto* rect = static_cast<RectTransform*>(Component_Add(&app, button, KST_TYPE_RECT_TRANSFORM));
    rect->anchored_position[0] = 50;
    rect->anchored_position[1] = -20;
    Transform_SetParent(&app, button, canvas);
    FeedbackItem spawn = Item(FEEDBACK_SPAWN_PREFAB);
    spawn.prefab = Prefab_Load(&app, "Assets/Prefabs/Popup.prefab");
    ASSERT_NE(spawn.prefab, 0);
    spawn.duration = 1;
    spawn.range1[0] = 30;  // rise
    spawn.range1[1] = 0;   // no jitter
    spawn.vector[0] = 4;
    spawn.vector[1] = 10;
    spawn.amount = 5;
    snprintf(spawn.text, sizeof spawn.text, "+{0}");
    Player(button, {spawn});
    FeedbackPlayer_Play(&app, button);
    Frame(0.0f);
    Entity popup = Transform_FirstChild(&app, canvas);
    while (popup && popup == button) popup = Transform_NextSibling(&app, popup);
    ASSERT_NE(popup, 0u);
    auto rect_of = [&] { return static_cast<RectTransform*>(Component_Get(&app, popup, KST_TYPE_RECT_TRANSFORM)); };
    auto text_of = [&] { return static_cast<UIText*>(Component_Get(&app, popup, KST_TYPE_UI_TEXT)); };
    EXPECT_FLOAT_EQ(rect_of()->anchored_position[0], 54);
    EXPECT_FLOAT_EQ(rect_of()->anchored_position[1], -10);
    EXPECT_STREQ(text_of()->text, "+5");
    Frames(5, 0.1f);
    EXPECT_GT(rect_of()->anchored_position[1], 5) << "rising";
    EXPECT_FLOAT_EQ(text_of()->color[3], 1) << "still opaque before the last 40 %";
    Frames(2, 0.1f);
    EXPECT_LT(text_of()->color[3], 1);
    EXPECT_GT(text_of()->color[3], 0);
    Frames(4, 0.1f);
    EXPECT_FALSE(Entity_IsAlive(&app, popup)) << "destroyed when its lifetime ends";
}

// The second item plays the same player again; "tik" is heard once per update, so the replay waits
// for the next update instead of running inside the current one.
TEST_F(FeedbackTest, PlayFeedbacksOnItsOwnPlayerReplaysThroughTheQueue) {
    Listen("tik");
    const Entity e = Thing();
    FeedbackItem again = Item(FEEDBACK_PLAY_FEEDBACKS);
    Player(e, {Message("tik"), again});
    FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(Heard("tik"), 1) << "never recursively within one update";
    Frame();
    EXPECT_EQ(Heard("tik"), 2);
    Frame();
    EXPECT_EQ(Heard("tik"), 3);
}

// A hit stop with amount 0 makes the scaled delta 0 for the next two 0.02 s frames. The other two
// players run the same item and differ only in the unscaled flag: the scaled one's elapsed stays 0
// while the unscaled one's reaches 0.04 s.
TEST_F(FeedbackTest, HitStopFreezesScaledTimeWhileUnscaledPlayersRun) {
    const Entity stopper = Thing(), scaled = Thing(), unscaled = Thing();
    FeedbackItem stop = Item(FEEDBACK_HIT_STOP);
    stop.amount = 0;
    Player(stopper, {stop});
    FeedbackItem wait = Message("tik", 1);
    Player(scaled, {wait});
    Player(unscaled, {wait})->unscaled = 1;
    for (Entity e : {stopper, scaled, unscaled}) FeedbackPlayer_Play(&app, e);
    Frame(0.02f);
    for (int i = 0; i < 2; i++) {
        Frame(0.02f);
        EXPECT_EQ(app.time->delta, 0) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(P(scaled)->elapsed, 0);
    EXPECT_NEAR(P(unscaled)->elapsed, 0.04f, 1e-5f);
    Frames(2, 0.02f);
    EXPECT_GT(app.time->delta, 0) << "over after 0.06 s";
}

// Two Animator Trigger items give one warning, and the out-of-range Targets index 3 plus the
// destroyed entity at index 0 give one Set Active warning, since each type warns once. Playing
// again adds nothing; Feedback_ClearWorld resets that state, so the same play warns twice more.
TEST_F(FeedbackTest, MissingComponentsWarnOncePerTypeUntilTheWorldIsCleared) {
    const Entity e = Thing();
    FeedbackItem trigger = Item(FEEDBACK_ANIMATOR_TRIGGER);
    snprintf(trigger.text, sizeof trigger.text, "Vur");
    FeedbackItem far = Item(FEEDBACK_SET_ACTIVE);
    far.amount = 0;
    far.target = 3;  // no such entry
    FeedbackItem dead = far;
    dead.target = 0;
    Player(e, {trigger, trigger, far, dead});
    const Entity gone = Thing();
    FeedbackPlayer_AddTarget(&app, e, gone);
    Entity_Destroy(&app, gone);
    FeedbackPlayer_Play(&app, e);
    Frame();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], kMissingAnimator);
    EXPECT_EQ(warnings[1], "Feedback Player: Set Active geri bildirimi: hedefte obje (Targets listesindeki yeri bos) yok "
                           "(bir kez yazilir)");
    EXPECT_TRUE(Entity_IsActive(&app, e)) << "skipped items do nothing";
    FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(warnings.size(), 2u);
    Feedback_ClearWorld(&app);
    FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(warnings.size(), 4u);
    // A Text Count, particles, a camera shake and a replay on a bare target warn by their own type.
    const Entity bare = Thing();
    // Target 0 is bare, the only entry in holder's Targets list; bare has no component any of the
    // four items needs, so each adds its own warning, entries 4 to 7.
    const Entity holder = Thing();
    FeedbackItem at_bare[4] = {Item(FEEDBACK_TEXT_COUNT), Item(FEEDBACK_PARTICLES), Item(FEEDBACK_CAMERA_SHAKE),
                               Item(FEEDBACK_PLAY_FEEDBACKS)};
    for (FeedbackItem& it : at_bare) it.target = 0;
    Player(holder, std::vector<FeedbackItem>(at_bare, at_bare + 4));
    FeedbackPlayer_AddTarget(&app, holder, bare);
    FeedbackPlayer_Play(&app, holder);
    Frame();
    ASSERT_EQ(warnings.size(), 8u);
    EXPECT_NE(warnings[4].find("Text Count geri bildirimi: hedefte UIText / TextRenderer yok"), std::string::npos);
    EXPECT_NE(warnings[5].find("Particles geri bildirimi: hedefte Particle System yok"), std::string::npos);
    EXPECT_NE(warnings[6].find("Camera Shake geri bildirimi: hedefte Camera Impulse Source yok"), std::string::npos);
    EXPECT_NE(warnings[7].find("Play Feedbacks geri bildirimi: hedefte Feedback Player yok"), std::string::npos);
}

// An empty format prints the number alone at the given decimals (12.345 at 2 gives "12.35");
// decimals are held within 0 to 6 (-3 gives "7", 9 gives six places). Each "{0}" is replaced and
// every other character, printf conversions included, is copied as is, so "{{0}}" becomes "{3}"
// and an unclosed "{0" stays.
TEST_F(FeedbackTest, NumberFormatsAreCopiedNeverInterpreted) {
    const struct {
        const char* format;
        float value;
        int32_t decimals;
        const char* out;
    } cases[] = {
        {"", 12.345f, 2, "12.35"},
        {"{0}", 7, -3, "7"},
        {"{0} / {0}", 1.5f, 9, "1.500000 / 1.500000"},
        {"%n%s {0} %d%%", 3, 0, "%n%s 3 %d%%"},
        {"{0", 3, 0, "{0"},
        {"{{0}}", 3, 0, "{3}"},
    };
    for (const auto& c : cases) {
        char out[128];
        Feedback_FormatNumber(out, sizeof out, c.format, c.value, c.decimals);
        EXPECT_STREQ(out, c.out) << c.format;
    }
    // At most 127 characters, however long the format and number.
    char out[200];
    // Eight copies of 3e38 at six decimals run far past 127 characters; the output is cut at 127
    // although the buffer has room for 199.
    Feedback_FormatNumber(out, sizeof out, "{0}{0}{0}{0}{0}{0}{0}{0}", 3e38f, 6);
    EXPECT_EQ(strlen(out), 127u);
}

TEST_F(FeedbackTest, EachTweenTypeDrivesItsValue) {
    // Type, how the target is made, and the value the item must move within 0.1 s.
    struct Case {
        int32_t type;
        int32_t component;  // added beside the Transform; -1 none
        float (*read)(App*, Entity);
    };
    const Case cases[] = {
        {FEEDBACK_POSITION_PUNCH, -1, [](App* a, Entity e) { return tf(a, e)->position[1]; }},
        {FEEDBACK_ROTATION_PUNCH, -1, [](App* a, Entity e) { return tf(a, e)->rotation[2]; }},
        {FEEDBACK_SQUASH_STRETCH, -1, [](App* a, Entity e) { return tf(a, e)->scale[0] + 2 * tf(a, e)->scale[1]; }},
        {FEEDBACK_POSITION_SHAKE, -1,
         [](App* a, Entity e) { return std::fabs(tf(a, e)->position[0]) + std::fabs(tf(a, e)->position[1]); }},
        {FEEDBACK_ROTATION_SHAKE, -1, [](App* a, Entity e) { return std::fabs(tf(a, e)->rotation[2]); }},
        {FEEDBACK_SCALE_SHAKE, -1, [](App* a, Entity e) { return tf(a, e)->scale[0]; }},
        {FEEDBACK_SCALE_TO, -1, [](App* a, Entity e) { return tf(a, e)->scale[0]; }},
        {FEEDBACK_MOVE_TO, -1, [](App* a, Entity e) { return tf(a, e)->position[1]; }},
        {FEEDBACK_ROTATE_TO, -1, [](App* a, Entity e) { return tf(a, e)->rotation[2]; }},
        {FEEDBACK_FADE, KST_TYPE_SPRITE_RENDERER,
         [](App* a, Entity e) { return static_cast<SpriteRenderer*>(Component_Get(a, e, KST_TYPE_SPRITE_RENDERER))->color[3]; }},
        {FEEDBACK_COLOR, KST_TYPE_SPRITE_RENDERER,
         [](App* a, Entity e) { return static_cast<SpriteRenderer*>(Component_Get(a, e, KST_TYPE_SPRITE_RENDERER))->color[1]; }},
        {FEEDBACK_LIGHT_INTENSITY, KST_TYPE_LIGHT2D,
         [](App* a, Entity e) { return static_cast<Light2D*>(Component_Get(a, e, KST_TYPE_LIGHT2D))->intensity; }},
        {FEEDBACK_VOLUME_WEIGHT, KST_TYPE_VOLUME,
         [](App* a, Entity e) { return static_cast<Volume*>(Component_Get(a, e, KST_TYPE_VOLUME))->weight; }},
    };
    for (const Case& c : cases) {
        const Entity e = Thing();
        if (c.component >= 0) Component_Add(&app, e, c.component);
        // The weight is forced to 0 before the starting value is read, so the check measures
        // movement from a known value.
        if (c.type == FEEDBACK_VOLUME_WEIGHT) static_cast<Volume*>(Component_Get(&app, e, KST_TYPE_VOLUME))->weight = 0;
        FeedbackItem it = Item(c.type);
        it.duration = 1;
        Player(e, {it});
        const float before = c.read(&app, e);
        FeedbackPlayer_Play(&app, e);
        Frames(6, 1.0f / 60.0f);
        EXPECT_GT(std::fabs(c.read(&app, e) - before), 1e-3f) << Feedback_TypeName(c.type);
        // Stopping the player and running one more update closes this case before the next entity
        // is made.
        FeedbackPlayer_Stop(&app, e, 0);
        Frame();
    }
}

// Four instant items in one play. The subscriber copies the payload only when its size is that of
// an Entity. Set Active's target 0 is the other entity added to the Targets list, and the burst
// emits count 7 particles. Slow motion adds one time effect with scale 0.3, ramp in 0.05 s, hold
// 0.4 s and ramp out 0.25 s, so the player's duration is 0.05 + 0.4 + 0.25 = 0.7 s.
TEST_F(FeedbackTest, InstantTypesActOnTheirTargets) {
    Listen("Patladi");
    const Entity e = Thing();
    Entity from = 0;
    Event_Subscribe(
        &app, "Patladi",
        [](App*, uint32_t, const void* payload, int32_t size, void* user) {
            if (size == int32_t(sizeof(Entity))) memcpy(user, payload, sizeof(Entity));
        },
        &from, 0);
    FeedbackItem off = Item(FEEDBACK_SET_ACTIVE);
    off.amount = 0.4f;
    off.target = 0;
    FeedbackItem slow = Item(FEEDBACK_SLOW_MOTION);
    FeedbackItem burst = Item(FEEDBACK_PARTICLES);
    burst.count = 7;
    Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM);
    Player(e, {Message("Patladi"), off, slow, burst});
    const Entity other = Thing();
    FeedbackPlayer_AddTarget(&app, e, other);
    FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(Heard("Patladi"), 1);
    EXPECT_EQ(from, e) << "the message carries the player's entity";
    EXPECT_FALSE(Entity_IsActive(&app, other)) << "amount below 0.5 switches the target off";
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 7);
    EXPECT_EQ(app.time->effect_count, 1);
    EXPECT_FLOAT_EQ(app.time->effects[0].scale, 0.3f);
    EXPECT_FLOAT_EQ(app.time->effects[0].ramp_in, 0.05f);
    EXPECT_FLOAT_EQ(app.time->effects[0].hold, 0.4f);
    EXPECT_FLOAT_EQ(app.time->effects[0].ramp_out, 0.25f);
    EXPECT_FLOAT_EQ(FeedbackPlayer_Duration(&app, P(e)), 0.7f) << "a slow motion counts its ramps";
}
