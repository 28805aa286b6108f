// Every request's path, method, login need, body or query and argument
// checks, the save data both ways, and the call accessors.

#include <functional>

#include "core/json/json.h"
#include "tests/online/online_fixture.h"

namespace {

using MakeCall = std::function<OnlineCall*(App*)>;

class OnlineRequests : public OnlineTest {
protected:
    // Logged in by a stored token that is still being checked: calls stay
    // queued and show what they would send.
    void SetUp() override {
        // The base fixture's setup runs first, so the platform stub and the App exist before this
        // fixture pins the clock and writes a token.
        OnlineTest::SetUp();
        SetTime(0);
        // The token file has to be in the base folder before Init runs, so that Init finds a
        // stored token and starts its check.
        WriteTokenFile(platform.Base(), TestToken(30, 'r'));
        // ASSERT stops the setup here if Init does not return 1, so no case runs against an App
        // that failed to start.
        ASSERT_EQ(Init(platform.Base()), 1);
    }
    // Gives the text a call would send: the body for a POST and the query for a GET. A null
    // pointer becomes an empty string, because building a std::string from a null pointer is
    // undefined behaviour; that is also why rows with nothing to send expect "".
    std::string Sent(const OnlineCall* call) {
        if (call->is_post) return call->body ? call->body : "";
        return call->query ? call->query : "";
    }
};

// One row per request function. make builds the call against the given App, and the other fields
// are the values the loop checks on the queued call.
struct RequestCase {
    const char* name;
    MakeCall make;
    const char* path;
    int is_post;
    int needs_login;
    const char* sent;  // body of a POST, query of a GET
    // Expected value of call->match_id. Only join by id, start, leave, rematch, move, seat and
    // command expect 41. Invite, match read and replay also take id 41 but expect 0.
    int64_t match_id;
};

struct RefusedCase {
    const char* name;
    MakeCall make;
    // The exact error string OnlineCall_Error must return for the refused call.
    const char* text;
};

// The empty entry and the null entry are both dropped. With a count of 4, the "achievements skip
// empty" row expects only "ilk" and "son" in the body.
const char* const kNames[] = {"ilk", "", nullptr, "son"};
const OnlineCounter kCounter = {"kazanilan", 3};

}  // namespace

