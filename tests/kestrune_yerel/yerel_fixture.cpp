/*
 * Runs the local platform server as a child process and drives it over HTTP for tests. Start
 * spawns it on port 0 and reads back the port it prints. SetUp starts it before each test;
 * TearDown shuts down any second player's online and web-request state, then the base fixture,
 * then the server. LogIn walks an engine context through the device-code login: start, answer the
 * code's page through Decide as a person would, move the client clock past the poll interval, and
 * require the logged-in state. Get and Post send plain requests with an optional token header.
 */
#include "tests/kestrune_yerel/yerel_fixture.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include "online/online_requests.h"
#include "tests/common/spawn_process.h"

bool YerelServer::Start() {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of any other child this process spawns.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> words = {KESTRUNE_YEREL, "--port", "0", "--test"};
    words.insert(words.end(), options.begin(), options.end());
    SpawnIo io;
    io.out = out[1];
    pid = Spawn(words, {}, io);
    // The parent drops its write end so that only the child holds one while the port line is read.
    close(out[1]);
    // The first line is the port; the server listens by the time it is printed.
    std::string line = pid > 0 ? ReadAllAtMost(out[0], 60, '\n') : "";
    close(out[0]);
    // atoi gives 0 for an empty or non-numeric line, for example when spawning failed, so Start
    // then returns false.
    port = atoi(line.c_str());
    return port > 0;
}

void YerelServer::Stop() {
    // A sanitized server takes a while to end.
    EndChild(pid, 60);
    pid = -1;
}

void YerelTest::SetUp() {
    OnlineTest::SetUp();
    ASSERT_TRUE(server.Start()) << "kestrune-yerel did not start";
    SetTime(0);
}

void YerelTest::TearDown() {
    if (second) {
        Online_Shutdown(&second->app);
        WebRequest_Shutdown(&second->app);
    }
    OnlineTest::TearDown();
    server.Stop();
}

App* YerelTest::Second(const std::string& name) {
    // Each call replaces any earlier second player and destroys its App.
    second = std::make_unique<YerelPlayer>();
    second->product = "ikinci";
    // product_name points into product, so the config is valid only while this YerelPlayer lives.
    second->config.product_name = second->product.c_str();
    second->app.config = &second->config;
    Online_TestSetTime(&second->app, 0);
    LogIn(&second->app, name);
    return &second->app;
}

static httplib::Client Connect(int port) {
    httplib::Client client("127.0.0.1", port);
    // A login confirmation hashes its secret slowly (more so under sanitizers).
    client.set_read_timeout(60, 0);
    return client;
}

// For example, "Ayşe" gives "Ayşe için parola".
std::string YerelTest::SecretOf(const std::string& name) { return name + " için parola"; }

std::string YerelTest::FormToken(const std::string& page) {
    std::string marker = "name=\"belirtec\" value=\"";
    size_t start = page.find(marker);
    if (start == std::string::npos) return "";
    start += marker.size();
    // For a body holding name="belirtec" value="abc", this gives "abc". Without a closing quote,
    // it gives the rest of the page.
    return page.substr(start, page.find('"', start) - start);
}

YerelAnswer YerelTest::Decide(const std::string& address, const std::string& name, const std::string& decision,
                              const std::string& secret) {
    std::string prefix = "http://127.0.0.1:" + std::to_string(server.port);
    // The address must be this server's login page with a code query. An rfind at position 0 tests
    // that prefix.
    EXPECT_EQ(address.rfind(prefix + "/giris?kod=", 0), 0u) << address;
    httplib::Client client = Connect(server.port);
    auto page = client.Get(address.substr(prefix.size()).c_str());
    EXPECT_TRUE(page && page->status == 200 && page->body.find("<form") != std::string::npos);
    // The code is everything after "kod=", so ".../giris?kod=AB12-CD34" gives "AB12-CD34".
    std::string code = address.substr(address.find("kod=") + 4);
    // kOwnSecret stands for the name's own SecretOf secret; any other value is sent as typed.
    httplib::Params form{{"kod", code},
                         {"belirtec", page ? FormToken(page->body) : ""},
                         {"ad", name},
                         {"sir", secret == kOwnSecret ? SecretOf(name) : secret},
                         {"karar", decision}};
    // As a browser sends the page's form: from the page's own origin.
    httplib::Headers headers{{"Origin", prefix}};
    auto result = client.Post("/giris", headers, form);
    // When no reply came, the answer has status 0 and an empty body.
    return result ? YerelAnswer{result->status, result->body} : YerelAnswer{};
}

void YerelTest::LogIn(App* target, const std::string& name) {
    ASSERT_EQ(Init(server.Base(), 0, target), 1);
    Online_StartLogin(target);
    Settle(target);
    ASSERT_EQ(Online_LoginState(target), ONLINE_LOGIN_WAITING) << Online_LoginError(target);
    EXPECT_EQ(Decide(Online_LoginUrl(target), name, "onayla").status, 200);
    // The code poll comes after the platform's interval on the client clock.
    Online_TestSetTime(target, Online_Now(target->online) + 5);
    Settle(target);
    ASSERT_EQ(Online_LoginState(target), ONLINE_LOGIN_LOGGED_IN) << Online_LoginError(target);
}

YerelAnswer YerelTest::Get(const std::string& path, const std::string& token) {
    httplib::Client client = Connect(server.port);
    httplib::Headers headers;
    // An empty token sends no header, as an anonymous client would.
    if (!token.empty()) headers.emplace("X-KST-Token", token);
    auto result = client.Get(path.c_str(), headers);
    return result ? YerelAnswer{result->status, result->body} : YerelAnswer{};
}

YerelAnswer YerelTest::Post(const std::string& path, const std::string& body, const std::string& token) {
    httplib::Client client = Connect(server.port);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-KST-Token", token);
    auto result = client.Post(path.c_str(), headers, body, "application/json");
    return result ? YerelAnswer{result->status, result->body} : YerelAnswer{};
}

void YerelTest::SettleAll() {
    Settle();
    if (second) Settle(&second->app);
}

const JsonValue* YerelTest::Done(OnlineCall* call, uint32_t expected) {
    // The call is settled on its owner's App, so a second player's calls advance on that player's
    // context.
    App* owner = call->owner->app;
    Settle(owner);
    EXPECT_TRUE(OnlineCall_IsDone(call));
    EXPECT_EQ(OnlineCall_Result(call), expected) << call->path << ": " << OnlineCall_Error(call);
    return OnlineCall_Json(call);
}
