// The Animator component, its runtimes (found by entity slot in constant
// time, made on first use, freed by the component's disable and removal), the
// binding of the controller's clips and the world's animation pass.

#include "animation/runtime/animator_runtime.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "animation/clips/clip_internal.h"
#include "animation/controllers/controller_internal.h"
#include "animation/system/animation_system.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// ---- the component ----

static const KST_FieldDesc animator_fields[] = {
    {"controller", FIELD_ANIMATOR_CONTROLLER, offsetof(Animator, controller)},
    {"speed", FIELD_FLOAT, offsetof(Animator, speed)},
    {"update_mode", FIELD_INT, offsetof(Animator, update_mode)},
};

void Animator_OnAdd(App*, void* record, Entity) { static_cast<Animator*>(record)->speed = 1.0f; }

void Animator_OnDisable(App* app, void*, Entity entity) { Animation_AnimatorDisabled(app, entity); }

const KST_TypeDesc animator_desc = {
    "Animator", sizeof(Animator), alignof(Animator), 0, 0, 0, 0,
    animator_fields, int32_t(sizeof animator_fields / sizeof animator_fields[0]), nullptr, nullptr, nullptr,
    Animator_OnAdd, Animator_OnDisable, nullptr, Animator_OnDisable,
};

// ---- small shared helpers ----

float Anim_RoundHalfAway(float value) {
    float r = std::round(value);
    return std::isnan(r) ? 0.0f : r;
}

AnimatorController* Runtime_Controller(App* app, const AnimatorRuntime* runtime) {
    return runtime ? Controller_At(app, runtime->controller) : nullptr;
}

float* Runtime_Parameter(const AnimatorRuntime* runtime, const AnimatorController* controller, const char* name) {
    if (!name || !name[0]) return nullptr;
    for (int32_t i = 0; i < controller->parameter_count; i++) {
        if (strcmp(controller->parameters[i].name, name) != 0) continue;
        return i < runtime->parameter_count ? &runtime->parameter_values[i] : nullptr;
    }
    return nullptr;
}

// ---- setting up and binding ----

static bool InHotBlock(const AnimatorRuntime* r, const void* p) {
    uintptr_t at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(r->hot_block);
    return r->hot_block && at >= start && at - start < r->hot_block_bytes;
}

// Frees the layer states (the array itself only when it is not in the hot block).
static void FreeLayerStates(const AnimatorRuntime* r, AnimatorLayerState* layers, int32_t count) {
    for (int32_t i = 0; i < count; i++) free(layers[i].frozen_pose);
    if (!InHotBlock(r, layers)) free(layers);
}

// Arrays in a hot block start 16 bytes apart at most: padding to whole cache
// lines would only add lines a step fetches.
static size_t Rounded(size_t bytes) { return (bytes + 15) & ~size_t(15); }

// 1 when the plan was built for the controller's revision from clips as they stand.
static bool PlanCurrent(App* app, const AnimControllerPlan& plan, const AnimatorController* c) {
    if (plan.revision_stamp != c->revision + 1u) return false;
    for (int32_t i = 0; i < plan.maps.map_count; i++) {
        const AnimationClip* clip = Clip_At(app, plan.maps.maps[i].clip);
        if (!clip || clip->revision != plan.maps.maps[i].revision) return false;
    }
    return true;
}

// After a bind: the runtime adopts its controller's plan when its maps are
// the plan's (an outdated plan is first built again from this runtime).
// 1 when adopted; the runtime's own maps stay for the other case.
static int AdoptPlan(App* app, AnimatorRuntime* r) {
    r->plan_generation = 0;
    AnimationState* system = Animation_System(app);
    const AnimatorController* c = Runtime_Controller(app, r);
    if (!c || r->bindings.map_count <= 0 || !Anim_GrowTo(&system->plans, &system->plan_capacity, r->controller + 1))
        return 0;
    AnimControllerPlan& plan = system->plans[r->controller];
    if (!PlanCurrent(app, plan, c)) {
        plan.revision_stamp = 0;
        if (!AnimBindingSet_CopyMaps(&plan.maps, &r->bindings)) return 0;
        plan.revision_stamp = c->revision + 1u;
        if (++plan.generation == 0) plan.generation = 1;
    } else if (!AnimBindingSet_SameMaps(&plan.maps, &r->bindings)) {
        return 0;
    }
    r->plan_generation = plan.generation;
    return 1;
}

AnimBindingSet* Runtime_Maps(App* app, AnimatorRuntime* r) {
    const AnimationState* system = Animation_System(app);
    if (r->plan_generation && r->controller > 0 && r->controller < system->plan_capacity &&
        system->plans[r->controller].generation == r->plan_generation)
        return &system->plans[r->controller].maps;
    return &r->bindings;
}

