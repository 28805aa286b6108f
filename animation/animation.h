#pragma once
// The animation subsystem's entry points for the engine. Clips:
// animation/clips/animation_clip.h; controllers:
// animation/controllers/animator_controller.h; avatar masks:
// animation/masks/avatar_mask.h; binding: animation/binding/anim_binding.h.
// Asset files: clips ".kstanim" ("KST_ANIM 1"), controllers ".kstcontroller"
// ("KST_CONTROLLER 1"), masks ".kstmask" ("KST_MASK 1"), referred to by path
// or "guid:" reference like every asset.
struct App;
// Makes the animation system (1 also when it exists); 0 only when it cannot be allocated.
int Animation_Init(App* app);
void Animation_Shutdown(App* app);
void Animation_Update(App* app, int fixed, float delta_time, float unscaled_delta_time);
void IK2D_Update(App* app);
App* IK2D_Shutdown(App* app);
void Animation_ResetAnimators(App* app);
int AnimatorController_Load(App* app, const char* reference);
// Reads again every clip, controller and mask whose file changed on disk.
void Animation_RefreshAssets(App* app);
