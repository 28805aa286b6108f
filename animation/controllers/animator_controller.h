#pragma once
// Animator controllers: the asset an Animator plays. Parameters, layers
// (each one graph of states and sub-state machines joined by transitions,
// plus its behaviour slots) and a controller-wide list of blend trees, in
// the controller table of the animation system (1-based handles, 0 = none).
//
// Identities: layers, states (flat over all machines of a layer), blend
// trees, transitions and behaviour slots by 0-based index; sub-state
// machines by 1-based index, 0 standing for the layer's root machine.
// Transition references: a state index; -1 Any State (source only); -2 the
// Entry of the transition's machine (source only); -3 Exit (destination
// only); -100 - k machine k's node; -100 the layer's root machine.

#include <cstddef>
#include <cstdint>

#include "animation/clips/animation_clip.h"

struct App;

enum {
    ANIM_TEXT_BYTES = 64,
    ANIM_MAX_CONDITIONS = 8,
    BEHAVIOUR_DATA_BYTES = 5120,
    BEHAVIOUR_TEXT_BYTES = 9216,
};

enum AnimatorParameterKind : int32_t { PARAM_FLOAT = 0, PARAM_INT = 1, PARAM_BOOL = 2, PARAM_TRIGGER = 3 };
enum AnimatorLayerBlending : int32_t { LAYER_OVERRIDE = 0, LAYER_ADDITIVE = 1 };
enum AnimatorConditionMode : int32_t {
    CONDITION_IF = 0,
    CONDITION_IF_NOT = 1,
    CONDITION_GREATER = 2,
    CONDITION_LESS = 3,
    CONDITION_EQUALS = 4,
    CONDITION_NOT_EQUAL = 5,
};
enum InterruptionSource : int32_t {
    INTERRUPT_NONE = 0,
    INTERRUPT_SOURCE = 1,
    INTERRUPT_DESTINATION = 2,
    INTERRUPT_SOURCE_THEN_DESTINATION = 3,
    INTERRUPT_DESTINATION_THEN_SOURCE = 4,
};
enum BlendTreeKind : int32_t {
    BLEND_1D = 0,
    BLEND_2D_SIMPLE_DIRECTIONAL = 1,
    BLEND_2D_FREEFORM_DIRECTIONAL = 2,
    BLEND_2D_FREEFORM_CARTESIAN = 3,
    BLEND_DIRECT = 4,
};
enum AnimatorReference : int32_t {
    REF_ANY_STATE = -1,
    REF_ENTRY = -2,
    REF_EXIT = -3,
    REF_MACHINE_BASE = -100,   // -100 - k: machine k; -100 itself the root
};

struct AnimatorParameter {
    char name[ANIM_TEXT_BYTES];
    int32_t kind;          // AnimatorParameterKind
    float default_value;
};

struct AnimatorCondition {
    char parameter[ANIM_TEXT_BYTES];
    int32_t mode;          // AnimatorConditionMode
    float threshold;
    int32_t parameter_index;   // resolved name (see AnimatorController::parameters_resolved)
};

struct AnimatorTransition {
    int32_t source;
    int32_t destination;
    uint8_t has_exit_time;
    float exit_time;               // normalized time of the source state
    uint8_t fixed_duration;        // 1 seconds, 0 a fraction of the source's length
    float duration;
    float offset;                  // normalized start time of the destination
    int32_t interruption_source;   // InterruptionSource
    uint8_t ordered_interruption;
    uint8_t can_transition_to_self;
    uint8_t mute;
    uint8_t solo;
    AnimatorCondition conditions[ANIM_MAX_CONDITIONS];
    int32_t condition_count;
    int32_t machine;               // machine whose graph holds it, 0 the root
};

