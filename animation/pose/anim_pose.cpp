// Poses: weighted clips blended onto one target outside an Animator, toward
// the target's defaults (or, for properties its Animator drives, its live
// values), with root offsets, clip events and restoring what was written.

#include "animation/pose/anim_pose.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/animator.h"
#include "animation/clips/clip_internal.h"
#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"
#include "animation/system/pending_calls.h"
#include "world/components/component.h"
#include "world/transform/transform.h"

namespace {

// Degree and radian conversion factors for the Euler angles in Transform rotations.
const float kToRadians = 0.017453292f;
const float kToDegrees = 57.295776f;

// The written and driven flags grow together to match the binding count, starting at 8 and
// doubling, with new bytes zeroed. Example: 20 bindings go 8, 16, 32.
int PoseFlags(AnimPose* pose) {
    int32_t needed = pose->bindings.binding_count;
    if (needed <= pose->flag_capacity) return 1;
    int32_t next = pose->flag_capacity > 0 ? pose->flag_capacity : 8;
    while (next < needed) next *= 2;
    uint8_t* written = static_cast<uint8_t*>(realloc(pose->written, size_t(next)));
    if (!written) return 0;
    pose->written = written;
    uint8_t* driven = static_cast<uint8_t*>(realloc(pose->driven, size_t(next)));
    if (!driven) return 0;
    pose->driven = driven;
    memset(written + pose->flag_capacity, 0, size_t(next - pose->flag_capacity));
    memset(driven + pose->flag_capacity, 0, size_t(next - pose->flag_capacity));
    pose->flag_capacity = next;
    return 1;
}

const AnimatorRuntime* RuntimeOf(App* app, Entity entity) {
    AnimationState* system = Animation_System(app);
    uint32_t slot = Entity_SlotOf(entity);
    if (!system || !system->runtime_index || slot >= uint32_t(system->runtime_index_size)) return nullptr;
    // runtime_index holds the dense index plus one, so 0 means the slot has no runtime.
    int32_t dense = system->runtime_index[slot] - 1;
    if (dense < 0 || dense >= system->runtime_count) return nullptr;
    const AnimatorRuntime* r = system->runtimes[dense];
    // Comparing the whole entity, generation included, rejects a runtime left over for a reused
    // slot.
    return r && r->entity == entity ? r : nullptr;
}

bool SameName(const AnimBindingName& a, const AnimBindingName& b) {
    return a.channel == b.channel && strcmp(a.path, b.path) == 0 && strcmp(a.type_name, b.type_name) == 0 &&
           strcmp(a.field_name, b.field_name) == 0;
}

// This marks which pose bindings the target's Animator also drives. The pairwise name comparison
// is redone only when the runtime, its controller revision, or either binding count changed.
void UpdateDriven(App* app, AnimPose* pose) {
    const AnimatorRuntime* r = RuntimeOf(app, pose->bindings.root);
    int32_t revision = r ? int32_t(r->controller_revision) : 0, runtime_bindings = r ? r->bindings.binding_count : 0;
    if (r == pose->cached_runtime && revision == pose->cached_revision &&
        runtime_bindings == pose->cached_runtime_bindings && pose->bindings.binding_count == pose->cached_pose_bindings)
        return;
    pose->cached_runtime = r;
    pose->cached_revision = revision;
    pose->cached_runtime_bindings = runtime_bindings;
    pose->cached_pose_bindings = pose->bindings.binding_count;
    // The loop is also bounded by flag_capacity, since PoseFlags may have failed to grow the
    // flags.
    for (int32_t i = 0; i < pose->bindings.binding_count && i < pose->flag_capacity; i++) {
        uint8_t driven = 0;
        for (int32_t j = 0; r && j < r->bindings.binding_count && !driven; j++)
            driven = r->bindings.bindings[j].valid && SameName(pose->bindings.names[i], r->bindings.names[j]);
        pose->driven[i] = driven;
    }
}

// 0 none, 1 position, 2 rotation.
int RootChannelKind(const AnimBinding& b, const AnimBindingName& n) {
    // A root channel has an empty path, type 0 (the type the code reads as Transform), and a
    // channel from 0 to 2.
    if (n.path[0] != 0 || b.type != 0 || n.channel < 0 || n.channel > 2) return 0;
    if (strcmp(n.field_name, "position") == 0) return 1;
    if (strcmp(n.field_name, "rotation") == 0) return 2;
    return 0;
}

// M(x, y, z) = Ry(y) Rx(x) Rz(z), row-major m[row][column].
void EulerMatrix(float m[3][3], const float degrees[3]) {
    float cx = std::cos(degrees[0] * kToRadians), sx = std::sin(degrees[0] * kToRadians);
    float cy = std::cos(degrees[1] * kToRadians), sy = std::sin(degrees[1] * kToRadians);
    float cz = std::cos(degrees[2] * kToRadians), sz = std::sin(degrees[2] * kToRadians);
    m[0][0] = cy * cz + sy * sx * sz, m[0][1] = sy * sx * cz - cy * sz, m[0][2] = sy * cx;
    m[1][0] = cx * sz, m[1][1] = cx * cz, m[1][2] = -sx;
    m[2][0] = cy * sx * sz - sy * cz, m[2][1] = sy * sz + cy * sx * cz, m[2][2] = cy * cx;
}

// The root's default position and rotation are overridden by this frame's blended root channels.
// The position is then rotated by ro and moved by po, and the two rotations are composed. The
// result is turned back into Euler angles of the same Ry Rx Rz order.
void ApplyOffsets(App* app, AnimPose* pose, const float po[3], const float ro[3]) {
    Transform* t = static_cast<Transform*>(Component_Get(app, pose->bindings.root, 0));
    if (!t || !pose->has_defaults) return;
    float p[3], rot[3];
    memcpy(p, pose->default_position, sizeof p);
    memcpy(rot, pose->default_rotation, sizeof rot);
    bool any = false;
    for (int32_t i = 0; i < pose->bindings.binding_count; i++) {
        const AnimBinding& b = pose->bindings.bindings[i];
        if (!b.valid || !pose->bindings.sums || !pose->bindings.sums[i].touched) continue;
        const AnimBindingSums& s = pose->bindings.sums[i];
        const AnimBindingName& n = pose->bindings.names[i];
        int kind = RootChannelKind(b, n);
        if (kind == 1) p[n.channel] = s.output_value, any = true;
        if (kind == 2) rot[n.channel] = s.output_value, any = true;
    }
    // With no root channel touched, the root is left as it is.
    if (!any) return;
    float mo[3][3], mr[3][3], m[3][3];
    EulerMatrix(mo, ro);
    EulerMatrix(mr, rot);
    for (int r = 0; r < 3; r++) {
        t->position[r] = mo[r][0] * p[0] + mo[r][1] * p[1] + mo[r][2] * p[2] + po[r];
        for (int c = 0; c < 3; c++) m[r][c] = mo[r][0] * mr[0][c] + mo[r][1] * mr[1][c] + mo[r][2] * mr[2][c];
    }
    float m12 = m[1][2];
    // m[1][2] = -sin x, so x = asin(-m12). Values outside ±1 from rounding are clamped to ∓90°.
    float x = m12 > 1 ? -90.0f * kToRadians : m12 < -1 ? 90.0f * kToRadians : std::asin(-m12);
    float y, z;
    // Near ±90° on x, y and z cannot be told apart, so y is set to 0 and z takes the combined
    // turn.
    if (std::fabs(m12) < 0.99999f) {
        y = std::atan2(m[0][2], m[2][2]);
        z = std::atan2(m[1][0], m[1][1]);
    } else {
        y = 0;
        z = std::atan2(-m[0][1], m[0][0]);
    }
    t->rotation[0] = x * kToDegrees, t->rotation[1] = y * kToDegrees, t->rotation[2] = z * kToDegrees;
    pose->offsets_applied = 1;
}

// keep entries 0..2 are position and 3..5 are rotation. A kept channel was just written by the
// blend and is left alone.
void RestoreRoot(App* app, AnimPose* pose, const bool keep[6]) {
    Transform* t = static_cast<Transform*>(Component_Get(app, pose->bindings.root, 0));
    if (t && pose->has_defaults) {
        for (int c = 0; c < 3; c++) {
            if (!keep[c]) t->position[c] = pose->default_position[c];
            if (!keep[3 + c]) t->rotation[c] = pose->default_rotation[c];
        }
    }
    pose->offsets_applied = 0;
}

bool ClipUsable(App* app, int32_t clip) {
    AnimationState* system = Animation_System(app);
    // Valid clip handles run from 1 to clip_count-1.
    return app && system && clip > 0 && clip < system->clip_count;
}

}  // namespace

