// The profile table: loading by reference, profiles made in code, saving.
#include <cstring>

#include "core/log/log.h"
#include "tests/common/atomic_save.h"
#include "tests/post_processing/post_fixture.h"

namespace {

// Routes log messages into `text` for as long as the object lives. The destructor clears the
// handler instead of restoring an earlier one. So once an inner capture such as `again` exists,
// messages go to it alone, and after it ends they go nowhere.
struct LogCapture {
    std::string text;
    // Each message gets its own trailing newline, so one string can be searched across several
    // messages.
    static int Handler(void* user, int, const char* message) {
        static_cast<LogCapture*>(user)->text += std::string(message) + "\n";
        return 1;
    }
    LogCapture() { KST_SetLogHandler(Handler, this); }
    ~LogCapture() { KST_SetLogHandler(nullptr, nullptr); }
};

using ProfileTable = PostTest;

// A reference loads once, and later loads hand back the same id. Empty, "none" and null references
// and a null App all give 0, the id that means no profile.
TEST_F(ProfileTable, LoadReadsOnceAndKeepsUnreadProfiles) {
    int id = VolumeProfile_Load(&app, "Assets/Profiles/bloom_aces_vignette.volume");
    ASSERT_GT(id, 0);
    const VolumeProfile* p = VolumeProfile_Get(&app, id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->loaded, 1);
    EXPECT_EQ(p->stack.tonemapping.mode, TONEMAP_ACES);
    EXPECT_EQ(p->stack.bloom.intensity, 1.5f);
    EXPECT_STREQ(VolumeProfile_Path(&app, id), "Assets/Profiles/bloom_aces_vignette.volume");
    EXPECT_EQ(VolumeProfile_Load(&app, "Assets/Profiles/bloom_aces_vignette.volume"), id);
    for (const char* none : {"", "none", (const char*)nullptr}) EXPECT_EQ(VolumeProfile_Load(&app, none), 0);
    EXPECT_EQ(VolumeProfile_Load(nullptr, "Assets/Profiles/bloom_aces_vignette.volume"), 0);

    Write("Assets/Profiles/wrong.volume", "KST_VOLUME 1\neffect Bloom 1\n");
    struct Case {
        const char* reference;
    } unread[] = {{"Assets/Profiles/missing.volume"}, {"Assets/Profiles/wrong.volume"}, {"Assets/../../secret.volume"},
                     {"Assets/a\nb.volume"}};
    // Every unreadable reference still gets a new row with an id above the good one: a missing
    // file, a wrong header line, a path leaving the root, and one with a control byte. The row
    // stays unloaded and keeps default values.
    for (const Case& c : unread) {
        LogCapture log;
        int bad = VolumeProfile_Load(&app, c.reference);
        ASSERT_GT(bad, id) << c.reference;
        EXPECT_NE(log.text.find("[KST_PostProcess] Volume Profile okunamadi: "), std::string::npos) << log.text;
        // The raw newline inside "a\nb" must not reach the log as it is.
        EXPECT_EQ(log.text.find("a\nb"), std::string::npos) << "a control byte reached the log";
        const VolumeProfile* row = VolumeProfile_Get(&app, bad);
        EXPECT_EQ(row->loaded, 0);
        VolumeStack defaults = DefaultStack();
        // memcmp compares every byte, so the row must equal a freshly defaulted stack exactly.
        EXPECT_EQ(memcmp(&row->stack, &defaults, sizeof(VolumeStack)), 0);
        // Later loads return the row without trying the file again.
        LogCapture again;
        EXPECT_EQ(VolumeProfile_Load(&app, c.reference), bad);
        // The second attempt must log nothing under the post tag, which shows the file was not
        // tried again.
        EXPECT_EQ(again.text.find("[KST_PostProcess]"), std::string::npos);
    }
    // Ids start at 1; 0 and an id never handed out give null.
    EXPECT_EQ(VolumeProfile_Get(&app, 0), nullptr);
    EXPECT_EQ(VolumeProfile_Get(&app, 99), nullptr);
}

TEST_F(ProfileTable, GuidReferencesShareTheRowOfTheirPath) {
    Write("Assets/Profiles/half_bloom.volume.meta", "KST_META 1\nguid 11111111111111111111111111111111\n");
    // The scan reads the new .meta file so the guid maps to the path. The guid reference then
    // resolves to the path's row instead of making a second one.
    Asset_Scan(&app);
    int by_path = VolumeProfile_Load(&app, "Assets/Profiles/half_bloom.volume");
    EXPECT_EQ(VolumeProfile_Load(&app, "guid:11111111111111111111111111111111"), by_path);
}

TEST_F(ProfileTable, ManyProfilesKeepTheirIds) {
    int first = VolumeProfile_Create(&app);
    EXPECT_EQ(first, 1);
    // In a fresh fixture, ids run 1, 2, 3 and on without gaps, here up to 41.
    for (int i = 0; i < 40; i++) EXPECT_EQ(VolumeProfile_Create(&app), first + 1 + i);
    // A profile made in code counts as loaded but has no path, so Save has nowhere to write.
    EXPECT_EQ(VolumeProfile_Get(&app, first)->loaded, 1);
    EXPECT_EQ(VolumeProfile_Path(&app, first), nullptr);
    EXPECT_EQ(VolumeProfile_Save(&app, first), 0);  // no reference yet
}

TEST_F(ProfileTable, SaveWritesAtomicallyAndAdoptsThePath) {
    int id = VolumeProfile_Create(&app);
    VolumeProfile* p = VolumeProfile_Get(&app, id);
    // Header values are present, active and the override mask. Bit 2 is the intensity, the only
    // parameter written with a star below.
    p->stack.vignette.header = {1, 1, 1u << 2};
    p->stack.vignette.intensity = 0.25f;
    Test_ExpectAtomicSave(root / "Assets/Profiles/saved.volume",
                          [&] { return VolumeProfile_SaveAs(&app, id, "Assets/Profiles/saved.volume"); });
    EXPECT_STREQ(VolumeProfile_Path(&app, id), "Assets/Profiles/saved.volume");
    // Every Vignette parameter is written, not just the overridden one. The smoothness default
    // prints as 0.200000003, enough digits for the float to read back unchanged.
    EXPECT_EQ(Read("Assets/Profiles/saved.volume"),
              "KST_VOLUME_PROFILE 1\neffect Vignette 1\nVignette.color 0 0 0 1\nVignette.center 0.5 0.5\n"
              "Vignette.intensity 0.25 *\nVignette.smoothness 0.200000003\nVignette.rounded 0\n");
    // Loading the saved path finds the same row.
    EXPECT_EQ(VolumeProfile_Load(&app, "Assets/Profiles/saved.volume"), id);

    // Failed saves change nothing.
    EXPECT_EQ(VolumeProfile_SaveAs(&app, id, "Assets/NoFolder/x.volume"), 0);
    // An empty path, a 300-character path and an unknown profile id are all refused, and the
    // adopted path stays as it was.
    EXPECT_EQ(VolumeProfile_SaveAs(&app, id, ""), 0);
    EXPECT_EQ(VolumeProfile_SaveAs(&app, id, std::string(300, 'a').c_str()), 0);
    EXPECT_EQ(VolumeProfile_SaveAs(&app, 77, "Assets/Profiles/other.volume"), 0);
    EXPECT_STREQ(VolumeProfile_Path(&app, id), "Assets/Profiles/saved.volume");
    p = VolumeProfile_Get(&app, id);
    p->stack.vignette.intensity = 0.5f;
    // Save without a path argument writes to the path that SaveAs adopted.
    EXPECT_EQ(VolumeProfile_Save(&app, id), 1);
    VolumeStack back;
    ASSERT_EQ(VolumeProfile_FromText(&app, &back, Read("Assets/Profiles/saved.volume").c_str()), 1);
    EXPECT_EQ(back.vignette.intensity, 0.5f);
}

}  // namespace
