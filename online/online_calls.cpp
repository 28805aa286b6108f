// Platform calls: creating them, sending the due ones within the limits,
// turning replies into results, the back-off, stopping and freeing, and the
// per-minute request summary.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "core/log/log.h"
#include "online/online_internal.h"
#include "online/wipe.h"

// ---- query builder ----

static int QueryReserve(OnlineQuery* query, size_t extra) {
    // Once an allocation has failed, the query stays failed and every later append is dropped, so
    // the caller checks one flag instead of finding a half-built text.
    if (query->failed) return 0;
    size_t needed = query->length + extra + 1;
    if (needed <= query->capacity) return 1;
    // Capacity starts at 128 and doubles until it fits. For example, 100 bytes used plus 200 more
    // need 301, which goes 128, 256, 512.
    size_t capacity = query->capacity ? query->capacity : 128;
    while (capacity < needed) capacity *= 2;
    char* text = (char*)realloc(query->text, capacity);
    if (!text) {
        query->failed = 1;
        return 0;
    }
    query->text = text;
    query->capacity = capacity;
    return 1;
}

void QueryAppend(OnlineQuery* query, const char* text) {
    size_t n = strlen(text);
    if (!QueryReserve(query, n)) return;
    // Copying n + 1 bytes carries the terminator along, so the text is always a valid C string.
    memcpy(query->text + query->length, text, n + 1);
    query->length += n;
}

void QueryInt(OnlineQuery* query, const char* key, int64_t value) {
    char piece[160];
    // An '&' goes before every pair except the first. snprintf cuts a piece that is longer than
    // the buffer.
    snprintf(piece, sizeof piece, "%s%s=%lld", query->length ? "&" : "", key, (long long)value);
    QueryAppend(query, piece);
}

// Percent-encodes every byte outside letters, digits, '-', '.', '_' and '~'. A space becomes %20,
// and each byte of a multi-byte character is encoded on its own.
void TextEscaped(OnlineQuery* query, const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* c = (const unsigned char*)text; *c; c++) {
        // Three bytes are reserved for each input byte, the most that one byte can need.
        if (!QueryReserve(query, 3)) return;
        char* out = query->text + query->length;
        int plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' ||
                    *c == '.' || *c == '_' || *c == '~';
        if (plain) {
            out[0] = (char)*c;
            query->length += 1;
        } else {
            out[0] = '%';
            out[1] = hex[*c >> 4];
            out[2] = hex[*c & 15];
            query->length += 3;
        }
        query->text[query->length] = 0;
    }
}

// Frees the text and zero-fills the struct, so the query can be built again or freed again.
void QueryFree(OnlineQuery* query) {
    free(query->text);
    *query = OnlineQuery{};
}

// ---- creating calls ----

static OnlineCall* NewCall(OnlineClient* client, const char* path, int is_post, int needs_login) {
    // calloc leaves every flag, pointer and counter at zero, so a new call starts unsent,
    // unfinished and without a hook.
    OnlineCall* call = (OnlineCall*)calloc(1, sizeof(OnlineCall));
    if (!call) return nullptr;
    call->owner = client;
    Online_CopyCut(call->path, sizeof call->path, path);
    call->is_post = is_post ? 1 : 0;
    call->needs_login = needs_login ? 1 : 0;
    call->queued = 1;
    // New calls join the newest end of the list, which Dispatch walks from oldest to newest.
    call->older = client->last_call;
    if (client->last_call) client->last_call->newer = call;
    else client->first_call = call;
    client->last_call = call;
    return call;
}

// Takes ownership of the query's text. On success the text moves into the call and the query is
// emptied; on any failure it is freed. A query that ran out of memory yields a call already
// finished as ONLINE_ERROR, which is never sent.
OnlineCall* MakeGet(OnlineClient* client, const char* path, OnlineQuery* query, int needs_login) {
    OnlineCall* call = NewCall(client, path, 0, needs_login);
    if (!call) {
        if (query) QueryFree(query);
        return nullptr;
    }
    if (query) {
        if (query->failed) {
            QueryFree(query);
            FinishCall(call, ONLINE_ERROR, 0, "Bellek yok");
        } else {
            call->query = query->text;
            *query = OnlineQuery{};
        }
    }
    return call;
}

