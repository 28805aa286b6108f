// Tags, layers and entity lists.

#include <cstdio>
#include <fstream>

#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"
#include "world_fixture.h"

using ::testing::HasSubstr;

// Defaults: seven tags with "Player" at 5, "UI" at layer 5, and layer 3 unnamed. Renaming layer 0
// is refused while layer 8 is accepted. The mask takes bit 0 for Default and bit 5 for UI, giving
// 1 + 32 = 33, with unknown and empty names adding nothing. An out-of-range tag id reads back as
// "Untagged".
TEST_F(WorldTest, TagAndLayerDefaults) {
    EXPECT_EQ(Tags_Find(&app, "Player"), 5);
    EXPECT_EQ(Tag_Count(&app), 7);
    EXPECT_EQ(Layer_NameToLayer(&app, "UI"), 5);
    EXPECT_STREQ(Layer_LayerToName(&app, 3), "");
    EXPECT_EQ(Layer_SetName(&app, 0, "Ground"), 0);
    EXPECT_EQ(Layer_SetName(&app, 8, "Ground"), 1);
    const char* names[] = {"Default", "UI", "Nope", ""};
    EXPECT_EQ(Layer_GetMask(&app, names, 4), 33u);
    EXPECT_EQ(Tag_Remove(&app, "Player"), 0);
    EXPECT_EQ(Tag_Add(&app, "bad\"quote"), 0);
    EXPECT_EQ(Tags_Intern(&app, ""), 0);
    EXPECT_STREQ(Tags_Name(&app, 9999), "Untagged");
}

// Removing a tag definition leaves it on entities already holding it, but Entity_SetTag refuses it
// afterwards and logs to stderr. Entity_SetTagAny skips that check and gives an index at or past
// the seven defaults.
TEST_F(WorldTest, UndefinedTagsAreRefusedWithTheMessage) {
    Entity e = Entity_Create(&app);
    ASSERT_EQ(Tag_Add(&app, "Enemy"), 1);
    EXPECT_EQ(Entity_SetTag(&app, e, "Enemy"), 1);
    EXPECT_EQ(Tag_Remove(&app, "Enemy"), 1);
    Entity other = Entity_Create(&app);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Entity_SetTag(&app, other, "Enemy"), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("[KST_Tags] Tag: Enemy tanimli degil (ProjectSettings/TagManager.txt)"));
    EXPECT_STREQ(Entity_GetTag(&app, e), "Enemy");
    EXPECT_TRUE(Entity_CompareTag(&app, other, ""));
    EXPECT_GE(Entity_SetTagAny(&app, other, "Loose"), 7);
    EXPECT_STREQ(Entity_GetTag(&app, other), "Loose");
}

// The inactive entity is skipped. With room for one result, the call still returns the full match
// count of 2 while writing only b.
TEST_F(WorldTest, FindWithTagSkipsInactiveEntities) {
    Entity a = Entity_Create(&app), b = Entity_Create(&app), c = Entity_Create(&app);
    for (Entity e : {a, b, c}) Entity_SetTag(&app, e, "Player");
    Entity_SetActive(&app, a, 0);
    Entity found[4];
    EXPECT_EQ(Entity_FindAllWithTag(&app, "Player", found, 1), 2);
    EXPECT_EQ(found[0], b);
    EXPECT_EQ(Entity_FindWithTag(&app, "Player"), b);
    EXPECT_EQ(Entity_FindAllWithTag(&app, "NeverSeen", found, 4), 0);
}

// The file mixes CRLF and LF endings, a layer number past the usual range and a line that is not a
// record, yet loading succeeds. After save and reload, the count of 8 is the seven defaults plus
// Enemy. A wrong header or a missing file makes the load return 0 and define nothing.
TEST_F(WorldTest, TagManagerFileRoundTrip) {
    std::string path = std::string(KST_TEST_BINARY_DIR) + "/world_tagmanager_test.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "KST_TAGMANAGER 1\r\ntag \"Enemy\"\r\nlayer 0 \"Ground\"\r\nlayer 9 \"Water2\"\nlayer 40 \"Far\"\nnoise\n";
    }
    ASSERT_EQ(TagManager_Load(&app, path.c_str()), 1);
    EXPECT_TRUE(Tag_IsDefined(&app, "Enemy"));
    EXPECT_STREQ(Layer_LayerToName(&app, 0), "Ground");
    EXPECT_EQ(Layer_IsBuiltin(&app, 0), 0);
    EXPECT_STREQ(Layer_LayerToName(&app, 9), "Water2");
    ASSERT_EQ(TagManager_Save(&app, path.c_str()), 1);
    TagManager_Shutdown(&app);
    ASSERT_EQ(TagManager_Load(&app, path.c_str()), 1);
    EXPECT_TRUE(Tag_IsDefined(&app, "Enemy"));
    EXPECT_STREQ(Layer_LayerToName(&app, 0), "Ground");
    EXPECT_STREQ(Layer_LayerToName(&app, 5), "UI");
    EXPECT_EQ(Tag_Count(&app), 8);
    {
        std::ofstream out(path, std::ios::binary);
        out << "SOMETHING_ELSE 1\ntag \"Other\"\n";
    }
    EXPECT_EQ(TagManager_Load(&app, path.c_str()), 0);
    EXPECT_FALSE(Tag_IsDefined(&app, "Other"));
    EXPECT_EQ(TagManager_Load(&app, (path + ".missing").c_str()), 0);
    std::remove(path.c_str());
}

// The shared helper checks that a save replaces the file whole and that a failed save leaves the
// old file in place.
TEST_F(WorldTest, TagManagerSaveReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    const std::filesystem::path dir = Test_ScratchDir("kst_tagmanager_");
    Tag_Add(&app, "Enemy");
    const std::filesystem::path path = dir / "TagManager.txt";
    Test_ExpectAtomicSave(path, [&] { return TagManager_Save(&app, path.c_str()); });
    std::filesystem::remove_all(dir);
}

// A freed handle is handed out again by the next create. An empty list reads back as null with
// length 0, and SetAt past the end returns 0.
TEST_F(WorldTest, EntityListStore) {
    int32_t first = EntityList_Create(&app, nullptr, 0);
    EntityList_Free(&app, first);
    EXPECT_EQ(EntityList_Create(&app, nullptr, 0), first);
    int32_t length = -1;
    EXPECT_EQ(EntityList_Get(&app, first, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(EntityList_SetAt(&app, first, 0, 5), 0);

    Entity three[3] = {1ull << 32, 2ull << 32, 3ull << 32};
    int32_t list = EntityList_Create(&app, three, 3);
    // The clone is a separate copy: writing index 2 of the copy leaves the original's entry
    // unchanged.
    int32_t copy = EntityList_Clone(&app, list);
    EXPECT_EQ(EntityList_SetAt(&app, copy, 2, 9), 1);
    const Entity* items = EntityList_Get(&app, list, &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(items[2], three[2]);
    EXPECT_EQ(EntityList_Get(&app, copy, &length)[2], 9u);

    EntityList_Free(&app, list);
    int32_t version = EntityLists_Version(&app);
    // Setting a freed handle fails, yet the version counter still increases. Cloning a freed or 0
    // handle returns 0, and an unknown id reads back as null even with no length pointer.
    EXPECT_EQ(EntityList_Set(&app, list, three, 3), 0);
    EXPECT_GT(EntityLists_Version(&app), version);
    EXPECT_EQ(EntityList_Clone(&app, list), 0);
    EXPECT_EQ(EntityList_Clone(&app, 0), 0);
    EXPECT_EQ(EntityList_Get(&app, 999, nullptr), nullptr);
}
