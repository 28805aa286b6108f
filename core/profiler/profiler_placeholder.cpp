/*
 * Empty definitions of the profiler's recording entry points: frame and sample calls do nothing,
 * and marker lookups return 0, which is PROFILER_MARKER_NONE.
 */
#include "core/profiler/profiler.h"
void Profiler_BeginFrame(App*) {}
void Profiler_EndFrame(App*, int, int, int) {}
void Profiler_BeginSample(App*, const char*) {}
void Profiler_EndSample(App*) {}
void Profiler_Shutdown(App*) {}
ProfilerMarker Profiler_Marker(App*, const char*, int) { return 0; }
ProfilerMarker Profiler_TypeMarker(App*, int, int) { return 0; }
void Profiler_BeginSample(App*, ProfilerMarker) {}
void Profiler_EndSample(App*, ProfilerMarker) {}
