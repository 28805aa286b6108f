// Two players on one machine play a room of the local platform server to its
// end: each logs in with the code the test approves, A opens the room and
// writes its code, B joins and readies, A starts, and each table's autopilot
// plays its own seat until both show the end window with the server's winner.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/common/stb_image_static.h"

#include "core/json/json.h"
#include "game/table/match/mac.h"
#include "tests/common/player_screen.h"
#include "tests/common/table_replay.h"

namespace fs = std::filesystem;

namespace {

// The server's seed and the players' QND_TOHUM: among the first 3,000 seeds
// the two tables' bots finish this classic-map match soonest (13 turns, 81
// commands, the turn passing between the players 19 times).
const uint64_t kServerSeed = 0xb13;
const char kTableSeed[] = "1";
const char kMode[] = "arkadas-60,klasik";

bool Red(PlayerPixel p) { return p.r > 150 && p.r - p.b > 80; }
bool Blue(PlayerPixel p) { return p.b > 150 && p.b - p.r > 80; }
bool Green(PlayerPixel p) { return p.g > 150 && p.g - p.r > 60 && p.g - p.b > 50; }
bool Gold(PlayerPixel p) { return p.r > 200 && p.g > 160 && p.b < 130; }
bool SeatColour(int seat, PlayerPixel p) { return seat == 0 ? Red(p) : Blue(p); }
bool Bright(PlayerPixel p) { return p.r > 120 && p.g > 120 && p.b > 120; }

// One player beside the fixture's own (A): its X screen, process and window.
struct Side {
    std::string name, display, window;
    pid_t pid = -1;
};

class SiteRoomPlayers : public PlayerScreen {
protected:
    PrivateDisplay second_screen;
    Side a{"a"}, b{"b"};
    pid_t server = -1;
    int port = 0;

    void TearDown() override {
        for (pid_t* p : {&b.pid, &server}) {
            KillChild(*p);
            *p = -1;
        }
        player = a.pid;  // the fixture ends A and its screen
        second_screen.Close();
        PlayerScreen::TearDown();
    }

    // A's screen is the fixture's; B gets one of its own.
    void OpenScreens() {
        ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_site_room_"));
        if (dir.empty()) return;
        a.display = getenv("DISPLAY");
        ASSERT_TRUE(second_screen.Open()) << "no second X screen";
        b.display = getenv("DISPLAY");
        setenv("DISPLAY", a.display.c_str(), 1);
    }

    // The server on a free port (or on `on_port`); its first output line is the port.
    void StartServer(int on_port = 0) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        char seed[17];
        snprintf(seed, sizeof seed, "%llx", (unsigned long long)kServerSeed);
        SpawnIo io;
        io.out = out[1];
        server = ::Spawn({KESTRUNE_YEREL, "--port", std::to_string(on_port), "--test", "--quendra-tohum", seed}, {}, io);
        close(out[1]);
        std::string line = server > 0 ? ReadAllAtMost(out[0], 60, '\n') : "";
        close(out[0]);
        ASSERT_GT(server, 0);
        int answered = atoi(line.c_str());
        ASSERT_GT(answered, 0) << "the server printed no port within a minute";
        port = answered;
    }

    // The player on its own screen with its own data and state folders;
    // its automation opens (kur) or joins (katil) the room. The extra
    // variables come last and win.
    void StartPlayer(Side* side, const char* automation, const char* hero, const std::vector<std::string>& extra = {}) {
        fs::path home = dir / side->name;
        // The autopilot plays the seat at once on the classic map, the clock
        // sixteen times faster; the pointer is ignored.
        std::vector<std::string> env{"DISPLAY=" + side->display, "SDL_VIDEODRIVER=x11", "QND_LOBI=3", "QND_SITE=yerel",
                                     std::string("QND_SITE_OTO=") + automation,
                                     "QND_SITE_KOD_DOSYA=" + (dir / "oda").string(),
                                     std::string("QND_SITE_KAHRAMAN=") + hero, "QND_OTOPILOT=1", "QND_BOT_SN=0",
                                     "QND_HIZ=16", "QND_HARITA=0", "QND_FARE=0",
                                     std::string("QND_TOHUM=") + kTableSeed,
                                     "XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_STATE_HOME=" + (home / "state").string()};
        env.insert(env.end(), extra.begin(), extra.end());
        side->pid = ::Spawn({(dir / "quendra").string(), "-logFile", Log(*side).string(),
                             "--kestrune-api=http://127.0.0.1:" + std::to_string(port) + "/api/"},
                            env);
        ASSERT_GT(side->pid, 0);
    }