AnimPose* AnimPose_Create(App* app, Entity target) {
    AnimPose* pose = static_cast<AnimPose*>(calloc(1, sizeof(AnimPose)));
    if (!pose) return nullptr;
    pose->bindings.root = target;
    // Defaults come from the Transform at creation. Without one, has_defaults stays 0 and the root
    // offset functions do nothing.
    if (const Transform* t = static_cast<const Transform*>(Component_Get(app, target, 0))) {
        memcpy(pose->default_position, t->position, sizeof pose->default_position);
        memcpy(pose->default_rotation, t->rotation, sizeof pose->default_rotation);
        pose->has_defaults = 1;
    }
    return pose;
}

void AnimPose_Destroy(App*, AnimPose* pose) {
    if (!pose) return;
    AnimBindingSet_Free(&pose->bindings);
    free(pose->written);
    free(pose->driven);
    free(pose);
}

void AnimPose_Bind(App* app, AnimPose* pose, int32_t clip) {
    if (!pose) return;
    // Clip 0 only grows the flags to the current binding count.
    if (clip != 0) BindClip(app, &pose->bindings, clip);
    PoseFlags(pose);
}

void AnimPose_Begin(App*, AnimPose* pose) {
    if (!pose) return;
    // This must run before a frame's AddClip calls, since they accumulate into these sums.
    AnimBindingSet_ClearSums(&pose->bindings);
}

