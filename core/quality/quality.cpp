// The current quality level of an engine context.

#include <SDL2/SDL.h>

#include "core/app.h"
#include "core/app_hooks.h"
#include "core/quality/quality.h"

// Holds a copy of the settings; vsync_count starts at the applied level's value but
// Quality_SetVSyncCount can change it on its own.
struct QualityState {
    QualitySettings settings;
    int32_t current_level;
    int32_t vsync_count;
};

namespace {

// Callers check that level is in range. Each quality_changed hook receives the level's light scale
// and post-processing switch, in registration order.
void Apply(App* app, int level) {
    QualityState* q = app->quality;
    q->current_level = level;
    const QualityLevel& l = q->settings.levels[level];
    q->vsync_count = l.vsync_count;
    const AppHooks* hooks = app->hooks;
    for (int32_t i = 0; hooks && i < hooks->quality_changed_count; i++)
        hooks->quality_changed[i](app, l.light_render_scale, l.post_processing);
}

}  // namespace

int Quality_Init(App* app, const QualitySettings* settings, int level) {
    if (!app) return 0;
    // A repeated Init keeps the existing state and overwrites its settings.
    if (!app->quality) {
        app->quality = (QualityState*)SDL_calloc(1, sizeof(QualityState));
        if (!app->quality) return 0;
    }
    QualityState* q = app->quality;
    if (settings) {
        q->settings = *settings;
    } else {
        uint32_t vsync = app->config ? app->config->vsync : 1;
        const AppHooks* hooks = app->hooks;
        // Without a renderer the scale it would start from.
        float scale = hooks && hooks->DefaultLightRenderScale ? hooks->DefaultLightRenderScale(app) : 0.5f;
        QualitySettings_Default(&q->settings, vsync, scale);
    }
    // Sanitising first makes level_count 1-16 and the default valid before the requested level is
    // checked.
    QualitySettings_Sanitize(&q->settings);
    if (level < 0 || level >= q->settings.level_count) level = q->settings.default_level;
    Apply(app, level);
    return 1;
}

void Quality_SetLevel(App* app, int level) {
    if (!app || !app->quality) return;
    if (level < 0 || level >= app->quality->settings.level_count) return;
    Apply(app, level);
}

int Quality_GetLevel(App* app) { return app && app->quality ? app->quality->current_level : -1; }

int Quality_LevelCount(App* app) { return app && app->quality ? app->quality->settings.level_count : 0; }

const char* Quality_LevelName(App* app, int level) {
    if (!app || !app->quality || level < 0 || level >= app->quality->settings.level_count) return "";
    return app->quality->settings.levels[level].name;
}

// Before Init, or after Shutdown, the configured vsync is used, and 1 without a configuration.
int Quality_GetVSyncCount(App* app) {
    if (app && app->quality) return app->quality->vsync_count;
    if (app && app->config) return (int)app->config->vsync;
    return 1;
}

void Quality_SetVSyncCount(App* app, int count) {
    if (!app || !app->quality) return;
    // Clamped to 0-2: -1 gives 0, 5 gives 2.
    app->quality->vsync_count = count < 0 ? 0 : (count > 2 ? 2 : count);
}

void Quality_Shutdown(App* app) {
    if (!app || !app->quality) return;
    SDL_free(app->quality);
    app->quality = nullptr;
}
