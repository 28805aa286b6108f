// Application services: names, addresses, pausing, frame pacing, and the
// splash screen's timeline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/application/application.h"
#include "core/platform/sdl_compat.h"
#include "core/quality/quality.h"
#include "core/settings/player_settings.h"
#include "player/splash/splash.h"

// A zero-initialised config leaves every name empty, so each getter returns its built-in fallback.
// Once fields are set, the getters return them, and a null App still gets the product fallback.
TEST(Application, NamesFallBackWhenEmpty) {
    KST_AppConfig config{};
    App app{};
    app.config = &config;
    EXPECT_STREQ(Application_ProductName(&app), "KST");
    EXPECT_STREQ(Application_CompanyName(&app), "DefaultCompany");
    EXPECT_STREQ(Application_Version(&app), "1.0");
    EXPECT_STREQ(Application_DataPath(&app), ".");
    config.product_name = "Quendra";
    config.data_path = "/games/quendra_Data";
    config.development_build = 1;
    EXPECT_STREQ(Application_ProductName(&app), "Quendra");
    EXPECT_STREQ(Application_DataPath(&app), "/games/quendra_Data");
    // development_build 1 makes IsDebugBuild report 1, while IsEditor stays 0.
    EXPECT_EQ(Application_IsDebugBuild(&app), 1);
    EXPECT_EQ(Application_IsEditor(&app), 0);
    EXPECT_STREQ(Application_ProductName(nullptr), "KST");

    // Quit only raises a flag that QuitRequested reads; ClearQuit lowers it again, so a quit
    // request can be withdrawn.
    Application_Quit(&app);
    EXPECT_EQ(Application_QuitRequested(&app), 1);
    Application_ClearQuit(&app);
    EXPECT_EQ(Application_QuitRequested(&app), 0);

    // Lower-case letters only, at most 7.
    const std::string language = Application_SystemLanguage();
    // The language comes from the system, so only its form is checked: at most 7 bytes, each one a
    // to z. An empty string passes too.
    EXPECT_LE(language.size(), 7u);
    for (char c : language) EXPECT_TRUE(c >= 'a' && c <= 'z') << language;
}

TEST(Application, OpenUrlAcceptsOnlyWebAndMailAddresses) {
    std::vector<std::string> handed;
    // Every address that passes the checks is handed to the hook, which records it in the vector
    // behind user and returns 1 for success.
    Application_SetOpenURLHook(
        [](void* user, const char* address) {
            static_cast<std::vector<std::string>*>(user)->push_back(address);
            return 1;
        },
        &handed);
    struct Case {
        const char* address;
        int result;
    } cases[] = {
        {"https://example.org/a b", 0},
        {"https://", 0},
        {"HTTPS://example.org", 1},
        {"ftp://example.org", 0},
        {"mailto:someone@example.org", 1},
        {"http://example.org/\x7f", 0},
        {"http://example.org/\tx", 0},
        {"https://example.org/\xc3\xa7", 1},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Application_OpenURL(c.address), c.result) << (c.address ? c.address : "null");
    // This address has a valid form but more than 2100 characters, and it is still refused.
    EXPECT_EQ(Application_OpenURL(("https://example.org/" + std::string(2100, 'a')).c_str()), 0);
    // Only the three accepted cases reach the hook.
    EXPECT_EQ(handed.size(), 3u);
    // Clearing the hook keeps later calls from writing into this test's vector after it is gone.
    Application_SetOpenURLHook(nullptr, nullptr);
}

TEST(Application, PausingWithoutAWorldKeepsTheFlag) {
    App app{};
    // No world is needed, and any non-zero value, such as 5, reads back as 1.
    Application_SetPaused(&app, 5);
    EXPECT_EQ(Application_IsPaused(&app), 1);
    Application_SetPaused(&app, 0);
    EXPECT_EQ(Application_IsPaused(&app), 0);
}

