#pragma once
struct App;
int UI_Init(App* app);
void UI_Update(App* app, int screen_width, int screen_height);
void UI_Render(App* app, int screen_width, int screen_height);
void UI_Shutdown(App* app);
