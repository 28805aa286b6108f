#include "core/profiler/profiler.h"
void Profiler_BeginFrame(App*) {}
void Profiler_EndFrame(App*, int, int, int) {}
void Profiler_BeginSample(App*, const char*) {}
void Profiler_EndSample(App*) {}
void Profiler_Shutdown(App*) {}
