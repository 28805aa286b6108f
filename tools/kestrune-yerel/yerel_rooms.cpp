// Match rooms and turn-based matches. Classic matches are carried by the
// clients (moves with their state, the next seat, an end record, turn
// deadlines); server-run matches go through the engine the room names. Every
// change raises the room's "ver"; a reader that names the version it holds is
// told "same", and "since" limits the moves to newer ones.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/kestrune-yerel/yerel.h"
#include "tools/kestrune-yerel/yerel_engines.h"

// CODE_LENGTH sets the length of generated room codes, and MAX_TYPED_CODE caps how much of a typed
// code Join keeps. MAX_JSON_BYTES bounds each state, move and end text, and seat data is limited
// to a sixteenth of it (4096 bytes). Turn deadlines may be up to 720 hours.
enum {
    CODE_LENGTH = 6,
    MAX_TYPED_CODE = 15,
    MAX_MODE_BYTES = 47,
    MAX_TURN_HOURS = 720,
    MAX_JSON_BYTES = 65536,
    // Rooms a user's openings keep in memory at once, and a classic match's moves.
    MAX_ROOMS_PER_USER = 16,
    MAX_ROOM_MOVE_BYTES = 4 * 1024 * 1024,
};
// Ended rooms are dropped: a finished match some time after every seat still
// in it has read the result, or after an hour; a room everyone left sooner.
static const double kKeepReadSeconds = 600, kKeepDoneSeconds = 3600, kKeepClosedSeconds = 600;

// Indexed by room.status, so this order must match the status values in WriteMatch, WriteSummary
// and Replay.
static const char* const kStatusNames[] = {"open", "active", "done", "closed"};

// ---- lookups ----

static YerelSeat* SeatOf(YerelRoom& room, int64_t user) {
    // Returns a pointer into room.seats. Any push_back or erase on that vector can invalidate it,
    // which is why TakeSeat looks the seat up again.
    for (YerelSeat& seat : room.seats)
        if (seat.user == user) return &seat;
    return nullptr;
}

static int SeatIndex(const YerelRoom& room, int seat_number) {
    // Maps a seat number to its vector index, or -1 if there is none. Numbers and indices differ
    // once a seat has left an open room.
    for (size_t i = 0; i < room.seats.size(); i++)
        if (room.seats[i].seat == seat_number) return (int)i;
    return -1;
}

// An open room shows itself to its seats, the invited and (public ones) to
// everyone; once the match has started only the seats read it.
static bool MayRead(YerelRoom& room, int64_t user) {
    // Anyone holding a seat can always read the room, including a seat that has left an active
    // match.
    if (SeatOf(room, user)) return true;
    return room.status == ROOM_OPEN && (room.is_public || room.invited.count(user));
}

// The room of the body's or query's "id" in this game, or null with the reply failed.
static YerelRoom* RoomOf(YerelRequest* request, YerelReply* reply) {
    int64_t id = 0;
    // The id is read from the body when there is one, otherwise from the query, so the same lookup
    // serves both POST and GET routes.
    int found = request->body ? Yerel_BodyInt(request, reply, "id", &id) : Yerel_QueryInt(request, reply, "id", &id);
    // A negative result means the helper has already failed the reply.
    if (found < 0) return nullptr;
    if (found == 0) {
        Yerel_Fail(reply, 400, "\"id\" gerekir");
        return nullptr;
    }
    auto room = request->server->rooms.find(id);
    // A room belonging to another game is reported exactly as a missing one.
    if (room == request->server->rooms.end() || room->second.game != request->game) {
        Yerel_Fail(reply, 404, "Maç bulunamadı");
        return nullptr;
    }
    return &room->second;
}

// The room and the caller's seat in it, or null with the reply failed.
static YerelRoom* SeatedRoom(YerelRequest* request, YerelReply* reply, YerelSeat** seat) {
    YerelRoom* room = RoomOf(request, reply);
    if (!room) return nullptr;
    *seat = SeatOf(*room, request->user->id);
    if (!*seat) {
        Yerel_Fail(reply, 403, "Bu maçta koltuğun yok");
        return nullptr;
    }
    return room;
}

// ---- engines ----

// ---- the room's part of the store ----

static size_t RoomBytes(const YerelRoom& room) {
    // Counts move texts, states, the result and seat data. Codes, modes and names are not counted.
    size_t total = room.move_bytes + room.initial_state.size() + room.state.size() + room.result.size();
    for (const YerelSeat& seat : room.seats) total += seat.data.size();
    return total;
}

static void Account(Yerel* server, YerelRoom& room) {
    size_t bytes = RoomBytes(room);
    // Replaces the room's previous share with its current size, so repeated calls never count the
    // same bytes twice. A room recorded at 100 bytes that now holds 150 adds 50 to the server
    // total.
    server->stored_bytes = server->stored_bytes - room.stored + bytes;
    room.stored = bytes;
}

// Callback handed to engines through EngineMoves, whose owner is the room. `seats` lists who may
// see the move; an empty list makes it public (see Visible). The move's own seat field is left at
// its default.
static void AddEngineMove(void* owner, const char* move_json, const int* seats, int seat_count) {
    YerelRoom* room = (YerelRoom*)owner;
    YerelMove move;
    // Move ids start at 1 and only rise, which is what lets "since" filter older moves.
    move.id = ++room->last_move_id;
    move.move = move_json;
    room->move_bytes += move.move.size();
    move.turn_number = room->turn_number;
    move.to.assign(seats, seats + seat_count);
    room->moves.push_back(move);
}