TEST(FramePacing, TargetRateHoldsFrameStartsApartUnlessVsyncIsOn) {
    KST_AppConfig config{};
    App app{};
    app.config = &config;
    QualitySettings settings;
    QualitySettings_Default(&settings, 0, 0.5f);
    // Level 0 of the built-in table has vsync 0, so frames are paced by the target rate alone.
    Quality_Init(&app, &settings, 0);  // "Very Low": vsync 0
    ASSERT_EQ(Quality_GetVSyncCount(&app), 0);

    // -1 means no target; setting 0 stores -1 as well, so zero turns pacing off.
    EXPECT_EQ(Application_TargetFrameRate(&app), -1);
    Application_SetTargetFrameRate(&app, 0);
    EXPECT_EQ(app.target_frame_rate, -1);
    Application_SetTargetFrameRate(&app, 60);
    EXPECT_EQ(Application_TargetFrameRate(&app), 60);

    uint64_t starts[4];
    for (uint64_t& start : starts) {
        Application_WaitForTargetFrame(&app);
        start = app.last_frame_start_ns;
    }
    // At 60 fps each wait holds frame starts at least 1e9 / 60 ns apart, which truncates to
    // 16,666,666 ns.
    for (int i = 1; i < 4; ++i) EXPECT_GE(starts[i] - starts[i - 1], 16666666u);

    // With vsync the display paces: no wait at all. Only printed, as timing
    // on a shared machine is not a test.
    Quality_SetVSyncCount(&app, 1);
    const uint64_t before = KST_MonotonicNS();
    for (int i = 0; i < 5; ++i) Application_WaitForTargetFrame(&app);
    printf("5 frames with vsync count 1 waited %.3f ms\n", (double)(KST_MonotonicNS() - before) / 1e6);
    // Releases the quality state set up by Quality_Init.
    Quality_Shutdown(&app);
}

TEST(SplashTimeline, LogosFadeInOrderAndTheEndFadesToBlack) {
    SplashSettings s;
    SplashSettings_Default(&s);
    // With no logos the whole splash lasts 2.5 s, and no logo is shown at any time within it.
    EXPECT_FLOAT_EQ(Splash_Duration(&s), 2.5f);
    float alpha = 1.0f;
    EXPECT_EQ(Splash_LogoAt(&s, 1.0f, &alpha), -1);
    EXPECT_EQ(alpha, 0.0f);

    s.logo_count = 2;
    s.logos[0].duration = 3.0f;
    s.logos[1].duration = 1.0f;  // shown for at least 2 s
    // The expected values fit a 0.5 s fade at both ends of each logo. Logo 0 fills 0 to 3 s and
    // logo 1 fills 3 to 5 s, and the splash ends at 5.5 s.
    EXPECT_FLOAT_EQ(Splash_Duration(&s), 5.5f);
    EXPECT_EQ(Splash_LogoAt(&s, 0.25f, &alpha), 0);
    // 0.25 s is halfway through logo 0's fade-in, so alpha is 0.25 / 0.5 = 0.5.
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    EXPECT_EQ(Splash_LogoAt(&s, 4.5f, &alpha), 1);
    EXPECT_FLOAT_EQ(alpha, 1.0f);
    EXPECT_EQ(Splash_LogoAt(&s, 4.9f, &alpha), 1);
    // 4.9 s is 0.1 s before logo 1 ends at 5 s: alpha 0.1 / 0.5 = 0.2.
    EXPECT_NEAR(alpha, 0.2f, 1e-5);
    // 5.2 s lies after the last logo, so it returns -1.
    EXPECT_EQ(Splash_LogoAt(&s, 5.2f, &alpha), -1);
}

TEST(SplashStart, NeedsTheShowFlagAndAGpuDevice) {
    SplashSettings s;
    SplashSettings_Default(&s);
    App app{};
    EXPECT_EQ(Splash_Start(&app, &s, nullptr), 0);  // not asked for
    s.show = 1;
    EXPECT_EQ(Splash_Start(&app, &s, nullptr), 0);  // no GPU device
    EXPECT_EQ(Splash_Start(&app, nullptr, nullptr), 0);
    EXPECT_EQ(Splash_IsPlaying(&app), 0);
    // Calling Stop on a splash that never started is allowed.
    Splash_Stop(&app);
}
