// Value tweens: the fifteen value types, the constructors, capturing the
// start when the delay ends, and writing values.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "timeline/tween/tween_internal.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

// Component types searched for a colour, in order: SpriteRenderer, Image,
// UIText, TextRenderer, Tilemap, SpriteShapeRenderer, Light2D.
static const int32_t kColorTypes[] = {2, 9, 10, 6, 50, 75, 55};

struct ValueField {
    const char* type;   // component type name (null: the colour search)
    const char* field;  // field name in that type's field table
    // Floats read and written from the field's offset; Lanes overrides this to 1 for alpha.
    int lanes;
};

// Indexed by value type, so its row order must follow the value type numbering. The colour rows
// leave the type null because ChooseComponent searches kColorTypes instead, and the last row names
// no type or field.
static const ValueField kValues[TWEEN_VALUE_TYPE_COUNT] = {
    {"Transform", "position", 3},        {"Transform", "rotation", 3},   {"Transform", "scale", 3},
    {"RectTransform", "anchored_position", 2}, {"RectTransform", "size_delta", 2}, {nullptr, "color", 4},
    {nullptr, "color", 4},               {"UIText", "font_size", 1},     {"Image", "fill_amount", 1},
    {"Light2D", "intensity", 1},         {"Volume", "weight", 1},        {"AudioSource", "volume", 1},
    {"AudioSource", "pitch", 1},         {"Camera", "size", 1},          {nullptr, nullptr, 1},
};

// The byte offset of a field of a registered type, or -1.
static int32_t FieldOffset(App* app, int32_t type, const char* field) {
    // Searches the registered field table linearly by name. An unknown type or a type without
    // fields gives -1, the same as a missing name.
    const KST_TypeDesc* desc = Type_Get(app, type);
    if (!desc || !desc->fields) return -1;
    for (int32_t i = 0; i < desc->field_count; i++)
        if (!strcmp(desc->fields[i].name, field)) return int32_t(desc->fields[i].offset);
    return -1;
}

// The component type a value type drives on this target, and the value's offset.
static bool ChooseComponent(App* app, const Tween& t, int32_t* type, int32_t* offset) {
    const int vt = t.value_type;
    const char* field = kValues[vt].field;
    *type = -1;
    // Colour and alpha drive the first component in kColorTypes order that the target carries,
    // e.g. a target with both Image and UIText drives Image. These ids are used as they are, not
    // looked up by name.
    if (vt == TWEEN_COLOR || vt == TWEEN_ALPHA) {
        for (int32_t candidate : kColorTypes)
            if (Component_Get(app, t.target, candidate)) {
                *type = candidate;
                break;
            }
    } else if (vt == TWEEN_FONT_SIZE) {
        // Font size prefers UIText when the target has one and otherwise falls back to
        // TextRenderer, whose field is named size rather than font_size.
        const int32_t ui_text = Type_Find(app, "UIText");
        if (ui_text >= 0 && Component_Get(app, t.target, ui_text)) {
            *type = ui_text;
        } else {
            *type = Type_Find(app, "TextRenderer");
            field = "size";
        }
    } else {
        *type = Type_Find(app, kValues[vt].type);
    }
    // No type found (no colour component, or a type name not registered) and no such field both
    // report failure.
    if (*type < 0) return false;
    *offset = FieldOffset(app, *type, field);
    return *offset >= 0;
}

// Alpha reads one lane because Tween_FindValue already points it at the colour's fourth float.
static int Lanes(int value_type) { return value_type == TWEEN_ALPHA ? 1 : kValues[value_type].lanes; }

// Resolves the live pointer from the stored component type and field offset on every call, so a
// component removed after start yields null.
float* Tween_FindValue(App* app, const Tween& t, int* lanes) {
    if (t.component_type < 0 || t.field_offset < 0) return nullptr;
    char* record = static_cast<char*>(Component_Get(app, t.target, t.component_type));
    if (!record) return nullptr;
    *lanes = Lanes(t.value_type);
    // Alpha is the fourth lane of the colour.
    return reinterpret_cast<float*>(record + t.field_offset) + (t.value_type == TWEEN_ALPHA ? 3 : 0);
}

bool Tween_StartValue(App* app, TweenState* st, int32_t index) {
    Tween& t = st->slots[size_t(index)];
    // Setters have no component: start comes straight from the from value and only lane 0 changes,
    // e.g. from 2 to 10 gives change 8.
    if (t.value_type == TWEEN_SETTER) {
        for (int i = 0; i < 4; i++) t.start[i] = t.from[i];
        t.change[0] = t.end[0] - t.from[0];
        t.change[1] = t.change[2] = t.change[3] = 0;
        t.started = 1;
        return true;
    }
    int32_t type, offset;
    // The chosen type and offset are stored in the slot so later writes through Tween_FindValue
    // reuse them; on failure both become -1.
    const bool chosen = ChooseComponent(app, t, &type, &offset);
    t.component_type = chosen ? type : -1;
    t.field_offset = chosen ? offset : -1;
    int lanes = 0;
    const float* value = chosen ? Tween_FindValue(app, t, &lanes) : nullptr;
    if (!value) {
        // Warns once per tween, and not at all when the target entity is already dead; either way
        // the caller gets false.
        if (!t.warned && Entity_IsAlive(app, t.target)) {
            char message[128];
            snprintf(message, sizeof message, "hedef objede degerin bileseni yok (deger %d); tween silindi",
                     int(t.value_type));
            Tween_Warn(message);
            t.warned = 1;
        }
        return false;
    }
    if (t.kind != KIND_VALUE) return true;  // punches and shakes go on from here
    // Lanes beyond the value's width stay 0 here, so unused start lanes are zero unless an
    // explicit from supplies them.
    float current[4] = {0, 0, 0, 0};
    for (int i = 0; i < lanes; i++) current[i] = value[i];
    for (int i = 0; i < 4; i++) {
        t.start[i] = t.from_set ? t.from[i] : current[i];
        // Relative tweens treat end as an offset: start 2, end 3 gives change 3 (target 5), while
        // absolute gives change 1 (target 3).
        t.change[i] = (t.relative ? t.end[i] + t.start[i] : t.end[i]) - t.start[i];
    }
    // Only lane 0 carries alpha, so the other start lanes are cleared.
    if (t.value_type == TWEEN_ALPHA) t.start[1] = t.start[2] = t.start[3] = 0;
    t.started = 1;
    // An explicit from value is written at once (eased 0), so the target jumps to it before the
    // first step.
    if (t.from_set) Tween_WriteValue(app, st, index, 0);
    return true;
}

