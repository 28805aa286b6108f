#pragma once
struct App;
int Application_QuitRequested(App* app);
void Application_Quit(App* app);
void Application_WaitForTargetFrame(App* app);
