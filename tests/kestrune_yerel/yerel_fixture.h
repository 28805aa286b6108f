#pragma once
// The local platform server as a child process (--port 0 --test), and
// players: engine contexts with their own persistent-data folder, logged in
// through the device-code page as a person would.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "tests/online/online_fixture.h"

struct YerelServer {
    pid_t pid = -1;
    int port = 0;
    std::vector<std::string> options;  // more command-line options for the next Start

    bool Start();
    void Stop();
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
};

// A raw reply of the server.
struct YerelAnswer {
    int status = 0;
    std::string body;
};

struct YerelPlayer {
    App app{};
    KST_AppConfig config{};
    std::string product;
};

class YerelTest : public OnlineTest {
protected:
    YerelServer server;
    std::unique_ptr<YerelPlayer> second;

    void SetUp() override;
    void TearDown() override;
    // Logs `target` in with the display name, confirming on the page.
    void LogIn(App* target, const std::string& name);
    App* Second(const std::string& name);
    // A person's answer on the login page: "onayla" or "reddet", with the
    // secret typed beside the name (kOwnSecret: the one SecretOf gives).
    static constexpr const char* kOwnSecret = "\x01";
    YerelAnswer Decide(const std::string& address, const std::string& name, const std::string& decision,
                       const std::string& secret = kOwnSecret);
    // The secret each test player claims its name with.
    static std::string SecretOf(const std::string& name);
    // The hidden form token of a login page.
    static std::string FormToken(const std::string& page);
    YerelAnswer Get(const std::string& path, const std::string& token = "");
    YerelAnswer Post(const std::string& path, const std::string& body, const std::string& token = "");
    // Frames of every player until their calls are done.
    void SettleAll();
    // Waits for the call and returns its reply root; fails the test on a result other than `expected`.
    const JsonValue* Done(OnlineCall* call, uint32_t expected = 1);
};

// A string member of a reply object; empty when it is missing.
inline std::string Text(const JsonValue* value, const char* key) { return Json_String(Json_Get(value, key), ""); }
