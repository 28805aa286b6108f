// Clips as asset files: one handle per resolved path, missing files filled
// by the asset refresh, atomic saves, and a clip with a ".meta" GUID loaded,
// edited on disk, refreshed and saved back.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "animation_fixture.h"
#include "assets/asset_database.h"
#include "tests/common/atomic_save.h"

namespace {

using asset_test::LogCapture;
using asset_test::Touch;

// A "guid:" reference to the GUID declared in kWalkMeta, so it resolves to walk.kstanim after a
// scan.
const char kWalkRef[] = "guid:0123456789abcdef0123456789abcdef";
const char kWalkMeta[] = "KST_META 1\nguid 0123456789abcdef0123456789abcdef\n";
// Minimal clip: frame rate 12 and one float curve on the root Transform position, channel 0. The
// last key is at time 1, so the clip's length is 1.
const char kWalk[] = "KST_ANIM 1\nframe_rate 12\ncurve \"\" \"Transform\" \"position\" 0 float\n  key 0 0 0 0 0 0 0\n"
                     "  key 1 10 0 0 0 0 0\nend_curve\n";

// A path longer than a clip record holds.
std::string LongPath() {
    // 7 + 300 + 8 = 315 characters.
    std::string path("Assets/");
    path.append(300, 'a');
    path.append(".kstanim");
    return path;
}

class ClipAssetTest : public AnimationTest {};

TEST_F(ClipAssetTest, OneHandlePerPathAndReference) {
    WriteAsset("Assets/Anim/walk.kstanim", kWalk);
    WriteAsset("Assets/Anim/walk.kstanim.meta", kWalkMeta);
    // Scanning indexes the .meta GUIDs so the "guid:" reference can resolve.
    Asset_Scan(&app);
    int32_t by_path = AnimationClip_Load(&app, "Assets/Anim/walk.kstanim");
    ASSERT_NE(by_path, 0);
    EXPECT_EQ(AnimationClip_Get(&app, by_path)->loaded, 1);
    EXPECT_EQ(AnimationClip_Get(&app, by_path)->frame_rate, 12);
    // The path and the GUID reference resolve to the same handle.
    EXPECT_EQ(AnimationClip_Load(&app, kWalkRef), by_path);
    // A second load does not read the file again.
    WriteAsset("Assets/Anim/walk.kstanim", "KST_ANIM 1\nframe_rate 5\n");
    // The file was rewritten without a refresh, so the handle is returned from cache and the frame
    // rate stays 12.
    EXPECT_EQ(AnimationClip_Load(&app, "Assets/Anim/walk.kstanim"), by_path);
    EXPECT_EQ(AnimationClip_Get(&app, by_path)->frame_rate, 12);
    EXPECT_FLOAT_EQ(AnimationClip_Length(&app, by_path), 1);

    int32_t count = app.animation->clip_count;
    const std::string too_long = LongPath();
    // Empty, "none", a path that climbs out of the project through ".." and an over-long path are
    // each refused with 0, and no clip record is added.
    for (const char* refused : {"", "none", "Assets/../../etc/passwd", too_long.c_str()})
        EXPECT_EQ(AnimationClip_Load(&app, refused), 0) << refused;
    EXPECT_EQ(AnimationClip_Load(&app, nullptr), 0);
    EXPECT_EQ(app.animation->clip_count, count);
}

TEST_F(ClipAssetTest, MissingFileIsFilledByTheRefresh) {
    LogCapture log;
    // A missing file still gets a handle, with loaded 0 and no curves, so a later refresh can fill
    // it in. A second load returns that handle, and the failure is logged once.
    int32_t clip = AnimationClip_Load(&app, "Assets/later.kstanim");
    ASSERT_NE(clip, 0);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loaded, 0);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->curve_count, 0);
    EXPECT_EQ(AnimationClip_Load(&app, "Assets/later.kstanim"), clip);
    EXPECT_EQ(log.Count("[KST_Animation] Klip okunamadi: Assets/later.kstanim"), 1);

    Animation_RefreshAssets(&app);  // still missing: nothing changes
    int32_t revision = AnimationClip_Get(&app, clip)->revision;
    WriteAsset("Assets/later.kstanim", kWalk);
    // Asset_Refresh reaches the clip reload; each reload bumps the revision by one.
    Asset_Refresh(&app);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loaded, 1);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->curve_count, 1);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->revision, revision + 1);

    // Deleted: emptied once, then left alone until the file returns.
    std::remove(project.Full("Assets/later.kstanim").c_str());
    // Deleting the file empties the clip on the next refresh. A further refresh leaves the
    // revision alone until the file returns.
    Animation_RefreshAssets(&app);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loaded, 0);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->curve_count, 0);
    revision = AnimationClip_Get(&app, clip)->revision;
    Animation_RefreshAssets(&app);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->revision, revision);
    WriteAsset("Assets/later.kstanim", kWalk);
    Animation_RefreshAssets(&app);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loaded, 1);

    // Another format's file is no clip.
    WriteAsset("Assets/mask.kstanim", "KST_MASK 1\n");
    // A file with another format's header still gets a handle but stays unloaded, and the failure
    // is logged.
    int32_t mask = AnimationClip_Load(&app, "Assets/mask.kstanim");
    EXPECT_NE(mask, 0);
    EXPECT_EQ(AnimationClip_Get(&app, mask)->loaded, 0);
    EXPECT_EQ(log.Count("Klip okunamadi: Assets/mask.kstanim"), 1);
}

