#pragma once
// Helpers of the sprite-library tests: a scratch data folder with an asset
// database (and a world when asked), and texts the library writers return.

#include <cstdlib>
#include <string>

#include "sprites/library/sprite_library.h"
#include "tests/assets/asset_test_support.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

namespace library_test {

struct Fixture : asset_test::AssetFixture {
    explicit Fixture(const char* tag, bool world = false) : AssetFixture(tag), has_world(world) {
        if (world) World_Init(&app);
    }
    ~Fixture() {
        // As the engine shuts down: the world first, its components freeing their libraries.
        if (has_world) {
            World_Clear(&app);
            World_Shutdown(&app);
            EntityLists_Shutdown(&app);
            TagManager_Shutdown(&app);
        }
        SpriteLibraries_Shutdown(&app);
    }
    void Write(const std::string& path, const std::string& text) { asset_test::WriteFile(Full(path), text); }
    // A 4x4 PNG under the root; with a GUID its ".meta" names it.
    void Image(const std::string& path, uint8_t shade, const std::string& meta = "") {
        Write(path, asset_test::SolidPng(4, 4, shade, shade, shade, 255));
        if (!meta.empty()) Write(path + ".meta", meta);
    }
    bool has_world;
};

// Takes over a malloc'ed text.
inline std::string Take(char* text) {
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

}  // namespace library_test
