#pragma once
struct App;
void Profiler_BeginFrame(App* app);
void Profiler_EndFrame(App* app, int draw_calls, int triangles, int instances);
void Profiler_BeginSample(App* app, const char* name);
void Profiler_EndSample(App* app);
void Profiler_Shutdown(App* app);
