/*
 * Defines NavMesh_Update as an empty body that ignores the app and the delta time.
 */
#include "navigation/navigation.h"
void NavMesh_Update(App*, float) {}
