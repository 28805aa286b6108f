// Changing a controller piece by piece. Every change keeps the indices of
// the other parts consistent and adds to the revision; a refused call
// changes nothing. Records read from files may hold any numbers: nothing
// here reads outside an array for them, and parent walks are bounded.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/behaviours/behaviours.h"
#include "animation/controllers/controller_internal.h"
#include "animation/system/animation_system.h"

namespace {

// Caps every walk up the parent chain, so a cycle among parents read from a file ends after 256
// steps.
enum { MAX_PARENT_STEPS = 256 };

// The controller and one of its layers. Both are null when the controller handle or the layer
// index is out of range.
struct LayerRef {
    AnimatorController* c;
    AnimatorLayer* layer;
};

LayerRef LayerAt(App* app, int32_t controller, int32_t layer) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || layer < 0 || layer >= c->layer_count) return {nullptr, nullptr};
    return {c, &c->layers[layer]};
}

// Machine numbers run from 0 to machine_count, with 0 standing for the layer's root. Example: with
// 3 machines, 0 to 3 pass and 4 fails.
bool MachineOk(const AnimatorLayer* layer, int32_t machine) { return machine >= 0 && machine <= layer->machine_count; }

// The default state of machine m (the layer's own for 0); null for a machine that does not exist.
int32_t* DefaultOf(AnimatorLayer* layer, int32_t machine) {
    if (machine == 0) return &layer->default_state;
    return machine >= 1 && machine <= layer->machine_count ? &layer->machines[machine - 1].default_state : nullptr;
}

// 1 when machine j is k or lies inside k.
bool Inside(const AnimatorLayer* layer, int32_t j, int32_t k) {
    // Walks from j up through its parents. Reaching the root 0, or any number outside
    // 1..machine_count, ends the walk with false. So Inside is false whenever k or j is 0.
    for (int32_t step = 0; step < MAX_PARENT_STEPS && j >= 1 && j <= layer->machine_count; step++) {
        if (j == k) return true;
        j = layer->machines[j - 1].parent;
    }
    return false;
}

// The lowest-indexed state held by the machine, or -1. Used to pick a new default when the old one
// is removed or moved away.
int32_t LowestStateOf(const AnimatorLayer* layer, int32_t machine) {
    for (int32_t i = 0; i < layer->state_count; i++)
        if (layer->states[i].machine == machine) return i;
    return -1;
}

// Shifts the tail down by one and frees nothing. Every caller here first checks that index lies in
// 0..count-1.
template <typename T>
void RemoveAt(T* items, int32_t* count, int32_t index) {
    memmove(&items[index], &items[index + 1], size_t(*count - index - 1) * sizeof(T));
    (*count)--;
}

// Truncates to the field size and always terminates the text. Null is written as an empty text.
void CopyText(char (&field)[ANIM_TEXT_BYTES], const char* text) { snprintf(field, sizeof field, "%s", text ? text : ""); }

// Removes a state and everything that refers to it (the revision is the caller's).
void RemoveStateOf(AnimatorLayer* layer, int32_t s) {
    // Walking backward means RemoveAt only shifts items already visited. Only non-negative
    // references can equal or exceed s, so Any State, Entry, Exit and machine references are left
    // alone.
    for (int32_t i = layer->transition_count - 1; i >= 0; i--) {
        AnimatorTransition* t = &layer->transitions[i];
        if (t->source == s || t->destination == s) {
            RemoveAt(layer->transitions, &layer->transition_count, i);
            continue;
        }
        if (t->source > s) t->source--;
        if (t->destination > s) t->destination--;
    }
    RemoveAt(layer->states, &layer->state_count, s);
    for (int32_t i = layer->behaviour_count - 1; i >= 0; i--) {
        AnimatorBehaviour* b = &layer->behaviours[i];
        if (b->state == s) RemoveAt(layer->behaviours, &layer->behaviour_count, i);
        else if (b->state > s) b->state--;
    }
    // Updates the root's default and each machine's default. A default equal to s falls back to
    // that machine's lowest remaining state, found in the already-shifted array. Example: removing
    // state 2 turns a default of 5 into 4.
    for (int32_t m = 0; m <= layer->machine_count; m++) {
        int32_t* d = DefaultOf(layer, m);
        if (*d == s) *d = LowestStateOf(layer, m);
        else if (*d > s) (*d)--;
    }
}

}  // namespace

