#pragma once
// The timeline state of an engine context and what the timeline modules
// share inside: the asset tables, array growth and normalization.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "timeline/timeline/timeline_asset.h"

struct SignalRecord {
    char path[TIMELINE_PATH_BYTES];
    char name[TIMELINE_NAME_BYTES];
};

struct DirectorRuntime;
struct DirectorCommand;

struct TimelineState {
    TimelineAsset* assets;  // record 0 unused
    int64_t* file_times;
    int32_t asset_count, asset_capacity;
    SignalRecord* signals;  // record 0 unused
    int32_t signal_count, signal_capacity;
    uint32_t random;  // the seeds of new control clips
    DirectorRuntime** runtimes;  // dense
    int32_t runtime_count, runtime_capacity;
    int32_t* runtime_slots;  // by entity slot index: dense position + 1, 0 none
    uint32_t slot_capacity;
    DirectorCommand* commands;
    int32_t command_count, command_capacity;
    int32_t updating, flushing;
    uint32_t flush_counter;
};

// The state, created on first use when `create` is set.
TimelineState* Timeline_State(App* app, int create);

// Copies text into a fixed field, cut to fit.
inline void Timeline_CopyCut(char* out, size_t capacity, const char* text) {
    size_t n = strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    memcpy(out, text, n);
    out[n] = 0;
}

// Makes room for one more item, doubling from 8; 0 when out of memory.
template <typename T>
int Timeline_Reserve(T** items, int32_t count, int32_t* capacity) {
    if (count < *capacity) return 1;
    const int32_t grown = *capacity > 0 ? *capacity * 2 : 8;
    void* moved = realloc(*items, size_t(grown) * sizeof(T));
    if (!moved) return 0;
    *items = static_cast<T*>(moved);
    *capacity = grown;
    return 1;
}

void Timeline_FreeTrack(TimelineTrack* track);
// No tracks, no markers, 60 frames a second, duration by content.
void Timeline_Empty(TimelineAsset* asset);
void Timeline_Normalize(TimelineAsset* asset);
void Timeline_NormalizeClip(TimelineClip* clip, int32_t kind);
// Parses the text into the asset (emptied first); 1 when it was accepted.
int Timeline_Parse(App* app, TimelineAsset* asset, const char* text);
// The file name of a path without folders and extension, cut to the name
// size (before the extension is taken off when `cut_first`); the fallback
// for an empty path.
void Timeline_FileName(const char* path, char* out, const char* fallback, bool cut_first);

// The allocations of track edits and director bindings go through
// Timeline_Alloc (malloc, freed with free), so that tests can make the n-th
// of them from now fail, once (-1: none fails). Gives what was left of the
// previous countdown: -1 once it has failed one.
void* Timeline_Alloc(size_t bytes);
int32_t Timeline_FailAllocation(int32_t nth);
