#include "navigation/navigation.h"
int NavMesh_LoadSettings(App*, const char*) { return 1; }
void NavMesh_Update(App*, float) {}
void NavMesh_Shutdown(App*) {}
int NavMeshData_Load(App*, const char*) { return 0; }
void NavMesh_RefreshAssets(App*) {}