void AnimPose_AddClip(App* app, AnimPose* pose, int32_t handle, float time, int32_t loop, float weight) {
    if (!pose || !ClipUsable(app, handle) || !(weight > 0)) return;
    const AnimationClip* clip = Clip_At(app, handle);
    ClipBindingMap* map = AnimBindingSet_FindMap(&pose->bindings, handle);
    // A map built for an older clip revision is dropped and bound again.
    if (map && clip && map->revision != clip->revision) {
        AnimBindingSet_RemoveMap(&pose->bindings, int32_t(map - pose->bindings.maps));
        map = nullptr;
    }
    if (!map) {
        BindClip(app, &pose->bindings, handle);
        PoseFlags(pose);
        map = AnimBindingSet_FindMap(&pose->bindings, handle);
        clip = Clip_At(app, handle);
    }
    if (!map || !clip) return;
    float length = Anim_ClipLength(app, handle);
    // A negative loop uses the clip's own setting.
    if (loop < 0) loop = clip->loop;
    float at = 0;
    // A looped time wraps into [0, length): length 2 and time -0.5 give 1.5. A non-looped time is
    // clamped. A zero length samples at 0.
    if (length > 0) at = loop ? time - length * std::floor(time / length) : std::fmin(std::fmax(time, 0.0f), length);
    AnimBindingSet_AddClip(&pose->bindings, map, clip, at, weight, 0, 0);
}

void AnimPose_FireEvents(App* app, AnimPose* pose, int32_t handle, float from, float to, int32_t loop) {
    if (!pose || !ClipUsable(app, handle) || !(from < to)) return;
    const AnimationClip* clip = Clip_At(app, handle);
    if (!clip || clip->event_count <= 0) return;
    float length = Anim_ClipLength(app, handle);
    if (loop < 0) loop = clip->loop;
    for (int32_t i = 0; i < clip->event_count; i++) {
        float e = clip->events[i].time;
        bool fires;
        if (loop && length > 0) {
            float k = std::ceil((from - e) / length);
            float c = k * length + e;
            // A from lying exactly on an occurrence moves c to the next one, keeping from
            // excluded.
            if (from >= c) c = (k + 1) * length + e;
            fires = to >= c;
        } else {
            fires = from < e && e <= to;
        }
        if (!fires) continue;
        AnimPendingCall call{};
        call.entity = pose->bindings.root;
        call.kind = ANIM_PENDING_EVENT;
        call.event = clip->events[i];
        AnimPending_Push(Animation_System(app), &call);
    }
}

