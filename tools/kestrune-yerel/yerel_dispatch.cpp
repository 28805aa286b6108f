// One API request through the route tables: the game name, the JSON body,
// the token, the login a route needs, due time-outs, then the route itself.
// The caller holds the server's lock.

#include "tools/kestrune-yerel/yerel.h"

static int GameNameValid(const std::string& name) {
    if (name.empty() || name.size() > 63) return 0;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return 0;
    return 1;
}

// The games this server serves: a fixed list, so no one grows its memory by
// naming new games. The test engine's game only in test runs.
static int GameServed(const Yerel* server, const std::string& name) {
    return name == "quendra" || (server->test_mode && name == "deneme");
}

static const YerelRouteEntry* FindRoute(const std::string& method, const std::string& path, bool* path_known) {
    static const YerelRouteEntry* const tables[] = {kLoginRoutes, kPlayerRoutes, kSaveRoutes, kRoomRoutes};
    *path_known = false;
    for (const YerelRouteEntry* table : tables)
        for (const YerelRouteEntry* entry = table; entry->path; entry++) {
            if (path != entry->path) continue;
            *path_known = true;
            if (method == entry->method) return entry;
        }
    return nullptr;
}

std::string Yerel_ErrorBody(const std::string& text) {
    JsonWriter writer;
    JsonWriter_Init(&writer);
    JsonWriter_BeginObject(&writer);
    JsonWriter_KeyString(&writer, "error", text.c_str());
    JsonWriter_EndObject(&writer);
    std::string body = JsonWriter_Text(&writer) ? JsonWriter_Text(&writer) : "{\"error\":\"?\"}";
    JsonWriter_Free(&writer);
    return body;
}

int Yerel_Dispatch(Yerel* server, const std::string& method, const std::string& path,
                   const std::multimap<std::string, std::string>& query, const std::string& token,
                   const std::string& body, std::string* reply_body) {
    bool path_known = false;
    const YerelRouteEntry* entry = FindRoute(method, path, &path_known);
    if (!entry) {
        *reply_body = Yerel_ErrorBody(path_known ? "Bu yol bu yöntemle kullanılmaz" : "Bilinmeyen yol");
        return path_known ? 405 : 404;
    }
    YerelRequest request{};
    request.server = server;
    request.query = &query;
    request.now = Yerel_Now(server);
    request.game = Yerel_QueryText(&request, "game");
    if (!GameNameValid(request.game)) {
        *reply_body = Yerel_ErrorBody("Oyunun adı eksik ya da geçersiz");
        return 400;
    }
    if (!GameServed(server, request.game)) {
        *reply_body = Yerel_ErrorBody("Bu sunucuda böyle bir oyun yok: " + request.game);
        return 404;
    }
    JsonDocument* document = nullptr;
    if (method == "POST") {
        document = Json_Parse(body.data(), (int64_t)body.size(), nullptr, 0);
        if (!document || Json_Type(Json_Root(document)) != JSON_OBJECT) {
            Json_Free(document);
            *reply_body = Yerel_ErrorBody("İsteğin gövdesi bir JSON nesnesi değil");
            return 400;
        }
        request.body = Json_Root(document);
    }
    request.token = token;
    auto known = server->tokens.find(token);
    if (known != server->tokens.end()) {
        request.user = &server->users[known->second];
        request.user->last_seen = request.now;
    }
    int needs_login = entry->needs_login == 1 ||
                      (entry->needs_login == 2 && query.count("scope") && Yerel_QueryText(&request, "scope") != "global");
    if (needs_login && !request.user) {
        Json_Free(document);
        *reply_body = Yerel_ErrorBody("Giriş gerekli");
        return 401;
    }
    Yerel_RunTimeouts(server, request.now);
    YerelReply reply;
    JsonWriter_Init(&reply.json);
    JsonWriter_BeginObject(&reply.json);
    entry->route(&request, &reply);
    JsonWriter_EndObject(&reply.json);
    const char* text = JsonWriter_Text(&reply.json);
    int status = reply.status;
    if (!reply.error.empty()) {
        *reply_body = Yerel_ErrorBody(reply.error);
    } else if (!text) {
        *reply_body = Yerel_ErrorBody("Yanıt yazılamadı");
        status = 500;
    } else {
        *reply_body = text;
    }
    JsonWriter_Free(&reply.json);
    Json_Free(document);
    return status;
}
