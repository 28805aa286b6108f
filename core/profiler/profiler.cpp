// The profiler's recorder: markers, the frame ring and per-thread samples.

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/app.h"
#include "core/app_hooks.h"
#include "core/input/input.h"
#include "core/jobs/jobs.h"
#include "core/profiler/profiler.h"
#include "core/profiler/profiler_state.h"
#include "core/time/time.h"
#include "gpu/gpu.h"

namespace {

// A built-in marker's name and its category number, copied into the marker table when the profiler
// state is created.
struct BuiltinMarker {
    const char* name;
    uint8_t category;
};

// Indexed by built-in marker id, so the order fixes each id. Profiler_Marker searches names from
// 1, so entry 0 is never matched, and 0 is the id returned when a marker cannot be made.
const BuiltinMarker kBuiltinMarkers[PROFILER_BUILTIN_MARKER_COUNT] = {
    {"(yok)", 0},
    {"Frame", 0},
    {"Input", 0},
    {"UI.Update", 5},
    {"World.Update", 0},
    {"Update", 1},
    {"FixedUpdate", 1},
    {"LateUpdate", 1},
    {"World.ApplyCommands", 0},
    {"Events", 1},
    {"Physics2D.Step", 2},
    {"Physics2D.Frame", 2},
    {"Animation", 3},
    {"IK 2D", 3},
    {"Sprite Resolver", 3},
    {"Sprite sekilleri", 4},
    {"Particles", 4},
    {"Trails", 4},
    {"Virtual Cameras", 0},
    {"Tilemap", 0},
    {"Transform.UpdateWorld", 4},
    {"Render", 4},
    {"Render.View", 4},
    {"Render.Prepare", 4},
    {"Render.Lights2D", 4},
    {"Render.Draw", 4},
    {"Render.PostProcess", 4},
    {"UI.Render", 5},
    {"Present", 7},
    {"Audio", 6},
    {"Scene.Load", 0},
    {"Editor.GUI", 8},
    {"Editor.Render", 8},
    {"Timeline", 3},
    {"NavMesh", 0},
    {"Render.GI2D", 4},
    {"Render.Prepare.Frame", 4},
    {"Render.Prepare.Gather", 4},
    {"Render.Prepare.GatherOther", 4},
    {"Render.Prepare.Lights2D", 4},
    {"Render.Prepare.Sort", 4},
    {"Tweens", 3},
    {"Render.Prepare.Casters2D", 4},
    {"Render.Prepare.TileCasters2D", 4},
    {"Render.Prepare.CasterSort2D", 4},
    {"Render.Shadows2D", 4},
    {"Render.Prepare.CasterCache2D", 4},
    {"Render.Prepare.CasterBuild2D", 4},
    {"Render.Prepare.ListCasters2D", 4},
};

// Indexed by the phase argument of Profiler_TypeMarker, which accepts only 0 to 2.
const char* const kPhaseNames[3] = {"Update", "FixedUpdate", "LateUpdate"};

uint64_t Now() { return SDL_GetPerformanceCounter(); }

// Resident bytes not shared with other processes; 0 when unknown.
uint64_t ProcessPrivateBytes() {
    // statm counts in pages: resident 5000 and shared 1000 with 4096-byte pages give 4000 × 4096 =
    // 16,384,000 bytes.
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0, shared = 0;
    int read = fscanf(f, "%lu %lu %lu", &size, &resident, &shared);
    fclose(f);
    if (read != 3 || resident < shared) return 0;
    long page = sysconf(_SC_PAGESIZE);
    return (uint64_t)(resident - shared) * (uint64_t)(page > 0 ? page : 4096);
}

// Non-null only while profiling, between Profiler_BeginFrame and Profiler_EndFrame.
ProfilerFrame* RecordingFrame(App* app) {
    Profiler* p = app ? app->profiler : nullptr;
    if (!p || !app->profiling || !p->frames || !p->frame_open) return nullptr;
    return &p->frames[p->index];
}

void FillInputLatency(App* app, Profiler* p, ProfilerFrame* frame) {
    uint64_t earliest = 0;
    const int presses = Input_FramePresses(app, &earliest);
    frame->counters.presses = presses;
    if (presses <= 0) return;
    // Latency runs from the frame's earliest press to the end of the last Present sample on thread
    // 0, or to the frame's end when there is none. At 0.0001 ms per tick, 10,000 ticks give 1 ms.
    uint64_t reference = frame->end;
    if (frame->thread_count > 0) {
        const ProfilerThread& main_thread = frame->threads[0];
        for (int i = main_thread.sample_count - 1; i >= 0; --i) {
            if (main_thread.samples[i].marker == PROFILER_MARKER_PRESENT) {
                reference = main_thread.samples[i].end;
                break;
            }
        }
    }
    frame->counters.input_latency_ms = reference > earliest ? (float)((double)(reference - earliest) * p->ms_per_tick) : 0.0f;
}

// Closes the timer tagged with this frame's number, then drains every finished result. A result
// can belong to an earlier frame still in the ring, so it is matched by tag; a frame already
// overwritten gets none.
void CollectGpuTimes(App* app, Profiler* p, ProfilerFrame* frame) {
    if (!app->gpu) return;
    GPU_TimerEnd(app->gpu, frame->number);
    uint64_t tag = 0;
    float ms = 0.0f;
    int result;
    while ((result = GPU_TimerPoll(app->gpu, &tag, &ms)) != 0) {
        // Only a result of 1 carries a time; a 0 ends the loop, and any other result is skipped.
        if (result != 1) continue;
        if (frame->number == tag) {
            frame->counters.gpu_ms = ms;
            continue;
        }
        for (int i = 0; i < p->count; ++i) {
            ProfilerFrame* f = Profiler_FrameAt(p, i);
            if (f && f->number == tag) f->counters.gpu_ms = ms;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- state and frames

Profiler* Profiler_State(App* app) {
    if (!app) return nullptr;
    if (app->profiler) return app->profiler;
    // Created lazily on first use; frames are not allocated here but when profiling is switched
    // on.
    Profiler* p = (Profiler*)SDL_calloc(1, sizeof(Profiler));
    if (!p) return nullptr;
    p->marker_capacity = 113;
    p->markers = (ProfilerMarkerEntry*)SDL_calloc((size_t)p->marker_capacity, sizeof(ProfilerMarkerEntry));
    if (!p->markers) {
        SDL_free(p);
        return nullptr;
    }
    for (int i = 0; i < PROFILER_BUILTIN_MARKER_COUNT; ++i) {
        snprintf(p->markers[i].name, sizeof p->markers[i].name, "%s", kBuiltinMarkers[i].name);
        p->markers[i].category = kBuiltinMarkers[i].category;
    }
    p->marker_count = PROFILER_BUILTIN_MARKER_COUNT;
    p->capacity = PROFILER_DEFAULT_CAPACITY;
    uint64_t frequency = SDL_GetPerformanceFrequency();
    // Frequency 10,000,000 gives 0.0001 ms per tick; a zero frequency is treated as 1 to avoid
    // dividing by zero.
    p->ms_per_tick = 1000.0 / (double)(frequency ? frequency : 1);
    app->profiler = p;
    return p;
}

void Profiler_FreeFrames(Profiler* p) {
    // Leaves capacity, count and index as they are; each caller resets the ones it needs.
    if (!p || !p->frames) return;
    for (int i = 0; i < p->capacity; ++i) {
        ProfilerFrame& f = p->frames[i];
        for (int t = 0; t < f.thread_count; ++t) SDL_free(f.threads[t].samples);
        SDL_free(f.threads);
    }
    SDL_free(p->frames);
    p->frames = nullptr;
}

int Profiler_AllocFrames(Profiler* p, int capacity, int threads) {
    if (capacity <= 0 || threads <= 0) return 0;
    p->frames = (ProfilerFrame*)SDL_calloc((size_t)capacity, sizeof(ProfilerFrame));
    if (!p->frames) return 0;
    p->capacity = capacity;
    p->threads_per_frame = threads;
    for (int i = 0; i < capacity; ++i) {
        // Each frame gets zeroed thread records; their sample arrays grow later in
        // Profiler_BeginSample.
        p->frames[i].threads = (ProfilerThread*)SDL_calloc((size_t)threads, sizeof(ProfilerThread));
        if (!p->frames[i].threads) {
            Profiler_FreeFrames(p);
            return 0;
        }
        p->frames[i].thread_count = threads;
    }
    return 1;
}

ProfilerFrame* Profiler_FrameAt(Profiler* p, int i) {
    if (!p || !p->frames || i < 0 || i >= p->count) return nullptr;
    // Position 0 is the oldest frame: with capacity 4, index 1 and count 4, the oldest is slot 1,
    // and position 3 maps to slot 0, the newest.
    int oldest = (p->index - p->count + p->capacity) % p->capacity;
    return &p->frames[(oldest + i) % p->capacity];
}

// ---------------------------------------------------------------- markers

ProfilerMarker Profiler_Marker(App* app, const char* name, int category) {
    Profiler* p = Profiler_State(app);
    if (!p || !name || !name[0]) return 0;
    char cut[PROFILER_MARKER_NAME_SIZE];
    // Names are cut before they are compared, so two long names that share the first
    // PROFILER_MARKER_NAME_SIZE - 1 characters get one id.
    snprintf(cut, sizeof cut, "%s", name);
    for (int i = 1; i < p->marker_count; ++i)
        if (strcmp(p->markers[i].name, cut) == 0) return i;
    if (p->marker_count == p->marker_capacity) {
        int capacity = p->marker_capacity * 2;
        void* grown = SDL_realloc(p->markers, (size_t)capacity * sizeof(ProfilerMarkerEntry));
        if (!grown) return 0;
        p->markers = (ProfilerMarkerEntry*)grown;
        p->marker_capacity = capacity;
    }
    ProfilerMarkerEntry& entry = p->markers[p->marker_count];
    memcpy(entry.name, cut, sizeof entry.name);
    // Categories outside 0 to 8 are stored as 0.
    entry.category = (uint8_t)(category >= 0 && category <= 8 ? category : 0);
    return p->marker_count++;
}

const char* Profiler_MarkerName(App* app, ProfilerMarker id) {
    Profiler* p = Profiler_State(app);
    return p && id >= 0 && id < p->marker_count ? p->markers[id].name : "";
}

int Profiler_MarkerCategory(App* app, ProfilerMarker id) {
    Profiler* p = Profiler_State(app);
    return p && id >= 0 && id < p->marker_count ? p->markers[id].category : 0;
}

int Profiler_MarkerCount(App* app) {
    Profiler* p = Profiler_State(app);
    return p ? p->marker_count : 0;
}

ProfilerMarker Profiler_TypeMarker(App* app, int type, int phase) {
    Profiler* p = Profiler_State(app);
    if (!p || phase < 0 || phase > 2 || type < 0 || !app->world) return 0;
    if (type >= p->type_marker_length) {
        // The cache keeps three entries per type and grows from 16 by doubling until it covers
        // type: type 40 gives 16, 32 and then 64.
        int length = p->type_marker_length ? p->type_marker_length : 16;
        while (length <= type) length *= 2;
        void* grown = SDL_realloc(p->type_markers, (size_t)length * 3 * sizeof(int32_t));
        if (!grown) return 0;
        p->type_markers = (int32_t*)grown;
        memset(p->type_markers + p->type_marker_length * 3, 0,
               (size_t)(length - p->type_marker_length) * 3 * sizeof(int32_t));
        p->type_marker_length = length;
    }
    int32_t& cached = p->type_markers[type * 3 + phase];
    // 0 means not yet made, so a marker that failed to register is tried again on the next call.
    if (cached == 0) {
        const char* type_name = app->hooks && app->hooks->TypeName ? app->hooks->TypeName(app, type) : nullptr;
        char name[PROFILER_MARKER_NAME_SIZE];
        snprintf(name, sizeof name, "%s.%s", type_name ? type_name : "?", kPhaseNames[phase]);
        cached = Profiler_Marker(app, name, PROFILER_CATEGORY_LOGIC);
    }
    return cached;
}

// ---------------------------------------------------------------- switch and ring

void Profiler_SetEnabled(App* app, int on) {
    Profiler* p = Profiler_State(app);
    if (!p) return;
    // Switching off keeps the recorded frames so that they can still be read.
    if (!on) {
        app->profiling = 0;
        Job_SetTiming(app, 0);
        p->frame_open = 0;
        return;
    }
    // A loaded recording is dropped, so recording restarts in a fresh ring.
    if (p->loaded) {
        Profiler_FreeFrames(p);
        p->capacity = PROFILER_DEFAULT_CAPACITY;
        p->index = p->count = 0;
        p->threads_per_frame = 0;
        p->loaded = 0;
        p->frame_open = 0;
    }
    const int threads = Job_ThreadCount(app);
    // The ring is rebuilt only when it is missing or was sized for a different worker count.
    if (!(p->frames && p->threads_per_frame == threads)) {
        Profiler_FreeFrames(p);
        p->frame_open = 0;
        p->index = p->count = 0;
        if (!Profiler_AllocFrames(p, p->capacity, threads)) {
            app->profiling = 0;
            Job_SetTiming(app, 0);
            return;
        }
    }
    if (!app->profiling) {
        p->next_frame_number++;  // a gap in the numbers marks a new recording
        app->profiling = 1;
        Job_SetTiming(app, 1);
    }
}

int Profiler_Enabled(App* app) { return app ? app->profiling : 0; }

void Profiler_SetCapacity(App* app, int frames) {
    Profiler* p = Profiler_State(app);
    if (!p || frames <= 0) return;
    Profiler_FreeFrames(p);
    p->count = p->index = 0;
    p->frame_open = 0;
    p->capacity = frames;
    // Frames are allocated now only while profiling; otherwise the next Profiler_SetEnabled
    // allocates them with the new capacity, which is kept even when allocation fails.
    if (app->profiling && p->threads_per_frame > 0 && !Profiler_AllocFrames(p, frames, p->threads_per_frame)) {
        Profiler_FreeFrames(p);
        p->capacity = frames;
    }
}

void Profiler_Clear(App* app) {
    Profiler* p = Profiler_State(app);
    if (!p) return;
    // Sample arrays and thread records stay allocated; only the counts are reset.
    if (p->frames)
        for (int i = 0; i < p->capacity; ++i)
            for (int t = 0; t < p->frames[i].thread_count; ++t) p->frames[i].threads[t].sample_count = 0;
    p->index = p->count = 0;
    p->frame_open = 0;
}

// ---------------------------------------------------------------- recording

void Profiler_BeginFrame(App* app) {
    Profiler* p = app ? app->profiler : nullptr;
    if (!p || !app->profiling || !p->frames) return;
    ProfilerFrame& f = p->frames[p->index];
    for (int t = 0; t < f.thread_count; ++t) {
        f.threads[t].sample_count = 0;
        f.threads[t].depth = 0;
        f.threads[t].busy_ticks = 0;
    }
    memset(&f.counters, 0, sizeof f.counters);
    // -1 means not measured; it stays so when no GPU result arrives or no key was pressed.
    f.counters.gpu_ms = -1.0f;
    f.counters.input_latency_ms = -1.0f;
    f.counters.time_scale = 1.0f;
    f.number = p->next_frame_number++;
    f.begin = f.end = Now();
    p->frame_open = 1;
    if (app->gpu) GPU_TimerBegin(app->gpu);
}

void Profiler_BeginSample(App* app, ProfilerMarker marker) {
    ProfilerFrame* f = RecordingFrame(app);
    if (!f) return;
    // Each worker records into its own thread record, so workers do not share sample arrays.
    const int index = Job_CurrentWorker();
    if (index < 0 || index >= app->profiler->threads_per_frame || index >= f->thread_count) return;
    ProfilerThread& t = f->threads[index];
    // Depth is counted even past PROFILER_STACK_DEPTH, so that Profiler_EndSample stays paired;
    // deeper samples are simply not recorded.
    const int depth = t.depth++;
    if (depth >= PROFILER_STACK_DEPTH) return;
    if (t.sample_count == t.capacity) {
        // Grows from 256 by doubling, and stops once capacity reaches PROFILER_MAX_SAMPLES.
        int capacity = t.capacity == 0 ? 256 : t.capacity * 2;
        void* grown = t.capacity < PROFILER_MAX_SAMPLES ? SDL_realloc(t.samples, (size_t)capacity * sizeof(ProfilerSample))
                                                        : nullptr;
        if (!grown) {
            // -1 tells Profiler_EndSample that this level has no sample to close.
            t.stack[depth] = -1;
            return;
        }
        t.samples = (ProfilerSample*)grown;
        t.capacity = capacity;
    }
    t.samples[t.sample_count] = {marker, depth, Now(), 0};
    t.stack[depth] = t.sample_count++;
}

void Profiler_EndSample(App* app, ProfilerMarker marker) {
    (void)marker;
    ProfilerFrame* f = RecordingFrame(app);
    if (!f) return;
    const int index = Job_CurrentWorker();
    if (index < 0 || index >= app->profiler->threads_per_frame || index >= f->thread_count) return;
    ProfilerThread& t = f->threads[index];
    if (t.depth == 0) return;
    const int depth = --t.depth;
    if (depth < PROFILER_STACK_DEPTH && t.stack[depth] >= 0) t.samples[t.stack[depth]].end = Now();
}

void Profiler_EndFrame(App* app, int draw_calls, int triangles, int instances) {
    ProfilerFrame* f = RecordingFrame(app);
    if (!f) return;
    Profiler* p = app->profiler;
    f->end = Now();
    for (int t = 0; t < f->thread_count; ++t) {
        ProfilerThread& thread = f->threads[t];
        // Samples still open when the frame ends are closed at the frame's end time.
        for (int i = 0; i < thread.sample_count; ++i)
            if (thread.samples[i].end == 0) thread.samples[i].end = f->end;
    }

    uint64_t busy[PROFILER_MAX_THREADS];
    memset(busy, 0, sizeof busy);
    const int taken = Job_TakeBusyTicks(app, busy, PROFILER_MAX_THREADS);
    for (int t = 0; t < taken && t < f->thread_count; ++t) f->threads[t].busy_ticks = busy[t];

    ProfilerCounters& c = f->counters;
    c.draw_calls = draw_calls;
    c.triangles = triangles;
    c.instances = instances;
    if (app->hooks && app->hooks->FillCounters) app->hooks->FillCounters(app, &c);
    c.private_bytes = ProcessPrivateBytes();
    c.time_scale = app->time ? app->time->time_scale : 1.0f;
    // Runs after the open samples are closed, since it reads the end time of Present.
    FillInputLatency(app, p, f);
    CollectGpuTimes(app, p, f);

    p->frame_open = 0;
    // Advancing the ring overwrites the oldest frame once count reaches capacity.
    p->index = (p->index + 1) % p->capacity;
    if (p->count < p->capacity) p->count++;
}

// ---------------------------------------------------------------- read-back

int Profiler_FrameCount(App* app) { return app && app->profiler ? app->profiler->count : 0; }

int Profiler_FrameInfo(App* app, int i, ProfilerFrameInfo* out) {
    ProfilerFrame* f = Profiler_FrameAt(app ? app->profiler : nullptr, i);
    if (!f || !out) return 0;
    out->number = f->number;
    out->begin = f->begin;
    out->end = f->end;
    out->thread_count = f->thread_count;
    out->counters = f->counters;
    return 1;
}

int Profiler_FrameSamples(App* app, int i, int thread, const ProfilerSample** out) {
    ProfilerFrame* f = Profiler_FrameAt(app ? app->profiler : nullptr, i);
    if (out) *out = nullptr;
    if (!f || thread < 0 || thread >= f->thread_count) return 0;
    if (out) *out = f->threads[thread].samples;
    return f->threads[thread].sample_count;
}

float Profiler_ThreadBusyMs(App* app, int i, int thread) {
    Profiler* p = app ? app->profiler : nullptr;
    ProfilerFrame* f = Profiler_FrameAt(p, i);
    if (!f || thread < 0 || thread >= f->thread_count) return 0.0f;
    // Thread 0 is measured by the frame's wall time, and the other threads by the busy ticks taken
    // from the job system.
    const uint64_t ticks = thread == 0 ? (f->end > f->begin ? f->end - f->begin : 0) : f->threads[thread].busy_ticks;
    return (float)((double)ticks * p->ms_per_tick);
}

double Profiler_TicksToMs(App* app, uint64_t ticks) {
    Profiler* p = Profiler_State(app);
    if (!p) return 0.0;
    return (double)ticks * p->ms_per_tick;
}

void Profiler_Shutdown(App* app) {
    Profiler* p = app ? app->profiler : nullptr;
    if (!p) return;
    if (app->profiling) Job_SetTiming(app, 0);
    app->profiling = 0;
    Profiler_FreeFrames(p);
    SDL_free(p->markers);
    SDL_free(p->type_markers);
    SDL_free(p);
    app->profiler = nullptr;
}

// Profiling is checked on entry and on exit separately, so switching it in between leaves an
// unpaired begin or end, which the depth counter tolerates.
ProfilerScope::ProfilerScope(App* a, ProfilerMarker m) : app(a), marker(m) {
    if (app && app->profiling) Profiler_BeginSample(app, marker);
}

ProfilerScope::~ProfilerScope() {
    if (app && app->profiling) Profiler_EndSample(app, marker);
}
