#pragma once
// A lost X display (the server ended, the connection killed from outside)
// ends the player as a quit does. Left alone, Xlib calls exit() from inside
// whichever call found the connection gone, and the process's static objects
// are torn down under the running frame.

struct SDL_Window;

// The X connection of an SDL window, or null when it has none.
void* Platform_WindowDisplay(SDL_Window* window);

// Watches an Xlib connection (a `Display*`) the engine uses: when it breaks,
// one log line is written, the connection's calls fail from then on instead
// of ending the process, and `Platform_DisplayLost` answers 1 so the frame
// loop ends. A connection nobody watches still ends the process, but with
// that log line and the exit code 3 instead of an abort. Null does nothing.
void Platform_WatchDisplay(void* x_display);

// Stops watching a connection before it is closed.
void Platform_ForgetDisplay(void* x_display);

// 1 once a watched connection broke.
int Platform_DisplayLost(void);
