// The platform window: creation, modes, the event pump and gamepads.

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/application/application.h"
#include "core/input/input.h"
#include "core/platform/display_watch.h"
#include "core/platform/sdl_compat.h"
#include "core/window/window.h"
#include "gpu/gpu.h"

// Pads beyond this many are closed on arrival.
enum { WINDOW_MAX_OPEN_GAMEPADS = 16 };

// Allocated with SDL_calloc in Window_Create, owned through app->window and freed in
// Window_Destroy.
struct WindowState {
    SDL_Window* window;
    void* x_display;           // the window's X connection, watched for loss; null elsewhere
    int32_t width;             // drawable size in pixels
    int32_t height;
    int32_t running;           // 1 after creation, 0 once closed
    int32_t cursor_serial;     // the App's cursor serial last applied
    SDL_GameController* gamepads[WINDOW_MAX_OPEN_GAMEPADS];
    uint8_t gamepads_started;
};

namespace {

// The cached drawable size feeds the back buffer resize and Window_GetPixelSize.
void ReadPixelSize(WindowState* w) { KST_GetWindowSizeInPixels(w->window, &w->width, &w->height); }

// Takes the first empty slot.
void RememberGamepad(WindowState* w, SDL_GameController* pad) {
    if (!pad) return;
    for (SDL_GameController*& slot : w->gamepads)
        if (!slot) {
            slot = pad;
            return;
        }
    SDL_GameControllerClose(pad);  // more pads than we track: the input module ignores them anyway
}

// Finds a tracked pad by instance id, or returns null. The added-pad handler uses it to avoid
// storing the same pad twice.
SDL_GameController* OpenGamepad(WindowState* w, SDL_JoystickID id) {
    for (SDL_GameController* pad : w->gamepads) {
        if (!pad) continue;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
        if (joystick && SDL_JoystickInstanceID(joystick) == id) return pad;
    }
    return nullptr;
}

void CloseGamepad(WindowState* w, SDL_JoystickID id) {
    // Every matching slot is closed and cleared.
    for (SDL_GameController*& pad : w->gamepads) {
        if (!pad) continue;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
        if (joystick && SDL_JoystickInstanceID(joystick) == id) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

// Relative mode, grab, visibility and the custom cursor follow the requests
// of the frame; each platform call only when the platform's state differs.
void ApplyCursor(App* app, WindowState* w) {
    const int locked = Input_CursorLocked(app);
    if (KST_GetWindowRelativeMouseMode(w->window) != locked) KST_SetWindowRelativeMouseMode(w->window, locked);
    const int grabbed = SDL_GetWindowMouseGrab(w->window) == SDL_TRUE;
    // Grab and visibility are managed only while unlocked, and a locked cursor drops any grab.
    if (!locked) {
        const int confined = Input_CursorConfined(app);
        if (grabbed != confined) SDL_SetWindowMouseGrab(w->window, confined ? SDL_TRUE : SDL_FALSE);
        const int visible = !app->cursor_hidden;
        if (KST_CursorVisible() != visible) KST_SetCursorVisible(visible);
    } else if (grabbed) {
        SDL_SetWindowMouseGrab(w->window, SDL_FALSE);
    }
    // The cursor is set only when the serial changed, not every frame. With no custom cursor the
    // default is used.
    if ((uint32_t)w->cursor_serial != app->cursor_serial) {
        SDL_Cursor* cursor = app->custom_cursor ? (SDL_Cursor*)app->custom_cursor : SDL_GetDefaultCursor();
        if (cursor) SDL_SetCursor(cursor);
        w->cursor_serial = (int32_t)app->cursor_serial;
    }
}

// A windowed size (in pixels) shrunk to the usable area of the window's
// display, aspect kept, and the window centred there: a configured or saved
// size larger than a small screen would otherwise put the edges of the game
// off-screen. On a dense display the size is meant in pixels, not points.
void FitToDisplay(App* app, WindowState* w, int width, int height) {
    float density = KST_GetWindowPixelDensity(w->window);
    // A density up to 1.01, or NaN, counts as 1.
    if (!(density > 1.01f)) density = 1.0f;
    SDL_Rect usable;
    int display = KST_GetWindowDisplay(w->window);
    if (display < 0) display = 0;
    // When usable bounds are unavailable, a dense display still gets the pixel size converted
    // through Window_SetMode; otherwise the window keeps its creation size.
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        if (density > 1.0f) Window_SetMode(app, SCREEN_WINDOWED, width, height);
        return;
    }
    // Pixels become points, rounded. Example: 2560x1440 at density 2 gives 1280x720 points before
    // fitting.
    int points_w = (int)((float)width / density + 0.5f), points_h = (int)((float)height / density + 0.5f);
    const int fitted = Window_FitSize(&points_w, &points_h, usable.w, usable.h);
    // On a dense display Window_SetMode converts the fitted points back to pixels and sizes the
    // window. Its centring is then replaced by the position below.
    if (density > 1.0f) {
        Window_SetMode(app, SCREEN_WINDOWED, (int)((float)points_w * density), (int)((float)points_h * density));
    } else if (fitted) {
        SDL_SetWindowSize(w->window, points_w, points_h);
    }
    // Centred within the usable area rather than the whole display.
    SDL_SetWindowPosition(w->window, usable.x + (usable.w - points_w) / 2, usable.y + (usable.h - points_h) / 2);
}

}  // namespace

// The branch picks the tighter side. Example: 1920x1080 into 1366x728 gives 1366 * 1080 =
// 1,475,280 > 728 * 1920 = 1,397,760, so the width becomes 1920 * 728 / 1080 = 1294 and the height
// 728.
int Window_FitSize(int* width, int* height, int area_width, int area_height) {
    if (!width || !height || *width <= 0 || *height <= 0 || area_width <= 0 || area_height <= 0) return 0;
    if (*width <= area_width && *height <= area_height) return 0;
    // The smaller ratio bounds both sides; 64-bit products keep large sizes exact.
    if ((int64_t)area_width * *height <= (int64_t)area_height * *width) {
        *height = (int)((int64_t)*height * area_width / *width);
        *width = area_width;
    } else {
        *width = (int)((int64_t)*width * area_height / *height);
        *height = area_height;
    }
    // Extreme aspects could round a side to 0.
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
    return 1;
}

int Window_Create(App* app, const char* title, int width, int height) {
    if (!app) return 0;
    // Each failure path below quits the subsystem again, so init and quit stay paired.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "[KST_Window] SDL baslatilamadi: %s\n", SDL_GetError());
        return 0;
    }
    WindowState* w = (WindowState*)SDL_calloc(1, sizeof(WindowState));
    if (!w) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    if (width <= 0) width = 1280;
    if (height <= 0) height = 720;
    if (!title) title = "Vesk";

