/*
 * Runs a scripted HTTP platform on a server loop. Each request to /api/<path> is recorded first.
 * The reply comes from the path's once queue, then from its always reply, or is a 404 when neither
 * exists, and an answer may wait while its path is held or its reply has a delay. The fixture
 * points APPDATA at a scratch directory, captures log lines under a mutex and drives the client
 * with Frame (web requests, then the online client). Settle repeats Frame until nothing is in
 * flight or due.
 */
#include "tests/online/online_fixture.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/application/application.h"
#include "core/application/persistent_data.h"
#include "core/log/log.h"
#include "tests/common/scratch_dir.h"

ScriptedPlatform::ScriptedPlatform() {
    auto server = std::make_unique<httplib::Server>();
    auto answer = [this](const httplib::Request& request, httplib::Response& response) {
        // Group 1 of the /api/(.*) route is the path after /api/, the key used by the script maps.
        std::string path = request.matches[1].str();
        ScriptedReply reply;
        bool found = true;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Requests are recorded before a reply is chosen, so paths with no script, answered
            // with 404, still appear in Seen.
            seen.push_back({request.method, path, request.get_header_value("X-KST-Token"), request.body,
                            request.get_param_value("game")});
            auto queued = once.find(path);
            // Once replies are used in order. An emptied queue falls through to the path's always
            // reply.
            if (queued != once.end() && !queued->second.empty()) {
                reply = queued->second.front();
                queued->second.pop_front();
            } else if (always.count(path)) {
                reply = always[path];
            } else {
                found = false;
            }
        }
        if (!found) {
            response.status = 404;
            response.set_content("{\"error\":\"no script\"}", "application/json");
            return;
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            // The wait releases the lock while blocked and gives up after 60 s. The predicate lets
            // an answer whose path was never held, or was already let go, pass at once.
            let_go.wait_for(guard, std::chrono::seconds(60), [&] { return !held.count(path); });
        }
        // The delay runs outside the lock, so other paths are answered meanwhile.
        if (reply.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
        response.status = reply.status;
        if (!reply.date.empty()) response.set_header("Date", reply.date);
        response.set_content(reply.body, "application/json");
    };
    server->Get(R"(/api/(.*))", answer);
    server->Post(R"(/api/(.*))", answer);
    StartLoopServer(loop, std::move(server));
}

// A held answer must not keep the server from stopping.
ScriptedPlatform::~ScriptedPlatform() {
    {
        std::lock_guard<std::mutex> guard(lock);
        held.clear();
    }
    let_go.notify_all();
}

void ScriptedPlatform::Hold(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    held.insert(path);
}

void ScriptedPlatform::Let(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(lock);
        held.erase(path);
    }
    let_go.notify_all();
}

std::string ScriptedPlatform::Base() const { return "http://127.0.0.1:" + std::to_string(loop.port) + "/api/"; }

void ScriptedPlatform::Always(const std::string& path, int status, const std::string& body, const std::string& date) {
    std::lock_guard<std::mutex> guard(lock);
    // A later Always for the same path replaces the earlier reply. Only Always replies can carry a
    // Date header.
    always[path] = {status, body, date, 0};
}

void ScriptedPlatform::Once(const std::string& path, int status, const std::string& body, int delay_ms) {
    std::lock_guard<std::mutex> guard(lock);
    once[path].push_back({status, body, "", delay_ms});
}

std::vector<SeenRequest> ScriptedPlatform::Seen(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<SeenRequest> out;
    for (const SeenRequest& request : seen)
        if (request.path == path) out.push_back(request);
    return out;
}

std::string TestToken(size_t length, char fill) {
    // Starts from the build's token prefix, pads with `fill` and cuts to `length`. A length
    // shorter than the prefix truncates the prefix itself.
    std::string token = KST_ONLINE_TOKEN_PREFIX;
    while (token.size() < length) token += fill;
    return token.substr(0, length);
}

static int CaptureLine(void* user, int level, const char* message) {
    // `user` is the g_capture pair. Each line is stored as "<level> <message>", which LogHas
    // strips with substr(2).
    auto* test = (std::pair<std::mutex*, std::vector<std::string>*>*)user;
    std::lock_guard<std::mutex> guard(*test->first);
    test->second->push_back(std::to_string(level) + " " + message);
    return 1;
}

// The pair is kept in a static so the pointer given to the log handler stays valid after SetUp
// returns.
static std::pair<std::mutex*, std::vector<std::string>*> g_capture;

void OnlineTest::SetUp() {
    std::filesystem::path root = Test_ScratchDir("kst_online_");
    // Pointing APPDATA at the scratch directory makes the persistent-data folder, token files
    // included, land there.
    setenv("APPDATA", root.c_str(), 1);
    folder = Application_PersistentDataPath(&app);
    g_capture = {&log_lock, &log};
    KST_SetLogHandler(CaptureLine, &g_capture);
}

void OnlineTest::TearDown() {
    Online_Shutdown(&app);
    WebRequest_Shutdown(&app);
    KST_SetLogHandler(nullptr, nullptr);
    Application_SetOpenURLHook(nullptr, nullptr);
    // Deletes the directory two levels above the data folder.
    std::filesystem::remove_all(folder.parent_path().parent_path());
}

int OnlineTest::Init(const std::string& base, int reports, App* target) {
    App* a = target ? target : &app;
    OnlineSettings settings{};
    settings.game_name = "quendra";
    settings.api_base = base.c_str();
    settings.playtime_reports = reports;
    return Online_Init(a, &settings);
}

// WebRequest_Update runs first so replies completed in this frame reach Online_Update in the same
// frame.
void OnlineTest::Frame(App* target) {
    App* a = target ? target : &app;
    WebRequest_Update(a);
    Online_Update(a);
}

void OnlineTest::Settle(App* target) {
    App* a = target ? target : &app;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        Frame(a);
        OnlineClient* client = a->online;
        if (!client) return;
        double now = Online_Now(client);
        bool busy = client->in_flight > 0;
        // Queued calls count as busy only once the hold-off has passed. During a back-off, Settle
        // returns as soon as nothing is in flight.
        if (now >= client->hold_off_until)
            for (OnlineCall* call = client->first_call; call; call = call->newer)
                if (!call->finished && call->queued && call->next_try <= now) busy = true;
        if (!busy) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the client did not settle";
}

void OnlineTest::SetTime(double seconds, App* target) { Online_TestSetTime(target ? target : &app, seconds); }

std::filesystem::path OnlineTest::TokenFile(const std::string& base) {
    char path[1100];
    Online_TokenFilePath(folder.c_str(), base.c_str(), path, sizeof path);
    return path;
}

void OnlineTest::WriteTokenFile(const std::string& base, const std::string& content) {
    std::filesystem::create_directories(folder);
    // The folder is created first so a token file can be written before the client has created it.
    std::ofstream(TokenFile(base), std::ios::binary) << content;
}

bool OnlineTest::LogHas(const std::string& text) {
    std::lock_guard<std::mutex> guard(log_lock);
    for (const std::string& line : log)
        if (line.substr(2) == text) return true;
    return false;
}

bool OnlineTest::LogMentions(const std::string& text) {
    std::lock_guard<std::mutex> guard(log_lock);
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}
