// Navigation areas, agent types and "Navigation.txt".
#include <cmath>
#include <fstream>

#include "tests/common/atomic_save.h"
#include "nav_fixture.h"

// Every text these tests load begins with this header line.
static const char kHeader[] = "KST_NAVIGATION 1\n";

class NavSettings : public NavTest {
protected:
    // Loads the header followed by `lines`.
    int Load(const char* lines) {
        std::string text = kHeader;
        text.append(lines);
        return LoadText(text);
    }
    int LoadText(const std::string& text) {
        Write("ProjectSettings/Navigation.txt", text);
        // The file is written under ProjectSettings in the scratch folder and loaded by its full
        // path.
        return NavMesh_LoadSettings(&app, Full("ProjectSettings/Navigation.txt").c_str());
    }
    const NavAgentType* At(int i) { return NavMesh_GetAgentTypeAt(&app, i); }
};

TEST_F(NavSettings, HeaderOnlyGivesTheBuiltInAreasAndOneAgentType) {
    ASSERT_EQ(Load(""), 1);
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 0), "Open");
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 1), "Blocked");
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 2), "Jump");
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 0), 1);
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 1), 1);
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 2), 2);
    ASSERT_EQ(NavMesh_AgentTypeCount(&app), 1);
    EXPECT_EQ(At(0)->id, 0);
    EXPECT_STREQ(At(0)->name, "Standard");
    EXPECT_FLOAT_EQ(At(0)->radius, 0.5f);
    // A missing file leaves the defaults in force and says so.
    EXPECT_EQ(NavMesh_LoadSettings(&app, Full("ProjectSettings/Missing.txt").c_str()), 0);
    EXPECT_EQ(NavMesh_AgentTypeCount(&app), 1);
    // A null context is refused.
    EXPECT_EQ(NavMesh_LoadSettings(nullptr, "x"), 0);
}

TEST_F(NavSettings, AgentLinesWithoutTheDefaultTypeGetStandardFirst) {
    // Fields are id, radius, voxel size and quoted name, with an optional jump distance; the first
    // line ends in \r\n and is still read.
    ASSERT_EQ(Load("agent 3 0.4 0 \"Small\"\r\nagent 5 1 0.25 \"Big\" jump 2\n"), 1);
    ASSERT_EQ(NavMesh_AgentTypeCount(&app), 3);
    EXPECT_STREQ(At(0)->name, "Standard");
    EXPECT_EQ(At(0)->id, 0);
    EXPECT_STREQ(At(1)->name, "Small");
    EXPECT_EQ(At(2)->id, 5);
    EXPECT_FLOAT_EQ(At(2)->voxel_size, 0.25f);
    EXPECT_FLOAT_EQ(At(2)->jump_distance, 2);
    // Voxel size 0 is derived as radius / 3, so agent 3 gets 0.4 / 3.
    EXPECT_FLOAT_EQ(NavMesh_AgentVoxelSize(&app, 3), 0.4f / 3);
    EXPECT_FLOAT_EQ(NavMesh_AgentVoxelSize(&app, 5), 0.25f);
    // An unknown id falls back to the Standard type: 0.5 / 3.
    EXPECT_FLOAT_EQ(NavMesh_AgentVoxelSize(&app, 9), 0.5f / 3);
    EXPECT_EQ(NavMesh_GetAgentType(&app, 5), At(2));
}

TEST_F(NavSettings, AgentLineRules) {
    std::string text = kHeader;
    for (int i = 1; i <= 33; i++) text += "agent " + std::to_string(i) + " 1 0 \"T" + std::to_string(i) + "\"\n";
    ASSERT_EQ(LoadText(text), 1);
    // Ids 1..33 never include 0.
    EXPECT_EQ(NavMesh_AgentTypeCount(&app), 32) << "32 lines without id 0 insert nothing; the 33rd is ignored";
    EXPECT_EQ(At(0)->id, 1);
    EXPECT_EQ(At(31)->id, 32);

    text = kHeader;
    text.append("agent 0 0 0 \"Zero\"\nagent 4 -2 0 \"Negative\"\nagent 6 1 0 \"\"\n"
                "garbled line\nagent x 1 0 \"Bad\"\nagent 7 1\nagent 8 1 0 Unquoted\nagent 9 1 0 \"");
    text.append(200, 'n');
    text.append("\"\n");
    ASSERT_EQ(LoadText(text), 1);
    // Of the eight agent-like lines, three types remain.
    ASSERT_EQ(NavMesh_AgentTypeCount(&app), 3) << "empty and garbled lines are skipped one by one";
    EXPECT_FLOAT_EQ(At(0)->radius, 0.5f);
    EXPECT_FLOAT_EQ(At(1)->radius, 0.5f);
    // The third type comes from agent 9, whose 200-character name is cut to 63 characters.
    EXPECT_EQ(strlen(At(2)->name), 63u);
}

TEST_F(NavSettings, AreaLineRules) {
    ASSERT_EQ(Load("area 1 5 \"Wall\"\narea 0 0.5 \"Ground\"\narea 40 3 \"Far\"\narea 7 3\narea 8 2.5 \"Mud\"\n"),
              1);
    // Lines for built-in areas 0 and 1 are ignored, and area 40 lies out of range.
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 1), "Blocked");
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 1), 1);
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 0), "Open");
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 0), 1);
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 7), 3);
    // A line with no name still sets area 7's cost.
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 7), "");
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 8), "Mud");
    EXPECT_EQ(NavMesh_GetAreaFromName(&app, "Mud"), 8);
    EXPECT_EQ(NavMesh_GetAreaFromName(&app, "Jump"), 2);
    // An empty name finds no area, even though area 7 has an empty name.
    EXPECT_EQ(NavMesh_GetAreaFromName(&app, ""), -1);
    // Area ids stop below 32.
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 32), "");

    NavMesh_SetAreaName(&app, 2, "Renamed");
    NavMesh_SetAreaCost(&app, 1, 9);
    NavMesh_SetAreaCost(&app, 9, NAN);
    // The built-in areas keep their names and costs, and a NaN cost is refused, leaving area 9 at
    // the cost of 1 that unset areas have.
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 2), "Jump");
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 1), 1);
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 9), 1);
}

