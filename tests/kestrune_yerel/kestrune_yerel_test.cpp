// The online client end to end through kestrune-yerel: login on the page,
// progress, scores, counters, saves, classic and server-run rooms with their
// watches; and the server's own answers to bad input and foreign addresses.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "core/json/json_writer.h"
#include "game/rules/kural.h"
#include "tests/common/seat_view.h"
#include "tests/kestrune_yerel/yerel_fixture.h"

namespace {

// Reads an integer member, falling back to -999 when the member is missing or not an integer. An
// absent key then fails a comparison instead of matching 0.
int64_t Int(const JsonValue* value, const char* key) { return Json_Int(Json_Get(value, key), -999); }

// The "move" members of a watch's events, in order, as compact text.
std::vector<std::string> EventMoves(OnlineWatch* watch) {
    // The moves are collected in the watch's event order so they can be compared with an expected
    // list in one step.
    std::vector<std::string> moves;
    for (int i = 0; i < OnlineWatch_EventCount(watch); i++) {
        // Json_ToText returns allocated text, freed once copied. A null result is kept as "?", so
        // a missing move still takes its place in the list.
        char* text = Json_ToText(Json_Get(OnlineWatch_Event(watch, i), "move"), nullptr);
        moves.push_back(text ? text : "?");
        free(text);
    }
    return moves;
}

// True when no socket can be made or the connect fails. Each probe opens and closes its own
// socket.
bool Refused(int family, const char* address, int port) {
    int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) return true;
    sockaddr_storage storage{};
    socklen_t size;
    // Only AF_INET is handled by name; any other family is filled in as IPv6.
    if (family == AF_INET) {
        auto* in = (sockaddr_in*)&storage;
        in->sin_family = AF_INET;
        in->sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, address, &in->sin_addr);
        // The length passed to connect must match the family's address struct.
        size = sizeof *in;
    } else {
        auto* in6 = (sockaddr_in6*)&storage;
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons((uint16_t)port);
        inet_pton(AF_INET6, address, &in6->sin6_addr);
        size = sizeof *in6;
    }
    // A blocking connect: a port that accepts returns 0, and a closed or unreachable address
    // returns nonzero.
    int connected = connect(fd, (sockaddr*)&storage, size);
    close(fd);
    return connected != 0;
}

}  // namespace

TEST_F(YerelTest, DeviceCodeLoginOnThePageThenMe) {
    LogIn(&app, "Ayşe");
    const OnlineUser* user = Online_User(&app);
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(user->name, "Ayşe");
    std::string token = Client()->token;
    // rfind with start 0 checks only whether the token begins with the prefix.
    EXPECT_EQ(token.rfind(KST_ONLINE_TOKEN_PREFIX, 0), 0u);
    EXPECT_EQ(token.size(), 4u + 64u) << "32 random bytes in hex behind the prefix";
    const JsonValue* me = Done(Online_GetMe(&app));
    EXPECT_EQ(Text(Json_Get(me, "user"), "name"), "Ayşe");
    EXPECT_EQ(Int(Json_Get(me, "user"), "id"), user->id);
    // The token text must not appear anywhere in the server's log.
    EXPECT_FALSE(LogMentions(token)) << "the token reached the log";

    // A refused login ends denied; the same name logs in as the same player.
    App* other = Second("Ayşe");
    // Logging in again under the same name gives the same user id but its own token.
    EXPECT_EQ(Online_User(other)->id, user->id);
    EXPECT_NE(std::string(other->online->token), token);
    // After logging out, the second client starts a new device login. The page then refuses it
    // with "reddet".
    Online_Logout(other);
    Online_StartLogin(other);
    Settle(other);
    EXPECT_EQ(Decide(Online_LoginUrl(other), "", "reddet").status, 200);
    // The second client's test clock is set before settling so its pending login check can run and
    // see the refusal.
    Online_TestSetTime(other, 100);
    Settle(other);
    EXPECT_EQ(Online_LoginState(other), ONLINE_LOGIN_DENIED);
    // Only the logged-out token stops working; the first device's token still answers 200.
    EXPECT_EQ(Get("/api/oyun/ben?game=quendra", other->online->token).status, 401);
    EXPECT_EQ(Get("/api/oyun/ben?game=quendra", token).status, 200) << "logging out ended another device's token";
}

