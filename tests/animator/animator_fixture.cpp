/*
 * Supplies the animator tests' fixture: two component types, Probe with plain fields for clips to
 * animate and Recorder, a state machine behaviour whose callbacks log to g_calls, plus builders
 * for clips, transitions and animated entities. SetUp starts world, events and animation before
 * registering both types and clears the shared globals; TearDown shuts the systems down again.
 * Tests read g_calls to check callback order and may set g_on_enter to act inside OnStateEnter.
 */
#include "animator_fixture.h"

#include <cstdio>

// One line per behaviour callback, in call order: the callback name and then either the state name
// or the machine index.
std::vector<std::string> g_calls;
// Optional hook run after each recorded OnStateEnter; SetUp resets it to null.
void (*g_on_enter)(App* app, const AnimatorBehaviourContext* context) = nullptr;

static const KST_FieldDesc probe_fields[] = {
    {"value", FIELD_FLOAT, offsetof(Probe, value)},
    {"count", FIELD_INT, offsetof(Probe, count)},
    {"flag", FIELD_BOOL, offsetof(Probe, flag)},
    {"sprite", FIELD_SPRITE, offsetof(Probe, sprite)},
    {"color", FIELD_COLOR, offsetof(Probe, color)},
};
// field count 5 matches probe_fields.
const KST_TypeDesc probe_desc = {"Probe", sizeof(Probe), alignof(Probe), 0, 0, 0, 0, probe_fields, 5};

static const KST_FieldDesc recorder_fields[] = {
    {"speed", FIELD_FLOAT, offsetof(Recorder, speed)},
    {"loop", FIELD_BOOL, offsetof(Recorder, loop)},
    {"sprite", FIELD_SPRITE, offsetof(Recorder, sprite)},
    {"note", FIELD_TEXT, offsetof(Recorder, note)},
    {"next", FIELD_ANIMATOR_CONTROLLER, offsetof(Recorder, next)},
};

// New Recorders start with speed 2, so a test can tell OnAdd's value from a zero-filled record.
static void RecorderOnAdd(App*, void* record, Entity) { static_cast<Recorder*>(record)->speed = 2; }

// Counts the call on the behaviour and logs the state's name when the context has a state, or else
// the machine index; snprintf truncates a line longer than 160 bytes.
static void Record(const char* what, void* behaviour, const void* context) {
    const AnimatorBehaviourContext* x = static_cast<const AnimatorBehaviourContext*>(context);
    static_cast<Recorder*>(behaviour)->calls++;
    char line[160];
    if (x->state)
        snprintf(line, sizeof line, "%s %s", what, x->state->state->name);
    else
        snprintf(line, sizeof line, "%s %d", what, x->machine);
    g_calls.push_back(line);
}

// Captureless lambdas convert to the plain function pointers the descriptor holds, and
// state_machine_behaviour is set to 1.
static const KST_TypeDesc MakeRecorder() {
    KST_TypeDesc d{};
    d.name = "Recorder";
    d.size = sizeof(Recorder);
    d.alignment = alignof(Recorder);
    d.fields = recorder_fields;
    d.field_count = 5;
    d.OnAdd = RecorderOnAdd;
    d.state_machine_behaviour = 1;
    d.OnStateEnter = [](App* app, void* b, const void* x) {
        Record("enter", b, x);
        // The hook runs after the enter is recorded, so g_calls shows the enter before anything
        // the hook causes.
        if (g_on_enter) g_on_enter(app, static_cast<const AnimatorBehaviourContext*>(x));
    };
    d.OnStateUpdate = [](App*, void* b, const void* x) { Record("update", b, x); };
    d.OnStateExit = [](App*, void* b, const void* x) { Record("exit", b, x); };
    d.OnStateMachineEnter = [](App*, void* b, const void* x) { Record("menter", b, x); };
    d.OnStateMachineExit = [](App*, void* b, const void* x) { Record("mexit", b, x); };
    return d;
}
const KST_TypeDesc recorder_desc = MakeRecorder();

void AnimatorTest::SetUp() {
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(Event_Init(&app), 1);
    ASSERT_EQ(Animation_Init(&app), 1);
    probe = Type_Register(&app, &probe_desc);
    recorder = Type_Register(&app, &recorder_desc);
    ASSERT_GE(probe, 0);
    ASSERT_GE(recorder, 0);
    // The globals persist across tests, so each test starts with an empty log and no hook.
    g_calls.clear();
    g_on_enter = nullptr;
}

void AnimatorTest::TearDown() {
    Animation_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    Event_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
}

// One float curve on the given Probe field at the given path, with one key per (time, value) pair,
// then the loop flag and Changed.
int32_t AnimatorTest::Clip(std::vector<std::pair<float, float>> keys, bool loop, const char* field, const char* path) {
    int32_t clip = AnimationClip_Create(&app);
    int32_t curve = AnimationClip_AddCurve(&app, clip, path, "Probe", field, 0, ANIM_CURVE_FLOAT);
    for (auto [time, value] : keys) AnimationClip_SetKey(&app, clip, curve, time, value);
    AnimationClip_Get(&app, clip)->loop = loop ? 1 : 0;
    AnimationClip_Changed(&app, clip);
    return clip;
}

// Two sprite keys, at times 0 and 1, with the same sprite.
int32_t AnimatorTest::SpriteClip(int32_t sprite) {
    int32_t clip = AnimationClip_Create(&app);
    int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Probe", "sprite", 0, ANIM_CURVE_SPRITE);
    AnimationClip_SetSpriteKey(&app, clip, curve, 0, sprite);
    AnimationClip_SetSpriteKey(&app, clip, curve, 1, sprite);
    return clip;
}

// Adds a transition with an optional condition, then turns exit time off and sets a fixed
// duration, so the condition alone decides when it fires.
int32_t AnimatorTest::On(int32_t c, int32_t layer, int32_t from, int32_t to, const char* parameter, int32_t mode,
                         float threshold, float duration) {
    int32_t t = AnimatorController_AddTransition(&app, c, layer, from, to);
    EXPECT_GE(t, 0);
    if (parameter && parameter[0]) AnimatorController_AddCondition(&app, c, layer, t, parameter, mode, threshold);
    AnimatorTransition* tr = Transition(c, layer, t);
    tr->has_exit_time = 0;
    tr->fixed_duration = 1;
    tr->duration = duration;
    AnimatorController_Changed(&app, c);
    return t;
}

Entity AnimatorTest::Animated(int32_t controller, int32_t update_mode, Entity parent) {
    Entity e = Entity_Create(&app);
    if (parent) Transform_SetParent(&app, e, parent);
    Probe* p = static_cast<Probe*>(Component_Add(&app, e, probe));
    // 10 is the value Probe holds before any clip writes to it.
    p->value = 10;
    Animator* a = static_cast<Animator*>(Component_Add(&app, e, KST_TYPE_ANIMATOR));
    a->controller = controller;
    a->update_mode = update_mode;
    return e;
}

// Reads info.state->name without a null check.
std::string AnimatorTest::Current(Entity e, int32_t layer) {
    AnimatorStateInfo info;
    Animator_GetCurrentState(&app, e, layer, &info);
    return info.state->name;
}
