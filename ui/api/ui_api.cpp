// The functions through which game code reads and drives widgets.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "ui/dropdown/dropdown.h"
#include "ui/input/ui_input.h"
#include "ui/input/ui_text_entry_hooks.h"
#include "ui/input_field/input_field.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/scroll/ui_scroll.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/components/component.h"

// The UI state when the entity is live, else null.
static UIState* LiveUI(App* app, Entity entity) {
    // Every widget accessor below goes through this check. A zero or dead entity, or an app
    // without UI, makes getters return their default and setters do nothing.
    if (!app || !app->ui || !entity || !Entity_IsAlive(app, entity)) return nullptr;
    return app->ui;
}

template <class T>
static T* Widget(App* app, Entity entity, int32_t type) {
    // Fetches the component by type id and casts it to T, so each caller must pair T with the
    // matching type id.
    return LiveUI(app, entity) ? static_cast<T*>(Component_Get(app, entity, type)) : nullptr;
}

enum Flag { FLAG_CLICKED, FLAG_CHANGED, FLAG_SUBMITTED, FLAG_END_EDIT };

static int ReadFlag(App* app, Entity entity, int32_t type, Flag flag) {
    // With void, this only checks that the entity is live and has a component of this type. A
    // button query on a toggle entity therefore gives 0, whatever its record holds.
    if (!Widget<void>(app, entity, type)) return 0;
    const UIInteraction* record = UI_FindInteraction(app->ui, entity);
    // An entity with no interaction record reads as 0 for every flag.
    if (!record) return 0;
    switch (flag) {
    case FLAG_CLICKED: return record->clicked;
    case FLAG_CHANGED: return record->value_changed;
    case FLAG_SUBMITTED: return record->submitted;
    case FLAG_END_EDIT: return record->end_edit;
    }
    return 0;
}

int UI_ButtonClicked(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_BUTTON, FLAG_CLICKED); }
int UI_ToggleChanged(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_TOGGLE, FLAG_CHANGED); }
int UI_SliderChanged(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_SLIDER, FLAG_CHANGED); }
int UI_ScrollbarChanged(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_SCROLLBAR, FLAG_CHANGED); }
int UI_ScrollChanged(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_SCROLL_RECT, FLAG_CHANGED); }
int UI_InputFieldChanged(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_INPUT_FIELD, FLAG_CHANGED); }
int UI_InputFieldSubmitted(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_INPUT_FIELD, FLAG_SUBMITTED); }
int UI_InputFieldEndEdit(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_INPUT_FIELD, FLAG_END_EDIT); }
int UI_DropdownChanged(App* app, Entity e) { return ReadFlag(app, e, KST_TYPE_DROPDOWN, FLAG_CHANGED); }

// Because liveness is checked first, a dead entity reports 0 even if the state still holds its
// handle.
int UI_DraggableIsDragging(App* app, Entity e) { return LiveUI(app, e) && app->ui->draggable_active == e; }
int UI_IsHovered(App* app, Entity e) { return LiveUI(app, e) && app->ui->hovered == e; }
// These getters need no live entity. They return the stored handle as it is, or 0 when there is no
// UI.
Entity UI_GetHovered(App* app) { return app && app->ui ? app->ui->hovered : 0; }
Entity UI_GetPointerTarget(App* app) { return app && app->ui ? app->ui->pointer_target : 0; }
Entity UI_GetPressTarget(App* app) { return app && app->ui ? app->ui->press_target : 0; }
int UI_IsPointerOverUI(App* app) { return app && app->ui ? app->ui->pointer_over_ui : 0; }
Entity UI_GetSelected(App* app) { return app && app->ui ? app->ui->selected : 0; }

void UI_SetSelected(App* app, Entity entity) {
    // Nothing is checked here, so any handle, including 0, is stored.
    if (app && app->ui) app->ui->selected = entity;
}

// Returns 1 only when the pointer lies inside the entity's hit rectangle, with its position there
// scaled to 0..1 on each axis. If the point is computed but falls outside, `out` is still written,
// with values outside 0..1.
int UI_PointerInRect(App* app, Entity entity, float out[2]) {
    UIState* ui = LiveUI(app, entity);
    int32_t hit = ui ? UI_HitRectOf(ui, entity) : -1;
    if (hit < 0) return 0;
    const UIHitRect* r = &ui->hit_rects[hit];
    // The negated comparisons also reject NaN sizes, and they keep the divisions below off zero.
    if (!(r->width > 0) || !(r->height > 0)) return 0;
    InputVec2 mouse = Input_MousePosition(app);
    const float position[2] = {mouse.x, mouse.y};
    // The mouse position goes to PointerToRoots first. UI_NodeLocalPoint takes no position
    // argument of its own.
    PointerToRoots(ui, position);
    float uv[2];
    if (!UI_NodeLocalPoint(ui, hit, uv)) return 0;
    // A local point (50, 10) in a 200x40 rectangle gives (0.25, 0.25).
    out[0] = uv[0] / r->width;
    out[1] = uv[1] / r->height;
    return out[0] >= 0 && out[0] <= 1 && out[1] >= 0 && out[1] <= 1;
}

