#pragma once
// Shared fixture of the Animator tests: a world with the animation system, a
// small component type the clips drive ("Probe"), a behaviour type that
// records its callbacks ("Recorder"), and helpers that build clips,
// controllers and animated entities through the editing calls.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animator.h"
#include "animation/clips/animation_clip.h"
#include "animation/controllers/animator_controller.h"
#include "core/app.h"
#include "core/events/events.h"
#include "tests/assets/asset_test_support.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

struct Probe {
    float value;
    int32_t count;
    uint8_t flag;
    int32_t sprite;
    float color[4];
};

struct Recorder {
    float speed;
    uint8_t loop;
    int32_t sprite;
    int32_t calls;
    int32_t next;   // an animator controller
    char note[4096];
};

// Callbacks of every Recorder, in the order they ran: "enter Idle", "mexit 1" ...
extern std::vector<std::string> g_calls;
// Run by a Recorder's state enter, when set.
extern void (*g_on_enter)(App* app, const AnimatorBehaviourContext* context);

extern const KST_TypeDesc probe_desc;
extern const KST_TypeDesc recorder_desc;

class AnimatorTest : public ::testing::Test {
public:
    asset_test::AssetFixture project{"kst_animator"};
    App& app = project.app;
    int32_t probe = -1, recorder = -1;

    void SetUp() override;
    void TearDown() override;

    // A clip driving Probe.<field> (channel 0) under `path` through the keys (time, value).
    int32_t Clip(std::vector<std::pair<float, float>> keys, bool loop = true, const char* field = "value",
                 const char* path = "");
    // A clip holding one value for one second.
    int32_t Hold(float value, bool loop = true) { return Clip({{0, value}, {1, value}}, loop); }
    // A clip showing the sprite for one second.
    int32_t SpriteClip(int32_t sprite);

    AnimatorController* Get(int32_t c) { return AnimatorController_Get(&app, c); }
    AnimatorTransition* Transition(int32_t c, int32_t layer, int32_t t) { return &Get(c)->layers[layer].transitions[t]; }
    // A transition without exit time that fires on the condition (parameter "" for none), taking `duration` seconds.
    int32_t On(int32_t c, int32_t layer, int32_t from, int32_t to, const char* parameter, int32_t mode = CONDITION_IF,
               float threshold = 0, float duration = 0);

    // An entity with a Probe (value 10) and an Animator playing the controller.
    Entity Animated(int32_t controller, int32_t update_mode = 0, Entity parent = 0);
    Probe* ProbeOf(Entity e) { return static_cast<Probe*>(Component_Get(&app, e, probe)); }
    float Value(Entity e) { return ProbeOf(e)->value; }
    std::string Current(Entity e, int32_t layer = 0);
};
