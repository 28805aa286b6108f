#pragma once
// The window layer on a plain Win32 build (no SDL): a top-level window made
// with CreateWindowExW stands behind the engine's SDL_Window handle, so the
// GPU layer reaches its HWND the same way as on the SDL path.

struct SDL_Window;

// A visible borderless window of width x height pixels; null on failure.
SDL_Window* KST_Win32CreateWindow(const wchar_t* title, int width, int height);
void KST_Win32DestroyWindow(SDL_Window* window);
// Resizes the client area; 1 on success.
int KST_Win32SetWindowSize(SDL_Window* window, int width, int height);
// The client area's size in pixels.
void KST_Win32GetWindowSize(SDL_Window* window, int* width, int* height);
// Handles the thread's pending window messages.
void KST_Win32PumpEvents();
