// kestrune-yerel: the online platform on this machine, for development and
// tests. Listens on 127.0.0.1 only and keeps everything in memory.
//
//   kestrune-yerel [--port N] [--test] [--quendra-tohum HEX] [--depo MB]
//
// --port 0 takes a free port and prints it as the first line of output.
// --test adds the test engine, lets tests set the clock (POST /test/clock) and
// the login's interval and ceilings (POST /test/giris), and asks login codes
// to be polled every second.
// --quendra-tohum starts every quendra match from that seed (for tests).
// --depo sets how many MB of saves and rooms the server keeps in all.

#include <httplib.h>

#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "tools/kestrune-yerel/yerel.h"
#include "tools/kestrune-yerel/yerel_engines.h"
#include "tools/kestrune-yerel/yerel_http.h"

enum { DEFAULT_PORT = 8090 };

static Yerel g_server;
static std::mutex g_lock;

// The login page takes the lock itself: it lets it go while a secret is hashed.
void Yerel_LoginPage(Yerel* server, std::mutex* lock, const httplib::Request& request, httplib::Response& response);

static void SendJson(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body, "application/json; charset=utf-8");
}

static void HandleApi(const httplib::Request& http, httplib::Response& response) {
    // The game's client sends no Origin and JSON bodies. A web page the
    // player visits can send requests here too: one from a foreign page, or
    // a body of a kind a page may send without asking, is refused unread.
    if (!YerelHttp_OriginAllowed(http.get_header_value("Origin"), g_server.port))
        return SendJson(response, 403, Yerel_ErrorBody("Bu istek başka bir siteden geldi (Origin): kabul edilmez"));
    if (http.method == "POST" && !YerelHttp_JsonType(http.get_header_value("Content-Type")))
        return SendJson(response, 415, Yerel_ErrorBody("İstek gövdesi JSON olmalı (Content-Type: application/json)"));
    std::string path = http.matches[1].str(), token = http.get_header_value("X-KST-Token"), body;
    int status, retry_after = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        status = Yerel_Admit(&g_server, http.method, path, http.params, token, &body);
    }
    if (status) return SendJson(response, status, body);
    // Parsed with the lock let go: a large body keeps nobody else waiting.
    JsonDocument* document = nullptr;
    if (http.method == "POST" && !(document = Yerel_ParseBody(http.body, &status, &body)))
        return SendJson(response, status, body);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        status = Yerel_Answer(&g_server, http.method, path, http.params, token, document, &body, &retry_after);
    }
    Json_Free(document);
    if (retry_after > 0) response.set_header("Retry-After", std::to_string(retry_after));
    SendJson(response, status, body);
}

// The limit that refused a request as too large. A body past the byte cap is
// refused unread; a form body is read and then refused past the library's
// far smaller limit for forms.
static std::string TooLargeText(const httplib::Request& request) {
    if (!YerelHttp_RequestTooLarge() && request.body.size() > (size_t)CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH)
        return "İstek çok büyük (en çok " + std::to_string(CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH / 1024) + " KB)";
    return "İstek çok büyük (en çok " + std::to_string(YEREL_MAX_BODY_BYTES / (1024 * 1024)) + " MB)";
}

static void HandleTestClock(const httplib::Request& http, httplib::Response& response) {
    JsonDocument* document = Json_Parse(http.body.data(), (int64_t)http.body.size(), nullptr, 0);
    const JsonValue* root = Json_Root(document);
    std::lock_guard<std::mutex> guard(g_lock);
    const JsonValue* now = Json_Get(root, "now");
    const JsonValue* advance = Json_Get(root, "advance");
    if (Json_Type(now) == JSON_NUMBER) g_server.test_clock = Json_Number(now, -1);
    else if (Json_Type(advance) == JSON_NUMBER) g_server.test_clock = Yerel_Now(&g_server) + Json_Number(advance, 0);
    else g_server.test_clock = -1;
    Json_Free(document);
    char body[64];
    snprintf(body, sizeof body, "{\"now\":%.3f}", Yerel_Now(&g_server));
    SendJson(response, 200, body);
}

// A test's own login settings: the poll interval it hands out, the codes it
// keeps and the browsers it remembers, so a test reaches a ceiling with a few
// requests. A member left out keeps its value; 0 gives the server's own.
static void HandleTestLogin(const httplib::Request& http, httplib::Response& response) {
    JsonDocument* document = Json_Parse(http.body.data(), (int64_t)http.body.size(), nullptr, 0);
    const JsonValue* root = Json_Root(document);
    std::lock_guard<std::mutex> guard(g_lock);
    int64_t interval = Json_Int(Json_Get(root, "interval"), g_server.test_poll_seconds);
    int64_t codes = Json_Int(Json_Get(root, "codes"), (int64_t)g_server.test_max_logins);
    int64_t devices = Json_Int(Json_Get(root, "devices"), (int64_t)g_server.test_max_devices);
    Json_Free(document);
    if (interval < 0 || interval > 120 || codes < 0 || codes > 1 << 20 || devices < 0 || devices > 1 << 20)
        return SendJson(response, 400, Yerel_ErrorBody("\"interval\" 0-120, \"codes\" ve \"devices\" 0-1048576 olmalı"));
    g_server.test_poll_seconds = (int)interval;
    g_server.test_max_logins = (size_t)codes;
    g_server.test_max_devices = (size_t)devices;
    SendJson(response, 200, "{\"ok\":true}");
}

