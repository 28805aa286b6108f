#pragma once
struct App;
int TagManager_Load(App* app, const char* path);
void TagManager_Shutdown(App* app);
