// Helpers the routes share: the clock, dates, random codes, reading query and
// body arguments, and writing stored JSON.

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/kestrune-yerel/yerel.h"

// A test_clock of zero or more is returned unchanged, so a test controls the time; otherwise the
// real clock is read as whole seconds since 1970, with the nanoseconds added as a fraction.
double Yerel_Now(const Yerel* server) {
    if (server->test_clock >= 0) return server->test_clock;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

// Negative and NaN inputs both fail the test below and become 0, which is 1970-01-01 00:00:00 UTC;
// the cast to time_t drops fractions, so 12.9 gives second 12.
static struct tm Utc(double seconds) {
    // Times are kept within years 1970 to 9999, so every date has four digits.
    if (!(seconds >= 0)) seconds = 0;
    if (seconds > 253402300799.0) seconds = 253402300799.0;
    time_t whole = (time_t)seconds;
    struct tm parts = {};
    gmtime_r(&whole, &parts);
    return parts;
}

// Built from the clamped UTC parts, so Yerel_Iso(0) gives "1970-01-01T00:00:00Z" and the text is
// always 20 characters.
std::string Yerel_Iso(double seconds) {
    struct tm t = Utc(seconds);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return text;
}

// For example, Yerel_HttpDate(0) gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string Yerel_HttpDate(double seconds) {
    // Written by hand: the day and month names must not follow the locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t = Utc(seconds);
    char text[64];
    // The % 7 and % 12 keep both table indexes in range whatever gmtime_r left in the fields.
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday % 7], t.tm_mday, months[t.tm_mon % 12],
             t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// getrandom may return fewer bytes than asked, so the loop keeps filling from where it stopped; an
// interrupted call is retried, and any other failure ends the process.
static void RandomBytes(unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without the system's random source no secret can be made.
            perror("kestrune-yerel: getrandom");
            abort();
        }
        got += (size_t)n;
    }
}

// Each byte becomes two characters, high half first: byte 0xa5 gives "a5", so 16 bytes give 32
// characters. The raw bytes are wiped with explicit_bzero before the vector frees them.
std::string Yerel_RandomHex(int bytes) {
    static const char hex[] = "0123456789abcdef";
    std::vector<unsigned char> raw((size_t)bytes);
    RandomBytes(raw.data(), raw.size());
    std::string text;
    for (unsigned char b : raw) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    explicit_bzero(raw.data(), raw.size());
    return text;
}

// One random byte is drawn per character, so a code of length 8 costs eight draws.
std::string Yerel_RandomCode(int length) {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no I, O, 0, 1
    std::string code;
    while ((int)code.size() < length) {
        unsigned char b;
        RandomBytes(&b, 1);
        // 256 is a multiple of 32: every character is equally likely.
        code += alphabet[b % 32];
    }
    return code;
}

// Only the first call sets anything; later calls keep that status and text. Once error is set,
// Yerel_Answer replies with it and drops whatever the route wrote.
void Yerel_Fail(YerelReply* reply, int status, const std::string& text) {
    if (!reply->error.empty()) return;  // the first fault is the one reported
    reply->status = status;
    reply->error = text;
}

// Texts longer than 19 characters are refused before strtoll runs. errno catches values out of
// range, *end catches trailing characters, and a leading space or '+' is refused because strtoll
// would accept it: "42" and "-5" pass, while "4x", "+4" and " 4" fail.
static int ParseInt(const std::string& text, int64_t* out) {
    if (text.empty() || text.size() > 19) return 0;
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text.c_str(), &end, 10);
    if (errno || *end || text[0] == ' ' || text[0] == '+') return 0;
    *out = value;
    return 1;
}

// A missing key gives an empty string, the same as a key given with no value.
std::string Yerel_QueryText(const YerelRequest* request, const char* key) {
    auto found = request->query->find(key);
    return found == request->query->end() ? std::string() : found->second;
}

// A missing key returns 0 without failing the reply; a key that is present but empty fails with
// 400, because ParseInt refuses empty text.
int Yerel_QueryInt(YerelRequest* request, YerelReply* reply, const char* key, int64_t* out) {
    if (!request->query->count(key)) return 0;
    if (ParseInt(Yerel_QueryText(request, key), out)) return 1;
    Yerel_Fail(reply, 400, std::string("\"") + key + "\" bir tamsayı olmalı");
    return -1;
}

// A JSON null is returned as nullptr, the same as a missing member, so callers read it as absent.
static const JsonValue* Member(const YerelRequest* request, const char* key) {
    const JsonValue* value = Json_Get(request->body, key);
    return value && !Json_IsNull(value) ? value : nullptr;
}

