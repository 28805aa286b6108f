// State-machine behaviours: slots and their field text, callback order,
// instances, and the pending queue.

#include <cstring>
#include <filesystem>

#include "animation/system/animation_system.h"
#include "audio/audio.h"
#include "physics2d/physics2d.h"
#include "animator_fixture.h"

namespace {

int g_pings;

// A new slot's data starts from the type's defaults, and its field text is written from that data.
// The expected text lists "note" before "next", which is not the struct's declaration order.
// "calls" has no line at all. The defaults shown are speed 2, loop off, no sprite, an empty note
// and no controller.
TEST_F(AnimatorTest, SlotsStartWithTheTypeDefaultsAsFieldText) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "A", 0);
    // The arguments are layer 0, state 0 and machine 0. The return value is the slot's index
    // within the layer's behaviours, so the first slot added is 0.
    int32_t slot = AnimatorController_AddBehaviour(&app, c, 0, 0, 0, "Recorder");
    ASSERT_EQ(slot, 0);
    AnimatorBehaviour* b = &Get(c)->layers[0].behaviours[slot];
    EXPECT_STREQ(b->field_text, "\"speed\" float 2\n\"loop\" bool 0\n\"sprite\" sprite \"none\"\n\"note\" text \"\"\n"
                                "\"next\" animator_controller \"none\"\n");
    Recorder* data = reinterpret_cast<Recorder*>(b->data);
    // Only the "speed" line both names a field and matches its kind. "loop" is a bool field but
    // the line says int. "nothing" names no field, and "short" has no kind at all. None of these
    // lines makes the read fail.
    BehaviourFromText(&app, &recorder_desc, data, "\"speed\" float 3.5\n\"loop\" int 1\nnothing float 1\nshort\n");
    EXPECT_EQ(data->speed, 3.5f);
    EXPECT_EQ(data->loop, 0);   // a line whose kind differs from the field's is ignored

    // A text field is written whole, however long, and survives a save and a read.
    std::string note(3000, 'x');
    // A quote inside the text must survive the round trip, so the writer has to keep it from
    // ending the quoted value early.
    note[10] = '"';
    // Copies the terminator too: 3001 bytes fit in the 4096-byte note.
    memcpy(data->note, note.c_str(), note.size() + 1);
    // The data was edited in place, so the controller is told. The following ToText must then see
    // the new note and the new speed.
    AnimatorController_BehaviourChanged(&app, c, 0, slot);
    char* text = AnimatorController_ToText(&app, c);
    ASSERT_NE(text, nullptr);
    int32_t copy = AnimatorController_Create(&app);
    ASSERT_EQ(AnimatorController_FromText(&app, copy, text), 1);
    // ToText hands back a heap buffer that the caller releases with free.
    free(text);
    const AnimatorBehaviour& read = Get(copy)->layers[0].behaviours[0];
    // built 1 means the slot's type was found and its data was rebuilt from the text. This is the
    // opposite of the unbuilt slot checked in the next-but-one test.
    EXPECT_EQ(read.built, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const Recorder*>(read.data)->note), note);
    EXPECT_EQ(reinterpret_cast<const Recorder*>(read.data)->speed, 3.5f);
}