TEST_F(YerelTest, ProgressScoresAndCounters) {
    LogIn(&app, "Ayşe");
    const char* names[] = {"b", "", "c"};
    // All five calls are queued before any is awaited. Their seq numbers 1 to 5 then show the
    // server handled them in the order they were made.
    std::vector<OnlineCall*> progress = {
        Online_SetProgress(&app, 10), Online_UnlockAchievement(&app, "a"), Online_SetProgress(&app, 30),
        Online_UnlockAchievements(&app, names, 3), Online_SetProgress(&app, 20)};
    for (size_t i = 0; i < progress.size(); i++)
        EXPECT_EQ(Int(Done(progress[i]), "seq"), (int64_t)i + 1) << "arrived out of order";
    const JsonValue* mine = Json_Get(Done(Online_GetAchievements(&app)), "mine");
    // Progress keeps the highest value sent, 30, not the last one, 20.
    EXPECT_EQ(Int(mine, "progress"), 30);
    char* unlocked = Json_ToText(Json_Get(mine, "achievements"), nullptr);
    // The empty name in the three-name list is dropped, leaving only "a", "b" and "c".
    EXPECT_STREQ(unlocked, R"(["a","b","c"])");
    free(unlocked);

    App* other = Second("Berk");
    // The first player's score carries a title. The second player's higher score carries seed 42.
    OnlineScore mine_score{"haftalik", 1200, 0, "Usta", nullptr, nullptr, 0, 0};
    OnlineScore better{"haftalik", 1500, 0, nullptr, nullptr, nullptr, 42, 1};
    Done(Online_SubmitScore(&app, &mine_score));
    Done(Online_SubmitScore(other, &better));
    // The board lists the higher score first, with each entry's name, seed and title.
    const JsonValue* scores = Json_Get(Done(Online_GetScores(&app, "haftalik", 0, 0)), "scores");
    ASSERT_EQ(Json_Count(scores), 2);
    EXPECT_EQ(Text(Json_At(scores, 0), "name"), "Berk");
    EXPECT_EQ(Int(Json_At(scores, 0), "seed"), 42);
    EXPECT_EQ(Int(Json_At(scores, 1), "score"), 1200);
    EXPECT_EQ(Text(Json_At(scores, 1), "title"), "Usta");
    // With the flag after the board name set, only one entry comes back, since the two players
    // have never shared a room.
    EXPECT_EQ(Json_Count(Json_Get(Done(Online_GetScores(&app, "haftalik", 1, 0)), "scores")), 1)
        << "players who never met are no friends";

    OnlineCounter first_add[] = {{"kazanilan", 2}}, first_max[] = {{"en_uzun", 7}};
    OnlineCounter then_add[] = {{"kazanilan", 3}}, then_max[] = {{"en_uzun", 5}};
    // Add-counters sum across calls, 2 + 3 = 5. Max-counters keep the larger value, 7 over 5.
    Done(Online_UpdateStats(&app, first_add, 1, first_max, 1));
    const JsonValue* stats = Json_Get(Done(Online_UpdateStats(&app, then_add, 1, then_max, 1)), "stats");
    EXPECT_EQ(Int(stats, "kazanilan"), 5);
    EXPECT_EQ(Int(stats, "en_uzun"), 7) << "a max counter lowered the value";
}

