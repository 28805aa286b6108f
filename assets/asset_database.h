#pragma once
struct App;
struct GPUDevice;
int Asset_Init(App* app, const char* data_path, GPUDevice* device);
void Asset_SetDefineSymbols(App* app, const char* symbols);
void Asset_Shutdown(App* app);
