#pragma once
// Server-run matches: each engine runs one game's rules for a room. The
// rooms reach an engine only through this table, by the room's "engine" name.

#include <cstddef>
#include <cstdint>

struct JsonValue;
struct JsonWriter;

struct EngineSeat {
    int seat;               // the room's seat number
    int64_t user;
    const char* data_json;  // the seat's data, null when none
};

// Where an engine puts the moves it made, each with the seats allowed to see
// it (none: every seat and every onlooker).
struct EngineMoves {
    void* owner;
    void (*add)(void* owner, const char* move_json, const int* seats, int seat_count);
};

enum EngineVerdict { ENGINE_ACCEPTED = 200, ENGINE_REFUSED = 400, ENGINE_OUT_OF_TURN = 409 };

struct MatchEngine {
    const char* name;
    // A new match for the seats (sorted by seat number) and the room's mode;
    // null with the reason when it cannot start.
    void* (*start)(const EngineSeat* seats, int count, const char* mode, double now, EngineMoves* moves, char* reason,
                   size_t reason_size);
    // An EngineVerdict; ENGINE_REFUSED fills the reason.
    int (*command)(void* match, int seat, const JsonValue* command, double now, EngineMoves* moves, char* reason,
                   size_t reason_size);
    // Called once the deadline has passed.
    void (*time_out)(void* match, double now, EngineMoves* moves);
    void (*seat_left)(void* match, int seat, double now, EngineMoves* moves);
    // The seat's view as one JSON value; 0 when it has none.
    int (*view)(void* match, int seat, JsonWriter* out);
    // The seats that must act now.
    int (*waiting)(void* match, int* seats, int capacity);
    // Seconds since 1970; negative: no deadline.
    double (*deadline)(void* match);
    // 1 once over: the result object and each seat's place (by seat index, 1 = first).
    int (*result)(void* match, JsonWriter* out, int* places, int count);
    void (*free)(void* match);
};

// The engine of that name, or null.
const MatchEngine* Engine_Find(const char* name);
// Names of the engines a room may use, ended by null.
int Engine_Names(const char** names, int capacity);
// Adds the engines kept for tests (the server's --test option).
void Engine_EnableTestEngines();
// Every later "quendra" match starts from this seed (the server's --quendra-tohum).
void Engine_FixQuendraSeed(uint64_t seed);

// The game's rules, run in this process by the rules program's request handler.
extern const MatchEngine kQuendraEngine;
// The test engine: seats add numbers in turn (mode "hepsi": every seat at once).
extern const MatchEngine kDenemeEngine;
