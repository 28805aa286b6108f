// Tweens, tween sequences and playable directors running over frames while
// memory runs out: sequences nested in sequences with callbacks, punches and
// shakes (also from a feedback player), and a director, played and scrubbed
// (also by a tween sequence), whose timeline drives an activation track, an
// animation track and control clips that make a prefab instance, step
// particle systems and play a nested director.
#include <fstream>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "animation/curves/anim_curve.h"
#include "assets/prefab/prefab.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "timeline/feedback/feedback.h"
#include "timeline/timeline/director.h"
#include "timeline/timeline/director_runtime.h"
#include "timeline/timeline/timeline_asset.h"
#include "timeline/tween/tween.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// Creates a named entity with a Transform, parented under `parent` when it is nonzero and left at
// the root for 0.
Entity Thing(App* app, const char* name, Entity parent = 0) {
    Entity e = Entity_Create(app);
    Component_Add(app, e, KST_TYPE_TRANSFORM);
    Entity_SetName(app, e, name);
    if (parent) Transform_SetParent(app, e, parent);
    return e;
}

// The Component_Get result is dereferenced unchecked, so `e` must carry a Transform; every entity
// made by Thing does.
const float* Position(App* app, Entity e) {
    return static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM))->position;
}

// Tween callback that treats `user` as the address of an int and increments it; Fired() packs that
// address.
void CountCall(App*, TweenHandle, uint64_t user) { ++*reinterpret_cast<int*>(user); }

class TweensCase : public OomCase {
    OomEngine engine;
    Entity mover = 0, spinner = 0, shaken = 0, player = 0;
    // Its address travels as callback user data, so the case must outlive every sequence that can
    // still fire; After zeroes it before counting a fresh sequence.
    int fired = 0;

    uint64_t Fired() { return reinterpret_cast<uint64_t>(&fired); }
    // A sequence of `moves` moves of `e`, each with a callback after it.
    TweenHandle MovesWithCallbacks(Entity e, int moves, float step) {
        App* app = &engine.app;
        TweenHandle s = Tween_Sequence(app);
        // Move i targets step * (i + 1), so the last move ends at step * moves and a
        // played-through sequence fires `moves` callbacks. For example, (mover, 2, 3) goes to x =
        // 3, then x = 6, and fires twice.
        for (int i = 0; i < moves; i++) {
            Sequence_Append(app, s, Tween_Move(app, e, step * float(i + 1), 0, 0, 0.1f));
            Sequence_AppendCallback(app, s, CountCall, Fired());
        }
        return s;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("tweens", 0, 0), 1);
        App* app = &engine.app;
        mover = Thing(app, "Gezgin");
        spinner = Thing(app, "Donen");
        shaken = Thing(app, "Sarsilan");
        player = Thing(app, "Oynatici");
        // A punch on position and a shake on scale, each 0.3 s long, for the feedback player to
        // run together on Play.
        FeedbackItem items[2];
        Feedback_Default(&items[0], FEEDBACK_POSITION_PUNCH);
        Feedback_Default(&items[1], FEEDBACK_SCALE_SHAKE);
        for (FeedbackItem& item : items) item.duration = 0.3f;
        auto* feedback = static_cast<FeedbackPlayer*>(Component_Add(app, player, KST_TYPE_FEEDBACK_PLAYER));
        ASSERT_NE(feedback, nullptr);
        feedback->feedbacks = int32_t(FeedbackList_Create(app, items, 2));
        engine.Frame();
    }
    void Work() override {
        App* app = &engine.app;
        // The z strength is 0, so the punch and shake act on x and y only.
        const float strength[3] = {0.5f, 0.5f, 0};
        // Sequences three deep, with punches and callbacks at every level.
        TweenHandle inner = MovesWithCallbacks(spinner, 3, 0.5f);
        Sequence_Join(app, inner, Tween_PunchScale(app, spinner, strength, 0.2f, 10, 0.5f));
        TweenHandle middle = Tween_Sequence(app);
        Sequence_Append(app, middle, Tween_Rotate(app, spinner, 0, 0, 90, 0.2f));
        Sequence_Append(app, middle, inner);
        Sequence_InsertCallback(app, middle, 0.1f, CountCall, Fired());
        // Outer holds four moves with callbacks, then an interval, then middle. Middle holds a
        // rotation, then inner, plus a callback inserted at 0.1 s. With yoyo loops on outer, every
        // level's callbacks run again on the way back.
        TweenHandle outer = MovesWithCallbacks(mover, 4, 1);
        Sequence_Join(app, outer, Tween_Scale(app, mover, 2, 2, 1, 0.3f));
        Sequence_AppendInterval(app, outer, 0.1f);
        Sequence_Append(app, outer, middle);
        Tween_SetLoops(app, outer, 2, TWEEN_LOOP_YOYO);
        Tween_ShakePosition(app, shaken, strength, 0.5f, 20, 90, 1);
        FeedbackPlayer_Play(app, player);
        // Twelve frames of 0.05 s, then a jump of outer to 0.3 s, six more frames, and a restart,
        // so the nesting is entered partway and rebuilt while the shake and feedback still run.
        engine.Frames(12, 0.05f);
        Tween_Goto(app, outer, 0.3f, 1);
        engine.Frames(6, 0.05f);
        Tween_Restart(app, outer);
        engine.Frames(8, 0.1f);
    }
    void After() override {
        App* app = &engine.app;
        EXPECT_EQ(app->world->in_phase, 0);
        EXPECT_GT(fired, 0) << "the sequences ran and reached their callbacks";
        // 40 frames of 0.1 s give four seconds, well past every tween and loop the work started,
        // so none may stay active.
        engine.Frames(40, 0.1f);
        EXPECT_EQ(Tween_ActiveCount(app), 0) << "everything the work started has ended";
        // With memory back a nested sequence plays to its end.
        fired = 0;
        TweenHandle inner = MovesWithCallbacks(mover, 2, 3);
        TweenHandle outer = Tween_Sequence(app);
        Sequence_Append(app, outer, Tween_Move(app, spinner, 7, 0, 0, 0.2f));
        Sequence_Append(app, outer, inner);
        // The total is 0.2 s for the spinner move plus two 0.1 s moves, so 10 frames of 0.1 s end
        // outer. That leaves the mover at 3 * 2 = 6, the spinner at 7 and two callbacks fired.
        engine.Frames(10, 0.1f);
        EXPECT_EQ(Tween_IsActive(app, outer), 0);
        EXPECT_EQ(fired, 2);
        EXPECT_FLOAT_EQ(Position(app, mover)[0], 6);
        EXPECT_FLOAT_EQ(Position(app, spinner)[0], 7);
    }
    void TearDown() override { engine.Stop(); }
};

