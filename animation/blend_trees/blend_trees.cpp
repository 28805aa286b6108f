// Blend trees and motion times: child weights by tree kind, the length of a
// clip or tree, normalized time to clip time, and a state's weighted clips.
// Fixed arrays of 64 per tree level; nothing is allocated.

#include <cmath>
#include <cstring>
#include <utility>

#include "animation/clips/clip_internal.h"
#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"

// ---- weights ----

// The children of a 1D tree that can have weight at x, with their weights
// (0, 1 or 2 entries; a weight may be 0). Everything else weighs 0.
// `rising` is 1 or 0 when known that the thresholds do or do not strictly
// rise, -1 to find out.
static int32_t Pairs1D(const BlendTreeChild* children, int32_t n, float x, int32_t index[2], float weight[2],
                       int rising_known) {
    // A NaN parameter gives no child any weight.
    if (std::isnan(x)) return 0;
    int32_t lo = -1, hi = -1;
    // Thresholds that strictly rise (the usual tree) give lo and hi from how
    // many thresholds lie at or below x.
    int32_t below = 0;
    bool rising = rising_known != 0;
    // When it is not known whether thresholds rise, one pass both counts thresholds at or below x
    // and checks the strict rise.
    if (rising_known < 0) {
        for (int32_t i = 0; i < n; i++) {
            float t = children[i].threshold;
            below += t <= x;
            rising &= i == 0 || t > children[i - 1].threshold;
        }
    } else if (rising) {
        for (int32_t i = 0; i < n; i++) below += children[i].threshold <= x;
    }
    // Example with thresholds 0, 1, 2: x = 1.5 gives below 2, lo 1, hi 2. x = 1 gives lo 1, and
    // since that threshold equals x, hi = lo (one child). x = -1 gives lo -1, hi 0. x = 3 gives lo
    // 2, hi -1.
    if (rising) {
        lo = below - 1;
        hi = lo >= 0 && children[lo].threshold == x ? lo : (below < n ? below : -1);
    }
    float lo_threshold = 0, hi_threshold = 0;
    // Thresholds that do not rise: lo becomes the child with the largest threshold at or below x,
    // and hi the child with the smallest at or above x. Because the comparisons are strict, the
    // first of equal thresholds is kept.
    for (int32_t i = 0; !rising && i < n; i++) {
        // Selects rather than branches: which child wins is as random as x.
        float t = children[i].threshold;
        bool take_lo = (t <= x) & ((lo < 0) | (t > lo_threshold));
        bool take_hi = (t >= x) & ((hi < 0) | (t < hi_threshold));
        lo = take_lo ? i : lo;
        lo_threshold = take_lo ? t : lo_threshold;
        hi = take_hi ? i : hi;
        hi_threshold = take_hi ? t : hi_threshold;
    }
    if (lo < 0 && hi < 0) return 0;
    // When x matches a threshold exactly or lies outside all of them, the single nearest child
    // takes weight 1.
    if (lo < 0 || hi < 0 || hi == lo) {
        index[0] = lo < 0 ? hi : lo;
        weight[0] = 1;
        return 1;
    }
    // Linear split between the two neighbours. Example: lo at 0, hi at 2, x = 0.5 gives f = 0.25,
    // so weights are 0.75 and 0.25. A span of almost zero (possible only with unsorted thresholds)
    // gives lo all of the weight.
    float span = children[hi].threshold - children[lo].threshold;
    float f = span > 1e-9f ? (x - children[lo].threshold) / span : 0.0f;
    index[0] = lo, weight[0] = span > 1e-9f ? 1 - f : 1.0f;
    index[1] = hi, weight[1] = f;
    return 2;
}

// Writes only the children Pairs1D returns; the caller must have zeroed w (KindWeights does).
static void Weights1D(const BlendTreeChild* children, int32_t n, float x, float* w) {
    int32_t index[2];
    float weight[2];
    int32_t count = Pairs1D(children, n, x, index, weight, -1);
    for (int32_t k = 0; k < count; k++) w[index[k]] = weight[k];
}

