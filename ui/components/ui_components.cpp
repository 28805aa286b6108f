// Field tables, add hooks and type descriptors of the UI components.

#include "ui/components/ui_components.h"

#include <cstddef>
#include <cstring>

// Holds the type ids of the six widgets whose records begin with a Selectable header; the size 6
// is written in both the declaration and this definition, so adding a widget type means changing
// both.
const int32_t SELECTABLE_TYPES[6] = {KST_TYPE_BUTTON, KST_TYPE_TOGGLE, KST_TYPE_SLIDER,
                                     KST_TYPE_SCROLLBAR, KST_TYPE_INPUT_FIELD, KST_TYPE_DROPDOWN};

// Writes an RGBA color into a four-float field; the OnAdd hooks below set every default color
// through it.
static void SetColor(float out[4], float r, float g, float b, float a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// Writes a two-float vector, such as a size, pivot or anchor pair.
static void SetFloat2(float out[2], float x, float y) {
    out[0] = x;
    out[1] = y;
}

// scale_mode 1 scales with screen size against a 1920 by 1080 reference, and match 0.5 sits
// halfway between the width end (0) and the height end (1); render_mode, sort_order and the entity
// fields are not touched here.
void Canvas_OnAdd(App*, void* record, Entity) {
    Canvas* c = static_cast<Canvas*>(record);
    c->plane_distance = 100.0f;
    c->scale_mode = 1;
    c->scale_factor = 1.0f;
    SetFloat2(c->reference_resolution, 1920.0f, 1080.0f);
    c->match = 0.5f;
}

// Anchors and pivot at (0.5, 0.5) with a 100 by 100 size place a new rect at its parent's center;
// anchored_position is left as the record already holds it.
void RectTransform_OnAdd(App*, void* record, Entity) {
    RectTransform* r = static_cast<RectTransform*>(record);
    SetFloat2(r->anchor_min, 0.5f, 0.5f);
    SetFloat2(r->anchor_max, 0.5f, 0.5f);
    SetFloat2(r->pivot, 0.5f, 0.5f);
    SetFloat2(r->size_delta, 100.0f, 100.0f);
}

// Opaque white with fill_amount 1 draws the sprite untinted and fully filled, and raycast_target 1
// makes a new image take pointer hits.
void Image_OnAdd(App*, void* record, Entity) {
    Image* image = static_cast<Image*>(record);
    SetColor(image->color, 1, 1, 1, 1);
    image->fill_amount = 1.0f;
    image->fill_clockwise = 1;
    image->raycast_target = 1;
}

// strcpy copies a short fixed default that fits well inside the 4096-byte buffer; alignment 4 is
// the middle cell of the row-major 3 by 3 grid (row 4 / 3 = 1, column 4 % 3 = 1); wrap and rich
// text are on, and the outline is opaque black with outline_width left unset.
void UIText_OnAdd(App*, void* record, Entity) {
    UIText* t = static_cast<UIText*>(record);
    std::strcpy(t->text, "Yeni Metin");
    t->font_size = 24.0f;
    SetColor(t->color, 0.196f, 0.196f, 0.196f, 1.0f);
    t->alignment = 4;
    t->wrap = 1;
    t->line_spacing = 1.0f;
    SetColor(t->outline_color, 0, 0, 0, 1);
    t->raycast_target = 1;
    t->rich_text = 1;
}

void Mask_OnAdd(App*, void* record, Entity) { static_cast<Mask*>(record)->show_mask_graphic = 1; }

void LayoutElement_OnAdd(App*, void* record, Entity) {
    LayoutElement* e = static_cast<LayoutElement*>(record);
    // Setting all six sizes to -1 marks each as not set, so a fresh element states no min,
    // preferred or flexible size until one is given.
    e->min_width = e->min_height = -1.0f;
    e->preferred_width = e->preferred_height = -1.0f;
    e->flexible_width = e->flexible_height = -1.0f;
}

// Turns on control and force-expand for both axes; padding, spacing and reverse_arrangement keep
// whatever the record holds.
void LayoutGroup_OnAdd(App*, void* record, Entity) {
    LayoutGroup* g = static_cast<LayoutGroup*>(record);
    g->child_alignment = 0;
    g->control_child_width = g->control_child_height = 1;
    g->child_force_expand_width = g->child_force_expand_height = 1;
}

// constraint_count 2 only matters once constraint is 1 (fixed columns) or 2 (fixed rows); this
// hook leaves constraint, padding and spacing as the record holds them.
void GridLayout_OnAdd(App*, void* record, Entity) {
    GridLayoutGroup* g = static_cast<GridLayoutGroup*>(record);
    SetFloat2(g->cell_size, 100.0f, 100.0f);
    g->child_alignment = 0;
    g->constraint_count = 2;
}

// Shared by all six widget hooks: interactable on, white normal tint, 0.961 near-white for
// highlighted and selected, 0.784 gray for pressed and disabled (disabled at 0.502 alpha) and a
// 0.1 fade; target_graphic is not set.
static void Selectable_Defaults(Selectable* s) {
    s->interactable = 1;
    SetColor(s->normal_color, 1, 1, 1, 1);
    SetColor(s->highlighted_color, 0.961f, 0.961f, 0.961f, 1.0f);
    SetColor(s->pressed_color, 0.784f, 0.784f, 0.784f, 1.0f);
    SetColor(s->selected_color, 0.961f, 0.961f, 0.961f, 1.0f);
    SetColor(s->disabled_color, 0.784f, 0.784f, 0.784f, 0.502f);
    s->fade_duration = 0.1f;
}

// Button and Dropdown get only the Selectable defaults; their other fields stay as the record
// holds them.
void Button_OnAdd(App*, void* record, Entity) { Selectable_Defaults(&static_cast<Button*>(record)->selectable); }

void Toggle_OnAdd(App*, void* record, Entity) {
    Toggle* t = static_cast<Toggle*>(record);
    Selectable_Defaults(&t->selectable);
    // New toggles start switched on.
    t->is_on = 1;
}

void Slider_OnAdd(App*, void* record, Entity) {
    Slider* s = static_cast<Slider*>(record);
    Selectable_Defaults(&s->selectable);
    // Only max_value gets a default, so min_value and value stay as the record holds them.
    s->max_value = 1.0f;
}

void Scrollbar_OnAdd(App*, void* record, Entity) {
    Scrollbar* s = static_cast<Scrollbar*>(record);
    Selectable_Defaults(&s->selectable);
    // Beyond the Selectable header, only size gets a default; value, direction and number_of_steps
    // are not set here.
    s->size = 0.2f;
}

void InputField_OnAdd(App*, void* record, Entity) {
    InputField* f = static_cast<InputField*>(record);
    Selectable_Defaults(&f->selectable);
    // character_limit, content_type, line_type and the text buffer are not set here; only caret
    // and selection settings get defaults.
    f->caret_blink_rate = 0.85f;
    f->caret_width = 1.0f;
    SetColor(f->caret_color, 0.196f, 0.196f, 0.196f, 1.0f);
    SetColor(f->selection_color, 0.659f, 0.808f, 1.0f, 0.753f);
}

void Dropdown_OnAdd(App*, void* record, Entity) { Selectable_Defaults(&static_cast<Dropdown*>(record)->selectable); }

void ScrollRect_OnAdd(App*, void* record, Entity) {
    ScrollRect* s = static_cast<ScrollRect*>(record);
    // Both axes scroll; movement_type 1 is elastic with elasticity 0.1, and inertia is on with
    // deceleration_rate 0.135; velocity and drag_button are not touched.
    s->horizontal = s->vertical = 1;
    s->movement_type = 1;
    s->elasticity = 0.1f;
    s->inertia = 1;
    s->deceleration_rate = 0.135f;
    s->scroll_sensitivity = 1.0f;
}

void Draggable_OnAdd(App*, void* record, Entity) {
    Draggable* d = static_cast<Draggable*>(record);
    // Sets target to the Entity value 0 and turns clamp_to_parent on.
    d->target = 0;
    d->clamp_to_parent = 1;
}

// Builds one field entry from the stringized member name, its kind and its byte offset in T, e.g.
// FIELD(Canvas, match, FIELD_FLOAT) gives {"match", FIELD_FLOAT, offsetof(Canvas, match)}.
#define FIELD(T, name, kind) {#name, kind, offsetof(T, name)}
// Counts entries with sizeof, so it only works on a real array such as the tables below, never on
// a pointer to one.
#define COUNT(table) int32_t(sizeof table / sizeof table[0])
// Defines a KST_TypeDesc holding the name, sizeof and alignof T, the field table with its COUNT,
// and the add hook as the last member; every other slot is written as 0 or nullptr.
#define DESC(var, name, T, fields, hook)                                                                  \
    const KST_TypeDesc var = {name,    sizeof(T), alignof(T), 0, 0, 0, 0, fields, COUNT(fields), nullptr, \
                              nullptr, nullptr,   hook}
// The selectable header, the same in all six widget tables.
#define SELECTABLE_FIELDS(T)                                                          \
    {"interactable", FIELD_BOOL, offsetof(T, selectable.interactable)},               \
    {"target_graphic", FIELD_ENTITY, offsetof(T, selectable.target_graphic)},         \
    {"normal_color", FIELD_COLOR, offsetof(T, selectable.normal_color)},              \
    {"highlighted_color", FIELD_COLOR, offsetof(T, selectable.highlighted_color)},    \
    {"pressed_color", FIELD_COLOR, offsetof(T, selectable.pressed_color)},            \
    {"selected_color", FIELD_COLOR, offsetof(T, selectable.selected_color)},          \
    {"disabled_color", FIELD_COLOR, offsetof(T, selectable.disabled_color)},          \
    {"fade_duration", FIELD_FLOAT, offsetof(T, selectable.fade_duration)}

// Each table lists fields in the order the struct declares them, which is the order they are
// serialized in; keep that order when adding a member.
const KST_FieldDesc canvas_fields[] = {
    FIELD(Canvas, render_mode, FIELD_INT),
    FIELD(Canvas, world_camera, FIELD_ENTITY),
    FIELD(Canvas, plane_distance, FIELD_FLOAT),
    FIELD(Canvas, sort_order, FIELD_INT),
    FIELD(Canvas, scale_mode, FIELD_INT),
    FIELD(Canvas, scale_factor, FIELD_FLOAT),
    FIELD(Canvas, reference_resolution, FIELD_FLOAT2),
    FIELD(Canvas, match, FIELD_FLOAT),
    FIELD(Canvas, pixel_perfect, FIELD_BOOL),
    FIELD(Canvas, first_selected, FIELD_ENTITY),
};
const KST_FieldDesc rect_transform_fields[] = {
    FIELD(RectTransform, anchor_min, FIELD_FLOAT2),
    FIELD(RectTransform, anchor_max, FIELD_FLOAT2),
    FIELD(RectTransform, pivot, FIELD_FLOAT2),
    FIELD(RectTransform, anchored_position, FIELD_FLOAT2),
    FIELD(RectTransform, size_delta, FIELD_FLOAT2),
};
// sprite and material are int32_t in the record but carry their own kinds, FIELD_SPRITE and
// FIELD_MATERIAL, rather than FIELD_INT.
const KST_FieldDesc image_fields[] = {
    FIELD(Image, sprite, FIELD_SPRITE),
    FIELD(Image, color, FIELD_COLOR),
    FIELD(Image, type, FIELD_INT),
    FIELD(Image, fill_method, FIELD_INT),
    FIELD(Image, fill_amount, FIELD_FLOAT),
    FIELD(Image, fill_origin, FIELD_INT),
    FIELD(Image, fill_clockwise, FIELD_BOOL),
    FIELD(Image, preserve_aspect, FIELD_BOOL),
    FIELD(Image, raycast_target, FIELD_BOOL),
    FIELD(Image, material, FIELD_MATERIAL),
};
// text is one FIELD_TEXT entry over the whole 4096-byte char array, and font has its own kind
// FIELD_FONT although it is an int32_t.
const KST_FieldDesc ui_text_fields[] = {
    FIELD(UIText, text, FIELD_TEXT),
    FIELD(UIText, font, FIELD_FONT),
    FIELD(UIText, font_size, FIELD_FLOAT),
    FIELD(UIText, color, FIELD_COLOR),
    FIELD(UIText, alignment, FIELD_INT),
    FIELD(UIText, wrap, FIELD_BOOL),
    FIELD(UIText, line_spacing, FIELD_FLOAT),
    FIELD(UIText, outline_color, FIELD_COLOR),
    FIELD(UIText, outline_width, FIELD_FLOAT),
    FIELD(UIText, raycast_target, FIELD_BOOL),
    FIELD(UIText, rich_text, FIELD_BOOL),
};
const KST_FieldDesc mask_fields[] = {
    FIELD(Mask, show_mask_graphic, FIELD_BOOL),
};
// padding is one FIELD_FLOAT4 entry covering all four floats rather than four separate fields.
const KST_FieldDesc rect_mask2d_fields[] = {
    FIELD(RectMask2D, padding, FIELD_FLOAT4),
    FIELD(RectMask2D, softness, FIELD_FLOAT2),
};
const KST_FieldDesc layout_element_fields[] = {
    FIELD(LayoutElement, ignore_layout, FIELD_BOOL),
    FIELD(LayoutElement, min_width, FIELD_FLOAT),
    FIELD(LayoutElement, min_height, FIELD_FLOAT),
    FIELD(LayoutElement, preferred_width, FIELD_FLOAT),
    FIELD(LayoutElement, preferred_height, FIELD_FLOAT),
    FIELD(LayoutElement, flexible_width, FIELD_FLOAT),
    FIELD(LayoutElement, flexible_height, FIELD_FLOAT),
};
// Uses LayoutGroup offsets, which hold for both linear group kinds because HorizontalLayoutGroup
// and VerticalLayoutGroup are aliases of LayoutGroup.
#define LAYOUT_GROUP_FIELDS                                       \
    FIELD(LayoutGroup, padding, FIELD_FLOAT4),                    \
    FIELD(LayoutGroup, spacing, FIELD_FLOAT),                     \
    FIELD(LayoutGroup, child_alignment, FIELD_INT),               \
    FIELD(LayoutGroup, reverse_arrangement, FIELD_BOOL),          \
    FIELD(LayoutGroup, control_child_width, FIELD_BOOL),          \
    FIELD(LayoutGroup, control_child_height, FIELD_BOOL),         \
    FIELD(LayoutGroup, use_child_scale_width, FIELD_BOOL),        \
    FIELD(LayoutGroup, use_child_scale_height, FIELD_BOOL),       \
    FIELD(LayoutGroup, child_force_expand_width, FIELD_BOOL),     \
    FIELD(LayoutGroup, child_force_expand_height, FIELD_BOOL)
// The horizontal and vertical tables are separate arrays with identical entries; a field added to
// the macro appears in both.
const KST_FieldDesc horizontal_layout_fields[] = {LAYOUT_GROUP_FIELDS};
const KST_FieldDesc vertical_layout_fields[] = {LAYOUT_GROUP_FIELDS};
// spacing here is FIELD_FLOAT2, unlike the single FIELD_FLOAT spacing of the linear groups.
const KST_FieldDesc grid_layout_fields[] = {
    FIELD(GridLayoutGroup, padding, FIELD_FLOAT4),
    FIELD(GridLayoutGroup, cell_size, FIELD_FLOAT2),
    FIELD(GridLayoutGroup, spacing, FIELD_FLOAT2),
    FIELD(GridLayoutGroup, start_corner, FIELD_INT),
    FIELD(GridLayoutGroup, start_axis, FIELD_INT),
    FIELD(GridLayoutGroup, child_alignment, FIELD_INT),
    FIELD(GridLayoutGroup, constraint, FIELD_INT),
    FIELD(GridLayoutGroup, constraint_count, FIELD_INT),
};
const KST_FieldDesc content_size_fitter_fields[] = {
    FIELD(ContentSizeFitter, horizontal_fit, FIELD_INT),
    FIELD(ContentSizeFitter, vertical_fit, FIELD_INT),
};
// SELECTABLE_FIELDS comes first, matching the Selectable member that opens every widget record, so
// the table still follows storage order.
const KST_FieldDesc button_fields[] = {
    SELECTABLE_FIELDS(Button),
    FIELD(Button, on_click, FIELD_EVENT),
};
const KST_FieldDesc toggle_fields[] = {
    SELECTABLE_FIELDS(Toggle),
    FIELD(Toggle, is_on, FIELD_BOOL),
    FIELD(Toggle, graphic, FIELD_ENTITY),
    FIELD(Toggle, on_value_changed, FIELD_EVENT),
};
const KST_FieldDesc slider_fields[] = {
    SELECTABLE_FIELDS(Slider),
    FIELD(Slider, fill_rect, FIELD_ENTITY),
    FIELD(Slider, handle_rect, FIELD_ENTITY),
    FIELD(Slider, direction, FIELD_INT),
    FIELD(Slider, min_value, FIELD_FLOAT),
    FIELD(Slider, max_value, FIELD_FLOAT),
    FIELD(Slider, value, FIELD_FLOAT),
    FIELD(Slider, whole_numbers, FIELD_BOOL),
    FIELD(Slider, on_value_changed, FIELD_EVENT),
};
const KST_FieldDesc scrollbar_fields[] = {
    SELECTABLE_FIELDS(Scrollbar),
    FIELD(Scrollbar, handle_rect, FIELD_ENTITY),
    FIELD(Scrollbar, direction, FIELD_INT),
    FIELD(Scrollbar, value, FIELD_FLOAT),
    FIELD(Scrollbar, size, FIELD_FLOAT),
    FIELD(Scrollbar, number_of_steps, FIELD_INT),
    FIELD(Scrollbar, on_value_changed, FIELD_EVENT),
};
// The three event fields come last, after read_only, in declaration order.
const KST_FieldDesc input_field_fields[] = {
    SELECTABLE_FIELDS(InputField),
    FIELD(InputField, text_component, FIELD_ENTITY),
    FIELD(InputField, placeholder, FIELD_ENTITY),
    FIELD(InputField, text, FIELD_TEXT),
    FIELD(InputField, character_limit, FIELD_INT),
    FIELD(InputField, content_type, FIELD_INT),
    FIELD(InputField, line_type, FIELD_INT),
    FIELD(InputField, caret_blink_rate, FIELD_FLOAT),
    FIELD(InputField, caret_width, FIELD_FLOAT),
    FIELD(InputField, caret_color, FIELD_COLOR),
    FIELD(InputField, selection_color, FIELD_COLOR),
    FIELD(InputField, read_only, FIELD_BOOL),
    FIELD(InputField, on_value_changed, FIELD_EVENT),
    FIELD(InputField, on_end_edit, FIELD_EVENT),
    FIELD(InputField, on_submit, FIELD_EVENT),
};
// Each option sprite is its own field, so scene text sets it by name.
#define OPTION_IMAGE(i) {"option_images[" #i "]", FIELD_SPRITE, offsetof(Dropdown, option_images) + (i) * sizeof(int32_t)}
// Token-pastes d with each digit, so OPTION_IMAGES_TENS(3) yields option_images[30] through
// option_images[39]; each offset is the array start plus i times 4 bytes, e.g. index 30 sits 120
// bytes past option_images.
#define OPTION_IMAGES_TENS(d)                                                                          \
    OPTION_IMAGE(d##0), OPTION_IMAGE(d##1), OPTION_IMAGE(d##2), OPTION_IMAGE(d##3), OPTION_IMAGE(d##4), \
        OPTION_IMAGE(d##5), OPTION_IMAGE(d##6), OPTION_IMAGE(d##7), OPTION_IMAGE(d##8), OPTION_IMAGE(d##9)
// The option image entries cover 0..9 one by one, 10..59 through the tens macro, then 60..63, 64
// in all to match DROPDOWN_OPTION_IMAGES; changing that constant means editing this list by hand.
const KST_FieldDesc dropdown_fields[] = {
    SELECTABLE_FIELDS(Dropdown),
    FIELD(Dropdown, template_rect, FIELD_ENTITY),
    FIELD(Dropdown, caption_text, FIELD_ENTITY),
    FIELD(Dropdown, item_text, FIELD_ENTITY),
    FIELD(Dropdown, options, FIELD_TEXT),
    FIELD(Dropdown, value, FIELD_INT),
    FIELD(Dropdown, on_value_changed, FIELD_EVENT),
    FIELD(Dropdown, caption_image, FIELD_ENTITY),
    FIELD(Dropdown, item_image, FIELD_ENTITY),
    OPTION_IMAGE(0), OPTION_IMAGE(1), OPTION_IMAGE(2), OPTION_IMAGE(3), OPTION_IMAGE(4),
    OPTION_IMAGE(5), OPTION_IMAGE(6), OPTION_IMAGE(7), OPTION_IMAGE(8), OPTION_IMAGE(9),
    OPTION_IMAGES_TENS(1), OPTION_IMAGES_TENS(2), OPTION_IMAGES_TENS(3), OPTION_IMAGES_TENS(4), OPTION_IMAGES_TENS(5),
    OPTION_IMAGE(60), OPTION_IMAGE(61), OPTION_IMAGE(62), OPTION_IMAGE(63),
};
// velocity has no entry, so it is never serialized; drag_button, declared after it, is still
// listed last.
const KST_FieldDesc scroll_rect_fields[] = {
    FIELD(ScrollRect, content, FIELD_ENTITY),
    FIELD(ScrollRect, viewport, FIELD_ENTITY),
    FIELD(ScrollRect, horizontal, FIELD_BOOL),
    FIELD(ScrollRect, vertical, FIELD_BOOL),
    FIELD(ScrollRect, movement_type, FIELD_INT),
    FIELD(ScrollRect, elasticity, FIELD_FLOAT),
    FIELD(ScrollRect, inertia, FIELD_BOOL),
    FIELD(ScrollRect, deceleration_rate, FIELD_FLOAT),
    FIELD(ScrollRect, scroll_sensitivity, FIELD_FLOAT),
    FIELD(ScrollRect, horizontal_scrollbar, FIELD_ENTITY),
    FIELD(ScrollRect, vertical_scrollbar, FIELD_ENTITY),
    FIELD(ScrollRect, horizontal_visibility, FIELD_INT),
    FIELD(ScrollRect, vertical_visibility, FIELD_INT),
    FIELD(ScrollRect, horizontal_spacing, FIELD_FLOAT),
    FIELD(ScrollRect, vertical_spacing, FIELD_FLOAT),
    FIELD(ScrollRect, on_value_changed, FIELD_EVENT),
    FIELD(ScrollRect, drag_button, FIELD_INT),
};
const KST_FieldDesc draggable_fields[] = {
    FIELD(Draggable, target, FIELD_ENTITY),
    FIELD(Draggable, clamp_to_parent, FIELD_BOOL),
};

// Each descriptor ties a scene type name to its record size and alignment, its field table and its
// add hook.
DESC(canvas_desc, "Canvas", Canvas, canvas_fields, Canvas_OnAdd);
DESC(rect_transform_desc, "RectTransform", RectTransform, rect_transform_fields, RectTransform_OnAdd);
DESC(image_desc, "Image", Image, image_fields, Image_OnAdd);
DESC(ui_text_desc, "UIText", UIText, ui_text_fields, UIText_OnAdd);
DESC(mask_desc, "Mask", Mask, mask_fields, Mask_OnAdd);
// RectMask2D and ContentSizeFitter have no add hook, so this file gives their fields no defaults.
DESC(rect_mask2d_desc, "RectMask2D", RectMask2D, rect_mask2d_fields, nullptr);
DESC(layout_element_desc, "LayoutElement", LayoutElement, layout_element_fields, LayoutElement_OnAdd);
// Both linear group descriptors use the LayoutGroup record and LayoutGroup_OnAdd; only the name
// and the field table differ.
DESC(horizontal_layout_desc, "HorizontalLayoutGroup", LayoutGroup, horizontal_layout_fields, LayoutGroup_OnAdd);
DESC(vertical_layout_desc, "VerticalLayoutGroup", LayoutGroup, vertical_layout_fields, LayoutGroup_OnAdd);
DESC(grid_layout_desc, "GridLayoutGroup", GridLayoutGroup, grid_layout_fields, GridLayout_OnAdd);
DESC(content_size_fitter_desc, "ContentSizeFitter", ContentSizeFitter, content_size_fitter_fields, nullptr);
DESC(button_desc, "Button", Button, button_fields, Button_OnAdd);
DESC(toggle_desc, "Toggle", Toggle, toggle_fields, Toggle_OnAdd);
DESC(slider_desc, "Slider", Slider, slider_fields, Slider_OnAdd);
DESC(scrollbar_desc, "Scrollbar", Scrollbar, scrollbar_fields, Scrollbar_OnAdd);
DESC(input_field_desc, "InputField", InputField, input_field_fields, InputField_OnAdd);
DESC(dropdown_desc, "Dropdown", Dropdown, dropdown_fields, Dropdown_OnAdd);
DESC(scroll_rect_desc, "ScrollRect", ScrollRect, scroll_rect_fields, ScrollRect_OnAdd);
DESC(draggable_desc, "Draggable", Draggable, draggable_fields, Draggable_OnAdd);
