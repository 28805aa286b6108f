#pragma once
// Property binding: a clip's curves name what they drive by text (transform
// path, component type, field, channel); binding turns those names, once per
// animated root, into references to 32-bit elements of component records,
// enabled flags or the entity's active flag, through the reflected field
// tables. Clips animating the same property share one binding in a set.

#include <cstddef>
#include <cstdint>

#include "animation/curves/anim_curve.h"
#include "world/entity/entity.h"

struct App;

enum AnimValueKind : int32_t {
    ANIM_VALUE_FLOAT = 0,     // one float element of a float..float4 or color field
    ANIM_VALUE_INT = 1,       // int or uint field
    ANIM_VALUE_BOOL = 2,      // one-byte bool field
    ANIM_VALUE_ENABLED = 3,   // the component's enabled flag
    ANIM_VALUE_ACTIVE = 4,    // the entity's own active flag
    ANIM_VALUE_SPRITE = 5,    // sprite field (a sprite id)
};

inline bool AnimValueKind_IsDiscrete(int32_t kind) { return kind >= ANIM_VALUE_BOOL; }

struct AnimBinding {
    int32_t valid;             // an invalid binding stays (not resolved again) but is never used
    int32_t type;              // component type number; -1 for the active flag
    Entity target;
    int32_t value_kind;        // AnimValueKind
    uint32_t layer_exclusion_bits;
    uint32_t field_offset;     // driven element inside the component record
    int32_t record_group;      // bindings of one component record share a group; -1 for flags and invalid ones
    float default_value;       // the value when bound, to restore it
    int32_t default_sprite;
    // What the animator wrote last and the part of it its additive layers
    // added: an additive layer builds on the value without its own last delta.
    int32_t has_written;
    float last_written;
    float last_additive;
};

// One binding's sums while one evaluation runs: kept apart from the bindings
// because nothing of it outlives the evaluation (an owner evaluating many
// sets one after another can give them all the same array).
struct AnimBindingSums {
    float weighted_sum;
    float total_weight;
    float best_weight;
    float discrete_value;
    int32_t discrete_sprite;
    int32_t motion_stamp;
    float output_value;
    float additive_sum;        // what additive layers add in the running evaluation
    int32_t touched;
    int32_t sprite_chosen;
    int32_t chosen_sprite;
};

// A binding's identity: the curve's path, type, field and channel. Kept apart
// from the bindings so that evaluation walks small records.
struct AnimBindingName {
    char path[ANIM_CURVE_PATH_BYTES];
    char type_name[ANIM_NAME_BYTES];
    char field_name[ANIM_NAME_BYTES];
    int32_t channel;
};

// One clip bound into a set: per curve the index of its binding, -1 for none.
struct ClipBindingMap {
    int32_t clip;
    int32_t revision;          // the clip's revision when bound
    int32_t* curve_map;
    int32_t curve_count;
    int32_t floats_only;       // 1: every bound curve drives a float or int binding
};

struct AnimBindingSet {
    // Evaluation reads the fields up to the sums; the rest serve binding.
    Entity root;
    AnimBinding* bindings;     // only appended: indices stay valid
    int32_t binding_count;
    int32_t map_count;
    ClipBindingMap* maps;
    // Clip handle to map index + 1 (0 for none): indexed by handle - map_base
    // when the handles lie close together, else open-addressed (a power of
    // two of slots). Null when there are no maps or no memory.
    int32_t* map_slots;
    int32_t map_slot_count;
    int32_t map_base;          // lowest handle, for the indexed form
    int32_t map_slots_hashed;
    int32_t packed;            // 1: the arrays (names apart) live in the owner's block (AnimBindingSet_PackInto)
    int32_t maps_packed;       // 1: the maps, curve maps and map table live there too
    int32_t* group_bindings;   // by record group: its first binding
    int32_t group_count;
    // Parallel to bindings: the set's own array, or for a packed set one its
    // owner lends before each evaluation (null until then).
    AnimBindingSums* sums;
    int32_t binding_capacity, map_capacity, group_capacity, sums_capacity;
    AnimBindingName* names;    // parallel to bindings
    int32_t name_capacity;
};