TEST_F(AnimatorTest, ABehaviourThatLoadsAControllerWhileOneIsReadLeavesTheReadWhole) {
    // A minimal controller asset that the behaviour field below will refer to by path.
    asset_test::WriteFile(project.Full("Assets/Anim/next.kstcontroller"), "KST_CONTROLLER 1\nparameter \"p\" 0 0\n");
    AnimationState* system = Animation_System(&app);
    int32_t c = AnimatorController_Create(&app);
    // A full table: loading one more controller moves every record.
    while (system->controller_count < system->controller_capacity) AnimatorController_Create(&app);
    // Reading the bfield line loads next.kstcontroller while c's own record is still being filled.
    // With the table full, that load grows the table during the read.
    ASSERT_EQ(AnimatorController_FromText(&app, c,
                                          "KST_CONTROLLER 1\nlayer \"L\"\n  state \"A\"\n"
                                          "  behaviour 0 0 \"Recorder\"\n"
                                          "    bfield \"next\" animator_controller \"Assets/Anim/next.kstcontroller\"\n"
                                          "  end_behaviour\nend_layer\n"),
              1);
    // Loading the path again must give the same index that the read stored in the slot's next
    // field.
    int32_t next = AnimatorController_Load(&app, "Assets/Anim/next.kstcontroller");
    EXPECT_NE(next, 0);
    // Fetched only after the read, because the growth moved every controller record.
    const AnimatorBehaviour& slot = Get(c)->layers[0].behaviours[0];
    EXPECT_EQ(slot.built, 1);
    EXPECT_EQ(reinterpret_cast<const Recorder*>(slot.data)->next, next);
    char* text = AnimatorController_ToText(&app, c);
    // The save writes the controller's asset path back, not its runtime index.
    EXPECT_NE(strstr(text, "bfield \"next\" animator_controller \"Assets/Anim/next.kstcontroller\""), nullptr);
    free(text);
}

TEST_F(AnimatorTest, TypesThatAreNoBehaviourCannotBeAdded) {
    // Each copy of recorder_desc breaks one rule. One is a byte larger than BEHAVIOUR_DATA_BYTES,
    // one asks for 16-byte alignment, and one has its state_machine_behaviour flag cleared.
    KST_TypeDesc big = recorder_desc;
    big.name = "Big";
    big.size = BEHAVIOUR_DATA_BYTES + 1;
    KST_TypeDesc aligned = recorder_desc;
    aligned.name = "Aligned";
    aligned.alignment = 16;
    KST_TypeDesc plain = recorder_desc;
    plain.name = "Plain";
    plain.state_machine_behaviour = 0;
    // The types must register, so that each rejection below comes from AddBehaviour itself.
    // "Missing" and a null name cover the unknown type and no name at all.
    for (const KST_TypeDesc* d : {&big, &aligned, &plain}) ASSERT_GE(Type_Register(&app, d), 0);
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "A", 0);
    for (const char* name : {"Big", "Aligned", "Plain", "Missing", (const char*)nullptr})
        EXPECT_EQ(AnimatorController_AddBehaviour(&app, c, 0, 0, 0, name), -1) << (name ? name : "null");
    EXPECT_EQ(AnimatorController_AddBehaviour(&app, c, 0, 1, 0, "Recorder"), -1);    // no state 1
    EXPECT_EQ(AnimatorController_AddBehaviour(&app, c, 0, -1, 1, "Recorder"), -1);   // no machine 1
    // A slot read from a file that names such a type stays unbuilt and keeps its text.
    int32_t read = AnimatorController_Create(&app);
    ASSERT_EQ(AnimatorController_FromText(&app, read,
                                          "KST_CONTROLLER 1\nlayer \"L\"\n  state \"A\"\n  behaviour 0 0 \"Big\"\n"
                                          "    bfield \"speed\" float 4\n  end_behaviour\nend_layer\n"),
              1);
    // The file names the oversized type, so the slot is kept unbuilt rather than dropped.
    EXPECT_EQ(Get(read)->layers[0].behaviours[0].built, 0);
    char* text = AnimatorController_ToText(&app, read);
    // The unbuilt slot's field text is written back word for word.
    EXPECT_NE(strstr(text, "bfield \"speed\" float 4\n"), nullptr);
    free(text);
}

