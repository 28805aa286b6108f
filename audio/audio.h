#pragma once
#include <cstdint>
struct App;
int Audio_Init(App* app, int open_device);
int Audio_LoadSettings(App* app, const char* path);
void Audio_Update(App* app);
void Audio_Shutdown(App* app);
uint64_t Audio_MemoryUsage(App* app);
int32_t AudioClip_Load(App* app, const char* reference);
void Audio_RefreshClips(App* app);
