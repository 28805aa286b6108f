// The platform's requests other than matches: the player, progress and
// achievements, scores, counters, cloud saves; the common steps every request
// shares; and the call accessors the game uses on the returned handles.

#include <cstdlib>
#include <cstring>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "online/online_internal.h"
#include "online/online_requests.h"
#include "online/wipe.h"

// MAX_COUNTERS caps the add and max counters of one update taken together; SAVE_SLOTS makes
// SlotValid accept slots 0 to 9.
enum { MAX_COUNTERS = 50, SAVE_SLOTS = 10 };
// The 1 MiB cap is checked against the raw save size before base64 encoding: 1048576 bytes pass
// and 1048577 are refused.
static const uint64_t kMaxSaveBytes = 1048576;

// A null call, or one already finished such as a refusal, is returned as it is. Otherwise the call
// finishes at once if the client was never initialised, or if it needs a login and the token is
// empty. Only a call that passes both checks gets match_id recorded.
OnlineCall* Online_Registered(OnlineClient* client, OnlineCall* call, int64_t match_id) {
    if (!call || call->finished) return call;
    if (!client->initialised) FinishCall(call, ONLINE_INVALID, 0, "Online_Init çağrılmadı");
    else if (call->needs_login && !client->token[0]) FinishCall(call, ONLINE_LOGIN_REQUIRED, 0, "Kestrune'e giriş yapılmadı");
    else call->match_id = match_id;
    return call;
}

// Parses the text and writes its root under key, then frees the parsed document. Null or
// unparsable text writes neither key nor value and sets writer->failed instead.
void Online_KeyJson(JsonWriter* writer, const char* key, const char* text) {
    JsonDocument* document = text ? Json_Parse(text, (int64_t)strlen(text), nullptr, 0) : nullptr;
    if (!document) {
        writer->failed = 1;
        return;
    }
    JsonWriter_Key(writer, key);
    JsonWriter_Value(writer, Json_Root(document));
    Json_Free(document);
}

// Without a client no call takes the query, so it is freed here and null is returned. Calls made
// through here record no match id.
OnlineCall* Online_RequestGet(App* app, const char* path, OnlineQuery* query, int needs_login) {
    OnlineClient* client = Online_Client(app);
    if (!client) {
        if (query) QueryFree(query);
        return nullptr;
    }
    return Online_Registered(client, MakeGet(client, path, query, needs_login), 0);
}

// Refusals come back as an already finished call from Invalid, handled like any other handle; the
// result is null only without a client.
OnlineCall* Online_Refused(App* app, const char* path, const char* message) {
    OnlineClient* client = Online_Client(app);
    return client ? Invalid(client, path, message) : nullptr;
}

// A body with only "game", or the writer's body when one is given.
static OnlineCall* Post(OnlineClient* client, const char* path, JsonWriter* writer, int needs_login,
                        const char* argument = nullptr, int64_t match_id = 0) {
    // match_id defaults to 0, and no call in this file passes another value.
    return Online_Registered(client, MakePost(client, path, writer, needs_login, argument), match_id);
}

// ---- the player, progress and achievements ----

OnlineCall* Online_GetMe(App* app) { return Online_RequestGet(app, "oyun/ben", nullptr, 1); }

OnlineCall* Online_SetProgress(App* app, int progress) {
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    // Clamps to 0..100, so -5 sends 0, 150 sends 100 and 42 sends 42.
    JsonWriter_KeyInt(&writer, "progress", progress < 0 ? 0 : progress > 100 ? 100 : progress);
    return Post(client, "oyun/ilerleme", &writer, 1);
}

OnlineCall* Online_UnlockAchievement(App* app, const char* name) {
    if (!name || !name[0]) return Online_Refused(app, "oyun/ilerleme", "Başarımın adı boş");
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyString(&writer, "achievement", name);
    return Post(client, "oyun/ilerleme", &writer, 1);
}

OnlineCall* Online_UnlockAchievements(App* app, const char* const* names, int count) {
    // Only the list pointer and the count are checked up front.
    if (!names || count <= 0) return Online_Refused(app, "oyun/ilerleme", "Başarım listesi boş");
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_Key(&writer, "achievements");
    JsonWriter_BeginArray(&writer);
    // Null or empty entries are skipped: {"a", "", null} with count 3 sends ["a"], and a list of
    // only empty names still sends an empty array.
    for (int i = 0; i < count; i++)
        if (names[i] && names[i][0]) JsonWriter_String(&writer, names[i]);
    JsonWriter_EndArray(&writer);
    return Post(client, "oyun/ilerleme", &writer, 1);
}

// Passes 0 as its login flag; the boards, daily, summary and stats GETs do the same.
OnlineCall* Online_GetAchievements(App* app) { return Online_RequestGet(app, "oyun/basarimlar", nullptr, 0); }

// ---- scores ----

