// Binding clip curves to component fields through the reflected field
// tables, and reading and writing the bound values.

#include "animation/binding/anim_binding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/clips/clip_internal.h"
#include "animation/system/animation_system.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/type_registry.h"

// Elements a field kind offers to curves and how they are driven; width 0
// for kinds no curve can drive.
static int32_t FieldWidth(uint32_t kind, int32_t* value_kind) {
    // A colour offers four float channels and a FLOAT2 offers two. Signed and unsigned ints are
    // both driven as signed ints. Kinds returning 0 leave value_kind unset.
    switch (kind) {
        case FIELD_FLOAT: *value_kind = ANIM_VALUE_FLOAT; return 1;
        case FIELD_FLOAT2: *value_kind = ANIM_VALUE_FLOAT; return 2;
        case FIELD_FLOAT3: *value_kind = ANIM_VALUE_FLOAT; return 3;
        case FIELD_FLOAT4:
        case FIELD_COLOR: *value_kind = ANIM_VALUE_FLOAT; return 4;
        case FIELD_INT:
        case FIELD_UINT: *value_kind = ANIM_VALUE_INT; return 1;
        case FIELD_BOOL: *value_kind = ANIM_VALUE_BOOL; return 1;
        case FIELD_SPRITE: *value_kind = ANIM_VALUE_SPRITE; return 1;
        default: return 0;
    }
}