void Tween_WriteValue(App* app, TweenState* st, int32_t index, float eased) {
    const Tween& t = st->slots[size_t(index)];
    if (t.value_type == TWEEN_SETTER) {
        // Setters run from the flush, outside the lock, so they may use the pool.
        if (t.setter)
            Tween_QueueCall(st, QueuedCall{nullptr, t.setter, HandleOf(st, index), t.setter_user,
                                            t.start[0] + eased * t.change[0]});
        return;
    }
    int lanes;
    float* value = Tween_FindValue(app, t, &lanes);
    if (!value) return;
    // Only lanes whose bit is set in axes are written, e.g. start 2, change 4, eased 0.25 writes
    // 3; other lanes keep whatever else set them.
    for (int i = 0; i < lanes; i++)
        if (t.axes & (1u << i)) value[i] = t.start[i] + eased * t.change[i];
}

// --------------------------------------------------------------- constructors

static float Seconds(float d) { return d > 0 && std::isfinite(d) ? d : 0.0f; }

// Allocates and fills a slot under the state lock. Returns 0 when there is no state, the value
// type is out of range or no slot is free. Seconds turns negative, NaN or infinite durations into
// 0.
static TweenHandle NewValue(App* app, Entity target, int value_type, const float end[4], float duration) {
    TweenState* st = Tween_State(app);
    if (!st || value_type < 0 || value_type >= TWEEN_VALUE_TYPE_COUNT) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t index = Tween_Allocate(st);
    if (index < 0) return 0;
    Tween& t = st->slots[size_t(index)];
    t.kind = KIND_VALUE;
    t.value_type = uint8_t(value_type);
    t.target = target;
    for (int i = 0; i < 4; i++) t.end[i] = end[i];
    t.duration = Seconds(duration);
    return HandleOf(st, index);
}

TweenHandle Tween_To(App* app, Entity target, int value_type, const float end[4], float duration) {
    // Setter types are refused here because they need Tween_Float's callback; for alpha only
    // end[0] is kept.
    if (!end || value_type >= TWEEN_SETTER) return 0;
    const float e[4] = {end[0], value_type == TWEEN_ALPHA ? 0 : end[1], value_type == TWEEN_ALPHA ? 0 : end[2],
                        value_type == TWEEN_ALPHA ? 0 : end[3]};
    return NewValue(app, target, value_type, e, duration);
}

TweenHandle Tween_Move(App* app, Entity target, float x, float y, float z, float duration) {
    const float e[4] = {x, y, z, 0};
    return NewValue(app, target, TWEEN_POSITION, e, duration);
}

TweenHandle Tween_Rotate(App* app, Entity target, float x, float y, float z, float duration) {
    const float e[4] = {x, y, z, 0};
    return NewValue(app, target, TWEEN_ROTATION, e, duration);
}

TweenHandle Tween_Scale(App* app, Entity target, float x, float y, float z, float duration) {
    const float e[4] = {x, y, z, 0};
    return NewValue(app, target, TWEEN_SCALE, e, duration);
}

TweenHandle Tween_AnchorPos(App* app, Entity target, float x, float y, float duration) {
    const float e[4] = {x, y, 0, 0};
    return NewValue(app, target, TWEEN_ANCHORED_POSITION, e, duration);
}

TweenHandle Tween_Color(App* app, Entity target, float r, float g, float b, float a, float duration) {
    const float e[4] = {r, g, b, a};
    return NewValue(app, target, TWEEN_COLOR, e, duration);
}

TweenHandle Tween_Fade(App* app, Entity target, float alpha, float duration) {
    const float e[4] = {alpha, 0, 0, 0};
    return NewValue(app, target, TWEEN_ALPHA, e, duration);
}

TweenHandle Tween_Float(App* app, float from, float to, float duration, TweenSetter setter, uint64_t user) {
    const float e[4] = {to, 0, 0, 0};
    // Target 0 because a setter drives no entity. NewValue has already released the lock, so it is
    // taken again below to fill the setter fields.
    const TweenHandle handle = NewValue(app, 0, TWEEN_SETTER, e, duration);
    TweenState* st = Tween_State(app);
    if (!handle) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t index = Tween_SlotOf(st, handle);  // another thread may have killed it since
    // A slot killed in between still returns its handle, just without the setter fields.
    if (index < 0) return handle;
    Tween& t = st->slots[size_t(index)];
    t.from[0] = from;
    t.setter = setter;
    t.setter_user = user;
    return handle;
}
