#pragma once
// "ProjectSettings/Player.txt": how the built game presents itself.

#include <cstdint>

struct SplashLogo {
    char image[256];
    float duration;   // seconds
};

struct SplashSettings {
    uint32_t show;
    int32_t style;        // 0 light on dark, 1 dark on light
    int32_t animation;    // 0 static, 1 dolly, 2 custom
    float zoom[2];        // logo zoom, background zoom
    float background[4];  // RGBA
    char background_image[256];
    float overlay;
    SplashLogo logos[8];
    int32_t logo_count;
};

struct PlayerSettings {
    char product_name[128];
    char company_name[128];
    char version[32];
    int32_t window_width;
    int32_t window_height;
    int32_t fullscreen_mode;    // 0 windowed, 1 fullscreen window, 2 exclusive
    uint32_t resizable;
    uint32_t vsync;
    char icon[256];
    int32_t process_priority;   // 0 normal, 1 above normal, 2 high
    char define_symbols[512];
    uint32_t graphics_apis_auto;
    int32_t graphics_apis[3];   // back-end ids: 1 d3d11, 2 d3d12, 3 vulkan
    int32_t graphics_api_count;
    SplashSettings splash;
};

void PlayerSettings_Default(PlayerSettings* settings);
void SplashSettings_Default(SplashSettings* splash);
// Always fills the defaults first; 0 when the file is missing or its first
// line is wrong.
int PlayerSettings_Load(PlayerSettings* settings, const char* path);
int PlayerSettings_Save(const PlayerSettings* settings, const char* path);

const char* PlayerSettings_FullscreenName(int mode);
const char* PlayerSettings_PriorityName(int priority);
const char* PlayerSettings_APIKey(int id);
int PlayerSettings_IsWindowsAPI(int id);
// The back-end list for the GPU layer; returns its length (1 to 3).
int PlayerSettings_GraphicsAPIs(const PlayerSettings* settings, int* out);
int PlayerSettings_UsesVulkan(const PlayerSettings* settings);

// Reads a double-quoted value with \" and \\ escapes into `out` (at most
// capacity - 1 characters). Returns 1 when the closing quote was found.
int Settings_ReadQuoted(const char* text, char* out, int capacity);
