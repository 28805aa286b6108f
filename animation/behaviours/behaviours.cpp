// State-machine behaviours: slots built from their type's defaults and field
// text, the field text itself, per-runtime instances, the queueing of their
// callbacks, and the pending queue that applies every side effect of an
// evaluation afterwards, in order.

#include "animation/behaviours/behaviours.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"
#include "animation/text/anim_text.h"
#include "assets/asset_database.h"
#include "audio/audio.h"
#include "core/events/events.h"
#include "physics2d/physics2d.h"
#include "render/materials/material.h"
#include "render/text/font.h"
#include "tilemap/tiles/tile.h"
#include "world/components/component.h"
#include "assets/prefab/prefab.h"
#include "world/types/type_registry.h"

namespace {

// Kinds at or above BEHAVIOUR_KIND_COUNT are skipped when reading and writing, because the kind
// indexes field_kind_names. TEXT_FIELD_MAX caps the characters copied for a text field in either
// direction.
enum { BEHAVIOUR_KIND_COUNT = 33, REFERENCE_BYTES = 600, TEXT_FIELD_MAX = 4095 };

// Reference kinds are kept in the record as 32-bit asset handles and travel in the field text as
// asset references. LoadReference and ReferencePath must list the same kinds as this switch, or
// the field will write text it cannot read back, or the reverse.
bool IsReferenceKind(uint32_t kind) {
    switch (kind) {
        case FIELD_SPRITE:
        case FIELD_MATERIAL:
        case FIELD_FONT:
        case FIELD_PREFAB:
        case FIELD_AUDIO:
        case FIELD_ANIMATOR_CONTROLLER:
        case FIELD_PHYSICS_MATERIAL2D:
        case FIELD_TILE: return true;
        default: return false;
    }
}

// Kinds whose values the field text carries (the others have no line, or a bare kind line).
bool IsValueKind(uint32_t kind) {
    // The range test treats every kind numbered up to FIELD_BOOL as a plain value kind. A new kind
    // numbered below FIELD_BOOL would then be read and written by ReadValue and PutField.
    return kind <= FIELD_BOOL || kind == FIELD_COLOR || kind == FIELD_SORTING_LAYER || kind == FIELD_TEXT ||
           IsReferenceKind(kind);
}

// Bare kinds are written as a name and kind with no values. BehaviourFromText never reads them,
// because IsValueKind is false for them, so their data keeps whatever the type's OnAdd set.
bool IsBareKind(uint32_t kind) {
    return kind == FIELD_MINMAX_CURVE || kind == FIELD_MINMAX_GRADIENT || kind == FIELD_VOLUME_PROFILE;
}

// A field whose value lies wholly inside the behaviour record.
bool FieldFits(const KST_FieldDesc& field) {
    // Testing the offset first keeps offset + size from running past the end unnoticed. A field
    // whose offset plus Field_KindSize passes BEHAVIOUR_DATA_BYTES is neither read nor written.
    size_t size = Field_KindSize(field.kind);
    return field.offset < BEHAVIOUR_DATA_BYTES && field.offset + size <= BEHAVIOUR_DATA_BYTES;
}

// Counts consecutive 4-byte floats, with a colour counted as four. A result of 0 tells ReadValue
// and PutField to take their non-float branches.
int32_t FloatCount(uint32_t kind) {
    switch (kind) {
        case FIELD_FLOAT: return 1;
        case FIELD_FLOAT2: return 2;
        case FIELD_FLOAT3: return 3;
        case FIELD_FLOAT4:
        case FIELD_COLOR: return 4;
        default: return 0;
    }
}

// A missing token, "none" or a path that does not resolve all give handle 0. "none" is what
// PutReference writes for handle 0, so an empty reference survives a write and a read.
int32_t LoadReference(App* app, uint32_t kind, const char* token) {
    if (!token || !token[0] || !strcmp(token, "none")) return 0;
    char path[512];
    if (!Asset_ResolveForLoad(app, token, path, sizeof path)) return 0;
    switch (kind) {
        case FIELD_SPRITE: return int32_t(Sprite_Load(app, path));
        case FIELD_MATERIAL: return Material_Load(app, path);
        case FIELD_FONT: return Font_Load(app, path);
        case FIELD_PREFAB: return Prefab_Load(app, path);
        case FIELD_AUDIO: return AudioClip_Load(app, path);
        case FIELD_ANIMATOR_CONTROLLER: return AnimatorController_Load(app, path);
        case FIELD_PHYSICS_MATERIAL2D: return PhysicsMaterial2D_Load(app, path);
        case FIELD_TILE: return Tile_Load(app, path);
        default: return 0;
    }
}

// A token starting with '-' gives 0 instead of the wrapped value strtoull would return. A range
// error also gives 0. A value that fits but is above UINT32_MAX saturates, so "5000000000" stores
// 4294967295.
uint32_t TokenUnsigned(char** cursor) {
    const char* token = AnimText_Token(cursor);
    if (!token) return 0;
    errno = 0;
    unsigned long long value = strtoull(token, nullptr, 10);
    if (token[0] == '-' || errno) return 0;
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

// Consumes the value tokens after the kind token and stores them at the field's offset with
// memcpy, so the offset needs no alignment.
void ReadValue(App* app, const KST_FieldDesc& field, char* record, char** cursor) {
    char* at = record + field.offset;
    // Each float goes 4 bytes after the previous one: a FLOAT3 reads three numbers into bytes 0, 4
    // and 8 of the field.
    if (int32_t n = FloatCount(field.kind)) {
        for (int32_t i = 0; i < n; i++) {
            float v = AnimText_Num(cursor);
            memcpy(at + 4 * i, &v, sizeof v);
        }
        return;
    }
    switch (field.kind) {
        case FIELD_INT: {
            int32_t v = AnimText_Int(cursor);
            memcpy(at, &v, sizeof v);
            return;
        }
        case FIELD_UINT:
        case FIELD_SORTING_LAYER: {
            uint32_t v = TokenUnsigned(cursor);
            memcpy(at, &v, sizeof v);
            return;
        }
        // A bool takes one byte, and any nonzero integer becomes 1.
        case FIELD_BOOL: *at = AnimText_Int(cursor) != 0 ? 1 : 0; return;
        // At most TEXT_FIELD_MAX characters are copied, then terminated. A missing token stores an
        // empty string.
        case FIELD_TEXT: {
            const char* token = AnimText_Token(cursor);
            size_t n = token ? strnlen(token, TEXT_FIELD_MAX) : 0;
            if (n) memcpy(at, token, n);
            at[n] = 0;
            return;
        }
        default: break;
    }
    // Each read resolves and loads the referenced asset again, so building a slot can load assets,
    // including further controllers.
    if (IsReferenceKind(field.kind)) {
        int32_t handle = LoadReference(app, field.kind, AnimText_Token(cursor));
        memcpy(at, &handle, sizeof handle);
    }
}

// The asset path of a reference field's handle, or null.
const char* ReferencePath(App* app, uint32_t kind, int32_t handle) {
    // Handle 0 means no asset; the null result makes PutReference write "none".
    if (handle == 0) return nullptr;
    switch (kind) {
        case FIELD_SPRITE: return Sprite_Path(app, uint32_t(handle));
        case FIELD_MATERIAL: return Material_Path(app, handle);
        case FIELD_FONT: return Font_Path(app, handle);
        case FIELD_PREFAB: return Prefab_Path(app, handle);
        case FIELD_AUDIO: return AudioClip_Path(app, AudioClip(handle));
        case FIELD_ANIMATOR_CONTROLLER: return AnimatorController_Path(app, handle);
        case FIELD_PHYSICS_MATERIAL2D: return PhysicsMaterial2D_Path(app, handle);
        case FIELD_TILE: return Tile_Path(app, handle);
        default: return nullptr;
    }
}

// An empty path is treated like no path, so the reference always reads back as either an asset or
// 0.
void PutReference(App* app, AnimTextBuffer* out, const KST_FieldDesc& field, int32_t handle) {
    const char* path = ReferencePath(app, field.kind, handle);
    if (path && path[0]) AnimFile_PutReference(app, out, path);
    else AnimText_PutQuoted(out, "none");
}

void PutField(App* app, AnimTextBuffer* out, const KST_FieldDesc& field, const char* record) {
    const char* at = record + field.offset;
    AnimText_PutQuoted(out, field.name);
    AnimText_Put(out, " %s", field_kind_names[field.kind]);
    if (int32_t n = FloatCount(field.kind)) {
        for (int32_t i = 0; i < n; i++) {
            float v;
            memcpy(&v, at + 4 * i, sizeof v);
            AnimText_Put(out, " %.9g", double(v));
        }
    } else if (field.kind == FIELD_INT) {
        int32_t v;
        memcpy(&v, at, sizeof v);
        AnimText_Put(out, " %d", v);
    } else if (field.kind == FIELD_UINT || field.kind == FIELD_SORTING_LAYER) {
        uint32_t v;
        memcpy(&v, at, sizeof v);
        AnimText_Put(out, " %u", v);
    } else if (field.kind == FIELD_BOOL) {
        AnimText_Put(out, " %d", *at ? 1 : 0);
    } else if (field.kind == FIELD_TEXT) {
        // Copying at most TEXT_FIELD_MAX characters into a local buffer bounds the output even
        // when the record's text has no terminator within that length.
        char text[TEXT_FIELD_MAX + 1];
        size_t n = strnlen(at, TEXT_FIELD_MAX);
        memcpy(text, at, n);
        text[n] = 0;
        AnimText_Put(out, " ");
        AnimText_PutQuotedWhole(out, text);
    } else if (IsReferenceKind(field.kind)) {
        int32_t handle;
        memcpy(&handle, at, sizeof handle);
        AnimText_Put(out, " ");
        PutReference(app, out, field, handle);
    }
    AnimText_Put(out, "\n");
}

// The buffer is emptied first, so a null type or a type without fields yields empty text. Unnamed
// fields, kinds out of range and fields that do not fit are skipped.
void WriteFieldText(App* app, const KST_TypeDesc* desc, const void* record, char* buffer) {
    buffer[0] = 0;
    if (!desc || !desc->fields || desc->field_count <= 0) return;
    AnimTextBuffer out;
    AnimText_Begin(&out);
    for (int32_t i = 0; i < desc->field_count; i++) {
        const KST_FieldDesc& field = desc->fields[i];
        if (!field.name || field.kind >= BEHAVIOUR_KIND_COUNT || !FieldFits(field)) continue;
        if (IsValueKind(field.kind)) {
            PutField(app, &out, field, static_cast<const char*>(record));
        } else if (IsBareKind(field.kind)) {
            AnimText_PutQuoted(&out, field.name);
            AnimText_Put(&out, " %s\n", field_kind_names[field.kind]);
        }
    }
    char* text = AnimText_Finish(&out);
    if (!text) return;
    // Text longer than BEHAVIOUR_TEXT_BYTES - 1 characters is cut there. The string from
    // AnimText_Finish is heap memory and is freed here.
    size_t n = strnlen(text, BEHAVIOUR_TEXT_BYTES - 1);
    memcpy(buffer, text, n);
    buffer[n] = 0;
    free(text);
}

// Gives null for a null or empty name, an unregistered name, or a type that fails
// Behaviour_IsValidType. Every caller here therefore deals only with types whose records fit a
// slot.
const KST_TypeDesc* BehaviourType(App* app, const char* name) {
    int32_t type = name && name[0] ? Type_Find(app, name) : -1;
    const KST_TypeDesc* desc = type >= 0 ? Type_Get(app, type) : nullptr;
    return Behaviour_IsValidType(desc) ? desc : nullptr;
}

}  // namespace

// A behaviour type must carry the state-machine-behaviour flag, fit in the BEHAVIOUR_DATA_BYTES
// slot that both slot data and runtime instances are sized by, and need no more than 8-byte
// alignment.
int Behaviour_IsValidType(const KST_TypeDesc* desc) {
    return desc && desc->state_machine_behaviour && desc->size <= BEHAVIOUR_DATA_BYTES && desc->alignment <= 8;
}

// Works on a heap copy, because each line is cut in place at its newline. A failed allocation
// leaves the record unchanged. Fields with no matching line keep their current values; in
// BehaviourBuild those are the OnAdd defaults.
void BehaviourFromText(App* app, const KST_TypeDesc* desc, void* record, const char* text) {
    if (!desc || !record || !text || !desc->fields) return;
    size_t length = strlen(text);
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) return;
    memcpy(copy, text, length + 1);
    for (char* line = copy; line && *line;) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        char* cursor = line;
        const char* name = AnimText_Token(&cursor);
        const char* kind = name ? AnimText_Token(&cursor) : nullptr;
        const KST_FieldDesc* field = nullptr;
        // The first field with the name wins. The search only runs when both a name token and a
        // kind token were found.
        for (int32_t i = 0; kind && i < desc->field_count && !field; i++)
            if (desc->fields[i].name && !strcmp(desc->fields[i].name, name)) field = &desc->fields[i];
        // A line is applied only when its kind name equals the field's current kind name. A line
        // left over after a field changed kind is therefore ignored rather than misread.
        if (field && field->kind < BEHAVIOUR_KIND_COUNT && !strcmp(kind, field_kind_names[field->kind]) &&
            FieldFits(*field) && IsValueKind(field->kind))
            ReadValue(app, *field, static_cast<char*>(record), &cursor);
        line = end ? end + 1 : nullptr;
    }
    free(copy);
}

