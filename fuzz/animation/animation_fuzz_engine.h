#pragma once
// The engine the animation fuzzers share: an asset database over a scratch
// folder (no GPU), the animation system and a quiet log.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../fuzz_scratch.h"
#include "animation/animation.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"

inline App* AnimationFuzzEngine() {
    static App* app = [] {
        KST_SetLogHandler([](void*, int, const char*) { return 0; }, nullptr);
        App* a = new App{};
        std::filesystem::create_directories(FuzzScratchFolder() + "/Assets");
        Asset_Init(a, FuzzScratchFolder().c_str(), nullptr);
        Animation_Init(a);
        return a;
    }();
    return app;
}

// A text made by a writer, read into the same record kind again, must write
// the very same text: `from_text(text)` reads, `to_text()` writes (free()).
template <typename FromText, typename ToText>
void ExpectTextFixedPoint(char* written, FromText from_text, ToText to_text) {
    if (!written) __builtin_trap();
    if (!from_text(written)) __builtin_trap();
    char* again = to_text();
    if (!again || strcmp(again, written) != 0) __builtin_trap();
    free(again);
    free(written);
}
