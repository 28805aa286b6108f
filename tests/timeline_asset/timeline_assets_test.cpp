// Loading by path, saving, refreshing and the signal files.
#include "assets/asset_database.h"
#include "tests/common/atomic_save.h"
#include "timeline_fixture.h"

class TimelineAssets : public TimelineTest {};

// The smallest text used here: the header and one empty audio track.
static const char kSmall[] = "KST_TIMELINE 1\ntrack \"Audio\" audio 0 0\nend_track\n";

TEST_F(TimelineAssets, OneHandleAndOneReadPerPath) {
    // A null path, an empty path and the bare name "none" all give handle 0.
    EXPECT_EQ(TimelineAsset_Load(&app, nullptr), 0);
    EXPECT_EQ(TimelineAsset_Load(&app, ""), 0);
    EXPECT_EQ(TimelineAsset_Load(&app, "none"), 0);
    WriteAsset("Assets/Cut/intro.kstimeline", kSmall);
    WriteAsset("Assets/Cut/intro.kstimeline.meta", "KST_META 1\nguid 7171000000000000000000000000aaaa\n");
    Asset_Scan(&app);
    int32_t a = TimelineAsset_Load(&app, "Assets/Cut/intro.kstimeline");
    ASSERT_NE(a, 0);
    EXPECT_EQ(Get(a)->loaded, 1);
    const uint32_t revision = Get(a)->revision;
    // The guid reference resolves through the .meta file to the same handle, and loading again
    // neither rereads the file nor bumps the revision.
    EXPECT_EQ(TimelineAsset_Load(&app, "guid:7171000000000000000000000000aaaa"), a);
    EXPECT_EQ(TimelineAsset_Load(&app, "Assets/Cut/intro.kstimeline"), a);
    EXPECT_EQ(Get(a)->revision, revision) << "read once";

    // A missing file under Assets still gets a handle, only unloaded, unlike "none" above.
    int32_t missing = TimelineAsset_Load(&app, "Assets/Cut/missing.kstimeline");
    ASSERT_NE(missing, 0);
    EXPECT_EQ(Get(missing)->loaded, 0);
    // A reference climbing out of the asset folder gives an empty timeline that is never read.
    int32_t outside = TimelineAsset_Load(&app, "Assets/../../../etc/hosts");
    ASSERT_NE(outside, 0);
    EXPECT_EQ(Get(outside)->loaded, 0);
    EXPECT_EQ(TimelineAsset_Path(&app, outside), nullptr);
}

TEST_F(TimelineAssets, SavingOverAnotherRecordsPathTakesIt) {
    WriteAsset("Assets/b.kstimeline", kSmall);
    int32_t b = TimelineAsset_Load(&app, "Assets/b.kstimeline");
    int32_t a = TimelineAsset_Create(&app);
    TimelineAsset_AddTrack(&app, a, TRACK_SIGNAL, "Mine");
    // Saving a onto b's path takes that path away from b. After that b cannot Save, and loading
    // the path finds a.
    ASSERT_EQ(TimelineAsset_SaveAs(&app, a, "Assets/b.kstimeline"), 1);
    EXPECT_EQ(TimelineAsset_Path(&app, b), nullptr);
    EXPECT_STREQ(TimelineAsset_Path(&app, a), "Assets/b.kstimeline");
    EXPECT_EQ(TimelineAsset_Load(&app, "Assets/b.kstimeline"), a);
    EXPECT_EQ(TimelineAsset_Save(&app, b), 0) << "no path left";
    EXPECT_EQ(TimelineAsset_SaveAs(&app, a, ""), 0);
    // An empty path is refused, and so is a path of more than 300 characters.
    EXPECT_EQ(TimelineAsset_SaveAs(&app, a, ("Assets/" + std::string(300, 'x')).c_str()), 0);

    const std::string path = project.Full("Assets/atomic.kstimeline");
    Test_ExpectAtomicSave(path, [&] { return TimelineAsset_SaveAs(&app, a, "Assets/atomic.kstimeline"); });
    ASSERT_EQ(SignalAsset_WriteFile(&app, "Assets/Go.signal"), 1);
    EXPECT_EQ(asset_test::ReadFile(project.Full("Assets/Go.signal")), "KST_SIGNAL 1\n");
}

TEST_F(TimelineAssets, RefreshReadsOnlyChangedFiles) {
    WriteAsset("Assets/live.kstimeline", kSmall);
    WriteAsset("Assets/still.kstimeline", kSmall);
    int32_t live = TimelineAsset_Load(&app, "Assets/live.kstimeline");
    int32_t still = TimelineAsset_Load(&app, "Assets/still.kstimeline");
    const uint32_t live_revision = Get(live)->revision, still_revision = Get(still)->revision;
    WriteAsset("Assets/live.kstimeline", "KST_TIMELINE 1\ntrack \"A\" audio 0 0\nend_track\ntrack \"B\" control 0 0\n");
    // After the rewrite and the Touch, Asset_Refresh rereads live (its revision goes up and it has
    // two tracks) and leaves still's revision unchanged.
    asset_test::Touch(project.Full("Assets/live.kstimeline"), 5);
    Asset_Refresh(&app);
    EXPECT_GT(Get(live)->revision, live_revision);
    EXPECT_EQ(Get(live)->track_count, 2);
    EXPECT_EQ(Get(still)->revision, still_revision);
}

TEST_F(TimelineAssets, SignalsAreNamedByTheirFiles) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"Assets/S/Fire.signal", "Fire"}, {"Assets/S/.hidden", ".hidden"}, {"Assets/S/a.b.c", "a.b"}};
    for (const Case& c : cases) EXPECT_STREQ(SignalAsset_Name(&app, SignalAsset_Load(&app, c.path)), c.name) << c.path;
    EXPECT_EQ(SignalAsset_Load(&app, "Assets/S/Fire.signal"), SignalAsset_Load(&app, "Assets/S/Fire.signal"));
    int32_t made = SignalAsset_Create(&app, nullptr);
    EXPECT_STREQ(SignalAsset_Name(&app, made), "Signal");
    EXPECT_EQ(SignalAsset_Path(&app, made), nullptr);
    // An unknown handle gives an empty name, not null.
    EXPECT_STREQ(SignalAsset_Name(&app, 999), "");
}
