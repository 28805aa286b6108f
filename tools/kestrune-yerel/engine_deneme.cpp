// A tiny engine for tests: seats add a number from 1 to 9 to a shared total
// in seat order; at 20 or more the match ends and the seat that got there
// wins. Mode "hepsi" waits for every seat at once each round; a mode holding
// "sure-N" gives each turn N seconds, after which the seat is skipped. Every
// addition is a move for everyone; each seat also gets a private note.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "tools/kestrune-yerel/yerel_engines.h"

namespace {

// State of one match. The seat-indexed vectors run parallel to seats, which holds room seat
// numbers in start order.
struct Deneme {
    std::vector<int> seats;
    std::vector<bool> gone;
    std::vector<bool> acted;  // this round, in "hepsi"
    bool all_at_once = false;
    int turn = 0;  // seat index to act
    int64_t total = 0;
    double seconds_per_turn = 0;
    // Absolute time when the current turn expires; -1 means no clock.
    double deadline = -1;
    // Stays -1 until someone reaches 20 or only one seat remains.
    int winner = -1;  // seat index
};

// Counts seats that have not left.
int Present(const Deneme* d) {
    int count = 0;
    for (bool gone : d->gone) count += gone ? 0 : 1;
    return count;
}

void NextTurn(Deneme* d, double now) {
    int count = (int)d->seats.size();
    // Walks forward from the current turn with wrap-around and stops at the first seat still
    // present, e.g. 3 seats, turn 2 and seat 0 gone give turn 1. Steps go up to count, so the
    // current seat is picked again when it is the only one left.
    for (int step = 1; step <= count; step++) {
        int next = (d->turn + step) % count;
        if (!d->gone[next]) {
            d->turn = next;
            break;
        }
    }
    // Each new round clears who has acted and restarts the clock.
    if (d->all_at_once) d->acted.assign(d->seats.size(), false);
    d->deadline = d->seconds_per_turn > 0 ? now + d->seconds_per_turn : -1;
}

// seat -1 sends the move to everyone; otherwise only that room seat receives it.
void AddMove(EngineMoves* moves, const char* json, int seat = -1) {
    if (seat < 0) moves->add(moves->owner, json, nullptr, 0);
    else moves->add(moves->owner, json, &seat, 1);
}

void* Start(const EngineSeat* seats, int count, const char* mode, double now, EngineMoves* moves, char* reason,
            size_t reason_size) {
    if (count < 2) {
        snprintf(reason, reason_size, "En az iki oyuncu gerekir");
        return nullptr;
    }
    Deneme* d = new Deneme();
    for (int i = 0; i < count; i++) d->seats.push_back(seats[i].seat);
    d->gone.assign(count, false);
    d->acted.assign(count, false);
    // The mode is matched by substring, so one mode can hold both hepsi and sure-N.
    d->all_at_once = mode && strstr(mode, "hepsi");
    const char* limit = mode ? strstr(mode, "sure-") : nullptr;
    // sure-30 gives 30 seconds. Text atof cannot read gives 0, and anything outside (0, 86400]
    // turns the clock off.
    if (limit) d->seconds_per_turn = atof(limit + 5);
    if (!(d->seconds_per_turn > 0 && d->seconds_per_turn <= 86400)) d->seconds_per_turn = 0;  // a day at most
    d->deadline = d->seconds_per_turn > 0 ? now + d->seconds_per_turn : -1;
    // The opening move tells every seat the match began.
    AddMove(moves, "{\"t\":0}");
    return d;
}

int Command(void* match, int seat, const JsonValue* command, double now, EngineMoves* moves, char* reason,
            size_t reason_size) {
    Deneme* d = (Deneme*)match;
    int index = -1;
    // Maps the room seat number to its index. Unknown seats, a finished match and a departed seat
    // are all out of turn.
    for (size_t i = 0; i < d->seats.size(); i++)
        if (d->seats[i] == seat) index = (int)i;
    if (index < 0 || d->winner >= 0 || d->gone[index]) return ENGINE_OUT_OF_TURN;
    // In hepsi any present seat that has not acted this round may act; otherwise only the seat at
    // turn may.
    if (d->all_at_once ? (bool)d->acted[index] : index != d->turn) return ENGINE_OUT_OF_TURN;
    const JsonValue* number = Json_Get(command, "n");
    int64_t n = Json_Int(number, 0);
    // n must be a JSON integer from 1 to 9; 3.5 or a string is refused with a reason.
    if (Json_Type(number) != JSON_NUMBER || !number->is_integer || n < 1 || n > 9) {
        snprintf(reason, reason_size, "Komut 1-9 arası bir \"n\" ister");
        return ENGINE_REFUSED;
    }
    d->total += n;
    char text[96];
    snprintf(text, sizeof text, "{\"t\":1,\"o\":%d,\"a\":%d}", seat, (int)n);
    AddMove(moves, text);
    // The public move shows the added number; the running total goes only to the seat that acted.
    snprintf(text, sizeof text, "{\"t\":2,\"o\":%d,\"a\":%d}", seat, (int)d->total);
    AddMove(moves, text, seat);
    // Reaching 20 ends the match at once: total 15 plus 6 makes 21, this seat wins and the clock
    // stops.
    if (d->total >= 20) {
        d->winner = index;
        d->deadline = -1;
        return ENGINE_ACCEPTED;
    }
    if (d->all_at_once) {
        d->acted[index] = true;
        // The round goes on until every present seat has acted; then NextTurn starts a new one.
        for (size_t i = 0; i < d->seats.size(); i++)
            if (!d->gone[i] && !d->acted[i]) return ENGINE_ACCEPTED;
    }
    NextTurn(d, now);
    return ENGINE_ACCEPTED;
}

void TimeOut(void* match, double now, EngineMoves* moves) {
    Deneme* d = (Deneme*)match;
    if (d->winner >= 0) return;
    char text[64];
    // The seat at turn is announced as skipped and play moves on. In hepsi this also happens, and
    // NextTurn starts a fresh round.
    snprintf(text, sizeof text, "{\"t\":3,\"o\":%d}", d->seats[d->turn]);
    AddMove(moves, text);
    NextTurn(d, now);
}

void SeatLeft(void* match, int seat, double now, EngineMoves* moves) {
    Deneme* d = (Deneme*)match;
    for (size_t i = 0; i < d->seats.size(); i++) {
        // Skips other seats and repeated leave calls for a seat already gone.
        if (d->seats[i] != seat || d->gone[i]) continue;
        d->gone[i] = true;
        char text[64];
        snprintf(text, sizeof text, "{\"t\":4,\"o\":%d}", seat);
        AddMove(moves, text);
        // With one seat left, that seat wins by default and the clock stops; otherwise the turn
        // moves on only if the leaver held it.
        if (Present(d) < 2) {
            for (size_t j = 0; j < d->seats.size(); j++)
                if (!d->gone[j]) d->winner = (int)j;
            d->deadline = -1;
        } else if ((int)i == d->turn) {
            NextTurn(d, now);
        }
    }
}

int View(void* match, int seat, JsonWriter* out) {
    Deneme* d = (Deneme*)match;
    JsonWriter_BeginObject(out);
    JsonWriter_KeyInt(out, "toplam", d->total);
    // Reports the turn as a room seat number, not an index.
    JsonWriter_KeyInt(out, "sira", d->seats[d->turn]);
    JsonWriter_KeyInt(out, "koltuk", seat);
    JsonWriter_EndObject(out);
    return 1;
}

int Waiting(void* match, int* seats, int capacity) {
    Deneme* d = (Deneme*)match;
    if (d->winner >= 0) return 0;
    // Turn mode waits on exactly one seat; hepsi lists the present seats yet to act, up to
    // capacity.
    if (!d->all_at_once) {
        if (capacity < 1) return 0;
        seats[0] = d->seats[d->turn];
        return 1;
    }
    int count = 0;
    for (size_t i = 0; i < d->seats.size() && count < capacity; i++)
        if (!d->gone[i] && !d->acted[i]) seats[count++] = d->seats[i];
    return count;
}

double Deadline(void* match) { return ((Deneme*)match)->deadline; }

int Result(void* match, JsonWriter* out, int* places, int count) {
    Deneme* d = (Deneme*)match;
    if (d->winner < 0) return 0;
    JsonWriter_BeginObject(out);
    JsonWriter_KeyString(out, "reason", "toplam");
    JsonWriter_KeyInt(out, "winner", d->seats[d->winner]);
    JsonWriter_EndObject(out);
    int place = 2;
    // Places follow seat order: the winner gets 1 and the rest 2, 3 and so on, e.g. 3 seats with
    // winner index 1 give 2, 1, 3.
    for (int i = 0; i < count && i < (int)d->seats.size(); i++) places[i] = i == d->winner ? 1 : place++;
    return 1;
}

void Free(void* match) { delete (Deneme*)match; }

}  // namespace

// The callback table the room uses to run matches of the engine named deneme.
const MatchEngine kDenemeEngine = {"deneme", Start, Command, TimeOut, SeatLeft, View, Waiting, Deadline, Result, Free};
