#include "core/platform/display_watch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>

#if defined(__linux__)
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace {

std::atomic<int> g_lost{0};

#if defined(__linux__)

enum { kMaxWatched = 8 };
Display* g_watched[kMaxWatched];
int g_watched_count = 0;

bool Watched(Display* display) {
    for (int i = 0; i < g_watched_count; i++)
        if (g_watched[i] == display) return true;
    return false;
}

// Called by Xlib for any connection that breaks; it must not return for a
// connection without an exit handler of ours, or Xlib calls exit().
int OnIoError(Display* display) {
    if (!g_lost.exchange(1)) {
        fprintf(stderr, "Ekran baglantisi koptu (%s): oyun kapaniyor.\n",
                display ? DisplayString(display) : "?");
        fflush(stderr);
    }
    if (!Watched(display)) _exit(3);
    return 0;
}

// Replaces Xlib's exit(): the connection stays marked broken, so its later
// calls return at once, and the frame loop ends by itself.
void KeepRunning(Display*, void*) {}

#endif

}  // namespace

void* Platform_WindowDisplay(SDL_Window* window) {
#if defined(__linux__) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (window && SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) return wm.info.x11.display;
#else
    (void)window;
#endif
    return nullptr;
}

void Platform_WatchDisplay(void* x_display) {
#if defined(__linux__)
    Display* display = static_cast<Display*>(x_display);
    if (!display || Watched(display) || g_watched_count == kMaxWatched) return;
    g_watched[g_watched_count++] = display;
    XSetIOErrorExitHandler(display, KeepRunning, nullptr);
    XSetIOErrorHandler(OnIoError);
#else
    (void)x_display;
#endif
}

void Platform_ForgetDisplay(void* x_display) {
#if defined(__linux__)
    for (int i = 0; i < g_watched_count; i++)
        if (g_watched[i] == x_display) {
            g_watched[i] = g_watched[--g_watched_count];
            return;
        }
#else
    (void)x_display;
#endif
}

int Platform_DisplayLost(void) { return g_lost.load(); }
