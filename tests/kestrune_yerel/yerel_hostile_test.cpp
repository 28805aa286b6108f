// kestrune-yerel under hostile clients: endless chunked bodies, slow
// sockets, foreign Host and Origin headers, names taken without their secret,
// disguised names, quotas, and an invitee reading a match it never joined.

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "online/online_requests.h"
#include "tests/kestrune_yerel/yerel_fixture.h"

namespace {

std::string Text(const JsonValue* value, const char* key) { return Json_String(Json_Get(value, key), ""); }

std::string ErrorOf(const std::string& body) {
    JsonDocument* document = Json_Parse(body.data(), (int64_t)body.size(), nullptr, 0);
    std::string text = Text(Json_Root(document), "error");
    Json_Free(document);
    return text;
}

int Connected(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (fd >= 0 && connect(fd, (sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += (size_t)n;
    }
    return true;
}

// What the server sends until it closes, at most `seconds`.
std::string ReadUntilClosed(int fd, int seconds) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
    }
    return text;
}

int StatusOf(const std::string& reply) { return reply.rfind("HTTP/1.1 ", 0) == 0 ? atoi(reply.c_str() + 9) : 0; }

std::string BodyOf(const std::string& reply) {
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

class YerelHostile : public YerelTest {
protected:
    std::string Prefix() const { return "http://127.0.0.1:" + std::to_string(server.port); }

    // The device flow over plain requests: the code, the page's answer, then
    // the poll's. The token, or empty when the login did not end with one.
    struct Login {
        YerelAnswer page;
        std::string status, token;
        int64_t user = 0;
    };
    Login RawLogIn(const std::string& name, const std::string& secret = kOwnSecret) {
        Login out;
        YerelAnswer start = Post("/api/oyun/giris/baslat?game=quendra", "{}");
        JsonDocument* code = Json_Parse(start.body.data(), (int64_t)start.body.size(), nullptr, 0);
        std::string device = Text(Json_Root(code), "deviceCode");
        out.page = Decide(Text(Json_Root(code), "verifyUrl"), name, "onayla", secret);
        Json_Free(code);
        YerelAnswer wait = Post("/api/oyun/giris/bekle?game=quendra", "{\"deviceCode\":\"" + device + "\"}");
        JsonDocument* done = Json_Parse(wait.body.data(), (int64_t)wait.body.size(), nullptr, 0);
        out.status = Text(Json_Root(done), "status");
        out.token = Text(Json_Root(done), "token");
        out.user = Json_Int(Json_Get(Json_Get(Json_Root(done), "user"), "id"), 0);
        Json_Free(done);
        return out;
    }

    // A login code's page URL and form token, from a fresh device login.
    struct Code {
        std::string device, address, form_token;
    };
    Code NewCode() {
        Code out;
        YerelAnswer start = Post("/api/oyun/giris/baslat?game=quendra", "{}");
        JsonDocument* code = Json_Parse(start.body.data(), (int64_t)start.body.size(), nullptr, 0);
        out.device = Text(Json_Root(code), "deviceCode");
        out.address = Text(Json_Root(code), "verifyUrl").substr(Prefix().size());
        Json_Free(code);
        YerelAnswer page = Get(out.address);
        out.form_token = FormToken(page.body);
        return out;
    }
    std::string PollStatus(const Code& code) {
        YerelAnswer wait = Post("/api/oyun/giris/bekle?game=quendra", "{\"deviceCode\":\"" + code.device + "\"}");
        JsonDocument* done = Json_Parse(wait.body.data(), (int64_t)wait.body.size(), nullptr, 0);
        std::string status = Text(Json_Root(done), "status");
        Json_Free(done);
        return status;
    }

    std::string Opening() const {
        return "GET /api/oyun/sunucu?game=quendra HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    }
    // Sockets whose request stops within its headers.
    std::vector<int> Unfinished(int count) {
        std::vector<int> sockets;
        for (int i = 0; i < count; i++) {
            int fd = Connected(server.port);
            if (fd < 0) break;
            SendAll(fd, Opening() + "X-Yavas: 1\r\n");
            sockets.push_back(fd);
        }
        return sockets;
    }

    // One raw request with the headers given; the whole reply.
    std::string Raw(const std::string& request) {
        int fd = Connected(server.port);
        EXPECT_GE(fd, 0);
        if (fd < 0) return "";
        SendAll(fd, request);
        std::string reply = ReadUntilClosed(fd, 10);
        close(fd);
        return reply;
    }
};

// ---- bytes and time ----

TEST_F(YerelHostile, ChunkedBodiesStopAtTheCapOnEveryRoute) {
    // A GET's body is never read: its bytes are taken for the next request,
    // which fails at once.
    struct Case {
        const char* target;
        int status;
    } cases[] = {{"POST /api/oyun/giris/bekle?game=quendra", 400}, {"POST /api/oyun/kayit?game=quendra", 400},
                 {"POST /giris", 400}, {"POST /test/clock", 400}, {"POST /yok", 400},
                 {"GET /api/oyun/sunucu?game=quendra", 200}};
    const size_t kSent = 64u << 20;
    for (const Case& c : cases) {
        const char* target = c.target;
        int fd = Connected(server.port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // 64 KiB chunks until all 64 MiB are out or the server has answered.
        std::string chunk = "10000\r\n" + std::string(65536, 'a') + "\r\n";
        size_t sent = 0, offset = 0;
        bool answered = false;
        while (sent < kSent) {
            pollfd entry{fd, POLLIN | POLLOUT, 0};
            if (poll(&entry, 1, 5000) <= 0) break;
            if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
                answered = true;
                break;
            }
            ssize_t n = send(fd, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
            if (n <= 0) break;
            offset = (offset + (size_t)n) % chunk.size();
            sent += (size_t)n;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string reply = ReadUntilClosed(fd, 10);
        close(fd);
        EXPECT_TRUE(answered) << target << ": all " << sent << " bytes were taken";
        // The server stopped taking bytes soon after the cap, on its own.
        EXPECT_LT(sent, kSent / 4) << target;
        EXPECT_EQ(StatusOf(reply), c.status) << target << ": " << reply.substr(0, 200);
        if (c.status == 400) {
            EXPECT_EQ(ErrorOf(BodyOf(reply)), "İstek çok büyük (en çok 4 MB)") << target;
        }
    }
    EXPECT_EQ(Get("/api/oyun/sunucu?game=quendra").status, 200);
}

TEST_F(YerelHostile, SlowHeaderSocketsLeaveRoomForOthers) {
    std::vector<int> slow = Unfinished(8);
    ASSERT_EQ(slow.size(), 8u);
    // A normal request beside them is answered within a second.
    httplib::Client client("127.0.0.1", server.port);
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(1, 0);
    client.set_write_timeout(1, 0);
    auto answer = client.Get("/api/oyun/sunucu?game=quendra");
    ASSERT_TRUE(answer) << "a normal request waited behind eight slow sockets";
    EXPECT_EQ(answer->status, 200);

    // A socket that keeps sending a header line now and then is still cut
    // off: the headers have one deadline together.
    bool closed = false;
    for (int second = 0; second < 40 && !closed; second++) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!SendAll(slow[0], "X-Yavas: 1\r\n")) closed = true;
        pollfd entry{slow[0], POLLIN, 0};
        char byte;
        if (poll(&entry, 1, 0) > 0 && recv(slow[0], &byte, 1, MSG_PEEK) >= 0) closed = true;
    }
    EXPECT_TRUE(closed) << "the slow socket was kept open";
    for (int fd : slow) close(fd);
}

TEST_F(YerelHostile, OneAddressKeepsOnlySoManyConnections) {
    std::vector<int> held = Unfinished(16);
    ASSERT_EQ(held.size(), 16u);
    // Give the server the moment it takes to take the sixteen on.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string reply = Raw(Opening() + "\r\n");
    EXPECT_EQ(StatusOf(reply), 429) << reply.substr(0, 200);
    EXPECT_FALSE(ErrorOf(BodyOf(reply)).empty());
    for (int fd : held) close(fd);
}

// ---- names, secrets, hosts and origins ----

TEST_F(YerelHostile, AClaimedNameNeedsItsSecret) {
    Login first = RawLogIn("Ayşe");
    ASSERT_EQ(first.status, "ok") << first.page.body;

    // Another process typing the name without its secret is refused, and says so.
    Login stranger = RawLogIn("Ayşe", "tahmin");
    EXPECT_EQ(stranger.page.status, 403);
    EXPECT_NE(stranger.page.body.find("parola yanlış"), std::string::npos) << stranger.page.body;
    EXPECT_EQ(stranger.status, "denied");
    EXPECT_TRUE(stranger.token.empty());

    // An empty secret is asked for again; the code stays open for the right one.
    Code code = NewCode();
    httplib::Client client("127.0.0.1", server.port);
    httplib::Headers origin{{"Origin", Prefix()}};
    std::string typed = code.address.substr(code.address.find("kod=") + 4);
    auto empty = client.Post("/giris", origin, httplib::Params{{"kod", typed}, {"belirtec", code.form_token},
                                                                {"ad", "Ayşe"}, {"sir", ""}, {"karar", "onayla"}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 400);
    EXPECT_EQ(PollStatus(code), "pending");
    auto right = client.Post("/giris", origin, httplib::Params{{"kod", typed}, {"belirtec", code.form_token},
                                                                {"ad", "Ayşe"}, {"sir", SecretOf("Ayşe")}, {"karar", "onayla"}});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200);
    EXPECT_EQ(PollStatus(code), "ok");

    // The same secret under another name is another player.
    Login other = RawLogIn("Berk", SecretOf("Ayşe"));
    EXPECT_EQ(other.status, "ok");
    EXPECT_NE(other.user, first.user);
}

TEST_F(YerelHostile, TheConfirmFormNeedsItsPageAndOrigin) {
    Code code = NewCode();
    ASSERT_FALSE(code.form_token.empty());
    std::string typed = code.address.substr(code.address.find("kod=") + 4);
    httplib::Client client("127.0.0.1", server.port);
    struct Case {
        const char* what;
        std::string origin, token;
    } refused[] = {
        {"a foreign origin", "http://evil.example", code.form_token},
        {"an opaque origin", "null", code.form_token},
        {"this host on another port", "http://127.0.0.1:1", code.form_token},
        {"no form token", Prefix(), ""},
        {"another page's token", Prefix(), std::string(code.form_token.size(), '0')},
    };
    for (const Case& c : refused) {
        httplib::Headers headers;
        if (!c.origin.empty()) headers.emplace("Origin", c.origin);
        auto reply = client.Post("/giris", headers, httplib::Params{{"kod", typed}, {"belirtec", c.token}, {"ad", "Cem"},
                                                                    {"sir", "x"}, {"karar", "onayla"}});
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 403) << c.what;
        EXPECT_EQ(PollStatus(code), "pending") << c.what << " confirmed the code";
    }
    auto own = client.Post("/giris", httplib::Headers{{"Origin", "http://localhost:" + std::to_string(server.port)}},
                           httplib::Params{{"kod", typed}, {"belirtec", code.form_token}, {"ad", "Cem"}, {"sir", "x"},
                                           {"karar", "onayla"}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    EXPECT_EQ(PollStatus(code), "ok");
}

TEST_F(YerelHostile, OnlyThisMachinesNamesAreAnswered) {
    std::string port = std::to_string(server.port);
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200}, {"127.0.0.1", 200}, {"localhost", 200},
        {"evil.example", 421},      {"evil.example:" + port, 421}, {"127.0.0.1:1", 421}, {"127.0.0.1.evil.example", 421},
        {"", 421},
    };
    for (const Case& c : cases)
        for (const char* path : {"/api/oyun/sunucu?game=quendra", "/giris?kod=YOK"}) {
            std::string request = std::string("GET ") + path + " HTTP/1.1\r\n" +
                                  (c.host.empty() ? "" : "Host: " + c.host + "\r\n") + "Connection: close\r\n\r\n";
            std::string reply = Raw(request);
            int expected = c.status == 200 && path[1] == 'g' ? 404 : c.status;  // no such login code
            EXPECT_EQ(StatusOf(reply), expected) << c.host << " " << path;
            if (c.status == 421) {
                EXPECT_FALSE(ErrorOf(BodyOf(reply)).empty()) << c.host;
            }
        }
}

TEST_F(YerelHostile, DisguisedNamesAreRefusedWithOneMessage) {
    std::string message;
    const std::string refused[] = {
        std::string("Bob\0evil", 8),
        "Bob\tx",
        "Bob\x7f",
        "Bob\xc2\x85",          // a C1 control
        "\xc0\xaf",             // an overlong '/'
        "\xed\xa0\x80",         // a surrogate
        "\xf4\x90\x80\x80",     // past U+10FFFF
        "Bo\xe2\x80\x8b" "b",   // zero-width space
        "Bo\xe2\x80\x8d" "b",   // zero-width joiner
        "\xef\xbb\xbf" "Bob",   // byte order mark
        "Bob\xe2\x80\xae" "ve", // right-to-left override
        "Bob\xe2\x81\xa6",      // left-to-right isolate
        "Bob\xff",
        std::string(48, 'a'),
        "   ",
    };
    for (const std::string& name : refused) {
        Login attempt = RawLogIn(name);
        EXPECT_EQ(attempt.page.status, 400) << name;
        EXPECT_EQ(attempt.status, "pending") << name;
        size_t start = attempt.page.body.find("<p>"), end = attempt.page.body.find("<a ");
        std::string text = attempt.page.body.substr(start, end - start);
        if (message.empty()) message = text;
        EXPECT_EQ(text, message) << name;
    }
    for (const std::string& name : std::vector<std::string>{"Bob", "Ayşe Öztürk", "李小龍", std::string(47, 'a')}) {
        Login accepted = RawLogIn(name);
        EXPECT_EQ(accepted.status, "ok") << name << ": " << accepted.page.body;
    }
}

// ---- quotas and reading rights ----

TEST_F(YerelHostile, SavesStayWithinTheirQuota) {
    LogIn(&app, "Ayşe");
    std::vector<uint8_t> bytes(1024 * 1024, 7);
    for (int slot = 0; slot < 7; slot++)
        Done(Online_WriteSave(&app, slot, bytes.data(), bytes.size(), 0, "dolu", 0));
    // An eighth mebibyte passes the player's eight: refused, and nothing is lost.
    OnlineCall* over = Online_WriteSave(&app, 7, bytes.data(), bytes.size(), 0, "fazla", 0);
    Done(over, ONLINE_INVALID);
    EXPECT_EQ(OnlineCall_StatusCode(over), 403);
    EXPECT_NE(std::string(OnlineCall_Error(over)).find("kota"), std::string::npos) << OnlineCall_Error(over);
    EXPECT_EQ(Json_Count(Json_Get(Done(Online_ListSaves(&app)), "saves")), 7);
    // Replacing a save still works: the oldest history makes room.
    EXPECT_EQ(Json_Int(Json_Get(Done(Online_WriteSave(&app, 0, bytes.data(), bytes.size(), 1, "yeni", 0)), "rev"), 0), 2);
    EXPECT_EQ(Json_Count(Json_Get(Done(Online_GetSaveHistory(&app, 0)), "history")), 0);
    // Only the games this server serves keep anything.
    EXPECT_EQ(Get("/api/oyun/kayitlar?game=baska", Client()->token).status, 404);
}

TEST_F(YerelHostile, RoomsStayWithinTheirQuotaAndEndedOnesGo) {
    Login ayse = RawLogIn("Ayşe"), berk = RawLogIn("Berk");
    ASSERT_FALSE(ayse.token.empty());
    ASSERT_FALSE(berk.token.empty());
    auto open = [&](const std::string& token) { return Post("/api/oyun/mac/ac?game=quendra", R"({"maxPlayers":2,"public":true})", token); };
    auto id_of = [](const YerelAnswer& answer) {
        JsonDocument* document = Json_Parse(answer.body.data(), (int64_t)answer.body.size(), nullptr, 0);
        int64_t id = Json_Int(Json_Get(Json_Get(Json_Root(document), "match"), "id"), 0);
        Json_Free(document);
        return id;
    };
    std::vector<int64_t> rooms;
    for (int i = 0; i < 16; i++) {
        YerelAnswer answer = open(ayse.token);
        ASSERT_EQ(answer.status, 200) << answer.body;
        rooms.push_back(id_of(answer));
    }
    YerelAnswer over = open(ayse.token);
    EXPECT_EQ(over.status, 403);
    EXPECT_NE(ErrorOf(over.body).find("kota"), std::string::npos) << over.body;
    EXPECT_EQ(open(berk.token).status, 200) << "one player's quota is not another's";

    // A room everyone left goes after a while, and frees its place.
    std::string first = "{\"id\":" + std::to_string(rooms[0]) + "}";
    ASSERT_EQ(Post("/api/oyun/mac/ayril?game=quendra", first, ayse.token).status, 200);
    EXPECT_EQ(open(ayse.token).status, 403);
    ASSERT_EQ(Post("/test/clock", R"({"advance":601})").status, 200);
    EXPECT_EQ(Get("/api/oyun/mac?game=quendra&id=" + std::to_string(rooms[0]), ayse.token).status, 404);
    EXPECT_EQ(open(ayse.token).status, 200);

    // A finished classic match goes some time after both players read its result.
    std::string second = "{\"id\":" + std::to_string(rooms[1]) + "}";
    ASSERT_EQ(Post("/api/oyun/mac/katil?game=quendra", second, berk.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/koltuk?game=quendra", "{\"id\":" + std::to_string(rooms[1]) + ",\"ready\":true}", berk.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/baslat?game=quendra", second, ayse.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/hamle?game=quendra",
                   "{\"id\":" + std::to_string(rooms[1]) + R"(,"turnNo":0,"move":{"a":1},"end":{"places":{"0":1,"1":2}}})",
                   ayse.token).status, 200);
    std::string read = "/api/oyun/mac?game=quendra&id=" + std::to_string(rooms[1]);
    EXPECT_EQ(Get(read, ayse.token).status, 200);
    ASSERT_EQ(Post("/test/clock", R"({"advance":700})").status, 200);
    EXPECT_EQ(Get(read, ayse.token).status, 200) << "dropped before every player read the result";
    EXPECT_EQ(Get(read, berk.token).status, 200);
    ASSERT_EQ(Post("/test/clock", R"({"advance":601})").status, 200);
    EXPECT_EQ(Get(read, berk.token).status, 404);
}

TEST_F(YerelHostile, AnInviteeReadsTheRoomUntilTheMatchStarts) {
    Login ayse = RawLogIn("Ayşe"), berk = RawLogIn("Berk"), cem = RawLogIn("Cem");
    YerelAnswer opened = Post("/api/oyun/mac/ac?game=quendra", R"({"maxPlayers":3,"minPlayers":2,"state":{"el":[1,2,3]}})",
                              ayse.token);
    ASSERT_EQ(opened.status, 200) << opened.body;
    JsonDocument* document = Json_Parse(opened.body.data(), (int64_t)opened.body.size(), nullptr, 0);
    std::string id = std::to_string(Json_Int(Json_Get(Json_Get(Json_Root(document), "match"), "id"), 0));
    Json_Free(document);
    std::string room = "{\"id\":" + id + "}";
    for (int64_t user : {berk.user, cem.user})
        ASSERT_EQ(Post("/api/oyun/mac/davet?game=quendra", "{\"id\":" + id + ",\"user\":" + std::to_string(user) + "}",
                       ayse.token).status, 200);
    std::string read = "/api/oyun/mac?game=quendra&id=" + id;
    EXPECT_EQ(Get(read, cem.token).status, 200) << "an invitee sees the open room it may join";
    ASSERT_EQ(Post("/api/oyun/mac/katil?game=quendra", room, berk.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/koltuk?game=quendra", "{\"id\":" + id + ",\"ready\":true}", berk.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/baslat?game=quendra", room, ayse.token).status, 200);

    YerelAnswer invitee = Get(read, cem.token);
    EXPECT_EQ(invitee.status, 403);
    EXPECT_EQ(invitee.body.find("\"el\""), std::string::npos) << "the invitee read the state";
    EXPECT_EQ(Get("/api/oyun/mac/tekrar?game=quendra&id=" + id, cem.token).status, 403);
    YerelAnswer seated = Get(read, berk.token);
    EXPECT_EQ(seated.status, 200);
    EXPECT_NE(seated.body.find("\"el\""), std::string::npos);
}

}  // namespace