    // The window stays hidden until its mode and size are settled.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | GPU_WindowFlags();
    // A fixed_size config leaves resizing off.
    if (!(app->config && app->config->fixed_size)) flags |= SDL_WINDOW_RESIZABLE;
    w->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window) {
        fprintf(stderr, "[KST_Window] Pencere olusturulamadi: %s\n", SDL_GetError());
        SDL_free(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    w->running = 1;
    app->window = w;
    // The connection is watched so the event pump can stop once it is lost.
    w->x_display = Platform_WindowDisplay(w->window);
    Platform_WatchDisplay(w->x_display);
    // Reset first; Window_SetMode writes the final mode.
    app->fullscreen_mode = SCREEN_WINDOWED;

    const int mode = app->config ? app->config->fullscreen_mode : 0;
    if (mode != 0) {
        Window_SetMode(app, mode, width, height);
    } else {
        FitToDisplay(app, w, width, height);
    }
    SDL_ShowWindow(w->window);
    // The pixel size is read after the mode and showing have settled.
    ReadPixelSize(w);
    return 1;
}

int Window_SetMode(App* app, int mode, int width, int height) {
    WindowState* w = app ? app->window : nullptr;
    if (!w) return 0;
    SDL_Window* window = w->window;

    if (mode == SCREEN_FULLSCREEN_WINDOW || mode == SCREEN_EXCLUSIVE_FULLSCREEN) {
        SDL_DisplayMode display_mode;
        const SDL_DisplayMode* use = nullptr;
        // Only exclusive mode with a positive size searches for a display mode. If none is found,
        // the request falls back to borderless and is logged.
        if (mode == SCREEN_EXCLUSIVE_FULLSCREEN && width > 0 && height > 0) {
            if (KST_GetClosestFullscreenDisplayMode(KST_GetWindowDisplay(window), width, height, &display_mode)) {
                use = &display_mode;
            } else {
                fprintf(stderr, "[KST_Window] %dx%d icin ekran modu yok; kenarliksiz tam ekran: %s\n", width, height,
                        SDL_GetError());
                mode = SCREEN_FULLSCREEN_WINDOW;
            }
        }
        if (KST_SetWindowFullscreenMode(window, use) && KST_SetWindowFullscreen(window, 1)) {
            KST_SyncWindow(window);
            app->fullscreen_mode = mode;
            ReadPixelSize(w);
            return 1;
        }
    } else {
        // Any mode other than the two fullscreen ones is treated as windowed.
        mode = SCREEN_WINDOWED;
        const int left = KST_SetWindowFullscreen(window, 0);
        if (width > 0 && height > 0) {
            float density = KST_GetWindowPixelDensity(window);
            if (!(density > 0.0f)) density = 1.0f;
            // Width and height are pixels, divided by density into points. Example: 2560x1440 at
            // density 2 gives 1280x720.
            const int points_w = (int)((float)width / density + 0.5f);
            const int points_h = (int)((float)height / density + 0.5f);
            SDL_SetWindowSize(window, points_w, points_h);
            const int display = KST_GetWindowDisplay(window);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
            // The size is applied either way, but success also needs leaving fullscreen to have
            // worked.
            if (left) {
                KST_SyncWindow(window);
                app->fullscreen_mode = SCREEN_WINDOWED;
                ReadPixelSize(w);
                return 1;
            }
        } else if (left) {
            KST_SyncWindow(window);
            app->fullscreen_mode = SCREEN_WINDOWED;
            ReadPixelSize(w);
            return 1;
        }
    }
    // On failure it still syncs, records the requested mode (or its fallback) and refreshes the
    // pixel size, then returns 0.
    fprintf(stderr, "[KST_Window] Pencere modu degistirilemedi: %s\n", SDL_GetError());
    KST_SyncWindow(window);
    app->fullscreen_mode = mode;
    ReadPixelSize(w);
    return 0;
}

int Window_PollEvents(App* app) {
    WindowState* w = app ? app->window : nullptr;
    if (!w) return 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const KST_EventKind kind = KST_EventKindOf(&event);
        switch (kind) {
            case KST_EVENT_QUIT:
            case KST_EVENT_WINDOW_CLOSE_REQUESTED: w->running = 0; break;
            case KST_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
                ReadPixelSize(w);
                // The back buffer follows the drawable size.
                GPU_ResizeBackBuffer(app->gpu, w->width, w->height);
                break;
            case KST_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
                Input_SetPixelScale(app, KST_GetWindowPixelDensity(w->window));
                break;
            // Minimizing pauses the application, and maximize or restore unpauses it.
            case KST_EVENT_WINDOW_MINIMIZED: Application_SetPaused(app, 1); break;
            case KST_EVENT_WINDOW_MAXIMIZED:
            case KST_EVENT_WINDOW_RESTORED: Application_SetPaused(app, 0); break;
            case KST_EVENT_GAMEPAD_ADDED: {
                // The input module sees the instance id, like in every later event.
                SDL_GameController* pad = KST_OpenGamepadFromEvent(&event);
                // The pad is stored only when it is not already tracked under that id.
                if (pad && OpenGamepad(w, KST_GamepadEventId(&event)) != pad) RememberGamepad(w, pad);
                break;
            }
            default: break;
        }
        // Every event reaches the input module, including a pad removal, before that pad is
        // closed.
        Input_ProcessEvent(app, &event);
        if (kind == KST_EVENT_GAMEPAD_REMOVED) CloseGamepad(w, KST_GamepadEventId(&event));
    }
    // A lost display ends the running state.
    if (Platform_DisplayLost()) w->running = 0;
    // Cursor requests are applied once, after all events.
    ApplyCursor(app, w);
    return w->running;
}

