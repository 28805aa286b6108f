#pragma once
// A scripted platform for the online client's tests: an in-process server on
// 127.0.0.1 that answers each API path from the test's script (status, body,
// Date header, delay) and records what it was sent, plus a fixture with a
// private persistent-data folder, a captured log and a frame pump.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "online/online_build_settings.h"
#include "online/online_internal.h"
#include "tests/http/http_servers.h"

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string date;  // Date header, none when empty
    int delay_ms = 0;
};

struct SeenRequest {
    std::string method, path, token, body, game;
};

struct ScriptedPlatform {
    LoopServer loop;
    std::mutex lock;
    std::map<std::string, std::deque<ScriptedReply>> once;  // answered first, in order
    std::map<std::string, ScriptedReply> always;            // then this; 404 without either
    std::vector<SeenRequest> seen;
    std::set<std::string> held;  // paths whose answers wait for Let
    std::condition_variable let_go;

    ScriptedPlatform();
    ~ScriptedPlatform();
    std::string Base() const;  // "http://127.0.0.1:<port>/api/"
    void Always(const std::string& path, int status, const std::string& body, const std::string& date = "");
    void Once(const std::string& path, int status, const std::string& body, int delay_ms = 0);
    std::vector<SeenRequest> Seen(const std::string& path);
    // Answers to the path wait (at most 60 s) until Let: a request that must
    // still be in flight while others finish, however slow the machine.
    void Hold(const std::string& path);
    void Let(const std::string& path);
};

// A token the build's prefix accepts, `length` characters long.
std::string TestToken(size_t length = 24, char fill = 'a');

class OnlineTest : public ::testing::Test {
protected:
    // Stopped after TearDown has ended the client's connections.
    ScriptedPlatform platform;
    App app{};
    std::filesystem::path folder;  // the persistent-data folder
    std::vector<std::string> log;
    std::mutex log_lock;

    void SetUp() override;
    void TearDown() override;
    OnlineClient* Client() { return app.online; }
    // Online_Init with the platform's base (or `base`), reports as asked, quiet off.
    int Init(const std::string& base, int reports = 0, App* target = nullptr);
    void Frame(App* target = nullptr);
    // Frames until nothing is in flight and no queued call is due (real time, at most 10 s).
    void Settle(App* target = nullptr);
    void SetTime(double seconds, App* target = nullptr);
    std::filesystem::path TokenFile(const std::string& base);
    void WriteTokenFile(const std::string& base, const std::string& content);
    bool LogHas(const std::string& text);
    bool LogMentions(const std::string& text);
};