TEST_F(YerelTest, OneMebibyteSaveHistoryAndRestore) {
    LogIn(&app, "Ayşe");
    // A fixed seed of 7 makes the mebibyte of bytes the same on every run.
    std::vector<uint8_t> bytes(1048576);
    std::mt19937 random(7);
    for (uint8_t& b : bytes) b = (uint8_t)random();
    // The first write to slot 0, against revision 0 and labelled "ilk", creates revision 1.
    EXPECT_EQ(Int(Done(Online_WriteSave(&app, 0, bytes.data(), bytes.size(), 0, "ilk", 0)), "rev"), 1);
    OnlineCall* load = Online_LoadSave(&app, 0);
    Done(load);
    uint64_t size = 0;
    const uint8_t* data = OnlineCall_SaveData(load, &size);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(memcmp(data, bytes.data(), bytes.size()), 0) << "the save came back changed";

    // Writing against revision 0 while the slot is at 1 is a conflict, reported as HTTP 409.
    OnlineCall* stale = Online_WriteSave(&app, 0, "yeni", 4, 0, nullptr, 0);
    Done(stale, ONLINE_CONFLICT);
    EXPECT_EQ(OnlineCall_StatusCode(stale), 409u);
    // Writing against the current revision 1 succeeds and makes revision 2.
    EXPECT_EQ(Int(Done(Online_WriteSave(&app, 0, "yeni", 4, 1, "ikinci", 0)), "rev"), 2);
    const JsonValue* history = Json_Get(Done(Online_GetSaveHistory(&app, 0)), "history");
    // History holds only the replaced revision, "ilk". Restoring it makes a new revision 3
    // carrying the original mebibyte.
    ASSERT_EQ(Json_Count(history), 1);
    EXPECT_EQ(Text(Json_At(history, 0), "label"), "ilk");
    const JsonValue* restored = Done(Online_RestoreSave(&app, 0, Int(Json_At(history, 0), "id")));
    EXPECT_EQ(Int(restored, "rev"), 3);
    OnlineCall* again = Online_LoadSave(&app, 0);
    Done(again);
    data = OnlineCall_SaveData(again, &size);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(memcmp(data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(Json_Count(Json_Get(Done(Online_ListSaves(&app)), "saves")), 1);
    Done(Online_DeleteSave(&app, 0));
    // Once the slot is deleted, loading it ends as ONLINE_INVALID.
    Done(Online_LoadSave(&app, 0), ONLINE_INVALID);
}

TEST_F(YerelTest, ClassicRoomMovesThroughWatches) {
    LogIn(&app, "Ayşe");
    App* guest = Second("Berk");
    OnlineMatchOptions options{2, 0, 0, "arkadas", R"({"t":0})", 24, nullptr};
    const JsonValue* opened = Json_Get(Done(Online_CreateMatch(&app, &options)), "match");
    int64_t id = Int(opened, "id");
    std::string code = Text(opened, "code");
    // The join code has six characters with none of I, O, 0 or 1.
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_of("IO01"), std::string::npos) << code;
    EXPECT_EQ(Text(opened, "status"), "open");
    EXPECT_EQ(Int(opened, "mySeat"), 0);

    // Typed in lower case with a dash after three characters, the code must still find the same
    // room.
    std::string typed = code.substr(0, 3) + "-" + code.substr(3);
    for (char& c : typed) c = (char)tolower((unsigned char)c);
    const JsonValue* joined = Json_Get(Done(Online_JoinMatchByCode(guest, typed.c_str())), "match");
    EXPECT_EQ(Int(joined, "id"), id);
    EXPECT_EQ(Int(joined, "mySeat"), 1);
    OnlineWatch* host_watch = Online_WatchMatch(&app, id);
    OnlineWatch* guest_watch = Online_WatchMatch(guest, id);
    Done(Online_StartMatch(&app, id, nullptr), ONLINE_CONFLICT);  // the guest is not ready
    // Sets the guest's seat with team 3, which the later reading shows on players[1].
    Done(Online_SetSeat(guest, id, R"({"kahraman":"dev"})", 3, 1));
    const JsonValue* started = Json_Get(Done(Online_StartMatch(&app, id, nullptr)), "match");
    EXPECT_EQ(Text(started, "status"), "active");
    // The state's "t" is the number 0, so reading it as text gives an empty string.
    EXPECT_EQ(Text(Json_Get(started, "state"), "t"), "");
    EXPECT_EQ(Int(Json_Get(started, "state"), "t"), 0);
    EXPECT_TRUE(Json_Bool(Json_Get(started, "myTurn"), 0));
    // The turn deadline is more than 23 hours away, following the 24 in the options.
    EXPECT_GT(Online_SecondsUntil(&app, Text(started, "turnDeadline").c_str()), 23 * 3600.0);

    // The guest sending the first move while it is the host's turn is a conflict.
    Done(Online_SendMove(guest, id, 0, R"({"k":"x"})", nullptr, -1, nullptr), ONLINE_CONFLICT);
    Done(Online_SendMove(&app, id, 0, R"({"k":1})", R"({"t":1})", 1, nullptr));
    Done(Online_SendMove(guest, id, 1, R"({"k":2})", R"({"t":2})", -1, nullptr));
    Done(Online_SendMove(&app, id, 2, R"({"k":3})", R"({"t":3})", -1, nullptr));
    // The guest's watch was not nudged by the host's move: it reads on its 3 s schedule.
    Online_TestSetTime(guest, Online_Now(guest->online) + 3);
    SettleAll();
    std::vector<std::string> expected = {R"({"k":1})", R"({"k":2})", R"({"k":3})"};
    EXPECT_EQ(EventMoves(host_watch), expected);
    EXPECT_EQ(EventMoves(guest_watch), expected);
    const JsonValue* reading = OnlineWatch_Json(guest_watch);
    // After moves by host, guest and host, the guest's reading says it is its turn, with state t
    // 3.
    EXPECT_TRUE(Json_Bool(Json_Get(reading, "myTurn"), 0));
    EXPECT_EQ(Int(Json_Get(reading, "state"), "t"), 3);
    EXPECT_EQ(Int(Json_At(Json_Get(reading, "players"), 1), "team"), 3);

    // "since" brings only newer moves; the version the reader holds gives "same".
    OnlineWatch_ClearEvents(guest_watch);
    // This move's places member ends the room with seat 1 first and seat 0 second.
    Done(Online_SendMove(guest, id, 3, R"({"k":4})", nullptr, -1, R"({"places":{"1":1,"0":2}})"));
    SettleAll();
    // Events were cleared just before, so only the new move appears.
    EXPECT_EQ(EventMoves(guest_watch), std::vector<std::string>{R"({"k":4})"});
    reading = OnlineWatch_Json(guest_watch);
    EXPECT_EQ(Text(reading, "status"), "done");
    EXPECT_EQ(Int(Json_At(Json_Get(reading, "players"), 1), "place"), 1);
    int64_t version = OnlineWatch_Version(guest_watch);
    // Asking with the version the watch already holds gives "same" instead of a full answer.
    EXPECT_TRUE(Json_Bool(Json_Get(Done(Online_GetMatch(guest, id, version, 4)), "same"), 0));
    // One version back, starting after move 3, returns only move 4.
    const JsonValue* newer = Done(Online_GetMatch(guest, id, version - 1, 3));
    ASSERT_EQ(Json_Count(Json_Get(newer, "moves")), 1);
    EXPECT_EQ(Int(Json_At(Json_Get(newer, "moves"), 0), "id"), 4);
    EXPECT_EQ(Json_Count(Json_Get(Done(Online_GetReplay(&app, id)), "moves")), 4);
    // A rematch opens a new room, which the host sees as exactly one invite.
    const JsonValue* rematch = Json_Get(Done(Online_Rematch(guest, id)), "match");
    EXPECT_EQ(Text(rematch, "status"), "open");
    EXPECT_EQ(Json_Count(Json_Get(Done(Online_GetMatches(&app)), "invites")), 1);
    OnlineWatch_Stop(host_watch);
    OnlineWatch_Stop(guest_watch);
}

TEST_F(YerelTest, ServerRunRoomOnTheTestEngine) {
    LogIn(&app, "Ayşe");
    App* guest = Second("Berk");
    // An unknown engine name is refused with 400 and the server's own message.
    OnlineMatchOptions unknown{2, 2, 0, nullptr, nullptr, 0, "yok-boyle"};
    OnlineCall* refused = Online_CreateMatch(&app, &unknown);
    Done(refused, ONLINE_INVALID);
    EXPECT_EQ(OnlineCall_StatusCode(refused), 400u);
    EXPECT_STREQ(OnlineCall_Error(refused), "Bilinmeyen motor: yok-boyle");

    OnlineMatchOptions options{2, 2, 1, "sure-30", nullptr, 0, "deneme"};
    int64_t id = Int(Json_Get(Done(Online_CreateMatch(&app, &options)), "match"), "id");
    const JsonValue* lobby = Json_Get(Done(Online_GetLobby(guest)), "rooms");
    // The lobby lists the open room with its engine name.
    ASSERT_EQ(Json_Count(lobby), 1);
    EXPECT_EQ(Text(Json_At(lobby, 0), "engine"), "deneme");
    Done(Online_JoinMatch(guest, id));
    Done(Online_SetSeat(guest, id, nullptr, -2, 1));
    Done(Online_StartMatch(&app, id, nullptr));
    OnlineWatch* host_watch = Online_WatchMatch(&app, id);
    OnlineWatch* guest_watch = Online_WatchMatch(guest, id);
    SettleAll();
    const JsonValue* host_reading = OnlineWatch_Json(host_watch);
    const JsonValue* guest_reading = OnlineWatch_Json(guest_watch);
    EXPECT_TRUE(Json_Bool(Json_Get(host_reading, "myTurn"), 0));
    EXPECT_FALSE(Json_Bool(Json_Get(guest_reading, "myTurn"), 1));
    // Both seats see seat 0 as the one waited on and the engine's name. Neither reading carries
    // the match state.
    for (const JsonValue* reading : {host_reading, guest_reading}) {
        EXPECT_EQ(Json_Count(Json_Get(reading, "waiting")), 1);
        EXPECT_EQ(Json_Int(Json_At(Json_Get(reading, "waiting"), 0), -1), 0);
        EXPECT_EQ(Text(reading, "engine"), "deneme");
        EXPECT_EQ(Json_Get(reading, "state"), nullptr) << "a server-run match sent its state";
    }
    EXPECT_EQ(Int(Json_Get(guest_reading, "view"), "koltuk"), 1) << "each seat sees its own view";
    // The seat clock left falls between 25 and 31 seconds, matching the "sure-30" option.
    double left = OnlineWatch_SecondsLeft(guest_watch);
    EXPECT_GT(left, 25);
    EXPECT_LE(left, 31);
    EXPECT_EQ(OnlineWatch_NextPollIn(guest_watch), 2) << "others to act and a deadline: every 2 s";

    // The command nudges the host's watch at once, minutes before its next poll.
    double host_next = OnlineWatch_NextPollIn(host_watch);
    // The host's next poll is over 25 seconds away. A fresh reading right after the command can
    // therefore only come from a nudge.
    EXPECT_GT(host_next, 25);
    // n of 12 is outside 1 to 9 and is refused with the server's message.
    OnlineCall* bad = Online_SendCommand(&app, id, R"({"n":12})", -1);
    Done(bad, ONLINE_INVALID);
    EXPECT_STREQ(OnlineCall_Error(bad), "Komut 1-9 arası bir \"n\" ister");
    // The guest commanding during the host's turn is a conflict.
    Done(Online_SendCommand(guest, id, R"({"n":3})", -1), ONLINE_CONFLICT);
    int64_t polls = Online_RequestCountFor(&app, "oyun/mac");
    const JsonValue* accepted = Json_Get(Done(Online_SendCommand(&app, id, R"({"n":5})", -1)), "match");
    // Exactly one extra "oyun/mac" request means the accepted command triggered one immediate
    // watch reading.
    EXPECT_EQ(Online_RequestCountFor(&app, "oyun/mac"), polls + 1) << "the watch was not nudged";
    EXPECT_EQ(OnlineWatch_Version(host_watch), Int(accepted, "ver"));
    EXPECT_FALSE(Json_Bool(Json_Get(OnlineWatch_Json(host_watch), "myTurn"), 1));
    // The host sees the start event and two events from its command. The guest's list below leaves
    // out the last one.
    EXPECT_EQ(EventMoves(host_watch), (std::vector<std::string>{R"({"t":0})", R"({"t":1,"o":0,"a":5})", R"({"t":2,"o":0,"a":5})"}));
    OnlineWatch_Refresh(guest_watch);
    // Refreshing and moving the guest's clock 3 seconds makes its poll due, so Settle reads the
    // new events.
    Online_TestSetTime(guest, Online_Now(guest->online) + 3);
    Settle(guest);
    EXPECT_EQ(EventMoves(guest_watch), (std::vector<std::string>{R"({"t":0})", R"({"t":1,"o":0,"a":5})"}))
        << "a seat saw another's private move";
    EXPECT_TRUE(Json_Bool(Json_Get(OnlineWatch_Json(guest_watch), "myTurn"), 0));
    OnlineWatch_Stop(host_watch);
    OnlineWatch_Stop(guest_watch);
}

TEST_F(YerelTest, ServerAnswersBadInputWithErrors) {
    LogIn(&app, "Ayşe");
    std::string token = Client()->token;
    // A 5 MiB body, large enough to be refused with a 400.
    std::string huge(5 * 1024 * 1024, 'a');
    struct Case {
        const char* method;
        std::string path, body;
        bool with_token;
        int status;
    } cases[] = {
        {"GET", "/api/oyun/yok?game=quendra", "", true, 404},
        {"GET", "/baska", "", false, 404},
        {"GET", "/api/oyun/ben?game=Quendra!", "", true, 400},
        {"GET", "/api/oyun/ben", "", true, 400},
        {"GET", "/api/oyun/ben?game=quendra", "", false, 401},
        {"POST", "/api/oyun/skor?game=quendra", R"({"board":"b","score":1})", false, 401},
        {"POST", "/api/oyun/skor?game=quendra", "{\"board\":", true, 400},
        {"POST", "/api/oyun/skor?game=quendra", "[1,2]", true, 400},
        {"POST", "/api/oyun/skor?game=quendra", R"({"board":"b","score":"cok"})", true, 400},
        {"POST", "/api/oyun/kayit?game=quendra", huge, true, 400},
        {"POST", "/api/oyun/kayit?game=quendra", R"({"slot":11,"data":""})", true, 400},
        {"POST", "/api/oyun/kayit?game=quendra", R"({"slot":1,"data":"a b"})", true, 400},
        {"GET", "/api/oyun/kayit?game=quendra&slot=x", "", true, 400},
        {"GET", "/api/oyun/mac?game=quendra&id=99", "", true, 404},
        {"POST", "/api/oyun/mac/ac?game=quendra", R"({"maxPlayers":9})", true, 400},
        {"POST", "/api/oyun/mac/komut?game=quendra", R"({"id":1})", true, 404},
        {"GET", "/api/oyun/skorlar?game=quendra&board=b&limit=0", "", false, 400},
        {"POST", "/api/oyun/giris/bekle?game=quendra", R"({"deviceCode":"yok"})", false, 400},
    };
    for (const Case& c : cases) {
        std::string sent_token = c.with_token ? token : "";
        // The first letter of the method picks GET or POST. Cases without a token send an empty
        // one.
        YerelAnswer answer = c.method[0] == 'G' ? Get(c.path, sent_token) : Post(c.path, c.body, sent_token);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body.substr(0, 40);
        JsonDocument* document = Json_Parse(answer.body.data(), (int64_t)answer.body.size(), nullptr, 0);
        // Every refusal, not only the status, must carry a JSON body with a non-empty "error".
        EXPECT_FALSE(Text(Json_Root(document), "error").empty()) << c.path << ": " << answer.body.substr(0, 80);
        Json_Free(document);
    }
    // After all the bad requests the server must still answer.
    EXPECT_EQ(Get("/api/oyun/sunucu?game=quendra").status, 200) << "the server did not survive";
}

TEST_F(YerelTest, ListensOnLoopbackOnly) {
    EXPECT_FALSE(Refused(AF_INET, "127.0.0.1", server.port));
    EXPECT_TRUE(Refused(AF_INET, "127.0.0.2", server.port));
    EXPECT_TRUE(Refused(AF_INET6, "::1", server.port));
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    // Every other IPv4 address on this host's interfaces must refuse the port too. Entries with no
    // address or a non-IPv4 address are skipped.
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &((sockaddr_in*)entry->ifa_addr)->sin_addr, address, sizeof address);
        if (strcmp(address, "127.0.0.1") != 0) {
            EXPECT_TRUE(Refused(AF_INET, address, server.port)) << address;
        }
    }
    freeifaddrs(interfaces);
}

