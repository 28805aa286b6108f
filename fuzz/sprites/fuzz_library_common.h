#pragma once
// Shared by the sprite-library fuzzers: an engine context with an asset
// database on a scratch folder, and library comparison.
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "../fuzz_scratch.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "sprites/library/library_store.h"

inline int FuzzQuiet(void*, int, const char*) { return 0; }

// The asset database remembers every sprite path it was asked for: it starts
// over now and then so a long run stays small.
inline App* FuzzLibraryEngine() {
    static App* app = nullptr;
    static int runs = 0;
    if (!app) {
        KST_SetLogHandler(FuzzQuiet, nullptr);
        app = new App{};
        std::filesystem::create_directories(FuzzScratchFolder() + "/Assets");
    }
    if (runs++ % 4096 == 0) {
        Asset_Shutdown(app);
        Asset_Init(app, FuzzScratchFolder().c_str(), nullptr);
    }
    return app;
}

inline void FuzzCheck(bool ok) {
    if (!ok) __builtin_trap();
}

// Sprites compare by the name they are written with: the asset database may
// hand out a new id for the same name (a sub-asset name longer than it keeps).
inline bool FuzzSameSprite(App* app, uint32_t a, uint32_t b) {
    if (a == b) return true;
    const char *x = Sprite_Path(app, a), *y = Sprite_Path(app, b);
    return x && y && !strcmp(x, y);
}

// Same categories (those with labels only, when asked), labels and sprites in the same order.
inline bool FuzzSameLibrary(App* app, const SpriteLibraryAsset* a, const SpriteLibraryAsset* b, bool labelled_only) {
    int32_t i = 0, j = 0;
    for (;; i++, j++) {
        while (labelled_only && i < a->category_count && !a->categories[i].label_count) i++;
        while (labelled_only && j < b->category_count && !b->categories[j].label_count) j++;
        if (i >= a->category_count || j >= b->category_count) return i >= a->category_count && j >= b->category_count;
        const SpriteLibraryCategory &x = a->categories[i], &y = b->categories[j];
        if (strcmp(x.name, y.name) || x.label_count != y.label_count) return false;
        for (int32_t l = 0; l < x.label_count; l++)
            if (strcmp(x.labels[l].name, y.labels[l].name) || !FuzzSameSprite(app, x.labels[l].sprite, y.labels[l].sprite))
                return false;
    }
}