struct AnimatorState {
    char name[ANIM_TEXT_BYTES];
    char tag[ANIM_TEXT_BYTES];
    int32_t clip;                  // clip handle played when no blend tree is set
    int32_t blend_tree;            // -1 plays the clip
    float speed;
    char speed_parameter[ANIM_TEXT_BYTES];
    float cycle_offset;
    char cycle_offset_parameter[ANIM_TEXT_BYTES];
    uint8_t write_defaults;
    float position[2];             // graph editor node
    int32_t machine;               // 1-based machine holding the state, 0 the root
    int32_t speed_parameter_index, cycle_offset_parameter_index;   // resolved names
};

struct AnimatorStateMachine {
    char name[ANIM_TEXT_BYTES];
    int32_t parent;                // 1-based, 0 the layer's root
    int32_t default_state;         // -1 none
    float positions[10];           // own node, then four fixed nodes (graph editor)
};

struct AnimatorBehaviour {
    int32_t state;                 // owning state, or -1 for a machine's behaviour
    int32_t machine;               // the machine of a machine behaviour, else 0
    char type_name[ANIM_TEXT_BYTES];
    int32_t built;                 // 1 once data was built from the type
    alignas(8) uint8_t data[BEHAVIOUR_DATA_BYTES];
    char field_text[BEHAVIOUR_TEXT_BYTES];   // one line per serialized field
};

struct AnimatorLayer {
    char name[ANIM_TEXT_BYTES];
    float weight;
    int32_t blending;              // AnimatorLayerBlending
    AnimatorState* states;
    int32_t state_count, state_capacity;
    AnimatorTransition* transitions;
    int32_t transition_count, transition_capacity;
    int32_t default_state;         // -1 none
    float node_positions[6];       // the root graph's fixed nodes (graph editor)
    AnimatorStateMachine* machines;
    int32_t machine_count, machine_capacity;
    int32_t mask;                  // avatar mask handle, 0 none
    AnimatorBehaviour* behaviours;
    int32_t behaviour_count, behaviour_capacity;
};

struct BlendTreeChild {
    int32_t clip;
    int32_t subtree;               // another blend tree standing in for the child, -1 none
    float threshold;               // 1D
    float position[2];             // 2D kinds
    float time_scale;
    char direct_parameter[ANIM_TEXT_BYTES];
    int32_t direct_parameter_index;    // resolved name
};

struct BlendTree {
    char name[ANIM_TEXT_BYTES];
    int32_t kind;                  // BlendTreeKind
    char parameter_x[ANIM_TEXT_BYTES];
    char parameter_y[ANIM_TEXT_BYTES];
    BlendTreeChild* children;
    int32_t child_count, child_capacity;
    int32_t parameter_x_index, parameter_y_index;   // resolved names
    int32_t thresholds_rising;     // resolved with the names: the first 64 thresholds strictly rise
};

struct AnimatorController {
    char path[ANIM_ASSET_PATH_BYTES];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the record is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int32_t loaded;
    AnimatorParameter* parameters;
    int32_t parameter_count, parameter_capacity;
    AnimatorLayer* layers;         // at least one once read or created
    int32_t layer_count, layer_capacity;
    BlendTree* blend_trees;
    int32_t blend_tree_count, blend_tree_capacity;
    uint32_t revision;
    // The parameter names of conditions, states and trees resolved to the
    // index of the first parameter of that name (-1 for none or an empty
    // name), with each tree's rising thresholds flag; they hold while this is
    // revision + 1 (see AnimatorController_ResolveParameters).
    uint32_t parameters_resolved;
};

// The name of the layer every controller has at least (created, or after a failed read).
extern const char* const kBaseLayerName;

// Frees every part; path, loaded flag and revision stay.
void ClearController(AnimatorController* controller);
// Appends a layer with its defaults (weight 1 only when it is the only layer); null when out of memory.
AnimatorLayer* AddLayerTo(AnimatorController* controller, const char* name);

// Assets: loading by path or "guid:" reference (".kstcontroller" files),
// text, saving. AnimatorController_Load is declared in animation/animation.h.
int AnimatorController_FromText(App* app, int32_t controller, const char* text);
char* AnimatorController_ToText(App* app, int32_t controller);   // free() the result
int AnimatorController_SaveAs(App* app, int32_t controller, const char* path);
int AnimatorController_Save(App* app, int32_t controller);
int32_t AnimatorController_Create(App* app);
const char* AnimatorController_Path(App* app, int32_t controller);
// The record for reading or direct edits (then AnimatorController_Changed);
// valid until another controller is added to the table.
AnimatorController* AnimatorController_Get(App* app, int32_t controller);
void AnimatorController_Changed(App* app, int32_t controller);

