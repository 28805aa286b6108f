// Editing calls on whatever the controller reader made of arbitrary text:
// the text up to the first NUL byte is read, the bytes after it drive a
// sequence of editing calls with small arguments. Records read from files
// may hold any indices and parent cycles; no call may read outside its
// arrays or loop without end, and the result must still write and read back.
#include <cstdint>
#include <string>

#include "animation/controllers/animator_controller.h"
#include "animation_fuzz_engine.h"

namespace {

struct Bytes {
    const uint8_t* p;
    const uint8_t* end;
    int32_t Next() { return p < end ? int32_t(*p++) : 0; }
    // Small values around the interesting references (-103 .. 12).
    int32_t Reference() {
        int32_t v = Next();
        return v < 16 ? v - 3 : (v < 24 ? -100 - (v - 16) : v % 13 - 1);
    }
};

const char* const kNames[] = {nullptr, "", "A", "A.B", "Temel Katman.A", "Hiz", "uzun uzun uzun uzun uzun uzun uzun uzun uzun isim"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = AnimationFuzzEngine();
    static int32_t c = AnimatorController_Create(app);
    static int32_t copy = AnimatorController_Create(app);
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    std::string text(reinterpret_cast<const char*>(data), nul ? size_t(nul - data) : size);
    if (!AnimatorController_FromText(app, c, text.c_str())) return 0;
    Bytes b{nul ? nul + 1 : data + size, data + size};
    for (int op = 0; op < 64 && b.p < b.end; op++) {
        int32_t layer = b.Next() % 3;
        const char* name = kNames[b.Next() % 7];
        switch (b.Next() % 20) {
            case 0: AnimatorController_AddParameter(app, c, name, b.Next() % 5); break;
            case 1: AnimatorController_RemoveParameter(app, c, b.Reference()); break;
            case 2: AnimatorController_AddLayer(app, c, name); break;
            case 3: AnimatorController_RemoveLayer(app, c, layer); break;
            case 4: AnimatorController_AddStateIn(app, c, layer, b.Reference(), name, 0); break;
            case 5: AnimatorController_AddStateMachine(app, c, layer, b.Reference(), name); break;
            case 6: AnimatorController_MoveState(app, c, layer, b.Reference(), b.Reference()); break;
            case 7: AnimatorController_MoveStateMachine(app, c, layer, b.Reference(), b.Reference()); break;
            case 8: AnimatorController_RemoveState(app, c, layer, b.Reference()); break;
            case 9: AnimatorController_RemoveStateMachine(app, c, layer, b.Reference()); break;
            case 10: AnimatorController_AddTransition(app, c, layer, b.Reference(), b.Reference()); break;
            case 11: AnimatorController_AddTransitionIn(app, c, layer, b.Reference(), b.Reference(), b.Reference()); break;
            case 12: AnimatorController_RemoveTransition(app, c, layer, b.Reference()); break;
            case 13: AnimatorController_AddCondition(app, c, layer, b.Reference(), name, b.Next() % 7, 0.5f); break;
            case 14: AnimatorController_AddBlendTree(app, c, name, b.Next() % 6); break;
            case 15: AnimatorController_AddBlendChild(app, c, b.Reference(), 0, b.Reference()); break;
            case 16: AnimatorController_RemoveBlendChild(app, c, b.Reference(), b.Reference()); break;
            case 17: AnimatorController_RemoveBehaviour(app, c, layer, b.Reference()); break;
            case 18: {
                char path[64];
                AnimatorController_StatePath(app, c, layer, b.Reference(), b.Next() & 1, path, int32_t(sizeof path));
                AnimatorController_FindState(app, c, layer, path);
                break;
            }
            default: AnimatorController_BehaviourChanged(app, c, layer, b.Reference()); break;
        }
    }
    ExpectTextFixedPoint(
        AnimatorController_ToText(app, c), [&](const char* t) { return AnimatorController_FromText(app, copy, t); },
        [&] { return AnimatorController_ToText(app, copy); });
    return 0;
}
