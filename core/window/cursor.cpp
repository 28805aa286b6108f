// The mouse cursor: visibility, lock state and a custom image. The requests
// are stored here and applied by the window after each event poll.

#include "core/app.h"
#include "core/input/input.h"
#include "core/platform/sdl_compat.h"
#include "core/window/window.h"

// Only the flag is stored. ApplyCursor in the window code shows or hides the cursor after polling,
// and only while it is not locked.
void Cursor_SetVisible(App* app, int visible) {
    if (app) app->cursor_hidden = visible ? 0 : 1;
}

int Cursor_IsVisible(App* app) { return app ? !app->cursor_hidden : 1; }

// Both flags come from one state, so any value other than LOCKED or CONFINED clears both.
void Cursor_SetLockState(App* app, int state) {
    Input_SetCursorLocked(app, state == CURSOR_LOCK_LOCKED);
    Input_SetCursorConfined(app, state == CURSOR_LOCK_CONFINED);
}

int Cursor_LockState(App* app) {
    // Locked takes precedence when both flags are set.
    if (Input_CursorLocked(app)) return CURSOR_LOCK_LOCKED;
    if (Input_CursorConfined(app)) return CURSOR_LOCK_CONFINED;
    return CURSOR_LOCK_NONE;
}

int Cursor_SetCursor(App* app, const void* pixels, int width, int height, int hotspot_x, int hotspot_y) {
    if (!app) return 0;
    SDL_Cursor* made = nullptr;
    // Without the video subsystem nothing is made, yet the previous cursor is still freed.
    if (pixels && width > 0 && height > 0 && SDL_WasInit(SDL_INIT_VIDEO)) {
        // The hotspot is clamped inside the image.
        if (hotspot_x < 0) hotspot_x = 0;
        if (hotspot_x > width - 1) hotspot_x = width - 1;
        if (hotspot_y < 0) hotspot_y = 0;
        if (hotspot_y > height - 1) hotspot_y = height - 1;
        made = KST_CreateColorCursorRGBA(pixels, width, height, hotspot_x, hotspot_y);
    }
    SDL_Cursor* previous = (SDL_Cursor*)app->custom_cursor;
    if (previous) {
        // The default cursor is switched in before freeing, so a freed cursor is never left
        // active.
        if (SDL_GetCursor() == previous) {
            SDL_Cursor* fallback = SDL_GetDefaultCursor();
            if (fallback) SDL_SetCursor(fallback);
        }
        SDL_FreeCursor(previous);
    }
    app->custom_cursor = made;
    // The serial change makes ApplyCursor apply the cursor on the next poll.
    app->cursor_serial++;
    // Returns 0 only when pixels were given but creation failed, and the default cursor is then in
    // use.
    return !pixels || made != nullptr;
}
