// The target frame rate and the wait at the start of every normal frame.
// Frames are paced start to start: an overrun is not paid back by a shorter
// wait, and while vsync is on the display paces the frames instead.

#include "core/app.h"
#include "core/application/application.h"
#include "core/platform/sdl_compat.h"
#include "core/quality/quality.h"

void Application_SetTargetFrameRate(App* app, int frames_per_second) {
    if (app) app->target_frame_rate = frames_per_second > 0 ? frames_per_second : -1;
}

int Application_TargetFrameRate(App* app) {
    return app && app->target_frame_rate > 0 ? app->target_frame_rate : -1;
}

void Application_WaitForTargetFrame(App* app) {
    if (!app) return;
    uint64_t now = KST_MonotonicNS();
    const int target = app->target_frame_rate;
    const int editor = app->config && app->config->editor;
    if (target > 0 && app->last_frame_start_set && Quality_GetVSyncCount(app) == 0 && !editor) {
        uint64_t deadline = app->last_frame_start_ns + 1000000000ull / (uint64_t)target;
        if (now < deadline) {
            KST_DelayPrecise(deadline - now);
            now = KST_MonotonicNS();
        }
    }
    app->last_frame_start_ns = now;
    app->last_frame_start_set = 1;
}
