#pragma once
// The online client's records and the functions its parts share: the client
// state, the call record, the query builder, dispatching and reply handling,
// the login hooks and the token file. Tests and fuzzers use it too.

#include <cstddef>
#include <cstdint>

#include "online/online.h"

struct JsonDocument;
struct JsonValue;
struct JsonWriter;
struct OnlineClient;
struct OnlineCall;
struct OnlineWatch;

enum OnlineResult : uint32_t {
    ONLINE_PENDING = 0,
    ONLINE_DONE = 1,
    ONLINE_UNREACHABLE = 2,
    ONLINE_LOGIN_REQUIRED = 3,
    ONLINE_CONFLICT = 4,
    ONLINE_INVALID = 5,
    ONLINE_BUSY = 6,
    ONLINE_ERROR = 7,
    ONLINE_CANCELLED = 8,
};

enum {
    ONLINE_MAX_IN_FLIGHT = 4,
    ONLINE_PATH_SIZE = 40,
    ONLINE_TEXT_SIZE = 192,
    ONLINE_TOKEN_SIZE = 201,
    ONLINE_PATH_COUNTERS = 48,
};

using OnlineCallHook = void (*)(OnlineClient* client, OnlineCall* call);
using OnlineCallCompletedFn = void (*)(App* app, OnlineCall* call, void* user_data);

struct OnlineCall {
    OnlineClient* owner;
    OnlineCall* older;
    OnlineCall* newer;
    char path[ONLINE_PATH_SIZE];
    uint8_t is_post;
    uint8_t needs_login;
    uint8_t queued;
    uint8_t finished;
    uint8_t delivered;
    uint8_t released;
    uint8_t decode_save_data;
    char* query;
    char* body;
    char* own_token;
    WebRequest* request;
    int32_t token_generation;
    int32_t attempts;
    double sent_at;
    double next_try;
    int64_t match_id;
    uint32_t result;
    uint32_t http_status;
    char error[ONLINE_TEXT_SIZE];
    JsonDocument* reply;
    uint32_t reply_hash;
    uint8_t* save_data;
    uint64_t save_data_length;
    OnlineCallCompletedFn completed;
    void* completed_user;
    OnlineCallHook hook;
    void* hook_data;
};

struct OnlinePathCounter {
    char path[ONLINE_PATH_SIZE];
    int64_t total;
    int64_t this_minute;
};

struct OnlineClient {
    App* app;
    int32_t initialised;
    char game[64];
    char api_base[512];
    char platform[64];
    int32_t playtime_reports;
    int32_t quiet;
    int32_t login_state;
    OnlineUser user;
    int32_t user_valid;
    char token[ONLINE_TOKEN_SIZE];
    int32_t token_generation;
    char token_path[1100];
    char device_code[256];
    char user_code[32];
    char verify_url[512];
    double login_expiry;
    double next_login_step;
    double poll_interval;
    int32_t check_failures;
    OnlineCall* login_call;
    char login_error[ONLINE_TEXT_SIZE];
    OnlineCall* first_call;
    OnlineCall* last_call;
    OnlineWatch* first_watch;
    OnlineWatch* last_watch;
    int32_t in_flight;
    int32_t delivering;
    double backoff;
    double backoff_raised_at;
    double hold_off_until;
    double test_clock;
    int32_t focus_override;
    int32_t timeout_override;
    int32_t focused;
    double server_clock;
    double server_clock_taken_at;
    int32_t server_clock_known;
    double next_playtime_report;
    OnlineCall* playtime_call;
    int64_t requests_total;
    int64_t requests_this_minute;
    double next_summary;
    OnlinePathCounter path_counters[ONLINE_PATH_COUNTERS];
    int32_t path_counter_count;
};

// ---- the client (online_client.cpp) ----

// The online state, created empty when missing; null without a context or memory.
OnlineClient* Online_Client(App* app);
double Online_Now(const OnlineClient* client);
int IsLoopbackUrl(const char* text);
// The command-line options that override the API base, over an argument list
// without the program's name: 0 none, 1 override set (copied to `base`),
// -1 the last option was rejected.
int Online_BaseOption(int count, const char* const* arguments, char* base, size_t base_size);
// The token file's path for a base in a folder; 0 when it does not fit.
int Online_TokenFilePath(const char* folder, const char* api_base, char* out, size_t out_size);
// A token's rules: prefix, 8 to 200 of '!' to '~'.
int Online_TokenValid(const char* text, size_t length);
// Reads the token file's content into `token` (ONLINE_TOKEN_SIZE); 1 when it holds a token.
int Online_ReadTokenContent(const char* content, size_t length, char* token);
// Clears the token (wiped) and counts the change.
void Online_DropToken(OnlineClient* client);
void Online_RemoveTokenFile(OnlineClient* client);
// Copies `text` into `out` cut at a UTF-8 character boundary to fit `out_size`.
void Online_CopyCut(char* out, size_t out_size, const char* text);
void Online_ClearLoginCodes(OnlineClient* client);
// Clears the login state, the user, the codes, the token (the file stays) and the login error.
void Online_ClearLogin(OnlineClient* client);

// ---- calls (online_calls.cpp) ----

struct OnlineQuery {
    char* text;
    size_t length;
    size_t capacity;
    int32_t failed;
};

void QueryAppend(OnlineQuery* query, const char* text);
void QueryInt(OnlineQuery* query, const char* key, int64_t value);
void TextEscaped(OnlineQuery* query, const char* text);
void QueryFree(OnlineQuery* query);