TEST_F(OnlineRequests, PathsBodiesAndQueries) {
    // The third field 1 gives "order":"asc", and the null fifth field is left out of the body. In
    // plain, third field 0 gives "desc", every null string is left out, and with the last field 0
    // the seed 7 is not sent.
    OnlineScore score{"haftalik", 1200, 1, "Usta", nullptr, "2024-05-01", 99, 1};
    OnlineScore plain{"b", -5, 0, nullptr, nullptr, nullptr, 7, 0};
    OnlineCounter adds[2] = {{"a", 1}, {"b", -2}};
    // Second field 0 still gives minPlayers equal to maxPlayers (3), and third field 1 gives
    // "public":true. The spaced state JSON comes back compact as {"tahta":[1,2]}. In server_run
    // the engine is set, and the expected body has neither state nor turnHours.
    OnlineMatchOptions classic{3, 0, 1, "arkadas", "{ \"tahta\" : [1, 2] }", 24, nullptr};
    OnlineMatchOptions server_run{4, 0, 0, "eslesme", "{}", 24, "quendra"};
    // The zero byte in the middle shows the save data is counted by length, not ended at the first
    // zero. The "write" row gives baseRev -3 and expects 0 in the body.
    uint8_t bytes[4] = {0xff, 0x00, 'a', 'b'};
    // Worked mappings in the rows. Progress is clamped: 150 gives 100 and -5 gives 0. Score scope
    // 1 is friends, 2 is around and 7 falls back to global; only global needs no login. Limit 0 or
    // -1 becomes 20, while 5 is kept. The board name is percent-encoded as UTF-8. Move next -1,
    // command turn -1, and match ver and since 0 are left out. For seat, team -2 with ready -1
    // leaves both out, team -1 sends null, and ready 5 sends true.
    const RequestCase cases[] = {
        {"me", [](App* a) { return Online_GetMe(a); }, "oyun/ben", 0, 1, "", 0},
        {"progress high", [](App* a) { return Online_SetProgress(a, 150); }, "oyun/ilerleme", 1, 1,
         R"({"game":"quendra","progress":100})", 0},
        {"progress low", [](App* a) { return Online_SetProgress(a, -5); }, "oyun/ilerleme", 1, 1,
         R"({"game":"quendra","progress":0})", 0},
        {"achievement", [](App* a) { return Online_UnlockAchievement(a, "ilk kan"); }, "oyun/ilerleme", 1, 1,
         R"({"game":"quendra","achievement":"ilk kan"})", 0},
        {"achievements skip empty", [](App* a) { return Online_UnlockAchievements(a, kNames, 4); }, "oyun/ilerleme", 1, 1,
         R"({"game":"quendra","achievements":["ilk","son"]})", 0},
        {"achievement list", [](App* a) { return Online_GetAchievements(a); }, "oyun/basarimlar", 0, 0, "", 0},
        {"score", [&](App* a) { return Online_SubmitScore(a, &score); }, "oyun/skor", 1, 1,
         R"({"game":"quendra","board":"haftalik","score":1200,"order":"asc","title":"Usta","date":"2024-05-01","seed":99})", 0},
        {"score plain", [&](App* a) { return Online_SubmitScore(a, &plain); }, "oyun/skor", 1, 1,
         R"({"game":"quendra","board":"b","score":-5,"order":"desc"})", 0},
        {"scores friends", [](App* a) { return Online_GetScores(a, "haftalik", 1, 0); }, "oyun/skorlar", 0, 1,
         "board=haftalik&scope=friends&limit=20", 0},
        {"scores other scope", [](App* a) { return Online_GetScores(a, "a b/ç", 7, 5); }, "oyun/skorlar", 0, 0,
         "board=a%20b%2F%C3%A7&scope=global&limit=5", 0},
        {"scores around", [](App* a) { return Online_GetScores(a, "x", 2, -1); }, "oyun/skorlar", 0, 1,
         "board=x&scope=around&limit=20", 0},
        {"boards", [](App* a) { return Online_GetBoards(a); }, "oyun/tablolar", 0, 0, "", 0},
        {"daily", [](App* a) { return Online_GetDaily(a); }, "oyun/gunluk", 0, 0, "", 0},
        {"summary", [](App* a) { return Online_GetSummary(a); }, "oyun/ozet", 0, 0, "", 0},
        {"stats both", [&](App* a) { return Online_UpdateStats(a, adds, 2, &kCounter, 1); }, "oyun/istatistik", 1, 1,
         R"({"game":"quendra","add":{"a":1,"b":-2},"max":{"kazanilan":3}})", 0},
        {"stats max only", [&](App* a) { return Online_UpdateStats(a, nullptr, 5, &kCounter, 1); }, "oyun/istatistik", 1, 1,
         R"({"game":"quendra","max":{"kazanilan":3}})", 0},
        {"stats read", [](App* a) { return Online_GetStats(a); }, "oyun/istatistik", 0, 0, "", 0},
        {"saves", [](App* a) { return Online_ListSaves(a); }, "oyun/kayitlar", 0, 1, "", 0},
        {"load", [](App* a) { return Online_LoadSave(a, 9); }, "oyun/kayit", 0, 1, "slot=9", 0},
        {"write", [&](App* a) { return Online_WriteSave(a, 2, bytes, 4, -3, "Bölüm 2", 1); }, "oyun/kayit", 1, 1,
         R"({"game":"quendra","slot":2,"data":"/wBhYg==","baseRev":0,"label":"Bölüm 2","device":"Linux","force":true})", 0},
        {"write empty", [](App* a) { return Online_WriteSave(a, 0, nullptr, 0, 4, nullptr, 0); }, "oyun/kayit", 1, 1,
         R"({"game":"quendra","slot":0,"data":"","baseRev":4,"device":"Linux"})", 0},
        {"delete", [](App* a) { return Online_DeleteSave(a, 1); }, "oyun/kayit/sil", 1, 1,
         R"({"game":"quendra","slot":1})", 0},
        {"history", [](App* a) { return Online_GetSaveHistory(a, 1); }, "oyun/kayit/gecmis", 0, 1, "slot=1", 0},
        {"restore", [](App* a) { return Online_RestoreSave(a, 1, 77); }, "oyun/kayit/geri", 1, 1,
         R"({"game":"quendra","slot":1,"id":77})", 0},
        {"create null options", [](App* a) { return Online_CreateMatch(a, nullptr); }, "oyun/mac/ac", 1, 1,
         R"({"game":"quendra","maxPlayers":2,"minPlayers":2,"public":false})", 0},
        {"create classic", [&](App* a) { return Online_CreateMatch(a, &classic); }, "oyun/mac/ac", 1, 1,
         R"({"game":"quendra","maxPlayers":3,"minPlayers":3,"public":true,"mode":"arkadas","state":{"tahta":[1,2]},"turnHours":24})",
         0},
        {"create with engine", [&](App* a) { return Online_CreateMatch(a, &server_run); }, "oyun/mac/ac", 1, 1,
         R"({"game":"quendra","maxPlayers":4,"minPlayers":4,"public":false,"mode":"eslesme","engine":"quendra"})", 0},
        {"join by code", [](App* a) { return Online_JoinMatchByCode(a, "ABC234"); }, "oyun/mac/katil", 1, 1,
         R"({"game":"quendra","code":"ABC234"})", 0},
        {"join by id", [](App* a) { return Online_JoinMatch(a, 41); }, "oyun/mac/katil", 1, 1,
         R"({"game":"quendra","id":41})", 41},
        {"invite", [](App* a) { return Online_InviteToMatch(a, 41, 6); }, "oyun/mac/davet", 1, 1,
         R"({"game":"quendra","id":41,"user":6})", 0},
        {"friends", [](App* a) { return Online_GetFriends(a); }, "oyun/arkadaslar", 0, 1, "", 0},
        {"matches", [](App* a) { return Online_GetMatches(a); }, "oyun/maclar", 0, 1, "", 0},
        {"lobby", [](App* a) { return Online_GetLobby(a); }, "oyun/lobi", 0, 1, "", 0},
        {"start", [](App* a) { return Online_StartMatch(a, 41, nullptr); }, "oyun/mac/baslat", 1, 1,
         R"({"game":"quendra","id":41})", 41},
        {"start with state", [](App* a) { return Online_StartMatch(a, 41, "[1]"); }, "oyun/mac/baslat", 1, 1,
         R"({"game":"quendra","id":41,"state":[1]})", 41},
        {"match id only", [](App* a) { return Online_GetMatch(a, 41, 0, 0); }, "oyun/mac", 0, 1, "id=41", 0},
        {"match since", [](App* a) { return Online_GetMatch(a, 41, 3, 12); }, "oyun/mac", 0, 1, "id=41&ver=3&since=12", 0},
        {"leave", [](App* a) { return Online_LeaveMatch(a, 41); }, "oyun/mac/ayril", 1, 1, R"({"game":"quendra","id":41})", 41},
        {"rematch", [](App* a) { return Online_Rematch(a, 41); }, "oyun/mac/rovans", 1, 1, R"({"game":"quendra","id":41})", 41},
        {"move without next", [](App* a) { return Online_SendMove(a, 41, 3, "{\"k\":1}", nullptr, -1, nullptr); },
         "oyun/mac/hamle", 1, 1, R"({"game":"quendra","id":41,"turnNo":3,"move":{"k":1}})", 41},
        {"move with all", [](App* a) { return Online_SendMove(a, 41, 3, "1", "{\"s\":2}", 0, "{\"w\":0}"); },
         "oyun/mac/hamle", 1, 1, R"({"game":"quendra","id":41,"turnNo":3,"move":1,"state":{"s":2},"next":0,"end":{"w":0}})",
         41},
        {"seat unchanged", [](App* a) { return Online_SetSeat(a, 41, nullptr, -2, -1); }, "oyun/mac/koltuk", 1, 1,
         R"({"game":"quendra","id":41})", 41},
        {"seat no team", [](App* a) { return Online_SetSeat(a, 41, "{\"kahraman\":\"dev\"}", -1, 0); }, "oyun/mac/koltuk",
         1, 1, R"({"game":"quendra","id":41,"data":{"kahraman":"dev"},"team":null,"ready":false})", 41},
        {"seat team 7", [](App* a) { return Online_SetSeat(a, 41, nullptr, 7, 5); }, "oyun/mac/koltuk", 1, 1,
         R"({"game":"quendra","id":41,"team":7,"ready":true})", 41},
        {"command no turn", [](App* a) { return Online_SendCommand(a, 41, "{\"tur\":1}", -1); }, "oyun/mac/komut", 1, 1,
         R"({"game":"quendra","id":41,"command":{"tur":1}})", 41},
        {"command turn", [](App* a) { return Online_SendCommand(a, 41, "{}", 0); }, "oyun/mac/komut", 1, 1,
         R"({"game":"quendra","id":41,"command":{},"turnNo":0})", 41},
        {"replay", [](App* a) { return Online_GetReplay(a, 41); }, "oyun/mac/tekrar", 0, 1, "id=41", 0},
        {"server", [](App* a) { return Online_GetServerInfo(a); }, "oyun/sunucu", 0, 0, "", 0},
    };
    // Each call is checked field by field while still queued and then released. A failure names
    // the row, so one bad row does not hide the others.
    for (const RequestCase& c : cases) {
        OnlineCall* call = c.make(&app);
        ASSERT_NE(call, nullptr) << c.name;
        // A finished call here would mean its arguments were refused, so the error text is added
        // to the message.
        EXPECT_FALSE(call->finished) << c.name << ": " << call->error;
        EXPECT_STREQ(call->path, c.path) << c.name;
        EXPECT_EQ(call->is_post, c.is_post) << c.name;
        EXPECT_EQ(call->needs_login, c.needs_login) << c.name;
        EXPECT_EQ(Sent(call), c.sent) << c.name;
        EXPECT_EQ(call->match_id, c.match_id) << c.name;
        // Only the "load" row expects the flag that asks for the reply's data to be decoded from
        // base64.
        EXPECT_EQ(call->decode_save_data, strcmp(c.name, "load") == 0) << c.name;
        OnlineCall_Release(call);
    }
}

