#include "animation/animation.h"
int Animation_Init(App*) { return 1; }
void Animation_Shutdown(App*) {}
void Animation_Update(App*, int, float, float) {}
void IK2D_Update(App*) {}
void IK2D_Shutdown(App*) {}
void Animation_ResetAnimators(App*) {}
int AnimatorController_Load(App*, const char*) { return 0; }
void Animation_RefreshAssets(App*) {}