    // A client of the server with the server suite's limits: a login's
    // secret is hashed slowly, and a busy machine answers late.
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(60, 0);
        client.set_read_timeout(60, 0);
        client.set_write_timeout(60, 0);
        return client;
    }

    fs::path Log(const Side& side) { return dir / (side.name + ".log"); }
    bool LogHas(const Side& side, const std::string& text) {
        return Test_ReadText(Log(side)).find(text) != std::string::npos;
    }
    // Polls the file until it holds text, at most `seconds`; false when the
    // player that writes it has ended.
    bool WaitForText(const fs::path& file, const Side& writer, int seconds) {
        for (int i = 0; i < seconds * 10 && Test_ReadText(file).empty(); i++) {
            if (waitpid(writer.pid, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return !Test_ReadText(file).empty();
    }
    bool WaitForLine(const Side& side, const std::string& text, int seconds) {
        for (int i = 0; i < seconds * 10 && !LogHas(side, text); i++) {
            if (waitpid(side.pid, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return LogHas(side, text);
    }

    // Approves the login code the player's automation wrote, as user `name`.
    void Approve(const Side& side, int automation, const std::string& name) {
        fs::path file = dir / ("oda.giris" + std::to_string(automation));
        ASSERT_TRUE(WaitForText(file, side, 180)) << "no login code:\n" << Test_ReadText(Log(side));
        // As a person on the page: its form token, the name and the secret that claims it.
        std::string code = Test_ReadText(file);
        httplib::Client client = Client();
        auto page = client.Get("/giris?kod=" + code);
        ASSERT_TRUE(page && page->status == 200) << "no login page within a minute: " << httplib::to_string(page.error());
        std::string marker = "name=\"belirtec\" value=\"";
        size_t token = page->body.find(marker);
        ASSERT_NE(token, std::string::npos) << page->body;
        token += marker.size();
        httplib::Params form{{"kod", code},
                             {"belirtec", page->body.substr(token, page->body.find('"', token) - token)},
                             {"ad", name},
                             {"sir", name + " için parola"},
                             {"karar", "onayla"}};
        auto reply = client.Post("/giris", form);
        ASSERT_TRUE(reply) << "no answer to the login form within a minute: " << httplib::to_string(reply.error());
        ASSERT_LT(reply->status, 400) << reply->body;
    }

    // Photographs a player's window until `done` holds, at most `seconds`.
    PlayerShot PhotoOf(Side* side, const std::string& name, int seconds,
                       const std::function<bool(const PlayerShot&)>& done) {
        setenv("DISPLAY", side->display.c_str(), 1);
        if (side->window.empty()) side->window = WindowOfProcess(side->pid);
        std::swap(window, side->window);
        PlayerShot shot = PhotoUntil(side->name + "_" + name, "site_room", seconds, done);
        std::swap(window, side->window);
        setenv("DISPLAY", a.display.c_str(), 1);
        return shot;
    }

    // Polls the server until A's match reaches `version`, at most `seconds`.
    bool WaitForVersion(int64_t version, int seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadMatch().version < version) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // A's match as the server reads it to A (A's token file is written at its login).
    struct ServerMatch {
        std::string status;
        int64_t version = 0;
        int winner = -1;
    };
    ServerMatch ReadMatch() {
        ServerMatch out;
        std::string token;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "a" / "data"))
            if (entry.path().extension() == ".key") token = Test_ReadText(entry.path());
        httplib::Client client = Client();
        httplib::Headers headers{{"X-KST-Token", token}};
        auto read = [&](const std::string& path) {
            auto reply = client.Get("/api/" + path, headers);
            return reply && reply->status == 200 ? reply->body : std::string();
        };
        std::string list = read("oyun/maclar?game=quendra");
        JsonDocument* matches = Json_Parse(list.data(), int64_t(list.size()), nullptr, 0);
        int64_t id = Json_Int(Json_Get(Json_At(Json_Get(Json_Root(matches), "matches"), 0), "id"), 0);
        Json_Free(matches);
        std::string text = id > 0 ? read("oyun/mac?game=quendra&id=" + std::to_string(id)) : "";
        JsonDocument* match = Json_Parse(text.data(), int64_t(text.size()), nullptr, 0);
        const JsonValue* object = Json_Get(Json_Root(match), "match");
        out.status = Json_String(Json_Get(object, "status"), "");
        out.version = Json_Int(Json_Get(object, "ver"), 0);
        out.winner = int(Json_Int(Json_Get(Json_Get(object, "result"), "winner"), -1));
        Json_Free(match);
        return out;
    }
};

}  // namespace

TEST_F(SiteRoomPlayers, TwoAutopilotsPlayARoomToTheServersWinner) {
#ifdef __SANITIZE_ADDRESS__
    // Two sanitized players rendering on the CPU take minutes for the match;
    // the site match, lobby flow and server suites cover the same code under
    // the sanitizers, and the whole room runs on the optimised build.
    GTEST_SKIP() << "whole room on the optimised build only";
#endif
    ASSERT_NO_FATAL_FAILURE(OpenScreens());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // A's automation starts the match only once this file is gone: B's room
    // with both seats ready stays on screen until the test has seen it.
    fs::path hold = dir / "oda.bekle";
    std::ofstream(hold) << "";
    auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&a, "kur", "0"));
    player = a.pid;
    ASSERT_NO_FATAL_FAILURE(Approve(a, 1, "Ada"));
    fs::path code_file = dir / "oda";
    ASSERT_TRUE(WaitForText(code_file, a, 180)) << Test_ReadText(Log(a));
    EXPECT_EQ(Test_ReadText(code_file).size(), 6u);

    ASSERT_NO_FATAL_FAILURE(StartPlayer(&b, "katil", "1"));
    ASSERT_NO_FATAL_FAILURE(Approve(b, 2, "Bora"));
    // B's room once both seats show ready: the code box, the two seat rows in
    // their seats' colours and both readiness plates green. It shows until
    // the test lets A start the match.
    auto room_ready = [](const PlayerShot& s) {
        bool rows = true;
        for (int i = 0; i < 2; i++) {
            int y = 248 + 62 * i;
            rows = rows && s.Count(276, y + 4, 281, y + 52, [i](PlayerPixel p) { return SeatColour(i, p); }) > 100 &&
                   s.Count(748, y + 3, 820, y + 31, Green) > 30;
        }
        return rows && s.Count(774, 90, 1004, 132, Gold) > 100;
    };
    PlayerShot room = PhotoOf(&b, "oda", 90, room_ready);
    ASSERT_TRUE(room.Whole());
    EXPECT_TRUE(room_ready(room)) << "B's room never showed both seats ready";
    // The room as B's rows show it: both names with the heroes they chose.
    EXPECT_TRUE(LogHas(b, "Masa: oda: 1. Ada: Fırtına Nişancısı, hazır; 2. Bora: Buzul Devi, hazır"))
        << Test_ReadText(Log(b));
    fs::remove(hold);

    const char kStarted[] = "Masa: site maçı başladı (2 oyuncu, koltuk ";
    ASSERT_TRUE(WaitForLine(a, std::string(kStarted) + "0, " + kMode + ")", 180)) << Test_ReadText(Log(a));
    ASSERT_TRUE(WaitForLine(b, std::string(kStarted) + "1, " + kMode + ")", 180)) << Test_ReadText(Log(b));
    // Each table mid-game, once the server has applied half the replay's
    // commands: the board with both seats' panels in their colours.
    TableReplay want = TableReplay_Site(kServerSeed, Masa_SonrakiTohum(uint32_t(atoi(kTableSeed))), 2, nullptr, kMode,
                                        2000);
    ASSERT_TRUE(want.bitti);
    ServerMatch first = ReadMatch();
    ASSERT_EQ(first.status, "active");
    ASSERT_TRUE(WaitForVersion(first.version + want.komutlar / 2, 300)) << Test_ReadText(Log(a));
    auto board = [](const PlayerShot& s) {
        return s.Count(14, 10, 240, 70, Red) > 30 && s.Count(14, 74, 240, 134, Blue) > 30;
    };
    for (Side* side : {&a, &b}) {
        PlayerShot shot = PhotoOf(side, "oyun", 90, board);
        ASSERT_TRUE(shot.Whole()) << side->name;
        EXPECT_TRUE(board(shot)) << side->name;
    }
    const char kEnded[] = "Masa: uzak oyun bitti, kazanan ";
    ASSERT_TRUE(WaitForLine(a, kEnded, 600)) << Test_ReadText(Log(a));
    ASSERT_TRUE(WaitForLine(b, kEnded, 180)) << Test_ReadText(Log(b));
    RecordProperty("seconds", int(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    ServerMatch done = ReadMatch();
    EXPECT_EQ(done.status, "done");
    int winner = done.winner;
    ASSERT_TRUE(winner == 0 || winner == 1) << winner;
    // Both tables name the server's winner, and their end windows are
    // framed and titled in the winner's colour.
    std::string line = kEnded + std::to_string(winner + 1) + ". oyuncu";
    auto end_window = [winner](const PlayerShot& s) {
        int own = s.Count(430, 217, 850, 270, [winner](PlayerPixel p) { return SeatColour(winner, p); });
        int other = s.Count(430, 217, 850, 270, [winner](PlayerPixel p) { return SeatColour(1 - winner, p); });
        return own > 600 && other < 20;
    };
    for (Side* side : {&a, &b}) {
        EXPECT_TRUE(LogHas(*side, line)) << side->name << " wants " << line << "\n" << Test_ReadText(Log(*side));
        PlayerShot end = PhotoOf(side, "son", 90, end_window);
        EXPECT_TRUE(end_window(end)) << side->name;
        std::string text = Test_ReadText(Log(*side));
        EXPECT_EQ(text.find("Masa: site lobisi:"), std::string::npos) << text;
        EXPECT_EQ(text.find("Bağlantı koptu"), std::string::npos) << text;
        EXPECT_EQ(text.find("Masa: uzak oyun:"), std::string::npos) << text;
    }
    // While the other moves, each waiting table's strip names the mover with
    // its site name and hero, with the mover's clock; both name one room.
    std::string started;
    for (Side* side : {&a, &b}) {
        const char* mover = side == &a ? "Sıra: Bora · Buzul Devi (sıra süresi " : "Sıra: Ada · Fırtına Nişancısı (sıra süresi ";
        EXPECT_TRUE(LogHas(*side, std::string("Masa: üst şerit: ") + mover)) << side->name << "\n"
                                                                             << Test_ReadText(Log(*side));
        std::string text = Test_ReadText(Log(*side));
        size_t at = text.find("Masa: Oyun başladı:");
        ASSERT_NE(at, std::string::npos) << text;
        std::string line = text.substr(at, text.find('\n', at) - at);
        if (started.empty()) started = line;
        EXPECT_EQ(line, started) << "both tables log the same room";
        EXPECT_EQ(line.find("tohum 1"), std::string::npos) << line;
    }
    // The tables' bots played their seats as the replay of the same seeds does.
    EXPECT_EQ(want.kazanan, winner);
}

// The server goes away mid-match: each table stops with its last state, says
// the connection is lost and that it tries again, and hides the turn clock;
// the server back without what it knew (logins, rooms) ends the match on
// both tables with the login's own words.
TEST_F(SiteRoomPlayers, TheServerGoneMidMatchStopsBothTablesUntilItAnswersWithoutThem) {
#ifdef __SANITIZE_ADDRESS__
    // Two sanitized players on the CPU are too slow to log in and start in
    // time; the lobby flow suite covers the lost and regained connection
    // under the sanitizers.
    GTEST_SKIP() << "two players on the optimised build only";
#endif
    ASSERT_NO_FATAL_FAILURE(OpenScreens());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&a, "kur", "0"));
    player = a.pid;
    ASSERT_NO_FATAL_FAILURE(Approve(a, 1, "Ada"));
    ASSERT_TRUE(WaitForText(dir / "oda", a, 180)) << Test_ReadText(Log(a));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&b, "katil", "1"));
    ASSERT_NO_FATAL_FAILURE(Approve(b, 2, "Bora"));
    ASSERT_TRUE(WaitForLine(a, "Masa: site maçı başladı", 180)) << Test_ReadText(Log(a));
    ASSERT_TRUE(WaitForLine(b, "Masa: site maçı başladı", 180)) << Test_ReadText(Log(b));
    ServerMatch first = ReadMatch();
    ASSERT_TRUE(WaitForVersion(first.version + 4, 300)) << Test_ReadText(Log(a));
    // The turn clock's digits in its box, and the strip's title in red.
    auto clock_shown = [](const PlayerShot& s) { return s.Count(826, 26, 896, 50, Bright) > 20; };
    auto red_title = [](const PlayerShot& s) { return s.Count(268, 16, 420, 38, Red) > 40; };
    for (Side* side : {&a, &b}) {
        PlayerShot shot = PhotoOf(side, "before", 90, clock_shown);
        EXPECT_TRUE(clock_shown(shot)) << side->name;
    }

    KillChild(server);
    server = -1;
    for (Side* side : {&a, &b}) {
        ASSERT_TRUE(WaitForLine(*side, "Masa: site maçı: bağlantı koptu (", 180)) << side->name << "\n"
                                                                                << Test_ReadText(Log(*side));
        PlayerShot shot = PhotoOf(side, "lost", 90, [&](const PlayerShot& s) { return red_title(s) && !clock_shown(s); });
        EXPECT_TRUE(red_title(shot) && !clock_shown(shot)) << side->name;
    }

    ASSERT_NO_FATAL_FAILURE(StartServer(port));
    auto back = std::chrono::steady_clock::now();
    for (Side* side : {&a, &b}) {
        // A table's watch tries again at most a minute after its last try
        // (and after the client's back-off, at most another): five minutes
        // cover both on a busy machine.
        EXPECT_TRUE(WaitForLine(*side, "Masa: uzak oyun: Kestrune girişi sona erdi: yeniden giriş yapın", 300))
            << side->name << "\n"
            << Test_ReadText(Log(*side));
        RecordProperty(side->name + "_seconds_to_refusal",
                       int(std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count()));
        PlayerShot shot = PhotoOf(side, "gone", 90, [&](const PlayerShot& s) { return red_title(s) && !clock_shown(s); });
        EXPECT_TRUE(red_title(shot) && !clock_shown(shot)) << side->name;
    }
}