// ---- parameters and layers ----

int32_t AnimatorController_AddParameter(App* app, int32_t controller, const char* name, int32_t kind) {
    AnimatorController* c = Controller_At(app, controller);
    // The name must be non-empty and not already used. The kind is stored without a check.
    if (!c || !name || !name[0] || AnimatorController_FindParameter(app, controller, name) >= 0) return -1;
    AnimatorParameter* p = Anim_Append(&c->parameters, &c->parameter_count, &c->parameter_capacity);
    if (!p) return -1;
    CopyText(p->name, name);
    p->kind = kind;
    c->revision++;
    return c->parameter_count - 1;
}

void AnimatorController_RemoveParameter(App* app, int32_t controller, int32_t index) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || index < 0 || index >= c->parameter_count) return;
    // Conditions, states and trees refer to parameters by name, so only the parameter itself is
    // removed. Their resolved indices depend on the revision.
    RemoveAt(c->parameters, &c->parameter_count, index);
    c->revision++;
}

int32_t AnimatorController_AddLayer(App* app, int32_t controller, const char* name) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || !AddLayerTo(c, name)) return -1;
    c->revision++;
    return c->layer_count - 1;
}

void AnimatorController_RemoveLayer(App* app, int32_t controller, int32_t layer_index) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    // Layer 0 can never be removed, which keeps at least one layer in every controller.
    if (!ref.layer || layer_index == 0) return;
    // The layer's own arrays are freed before its struct is shifted out of the layers array.
    free(ref.layer->states);
    free(ref.layer->transitions);
    free(ref.layer->machines);
    free(ref.layer->behaviours);
    RemoveAt(ref.c->layers, &ref.c->layer_count, layer_index);
    ref.c->revision++;
}

// ---- states and machines ----

int32_t AnimatorController_AddStateIn(App* app, int32_t controller, int32_t layer_index, int32_t machine,
                                      const char* name, int32_t clip) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    AnimatorLayer* layer = ref.layer;
    if (!layer || !MachineOk(layer, machine)) return -1;
    // Only capacity grows here. The count rises after the unique name is found, so the name search
    // sees only the existing states.
    if (layer->state_count == INT32_MAX || !Anim_GrowTo(&layer->states, &layer->state_capacity, layer->state_count + 1))
        return -1;
    const char* base = name && name[0] ? name : "Yeni Durum";
    char candidate[ANIM_TEXT_BYTES];
    snprintf(candidate, sizeof candidate, "%s", base);
    // Appends " 1", " 2", and so on until the name is unused. The base is cut to 50 characters so
    // the number still fits in 64 bytes. Example: "Idle" taken gives "Idle 1".
    for (int32_t counter = 1; Layer_FindState(layer, candidate) >= 0; counter++)
        snprintf(candidate, sizeof candidate, "%.50s %d", base, counter);
    int32_t n = layer->state_count++;
    AnimatorState* s = &layer->states[n];
    memset(s, 0, sizeof *s);
    memcpy(s->name, candidate, sizeof candidate);
    s->clip = clip;
    s->machine = machine;
    s->blend_tree = -1;
    s->speed = 1;
    s->write_defaults = 1;
    // Staggers new nodes in the graph editor. Example: state 7 gets (250 + 30 * 1, 60 + 60 * 2) =
    // (280, 180).
    s->position[0] = float(250 + 30 * (n % 6));
    s->position[1] = float(60 + 60 * (n % 5));
    int32_t* d = DefaultOf(layer, machine);
    // The first state placed in a machine becomes that machine's default.
    if (*d < 0) *d = n;
    ref.c->revision++;
    return n;
}

int32_t AnimatorController_AddState(App* app, int32_t controller, int32_t layer, const char* name, int32_t clip) {
    return AnimatorController_AddStateIn(app, controller, layer, 0, name, clip);
}

