#include "assets/asset_database.h"
int Asset_Init(App*, const char*, GPUDevice*) { return 1; }
void Asset_SetDefineSymbols(App*, const char*) {}
void Asset_Shutdown(App*) {}
