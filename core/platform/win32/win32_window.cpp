/*
 * Creates, resizes and destroys Win32 popup windows behind the engine's SDL_Window handle, which
 * here only wraps an HWND. The window class is registered on the first creation. Every size the
 * callers pass is a client size, and OuterSize turns it into the outer size Win32 expects.
 * Creation, destruction and resizing each drain the thread's message queue before returning, so
 * the change has been handled when the call ends.
 */
#include "core/platform/win32/win32_window.h"

#include <windows.h>

#include <cstdlib>

#include "core/platform/native_window.h"

// Allocated with calloc in KST_Win32CreateWindow and released with free in KST_Win32DestroyWindow.
struct SDL_Window {
    HWND hwnd;
};

namespace {

const wchar_t kClassName[] = L"KSTWindow";
// Borderless: a framed window has a minimum width (its caption buttons) that
// would refuse small client sizes.
const DWORD kStyle = WS_POPUP;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Every message gets default handling; no message is handled here.
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

int RegisterOnce() {
    // Holds 1 only after a registration succeeded; a failed one leaves 0, so the next creation
    // tries again.
    static int registered = 0;
    if (registered) return 1;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = kClassName;
    registered = RegisterClassExW(&wc) != 0;
    return registered;
}

// The outer size whose client area is width x height.
void OuterSize(int width, int height, int* outer_w, int* outer_h) {
    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    *outer_w = r.right - r.left;
    *outer_h = r.bottom - r.top;
}

}  // namespace

SDL_Window* KST_Win32CreateWindow(const wchar_t* title, int width, int height) {
    if (!RegisterOnce()) return nullptr;
    int w = 0, h = 0;
    OuterSize(width, height, &w, &h);
    HWND hwnd = CreateWindowExW(0, kClassName, title, kStyle, 0, 0, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    // The wrapper is allocated after the window exists, so a failed allocation must destroy the
    // HWND to leave nothing behind.
    SDL_Window* window = (SDL_Window*)calloc(1, sizeof(SDL_Window));
    if (!window) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    window->hwnd = hwnd;
    KST_Win32PumpEvents();
    return window;
}

void KST_Win32DestroyWindow(SDL_Window* window) {
    if (!window) return;
    DestroyWindow(window->hwnd);
    KST_Win32PumpEvents();
    free(window);
}

int KST_Win32SetWindowSize(SDL_Window* window, int width, int height) {
    if (!window) return 0;
    int w = 0, h = 0;
    OuterSize(width, height, &w, &h);
    // The flags change only the size; position, z-order and activation stay as they are.
    int ok = SetWindowPos(window->hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    KST_Win32PumpEvents();
    return ok;
}

void KST_Win32GetWindowSize(SDL_Window* window, int* width, int* height) {
    RECT r = {};
    // A null window leaves the rect zeroed, so both outputs become 0.
    if (window) GetClientRect(window->hwnd, &r);
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
}

void KST_Win32PumpEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void* KST_WindowNativeHandle(SDL_Window* window) { return window ? (void*)window->hwnd : nullptr; }