// A null buffer is ignored.
void BehaviourToText(App* app, const KST_TypeDesc* desc, const void* record, char* buffer) {
    if (buffer) WriteFieldText(app, desc, record, buffer);
}

// A built slot whose type is still valid is written fresh from its data, so edits to the data show
// up. Any other slot returns its stored text unchanged, which keeps the text of unregistered
// types. The last byte is forced to a terminator.
void Behaviour_FieldText(App* app, const AnimatorBehaviour* slot, char* buffer) {
    const KST_TypeDesc* desc = slot->built ? BehaviourType(app, slot->type_name) : nullptr;
    if (!desc) {
        memcpy(buffer, slot->field_text, BEHAVIOUR_TEXT_BYTES);
        buffer[BEHAVIOUR_TEXT_BYTES - 1] = 0;
        return;
    }
    WriteFieldText(app, desc, slot->data, buffer);
}

// Only built slots whose type still resolves are rewritten. A failed allocation keeps the old
// text.
void Behaviour_RegenerateText(App* app, AnimatorBehaviour* slot) {
    if (!slot->built || !BehaviourType(app, slot->type_name)) return;
    char* text = static_cast<char*>(malloc(BEHAVIOUR_TEXT_BYTES));
    if (!text) return;
    Behaviour_FieldText(app, slot, text);
    memcpy(slot->field_text, text, BEHAVIOUR_TEXT_BYTES);
    free(text);
}