// Only integer numbers pass: 1.5 or "3" fail the reply with 400.
int Yerel_BodyInt(YerelRequest* request, YerelReply* reply, const char* key, int64_t* out) {
    const JsonValue* value = Member(request, key);
    if (!value) return 0;
    if (Json_Type(value) == JSON_NUMBER && value->is_integer) {
        *out = value->integer;
        return 1;
    }
    Yerel_Fail(reply, 400, std::string("\"") + key + "\" bir tamsayı olmalı");
    return -1;
}

// The limit is in bytes, not characters; assigning with the explicit length keeps any NUL bytes
// inside the string.
int Yerel_BodyText(YerelRequest* request, YerelReply* reply, const char* key, std::string* out, size_t max_bytes) {
    const JsonValue* value = Member(request, key);
    if (!value) return 0;
    if (Json_Type(value) == JSON_STRING && Json_StringLength(value) <= max_bytes) {
        out->assign(value->string, Json_StringLength(value));
        return 1;
    }
    Yerel_Fail(reply, 400, std::string("\"") + key + "\" en çok " + std::to_string(max_bytes) + " baytlık bir metin olmalı");
    return -1;
}

int Yerel_BodyBool(YerelRequest* request, YerelReply* reply, const char* key, bool* out) {
    const JsonValue* value = Member(request, key);
    if (!value) return 0;
    if (Json_Type(value) == JSON_BOOL) {
        *out = value->boolean != 0;
        return 1;
    }
    Yerel_Fail(reply, 400, std::string("\"") + key + "\" true ya da false olmalı");
    return -1;
}

// operator[] creates an empty record when none exists.
YerelGame& Yerel_Game(YerelRequest* request) { return request->server->games[request->game]; }

// Needs request->user to be set, so it is only for routes that run with a logged-in user; it
// creates the player on first use.
YerelPlayer& Yerel_Player(YerelRequest* request) { return Yerel_Game(request).players[request->user->id]; }

// The stored text is written as it is, without being parsed again.
void Yerel_WriteRaw(JsonWriter* writer, const std::string& json) {
    if (json.empty()) JsonWriter_Null(writer);
    else JsonWriter_Raw(writer, json.c_str());
}

// The buffer from Json_ToText is released with free; a null result gives an empty string.
std::string Yerel_ToText(const JsonValue* value) {
    uint64_t length = 0;
    char* text = Json_ToText(value, &length);
    std::string out = text ? std::string(text, length) : std::string();
    free(text);
    return out;
}

void Yerel_WriteUser(JsonWriter* writer, const YerelUser& user) {
    JsonWriter_BeginObject(writer);
    JsonWriter_KeyInt(writer, "id", user.id);
    JsonWriter_KeyString(writer, "name", user.name.c_str());
    JsonWriter_KeyString(writer, "avatar", "");
    JsonWriter_EndObject(writer);
}

// more is compared with the limit first, so store_limit - more cannot wrap around. With a 256 MB
// limit, 255 MB stored and 2 MB more, 255 > 254 and the request is refused with 403.
int Yerel_StoreRoom(YerelRequest* request, YerelReply* reply, size_t more) {
    const Yerel* server = request->server;
    if (more <= server->store_limit && server->stored_bytes <= server->store_limit - more) return 1;
    Yerel_Fail(reply, 403, "Sunucunun deposu doldu (en çok " + std::to_string(server->store_limit >> 20) +
                               " MB): eski kayıtları ya da odaları silin");
    return 0;
}

std::string Yerel_StoreReport(const Yerel* server) {
    size_t boards = 0, players = 0, achievements = 0, counters = 0;
    for (const auto& [name, game] : server->games) {
        boards += game.boards.size();
        players += game.players.size();
        for (const auto& [id, player] : game.players) {
            achievements += player.achievements.size();
            counters += player.counters.size();
        }
    }
    JsonWriter writer;
    JsonWriter_Init(&writer);
    JsonWriter_BeginObject(&writer);
    JsonWriter_KeyInt(&writer, "users", (int64_t)server->users.size());
    JsonWriter_KeyInt(&writer, "logins", (int64_t)server->logins.size());
    JsonWriter_KeyInt(&writer, "players", (int64_t)players);
    JsonWriter_KeyInt(&writer, "boards", (int64_t)boards);
    JsonWriter_KeyInt(&writer, "achievements", (int64_t)achievements);
    JsonWriter_KeyInt(&writer, "counters", (int64_t)counters);
    JsonWriter_KeyInt(&writer, "rooms", (int64_t)server->rooms.size());
    JsonWriter_KeyInt(&writer, "bytes", (int64_t)server->stored_bytes);
    JsonWriter_KeyInt(&writer, "limit", (int64_t)server->store_limit);
    JsonWriter_EndObject(&writer);
    // The text is copied into the string before JsonWriter_Free; if the writer produced no text,
    // the result is "{}".
    std::string text = JsonWriter_Text(&writer) ? JsonWriter_Text(&writer) : "{}";
    JsonWriter_Free(&writer);
    return text;
}
