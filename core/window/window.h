#pragma once
// The engine context's one platform window: creation, windowed and
// fullscreen modes, the event pump that feeds the input module, the screen
// view of it for the game (modes, resolutions, DPI, saved preferences) and
// the mouse cursor.

#include <cstdint>

struct App;
struct SDL_Window;

enum ScreenMode { SCREEN_WINDOWED = 0, SCREEN_FULLSCREEN_WINDOW = 1, SCREEN_EXCLUSIVE_FULLSCREEN = 2 };

enum CursorLockState { CURSOR_LOCK_NONE = 0, CURSOR_LOCK_LOCKED = 1, CURSOR_LOCK_CONFINED = 2 };

struct Resolution {
    int32_t width;
    int32_t height;
    float refresh_rate;   // Hz; 0 when the platform gives none
};

// ---------------------------------------------------------------- window

int Window_Create(App* app, const char* title, int width, int height);
// 1 when the mode was applied; a failed exclusive mode falls back to borderless.
int Window_SetMode(App* app, int mode, int width, int height);
// The running flag after handling every pending event (0 once closed).
int Window_PollEvents(App* app);
// Gamepads, rumble and pixel scale for the input module.
void Window_InitInput(App* app);
// Distinct display sizes, largest first; may exceed max (only max are written).
int Window_Resolutions(App* app, Resolution* out, int max);
int Window_DesktopResolution(App* app, Resolution* out);
void Window_Destroy(App* app);
// The rumble callback handed to the input module; 1 when the platform accepted it.
int Rumble(void* user, uint32_t gamepad_id, float low, float high, int duration_ms);

// Shrinks width x height to fit inside the area, aspect kept (each side
// rounded down, at least 1); 1 when it shrank, 0 when it already fitted or
// a size is not positive.
int Window_FitSize(int* width, int* height, int area_width, int area_height);

// Keeps the first occurrence of each width x height of a mode list; returns
// the number kept (only the first max are written to out).
int Window_UniqueResolutions(const Resolution* modes, int count, Resolution* out, int max);

// The window's size in pixels (0 without a window).
void Window_GetPixelSize(App* app, int* width, int* height);
int Window_HasFocus(App* app);
SDL_Window* Window_Platform(App* app);

// ---------------------------------------------------------------- screen

int Screen_FullScreenMode(App* app);
void Screen_SetFullScreenMode(App* app, int mode);
void Screen_SetResolution(App* app, int width, int height, int mode);
int Screen_Resolutions(App* app, Resolution* out, int max);
Resolution Screen_CurrentResolution(App* app);
// The size cameras render at, set once a frame by the frame loop.
void Screen_SetSize(App* app, int width, int height);
int Screen_Width(App* app);
int Screen_Height(App* app);
float Screen_Dpi(App* app);
// Replaces width, height and mode with the saved preferences ("Ekran
// Genislik", "Ekran Yukseklik", "Ekran Modu"); used before the window exists.
void Screen_ApplySavedSettings(App* app, int* width, int* height, int* fullscreen_mode);

// ---------------------------------------------------------------- cursor

void Cursor_SetVisible(App* app, int visible);
int Cursor_IsVisible(App* app);
void Cursor_SetLockState(App* app, int state);
int Cursor_LockState(App* app);
// RGBA8 pixels, rows of width * 4 bytes; no pixels restores the default cursor.
int Cursor_SetCursor(App* app, const void* pixels, int width, int height, int hotspot_x, int hotspot_y);