TEST_F(OnlineRequests, RefusedArgumentsFinishAtOnceAndSendNothing) {
    // 1048577 is one byte over 1 MiB (1048576). The vector is static so that the lambda in the
    // table, which captures nothing, can still use it.
    static std::vector<uint8_t> big(1048577, 7);
    OnlineScore no_board{"", 1, 0, nullptr, nullptr, nullptr, 0, 0};
    // The 51 counters let the "30 and 21" row go one over the limit of 50, which shows the limit
    // counts the add list and the max list together.
    OnlineCounter many[51];
    for (OnlineCounter& counter : many) counter = {"c", 1};
    OnlineCounter unnamed[2] = {{"a", 1}, {"", 2}};
    // A null list with a positive count is refused like a zero count, and a negative count is
    // treated as no counters. Slots 10 and 11 are refused like -1. Null data with length 3 is
    // refused, while the "write empty" case above shows length 0 is accepted. A null command gets
    // its own message, but an empty command string is refused as invalid JSON.
    const RefusedCase cases[] = {
        {"achievement", [](App* a) { return Online_UnlockAchievement(a, ""); }, "Başarımın adı boş"},
        {"achievement null", [](App* a) { return Online_UnlockAchievement(a, nullptr); }, "Başarımın adı boş"},
        {"achievements none", [](App* a) { return Online_UnlockAchievements(a, kNames, 0); }, "Başarım listesi boş"},
        {"achievements null", [](App* a) { return Online_UnlockAchievements(a, nullptr, 3); }, "Başarım listesi boş"},
        {"score record", [](App* a) { return Online_SubmitScore(a, nullptr); }, "Tablonun adı boş"},
        {"score board", [&](App* a) { return Online_SubmitScore(a, &no_board); }, "Tablonun adı boş"},
        {"scores board", [](App* a) { return Online_GetScores(a, nullptr, 0, 0); }, "Tablonun adı boş"},
        {"no counters", [](App* a) { return Online_UpdateStats(a, nullptr, 3, nullptr, 2); }, "Sayaç yok"},
        {"negative counts", [&](App* a) { return Online_UpdateStats(a, many, -1, many, 0); }, "Sayaç yok"},
        {"30 and 21 counters", [&](App* a) { return Online_UpdateStats(a, many, 30, many, 21); }, "Bir istekte en çok 50 sayaç"},
        {"unnamed counter", [&](App* a) { return Online_UpdateStats(a, unnamed, 2, nullptr, 0); }, "Sayacın adı boş"},
        {"load slot", [](App* a) { return Online_LoadSave(a, 10); }, "Yuva 0-9 olmalı"},
        {"write slot", [](App* a) { return Online_WriteSave(a, -1, "x", 1, 0, nullptr, 0); }, "Yuva 0-9 olmalı"},
        {"delete slot", [](App* a) { return Online_DeleteSave(a, 10); }, "Yuva 0-9 olmalı"},
        {"history slot", [](App* a) { return Online_GetSaveHistory(a, -1); }, "Yuva 0-9 olmalı"},
        {"restore slot", [](App* a) { return Online_RestoreSave(a, 11, 1); }, "Yuva 0-9 olmalı"},
        {"write no data", [](App* a) { return Online_WriteSave(a, 0, nullptr, 3, 0, nullptr, 0); }, "Kayıt yok"},
        {"write 1 MiB + 1", [](App* a) { return Online_WriteSave(a, 0, big.data(), big.size(), 0, nullptr, 0); },
         "Kayıt en çok 1 MB olabilir"},
        {"code empty", [](App* a) { return Online_JoinMatchByCode(a, ""); }, "Maçın kodu boş"},
        {"code null", [](App* a) { return Online_JoinMatchByCode(a, nullptr); }, "Maçın kodu boş"},
        {"move null", [](App* a) { return Online_SendMove(a, 1, 0, nullptr, "{}", 1, nullptr); }, "Hamle boş"},
        {"team 8", [](App* a) { return Online_SetSeat(a, 1, nullptr, 8, 1); }, "Takım 0-7 olmalı"},
        {"team -3", [](App* a) { return Online_SetSeat(a, 1, nullptr, -3, 1); }, "Takım 0-7 olmalı"},
        {"command null", [](App* a) { return Online_SendCommand(a, 1, nullptr, 0); }, "Komut boş"},
        {"create state", [](App* a) {
             // The state text "{oops" is not valid JSON, so the create call is refused before
             // anything else in the options matters.
             OnlineMatchOptions options{2, 2, 0, nullptr, "{oops", 0, nullptr};
             return Online_CreateMatch(a, &options);
         }, "Geçersiz JSON: state_json"},
        {"start state", [](App* a) { return Online_StartMatch(a, 1, "[1,"); }, "Geçersiz JSON: state_json"},
        {"move end", [](App* a) { return Online_SendMove(a, 1, 0, "{}", nullptr, -1, "nope"); },
         "Geçersiz JSON: move_json, state_json ya da end_json"},
        {"seat data", [](App* a) { return Online_SetSeat(a, 1, "{\"a\":}", -2, -1); }, "Geçersiz JSON: data_json"},
        {"command text", [](App* a) { return Online_SendCommand(a, 1, "", -1); }, "Geçersiz JSON: command_json"},
    };
    // Each refused call is already done, with the ONLINE_INVALID result and no match id, even when
    // the row passed match id 1.
    for (const RefusedCase& c : cases) {
        OnlineCall* call = c.make(&app);
        ASSERT_NE(call, nullptr) << c.name;
        EXPECT_EQ(OnlineCall_IsDone(call), 1) << c.name;
        EXPECT_EQ(OnlineCall_Result(call), ONLINE_INVALID) << c.name;
        EXPECT_STREQ(OnlineCall_Error(call), c.text) << c.name;
        EXPECT_EQ(call->match_id, 0) << c.name;
        OnlineCall_Release(call);
    }
    // Refused calls must not be sent on the next frame step either, so the request count is read
    // only after a frame has run.
    Frame();
    // Only the stored token's check went out.
    EXPECT_EQ(Online_RequestCount(&app), Online_RequestCountFor(&app, "oyun/ben")) << "a refused request went out";
}