OnlineCall* Online_SubmitScore(App* app, const OnlineScore* score) {
    // Refused when the score, its board or the board's first character is missing.
    if (!score || !score->board || !score->board[0]) return Online_Refused(app, "oyun/skor", "Tablonun adı boş");
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyString(&writer, "board", score->board);
    JsonWriter_KeyInt(&writer, "score", score->score);
    // order is always sent: any nonzero ascending gives "asc" and zero gives "desc".
    JsonWriter_KeyString(&writer, "order", score->ascending ? "asc" : "desc");
    if (score->title) JsonWriter_KeyString(&writer, "title", score->title);
    if (score->extra) JsonWriter_KeyString(&writer, "extra", score->extra);
    if (score->date) JsonWriter_KeyString(&writer, "date", score->date);
    // has_seed lets a seed of 0 be sent; without the flag no seed is written.
    if (score->has_seed) JsonWriter_KeyInt(&writer, "seed", score->seed);
    return Post(client, "oyun/skor", &writer, 1);
}

OnlineCall* Online_GetScores(App* app, const char* board, int scope, int limit) {
    if (!board || !board[0]) return Online_Refused(app, "oyun/skorlar", "Tablonun adı boş");
    // words is indexed by scope, so its order must match the enum values 0, 1 and 2.
    static const char* const words[] = {"global", "friends", "around"};
    // An out-of-range scope falls back to global rather than being refused, so scope 5 reads
    // global scores.
    if (scope < 0 || scope > 2) scope = ONLINE_SCORES_GLOBAL;
    OnlineQuery query{};
    QueryAppend(&query, "board=");
    TextEscaped(&query, board);
    QueryAppend(&query, "&scope=");
    TextEscaped(&query, words[scope]);
    // A limit of 0 or less sends 20.
    QueryInt(&query, "limit", limit <= 0 ? 20 : limit);
    // Only friends and around scores need a login; global scores do not, including a scope that
    // fell back to global.
    return Online_RequestGet(app, "oyun/skorlar", &query, scope != ONLINE_SCORES_GLOBAL);
}

OnlineCall* Online_GetBoards(App* app) { return Online_RequestGet(app, "oyun/tablolar", nullptr, 0); }
OnlineCall* Online_GetDaily(App* app) { return Online_RequestGet(app, "oyun/gunluk", nullptr, 0); }
OnlineCall* Online_GetSummary(App* app) { return Online_RequestGet(app, "oyun/ozet", nullptr, 0); }

// ---- counters ----

static void WriteCounters(JsonWriter* writer, const char* key, const OnlineCounter* counters, int count) {
    // A count of 0 writes neither the key nor an empty object, so the body holds only the lists
    // that have counters.
    if (count <= 0) return;
    JsonWriter_Key(writer, key);
    JsonWriter_BeginObject(writer);
    for (int i = 0; i < count; i++) JsonWriter_KeyInt(writer, counters[i].name, counters[i].value);
    JsonWriter_EndObject(writer);
}

OnlineCall* Online_UpdateStats(App* app, const OnlineCounter* add, int add_count, const OnlineCounter* max,
                               int max_count) {
    const char* path = "oyun/istatistik";
    // A null array or a negative count is read as none, so (add, 3, null, 0) sends only add.
    if (!add || add_count < 0) add_count = 0;
    if (!max || max_count < 0) max_count = 0;
    int total = add_count + max_count;
    if (total == 0) return Online_Refused(app, path, "Sayaç yok");
    // The cap covers both lists together: 30 add and 25 max counters make 55, over 50, and are
    // refused.
    if (total > MAX_COUNTERS) return Online_Refused(app, path, "Bir istekte en çok 50 sayaç");
    // Every name is checked before the client lookup, so one empty name refuses the whole update.
    for (int i = 0; i < add_count; i++)
        if (!add[i].name || !add[i].name[0]) return Online_Refused(app, path, "Sayacın adı boş");
    for (int i = 0; i < max_count; i++)
        if (!max[i].name || !max[i].name[0]) return Online_Refused(app, path, "Sayacın adı boş");
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    WriteCounters(&writer, "add", add, add_count);
    WriteCounters(&writer, "max", max, max_count);
    return Post(client, path, &writer, 1);
}

OnlineCall* Online_GetStats(App* app) { return Online_RequestGet(app, "oyun/istatistik", nullptr, 0); }

// ---- cloud saves ----

static int SlotValid(int slot) { return slot >= 0 && slot < SAVE_SLOTS; }

// An invalid slot such as 10 or -1 yields a refused call; a valid one sends a logged-in GET with
// slot as its only query key.
static OnlineCall* SlotQuery(App* app, const char* path, int slot) {
    if (!SlotValid(slot)) return Online_Refused(app, path, "Yuva 0-9 olmalı");
    OnlineQuery query{};
    QueryInt(&query, "slot", slot);
    return Online_RequestGet(app, path, &query, 1);
}

OnlineCall* Online_ListSaves(App* app) { return Online_RequestGet(app, "oyun/kayitlar", nullptr, 1); }

OnlineCall* Online_LoadSave(App* app, int slot) {
    OnlineCall* call = SlotQuery(app, "oyun/kayit", slot);
    // Only a pending call gets decode_save_data set; a refused or already finished call is
    // returned untouched.
    if (call && !call->finished) call->decode_save_data = 1;
    return call;
}