OnlineCall* MakeGet(OnlineClient* client, const char* path, OnlineQuery* query, int needs_login);
OnlineCall* MakePost(OnlineClient* client, const char* path, JsonWriter* writer, int needs_login, const char* argument);
OnlineCall* Invalid(OnlineClient* client, const char* path, const char* message);
// Starts a JSON body: an open object whose first key is "game".
void Online_BeginBody(OnlineClient* client, JsonWriter* writer);
void FinishCall(OnlineCall* call, uint32_t result, uint32_t status, const char* text);
// Cancels a call the client started itself: hook dropped, request disposed, 8.
void Online_CancelCall(OnlineClient* client, OnlineCall* call);
void Dispatch(OnlineClient* client);
void Handle(OnlineClient* client, OnlineCall* call, WebRequest* request);
// Handles the replies of every call whose request is done.
void Online_TakeReplies(OnlineClient* client);
void StopAll(OnlineClient* client);
void FreeCall(OnlineClient* client, OnlineCall* call);
void CountRequest(OnlineClient* client, const char* path);
void Summary(OnlineClient* client, double now);
// The back-off after its decay since the last raise.
double Online_DecayedBackoff(const OnlineClient* client, double now);

// ---- dates (online_dates.cpp) ----

// The text of an HTTP Date header; 1 and the seconds since 1970 UTC, or 0.
int Online_ParseHttpDate(const char* text, double* seconds);
int ParseIso(const char* text, double* seconds);

// ---- login (online_login.cpp) ----

void StartCheck(OnlineClient* client);
void CheckHook(OnlineClient* client, OnlineCall* call);
void StartHook(OnlineClient* client, OnlineCall* call);
void WaitHook(OnlineClient* client, OnlineCall* call);
void SetLoginError(OnlineClient* client, int32_t state, const char* message, const char* detail);
void ReadUser(OnlineClient* client, const JsonValue* value);
void SaveToken(OnlineClient* client, const char* token);
// The login's share of the frame step.
void Online_LoginStep(OnlineClient* client, double now);

// ---- frame step (online_frame.cpp) ----

void PlaytimeHook(OnlineClient* client, OnlineCall* call);
// The focus the watches see: the test override, else the application's.
int Online_Focus(OnlineClient* client);

// ---- requests (online_requests.cpp) ----

// Step 5 of every request: finishes a call made before Online_Init or
// without the login it needs; otherwise records the match id (0: none).
OnlineCall* Online_Registered(OnlineClient* client, OnlineCall* call, int64_t match_id);
// A GET request after the common steps (the query is taken over).
OnlineCall* Online_RequestGet(App* app, const char* path, OnlineQuery* query, int needs_login);
// A request refused by its argument check: finished at once with 5 and the message.
OnlineCall* Online_Refused(App* app, const char* path, const char* message);
// Writes `key` and the parsed JSON text; a text that does not parse fails the writer.
void Online_KeyJson(JsonWriter* writer, const char* key, const char* text);
// Standard Base64 of `size` bytes into a new NUL-terminated text; null without memory.
char* Online_Base64Encode(const uint8_t* data, uint64_t size);
// Decodes Base64 text as the save data reader does: CR and LF skipped, '='
// ends the data. 1 with a new buffer (one zero byte after the bytes), else 0.
int Online_Base64Decode(const char* text, uint64_t length, uint8_t** out, uint64_t* out_length);

// ---- watches (online_watch.cpp) ----

// A parsed reply shared by a watch's reading and the events taken from it.
struct OnlineSharedReply {
    JsonDocument* document;
    int32_t references;
};

struct OnlineWatchEvent {
    OnlineSharedReply* reply;
    const JsonValue* value;
};

enum OnlineWatchKind : int32_t {
    ONLINE_WATCH_MATCH = 0,
    ONLINE_WATCH_MATCH_LIST = 1,
    ONLINE_WATCH_LOBBY = 2,
};

struct OnlineWatch {
    OnlineClient* owner;
    OnlineWatch* previous;
    OnlineWatch* next;
    int32_t kind;
    int64_t match_id;
    int32_t in_menu;
    int32_t active;
    OnlineCall* pending_poll;
    int32_t poll_now;
    double next_poll;  // -1: none scheduled
    double last_poll;
    double last_change;
    int32_t changed;
    OnlineSharedReply* reply;
    const JsonValue* reading;
    uint32_t reply_hash;
    int64_t version;
    int64_t since;
    OnlineWatchEvent* events;
    int32_t event_count;
    int32_t event_capacity;
    uint32_t result;
    char error[ONLINE_TEXT_SIZE];
    int32_t unreachable_count;
};

void WatchHook(OnlineClient* client, OnlineCall* call);
// The frame step's share: regained focus pulls polls forward, due watches poll.
void Online_WatchFocusRegained(OnlineClient* client, double now);
void Online_WatchPolls(OnlineClient* client, double now);
// Every active watch of that match polls at the next frame step.
void Online_NudgeMatchWatches(OnlineClient* client, int64_t match_id);
// Every active watch whose last poll wanted a login polls at the next frame step.
void Online_NudgeLoginWatches(OnlineClient* client);
// Stopping the client: watches lose their polls and schedules, inactive, 8.
void Online_StopWatches(OnlineClient* client);
void Online_FreeWatches(OnlineClient* client);
// Seconds since 1970 on the platform's clock, or the machine's without a reply date.
double Online_ServerNow(const OnlineClient* client);
