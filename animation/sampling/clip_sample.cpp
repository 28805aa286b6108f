// Writing one clip onto an entity tree at one time, outside any Animator.

#include <cmath>

#include "animation/animator.h"
#include "animation/clips/clip_internal.h"
#include "animation/pose/anim_pose.h"
#include "animation/system/animation_system.h"

// Samples one clip onto an entity tree at one time by binding the clip into a temporary binding
// set rooted at the entity, writing each curve's value at the mapped time through its binding,
// then freeing the set and flushing pending work. A looping clip wraps the time (length 2, time 5
// gives 1; time -0.5 gives 1.5), while any other clip clamps it to 0 through length, and a length
// of 0 samples at 0. Only the shorter of the map's and the clip's curve counts is walked, and
// curves without a valid binding are skipped.
void AnimationClip_Sample(App* app, int32_t handle, Entity entity, float time) {
    AnimationState* system = Animation_System(app);
    if (!app || handle == 0 || !system || handle < 0 || handle >= system->clip_count) return;
    AnimBindingSet set{};
    set.root = entity;
    BindClip(app, &set, handle);
    const AnimationClip* clip = Clip_At(app, handle);
    const ClipBindingMap* map = AnimBindingSet_FindMap(&set, handle);
    if (clip && map && clip->curve_count > 0) {
        float length = Anim_ClipLength(app, handle), at = 0;
        if (length > 0) {
            float u = time / length;
            at = clip->loop ? (u - std::floor(u)) * length : std::fmin(std::fmax(u, 0.0f), 1.0f) * length;
        }
        int32_t curves = map->curve_count < clip->curve_count ? map->curve_count : clip->curve_count;
        for (int32_t j = 0; j < curves; j++) {
            int32_t g = map->curve_map[j];
            if (g < 0 || g >= set.binding_count || !set.bindings[g].valid) continue;
            const AnimBinding* b = &set.bindings[g];
            if (b->value_kind == ANIM_VALUE_SPRITE) {
                WriteBinding(app, b, 0, AnimCurve_SpriteAt(&clip->curves[j], at));
            } else {
                WriteBinding(app, b, AnimCurve_Evaluate(&clip->curves[j], at), 0);
            }
        }
    }
    AnimBindingSet_Free(&set);
    Animation_FlushPending(app);
}
