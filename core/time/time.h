#pragma once
struct App;
int Time_Init(App* app);
void Time_Update(App* app);
void Time_Shutdown(App* app);