// This is the other side of the 1048577-byte case above: exactly 1048576 bytes is accepted.
TEST_F(OnlineRequests, SaveOfExactlyOneMebibyteIsAccepted) {
    std::vector<uint8_t> bytes(1048576);
    // Taking i * 31 + 7 as a byte wraps modulo 256, so every byte value appears. A swapped or
    // dropped byte then changes the compared data.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 31 + 7);
    OnlineCall* call = Online_WriteSave(&app, 3, bytes.data(), bytes.size(), 2, nullptr, 0);
    ASSERT_FALSE(call->finished) << call->error;
    // The body is parsed back to reach the "data" string. The parse returns a document that
    // Json_Free must release.
    JsonDocument* body = Json_Parse(call->body, (int64_t)strlen(call->body), nullptr, 0);
    const JsonValue* data = Json_Get(Json_Root(body), "data");
    // Padded base64 uses 4 characters per 3 bytes, rounded up. 1048576 / 3 rounds up to 349526,
    // and 349526 × 4 = 1398104, so no line breaks are added.
    EXPECT_EQ(Json_StringLength(data), 1398104u);
    uint8_t* decoded = nullptr;
    uint64_t length = 0;
    // A return of 1 means the decode succeeded. The decoded buffer is the caller's to release with
    // free, which happens below.
    ASSERT_EQ(Online_Base64Decode(data->string, Json_StringLength(data), &decoded, &length), 1);
    EXPECT_EQ(length, bytes.size());
    EXPECT_EQ(memcmp(decoded, bytes.data(), bytes.size()), 0);
    free(decoded);
    Json_Free(body);
    OnlineCall_Release(call);
}

