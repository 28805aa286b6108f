// A watch reading polls of any body: byte 0 picks the watch's kind and the
// poll's result, then up to three replies separated by zero bytes are read in
// turn, so later replies replace readings whose events live on. The watch
// must stay consistent: events readable, "since" the largest id, a schedule.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/json/json.h"
#include "online/online_internal.h"
#include "online/online_requests.h"

// One App serves every run. Because FuzzClient sets up its client only once, state left by earlier
// inputs carries over into later ones.
static App g_app{};

static OnlineClient* FuzzClient() {
    OnlineClient* client = Online_Client(&g_app);
    if (!client->initialised) {
        client->initialised = 1;
        strcpy(client->game, "quendra");
        strcpy(client->api_base, "http://127.0.0.1:9/api/");
        client->test_clock = 100;
        client->focus_override = 1;
        client->server_clock_known = 1;
        client->server_clock = 784111777;
    }
    return client;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    OnlineClient* client = FuzzClient();
    // ONLINE_DONE takes three of the eight slots, so most polls report success. Byte 0 is split
    // up: the low bits give the kind (% 3), bits 2–4 give the result, bit 5 gives WatchMatches'
    // argument, and bit 7 clears events.
    static const uint32_t results[] = {ONLINE_DONE, ONLINE_DONE, ONLINE_DONE, ONLINE_UNREACHABLE, ONLINE_ERROR,
                                       ONLINE_LOGIN_REQUIRED, ONLINE_CANCELLED, ONLINE_BUSY};
    int kind = data[0] % 3;
    uint32_t result = results[(data[0] >> 2) % 8];
    OnlineWatch* watch = kind == 0 ? Online_WatchMatch(&g_app, 5) : kind == 1 ? Online_WatchMatches(&g_app, data[0] >> 5 & 1)
                                                                              : Online_WatchLobby(&g_app);
    std::string rest((const char*)data + 1, size - 1);
    // There are at most three polls. Each body runs to the next zero byte; a body with no zero
    // after it takes the rest of the input and ends the loop.
    for (int poll = 0; poll < 3 && !rest.empty(); poll++) {
        size_t split = rest.find('\0');
        std::string body = rest.substr(0, split);
        rest = split == std::string::npos ? std::string() : rest.substr(split + 1);
        OnlineCall* call = MakeGet(client, "oyun/mac", nullptr, 1);
        call->released = 1;
        call->hook_data = watch;
        call->hook = WatchHook;
        // The poll is wired to the watch before it finishes. The check after FinishCall requires
        // that finishing unlinks it, whatever the result.
        watch->pending_poll = call;
        call->reply = Json_Parse(body.data(), (int64_t)body.size(), nullptr, 0);
        // The hash comes from the body length alone, so bodies of equal length share a hash.
        call->reply_hash = (uint32_t)body.size() * 2654435761u;
        // A body that does not parse is finished as ONLINE_ERROR, whatever result byte 0 picked.
        FinishCall(call, call->reply ? result : ONLINE_ERROR, 200, nullptr);
        if (watch->pending_poll) abort();
        FreeCall(client, call);

        int64_t largest = 0;
        for (int i = 0; i < OnlineWatch_EventCount(watch); i++) {
            const JsonValue* event = OnlineWatch_Event(watch, i);
            if (!event) abort();
            // An event without an "id" reads as 0, so it never raises largest.
            int64_t id = Json_Int(Json_Get(event, "id"), 0);
            if (id > largest) largest = id;
        }
        if (kind == 0 && watch->since < largest) abort();
        double next = OnlineWatch_NextPollIn(watch);
        double left = OnlineWatch_SecondsLeft(watch);
        // NaN traps, and so does any value below −1; −1 itself is allowed.
        if (std::isnan(next) || std::isnan(left) || next < -1 || left < -1) abort();
        if (strlen(OnlineWatch_Error(watch)) > 191) abort();
        OnlineWatch_Changed(watch);
        if (data[0] & 0x80) OnlineWatch_ClearEvents(watch);
    }
    // After Stop, the client must hold no watch and no call from this run.
    OnlineWatch_Stop(watch);
    if (client->first_watch || client->first_call) abort();
    return 0;
}
