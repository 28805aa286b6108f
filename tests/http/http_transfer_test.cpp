// Transfers over plain http to the loopback servers: methods, headers,
// bodies, replies, limits, failures, time-outs, aborts and secret wiping.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "online/http/web_request.h"
#include "online/wipe.h"
#include "tests/common/allocation_failures.h"
#include "tests/http/http_servers.h"

using namespace std::string_literals;

namespace {

using HttpTransfer = HttpTest;

std::string Body(const WebRequest* request) {
    uint64_t length = 0;
    const uint8_t* data = WebRequest_Data(request, &length);
    return std::string((const char*)data, (size_t)length);
}

struct MethodCase {
    const char* method;
    const char* body;  // null: none
};

TEST_F(HttpTransfer, EveryMethodReachesTheServerWithItsBody) {
    const MethodCase cases[] = {
        {"GET", nullptr}, {"post", "posted"}, {"PUT", "put body"}, {"PATCH", "patch body"}, {"DELETE", "gone"}, {"HEAD", nullptr},
    };
    for (const MethodCase& c : cases) {
        WebRequest* request = WebRequest_Create(&app, c.method, PlainServer().Url("/echo", false).c_str());
        if (c.body) {
            ASSERT_EQ(WebRequest_SetBody(request, c.body, strlen(c.body), "text/plain"), 1);
        }
        Run(request);
        ASSERT_EQ(WebRequest_Result(request), WEBREQUEST_SUCCESS) << c.method << ": " << WebRequest_Error(request);
        EXPECT_EQ(WebRequest_ResponseCode(request), 200u);
        std::string echo = Body(request);
        if (strcmp(c.method, "HEAD") == 0) {
            EXPECT_EQ(echo, "");
            continue;
        }
        EXPECT_EQ(echo.substr(0, echo.find('\n')), WebRequest_Method(request));
        EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), c.body ? c.body : "");
    }
    EXPECT_EQ(WebRequest_SentCount(&app), 6u);
}

