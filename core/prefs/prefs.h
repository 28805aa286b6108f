#pragma once
struct App;
int PlayerPrefs_Open(App* app, const char* company, const char* product, int file_kind);
void PlayerPrefs_Close(App* app);
