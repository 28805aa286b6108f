#pragma once
#include <cstdint>
struct App;
void Profiler_BeginFrame(App* app);
void Profiler_EndFrame(App* app, int draw_calls, int triangles, int instances);
void Profiler_BeginSample(App* app, const char* name);
void Profiler_EndSample(App* app);
void Profiler_Shutdown(App* app);

// Marker-based samples (the world update); the built-in markers keep their ids.
using ProfilerMarker = int32_t;
enum ProfilerBuiltinMarker : int32_t {
    PROFILER_MARKER_NONE = 0, PROFILER_MARKER_FRAME = 1, PROFILER_MARKER_INPUT = 2, PROFILER_MARKER_UI_UPDATE = 3,
    PROFILER_MARKER_WORLD_UPDATE = 4, PROFILER_MARKER_UPDATE = 5, PROFILER_MARKER_FIXED_UPDATE = 6,
    PROFILER_MARKER_LATE_UPDATE = 7, PROFILER_MARKER_WORLD_APPLY_COMMANDS = 8, PROFILER_MARKER_EVENTS = 9,
    PROFILER_MARKER_PHYSICS2D_STEP = 10, PROFILER_MARKER_PHYSICS2D_FRAME = 11, PROFILER_MARKER_ANIMATION = 12,
    PROFILER_MARKER_IK2D = 13, PROFILER_MARKER_SPRITE_RESOLVER = 14, PROFILER_MARKER_SPRITE_SHAPE = 15,
    PROFILER_MARKER_PARTICLES = 16, PROFILER_MARKER_TRAILS = 17, PROFILER_MARKER_VIRTUAL_CAMERAS = 18,
    PROFILER_MARKER_TILEMAP = 19, PROFILER_MARKER_NAVMESH = 34, PROFILER_MARKER_TWEENS = 41,
};
ProfilerMarker Profiler_Marker(App* app, const char* name, int category);
ProfilerMarker Profiler_TypeMarker(App* app, int type, int phase);
void Profiler_BeginSample(App* app, ProfilerMarker marker);
void Profiler_EndSample(App* app, ProfilerMarker marker);