TEST_F(HttpTransfer, OnlyTheCallersHeadersAndTheFixedOnesAreSent) {
    WebRequest* request = WebRequest_Get(&app, PlainServer().Url("/echo", false).c_str());
    WebRequest_SetRequestHeader(request, "Accept", "text/plain");
    WebRequest_SetRequestHeader(request, "accept", "application/json");
    WebRequest_SetRequestHeader(request, "X-Empty", "");
    WebRequest_SetRequestHeader(request, "X-Token", "abc def");
    Run(request);
    std::string echo = Body(request);
    EXPECT_NE(echo.find("\nAccept: application/json\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("text/plain"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\nX-Token: abc def\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\nUser-Agent: KestruneEngine/0.7.0\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\nAccept-Encoding: gzip, deflate\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("Expect"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("Content-Type"), std::string::npos) << echo;

    // Without any header of the caller's, libcurl adds no Accept of its own.
    WebRequest* plain = Run(WebRequest_Get(&app, PlainServer().Url("/echo", false).c_str()));
    EXPECT_EQ(Body(plain).find("Accept:"), std::string::npos) << Body(plain);

    // An empty value is sent as an empty header (the test server drops
    // those, so a raw one looks at the bytes).
    RawServer raw("HTTP/1.1 204 No Content\r\n\r\n", true);
    WebRequest* empty = WebRequest_Create(&app, "PUT", raw.Url("/").c_str());
    WebRequest_SetRequestHeader(empty, "X-Empty", "");
    WebRequest_SetBody(empty, "0123456789", 10, nullptr);
    Run(empty);
    std::string bytes = raw.LastRequest();
    EXPECT_NE(bytes.find("\r\nX-Empty:\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Expect"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Content-Type"), std::string::npos) << bytes;
}

TEST_F(HttpTransfer, BinaryBodiesWithZeroBytesTravelWhole) {
    const std::string sent("a\0b\0\0c\xff", 7);
    WebRequest* request = WebRequest_Create(&app, "POST", PlainServer().Url("/echo", false).c_str());
    ASSERT_EQ(WebRequest_SetBody(request, sent.data(), sent.size(), "application/octet-stream"), 1);
    Run(request);
    std::string echo = Body(request);
    EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), sent);
    EXPECT_NE(echo.find("Content-Type: application/octet-stream"), std::string::npos);
    // The text view ends at the first zero byte; the data view has it all.
    EXPECT_EQ(WebRequest_Text(request)[strlen(WebRequest_Text(request))], '\0');

    WebRequest* post = Run(WebRequest_Post(&app, PlainServer().Url("/echo", false).c_str(), "{\"a\":1}", nullptr));
    EXPECT_NE(Body(post).find("Content-Type: application/json\n"), std::string::npos) << Body(post);
    EXPECT_NE(Body(post).find("\n\n{\"a\":1}"), std::string::npos) << Body(post);
}

TEST_F(HttpTransfer, RepliesGiveStatusHeadersAndDecodedBodies) {
    WebRequest* twice = Run(WebRequest_Get(&app, PlainServer().Url("/twice", false).c_str()));
    EXPECT_STREQ(WebRequest_GetResponseHeader(twice, "X-TWICE"), "first, second");

    WebRequest* text = Run(WebRequest_Get(&app, PlainServer().Url("/text/100000", false).c_str()));
    ASSERT_EQ(WebRequest_Result(text), WEBREQUEST_SUCCESS) << WebRequest_Error(text);
    EXPECT_STREQ(WebRequest_GetResponseHeader(text, "Content-Encoding"), "gzip");
    EXPECT_EQ(Body(text), std::string(100000, 'a'));

    WebRequest* missing = Run(WebRequest_Get(&app, PlainServer().Url("/status/404", false).c_str()));
    EXPECT_EQ(WebRequest_Result(missing), WEBREQUEST_HTTP_ERROR);
    EXPECT_STREQ(WebRequest_Error(missing), "HTTP 404");
    EXPECT_EQ(WebRequest_ResponseCode(missing), 404u);
    EXPECT_STREQ(WebRequest_Text(missing), "status body");

    // Plain http never follows a redirect: the answer comes back as it is.
    WebRequest* moved = Run(WebRequest_Get(&app, PlainServer().Url("/redirect", false).c_str()));
    EXPECT_EQ(WebRequest_Result(moved), WEBREQUEST_SUCCESS);
    EXPECT_EQ(WebRequest_ResponseCode(moved), 302u);
    EXPECT_STREQ(WebRequest_GetResponseHeader(moved, "location"), "/echo");

    // Any case of localhost names this machine.
    std::string upper = "http://LOCALHOST:" + std::to_string(PlainServer().port) + "/echo";
    WebRequest* local = Run(WebRequest_Get(&app, upper.c_str()));
    EXPECT_EQ(WebRequest_Result(local), WEBREQUEST_SUCCESS) << WebRequest_Error(local);
}

struct SizeCase {
    const char* path;
    uint32_t result;
};

TEST_F(HttpTransfer, RepliesUpTo32MiBAreTakenAndLargerOnesRefused) {
    const char* const too_large = "Yanıt çok büyük (en çok 32 MB)";
    const SizeCase cases[] = {
        {"/bytes/33554432", WEBREQUEST_SUCCESS},
        {"/bytes/33554433", WEBREQUEST_REFUSED},    // announced length
        {"/chunked/33554432", WEBREQUEST_SUCCESS},
        {"/chunked/33554433", WEBREQUEST_REFUSED},  // counted while reading
        {"/text/33554433", WEBREQUEST_REFUSED},     // small compressed, too large decoded
    };
    for (const SizeCase& c : cases) {
        WebRequest* request = Run(WebRequest_Get(&app, PlainServer().Url(c.path, false).c_str()));
        EXPECT_EQ(WebRequest_Result(request), c.result) << c.path << ": " << WebRequest_Error(request);
        uint64_t length = 0;
        WebRequest_Data(request, &length);
        if (c.result == WEBREQUEST_SUCCESS) {
            EXPECT_EQ(length, 33554432u) << c.path;
        } else {
            EXPECT_STREQ(WebRequest_Error(request), too_large) << c.path;
            EXPECT_EQ(length, 0u) << c.path;
        }
        WebRequest_Dispose(request);
    }
}

struct RawCase {
    const char* name;
    std::string reply;
    uint32_t result;
    const char* error;
};

TEST_F(HttpTransfer, BrokenRepliesEndWithTheirReason) {
    const RawCase cases[] = {
        {"cut mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", WEBREQUEST_FAILED, "Bağlantı koptu"},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", WEBREQUEST_FAILED, "Sunucunun yanıtı geçersiz"},
        {"closed at once", std::string(), WEBREQUEST_FAILED, "Bağlantı koptu"},
    };
    for (const RawCase& c : cases) {
        RawServer server(c.reply, true);  // an empty reply: closes without a word
        WebRequest* request = Run(WebRequest_Get(&app, server.Url("/").c_str()));
        EXPECT_EQ(WebRequest_Result(request), c.result) << c.name;
        EXPECT_STREQ(WebRequest_Error(request), c.error) << c.name;
    }
}

TEST_F(HttpTransfer, MalformedHeaderLinesAreSkipped) {
    RawServer server("HTTP/1.1 200 OK\r\nGood: yes\r\n:nameless\r\nSpaced \t:  \t padded value \t\r\n"
                     "good: again\r\nContent-Length: 5\r\n\r\nab\0cd"s,
                     true);
    WebRequest* request = Run(WebRequest_Get(&app, server.Url("/").c_str()));
    ASSERT_EQ(WebRequest_Result(request), WEBREQUEST_SUCCESS) << WebRequest_Error(request);
    EXPECT_STREQ(WebRequest_GetResponseHeader(request, "good"), "yes, again");
    EXPECT_STREQ(WebRequest_GetResponseHeader(request, "Spaced"), "padded value");
    EXPECT_EQ(WebRequest_GetResponseHeader(request, ""), nullptr);
    EXPECT_EQ(Body(request), std::string("ab\0cd", 5));
}

int ClosedPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, (sockaddr*)&address, sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, (sockaddr*)&address, &length);
    close(probe);
    return ntohs(address.sin_port);
}

