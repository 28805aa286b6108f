// The game's own engine: Quendra's rules run in this process through the rules
// program's request handler. The handler keeps nothing between requests, so
// the match's state text lives here and is echoed into every request; it holds
// every hand, the draw piles and the random state, so it never leaves this
// file: replies carry one seat's view and the events that seat may see.
// The handler numbers seats 0..count-1 in seat order; the room's seat numbers
// may have gaps, so every seat crosses that mapping here.

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "game/rules/program/kural_program.h"
#include "tools/kestrune-yerel/yerel_engines.h"

namespace {

enum { MAX_PLAYERS = 6 };

bool g_seed_fixed = false;
uint64_t g_seed = 0;

struct Quendra {
    int count = 0;
    int seat_numbers[MAX_PLAYERS] = {};
    std::string state;                // the handler's state text: server only
    std::string views[MAX_PLAYERS];   // view object per seat index
    int waiting = -1;                 // seat index; -1 nobody
    int seconds = 0;                  // turn time, 0 none
    double deadline = -1;
    bool ended = false;
    int places[MAX_PLAYERS] = {};
};

struct PendingMove {
    std::string event;
    std::vector<int> to;  // room seat numbers; empty: everyone
};

// Copies the text, cut before a character that would not fit whole.
void SetReason(char* reason, size_t size, const char* text) {
    if (!size) return;
    size_t length = strlen(text);
    if (length >= size) {
        length = size - 1;
        while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
    }
    memcpy(reason, text, length);
    reason[length] = 0;
}

int IndexOfSeat(const Quendra* q, int seat) {
    for (int i = 0; i < q->count; i++)
        if (q->seat_numbers[i] == seat) return i;
    return -1;
}

bool ExactInt(const JsonValue* v, int64_t low, int64_t high, int64_t* out) {
    if (Json_Type(v) != JSON_NUMBER || !v->is_integer || v->integer_overflow) return false;
    if (v->integer < low || v->integer > high) return false;
    *out = v->integer;
    return true;
}

// Reads one event of the handler's answer into the room's form: its five
// numbers rewritten (never copied as text) and its seat indexes mapped to seat
// numbers. An event addressed to nobody is dropped: an empty list would mean
// everyone to the room.
bool ReadEvent(const Quendra* q, const JsonValue* item, std::vector<PendingMove>* out) {
    const JsonValue* e = Json_Get(item, "e");
    static const char* const kNames[] = {"t", "o", "h", "a", "b"};
    static const int64_t kLow[] = {0, -128, -128, -32768, -32768};
    static const int64_t kHigh[] = {255, 127, 127, 32767, 32767};
    int64_t values[5];
    for (int i = 0; i < 5; i++)
        if (!ExactInt(Json_Get(e, kNames[i]), kLow[i], kHigh[i], &values[i])) return false;
    PendingMove move;
    char text[128];
    snprintf(text, sizeof text, "{\"t\":%lld,\"o\":%lld,\"h\":%lld,\"a\":%lld,\"b\":%lld}", (long long)values[0],
             (long long)values[1], (long long)values[2], (long long)values[3], (long long)values[4]);
    move.event = text;
    const JsonValue* to = Json_Get(item, "to");
    if (to) {
        if (Json_Type(to) != JSON_ARRAY) return false;
        for (const JsonValue* seat = Json_First(to); seat; seat = Json_Next(seat)) {
            int64_t index;
            if (!ExactInt(seat, 0, q->count - 1, &index)) return false;
            move.to.push_back(q->seat_numbers[index]);
        }
        if (move.to.empty()) return true;
    }
    out->push_back(move);
    return true;
}

// Runs one request through the handler and applies its answer whole, or
// nothing of it: 1 applied, 0 refused with the reason.
int Ask(Quendra* q, JsonWriter* request, double now, EngineMoves* moves, char* reason, size_t reason_size) {
    const char* request_text = JsonWriter_Text(request);
    if (!request_text) {
        SetReason(reason, reason_size, "Bellek yok.");
        return 0;
    }
    JsonWriter answer;
    JsonWriter_Init(&answer);
    KuralProgram_Yanitla(request_text, (int64_t)JsonWriter_Length(request), &answer);
    const char* answer_text = JsonWriter_Text(&answer);
    JsonDocument* document = answer_text ? Json_Parse(answer_text, (int64_t)JsonWriter_Length(&answer), nullptr, 0) : nullptr;
    JsonWriter_Free(&answer);
    const JsonValue* root = Json_Root(document);
    const JsonValue* ok = Json_Get(root, "ok");
    int applied = 0;
    if (Json_Type(ok) != JSON_BOOL) {
        SetReason(reason, reason_size, "Kuralların yanıtı bozuk.");
    } else if (!Json_Bool(ok, 0)) {
        SetReason(reason, reason_size, Json_String(Json_Get(root, "error"), "Bilinmeyen hata."));
    } else {
        applied = 1;
        const JsonValue* state = Json_Get(root, "state");
        const JsonValue* views = Json_Get(root, "views");
        const JsonValue* waiting = Json_Get(root, "waiting");
        const JsonValue* places = Json_Get(Json_Get(root, "end"), "places");
        const JsonValue* events = Json_Get(root, "events");
        int64_t seconds = 0, waiting_index = -1;
        std::string new_views[MAX_PLAYERS];
        int new_places[MAX_PLAYERS] = {};
        std::vector<PendingMove> new_moves;
        applied = Json_Type(state) == JSON_STRING && Json_Type(waiting) == JSON_ARRAY && Json_Type(events) == JSON_ARRAY &&
                  ExactInt(Json_Get(root, "seconds"), 0, 2147483647, &seconds);
        if (applied && Json_Count(waiting) > 0) applied = ExactInt(Json_At(waiting, 0), 0, q->count - 1, &waiting_index);
        if (applied) applied = (waiting_index < 0) == (places != nullptr);
        for (int i = 0; applied && i < q->count; i++) {
            char key[16];
            snprintf(key, sizeof key, "%d", i);
            const JsonValue* view = Json_Get(views, key);
            uint64_t length = 0;
            char* text = Json_Type(view) == JSON_OBJECT ? Json_ToText(view, &length) : nullptr;
            applied = text != nullptr;
            if (text) new_views[i].assign(text, length);
            free(text);
            int64_t place = 0;
            if (applied && places) applied = ExactInt(Json_Get(places, key), 1, q->count, &place);
            new_places[i] = (int)place;
        }
        for (const JsonValue* item = Json_First(events); applied && item; item = Json_Next(item))
            applied = ReadEvent(q, item, &new_moves);
        if (!applied) {
            SetReason(reason, reason_size, "Kuralların yanıtı bozuk.");
        } else {
            q->state.assign(state->string, (size_t)state->string_length);
            for (int i = 0; i < q->count; i++) {
                q->views[i] = new_views[i];
                q->places[i] = new_places[i];
            }
            q->waiting = (int)waiting_index;
            q->seconds = (int)seconds;
            q->ended = places != nullptr;
            // Every accepted answer starts the waiting seat's clock again.
            q->deadline = !q->ended && seconds > 0 ? now + (double)seconds : -1;
            for (const PendingMove& move : new_moves)
                moves->add(moves->owner, move.event.c_str(), move.to.empty() ? nullptr : move.to.data(), (int)move.to.size());
        }
    }
    Json_Free(document);
    return applied;
}

// Requests that carry the match begin {"op":"...","state":"..."}.
void BeginRequest(JsonWriter* request, const char* op, const Quendra* q) {
    JsonWriter_Init(request);
    JsonWriter_BeginObject(request);
    JsonWriter_KeyString(request, "op", op);
    if (q) JsonWriter_KeyString(request, "state", q->state.c_str());
}

int AskAndFree(Quendra* q, JsonWriter* request, double now, EngineMoves* moves, char* reason, size_t reason_size) {
    JsonWriter_EndObject(request);
    int applied = Ask(q, request, now, moves, reason, reason_size);
    JsonWriter_Free(request);
    return applied;
}

uint64_t NewSeed() {
    if (g_seed_fixed) return g_seed;
    uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != (ssize_t)sizeof seed) seed = (uint64_t)time(nullptr) * 0x9E3779B97F4A7C15ull;
    return seed;
}

