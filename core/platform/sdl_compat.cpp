/*
 * Gives the engine its expected clock, event and window calls on top of SDL2. Nanosecond ticks
 * come from the millisecond tick clock anchored once to the performance counter, while frame
 * pacing uses the monotonic clock. Event helpers classify SDL2 events and turn gamepad device
 * indices into instance ids. Window helpers keep the choice of exclusive fullscreen in the
 * window's own data: KST_SetWindowFullscreenMode records it and KST_SetWindowFullscreen reads it,
 * so the mode must be set before fullscreen is switched on.
 */
#include "core/platform/sdl_compat.h"
#include "core/platform/native_window.h"

#include <SDL2/SDL_syswm.h>

#include <cmath>
#include <ctime>
#include <thread>

// ---------------------------------------------------------------- clocks

namespace {
// One simultaneous reading of both clocks, with the counter's rate in ticks per second.
struct TickAnchor {
    uint64_t counter;
    uint64_t ticks_ms;
    uint64_t frequency;
};

// The static lambda runs once, on the first call, and C++ makes that initialisation thread-safe.
// The zero-frequency guard keeps CounterToNS from dividing by zero.
const TickAnchor& Anchor() {
    // SDL2's tick clock counts milliseconds; anchoring it once to the
    // performance counter gives nanoseconds on the same base.
    static const TickAnchor anchor = [] {
        TickAnchor a;
        a.ticks_ms = SDL_GetTicks64();
        a.counter = SDL_GetPerformanceCounter();
        a.frequency = SDL_GetPerformanceFrequency();
        if (a.frequency == 0) a.frequency = 1;
        return a;
    }();
    return anchor;
}

uint64_t CounterToNS(uint64_t ticks, uint64_t frequency) {
    // Splitting the value into whole seconds and a remainder keeps ticks * 1e9 from overflowing.
    // For example, at 10,000,000 Hz, 25,000,003 ticks give 2 * 1e9 plus 5,000,003 * 100, which is
    // 2,500,000,300 ns.
    return (ticks / frequency) * 1000000000ull + (ticks % frequency) * 1000000000ull / frequency;
}
}  // namespace

uint64_t KST_GetTicksNS() {
    const TickAnchor& a = Anchor();
    uint64_t now = SDL_GetPerformanceCounter();
    // A counter reading below the anchor clamps to zero instead of wrapping to a huge value.
    uint64_t since = now > a.counter ? now - a.counter : 0;
    return a.ticks_ms * 1000000ull + CounterToNS(since, a.frequency);
}

uint64_t KST_EventTimestampNS(const SDL_Event* event) {
    // SDL2 stamps events in whole milliseconds, so this has only millisecond precision; a null
    // event gives 0.
    return event ? (uint64_t)event->common.timestamp * 1000000ull : 0;
}

uint64_t KST_MonotonicNS() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

void KST_DelayPrecise(uint64_t ns) {
    if (ns == 0) return;
    // This measures on the monotonic clock, not the tick clock. For 3.5 ms it sleeps about 2.5 ms,
    // loops again in case it woke early, then yields through the last millisecond.
    const uint64_t deadline = KST_MonotonicNS() + ns;
    // The scheduler may oversleep by a fraction of a millisecond; sleep until
    // about 1 ms before the deadline and spin for the rest.
    const uint64_t spin_window = 1000000ull;
    for (;;) {
        uint64_t now = KST_MonotonicNS();
        if (now >= deadline) return;
        uint64_t left = deadline - now;
        if (left <= spin_window) break;
        timespec req;
        uint64_t sleep_ns = left - spin_window;
        req.tv_sec = (time_t)(sleep_ns / 1000000000ull);
        req.tv_nsec = (long)(sleep_ns % 1000000000ull);
        nanosleep(&req, nullptr);
    }
    while (KST_MonotonicNS() < deadline) std::this_thread::yield();
}

// ---------------------------------------------------------------- events