// Loads and stores use memcpy, so field offsets need no alignment.
static float LoadFloat(const void* record, size_t offset) {
    float value;
    memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

static int32_t LoadInt(const void* record, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

static void StoreInt(void* record, size_t offset, int32_t value) {
    memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// Resolves a new binding against the root; it stays invalid when any step fails.
static void Resolve(App* app, Entity root, AnimBinding* b, const AnimBindingName* n) {
    // The type starts at -1 and valid is left as BindCurve zeroed it. Each failing step therefore
    // leaves the binding invalid. A target that is not alive is also cleared to 0.
    b->type = -1;
    Entity target = Transform_Find(app, root, n->path);
    b->target = target;
    if (!Entity_IsAlive(app, target)) {
        b->target = 0;
        return;
    }
    // The pseudo type "Entity" binds only "active", and its default is the entity's own active
    // flag at bind time.
    if (!strcmp(n->type_name, "Entity")) {
        if (strcmp(n->field_name, "active") != 0) return;
        b->value_kind = ANIM_VALUE_ACTIVE;
        b->default_value = Entity_IsActiveSelf(app, target) ? 1.0f : 0.0f;
        b->valid = 1;
        return;
    }
    int32_t type = Type_Find(app, n->type_name);
    const KST_TypeDesc* desc = type >= 0 ? Type_Get(app, type) : nullptr;
    if (!desc || !Component_Has(app, target, type)) return;
    b->type = type;
    // "enabled" binds the component's enabled flag on any component the target has, with no field
    // lookup.
    if (!strcmp(n->field_name, "enabled")) {
        b->value_kind = ANIM_VALUE_ENABLED;
        b->default_value = Component_IsEnabled(app, target, type) ? 1.0f : 0.0f;
        b->valid = 1;
        return;
    }
    const KST_FieldDesc* field = nullptr;
    for (int32_t i = 0; i < desc->field_count && !field; i++)
        if (desc->fields[i].name && !strcmp(desc->fields[i].name, n->field_name)) field = &desc->fields[i];
    int32_t value_kind = 0;
    int32_t width = field ? FieldWidth(field->kind, &value_kind) : 0;
    // This also rejects a missing field, whose width is 0. A FLOAT2 accepts channels 0 and 1, and
    // channel 2 fails.
    if (n->channel < 0 || n->channel >= width) return;
    const void* record = Component_Get(app, target, type);
    if (!record) return;
    b->value_kind = value_kind;
    // Each channel is 4 bytes on, so channel 3 of a colour at offset 16 is read at offset 28.
    b->field_offset = uint32_t(field->offset) + 4 * uint32_t(n->channel);
    // The default is the field's value at bind time; for a sprite it is the handle, kept in
    // default_sprite.
    switch (value_kind) {
        case ANIM_VALUE_FLOAT: b->default_value = LoadFloat(record, b->field_offset); break;
        case ANIM_VALUE_INT: b->default_value = float(LoadInt(record, b->field_offset)); break;
        case ANIM_VALUE_BOOL:
            b->default_value = static_cast<const uint8_t*>(record)[b->field_offset] ? 1.0f : 0.0f;
            break;
        case ANIM_VALUE_SPRITE: b->default_sprite = LoadInt(record, b->field_offset); break;
    }
    b->valid = 1;
}

// Two curves share a binding only when path, type, field and channel all match.
static bool SameIdentity(const AnimBindingName& b, const AnimCurve& c) {
    return b.channel == c.channel && !strcmp(b.path, c.path) && !strcmp(b.type_name, c.type_name) &&
           !strcmp(b.field_name, c.field_name);
}

// Sprite curves drive sprite fields only; float curves never do.
static bool KindAgrees(const AnimBinding& b, const AnimCurve& c) {
    return AnimCurve_IsSprite(&c) == (b.value_kind == ANIM_VALUE_SPRITE);
}

// Puts a valid binding of a component record into the group of the record's
// other bindings, or into a new group.
static void JoinRecordGroup(AnimBindingSet* set, int32_t index) {
    // Bindings on the same target and component type share a group, so their record can be fetched
    // once through AnimBindingSet_GroupRecords. A group is known by the index of its first
    // binding. Enabled and active bindings have no record and stay outside every group.
    AnimBinding& b = set->bindings[index];
    if (b.value_kind == ANIM_VALUE_ENABLED || b.value_kind == ANIM_VALUE_ACTIVE) return;
    for (int32_t g = 0; g < set->group_count; g++) {
        const AnimBinding& first = set->bindings[set->group_bindings[g]];
        if (first.target == b.target && first.type == b.type) {
            b.record_group = g;
            return;
        }
    }
    // Without memory the binding finds its record by itself.
    if (set->group_count == INT32_MAX ||
        !Anim_GrowTo(&set->group_bindings, &set->group_capacity, set->group_count + 1))
        return;
    set->group_bindings[set->group_count] = index;
    b.record_group = set->group_count++;
}

// Groups at or beyond ANIM_GROUP_RECORDS get no record in the output.
void AnimBindingSet_GroupRecords(App* app, const AnimBindingSet* set, AnimGroupRecords* out) {
    out->count = set->group_count < ANIM_GROUP_RECORDS ? set->group_count : int32_t(ANIM_GROUP_RECORDS);
    for (int32_t g = 0; g < out->count; g++)
        out->records[g] = BindingRecord(app, &set->bindings[set->group_bindings[g]]);
}

// Curves with the same identity in different clips share one binding index. An identity that
// failed before is kept as an invalid binding, so it answers -1 without being resolved again. A
// curve whose sprite-ness differs from the shared binding's kind also gets -1.
static int32_t BindCurve(App* app, AnimBindingSet* set, const AnimCurve& curve) {
    for (int32_t i = 0; i < set->binding_count; i++) {
        const AnimBinding& b = set->bindings[i];
        if (SameIdentity(set->names[i], curve)) return b.valid && KindAgrees(b, curve) ? i : -1;
    }
    // Bindings, names and sums are grown together so that one index addresses all three.
    if (set->binding_count == INT32_MAX ||
        !Anim_GrowTo(&set->bindings, &set->binding_capacity, set->binding_count + 1) ||
        !Anim_GrowTo(&set->names, &set->name_capacity, set->binding_count + 1) ||
        !Anim_GrowTo(&set->sums, &set->sums_capacity, set->binding_count + 1))
        return -1;
    int32_t index = set->binding_count++;
    AnimBinding* b = &set->bindings[index];
    AnimBindingName* n = &set->names[index];
    memset(b, 0, sizeof *b);
    memcpy(n->path, curve.path, sizeof n->path);
    memcpy(n->type_name, curve.type_name, sizeof n->type_name);
    memcpy(n->field_name, curve.field_name, sizeof n->field_name);
    n->channel = curve.channel;
    b->record_group = -1;
    Resolve(app, set->root, b, n);
    // A binding that resolved but disagrees in kind with its first curve stays invalid for every
    // later curve of that identity.
    if (b->valid && !KindAgrees(*b, curve)) b->valid = 0;
    if (b->valid) JoinRecordGroup(set, index);
    return b->valid ? index : -1;
}

// Multiplicative hash with the high bits folded in. count must be a power of two for the mask to
// pick a slot.
static uint32_t SlotOf(int32_t clip, int32_t count) {
    uint32_t h = uint32_t(clip) * 2654435761u;
    return (h ^ (h >> 15)) & uint32_t(count - 1);
}

// Rebuilds the clip-to-map table: indexed by handle when the handles lie
// within a span of a few times their count, else hashed at under half load.
// Without memory the table goes and look-ups walk the maps.
static void RebuildMapSlots(AnimBindingSet* set) {
    // Entries hold map index + 1, so 0 marks an empty slot. For 10 maps on clips 100 to 120, the
    // span is 21, which is at most 10 * 4 + 16, so the table is indexed with 21 slots from base
    // 100. For 2 maps on clips 1 and 1000, the span of 1000 is too wide, so the table is hashed
    // with 16 slots.
    free(set->map_slots);
    set->map_slots = nullptr;
    set->map_slot_count = 0;
    if (set->map_count <= 0) return;
    int64_t low = set->maps[0].clip, high = low;
    for (int32_t i = 1; i < set->map_count; i++) {
        low = set->maps[i].clip < low ? set->maps[i].clip : low;
        high = set->maps[i].clip > high ? set->maps[i].clip : high;
    }
    int64_t span = high - low + 1;
    bool indexed = span <= int64_t(set->map_count) * 4 + 16;
    int64_t size = 16;
    if (indexed) {
        size = span;
    } else {
        while (size < int64_t(set->map_count) * 2) size *= 2;
    }
    // Tables over 2^29 entries are not made; lookups then scan the maps.
    if (size > (int64_t(1) << 29)) return;
    int32_t* slots = static_cast<int32_t*>(calloc(size_t(size), sizeof(int32_t)));
    if (!slots) return;
    set->map_slots = slots;
    set->map_slot_count = int32_t(size);
    set->map_base = int32_t(low);
    set->map_slots_hashed = !indexed;
    for (int32_t i = 0; i < set->map_count; i++) {
        int32_t clip = set->maps[i].clip;
        if (indexed) {
            slots[clip - set->map_base] = i + 1;
            continue;
        }
        uint32_t k = SlotOf(clip, set->map_slot_count);
        while (slots[k]) k = (k + 1) & uint32_t(set->map_slot_count - 1);
        slots[k] = i + 1;
    }
}

ClipBindingMap* AnimBindingSet_FindMap(AnimBindingSet* set, int32_t clip) {
    if (!set) return nullptr;
    if (set->map_slots && !set->map_slots_hashed) {
        // The unsigned subtraction sends clips below the base to large values that fail the bound.
        // With base 100, clip 99 gives 0xFFFFFFFF.
        uint32_t k = uint32_t(clip) - uint32_t(set->map_base);
        int32_t entry = k < uint32_t(set->map_slot_count) ? set->map_slots[k] : 0;
        return entry ? &set->maps[entry - 1] : nullptr;
    }
    if (set->map_slots) {
        // Linear probing always reaches an empty slot, because the table has at least twice as
        // many slots as maps.
        for (uint32_t k = SlotOf(clip, set->map_slot_count);; k = (k + 1) & uint32_t(set->map_slot_count - 1)) {
            int32_t entry = set->map_slots[k];
            if (entry == 0) return nullptr;
            if (set->maps[entry - 1].clip == clip) return &set->maps[entry - 1];
        }
    }
    // Used when there is no slot table.
    for (int32_t i = 0; i < set->map_count; i++)
        if (set->maps[i].clip == clip) return &set->maps[i];
    return nullptr;
}

// Binds each curve of a clip once per set. Nothing happens for a packed set, an unknown clip or a
// clip already mapped. curve_map[i] holds the binding index or -1. The clip's revision is kept so
// that AnimBindingSet_SameMaps can tell a changed clip apart.
void BindClip(App* app, AnimBindingSet* set, int32_t handle) {
    const AnimationClip* clip = Clip_At(app, handle);
    if (!set || set->packed || !clip || AnimBindingSet_FindMap(set, handle)) return;
    if (set->map_count == INT32_MAX || !Anim_GrowTo(&set->maps, &set->map_capacity, set->map_count + 1)) return;
    int32_t* curve_map = nullptr;
    if (clip->curve_count > 0) {
        curve_map = static_cast<int32_t*>(malloc(size_t(clip->curve_count) * sizeof(int32_t)));
        if (!curve_map) return;
    }
    ClipBindingMap* map = &set->maps[set->map_count++];
    map->clip = handle;
    map->revision = clip->revision;
    map->curve_map = curve_map;
    map->curve_count = clip->curve_count;
    map->floats_only = 1;
    for (int32_t i = 0; i < clip->curve_count; i++) {
        int32_t b = BindCurve(app, set, clip->curves[i]);
        curve_map[i] = b;
        // floats_only is cleared when any bound curve drives a bool, sprite, enabled or active
        // value.
        if (b >= 0 && set->bindings[b].value_kind != ANIM_VALUE_FLOAT && set->bindings[b].value_kind != ANIM_VALUE_INT)
            set->maps[set->map_count - 1].floats_only = 0;
    }
    // Every new map rebuilds the slot table, since the map array may have moved and its size
    // changed.
    RebuildMapSlots(set);
}

// Sizes of the packed arrays, each rounded to keep the next aligned.
static size_t Rounded(size_t bytes) { return (bytes + 15) & ~size_t(15); }

static size_t CurveEntries(const AnimBindingSet* set) {
    size_t total = 0;
    for (int32_t i = 0; i < set->map_count; i++)
        if (set->maps[i].curve_count > 0) total += size_t(set->maps[i].curve_count);
    return total;
}

// The block size AnimBindingSet_PackInto needs for the same with_maps. It counts bindings, then
// maps, their curve maps and the slot table, then the group list, each rounded. It must be
// computed on the set as it is when packed. Names and sums take no room.
size_t AnimBindingSet_PackedBytes(const AnimBindingSet* set, int with_maps) {
    size_t maps = with_maps ? Rounded(size_t(set->map_count) * sizeof(ClipBindingMap)) +
                                  Rounded(CurveEntries(set) * sizeof(int32_t)) +
                                  Rounded(size_t(set->map_slots ? set->map_slot_count : 0) * sizeof(int32_t))
                            : 0;
    return Rounded(size_t(set->binding_count) * sizeof(AnimBinding)) + maps +
           Rounded(size_t(set->group_count) * sizeof(int32_t));
}

// Copies `count` items into the block at `*next` and moves `*next` on.
template <typename T>
static T* Place(char** next, const T* from, size_t count) {
    // A count of 0 returns the current position and advances by nothing.
    T* to = reinterpret_cast<T*>(*next);
    if (count > 0) memcpy(static_cast<void*>(to), from, count * sizeof(T));
    *next += Rounded(count * sizeof(T));
    return to;
}

// Moves the maps, their curve maps and the clip table into the block.
static void PackMaps(AnimBindingSet* set, char** next) {
    // Copies the maps and puts all curve maps end to end in one region, in map order, freeing each
    // heap curve map. maps_packed then stops FreeMaps from freeing memory in the block. The order
    // must match AnimBindingSet_PackedBytes.
    ClipBindingMap* maps = Place(next, set->maps, size_t(set->map_count));
    int32_t* curves = reinterpret_cast<int32_t*>(*next);
    *next += Rounded(CurveEntries(set) * sizeof(int32_t));
    for (int32_t i = 0; i < set->map_count; i++) {
        ClipBindingMap& map = maps[i];
        int32_t* old = map.curve_map;
        if (map.curve_count > 0) {
            memcpy(curves, old, size_t(map.curve_count) * sizeof(int32_t));
            map.curve_map = curves;
            curves += map.curve_count;
        } else {
            map.curve_map = nullptr;
        }
        free(old);
    }
    int32_t* slots = set->map_slots ? Place(next, set->map_slots, size_t(set->map_slot_count)) : nullptr;
    free(set->maps);
    free(set->map_slots);
    set->maps = maps;
    set->map_capacity = set->map_count;
    set->map_slots = slots;
    set->maps_packed = 1;
}

// Moves the bindings, optionally the maps, and the group list into the caller's block. The heap
// arrays are freed and the sums dropped. Afterwards BindClip and AnimBindingSet_RemoveMap do
// nothing, and AnimBindingSet_Free leaves the block to its owner. Names stay on the heap.
void AnimBindingSet_PackInto(AnimBindingSet* set, void* block, int with_maps) {
    if (!set || !block || set->packed) return;
    char* next = static_cast<char*>(block);
    AnimBinding* bindings = Place(&next, set->bindings, size_t(set->binding_count));
    if (with_maps) PackMaps(set, &next);
    int32_t* groups = Place(&next, set->group_bindings, size_t(set->group_count));
    free(set->bindings);
    free(set->group_bindings);
    free(set->sums);
    set->sums = nullptr;
    set->sums_capacity = 0;
    set->bindings = bindings;
    set->binding_capacity = set->binding_count;
    set->group_bindings = groups;
    set->group_capacity = set->group_count;
    set->packed = 1;
}

static void FreeMaps(AnimBindingSet* set) {
    for (int32_t i = 0; i < set->map_count; i++) free(set->maps[i].curve_map);
    free(set->maps);
    free(set->map_slots);
}

// Maps must match in order, and each map must agree in clip, revision, curve count, floats_only
// and every curve entry. Slot tables are not compared.
int AnimBindingSet_SameMaps(const AnimBindingSet* a, const AnimBindingSet* b) {
    if (a->map_count != b->map_count) return 0;
    for (int32_t i = 0; i < a->map_count; i++) {
        const ClipBindingMap &x = a->maps[i], &y = b->maps[i];
        if (x.clip != y.clip || x.revision != y.revision || x.curve_count != y.curve_count ||
            x.floats_only != y.floats_only)
            return 0;
        if (x.curve_count > 0 && memcmp(x.curve_map, y.curve_map, size_t(x.curve_count) * sizeof(int32_t)) != 0)
            return 0;
    }
    return 1;
}

// Empties `to` completely except for its root, then deep-copies the maps. The copied curve maps
// hold binding indices from `from`'s list. On allocation failure `to` is emptied again and 0 is
// returned.
int AnimBindingSet_CopyMaps(AnimBindingSet* to, const AnimBindingSet* from) {
    AnimBindingSet_Free(to);
    if (from->map_count <= 0) return 1;
    to->maps = static_cast<ClipBindingMap*>(calloc(size_t(from->map_count), sizeof(ClipBindingMap)));
    if (!to->maps) return 0;
    to->map_capacity = from->map_count;
    for (int32_t i = 0; i < from->map_count; i++) {
        ClipBindingMap map = from->maps[i];
        if (map.curve_count > 0) {
            map.curve_map = static_cast<int32_t*>(malloc(size_t(map.curve_count) * sizeof(int32_t)));
            if (!map.curve_map) {
                AnimBindingSet_Free(to);
                return 0;
            }
            memcpy(map.curve_map, from->maps[i].curve_map, size_t(map.curve_count) * sizeof(int32_t));
        } else {
            map.curve_map = nullptr;
        }
        // The count grows per copied map, so a failure midway frees only the curve maps already
        // copied.
        to->maps[to->map_count++] = map;
    }
    RebuildMapSlots(to);
    return 1;
}

// Later maps shift down one index, and the slot table is rebuilt because its entries hold map
// indices.
void AnimBindingSet_RemoveMap(AnimBindingSet* set, int32_t map_index) {
    if (!set || set->packed || map_index < 0 || map_index >= set->map_count) return;
    free(set->maps[map_index].curve_map);
    memmove(&set->maps[map_index], &set->maps[map_index + 1],
            size_t(set->map_count - map_index - 1) * sizeof(ClipBindingMap));
    set->map_count--;
    RebuildMapSlots(set);
}

// Arrays in a packed block belong to the caller and are not freed. The root is kept, so the set
// can be bound again against the same entity.
void AnimBindingSet_Free(AnimBindingSet* set) {
    if (!set) return;
    if (!set->packed) {
        free(set->group_bindings);
        free(set->bindings);
        free(set->sums);
    }
    if (!set->maps_packed) FreeMaps(set);
    free(set->names);
    Entity root = set->root;
    *set = AnimBindingSet{};
    set->root = root;
}

// Enabled and active bindings have no record; for the rest the component record is looked up on
// every call.
void* BindingRecord(App* app, const AnimBinding* b) {
    if (!b || !b->valid || b->value_kind == ANIM_VALUE_ENABLED || b->value_kind == ANIM_VALUE_ACTIVE) return nullptr;
    return Component_Get(app, b->target, b->type);
}

// An invalid binding reads as its default, and a null binding reads as 0. Enabled and active read
// the live flag. A missing record reads the default, and a sprite binding reads 0.
float ReadBindingIn(App* app, const AnimBinding* b, const void* record) {
    if (!b || !b->valid) return b ? b->default_value : 0;
    if (b->value_kind == ANIM_VALUE_ENABLED) return Component_IsEnabled(app, b->target, b->type) ? 1.0f : 0.0f;
    if (b->value_kind == ANIM_VALUE_ACTIVE) return Entity_IsActiveSelf(app, b->target) ? 1.0f : 0.0f;
    if (!record) return b->default_value;
    switch (b->value_kind) {
        case ANIM_VALUE_FLOAT: return LoadFloat(record, b->field_offset);
        case ANIM_VALUE_INT: return float(LoadInt(record, b->field_offset));
        case ANIM_VALUE_BOOL: return static_cast<const uint8_t*>(record)[b->field_offset] ? 1.0f : 0.0f;
        default: return 0;
    }
}

float ReadBinding(App* app, const AnimBinding* b) { return ReadBindingIn(app, b, BindingRecord(app, b)); }

// Nearest integer, halves away from zero, saturated to 32 bits (NaN gives 0).
static int32_t RoundToInt(float v) {
    float r = std::round(v);
    if (std::isnan(r)) return 0;
    if (r >= 2147483648.0f) return INT32_MAX;
    if (r < -2147483648.0f) return INT32_MIN;
    return int32_t(r);
}

// Enabled and active writes are not applied here. When the wanted flag differs from the current
// one, they are queued and run by FlushPending. Values above 0.5 mean on, so 0.5 itself is off.
void WriteBindingIn(App* app, const AnimBinding* b, void* record, float v, int32_t sprite) {
    if (!b || !b->valid) return;
    if (b->value_kind == ANIM_VALUE_ACTIVE || b->value_kind == ANIM_VALUE_ENABLED) {
        int wanted = v > 0.5f;
        bool active = b->value_kind == ANIM_VALUE_ACTIVE;
        int current = active ? Entity_IsActiveSelf(app, b->target) : Component_IsEnabled(app, b->target, b->type);
        // An unchanged flag queues nothing, and a push the queue refuses is dropped.
        if (wanted == (current ? 1 : 0)) return;
        AnimPendingCall call{};
        call.entity = b->target;
        call.kind = active ? ANIM_PENDING_ENTITY_ACTIVE : ANIM_PENDING_COMPONENT_ENABLE;
        call.component_type = active ? -1 : b->type;
        call.value = wanted;
        AnimPending_Push(Animation_System(app), &call);
        return;
    }
    if (!record) return;
    char* bytes = static_cast<char*>(record);
    switch (b->value_kind) {
        // Ints are rounded by RoundToInt, bools use the 0.5 threshold, and sprites take the
        // `sprite` argument instead of v.
        case ANIM_VALUE_FLOAT: memcpy(bytes + b->field_offset, &v, sizeof v); break;
        case ANIM_VALUE_INT: StoreInt(record, b->field_offset, RoundToInt(v)); break;
        case ANIM_VALUE_BOOL: bytes[b->field_offset] = v > 0.5f ? 1 : 0; break;
        case ANIM_VALUE_SPRITE: StoreInt(record, b->field_offset, sprite); break;
        default: break;
    }
}

// Looks up the record for this one write. Callers holding group records can use WriteBindingIn
// instead.
void WriteBinding(App* app, const AnimBinding* b, float v, int32_t sprite) {
    WriteBindingIn(app, b, BindingRecord(app, b), v, sprite);
}