// Every POST body starts as an object that carries the game's name; MakePost closes the object.
void Online_BeginBody(OnlineClient* client, JsonWriter* writer) {
    JsonWriter_Init(writer);
    JsonWriter_BeginObject(writer);
    JsonWriter_KeyString(writer, "game", client->game);
}

// A body may hold a token, so the whole buffer is overwritten before it is freed.
static void WipeWriter(JsonWriter* writer) {
    Wipe(writer->text, (size_t)writer->capacity);
    JsonWriter_Free(writer);
}

// The writer is always wiped and freed, whichever way this returns. A writer that produced no text
// gives a call already finished as ONLINE_INVALID, whose message names argument or a default word.
OnlineCall* MakePost(OnlineClient* client, const char* path, JsonWriter* writer, int needs_login, const char* argument) {
    JsonWriter_EndObject(writer);
    const char* text = JsonWriter_Text(writer);
    OnlineCall* call = NewCall(client, path, 1, needs_login);
    if (!call) {
        WipeWriter(writer);
        return nullptr;
    }
    if (!text) {
        char message[ONLINE_TEXT_SIZE];
        snprintf(message, sizeof message, "Geçersiz JSON: %s", argument ? argument : "gövde");
        FinishCall(call, ONLINE_INVALID, 0, message);
    } else {
        call->body = strdup(text);
        if (!call->body) FinishCall(call, ONLINE_ERROR, 0, "Bellek yok");
    }
    WipeWriter(writer);
    return call;
}

// Returns a call that is already finished as ONLINE_INVALID, so a bad argument reaches the caller
// through the same result path as a reply.
OnlineCall* Invalid(OnlineClient* client, const char* path, const char* message) {
    OnlineCall* call = NewCall(client, path, 0, 0);
    if (call) FinishCall(call, ONLINE_INVALID, 0, message);
    return call;
}

// ---- finishing ----

// Decodes the reply's "data" into the call's save data; 0 when unreadable.
static int DecodeSaveData(OnlineCall* call) {
    // Handle stores the reply on the call before FinishCall runs, so this decodes the current
    // attempt's data.
    const JsonValue* data = Json_Get(Json_Root(call->reply), "data");
    const char* text = Json_String(data, nullptr);
    if (!text) return 0;
    return Online_Base64Decode(text, Json_StringLength(data), &call->save_data, &call->save_data_length);
}

// Marks the call finished and stores its outcome. Only a successful call that asks for save data
// is decoded, and a decode failure turns it into ONLINE_ERROR. The call's own token is wiped here
// so it does not outlive the call.
void FinishCall(OnlineCall* call, uint32_t result, uint32_t status, const char* text) {
    if (result == ONLINE_DONE && call->decode_save_data && !DecodeSaveData(call)) {
        result = ONLINE_ERROR;
        text = "Kayıt okunamadı";
    }
    call->queued = 0;
    call->finished = 1;
    if (call->own_token) {
        Wipe(call->own_token, strlen(call->own_token));
        free(call->own_token);
        call->own_token = nullptr;
    }
    call->result = result;
    call->http_status = status;
    Online_CopyCut(call->error, sizeof call->error, text);
    // Writes tied to a match that succeed or conflict prompt that match's watches to refresh.
    if (call->match_id && (result == ONLINE_DONE || result == ONLINE_CONFLICT))
        Online_NudgeMatchWatches(call->owner, call->match_id);
    // The hook is cleared before it runs, so it fires at most once even if it finishes or cancels
    // this call again.
    if (call->hook) {
        OnlineCallHook hook = call->hook;
        call->hook = nullptr;
        hook(call->owner, call);
    }
}

