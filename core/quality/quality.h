#pragma once
// Quality levels: named presets of the vsync count, the 2D light texture's
// render scale and the post-processing switch, from
// "ProjectSettings/Quality.txt" ("KST_QUALITY 1") or a built-in table.

#include <cstdint>

struct App;

enum { QUALITY_MAX_LEVELS = 16, QUALITY_NAME_SIZE = 32 };

struct QualityLevel {
    char name[QUALITY_NAME_SIZE];
    int32_t vsync_count;        // 0-2
    float light_render_scale;   // 0.05-1
    int32_t post_processing;    // 0 or 1
};

struct QualitySettings {
    QualityLevel levels[QUALITY_MAX_LEVELS];
    int32_t level_count;        // 1-16 after sanitising
    int32_t default_level;
};

// The six built-in levels; "Ultra" (the default) takes the player's vsync
// and the renderer's light scale.
void QualitySettings_Default(QualitySettings* settings, uint32_t vsync, float light_render_scale);
// Defaults first; 1 when the file was read and replaced them.
int QualitySettings_Load(QualitySettings* settings, const char* path, uint32_t vsync, float light_render_scale);
int QualitySettings_Save(const QualitySettings* settings, const char* path);
void QualitySettings_Sanitize(QualitySettings* settings);

// Makes the state when missing, copies and sanitises the settings and applies
// the level (the default level when out of range, e.g. -1). 1 on success.
int Quality_Init(App* app, const QualitySettings* settings, int level);
void Quality_SetLevel(App* app, int level);
int Quality_GetLevel(App* app);
int Quality_LevelCount(App* app);
const char* Quality_LevelName(App* app, int level);
int Quality_GetVSyncCount(App* app);
void Quality_SetVSyncCount(App* app, int count);
void Quality_Shutdown(App* app);
