// Settings, the choice of the API base, the command-line options, the token
// file's name and content.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "tests/online/online_fixture.h"

// environ is passed to posix_spawn so the probe gets the test's environment.
extern char** environ;

TEST_F(OnlineTest, GameNamesAndBases) {
    struct Case {
        const char* game;
        const char* base;
        int local;
        int ok;
        const char* chosen;
    } cases[] = {
        {"Quendra", nullptr, 1, 0, ""},
        {"que.ndra", nullptr, 1, 0, ""},
        {"", nullptr, 1, 0, ""},
        {"quen_dra-2", nullptr, 1, 1, "http://127.0.0.1:8090/api/"},
        {"quendra", nullptr, 0, 1, KST_ONLINE_DEFAULT_API_BASE},
        {"quendra", "http://127.0.0.1:9000/api", 0, 1, "http://127.0.0.1:9000/api/"},
        {"quendra", "http://[::1]:8090/api/", 0, 1, "http://[::1]:8090/api/"},
        {"quendra", "http://localhost/api/", 0, 1, "http://localhost/api/"},
        {"quendra", "http://192.0.2.7/api/", 0, 0, ""},
        {"quendra", "http://127.0.0.1.example/api/", 0, 0, ""},
        {"quendra", "ftp://127.0.0.1/api/", 0, 0, ""},
        {"quendra", "", 0, 0, ""},
        {"quendra", "https://platform.example/api", 0, 1, "https://platform.example/api/"},
    };
    for (const Case& c : cases) {
        // A fresh App for each case, so nothing from an earlier Init carries over.
        App fresh{};
        OnlineSettings settings{};
        settings.game_name = c.game;
        settings.api_base = c.base;
        settings.local_mode = c.local;
        EXPECT_EQ(Online_Init(&fresh, &settings), c.ok) << c.game << " " << (c.base ? c.base : "(null)");
        EXPECT_STREQ(Online_ApiUrl(&fresh), c.chosen);
        Online_Shutdown(&fresh);
    }
    // A 64-character name is refused, and the reason is logged.
    std::string long_name(64, 'a');
    OnlineSettings settings{};
    settings.game_name = long_name.c_str();
    EXPECT_EQ(Online_Init(&app, &settings), 0);
    EXPECT_TRUE(LogHas("Online_Init: oyunun adı geçersiz (sitedeki adı: küçük harf, rakam, '-')"));
    settings.game_name = "quendra";
    settings.api_base = "http://192.0.2.7/api/";
    // A refused base is logged too, and after both failures the app is still not initialized.
    EXPECT_EQ(Online_Init(&app, &settings), 0);
    EXPECT_TRUE(LogHas("Online_Init: sitenin adresi geçersiz (https:// olmalı; düz http yalnız bu makinede)"));
    EXPECT_FALSE(Online_IsInitialized(&app));
}

TEST_F(OnlineTest, TokenFileNames) {
    // A host longer than the name keeps: its text is cut, its port still counts.
    const std::string long_host = "https://" + std::string(170, 'a'), kept = std::string(159, 'a');
    struct Case {
        std::string base;
        std::string name;
    } cases[] = {
        {KST_ONLINE_DEFAULT_API_BASE, "kestrune.key"},
        {"http://127.0.0.1:8090/api/", "kestrune-127.0.0.1-8090.key"},
        {"http://[::1]:8090/api/", "kestrune-___1_-8090.key"},
        {"https://platform.example/api/", "kestrune-platform.example-443.key"},
        {"http://localhost/api/", "kestrune-localhost-80.key"},
        {"https://Odd_Host:x@h:8443/api/", "kestrune-Odd_Host_x_h-8443.key"},
        {long_host + ":8443/api/", "kestrune-" + kept + "-8443.key"},
        {long_host + ":9443/api/", "kestrune-" + kept + "-9443.key"},
        {long_host + "/api/", "kestrune-" + kept + "-443.key"},
    };
    for (const Case& c : cases) {
        // 1100 bytes leave room for "/data/" plus the longest name below.
        char path[1100];
        ASSERT_EQ(Online_TokenFilePath("/data", c.base.c_str(), path, sizeof path), 1);
        EXPECT_EQ(std::string(path), "/data/" + c.name) << c.base;
    }
    // Local mode chooses the local server and its file.
    OnlineSettings settings{};
    settings.game_name = "quendra";
    settings.local_mode = 1;
    ASSERT_EQ(Online_Init(&app, &settings), 1);
    EXPECT_STREQ(Online_ApiUrl(&app), "http://127.0.0.1:8090/api/");
    // Local mode's token file is the one named for that server, and the state is LOGGED_OUT.
    EXPECT_EQ(std::filesystem::path(Client()->token_path).filename(), "kestrune-127.0.0.1-8090.key");
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
}