// Each row is a reply body for a load call and what the accessors should then report. CR/LF inside
// the data and missing padding are accepted. A space, text after the padding, or '-' makes the
// data unreadable, and so does a non-string or missing "data" field.
TEST_F(OnlineRequests, SaveDataReplies) {
    struct Case {
        const char* body;
        uint32_t result;
        const char* error;
        std::string bytes;
    } cases[] = {
        {R"({"data":"/wBhYg=="})", ONLINE_DONE, "", std::string("\xff\0ab", 4)},
        {R"({"data":"/wBh\r\nYg"})", ONLINE_DONE, "", std::string("\xff\0ab", 4)},
        {R"({"data":""})", ONLINE_DONE, "", ""},
        {R"({"data":"/wBh Yg=="})", ONLINE_ERROR, "Kayıt okunamadı", ""},
        {R"({"data":"/wBhYg==QQ"})", ONLINE_ERROR, "Kayıt okunamadı", ""},
        {R"({"data":"/w-h"})", ONLINE_ERROR, "Kayıt okunamadı", ""},
        {R"({"data":17})", ONLINE_ERROR, "Kayıt okunamadı", ""},
        {R"({"rev":2})", ONLINE_ERROR, "Kayıt okunamadı", ""},
    };
    // Answering the stored token's check with a user lets the login finish, so the load calls
    // below are sent rather than kept queued.
    platform.Always("oyun/ben", 200, R"({"user":{"id":1}})");
    Settle();
    for (const Case& c : cases) {
        // Once serves a single reply, so each row's load call gets its own body.
        platform.Once("oyun/kayit", 200, c.body);
        OnlineCall* call = Online_LoadSave(&app, 4);
        Settle();
        ASSERT_TRUE(OnlineCall_IsDone(call)) << c.body;
        EXPECT_EQ(OnlineCall_Result(call), c.result) << c.body;
        EXPECT_STREQ(OnlineCall_Error(call), c.error) << c.body;
        // The status stays 200 even for unreadable data, because the error comes from decoding the
        // data and not from HTTP.
        EXPECT_EQ(OnlineCall_StatusCode(call), 200u) << c.body;
        EXPECT_NE(OnlineCall_Json(call), nullptr) << "the reply stays readable: " << c.body;
        // 99 is a sentinel: a failed read must set size to 0, and a successful read must overwrite
        // it with the real byte count.
        uint64_t size = 99;
        const uint8_t* data = OnlineCall_SaveData(call, &size);
        if (c.result == ONLINE_DONE) {
            ASSERT_NE(data, nullptr) << c.body;
            EXPECT_EQ(std::string((const char*)data, size), c.bytes) << c.body;
            // A zero byte follows the data even when there is no data, so the bytes can also be
            // read as text.
            EXPECT_EQ(data[size], 0) << "a zero byte follows the bytes";
        } else {
            EXPECT_EQ(data, nullptr) << c.body;
            EXPECT_EQ(size, 0u) << c.body;
        }
        OnlineCall_Release(call);
    }
}