// Moves parameter values, layer states and the binding set's arrays (its
// maps only when no plan serves them) into one new block (the previous block
// goes). Without memory they stay apart.
static void PackRuntime(App* app, AnimatorRuntime* r) {
    if (r->bindings.packed) return;   // packed since the last bind
    int with_maps = !AdoptPlan(app, r);
    // Layer states first, at the block's cache-line start: the part of each a step reads fills one line.
    size_t layers = Rounded(size_t(r->layer_count) * sizeof(AnimatorLayerState));
    size_t values = Rounded(size_t(r->parameter_count) * sizeof(float));
    size_t bytes = layers + values + AnimBindingSet_PackedBytes(&r->bindings, with_maps);
    AnimationState* system = Animation_System(app);
    char* block = bytes > 0 ? static_cast<char*>(Anim_BlockAlloc(system, bytes)) : nullptr;
    if (!block) return;
    if (r->layer_count > 0)
        memcpy(static_cast<void*>(block), r->layers, size_t(r->layer_count) * sizeof(AnimatorLayerState));
    if (r->parameter_count > 0)
        memcpy(block + layers, r->parameter_values, size_t(r->parameter_count) * sizeof(float));
    if (!InHotBlock(r, r->parameter_values)) free(r->parameter_values);
    if (!InHotBlock(r, r->layers)) free(r->layers);
    r->layers = r->layer_count > 0 ? reinterpret_cast<AnimatorLayerState*>(block) : nullptr;
    r->parameter_values = r->parameter_count > 0 ? reinterpret_cast<float*>(block + layers) : nullptr;
    AnimBindingSet_PackInto(&r->bindings, block + layers + values, with_maps);
    Anim_BlockFree(system, r->hot_block, r->hot_block_bytes);
    r->hot_block = block;
    r->hot_block_bytes = bytes;
}

static float ParameterStart(const AnimatorParameter& p) {
    switch (p.kind) {
        case PARAM_FLOAT: return p.default_value;
        case PARAM_INT: return Anim_RoundHalfAway(p.default_value);
        case PARAM_BOOL: return p.default_value != 0 ? 1.0f : 0.0f;
        default: return 0;
    }
}

// Carries an old layer state into a controller edit: indices past the arrays
// are dropped and the frozen pose is let go.
static void KeepLayerState(AnimatorLayerState* to, const AnimatorLayerState& from, const AnimatorLayer& layer,
                           int32_t index) {
    *to = from;
    if (to->state >= layer.state_count) to->state = -1;
    if (to->next_state >= layer.state_count) to->next_state = -1;
    if (to->transition >= layer.transition_count) to->transition = -1;
    if (index == 0) to->weight = 1;
    to->frozen = to->capture_pending = 0;
    to->frozen_pose = nullptr;
    to->frozen_capacity = 0;
    for (int32_t k = 0; k < to->previous_active_count && k < 2; k++)
        if (to->previous_active_states[k] >= layer.state_count) to->previous_active_count = 0;
}

void SetupRuntime(App* app, AnimatorRuntime* r, int keep) {
    AnimatorController* c = Runtime_Controller(app, r);
    float* values = nullptr;
    AnimatorLayerState* layers = nullptr;
    int32_t value_count = 0, layer_count = 0;
    if (c && c->parameter_count > 0) {
        values = static_cast<float*>(calloc(size_t(c->parameter_count), sizeof(float)));
        if (values) value_count = c->parameter_count;
    }
    if (c && c->layer_count > 0) {
        layers = static_cast<AnimatorLayerState*>(calloc(size_t(c->layer_count), sizeof(AnimatorLayerState)));
        if (layers) layer_count = c->layer_count;
    }
    for (int32_t i = 0; i < value_count; i++) values[i] = ParameterStart(c->parameters[i]);
    for (int32_t i = 0; i < layer_count; i++) {
        layers[i].state = layers[i].next_state = layers[i].transition = -1;
        layers[i].weight = c->layers[i].weight;
    }
    if (keep) {
        for (int32_t i = 0; i < value_count && i < r->parameter_count; i++) values[i] = r->parameter_values[i];
        for (int32_t i = 0; i < layer_count && i < r->layer_count; i++)
            KeepLayerState(&layers[i], r->layers[i], c->layers[i], i);
    }
    if (!InHotBlock(r, r->parameter_values)) free(r->parameter_values);
    FreeLayerStates(r, r->layers, r->layer_count);
    r->parameter_values = values;
    r->parameter_count = value_count;
    r->layers = layers;
    r->layer_count = layer_count;
}

