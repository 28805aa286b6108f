#pragma once
struct App;
int Animation_Init(App* app);
void Animation_Shutdown(App* app);
void Animation_Update(App* app, int fixed, float delta_time, float unscaled_delta_time);
void IK2D_Update(App* app);
void IK2D_Shutdown(App* app);
void Animation_ResetAnimators(App* app);
int AnimatorController_Load(App* app, const char* reference);
void Animation_RefreshAssets(App* app);