// Reads the engine's result once it reports the match over.
static void SettleEngine(YerelRoom& room) {
    // Only an active room can settle. A nonzero result from the engine means the match is over.
    if (room.status != ROOM_ACTIVE) return;
    JsonWriter writer;
    JsonWriter_Init(&writer);
    // Places are indexed by position in room.seats and start at zero.
    int places[MAX_SEATS] = {};
    if (room.engine->result(room.engine_match, &writer, places, (int)room.seats.size())) {
        room.status = ROOM_DONE;
        const char* text = JsonWriter_Text(&writer);
        // When the engine's writer produced no text, the result is stored as "{}".
        room.result = text ? text : "{}";
        for (size_t i = 0; i < room.seats.size(); i++) room.seats[i].place = places[i];
    }
    JsonWriter_Free(&writer);
}

static double RoomDeadline(const YerelRoom& room) {
    if (room.status != ROOM_ACTIVE) return -1;
    // -1 means no deadline. An engine room asks its engine, and a classic room uses its own stored
    // deadline.
    return room.engine ? room.engine->deadline(room.engine_match) : room.deadline;
}

// ---- classic turns ----

static int NextPresentSeat(const YerelRoom& room, int after) {
    // Walks the seats cyclically in vector order, which is sorted by seat number, starting after
    // `after`. With seats 0, 1, 2 where seat 2 has left, after 1 gives 0. An unknown seat number
    // starts at the first seat. If everyone has left, `after` itself is returned.
    int index = SeatIndex(room, after);
    int count = (int)room.seats.size();
    for (int step = 1; step <= count; step++) {
        const YerelSeat& seat = room.seats[(size_t)((index + step) % count)];
        if (!seat.left) return seat.seat;
    }
    return after;
}

static void SetClassicTurn(YerelRoom& room, int seat, double now) {
    room.current_seat = seat;
    // A turn_hours of 0 means turns have no deadline.
    room.deadline = room.turn_hours > 0 ? now + room.turn_hours * 3600.0 : -1;
}

// A classic match with one player left ends: that player wins.
static void EndIfAlone(YerelRoom& room) {
    int present = 0;
    for (const YerelSeat& seat : room.seats) present += seat.left ? 0 : 1;
    // Only active matches can end this way, and only once fewer than two seats remain present.
    if (room.status != ROOM_ACTIVE || present >= 2) return;
    room.status = ROOM_DONE;
    room.result = "{\"reason\":\"ayrilma\"}";
    room.deadline = -1;
    int place = 2;
    // The remaining player takes place 1, and those who left take 2, 3 and so on in seat order.
    // With A (left), B, C (left), B is 1, A is 2 and C is 3.
    for (YerelSeat& seat : room.seats) seat.place = seat.left ? place++ : 1;
}

static void DropEndedRooms(Yerel* server, double now) {
    for (auto entry = server->rooms.begin(); entry != server->rooms.end();) {
        YerelRoom& room = entry->second;
        if (room.status == ROOM_DONE || room.status == ROOM_CLOSED) {
            // The end time is stamped on the first sweep that finds the room ended, so the keep
            // periods count from that sweep.
            if (room.ended < 0) room.ended = now;
            // A done room that ended at 1000 and was read by everyone at 1100 is dropped at 1700.
            // If it is never fully read, it is dropped at 4600. A closed room goes 600 seconds
            // after it is first seen.
            bool drop = room.status == ROOM_CLOSED ? now >= room.ended + kKeepClosedSeconds
                                                   : now >= room.ended + kKeepDoneSeconds ||
                                                         (room.all_read >= 0 && now >= room.all_read + kKeepReadSeconds);
            if (drop) {
                // The engine match is freed and the room's stored bytes are removed before the
                // entry is erased.
                if (room.engine_match) room.engine->free(room.engine_match);
                server->stored_bytes -= room.stored;
                entry = server->rooms.erase(entry);
                continue;
            }
        }
        ++entry;
    }
}

// A seated reader has seen the finished match's result.
static void NoteResultRead(YerelRoom& room, int64_t user, double now) {
    // Only seats are recorded. Seats that left are skipped when checking whether everyone has read
    // the result. all_read is stamped only once, so later reads never push the drop time back.
    if (room.status != ROOM_DONE || !SeatOf(room, user)) return;
    room.result_readers.insert(user);
    for (const YerelSeat& seat : room.seats)
        if (!seat.left && !room.result_readers.count(seat.user)) return;
    if (room.all_read < 0) room.all_read = now;
}

// Each room whose deadline has passed is handled once per call, and its version rises so readers
// fetch it again. Dropping ended rooms comes last, so a match ended by a timeout gets its end time
// in this same pass.
void Yerel_RunTimeouts(Yerel* server, double now) {
    for (auto& [id, room] : server->rooms) {
        double deadline = RoomDeadline(room);
        if (deadline < 0 || now < deadline) continue;
        if (room.engine) {
            // The seats the engine waited for are marked away, as a classic late seat is.
            int late[MAX_SEATS];
            // Asks the engine which seats it was waiting for before calling time_out, which may
            // change that set.
            int late_count = room.engine->waiting(room.engine_match, late, MAX_SEATS);
            for (int i = 0; i < late_count; i++) {
                int index = SeatIndex(room, late[i]);
                if (index >= 0) room.seats[(size_t)index].away = true;
            }
            EngineMoves moves{&room, AddEngineMove};
            room.engine->time_out(room.engine_match, now, &moves);
            SettleEngine(room);
        } else {
            // The clients carry the state: the late seat is marked away and the turn passes on.
            int index = SeatIndex(room, room.current_seat);
            if (index >= 0) room.seats[(size_t)index].away = true;
            // Raising the turn number makes a late Move carrying the old turnNo fail.
            room.turn_number++;
            SetClassicTurn(room, NextPresentSeat(room, room.current_seat), now);
        }
        room.version++;
        Account(server, room);
    }
    DropEndedRooms(server, now);
}

