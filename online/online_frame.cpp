// The online frame step (replies, login, play-time reports, sending,
// delivery) and shutdown with its short flush of the game's writes.

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "online/http/http_backend.h"
#include "online/online_internal.h"
#include "online/wipe.h"

// All three are milliseconds, compared against differences of HttpNowMs.
enum { FLUSH_WRITES_MS = 2000, FINAL_REPORT_MS = 1000, WAIT_STEP_MS = 10 };

// Only values below 1000 fit, because the whole pause goes in the nanosecond field. The callers
// pass WAIT_STEP_MS.
static void SleepMs(int ms) {
    struct timespec pause = {0, (long)ms * 1000000L};
    nanosleep(&pause, nullptr);
}

void PlaytimeHook(OnlineClient* client, OnlineCall* call) {
    // Clearing this lets Online_Update start the next report. The reply's "next" is used only
    // between 10 and 600 seconds, and any failure waits 60.
    client->playtime_call = nullptr;
    double delay = 60;
    if (call->result == ONLINE_DONE) {
        double next = Json_Number(Json_Get(Json_Root(call->reply), "next"), 60);
        if (next >= 10 && next <= 600) delay = next;
    }
    client->next_playtime_report = Online_Now(client) + delay;
}

static void StartPlaytimeReport(OnlineClient* client) {
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    OnlineCall* call = MakePost(client, "oyun/oynuyor", &writer, 1, nullptr);
    if (!call) return;
    // Marked released, so Deliver frees the call once its hook and delivery have run.
    call->released = 1;
    client->playtime_call = call;
    call->hook = PlaytimeHook;
}

// Runs in three passes. First it runs the client's own hooks, each cleared before the call so it
// runs once. Then it calls the game's completion functions once per finished call. Last it frees
// released calls that are both finished and delivered.
static void Deliver(OnlineClient* client) {
    App* app = client->app;
    for (OnlineCall* call = client->first_call; call; call = call->newer) {
        if (call->finished && call->hook) {
            OnlineCallHook hook = call->hook;
            call->hook = nullptr;
            hook(client, call);
        }
    }
    // Set only while the completion functions run.
    client->delivering = 1;
    for (OnlineCall* call = client->first_call; call; call = call->newer) {
        if (!call->finished || call->delivered) continue;
        call->delivered = 1;
        if (call->completed) call->completed(app, call, call->completed_user);
    }
    client->delivering = 0;
    for (OnlineCall* call = client->first_call; call;) {
        // Read before FreeCall unlinks the call.
        OnlineCall* newer = call->newer;
        if (call->released && call->finished && call->delivered) FreeCall(client, call);
        call = newer;
    }
}

int Online_Focus(OnlineClient* client) {
    // A negative override means none is set.
    if (client->focus_override >= 0) return client->focus_override;
    return Application_IsFocused(client->app) ? 1 : 0;
}

void Online_Update(App* app) {
    if (!app || !app->online) return;
    OnlineClient* client = app->online;
    // Replies are taken even before initialisation, so calls that have ended still get delivered
    // at the end of the step.
    Online_TakeReplies(client);
    if (client->initialised) {
        double now = Online_Now(client);
        int focus = Online_Focus(client);
        // Only the change from unfocused to focused pulls the watch polls forward.
        if (focus == 1 && client->focused == 0) Online_WatchFocusRegained(client, now);
        client->focused = focus;
        Online_LoginStep(client, now);
        Online_WatchPolls(client, now);
        if (client->playtime_reports && client->login_state == ONLINE_LOGIN_LOGGED_IN && !client->playtime_call &&
            now >= client->next_playtime_report)
            StartPlaytimeReport(client);
        // Sends after the login, the watches and the play-time report have queued their calls for
        // this frame.
        Dispatch(client);
        Summary(client, now);
    }
    // Runs even when not initialised, so calls finished at creation still reach their completion
    // functions.
    Deliver(client);
}

// Gives the game's unsent writes up to 2 s to reach the platform; their
// completion functions are not called any more.
static void FlushWrites(OnlineClient* client) {
    App* app = client->app;
    int writes = 0;
    // Every call loses its completion function. The client's own hooked calls and all GETs are
    // cancelled, and each unfinished game POST is made due at once.
    for (OnlineCall* call = client->first_call; call; call = call->newer) {
        call->completed = nullptr;
        call->completed_user = nullptr;
        if (call->finished) continue;
        if (!call->is_post || call->hook) {
            Online_CancelCall(client, call);
        } else {
            call->next_try = 0;
            writes++;
        }
    }
    if (!writes) return;
    HttpDetachCallbacks(app);
    // Clears the back-off wait so the flush can send at once. A reply that sets it again ends the
    // loop.
    client->hold_off_until = 0;
    uint64_t start = HttpNowMs();
    while (HttpNowMs() - start < FLUSH_WRITES_MS) {
        Dispatch(client);
        WebRequest_Update(app);
        Online_TakeReplies(client);
        double now = Online_Now(client);
        if (now < client->hold_off_until) break;
        int waiting = 0;
        for (OnlineCall* call = client->first_call; call; call = call->newer)
            if (!call->finished && (call->request || call->next_try <= now)) waiting = 1;
        if (!waiting) break;
        SleepMs(WAIT_STEP_MS);
    }
}

static void SendFinalReport(OnlineClient* client) {
    App* app = client->app;
    // The game's requests are aborted first, and the report is sent on its own, outside the call
    // queue.
    WebRequest_AbortAll(app);
    OnlineQuery address{};
    QueryAppend(&address, client->api_base);
    QueryAppend(&address, "oyun/oynuyor?game=");
    TextEscaped(&address, client->game);
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyBool(&writer, "end", 1);
    JsonWriter_EndObject(&writer);
    const char* body = JsonWriter_Text(&writer);
    if (!address.failed && body) {
        WebRequest* request = WebRequest_Post(app, address.text, body, "application/json");
        if (request) {
            // The short timeout and the one-second wait below keep shutdown brief. No redirects
            // are followed.
            WebRequest_SetTimeout(request, 2);
            WebRequest_SetRequestHeader(request, "Accept", "application/json");
            WebRequest_SetRequestHeader(request, "X-KST-Token", client->token);
            WebRequest_SetRedirectLimit(request, 0);
            if (WebRequest_Send(request)) {
                CountRequest(client, "oyun/oynuyor");
                uint64_t start = HttpNowMs();
                while (!WebRequest_IsDone(request) && HttpNowMs() - start < FINAL_REPORT_MS) {
                    SleepMs(WAIT_STEP_MS);
                    WebRequest_Update(app);
                }
            }
            WebRequest_Dispose(request);
        }
    }
    QueryFree(&address);
    JsonWriter_Free(&writer);
}

void Online_Shutdown(App* app) {
    if (!app || !app->online) return;
    OnlineClient* client = app->online;
    // Writes are flushed before StopAll stops the calls. The final report goes out afterwards,
    // with the token that Online_ClearLogin then clears.
    if (client->initialised) FlushWrites(client);
    StopAll(client);
    if (client->initialised && client->playtime_reports && client->login_state == ONLINE_LOGIN_LOGGED_IN &&
        client->token[0])
        SendFinalReport(client);
    Online_ClearLogin(client);
    Online_FreeWatches(client);
    while (client->first_call) FreeCall(client, client->first_call);
    g_wipe(client, sizeof *client);
    free(client);
    app->online = nullptr;
}
