// Match rooms and turn-based matches: the room options, each request's
// arguments, and the match id that lets a finished request nudge the watches
// of its match.

#include <cstring>

#include "core/json/json_writer.h"
#include "online/online_internal.h"
#include "online/online_requests.h"

// A POST on a match: "game" and "id" first.
static OnlineClient* BeginMatchBody(App* app, JsonWriter* writer, int64_t match_id) {
    // Returns null before anything is written when there is no client, so each caller must check
    // the result and send nothing.
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    Online_BeginBody(client, writer);
    // The id follows whatever Online_BeginBody opened the body with, so any key a caller adds
    // comes after it.
    JsonWriter_KeyInt(writer, "id", match_id);
    return client;
}

// Every match POST passes 1 to MakePost as its login flag. The match_id given here, not the id in
// the body, is what Online_Registered records on the call, and 0 records none. The argument names
// the caller's JSON parameters and goes to MakePost unchanged.
static OnlineCall* Send(OnlineClient* client, const char* path, JsonWriter* writer, int64_t match_id,
                        const char* argument = nullptr) {
    return Online_Registered(client, MakePost(client, path, writer, 1, argument), match_id);
}

// records_id picks the recorded id: nonzero records match_id, zero records 0. For example
// Online_JoinMatch(app, 42) writes "id": 42 and also tags the call with 42.
static OnlineCall* MatchPost(App* app, const char* path, int64_t match_id, int records_id) {
    JsonWriter writer;
    OnlineClient* client = BeginMatchBody(app, &writer, match_id);
    return client ? Send(client, path, &writer, records_id ? match_id : 0) : nullptr;
}

OnlineCall* Online_CreateMatch(App* app, const OnlineMatchOptions* options) {
    // A null options pointer reads this zero-initialised struct, so it acts like all fields zero:
    // two players, not public, no mode.
    OnlineMatchOptions defaults{};
    const OnlineMatchOptions* o = options ? options : &defaults;
    int max_players = o->max_players > 0 ? o->max_players : 2;
    // min_players falls back to the room size only after max_players is settled: max 4 and min 0
    // give 4 and 4, while max 0 and min 0 give 2 and 2.
    int min_players = o->min_players > 0 ? o->min_players : max_players;
    // The defaults are worked out before the client lookup; without a client nothing is sent and
    // null is returned.
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyInt(&writer, "maxPlayers", max_players);
    JsonWriter_KeyInt(&writer, "minPlayers", min_players);
    JsonWriter_KeyBool(&writer, "public", o->is_public);
    if (o->mode) JsonWriter_KeyString(&writer, "mode", o->mode);
    if (o->engine) {
        // The engine keeps the state and the turn times of its matches.
        JsonWriter_KeyString(&writer, "engine", o->engine);
    } else {
        // In a classic match, state must parse as JSON or Online_KeyJson marks the writer failed,
        // and a turn_hours of 0 or less is left out.
        if (o->state) Online_KeyJson(&writer, "state", o->state);
        if (o->turn_hours > 0) JsonWriter_KeyInt(&writer, "turnHours", o->turn_hours);
    }
    // No match id exists yet, so 0 is recorded on the call.
    return Send(client, "oyun/mac/ac", &writer, 0, "state_json");
}

OnlineCall* Online_JoinMatchByCode(App* app, const char* code) {
    // A null or empty code is refused before the client lookup; without a client Online_Refused
    // itself returns null.
    if (!code || !code[0]) return Online_Refused(app, "oyun/mac/katil", "Maçın kodu boş");
    OnlineClient* client = Online_Client(app);
    if (!client) return nullptr;
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyString(&writer, "code", code);
    // Joining by code records no match id, unlike Online_JoinMatch, since only the code is known
    // here.
    return Send(client, "oyun/mac/katil", &writer, 0);
}

OnlineCall* Online_JoinMatch(App* app, int64_t match_id) { return MatchPost(app, "oyun/mac/katil", match_id, 1); }

OnlineCall* Online_InviteToMatch(App* app, int64_t match_id, int64_t user_id) {
    JsonWriter writer;
    OnlineClient* client = BeginMatchBody(app, &writer, match_id);
    if (!client) return nullptr;
    JsonWriter_KeyInt(&writer, "user", user_id);
    // Records 0, so the finished invite is not tied to the match id even though the body carries
    // it.
    return Send(client, "oyun/mac/davet", &writer, 0);
}

// These three list GETs need a login and send no query.
OnlineCall* Online_GetFriends(App* app) { return Online_RequestGet(app, "oyun/arkadaslar", nullptr, 1); }
OnlineCall* Online_GetMatches(App* app) { return Online_RequestGet(app, "oyun/maclar", nullptr, 1); }
OnlineCall* Online_GetLobby(App* app) { return Online_RequestGet(app, "oyun/lobi", nullptr, 1); }

