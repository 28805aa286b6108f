/*
 * Minimal quality functions: loading reports that no file was read, init reports success, the
 * vsync count comes from the app's configuration or 1, and the level name is always "Ultra".
 */
#include "core/quality/quality.h"
#include "core/app.h"
int QualitySettings_Load(QualitySettings* settings, const char*, unsigned vsync, float light_render_scale) {
    settings->default_level = 0;
    settings->vsync = vsync;
    settings->light_render_scale = light_render_scale;
    return 0;
}
int Quality_Init(App*, const QualitySettings*, int) { return 1; }
int Quality_GetVSyncCount(App* app) { return (app && app->config) ? int(app->config->vsync) : 1; }
const char* Quality_GetLevelName(App*) { return "Ultra"; }
void Quality_Shutdown(App*) {}
