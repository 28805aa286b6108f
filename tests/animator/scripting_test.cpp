// The Animator's scripting calls: parameter conversions, jumps and cross-fades, queries and logs.

#include "animator_fixture.h"

namespace {

// Counts captured lines that contain `text` anywhere, so a line with two matches still adds one;
// an empty log gives 0.
int Count(const asset_test::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
    return n;
}

class ScriptingTest : public AnimatorTest {
protected:
    int32_t c = 0;
    Entity e = 0;
    // Parameters are added in kind order f, i, b, t; the cases below use each name with a setter
    // of a different kind. "Long" is keyed at 0 and 2, giving a 2 s state for the cross-fade test.
    void SetUp() override {
        AnimatorTest::SetUp();
        c = AnimatorController_Create(&app);
        AnimatorController_AddParameter(&app, c, "f", PARAM_FLOAT);
        AnimatorController_AddParameter(&app, c, "i", PARAM_INT);
        AnimatorController_AddParameter(&app, c, "b", PARAM_BOOL);
        AnimatorController_AddParameter(&app, c, "t", PARAM_TRIGGER);
        AnimatorController_AddState(&app, c, 0, "Long", Clip({{0, 0}, {2, 0}}));   // 2 s
        AnimatorController_AddState(&app, c, 0, "Other", Hold(1));
        e = Animated(c);
    }
};

TEST_F(ScriptingTest, ParametersConvertToTheirKind) {
    struct Case {
        void (*set)(App*, Entity);
        const char* name;
        float stored;
    };
    // Each setter is followed by a float read of the same parameter, so `stored` is the converted
    // value. For example, 2.5 written to int "i" reads 3 and -2.5 reads -3. A NaN written to bool
    // "b" reads 1, and a bool write of 5 to trigger "t" also reads 1.
    const Case cases[] = {
        {[](App* a, Entity x) { Animator_SetInteger(a, x, "b", 3); }, "b", 1},
        {[](App* a, Entity x) { Animator_SetFloat(a, x, "i", 2.5f); }, "i", 3},
        {[](App* a, Entity x) { Animator_SetFloat(a, x, "i", -2.5f); }, "i", -3},
        {[](App* a, Entity x) { Animator_SetFloat(a, x, "b", NAN); }, "b", 1},
        {[](App* a, Entity x) { Animator_SetTrigger(a, x, "f"); }, "f", 1},
        {[](App* a, Entity x) { Animator_ResetTrigger(a, x, "f"); }, "f", 0},
        {[](App* a, Entity x) { Animator_SetBool(a, x, "t", 5); }, "t", 1},
        {[](App* a, Entity x) { Animator_SetFloat(a, x, "f", 2.5f); }, "f", 2.5f},
    };
    // The cases run in order on one entity, so the last case leaves "f" at 2.5 for the integer and
    // bool reads that follow.
    for (const Case& k : cases) {
        k.set(&app, e);
        EXPECT_EQ(Animator_GetFloat(&app, e, k.name), k.stored) << k.name;
    }
    EXPECT_EQ(Animator_GetInteger(&app, e, "f"), 3);   // 2.5 rounds away from zero
    EXPECT_EQ(Animator_GetBool(&app, e, "f"), 1);
    // An unknown name reads 0 rather than failing.
    EXPECT_EQ(Animator_GetFloat(&app, e, "none"), 0);
}

TEST_F(ScriptingTest, UnknownParametersAndStatesAreLoggedOncePerCall) {
    asset_test::LogCapture log;
    Animator_SetFloat(&app, e, "yok", 1);
    // A null name is logged with empty quotes, as the second count checks.
    Animator_SetTrigger(&app, e, nullptr);
    EXPECT_EQ(Count(log, "[KST_Animation] Parametre yok: 'yok'"), 1);
    EXPECT_EQ(Count(log, "[KST_Animation] Parametre yok: ''"), 1);
    EXPECT_EQ(Animator_GetFloat(&app, e, "yok"), 0);
    Animator_Play(&app, e, "Kayip", 0, 0);
    Animator_CrossFade(&app, e, "Kayip", 0.2f, 0);
    // Play and CrossFade each log once for the unknown state, so the two calls give a count of 2.
    EXPECT_EQ(Count(log, "[KST_Animation] Durum yok: 'Kayip'"), 2);
    // The controller has a single layer, so both 1 and -1 are out of range.
    size_t before = log.lines.size();
    Animator_Play(&app, e, "Other", 1, 0);    // layers out of range: nothing, no log
    Animator_Play(&app, e, "Other", -1, 0);
    EXPECT_EQ(log.lines.size(), before);
}

// A plain cross-fade's duration is a fraction of the current state's length. On "Long", 0.25 × 2 s
// = 0.5 s, so 0.125 s gives progress 0.25. The fixed-time variant takes 0.25 s, giving 0.5. A zero
// duration switches without a transition.
TEST_F(ScriptingTest, CrossFadeDurations) {
    struct Case {
        int fixed;
        float duration;
        float progress_after_an_eighth;   // of a second; -1: switched at once
    };
    for (Case k : {Case{0, 0.25f, 0.25f}, Case{1, 0.25f, 0.5f}, Case{0, 0, -1}, Case{1, 0, -1}}) {
        Animator_Rebind(&app, e);
        Animator_Update(&app, e, 0);   // in "Long", 2 s
        if (k.fixed)
            Animator_CrossFadeInFixedTime(&app, e, "Other", k.duration, 0);
        else
            Animator_CrossFade(&app, e, "Other", k.duration, 0);
        if (k.progress_after_an_eighth < 0) {
            EXPECT_EQ(Animator_IsInTransition(&app, e, 0), 0);
            EXPECT_EQ(Current(e), "Other");
            continue;
        }
        // The fade is only requested here, so no time has passed and progress reads 0.
        EXPECT_EQ(Animator_TransitionProgress(&app, e, 0), 0);
        Animator_Update(&app, e, 0.125f);
        EXPECT_NEAR(Animator_TransitionProgress(&app, e, 0), k.progress_after_an_eighth, 1e-5f);
        // Another 0.5 s passes both fade lengths; progress reads 0 once no transition is running.
        Animator_Update(&app, e, 0.5f);
        EXPECT_EQ(Animator_TransitionProgress(&app, e, 0), 0);
        EXPECT_EQ(Current(e), "Other");
    }
}

TEST_F(ScriptingTest, QueriesAndLayerWeights) {
    AnimatorStateInfo info;
    // With no next state the query returns 0 but still fills `info` with index -1 and empty texts,
    // so the string reads are safe.
    EXPECT_EQ(Animator_GetNextState(&app, e, 0, &info), 0);
    EXPECT_EQ(info.state_index, -1);
    EXPECT_STREQ(info.state->name, "");
    EXPECT_STREQ(info.tag, "");
    // The negative start time is expected to read back as 0.
    Animator_Play(&app, e, "Other", 0, -0.3f);
    ASSERT_EQ(Animator_GetCurrentState(&app, e, 0, &info), 1);
    EXPECT_STREQ(info.state->name, "Other");
    EXPECT_EQ(info.normalized_time, 0);
    EXPECT_EQ(info.length, 1);
    EXPECT_EQ(info.speed, 1);
    EXPECT_EQ(Animator_LayerCount(&app, e), 1);
    EXPECT_EQ(Animator_GetLayerWeight(&app, e, 0), 1);
    // The base layer's weight stays 1 whatever is written.
    Animator_SetLayerWeight(&app, e, 0, 0.2f);
    EXPECT_EQ(Animator_GetLayerWeight(&app, e, 0), 1);
    int32_t second = AnimatorController_AddLayer(&app, c, "Two");
    Animator_Update(&app, e, 0);
    // Other layers' weights are clamped to [0, 1]: 1.7 is stored as 1, -0.2 as 0, and 0.4 is kept.
    for (auto [given, stored] : {std::pair{1.7f, 1.0f}, std::pair{-0.2f, 0.0f}, std::pair{0.4f, 0.4f}}) {
        Animator_SetLayerWeight(&app, e, second, given);
        EXPECT_FLOAT_EQ(Animator_GetLayerWeight(&app, e, second), stored);
    }
    // A layer index past the end reads weight 0.
    EXPECT_EQ(Animator_GetLayerWeight(&app, e, 5), 0);
}

}  // namespace