TEST_F(YerelTest, TurnTimeOutsFollowTheServersClock) {
    LogIn(&app, "Ayşe");
    App* guest = Second("Berk");
    // Fixes the server's clock through its test endpoint so deadlines can be advanced precisely.
    ASSERT_EQ(Post("/test/clock", R"({"now":784111777})").status, 200);
    OnlineMatchOptions run{2, 2, 0, "sure-30", nullptr, 0, "deneme"};
    OnlineMatchOptions classic{2, 2, 0, nullptr, nullptr, 1, nullptr};
    int64_t ids[2];
    int i = 0;
    // The first pass opens an engine-run room, the second a classic one. Each is private, so the
    // guest needs an invite.
    for (OnlineMatchOptions* options : {&run, &classic}) {
        int64_t id = ids[i++] = Int(Json_Get(Done(Online_CreateMatch(&app, options)), "match"), "id");
        Done(Online_JoinMatch(guest, id), ONLINE_INVALID);  // not public, not invited
        Done(Online_InviteToMatch(&app, id, Online_User(guest)->id));
        Done(Online_JoinMatch(guest, id));
        Done(Online_SetSeat(guest, id, nullptr, -2, 1));
        const JsonValue* started = Json_Get(Done(Online_StartMatch(&app, id, nullptr)), "match");
        // Right after start, each room's turn deadline lies ahead.
        EXPECT_GT(Online_SecondsUntil(&app, Text(started, "turnDeadline").c_str()), 0);
    }
    // The engine's deadline passes: the late seat is skipped with a move for everyone.
    ASSERT_EQ(Post("/test/clock", R"({"advance":31})").status, 200);
    const JsonValue* late = Done(Online_GetMatch(guest, ids[0], 0, 0));
    EXPECT_TRUE(Json_Bool(Json_Get(Json_Get(late, "match"), "myTurn"), 0));
    const JsonValue* moves = Json_Get(late, "moves");
    // The guest's reading shows two moves: the start, and the skip of the late seat with t 3.
    ASSERT_EQ(Json_Count(moves), 2);
    EXPECT_EQ(Int(Json_Get(Json_At(moves, 1), "move"), "t"), 3);
    // A classic turn's hour runs out: the seat is marked away and the turn passes.
    ASSERT_EQ(Post("/test/clock", R"({"advance":3600})").status, 200);
    const JsonValue* passed = Json_Get(Done(Online_GetMatch(guest, ids[1], 0, 0)), "match");
    EXPECT_TRUE(Json_Bool(Json_Get(passed, "myTurn"), 0));
    EXPECT_TRUE(Json_Bool(Json_Get(Json_At(Json_Get(passed, "players"), 0), "away"), 0));
    EXPECT_EQ(Int(passed, "turnNo"), 1);
    // The host's move against the old move number 0 is now a conflict.
    Done(Online_SendMove(&app, ids[1], 0, "{}", nullptr, -1, nullptr), ONLINE_CONFLICT);
}

