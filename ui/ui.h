#pragma once
struct App;
int UI_Init(App* app);
// The per-frame input step: pointer, hover, press, drags, click, wheel,
// keys and navigation over the previous frame pass's hit rectangles, then
// the widgets' event bindings. The size arguments are not used.
void UI_Update(App* app, int screen_width, int screen_height);
void UI_Render(App* app, int screen_width, int screen_height);
void UI_Shutdown(App* app);
// Forgets all interaction (hover, press, selection, editing, open list);
// entities other than an open dropdown list and its blocker stay.
void UI_Reset(App* app);