static void BindTree(App* app, AnimatorRuntime* r, const AnimatorController* c, int32_t tree, int32_t depth,
                     int32_t* budget) {
    if (tree < 0 || tree >= c->blend_tree_count || depth > ANIM_MAX_TREE_DEPTH || (*budget)-- <= 0) return;
    const BlendTree& t = c->blend_trees[tree];
    for (int32_t i = 0; i < t.child_count; i++) {
        if (t.children[i].clip != 0) BindClip(app, &r->bindings, t.children[i].clip);
        if (t.children[i].subtree >= 0 && t.children[i].subtree < c->blend_tree_count)
            BindTree(app, r, c, t.children[i].subtree, depth + 1, budget);
    }
}

void Bind(App* app, AnimatorRuntime* r) {
    AnimBindingSet_Free(&r->bindings);
    r->bindings.root = r->entity;
    r->mask_hash = 0;
    r->mask_free_stamp = 0;
    const AnimatorController* c = Runtime_Controller(app, r);
    if (!c) return;
    r->controller_revision = c->revision;
    for (int32_t l = 0; l < c->layer_count; l++) {
        const AnimatorLayer& layer = c->layers[l];
        for (int32_t s = 0; s < layer.state_count; s++) {
            const AnimatorState& state = layer.states[s];
            if (state.blend_tree < 0) {
                if (state.clip != 0) BindClip(app, &r->bindings, state.clip);
            } else if (state.blend_tree < c->blend_tree_count) {
                int32_t budget = ANIM_MAX_TREE_VISITS;
                BindTree(app, r, c, state.blend_tree, 0, &budget);
            }
        }
    }
}

static bool SameName(const AnimBindingName& a, const AnimBindingName& b) {
    return a.channel == b.channel && !strcmp(a.path, b.path) && !strcmp(a.type_name, b.type_name) &&
           !strcmp(a.field_name, b.field_name);
}

// Rebinds after an edit; properties bound before keep the defaults captured then.
static void Refresh(App* app, AnimatorRuntime* r) {
    SetupRuntime(app, r, 1);
    // The old set is kept whole until the new one is made from it.
    AnimBindingSet old = r->bindings;
    r->bindings = AnimBindingSet{};
    r->bindings.root = r->entity;
    Bind(app, r);
    for (int32_t i = 0; i < r->bindings.binding_count; i++) {
        AnimBinding& b = r->bindings.bindings[i];
        for (int32_t k = old.binding_count - 1; k >= 0; k--) {
            if (!old.bindings[k].valid || !SameName(r->bindings.names[i], old.names[k])) continue;
            b.default_value = old.bindings[k].default_value;
            b.default_sprite = old.bindings[k].default_sprite;
            b.has_written = old.bindings[k].has_written;
            b.last_written = old.bindings[k].last_written;
            b.last_additive = old.bindings[k].last_additive;
            break;
        }
    }
    AnimBindingSet_Free(&old);
    PackRuntime(app, r);
}

static bool Stale(App* app, AnimatorRuntime* r, const AnimatorController* c) {
    if (r->controller_revision != c->revision || r->layer_count != c->layer_count ||
        r->parameter_count != c->parameter_count)
        return true;
    // The clip maps are only walked when some clip changed since the last look.
    uint64_t epoch = Animation_System(app)->clip_epoch;
    if (r->clip_epoch == epoch) return false;
    r->clip_epoch = epoch;
    for (int32_t i = 0; i < r->bindings.map_count; i++) {
        const ClipBindingMap& map = r->bindings.maps[i];
        const AnimationClip* clip = Clip_At(app, map.clip);
        if (!clip || clip->revision != map.revision) return true;
    }
    return false;
}

AnimatorController* Runtime_Sync(App* app, AnimatorRuntime* r, const Animator* animator, float* speed) {
    if (!animator) animator = static_cast<const Animator*>(Component_Get(app, r->entity, KST_TYPE_ANIMATOR));
    if (!animator) return nullptr;
    *speed = animator->speed;
    if (animator->controller != r->controller) {
        r->controller = animator->controller;
        SetupRuntime(app, r, 0);
        Bind(app, r);
        PackRuntime(app, r);
    }
    AnimatorController* c = Runtime_Controller(app, r);
    if (!c) return nullptr;
    // Steps look parameters up by index, never by name.
    if (c->parameters_resolved != c->revision + 1u) AnimatorController_ResolveParameters(c);
    // A runtime that could not get its arrays keeps trying rather than
    // rebinding every step; its counts stay 0 until memory allows.
    if (Stale(app, r, c)) Refresh(app, r);
    return c;
}

// ---- finding, making and freeing ----