static int Usage() {
    fprintf(stderr, "Kullanım: kestrune-yerel [--port N] [--test] [--quendra-tohum HEX] [--depo MB]\n");
    return 2;
}

int main(int argc, char** argv) {
    // Request bodies of megabytes pass through 32 workers, each with its own
    // heap: blocks this large are mapped on their own and given back to the
    // system when freed, instead of staying in the worker's heap for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    int port = DEFAULT_PORT;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = strtol(argv[++i], &end, 10);
            if (*end || value < 0 || value > 65535) return Usage();
            port = (int)value;
        } else if (strcmp(argv[i], "--quendra-tohum") == 0 && i + 1 < argc) {
            const char* text = argv[++i];
            char* end = nullptr;
            size_t length = strlen(text);
            unsigned long long seed = strtoull(text, &end, 16);
            if (length < 1 || length > 16 || *end || !isxdigit((unsigned char)text[0])) return Usage();
            Engine_FixQuendraSeed(seed);
        } else if (strcmp(argv[i], "--depo") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = strtol(argv[++i], &end, 10);
            if (*end || value < 1 || value > 65536) return Usage();
            g_server.store_limit = (size_t)value * 1024 * 1024;
        } else if (strcmp(argv[i], "--test") == 0) {
            g_server.test_mode = true;
        } else {
            return Usage();
        }
    }
    if (g_server.test_mode) Engine_EnableTestEngines();

    YerelHttpServer http;
    // Only this machine's own names: a web page whose name was pointed at
    // 127.0.0.1 (DNS rebinding) is not answered.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (!YerelHttp_HostAllowed(request.get_header_value("Host"), g_server.port)) {
            YerelHttp_CloseAfterReply(response);
            SendJson(response, 421, Yerel_ErrorBody("Bu sunucu yalnız 127.0.0.1 ya da localhost adıyla çağrılır"));
            return httplib::Server::HandlerResponse::Handled;
        }
        // The library would inflate a compressed body past the byte cap
        // before any route sees it; no client of ours compresses, so such a
        // body is refused unread.
        if (!YerelHttp_EncodingAllowed(request)) {
            YerelHttp_CloseAfterReply(response);
            SendJson(response, 415, Yerel_ErrorBody("Sıkıştırılmış istek gövdesi kabul edilmez (Content-Encoding)"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Get(R"(/api/(.*))", HandleApi);
    http.Post(R"(/api/(.*))", HandleApi);
    http.Get("/giris", [](const httplib::Request& request, httplib::Response& response) {
        Yerel_LoginPage(&g_server, &g_lock, request, response);
    });
    http.Post("/giris", [](const httplib::Request& request, httplib::Response& response) {
        Yerel_LoginPage(&g_server, &g_lock, request, response);
    });
    if (g_server.test_mode) {
        http.Post("/test/clock", HandleTestClock);
        http.Post("/test/giris", HandleTestLogin);
        http.Get("/test/depo", [](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> guard(g_lock);
            SendJson(response, 200, Yerel_StoreReport(&g_server));
        });
    }
    // Every reply carries the date (the clients read the platform's clock
    // from it) and an error text when it is an error. A refusal without a
    // body is the library's own: the request line, a header or the body's
    // framing could not be read, so where this request ends and the next
    // begins is unknown. Nothing after it is read as a request: the
    // connection closes (only an unknown path is a whole request).
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Handled;
        if (response.status != 404) YerelHttp_CloseAfterReply(response);
        if (response.status == 413 || YerelHttp_RequestTooLarge()) SendJson(response, 400, Yerel_ErrorBody(TooLargeText(request)));
        else if (response.status == 404) SendJson(response, 404, Yerel_ErrorBody("Bilinmeyen yol"));
        else SendJson(response, response.status, Yerel_ErrorBody("İstek okunamadı (HTTP " + std::to_string(response.status) + ")"));
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> guard(g_lock);
        response.set_header("Date", Yerel_HttpDate(Yerel_Now(&g_server)));
    });

    // Loopback only: nobody on another machine reaches this platform.
    const char* host = "127.0.0.1";
    if (port == 0) port = http.bind_to_any_port(host);
    else if (!http.bind_to_port(host, port)) port = -1;
    if (port <= 0) {
        fprintf(stderr, "kestrune-yerel: 127.0.0.1 üzerinde dinlenemedi\n");
        return 1;
    }
    http.DeepenQueue();
    g_server.port = port;
    printf("%d\n", port);
    fflush(stdout);
    fprintf(stderr, "kestrune-yerel: http://127.0.0.1:%d/api/ dinleniyor\n", port);
    http.listen_after_bind();
    return 0;
}