OnlineCall* Online_WriteSave(App* app, int slot, const void* data, uint64_t size, int64_t base_revision,
                             const char* label, int force) {
    const char* path = "oyun/kayit";
    if (!SlotValid(slot)) return Online_Refused(app, path, "Yuva 0-9 olmalı");
    // Null data is accepted only with size 0, which sends an empty save.
    if (!data && size) return Online_Refused(app, path, "Kayıt yok");
    if (size > kMaxSaveBytes) return Online_Refused(app, path, "Kayıt en çok 1 MB olabilir");
    // The encoded text belongs to this function, and every path after this point frees it,
    // including the one without a client.
    char* encoded = Online_Base64Encode((const uint8_t*)data, size);
    if (!encoded) return Online_Refused(app, path, "Bellek yok");
    OnlineClient* client = Online_Client(app);
    if (!client) {
        free(encoded);
        return nullptr;
    }
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyInt(&writer, "slot", slot);
    JsonWriter_KeyString(&writer, "data", encoded);
    // A negative base revision is sent as 0.
    JsonWriter_KeyInt(&writer, "baseRev", base_revision < 0 ? 0 : base_revision);
    if (label) JsonWriter_KeyString(&writer, "label", label);
    // device is always the client's platform text, never chosen by the caller.
    JsonWriter_KeyString(&writer, "device", client->platform);
    if (force) JsonWriter_KeyBool(&writer, "force", 1);
    // The save's bytes are the player's: wiped like every body.
    Wipe(encoded, strlen(encoded));
    // Freed only after the wipe, so the released memory no longer holds the encoded save.
    free(encoded);
    return Post(client, path, &writer, 1);
}

// id is optional: DeleteSave passes null and sends only the slot, while RestoreSave passes its
// history id, which is written as "id".
static OnlineCall* SlotPost(App* app, const char* path, int slot, const int64_t* id) {
    if (!SlotValid(slot)) return Online_Refused(app, path, "Yuva 0-9 olmalı");
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyInt(&writer, "slot", slot);
    if (id) JsonWriter_KeyInt(&writer, "id", *id);
    return Post(client, path, &writer, 1);
}

OnlineCall* Online_DeleteSave(App* app, int slot) { return SlotPost(app, "oyun/kayit/sil", slot, nullptr); }
OnlineCall* Online_GetSaveHistory(App* app, int slot) { return SlotQuery(app, "oyun/kayit/gecmis", slot); }
OnlineCall* Online_RestoreSave(App* app, int slot, int64_t history_id) {
    return SlotPost(app, "oyun/kayit/geri", slot, &history_id);
}

// ---- call accessors ----

int OnlineCall_IsDone(const OnlineCall* call) { return call && call->finished ? 1 : 0; }

// A null call gives ONLINE_INVALID and an unfinished one ONLINE_PENDING; only a finished call
// reports its stored result.
uint32_t OnlineCall_Result(const OnlineCall* call) {
    if (!call) return ONLINE_INVALID;
    return call->finished ? call->result : ONLINE_PENDING;
}

// Returns 0 both for a null call and for one still pending.
uint32_t OnlineCall_StatusCode(const OnlineCall* call) { return call && call->finished ? call->http_status : 0; }

// A null call gets a fixed text and a pending one an empty string, so the result is never null.
const char* OnlineCall_Error(const OnlineCall* call) {
    if (!call) return "Geçersiz istek";
    return call->finished ? call->error : "";
}

const JsonValue* OnlineCall_Json(const OnlineCall* call) {
    return call && call->finished ? Json_Root(call->reply) : nullptr;
}

const uint8_t* OnlineCall_SaveData(const OnlineCall* call, uint64_t* size) {
    // present needs a finished call that has save data. When size is given it is written on every
    // path, as 0 when nothing is present.
    int present = call && call->finished && call->save_data;
    if (size) *size = present ? call->save_data_length : 0;
    return present ? call->save_data : nullptr;
}

// A null call is ignored. A null function clears the callback, and the callback is stored even
// after the call has finished.
void OnlineCall_SetCompleted(OnlineCall* call, OnlineCompletedFn function, void* user_data) {
    if (!call) return;
    call->completed = function;
    call->completed_user = user_data;
    // A late completion is delivered at the next frame step.
    if (call->finished && call->delivered && function) call->delivered = 0;
}

// Only an unfinished call is cancelled; a null or finished one is left as it is.
void OnlineCall_Cancel(OnlineCall* call) {
    if (call && !call->finished) Online_CancelCall(call->owner, call);
}

void OnlineCall_Release(OnlineCall* call) {
    // The released flag makes a second Release do nothing.
    if (!call || call->released) return;
    call->released = 1;
    OnlineClient* client = call->owner;
    // The call is freed here only when it is finished, already delivered, and the client is not
    // delivering; otherwise only the released flag is set.
    if (call->finished && call->delivered && !client->delivering) FreeCall(client, call);
}