// Angle from a to b in radians, signed by turning direction, from atan2 of the cross and dot
// products.
static float SignedAngle(float ax, float ay, float bx, float by) {
    return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

// Gradient bands: each child's raw weight is the minimum, over every other child j, of 1 minus q's
// projection along the line from child i to child j. That is 1 at child i and 0 at child j;
// negatives are clamped and the weights are normalized. Example: children at (0,0) and (2,0), q =
// (0.5,0): h0 = 1 - 0.5*2/4 = 0.75, h1 = 1 - (-1.5*-2)/4 = 0.25.
void WeightsGradientBand(const BlendTreeChild* children, int32_t n, float qx, float qy, int polar, float* w) {
    if (n <= 0) return;
    if (n == 1) {
        w[0] = 1;
        return;
    }
    float sum = 0;
    for (int32_t i = 0; i < n; i++) {
        float pix = children[i].position[0], piy = children[i].position[1];
        float h = 1;
        // Once h reaches 0 it cannot rise again, so the inner loop stops early.
        for (int32_t j = 0; j < n && h > 0; j++) {
            if (j == i) continue;
            float pjx = children[j].position[0], pjy = children[j].position[1];
            if (!polar) {
                float vx = pjx - pix, vy = pjy - piy;
                float len2 = vx * vx + vy * vy;
                // Children at the same position give no direction to project on and are skipped.
                if (len2 < 1e-12f) continue;
                h = std::fmin(h, 1 - ((qx - pix) * vx + (qy - piy) * vy) / len2);
                continue;
            }
            // The polar form measures magnitude relative to the pair's mean magnitude and uses
            // doubled signed angles as the second coordinate, so both speed and direction count.
            float mi = std::hypot(pix, piy), mj = std::hypot(pjx, pjy), mq = std::hypot(qx, qy);
            float mean = (mi + mj) * 0.5f;
            if (mean < 1e-9f) continue;
            float a = 0, b = 0;
            // A child or query at the origin has no direction, so its angle term stays 0.
            if (mi > 1e-6f) {
                if (mj > 1e-6f) a = 2 * SignedAngle(pix, piy, pjx, pjy);
                if (mq > 1e-6f) b = 2 * SignedAngle(pix, piy, qx, qy);
            }
            float d = (mj - mi) / mean;
            float denominator = d * d + a * a;
            if (denominator < 1e-12f) continue;
            h = std::fmin(h, 1 - (((mq - mi) / mean) * d + a * b) / denominator);
        }
        w[i] = h > 0 ? h : 0;
        sum += w[i];
    }
    if (sum > 0) {
        for (int32_t i = 0; i < n; i++) w[i] /= sum;
        return;
    }
    // When no child keeps any weight, the child nearest q by plain distance gets all of it.
    int32_t nearest = 0;
    float best = 1e30f;
    for (int32_t i = 0; i < n; i++) {
        float dx = children[i].position[0] - qx, dy = children[i].position[1] - qy;
        float d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            nearest = i;
        }
        w[i] = 0;
    }
    w[nearest] = 1;
}

// Zeroes every weight first, so an unknown kind, or a direct tree without values, leaves every
// child at 0. Both directional kinds use the polar gradient bands.
static void KindWeights(const BlendTree* tree, int32_t n, float x, float y, const float* direct, float* w) {
    for (int32_t i = 0; i < n; i++) w[i] = 0;
    switch (tree->kind) {
        case BLEND_1D: Weights1D(tree->children, n, x, w); break;
        case BLEND_2D_SIMPLE_DIRECTIONAL:
        case BLEND_2D_FREEFORM_DIRECTIONAL: WeightsGradientBand(tree->children, n, x, y, 1, w); break;
        case BLEND_2D_FREEFORM_CARTESIAN: WeightsGradientBand(tree->children, n, x, y, 0, w); break;
        case BLEND_DIRECT:
            for (int32_t i = 0; i < n; i++) w[i] = direct ? direct[i] : 0;
            break;
        default: break;
    }
}

void BlendTree_Weights(const BlendTree* tree, float x, float y, const float* direct_values, float* weights) {
    if (!tree || !weights || tree->child_count <= 0 || !tree->children) return;
    KindWeights(tree, tree->child_count, x, y, direct_values, weights);
}

static float ParameterOr0(const AnimatorRuntime* r, const AnimatorController* c, int32_t resolved,
                          const char* name) {
    const float* value = Runtime_NamedParameter(r, c, resolved, name);
    return value ? *value : 0.0f;
}

