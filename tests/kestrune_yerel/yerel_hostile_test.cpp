// kestrune-yerel under hostile clients: endless chunked bodies, slow
// sockets, foreign Host and Origin headers, names taken without their secret,
// disguised names, quotas, and an invitee reading a match it never joined.

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "online/online_requests.h"
#include "tests/kestrune_yerel/yerel_fixture.h"
#include "tools/kestrune-yerel/yerel_http.h"

namespace {

// The server's ceilings per player and game (achievements, counters) and per game (boards).
const int kAchievements = 256, kCounters = 256, kBoards = 256;
const char kStart[] = "/api/oyun/giris/baslat?game=quendra", kWait[] = "/api/oyun/giris/bekle?game=quendra";


std::string ErrorOf(const std::string& body) {
    JsonDocument* document = Json_Parse(body.data(), (int64_t)body.size(), nullptr, 0);
    std::string text = Text(Json_Root(document), "error");
    Json_Free(document);
    return text;
}

// A connection to the server from `source` (any 127.x.y.z of this machine).
int Connected(int port, const char* source = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        if (bind(fd, (sockaddr*)&local, sizeof local) != 0) {
            close(fd);
            return -1;
        }
    }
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

    // The page's form sent for `code` as a browser sends it: one holding
    // `cookie` (the page's cookie, kept from its replies).
    YerelAnswer ConfirmFrom(std::string* cookie, const Code& code, const std::string& name, const std::string& secret) {
        httplib::Client client("127.0.0.1", server.port);
        client.set_read_timeout(60, 0);
        std::string typed = code.address.substr(code.address.find("kod=") + 4);
        httplib::Headers headers{{"Origin", Prefix()}};
        if (!cookie->empty()) headers.emplace("Cookie", *cookie);
        auto reply = client.Post("/giris", headers,
                                 httplib::Params{{"kod", typed}, {"belirtec", code.form_token}, {"ad", name}, {"sir", secret},
                                                 {"karar", "onayla"}});
        if (!reply) return YerelAnswer{};
        std::string set = reply->get_header_value("Set-Cookie");
        if (!set.empty()) *cookie = set.substr(0, set.find(';'));
        return YerelAnswer{reply->status, reply->body};
    }
    YerelAnswer Confirm(const Code& code, const std::string& name, const std::string& secret) {
        std::string none;
        return ConfirmFrom(&none, code, name, secret);
    }
    // A count from the server's store report.
    int64_t Stored(const char* key) {
        YerelAnswer report = Get("/test/depo");
        JsonDocument* document = Json_Parse(report.body.data(), (int64_t)report.body.size(), nullptr, 0);
        int64_t value = Json_Int(Json_Get(Json_Root(document), key), -1);
        Json_Free(document);
        return value;
    }
    void Advance(int seconds) { ASSERT_EQ(Post("/test/clock", "{\"advance\":" + std::to_string(seconds) + "}").status, 200); }

