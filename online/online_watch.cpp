// Watches: one match, the player's match list or the lobby, polled by the
// frame step on a schedule that follows the last reading, the focus, failures
// and the client's back-off. A match watch asks only for what changed and
// collects the new moves as events.

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/json/json.h"
#include "online/online_internal.h"
#include "online/online_requests.h"

// Keeps a doubly linked list of watches on the client and polls each one from the frame step.
// Online_WatchPolls builds a GET for every watch that is due and attaches WatchHook. The hook
// records the result, keeps any new reply as a reference-counted shared document, and calls
// Schedule to set next_poll from the result, the watch kind, the reading, focus and back-off.
// Match polls send ver and since, so the server can answer "same" or send only newer moves. Those
// moves are stored as events that share the reply until the caller clears them. Callers read state
// through the accessors and consume the changed flag.
enum { FIRST_EVENT_CAPACITY = 16 };
// In Schedule, a match watch polled every 3 s or faster whose reading has not changed for this
// many seconds slows to 10 s.
static const double kUnchangedSlowdownSeconds = 60;

static double Max(double a, double b) { return a > b ? a : b; }

// Estimates server time as the last server clock reading plus the local time elapsed since it was
// taken. Without one, it falls back to the local wall clock in seconds since the epoch.
double Online_ServerNow(const OnlineClient* client) {
    if (client->server_clock_known) return client->server_clock + (Online_Now(client) - client->server_clock_taken_at);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

// B: the decayed back-off, 0 when none or below 2 s.
static double Backoff(const OnlineClient* client, double now) {
    if (client->backoff <= 0) return 0;
    double backoff = Online_DecayedBackoff(client, now);
    // Example: a decayed back-off of 1.5 s counts as none, so schedules keep their own interval,
    // while 2.5 s is returned unchanged.
    return backoff < 2 ? 0 : backoff;
}

// ---- shared replies ----

static void ReleaseReply(OnlineSharedReply* reply) {
    // Null is ignored. The document and record are freed only when the last reference goes, so the
    // watch's held reply and every event sharing it must each release once.
    if (!reply || --reply->references > 0) return;
    Json_Free(reply->document);
    free(reply);
}

// Each event holds a reference on its reply, so every one is released. The array itself is kept
// for reuse and freed only in FreeWatch.
static void ClearEvents(OnlineWatch* watch) {
    for (int i = 0; i < watch->event_count; i++) ReleaseReply(watch->events[i].reply);
    watch->event_count = 0;
}

// Grows the array 16, 32, 64 and so on. On allocation failure it returns 0 and takes no reference,
// so the caller must treat the move as not stored.
static int AddEvent(OnlineWatch* watch, OnlineSharedReply* reply, const JsonValue* value) {
    if (watch->event_count == watch->event_capacity) {
        int capacity = watch->event_capacity ? watch->event_capacity * 2 : FIRST_EVENT_CAPACITY;
        void* grown = realloc(watch->events, sizeof(OnlineWatchEvent) * (size_t)capacity);
        if (!grown) return 0;
        watch->events = (OnlineWatchEvent*)grown;
        watch->event_capacity = capacity;
    }
    // The event keeps this reply alive after the watch has moved on to a newer one, so the event's
    // value stays valid until the events are cleared.
    reply->references++;
    watch->events[watch->event_count++] = {reply, value};
    return 1;
}

// ---- creating and stopping ----

static OnlineWatch* NewWatch(App* app, int32_t kind, int64_t match_id, int in_menu) {
    // Returns null when the app has no client; the caller must check.
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    OnlineWatch* watch = (OnlineWatch*)calloc(1, sizeof(OnlineWatch));
    if (!watch) return nullptr;
    watch->owner = client;
    watch->kind = kind;
    watch->match_id = match_id;
    watch->in_menu = in_menu ? 1 : 0;
    // -1 means nothing is scheduled. poll_now below makes the first poll go out on the next frame
    // step instead.
    watch->next_poll = -1;
    // The unchanged-slowdown timer starts at creation.
    watch->last_change = Online_Now(client);
    // Without initialisation the watch stays inactive, with an invalid result and message. It is
    // still linked, so Stop and FreeWatches free it like any other.
    if (client->initialised) {
        watch->active = 1;
        watch->poll_now = 1;
    } else {
        watch->result = ONLINE_INVALID;
        Online_CopyCut(watch->error, sizeof watch->error, "Online_Init çağrılmadı");
    }
    // New watches are appended at the tail of the client's list.
    watch->previous = client->last_watch;
    if (client->last_watch) client->last_watch->next = watch;
    else client->first_watch = watch;
    client->last_watch = watch;
    return watch;
}

// Match list and lobby watches use match id 0, and only the match list schedule reads in_menu.
OnlineWatch* Online_WatchMatch(App* app, int64_t match_id) { return NewWatch(app, ONLINE_WATCH_MATCH, match_id, 0); }
OnlineWatch* Online_WatchMatches(App* app, int in_menu) { return NewWatch(app, ONLINE_WATCH_MATCH_LIST, 0, in_menu); }
OnlineWatch* Online_WatchLobby(App* app) { return NewWatch(app, ONLINE_WATCH_LOBBY, 0, 0); }

// Drops the pending poll without running the hook; the released call is freed by the frame step.
static void CancelPoll(OnlineClient* client, OnlineWatch* watch) {
    OnlineCall* poll = watch->pending_poll;
    watch->pending_poll = nullptr;
    if (!poll) return;
    // The hook and its data are cleared before the cancel, so nothing left in the call points at
    // this watch.
    poll->hook = nullptr;
    poll->hook_data = nullptr;
    Online_CancelCall(client, poll);
}

static void FreeWatch(OnlineClient* client, OnlineWatch* watch) {
    // The poll is cancelled and the event and held-reply references released before unlinking, so
    // no call or shared reply is left referring to the freed watch.
    CancelPoll(client, watch);
    ClearEvents(watch);
    free(watch->events);
    ReleaseReply(watch->reply);
    // Unlinks from the doubly linked list, updating the client's first or last pointer when the
    // watch is at an end.
    if (watch->previous) watch->previous->next = watch->next;
    else client->first_watch = watch->next;
    if (watch->next) watch->next->previous = watch->previous;
    else client->last_watch = watch->previous;
    free(watch);
}

void OnlineWatch_Stop(OnlineWatch* watch) {
    // Null is accepted. The watch pointer is invalid afterwards.
    if (watch) FreeWatch(watch->owner, watch);
}

void Online_StopWatches(OnlineClient* client) {
    // Leaves every watch linked but inactive, with a cancelled result and message. Its reading and
    // events are kept, so holders can still read them and must still stop the watch.
    for (OnlineWatch* watch = client->first_watch; watch; watch = watch->next) {
        // StopAll has already cancelled the calls; only the link is left.
        if (watch->pending_poll) watch->pending_poll->hook_data = nullptr;
        watch->pending_poll = nullptr;
        watch->active = 0;
        watch->poll_now = 0;
        watch->next_poll = -1;
        watch->result = ONLINE_CANCELLED;
        Online_CopyCut(watch->error, sizeof watch->error, "İptal edildi");
    }
}

void Online_FreeWatches(OnlineClient* client) {
    while (client->first_watch) FreeWatch(client, client->first_watch);
}

// ---- polling ----

static int WaitingOthers(const JsonValue* reading, int64_t my_seat) {
    // Gives 1 when the waiting array lists any seat other than my_seat. A missing array, or one
    // holding only my seat, gives 0, and non-integer seats read as -1.
    const JsonValue* waiting = Json_Get(reading, "waiting");
    for (const JsonValue* seat = Json_First(waiting); seat; seat = Json_Next(seat))
        if (Json_Int(seat, -1) != my_seat) return 1;
    return 0;
}

// When the reading's turn deadline is readable: 1 and the seconds left by server now.
static int DeadlineLeft(const OnlineClient* client, const JsonValue* reading, double* left) {
    // Fails when turnDeadline is missing, not a string or unparsable. A deadline already past
    // yields 0, never a negative value.
    const char* text = Json_String(Json_Get(reading, "turnDeadline"), nullptr);
    double deadline;
    if (!text || !ParseIso(text, &deadline)) return 0;
    double seconds = deadline - Online_ServerNow(client);
    *left = seconds > 0 ? seconds : 0;
    return 1;
}

// The base interval for a match reading; 0 means wait for the deadline.
static double MatchInterval(const OnlineWatch* watch) {
    const JsonValue* reading = watch->reading;
    const char* status = Json_String(Json_Get(reading, "status"), "");
    // Example: an open match polls every 3 s, and any status other than open or active polls every
    // 10 s.
    if (strcmp(status, "open") == 0) return 3;
    if (strcmp(status, "active") != 0) return 10;
    int my_turn = Json_Bool(Json_Get(reading, "myTurn"), 0);
    const JsonValue* engine = Json_Get(reading, "engine");
    // Without an engine, a player whose turn it is waits for the deadline; otherwise the watch
    // polls every 3 s.
    if (!engine || Json_IsNull(engine)) return my_turn ? 0 : 3;
    int64_t my_seat = Json_Int(Json_Get(reading, "mySeat"), -1);
    // With an engine, when it is not my turn or other seats are still waiting, the watch polls
    // every 2 s if there is a deadline, else every 3 s. Only my turn with nobody else waiting
    // gives 0.
    if (!my_turn || WaitingOthers(reading, my_seat)) {
        const JsonValue* deadline = Json_Get(reading, "turnDeadline");
        return deadline && !Json_IsNull(deadline) ? 2 : 3;
    }
    return 0;
}

static void Schedule(OnlineClient* client, OnlineWatch* watch, double now) {
    // Waits after consecutive unreachable results: the 1st waits 5 s, the 2nd 10, the 3rd 20, the
    // 4th 40, and the 5th onward 60.
    static const double unreachable[] = {5, 10, 20, 40, 60};
    double interval;
    switch (watch->result) {
    case ONLINE_DONE:
        // Match lists poll every 15 s, or every 60 s while in_menu is set. The lobby polls every
        // 15 s.
        if (watch->kind == ONLINE_WATCH_MATCH_LIST) interval = watch->in_menu ? 60 : 15;
        else if (watch->kind == ONLINE_WATCH_LOBBY) interval = 15;
        else interval = MatchInterval(watch);
        break;
    case ONLINE_UNREACHABLE: {
        // A count of 0 is treated as 1. Example: a count of 7 clamps to the last step, 60 s.
        int failures = watch->unreachable_count < 1 ? 1 : watch->unreachable_count;
        interval = unreachable[failures > 5 ? 4 : failures - 1];
        break;
    }
    case ONLINE_BUSY:
    case ONLINE_ERROR:
        interval = 10;
        break;
    // Any other result leaves nothing scheduled, so only a nudge or Refresh starts the next poll.
    default:
        watch->next_poll = -1;
        return;
    }
    double backoff = Backoff(client, now);
    // Example: with 40 s left the watch polls at now+41. Once the deadline has passed it polls at
    // now+max(10, back-off). With an unreadable deadline nothing is scheduled.
    if (interval == 0) {
        // The player must move: nothing changes before the deadline.
        double left;
        if (!DeadlineLeft(client, watch->reading, &left)) watch->next_poll = -1;
        else if (left > 0) watch->next_poll = now + left + 1;
        else watch->next_poll = now + Max(10, backoff);
        return;
    }
    if (watch->result == ONLINE_DONE && watch->kind == ONLINE_WATCH_MATCH && interval <= 3 &&
        now - watch->last_change >= kUnchangedSlowdownSeconds)
        interval = 10;
    // Out of focus, every interval is at least 30 s. The back-off then sets a floor on the final
    // wait; for example, an interval of 15 with a back-off of 20 gives now+20.
    if (!Online_Focus(client)) interval = Max(interval, 30);
    watch->next_poll = now + Max(interval, backoff);
}

// Moves the call's parsed reply into a new shared reply; null without memory.
static OnlineSharedReply* TakeReply(OnlineCall* call) {
    // The call's reply pointer is nulled only on success, so the shared record alone owns the
    // document. On failure the call keeps it.
    OnlineSharedReply* reply = (OnlineSharedReply*)malloc(sizeof(OnlineSharedReply));
    if (!reply) return nullptr;
    reply->document = call->reply;
    reply->references = 1;
    call->reply = nullptr;
    return reply;
}

// Releases the old held reply and points reading into the new document. Sets changed for
// OnlineWatch_Changed and restarts the unchanged-slowdown timer.
static void Hold(OnlineWatch* watch, OnlineSharedReply* reply, const JsonValue* reading, double now) {
    ReleaseReply(watch->reply);
    watch->reply = reply;
    watch->reading = reading;
    watch->changed = 1;
    watch->last_change = now;
}

static void ReadMatch(OnlineWatch* watch, OnlineCall* call, double now) {
    const JsonValue* root = Json_Root(call->reply);
    // A reply marked same means nothing changed since the ver and since sent. The reading, version
    // and since stay as they are, and changed is not set.
    if (Json_Bool(Json_Get(root, "same"), 0)) return;
    const JsonValue* match = Json_Get(root, "match");
    // The reply is taken only when match is an object. Otherwise, or without memory, the done
    // result becomes an error and the old reading is kept.
    OnlineSharedReply* reply = Json_Type(match) == JSON_OBJECT ? TakeReply(call) : nullptr;
    if (!reply) {
        watch->result = ONLINE_ERROR;
        Online_CopyCut(watch->error, sizeof watch->error, "Sitenin yanıtı okunamadı");
        return;
    }
    Hold(watch, reply, match, now);
    const JsonValue* version = Json_Get(match, "ver");
    // A missing ver leaves the version alone, and a non-integer ver falls back to the current
    // version.
    if (version) watch->version = Json_Int(version, watch->version);
    for (const JsonValue* move = Json_First(Json_Get(root, "moves")); move; move = Json_Next(move)) {
        // A move that cannot be stored is skipped without advancing since, so it can be asked for
        // again. since keeps the largest move id seen.
        if (!AddEvent(watch, reply, move)) continue;
        int64_t id = Json_Int(Json_Get(move, "id"), 0);
        if (id > watch->since) watch->since = id;
    }
}

void WatchHook(OnlineClient* client, OnlineCall* call) {
    OnlineWatch* watch = (OnlineWatch*)call->hook_data;
    // A call whose hook data was cleared no longer belongs to a watch.
    if (!watch) return;
    watch->pending_poll = nullptr;
    // A cancelled call only drops the link, keeping the previous result and schedule.
    if (call->result == ONLINE_CANCELLED) return;
    double now = Online_Now(client);
    watch->result = call->result;
    Online_CopyCut(watch->error, sizeof watch->error, call->error);
    // Consecutive unreachable results count up for Schedule's step table, and a done result resets
    // the count.
    if (call->result == ONLINE_UNREACHABLE) watch->unreachable_count++;
    if (call->result == ONLINE_DONE) {
        watch->unreachable_count = 0;
        if (watch->kind == ONLINE_WATCH_MATCH) {
            ReadMatch(watch, call, now);
        } else if (!watch->reply || call->reply_hash != watch->reply_hash) {
            OnlineSharedReply* reply = TakeReply(call);
            if (reply) {
                Hold(watch, reply, Json_Root(reply->document), now);
                watch->reply_hash = call->reply_hash;
            }
        }
    }
    // Every completion that is not cancelled reschedules, even when the reply was unchanged or
    // could not be kept.
    Schedule(client, watch, now);
}

static OnlineCall* MakePoll(OnlineClient* client, OnlineWatch* watch) {
    // List and lobby polls carry no query. A match poll sends id and, once known, ver and since.
    // Any of these may return null.
    if (watch->kind == ONLINE_WATCH_MATCH_LIST) return MakeGet(client, "oyun/maclar", nullptr, 1);
    if (watch->kind == ONLINE_WATCH_LOBBY) return MakeGet(client, "oyun/lobi", nullptr, 1);
    OnlineQuery query{};
    QueryInt(&query, "id", watch->match_id);
    if (watch->version > 0) QueryInt(&query, "ver", watch->version);
    if (watch->since > 0) QueryInt(&query, "since", watch->since);
    return MakeGet(client, "oyun/mac", &query, 1);
}

void Online_WatchPolls(OnlineClient* client, double now) {
    for (OnlineWatch* watch = client->first_watch; watch; watch = watch->next) {
        // Each active watch without a pending poll goes out when poll_now is set or next_poll has
        // passed. A next_poll of -1 never fires on its own.
        if (!watch->active || watch->pending_poll) continue;
        if (!watch->poll_now && !(watch->next_poll >= 0 && now >= watch->next_poll)) continue;
        // The schedule is cleared before the call goes out, and WatchHook sets the next one.
        watch->poll_now = 0;
        watch->next_poll = -1;
        watch->last_poll = now;
        OnlineCall* poll = MakePoll(client, watch);
        if (!poll) {
            watch->poll_now = 1;  // retried at the next frame step
            continue;
        }
        poll->released = 1;
        poll->hook_data = watch;
        watch->pending_poll = poll;
        // A poll refused at creation (no memory for its query) reads at once.
        if (poll->finished) WatchHook(client, poll);
        else poll->hook = WatchHook;
    }
}

// Pulls the next poll forward to no sooner than 2 s (or the back-off) after the last one.
static void PullForward(OnlineClient* client, OnlineWatch* watch, double now) {
    if (!watch->active || watch->pending_poll) return;
    // Example: last poll at 100, now 101, no back-off gives a due time of 102. A poll already set
    // for 101.5 is kept because it is sooner.
    double due = Max(now, watch->last_poll + Max(2, Backoff(client, now)));
    if (watch->next_poll < 0 || watch->next_poll > due) watch->next_poll = due;
}

void Online_WatchFocusRegained(OnlineClient* client, double now) {
    // Lets watches slowed to 30 s while out of focus poll again soon.
    for (OnlineWatch* watch = client->first_watch; watch; watch = watch->next) PullForward(client, watch, now);
}

void Online_NudgeMatchWatches(OnlineClient* client, int64_t match_id) {
    // If a poll is pending, poll_now stays set and another poll follows once the pending one
    // completes.
    for (OnlineWatch* watch = client->first_watch; watch; watch = watch->next)
        if (watch->active && watch->kind == ONLINE_WATCH_MATCH && watch->match_id == match_id) watch->poll_now = 1;
}

void Online_NudgeLoginWatches(OnlineClient* client) {
    // These watches were left with nothing scheduled by Schedule, so they need poll_now to
    // restart.
    for (OnlineWatch* watch = client->first_watch; watch; watch = watch->next)
        if (watch->active && watch->result == ONLINE_LOGIN_REQUIRED) watch->poll_now = 1;
}

// ---- accessors ----

int OnlineWatch_Changed(OnlineWatch* watch) {
    // Reads and clears the flag, so it returns 1 once per new reading.
    if (!watch || !watch->changed) return 0;
    watch->changed = 0;
    return 1;
}

// The reading points into the held reply and stays valid until the next change replaces it or the
// watch is freed.
const JsonValue* OnlineWatch_Json(const OnlineWatch* watch) { return watch ? watch->reading : nullptr; }
int64_t OnlineWatch_Version(const OnlineWatch* watch) { return watch ? watch->version : 0; }
int OnlineWatch_EventCount(const OnlineWatch* watch) { return watch ? watch->event_count : 0; }

// A null watch or an out-of-range index gives null. Event values stay valid until the events are
// cleared, even after the reading changes.
const JsonValue* OnlineWatch_Event(const OnlineWatch* watch, int index) {
    if (!watch || index < 0 || index >= watch->event_count) return nullptr;
    return watch->events[index].value;
}

void OnlineWatch_ClearEvents(OnlineWatch* watch) {
    if (watch) ClearEvents(watch);
}

void OnlineWatch_Refresh(OnlineWatch* watch) {
    // Asks for a poll no sooner than 2 s (or the back-off) after the last one. An inactive watch
    // or one with a pending poll ignores it.
    if (watch) PullForward(watch->owner, watch, Online_Now(watch->owner));
}

void OnlineWatch_SetInMenu(OnlineWatch* watch, int in_menu) {
    if (!watch) return;
    int flag = in_menu ? 1 : 0;
    // Only a real change of the flag reschedules, and only for a settled done result, so the list
    // switches between 15 and 60 s at once.
    if (flag == watch->in_menu) return;
    watch->in_menu = flag;
    if (watch->active && !watch->pending_poll && watch->result == ONLINE_DONE)
        Schedule(watch->owner, watch, Online_Now(watch->owner));
}

double OnlineWatch_SecondsLeft(const OnlineWatch* watch) {
    double left;
    // Gives -1 when this is not a match watch, nothing has been read yet, or there is no readable
    // deadline.
    if (!watch || watch->kind != ONLINE_WATCH_MATCH || !watch->reading) return -1;
    return DeadlineLeft(watch->owner, watch->reading, &left) ? left : -1;
}

double OnlineWatch_NextPollIn(const OnlineWatch* watch) {
    if (!watch || !watch->active) return -1;
    // Gives 0 while a poll is in flight or requested, -1 when nothing is scheduled, and otherwise
    // the seconds to next_poll, never negative.
    if (watch->pending_poll || watch->poll_now) return 0;
    if (watch->next_poll < 0) return -1;
    return Max(0, watch->next_poll - Online_Now(watch->owner));
}

uint32_t OnlineWatch_Result(const OnlineWatch* watch) { return watch ? watch->result : ONLINE_INVALID; }
const char* OnlineWatch_Error(const OnlineWatch* watch) { return watch ? watch->error : ""; }

// ---- client figures ----

int64_t Online_RequestCount(App* app) { return app && app->online ? app->online->requests_total : 0; }

int64_t Online_RequestCountFor(App* app, const char* path) {
    if (!app || !app->online || !path) return 0;
    const OnlineClient* client = app->online;
    // Linear search by exact path; an unknown path counts 0.
    for (int i = 0; i < client->path_counter_count; i++)
        if (strcmp(client->path_counters[i].path, path) == 0) return client->path_counters[i].total;
    return 0;
}

double Online_BackoffSeconds(App* app) {
    if (!app || !app->online) return 0;
    // Uses the same 2 s floor as scheduling, so a smaller back-off reports 0.
    return Backoff(app->online, Online_Now(app->online));
}

double Online_SecondsUntil(App* app, const char* iso_time) {
    double when;
    // Gives -1 without a client or for an unparsable time; times already past give 0.
    if (!app || !app->online || !iso_time || !ParseIso(iso_time, &when)) return -1;
    return Max(0, when - Online_ServerNow(app->online));
}
