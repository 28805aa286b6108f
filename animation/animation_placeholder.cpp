// 2D IK: not built yet.
#include "animation/animation.h"
void IK2D_Update(App*) {}
void IK2D_Shutdown(App*) {}