TEST_F(HttpTransfer, ARefusedConnectionIsReported) {
    std::string address = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    WebRequest* request = Run(WebRequest_Get(&app, address.c_str()));
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_FAILED);
    EXPECT_STREQ(WebRequest_Error(request), "Sunucuya bağlanılamadı");
}

// Each allocation of sending a request and carrying it out failing in turn,
// by either allocator, each time with a new worker: nothing leaves the send
// and the worker never ends the process; a start that fails makes the
// request done with result 2, as the refused connection of a started one.
TEST_F(HttpTransfer, AllocationsFailingInTurnEndTheRequestWithAResult) {
    const std::string address = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    for (const AllocationFailure& failure : kAllocationFailures) {
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(failure.name) + " " + std::to_string(n) + " failing");
            WebRequest* request = WebRequest_Get(&app, address.c_str());
            ASSERT_EQ(WebRequest_SetRequestHeader(request, "Authorization", "Bearer a-token-longer-than-a-short-text"), 1);
            ASSERT_EQ(WebRequest_SetRequestHeader(request, "X-Bos", ""), 1);
            const int64_t before = failure.count();
            failure.fail(n);  // through the worker's handling too
            try {
                WebRequest_Send(request);
            } catch (...) {
                ADD_FAILURE() << "an exception left the send";
            }
            Wait(request);
            failure.fail(-1);
            const bool reached = failure.count() - before > n;
            EXPECT_EQ(WebRequest_IsDone(request), 1);
            EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_FAILED);
            WebRequest_Shutdown(&app);
            if (!reached) break;
        }
    }
}

TEST_F(HttpTransfer, LoopbackRequestsBypassTheProxy) {
    std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
    setenv("http_proxy", dead.c_str(), 1);
    setenv("https_proxy", dead.c_str(), 1);
    setenv("HTTPS_PROXY", dead.c_str(), 1);
    WebRequest* numeric = Run(WebRequest_Get(&app, PlainServer().Url("/echo", false).c_str()));
    std::string named_address = "http://localhost:" + std::to_string(PlainServer().port) + "/echo";
    WebRequest* named = Run(WebRequest_Get(&app, named_address.c_str()));
    EXPECT_EQ(WebRequest_Result(numeric), WEBREQUEST_SUCCESS) << WebRequest_Error(numeric);
    EXPECT_EQ(WebRequest_Result(named), WEBREQUEST_SUCCESS) << WebRequest_Error(named);
    WebRequest_Shutdown(&app);  // the worker reads the environment; stop it first
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
}

TEST_F(HttpTransfer, ASilentServerTimesOut) {
    RawServer silent("", false);
    WebRequest* request = WebRequest_Get(&app, silent.Url("/").c_str());
    WebRequest_SetTimeout(request, 1);
    Run(request);
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_FAILED);
    EXPECT_STREQ(WebRequest_Error(request), "Zaman aşımı");
}