// ---- the match object ----

static int Waiting(const YerelRoom& room, int* seats) {
    if (room.status != ROOM_ACTIVE) return 0;
    if (room.engine) return room.engine->waiting(room.engine_match, seats, MAX_SEATS);
    // A classic active match waits on exactly one seat, the current one.
    seats[0] = room.current_seat;
    return 1;
}

// A classic match's state is shown once the match has started; by then only
// its seats may read the room.
static bool ClassicStateShown(const YerelRoom& room) { return !room.engine && room.status != ROOM_OPEN; }

static void WriteMatch(JsonWriter* out, Yerel* server, YerelRoom& room, int64_t viewer) {
    // The viewer may not hold a seat, as when reading an open public room. In that case "mySeat"
    // is -1 and "myTurn" is false.
    const YerelSeat* mine = SeatOf(room, viewer);
    int waiting[MAX_SEATS];
    int waiting_count = Waiting(room, waiting);
    bool my_turn = false;
    for (int i = 0; i < waiting_count; i++) my_turn = my_turn || (mine && waiting[i] == mine->seat);
    JsonWriter_BeginObject(out);
    JsonWriter_KeyInt(out, "id", room.id);
    JsonWriter_KeyString(out, "code", room.code.c_str());
    JsonWriter_KeyString(out, "status", kStatusNames[room.status]);
    JsonWriter_KeyInt(out, "ver", room.version);
    JsonWriter_KeyInt(out, "host", room.host);
    JsonWriter_KeyInt(out, "maxPlayers", room.max_players);
    JsonWriter_KeyInt(out, "minPlayers", room.min_players);
    JsonWriter_KeyBool(out, "public", room.is_public);
    JsonWriter_KeyString(out, "mode", room.mode.c_str());
    if (room.engine) JsonWriter_KeyString(out, "engine", room.engine_name.c_str());
    else JsonWriter_KeyNull(out, "engine");
    if (room.turn_hours > 0) JsonWriter_KeyInt(out, "turnHours", room.turn_hours);
    JsonWriter_KeyInt(out, "mySeat", mine ? mine->seat : -1);
    JsonWriter_KeyBool(out, "myTurn", my_turn);
    JsonWriter_KeyInt(out, "turnNo", room.turn_number);
    JsonWriter_Key(out, "waiting");
    JsonWriter_BeginArray(out);
    for (int i = 0; i < waiting_count; i++) JsonWriter_Int(out, waiting[i]);
    JsonWriter_EndArray(out);
    double deadline = RoomDeadline(room);
    if (deadline >= 0) JsonWriter_KeyString(out, "turnDeadline", Yerel_Iso(deadline).c_str());
    else JsonWriter_KeyNull(out, "turnDeadline");
    JsonWriter_Key(out, "players");
    JsonWriter_BeginArray(out);
    for (const YerelSeat& seat : room.seats) {
        JsonWriter_BeginObject(out);
        JsonWriter_KeyInt(out, "seat", seat.seat);
        JsonWriter_KeyInt(out, "id", seat.user);
        JsonWriter_KeyString(out, "name", server->users[seat.user].name.c_str());
        JsonWriter_Key(out, "data");
        Yerel_WriteRaw(out, seat.data);
        if (seat.team >= 0) JsonWriter_KeyInt(out, "team", seat.team);
        else JsonWriter_KeyNull(out, "team");
        JsonWriter_KeyBool(out, "ready", seat.ready);
        JsonWriter_KeyBool(out, "left", seat.left);
        JsonWriter_KeyBool(out, "away", seat.away);
        JsonWriter_KeyInt(out, "place", seat.place);
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
    JsonWriter_Key(out, "result");
    Yerel_WriteRaw(out, room.result);
    // Only a seated viewer of an engine match gets a view. An unseated reader of an engine room
    // gets neither "view" nor "state".
    if (room.engine && room.engine_match && mine) {
        // A seat sees its own view only; the engine's state never leaves the server.
        JsonWriter view;
        JsonWriter_Init(&view);
        if (room.engine->view(room.engine_match, mine->seat, &view) && JsonWriter_Text(&view)) {
            JsonWriter_Key(out, "view");
            JsonWriter_Raw(out, JsonWriter_Text(&view));
        }
        JsonWriter_Free(&view);
    } else if (ClassicStateShown(room)) {
        JsonWriter_Key(out, "state");
        Yerel_WriteRaw(out, room.state);
    }
    // The rematch id appears only once Rematch has set it.
    if (room.rematch) JsonWriter_KeyInt(out, "rematch", room.rematch);
    JsonWriter_EndObject(out);
}

static bool Visible(const YerelMove& move, const YerelSeat* seat) {
    // An empty recipient list makes a move public. A reader without a seat sees only public moves.
    return move.to.empty() || (seat && std::find(move.to.begin(), move.to.end(), seat->seat) != move.to.end());
}

static void WriteMoves(JsonWriter* out, YerelRoom& room, int64_t viewer, int64_t since) {
    const YerelSeat* seat = SeatOf(room, viewer);
    JsonWriter_Key(out, "moves");
    JsonWriter_BeginArray(out);
    for (const YerelMove& move : room.moves) {
        // Moves with ids up to and including `since` are skipped, so a `since` of 0 returns every
        // visible move.
        if (move.id <= since || !Visible(move, seat)) continue;
        JsonWriter_BeginObject(out);
        JsonWriter_KeyInt(out, "id", move.id);
        JsonWriter_KeyInt(out, "seat", move.seat);
        JsonWriter_KeyInt(out, "turnNo", move.turn_number);
        JsonWriter_Key(out, "move");
        JsonWriter_Raw(out, move.move.c_str());
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
}

// Every route that changed a room answers with it: its bytes are counted here.
static void ReplyMatch(YerelRequest* request, YerelReply* reply, YerelRoom& room) {
    // Accounting before writing keeps stored_bytes in line with the room every time it is sent.
    Account(request->server, room);
    JsonWriter_Key(&reply->json, "match");
    WriteMatch(&reply->json, request->server, room, request->user->id);
}

// ---- opening and joining ----

static std::string NewCode(Yerel* server) {
    // Retries until no room that is still open, active or done uses the code. A closed room's code
    // may be reused, and Join ignores closed rooms, so a reused code is never ambiguous.
    for (;;) {
        std::string code = Yerel_RandomCode(CODE_LENGTH);
        bool taken = false;
        for (auto& [id, room] : server->rooms) taken = taken || (room.code == code && room.status != ROOM_CLOSED);
        if (!taken) return code;
    }
}

// A seated player is a friend of everyone already in the room.
static void Befriend(Yerel* server, YerelRoom& room, int64_t user) {
    // Friendship is recorded in both directions, and the user's own seat is skipped.
    for (const YerelSeat& seat : room.seats) {
        if (seat.user == user) continue;
        server->users[seat.user].friends.insert(user);
        server->users[user].friends.insert(seat.user);
    }
}

static YerelSeat* TakeSeat(Yerel* server, YerelRoom& room, int64_t user) {
    // Takes the lowest free seat number below max_players. The sort keeps seats ordered by number,
    // which NextPresentSeat, Start and Leave rely on when they use front(). The seat is looked up
    // again because the push and the sort move elements.
    for (int number = 0; number < room.max_players; number++) {
        if (SeatIndex(room, number) >= 0) continue;
        Befriend(server, room, user);
        YerelSeat seat;
        seat.seat = number;
        seat.user = user;
        room.seats.push_back(seat);
        std::sort(room.seats.begin(), room.seats.end(), [](const YerelSeat& a, const YerelSeat& b) { return a.seat < b.seat; });
        room.version++;
        return SeatOf(room, user);
    }
    return nullptr;
}

// The rooms this user opened that are still kept; 0 with the reply failed
// when one more would pass the quota.
static int RoomAllowed(YerelRequest* request, YerelReply* reply) {
    int kept = 0;
    // Counts this user's rooms in every game and status, until DropEndedRooms removes them.
    for (const auto& [id, room] : request->server->rooms) kept += room.creator == request->user->id ? 1 : 0;
    if (kept < MAX_ROOMS_PER_USER) return 1;
    Yerel_Fail(reply, 403, "Oda kotası doldu: bir oyuncu en çok 16 oda tutabilir; biten odalar sonuçları okununca "
                           "ya da bir saat sonra, boşalan odalar on dakika sonra silinir");
    return 0;
}

static YerelRoom& NewRoom(YerelRequest* request) {
    Yerel* server = request->server;
    // operator[] creates the room under a new id, and ids are never reused.
    YerelRoom& room = server->rooms[++server->last_room_id];
    room.id = server->last_room_id;
    room.game = request->game;
    room.code = NewCode(server);
    room.host = request->user->id;
    // The creator stays fixed for quota counting even when hosting passes to another seat on
    // Leave.
    room.creator = room.host;
    TakeSeat(server, room, room.host);
    return room;
}

static void Open(YerelRequest* request, YerelReply* reply) {
    int64_t max_players = 2, min_players = 0, turn_hours = 0;
    bool is_public = false;
    std::string mode, engine_name;
    Yerel_BodyInt(request, reply, "maxPlayers", &max_players);
    // minPlayers defaults to maxPlayers, so unless it is given, a room can start only when full.
    if (Yerel_BodyInt(request, reply, "minPlayers", &min_players) != 1) min_players = max_players;
    Yerel_BodyBool(request, reply, "public", &is_public);
    Yerel_BodyText(request, reply, "mode", &mode, MAX_MODE_BYTES);
    int named = Yerel_BodyText(request, reply, "engine", &engine_name, 64);
    Yerel_BodyInt(request, reply, "turnHours", &turn_hours);
    const JsonValue* state = Json_Get(request->body, "state");
    // Failures recorded by the body helpers are checked here, all at once.
    if (!reply->error.empty()) return;
    if (max_players < 2 || max_players > MAX_SEATS) return Yerel_Fail(reply, 400, "\"maxPlayers\" 2-8 olmalı");
    if (min_players < 2 || min_players > max_players) return Yerel_Fail(reply, 400, "\"minPlayers\" 2 ile \"maxPlayers\" arasında olmalı");
    const MatchEngine* engine = named == 1 ? Engine_Find(engine_name.c_str()) : nullptr;
    if (named == 1 && !engine) return Yerel_Fail(reply, 400, "Bilinmeyen motor: " + engine_name);
    // Engine rooms reject any "state" key and a nonzero "turnHours"; a turnHours of 0 counts as
    // absent.
    if (engine && (state || turn_hours)) return Yerel_Fail(reply, 400, "Sunucudaki maçta \"state\" ve \"turnHours\" olmaz");
    if (turn_hours < 0 || turn_hours > MAX_TURN_HOURS) return Yerel_Fail(reply, 400, "\"turnHours\" 0-720 olmalı");
    // A null state is treated the same as an absent one.
    std::string initial = state && !Json_IsNull(state) ? Yerel_ToText(state) : std::string();
    if (initial.size() > MAX_JSON_BYTES) return Yerel_Fail(reply, 400, "\"state\" çok büyük");
    // Both checks run before the room is created, so a refusal leaves nothing behind.
    if (!RoomAllowed(request, reply) || !Yerel_StoreRoom(request, reply, initial.size())) return;
    YerelRoom& room = NewRoom(request);
    room.max_players = (int)max_players;
    room.min_players = (int)min_players;
    room.is_public = is_public;
    room.mode = mode;
    room.engine = engine;
    room.engine_name = engine ? engine_name : "";
    room.turn_hours = (int)turn_hours;
    room.initial_state = initial;
    ReplyMatch(request, reply, room);
}

static void Join(YerelRequest* request, YerelReply* reply) {
    Yerel* server = request->server;
    YerelRoom* room = nullptr;
    std::string typed;
    // Joining by code needs no invitation, because knowing the code is enough. Joining by id needs
    // the room to be public, an invitation or a seat.
    if (Yerel_BodyText(request, reply, "code", &typed, 64) == 1) {
        // As the client normalises what a player types: letters and digits,
        // upper case, at most 15; hyphens and spaces drop out.
        std::string code;
        for (char c : typed)
            if (code.size() < (size_t)MAX_TYPED_CODE && isalnum((unsigned char)c)) code += (char)toupper((unsigned char)c);
        if (code.empty()) return Yerel_Fail(reply, 400, "Oda kodunu yaz.");
        for (auto& [id, candidate] : server->rooms)
            if (candidate.game == request->game && candidate.code == code && candidate.status != ROOM_CLOSED) room = &candidate;
        if (!room) return Yerel_Fail(reply, 404, "Oda bulunamadı");
    } else {
        if (!reply->error.empty() || !(room = RoomOf(request, reply))) return;
        if (!room->is_public && !room->invited.count(request->user->id) && !SeatOf(*room, request->user->id))
            return Yerel_Fail(reply, 403, "Bu odaya davetin yok");
    }
    // A caller who already has a seat simply gets the room back; no second seat is taken.
    if (!SeatOf(*room, request->user->id)) {
        if (room->status == ROOM_CLOSED) return Yerel_Fail(reply, 409, "Oda kapandı");
        if (room->status != ROOM_OPEN) return Yerel_Fail(reply, 409, "Maç başladı");
        if (!TakeSeat(server, *room, request->user->id)) return Yerel_Fail(reply, 409, "Oda dolu");
        // Taking a seat uses up the invitation.
        room->invited.erase(request->user->id);
    }
    ReplyMatch(request, reply, *room);
}

static void Invite(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    int64_t user;
    if (!room) return;
    // Any seat may invite, not only the host, but the invited user must exist.
    if (Yerel_BodyInt(request, reply, "user", &user) != 1) return Yerel_Fail(reply, 400, "\"user\" gerekir");
    if (!request->server->users.count(user)) return Yerel_Fail(reply, 404, "Böyle bir oyuncu yok");
    if (room->status != ROOM_OPEN) return Yerel_Fail(reply, 409, "Maç başladı");
    room->invited.insert(user);
    room->version++;
    ReplyMatch(request, reply, *room);
}

static void Friends(YerelRequest* request, YerelReply* reply) {
    JsonWriter* out = &reply->json;
    JsonWriter_Key(out, "friends");
    JsonWriter_BeginArray(out);
    for (int64_t id : request->user->friends) {
        const YerelUser& user = request->server->users[id];
        JsonWriter_BeginObject(out);
        JsonWriter_KeyInt(out, "id", id);
        JsonWriter_KeyString(out, "name", user.name.c_str());
        // Online means seen within the last 120 seconds, and a last_seen of 0 never counts.
        JsonWriter_KeyBool(out, "online", user.last_seen > 0 && request->now - user.last_seen < 120);
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
}

// A lighter form of WriteMatch for lists. It has no seats, state, moves or result, but adds the
// host's name.
static void WriteSummary(JsonWriter* out, Yerel* server, YerelRoom& room, int64_t viewer) {
    const YerelSeat* mine = SeatOf(room, viewer);
    int waiting[MAX_SEATS];
    int count = Waiting(room, waiting);
    bool my_turn = false;
    for (int i = 0; i < count; i++) my_turn = my_turn || (mine && waiting[i] == mine->seat);
    JsonWriter_BeginObject(out);
    JsonWriter_KeyInt(out, "id", room.id);
    JsonWriter_KeyString(out, "code", room.code.c_str());
    JsonWriter_KeyString(out, "status", kStatusNames[room.status]);
    JsonWriter_KeyInt(out, "ver", room.version);
    JsonWriter_KeyString(out, "mode", room.mode.c_str());
    if (room.engine) JsonWriter_KeyString(out, "engine", room.engine_name.c_str());
    else JsonWriter_KeyNull(out, "engine");
    JsonWriter_KeyInt(out, "host", room.host);
    JsonWriter_KeyString(out, "hostName", server->users[room.host].name.c_str());
    JsonWriter_KeyInt(out, "players", (int64_t)room.seats.size());
    JsonWriter_KeyInt(out, "maxPlayers", room.max_players);
    JsonWriter_KeyBool(out, "myTurn", my_turn);
    double deadline = RoomDeadline(room);
    if (deadline >= 0) JsonWriter_KeyString(out, "turnDeadline", Yerel_Iso(deadline).c_str());
    else JsonWriter_KeyNull(out, "turnDeadline");
    JsonWriter_EndObject(out);
}

static void Matches(YerelRequest* request, YerelReply* reply) {
    JsonWriter* out = &reply->json;
    int64_t me = request->user->id;
    JsonWriter_Key(out, "matches");
    JsonWriter_BeginArray(out);
    for (auto& [id, room] : request->server->rooms)
        if (room.game == request->game && room.status != ROOM_CLOSED && SeatOf(room, me))
            WriteSummary(out, request->server, room, me);
    JsonWriter_EndArray(out);
    JsonWriter_Key(out, "invites");
    JsonWriter_BeginArray(out);
    // Invitations are listed only while the room is still open.
    for (auto& [id, room] : request->server->rooms)
        if (room.game == request->game && room.status == ROOM_OPEN && room.invited.count(me))
            WriteSummary(out, request->server, room, me);
    JsonWriter_EndArray(out);
}

static void Lobby(YerelRequest* request, YerelReply* reply) {
    JsonWriter* out = &reply->json;
    JsonWriter_Key(out, "rooms");
    JsonWriter_BeginArray(out);
    for (auto& [id, room] : request->server->rooms)
        if (room.game == request->game && room.status == ROOM_OPEN && room.is_public)
            WriteSummary(out, request->server, room, request->user->id);
    JsonWriter_EndArray(out);
}

// ---- starting, reading, leaving ----

static void Start(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    if (!room) return;
    const JsonValue* state = Json_Get(request->body, "state");
    // Only the host may start. Every other seat must be ready, but the host need not be.
    if (room->host != request->user->id) return Yerel_Fail(reply, 403, "Maçı yalnız odanın kurucusu başlatır");
    if (room->status != ROOM_OPEN) return Yerel_Fail(reply, 409, "Maç zaten başladı");
    if ((int)room->seats.size() < room->min_players) return Yerel_Fail(reply, 409, "Yeterli oyuncu yok");
    for (const YerelSeat& other : room->seats)
        if (other.user != room->host && !other.ready) return Yerel_Fail(reply, 409, "Herkes hazır değil");
    if (room->engine && state && !Json_IsNull(state)) return Yerel_Fail(reply, 400, "Sunucudaki maçta \"state\" olmaz");
    if (room->engine) {
        std::vector<EngineSeat> seats;
        // Empty seat data is passed as null. The pointers stay valid only while room->seats is
        // unchanged during start.
        for (const YerelSeat& s : room->seats) seats.push_back({s.seat, s.user, s.data.empty() ? nullptr : s.data.c_str()});
        char reason[192] = "";
        EngineMoves moves{room, AddEngineMove};
        // The engine may emit moves during start through the callback.
        room->engine_match = room->engine->start(seats.data(), (int)seats.size(), room->mode.c_str(), request->now, &moves,
                                                 reason, sizeof reason);
        if (!room->engine_match) return Yerel_Fail(reply, 400, reason[0] ? reason : "Maç başlatılamadı");
        room->status = ROOM_ACTIVE;
        // Settles at once in case the engine reports the match already over at start.
        SettleEngine(*room);
    } else {
        // A "state" in the body overrides the initial state given at Open.
        std::string text = state && !Json_IsNull(state) ? Yerel_ToText(state) : room->initial_state;
        if (text.size() > MAX_JSON_BYTES) return Yerel_Fail(reply, 400, "\"state\" çok büyük");
        if (!Yerel_StoreRoom(request, reply, text.size())) return;
        room->state = text;
        room->status = ROOM_ACTIVE;
        // The first turn goes to the lowest seat number, because seats are kept sorted.
        SetClassicTurn(*room, room->seats.front().seat, request->now);
    }
    room->version++;
    ReplyMatch(request, reply, *room);
}

static void Read(YerelRequest* request, YerelReply* reply) {
    YerelRoom* room = RoomOf(request, reply);
    int64_t version = 0, since = 0;
    if (!room || Yerel_QueryInt(request, reply, "ver", &version) < 0 || Yerel_QueryInt(request, reply, "since", &since) < 0)
        return;
    if (!MayRead(*room, request->user->id)) return Yerel_Fail(reply, 403, "Bu maça erişimin yok");
    // A missing version or a version of 0 always gets the full match. A match on version returns
    // only "same": true, with no moves, and the result is not recorded as read.
    if (version > 0 && version == room->version) {
        JsonWriter_KeyBool(&reply->json, "same", 1);
        return;
    }
    ReplyMatch(request, reply, *room);
    WriteMoves(&reply->json, *room, request->user->id, since);
    NoteResultRead(*room, request->user->id, request->now);
}

static void Leave(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    if (!room) return;
    int number = seat->seat;
    if (room->status == ROOM_OPEN) {
        // In an open room the seat is removed entirely. The room closes when it empties, and
        // otherwise a departing host is replaced by the lowest-numbered seat.
        room->seats.erase(room->seats.begin() + SeatIndex(*room, number));
        if (room->seats.empty()) room->status = ROOM_CLOSED;
        else if (room->host == request->user->id) room->host = room->seats.front().user;
        room->version++;
    } else if (room->status == ROOM_ACTIVE && !seat->left) {
        seat->left = true;
        if (room->engine) {
            EngineMoves moves{room, AddEngineMove};
            room->engine->seat_left(room->engine_match, number, request->now, &moves);
            SettleEngine(*room);
        } else {
            // The turn moves on only if it belonged to the seat that left.
            if (room->current_seat == number) SetClassicTurn(*room, NextPresentSeat(*room, number), request->now);
            EndIfAlone(*room);
        }
        room->version++;
    }
    ReplyMatch(request, reply, *room);
}

static void Rematch(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    if (!room) return;
    if (room->status != ROOM_DONE) return Yerel_Fail(reply, 409, "Maç bitmedi");
    Yerel* server = request->server;
    // A rematch room that still exists is reused. If it has been dropped, a new one is opened.
    auto kept = room->rematch ? server->rooms.find(room->rematch) : server->rooms.end();
    if (kept != server->rooms.end()) {
        YerelRoom& next = kept->second;
        // A caller already seated in the rematch room is fine. Otherwise the room must be open and
        // have a free seat.
        if (!SeatOf(next, request->user->id) && (next.status != ROOM_OPEN || !TakeSeat(server, next, request->user->id)))
            return Yerel_Fail(reply, 409, "Rövanş odası dolu ya da başladı");
        return ReplyMatch(request, reply, next);
    }
    // Rooms live in a map: the old one stays where it is while the new one is added.
    if (!RoomAllowed(request, reply)) return;
    YerelRoom& next = NewRoom(request);
    next.max_players = room->max_players;
    next.min_players = room->min_players;
    next.is_public = room->is_public;
    next.mode = room->mode;
    next.engine = room->engine;
    next.engine_name = room->engine_name;
    next.turn_hours = room->turn_hours;
    next.initial_state = room->initial_state;
    // The other players of the old match are invited rather than seated, and only the caller is
    // seated, as host.
    for (const YerelSeat& other : room->seats)
        if (other.user != request->user->id) next.invited.insert(other.user);
    // The link lets the other players find the new room through "rematch" when they read the old
    // one.
    room->rematch = next.id;
    room->version++;
    ReplyMatch(request, reply, next);
}

// ---- seats, moves and commands ----

static void SetSeat(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    if (!room) return;
    if (room->status != ROOM_OPEN) return Yerel_Fail(reply, 409, "Maç başladı");
    const JsonValue* data = Json_Get(request->body, "data");
    const JsonValue* team = Json_Get(request->body, "team");
    // Fields missing from the body keep their current values.
    bool ready = seat->ready;
    if (Yerel_BodyBool(request, reply, "ready", &ready) < 0) return;
    int64_t team_number = -1;
    // A null team leaves team_number at -1, which the team assignment below stores as no team.
    if (team && !Json_IsNull(team) && (Yerel_BodyInt(request, reply, "team", &team_number) != 1 || team_number < 0 || team_number > 7))
        return Yerel_Fail(reply, 400, "Takım 0-7 olmalı");
    std::string data_text = data ? Yerel_ToText(data) : seat->data;
    if (data_text.size() > MAX_JSON_BYTES / 16) return Yerel_Fail(reply, 400, "\"data\" çok büyük");
    if (!Yerel_StoreRoom(request, reply, data_text.size())) return;
    // A null "data" clears the seat data, and an absent one keeps it.
    seat->data = data && Json_IsNull(data) ? std::string() : data_text;
    if (team) seat->team = (int)team_number;
    seat->ready = ready;
    room->version++;
    ReplyMatch(request, reply, *room);
}

static void Move(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    if (!room) return;
    if (room->engine) return Yerel_Fail(reply, 400, "Sunucudaki maçta hamle değil komut gönderilir");
    int64_t turn_number = -1, next = -1;
    const JsonValue* move = Json_Get(request->body, "move");
    const JsonValue* state = Json_Get(request->body, "state");
    const JsonValue* end = Json_Get(request->body, "end");
    if (Yerel_BodyInt(request, reply, "turnNo", &turn_number) != 1) return Yerel_Fail(reply, 400, "\"turnNo\" gerekir");
    if (Yerel_BodyInt(request, reply, "next", &next) < 0) return;
    if (!move || Json_IsNull(move)) return Yerel_Fail(reply, 400, "Hamle boş");
    if (end && Json_Type(end) != JSON_OBJECT) return Yerel_Fail(reply, 400, "\"end\" bir nesne olmalı");
    // An explicit "next" must name a seat in the room that has not left.
    if (next >= 0 && (SeatIndex(*room, (int)next) < 0 || room->seats[(size_t)SeatIndex(*room, (int)next)].left))
        return Yerel_Fail(reply, 400, "\"next\" odadaki bir koltuk olmalı");
    if (room->status != ROOM_ACTIVE) return Yerel_Fail(reply, 409, "Maç sürmüyor");
    if (seat->seat != room->current_seat) return Yerel_Fail(reply, 409, "Sıra sende değil");
    // The turn number must match the current one, so of two requests sent for the same turn, the
    // second is refused.
    if (turn_number != room->turn_number) return Yerel_Fail(reply, 409, "Tur numarası eski: yeniden okuyun");
    std::string move_text = Yerel_ToText(move);
    std::string state_text = state ? Yerel_ToText(state) : room->state;
    if (move_text.size() > MAX_JSON_BYTES || state_text.size() > MAX_JSON_BYTES)
        return Yerel_Fail(reply, 400, "Hamle ya da durum çok büyük");
    if (room->move_bytes + move_text.size() > MAX_ROOM_MOVE_BYTES)
        return Yerel_Fail(reply, 403, "Maçın hamle kotası doldu (en çok 4 MB)");
    std::string end_text = end ? Yerel_ToText(end) : std::string();
    // Only growth of the state counts toward the store check, and a shrinking state adds nothing.
    size_t grown = state_text.size() > room->state.size() ? state_text.size() - room->state.size() : 0;
    if (!Yerel_StoreRoom(request, reply, move_text.size() + grown + end_text.size())) return;
    room->move_bytes += move_text.size();
    YerelMove stored;
    stored.id = ++room->last_move_id;
    stored.move = move_text;
    stored.seat = seat->seat;
    stored.turn_number = room->turn_number;
    room->moves.push_back(stored);
    room->state = state_text;
    // Making a move clears the away mark that a timeout set.
    seat->away = false;
    room->turn_number++;
    if (end) {
        room->status = ROOM_DONE;
        room->result = end_text;
        room->deadline = -1;
        // Places come from the end record's "places": {"seat": place}.
        for (const JsonValue* place = Json_First(Json_Get(end, "places")); place; place = Json_Next(place)) {
            char* end = nullptr;
            long number = strtol(place->key, &end, 10);
            // The key must be a whole decimal number from 0 to 255 that names an existing seat,
            // and the value must lie between 1 and MAX_SEATS. Anything else is ignored. For
            // example, {"1":1,"0":2} puts seat 1 first and seat 0 second.
            int index = *end || number < 0 || number > 255 ? -1 : SeatIndex(*room, (int)number);
            int64_t value = Json_Int(place, 0);
            if (index >= 0 && value >= 1 && value <= MAX_SEATS) room->seats[(size_t)index].place = (int)value;
        }
    } else {
        // The turn goes to the requested "next" seat, or otherwise to the next present seat after
        // the mover.
        SetClassicTurn(*room, next >= 0 ? (int)next : NextPresentSeat(*room, seat->seat), request->now);
    }
    room->version++;
    ReplyMatch(request, reply, *room);
}

static void Command(YerelRequest* request, YerelReply* reply) {
    YerelSeat* seat;
    YerelRoom* room = SeatedRoom(request, reply, &seat);
    if (!room) return;
    if (!room->engine) return Yerel_Fail(reply, 400, "Bu maçı sunucu yürütmüyor: hamle gönderin");
    const JsonValue* command = Json_Get(request->body, "command");
    int64_t turn_number = -1;
    // turnNo is optional here. When it is absent it stays -1 and the staleness check below is
    // skipped.
    if (Yerel_BodyInt(request, reply, "turnNo", &turn_number) < 0) return;
    if (!command || Json_IsNull(command)) return Yerel_Fail(reply, 400, "Komut boş");
    if (room->status != ROOM_ACTIVE || seat->left) return Yerel_Fail(reply, 409, "Maç sürmüyor");
    if (turn_number >= 0 && turn_number != room->turn_number) return Yerel_Fail(reply, 409, "Tur numarası eski: yeniden okuyun");
    char reason[192] = "";
    EngineMoves moves{room, AddEngineMove};
    // The engine decides whether the command is accepted and fills `reason` when it rejects one.
    int verdict = room->engine->command(room->engine_match, seat->seat, command, request->now, &moves, reason, sizeof reason);
    if (verdict == ENGINE_OUT_OF_TURN) return Yerel_Fail(reply, 409, "Sıra sende değil");
    if (verdict != ENGINE_ACCEPTED) return Yerel_Fail(reply, 400, reason[0] ? reason : "Komut geçersiz");
    seat->away = false;
    // Each accepted command raises the turn number, which makes a stale turnNo fail on the next
    // command.
    room->turn_number++;
    SettleEngine(*room);
    room->version++;
    ReplyMatch(request, reply, *room);
}

static void Replay(YerelRequest* request, YerelReply* reply) {
    YerelRoom* room = RoomOf(request, reply);
    if (!room) return;
    if (!MayRead(*room, request->user->id)) return Yerel_Fail(reply, 403, "Bu maça erişimin yok");
    JsonWriter* out = &reply->json;
    JsonWriter_KeyInt(out, "id", room->id);
    JsonWriter_KeyString(out, "status", kStatusNames[room->status]);
    // As the match object shows the state: a classic match's, once it has
    // started (and then only to its seats).
    JsonWriter_Key(out, "initialState");
    // Engine rooms and rooms that are still open return an empty initial state.
    Yerel_WriteRaw(out, ClassicStateShown(*room) ? room->initial_state : std::string());
    WriteMoves(out, *room, request->user->id, 0);
    JsonWriter_Key(out, "result");
    Yerel_WriteRaw(out, room->result);
    NoteResultRead(*room, request->user->id, request->now);
}

// Same layout as the other route table: method, path, a flag value the router interprets, and a
// handler, ending with the all-null row.
const YerelRouteEntry kRoomRoutes[] = {
    {"POST", "oyun/mac/ac", 1, Open},
    {"POST", "oyun/mac/katil", 1, Join},
    {"POST", "oyun/mac/davet", 1, Invite},
    {"GET", "oyun/arkadaslar", 1, Friends},
    {"GET", "oyun/maclar", 1, Matches},
    {"GET", "oyun/lobi", 1, Lobby},
    {"POST", "oyun/mac/baslat", 1, Start},
    {"GET", "oyun/mac", 1, Read},
    {"POST", "oyun/mac/ayril", 1, Leave},
    {"POST", "oyun/mac/rovans", 1, Rematch},
    {"POST", "oyun/mac/hamle", 1, Move},
    {"POST", "oyun/mac/koltuk", 1, SetSeat},
    {"POST", "oyun/mac/komut", 1, Command},
    {"GET", "oyun/mac/tekrar", 1, Replay},
    {nullptr, nullptr, 0, nullptr},
};