// Linear search by root node. Returns null when the node is not one of the canvas roots.
static const UICanvasRoot* RootOf(const UIState* ui, int32_t root_node) {
    for (int32_t i = 0; i < ui->canvas_root_count; i++)
        if (ui->canvas_roots[i].node == root_node) return &ui->canvas_roots[i];
    return nullptr;
}

// A point of a world-space canvas plane in window pixels through its camera.
static int PlaneToScreen(const UICanvasRoot* root, float cx, float cy, float out[2]) {
    const float* vp = root->camera_viewport;
    // Rejects viewports under one pixel wide or high. The negated form also rejects NaN.
    if (!root->has_camera || !(vp[2] >= 1) || !(vp[3] >= 1)) return 0;
    float r[3];
    for (int k = 0; k < 3; k++)
        r[k] = root->plane_origin[k] + root->plane_x_axis[k] * cx + root->plane_y_axis[k] * cy - root->camera_position[k];
    auto dot = [&](const float v[3]) { return r[0] * v[0] + r[1] * v[1] + r[2] * v[2]; };
    float a = dot(root->camera_right), b = dot(root->camera_up), depth;
    if (root->orthographic) {
        depth = root->ortho_size;
        if (!(depth > 0)) return 0;
    } else {
        float along = dot(root->camera_forward);
        // A point at or behind the camera (forward distance not above 1e-6) cannot be projected,
        // and the caller then fails.
        if (!(along > 0.000001f) || !(root->tan_half_fov > 0)) return 0;
        depth = along * root->tan_half_fov;
    }
    float aspect = vp[2] / vp[3];
    // For a viewport (0, 0, 800, 600), a = 0 gives x = 400, and b = depth gives y = 0, the top
    // edge.
    out[0] = (a / (aspect * depth) + 1) * 0.5f * vp[2] + vp[0];
    out[1] = vp[1] + (1 - b / depth) * 0.5f * vp[3];
    return 1;
}

// Writes min x, min y, max x, max y of the four projected corners, so a rotated rectangle gets its
// axis-aligned bounds. Only screen and plane roots are handled.
int UI_GetScreenRect(App* app, Entity entity, float out[4]) {
    UIState* ui = LiveUI(app, entity);
    int32_t hit = ui ? UI_HitRectOf(ui, entity) : -1;
    if (hit < 0) return 0;
    const UIHitRect* h = &ui->hit_rects[hit];
    const UICanvasRoot* root = RootOf(ui, h->root);
    if (!root || (root->root_space != UI_SPACE_SCREEN && root->root_space != UI_SPACE_PLANE)) return 0;
    // The corners (0,0), (w,0), (w,h) and (0,h) in the rectangle's own frame, each mapped through
    // its origin and axes.
    const float u[4] = {0, h->width, h->width, 0}, v[4] = {0, 0, h->height, h->height};
    float box[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; c++) {
        float p[2] = {h->origin[0] + h->x_axis[0] * u[c] + h->y_axis[0] * v[c],
                      h->origin[1] + h->x_axis[1] * u[c] + h->y_axis[1] * v[c]};
        // On a plane root, each corner is projected to window pixels. If any one corner cannot be
        // projected, the whole call fails.
        if (root->root_space == UI_SPACE_PLANE && !PlaneToScreen(root, p[0], p[1], p)) return 0;
        // The first corner seeds the box, and each later corner widens it.
        if (c == 0 || p[0] < box[0]) box[0] = p[0];
        if (c == 0 || p[1] < box[1]) box[1] = p[1];
        if (c == 0 || p[0] > box[2]) box[2] = p[0];
        if (c == 0 || p[1] > box[3]) box[3] = p[1];
    }
    // `out` is written only on success.
    std::memcpy(out, box, sizeof box);
    return 1;
}

int UI_ToggleIsOn(App* app, Entity e) {
    const Toggle* t = Widget<Toggle>(app, e, KST_TYPE_TOGGLE);
    return t ? t->is_on : 0;
}

void UI_SetToggle(App* app, Entity e, int on) {
    // Stores the state directly; this setter raises no change flag.
    if (Toggle* t = Widget<Toggle>(app, e, KST_TYPE_TOGGLE)) t->is_on = on != 0;
}