// Call this after AnimPose_Begin and AnimPose_AddClip. Each touched binding gets its blended
// value, and bindings written earlier but untouched now go back to their defaults unless the
// Animator drives them. Root offsets are applied, or a previous application is undone.
void AnimPose_Apply(App* app, AnimPose* pose, const float po[3], const float ro[3]) {
    if (!pose || !PoseFlags(pose)) return;
    UpdateDriven(app, pose);
    bool offsets = po && ro;
    if (offsets) {
        offsets = false;
        // All-zero offsets count as none, so root channels are written directly.
        for (int c = 0; c < 3; c++) offsets = offsets || po[c] != 0 || ro[c] != 0;
    }
    bool root_driven[6] = {};
    for (int32_t i = 0; i < pose->bindings.binding_count; i++) {
        AnimBinding& b = pose->bindings.bindings[i];
        if (!b.valid || !pose->bindings.sums) continue;
        AnimBindingSums& s = pose->bindings.sums[i];
        // Only clips of positive weight are added: a binding they reached has weight.
        s.touched = s.total_weight > 0;
        if (!s.touched) {
            if (pose->written[i] && !pose->driven[i]) WriteBinding(app, &b, b.default_value, b.default_sprite);
            pose->written[i] = 0;
            continue;
        }
        // r is the weight left over for the base value.
        float w = std::fmin(s.total_weight, 1.0f), r = 1 - w;
        float base = b.default_value;
        int32_t base_sprite = b.default_sprite;
        // Driven bindings blend from their live value, so the Animator's output is not pulled
        // toward defaults.
        if (pose->driven[i]) {
            base = ReadBinding(app, &b);
            if (b.value_kind == ANIM_VALUE_SPRITE) {
                const void* record = BindingRecord(app, &b);
                if (record) memcpy(&base_sprite, static_cast<const char*>(record) + b.field_offset, sizeof base_sprite);
            }
        }
        int32_t sprite = 0;
        if (b.value_kind == ANIM_VALUE_FLOAT || b.value_kind == ANIM_VALUE_INT) {
            s.output_value = AnimBlend_Override(base, s, 1);
        } else if (b.value_kind == ANIM_VALUE_SPRITE) {
            // For discrete values the base wins when its leftover weight exceeds the strongest
            // clip's weight. Example: total 0.6 and best 0.3 give r = 0.4 > 0.3, so the base is
            // kept.
            sprite = r > s.best_weight ? base_sprite : s.discrete_sprite;
        } else {
            s.output_value = r > s.best_weight ? base : s.discrete_value;
        }
        int root = RootChannelKind(b, pose->bindings.names[i]);
        if (root) root_driven[(root - 1) * 3 + pose->bindings.names[i].channel] = true;
        // While offsets are on, root channels are written by ApplyOffsets instead.
        if (!(offsets && root)) WriteBinding(app, &b, s.output_value, sprite);
        pose->written[i] = 1;
    }
    if (offsets) {
        ApplyOffsets(app, pose, po, ro);
    } else if (pose->offsets_applied) {
        // When offsets switch off, root channels not written this frame return to their defaults.
        RestoreRoot(app, pose, root_driven);
    }
}

// Every binding this pose wrote and the Animator does not drive gets its default back, and root
// offsets are undone completely.
void AnimPose_Restore(App* app, AnimPose* pose) {
    if (!pose) return;
    if (PoseFlags(pose)) UpdateDriven(app, pose);
    for (int32_t i = 0; i < pose->bindings.binding_count && i < pose->flag_capacity; i++) {
        if (!pose->written[i]) continue;
        const AnimBinding& b = pose->bindings.bindings[i];
        if (b.valid && !pose->driven[i]) WriteBinding(app, &b, b.default_value, b.default_sprite);
        pose->written[i] = 0;
    }
    if (pose->offsets_applied) {
        const bool keep[6] = {};
        RestoreRoot(app, pose, keep);
    }
}
