// The controller reader on arbitrary text. Whatever it reads writes to a
// text that reads back into a record writing the very same text: equal
// records up to the format's own normalisations (editor positions to six
// digits, empty field-text lines dropped).
#include <cstdint>
#include <string>

#include "animation/controllers/animator_controller.h"
#include "animation_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = AnimationFuzzEngine();
    static int32_t first = AnimatorController_Create(app);
    static int32_t second = AnimatorController_Create(app);
    std::string input(reinterpret_cast<const char*>(data), size);
    if (!AnimatorController_FromText(app, first, input.c_str())) return 0;
    ExpectTextFixedPoint(
        AnimatorController_ToText(app, first),
        [&](const char* text) { return AnimatorController_FromText(app, second, text); },
        [&] { return AnimatorController_ToText(app, second); });
    return 0;
}