int32_t AnimatorController_AddStateMachine(App* app, int32_t controller, int32_t layer_index, int32_t parent,
                                           const char* name) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    AnimatorLayer* layer = ref.layer;
    if (!layer || !MachineOk(layer, parent)) return -1;
    int32_t n = layer->machine_count;
    AnimatorStateMachine* m = Anim_Append(&layer->machines, &layer->machine_count, &layer->machine_capacity);
    if (!m) return -1;
    CopyText(m->name, name && name[0] ? name : "Yeni Alt Makine");
    m->parent = parent;
    m->default_state = -1;
    // The machine's own node is staggered by its index. The remaining eight numbers are the fixed
    // starting positions of its four fixed nodes.
    const float positions[10] = {float(300 + 30 * (n % 5)), 200, 50, 120, 50, 40, 650, 120, 650, 40};
    memcpy(m->positions, positions, sizeof positions);
    ref.c->revision++;
    // Returned as a 1-based machine number, so the first machine added gives 1.
    return n + 1;
}

int AnimatorController_MoveState(App* app, int32_t controller, int32_t layer_index, int32_t state, int32_t machine) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    AnimatorLayer* layer = ref.layer;
    if (!layer || state < 0 || state >= layer->state_count || !MachineOk(layer, machine)) return 0;
    AnimatorState* s = &layer->states[state];
    // Moving a state to the machine it is already in succeeds without bumping the revision.
    if (s->machine == machine) return 1;
    int32_t old = s->machine;
    s->machine = machine;
    int32_t* old_default = DefaultOf(layer, old);
    // The old machine number may be out of range in file data, so its default is only fixed when
    // it exists. The new machine was checked above.
    if (old_default && *old_default == state) *old_default = LowestStateOf(layer, old);
    int32_t* new_default = DefaultOf(layer, machine);
    if (*new_default < 0) *new_default = state;
    ref.c->revision++;
    return 1;
}

int AnimatorController_MoveStateMachine(App* app, int32_t controller, int32_t layer_index, int32_t machine,
                                        int32_t parent) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    AnimatorLayer* layer = ref.layer;
    if (!layer || machine < 1 || machine > layer->machine_count || !MachineOk(layer, parent)) return 0;
    // Refuses to put a machine under itself or under any machine nested in it, since that would
    // form a parent cycle. Parent 0, the root, always passes.
    if (Inside(layer, parent, machine)) return 0;
    layer->machines[machine - 1].parent = parent;
    ref.c->revision++;
    return 1;
}

void AnimatorController_RemoveState(App* app, int32_t controller, int32_t layer_index, int32_t state) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    if (!ref.layer || state < 0 || state >= ref.layer->state_count) return;
    RemoveStateOf(ref.layer, state);
    ref.c->revision++;
}

void AnimatorController_RemoveStateMachine(App* app, int32_t controller, int32_t layer_index, int32_t k) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    AnimatorLayer* layer = ref.layer;
    if (!layer || k < 1 || k > layer->machine_count) return;
    // Removes every state in k or nested under it. Walking backward means each removal only shifts
    // states that were already visited.
    for (int32_t i = layer->state_count - 1; i >= 0; i--)
        if (Inside(layer, layer->states[i].machine, k)) RemoveStateOf(layer, i);

    // New numbers of the machines that stay (0 for those removed).
    int32_t old_count = layer->machine_count;
    // Indexed by old machine number from 1 to old_count. Slot 0 stays 0.
    int32_t* renumber = static_cast<int32_t*>(calloc(size_t(old_count) + 1, sizeof(int32_t)));
    if (!renumber) return;
    int32_t next = 0;
    // Kept machines get consecutive new numbers in their old order. Example: with 4 machines,
    // removing 2 where 3 lies inside 2 gives 1→1, 2→0, 3→0, 4→2.
    for (int32_t j = 1; j <= old_count; j++) renumber[j] = Inside(layer, j, k) ? 0 : ++next;
    auto removed = [&](int32_t j) { return j >= 1 && j <= old_count && renumber[j] == 0; };
    auto number = [&](int32_t j) { return j >= 1 && j <= old_count ? renumber[j] : j; };
    // Maps a machine reference to its new number. The root reference -100 and any non-machine
    // reference pass through unchanged.
    auto reference = [&](int32_t r) {
        int32_t j = AnimatorController_MachineOfRef(r);
        return j >= 1 && j <= old_count ? REF_MACHINE_BASE - renumber[j] : r;
    };

    // Drops transitions that start or end at a removed machine's node, or that live in a removed
    // machine's graph. The rest get renumbered references and machine numbers.
    for (int32_t i = layer->transition_count - 1; i >= 0; i--) {
        AnimatorTransition* t = &layer->transitions[i];
        if (removed(AnimatorController_MachineOfRef(t->source)) ||
            removed(AnimatorController_MachineOfRef(t->destination)) || removed(t->machine)) {
            RemoveAt(layer->transitions, &layer->transition_count, i);
            continue;
        }
        t->source = reference(t->source);
        t->destination = reference(t->destination);
        t->machine = number(t->machine);
    }
    for (int32_t i = 0; i < layer->state_count; i++) layer->states[i].machine = number(layer->states[i].machine);
    // Only machine behaviours (state < 0) are handled here. State behaviours went with their
    // states in RemoveStateOf.
    for (int32_t i = layer->behaviour_count - 1; i >= 0; i--) {
        AnimatorBehaviour* b = &layer->behaviours[i];
        if (b->state >= 0) continue;
        if (removed(b->machine)) RemoveAt(layer->behaviours, &layer->behaviour_count, i);
        else b->machine = number(b->machine);
    }
    int32_t kept = 0;
    // Compacts the kept machines in place, in their old order. A new number never exceeds the old
    // one, so each write lands on a slot that has already been read. Parents outside the old range
    // are kept as they are.
    for (int32_t j = 1; j <= old_count; j++) {
        if (renumber[j] == 0) continue;
        AnimatorStateMachine m = layer->machines[j - 1];
        int32_t p = m.parent;
        if (p >= 1 && p <= old_count) m.parent = renumber[p];
        layer->machines[kept++] = m;
    }
    layer->machine_count = kept;
    free(renumber);
    ref.c->revision++;
}