TEST_F(AnimatorTest, CallbacksRunInTheirOrder) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddParameter(&app, c, "Go", PARAM_TRIGGER);
    AnimatorController_AddParameter(&app, c, "Again", PARAM_TRIGGER);
    AnimatorController_AddParameter(&app, c, "Slow", PARAM_TRIGGER);
    // Two sub-machines in the layer's root machine. A sits in M1 and B in M2, so moving from A to
    // B leaves one machine and enters the other.
    int32_t m1 = AnimatorController_AddStateMachine(&app, c, 0, 0, "M1");
    int32_t m2 = AnimatorController_AddStateMachine(&app, c, 0, 0, "M2");
    int32_t a = AnimatorController_AddStateIn(&app, c, 0, m1, "A", Hold(0));
    int32_t b = AnimatorController_AddStateIn(&app, c, 0, m2, "B", Hold(1));
    Get(c)->layers[0].default_state = a;
    On(c, 0, a, REF_EXIT, "Go");
    // REF_MACHINE_BASE minus a machine's number names that machine as a transition end. With no
    // condition, this transition fires as soon as M1's exit is reached.
    On(c, 0, REF_MACHINE_BASE - m1, REF_MACHINE_BASE - m2, "");
    int32_t self = On(c, 0, REF_ANY_STATE, b, "Again");
    // Lets the Any State transition fire while B is already current.
    Transition(c, 0, self)->can_transition_to_self = 1;
    On(c, 0, b, a, "Slow", CONDITION_IF, 0, 1.0f);
    for (int32_t s : {a, b}) AnimatorController_AddBehaviour(&app, c, 0, s, 0, "Recorder");
    // State -1 puts the Recorder on the machine rather than on a state. Its callbacks appear as
    // "menter"/"mexit" with the machine's number.
    for (int32_t m : {m1, m2}) AnimatorController_AddBehaviour(&app, c, 0, -1, m, "Recorder");
    Entity e = Animated(c);
    // The first step logs only the entry of the default state. There is no update of A and no
    // entry of M1.
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"enter A"}));
    struct Case {
        const char* trigger;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"Go", {"exit A", "mexit 1", "menter 2", "enter B"}},
        {"", {"update B"}},
        {"Again", {"exit B", "enter B"}},   // a transition to the same state leaves and enters it
        {"Slow", {"enter A", "update B"}},  // during a transition both states are active
    };
    // Each case clears the log, sets its trigger if it has one, and runs one 0.1 s step. Only that
    // step's callbacks are compared.
    for (const Case& k : cases) {
        g_calls.clear();
        if (k.trigger[0]) Animator_SetTrigger(&app, e, k.trigger);
        Animator_Update(&app, e, 0.1f);
        EXPECT_EQ(g_calls, k.calls) << k.trigger;
    }
}

TEST_F(AnimatorTest, ACallbackThatEditsTheControllerLeavesLaterCallbacksTheirState) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "First", 0);
    int32_t second = AnimatorController_AddLayer(&app, c, "Second");
    AnimatorController_AddState(&app, c, second, "Other", 0);
    AnimatorController_AddBehaviour(&app, c, 0, 0, 0, "Recorder");
    AnimatorController_AddBehaviour(&app, c, second, 0, 0, "Recorder");
    // Static because a lambda that converts to the plain function pointer g_on_enter cannot
    // capture.
    static int32_t s_controller;
    s_controller = c;
    g_on_enter = [](App* a, const AnimatorBehaviourContext* x) {
        // Only the first layer's entry edits. Forty new states in layer 1 grow its state array
        // while its own entry has yet to run, and that entry must still log "Other".
        if (x->layer != 0) return;
        for (int i = 0; i < 40; i++) AnimatorController_AddState(a, s_controller, 1, "Grown", 0);
    };
    Entity e = Animated(c);
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"enter First", "enter Other"}));
}

TEST_F(AnimatorTest, ACallbacksQueuedEventRunsInTheSameFlush) {
    Callback_Register(&app, "Ping", [](App*, uint64_t, const NamedCallback*) {
        g_pings++;
        g_calls.push_back("ping");
    });
    int32_t clip = Hold(0);
    AnimationClip_AddEvent(&app, clip, 0, "Ping");
    int32_t pinger = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, pinger, 0, "P", clip);
    // Static for the same reason as in the test above: the enter hook cannot capture.
    static Entity s_other;
    s_other = Animated(pinger);
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "A", 0);
    AnimatorController_AddBehaviour(&app, c, 0, 0, 0, "Recorder");
    // A's entry steps the other animator by zero seconds. That step fires its clip's time-0 event
    // from inside this update's callback.
    g_on_enter = [](App* a, const AnimatorBehaviourContext*) { Animator_Update(a, s_other, 0); };
    Entity e = Animated(c);
    g_pings = 0;
    Animator_Update(&app, e, 0.1f);
    // The event queued during the callback runs in the same flush, right after the entry that
    // caused it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"enter A", "ping"}));
}

