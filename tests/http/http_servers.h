#pragma once
// Loopback servers for the HTTP tests, all on 127.0.0.1 with a port chosen by
// the system: a plain and a TLS server (cpp-httplib, in-process), TLS servers
// with faulty certificates made at run time, and a raw socket server that
// answers with given bytes (malformed replies, a silent server).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "online/http/web_request.h"

namespace httplib {
class Server;
}

// One in-process cpp-httplib server on its own thread.
struct LoopServer {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    ~LoopServer();
    std::string Url(const char* path, bool https) const;
};

// Binds the server to a free port of 127.0.0.1 and runs it on its own thread.
void StartLoopServer(LoopServer& loop, std::unique_ptr<httplib::Server> server);

// Answers every connection with `reply` once the request's header block has
// arrived; with `close_after` the connection is closed, else held open. An
// empty reply held open never answers (a silent server); an empty reply with
// `close_after` hangs up without a word.
struct RawServer {
    int listener = -1;
    int port = 0;
    std::string reply;
    bool close_after = true;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::vector<int> held;
    std::mutex lock;
    std::string last_request;  // the header block of the latest request
    RawServer(std::string reply_bytes, bool close_connection);
    ~RawServer();
    std::string Url(const char* path) const;
    std::string LastRequest();
};

enum TlsCertificate { TLS_VALID, TLS_EXPIRED, TLS_OTHER_NAME, TLS_EXPIRED_OTHER_NAME, TLS_SELF_SIGNED, TLS_COUNT };

// The shared servers, started on first use and stopped at exit.
LoopServer& PlainServer();
LoopServer& TlsServer(TlsCertificate certificate);
// PEM text of the test authority that signed every certificate but the self-signed one.
const std::string& TestAuthorityPem();

// A zeroed engine context whose requests are shut down after each test.
class HttpTest : public ::testing::Test {
protected:
    App app{};
    void TearDown() override { WebRequest_Shutdown(&app); }
    // Sends the request and runs frames until it is done.
    WebRequest* Run(WebRequest* request);
    // Runs frames until the request is done (at most about 60 s).
    void Wait(WebRequest* request);
};
