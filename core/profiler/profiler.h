#pragma once
// The profiler: when switched on, a ring of the most recent frames with
// their counters and, per job thread, nested timed samples of named markers.
// Frames can be read back, and development builds save and load captures
// ("KSTPROF" version 2).

#include <cstdint>

struct App;

using ProfilerMarker = int32_t;

// The built-in markers (id = row of the marker table).
enum ProfilerBuiltinMarker : int32_t {
    PROFILER_MARKER_NONE = 0,
    PROFILER_MARKER_FRAME = 1,
    PROFILER_MARKER_INPUT = 2,
    PROFILER_MARKER_UI_UPDATE = 3,
    PROFILER_MARKER_WORLD_UPDATE = 4,
    PROFILER_MARKER_UPDATE = 5,
    PROFILER_MARKER_FIXED_UPDATE = 6,
    PROFILER_MARKER_LATE_UPDATE = 7,
    PROFILER_MARKER_WORLD_APPLY_COMMANDS = 8,
    PROFILER_MARKER_EVENTS = 9,
    PROFILER_MARKER_PHYSICS2D_STEP = 10,
    PROFILER_MARKER_PHYSICS2D_FRAME = 11,
    PROFILER_MARKER_ANIMATION = 12,
    PROFILER_MARKER_IK2D = 13,
    PROFILER_MARKER_SPRITE_RESOLVER = 14,
    PROFILER_MARKER_SPRITE_SHAPE = 15,
    PROFILER_MARKER_PARTICLES = 16,
    PROFILER_MARKER_TRAILS = 17,
    PROFILER_MARKER_VIRTUAL_CAMERAS = 18,
    PROFILER_MARKER_TILEMAP = 19,
    PROFILER_MARKER_TRANSFORM_UPDATE_WORLD = 20,
    PROFILER_MARKER_RENDER = 21,
    PROFILER_MARKER_RENDER_VIEW = 22,
    PROFILER_MARKER_RENDER_PREPARE = 23,
    PROFILER_MARKER_RENDER_LIGHTS2D = 24,
    PROFILER_MARKER_RENDER_DRAW = 25,
    PROFILER_MARKER_RENDER_POST_PROCESS = 26,
    PROFILER_MARKER_UI_RENDER = 27,
    PROFILER_MARKER_PRESENT = 28,
    PROFILER_MARKER_AUDIO = 29,
    PROFILER_MARKER_SCENE_LOAD = 30,
    PROFILER_MARKER_EDITOR_GUI = 31,
    PROFILER_MARKER_EDITOR_RENDER = 32,
    PROFILER_MARKER_TIMELINE = 33,
    PROFILER_MARKER_NAVMESH = 34,
    PROFILER_MARKER_RENDER_GI2D = 35,
    PROFILER_MARKER_RENDER_PREPARE_FRAME = 36,
    PROFILER_MARKER_RENDER_PREPARE_GATHER = 37,
    PROFILER_MARKER_RENDER_PREPARE_GATHER_OTHER = 38,
    PROFILER_MARKER_RENDER_PREPARE_LIGHTS2D = 39,
    PROFILER_MARKER_RENDER_PREPARE_SORT = 40,
    PROFILER_MARKER_TWEENS = 41,
    PROFILER_MARKER_RENDER_PREPARE_CASTERS2D = 42,
    PROFILER_MARKER_RENDER_PREPARE_TILE_CASTERS2D = 43,
    PROFILER_MARKER_RENDER_PREPARE_CASTER_SORT2D = 44,
    PROFILER_MARKER_RENDER_SHADOWS2D = 45,
    PROFILER_MARKER_RENDER_PREPARE_CASTER_CACHE2D = 46,
    PROFILER_MARKER_RENDER_PREPARE_CASTER_BUILD2D = 47,
    PROFILER_MARKER_RENDER_PREPARE_LIST_CASTERS2D = 48,
    PROFILER_BUILTIN_MARKER_COUNT = 49,
};

// Marker categories (for display).
enum ProfilerCategory {
    PROFILER_CATEGORY_GENERAL = 0,
    PROFILER_CATEGORY_LOGIC = 1,
    PROFILER_CATEGORY_PHYSICS = 2,
    PROFILER_CATEGORY_ANIMATION = 3,
    PROFILER_CATEGORY_RENDERING = 4,
    PROFILER_CATEGORY_UI = 5,
    PROFILER_CATEGORY_AUDIO = 6,
    PROFILER_CATEGORY_PRESENT = 7,
    PROFILER_CATEGORY_EDITOR = 8,
};

struct ProfilerSample {
    int32_t marker;
    int32_t depth;      // 0 for an outermost sample
    uint64_t begin;     // performance-counter ticks
    uint64_t end;       // 0 while open
};

// The frame counters, laid out like the capture file's 88-byte block.
struct ProfilerCounters {
    int32_t draw_calls;
    int32_t triangles;
    int32_t instances;
    int32_t entities;
    int32_t components;
    int32_t physics[5];
    uint64_t texture_bytes;
    uint64_t mesh_bytes;
    uint64_t audio_bytes;
    uint64_t private_bytes;
    float gpu_ms;            // -1 = none
    float input_latency_ms;  // -1 = none
    int32_t presses;
    float time_scale;
};
static_assert(sizeof(ProfilerCounters) == 88, "counter block");

struct ProfilerFrameInfo {
    uint64_t number;
    uint64_t begin;
    uint64_t end;
    int32_t thread_count;
    ProfilerCounters counters;
};

ProfilerMarker Profiler_Marker(App* app, const char* name, int category);
const char* Profiler_MarkerName(App* app, ProfilerMarker id);
int Profiler_MarkerCategory(App* app, ProfilerMarker id);
int Profiler_MarkerCount(App* app);
// Marker of a component type's phase (0 Update, 1 FixedUpdate, 2 LateUpdate).
ProfilerMarker Profiler_TypeMarker(App* app, int type, int phase);

void Profiler_SetEnabled(App* app, int on);
int Profiler_Enabled(App* app);
void Profiler_SetCapacity(App* app, int frames);
void Profiler_Clear(App* app);

// Frame boundaries, called by the frame loop only.
void Profiler_BeginFrame(App* app);
void Profiler_EndFrame(App* app, int draw_calls, int triangles, int instances);
// Samples nest per thread; the marker given to EndSample plays no part.
void Profiler_BeginSample(App* app, ProfilerMarker marker);
void Profiler_EndSample(App* app, ProfilerMarker marker);

// Times the enclosing block as one sample while the profiler records.
struct ProfilerScope {
    App* app;
    ProfilerMarker marker;
    ProfilerScope(App* app, ProfilerMarker marker);
    ~ProfilerScope();
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};

int Profiler_FrameCount(App* app);
// Frame i (0 = oldest) without its samples.
int Profiler_FrameInfo(App* app, int i, ProfilerFrameInfo* out);
int Profiler_FrameSamples(App* app, int i, int thread, const ProfilerSample** out);
float Profiler_ThreadBusyMs(App* app, int i, int thread);
double Profiler_TicksToMs(App* app, uint64_t ticks);

// Development builds only: other builds neither write nor read captures
// and return 0.
int Profiler_SaveCapture(App* app, const char* path);
int Profiler_LoadCapture(App* app, const char* path);

void Profiler_Shutdown(App* app);