TEST_F(HttpTransfer, AnAbortIsDeliveredAtTheNextUpdate) {
    RawServer silent("", false);
    int calls = 0;
    WebRequest* request = WebRequest_Get(&app, silent.Url("/").c_str());
    WebRequest_SetCompleted(request, [](App*, WebRequest*, void* calls) { ++*(int*)calls; }, &calls);
    ASSERT_EQ(WebRequest_Send(request), 1);
    WebRequest_Update(&app);
    WebRequest_Abort(request);
    EXPECT_EQ(WebRequest_IsDone(request), 1);
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_FAILED);
    EXPECT_STREQ(WebRequest_Error(request), "İptal edildi");
    EXPECT_EQ(calls, 0);
    WebRequest_Update(&app);
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpTransfer, ShutdownWithAHangingTransferReturns) {
    RawServer silent("", false);
    WebRequest* request = WebRequest_Get(&app, silent.Url("/").c_str());
    WebRequest_SetCompleted(request, [](App*, WebRequest*, void*) { FAIL() << "no completion after shutdown"; }, nullptr);
    ASSERT_EQ(WebRequest_Send(request), 1);
    for (int i = 0; i < 50; i++) {
        WebRequest_Update(&app);
        usleep(1000);
    }
    WebRequest_Shutdown(&app);
    EXPECT_EQ(app.web_requests, nullptr);
}

// Releases land at every stage of a transfer (before the worker saw it, while
// it runs, after it finished): each record must be freed once, by one side.
TEST_F(HttpTransfer, ReleasesAtAnyMomentRaceTheWorkerSafely) {
    std::string address = PlainServer().Url("/bytes/70000", false);
    std::vector<WebRequest*> requests;
    for (int round = 0; round < 200; round++) {
        WebRequest* request = WebRequest_Get(&app, address.c_str());
        ASSERT_EQ(WebRequest_Send(request), 1);
        requests.push_back(request);
        for (int i = 0; i < round % 4; i++) WebRequest_Update(&app);
        if (round % 5 == 1) usleep(200);
        WebRequest*& older = requests[round / 2];
        if (round % 3 == 0) WebRequest_Abort(older);
        if (round % 2 == 0) {
            WebRequest_Dispose(older);
            older = nullptr;
        }
        // A few in flight at a time, so the test server is never the bottleneck.
        if (round >= 6 && requests[round - 6]) Wait(requests[round - 6]);
    }
    for (WebRequest* request : requests) {
        if (!request) continue;
        Wait(request);
        uint32_t result = WebRequest_Result(request);
        EXPECT_TRUE(result == WEBREQUEST_SUCCESS || result == WEBREQUEST_FAILED) << WebRequest_Error(request);
        if (result == WEBREQUEST_SUCCESS) {
            EXPECT_EQ(Body(request), std::string(70000, 'x'));
        } else {
            EXPECT_STREQ(WebRequest_Error(request), "İptal edildi");
        }
    }
}

// ---- wiping ----

std::mutex g_wiped_lock;
std::string g_wiped;

// Every wiped buffer, each followed by '|'.
void RecordingWipe(void* data, size_t size) {
    {
        std::lock_guard<std::mutex> hold(g_wiped_lock);
        g_wiped.append((const char*)data, size);
        g_wiped += '|';
    }
    memset(data, 0, size);
}

TEST_F(HttpTransfer, SecretsPassThroughTheWipeBeforeTheyAreFreed) {
    void (*saved)(void*, size_t) = g_wipe;
    g_wiped = "|";
    g_wipe = RecordingWipe;
    WebRequest* request = WebRequest_Create(&app, "POST", PlainServer().Url("/echo", false).c_str());
    WebRequest_SetRequestHeader(request, "X-Secret", "old-header-value");
    WebRequest_SetRequestHeader(request, "X-Secret", "header-secret");
    const char body[] = "body-secret";
    WebRequest_SetBody(request, body, sizeof body - 1, "text/plain");
    Run(request);
    ASSERT_EQ(WebRequest_Result(request), WEBREQUEST_SUCCESS) << WebRequest_Error(request);
    std::string reply = Body(request);
    WebRequest_Dispose(request);
    WebRequest_Shutdown(&app);
    g_wipe = saved;

    std::string wiped;
    {
        std::lock_guard<std::mutex> hold(g_wiped_lock);
        wiped.swap(g_wiped);
    }
    EXPECT_NE(wiped.find("|old-header-value|"), std::string::npos);  // replaced value
    EXPECT_NE(wiped.find("|header-secret|"), std::string::npos);     // the header's value
    EXPECT_NE(wiped.find("X-Secret: header-secret\r\n"), std::string::npos);  // header block
    EXPECT_NE(wiped.find("X-Secret: header-secret|"), std::string::npos);     // libcurl's header list
    EXPECT_NE(wiped.find("|body-secret|"), std::string::npos);       // request body and its copy
    EXPECT_NE(wiped.find(reply), std::string::npos);                 // reply body
    EXPECT_NE(wiped.find("Content-Length: "), std::string::npos);    // raw reply headers
}

}  // namespace