TEST_F(AnimatorTest, PendingEntriesApplyInOrderAndSkipDeadEntities) {
    AnimationState* system = Animation_System(&app);
    Entity target = Entity_Create(&app);
    Entity gone = Entity_Create(&app);
    Callback_Register(&app, "Ping", [](App*, uint64_t, const NamedCallback*) { g_pings++; });
    AnimPendingCall off{}, on{}, event{};
    // Both entries target the same entity with opposite values, off then on (value left 0, then
    // 1). The final state shows which one was applied last.
    off.entity = on.entity = target;
    off.kind = on.kind = ANIM_PENDING_ENTITY_ACTIVE;
    off.component_type = on.component_type = -1;
    on.value = 1;
    event.entity = gone;
    event.kind = ANIM_PENDING_EVENT;
    snprintf(event.event.function, sizeof event.event.function, "Ping");
    for (const AnimPendingCall* call : {&off, &on, &event}) AnimPending_Push(system, call);
    // The event's entity is destroyed after the push, so the flush must drop that entry instead of
    // running Ping.
    Entity_Destroy(&app, gone);
    g_pings = 0;
    Animation_FlushPending(&app);
    // Applied in push order: off, then on, leaves the entity active.
    EXPECT_EQ(Entity_IsActiveSelf(&app, target), 1);
    EXPECT_EQ(g_pings, 0);
    EXPECT_EQ(system->pending_count, 0);
    // A reset drops what was not flushed.
    AnimPending_Push(system, &off);
    Animation_ResetAnimators(&app);
    Animation_FlushPending(&app);
    EXPECT_EQ(Entity_IsActiveSelf(&app, target), 1);
}

TEST_F(AnimatorTest, InstancesAreFreshAfterAnEditAndReachableByScript) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "A", 0);
    AnimatorController_AddBehaviour(&app, c, 0, 0, 0, "Recorder");
    // Two Recorder slots on the same state. The lookup below returns the first one's instance.
    AnimatorController_AddBehaviour(&app, c, 0, 0, 0, "Recorder");
    Entity e = Animated(c);
    Animator_Update(&app, e, 0.1f);
    Animator_Update(&app, e, 0.1f);
    Recorder* first = static_cast<Recorder*>(Animator_GetBehaviour(&app, e, 0, "A", "Recorder"));
    ASSERT_NE(first, nullptr);
    // The instance keeps its defaults, so speed still reads 2.
    EXPECT_EQ(first->calls, 2);   // the first slot's instance: enter, update
    EXPECT_EQ(first->speed, 2);
    // An unknown type name or an unknown state name gives null.
    EXPECT_EQ(Animator_GetBehaviour(&app, e, 0, "A", "Other"), nullptr);
    EXPECT_EQ(Animator_GetBehaviour(&app, e, 0, "Z", "Recorder"), nullptr);
    // Changing the controller replaces the instances, so the pointer is fetched again and its
    // calls counter is back at 0.
    AnimatorController_Changed(&app, c);
    first = static_cast<Recorder*>(Animator_GetBehaviour(&app, e, 0, "A", "Recorder"));
    EXPECT_EQ(first->calls, 0);
}

}  // namespace

