// The game's view of the screen: mode, resolution, DPI and the player's
// saved choice between runs.

#include <cmath>

#include "core/app.h"
#include "core/platform/sdl_compat.h"
#include "core/prefs/prefs.h"
#include "core/window/window.h"

namespace {

const char* const kPrefWidth = "Ekran Genislik";
const char* const kPrefHeight = "Ekran Yukseklik";
const char* const kPrefMode = "Ekran Modu";

// Any value outside 0 to 2 becomes windowed.
int ValidMode(int mode) { return mode >= 0 && mode <= 2 ? mode : SCREEN_WINDOWED; }

}  // namespace

void Screen_SetSize(App* app, int width, int height) {
    if (!app) return;
    app->screen_width = width < 0 ? 0 : width;
    app->screen_height = height < 0 ? 0 : height;
}
int Screen_Width(App* app) { return app ? app->screen_width : 0; }
int Screen_Height(App* app) { return app ? app->screen_height : 0; }

int Screen_FullScreenMode(App* app) { return app ? app->fullscreen_mode : 0; }

void Screen_SetFullScreenMode(App* app, int mode) {
    if (!app) return;
    mode = ValidMode(mode);
    // Without a window only the mode is recorded, and nothing is saved.
    if (!app->window) {
        app->fullscreen_mode = mode;
        return;
    }
    // A mode change keeps the saved size, falling back to the config size and then to 1280x720.
    const int config_width = app->config && app->config->width > 0 ? app->config->width : 1280;
    const int config_height = app->config && app->config->height > 0 ? app->config->height : 720;
    const int width = PlayerPrefs_GetInt(app, kPrefWidth, config_width);
    const int height = PlayerPrefs_GetInt(app, kPrefHeight, config_height);
    Window_SetMode(app, mode, width, height);
    // Saves the mode Window_SetMode left behind, so a fallback from exclusive to borderless is
    // what gets remembered.
    PlayerPrefs_SetInt(app, kPrefMode, app->fullscreen_mode);
}

void Screen_SetResolution(App* app, int width, int height, int mode) {
    if (!app || width <= 0 || height <= 0) return;
    mode = ValidMode(mode);
    if (!app->window) {
        app->fullscreen_mode = mode;
        return;
    }
    Window_SetMode(app, mode, width, height);
    PlayerPrefs_SetInt(app, kPrefMode, app->fullscreen_mode);
    // The requested size is saved even when Window_SetMode failed.
    PlayerPrefs_SetInt(app, kPrefWidth, width);
    PlayerPrefs_SetInt(app, kPrefHeight, height);
}

void Screen_ApplySavedSettings(App* app, int* width, int* height, int* fullscreen_mode) {
    if (!app) return;
    // The mode is replaced only when its key exists, and the size only when both saved values are
    // positive.
    if (PlayerPrefs_HasKey(app, kPrefMode) && fullscreen_mode)
        *fullscreen_mode = ValidMode(PlayerPrefs_GetInt(app, kPrefMode, 0));
    const int saved_width = PlayerPrefs_GetInt(app, kPrefWidth, 0);
    const int saved_height = PlayerPrefs_GetInt(app, kPrefHeight, 0);
    if (saved_width > 0 && saved_height > 0) {
        if (width) *width = saved_width;
        if (height) *height = saved_height;
    }
}

int Screen_Resolutions(App* app, Resolution* out, int max) {
    if (!app) return 0;
    if (app->window) return Window_Resolutions(app, out, max);
    // Without a window, a single entry holds the current screen size with refresh 0. It returns 1
    // even when nothing was written.
    if (out && max > 0) out[0] = {Screen_Width(app), Screen_Height(app), 0.0f};
    return 1;
}

Resolution Screen_CurrentResolution(App* app) {
    Resolution r = {0, 0, 0.0f};
    if (!app) return r;
    // Prefers the desktop mode of the window's display, otherwise the screen size.
    if (app->window && Window_DesktopResolution(app, &r)) return r;
    return {Screen_Width(app), Screen_Height(app), 0.0f};
}

float Screen_Dpi(App* app) {
    SDL_Window* window = Window_Platform(app);
    if (!window) return 96.0f;
    const float scale = KST_GetWindowDisplayScale(window);
    // A baseline of 96 times the display scale: scale 1.5 gives 144. A zero, negative or
    // non-finite scale gives 96.
    return scale > 0.0f && std::isfinite(scale) ? 96.0f * scale : 96.0f;
}
