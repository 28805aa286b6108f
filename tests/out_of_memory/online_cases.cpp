// The online client's start (its folder, stale temporary files cleared) and
// one request through the HTTP worker to a server on the loopback address.
// The server is plain sockets and fixed buffers: it allocates nothing, so
// every failing allocation is the engine's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "online/http/web_request.h"
#include "online/online.h"
#include "online/online_internal.h"
#include "online/online_requests.h"
#include "tests/out_of_memory/oom_sweep.h"

namespace {

// Answers every request with the same small JSON body, one connection at a time.
class TinyServer {
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    // Reads until the headers and the Content-Length body have arrived, the 8192-byte buffer is
    // full, or two seconds pass with nothing to read. It then sends the same reply whatever the
    // request asked.
    static void Answer(int client) {
        char request[8192];
        size_t have = 0;
        long body = -1;
        size_t head_end = 0;
        while (have < sizeof request) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return;
            const ssize_t got = recv(client, request + have, sizeof request - have, 0);
            if (got <= 0) return;
            have += size_t(got);
            if (!head_end) {
                // Starting at 3 keeps request + i - 3 inside the buffer. For "GET /
                // HTTP/1.1\r\n\r\n" the blank line ends at i = 17, so head_end is 18, one past it.
                for (size_t i = 3; i < have; i++)
                    if (!memcmp(request + i - 3, "\r\n\r\n", 4)) {
                        head_end = i + 1;
                        break;
                    }
                if (head_end) {
                    const char* length = strcasestr(request, "Content-Length:");
                    // The offset 15 skips the 15 characters of "Content-Length:". A match after
                    // the header end, or no match, counts as no body.
                    body = length && length < request + head_end ? atol(length + 15) : 0;
                }
            }
            // Stops as soon as the whole body is in, rather than waiting for the client to close.
            if (head_end && have >= head_end + size_t(body)) break;
        }
        static const char kReply[] =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\nConnection: close\r\n\r\n"
            "{\"boards\":[]}";
        // sizeof - 1 leaves out the string's terminating NUL. MSG_NOSIGNAL stops a client that
        // already closed from raising SIGPIPE.
        send(client, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
    }

public:
    int port = 0;
    bool Start() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) return false;
        // The zeroed address leaves the port 0, so bind takes any free port, and getsockname reads
        // back the one chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return false;
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                // The 50 ms timeout lets the loop see stop_ soon after the destructor sets it.
                if (poll(&p, 1, 50) <= 0) continue;
                const int client = accept(listener_, nullptr, nullptr);
                if (client < 0) continue;
                Answer(client);
                close(client);
            }
        });
        return true;
    }
    // The thread is joined before the listener is closed, so its poll and accept never see a
    // closed descriptor.
    ~TinyServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
};

class OnlineCase : public OomCase {
    OomEngine engine;
    TinyServer server;
    std::string base;
    OnlineCall* call = nullptr;

    App* A() { return &engine.app; }
    int Init() {
        OnlineSettings settings{};
        settings.game_name = "quendra";
        // Points into base, which SetUp fills before any Init.
        settings.api_base = base.c_str();
        settings.quiet = 1;
        return Online_Init(A(), &settings);
    }
    // Frames until the call is done (real time, a generous upper limit).
    void Wait(OnlineCall* c) {
        // A wall-clock limit of ten seconds. A null call skips the loop.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (c && !OnlineCall_IsDone(c) && std::chrono::steady_clock::now() < give_up) {
            WebRequest_Update(A());
            Online_Update(A());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("online", 0, 0), 1);
        // Points APPDATA at the scratch root, where SetUp makes the client's folder below.
        setenv("APPDATA", engine.root.c_str(), 1);
        ASSERT_TRUE(server.Start());
        base = "http://127.0.0.1:" + std::to_string(server.port) + "/api/";
        // A temporary file a crashed write left beside the client's files.
        const std::filesystem::path folder = engine.root / "DefaultCompany/KST";
        std::filesystem::create_directories(folder);
        // A stale temporary file that the client's start should clear.
        std::ofstream(folder / "online_token.txt.999999.1.tmp") << "yarim";
    }
    void Work() override {
        // With the failing allocation inside Init, the work ends here, and After still checks the
        // recovery.
        if (!Init()) return;
        call = Online_GetBoards(A());
        Wait(call);
        OnlineCall_Release(call);
        call = nullptr;
    }
    void After() override {
        // Started afresh with memory back, the request is answered.
        Online_Shutdown(A());
        WebRequest_Shutdown(A());
        ASSERT_EQ(Init(), 1);
        call = Online_GetBoards(A());
        ASSERT_NE(call, nullptr);
        Wait(call);
        EXPECT_EQ(OnlineCall_Result(call), uint32_t(ONLINE_DONE)) << OnlineCall_Error(call);
        EXPECT_EQ(OnlineCall_StatusCode(call), 200u);
        EXPECT_NE(OnlineCall_Json(call), nullptr);
        OnlineCall_Release(call);
        call = nullptr;
    }
    void TearDown() override {
        engine.Stop();
        // Clears APPDATA so later cases do not inherit this scratch folder.
        unsetenv("APPDATA");
    }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_Online() { return std::make_unique<OnlineCase>(); }