namespace {

// A behaviour holding a sound and a physics material that game code sets.
struct Sounder {
    int32_t clip;
    int32_t material;
};

// The field kinds tell the writer to store asset paths for these handles, and the reader to load
// the assets back by path.
const KST_FieldDesc sounder_fields[] = {
    {"clip", FIELD_AUDIO, offsetof(Sounder, clip)},
    {"material", FIELD_PHYSICS_MATERIAL2D, offsetof(Sounder, material)},
};

// No callbacks: only its fields matter (the last 1 is the behaviour flag).
const KST_TypeDesc sounder_desc = {"Sounder", sizeof(Sounder), alignof(Sounder), 0, 0, 0, 0, sounder_fields, 2,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1};

// A mono 16-bit WAV of a few silent frames.
std::string SilentWav() {
    std::string wav = "RIFF";
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // RIFF size is 36 header bytes after this field plus 16 data bytes.
    u32(36 + 16);
    wav += "WAVEfmt ";
    // A 16-byte fmt chunk follows: PCM (1), one channel, 48000 Hz, a byte rate of 96000 (48000 × 2
    // bytes per frame), block align 2 and 16 bits.
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    wav += "data";
    // 16 data bytes of zeros, which is 8 silent 16-bit frames.
    u32(16);
    wav.append(16, '\0');
    return wav;
}

TEST_F(AnimatorTest, SoundAndPhysicsMaterialFieldsSurviveASaveAndALoad) {
    // Audio must be started before an audio clip can load.
    ASSERT_EQ(Audio_Init(&app, 0), 1);
    asset_test::WriteFile(project.Full("Assets/Sounds/ding.wav"), SilentWav());
    asset_test::WriteFile(project.Full("Assets/Physics/Ice.kstphysmat"), "KST_PHYSICS_MATERIAL2D 1\nfriction 0.1\n");
    ASSERT_GE(Type_Register(&app, &sounder_desc), 0);
    // Both handles are nonzero only if the files just written were found and parsed.
    const AudioClip clip = AudioClip_Load(&app, "Assets/Sounds/ding.wav");
    const int material = PhysicsMaterial2D_Load(&app, "Assets/Physics/Ice.kstphysmat");
    ASSERT_NE(clip, 0);
    ASSERT_NE(material, 0);

    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "A", 0);
    int32_t slot = AnimatorController_AddBehaviour(&app, c, 0, 0, 0, "Sounder");
    ASSERT_EQ(slot, 0);
    Sounder* data = reinterpret_cast<Sounder*>(Get(c)->layers[0].behaviours[slot].data);
    data->clip = clip;
    data->material = material;
    AnimatorController_BehaviourChanged(&app, c, 0, slot);
    std::filesystem::create_directories(project.Full("Assets/Anim"));
    ASSERT_EQ(AnimatorController_SaveAs(&app, c, "Assets/Anim/sounder.kstcontroller"), 1);
    // Read back as another file, so that nothing comes from the saved record.
    std::filesystem::copy_file(project.Full("Assets/Anim/sounder.kstcontroller"),
                               project.Full("Assets/Anim/copy.kstcontroller"));
    // The copy has a new path, so Load must build a new record (checked against c below) from the
    // file's text alone.
    const int32_t loaded = AnimatorController_Load(&app, "Assets/Anim/copy.kstcontroller");
    ASSERT_NE(loaded, 0);
    ASSERT_NE(loaded, c);
    ASSERT_EQ(Get(loaded)->layers[0].behaviour_count, 1);
    const Sounder* read = reinterpret_cast<const Sounder*>(Get(loaded)->layers[0].behaviours[0].data);
    EXPECT_EQ(read->clip, clip);
    EXPECT_EQ(read->material, material);
    // The handles read back resolve to the same asset paths that were saved.
    EXPECT_STREQ(AudioClip_Path(&app, read->clip), "Assets/Sounds/ding.wav");
    EXPECT_STREQ(PhysicsMaterial2D_Path(&app, read->material), "Assets/Physics/Ice.kstphysmat");
    // Shuts down the audio and 2D physics used by the loads before the fixture tears down.
    Audio_Shutdown(&app);
    Physics2D_Shutdown(&app);
}

}  // namespace