void Window_InitInput(App* app) {
    WindowState* w = app ? app->window : nullptr;
    if (!w) return;
    if (!w->gamepads_started) {
        // The controller subsystem starts once per window. A failure is logged, and rumble and
        // pixel scale are still set.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            fprintf(stderr, "[KST_Window] Gamepad baslatilamadi: %s\n", SDL_GetError());
        else
            w->gamepads_started = 1;
    }
    Input_SetRumbleCallback(app, Rumble, nullptr);
    Input_SetPixelScale(app, KST_GetWindowPixelDensity(w->window));
}

int Rumble(void* user, uint32_t gamepad_id, float low, float high, int duration_ms) {
    (void)user;
    // Looked up by the instance id that the input module receives.
    SDL_GameController* pad = SDL_GameControllerFromInstanceID((SDL_JoystickID)gamepad_id);
    if (!pad) return 0;
    // Clamps to 0 to 1, with NaN giving 0, then scales to 16 bits: 0.5 gives 32767.
    auto strength = [](float v) -> Uint16 {
        if (!(v > 0.0f)) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        return (Uint16)(v * 65535.0f);
    };
    // A negative duration becomes 0.
    if (duration_ms < 0) duration_ms = 0;
    return SDL_GameControllerRumble(pad, strength(low), strength(high), (Uint32)duration_ms) == 0;
}

