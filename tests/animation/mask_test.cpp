// Avatar masks: the path queries, the "KST_MASK 1" text, loading, refresh and saving.

#include <gtest/gtest.h>

#include <string>

#include "animation/masks/avatar_mask.h"
#include "animation_fixture.h"
#include "tests/common/atomic_save.h"

namespace {

// MaskTest adds MaskText, which returns a mask's text as a string, empty when ToText gives null,
// and frees the library's buffer.
class MaskTest : public AnimationTest {
protected:
    std::string MaskText(int32_t mask) {
        char* text = AvatarMask_ToText(&app, mask);
        std::string s = text ? text : "";
        free(text);
        return s;
    }
};

// "none" and "" create no record (mask_count stays 0), so the first Create gets handle 1; created
// masks count as loaded and have no path.
TEST_F(MaskTest, FirstCreateIsHandleOneAndNoneCreatesNothing) {
    EXPECT_EQ(AvatarMask_Load(&app, "none"), 0);
    EXPECT_EQ(AvatarMask_Load(&app, ""), 0);
    EXPECT_EQ(app.animation->mask_count, 0);
    EXPECT_EQ(AvatarMask_Create(&app), 1);
    EXPECT_EQ(AvatarMask_Create(&app), 2);
    EXPECT_EQ(AvatarMask_Get(&app, 1)->loaded, 1);
    EXPECT_EQ(AvatarMask_Path(&app, 1), nullptr);
}

TEST_F(MaskTest, IsActiveMatchesWholePathsFirstEntryWins) {
    int32_t mask = AvatarMask_Create(&app);
    // "Tail" has no flag and "Wing" a non-number, and both read as inactive.
    ASSERT_EQ(AvatarMask_FromText(&app, mask,
                                  "KST_MASK 1\npath \"Arm\" 0\npath \"Leg\" 0\npath \"Leg\" 1\npath \"Head\" 1\n"
                                  "path \"Tail\"\npath \"Wing\" x\n"),
              1);
    // "Arm/Hand" stays active although "Arm" is inactive, so only whole paths match; "Leg" is
    // listed as 0 and then 1, and the first entry wins; unlisted paths and "" are active.
    const std::pair<const char*, int> cases[] = {
        {"Arm", 0}, {"Arm/Hand", 1}, {"Leg", 0}, {"Head", 1}, {"Body", 1}, {"", 1}, {"Tail", 0}, {"Wing", 0},
    };
    for (const auto& [path, active] : cases) EXPECT_EQ(AvatarMask_IsActive(&app, mask, path), active) << path;
    // A null path, handle 0 and a handle with no mask all report active.
    EXPECT_EQ(AvatarMask_IsActive(&app, mask, nullptr), 1);
    EXPECT_EQ(AvatarMask_IsActive(&app, 0, "Arm"), 1);
    EXPECT_EQ(AvatarMask_IsActive(&app, 9, "Arm"), 1);
}

// Setting an existing path changes its entry in place and a new path appends; a null path changes
// nothing, so only three calls raise the revision.
TEST_F(MaskTest, SetActiveChangesInPlaceOrAppends) {
    int32_t mask = AvatarMask_Create(&app);
    int32_t revision = AvatarMask_Get(&app, mask)->revision;
    AvatarMask_SetActive(&app, mask, "Arm", 0);
    AvatarMask_SetActive(&app, mask, "Arm", 5);
    AvatarMask_SetActive(&app, mask, "Leg", 0);
    AvatarMask_SetActive(&app, mask, nullptr, 0);
    const AvatarMask* m = AvatarMask_Get(&app, mask);
    EXPECT_EQ(m->revision, revision + 3);
    ASSERT_EQ(m->path_count, 2);
    // "Arm" was set to 0 and then to 5, which is stored as 1.
    EXPECT_EQ(m->paths[0].active, 1);
    EXPECT_EQ(m->paths[1].active, 0);
}

TEST_F(MaskTest, WriteThenReadGivesTheSameEntries) {
    int32_t mask = AvatarMask_Create(&app);
    AvatarMask_Get(&app, mask)->transforms_only = 1;
    // Paths with a quote and a backslash test escaping; "Kol" comes twice and the second call
    // updates the first entry; only paths starting with 'K' are active.
    for (const char* path : {"", "Kol", "Kol/\"El\"", "Ba\\s", "Kol"}) AvatarMask_SetActive(&app, mask, path, path[0] == 'K');
    std::string text = MaskText(mask);
    // 29 characters: "KST_MASK 1\n" (11) followed by "transforms_only 1\n" (18), so the flag comes
    // right after the magic.
    EXPECT_EQ(text.substr(0, 29), "KST_MASK 1\ntransforms_only 1\n");
    int32_t again = AvatarMask_Create(&app);
    ASSERT_EQ(AvatarMask_FromText(&app, again, text.c_str()), 1);
    const AvatarMask* a = AvatarMask_Get(&app, mask);
    const AvatarMask* b = AvatarMask_Get(&app, again);
    EXPECT_EQ(b->transforms_only, 1);
    ASSERT_EQ(b->path_count, a->path_count);
    for (int32_t i = 0; i < a->path_count; i++) {
        EXPECT_STREQ(a->paths[i].path, b->paths[i].path);
        EXPECT_EQ(a->paths[i].active, b->paths[i].active);
    }
    EXPECT_EQ(MaskText(again), text);
}

TEST_F(MaskTest, TextsThatAreNoMask) {
    // Any version and a leading comment line still read; another magic, an empty text and a
    // missing magic fail; an unterminated quote still reads.
    const std::pair<const char*, int> cases[] = {
        {"KST_MASK 1", 1},  {"# x\nKST_MASK 3\n", 1}, {"KST_ANIM 1\npath \"a\" 0\n", 0},
        {"", 0},            {"path \"a\" 0\n", 0},    {"KST_MASK 1\npath \"unterminated 0\n", 1},
    };
    for (const auto& [text, result] : cases) {
        int32_t mask = AvatarMask_Create(&app);
        // The stale "old" entry shows that a failed read leaves the mask empty and that loaded
        // follows the result.
        AvatarMask_SetActive(&app, mask, "old", 0);
        EXPECT_EQ(AvatarMask_FromText(&app, mask, text), result) << text;
        const AvatarMask* m = AvatarMask_Get(&app, mask);
        EXPECT_EQ(m->loaded, result);
        if (!result) {
            EXPECT_EQ(m->path_count, 0) << text;
        }
    }
    EXPECT_EQ(AvatarMask_FromText(&app, 1, nullptr), 0);
}

TEST_F(MaskTest, LoadRefreshAndSave) {
    asset_test::LogCapture log;
    // A missing file still gets handle 1 with loaded 0, and a second load returns the same handle
    // without a second message.
    int32_t mask = AvatarMask_Load(&app, "Assets/Masks/ust.kstmask");
    ASSERT_EQ(mask, 1);
    EXPECT_EQ(AvatarMask_Load(&app, "Assets/Masks/ust.kstmask"), mask);
    EXPECT_EQ(AvatarMask_Get(&app, mask)->loaded, 0);
    int messages = 0;
    for (const std::string& line : log.lines)
        messages += line.find("[KST_Animation] Maske okunamadi: Assets/Masks/ust.kstmask") != std::string::npos;
    EXPECT_EQ(messages, 1);
    WriteAsset("Assets/Masks/ust.kstmask", "KST_MASK 1\npath \"Kol\" 0\n");
    // Once the file exists, the refresh reads it into the same handle and loaded becomes 1.
    Animation_RefreshAssets(&app);
    EXPECT_EQ(AvatarMask_Get(&app, mask)->loaded, 1);
    EXPECT_EQ(AvatarMask_IsActive(&app, mask, "Kol"), 0);
    Test_ExpectAtomicSave(project.Full("Assets/Masks/ust.kstmask"), [&] { return AvatarMask_Save(&app, mask); });
    // A relative path leaving the project is refused, and a new mask without a path cannot Save.
    EXPECT_EQ(AvatarMask_SaveAs(&app, mask, "../disari.kstmask"), 0);
    EXPECT_EQ(AvatarMask_Save(&app, AvatarMask_Create(&app)), 0);
}

}  // namespace