TEST(OnlineOptions, BaseOptionRules) {
    // A base under the site's own address is accepted, just as loopback bases are.
    std::string site_base = std::string(KST_ONLINE_SITE) + "api2/";
    // The last case's 509-byte prefix is accepted and this 510-byte value is not, so 509 is the
    // longest base allowed.
    std::string too_long = "http://127.0.0.1/" + std::string(493, 'a');  // 510 bytes
    struct Case {
        std::vector<std::string> arguments;
        int decision;
        std::string base;
    } cases[] = {
        {{}, 0, ""},
        {{"--other", "x"}, 0, ""},
        {{"--kestrune-local"}, 1, "http://127.0.0.1:8090/api/"},
        {{"--kestrune-api=http://127.0.0.1:9/api/"}, 1, "http://127.0.0.1:9/api/"},
        {{"--kestrune-api", "http://[::1]:9/"}, 1, "http://[::1]:9/"},
        {{"--kestrune-api", site_base}, 1, site_base},
        {{"--kestrune-api", "--kestrune-local"}, -1, ""},
        {{"--kestrune-local", "--kestrune-api=https://elsewhere.example/api/"}, -1, ""},
        {{"--kestrune-api=http://192.0.2.1/api/", "--kestrune-local"}, 1, "http://127.0.0.1:8090/api/"},
        // User information before another host is not this machine.
        {{"--kestrune-api=http://127.0.0.1:80@evil.example/api/"}, -1, ""},
        {{"--kestrune-api=http://localhost@evil.example/api/"}, -1, ""},
        {{"--kestrune-api=http://127.0.0.1.evil.example/api/"}, -1, ""},
        {{"--kestrune-api=http://localhost:8090x/api/"}, -1, ""},
        {{"--kestrune-api=http://localhost:8090"}, 1, "http://localhost:8090"},
        {{"--kestrune-api=" + too_long}, -1, ""},
        {{"--kestrune-api=" + too_long.substr(1)}, -1, ""},  // "ttp://": no scheme
        {{"--kestrune-api=" + too_long.substr(0, 509)}, 1, too_long.substr(0, 509)},
    };
    for (const Case& c : cases) {
        std::vector<const char*> pointers;
        for (const std::string& argument : c.arguments) pointers.push_back(argument.c_str());
        char base[600] = "";
        EXPECT_EQ(Online_BaseOption((int)pointers.size(), pointers.data(), base, sizeof base), c.decision)
            << (c.arguments.empty() ? "" : c.arguments[0]);
        if (c.decision == 1) {
            EXPECT_EQ(std::string(base), c.base);
        }
    }
}