// ---- transitions and conditions ----

int32_t AnimatorController_AddTransitionIn(App* app, int32_t controller, int32_t layer_index, int32_t machine,
                                           int32_t source, int32_t destination) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    AnimatorLayer* layer = ref.layer;
    if (!layer) return -1;
    auto is_state = [&](int32_t r) { return r >= 0 && r < layer->state_count; };
    auto is_machine = [&](int32_t r) {
        int32_t k = AnimatorController_MachineOfRef(r);
        return k >= 1 && k <= layer->machine_count;
    };
    // Allowed sources are a state, Any State, Entry, or a sub-machine node. Allowed destinations
    // are a state, a sub-machine node, or Exit when leaving a state or machine node. The root
    // reference -100 passes neither check.
    bool source_ok = is_state(source) || source == REF_ANY_STATE || source == REF_ENTRY || is_machine(source);
    bool from_node = is_state(source) || is_machine(source);
    bool destination_ok = is_state(destination) || is_machine(destination) || (destination == REF_EXIT && from_node);
    if (!source_ok || !destination_ok) return -1;
    AnimatorTransition* t = Anim_Append(&layer->transitions, &layer->transition_count, &layer->transition_capacity);
    if (!t) return -1;
    t->source = source;
    t->destination = destination;
    // A machine number out of range is stored as 0, the root graph.
    t->machine = machine >= 1 && machine <= layer->machine_count ? machine : 0;
    t->has_exit_time = 1;
    t->exit_time = 0.75f;
    t->fixed_duration = 1;
    t->duration = 0.25f;
    t->ordered_interruption = 1;
    // Only transitions leaving a state keep an exit time. Transitions from Entry or from a machine
    // node also get zero duration.
    if (!is_state(source)) t->has_exit_time = 0;
    if (source == REF_ENTRY || is_machine(source)) t->duration = 0;
    ref.c->revision++;
    return layer->transition_count - 1;
}

int32_t AnimatorController_AddTransition(App* app, int32_t controller, int32_t layer_index, int32_t source,
                                         int32_t destination) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    if (!ref.layer) return -1;
    // The transition goes in the source state's machine, or in a machine-node source's parent. Any
    // State, Entry and unknown sources default to the root.
    int32_t machine = 0;
    int32_t k = AnimatorController_MachineOfRef(source);
    if (source >= 0 && source < ref.layer->state_count) machine = ref.layer->states[source].machine;
    else if (k >= 1 && k <= ref.layer->machine_count) machine = ref.layer->machines[k - 1].parent;
    return AnimatorController_AddTransitionIn(app, controller, layer_index, machine, source, destination);
}

