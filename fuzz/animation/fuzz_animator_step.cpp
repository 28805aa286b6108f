// Random controller text played by an Animator: the text is read into a
// controller, an entity's runtime is made for it and stepped with random
// parameter values and deltas (NaN and infinities included). Whatever the
// controller holds (missing trees and clips, trees naming themselves, machine
// cycles, conditions on missing parameters), stepping ends and stays in bounds.
//
// Input: one byte of step count, 32 bytes of floats (parameter values and
// deltas, used in turn), then the controller text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "animation/animator.h"
#include "animation/clips/animation_clip.h"
#include "animation/controllers/animator_controller.h"
#include "animation_fuzz_engine.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

struct Counter {
    float speed;
    int32_t calls;
    int32_t next;   // a controller: loading one while another is read moves the table
};

const KST_FieldDesc counter_fields[] = {{"hiz", FIELD_FLOAT, 0},
                                        {"sonraki", FIELD_ANIMATOR_CONTROLLER, offsetof(Counter, next)}};

void Count(App*, void* behaviour, const void*) { static_cast<Counter*>(behaviour)->calls++; }

// Clips the text may name: curves on the root's and a child's Transform, the
// child's active flag, and events.
const char* const kClips[][2] = {
    {"Assets/a.kstanim",
     "KST_ANIM 1\nloop 1\ncurve \"\" \"Transform\" \"position\" 0 float\n  key 0 0 0 0 0 0 0\n  key 1 3 0 0 0 0 0\n"
     "end_curve\ncurve \"Kol\" \"Entity\" \"active\" 0 float\n  key 0 1 0 0 3 3 0\n  key 0.5 0 0 0 3 3 0\n"
     "end_curve\nevent 0 \"Yok\" 0 0 0 \"\"\nevent 0.5 \"Yok\" 2 1 0 \"\"\n"},
    {"Assets/b.kstanim",
     "KST_ANIM 1\nloop 0\ncurve \"Kol\" \"Transform\" \"rotation\" 2 float\n  key 0 0 0 0 0 0 0\n  key 2 90 0 0 0 0 0\n"
     "end_curve\n"},
};

struct Engine {
    App* app;
    Entity root, child;
    int32_t controller;
};

Engine& Setup() {
    static Engine engine = [] {
        Engine e{};
        for (const auto& clip : kClips) {
            std::string path = FuzzScratchFolder() + "/" + clip[0];
            FILE* f = fopen(path.c_str(), "wb");
            if (f) {
                fputs(clip[1], f);
                fclose(f);
            }
        }
        e.app = AnimationFuzzEngine();
        World_Init(e.app);
        static KST_TypeDesc counter{};
        counter.name = "Sayac";
        counter.size = sizeof(Counter);
        counter.alignment = alignof(Counter);
        counter.fields = counter_fields;
        counter.field_count = 2;
        counter.state_machine_behaviour = 1;
        counter.OnStateEnter = counter.OnStateUpdate = counter.OnStateExit = Count;
        counter.OnStateMachineEnter = counter.OnStateMachineExit = Count;
        Type_Register(e.app, &counter);
        e.root = Entity_Create(e.app);
        e.child = Entity_Create(e.app);
        Entity_SetName(e.app, e.child, "Kol");
        Transform_SetParent(e.app, e.child, e.root);
        e.controller = AnimatorController_Create(e.app);
        Component_Add(e.app, e.root, KST_TYPE_ANIMATOR);
        return e;
    }();
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 33) return 0;
    Engine& e = Setup();
    App* app = e.app;
    int steps = 1 + data[0] % 16;
    float values[8];
    memcpy(values, data + 1, sizeof values);
    std::string text(reinterpret_cast<const char*>(data + 33), size - 33);
    AnimatorController_FromText(app, e.controller, text.c_str());
    Entity_SetActive(app, e.root, 1);
    Entity_SetActive(app, e.child, 1);
    Animator* animator = static_cast<Animator*>(Component_Get(app, e.root, KST_TYPE_ANIMATOR));
    if (!animator) return 0;
    animator->controller = e.controller;
    animator->speed = 1;
    Animator_Rebind(app, e.root);
    const AnimatorController* c = AnimatorController_Get(app, e.controller);
    int next = 0;
    for (int step = 0; step < steps; step++) {
        for (int32_t p = 0; c && p < c->parameter_count && p < 8; p++)
            Animator_SetFloat(app, e.root, c->parameters[p].name, values[next++ % 8]);
        int32_t layers = Animator_LayerCount(app, e.root);
        if (layers > 1) Animator_SetLayerWeight(app, e.root, 1, values[next++ % 8]);
        if (step == steps / 2 && c && c->layer_count > 0 && c->layers[0].state_count > 0)
            Animator_CrossFade(app, e.root, c->layers[0].states[0].name, values[next++ % 8], 0);
        Animator_Update(app, e.root, values[next++ % 8]);
        c = AnimatorController_Get(app, e.controller);
    }
    return 0;
}
