// Platform calls against the scripted platform: ordering, rate limiting,
// reply translation, the server clock, ISO dates and the request counters.

#include <algorithm>

#include "core/json/json_writer.h"
#include "tests/online/online_fixture.h"

namespace {

// The fixture starts the client clock at 0 and points the client at the scripted platform before
// each test.
class OnlineCalls : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        SetTime(0);
        ASSERT_EQ(Init(platform.Base()), 1);
    }
    // A GET with no query string. needs_login = 1 marks the call as needing a logged-in token.
    OnlineCall* Get(const char* path, int needs_login = 0) { return MakeGet(Client(), path, nullptr, needs_login); }
};

}  // namespace

// Calls to the same path go out one after another in creation order. A call to another path is not
// held back by them.
TEST_F(OnlineCalls, OnePathAtATimeInCreationOrder) {
    // The first oyun/a reply is delayed 200 ms so the first request is still in flight during the
    // first Frame. A second request sent beside it would show up there.
    platform.Once("oyun/a", 200, "{\"n\":1}", 200);
    platform.Once("oyun/a", 200, "{\"n\":2}");
    platform.Always("oyun/b", 200, "{}");
    OnlineCall* first = Get("oyun/a");
    OnlineCall* second = Get("oyun/a");
    OnlineCall* other = Get("oyun/b");
    Frame();
    EXPECT_NE(first->request, nullptr);
    EXPECT_EQ(second->request, nullptr) << "the second call went out beside the first";
    EXPECT_NE(other->request, nullptr);
    Settle();
    ASSERT_TRUE(first->finished && second->finished);
    EXPECT_EQ(Json_Int(Json_Get(Json_Root(first->reply), "n"), 0), 1);
    EXPECT_EQ(Json_Int(Json_Get(Json_Root(second->reply), "n"), 0), 2);
    // Each request carries the game name set in Init as its `game` parameter.
    EXPECT_EQ(platform.Seen("oyun/a")[0].game, "quendra");
}

// Each 429 doubles the shared back-off from 3 s. While it holds, no due call is sent, and the
// fifth 429 ends the call as busy. A later raise is capped at 60, and a calm minute halves the
// back-off.
TEST_F(OnlineCalls, RateLimitBacksOffAndDecays) {
    platform.Always("oyun/a", 429, "");
    OnlineCall* call = Get("oyun/a");
    OnlineCall* bystander = Get("oyun/b");
    // The bystander becomes due at t = 1, inside the first 3 s hold-off. Its request must stay
    // unsent at t = 2.
    bystander->next_try = 1;  // due while the first back-off holds
    double at = 0;
    for (double expected : {3.0, 6.0, 12.0, 24.0}) {
        Settle();
        EXPECT_EQ(Client()->backoff, expected);
        // next_try is the time of the failed attempt plus the new back-off. For example, the
        // second attempt at t = 3 gives 3 + 6 = 9.
        EXPECT_EQ(call->next_try, at + expected);
        EXPECT_FALSE(call->finished);
        if (expected == 3) {
            SetTime(2);
            Frame();
            EXPECT_EQ(bystander->request, nullptr) << "a call went out during the hold-off";
            // Returns the clock to 0 so the loop's own time arithmetic stays as it was.
            SetTime(0);
        }
        at += expected;
        SetTime(at);
    }
    Settle();
    ASSERT_TRUE(call->finished);
    EXPECT_EQ(call->result, ONLINE_BUSY);
    EXPECT_EQ(call->attempts, 5);
    EXPECT_STREQ(call->error, "Site şu an yoğun: biraz sonra yeniden deneyin");
    EXPECT_EQ(Client()->backoff, 48);
    EXPECT_EQ(platform.Seen("oyun/a").size(), 5u);
    EXPECT_TRUE(LogHas("Kestrune: site istekleri yavaşlatmamızı istedi (HTTP 429): 48 sn bekleniyor"));

    platform.Always("oyun/c", 429, "");
    // By now at = 3 + 6 + 12 + 24 = 45. At t = 93 another 429 would double 48 to 96, but the
    // back-off is capped at 60.
    Get("oyun/c");
    SetTime(at + 48);
    Settle();
    EXPECT_EQ(Client()->backoff, 60);
    // A calm minute halves it; the next raise doubles that to the cap again.
    EXPECT_DOUBLE_EQ(Online_DecayedBackoff(Client(), at + 48 + 60), 30);
    SetTime(at + 48 + 60);
    Settle();
    EXPECT_EQ(Client()->backoff, 60);
    EXPECT_EQ(Client()->backoff_raised_at, at + 48 + 60);
}