TEST_F(OnlineRequests, StateChecksBeforeInitAndWhileLoggedOut) {
    // A zeroed App that was never passed to Online_Init, so every request against it is refused at
    // once.
    App fresh{};
    OnlineCall* early = Online_GetBoards(&fresh);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(OnlineCall_Result(early), ONLINE_INVALID);
    EXPECT_STREQ(OnlineCall_Error(early), "Online_Init çağrılmadı");
    // The path is still recorded on a call refused for this reason.
    EXPECT_STREQ(early->path, "oyun/tablolar");
    OnlineCall_Release(early);
    // Shutdown on an App that was never started is called, and the test expects it to return
    // without failing.
    Online_Shutdown(&fresh);
    // With no App at all, the request function returns null rather than a call object.
    EXPECT_EQ(Online_GetMe(nullptr), nullptr);

    // After logout, the calls that need a login finish at once, but board reads need none and are
    // still sent.
    Online_Logout(&app);
    platform.Always("oyun/tablolar", 200, R"({"boards":[]})");
    OnlineCall* me = Online_GetMe(&app);
    OnlineCall* around = Online_GetScores(&app, "b", 2, 0);
    OnlineCall* boards = Online_GetBoards(&app);
    OnlineCall* command = Online_SendCommand(&app, 5, "{}", 1);
    // The around-scope score read is refused here, while the earlier global-scope row needed no
    // login.
    for (OnlineCall* call : {me, around, command}) {
        EXPECT_EQ(OnlineCall_Result(call), ONLINE_LOGIN_REQUIRED);
        EXPECT_STREQ(OnlineCall_Error(call), "Kestrune'e giriş yapılmadı");
        EXPECT_EQ(call->match_id, 0) << "a finished call records no match";
    }
    // A pending call reports an empty error string, not a null one, and no JSON until its reply
    // arrives.
    EXPECT_FALSE(OnlineCall_IsDone(boards));
    EXPECT_EQ(OnlineCall_Result(boards), ONLINE_PENDING);
    EXPECT_STREQ(OnlineCall_Error(boards), "");
    EXPECT_EQ(OnlineCall_Json(boards), nullptr);
    Settle();
    EXPECT_EQ(OnlineCall_Result(boards), ONLINE_DONE);
    // Exactly one request went out: the board read, and none of the refused calls.
    EXPECT_EQ(Online_RequestCountFor(&app, "oyun/tablolar"), 1);
    for (OnlineCall* call : {me, around, boards, command}) OnlineCall_Release(call);
}