// Resolves the clip's curves into the set and adds its map; nothing when the
// set already has a map for the clip or the handle is bad.
void BindClip(App* app, AnimBindingSet* set, int32_t clip);
// The map of a clip in the set, or null.
ClipBindingMap* AnimBindingSet_FindMap(AnimBindingSet* set, int32_t clip);
// Drops one map (its bindings stay, to be shared again).
void AnimBindingSet_RemoveMap(AnimBindingSet* set, int32_t map_index);
// Packing: an owner that binds once and then evaluates every frame moves the
// set's arrays (bindings, the record groups and, when asked, the maps, curve
// maps and the map table; not the names) into one block of its own, so that
// an evaluation walks one piece of memory. Bytes the packed arrays need:
size_t AnimBindingSet_PackedBytes(const AnimBindingSet* set, int with_maps);
// Moves the arrays into `block` (PackedBytes long, aligned for AnimBinding)
// and frees their old memory; the sums go too, for the owner to lend. A
// packed set binds no further clips and removes no maps until it is emptied
// (AnimBindingSet_Free); the owner frees the block after emptying it.
void AnimBindingSet_PackInto(AnimBindingSet* set, void* block, int with_maps);
// 1 when both sets hold the same clips at the same revisions, mapping every
// curve onto the same binding index (so either's maps serve the other).
int AnimBindingSet_SameMaps(const AnimBindingSet* a, const AnimBindingSet* b);
// Empties `to` and gives it copies of the maps and the map table of `from`,
// without bindings; 0 (and `to` empty) without memory.
int AnimBindingSet_CopyMaps(AnimBindingSet* to, const AnimBindingSet* from);
// Frees every map and binding; the set is empty afterwards (root kept).
void AnimBindingSet_Free(AnimBindingSet* set);

struct AnimationClip;

// Accumulation shared by every owner of a set, into its sums (nothing
// without them). Before each round of clips: every binding's weighted sum,
// total weight and motion stamp 0, best weight -1.
void AnimBindingSet_ClearSums(AnimBindingSet* set);
// Adds one clip at `time` with `weight` through its map: weighted sums and
// total weights, and for discrete kinds the heaviest contribution's value or
// sprite (the earlier one of equal weights stays). `additive` adds
// differences from the clip's value at time 0 and gives sprites weight only.
// Each binding reached gets `stamp` (not 0) as its motion stamp.
void AnimBindingSet_AddClip(AnimBindingSet* set, const ClipBindingMap* map, const AnimationClip* clip, float time,
                            float weight, int additive, int32_t stamp);
// Gives every valid binding the last AddClip with `stamp` did not reach its
// default value at `weight` (a state that writes defaults).
void AnimBindingSet_AddDefaults(AnimBindingSet* set, float weight, int32_t stamp);
// The binding's accumulated clips over `base` at `layer_weight`: the share
// the clips leave keeps the base, and weights above 1 in all average.
inline float AnimBlend_Override(float base, const AnimBindingSums& sums, float layer_weight) {
    float total = sums.total_weight, share = total * layer_weight;
    float rest = share < 1 ? 1 - share : 0.0f;   // a NaN share leaves nothing
    float sum = total > 1 ? sums.weighted_sum / total : sums.weighted_sum;
    return (rest > 0 ? rest * base : 0.0f) + sum * layer_weight;
}

// The component record a binding drives, or null (flags, a component gone).
// Valid until the component pool changes; callers looking up many bindings
// of one record keep it for the length of one evaluation.
void* BindingRecord(App* app, const AnimBinding* binding);
float ReadBindingIn(App* app, const AnimBinding* binding, const void* record);
void WriteBindingIn(App* app, const AnimBinding* binding, void* record, float value, int32_t sprite);
// Current value of the bound property (the default once its component is gone).
float ReadBinding(App* app, const AnimBinding* binding);
// Writes the property straight into the record (no hook runs); enabled and
// active changes are queued as pending calls instead.
void WriteBinding(App* app, const AnimBinding* binding, float value, int32_t sprite);

// The component records of a set's record groups, looked up once for a pass
// over its bindings (valid while no component pool changes).
enum { ANIM_GROUP_RECORDS = 16 };
struct AnimGroupRecords {
    void* records[ANIM_GROUP_RECORDS];
    int32_t count;
};
void AnimBindingSet_GroupRecords(App* app, const AnimBindingSet* set, AnimGroupRecords* out);
// The record of a binding through the groups (null for flags).
inline void* AnimGroupRecords_Of(App* app, const AnimGroupRecords& groups, const AnimBinding& binding) {
    uint32_t g = uint32_t(binding.record_group);
    if (g < uint32_t(groups.count)) return groups.records[g];
    return binding.record_group >= 0 ? BindingRecord(app, &binding) : nullptr;
}