// The seat's hero as the rules know it; any other seat data is left out and
// the rules refuse it by name.
const char* HeroOf(const EngineSeat& seat, JsonDocument** document) {
    if (!seat.data_json) return nullptr;
    *document = Json_Parse(seat.data_json, (int64_t)strlen(seat.data_json), nullptr, 0);
    const char* hero = Json_String(Json_Get(Json_Root(*document), "kahraman"), "");
    return strcmp(hero, "nisanci") == 0 || strcmp(hero, "dev") == 0 ? hero : nullptr;
}

void* Start(const EngineSeat* seats, int count, const char* mode, double now, EngineMoves* moves, char* reason,
            size_t reason_size) {
    if (count < 2 || count > MAX_PLAYERS) {
        SetReason(reason, reason_size, "Oyuncu sayısı 2 ile 6 arasında olmalı.");
        return nullptr;
    }
    Quendra* q = new Quendra();
    q->count = count;
    char seed[17];
    snprintf(seed, sizeof seed, "%016llx", (unsigned long long)NewSeed());
    JsonWriter request;
    BeginRequest(&request, "baslat", nullptr);
    JsonWriter_KeyString(&request, "seed", seed);
    JsonWriter_KeyString(&request, "mode", mode ? mode : "");
    JsonWriter_Key(&request, "players");
    JsonWriter_BeginArray(&request);
    for (int i = 0; i < count; i++) {
        q->seat_numbers[i] = seats[i].seat;
        JsonDocument* data = nullptr;
        const char* hero = HeroOf(seats[i], &data);
        JsonWriter_BeginObject(&request);
        JsonWriter_KeyInt(&request, "seat", i);
        if (hero) {
            JsonWriter_Key(&request, "data");
            JsonWriter_BeginObject(&request);
            JsonWriter_KeyString(&request, "kahraman", hero);
            JsonWriter_EndObject(&request);
        }
        JsonWriter_EndObject(&request);
        Json_Free(data);
    }
    JsonWriter_EndArray(&request);
    if (!AskAndFree(q, &request, now, moves, reason, reason_size)) {
        delete q;
        return nullptr;
    }
    return q;
}