    std::string Opening() const {
        return "GET /api/oyun/sunucu?game=quendra HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    }
    // Sockets whose request stops within its headers.
    std::vector<int> Unfinished(int count, const char* source = nullptr) {
        std::vector<int> sockets;
        for (int i = 0; i < count; i++) {
            int fd = Connected(server.port, source);
            if (fd < 0) break;
            SendAll(fd, Opening() + "X-Yavas: 1\r\n");
            sockets.push_back(fd);
        }
        return sockets;
    }

    // The game's own requests, answered beside hostile clients (within a
    // wait generous for a loaded machine).
    void ExpectAnsweredBeside(const char* what) {
        httplib::Client client("127.0.0.1", server.port);
        client.set_read_timeout(8, 0);
        for (int i = 0; i < 3; i++) {
            auto answer = client.Get("/api/oyun/sunucu?game=quendra");
            ASSERT_TRUE(answer) << "a normal request waited behind " << what;
            EXPECT_EQ(answer->status, 200);
        }
    }

    // A player's save of kSaveText bytes of Base64 on the server, and the raw
    // request that reads it (empty when it could not be stored).
    static constexpr size_t kSaveText = 1000000;
    std::string BigSaveRequest() {
        Login ayse = RawLogIn("Ayşe");
        std::string data(kSaveText, 'A');
        if (Post("/api/oyun/kayit?game=quendra", "{\"slot\":0,\"data\":\"" + data + "\"}", ayse.token).status != 200) return "";
        return "GET /api/oyun/kayit?game=quendra&slot=0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
               "\r\nX-KST-Token: " + ayse.token + "\r\n\r\n";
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

TEST_F(YerelHostile, ATooLargeRequestIsToldTheLimitThatRefusedIt) {
    // A form body has a limit of its own, far below the body cap; past the
    // cap a form is refused unread like any body.
    std::string port = std::to_string(server.port);
    std::string page = "POST /giris HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: " + Prefix() + "\r\n";
    std::string api = "POST /api/oyun/giris/baslat?game=quendra HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n";
    std::string form = "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
    std::string json = "Content-Type: application/json\r\nConnection: close\r\n";
    std::string fields = "ad=" + std::string(9000, 'a');
    char chunk_size[16];
    snprintf(chunk_size, sizeof chunk_size, "%zx", fields.size());
    std::string length = "Content-Length: " + std::to_string(fields.size()) + "\r\n\r\n" + fields;
    std::string past_cap = "Content-Length: " + std::to_string(YEREL_MAX_BODY_BYTES + 1) + "\r\n\r\n";
    const char *form_limit = "İstek çok büyük (en çok 8 KB)", *body_cap = "İstek çok büyük (en çok 4 MB)";
    struct Case {
        const char* what;
        std::string request;
        const char* error;
    } cases[] = {
        {"a form over 8 KB", page + form + length, form_limit},
        {"a chunked form over 8 KB",
         page + form + "Transfer-Encoding: chunked\r\n\r\n" + chunk_size + "\r\n" + fields + "\r\n0\r\n\r\n", form_limit},
        {"a form over 8 KB to the API", api + form + length, form_limit},
        {"a form past the body cap", page + form + past_cap, body_cap},
        {"JSON past the body cap", api + json + past_cap, body_cap},
    };
    for (const Case& c : cases) {
        std::string reply = Raw(c.request);
        EXPECT_EQ(StatusOf(reply), 400) << c.what << ": " << reply.substr(0, 200);
        EXPECT_EQ(ErrorOf(BodyOf(reply)), c.error) << c.what;
    }
}

TEST_F(YerelHostile, NothingAfterARefusedHeadIsRun) {
    // Each refused head is followed, on the same connection, by a whole
    // request that would start a login: the refusal must be the only reply.
    std::string host = "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    std::string follow = "POST /api/oyun/giris/baslat?game=quendra HTTP/1.1\r\n" + host +
                         "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    struct Case {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        {"a header line over 8 KB", Opening() + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n", 400},
        {"a request line too long", "GET /api/oyun/sunucu?game=quendra&x=" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
        {"a bad chunk size", "POST /api/oyun/giris/bekle?game=quendra HTTP/1.1\r\n" + host +
                                 "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
    };
    for (const Case& c : cases) {
        std::string reply = Raw(c.head + follow);
        EXPECT_EQ(StatusOf(reply), c.status) << c.what << ": " << reply.substr(0, 200);
        size_t replies = 0;
        for (size_t at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) replies++;
        EXPECT_EQ(replies, 1u) << c.what << ": " << reply.substr(0, 400);
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.what;
        EXPECT_FALSE(ErrorOf(BodyOf(reply)).empty()) << c.what;
        EXPECT_EQ(Stored("logins"), 0) << c.what << ": the request after the refusal ran";
    }
    EXPECT_EQ(Get("/api/oyun/sunucu?game=quendra").status, 200);
}

TEST_F(YerelHostile, BodiesAreReadOnlyAfterTheLoginAndWithinAValueCap) {
    // A body nobody may send is not read: the missing login is told first.
    std::string progress = "/api/oyun/ilerleme?game=quendra";
    YerelAnswer anonymous = Post(progress, "{\"a\":[1,");
    EXPECT_EQ(anonymous.status, 401) << anonymous.body;
    EXPECT_EQ(Post("/api/oyun/yok?game=quendra", "{").status, 404);
    // A logged-in body may make a few thousand values, not millions.
    Login ayse = RawLogIn("Ayşe");
    ASSERT_FALSE(ayse.token.empty());
    auto ones = [](size_t count) {
        std::string text = "{\"progress\":1,\"a\":[1";
        for (size_t i = 1; i < count; i++) text += ",1";
        return text + "]}";
    };
    struct Case {
        size_t values;
        int status;
    } cases[] = {{4000, 200}, {9000, 413}, {2000000, 413}};
    for (const Case& c : cases) {
        YerelAnswer answer = Post(progress, ones(c.values), ayse.token);
        EXPECT_EQ(answer.status, c.status) << c.values;
        if (c.status != 200) {
            EXPECT_FALSE(ErrorOf(answer.body).empty()) << answer.body;
        }
    }
    // Commas and brackets inside strings are text, not values.
    EXPECT_EQ(Post(progress, "{\"progress\":2,\"a\":\"" + std::string(100000, ',') + "\\\"[\"}", ayse.token).status, 200);
    EXPECT_EQ(Post(progress, R"({"progress":3})", ayse.token).status, 200);
}

TEST_F(YerelHostile, CompressedBodiesAreRefusedUnread) {
    // 32 MiB of JSON that travels as a few dozen KiB of gzip.
    httplib::Client client("127.0.0.1", server.port);
    client.set_compress(true);
    client.set_read_timeout(10, 0);
    std::string body = "{\"deviceCode\":\"yok\",\"dolgu\":\"" + std::string(32u << 20, 'a') + "\"}";
    auto reply = client.Post("/api/oyun/giris/bekle?game=quendra", body, "application/json");
    body.clear();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 415);
    EXPECT_NE(ErrorOf(reply->body).find("Content-Encoding"), std::string::npos) << reply->body;
    // Every encoding but the identity, on every path; the body is never read.
    std::string port = std::to_string(server.port);
    struct Case {
        const char* target;
        const char* encoding;
        int status;
    } cases[] = {{"POST /api/oyun/giris/baslat?game=quendra", "gzip", 415},
                 {"POST /api/oyun/giris/baslat?game=quendra", "deflate", 415},
                 {"POST /api/oyun/giris/baslat?game=quendra", "br", 415},
                 {"POST /api/oyun/giris/baslat?game=quendra", "identity, gzip", 415},
                 {"POST /giris", "GZIP", 415},
                 {"GET /api/oyun/sunucu?game=quendra", "gzip", 415},
                 {"POST /api/oyun/giris/baslat?game=quendra", "identity", 200}};
    for (const Case& c : cases) {
        std::string reply_text = Raw(std::string(c.target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                     "\r\nContent-Type: application/json\r\nContent-Encoding: " + c.encoding +
                                     "\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}");
        EXPECT_EQ(StatusOf(reply_text), c.status) << c.target << " " << c.encoding << ": " << reply_text.substr(0, 200);
        if (c.status == 415) {
            EXPECT_FALSE(ErrorOf(BodyOf(reply_text)).empty()) << c.encoding;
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

// 1 while the server has neither answered nor closed the socket.
bool StillOpen(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 0;
}

TEST_F(YerelHostile, SlowAndIdleSocketsHoldNoWorker) {
    // More unfinished requests than the server has workers, from this
    // process's address and from the other loopback addresses, and idle
    // connections beside them.
    std::vector<int> held = Unfinished(24);
    for (int last = 2; last <= 9; last++) {
        std::string source = "127.0.0." + std::to_string(last);
        for (int fd : Unfinished(4, source.c_str())) held.push_back(fd);
    }
    ASSERT_EQ(held.size(), 56u);
    std::vector<int> idle;
    for (int i = 0; i < 8; i++) idle.push_back(Connected(server.port));
    // The game's own requests are answered while every one of them is still open.
    ExpectAnsweredBeside("the slow sockets");
    int open = 0;
    for (int fd : held) open += StillOpen(fd) ? 1 : 0;
    EXPECT_EQ(open, 56) << "the request was answered only once slow sockets were dropped";
    for (int fd : held) close(fd);
    for (int fd : idle) close(fd);
}

// 1 when the server has closed (or reset) the socket, read or not.
bool ClosedByServer(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return true;
    return info.tcpi_state != TCP_ESTABLISHED;
}

TEST_F(YerelHostile, RepliesNobodyReadsHoldNoWorker) {
    std::string get = BigSaveRequest();
    ASSERT_FALSE(get.empty());
    // More connections than workers, each asking five times for the save
    // with a small receive buffer, and never reading.
    auto non_reader = [&]() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons((uint16_t)server.port);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        EXPECT_EQ(connect(fd, (sockaddr*)&address, sizeof address), 0);
        EXPECT_TRUE(SendAll(fd, get + get + get + get + get));
        return fd;
    };
    std::vector<int> readers;
    for (int i = 0; i < 40; i++) readers.push_back(non_reader());
    // Once every one of them is being answered, the game's own requests are
    // answered while each still holds its replies, unread.
    for (int fd : readers) {
        pollfd entry{fd, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 20000), 1);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ExpectAnsweredBeside("clients that do not read");
    int closed = 0;
    for (int fd : readers) closed += ClosedByServer(fd) ? 1 : 0;
    EXPECT_EQ(closed, 0) << "the request was answered only once clients that do not read were cut off";
    for (int fd : readers) close(fd);
    // A client that reads at last gets all five replies whole.
    int late = non_reader();
    pollfd entry{late, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 20000), 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string replies;
    for (int i = 0; i < 60 && replies.size() < 5 * kSaveText; i++) replies += ReadUntilClosed(late, 1);
    close(late);
    size_t whole = 0;
    for (size_t at = replies.find("HTTP/1.1 200"); at != std::string::npos; at = replies.find("HTTP/1.1 200", at + 1)) whole++;
    EXPECT_EQ(whole, 5u);
    EXPECT_GT(replies.size(), 5 * kSaveText);
    EXPECT_EQ(Get("/api/oyun/sunucu?game=quendra").status, 200);
}

// The bytes the system holds for each of the server's open connections,
// sent and not yet taken by the client or not sent yet: the send queue
// (tx_queue) of the server's side in /proc/net/tcp.
std::vector<long> ServerSendQueues(int port) {
    std::vector<long> queues;
    FILE* file = fopen("/proc/net/tcp", "r");
    if (!file) return queues;
    char line[512];
    if (!fgets(line, sizeof line, file)) line[0] = 0;  // the heading
    while (fgets(line, sizeof line, file)) {
        unsigned local_port = 0, state = 0;
        unsigned long sending = 0;
        if (sscanf(line, " %*d: %*x:%x %*x:%*x %x %lx", &local_port, &state, &sending) == 3 && (int)local_port == port &&
            state == 1)  // established
            queues.push_back((long)sending);
    }
    fclose(file);
    return queues;
}

TEST_F(YerelHostile, RepliesNobodyReadsStayWithinTheirCap) {
    std::string get = BigSaveRequest();
    ASSERT_FALSE(get.empty());
    // 200 connections each asking for the save and never reading.
    std::vector<int> readers;
    for (int i = 0; i < 200; i++) {
        int fd = Connected(server.port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, get));
        readers.push_back(fd);
    }
    for (int fd : readers) {
        pollfd entry{fd, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 60000), 1);
    }
    // Each connection's socket holds a bounded part of its reply, however
    // long the client leaves it unread (the system keeps twice the buffer
    // asked, and takes one packet past it); the rest waits in the server's
    // own count, within its cap (watched for a second).
    long most = 0;
    for (int i = 0; i < 10; i++) {
        for (long queued : ServerSendQueues(server.port)) most = std::max(most, queued);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LE(most, 4L * YEREL_SEND_BUFFER_BYTES);
    for (int fd : readers) close(fd);
    EXPECT_EQ(Get("/api/oyun/sunucu?game=quendra").status, 200);
}

// 1 when `text` holds a whole reply: its head and all the body it announces.
bool WholeReply(const std::string& text) {
    size_t end = text.find("\r\n\r\n"), at = text.find("Content-Length: ");
    if (end == std::string::npos || at == std::string::npos || at > end) return false;
    return text.size() >= end + 4 + strtoul(text.c_str() + at + 16, nullptr, 10);
}

TEST_F(YerelHostile, EachReplyOnAKeptConnectionArrivesWhole) {
    // The game's client asks again at once on the connection it keeps. A
    // reply's body sent after its head would be held back until the client
    // acknowledged the head, which on a kept connection it does only after
    // tens of milliseconds: head and body go out together. So whenever a
    // reply's first bytes are here, all of it is, read without waiting.
    int fd = Connected(server.port);
    ASSERT_GE(fd, 0);
    std::string requests[] = {
        Opening() + "\r\n",
        // Refused (no login): an error's reply too.
        "POST /api/oyun/ilerleme?game=quendra HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
            "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
    };
    // Every request but the connection's last, whose reply ends it.
    for (int i = 0; i < CPPHTTPLIB_KEEPALIVE_MAX_COUNT - 1; i++) {
        ASSERT_TRUE(SendAll(fd, requests[i % 2]));
        pollfd entry{fd, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 20000), 1) << "request " << i + 1;
        char buffer[65536];
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        ASSERT_GT(n, 0) << "request " << i + 1;
        std::string reply(buffer, (size_t)n);
        EXPECT_TRUE(WholeReply(reply)) << "request " << i + 1 << " came in parts, first " << reply.size() << " bytes";
        // The rest, so the next reply is read from its start.
        for (int wait = 0; wait < 100 && !WholeReply(reply); wait++) {
            if (poll(&entry, 1, 100) == 1 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, (size_t)n);
        }
        ASSERT_TRUE(WholeReply(reply)) << "request " << i + 1 << ": " << reply.substr(0, 200);
        EXPECT_EQ(StatusOf(reply), i % 2 ? 401 : 200) << reply.substr(0, 200);
    }
    close(fd);
}

TEST_F(YerelHostile, AFullServerClosesTheLongestWaitingFirst) {
    std::vector<int> held = Unfinished(YEREL_MAX_CONNECTIONS);
    ASSERT_EQ(held.size(), (size_t)YEREL_MAX_CONNECTIONS);
    // One more connection pushes the oldest unfinished request out, told why.
    httplib::Client client("127.0.0.1", server.port);
    client.set_read_timeout(8, 0);
    auto answer = client.Get("/api/oyun/sunucu?game=quendra");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    std::string evicted = ReadUntilClosed(held[0], 5);
    EXPECT_EQ(StatusOf(evicted), 503) << evicted.substr(0, 200);
    EXPECT_FALSE(ErrorOf(BodyOf(evicted)).empty());
    EXPECT_TRUE(StillOpen(held.back())) << "the newest waiting request was closed";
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
    client.set_read_timeout(60, 0);  // the secret is hashed slowly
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

// The server process's processor time so far, in clock ticks.
long ProcessorTicks(pid_t pid) {
    FILE* file = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) return -1;
    char text[1024] = "";
    size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[length] = 0;
    const char* fields = strrchr(text, ')');
    long user = 0, system = 0;
    // After the name: state and ten more fields, then user and system time.
    if (!fields || sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2) return -1;
    return user + system;
}

TEST_F(YerelHostile, SecretsAreHashedWhileTheServerGoesOn) {
    // Four new names confirmed at once: each secret takes a slow hash.
    std::vector<Code> codes;
    for (int i = 0; i < 4; i++) codes.push_back(NewCode());
    long before = ProcessorTicks(server.pid);
    ASSERT_GE(before, 0);
    std::vector<int> pages;
    for (size_t i = 0; i < codes.size(); i++) {
        std::string typed = codes[i].address.substr(codes[i].address.find("kod=") + 4);
        std::string form = "kod=" + typed + "&belirtec=" + codes[i].form_token + "&ad=Oyuncu" + std::to_string(i) +
                           "&sir=parola" + std::to_string(i) + "&karar=onayla";
        int fd = Connected(server.port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, "POST /giris HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\nOrigin: " +
                                    Prefix() + "\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                                    "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form));
        pages.push_back(fd);
    }
    // Once the server is busy hashing, everyone else is still answered, and
    // no code was confirmed before its hash was done.
    for (int i = 0; i < 1000 && ProcessorTicks(server.pid) < before + 5; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Get("/api/oyun/sunucu?game=quendra").status, 200);
    for (const Code& code : codes) EXPECT_EQ(PollStatus(code), "pending") << "a poll waited for a hash";
    for (int fd : pages) {
        EXPECT_EQ(StatusOf(ReadUntilClosed(fd, 60)), 200);
        close(fd);
    }
    for (const Code& code : codes) EXPECT_EQ(PollStatus(code), "ok");
}

TEST_F(YerelHostile, WrongSecretsMakeTheNameWaitLongerEachTime) {
    ASSERT_EQ(RawLogIn("Ayşe").status, "ok");
    // Two slips are free; the third wrong secret makes the name wait.
    for (const char* guess : {"tahmin1", "tahmin2", "tahmin3"}) {
        Login attempt = RawLogIn("Ayşe", guess);
        EXPECT_EQ(attempt.page.status, 403) << guess;
        EXPECT_EQ(attempt.status, "denied") << guess;
    }
    // While it waits even the right secret is turned away, and the code stays open for it.
    Code code = NewCode();
    YerelAnswer early = Confirm(code, "Ayşe", SecretOf("Ayşe"));
    EXPECT_EQ(early.status, 429);
    EXPECT_NE(early.body.find("saniye sonra"), std::string::npos) << early.body;
    EXPECT_EQ(PollStatus(code), "pending");
    Advance(2);
    EXPECT_EQ(Confirm(code, "Ayşe", SecretOf("Ayşe")).status, 200);
    EXPECT_EQ(PollStatus(code), "ok");

    // The right secret starts the count again; past the third slip each wait doubles.
    for (const char* guess : {"tahmin1", "tahmin2", "tahmin3"}) EXPECT_EQ(RawLogIn("Ayşe", guess).page.status, 403);
    Advance(2);
    EXPECT_EQ(RawLogIn("Ayşe", "tahmin4").page.status, 403);
    Advance(1);
    Code later = NewCode();
    EXPECT_EQ(Confirm(later, "Ayşe", SecretOf("Ayşe")).status, 429) << "the fourth slip waited no longer than the third";
    Advance(2);
    EXPECT_EQ(Confirm(later, "Ayşe", SecretOf("Ayşe")).status, 200);
}

TEST_F(YerelHostile, AGuesserNeverLocksTheOwnerOut) {
    std::string owner;  // the cookies of the browser that claimed the name
    Code claim = NewCode();
    ASSERT_EQ(ConfirmFrom(&owner, claim, "Ayşe", SecretOf("Ayşe")).status, 200);
    EXPECT_FALSE(owner.empty());
    // A guesser keeps the name waiting: three slips, then one more each time a wait ends.
    for (const char* guess : {"tahmin1", "tahmin2", "tahmin3"}) ASSERT_EQ(RawLogIn("Ayşe", guess).page.status, 403);
    for (int round = 0; round < 3; round++) {
        // Guesses, and the right secret from any other browser, still wait.
        EXPECT_EQ(RawLogIn("Ayşe", "tahmin").page.status, 429) << round;
        Code stranger = NewCode();
        EXPECT_EQ(Confirm(stranger, "Ayşe", SecretOf("Ayşe")).status, 429) << round;
        EXPECT_EQ(PollStatus(stranger), "pending") << round;
        // The owner's browser is heard.
        Code own = NewCode();
        EXPECT_EQ(ConfirmFrom(&owner, own, "Ayşe", SecretOf("Ayşe")).status, 200) << round;
        EXPECT_EQ(PollStatus(own), "ok") << round;
        Advance(900);
        EXPECT_EQ(RawLogIn("Ayşe", "tahmin").page.status, 403) << round;
    }
    // A wrong secret from the owner's browser makes it a stranger again: its cookie opens no way for guesses.
    Code slip = NewCode();
    EXPECT_EQ(ConfirmFrom(&owner, slip, "Ayşe", "tahmin").status, 403);
    Code after = NewCode();
    EXPECT_EQ(ConfirmFrom(&owner, after, "Ayşe", SecretOf("Ayşe")).status, 429);
}

TEST_F(YerelHostile, TheConfirmFormNeedsItsPageAndOrigin) {
    Code code = NewCode();
    ASSERT_FALSE(code.form_token.empty());
    std::string typed = code.address.substr(code.address.find("kod=") + 4);
    httplib::Client client("127.0.0.1", server.port);
    client.set_read_timeout(60, 0);  // the secret is hashed slowly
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
        "Bob\xe2\xa0\x80",      // braille blank
        "Bo\xef\xb8\x8f" "b",   // variation selector
        "\xe3\x80\x80",         // an ideographic space alone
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

TEST_F(YerelHostile, NamesThatPrintAlikeAreOnePlayer) {
    Login bob = RawLogIn("Bob Can");
    ASSERT_EQ(bob.status, "ok");
    const std::string variants[] = {
        "Bob Can\xc2\xa0",          // a trailing no-break space
        "\xe3\x80\x80" "Bob Can",  // a leading ideographic space
        "Bob\xe2\x80\x83" "Can",   // an em space inside
        "Bob  Can",                // two spaces
    };
    for (const std::string& name : variants) {
        Login again = RawLogIn(name, SecretOf("Bob Can"));
        EXPECT_EQ(again.status, "ok") << name;
        EXPECT_EQ(again.user, bob.user) << name;
    }
    // Without the secret the look-alike is refused, not a new player.
    EXPECT_EQ(RawLogIn("Bob\xc2\xa0" "Can", "tahmin").page.status, 403);

    // A letter and its accent typed as one character or as two: one name,
    // kept composed whichever came first.
    struct Pair {
        std::string composed, decomposed;
    } pairs[] = {
        {"Jos\xc3\xa9", "Jose\xcc\x81"},                        // é, e + acute
        {"Ay\xc5\x9f" "e", "Ays\xcc\xa7" "e"},                   // ş, s + cedilla
        {"\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},  // a Hangul syllable and its letters
    };
    for (const Pair& pair : pairs) {
        Login first = RawLogIn(pair.decomposed, SecretOf(pair.composed));
        ASSERT_EQ(first.status, "ok") << pair.composed;
        Login again = RawLogIn(pair.composed);
        EXPECT_EQ(again.status, "ok") << pair.composed;
        EXPECT_EQ(again.user, first.user) << pair.composed;
        YerelAnswer me = Get("/api/oyun/ben?game=quendra", again.token);
        EXPECT_NE(me.body.find("\"name\":\"" + pair.composed + "\""), std::string::npos) << me.body;
    }
}

TEST_F(YerelHostile, TheLoginPageTakesATypedCode) {
    // Opened without a code, the page asks for it.
    YerelAnswer blank = Get("/giris");
    EXPECT_EQ(blank.status, 200);
    EXPECT_NE(blank.body.find("name=\"kod\""), std::string::npos) << blank.body;
    EXPECT_EQ(blank.body.find("geçersiz"), std::string::npos) << blank.body;
    // The code as a person types it: lower case, a space for the hyphen.
    Code code = NewCode();
    std::string typed = code.address.substr(code.address.find("kod=") + 4), spoken;
    for (char c : typed) spoken += c == '-' ? std::string("%20") : std::string(1, (char)tolower((unsigned char)c));
    YerelAnswer page = Get("/giris?kod=" + spoken);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(FormToken(page.body), code.form_token);
    EXPECT_EQ(Confirm(code, "Ayşe", SecretOf("Ayşe")).status, 200);
    EXPECT_EQ(PollStatus(code), "ok");
    // A mistyped code says so and asks again.
    YerelAnswer wrong = Get("/giris?kod=YANLIS");
    EXPECT_EQ(wrong.status, 404);
    EXPECT_NE(wrong.body.find("name=\"kod\""), std::string::npos) << wrong.body;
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
    std::string replay = "/api/oyun/mac/tekrar?game=quendra&id=" + id;
    YerelAnswer room_page = Get(read, cem.token);
    EXPECT_EQ(room_page.status, 200) << "an invitee sees the open room it may join";
    EXPECT_EQ(room_page.body.find("\"el\""), std::string::npos);
    // The replay shows no more of the open room than the room itself.
    YerelAnswer early = Get(replay, cem.token);
    EXPECT_EQ(early.status, 200);
    EXPECT_EQ(early.body.find("\"el\""), std::string::npos) << early.body;
    ASSERT_EQ(Post("/api/oyun/mac/katil?game=quendra", room, berk.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/koltuk?game=quendra", "{\"id\":" + id + ",\"ready\":true}", berk.token).status, 200);
    ASSERT_EQ(Post("/api/oyun/mac/baslat?game=quendra", room, ayse.token).status, 200);

    YerelAnswer invitee = Get(read, cem.token);
    EXPECT_EQ(invitee.status, 403);
    EXPECT_EQ(invitee.body.find("\"el\""), std::string::npos) << "the invitee read the state";
    EXPECT_EQ(Get(replay, cem.token).status, 403);
    YerelAnswer seated = Get(read, berk.token);
    EXPECT_EQ(seated.status, 200);
    EXPECT_NE(seated.body.find("\"el\""), std::string::npos);
    EXPECT_NE(Get(replay, berk.token).body.find("\"el\""), std::string::npos);
}

TEST_F(YerelHostile, RecordsStayWithinTheirCeilings) {
    Login ayse = RawLogIn("Ayşe");
    ASSERT_FALSE(ayse.token.empty());
    // Reading boards nobody scored on keeps nothing.
    for (int i = 0; i < 50; i++) {
        YerelAnswer empty = Get("/api/oyun/skorlar?game=quendra&board=yok" + std::to_string(i));
        ASSERT_EQ(empty.status, 200);
        EXPECT_NE(empty.body.find("\"scores\":[]"), std::string::npos) << empty.body;
    }
    EXPECT_EQ(Stored("boards"), 0);

    // A table of names "<prefix><first>" to "<prefix><first+count-1>" as a JSON list or object.
    auto names = [](const char* prefix, int first, int count, bool object) {
        std::string text = object ? "{" : "[";
        for (int i = first; i < first + count; i++)
            text += (i > first ? ",\"" : "\"") + std::string(prefix) + std::to_string(i) + (object ? "\":1" : "\"");
        return text + (object ? "}" : "]");
    };
    std::string progress = "/api/oyun/ilerleme?game=quendra", stats = "/api/oyun/istatistik?game=quendra";
    for (int first = 0; first < kAchievements; first += 64)
        ASSERT_EQ(Post(progress, "{\"achievements\":" + names("b", first, 64, false) + "}", ayse.token).status, 200);
    YerelAnswer over = Post(progress, R"({"achievements":["b0","fazla"]})", ayse.token);
    EXPECT_EQ(over.status, 403);
    EXPECT_FALSE(ErrorOf(over.body).empty());
    EXPECT_EQ(Post(progress, R"({"achievement":"b5"})", ayse.token).status, 200) << "one already held";
    EXPECT_EQ(Stored("achievements"), kAchievements);

    for (int first = 0; first < kCounters; first += 32)
        ASSERT_EQ(Post(stats, "{\"add\":" + names("s", first, 32, true) + "}", ayse.token).status, 200);
    EXPECT_EQ(Post(stats, R"({"add":{"s0":1},"max":{"yeni":1}})", ayse.token).status, 403);
    EXPECT_EQ(Post(stats, R"({"add":{"s0":1},"max":{"s1":5}})", ayse.token).status, 200);
    EXPECT_EQ(Stored("counters"), kCounters);

    for (int i = 0; i < kBoards; i++)
        ASSERT_EQ(Post("/api/oyun/skor?game=quendra", "{\"board\":\"t" + std::to_string(i) + "\",\"score\":1}", ayse.token).status,
                  200);
    EXPECT_EQ(Post("/api/oyun/skor?game=quendra", R"({"board":"fazla","score":1})", ayse.token).status, 403);
    EXPECT_EQ(Post("/api/oyun/skor?game=quendra", R"({"board":"t0","score":2})", ayse.token).status, 200);
    // Login codes have their own ceiling (below).
}

TEST_F(YerelHostile, ForeignCodeRequestsNeverLockTheGameOut) {
    // The real interval (5 s) and a table of 40 codes, so that another
    // process fills it with a few requests; the server's clock moves only when told.
    ASSERT_EQ(Post("/test/giris", R"({"interval":5,"codes":40})").status, 200);
    ASSERT_EQ(Post("/test/clock", R"({"now":1700000000})").status, 200);
    // The game asks for its code; within its first interval another process
    // asks for one, then a second later fills the table.
    ASSERT_EQ(Init(server.Base()), 1);
    Online_StartLogin(&app);
    Settle();
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING) << Online_LoginError(&app);
    Code first = NewCode();
    Advance(1);
    for (int i = 0; i < 38; i++) ASSERT_EQ(Post(kStart, "{}").status, 200) << i;
    EXPECT_EQ(Stored("logins"), 40);
    // A full table refuses the new request, and never drops a code within its
    // first two intervals or one its client polls.
    auto expect_refused = [&](const char* when) {
        httplib::Client client("127.0.0.1", server.port);
        auto reply = client.Post(kStart, "{}", "application/json");
        ASSERT_TRUE(reply) << when;
        EXPECT_EQ(reply->status, 429) << when;
        EXPECT_GE(atoi(reply->get_header_value("Retry-After").c_str()), 1) << when;
        EXPECT_FALSE(ErrorOf(reply->body).empty()) << when;
    };
    expect_refused("at once");
    auto game_polls = [&](int seconds) {
        Advance(seconds);
        Online_TestSetTime(&app, Online_Now(app.online) + seconds);
        Settle();
        ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING) << Online_LoginError(&app);
    };
    game_polls(4);
    expect_refused("after one interval");
    // Two intervals on, the code nobody polled makes room and its poll hears
    // it ended; the others have a second left.
    game_polls(5);
    EXPECT_EQ(Post(kStart, "{}").status, 200);
    expect_refused("with every other code within its two intervals");
    EXPECT_EQ(Post(kWait, "{\"deviceCode\":\"" + first.device + "\"}").status, 410);
    EXPECT_EQ(Stored("logins"), 40);
    // The game's code still logs the player in.
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING) << Online_LoginError(&app);
    EXPECT_EQ(Decide(Online_LoginUrl(&app), "Ayşe", "onayla").status, 200);
    Online_TestSetTime(&app, Online_Now(app.online) + 5);
    Settle();
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN) << Online_LoginError(&app);
}

TEST_F(YerelHostile, TheGameLogsInWhileAnotherProcessAsksForCodes) {
    // Another local process asking for login codes; each of its seconds is
    // one step of the server's and the game's clocks.
    struct Case {
        const char* what;
        int codes_per_second;
        bool polls_its_codes;
        int seconds_before;  // before the game starts its login
    } cases[] = {
        {"a process polling each of its codes, 4 requests a second", 2, true, 130},
        {"a flood of 130 codes a second", 130, false, 3},
    };
    for (const Case& c : cases) {
        server.Stop();
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(Post("/test/giris", R"({"interval":5})").status, 200);
        ASSERT_EQ(Post("/test/clock", R"({"now":1700000000})").status, 200);
        httplib::Client other("127.0.0.1", server.port);
        auto one_second = [&] {
            for (int i = 0; i < c.codes_per_second; i++) {
                auto start = other.Post(kStart, "{}", "application/json");
                ASSERT_TRUE(start && start->status == 200) << c.what;
                if (!c.polls_its_codes) continue;
                JsonDocument* code = Json_Parse(start->body.data(), (int64_t)start->body.size(), nullptr, 0);
                std::string poll = "{\"deviceCode\":\"" + Text(Json_Root(code), "deviceCode") + "\"}";
                Json_Free(code);
                auto polled = other.Post(kWait, poll, "application/json");
                ASSERT_TRUE(polled && polled->status == 200) << c.what;
            }
            Advance(1);
        };
        for (int second = 0; second < c.seconds_before; second++) one_second();
        // The game's client; its player confirms on the page after 12 s.
        YerelPlayer game;
        game.product = "oyun";
        game.config.product_name = game.product.c_str();
        game.app.config = &game.config;
        Online_TestSetTime(&game.app, 0);
        ASSERT_EQ(Init(server.Base(), 0, &game.app), 1);
        Online_StartLogin(&game.app);
        Settle(&game.app);
        for (int second = 1; second <= 30 && Online_LoginState(&game.app) == ONLINE_LOGIN_WAITING; second++) {
            one_second();
            Online_TestSetTime(&game.app, second);
            Settle(&game.app);
            if (second == 12 && Online_LoginState(&game.app) == ONLINE_LOGIN_WAITING) {
                EXPECT_EQ(Decide(Online_LoginUrl(&game.app), "Ayşe", "onayla").status, 200) << c.what;
            }
        }
        EXPECT_EQ(Online_LoginState(&game.app), ONLINE_LOGIN_LOGGED_IN) << c.what << ": " << Online_LoginError(&game.app);
        Online_Shutdown(&game.app);
        WebRequest_Shutdown(&game.app);
    }
}

TEST_F(YerelHostile, OtherNamesNeverPushTheOwnersBrowserOut) {
    // Two browsers remembered per list, so that a few logins reach the
    // ceiling; the clock stands still, so the guessers' wait below lasts.
    ASSERT_EQ(Post("/test/giris", R"({"devices":2})").status, 200);
    ASSERT_EQ(Post("/test/clock", R"({"now":1700000000})").status, 200);
    auto confirm_from = [&](std::string* cookie, const char* name) {
        return ConfirmFrom(cookie, NewCode(), name, SecretOf(name)).status;
    };
    // Ayşe's computer claims her name, her phone logs in, then the computer
    // again: the one used longest ago is her phone.
    std::string computer, phone, tablet;
    ASSERT_EQ(confirm_from(&computer, "Ayşe"), 200);
    ASSERT_EQ(confirm_from(&phone, "Ayşe"), 200);
    ASSERT_EQ(confirm_from(&computer, "Ayşe"), 200);
    ASSERT_FALSE(phone.empty());
    ASSERT_EQ(confirm_from(&tablet, "Ayşe"), 200);
    // More browsers of another name than any list keeps.
    for (int i = 0; i < 3; i++) {
        std::string other;
        ASSERT_EQ(confirm_from(&other, "Berk"), 200) << i;
    }
    // A guesser makes the name wait: the browsers she used last are still
    // heard, the one her own newer browser pushed out is not.
    for (const char* guess : {"tahmin1", "tahmin2", "tahmin3"}) ASSERT_EQ(RawLogIn("Ayşe", guess).page.status, 403);
    EXPECT_EQ(confirm_from(&computer, "Ayşe"), 200);
    EXPECT_EQ(confirm_from(&tablet, "Ayşe"), 200);
    EXPECT_EQ(confirm_from(&phone, "Ayşe"), 429);
}

TEST_F(YerelHostile, AnOverlongNameIsRefusedBeforeAnythingElse) {
    // The page's name field takes 47 characters, at most 141 bytes of UTF-8;
    // a longer name is refused as it stands, whatever it would fold to, and
    // before its code is even looked up.
    Code code = NewCode();
    Code unknown = code;
    unknown.address = "/giris?kod=YOKK-YOKK";
    std::string fold = "Bob" + std::string(136, ' ') + "Can";  // 142 bytes of a 7-byte name
    std::string lengthy(8000, 'a');  // about the most a form (8 KB) can carry
    struct Case {
        const char* what;
        const Code* code;
        std::string name;
    } cases[] = {
        {"142 bytes that fold to 7", &code, fold},
        {"8000 bytes", &code, lengthy},
        {"8000 bytes with an unknown code", &unknown, lengthy},
    };
    for (const Case& c : cases) {
        YerelAnswer answer = Confirm(*c.code, c.name, "parola");
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_NE(answer.body.find("Görünen ad 1-47 baytlık"), std::string::npos) << c.what;
        EXPECT_EQ(PollStatus(code), "pending") << c.what;
    }
    // 141 bytes are read, folded and taken.
    fold.erase(3, 1);
    EXPECT_EQ(Confirm(code, fold, "parola").status, 200);
    EXPECT_EQ(PollStatus(code), "ok");
}

TEST_F(YerelHostile, ApiRequestsFromAWebPageAreRefused) {
    // What a page the player visits can send here unasked: a foreign Origin,
    // or a body that is not JSON. Nothing is started by it.
    std::string port = std::to_string(server.port);
    std::string start = "POST /api/oyun/giris/baslat?game=quendra HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n";
    std::string json = "Content-Type: application/json\r\n";
    std::string body = "Connection: close\r\nContent-Length: 2\r\n\r\n{}";
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a text/plain body from a foreign page", start + "Origin: http://evil.example\r\nContent-Type: text/plain\r\n" + body, 403},
        {"JSON from a foreign page", start + "Origin: http://evil.example\r\n" + json + body, 403},
        {"an opaque origin", start + "Origin: null\r\n" + json + body, 403},
        {"a GET from a foreign page", "GET /api/oyun/sunucu?game=quendra HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                          "\r\nOrigin: http://evil.example\r\nConnection: close\r\n\r\n", 403},
        {"a text/plain body", start + "Content-Type: text/plain\r\n" + body, 415},
        {"a form body", start + "Content-Type: application/x-www-form-urlencoded\r\n" + body, 415},
        {"no content type", start + body, 415},
    };
    for (const Case& c : cases) {
        std::string reply = Raw(c.request);
        EXPECT_EQ(StatusOf(reply), c.status) << c.what << ": " << reply.substr(0, 200);
        EXPECT_FALSE(ErrorOf(BodyOf(reply)).empty()) << c.what;
    }
    EXPECT_EQ(Stored("logins"), 0);
    // This server's own pages and the game's client are served.
    EXPECT_EQ(StatusOf(Raw(start + "Origin: http://127.0.0.1:" + port + "\r\nContent-Type: Application/JSON; charset=utf-8\r\n" + body)), 200);
    LogIn(&app, "Ayşe");
    EXPECT_EQ(Stored("logins"), 1);
}

TEST_F(YerelHostile, TheWholeStoreHasACeiling) {
    server.Stop();
    server.options = {"--depo", "3"};
    ASSERT_TRUE(server.Start());
    Login ayse = RawLogIn("Ayşe"), berk = RawLogIn("Berk");
    ASSERT_FALSE(ayse.token.empty());
    ASSERT_FALSE(berk.token.empty());
    // 768 KiB saves from two players: four fill the 3 MB, the fifth is refused.
    std::string data(1u << 20, 'A');
    YerelAnswer refused;
    int kept = 0;
    for (int i = 0; i < 8 && refused.status == 0; i++) {
        YerelAnswer answer = Post("/api/oyun/kayit?game=quendra", "{\"slot\":" + std::to_string(i / 2) + ",\"data\":\"" + data + "\"}",
                                  i % 2 ? berk.token : ayse.token);
        if (answer.status == 200) kept++;
        else refused = answer;
    }
    EXPECT_EQ(kept, 4);
    EXPECT_EQ(refused.status, 403);
    EXPECT_NE(ErrorOf(refused.body).find("depo"), std::string::npos) << refused.body;
    EXPECT_LE(Stored("bytes"), Stored("limit"));
    // A room's state counts too; nothing kept was lost.
    EXPECT_EQ(Post("/api/oyun/mac/ac?game=quendra", "{\"state\":{\"el\":\"" + std::string(60000, 'x') + "\"}}", ayse.token).status,
              403);
    EXPECT_NE(Get("/api/oyun/kayitlar?game=quendra", berk.token).body.find("\"slot\":1"), std::string::npos);
}

}  // namespace