void AnimatorController_RemoveTransition(App* app, int32_t controller, int32_t layer_index, int32_t transition) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    if (!ref.layer || transition < 0 || transition >= ref.layer->transition_count) return;
    RemoveAt(ref.layer->transitions, &ref.layer->transition_count, transition);
    ref.c->revision++;
}

int32_t AnimatorController_AddCondition(App* app, int32_t controller, int32_t layer_index, int32_t transition,
                                        const char* parameter, int32_t mode, float threshold) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    if (!ref.layer || transition < 0 || transition >= ref.layer->transition_count) return -1;
    AnimatorTransition* t = &ref.layer->transitions[transition];
    // A full list of conditions, or a count out of range, refuses the call with -1.
    if (t->condition_count < 0 || t->condition_count >= ANIM_MAX_CONDITIONS) return -1;
    AnimatorCondition* condition = &t->conditions[t->condition_count];
    CopyText(condition->parameter, parameter);
    condition->mode = mode;
    condition->threshold = threshold;
    ref.c->revision++;
    // Returns the new condition's index. The count is raised only after the condition is filled
    // in.
    return t->condition_count++;
}

// ---- blend trees ----

int32_t AnimatorController_AddBlendTree(App* app, int32_t controller, const char* name, int32_t kind) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c) return -1;
    BlendTree* tree = Anim_Append(&c->blend_trees, &c->blend_tree_count, &c->blend_tree_capacity);
    if (!tree) return -1;
    CopyText(tree->name, name && name[0] ? name : "Karisim Agaci");
    tree->kind = kind;
    int32_t floats = 0;
    // The first two float parameters in order become the x and y axes. When there are fewer, the
    // remaining axis names are not set here.
    for (int32_t i = 0; i < c->parameter_count && floats < 2; i++) {
        if (c->parameters[i].kind != PARAM_FLOAT) continue;
        CopyText(floats == 0 ? tree->parameter_x : tree->parameter_y, c->parameters[i].name);
        floats++;
    }
    c->revision++;
    return c->blend_tree_count - 1;
}

int32_t AnimatorController_AddBlendChild(App* app, int32_t controller, int32_t tree_index, int32_t clip,
                                         int32_t subtree) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || tree_index < 0 || tree_index >= c->blend_tree_count) return -1;
    BlendTree* tree = &c->blend_trees[tree_index];
    BlendTreeChild* child = Anim_Append(&tree->children, &tree->child_count, &tree->child_capacity);
    if (!child) return -1;
    int32_t n = tree->child_count - 1;
    child->clip = clip;
    child->subtree = subtree;
    child->time_scale = 1;
    // The first child keeps the appended defaults apart from clip, subtree and time scale. Each
    // later child goes one threshold above the one before it, at (sin, cos) of n * 0.785398.
    // Example: child 2 sits near (1, 0).
    if (n > 0) {
        child->threshold = tree->children[n - 1].threshold + 1;
        child->position[0] = std::sin(float(n) * 0.785398f);
        child->position[1] = std::cos(float(n) * 0.785398f);
    }
    c->revision++;
    return n;
}

void AnimatorController_RemoveBlendChild(App* app, int32_t controller, int32_t tree_index, int32_t child) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || tree_index < 0 || tree_index >= c->blend_tree_count) return;
    BlendTree* tree = &c->blend_trees[tree_index];
    if (child < 0 || child >= tree->child_count) return;
    RemoveAt(tree->children, &tree->child_count, child);
    c->revision++;
}

// ---- behaviour slots ----

void AnimatorController_RemoveBehaviour(App* app, int32_t controller, int32_t layer_index, int32_t slot) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    if (!ref.layer || slot < 0 || slot >= ref.layer->behaviour_count) return;
    // Removes just this slot, and the slots above it shift down by one.
    RemoveAt(ref.layer->behaviours, &ref.layer->behaviour_count, slot);
    ref.c->revision++;
}

void AnimatorController_BehaviourChanged(App* app, int32_t controller, int32_t layer_index, int32_t slot) {
    LayerRef ref = LayerAt(app, controller, layer_index);
    if (!ref.layer || slot < 0 || slot >= ref.layer->behaviour_count) return;
    // Has Behaviour_RegenerateText refresh the slot's field text from the slot, then bumps the
    // revision.
    Behaviour_RegenerateText(app, &ref.layer->behaviours[slot]);
    ref.c->revision++;
}
