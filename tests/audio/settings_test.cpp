// "Audio.txt" and the group table.

#include <clocale>

#include "tests/audio/audio_fixture.h"
#include "tests/common/atomic_save.h"
#include "tests/common/failing_new.h"
#include "tests/json/decimal_comma_locale.h"

using SettingsTest = AudioTest;

TEST_F(SettingsTest, ReaderCases) {
    struct Case {
        const char* text;
        const char* groups;  // "id parent name volume mute solo;" in table order
        float global;
    } cases[] = {
        {"global_volume 2\n", "1 0 Master 0 0 0;", 1},
        {"# KST Audio Settings\r\ngroup 5 4 0 0 0 Music\r\ngroup 4 1 -3 0 0 Bus\r\n",
         "1 0 Master 0 0 0;4 1 Bus -3 0 0;5 4 Music 0 0 0;", 1},
        {"group 7 9 0 0 0 Lost\n", "1 0 Master 0 0 0;7 1 Lost 0 0 0;", 1},
        {"group 3 1 -100 1 0\n", "1 0 Master 0 0 0;3 1 Group -80 1 0;", 1},
        {"group 1 9 -12 0 1 Whatever\n", "1 0 Master -12 0 1;", 1},
        {"global_volume nan\ngroup 2 1 nan 0 0 A b c\n", "1 0 Master 0 0 0;2 1 A b c -80 0 0;", 0},
        {"group 0 1 0 0 0 Zero\ngroup 2 1 0 0\ngroup 2 1 0 0 0 First\ngroup 2 1 0 0 0 Second\n",
         "1 0 Master 0 0 0;2 1 First 0 0 0;", 1},
        {"global_volume 0.25\nglobal_volume 0.5\nrolloff_scale -3\ndoppler_factor 2.5\nbogus 1\n",
         "1 0 Master 0 0 0;", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText("Audio.txt", c.text);
        ASSERT_EQ(Audio_LoadSettings(&app, (root / "Audio.txt").c_str()), 1);
        std::string groups;
        for (int i = 0; i < Audio_GroupCount(&app); i++) {
            const AudioGroup* g = Audio_GroupAt(&app, i);
            char line[96];
            snprintf(line, sizeof line, "%u %u %s %g %d %d;", g->id, g->parent, g->name, g->volume, g->mute, g->solo);
            groups += line;
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(Audio_GetGlobalVolume(&app), c.global);
        // The global and master volumes report the same value.
        EXPECT_EQ(Audio_GetMasterVolume(&app), c.global);
    }
    // These still hold the last case's values: rolloff 0 and Doppler 2.5.
    EXPECT_EQ(Audio_GetRolloffScale(&app), 0.0f);
    EXPECT_EQ(Audio_GetDopplerFactor(&app), 2.5f);
    EXPECT_EQ(Audio_LoadSettings(&app, (root / "none.txt").c_str()), 0);
    // After a missing file returns 0, the volume and rolloff read 1 and 1, not the 0.5 and 0 left
    // by the last case.
    EXPECT_EQ(Audio_GetGlobalVolume(&app), 1.0f) << "defaults stay";
    EXPECT_EQ(Audio_GetRolloffScale(&app), 1.0f);
}

// More group lines than the table takes, read with no allocation that could
// fail: the first ones fill the table and the rest are dropped.
TEST_F(SettingsTest, ReaderTakesAFullTableWithoutAllocating) {
    std::string text;
    // Seventy lines give ids 2 to 71.
    for (int id = 2; id < 2 + 70; id++) text += "group " + std::to_string(id) + " 1 0 0 0 G" + std::to_string(id) + "\n";
    WriteText("Audio.txt", text);
    const std::string path = (root / "Audio.txt").string();
    Test_FailNew(0);
    int read = -1;
    try {
        read = Audio_LoadSettings(&app, path.c_str());
    } catch (...) {
        ADD_FAILURE() << "an exception left the reader";
    }
    Test_FailNew(-1);
    EXPECT_EQ(read, 1);
    ASSERT_EQ(Audio_GroupCount(&app), AUDIO_MAX_GROUPS);
    // The Master plus ids 2 to 64 fill the table, so G64 sits in the last slot and ids 65 to 71
    // are dropped.
    EXPECT_STREQ(Audio_GroupAt(&app, AUDIO_MAX_GROUPS - 1)->name, "G64");
}

TEST_F(SettingsTest, SaveReadsBackUnderAnyLocaleAndSavesAtomically) {
    uint32_t bus = Audio_AddGroup(&app, "Bus with blanks", 1);
    uint32_t music = Audio_AddGroup(&app, "Music", bus);
    uint32_t evil = Audio_AddGroup(&app, "Evil\ngroup 99 1 0 0 0 Injected", music);
    Audio_SetGroupVolume(&app, music, -12.345678f);
    Audio_SetGroupMute(&app, bus, 1);
    Audio_SetGroupSolo(&app, evil, 1);
    Audio_SetGlobalVolume(&app, 0.75f);
    Audio_SetDopplerFactor(&app, 1.5f);
    // A name is cut at its first line break, so the injected text never becomes a line of its own.
    EXPECT_STREQ(Audio_GetGroup(&app, evil)->name, "Evil");
    EXPECT_EQ(Audio_RenameGroup(&app, bus, "Bus\r\nglobal_volume 0"), 1);
    EXPECT_STREQ(Audio_GetGroup(&app, bus)->name, "Bus");
    // Make them move so the parent comes after its child in the table.
    Audio_SetGroupParent(&app, bus, music);  // refused: a cycle
    EXPECT_EQ(Audio_GetGroup(&app, bus)->parent, 1u);

    const char* previous = setlocale(LC_NUMERIC, nullptr);
    const std::string saved_locale = previous ? previous : "C";
    // When a decimal-comma locale is available, the save must still write a dot.
    const bool comma = UseDecimalCommaLocale();
    if (comma) {
        ASSERT_EQ(localeconv()->decimal_point[0], ',');
    }
    std::string path = (root / "Audio.txt").string();
    Test_ExpectAtomicSave(root / "Audio.txt", [&] { return Audio_SaveSettings(&app, path.c_str()); });
    std::string text = Test_ReadText(root / "Audio.txt");
    EXPECT_EQ(text.rfind("# KST Audio Settings\nglobal_volume 0.75\n", 0), 0u) << text;
    // %g-style output keeps six significant digits: −12.345678 is written as −12.3457.
    EXPECT_NE(text.find("group 3 2 -12.3457 0 0 Music\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Injected"), std::string::npos);

    ASSERT_EQ(Audio_LoadSettings(&app, path.c_str()), 1);
    // The locale is restored only after the load, so the load is also run under the comma locale.
    setlocale(LC_NUMERIC, saved_locale.c_str());
    EXPECT_EQ(Audio_GetGlobalVolume(&app), 0.75f);
    EXPECT_EQ(Audio_GetDopplerFactor(&app), 1.5f);
    // The table holds the Master, Bus, Music and Evil.
    ASSERT_EQ(Audio_GroupCount(&app), 4);
    EXPECT_STREQ(Audio_GetGroup(&app, bus)->name, "Bus");
    EXPECT_EQ(Audio_GetGroup(&app, bus)->mute, 1);
    EXPECT_EQ(Audio_GetGroup(&app, music)->parent, bus);
    EXPECT_FLOAT_EQ(Audio_GetGroupVolume(&app, music), -12.3457f);
    EXPECT_EQ(Audio_GetGroup(&app, evil)->solo, 1);
    // The load rebuilds any_solo from Evil's solo flag.
    EXPECT_EQ(State()->any_solo, 1);
    EXPECT_EQ(Audio_SaveSettings(&app, nullptr), 0);
}

TEST_F(SettingsTest, GroupEditing) {
    uint32_t a = Audio_AddGroup(&app, "A", 1);
    uint32_t b = Audio_AddGroup(&app, nullptr, a);
    uint32_t c = Audio_AddGroup(&app, "0123456789012345678901234567890123456789", b);
    EXPECT_STREQ(Audio_GetGroup(&app, b)->name, "Group");
    // A 40-character name is cut to 31 characters.
    EXPECT_EQ(strlen(Audio_GetGroup(&app, c)->name), 31u);
    // A parent of 0 or an unknown id makes the add return 0.
    EXPECT_EQ(Audio_AddGroup(&app, "X", 0), 0u);
    EXPECT_EQ(Audio_AddGroup(&app, "X", 77), 0u);
    EXPECT_EQ(Audio_SetGroupParent(&app, a, c), 0) << "under its own descendant";
    // The Master cannot be moved, renamed or removed, and an empty name is refused.
    EXPECT_EQ(Audio_SetGroupParent(&app, 1, a), 0);
    EXPECT_EQ(Audio_RenameGroup(&app, 1, "Main"), 0);
    EXPECT_EQ(Audio_RenameGroup(&app, a, ""), 0);
    EXPECT_EQ(Audio_RemoveGroup(&app, 1), 0);
    EXPECT_EQ(Audio_RemoveGroup(&app, b), 1);
    EXPECT_EQ(Audio_GetGroup(&app, c)->parent, a) << "children move up to the removed group's parent";
    EXPECT_EQ(Audio_FindGroup(&app, "A"), a);
    EXPECT_EQ(Audio_FindGroup(&app, "B"), 0u);
    Audio_SetGroupVolume(&app, a, 40);
    // Group volume is held between −80 and 20 dB: 40 reads as 20 and NaN reads as −80.
    EXPECT_EQ(Audio_GetGroupVolume(&app, a), 20.0f);
    Audio_SetGroupVolume(&app, a, NAN);
    EXPECT_EQ(Audio_GetGroupVolume(&app, a), -80.0f);
    Audio_SetGlobalVolume(&app, NAN);
    EXPECT_EQ(Audio_GetGlobalVolume(&app), 0.0f);
    Audio_SetRolloffScale(&app, NAN);
    EXPECT_EQ(Audio_GetRolloffScale(&app), 0.0f);
    while (Audio_GroupCount(&app) < AUDIO_MAX_GROUPS) ASSERT_NE(Audio_AddGroup(&app, "G", 1), 0u);
    EXPECT_EQ(Audio_AddGroup(&app, "G", 1), 0u);
    const AudioGroup* last = Audio_GroupAt(&app, AUDIO_MAX_GROUPS - 1);
    uint32_t last_id = last->id;
    Audio_RemoveGroup(&app, a);
    // Ids are not reused: after a removal, the next group takes the largest id plus 1.
    EXPECT_EQ(Audio_AddGroup(&app, "Fresh", 1), last_id + 1);
    // An index past the table returns nullptr.
    EXPECT_EQ(Audio_GroupAt(&app, AUDIO_MAX_GROUPS), nullptr);
}