TEST_F(OnlineRequests, AccessorsOnNullAndLateCompletion) {
    // Each accessor has a fixed answer for a null call. Cancel and Release take null without
    // failing.
    EXPECT_EQ(OnlineCall_IsDone(nullptr), 0);
    EXPECT_EQ(OnlineCall_Result(nullptr), ONLINE_INVALID);
    EXPECT_STREQ(OnlineCall_Error(nullptr), "Geçersiz istek");
    EXPECT_EQ(OnlineCall_StatusCode(nullptr), 0u);
    EXPECT_EQ(OnlineCall_Json(nullptr), nullptr);
    // 5 is a sentinel that the null call must reset to 0.
    uint64_t size = 5;
    EXPECT_EQ(OnlineCall_SaveData(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    OnlineCall_Cancel(nullptr);
    OnlineCall_Release(nullptr);

    int delivered = 0;
    // A lambda that captures nothing converts to a plain function pointer. The counter is reached
    // through the user pointer instead.
    auto count = [](App*, OnlineCall*, void* user) { ++*(int*)user; };
    // The empty name refuses this call at once, and a frame runs before the callback is set. This
    // checks that a call finished earlier is still delivered to a callback set late.
    OnlineCall* call = Online_UnlockAchievement(&app, "");
    Frame();
    OnlineCall_SetCompleted(call, count, &delivered);
    EXPECT_EQ(delivered, 0) << "delivery waits for the frame step";
    // After two frame steps the count is exactly 1, so the callback is not delivered a second
    // time.
    Frame();
    Frame();
    EXPECT_EQ(delivered, 1);

    // Cancelling a queued call finishes it with 8; releasing a pending one does not stop it.
    platform.Always("oyun/gunluk", 200, "{}");
    OnlineCall* cancelled = Online_GetDaily(&app);
    // Cancelling a queued call finishes it at once, with the cancelled result and its own message.
    OnlineCall_Cancel(cancelled);
    EXPECT_EQ(OnlineCall_Result(cancelled), ONLINE_CANCELLED);
    EXPECT_STREQ(OnlineCall_Error(cancelled), "İptal edildi");
    // The call is released right away but still sent. A count of 1 for this path shows the
    // cancelled call was never sent.
    OnlineCall_Release(Online_GetDaily(&app));
    Settle();
    EXPECT_EQ(Online_RequestCountFor(&app, "oyun/gunluk"), 1);
    OnlineCall_Release(cancelled);
    OnlineCall_Release(call);
    // The final frame runs after every call has been released.
    Frame();
}