// Zeroes the data, lets OnAdd set the type's defaults (entity 0), then applies the stored field
// text over them. An unknown type leaves data and text untouched and marks the slot unbuilt, so
// Controller_BuildBehaviours can build it once the type is registered.
int BehaviourBuild(App* app, AnimatorBehaviour* slot) {
    if (!slot) return 0;
    const KST_TypeDesc* desc = BehaviourType(app, slot->type_name);
    if (!desc) {
        slot->built = 0;
        return 0;
    }
    memset(slot->data, 0, sizeof slot->data);
    if (desc->OnAdd) desc->OnAdd(app, slot->data, 0);
    BehaviourFromText(app, desc, slot->data, slot->field_text);
    slot->built = 1;
    return 1;
}

// A state of 0 or more attaches the behaviour to that state. A negative state attaches it to the
// 1-based machine. Returns the new slot's index in the layer, or -1 when the controller, layer,
// type or target is invalid or the slot cannot be appended.
int32_t AnimatorController_AddBehaviour(App* app, int32_t controller, int32_t layer_index, int32_t state,
                                        int32_t machine, const char* type_name) {
    AnimatorController* c = AnimatorController_Get(app, controller);
    if (!c || layer_index < 0 || layer_index >= c->layer_count || !BehaviourType(app, type_name)) return -1;
    AnimatorLayer* layer = &c->layers[layer_index];
    // For example, state -1 with machine 2 in a layer with two machines is accepted, machine 0 is
    // rejected, and state 5 in a layer with five states is rejected.
    if (state < 0 ? (machine < 1 || machine > layer->machine_count) : state >= layer->state_count) return -1;
    AnimatorBehaviour* slot = Anim_Append(&layer->behaviours, &layer->behaviour_count, &layer->behaviour_capacity);
    if (!slot) return -1;
    int32_t index = layer->behaviour_count - 1;
    // State slots always carry machine 0 and machine slots carry state -1; QueueCalls relies on
    // this when matching.
    slot->state = state < 0 ? -1 : state;
    slot->machine = state < 0 ? machine : 0;
    snprintf(slot->type_name, sizeof slot->type_name, "%s", type_name);
    // Building may load controllers and move the table; the layer's arrays stay.
    BehaviourBuild(app, slot);
    // Writes the text from the freshly built data, so the stored text starts as the type's
    // defaults.
    BehaviourToText(app, BehaviourType(app, slot->type_name), slot->data, slot->field_text);
    // The controller is looked up again because building may have moved it. Raising the revision
    // makes every runtime's InitBehaviours copy its instances again.
    AnimatorController_Get(app, controller)->revision++;
    return index;
}

