// Pausing: the window pauses on minimise and resumes on restore; the
// world's components are told and may refuse.

#include "core/app.h"
#include "core/app_hooks.h"
#include "core/application/application.h"

void Application_SetPaused(App* app, int paused) {
    if (!app) return;
    uint8_t value = paused ? 1 : 0;
    if (value == app->paused) return;
    uint8_t old = app->paused;
    app->paused = value;
    if (app->world && app->hooks && app->hooks->ApplicationPause && !app->hooks->ApplicationPause(app, value))
        app->paused = old;
}

int Application_IsPaused(App* app) { return app ? app->paused : 0; }
