#pragma once
// UI component records. Every record is a plain inline value stored in its
// component pool; the fields are serialized in storage order by name. The UI
// reads the pools directly once a frame, so none of these types has an update,
// enable or disable hook.

#include <cstdint>

#include "core/events/events.h"
#include "world/entity/entity.h"
#include "world/types/engine_types.h"

enum { UI_TEXT_BYTES = 4096, DROPDOWN_OPTION_IMAGES = 64 };

struct Canvas {
    int32_t render_mode;      // 0 screen overlay, 1 screen space with a camera, 2 world space
    Entity world_camera;
    float plane_distance;
    int32_t sort_order;
    int32_t scale_mode;       // 1 scale with screen size, else constant
    float scale_factor;
    float reference_resolution[2];
    float match;              // 0 width .. 1 height, blended in log2 space
    uint8_t pixel_perfect;
    Entity first_selected;
};

struct RectTransform {
    float anchor_min[2];
    float anchor_max[2];
    float pivot[2];
    float anchored_position[2];
    float size_delta[2];
};

struct Image {
    int32_t sprite;
    float color[4];
    int32_t type;             // 0 simple, 1 sliced, 2 filled; others draw as simple
    int32_t fill_method;
    float fill_amount;
    int32_t fill_origin;
    uint8_t fill_clockwise;
    uint8_t preserve_aspect;
    uint8_t raycast_target;
    int32_t material;
};

struct UIText {
    char text[UI_TEXT_BYTES];
    int32_t font;
    float font_size;
    float color[4];
    int32_t alignment;        // row-major 0..8
    uint8_t wrap;
    float line_spacing;
    float outline_color[4];
    float outline_width;
    uint8_t raycast_target;
    uint8_t rich_text;
};

struct Mask {
    uint8_t show_mask_graphic;
};

struct RectMask2D {
    float padding[4];         // left, bottom, right, top
    float softness[2];
};

struct LayoutElement {
    uint8_t ignore_layout;
    float min_width;          // negative: not set
    float min_height;
    float preferred_width;
    float preferred_height;
    float flexible_width;
    float flexible_height;
};

// Shared by the horizontal and the vertical group.
struct LayoutGroup {
    float padding[4];         // left, right, top, bottom
    float spacing;
    int32_t child_alignment;
    uint8_t reverse_arrangement;
    uint8_t control_child_width;
    uint8_t control_child_height;
    uint8_t use_child_scale_width;
    uint8_t use_child_scale_height;
    uint8_t child_force_expand_width;
    uint8_t child_force_expand_height;
};
using HorizontalLayoutGroup = LayoutGroup;
using VerticalLayoutGroup = LayoutGroup;

struct GridLayoutGroup {
    float padding[4];         // left, right, top, bottom
    float cell_size[2];
    float spacing[2];
    int32_t start_corner;     // 0 upper left, 1 upper right, 2 lower left, 3 lower right
    int32_t start_axis;       // 0 rows first
    int32_t child_alignment;
    int32_t constraint;       // 1 fixed columns, 2 fixed rows, else flexible
    int32_t constraint_count;
};

struct ContentSizeFitter {
    int32_t horizontal_fit;   // 0 unconstrained, 1 minimum, else preferred
    int32_t vertical_fit;
};

// The header every selectable widget record begins with.
struct Selectable {
    uint8_t interactable;
    Entity target_graphic;
    float normal_color[4];
    float highlighted_color[4];
    float pressed_color[4];
    float selected_color[4];
    float disabled_color[4];
    float fade_duration;
};

struct Button {
    Selectable selectable;
    EventField on_click;
};

struct Toggle {
    Selectable selectable;
    uint8_t is_on;
    Entity graphic;
    EventField on_value_changed;
};

struct Slider {
    Selectable selectable;
    Entity fill_rect;
    Entity handle_rect;
    int32_t direction;        // 0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom
    float min_value;
    float max_value;
    float value;
    uint8_t whole_numbers;
    EventField on_value_changed;
};

struct Scrollbar {
    Selectable selectable;
    Entity handle_rect;
    int32_t direction;
    float value;
    float size;
    int32_t number_of_steps;
    EventField on_value_changed;
};

struct InputField {
    Selectable selectable;
    Entity text_component;
    Entity placeholder;
    char text[UI_TEXT_BYTES];
    int32_t character_limit;
    int32_t content_type;     // 6 password and 7 PIN show one '*' per character
    int32_t line_type;
    float caret_blink_rate;
    float caret_width;
    float caret_color[4];
    float selection_color[4];
    uint8_t read_only;
    EventField on_value_changed;
    EventField on_end_edit;
    EventField on_submit;
};

struct Dropdown {
    Selectable selectable;
    Entity template_rect;
    Entity caption_text;
    Entity item_text;
    char options[UI_TEXT_BYTES];  // one option per line
    int32_t value;
    EventField on_value_changed;
    Entity caption_image;
    Entity item_image;
    int32_t option_images[DROPDOWN_OPTION_IMAGES];
};

struct ScrollRect {
    Entity content;
    Entity viewport;
    uint8_t horizontal;
    uint8_t vertical;
    int32_t movement_type;    // 0 unrestricted, 1 elastic, 2 clamped
    float elasticity;
    uint8_t inertia;
    float deceleration_rate;
    float scroll_sensitivity;
    Entity horizontal_scrollbar;
    Entity vertical_scrollbar;
    int32_t horizontal_visibility;
    int32_t vertical_visibility;
    float horizontal_spacing;
    float vertical_spacing;
    EventField on_value_changed;
    float velocity[2];        // not serialized: written by the scroll movement
    int32_t drag_button;
};

struct Draggable {
    Entity target;
    uint8_t clamp_to_parent;
};

// Selectable types in the order that decides an entity's selectable.
extern const int32_t SELECTABLE_TYPES[6];

void Canvas_OnAdd(App* app, void* record, Entity entity);
void RectTransform_OnAdd(App* app, void* record, Entity entity);
void Image_OnAdd(App* app, void* record, Entity entity);
void UIText_OnAdd(App* app, void* record, Entity entity);
void Mask_OnAdd(App* app, void* record, Entity entity);
void LayoutElement_OnAdd(App* app, void* record, Entity entity);
void LayoutGroup_OnAdd(App* app, void* record, Entity entity);
void GridLayout_OnAdd(App* app, void* record, Entity entity);
void Button_OnAdd(App* app, void* record, Entity entity);
void Toggle_OnAdd(App* app, void* record, Entity entity);
void Slider_OnAdd(App* app, void* record, Entity entity);
void Scrollbar_OnAdd(App* app, void* record, Entity entity);
void InputField_OnAdd(App* app, void* record, Entity entity);
void Dropdown_OnAdd(App* app, void* record, Entity entity);
void ScrollRect_OnAdd(App* app, void* record, Entity entity);
void Draggable_OnAdd(App* app, void* record, Entity entity);