// A quadratic scan in which the first occurrence wins, so among refresh-rate variants the first
// listed rate is kept. The count can exceed max.
int Window_UniqueResolutions(const Resolution* modes, int count, Resolution* out, int max) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = modes[j].width == modes[i].width && modes[j].height == modes[i].height;
        if (seen) continue;
        if (out && kept < max) out[kept] = modes[i];
        ++kept;
    }
    return kept;
}

int Window_Resolutions(App* app, Resolution* out, int max) {
    WindowState* w = app ? app->window : nullptr;
    if (!w) return 0;
    const int display = KST_GetWindowDisplay(w->window);
    const int count = SDL_GetNumDisplayModes(display);
    if (count <= 0) return 0;
    Resolution* modes = (Resolution*)SDL_calloc((size_t)count, sizeof(Resolution));
    if (!modes) return 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // Modes that cannot be read are skipped.
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        modes[n++] = {mode.w, mode.h, (float)mode.refresh_rate};
    }
    // The temporary list is freed before returning.
    int kept = Window_UniqueResolutions(modes, n, out, max);
    SDL_free(modes);
    return kept;
}

int Window_DesktopResolution(App* app, Resolution* out) {
    WindowState* w = app ? app->window : nullptr;
    if (!w) return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(KST_GetWindowDisplay(w->window), &mode) != 0) return 0;
    if (out) *out = {mode.w, mode.h, (float)mode.refresh_rate};
    return 1;
}

void Window_Destroy(App* app) {
    WindowState* w = app ? app->window : nullptr;
    if (!w) return;
    // Resets the cursor first so a custom cursor is freed while video is still up.
    Cursor_SetCursor(app, nullptr, 0, 0, 0, 0);
    for (SDL_GameController*& pad : w->gamepads) {
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    // The controller subsystem is quit only if Window_InitInput started it.
    if (w->gamepads_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // With the display gone the window is gone too; SDL would wait for the
    // server to confirm it, forever.
    const int lost = Platform_DisplayLost();
    if (!lost) SDL_DestroyWindow(w->window);
    // The display is forgotten whether or not it was lost.
    Platform_ForgetDisplay(w->x_display);
    SDL_free(w);
    app->window = nullptr;
    // When the display was lost, the video subsystem is left running.
    if (!lost) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window_GetPixelSize(App* app, int* width, int* height) {
    WindowState* w = app ? app->window : nullptr;
    // Both sizes read 0 without a window.
    if (width) *width = w ? w->width : 0;
    if (height) *height = w ? w->height : 0;
}

int Window_HasFocus(App* app) {
    WindowState* w = app ? app->window : nullptr;
    // Focus means the platform's input-focus flag is set.
    return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

SDL_Window* Window_Platform(App* app) { return app && app->window ? app->window->window : nullptr; }
