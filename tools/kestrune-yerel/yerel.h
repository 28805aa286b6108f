#pragma once
// The local platform server: records kept in memory, the request and reply
// handed to every route, and the helpers the routes share. One lock guards
// everything; every route runs under it (the login page lets it go while
// a secret is hashed).

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"

struct MatchEngine;

enum { SAVE_SLOTS = 10, MAX_SAVE_BYTES = 1048576, MAX_SEATS = 8 };

// What one server keeps at most: everything lives in memory, so every kind of
// record has a ceiling and a request past it is refused, never half done.
enum {
    YEREL_MAX_USERS = 1024,
    YEREL_MAX_BOARDS = 256,        // score boards of one game
    YEREL_MAX_ACHIEVEMENTS = 256,  // one player's in one game
    YEREL_MAX_COUNTERS = 256,      // one player's in one game
    YEREL_DEFAULT_STORE_MB = 256,  // saves and rooms of everyone together
    // Values one request body may make when parsed: no route needs more than
    // a few thousand, and a tree of millions would hold hundreds of MB.
    YEREL_MAX_BODY_VALUES = 8192,
};

// ---- records ----

struct YerelUser {
    int64_t id = 0;
    std::string name;
    double last_seen = 0;
    std::set<int64_t> friends;  // players met in a room
    // The secret that claimed the name: a salted slow hash, never the secret itself.
    std::string secret_salt, secret_hash;
    int failed_secrets = 0;      // wrong secrets in a row
    double secret_retry_at = 0;  // no secret is tried before this time
    // The cookies of the browsers that gave the secret, the one used last at the end.
    std::vector<std::string> devices;
};

struct YerelSave {
    int64_t revision = 0;
    std::string bytes, label, device;
    double time = 0;
};

struct YerelSlot {
    bool used = false;
    YerelSave current;
    std::vector<std::pair<int64_t, YerelSave>> history;  // history id, save; oldest first
};

struct YerelPlayer {
    int progress = 0;
    int64_t progress_updates = 0;  // operations on "oyun/ilerleme", in arrival order
    std::vector<std::string> achievements;
    std::map<std::string, int64_t> counters;
    YerelSlot slots[SAVE_SLOTS];
    size_t save_bytes = 0;  // current saves and history: this player's part of the store
};

struct YerelScore {
    int64_t user = 0;
    int64_t score = 0;
    std::string title, extra, date;
    bool has_seed = false;
    int64_t seed = 0;
    double time = 0;
};

struct YerelBoard {
    bool ascending = false;
    std::vector<YerelScore> scores;  // each player's best
};

struct YerelGame {
    std::map<int64_t, YerelPlayer> players;
    std::map<std::string, YerelBoard> boards;
};

struct YerelSeat {
    int seat = 0;
    int64_t user = 0;
    std::string data;  // JSON text, empty when none
    int team = -1;
    bool ready = false, left = false, away = false;
    int place = 0;
};

struct YerelMove {
    int64_t id = 0;
    std::string move;  // JSON text
    int seat = -1;
    int turn_number = 0;
    std::vector<int> to;  // seats that may see it; empty: everyone
};

enum YerelRoomStatus { ROOM_OPEN = 0, ROOM_ACTIVE = 1, ROOM_DONE = 2, ROOM_CLOSED = 3 };

struct YerelRoom {
    int64_t id = 0;
    std::string game, code, mode, engine_name;
    int status = ROOM_OPEN;
    int64_t version = 1;
    int64_t host = 0;
    int max_players = 2, min_players = 2;
    bool is_public = false;
    int turn_hours = 0;
    std::string initial_state, state;  // classic matches: the clients' state (JSON)
    std::vector<YerelSeat> seats;      // sorted by seat number
    std::vector<YerelMove> moves;
    int64_t last_move_id = 0;
    int turn_number = 0;
    int current_seat = -1;  // classic: the seat to move
    double deadline = -1;   // classic: seconds since 1970, negative: none
    std::string result;     // JSON text, empty while running
    const MatchEngine* engine = nullptr;
    void* engine_match = nullptr;
    std::set<int64_t> invited;
    int64_t rematch = 0;
    int64_t creator = 0;              // the user who opened it, for the room quota
    size_t move_bytes = 0;            // moves kept, for the room's quota
    size_t stored = 0;                // this room's part of the server's store
    double ended = -1;                // when it was first seen done or closed
    std::set<int64_t> result_readers;  // seated users who read the finished match
    double all_read = -1;             // when every remaining seat had read it
};

struct YerelLogin {
    std::string user_code;
    double expires = 0;
    int state = 0;  // 0 waiting, 1 confirmed, 2 refused
    int64_t user = 0;
    std::string form_token;  // carried by the confirm page's form: a foreign page cannot know it
    double drop_at = 0;      // from this time it may be dropped to make room (its place in login_order)
};

