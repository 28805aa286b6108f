// A record read from its own file while that file, though there, could not
// be read (memory ran out inside the whole-file read) holds none of what the
// file holds: saving it there would leave the file with nothing of it. The
// save is refused and logged, the file stays as it was; a save to another
// path still works, and so does one after the file was read again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "animation/controllers/animator_controller.h"
#include "animation/masks/avatar_mask.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "navigation/navmesh/navmesh.h"
#include "physics2d/physics2d.h"
#include "player/app.h"
#include "render/materials/material.h"
#include "render/post/profiles/volume_profiles.h"
#include "sprites/atlas/sprite_atlas.h"
#include "sprites/library/sprite_library.h"
#include "sprites/shape/sprite_shape_profile.h"
#include "sprites/sprites.h"
#include "tests/animation/animation_fixture.h"
#include "tests/assets/asset_test_support.h"
#include "tests/common/failing_sdl_allocator.h"
#include "tests/common/nav_wall_file.h"
#include "tilemap/tiles/tile.h"
#include "timeline/timeline/timeline_asset.h"

namespace {

// One kind of record with its own file below the asset root.
struct Kind {
    const char* name;
    const char* tag;        // its log lines' module tag; null: it answers by its result alone
    const char* extension;  // of its files
    std::string text;       // a file of the kind
    int32_t (*load)(App* app, const char* path);
    int (*save)(App* app, int32_t handle);                    // to its own file
    int (*save_as)(App* app, int32_t handle, const char* path);  // null: no other path
    void (*read_again)(App* app, int32_t handle);             // after the file changed; null: never
};

// The asset refresh reads again whatever changed on the disk.
void Refresh(App* app, int32_t) { Asset_Refresh(app); }

const Kind kKinds[] = {
    {"sprite atlas", "[KST_SpriteAtlas]", ".spriteatlas", "KST_SPRITE_ATLAS 1\npadding 2\nfilter 1\n",
     SpriteAtlas_Load, SpriteAtlas_Save, nullptr, Refresh},
    {"sprite library", "[KST_SpriteLibrary]", ".spritelib",
     "KST_SPRITE_LIBRARY 1\ncategory \"Kafa\"\nlabel \"acik\" none\n", SpriteLibraryAsset_Load,
     SpriteLibraryAsset_Save, SpriteLibraryAsset_SaveAs,
     [](App* app, int32_t handle) { SpriteLibraryAsset_Reload(app, handle); }},
    {"sprite shape profile", "[KST_SpriteShape]", ".shape",
     "KST_SPRITE_SHAPE_PROFILE 1\nuse_sprite_borders 0\nrange -90 90 2\n", SpriteShapeProfile_Load,
     SpriteShapeProfile_Save, SpriteShapeProfile_SaveAs,
     [](App* app, int32_t handle) { SpriteShapeProfile_Reload(app, handle); }},
    {"tile", "[KST_Tilemap]", ".tile", "KST_TILE 1\ncolor 1 0 0 1\nflags 2\n", Tile_Load, Tile_Save, Tile_SaveAs,
     nullptr},
    // Setting a material writes it back to its file.
    {"material", "[KST_Material]", ".mat", "KST_MATERIAL 1\nmode transparent\ncolor 1 0 0 0.5\n", Material_Load,
     [](App* app, int32_t material) {
         MaterialInfo info = *Material_Get(app, material);
         return Material_Set(app, material, &info);
     },
     nullptr, Refresh},
    {"volume profile", "[KST_PostProcess]", ".volume", "KST_VOLUME_PROFILE 1\neffect Bloom 1\nBloom.intensity 2 *\n",
     VolumeProfile_Load, VolumeProfile_Save, VolumeProfile_SaveAs, nullptr},
    {"physics material", "[KST_Physics2D]", ".kstphysmat", "KST_PHYSICS_MATERIAL2D 1\nfriction 0.9\nbounciness 0.5\n",
     PhysicsMaterial2D_Load, PhysicsMaterial2D_Save, PhysicsMaterial2D_SaveAs, nullptr},
    {"timeline", nullptr, ".kstimeline", "KST_TIMELINE 1\ntrack \"Ses\" audio 0 0\nend_track\n",
     TimelineAsset_Load, TimelineAsset_Save, TimelineAsset_SaveAs, Refresh},
    {"navigation data", nullptr, ".kstnav", Test_NavWallFile(), NavMeshData_Load,
     [](App* app, int32_t data) { return NavMeshData_SaveAs(app, data, NavMeshData_Path(app, data)); },
     NavMeshData_SaveAs, Refresh},
    {"animation clip", "[KST_Animation]", ".kstanim", "KST_ANIM 1\nframe_rate 12\nloop 0\n", AnimationClip_Load,
     AnimationClip_Save, AnimationClip_SaveAs, Refresh},
    {"animator controller", "[KST_Animation]", ".kstcontroller", "KST_CONTROLLER 1\nparameter \"Hiz\" 0 0\n",
     AnimatorController_Load, AnimatorController_Save, AnimatorController_SaveAs, Refresh},
    {"avatar mask", "[KST_Animation]", ".kstmask", "KST_MASK 1\npath \"Kol\" 0\n", AvatarMask_Load, AvatarMask_Save,
     AvatarMask_SaveAs, Refresh},
};

// Every subsystem a kind lives in goes down with the engine.
class UnreadFiles : public AnimationTest {
protected:
    void TearDown() override { App_Destroy(&app); }

    std::string Write(const Kind& kind, const char* stem) {
        const std::string path = std::string("Assets/") + stem + kind.extension;
        WriteAsset(path, kind.text);
        return path;
    }
    // The record of a file read while every whole-file read runs out of memory.
    int32_t LoadUnread(const Kind& kind, const std::string& path) {
        Test_FailingSdlAllocator failing;
        return kind.load(&app, path.c_str());
    }
};

TEST_F(UnreadFiles, ARecordIsNotSavedOverAFileItCouldNotRead) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string kept = Write(kind, "kept");
        const int32_t record = LoadUnread(kind, kept);
        ASSERT_NE(record, 0);
        {
            asset_test::LogCapture log;
            EXPECT_EQ(kind.save(&app, record), 0);
            std::vector<std::string> expected;
            if (kind.tag)
                expected.push_back(std::string(kind.tag) + " Kaydedilmedi: " + kept + ": okunamamisti (bellek yetersiz).");
            EXPECT_EQ(log.lines, expected);
        }
        EXPECT_EQ(ReadAsset(kept), kind.text);
        if (kind.save_as) {
            const std::string elsewhere = std::string("Assets/elsewhere") + kind.extension;
            EXPECT_EQ(kind.save_as(&app, record, elsewhere.c_str()), 1);
            EXPECT_EQ(ReadAsset(kept), kind.text);
            // Its own file is now the one it wrote.
            EXPECT_EQ(kind.save(&app, record), 1);
        }
        if (kind.read_again) {
            const std::string again = Write(kind, "again");
            const int32_t other = LoadUnread(kind, again);
            ASSERT_NE(other, 0);
            asset_test::Touch(project.Full(again), 2);
            kind.read_again(&app, other);
            EXPECT_EQ(kind.save(&app, other), 1);
        }
    }
}

}  // namespace
