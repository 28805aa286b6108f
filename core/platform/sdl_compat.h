#pragma once
// The platform layer's window, event, clock and device calls in one place.
// The engine is written against a newer platform API than the one Debian
// ships; where a call has no direct twin in SDL2, a small function here gives
// the engine what it expects, so the modules above read like their design.
// Internal: only the window, input, application, profiler and splash modules
// include this header.

#include <SDL2/SDL.h>
#include <cstdint>

// ---------------------------------------------------------------- clocks

// Nanoseconds of the platform's tick clock (the base of event timestamps),
// precise to the performance counter rather than to the millisecond.
uint64_t KST_GetTicksNS();

// An event's timestamp on the same clock (SDL2 stamps events in ms).
uint64_t KST_EventTimestampNS(const SDL_Event* event);

// Monotonic nanoseconds for frame pacing.
uint64_t KST_MonotonicNS();

// Waits for the given nanoseconds: sleeps for the bulk, then spins for the
// last stretch so the wake-up is precise.
void KST_DelayPrecise(uint64_t ns);

// ---------------------------------------------------------------- events

// Event kinds in the engine's vocabulary; SDL2 folds the window's events into
// one type with a sub-event, which KST_EventKind unfolds.
enum KST_EventKind {
    KST_EVENT_OTHER = 0,
    KST_EVENT_QUIT,
    KST_EVENT_WINDOW_CLOSE_REQUESTED,
    KST_EVENT_WINDOW_PIXEL_SIZE_CHANGED,
    KST_EVENT_WINDOW_DISPLAY_SCALE_CHANGED,
    KST_EVENT_WINDOW_MINIMIZED,
    KST_EVENT_WINDOW_MAXIMIZED,
    KST_EVENT_WINDOW_RESTORED,
    KST_EVENT_WINDOW_MOUSE_ENTER,
    KST_EVENT_WINDOW_MOUSE_LEAVE,
    KST_EVENT_WINDOW_FOCUS_GAINED,
    KST_EVENT_WINDOW_FOCUS_LOST,
    KST_EVENT_KEY_DOWN,
    KST_EVENT_KEY_UP,
    KST_EVENT_TEXT_INPUT,
    KST_EVENT_TEXT_EDITING,
    KST_EVENT_MOUSE_MOTION,
    KST_EVENT_MOUSE_BUTTON_DOWN,
    KST_EVENT_MOUSE_BUTTON_UP,
    KST_EVENT_MOUSE_WHEEL,
    KST_EVENT_GAMEPAD_ADDED,
    KST_EVENT_GAMEPAD_REMOVED,
    KST_EVENT_GAMEPAD_AXIS_MOTION,
    KST_EVENT_GAMEPAD_BUTTON_DOWN,
    KST_EVENT_GAMEPAD_BUTTON_UP,
    KST_EVENT_FINGER_DOWN,
    KST_EVENT_FINGER_UP,
    KST_EVENT_FINGER_MOTION,
    KST_EVENT_FINGER_CANCELED,
};

KST_EventKind KST_EventKindOf(const SDL_Event* event);

// The joystick instance id a gamepad event refers to. SDL2 gives the device
// index in the added event and the instance id everywhere else; after
// KST_OpenGamepadFromEvent the added event carries the instance id too.
SDL_JoystickID KST_GamepadEventId(const SDL_Event* event);

// Opens the gamepad of an added event and rewrites the event's id to the
// instance id, so the input module sees one kind of id. Null on failure.
SDL_GameController* KST_OpenGamepadFromEvent(SDL_Event* event);

// Pointer events the platform made from touches, and fingers made from the mouse.
int KST_IsMouseEventFromTouch(const SDL_Event* event);
int KST_IsFingerFromMouse(const SDL_Event* event);

// The wheel's vertical amount as the platform reports it, and whether the
// platform says the direction is flipped.
float KST_WheelAmountY(const SDL_Event* event);
int KST_WheelFlipped(const SDL_Event* event);

// ---------------------------------------------------------------- window

// Window size in pixels (the drawable size); 1 on success.
int KST_GetWindowSizeInPixels(SDL_Window* window, int* width, int* height);

// Pixels per point of the window (1 on ordinary displays, 2 on double density).
float KST_GetWindowPixelDensity(SDL_Window* window);

// The content scale of the window's display (1 at 96 dpi); 0 when unknown.
float KST_GetWindowDisplayScale(SDL_Window* window);

// The display the window is on, else the primary display.
int KST_GetWindowDisplay(SDL_Window* window);

// The fullscreen mode used when the window goes fullscreen: a display mode
// for exclusive fullscreen, null for borderless fullscreen on the desktop.
int KST_SetWindowFullscreenMode(SDL_Window* window, const SDL_DisplayMode* mode);
int KST_SetWindowFullscreen(SDL_Window* window, int fullscreen);

// Closest fullscreen mode of a display at that size (any refresh rate);
// 1 and the mode, 0 when the display has none that fits.
int KST_GetClosestFullscreenDisplayMode(int display, int width, int height, SDL_DisplayMode* out);

// Lets pending window changes (mode switches, resizes) reach the window
// before the caller goes on; bounded in time.
void KST_SyncWindow(SDL_Window* window);

int KST_GetWindowRelativeMouseMode(SDL_Window* window);
int KST_SetWindowRelativeMouseMode(SDL_Window* window, int on);

int KST_CursorVisible();
void KST_SetCursorVisible(int visible);

// Colour cursor from RGBA8 pixels (rows of width * 4 bytes); null on failure.
SDL_Cursor* KST_CreateColorCursorRGBA(const void* pixels, int width, int height, int hot_x, int hot_y);

int KST_StartTextInput(SDL_Window* window);
int KST_StopTextInput(SDL_Window* window);

// Touch devices the platform knows of.
int KST_TouchDeviceCount();