// Only the first ANIM_MAX_MOTIONS children get weights; weights[] beyond n is left unwritten.
// Parameters that cannot be found read as 0.
void TreeWeights(const AnimatorRuntime* r, const AnimatorController* c, const BlendTree* tree,
                 float weights[ANIM_MAX_MOTIONS]) {
    int32_t n = tree->child_count < ANIM_MAX_MOTIONS ? tree->child_count : ANIM_MAX_MOTIONS;
    if (n <= 0) return;
    float direct[ANIM_MAX_MOTIONS];
    if (tree->kind == BLEND_DIRECT)
        for (int32_t i = 0; i < n; i++) {
            const BlendTreeChild& child = tree->children[i];
            direct[i] = ParameterOr0(r, c, child.direct_parameter_index, child.direct_parameter);
        }
    KindWeights(tree, n, ParameterOr0(r, c, tree->parameter_x_index, tree->parameter_x),
                ParameterOr0(r, c, tree->parameter_y_index, tree->parameter_y), direct, weights);
}

// The children a walk visits with their weights: those of weight other than
// 0 (listed without a branch per child: which children have weight is as
// random as the parameters), or with `all` every one of the first 64.
struct VisitedChildren {
    int32_t count;
    // Child indices fit in a byte because at most ANIM_MAX_MOTIONS children are listed.
    uint8_t index[ANIM_MAX_MOTIONS];
    float weight[ANIM_MAX_MOTIONS];
};

static void ChildWeights(const AnimatorRuntime* r, const AnimatorController* c, const BlendTree* tree, bool all,
                         VisitedChildren* out) {
    int32_t n = tree->child_count < ANIM_MAX_MOTIONS ? tree->child_count : ANIM_MAX_MOTIONS;
    if (!all && tree->kind == BLEND_1D && n > 0) {
        // At most two children of a 1D tree have weight: no list to build.
        int32_t index[2];
        float weight[2];
        float x = ParameterOr0(r, c, tree->parameter_x_index, tree->parameter_x);
        // The tree's stored thresholds_rising is used only when the controller's parameters were
        // resolved for its current revision; otherwise Pairs1D checks the thresholds itself.
        int rising = c->parameters_resolved == c->revision + 1u ? tree->thresholds_rising : -1;
        int32_t pairs = Pairs1D(tree->children, n, x, index, weight, rising);
        // Sorted by child index, so a 1D tree is visited in the same order as the general path
        // lists children.
        if (pairs == 2 && index[1] < index[0]) {
            std::swap(index[0], index[1]);
            std::swap(weight[0], weight[1]);
        }
        out->count = 0;
        // Each pair is written at out->count, but the count advances only for a nonzero weight, so
        // a zero-weight entry is overwritten or falls beyond the count.
        for (int32_t k = 0; k < pairs; k++) {
            out->index[out->count] = uint8_t(index[k]);
            out->weight[out->count] = weight[k];
            out->count += weight[k] != 0;
        }
        return;
    }
    float weights[ANIM_MAX_MOTIONS];
    TreeWeights(r, c, tree, weights);
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        out->index[count] = uint8_t(i);
        out->weight[count] = weights[i];
        // The same write-then-advance trick; with `all`, every child advances the count, zero
        // weights included.
        count += all || weights[i] != 0;
    }
    out->count = count;
}

// ---- lengths and times ----

// Tree nodes one walk may visit: the depth limit alone lets a tree whose
// children name it (or a shared subtree) again grow the walk exponentially.
static bool Visit(int32_t* budget) { return (*budget)-- > 0; }

static float TreeLength(App* app, const AnimatorRuntime* r, const AnimatorController* c, int32_t clip, int32_t tree,
                        int32_t depth, int32_t* loop, int32_t* budget) {
    if (tree < 0) {
        const AnimationClip* record = Anim_ClipRecord(app, clip);
        if (!record) return 0;
        if (loop && record->loop) *loop = 1;
        return Anim_ClipLengthOf(app, clip, record);
    }
    // A tree index out of range, a walk too deep, or a spent visit budget contributes length 0.
    if (tree >= c->blend_tree_count || depth > ANIM_MAX_TREE_DEPTH || !Visit(budget)) return 0;
    const BlendTree& t = c->blend_trees[tree];
    // Children of no weight add nothing; they are visited only to report looping clips.
    VisitedChildren visited;
    ChildWeights(r, c, &t, loop != nullptr, &visited);
    float length = 0, total = 0;
    for (int32_t k = 0; k < visited.count; k++) {
        const BlendTreeChild& child = t.children[visited.index[k]];
        float w = visited.weight[k];
        float scale = child.time_scale > 1e-4f ? child.time_scale : 1.0f;
        float child_length = TreeLength(app, r, c, child.clip, child.subtree, depth + 1, loop, budget);
        length += w * child_length / scale;
        total += w;
    }
    return total > 0 ? length / total : 0.0f;
}