OnlineCall* Online_StartMatch(App* app, int64_t match_id, const char* state_json) {
    JsonWriter writer;
    OnlineClient* client = BeginMatchBody(app, &writer, match_id);
    if (!client) return nullptr;
    // state_json is optional; text that fails to parse marks the writer failed instead of writing
    // the key.
    if (state_json) Online_KeyJson(&writer, "state", state_json);
    return Send(client, "oyun/mac/baslat", &writer, match_id, "state_json");
}

OnlineCall* Online_GetMatch(App* app, int64_t match_id, int64_t known_version, int64_t since) {
    // id is always added, but ver and since only when above 0. For example (7, 0, 1200) sends id
    // and since but no ver.
    OnlineQuery query{};
    QueryInt(&query, "id", match_id);
    if (known_version > 0) QueryInt(&query, "ver", known_version);
    if (since > 0) QueryInt(&query, "since", since);
    // Online_RequestGet frees the query itself when there is no client.
    return Online_RequestGet(app, "oyun/mac", &query, 1);
}

OnlineCall* Online_LeaveMatch(App* app, int64_t match_id) { return MatchPost(app, "oyun/mac/ayril", match_id, 1); }
OnlineCall* Online_Rematch(App* app, int64_t match_id) { return MatchPost(app, "oyun/mac/rovans", match_id, 1); }

OnlineCall* Online_SendMove(App* app, int64_t match_id, int turn_number, const char* move_json, const char* state_json,
                            int next_seat, const char* end_json) {
    // Only a null move is refused; state and end may be left out.
    if (!move_json) return Online_Refused(app, "oyun/mac/hamle", "Hamle boş");
    JsonWriter writer;
    OnlineClient* client = BeginMatchBody(app, &writer, match_id);
    if (!client) return nullptr;
    // turnNo is always sent, while next is written only for a seat of 0 or more, so any negative
    // seat leaves it out.
    JsonWriter_KeyInt(&writer, "turnNo", turn_number);
    Online_KeyJson(&writer, "move", move_json);
    if (state_json) Online_KeyJson(&writer, "state", state_json);
    if (next_seat >= 0) JsonWriter_KeyInt(&writer, "next", next_seat);
    if (end_json) Online_KeyJson(&writer, "end", end_json);
    return Send(client, "oyun/mac/hamle", &writer, match_id, "move_json, state_json ya da end_json");
}

OnlineCall* Online_SetSeat(App* app, int64_t match_id, const char* data_json, int team, int ready) {
    // Teams 0 to 7 pass, as do -1 and -2; 8 or -3 is refused before the client lookup.
    if (!((team >= 0 && team <= 7) || team == -1 || team == -2))
        return Online_Refused(app, "oyun/mac/koltuk", "Takım 0-7 olmalı");
    JsonWriter writer;
    OnlineClient* client = BeginMatchBody(app, &writer, match_id);
    if (!client) return nullptr;
    if (data_json) Online_KeyJson(&writer, "data", data_json);
    // -1 writes "team": null, 0 to 7 writes the number, and -2 writes no team key at all.
    if (team == -1) JsonWriter_KeyNull(&writer, "team");
    else if (team >= 0) JsonWriter_KeyInt(&writer, "team", team);
    // Any ready other than -1 becomes a bool, so 0 is false and 2 is true. Example: team 3 and
    // ready 2 add "team": 3 and "ready": true.
    if (ready != -1) JsonWriter_KeyBool(&writer, "ready", ready != 0);
    return Send(client, "oyun/mac/koltuk", &writer, match_id, "data_json");
}

OnlineCall* Online_SendCommand(App* app, int64_t match_id, const char* command_json, int turn_number) {
    if (!command_json) return Online_Refused(app, "oyun/mac/komut", "Komut boş");
    JsonWriter writer;
    OnlineClient* client = BeginMatchBody(app, &writer, match_id);
    if (!client) return nullptr;
    Online_KeyJson(&writer, "command", command_json);
    // A negative turn number leaves turnNo out, but 0 is still sent.
    if (turn_number >= 0) JsonWriter_KeyInt(&writer, "turnNo", turn_number);
    return Send(client, "oyun/mac/komut", &writer, match_id, "command_json");
}

// A logged-in GET whose only query key is the match id.
OnlineCall* Online_GetReplay(App* app, int64_t match_id) {
    OnlineQuery query{};
    QueryInt(&query, "id", match_id);
    return Online_RequestGet(app, "oyun/mac/tekrar", &query, 1);
}

// Unlike the other GETs in this file, this one passes 0 as its login flag, so Online_Registered
// skips the token check.
OnlineCall* Online_GetServerInfo(App* app) { return Online_RequestGet(app, "oyun/sunucu", nullptr, 0); }
