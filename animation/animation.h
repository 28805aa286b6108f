#pragma once
// The animation subsystem's entry points for the engine. Clips:
// animation/clips/animation_clip.h; binding: animation/binding/anim_binding.h.
struct App;
// Makes the animation system (1 also when it exists); 0 only when it cannot be allocated.
int Animation_Init(App* app);
void Animation_Shutdown(App* app);
void Animation_Update(App* app, int fixed, float delta_time, float unscaled_delta_time);
void IK2D_Update(App* app);
void IK2D_Shutdown(App* app);
void Animation_ResetAnimators(App* app);
int AnimatorController_Load(App* app, const char* reference);
// Reads again every clip, controller and mask whose file changed on disk.
void Animation_RefreshAssets(App* app);