KST_EventKind KST_EventKindOf(const SDL_Event* event) {
    // Display changes are reported as display scale changes, and KST_EVENT_FINGER_CANCELED is
    // never returned here.
    if (!event) return KST_EVENT_OTHER;
    switch (event->type) {
        case SDL_QUIT: return KST_EVENT_QUIT;
        case SDL_WINDOWEVENT:
            switch (event->window.event) {
                case SDL_WINDOWEVENT_CLOSE: return KST_EVENT_WINDOW_CLOSE_REQUESTED;
                case SDL_WINDOWEVENT_SIZE_CHANGED: return KST_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: return KST_EVENT_WINDOW_DISPLAY_SCALE_CHANGED;
                case SDL_WINDOWEVENT_MINIMIZED: return KST_EVENT_WINDOW_MINIMIZED;
                case SDL_WINDOWEVENT_MAXIMIZED: return KST_EVENT_WINDOW_MAXIMIZED;
                case SDL_WINDOWEVENT_RESTORED: return KST_EVENT_WINDOW_RESTORED;
                case SDL_WINDOWEVENT_ENTER: return KST_EVENT_WINDOW_MOUSE_ENTER;
                case SDL_WINDOWEVENT_LEAVE: return KST_EVENT_WINDOW_MOUSE_LEAVE;
                case SDL_WINDOWEVENT_FOCUS_GAINED: return KST_EVENT_WINDOW_FOCUS_GAINED;
                case SDL_WINDOWEVENT_FOCUS_LOST: return KST_EVENT_WINDOW_FOCUS_LOST;
                default: return KST_EVENT_OTHER;
            }
        case SDL_KEYDOWN: return KST_EVENT_KEY_DOWN;
        case SDL_KEYUP: return KST_EVENT_KEY_UP;
        case SDL_TEXTINPUT: return KST_EVENT_TEXT_INPUT;
        case SDL_TEXTEDITING: return KST_EVENT_TEXT_EDITING;
        case SDL_MOUSEMOTION: return KST_EVENT_MOUSE_MOTION;
        case SDL_MOUSEBUTTONDOWN: return KST_EVENT_MOUSE_BUTTON_DOWN;
        case SDL_MOUSEBUTTONUP: return KST_EVENT_MOUSE_BUTTON_UP;
        case SDL_MOUSEWHEEL: return KST_EVENT_MOUSE_WHEEL;
        case SDL_CONTROLLERDEVICEADDED: return KST_EVENT_GAMEPAD_ADDED;
        case SDL_CONTROLLERDEVICEREMOVED: return KST_EVENT_GAMEPAD_REMOVED;
        case SDL_CONTROLLERAXISMOTION: return KST_EVENT_GAMEPAD_AXIS_MOTION;
        case SDL_CONTROLLERBUTTONDOWN: return KST_EVENT_GAMEPAD_BUTTON_DOWN;
        case SDL_CONTROLLERBUTTONUP: return KST_EVENT_GAMEPAD_BUTTON_UP;
        case SDL_FINGERDOWN: return KST_EVENT_FINGER_DOWN;
        case SDL_FINGERUP: return KST_EVENT_FINGER_UP;
        case SDL_FINGERMOTION: return KST_EVENT_FINGER_MOTION;
        default: return KST_EVENT_OTHER;
    }
}

SDL_JoystickID KST_GamepadEventId(const SDL_Event* event) {
    if (!event) return -1;
    switch (event->type) {
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        // The added event's which field is the device index until KST_OpenGamepadFromEvent
        // rewrites it; every other event type gives -1.
        case SDL_CONTROLLERDEVICEREMAPPED: return event->cdevice.which;
        case SDL_CONTROLLERAXISMOTION: return event->caxis.which;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: return event->cbutton.which;
        default: return -1;
    }
}

SDL_GameController* KST_OpenGamepadFromEvent(SDL_Event* event) {
    if (!event || event->type != SDL_CONTROLLERDEVICEADDED) return nullptr;
    const int device_index = event->cdevice.which;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    SDL_Joystick* joystick = pad ? SDL_GameControllerGetJoystick(pad) : nullptr;
    // Even when opening fails, the id is still rewritten, using the device index's instance id, so
    // later lookups never see the raw index.
    event->cdevice.which = joystick ? SDL_JoystickInstanceID(joystick) : SDL_JoystickGetDeviceInstanceID(device_index);
    return pad;
}

int KST_IsMouseEventFromTouch(const SDL_Event* event) {
    if (!event) return 0;
    switch (event->type) {
        // SDL_TOUCH_MOUSEID marks mouse events that SDL synthesised from touches.
        case SDL_MOUSEMOTION: return event->motion.which == SDL_TOUCH_MOUSEID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event->button.which == SDL_TOUCH_MOUSEID;
        case SDL_MOUSEWHEEL: return event->wheel.which == SDL_TOUCH_MOUSEID;
        default: return 0;
    }
}

int KST_IsFingerFromMouse(const SDL_Event* event) {
    if (!event) return 0;
    if (event->type != SDL_FINGERDOWN && event->type != SDL_FINGERUP && event->type != SDL_FINGERMOTION) return 0;
    return event->tfinger.touchId == SDL_MOUSE_TOUCHID;
}

float KST_WheelAmountY(const SDL_Event* event) {
    if (!event || event->type != SDL_MOUSEWHEEL) return 0.0f;
    // The fractional amount is used, so high-resolution wheels are not rounded to whole steps.
    return event->wheel.preciseY;
}

int KST_WheelFlipped(const SDL_Event* event) {
    return event && event->type == SDL_MOUSEWHEEL && event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
}

// ---------------------------------------------------------------- window

// The Direct3D back ends create their swap chain on the HWND; other systems
// have no such handle for them.
void* KST_WindowNativeHandle(SDL_Window* window) {
#ifdef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Only a Windows window subsystem gives a handle; every other case falls through to null.
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) return info.info.win.window;
#endif
    (void)window;
    return nullptr;
}