// The slot of a controller by indices, looked up afresh (building moves the table).
static AnimatorBehaviour* SlotAt(App* app, int32_t controller, int32_t layer, int32_t slot) {
    AnimatorController* c = AnimatorController_Get(app, controller);
    if (!c || layer >= c->layer_count || slot >= c->layers[layer].behaviour_count) return nullptr;
    return &c->layers[layer].behaviours[slot];
}

// The controller is fetched again for each layer, and the slot for each index, because
// BehaviourBuild can load controllers and move the table. A pointer held across a build could be
// left pointing at the old table.
void Controller_BuildBehaviours(App* app, int32_t controller) {
    for (int32_t l = 0;; l++) {
        const AnimatorController* c = AnimatorController_Get(app, controller);
        if (!c || l >= c->layer_count) return;
        for (int32_t s = 0; AnimatorBehaviour* slot = SlotAt(app, controller, l, s); s++)
            if (!slot->built) BehaviourBuild(app, slot);
    }
}

// ---- instances and callbacks ----

AnimatorController* InitBehaviours(App* app, AnimatorRuntime* r) {
    // Keeps a per-runtime copy of every slot's data, laid out layer after layer at a stride of
    // BEHAVIOUR_DATA_BYTES; callbacks get these copies, not the controller's slots. Returns the
    // controller looked up afresh, since building may move it.
    AnimatorController* c = Runtime_Controller(app, r);
    if (!c) return nullptr;
    int64_t total = 0;
    for (int32_t l = 0; l < c->layer_count; l++) total += c->layers[l].behaviour_count;
    // A total whose byte size would overflow leaves the instances as they are.
    if (total > INT32_MAX / BEHAVIOUR_DATA_BYTES) return c;
    // The stamp is stored as revision + 1, so a stamp of 0 never matches a controller at revision
    // 0. Any rebuild overwrites every instance with slot data, so state kept in instances is lost
    // when the revision or the slot count changes.
    if (r->behaviour_stamp == c->revision + 1 && r->behaviour_count == total) return c;
    if (total == 0) {
        free(r->behaviour_instances);
        r->behaviour_instances = nullptr;
    } else {
        // A failed realloc keeps the old block and the old stamp, so the next call tries again.
        void* grown = realloc(r->behaviour_instances, size_t(total) * BEHAVIOUR_DATA_BYTES);
        if (!grown) return c;
        r->behaviour_instances = static_cast<uint8_t*>(grown);
    }
    // Slots built late (their type registered after the read) are built first.
    Controller_BuildBehaviours(app, r->controller);
    // Looked up again because building may have moved the controller table.
    c = Runtime_Controller(app, r);
    uint8_t* next = r->behaviour_instances;
    for (int32_t l = 0; l < c->layer_count; l++) {
        const AnimatorLayer& layer = c->layers[l];
        for (int32_t s = 0; s < layer.behaviour_count; s++, next += BEHAVIOUR_DATA_BYTES)
            memcpy(next, layer.behaviours[s].data, BEHAVIOUR_DATA_BYTES);
    }
    r->behaviour_count = int32_t(total);
    r->behaviour_stamp = c->revision + 1;
    return c;
}

