// Controller records: clearing, the default layer, the table accessors and
// the lookups every controller part uses.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/controllers/controller_internal.h"
#include "animation/system/animation_system.h"

// Keeps controller records in the animation system's table and answers lookups on them. Handles
// are table indices from 1 up to the count; Controller_At checks that range, and every accessor
// here goes through it, so a bad handle gives null, -1 or an empty path. AnimatorController_Create
// grows the table, zeroes the new record and gives it a base layer before it counts it.
// AnimatorController_Changed bumps the revision, which makes the indices stamped by
// AnimatorController_ResolveParameters stale until that runs again. State paths join machine names
// from the outermost one down to the state with dots, and Layer_FindState matches either bare
// names or such paths.
const char* const kBaseLayerName = "Temel Katman";

// Frees the arrays held inside each layer and each tree before the outer arrays that hold those
// pointers, then zeroes counts and capacities so later adds start from empty, zero-capacity
// arrays.
void ClearController(AnimatorController* c) {
    for (int32_t i = 0; i < c->layer_count; i++) {
        AnimatorLayer* layer = &c->layers[i];
        free(layer->states);
        free(layer->transitions);
        free(layer->machines);
        free(layer->behaviours);
    }
    for (int32_t i = 0; i < c->blend_tree_count; i++) free(c->blend_trees[i].children);
    free(c->layers);
    free(c->blend_trees);
    free(c->parameters);
    c->layers = nullptr;
    c->blend_trees = nullptr;
    c->parameters = nullptr;
    c->layer_count = c->layer_capacity = 0;
    c->blend_tree_count = c->blend_tree_capacity = 0;
    c->parameter_count = c->parameter_capacity = 0;
}

AnimatorLayer* AddLayerTo(AnimatorController* c, const char* name) {
    // The INT32_MAX check keeps count + 1 from overflowing; on either failure the controller is
    // unchanged and null is returned.
    if (c->layer_count == INT32_MAX || !Anim_GrowTo(&c->layers, &c->layer_capacity, c->layer_count + 1))
        return nullptr;
    AnimatorLayer* layer = &c->layers[c->layer_count++];
    memset(layer, 0, sizeof *layer);
    snprintf(layer->name, sizeof layer->name, "%s", name ? name : "");
    // Only the first layer starts at full weight; every later layer starts at 0.
    layer->weight = c->layer_count == 1 ? 1.0f : 0.0f;
    layer->default_state = -1;
    const float positions[6] = {50, 120, 50, 40, 650, 120};
    memcpy(layer->node_positions, positions, sizeof positions);
    return layer;
}

AnimatorController* Controller_At(App* app, int32_t controller) {
    AnimationState* system = Animation_System(app);
    if (!system || controller < 1 || controller >= system->controller_count) return nullptr;
    return &system->controllers[controller];
}

int32_t AnimatorController_Create(App* app) {
    AnimationState* system = Animation_System(app);
    if (!system || system->controller_count == INT32_MAX ||
        !Anim_GrowTableTo(&system->controllers, &system->controller_times, &system->controller_capacity,
                          system->controller_count + 1))
        return 0;
    int32_t handle = system->controller_count;
    AnimatorController* c = &system->controllers[handle];
    memset(c, 0, sizeof *c);
    // Returning before the count is raised leaves the table as it was, so the next create reuses
    // this slot.
    if (!AddLayerTo(c, kBaseLayerName)) return 0;
    system->controller_count++;
    system->controller_times[handle] = 0;
    c->loaded = 1;
    return handle;
}

const char* AnimatorController_Path(App* app, int32_t controller) {
    const AnimatorController* c = Controller_At(app, controller);
    return c && c->path[0] ? c->path : nullptr;
}

AnimatorController* AnimatorController_Get(App* app, int32_t controller) { return Controller_At(app, controller); }

void AnimatorController_Changed(App* app, int32_t controller) {
    if (AnimatorController* c = Controller_At(app, controller)) c->revision++;
}

int32_t Controller_FindParameterIndex(const AnimatorController* c, const char* name) {
    if (!name || !name[0]) return -1;
    for (int32_t i = 0; i < c->parameter_count; i++)
        if (!strcmp(c->parameters[i].name, name)) return i;
    return -1;
}

