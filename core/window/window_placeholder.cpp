/*
 * Has no platform window: creation and polling always succeed, focus is always reported, sizes
 * read 0 and the handle is null.
 */
#include "core/window/window.h"
void Screen_ApplySavedSettings(App*, int*, int*, int*) {}
int Window_Create(App*, const char*, int, int) { return 1; }
void Window_InitInput(App*) {}
int Window_PollEvents(App*) { return 1; }
void Window_Destroy(App*) {}
void Window_GetPixelSize(App*, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
}
int Window_HasFocus(App*) { return 1; }
SDL_Window* Window_Platform(App*) { return nullptr; }