// Does nothing for a finished or null call. The hook is dropped first so that cancelling never
// runs it. A request in flight is disposed and taken off the in-flight count before the call
// finishes as ONLINE_CANCELLED.
void Online_CancelCall(OnlineClient* client, OnlineCall* call) {
    if (!call || call->finished) return;
    call->hook = nullptr;
    if (call->request) {
        WebRequest_Dispose(call->request);
        call->request = nullptr;
        client->in_flight--;
    }
    FinishCall(call, ONLINE_CANCELLED, 0, "İptal edildi");
}

// ---- sending ----

static int OlderUnfinishedOnPath(const OnlineCall* call) {
    // Calls on the same path go out in the order they were made: a call waits while any older call
    // on that path is unfinished.
    for (const OnlineCall* older = call->older; older; older = older->older)
        if (!older->finished && strcmp(older->path, call->path) == 0) return 1;
    return 0;
}

// Builds base + path + "?game=" + the escaped game name, then "&" and the call's query when it has
// one. Returns a malloc'd text, or null when any append ran out of memory.
static char* BuildAddress(const OnlineClient* client, const OnlineCall* call) {
    OnlineQuery address{};
    QueryAppend(&address, client->api_base);
    QueryAppend(&address, call->path);
    QueryAppend(&address, "?game=");
    TextEscaped(&address, client->game);
    if (call->query && call->query[0]) {
        QueryAppend(&address, "&");
        QueryAppend(&address, call->query);
    }
    if (address.failed) {
        QueryFree(&address);
        return nullptr;
    }
    return address.text;
}

static void SendCall(OnlineClient* client, OnlineCall* call, double now) {
    // A call's own token takes priority over the client's token.
    const char* token = call->own_token ? call->own_token : client->token;
    // A call that needs a login but has no token fails at once, without any request.
    if (call->needs_login && !token[0]) {
        FinishCall(call, ONLINE_LOGIN_REQUIRED, 0, "Kestrune'e giriş yapılmadı");
        return;
    }
    char* address = BuildAddress(client, call);
    if (!address) {
        FinishCall(call, ONLINE_ERROR, 0, "Bellek yok");
        return;
    }
    App* app = client->app;
    WebRequest* request = call->is_post ? WebRequest_Post(app, address, call->body ? call->body : "{}", "application/json")
                                        : WebRequest_Get(app, address);
    free(address);
    if (!request) {
        FinishCall(call, ONLINE_ERROR, 0, "Bellek yok");
        return;
    }
    // The timeout is the test override when it is positive, otherwise 20 s.
    WebRequest_SetTimeout(request, client->timeout_override > 0 ? client->timeout_override : 20);
    WebRequest_SetRequestHeader(request, "Accept", "application/json");
    if (token[0]) {
        WebRequest_SetRequestHeader(request, "X-KST-Token", token);
        // A token is never carried into a redirect.
        WebRequest_SetRedirectLimit(request, 0);
    }
    // Records which client token the call was sent with, so a later 401 can tell whether that
    // token has since been replaced.
    if (!call->own_token) call->token_generation = client->token_generation;
    call->queued = 0;
    call->attempts++;
    call->request = request;
    call->sent_at = now;
    client->in_flight++;
    // Only a request whose send succeeded counts in the per-minute summary; in_flight was raised
    // either way.
    if (WebRequest_Send(request)) CountRequest(client, call->path);
}

void Dispatch(OnlineClient* client) {
    double now = Online_Now(client);
    // While a back-off hold lasts nothing is sent, even calls whose own next_try has come.
    if (now < client->hold_off_until) return;
    for (OnlineCall* call = client->first_call; call; call = call->newer) {
        // At most ONLINE_MAX_IN_FLIGHT requests are out at once. The walk stops there and starts
        // again from the oldest call at the next Dispatch.
        if (client->in_flight >= ONLINE_MAX_IN_FLIGHT) break;
        // Skips calls that are finished, already sent, or not due for retry yet.
        if (call->finished || !call->queued || call->request || call->next_try > now) continue;
        if (OlderUnfinishedOnPath(call)) continue;
        SendCall(client, call, now);
    }
}

// ---- replies ----