// Lookups.
int32_t AnimatorController_FindParameter(App* app, int32_t controller, const char* name);
// k for a machine reference -100 - k (-100 gives 0), else -1.
int32_t AnimatorController_MachineOfRef(int32_t reference);
// The state's machines outermost first and its name, joined by "." (led by
// the layer's name when asked); empty when anything is out of range.
void AnimatorController_StatePath(App* app, int32_t controller, int32_t layer, int32_t state, int with_layer,
                                  char* buffer, int32_t size);
// A state by exact name, else (for a dotted text) by full path with or without the layer.
int32_t AnimatorController_FindState(App* app, int32_t controller, int32_t layer, const char* name);

// Editing. Refused calls change nothing: "add" calls return -1, "move" calls 0.
int32_t AnimatorController_AddParameter(App* app, int32_t controller, const char* name, int32_t kind);
void AnimatorController_RemoveParameter(App* app, int32_t controller, int32_t index);
int32_t AnimatorController_AddLayer(App* app, int32_t controller, const char* name);
void AnimatorController_RemoveLayer(App* app, int32_t controller, int32_t layer);
int32_t AnimatorController_AddStateIn(App* app, int32_t controller, int32_t layer, int32_t machine, const char* name,
                                      int32_t clip);
int32_t AnimatorController_AddState(App* app, int32_t controller, int32_t layer, const char* name, int32_t clip);
int32_t AnimatorController_AddStateMachine(App* app, int32_t controller, int32_t layer, int32_t parent,
                                           const char* name);
int AnimatorController_MoveState(App* app, int32_t controller, int32_t layer, int32_t state, int32_t machine);
int AnimatorController_MoveStateMachine(App* app, int32_t controller, int32_t layer, int32_t machine,
                                        int32_t parent);
void AnimatorController_RemoveState(App* app, int32_t controller, int32_t layer, int32_t state);
void AnimatorController_RemoveStateMachine(App* app, int32_t controller, int32_t layer, int32_t machine);
int32_t AnimatorController_AddTransitionIn(App* app, int32_t controller, int32_t layer, int32_t machine,
                                           int32_t source, int32_t destination);
int32_t AnimatorController_AddTransition(App* app, int32_t controller, int32_t layer, int32_t source,
                                         int32_t destination);
void AnimatorController_RemoveTransition(App* app, int32_t controller, int32_t layer, int32_t transition);
int32_t AnimatorController_AddCondition(App* app, int32_t controller, int32_t layer, int32_t transition,
                                        const char* parameter, int32_t mode, float threshold);
int32_t AnimatorController_AddBlendTree(App* app, int32_t controller, const char* name, int32_t kind);
int32_t AnimatorController_AddBlendChild(App* app, int32_t controller, int32_t tree, int32_t clip, int32_t subtree);
void AnimatorController_RemoveBlendChild(App* app, int32_t controller, int32_t tree, int32_t child);
void AnimatorController_RemoveBehaviour(App* app, int32_t controller, int32_t layer, int32_t slot);
void AnimatorController_BehaviourChanged(App* app, int32_t controller, int32_t layer, int32_t slot);
// A behaviour slot of the named StateMachineBehaviour type on state `state`
// (or, with a negative state, on machine `machine`), holding the type's
// defaults; its index, or -1.
int32_t AnimatorController_AddBehaviour(App* app, int32_t controller, int32_t layer, int32_t state, int32_t machine,
                                        const char* type_name);
// Builds the slot's data from its type's defaults and its field text; 1 when
// built, 0 when the type is not a valid behaviour type (the slot stays unbuilt).
int BehaviourBuild(App* app, AnimatorBehaviour* slot);