// Runs the probe with real arguments and returns its standard output.
static std::string RunProbe(std::vector<std::string> arguments) {
    // The probe's path serves both as argv[0] and as the program posix_spawn runs; argv ends with
    // a null pointer.
    arguments.insert(arguments.begin(), ONLINE_ARGUMENTS_PROBE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout goes to the pipe's write end and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file once the child exits; if
    // spawning failed, read ends at once and the result is "".
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
    close(out[0]);
    // The child is reaped only if it was actually started.
    if (started == 0) waitpid(child, nullptr, 0);
    return text;
}

TEST(OnlineOptions, RealCommandLine) {
    // A refused API option prints this warning line, prefixed by "log 1".
    std::string warning = std::string("log 1 Kestrune: --kestrune-api yalnız ") + KST_ONLINE_SITE +
                          " ya da bu makinedeki bir adres olabilir (yok sayıldı)";
    // Unlike Online_BaseOption, the base the probe prints has a trailing slash added.
    EXPECT_EQ(RunProbe({"--kestrune-local"}), "base http://127.0.0.1:8090/api/\n");
    EXPECT_EQ(RunProbe({"--kestrune-api", "http://127.0.0.1:7/x"}), "base http://127.0.0.1:7/x/\n");
    // The value taken is the next argument, whatever it is: rejected, so the settings' base stays.
    EXPECT_EQ(RunProbe({"--settings-base", "--kestrune-api", "--kestrune-local"}),
              warning + "\nbase http://127.0.0.1:7000/api/\n");
    // An argument over 1023 bytes is cut and still too long for a base.
    std::string cut = "--kestrune-api=http://127.0.0.1/" + std::string(1100, 'a');
    EXPECT_EQ(RunProbe({"--settings-base", cut}), warning + "\nbase http://127.0.0.1:7000/api/\n");
    // A command line over 65,536 bytes is ignored whole.
    EXPECT_EQ(RunProbe({"--settings-base", "--kestrune-local", std::string(70000, 'x')}),
              "base http://127.0.0.1:7000/api/\n");
    // 60000 bytes stay under the limit, so here the local option applies.
    EXPECT_EQ(RunProbe({"--settings-base", "--kestrune-local", std::string(60000, 'x')}),
              "base http://127.0.0.1:8090/api/\n");
}

TEST(OnlineTokenFile, Content) {
    std::string token = TestToken();
    struct Case {
        std::string content;
        bool accepted;
    } cases[] = {
        {token, true},
        {token + "\r\n", true},
        {token + " \n\n", true},
        {TestToken(200), true},
        {TestToken(201), false},
        {TestToken(8), true},
        {TestToken(7), false},
        {TestToken(12).insert(6, " "), false},
        {TestToken(12).insert(6, "\t"), false},
        {TestToken(12).insert(6, std::string(1, '\0')), false},
        {TestToken(12).insert(6, "\xc3\xa7"), false},
        {"abcd" + TestToken().substr(4), false},
        {"", false},
        {std::string(1 << 20, 'k'), false},
    };
    for (const Case& c : cases) {
        char read[ONLINE_TOKEN_SIZE];
        EXPECT_EQ(Online_ReadTokenContent(c.content.data(), c.content.size(), read), c.accepted ? 1 : 0)
            << c.content.size();
        if (c.accepted) {
            // The expected token is the content up to its first CR, LF or space.
            std::string trimmed = c.content.substr(0, c.content.find_first_of("\r\n "));
            EXPECT_EQ(std::string(read), trimmed);
        }
    }
    // The fixed seed makes the 200 random inputs, each 0 to 299 bytes long, the same on every run;
    // their results are not checked, only that the reader returns on each.
    std::mt19937 random(7);
    for (int i = 0; i < 200; i++) {
        std::string bytes(random() % 300, 0);
        for (char& b : bytes) b = (char)random();
        char read[ONLINE_TOKEN_SIZE];
        Online_ReadTokenContent(bytes.data(), bytes.size(), read);
    }
}

TEST_F(OnlineTest, MalformedTokenFilesAreIgnoredAndKept) {
    std::string space = TestToken(12).insert(6, " ");
    std::string megabyte(1 << 20, 'k');
    std::mt19937 random(3);
    std::string noise(4000, 0);
    for (char& b : noise) b = (char)random();
    // A space inside the token, 1 MiB of data and 4000 random bytes each leave the client logged
    // out with no call queued and the file untouched, and no "oyun/ben" request is ever made.
    for (const std::string& content : {space, megabyte, noise}) {
        WriteTokenFile(platform.Base(), content);
        ASSERT_EQ(Init(platform.Base()), 1);
        EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
        EXPECT_EQ(Client()->first_call, nullptr);
        EXPECT_TRUE(std::filesystem::exists(TokenFile(platform.Base())));
        Online_Shutdown(&app);
    }
    EXPECT_TRUE(platform.Seen("oyun/ben").empty());
}

// A process killed between writing a login's temporary file and moving it
// left a copy of the token behind: the next start removes it, and still
// reads the token file there is.
TEST_F(OnlineTest, StartRemovesTokenCopiesOfKilledWriters) {
    // A child is forked and reaped at once, so its pid belongs to a process that has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    WriteTokenFile(platform.Base(), TestToken());
    const std::filesystem::path file = TokenFile(platform.Base());
    // The leftover is named after the token file plus "." + pid + ".1.tmp" and holds a different
    // token.
    const std::filesystem::path left = file.string() + "." + std::to_string(child) + ".1.tmp";
    std::ofstream(left) << TestToken(30, 'b');
    ASSERT_EQ(Init(platform.Base()), 1);
    EXPECT_FALSE(std::filesystem::exists(left));
    // The token that gets read is the main file's, not the leftover's.
    EXPECT_EQ(std::string(Client()->token), TestToken());
}

TEST_F(OnlineTest, SecondInitWithSameSettingsChangesNothing) {
    platform.Always("oyun/ben", 200, "{\"user\":{\"id\":1}}");
    WriteTokenFile(platform.Base(), TestToken() + "\r\n");
    ASSERT_EQ(Init(platform.Base()), 1);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_CHECKING);
    OnlineCall* check = Client()->login_call;
    ASSERT_NE(check, nullptr);
    // Init with the same settings keeps the same check call, and only one request is made.
    ASSERT_EQ(Init(platform.Base()), 1);
    EXPECT_EQ(Client()->login_call, check);
    Settle();
    EXPECT_EQ(platform.Seen("oyun/ben").size(), 1u);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    // Other settings restart the client: the login begins anew from the file.
    ASSERT_EQ(Init(platform.Base(), 1), 1);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_CHECKING);
    // Reset sets the state to 0 and leaves the client uninitialized, but keeps the token file.
    Online_Reset(&app);
    EXPECT_EQ(Online_LoginState(&app), 0);
    EXPECT_FALSE(Online_IsInitialized(&app));
    EXPECT_TRUE(std::filesystem::exists(TokenFile(platform.Base())));
}