float UI_SliderValue(App* app, Entity e) {
    const Slider* s = Widget<Slider>(app, e, KST_TYPE_SLIDER);
    return s ? s->value : 0.0f;
}

void UI_SetSliderValue(App* app, Entity e, float value) {
    Slider* s = Widget<Slider>(app, e, KST_TYPE_SLIDER);
    if (!s || std::isnan(value)) return;  // clamping would pass a NaN through
    // Taking min and max handles reversed bounds: min 10 and max 0 still clamp into 0..10, as
    // std::clamp needs low <= high.
    float low = std::min(s->min_value, s->max_value), high = std::max(s->min_value, s->max_value);
    value = std::clamp(value, low, high);
    if (s->whole_numbers) value = std::round(value);  // half away from zero
    s->value = value;
}

float UI_ScrollbarValue(App* app, Entity e) {
    const Scrollbar* s = Widget<Scrollbar>(app, e, KST_TYPE_SCROLLBAR);
    return s ? s->value : 0.0f;
}

void UI_SetScrollbarValue(App* app, Entity e, float value) {
    Scrollbar* s = Widget<Scrollbar>(app, e, KST_TYPE_SCROLLBAR);
    if (!s || std::isnan(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    // Snaps to evenly spaced steps. With 5 steps the allowed values are 0, 0.25, 0.5, 0.75 and 1,
    // and 0.3 becomes round(1.2)/4 = 0.25. One step or fewer leaves the value continuous.
    if (s->number_of_steps > 1) {
        float steps = float(s->number_of_steps - 1);
        value = std::round(value * steps) / steps;
    }
    s->value = value;
    // Called after the new value is stored.
    ScrollbarSync(app, app->ui, e);
}

// Per axis, how far the view has travelled through the scrollable range: (view_min - content_min)
// / (content size - view size). Content 0..1000 with view 250..750 gives 250/500 = 0.5. If the
// content is no larger than the view, the result is 1 when the content starts before the view and
// 0 otherwise.
UIVec2 UI_ScrollNormalized(App* app, Entity e) {
    UIVec2 result = {0, 0};
    const ScrollRect* scroll = Widget<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT);
    ScrollBounds b;
    // With no scroll rect or no bounds, the result is (0, 0).
    if (!scroll || !ScrollBoundsOf(app, app->ui, e, scroll, &b)) return result;
    float axis[2];
    for (int k = 0; k < 2; k++) {
        float s = (b.content_max[k] - b.content_min[k]) - (b.view_max[k] - b.view_min[k]);
        if (s > 0.0001f)
            axis[k] = (b.view_min[k] - b.content_min[k]) / s;
        else
            axis[k] = b.content_min[k] < b.view_min[k] ? 1.0f : 0.0f;
    }
    result.x = axis[0];
    result.y = axis[1];
    return result;
}

void UI_SetScrollNormalized(App* app, Entity e, UIVec2 position) {
    if (!Widget<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT)) return;
    // Moving the content reports a change; a setter must not.
    const UIInteraction* record = UI_FindInteraction(app->ui, e);
    // Both change flags are saved before the move and put back afterwards.
    uint8_t changed = record ? record->value_changed : 0, changed_next = record ? record->changed_next_frame : 0;
    const float values[2] = {position.x, position.y};
    for (int axis = 0; axis < 2; axis++) {
        // Setting one axis may move the pool, so the record is looked up each time.
        ScrollRect* scroll = Widget<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT);
        if (scroll && (axis == 0 ? scroll->horizontal : scroll->vertical))
            SetScrollNormalized(app, app->ui, e, scroll, axis, std::clamp(values[axis], 0.0f, 1.0f));
    }
    // Both velocity components are zeroed after the set.
    if (ScrollRect* scroll = Widget<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT)) scroll->velocity[0] = scroll->velocity[1] = 0;
    // Flags are put back only if a record exists after the move. If there was none before, the
    // saved flags are 0, so a record created by the move ends with cleared flags.
    if (UI_FindInteraction(app->ui, e)) {
        UIInteraction* after = UI_InteractionOf(app->ui, e);
        after->value_changed = changed;
        after->changed_next_frame = changed_next;
    }
}

const char* UI_InputFieldText(App* app, Entity e) {
    const InputField* f = Widget<InputField>(app, e, KST_TYPE_INPUT_FIELD);
    // Never returns null; a missing field gives a static empty string.
    return f ? f->text : "";
}

