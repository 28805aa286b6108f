#pragma once
struct App;
struct SDL_Window;
// Replaces width, height and mode with the saved screen preferences.
void Screen_ApplySavedSettings(App* app, int* width, int* height, int* fullscreen_mode);
int Window_Create(App* app, const char* title, int width, int height);
void Window_InitInput(App* app);
// 0 when the window was closed or the platform asked to quit.
int Window_PollEvents(App* app);
void Window_Destroy(App* app);
void Window_GetPixelSize(App* app, int* width, int* height);
int Window_HasFocus(App* app);
SDL_Window* Window_Platform(App* app);