static uint32_t Fnv1a(const uint8_t* bytes, uint64_t length) {
    // 32-bit FNV-1a over the raw reply body; an empty body hashes to the starting value.
    uint32_t hash = 2166136261u;
    for (uint64_t i = 0; i < length; i++) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

// The back-off holds for 30 s after it was raised, then halves every 30 s. For example, 8 s raised
// 90 s ago gives 8 x 0.5^2 = 2 s.
double Online_DecayedBackoff(const OnlineClient* client, double now) {
    double backoff = client->backoff;
    double since = now - client->backoff_raised_at;
    if (backoff > 0 && since > 30) backoff *= pow(0.5, (since - 30) / 30);
    return backoff;
}

// The first rate-limited reply sets a 3 s back-off. A later one raises it only if its call was
// sent after the last raise. The decayed value (at least 1.5) is then doubled, capped at 60: 20
// gives 40, and 40 gives 60. The hold is only ever pushed later.
static void RateLimited(OnlineClient* client, OnlineCall* call, uint32_t status, double now) {
    double raised = -1;
    if (client->backoff == 0) {
        raised = 3;
    } else if (call->sent_at > client->backoff_raised_at) {
        double decayed = Online_DecayedBackoff(client, now);
        if (decayed < 2) decayed = 1.5;
        raised = decayed * 2 > 60 ? 60 : decayed * 2;
    }
    if (raised > 0) {
        client->backoff = raised;
        client->backoff_raised_at = now;
        if (now + raised > client->hold_off_until) client->hold_off_until = now + raised;
        if (!client->quiet)
            KST_Log(KST_LOG_INFO, "Kestrune: site istekleri yavaşlatmamızı istedi (HTTP %d): %.0f sn bekleniyor", (int)status,
                    raised);
    }
    // attempts counts sends, so a call is queued again after the current back-off up to its fourth
    // send. A fifth rate-limited reply finishes it as ONLINE_BUSY.
    if (call->attempts <= 4) {
        call->queued = 1;
        call->next_try = now + client->backoff;
    } else {
        FinishCall(call, ONLINE_BUSY, status, "Site şu an yoğun: biraz sonra yeniden deneyin");
    }
}

static void Unauthorised(OnlineClient* client, OnlineCall* call, const char* text) {
    const char* message = text ? text : "Kestrune'e giriş gerekli";
    if (client->token_generation != call->token_generation) {
        // The token was replaced after this call was sent: the new one stays.
        FinishCall(call, ONLINE_LOGIN_REQUIRED, 401, message);
        return;
    }
    // A 401 against the current token removes it from memory and disk. The state drops to
    // logged-out only from checking, unreachable or logged in, so a device-code login in progress
    // keeps its state.
    if (client->token[0]) {
        Online_DropToken(client);
        Online_RemoveTokenFile(client);
        int state = client->login_state;
        if (state == ONLINE_LOGIN_CHECKING || state == ONLINE_LOGIN_UNREACHABLE || state == ONLINE_LOGIN_LOGGED_IN) {
            client->login_state = ONLINE_LOGIN_LOGGED_OUT;
            memset(&client->user, 0, sizeof client->user);
            client->user_valid = 0;
            Online_CopyCut(client->login_error, sizeof client->login_error,
                           "Kestrune girişi sona erdi: yeniden giriş yapın");
            if (!client->quiet) KST_Log(KST_LOG_INFO, "Kestrune: giriş geçersiz (401): yeniden giriş gerekli");
        }
    }
    FinishCall(call, ONLINE_LOGIN_REQUIRED, 401, message);
}

// Turns a finished request into the call's result. A Date header updates the server clock.
// Transport failures become ONLINE_UNREACHABLE. 429, and 403 without an "error" text, are handled
// as rate limiting. A 2xx reply with a parsed document is ONLINE_DONE. Other statuses become error
// results that carry the reply's "error" text when it has one.
void Handle(OnlineClient* client, OnlineCall* call, WebRequest* request) {
    double now = Online_Now(client);
    double server_clock;
    const char* date = WebRequest_GetResponseHeader(request, "Date");
    // The date is parsed from just after the comma that follows the weekday.
    const char* comma = date ? strchr(date, ',') : nullptr;
    if (comma && Online_ParseHttpDate(comma + 1, &server_clock)) {
        client->server_clock = server_clock;
        client->server_clock_taken_at = now;
        client->server_clock_known = 1;
    }
    uint32_t outcome = WebRequest_Result(request);
    uint32_t status = WebRequest_ResponseCode(request);
    // A request that reports done while still pending is treated as a transport failure.
    if (outcome == WEBREQUEST_PENDING || outcome == WEBREQUEST_FAILED) {
        const char* error = WebRequest_Error(request);
        FinishCall(call, ONLINE_UNREACHABLE, 0, error && error[0] ? error : "Siteye ulaşılamadı");
        return;
    }
    if (outcome == WEBREQUEST_REFUSED) {
        FinishCall(call, ONLINE_ERROR, status, WebRequest_Error(request));
        return;
    }
    uint64_t length = 0;
    const uint8_t* body = WebRequest_Data(request, &length);
    JsonDocument* document = length ? Json_Parse((const char*)body, (int64_t)length, nullptr, 0) : nullptr;
    const char* error_text = Json_String(Json_Get(Json_Root(document), "error"), nullptr);

    // A rate-limited reply is freed at once and not stored, so the call keeps whatever an earlier
    // attempt left.
    if (status == 429 || (status == 403 && !error_text)) {
        Json_Free(document);
        RateLimited(client, call, status, now);
        return;
    }
    // This attempt's hash and document replace the previous attempt's; the call owns the document
    // until it is freed.
    call->reply_hash = Fnv1a(body, length);
    Json_Free(call->reply);  // an earlier attempt's reply, if any
    call->reply = document;
    if (status >= 200 && status <= 299) {
        if (document) FinishCall(call, ONLINE_DONE, status, nullptr);
        else FinishCall(call, ONLINE_ERROR, status, "Sitenin yanıtı okunamadı");
        return;
    }
    char message[ONLINE_TEXT_SIZE];
    if (status == 401) {
        Unauthorised(client, call, error_text);
    } else if (status == 409) {
        FinishCall(call, ONLINE_CONFLICT, 409, error_text ? error_text : "Çakışma: yeniden okuyun");
    } else if (status >= 400 && status <= 499) {
        snprintf(message, sizeof message, "İstek reddedildi (HTTP %u)", status);
        FinishCall(call, ONLINE_INVALID, status, error_text ? error_text : message);
    } else if (status >= 300 && status <= 399) {
        // A redirect that reaches here is reported as an error and not followed.
        FinishCall(call, ONLINE_ERROR, status, "Beklenmeyen yönlendirme");
    } else {
        snprintf(message, sizeof message, "Sunucu hatası (HTTP %u)", status);
        FinishCall(call, ONLINE_ERROR, status, error_text ? error_text : message);
    }
}

// Each request is detached and in_flight lowered before Handle runs, so code run from FinishCall
// sees the call as no longer in flight. Calls it creates join the end of the list this loop walks.
void Online_TakeReplies(OnlineClient* client) {
    for (OnlineCall* call = client->first_call; call; call = call->newer) {
        WebRequest* request = call->request;
        if (!request || !WebRequest_IsDone(request)) continue;
        call->request = nullptr;
        client->in_flight--;
        Handle(client, call, request);
        // The request is disposed only after Handle, since the body and headers read there belong
        // to it.
        WebRequest_Dispose(request);
    }
}

// ---- stopping and freeing ----

void StopAll(OnlineClient* client) {
    for (OnlineCall* call = client->first_call; call; call = call->newer) {
        call->hook = nullptr;
        call->completed = nullptr;
        call->completed_user = nullptr;
        if (!call->finished) Online_CancelCall(client, call);
        call->delivered = 1;
    }
    Online_StopWatches(client);
    client->login_call = nullptr;
    client->playtime_call = nullptr;
    if (client->delivering) return;
    for (OnlineCall* call = client->first_call; call;) {
        OnlineCall* newer = call->newer;
        if (call->released) FreeCall(client, call);
        call = newer;
    }
}

// Texts that may hold a token or body are overwritten before they are freed.
static void WipeAndFree(char* text) {
    if (!text) return;
    Wipe(text, strlen(text));
    free(text);
}

// Unlinks the call from the list and clears the client's login and play-time pointers to it, so
// neither is left dangling. A request still attached is disposed and taken off the in-flight
// count.
void FreeCall(OnlineClient* client, OnlineCall* call) {
    if (call->older) call->older->newer = call->newer;
    else client->first_call = call->newer;
    if (call->newer) call->newer->older = call->older;
    else client->last_call = call->older;
    if (client->login_call == call) client->login_call = nullptr;
    if (client->playtime_call == call) client->playtime_call = nullptr;
    if (call->request) {
        WebRequest_Dispose(call->request);
        client->in_flight--;
    }
    WipeAndFree(call->body);
    WipeAndFree(call->own_token);
    free(call->query);
    Json_Free(call->reply);
    free(call->save_data);
    free(call);
}

// ---- counting ----

void CountRequest(OnlineClient* client, const char* path) {
    client->requests_total++;
    client->requests_this_minute++;
    char cut[ONLINE_PATH_SIZE];
    Online_CopyCut(cut, sizeof cut, path);
    for (int i = 0; i < client->path_counter_count; i++) {
        OnlinePathCounter* counter = &client->path_counters[i];
        if (strcmp(counter->path, cut) == 0) {
            counter->total++;
            counter->this_minute++;
            return;
        }
    }
    if (client->path_counter_count >= ONLINE_PATH_COUNTERS) return;
    OnlinePathCounter* counter = &client->path_counters[client->path_counter_count++];
    memcpy(counter->path, cut, sizeof cut);
    counter->total = 1;
    counter->this_minute = 1;
}

// Runs at most once every 60 s. A minute with no requests logs nothing but still starts the next
// minute. In quiet mode the counters are reset without logging.
void Summary(OnlineClient* client, double now) {
    if (now < client->next_summary) return;
    client->next_summary = now + 60;
    if (client->requests_this_minute == 0) return;
    if (!client->quiet) {
        char line[640];
        size_t used = 0;
        auto append = [&](const char* format, auto... values) {
            if (used >= sizeof line - 1) return;
            int n = snprintf(line + used, sizeof line - used, format, values...);
            // When a piece does not fit, used stops at the last byte before the terminator, after
            // which every append does nothing.
            if (n > 0) used += (size_t)n < sizeof line - used ? (size_t)n : sizeof line - 1 - used;
        };
        append("Kestrune: son dakikada %lld istek (", (long long)client->requests_this_minute);
        const char* separator = "";
        for (int i = 0; i < client->path_counter_count; i++) {
            const OnlinePathCounter* counter = &client->path_counters[i];
            if (!counter->this_minute) continue;
            append("%s%s %lld", separator, counter->path, (long long)counter->this_minute);
            separator = ", ";
        }
        append("%s", ")");
        double backoff = Online_DecayedBackoff(client, now);
        // The back-off is shown only while it has not decayed below 2 s.
        if (client->backoff > 0 && backoff >= 2) append("; yavaşlatma %.0f sn", backoff);
        // A cut line may end inside a character: drop that character.
        size_t start = used;
        while (start > 0 && ((unsigned char)line[start - 1] & 0xC0) == 0x80) start--;
        // A lead byte whose character lost bytes to the cut is removed. For example, a line cut
        // right after the first byte of a two-byte letter has one byte where two are wanted, so
        // the line ends before it.
        if (start > 0 && ((unsigned char)line[start - 1] & 0x80)) {
            unsigned char lead = (unsigned char)line[start - 1];
            size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (used - (start - 1) < want) line[start - 1] = 0;
        }
        KST_Log(KST_LOG_INFO, "%s", line);
    }
    // The per-minute counters restart whether or not a line was logged.
    client->requests_this_minute = 0;
    for (int i = 0; i < client->path_counter_count; i++) client->path_counters[i].this_minute = 0;
}
