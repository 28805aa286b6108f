// Pausing: the window pauses on minimise and resumes on restore; the
// world's components are told and may refuse.

#include "core/app.h"
#include "core/application/application.h"
#include "world/world.h"

void Application_SetPaused(App* app, int paused) {
    if (!app) return;
    uint8_t value = paused ? 1 : 0;
    if (value == app->paused) return;
    uint8_t old = app->paused;
    app->paused = value;
    if (app->world && !World_ApplicationPause(app, value)) app->paused = old;
}

int Application_IsPaused(App* app) { return app ? app->paused : 0; }