struct Yerel {
    int port = 0;
    bool test_mode = false;
    double test_clock = -1;  // seconds since 1970; negative: the real clock
    // A test's own login settings (POST /test/giris); 0: the server's own.
    int test_poll_seconds = 0;       // between a client's code polls
    size_t test_max_logins = 0;      // codes kept at once
    size_t test_max_devices = 0;     // browsers remembered per name
    int64_t last_user_id = 0;
    int64_t last_room_id = 0;
    int64_t last_history_id = 0;
    std::map<int64_t, YerelUser> users;
    std::map<std::string, int64_t> tokens;
    // Login codes by device code, their user codes (letters and digits only)
    // to the device code, and the order in which they may be dropped to make
    // room (the time from which, the device code).
    std::map<std::string, YerelLogin> logins;
    std::map<std::string, std::string> login_codes;
    std::set<std::pair<double, std::string>> login_order;
    // Device codes dropped to make room for newer ones, oldest first: their
    // polls hear that the code has ended.
    std::deque<std::string> dropped_logins;
    // Browsers that gave a name's secret on the login page: their cookie, the
    // user (whose own list says which are kept).
    std::map<std::string, int64_t> devices;
    std::map<std::string, YerelGame> games;
    std::map<int64_t, YerelRoom> rooms;
    int hashing = 0;  // secrets being hashed, with the lock let go
    // Bytes of saves and rooms kept, and the most that may be.
    size_t stored_bytes = 0;
    size_t store_limit = (size_t)YEREL_DEFAULT_STORE_MB * 1024 * 1024;
};

// ---- one request ----

struct YerelRequest {
    Yerel* server;
    std::string game;
    const std::multimap<std::string, std::string>* query;
    const JsonValue* body;  // the POST body's root object; null for a GET
    YerelUser* user;        // null when no valid token came
    std::string token;      // the token the request came with
    double now;
};

struct YerelReply {
    int status = 200;
    std::string error;  // set by Yerel_Fail: the reply becomes {"error": ...}
    JsonWriter json;    // an open object the route writes its members into
    int retry_after = 0;  // seconds for a Retry-After header; 0: none
};

using YerelRoute = void (*)(YerelRequest* request, YerelReply* reply);

struct YerelRouteEntry {
    const char* method;  // "GET" or "POST"
    const char* path;    // under "/api/"
    int needs_login;     // 1 yes, 0 no, 2 decided by the route
    YerelRoute route;
};

// Each module's routes, ended by an entry with a null path.
extern const YerelRouteEntry kLoginRoutes[];
extern const YerelRouteEntry kPlayerRoutes[];
extern const YerelRouteEntry kSaveRoutes[];
extern const YerelRouteEntry kRoomRoutes[];

// ---- one request (yerel_dispatch.cpp) ----

// Answers one request on "/api/<path>": the reply's status and JSON body.
// The caller holds the server's lock. The same in three steps, so that the
// body is parsed with the lock let go and only for a request that may run:
//  - Yerel_Admit (lock held): the route, the game and the login; 0 when the
//    request may go on, else the refusal's status and body.
//  - Yerel_ParseBody (no lock): a POST body as a JSON object; null with the
//    refusal (400, or 413 past YEREL_MAX_BODY_VALUES values) when it is not.
//  - Yerel_Answer (lock held): admits the request again and runs its route
//    with the parsed body (null for a GET).
int Yerel_Admit(Yerel* server, const std::string& method, const std::string& path,
                const std::multimap<std::string, std::string>& query, const std::string& token, std::string* reply_body);
JsonDocument* Yerel_ParseBody(const std::string& body, int* status, std::string* reply_body);
//    `retry_after` (may be null) takes the seconds of a Retry-After header, 0 for none.
int Yerel_Answer(Yerel* server, const std::string& method, const std::string& path,
                 const std::multimap<std::string, std::string>& query, const std::string& token,
                 const JsonDocument* body, std::string* reply_body, int* retry_after);
int Yerel_Dispatch(Yerel* server, const std::string& method, const std::string& path,
                   const std::multimap<std::string, std::string>& query, const std::string& token,
                   const std::string& body, std::string* reply_body);
std::string Yerel_ErrorBody(const std::string& text);

// ---- helpers (yerel_common.cpp) ----

double Yerel_Now(const Yerel* server);
std::string Yerel_Iso(double seconds);
std::string Yerel_HttpDate(double seconds);
// Hex text of `bytes` random bytes from the system's source.
std::string Yerel_RandomHex(int bytes);
// A code of `length` characters from upper-case letters and digits without I, O, 0 and 1.
std::string Yerel_RandomCode(int length);
void Yerel_Fail(YerelReply* reply, int status, const std::string& text);
// Query numbers: 1 read, 0 missing, -1 malformed (the reply is failed with 400).
int Yerel_QueryInt(YerelRequest* request, YerelReply* reply, const char* key, int64_t* out);
std::string Yerel_QueryText(const YerelRequest* request, const char* key);
// Body members: 1 read, 0 missing or null, -1 of the wrong kind (the reply is failed with 400).
int Yerel_BodyInt(YerelRequest* request, YerelReply* reply, const char* key, int64_t* out);
int Yerel_BodyText(YerelRequest* request, YerelReply* reply, const char* key, std::string* out, size_t max_bytes);
int Yerel_BodyBool(YerelRequest* request, YerelReply* reply, const char* key, bool* out);
YerelGame& Yerel_Game(YerelRequest* request);
YerelPlayer& Yerel_Player(YerelRequest* request);
// Writes a stored JSON text as a value, or null when empty.
void Yerel_WriteRaw(JsonWriter* writer, const std::string& json);
std::string Yerel_ToText(const JsonValue* value);
void Yerel_WriteUser(JsonWriter* writer, const YerelUser& user);
// 1 when the store can take `more` bytes; else 0 with the reply failed (403).
int Yerel_StoreRoom(YerelRequest* request, YerelReply* reply, size_t more);
// Counts of what the server keeps, as a JSON object (for tests).
std::string Yerel_StoreReport(const Yerel* server);
// Runs rooms' time-outs due by now (server-run engines and classic turn times)
// and drops the ended rooms whose time is up.
void Yerel_RunTimeouts(Yerel* server, double now);