TEST_F(NavSettings, SavingTheDefaultsWritesHeaderAgentAndThreeAreas) {
    NavMesh_ResetSettings(&app);
    const std::string path = Full("Saved.txt");
    Test_ExpectAtomicSave(path, [&] { return NavMesh_SaveSettings(&app, path.c_str()); });
    // One agent line and the three built-in area lines follow the header.
    EXPECT_EQ(Test_ReadText(path),
              "KST_NAVIGATION 1\nagent 0 0.5 0 \"Standard\"\narea 0 1 \"Open\"\narea 1 1 \"Blocked\"\narea 2 2 \"Jump\"\n");
    // The game ships exactly the defaults.
    EXPECT_EQ(Test_ReadText(std::filesystem::path(KST_TEST_SOURCE_DIR) / "game/data/ProjectSettings/Navigation.txt"),
              Test_ReadText(path));
}

TEST_F(NavSettings, SavedSettingsReadBack) {
    NavMesh_AddAgentType(&app, "Wide", 2);
    NavAgentType jumper = *At(1);
    jumper.jump_distance = 3;
    jumper.voxel_size = 0.2f;
    ASSERT_EQ(NavMesh_SetAgentType(&app, &jumper), 1);
    NavMesh_SetAreaName(&app, 12, "Water");
    NavMesh_SetAreaCost(&app, 12, 4);
    // Area 13 has no name, but its cost still survives the round trip.
    NavMesh_SetAreaCost(&app, 13, 2);
    const std::string path = Full("RoundTrip.txt");
    ASSERT_EQ(NavMesh_SaveSettings(&app, path.c_str()), 1);
    NavMesh_ResetSettings(&app);
    ASSERT_EQ(NavMesh_LoadSettings(&app, path.c_str()), 1);
    ASSERT_EQ(NavMesh_AgentTypeCount(&app), 2);
    EXPECT_STREQ(At(1)->name, "Wide");
    EXPECT_FLOAT_EQ(At(1)->jump_distance, 3);
    EXPECT_FLOAT_EQ(At(1)->voxel_size, 0.2f);
    EXPECT_STREQ(NavMesh_GetAreaName(&app, 12), "Water");
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 12), 4);
    EXPECT_FLOAT_EQ(NavMesh_GetAreaCost(&app, 13), 2);
}

TEST_F(NavSettings, AgentTypesAreAddedReplacedAndRemoved) {
    NavMesh_ResetSettings(&app);
    // A null name becomes "Agent", with radius 0.5.
    EXPECT_EQ(NavMesh_AddAgentType(&app, nullptr, 0), 1);
    EXPECT_STREQ(At(1)->name, "Agent");
    EXPECT_FLOAT_EQ(At(1)->radius, 0.5f);
    EXPECT_EQ(NavMesh_RemoveAgentType(&app, 1), 1);
    EXPECT_EQ(NavMesh_AddAgentType(&app, "Again", 1), 1);
    // The Standard type cannot be removed.
    EXPECT_EQ(NavMesh_RemoveAgentType(&app, 0), 0);
    NavAgentType missing{};
    missing.id = 44;
    // Types are matched by id, so an unknown id changes nothing.
    EXPECT_EQ(NavMesh_SetAgentType(&app, &missing), 0);
    NavAgentType flat = *At(1);
    flat.radius = -1;
    flat.voxel_size = -1;
    ASSERT_EQ(NavMesh_SetAgentType(&app, &flat), 1);
    // A negative radius is raised to 0.01, and a negative voxel size becomes 0, the derived
    // setting.
    EXPECT_FLOAT_EQ(At(1)->radius, 0.01f);
    EXPECT_FLOAT_EQ(At(1)->voxel_size, 0);
    while (NavMesh_AgentTypeCount(&app) < 32) NavMesh_AddAgentType(&app, "More", 1);
    // At 32 types, adding another returns -1.
    EXPECT_EQ(NavMesh_AddAgentType(&app, "One too many", 1), -1);
}

TEST(NavAreas, PassabilityAndColours) {
    // Area 1 (Blocked) is refused even when every mask bit is set.
    EXPECT_EQ(NavAreaPassable(0xFFFFFFFFu, 1), 0);
    // Mask 4 has bit 2 set, so area 2 passes.
    EXPECT_EQ(NavAreaPassable(4, 2), 1);
    EXPECT_EQ(NavAreaPassable(0xFFFFFFFFu, 32), 0);
    // Areas 32 and -1 lie outside the mask, so both are refused.
    EXPECT_EQ(NavAreaPassable(0xFFFFFFFFu, -1), 0);
    // Mask 1 has only bit 0 set, so area 3 is refused.
    EXPECT_EQ(NavAreaPassable(1, 3), 0);
    NavColor blocked = NavMesh_AreaColor(1), outside = NavMesh_AreaColor(32);
    EXPECT_FLOAT_EQ(blocked.r, 0.8f);
    EXPECT_FLOAT_EQ(outside.g, 1);
    KST_NavMeshBuildSettings s;
    KST_NavMeshBuildSettings_Default(&s);
    EXPECT_EQ(s.tile_size, 256);
    EXPECT_FLOAT_EQ(s.voxel_size, 1.0f / 6);
    EXPECT_FLOAT_EQ(s.outline_tolerance, 1.3f);
}