// Particle systems under the particle clip's source: a few branches, each a
// system with another nested in it.
constexpr int kBranches = 6;

class DirectorCase : public OomCase {
    OomEngine engine;
    // `lit` and `slid` are bound to the activation and animation tracks, and `nested_lit` to the
    // nested director's activation track. `holder`, `sparks` and the nested director's ancestor
    // are the control clips' sources.
    Entity director = 0, nested = 0, holder = 0, sparks = 0, lit = 0, slid = 0, nested_lit = 0;
    Entity first_system = 0;

    PlayableDirector* D(Entity e) { return Director_Component(&engine.app, e); }
    int32_t Timeline(const std::string& body) {
        int32_t handle = TimelineAsset_Create(&engine.app);
        // The header is prepended here. A failed parse is reported with its body, but the handle
        // is still returned, so setup carries on.
        EXPECT_EQ(TimelineAsset_FromText(&engine.app, handle, ("KST_TIMELINE 1\n" + body).c_str()), 1) << body;
        return handle;
    }
    Entity Director(Entity e, int32_t asset) {
        auto* d = static_cast<PlayableDirector*>(Component_Add(&engine.app, e, KST_TYPE_PLAYABLE_DIRECTOR));
        d->playable_asset = asset;
        // With play on awake off, each director runs only when Work or After calls Director_Play
        // or the control clip drives it.
        d->play_on_awake = 0;
        return e;
    }
    Entity System(const char* name, Entity parent) {
        Entity e = Thing(&engine.app, name, parent);
        auto* ps = static_cast<ParticleSystem*>(Component_Add(&engine.app, e, KST_TYPE_PARTICLE_SYSTEM));
        ps->auto_random_seed = 1;
        // The systems do not play by themselves, so any particle time they show comes from the
        // control clip stepping them.
        ps->play_on_awake = 0;
        return e;
    }
    static std::string ControlClip(int source, const char* prefab, int flags) {
        char text[200];
        // The source number selects one of the director's references, set below as holder, sparks
        // and the nested director's ancestor. The clip starts at 0.25 s, which is why After
        // expects a particle time of 1.5 − 0.25 = 1.25.
        snprintf(text, sizeof text, "clip \"k\" none 0.25 4 0 1 0 0 0 0 0 1 0\ncontrol %d \"%s\" %d 2 7\n", source,
                 prefab, flags);
        return text;
    }

