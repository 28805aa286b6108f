#pragma once
// The platform window's native handle for the GPU back ends that create
// their swap chain on it (the HWND on Windows; null elsewhere).

struct SDL_Window;

void* KST_WindowNativeHandle(SDL_Window* window);