static const AnimatorState kNoState = {};

// Starts from an empty record with index -1 and zero length, which is what an invalid layer or
// state returns. A length of at most 1e-6 is reported as 1, so a state whose StateLength gives 0
// reports length 1.
void StateInfoOf(App* app, const AnimatorRuntime* r, const AnimatorController* c, int32_t layer, int32_t state,
                 float normalized_time, AnimatorStateInfo* info) {
    *info = AnimatorStateInfo{&kNoState, kNoState.tag, -1, normalized_time, 0, 0, 0};
    if (!c || layer < 0 || layer >= c->layer_count || state < 0 || state >= c->layers[layer].state_count) return;
    const AnimatorState* s = &c->layers[layer].states[state];
    int32_t loop = 0;
    float length = StateLength(app, r, c, s, &loop);
    *info = AnimatorStateInfo{s, s->tag, state, normalized_time, length > 1e-6f ? length : 1.0f,
                              StateSpeed(r, c, s), loop};
}

// Calls carry layer and slot indices, not pointers, and are resolved when flushed, because the
// controller may move or change before then. If the queue refuses a push, the remaining slots are
// not queued.
void QueueCalls(App* app, AnimatorRuntime* r, const AnimatorController* c, int32_t l, int32_t state,
                int32_t machine, int32_t callback, float normalized_time) {
    AnimationState* system = Animation_System(app);
    const AnimatorLayer& layer = c->layers[l];
    for (int32_t i = 0; i < layer.behaviour_count; i++) {
        const AnimatorBehaviour& slot = layer.behaviours[i];
        // State 3 selects the slots with state 3; state -1 with machine 2 selects the slots with
        // state -1 and machine 2.
        if (state >= 0 ? slot.state != state : (slot.state >= 0 || slot.machine != machine)) continue;
        AnimPendingCall call{};
        call.entity = r->entity;
        call.kind = ANIM_PENDING_BEHAVIOUR;
        call.layer = l;
        call.slot = i;
        call.callback = callback;
        call.machine = state >= 0 ? 0 : machine;
        call.state = state;
        call.normalized_time = normalized_time;
        if (!AnimPending_Push(system, &call)) return;
    }
}