// A person joins by typing the code as it is read out: the entry has kept
// a mistyped code, which comes back selected and is replaced by what is
// typed next; Ctrl+A selects it again; a space is part of the typing and
// does not join; Enter joins the room with the code without its space.
TEST_F(SiteRoomPlayers, ACodeTypedWithASpaceReplacesTheOldOneAndEnterJoins) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "two players on the optimised build only";
#endif
    ASSERT_NO_FATAL_FAILURE(OpenScreens());
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // A opens the room and holds it; the test takes the code file away, so
    // B's automation only logs in and the person here does the joining.
    std::ofstream(dir / "oda.bekle") << "";
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&a, "kur", "0"));
    player = a.pid;
    ASSERT_NO_FATAL_FAILURE(Approve(a, 1, "Ada"));
    ASSERT_TRUE(WaitForText(dir / "oda", a, 180)) << Test_ReadText(Log(a));
    std::string code = Test_ReadText(dir / "oda");
    ASSERT_EQ(code.size(), 6u);
    fs::remove(dir / "oda");
    // The person here uses the pointer.
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&b, "katil", "1", {"QND_FARE=1"}));
    ASSERT_NO_FATAL_FAILURE(Approve(b, 2, "Bora"));
    // B logged in: its lobby shows the site side's "Hesap: Bora" in gold.
    auto lobby = [](const PlayerShot& s) { return s.Count(900, 118, 1004, 138, Gold) > 30; };
    ASSERT_TRUE(lobby(PhotoOf(&b, "lobi", 180, lobby))) << Test_ReadText(Log(b));

    // Each step on B's screen, then up to a minute for B to show it.
    auto step = [&](std::vector<std::string> args, const char* name, const std::function<bool(const PlayerShot&)>& shown) {
        setenv("DISPLAY", b.display.c_str(), 1);
        args.insert(args.begin(), "xdotool");
        EXPECT_EQ(Wait(::Spawn(args, {})), 0);
        setenv("DISPLAY", a.display.c_str(), 1);
        EXPECT_TRUE(shown(PhotoOf(&b, name, 20, shown))) << name;
    };
    // The entry (410, 412, 240, 42): its gold frame while it has the keyboard;
    // its code in gold, or in white on a band while selected.
    auto focused = [](const PlayerShot& s) { return s.Count(408, 414, 411, 452, Gold) > 60; };
    auto gold_text = [](const PlayerShot& s) { return s.Count(414, 420, 640, 446, Gold); };
    auto selected = [](const PlayerShot& s) {
        return s.Count(414, 420, 640, 446, [](PlayerPixel p) { return p.r > 220 && p.g > 220 && p.b > 220; }) > 30;
    };
    // The rightmost column of gold text: how far the typed code reaches.
    auto reach = [](const PlayerShot& s) {
        for (int x = 639; x > 414; x--)
            if (s.Count(x, 420, x + 1, 446, Gold) > 0) return x;
        return 0;
    };
    std::string lower = code;
    for (char& c : lower) c = char(tolower(c));
    const std::string w = b.window;
    step({"mousemove", "--window", w, "530", "433", "click", "1"}, "kod_1", focused);
    step({"type", "--window", w, "zz9"}, "kod_2", [&](const PlayerShot& s) { return gold_text(s) > 60 && focused(s); });
    // A click beside it gives the keyboard up; back in, the old code is selected.
    step({"mousemove", "--window", w, "900", "500", "click", "1"}, "kod_3", [&](const PlayerShot& s) { return !focused(s); });
    step({"mousemove", "--window", w, "530", "433", "click", "1"}, "kod_4", selected);
    step({"type", "--window", w, "q"}, "kod_5",
         [&](const PlayerShot& s) { return !selected(s) && reach(s) > 0 && reach(s) < 445; });
    step({"key", "--window", w, "ctrl+a"}, "kod_6", selected);
    step({"type", "--window", w, lower.substr(0, 3) + " "}, "kod_7", [&](const PlayerShot& s) { return !selected(s); });
    step({"type", "--window", w, lower.substr(3)}, "kod_8", [&](const PlayerShot& s) { return reach(s) > 480; });
    EXPECT_FALSE(LogHas(b, "Masa: oda: ")) << "the space joined:\n" << Test_ReadText(Log(b));
    setenv("DISPLAY", b.display.c_str(), 1);
    EXPECT_EQ(Wait(::Spawn({"xdotool", "key", "--window", w, "Return"}, {})), 0);
    setenv("DISPLAY", a.display.c_str(), 1);
    EXPECT_TRUE(WaitForLine(b, "Masa: oda: 1. Ada", 180)) << Test_ReadText(Log(b));
    PhotoOf(&b, "odada", 10, [](const PlayerShot& s) { return s.Count(774, 90, 1004, 132, Gold) > 100; });
}

