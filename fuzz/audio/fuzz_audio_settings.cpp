// "Audio.txt" of any shape: the reader keeps a sound group tree ("Master"
// first, every parent present, at most 64 groups, volumes in range), and what
// it keeps saves and reads back to the same tree.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "core/app.h"
#include "fuzz/fuzz_scratch.h"

// Each group becomes one line of id, parent, name and the mute and solo flags, so two loads can be
// compared as plain text; volume is not part of it.
static std::string Tree(App* app) {
    std::string out;
    for (int i = 0; i < Audio_GroupCount(app); i++) {
        const AudioGroup* g = Audio_GroupAt(app, i);
        out += std::to_string(g->id) + " " + std::to_string(g->parent) + " " + g->name + " " +
               std::to_string(g->mute) + std::to_string(g->solo) + "\n";
    }
    return out;
}

static void CheckTree(App* app) {
    int count = Audio_GroupCount(app);
    if (count < 1 || count > AUDIO_MAX_GROUPS) abort();
    const AudioGroup* master = Audio_GroupAt(app, 0);
    if (master->id != 1 || master->parent != 0 || strcmp(master->name, "Master") != 0) abort();
    for (int i = 0; i < count; i++) {
        const AudioGroup* g = Audio_GroupAt(app, i);
        // The range tests are negated so that a NaN volume also fails them, and the same holds for
        // the global volume, rolloff and doppler checks below.
        if (!(g->volume >= -80.0f && g->volume <= 20.0f) || !g->name[0] || strchr(g->name, '\n')) abort();
        // The parent must resolve by id; Master at index 0 is skipped because its parent is 0.
        if (i > 0 && !Audio_GetGroup(app, g->parent)) abort();
    }
    float v = Audio_GetGlobalVolume(app);
    if (!(v >= 0.0f && v <= 1.0f) || !(Audio_GetRolloffScale(app) >= 0.0f) || !(Audio_GetDopplerFactor(app) >= 0.0f))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The app lives across runs and is set up only on the first run, so each load replaces the
    // tree left by the previous input.
    static App app{};
    if (!app.audio && !Audio_Init(&app, 0)) abort();
    const std::string path = FuzzScratchFolder() + "/Audio.txt";
    FuzzWriteFile(path, data, size);
    // Loading must succeed on any bytes: malformed text still has to leave a tree that CheckTree
    // accepts.
    if (!Audio_LoadSettings(&app, path.c_str())) abort();
    CheckTree(&app);
    const std::string tree = Tree(&app);
    // Saving over the same path and loading again checks that the saved text reads back to the
    // identical tree.
    if (!Audio_SaveSettings(&app, path.c_str())) abort();
    if (!Audio_LoadSettings(&app, path.c_str())) abort();
    CheckTree(&app);
    if (Tree(&app) != tree) abort();
    return 0;
}
