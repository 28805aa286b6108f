// Requests of any path, query and body to the local platform's routes, from
// two logged-in players and a stranger, against a fresh server each run.
// Input: requests separated by zero bytes; each begins with a byte whose low
// two bits pick the sender (0 nobody) and whose bit 2 makes it a POST, then
// "path?query", a line feed and the body. Every answer must be a known
// status with a JSON object body, and an error must carry its text.

#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kestrune-yerel/yerel.h"
#include "tools/kestrune-yerel/yerel_engines.h"

static std::multimap<std::string, std::string> Query(const std::string& text) {
    std::multimap<std::string, std::string> query;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        size_t equals = pair.find('=');
        if (!pair.empty()) query.emplace(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    if (!query.count("game")) query.emplace("game", "quendra");
    return query;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Quendra matches from one seed: an input replays the same match.
    static bool engines = (Engine_EnableTestEngines(), Engine_FixQuendraSeed(0x104), true);
    (void)engines;
    Yerel server;
    server.port = 8090;
    server.test_clock = 784111777;
    for (int64_t id : {1, 2}) {
        server.users[id] = YerelUser{id, id == 1 ? "Ayşe" : "Berk", 0, {}};
        server.tokens["t" + std::to_string(id)] = id;
    }
    server.last_user_id = 2;
    std::string input((const char*)data, size);
    size_t start = 0;
    for (int count = 0; count < 24 && start < input.size(); count++) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        std::string request = input.substr(start, end - start);
        start = end + 1;
        if (request.empty()) continue;
        int sender = request[0] & 3;
        const char* method = request[0] & 4 ? "POST" : "GET";
        // Bit 3 lets the clock run on, so deadlines pass.
        if (request[0] & 8) server.test_clock += 40;
        size_t line = request.find('\n', 1);
        std::string target = request.substr(1, line == std::string::npos ? std::string::npos : line - 1);
        std::string body = line == std::string::npos ? std::string() : request.substr(line + 1);
        size_t question = target.find('?');
        std::string path = target.substr(0, question);
        std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
        std::string token = sender == 1 || sender == 2 ? "t" + std::to_string(sender) : sender == 3 ? "yanlis" : "";
        std::string reply;
        int status = Yerel_Dispatch(&server, method, path, Query(query), token, body, &reply);
        static const int known[] = {200, 400, 401, 403, 404, 405, 409, 410, 413, 429};
        bool ok = false;
        for (int k : known) ok = ok || status == k;
        if (!ok) abort();
        JsonDocument* document = Json_Parse(reply.data(), (int64_t)reply.size(), nullptr, 0);
        const JsonValue* root = Json_Root(document);
        if (Json_Type(root) != JSON_OBJECT) abort();
        if (status != 200 && !Json_String(Json_Get(root, "error"), nullptr)) abort();
        Json_Free(document);
    }
    for (auto& [id, room] : server.rooms)
        if (room.engine_match) room.engine->free(room.engine_match);
    return 0;
}