void AnimatorController_ResolveParameters(AnimatorController* c) {
    for (int32_t l = 0; l < c->layer_count; l++) {
        AnimatorLayer& layer = c->layers[l];
        for (int32_t s = 0; s < layer.state_count; s++) {
            AnimatorState& state = layer.states[s];
            state.speed_parameter_index = Controller_FindParameterIndex(c, state.speed_parameter);
            state.cycle_offset_parameter_index = Controller_FindParameterIndex(c, state.cycle_offset_parameter);
        }
        for (int32_t t = 0; t < layer.transition_count; t++) {
            AnimatorTransition& transition = layer.transitions[t];
            for (int32_t k = 0; k < transition.condition_count && k < ANIM_MAX_CONDITIONS; k++)
                transition.conditions[k].parameter_index =
                    Controller_FindParameterIndex(c, transition.conditions[k].parameter);
        }
    }
    for (int32_t t = 0; t < c->blend_tree_count; t++) {
        BlendTree& tree = c->blend_trees[t];
        tree.parameter_x_index = Controller_FindParameterIndex(c, tree.parameter_x);
        tree.parameter_y_index = Controller_FindParameterIndex(c, tree.parameter_y);
        // Starts as rising; any of the first 64 children whose threshold is not above its
        // neighbour's clears it, e.g. thresholds 0, 0.5, 0.5 give 0 at the third child.
        tree.thresholds_rising = 1;
        for (int32_t i = 0; i < tree.child_count; i++) {
            BlendTreeChild& child = tree.children[i];
            child.direct_parameter_index = Controller_FindParameterIndex(c, child.direct_parameter);
            // Blending looks at the first 64 children only; a NaN threshold does not rise.
            if (i > 0 && i < 64 && !(child.threshold > tree.children[i - 1].threshold)) tree.thresholds_rising = 0;
        }
    }
    // Stamping revision + 1 means a zeroed record (both fields 0) reads as unresolved. With
    // revision 3 the stamp is 4; after AnimatorController_Changed the revision is 4, and
    // Controller_ParameterIndex then looks names up again.
    c->parameters_resolved = c->revision + 1u;
}

// Unlike Controller_FindParameterIndex, an empty name is searched for too and can match a
// parameter with an empty name.
int32_t AnimatorController_FindParameter(App* app, int32_t controller, const char* name) {
    const AnimatorController* c = Controller_At(app, controller);
    if (!c || !name) return -1;
    for (int32_t i = 0; i < c->parameter_count; i++)
        if (!strcmp(c->parameters[i].name, name)) return i;
    return -1;
}

int32_t AnimatorController_MachineOfRef(int32_t reference) {
    // References at or below REF_MACHINE_BASE count machines downward: REF_MACHINE_BASE gives 0,
    // REF_MACHINE_BASE - 1 gives 1, and anything above gives -1.
    return reference <= REF_MACHINE_BASE ? REF_MACHINE_BASE - reference : -1;
}

static const AnimatorLayer* LayerOf(App* app, int32_t controller, int32_t layer) {
    const AnimatorController* c = Controller_At(app, controller);
    return c && layer >= 0 && layer < c->layer_count ? &c->layers[layer] : nullptr;
}

// The state and its machines fill at most 63 entries; the layer name may add one more, hence the +
// 1 in the chain size.
enum { MAX_PATH_ENTRIES = 63 };

void Layer_StatePath(const AnimatorLayer* layer, int32_t state, int with_layer, char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    buffer[0] = 0;
    if (!layer || state < 0 || state >= layer->state_count) return;
    // Innermost first: the state, then its machines while they exist (a
    // cycle read from a file ends at the entry bound).
    const char* chain[MAX_PATH_ENTRIES + 1];
    int32_t count = 0;
    chain[count++] = layer->states[state].name;
    int32_t machine = layer->states[state].machine;
    // Machine numbers are 1-based, so 0 or anything past machine_count ends the walk.
    while (machine >= 1 && machine <= layer->machine_count && count < MAX_PATH_ENTRIES) {
        chain[count++] = layer->machines[machine - 1].name;
        machine = layer->machines[machine - 1].parent;
    }
    if (with_layer) chain[count++] = layer->name;
    size_t used = 0;
    for (int32_t i = count - 1; i >= 0; i--) {
        const char* piece = chain[i];
        size_t n = strlen(piece);
        // Room leaves one byte for the terminator. With size 6 and the chain "Base", "Run": "Base"
        // plus its dot fills the 5 bytes, then "Run" has no room, so the result is "Base." and the
        // loop stops.
        size_t room = size_t(size) - 1 - used;
        bool fits = n + (i > 0 ? 1 : 0) <= room;
        if (n > room) n = room;
        memcpy(buffer + used, piece, n);
        used += n;
        if (fits && i > 0) buffer[used++] = '.';
        buffer[used] = 0;
        if (!fits) break;
    }
}

int32_t Layer_FindState(const AnimatorLayer* layer, const char* name) {
    if (!layer || !name) return -1;
    for (int32_t i = 0; i < layer->state_count; i++)
        if (!strcmp(layer->states[i].name, name)) return i;
    // A name without a dot can only have matched a bare state name, which the loop above already
    // tried.
    if (!strchr(name, '.')) return -1;
    char path[512];
    for (int32_t i = 0; i < layer->state_count; i++) {
        // Both path forms are tried for each state; paths longer than the 512-byte buffer are cut
        // short and so cannot match a full name.
        Layer_StatePath(layer, i, 0, path, sizeof path);
        if (!strcmp(path, name)) return i;
        Layer_StatePath(layer, i, 1, path, sizeof path);
        if (!strcmp(path, name)) return i;
    }
    return -1;
}

void AnimatorController_StatePath(App* app, int32_t controller, int32_t layer, int32_t state, int with_layer,
                                  char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    buffer[0] = 0;
    Layer_StatePath(LayerOf(app, controller, layer), state, with_layer, buffer, size);
}

int32_t AnimatorController_FindState(App* app, int32_t controller, int32_t layer, const char* name) {
    return Layer_FindState(LayerOf(app, controller, layer), name);
}
