#pragma once
struct App;
struct QualitySettings {
    int default_level;
    unsigned vsync;
    float light_render_scale;
};
int QualitySettings_Load(QualitySettings* settings, const char* path, unsigned vsync, float light_render_scale);
int Quality_Init(App* app, const QualitySettings* settings, int level);
int Quality_GetVSyncCount(App* app);
const char* Quality_GetLevelName(App* app);
void Quality_Shutdown(App* app);