// Two 429 replies that arrive in the same burst raise the back-off only once, leaving it at 3
// rather than 6.
TEST_F(OnlineCalls, ReplyBurstRaisesOnce) {
    platform.Always("oyun/a", 429, "", "");
    platform.Always("oyun/b", 429, "");
    Get("oyun/a");
    Get("oyun/b");
    Settle();
    EXPECT_EQ(Client()->backoff, 3) << "replies of one burst raised the back-off twice";
}

// Each status/body pair maps to a result and error text. A JSON `error` field is used only when it
// is a string; the numeric 17 gets the generic text. A body that is empty or not JSON gives an
// unreadable-reply error even under status 200.
TEST_F(OnlineCalls, StatusesBecomeResults) {
    struct Case {
        int status;
        const char* body;
        uint32_t result;
        const char* text;
    } cases[] = {
        {200, "{\"ok\":true}", ONLINE_DONE, ""},
        {200, "<html>hi</html>", ONLINE_ERROR, "Sitenin yanıtı okunamadı"},
        {204, "", ONLINE_ERROR, "Sitenin yanıtı okunamadı"},
        {403, "{\"error\":\"Yasak\"}", ONLINE_INVALID, "Yasak"},
        {400, "{}", ONLINE_INVALID, "İstek reddedildi (HTTP 400)"},
        {404, "{\"error\":17}", ONLINE_INVALID, "İstek reddedildi (HTTP 404)"},
        {409, "{}", ONLINE_CONFLICT, "Çakışma: yeniden okuyun"},
        {409, "{\"error\":\"Eski sürüm\"}", ONLINE_CONFLICT, "Eski sürüm"},
        {302, "{\"error\":\"x\"}", ONLINE_ERROR, "Beklenmeyen yönlendirme"},
        {500, "oops", ONLINE_ERROR, "Sunucu hatası (HTTP 500)"},
        {503, "{\"error\":\"Bakım\"}", ONLINE_ERROR, "Bakım"},
        {401, "{}", ONLINE_LOGIN_REQUIRED, "Kestrune'e giriş gerekli"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets its own path, so a reply scripted for one case cannot answer another.
        std::string path = "oyun/s" + std::to_string(i++);
        platform.Always(path, c.status, c.body);
        OnlineCall* call = Get(path.c_str());
        Settle();
        ASSERT_TRUE(call->finished) << c.status;
        EXPECT_EQ(call->result, c.result) << c.status << " " << c.body;
        EXPECT_STREQ(call->error, c.text) << c.status << " " << c.body;
        EXPECT_EQ(call->http_status, (uint32_t)c.status);
    }
    // An HTML page keeps its hash though it is no reply.
    platform.Always("oyun/html", 200, "<html>");
    OnlineCall* html = Get("oyun/html");
    Settle();
    // The expected hash is 32-bit FNV-1a over the body bytes.
    uint32_t hash = 2166136261u;
    for (char c : std::string("<html>")) hash = (hash ^ (uint8_t)c) * 16777619u;
    EXPECT_EQ(html->reply_hash, hash);
    EXPECT_EQ(html->reply, nullptr);
    // An empty 403 is the platform asking to slow down.
    platform.Always("oyun/empty403", 403, "");
    OnlineCall* empty = Get("oyun/empty403");
    Settle();
    EXPECT_FALSE(empty->finished);
    EXPECT_EQ(Client()->backoff, 3);
}

// A login-only call made without a login ends as LOGIN_REQUIRED. After re-initialising against a
// server that never answers, a call ends unreachable with http_status 0.
TEST_F(OnlineCalls, UnreachableAndLoginRequired) {
    OnlineCall* needs = Get("oyun/ben", 1);
    Settle();
    EXPECT_EQ(needs->result, ONLINE_LOGIN_REQUIRED);
    EXPECT_STREQ(needs->error, "Kestrune'e giriş yapılmadı");
    RawServer silent("", true);
    Online_Shutdown(&app);
    SetTime(0);
    ASSERT_EQ(Init(silent.Url("/api/")), 1);
    OnlineCall* call = Get("oyun/a");
    Settle();
    EXPECT_EQ(call->result, ONLINE_UNREACHABLE);
    EXPECT_EQ(call->http_status, 0u);
    EXPECT_STREQ(call->error, "Bağlantı koptu");
}

// A 401 for a request sent with an old token leaves the newer saved token and the login in place.
// A 401 for the current token clears the token, logs out, sets the login error and deletes the
// token file.
TEST_F(OnlineCalls, UnauthorisedAfterTokenChangeKeepsNewToken) {
    std::string old_token = TestToken(24, 'o'), new_token = TestToken(24, 'n');
    Online_CopyCut(Client()->token, ONLINE_TOKEN_SIZE, old_token.c_str());
    Client()->login_state = ONLINE_LOGIN_LOGGED_IN;
    // The 200 ms delay keeps the request in flight while SaveToken replaces the token.
    platform.Once("oyun/a", 401, "{}", 200);
    platform.Always("oyun/b", 401, "{}");
    OnlineCall* late = Get("oyun/a", 1);
    Frame();
    ASSERT_NE(late->request, nullptr);
    SaveToken(Client(), new_token.c_str());
    Settle();
    EXPECT_EQ(late->result, ONLINE_LOGIN_REQUIRED);
    EXPECT_EQ(std::string(Client()->token), new_token);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    // A 401 for the current token discards it.
    OnlineCall* current = Get("oyun/b", 1);
    Settle();
    EXPECT_EQ(current->result, ONLINE_LOGIN_REQUIRED);
    EXPECT_STREQ(Client()->token, "");
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
    EXPECT_STREQ(Online_LoginError(&app), "Kestrune girişi sona erdi: yeniden giriş yapın");
    EXPECT_TRUE(LogHas("Kestrune: giriş geçersiz (401): yeniden giriş gerekli"));
    EXPECT_FALSE(std::filesystem::exists(TokenFile(platform.Base())));
}

// The server clock is read from the reply's Date header. Only the strict form is accepted: a
// two-digit day, a capitalised month name, numeric fields, the comma after the weekday and the
// full time. Field values are not range-checked.
TEST_F(OnlineCalls, ServerClockFromDate) {
    struct Case {
        const char* date;
        bool read;
        double seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
        {"Thu, 29 Feb 2024 09:00:00 GMT", true, 1709197200},
        {"Sun, 6 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 19a4 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:4x:37 GMT", false, 0},
        {"Sun 06 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49", false, 0},
        {"Sun, 99 Nov 1994 99:99:99 GMT", true, 0},  // no range test: only that it is read
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = "oyun/d" + std::to_string(i++);
        platform.Always(path, 200, "{}", c.date);
        // The flag is cleared before each case so each Date header is judged on its own.
        Client()->server_clock_known = 0;
        Get(path.c_str());
        Settle();
        EXPECT_EQ(Client()->server_clock_known, c.read ? 1 : 0) << c.date;
        if (c.read && c.seconds) {
            EXPECT_EQ(Client()->server_clock, c.seconds) << c.date;
        }
    }
}

// ParseIso accepts T or a space between date and time, Z or z, offsets with or without a colon,
// and fractional seconds. Text with no zone is read as UTC. A failed parse leaves the output at
// its previous value of 42.
TEST(OnlineDates, ParseIso) {
    struct Case {
        const char* text;
        int ok;
        double seconds;
    } cases[] = {
        {"2024-02-29T12:00:00+03:00", 1, 1709197200},
        {"2024-02-29T12:00:00+0300", 1, 1709197200},
        {"2024-02-29 09:00:00Z", 1, 1709197200},
        {"2024-02-29T09:00:00.5z", 1, 1709197200.5},
        {"2024-02-29T09:00:00", 1, 1709197200},
        {"1969-12-31T23:59:59Z", 1, -1},
        {"2024-02-29T12:00:00+03:00 ", 0, 0},
        {"2024-13-01T00:00:00Z", 0, 0},
        {"2024-00-01T00:00:00Z", 0, 0},
        {"2024-02-32T00:00:00Z", 0, 0},
        {"2024-02-31T00:00:00Z", 1, 1709337600},  // days are not checked against the month
        {"2024-02-29T24:00:00Z", 0, 0},
        {"2024-02-29T23:60:00Z", 0, 0},
        {"2016-12-31T23:59:60Z", 1, 1483228800},
        {"2024-02-29T23:59:61Z", 0, 0},
        {"2024-02-29T12:00:00.Z", 0, 0},
        {"2024-02-29T12:00:00+3:00", 0, 0},
        {"2024-02-29X12:00:00Z", 0, 0},
        {"2024-2-29T12:00:00Z", 0, 0},
        {"2024-02-29T12:00", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        double seconds = 42;
        EXPECT_EQ(ParseIso(c.text, &seconds), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(seconds, c.ok ? c.seconds : 42) << c.text;
    }
}

// The path counter table takes 48 paths, so oyun/p48 goes untracked, yet the minute total still
// counts all 50 requests. Summary writes and resets only when its time argument reaches 60 or
// more, and skips a minute with no requests.
TEST_F(OnlineCalls, PathCountersAndSummary) {
    for (int i = 0; i < 49; i++) CountRequest(Client(), ("oyun/p" + std::to_string(i)).c_str());
    CountRequest(Client(), "oyun/p0");
    EXPECT_EQ(Client()->path_counter_count, 48);
    EXPECT_EQ(Client()->requests_this_minute, 50);
    EXPECT_EQ(Client()->path_counters[0].this_minute, 2);
    Summary(Client(), 59);
    EXPECT_EQ(Client()->requests_this_minute, 50) << "summary before its time";
    Summary(Client(), 60);
    EXPECT_EQ(Client()->requests_this_minute, 0);
    std::string line;
    for (const std::string& entry : log)
        if (entry.find("son dakikada") != std::string::npos) line = entry.substr(2);
    // The summary starts with the total and lists oyun/p0 with its 2 requests first, then oyun/p1.
    EXPECT_EQ(line.rfind("Kestrune: son dakikada 50 istek (oyun/p0 2, oyun/p1 1, ", 0), 0u) << line;
    EXPECT_EQ(line.find("oyun/p48"), std::string::npos);
    EXPECT_LE(line.size(), 639u);
    Summary(Client(), 120);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("son dakikada") != std::string::npos; }), 1)
        << "a quiet minute wrote a summary";
}

