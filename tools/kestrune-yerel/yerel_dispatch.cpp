// One API request through the route tables: the route, the game name, the
// token and the login a route needs, then the JSON body, due time-outs and
// the route itself. A body is read only for a request that passed the rest.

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

// How many values a JSON text can make at most: one, and one more for every
// array, object and comma outside strings. Counted before parsing, so a body
// of four megabytes of "1," never becomes a tree of millions of values.
static size_t ValuesAtMost(const std::string& text) {
    size_t values = 1;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted) {
            if (c == '\\') i++;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == '[' || c == '{') {
            values++;
        }
    }
    return values;
}

// The route, the game and the login; the request's fields are filled for the route.
static int Admit(Yerel* server, const std::string& method, const std::string& path,
                 const std::multimap<std::string, std::string>& query, const std::string& token, YerelRequest* request,
                 const YerelRouteEntry** entry, std::string* reply_body) {
    bool path_known = false;
    *entry = FindRoute(method, path, &path_known);
    if (!*entry) {
        *reply_body = Yerel_ErrorBody(path_known ? "Bu yol bu yöntemle kullanılmaz" : "Bilinmeyen yol");
        return path_known ? 405 : 404;
    }
    *request = YerelRequest{};
    request->server = server;
    request->query = &query;
    request->now = Yerel_Now(server);
    request->game = Yerel_QueryText(request, "game");
    if (!GameNameValid(request->game)) {
        *reply_body = Yerel_ErrorBody("Oyunun adı eksik ya da geçersiz");
        return 400;
    }
    if (!GameServed(server, request->game)) {
        *reply_body = Yerel_ErrorBody("Bu sunucuda böyle bir oyun yok: " + request->game);
        return 404;
    }
    request->token = token;
    auto known = server->tokens.find(token);
    if (known != server->tokens.end()) request->user = &server->users[known->second];
    int needs_login = (*entry)->needs_login == 1 ||
                      ((*entry)->needs_login == 2 && query.count("scope") && Yerel_QueryText(request, "scope") != "global");
    if (needs_login && !request->user) {
        *reply_body = Yerel_ErrorBody("Giriş gerekli");
        return 401;
    }
    return 0;
}

int Yerel_Admit(Yerel* server, const std::string& method, const std::string& path,
                const std::multimap<std::string, std::string>& query, const std::string& token, std::string* reply_body) {
    YerelRequest request;
    const YerelRouteEntry* entry = nullptr;
    return Admit(server, method, path, query, token, &request, &entry, reply_body);
}

JsonDocument* Yerel_ParseBody(const std::string& body, int* status, std::string* reply_body) {
    if (ValuesAtMost(body) > (size_t)YEREL_MAX_BODY_VALUES) {
        *status = 413;
        *reply_body = Yerel_ErrorBody("İsteğin gövdesinde çok fazla değer var (en çok " +
                                      std::to_string((int)YEREL_MAX_BODY_VALUES) + ")");
        return nullptr;
    }
    JsonDocument* document = Json_Parse(body.data(), (int64_t)body.size(), nullptr, 0);
    if (!document || Json_Type(Json_Root(document)) != JSON_OBJECT) {
        Json_Free(document);
        *status = 400;
        *reply_body = Yerel_ErrorBody("İsteğin gövdesi bir JSON nesnesi değil");
        return nullptr;
    }
    return document;
}

int Yerel_Answer(Yerel* server, const std::string& method, const std::string& path,
                 const std::multimap<std::string, std::string>& query, const std::string& token,
                 const JsonDocument* body, std::string* reply_body, int* retry_after) {
    if (retry_after) *retry_after = 0;
    YerelRequest request;
    const YerelRouteEntry* entry = nullptr;
    // Checked again: the token may have ended while the body was parsed.
    int refused = Admit(server, method, path, query, token, &request, &entry, reply_body);
    if (refused) return refused;
    if (method == "POST") request.body = Json_Root(body);
    if (request.user) request.user->last_seen = request.now;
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
    if (retry_after) *retry_after = reply.retry_after;
    return status;
}

int Yerel_Dispatch(Yerel* server, const std::string& method, const std::string& path,
                   const std::multimap<std::string, std::string>& query, const std::string& token,
                   const std::string& body, std::string* reply_body) {
    int status = Yerel_Admit(server, method, path, query, token, reply_body);
    if (status) return status;
    JsonDocument* document = nullptr;
    if (method == "POST" && !(document = Yerel_ParseBody(body, &status, reply_body))) return status;
    status = Yerel_Answer(server, method, path, query, token, document, reply_body, nullptr);
    Json_Free(document);
    return status;
}