int KST_GetWindowSizeInPixels(SDL_Window* window, int* width, int* height) {
    int w = 0, h = 0;
    if (window) SDL_GetWindowSizeInPixels(window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
    // Both outputs are always written, with zeros when the window is null, and 0 is returned
    // unless both sizes are positive.
    return window && w > 0 && h > 0;
}

float KST_GetWindowPixelDensity(SDL_Window* window) {
    if (!window) return 0.0f;
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(window, &points_w, &points_h);
    SDL_GetWindowSizeInPixels(window, &pixels_w, &pixels_h);
    if (points_w <= 0 || pixels_w <= 0) return 1.0f;
    // Only the widths are compared, for example 2560 pixels over 1280 points gives 2. A null
    // window gives 0, and unreadable sizes give 1.
    return (float)pixels_w / (float)points_w;
}

float KST_GetWindowDisplayScale(SDL_Window* window) {
    int display = KST_GetWindowDisplay(window);
    float ddpi = 0.0f, hdpi = 0.0f, vdpi = 0.0f;
    if (SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) != 0) return 0.0f;
    // Horizontal dpi is preferred, with diagonal dpi as the fallback; 144 dpi gives 1.5.
    float dpi = hdpi > 0.0f ? hdpi : ddpi;
    if (!(dpi > 0.0f) || !std::isfinite(dpi)) return 0.0f;
    return dpi / 96.0f;
}

int KST_GetWindowDisplay(SDL_Window* window) {
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    // A failed lookup (a negative index) falls back to display 0.
    return display >= 0 ? display : 0;
}

namespace {
// Only whether this window data entry is set matters, not its value.
const char* const kExclusiveKey = "kst.fullscreen.exclusive";
}

int KST_SetWindowFullscreenMode(SDL_Window* window, const SDL_DisplayMode* mode) {
    if (!window) return 0;
    if (mode) {
        // If the mode is rejected, the stored fullscreen choice stays as it was.
        if (SDL_SetWindowDisplayMode(window, mode) != 0) return 0;
        SDL_SetWindowData(window, kExclusiveKey, (void*)1);
    } else {
        SDL_SetWindowData(window, kExclusiveKey, nullptr);
    }
    return 1;
}

int KST_SetWindowFullscreen(SDL_Window* window, int fullscreen) {
    if (!window) return 0;
    Uint32 flags = 0;
    // Passing 0 for fullscreen clears both fullscreen flags and returns the window to windowed
    // mode.
    if (fullscreen) flags = SDL_GetWindowData(window, kExclusiveKey) ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    return SDL_SetWindowFullscreen(window, flags) == 0;
}

int KST_GetClosestFullscreenDisplayMode(int display, int width, int height, SDL_DisplayMode* out) {
    SDL_DisplayMode want;
    // A zeroed request leaves refresh rate and format at 0, which lets any value match.
    SDL_zero(want);
    want.w = width;
    want.h = height;
    SDL_DisplayMode found;
    if (!SDL_GetClosestDisplayMode(display, &want, &found)) return 0;
    if (out) *out = found;
    return 1;
}

void KST_SyncWindow(SDL_Window* window) {
    if (!window) return;
    // No synchronous call exists here: pump until the window's size and
    // flags stay the same for two rounds, at most about 100 ms.
    int last_w = -1, last_h = -1;
    Uint32 last_flags = 0;
    int stable = 0;
    for (int round = 0; round < 20 && stable < 2; ++round) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        Uint32 flags = SDL_GetWindowFlags(window);
        if (w == last_w && h == last_h && flags == last_flags) {
            ++stable;
        } else {
            stable = 0;
            last_w = w;
            last_h = h;
            last_flags = flags;
        }
        if (stable < 2) SDL_Delay(5);
    }
}

int KST_GetWindowRelativeMouseMode(SDL_Window* window) {
    (void)window;
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}

int KST_SetWindowRelativeMouseMode(SDL_Window* window, int on) {
    (void)window;
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

// SDL_QUERY reads the current state without changing it.
int KST_CursorVisible() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void KST_SetCursorVisible(int visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

SDL_Cursor* KST_CreateColorCursorRGBA(const void* pixels, int width, int height, int hot_x, int hot_y) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    // The surface uses the caller's pixels with tightly packed rows and is freed once the cursor
    // exists, so the pixels only need to outlive this call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
    SDL_FreeSurface(surface);
    return cursor;
}

int KST_StartTextInput(SDL_Window* window) {
    (void)window;
    SDL_StartTextInput();
    return 1;
}

int KST_StopTextInput(SDL_Window* window) {
    (void)window;
    SDL_StopTextInput();
    return 1;
}

int KST_TouchDeviceCount() { return SDL_GetNumTouchDevices(); }