AnimatorRuntime* RuntimeOf(App* app, Entity entity, int create) {
    AnimationState* system = Animation_System(app);
    if (!system || entity < (Entity(1) << 32)) return nullptr;
    uint32_t slot = Entity_SlotOf(entity);
    if (slot < uint32_t(system->runtime_index_size)) {
        int32_t k = system->runtime_index[slot];
        if (k > 0 && k - 1 < system->runtime_count && system->runtimes[k - 1]->entity == entity)
            return system->runtimes[k - 1];
    }
    if (!create) return nullptr;
    const Animator* animator = static_cast<const Animator*>(Component_Get(app, entity, KST_TYPE_ANIMATOR));
    if (!animator || !Component_IsEnabled(app, entity, KST_TYPE_ANIMATOR) || !Entity_IsActive(app, entity))
        return nullptr;
    if (slot >= uint32_t(INT32_MAX) ||
        !Anim_GrowTo(&system->runtimes, &system->runtime_capacity, system->runtime_count + 1))
        return nullptr;
    if (int32_t(slot) >= system->runtime_index_size) {
        int32_t capacity = system->runtime_index_size;
        if (!Anim_GrowTo(&system->runtime_index, &capacity, int32_t(slot) + 1)) return nullptr;
        system->runtime_index_size = capacity;
    }
    // Made from the system's blocks: its hot block, made next, then follows it in memory.
    AnimatorRuntime* r = static_cast<AnimatorRuntime*>(Anim_BlockAlloc(system, sizeof(AnimatorRuntime)));
    if (!r) return nullptr;
    r->entity = entity;
    r->bindings.root = entity;
    r->controller = animator->controller;
    SetupRuntime(app, r, 0);
    Bind(app, r);
    PackRuntime(app, r);
    system->runtimes[system->runtime_count++] = r;
    system->runtime_index[slot] = system->runtime_count;
    return r;
}

void Runtime_Free(AnimationState* system, AnimatorRuntime* r) {
    if (!r) return;
    AnimBindingSet_Free(&r->bindings);
    FreeLayerStates(r, r->layers, r->layer_count);
    if (!InHotBlock(r, r->parameter_values)) free(r->parameter_values);
    free(r->behaviour_instances);
    Anim_BlockFree(system, r->hot_block, r->hot_block_bytes);
    Anim_BlockFree(system, r, sizeof(AnimatorRuntime));
}

void Animation_AnimatorDisabled(App* app, Entity entity) {
    AnimationState* system = Animation_System(app);
    AnimatorRuntime* r = RuntimeOf(app, entity, 0);
    if (!r) return;
    uint32_t slot = Entity_SlotOf(entity);
    int32_t position = system->runtime_index[slot] - 1;
    system->runtime_index[slot] = 0;
    Runtime_Free(system, r);
    int32_t last = --system->runtime_count;
    if (position != last) {
        AnimatorRuntime* moved = system->runtimes[last];
        system->runtimes[position] = moved;
        system->runtime_index[Entity_SlotOf(moved->entity)] = position + 1;
    }
    system->runtimes[last] = nullptr;
}

void Animation_ResetAnimators(App* app) {
    AnimationState* system = Animation_System(app);
    if (!system) return;
    for (int32_t i = 0; i < system->runtime_count; i++) {
        Runtime_Free(system, system->runtimes[i]);
        system->runtimes[i] = nullptr;
    }
    system->runtime_count = 0;
    if (system->runtime_index)
        memset(system->runtime_index, 0, size_t(system->runtime_index_size) * sizeof(int32_t));
    system->pending_count = 0;
}

// ---- the world's pass ----

void Animation_Update(App* app, int fixed, float delta, float unscaled_delta) {
    if (!Animation_System(app) || !app->world || !Type_Get(app, KST_TYPE_ANIMATOR)) return;
    int32_t count = Component_ActiveCount(app, KST_TYPE_ANIMATOR);
    Animation_System(app)->clip_epoch = Anim_ClipEpoch(Animation_System(app));
    const World* world = app->world;
    uint64_t seen = ~world->structure_version;
    const Animator* items = nullptr;
    const Entity* entities = nullptr;
    int32_t active = 0;
    for (int32_t i = 0; i < count; i++) {
        // Anything a step sets off that moves records changes the world's
        // structure: the arrays are fetched again after such a change.
        if (world->structure_version != seen) {
            seen = world->structure_version;
            items = static_cast<const Animator*>(Component_Items(app, KST_TYPE_ANIMATOR));
            entities = Component_Entities(app, KST_TYPE_ANIMATOR);
            active = Component_ActiveCount(app, KST_TYPE_ANIMATOR);
        }
        if (!items || !entities || i >= active) break;
        int32_t mode = items[i].update_mode;
        if ((mode == 1) != (fixed != 0)) continue;
        AnimatorRuntime* r = RuntimeOf(app, entities[i], 1);
        if (r) Step(app, r, &items[i], mode == 2 ? unscaled_delta : delta);
    }
    FlushPending(app);
}