// Started only by the test below, as a child process: everything the fixture
// starts (two X screens, the server, two players) is started, its process ids
// written to the file KST_SITE_ROOM_PIDS names, and the process waits to be
// killed.
TEST_F(SiteRoomPlayers, DISABLED_StartsEverythingAndWaitsToBeKilled) {
    const char* pids = getenv("KST_SITE_ROOM_PIDS");
    ASSERT_NE(pids, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenScreens());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&a, "kur", "0"));
    player = a.pid;
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&b, "katil", "1"));
    // The players are running once they write their logs.
    for (Side* side : {&a, &b}) {
        for (int i = 0; i < 1800 && Test_ReadText(Log(*side)).empty(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_FALSE(Test_ReadText(Log(*side)).empty()) << side->name << " wrote no log";
    }
    std::string text;
    for (pid_t pid : {screen.server, second_screen.server, server, a.pid, b.pid}) text += std::to_string(pid) + "\n";
    std::ofstream(std::string(pids) + ".tmp") << text;
    fs::rename(std::string(pids) + ".tmp", pids);
    std::this_thread::sleep_for(std::chrono::minutes(10));
}

namespace {

// The start time of a running process (clock ticks after boot), "" when it
// has ended or is a zombie: a pid taken again later is not the same process.
std::string ProcessStart(pid_t pid) {
    std::string stat = Test_ReadText("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return "";
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field, state;
    fields >> state;
    if (state == "Z" || state == "X") return "";
    // The state is field 3, the start time field 22.
    for (int i = 4; i <= 22; i++) fields >> field;
    return field;
}

}  // namespace

// A test ended from outside (a time-out's SIGKILL or SIGTERM) leaves none of
// the processes it started: each goes with it.
TEST(SiteRoomChildren, EndWithTheTestHoweverItEnds) {
    for (int signal_number : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_number));
        fs::path pids = fs::temp_directory_path() /
                        ("kst_site_room_pids_" + std::to_string(getpid()) + "_" + std::to_string(signal_number));
        fs::remove(pids);
        pid_t child = Spawn({fs::read_symlink("/proc/self/exe").string(),
                             "--gtest_filter=SiteRoomPlayers.DISABLED_StartsEverythingAndWaitsToBeKilled",
                             "--gtest_also_run_disabled_tests"},
                            {"KST_SITE_ROOM_PIDS=" + pids.string()});
        ASSERT_GT(child, 0);
        for (int i = 0; i < 3000 && !fs::exists(pids); i++) {
            if (waitpid(child, nullptr, WNOHANG) != 0) {
                child = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!fs::exists(pids)) {
            KillChild(child);
            FAIL() << "the child test started nothing within five minutes";
        }
        std::map<pid_t, std::string> started;
        std::istringstream lines(Test_ReadText(pids));
        for (pid_t pid; lines >> pid;) started[pid] = ProcessStart(pid);
        fs::remove(pids);
        EXPECT_EQ(started.size(), 5u);
        kill(child, signal_number);
        EXPECT_EQ(WaitAtMost(child, 60), 128 + signal_number);
        // Its scratch folder stays behind: it never reached its tear-down.
        fs::remove_all(fs::temp_directory_path() /
                       ("kst_site_room_" + std::to_string(child) + "_DISABLED_StartsEverythingAndWaitsToBeKilled"));
        // Gone within a minute, however busy the machine.
        std::vector<pid_t> left;
        for (int i = 0; i < 600; i++) {
            left.clear();
            for (auto& [pid, start] : started)
                if (!start.empty() && ProcessStart(pid) == start) left.push_back(pid);
            if (left.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (pid_t pid : left) {
            ADD_FAILURE() << "process " << pid << " outlived the test: "
                          << Test_ReadText("/proc/" + std::to_string(pid) + "/cmdline");
            kill(pid, SIGKILL);
        }
    }
}