// Query parts are joined with `&`, and TextEscaped percent-encodes space, slash and the UTF-8
// bytes of ç while leaving ~ as is. MakeGet takes over the query text. A POST whose raw `extra`
// value is not valid JSON fails as INVALID at once and is never sent.
TEST_F(OnlineCalls, QueryAndBodies) {
    OnlineQuery query{};
    QueryInt(&query, "id", -5);
    QueryInt(&query, "ver", 9);
    QueryAppend(&query, "&q=");
    TextEscaped(&query, "a b/ç~");
    EXPECT_STREQ(query.text, "id=-5&ver=9&q=a%20b%2F%C3%A7~");
    platform.Always("oyun/q", 200, "{}");
    OnlineCall* get = MakeGet(Client(), "oyun/q", &query, 0);
    EXPECT_EQ(query.text, nullptr);
    JsonWriter writer;
    JsonWriter_Init(&writer);
    JsonWriter_BeginObject(&writer);
    JsonWriter_KeyString(&writer, "game", "quendra");
    JsonWriter_KeyRaw(&writer, "extra", "{nope");
    OnlineCall* bad = MakePost(Client(), "oyun/w", &writer, 0, "extra");
    EXPECT_EQ(bad->result, ONLINE_INVALID);
    EXPECT_STREQ(bad->error, "Geçersiz JSON: extra");
    Settle();
    EXPECT_EQ(get->result, ONLINE_DONE);
    EXPECT_TRUE(platform.Seen("oyun/w").empty());
}
