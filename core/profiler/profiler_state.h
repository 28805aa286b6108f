#pragma once
// The profiler's records, shared by the recorder and the capture file code.
// Internal to core/profiler.

#include <cstdint>
#include "core/profiler/profiler.h"

enum {
    PROFILER_MARKER_NAME_SIZE = 96,
    PROFILER_STACK_DEPTH = 64,
    PROFILER_DEFAULT_CAPACITY = 300,
    PROFILER_MAX_THREADS = 65,
    PROFILER_MAX_SAMPLES = 200000,
};

struct ProfilerMarkerEntry {
    char name[PROFILER_MARKER_NAME_SIZE];
    uint8_t category;
};

struct ProfilerThread {
    ProfilerSample* samples;
    int32_t sample_count;
    int32_t capacity;
    int32_t stack[PROFILER_STACK_DEPTH];   // sample indices, -1 for a dropped one
    int32_t depth;
    uint64_t busy_ticks;
};

struct ProfilerFrame {
    uint64_t number;
    uint64_t begin;
    uint64_t end;
    ProfilerCounters counters;
    ProfilerThread* threads;
    int32_t thread_count;
};

struct Profiler {
    ProfilerMarkerEntry* markers;
    int32_t marker_count;
    int32_t marker_capacity;
    int32_t* type_markers;       // three per component type, 0 = not made
    int32_t type_marker_length;  // in types
    ProfilerFrame* frames;
    int32_t capacity;
    int32_t index;               // frame being recorded
    int32_t count;               // frames recorded
    uint8_t frame_open;
    uint8_t loaded;
    uint64_t next_frame_number;
    int32_t threads_per_frame;
    double ms_per_tick;
};

// The state, made on first use; null only when out of memory.
Profiler* Profiler_State(App* app);
// Frees every frame and its samples (the ring itself too).
void Profiler_FreeFrames(Profiler* p);
// A ring of `capacity` frames with `threads` thread records each; 1 on success.
int Profiler_AllocFrames(Profiler* p, int capacity, int threads);
// The frame at position i counted from the oldest, or null.
ProfilerFrame* Profiler_FrameAt(Profiler* p, int i);