// The runtime and controller are looked up again. A call whose layer or slot no longer exists
// after an edit is dropped.
static void RunBehaviourCall(App* app, const AnimPendingCall& call) {
    AnimatorRuntime* r = RuntimeOf(app, call.entity, 0);
    AnimatorController* c = Runtime_Controller(app, r);
    if (!c || call.layer < 0 || call.layer >= c->layer_count || call.slot < 0 ||
        call.slot >= c->layers[call.layer].behaviour_count)
        return;
    c = InitBehaviours(app, r);
    const KST_TypeDesc* desc = BehaviourType(app, c->layers[call.layer].behaviours[call.slot].type_name);
    if (!desc) return;
    // Instances are numbered in the order InitBehaviours lays them out. With layers holding 2 and
    // 3 slots, layer 1 slot 1 is instance 3.
    int64_t instance = call.slot;
    for (int32_t l = 0; l < call.layer; l++) instance += c->layers[l].behaviour_count;
    // The count can be behind the controller when InitBehaviours could not grow the block. Such
    // calls are dropped.
    if (!r->behaviour_instances || instance >= r->behaviour_count) return;
    AnimatorStateInfo info;
    AnimatorBehaviourContext context{call.entity, call.layer, nullptr, call.machine};
    BehaviourCallback function;
    // Any callback value outside 0 to 3 runs the machine-exit callback.
    switch (call.callback) {
        case BEHAVIOUR_STATE_ENTER: function = desc->OnStateEnter; break;
        case BEHAVIOUR_STATE_UPDATE: function = desc->OnStateUpdate; break;
        case BEHAVIOUR_STATE_EXIT: function = desc->OnStateExit; break;
        case BEHAVIOUR_MACHINE_ENTER: function = desc->OnStateMachineEnter; break;
        default: function = desc->OnStateMachineExit; break;
    }
    if (!function) return;
    // Only state callbacks get a state record. Machine callbacks keep a null state and their
    // machine number.
    if (call.callback >= BEHAVIOUR_STATE_ENTER && call.callback <= BEHAVIOUR_STATE_EXIT) {
        StateInfoOf(app, r, c, call.layer, call.state, call.normalized_time, &info);
        context.state = &info;
    }
    function(app, r->behaviour_instances + size_t(instance) * BEHAVIOUR_DATA_BYTES, &context);
}