int Command(void* match, int seat, const JsonValue* command, double now, EngineMoves* moves, char* reason,
            size_t reason_size) {
    Quendra* q = (Quendra*)match;
    int index = IndexOfSeat(q, seat);
    if (index < 0 || q->ended || index != q->waiting) return ENGINE_OUT_OF_TURN;
    // The command is rebuilt from its four numbers: nothing else of the
    // player's text reaches the rules.
    static const char* const kNames[] = {"tur", "a", "b", "c"};
    int64_t values[4];
    for (int i = 0; i < 4; i++)
        if (!ExactInt(Json_Get(command, kNames[i]), i == 0 ? 0 : -128, i == 0 ? 255 : 127, &values[i])) {
            SetReason(reason, reason_size, "Komut {\"tur\": 0-255, \"a\", \"b\", \"c\": -128..127} olmalı");
            return ENGINE_REFUSED;
        }
    JsonWriter request;
    BeginRequest(&request, "komut", q);
    JsonWriter_KeyInt(&request, "seat", index);
    JsonWriter_Key(&request, "command");
    JsonWriter_BeginObject(&request);
    for (int i = 0; i < 4; i++) JsonWriter_KeyInt(&request, kNames[i], values[i]);
    JsonWriter_EndObject(&request);
    return AskAndFree(q, &request, now, moves, reason, reason_size) ? ENGINE_ACCEPTED : ENGINE_REFUSED;
}

// The waiting seat's time ran out. On its own turn the rules' bot plays the
// rest of that turn, and goes on by itself whenever play comes back to the
// seat in it, so no answer waits on that seat again and no new clock starts
// for it; in a window of another seat's turn only the window is passed.
// Should the rules refuse, the clock stops rather than firing on every request.
void TimeOut(void* match, double now, EngineMoves* moves) {
    Quendra* q = (Quendra*)match;
    if (q->ended || q->waiting < 0) return;
    char reason[192];
    JsonWriter request;
    BeginRequest(&request, "sure", q);
    JsonWriter_Key(&request, "seats");
    JsonWriter_BeginArray(&request);
    JsonWriter_Int(&request, q->waiting);
    JsonWriter_EndArray(&request);
    if (!AskAndFree(q, &request, now, moves, reason, sizeof reason)) q->deadline = -1;
}

// A player who leaves hands the seat to the rules' bot for the rest of the match.
void SeatLeft(void* match, int seat, double now, EngineMoves* moves) {
    Quendra* q = (Quendra*)match;
    int index = IndexOfSeat(q, seat);
    if (index < 0 || q->ended) return;
    char reason[192];
    JsonWriter request;
    BeginRequest(&request, "ayril", q);
    JsonWriter_KeyInt(&request, "seat", index);
    AskAndFree(q, &request, now, moves, reason, sizeof reason);
}

int View(void* match, int seat, JsonWriter* out) {
    Quendra* q = (Quendra*)match;
    int index = IndexOfSeat(q, seat);
    if (index < 0 || q->views[index].empty()) return 0;
    JsonWriter_Raw(out, q->views[index].c_str());
    return 1;
}

int Waiting(void* match, int* seats, int capacity) {
    Quendra* q = (Quendra*)match;
    if (q->ended || q->waiting < 0 || capacity < 1) return 0;
    seats[0] = q->seat_numbers[q->waiting];
    return 1;
}

double Deadline(void* match) { return ((Quendra*)match)->deadline; }

int Result(void* match, JsonWriter* out, int* places, int count) {
    Quendra* q = (Quendra*)match;
    if (!q->ended) return 0;
    JsonWriter_BeginObject(out);
    JsonWriter_KeyString(out, "reason", "bitti");
    for (int i = 0; i < q->count; i++)
        if (q->places[i] == 1) JsonWriter_KeyInt(out, "winner", q->seat_numbers[i]);
    JsonWriter_Key(out, "places");
    JsonWriter_BeginObject(out);
    for (int i = 0; i < q->count; i++) {
        char key[16];
        snprintf(key, sizeof key, "%d", q->seat_numbers[i]);
        JsonWriter_KeyInt(out, key, q->places[i]);
    }
    JsonWriter_EndObject(out);
    JsonWriter_EndObject(out);
    for (int i = 0; i < count && i < q->count; i++) places[i] = q->places[i];
    return 1;
}

void Free(void* match) { delete (Quendra*)match; }

}  // namespace

void Engine_FixQuendraSeed(uint64_t seed) {
    g_seed_fixed = true;
    g_seed = seed;
}

const MatchEngine kQuendraEngine = {"quendra", Start, Command, TimeOut, SeatLeft, View, Waiting, Deadline, Result, Free};