    // Scrubbing the way game code does it: a tween sequence sets the time
    // back and forth, the director paused in between (after a frame has shown
    // the time set: a paused director holds the time it last showed).
    static void Scrub(App* app, float seconds, uint64_t director) { Director_SetTime(app, Entity(director), seconds); }
    static void Pause(App* app, TweenHandle, uint64_t director) { Director_Pause(app, Entity(director)); }
    static void Resume(App* app, TweenHandle, uint64_t director) { Director_Resume(app, Entity(director)); }
    // The steps are a 0.4 s tween from `from` to `back`, a 0.1 s wait, a pause, a 0.2 s wait, a
    // resume and a 0.4 s tween to `to`, with each value passed to Director_SetTime.
    void ScrubBackAndForth(float from, float back, float to) {
        App* app = &engine.app;
        TweenHandle scrub = Tween_Sequence(app);
        Sequence_Append(app, scrub, Tween_Float(app, from, back, 0.4f, Scrub, director));
        Sequence_AppendInterval(app, scrub, 0.1f);
        Sequence_AppendCallback(app, scrub, Pause, director);
        Sequence_AppendInterval(app, scrub, 0.2f);
        Sequence_AppendCallback(app, scrub, Resume, director);
        Sequence_Append(app, scrub, Tween_Float(app, back, to, 0.4f, Scrub, director));
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("director", 0, 0), 1);
        App* app = &engine.app;
        // The animation track needs the animation system, so setup stops if it cannot start.
        ASSERT_EQ(Animation_Init(app), 1);
        std::filesystem::create_directories(engine.root / "Assets");
        std::ofstream file(engine.root / "Assets/Kivilcim.prefab");
        file << "KST_PREFAB 1\nobject 1 0\nname \"Kivilcim\"\nend\n";
        // The children are objects 2 to 13, each with parent 1, so an instance is a root named
        // Kivilcim holding 12 parts.
        for (int i = 0; i < 12; i++) file << "object " << i + 2 << " 1\nname \"Parca\"\nend\n";
        file.close();

        holder = Thing(app, "Tutucu");
        sparks = Thing(app, "Kivilcimlar");
        for (int b = 0; b < kBranches; b++) {
            Entity branch = Thing(app, "Dal", sparks);
            Entity ps = System("Sistem", branch);
            System("Alt", ps);
            if (!first_system) first_system = ps;
        }
        lit = Thing(app, "Yanan");
        slid = Thing(app, "Kayan");
        nested_lit = Thing(app, "IcYanan");
        // Both start inactive, so After can only see them active if an activation track turned
        // them on.
        Entity_SetActive(app, lit, 0);
        Entity_SetActive(app, nested_lit, 0);

        // The nested director sits two levels under the clip's source.
        Entity outer = Thing(app, "Dis");
        nested = Director(Thing(app, "Ic", Thing(app, "Ara", outer)),
                          Timeline("duration fixed 10\ntrack \"A\" activation 0 0\n"
                                   "clip \"c\" none 0 10 0 1 0 0 0 0 0 1 0\nend_track\n"));
        Entity nested_bound[] = {nested_lit};
        D(nested)->bindings = EntityList_Create(app, nested_bound, 1);