// The clip event becomes a one-binding event field aimed at the animated entity and is invoked
// through the events system. An empty function name invokes nothing, and strings are cut to the
// binding's buffer sizes.
static void RunClipEvent(App* app, const AnimPendingCall& call) {
    if (!call.event.function[0]) return;
    EventField field{};
    EventBinding& binding = field.bindings[0];
    binding.target = call.entity;
    snprintf(binding.callback, sizeof binding.callback, "%s", call.event.function);
    binding.mode = call.event.argument_mode;
    binding.float_value = call.event.float_parameter;
    binding.int_value = call.event.int_parameter;
    snprintf(binding.text_value, sizeof binding.text_value, "%s", call.event.string_parameter);
    field.count = 1;
    Event_Invoke(app, &field);
}

// A flush started from inside a callback returns at once. The outer loop still runs anything
// queued meanwhile, because it rereads pending_count each time. Entries whose entity has died are
// skipped, and any kind not listed is run as a clip event.
void FlushPending(App* app) {
    AnimationState* system = Animation_System(app);
    if (!system || system->flushing) return;
    system->flushing = 1;
    // Callbacks may append (and grow the queue): read the count every time and copy each entry.
    for (int32_t i = 0; i < system->pending_count; i++) {
        // Copied by value because a push from a callback may reallocate the queue.
        AnimPendingCall call = system->pending[i];
        if (!Entity_IsAlive(app, call.entity)) continue;
        switch (call.kind) {
            case ANIM_PENDING_COMPONENT_ENABLE:
                Component_SetEnabled(app, call.entity, call.component_type, call.value);
                break;
            case ANIM_PENDING_ENTITY_ACTIVE: Entity_SetActive(app, call.entity, call.value); break;
            case ANIM_PENDING_BEHAVIOUR: RunBehaviourCall(app, call); break;
            default: RunClipEvent(app, call); break;
        }
    }
    // The queue is emptied only after every entry, including those appended during the flush, has
    // run.
    system->pending_count = 0;
    system->flushing = 0;
}

void Animation_FlushPending(App* app) { FlushPending(app); }