TEST_F(ClipAssetTest, SavesAreAtomic) {
    int32_t clip = AnimationClip_Create(&app);
    AnimationClip_AddEvent(&app, clip, 1, "Adim");
    asset_test::MakeDirs(project.Full("Assets/Anim"));
    Test_ExpectAtomicSave(project.Full("Assets/Anim/saved.kstanim"),
                          [&] { return AnimationClip_SaveAs(&app, clip, "Assets/Anim/saved.kstanim"); });
    EXPECT_STREQ(AnimationClip_Path(&app, clip), "Assets/Anim/saved.kstanim");
}

// Saving to a path another clip owns moves the path: `one` loses it, and loading that path returns
// `two`.
TEST_F(ClipAssetTest, SaveAsRules) {
    int32_t one = AnimationClip_Create(&app);
    int32_t two = AnimationClip_Create(&app);
    EXPECT_EQ(AnimationClip_Path(&app, two), nullptr);
    EXPECT_EQ(AnimationClip_Save(&app, two), 0);  // no path yet
    ASSERT_EQ(AnimationClip_SaveAs(&app, one, "Assets/same.kstanim"), 1);
    AnimationClip_AddEvent(&app, two, 2, "Iki");
    ASSERT_EQ(AnimationClip_SaveAs(&app, two, "Assets/same.kstanim"), 1);
    EXPECT_EQ(AnimationClip_Path(&app, one), nullptr);
    EXPECT_EQ(AnimationClip_Load(&app, "Assets/same.kstanim"), two);
    EXPECT_NE(ReadAsset("Assets/same.kstanim").find("\"Iki\""), std::string::npos);

    const std::string too_long = LongPath();
    // Each refused path returns 0, leaves `two`'s path as it was and writes nothing outside the
    // project.
    for (const char* refused : {"", "../outside.kstanim", "Assets/../../outside.kstanim", too_long.c_str()})
        EXPECT_EQ(AnimationClip_SaveAs(&app, two, refused), 0) << refused;
    EXPECT_EQ(AnimationClip_SaveAs(&app, two, nullptr), 0);
    EXPECT_EQ(AnimationClip_SaveAs(&app, 0, "Assets/x.kstanim"), 0);
    EXPECT_STREQ(AnimationClip_Path(&app, two), "Assets/same.kstanim");
    EXPECT_FALSE(asset_test::Exists(project.Full("../outside.kstanim")));
}

TEST_F(ClipAssetTest, ReferencedClipEditedOnDiskRefreshedAndSavedBack) {
    // The sprite has a .meta GUID, so saving writes its key as a "guid:" reference rather than the
    // path used in the edited text.
    WriteAsset("Assets/Sprites/kare.png", asset_test::SolidPng(4, 4, 255, 0, 0, 255));
    WriteAsset("Assets/Sprites/kare.png.meta", "KST_META 1\nguid aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");
    WriteAsset("Assets/Anim/walk.kstanim", kWalk);
    WriteAsset("Assets/Anim/walk.kstanim.meta", kWalkMeta);
    Asset_Scan(&app);
    int32_t clip = AnimationClip_Load(&app, kWalkRef);
    ASSERT_NE(clip, 0);
    EXPECT_STREQ(AnimationClip_Path(&app, clip), "Assets/Anim/walk.kstanim");

    // Edited on disk: the refresh reads it into the same handle.
    WriteAsset("Assets/Anim/walk.kstanim",
               std::string(kWalk) + "curve \"\" \"SpriteRenderer\" \"sprite\" 0 sprite\n"
                                    "  key 0 \"Assets/Sprites/kare.png\"\nend_curve\nevent 0.5 \"Adim\" 0 0 0 \"\"\n");
    // The file's timestamp is moved so the refresh sees the edit.
    Touch(project.Full("Assets/Anim/walk.kstanim"), 5);
    Asset_Refresh(&app);
    const AnimationClip* c = AnimationClip_Get(&app, clip);
    ASSERT_EQ(c->curve_count, 2);
    EXPECT_EQ(c->event_count, 1);
    int32_t sprite = c->curves[1].keys[0].sprite;
    EXPECT_NE(sprite, 0);
    EXPECT_STREQ(Sprite_Path(&app, uint32_t(sprite)), "Assets/Sprites/kare.png");

    // Edited in code and saved back: the sprite goes out as its reference,
    // and the refresh does not read back what was just written.
    AnimationClip_SetKey(&app, clip, 0, 2, 20);
    ASSERT_EQ(AnimationClip_Save(&app, clip), 1);
    std::string saved = ReadAsset("Assets/Anim/walk.kstanim");
    EXPECT_NE(saved.find("key 0 \"guid:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("key 2 20 "), std::string::npos) << saved;
    int32_t revision = AnimationClip_Get(&app, clip)->revision;
    // Refreshing after the clip's own save does not reload it, so the revision is unchanged.
    Asset_Refresh(&app);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->revision, revision);
    // The saved text reads back into the same clip.
    int32_t copy = FromText(saved);
    EXPECT_EQ(Text(copy), Text(clip));
}

TEST_F(ClipAssetTest, InitTwiceKeepsTheSystem) {
    AnimationState* first = app.animation;
    int32_t clip = AnimationClip_Create(&app);
    // A second Init returns 1 and keeps the same state, so existing clips survive and the next
    // handle is clip + 1. With a null app, Init returns 0, and refresh and shutdown simply return.
    EXPECT_EQ(Animation_Init(&app), 1);
    EXPECT_EQ(app.animation, first);
    EXPECT_EQ(AnimationClip_Create(&app), clip + 1);
    EXPECT_EQ(Animation_Init(nullptr), 0);
    Animation_RefreshAssets(nullptr);
    Animation_Shutdown(nullptr);
}

}  // namespace