        const int32_t slide = AnimationClip_Create(app);
        const int32_t curve = AnimationClip_AddCurve(app, slide, "", "Transform", "position", 0, ANIM_CURVE_FLOAT);
        AnimationClip_SetKey(app, slide, curve, 0, 0);
        AnimationClip_SetKey(app, slide, curve, 4, 4);
        const int32_t timeline =
            Timeline("duration fixed 6\n"
                     "track \"Yak\" activation 0 0\nclip \"c\" none 0.5 4 0 1 0 0 0 0 0 1 0\nend_track\n"
                     "track \"Kay\" animation 0 0\nclip \"s\" none 0 4 0 1 0 0 0 0 0 1 0\nend_track\n"
                     "track \"K\" control 0 0\n" +
                     ControlClip(1, "Assets/Kivilcim.prefab", 23) + ControlClip(2, "none", 2) +
                     ControlClip(3, "none", 4 | 8) + "end_track\n");
        // The parsed animation clip names no asset. The slide is attached by index (track "Kay",
        // its first clip), and TimelineAsset_Changed must follow so the director sees the edit.
        TimelineAsset_Get(app, timeline)->tracks[1].clips[0].asset = slide;
        TimelineAsset_Changed(app, timeline);
        director = Director(Thing(app, "Yonetmen"), timeline);
        Entity bound[] = {lit, slid};
        Entity references[] = {holder, sparks, outer};
        // Bindings follow track order: `lit` for "Yak", `slid` for "Kay".
        D(director)->bindings = EntityList_Create(app, bound, 2);
        D(director)->references = EntityList_Create(app, references, 3);
        engine.Frame();
    }
    void Work() override {
        App* app = &engine.app;
        Director_Play(app, director);
        // Playing, jumping to 0.5 s, pausing, resuming and evaluating at once, then a scrub over
        // 1.4 s of frames that outlasts the sequence's 1.1 s, and finally a stop and a fresh play.
        engine.Frames(4, 0.25f);
        Director_SetTime(app, director, 0.5);
        engine.Frame();
        Director_Pause(app, director);
        engine.Frame();
        Director_Resume(app, director);
        Director_Evaluate(app, director);
        ScrubBackAndForth(1.5f, 0.25f, 5.5f);  // into the clips, out and past them
        engine.Frames(14, 0.1f);
        Director_Stop(app, director);
        Director_Play(app, director);
        engine.Frames(3, 0.3f);
    }
    void After() override {
        App* app = &engine.app;
        EXPECT_EQ(app->world->in_phase, 0);
        engine.Frame();
        // With memory back the director plays from a fresh build.
        Director_Stop(app, director);
        Director_Play(app, director);
        engine.Frames(4, 0.5f);
        ASSERT_EQ(Director_GetState(app, director), DIRECTOR_PLAYING);
        // The first of the four 0.5 s frames holds time 0, so the three that follow reach 3 * 0.5
        // = 1.5.
        ASSERT_DOUBLE_EQ(Director_GetTime(app, director), 1.5) << "the first frame after play holds the start";
        EXPECT_EQ(Entity_IsActiveSelf(app, lit), 1) << "the activation track";
        // A linear slide from 0 to 4 over 4 s would read 1.5 here, so this value checks the
        // easing.
        EXPECT_NEAR(Position(app, slid)[0], 1.265625f, 1e-4f) << "the animation track: the eased slide at 1.5 s";
        Entity instance = Transform_FirstChild(app, holder);
        ASSERT_NE(instance, 0u) << "the control clip's prefab instance";
        EXPECT_EQ(Entity_IsActiveSelf(app, instance), 1);
        EXPECT_NEAR(ParticleSystem_Time(app, first_system), 1.25f, 1e-3f) << "the particle clip";
        const DirectorRuntime* runtime = DirectorRuntime_Of(app, nested, 0);
        ASSERT_NE(runtime, nullptr);
        EXPECT_EQ(runtime->controlled, 1) << "the nested director clip";
        EXPECT_EQ(Entity_IsActiveSelf(app, nested_lit), 1);
        // After 6 frames (0.6 s) the first tween has ended at 0.5 s and the pause came at 0.5 s.
        // After 6 more, resume came at 0.7 s and the tween reached 2 at 1.1 s. The director then
        // plays about 0.1 s on, which gives the range from 2 to 2.25.
        ScrubBackAndForth(3, 0.5f, 2);
        engine.Frames(6, 0.1f);
        EXPECT_EQ(Director_GetState(app, director), DIRECTOR_PAUSED) << "scrubbed back and paused";
        EXPECT_DOUBLE_EQ(Director_GetTime(app, director), 0.5);
        engine.Frames(6, 0.1f);
        EXPECT_EQ(Director_GetState(app, director), DIRECTOR_PLAYING) << "resumed and scrubbed forward";
        EXPECT_GE(Director_GetTime(app, director), 2);
        EXPECT_LT(Director_GetTime(app, director), 2.25);
        Director_Stop(app, director);
        engine.Frame();
        EXPECT_EQ(Transform_FirstChild(app, holder), 0u) << "stopping destroys the instance";
        EXPECT_EQ(Director_GetState(app, nested), DIRECTOR_STOPPED);
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

// Each call builds a new case, so nothing carries over between runs.
std::unique_ptr<OomCase> OomCase_Tweens() { return std::make_unique<TweensCase>(); }
std::unique_ptr<OomCase> OomCase_Director() { return std::make_unique<DirectorCase>(); }