// Length of the well-formed UTF-8 sequence at p (at most `left` bytes), 0 when malformed.
static int Utf8Length(const unsigned char* p, size_t left) {
    unsigned c = p[0];
    int n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || size_t(n) > left) return 0;
    for (int i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F))) return 0;  // overlong, surrogate
    if (n == 4 && ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))) return 0;  // overlong, past U+10FFFF
    return n;
}

// Copies sequence by sequence into a stack buffer. It stops at character_limit code points (a
// limit of 0 or less means no limit), or when the next sequence would not fit before the
// terminating zero.
void UI_SetInputFieldText(App* app, Entity e, const char* text) {
    InputField* f = Widget<InputField>(app, e, KST_TYPE_INPUT_FIELD);
    if (!f) return;
    if (!text) text = "";
    char copy[UI_TEXT_BYTES];
    size_t length = 0, left = std::strlen(text);
    int32_t points = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (left > 0 && (f->character_limit <= 0 || points < f->character_limit)) {
        int n = Utf8Length(p, left);
        if (n == 0) {  // a malformed byte is dropped: the field's text stays valid UTF-8
            p++, left--;
            continue;
        }
        // The whole sequence is left out rather than cut, so the stored text never ends inside a
        // sequence.
        if (length + size_t(n) > UI_TEXT_BYTES - 1) break;
        std::memcpy(copy + length, p, size_t(n));
        length += size_t(n), p += n, left -= size_t(n), points++;
    }
    copy[length] = 0;
    // Because the text is built in a local buffer first, a `text` that points into f->text has
    // been fully read before the field is overwritten.
    std::memcpy(f->text, copy, length + 1);
    UIState* ui = app->ui;
    // Only while this field is being edited: caret and anchor move to character boundaries of the
    // new text.
    if (ui->editing == e) {
        ui->caret = CharacterBoundaryAtOrAfter(f->text, ui->caret);
        ui->anchor = CharacterBoundaryAtOrAfter(f->text, ui->anchor);
    }
}

int UI_InputFieldIsFocused(App* app, Entity e) {
    return Widget<InputField>(app, e, KST_TYPE_INPUT_FIELD) && app->ui->editing == e;
}

int32_t UI_DropdownValue(App* app, Entity e) {
    const Dropdown* d = Widget<Dropdown>(app, e, KST_TYPE_DROPDOWN);
    return d ? d->value : 0;
}

void UI_SetDropdownValue(App* app, Entity e, int32_t value) {
    Dropdown* d = Widget<Dropdown>(app, e, KST_TYPE_DROPDOWN);
    if (!d) return;
    int32_t n = Dropdown_OptionCount(d->options);
    // Out-of-range values are clamped. A negative value, or no options, gives 0; a value past the
    // end gives the last index. With 3 options, 7 becomes 2.
    d->value = n == 0 || value < 0 ? 0 : std::min(value, n - 1);
}

int UI_DropdownIsOpen(App* app, Entity e) {
    return Widget<Dropdown>(app, e, KST_TYPE_DROPDOWN) && app->ui->dropdown_open == e;
}

void UI_DropdownShow(App* app, Entity e) {
    if (Widget<Dropdown>(app, e, KST_TYPE_DROPDOWN)) ShowDropdown(app, app->ui, e);
}

void UI_DropdownHide(App* app) {
    // Closes when any of the three dropdown handles is set, so a state with only some of them set
    // is also closed.
    if (app && app->ui && (app->ui->dropdown_open || app->ui->dropdown_list || app->ui->dropdown_blocker))
        CloseDropdown(app, app->ui);
}

int32_t UI_DropdownOptionCount(App* app, Entity e) {
    const Dropdown* d = Widget<Dropdown>(app, e, KST_TYPE_DROPDOWN);
    return d ? Dropdown_OptionCount(d->options) : 0;
}

void UI_DropdownOptionText(App* app, Entity e, int32_t index, char* buffer, int32_t size) {
    const Dropdown* d = Widget<Dropdown>(app, e, KST_TYPE_DROPDOWN);
    if (!d || !buffer || size <= 0) return;
    // A negative index is read as 0. An index past the option count leaves the buffer untouched.
    index = std::max(index, 0);
    if (index >= Dropdown_OptionCount(d->options)) return;
    Dropdown_OptionLabel(d->options, index, buffer, size_t(size));
}

void UI_ActivateInputField(App* app, Entity e) {
    // Does nothing unless `e` is a live entity with an input field.
    if (Widget<InputField>(app, e, KST_TYPE_INPUT_FIELD)) BeginEdit(app, app->ui, e, 1);
}

void UI_DeactivateInputField(App* app) {
    // Ends whichever field is being edited, so it takes no entity.
    if (app && app->ui && app->ui->editing) EndEdit(app, app->ui, 0);
}