// A seat that stays away from its turn: once its clock runs out the server's
// bot plays the whole turn. The bot's card opens a window for the seat that
// is here; after that seat answers, the turn goes on with the bot at once:
// the away seat is not waited for again, and no new clock starts for it.
TEST_F(YerelTest, AnAwaySeatsWholeTurnIsPlayedByTheServersBot) {
    // The server is restarted with a fixed seed option so the run is the same each time.
    server.Stop();
    server.options = {"--quendra-tohum", "1f"};
    ASSERT_TRUE(server.Start());
    LogIn(&app, "Ayşe");
    App* guest = Second("Berk");
    ASSERT_EQ(Post("/test/clock", R"({"now":1900000000})").status, 200);
    OnlineMatchOptions options{2, 2, 0, "arkadas-60,macera", nullptr, 0, "quendra"};
    int64_t id = Int(Json_Get(Done(Online_CreateMatch(&app, &options)), "match"), "id");
    Done(Online_InviteToMatch(&app, id, Online_User(guest)->id));
    Done(Online_JoinMatch(guest, id));
    // The host takes the nisanci hero and the guest the dev hero. Only the host will ever act.
    Done(Online_SetSeat(&app, id, R"({"kahraman":"nisanci"})", -2, -1));
    Done(Online_SetSeat(guest, id, R"({"kahraman":"dev"})", -2, 1));
    Done(Online_StartMatch(&app, id, nullptr));

    // Seat 0 plays its turns with the rules' bot on its own view; seat 1 never acts.
    uint64_t choices = 3;
    int32_t away_turn = -1;  // the rules' number of seat 1's first turn, once its clock ran out
    int answered_in_away_turn = 0;
    // The loop is capped at 400 steps so a turn that never passes ends the test instead of hanging
    // it.
    for (int step = 0; step < 400; step++) {
        const JsonValue* match = Json_Get(Done(Online_GetMatch(&app, id, 0, 0)), "match");
        ASSERT_EQ(Text(match, "status"), "active");
        KuralDurum view;
        ASSERT_TRUE(Test_DecodeSeatView(Json_Get(match, "view"), &view));
        // The first waiting seat, or -1 when the list is empty.
        int waiting = (int)Json_Int(Json_At(Json_Get(match, "waiting"), 0), -1);
        if (away_turn >= 0 && (view.sira != 1 || view.baslayan_tur != away_turn)) break;  // the turn passed
        // When seat 1 is waited on, 61 seconds pass so its clock runs out. If it is seat 1's own
        // turn, that turn's number is kept to spot when the turn passes.
        if (waiting == 1) {
            // Seat 1's clock runs out: in a window of seat 0's turn, or on its own turn.
            ASSERT_LT(away_turn, 0) << "seat 1 waited again in the turn the bot took, step " << step;
            if (view.sira == 1) away_turn = view.baslayan_tur;
            ASSERT_EQ(Post("/test/clock", R"({"advance":61})").status, 200);
            continue;
        }
        ASSERT_EQ(waiting, 0) << "step " << step;
        // Counts seat 0's answers inside the turn the bot plays for seat 1.
        if (away_turn >= 0) answered_in_away_turn++;
        KuralKomut command;
        Bot_Sec(&command, &view, 0, 1, &choices);
        if (!Kural_GecerliMi(&view, &command)) {
            // The bot may guess on hidden cards; the view's first legal command always stands.
            KuralKomut legal[KURAL_LISTE_KAPASITE];
            ASSERT_GT(Kural_Gecerli(&view, legal, KURAL_LISTE_KAPASITE), 0);
            command = legal[0];
        }
        char text[96];
        // The command is sent as JSON with its tur, a, b and c fields.
        snprintf(text, sizeof text, R"({"tur":%d,"a":%d,"b":%d,"c":%d})", command.tur, command.a, command.b, command.c);
        Done(Online_SendCommand(&app, id, text, -1));
    }
    ASSERT_GE(away_turn, 0) << "seat 1's turn never came";
    // The bot's play must have left seat 0 at least one window to answer in.
    EXPECT_GT(answered_in_away_turn, 0) << "the bot's turn opened no window for seat 0";
}