// Each call starts with a full visit budget of its own.
float MotionLength(App* app, const AnimatorRuntime* r, const AnimatorController* c, int32_t clip, int32_t tree,
                   int32_t depth, int32_t* loop) {
    int32_t budget = ANIM_MAX_TREE_VISITS;
    return TreeLength(app, r, c, clip, tree, depth, loop, &budget);
}

float StateLength(App* app, const AnimatorRuntime* r, const AnimatorController* c, const AnimatorState* state,
                  int32_t* loop) {
    return state ? MotionLength(app, r, c, state->clip, state->blend_tree, 0, loop) : 0.0f;
}

// ---- walks kept for the step ----

void StateWalks_Clear(App* app) {
    if (AnimationState* system = Animation_System(app)) system->step_walk_count = 0;
}

// Returns the same length as StateLength. For a tree whose weighted children are all clips, it
// also keeps their clips, records, lengths and weights as a walk, so StateMotions can reuse them
// without walking the tree again. It falls back to StateLength without keeping anything when the
// walk table is full, too many children have weight, or any weighted child is a subtree.
float StateStepLength(App* app, const AnimatorRuntime* r, const AnimatorController* c, const AnimatorState* state) {
    if (!state || state->blend_tree < 0 || state->blend_tree >= c->blend_tree_count)
        return StateLength(app, r, c, state, nullptr);
    AnimationState* system = Animation_System(app);
    const BlendTree& t = c->blend_trees[state->blend_tree];
    VisitedChildren visited;
    ChildWeights(r, c, &t, false, &visited);
    bool keep = system->step_walk_count < ANIM_STEP_WALKS && visited.count <= ANIM_WALK_CLIPS;
    for (int32_t k = 0; k < visited.count && keep; k++) keep = t.children[visited.index[k]].subtree < 0;
    if (!keep) return StateLength(app, r, c, state, nullptr);
    // The tree length of a tree of clips, as TreeLength takes it.
    AnimStateWalk& walk = system->step_walks[system->step_walk_count++];
    walk.runtime = r;
    walk.state = state;
    walk.count = visited.count;
    float length = 0, total = 0;
    for (int32_t k = 0; k < visited.count; k++) {
        const BlendTreeChild& child = t.children[visited.index[k]];
        float w = visited.weight[k];
        float scale = child.time_scale > 1e-4f ? child.time_scale : 1.0f;
        const AnimationClip* record = Anim_ClipRecord(app, child.clip);
        float child_length = record ? Anim_ClipLengthOf(app, child.clip, record) : 0.0f;
        walk.clips[k] = child.clip;
        walk.records[k] = record;
        walk.lengths[k] = child_length;
        walk.weights[k] = w;
        length += scale == 1.0f ? w * child_length : w * child_length / scale;   // the same value
        total += w;
    }
    return total > 0 ? length / total : 0.0f;
}

// Finds the walk StateStepLength kept for this state and runtime since the last StateWalks_Clear,
// by a linear search over pointers.
static const AnimStateWalk* KeptWalk(App* app, const AnimatorRuntime* r, const AnimatorState* state) {
    const AnimationState* system = Animation_System(app);
    for (int32_t i = 0; i < system->step_walk_count; i++)
        if (system->step_walks[i].state == state && system->step_walks[i].runtime == r) return &system->step_walks[i];
    return nullptr;
}

// Turns normalized time into clip seconds. A looping clip takes the fractional part: x = 2.25 with
// length 4 gives 1. From 8388608 upward a float holds no fraction, so those magnitudes give 0. A
// non-looping clip clamps x to 0..1: x = 1.5 gives 4. A length that is not positive, or a NaN x,
// gives 0.
static inline float ClipTimeOf(const AnimationClip* record, float length, float x) {
    if (!(length > 0) || std::isnan(x)) return 0;
    if (record->loop) return std::fabs(x) >= 8388608.0f ? 0.0f : (x - std::floor(x)) * length;
    return std::fmin(std::fmax(x, 0.0f), 1.0f) * length;
}

float ClipTime(App* app, int32_t clip, float x) {
    const AnimationClip* record = Anim_ClipRecord(app, clip);
    return record ? ClipTimeOf(record, Anim_ClipLengthOf(app, clip, record), x) : 0.0f;
}

// ---- motions ----

static void AddFoundClipMotion(int32_t clip, const AnimationClip* record, float length, float n, float n_previous,
                               float weight, int32_t write_defaults, int32_t entered, AnimMotionList* list) {
    // A motion is dropped without notice when the clip has no record or the list already holds
    // ANIM_MAX_MOTIONS.
    if (!record || list->count >= ANIM_MAX_MOTIONS) return;
    AnimMotion& m = list->items[list->count++];
    m.clip = clip;
    m.record = record;
    m.length = length;
    m.time = ClipTimeOf(record, length, n);
    // Only clip events look back; a clip without events skips the second time.
    m.previous_time = record->event_count > 0 ? ClipTimeOf(record, length, n_previous) : m.time;
    m.normalized_time = n;
    m.previous_normalized_time = n_previous;
    m.weight = weight;
    m.write_defaults = write_defaults;
    m.entered = entered;
}

static void AddClipMotion(App* app, int32_t clip, float n, float n_previous, float weight, int32_t write_defaults,
                          int32_t entered, AnimMotionList* list) {
    const AnimationClip* record = Anim_ClipRecord(app, clip);
    if (!record) return;
    AddFoundClipMotion(clip, record, Anim_ClipLengthOf(app, clip, record), n, n_previous, weight, write_defaults,
                       entered, list);
}

// Weights multiply down the tree. A child whose product is at most 1e-6, or NaN, is skipped. Every
// clip receives the state's normalized time unchanged; child time scales affect only lengths.
static void AddMotions(App* app, const AnimatorRuntime* r, const AnimatorController* c, int32_t clip, int32_t tree,
                       float n, float n_previous, float weight, int32_t write_defaults, int32_t entered,
                       int32_t depth, AnimMotionList* list, int32_t* budget) {
    if (tree < 0) {
        AddClipMotion(app, clip, n, n_previous, weight, write_defaults, entered, list);
        return;
    }
    if (tree >= c->blend_tree_count || depth > ANIM_MAX_TREE_DEPTH || !Visit(budget)) return;
    const BlendTree& t = c->blend_trees[tree];
    VisitedChildren visited;
    ChildWeights(r, c, &t, false, &visited);
    for (int32_t k = 0; k < visited.count; k++) {
        int32_t i = visited.index[k];
        float w = weight * visited.weight[k];
        if (!(w > 1e-6f)) continue;
        const BlendTreeChild& child = t.children[i];
        // A subtree index out of range is dropped. The recursion passes clip 0, which goes unread
        // because the tree index is not negative.
        if (child.subtree < 0)
            AddClipMotion(app, child.clip, n, n_previous, w, write_defaults, entered, list);
        else if (child.subtree < c->blend_tree_count)
            AddMotions(app, r, c, 0, child.subtree, n, n_previous, w, write_defaults, entered, depth + 1, list, budget);
    }
}

// Normalized times are shifted by the state's cycle offset plus its offset parameter. A kept walk
// supplies clips and weights as they were when StateStepLength ran; otherwise the tree is walked
// afresh with a new visit budget.
void StateMotions(App* app, const AnimatorRuntime* r, const AnimatorController* c, const AnimatorState* state,
                  float time, float previous_time, float weight, int32_t entered, AnimMotionList* list) {
    // A NaN weight also fails this test, so such a state adds nothing.
    if (!state || !(weight > 1e-6f)) return;
    float offset =
        state->cycle_offset + ParameterOr0(r, c, state->cycle_offset_parameter_index, state->cycle_offset_parameter);
    float n = time + offset, n_previous = previous_time + offset;
    if (state->blend_tree < 0)
        AddClipMotion(app, state->clip, n, n_previous, weight, state->write_defaults, entered, list);
    else if (const AnimStateWalk* walk = KeptWalk(app, r, state)) {
        for (int32_t k = 0; k < walk->count; k++) {
            float w = weight * walk->weights[k];
            if (w > 1e-6f)
                AddFoundClipMotion(walk->clips[k], walk->records[k], walk->lengths[k], n, n_previous, w,
                                   state->write_defaults, entered, list);
        }
    } else if (state->blend_tree < c->blend_tree_count) {
        int32_t budget = ANIM_MAX_TREE_VISITS;
        AddMotions(app, r, c, 0, state->blend_tree, n, n_previous, weight, state->write_defaults, entered, 0, list,
                   &budget);
    }
}
