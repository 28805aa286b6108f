#pragma once
// Per-entity interaction records and the per-frame geometry that the frame
// pass leaves for the next frame's input pass: one hit rectangle per node and
// one record per root canvas.

#include <cstdint>

#include "world/entity/entity.h"

struct UIState;

struct UIInteraction {
    uint32_t generation;
    uint8_t in_use;
    uint8_t clicked;
    uint8_t value_changed;
    uint8_t submitted;
    uint8_t end_edit;
    uint8_t fade_started;
    float transition_color[4];
    float previous_content_position[2];
    uint8_t previous_position_valid;
    uint8_t wheel_scrolled;
    uint8_t changed_next_frame;
};

// One per node, at the node's index; later is drawn on top. A point of the
// root plane is origin + x_axis * u + y_axis * v for 0 <= u <= width, 0 <= v <= height.
struct UIHitRect {
    Entity entity;
    int32_t parent;         // -1 for a root
    int32_t root;
    float x_axis[2];
    float y_axis[2];
    float origin[2];
    float width;
    float height;
    uint8_t raycast;
    uint8_t selectable_kind;  // 1-based position in SELECTABLE_TYPES, 0 none
    uint8_t interactable;
    uint8_t clipped;
    float clip[4];            // min x, min y, max x, max y in the root plane
    int32_t mask_parent;      // nearest masking ancestor, -1 none
};

// One per root node.
struct UICanvasRoot {
    int32_t node;
    uint8_t root_space;
    float plane_origin[3];
    float plane_x_axis[3];
    float plane_y_axis[3];
    uint8_t has_camera;
    float camera_position[3];
    float camera_right[3];
    float camera_up[3];
    float camera_forward[3];
    float tan_half_fov;
    float ortho_size;
    uint8_t orthographic;
    float camera_viewport[4];  // window pixels, y from the top
    uint8_t has_pointer;
    float pointer[2];          // in the canvas's rectangle plane
};

// The entity's record, created (zeroed, in use) for a new or reused slot;
// null for a handle of generation 0 or when the array cannot grow.
UIInteraction* UI_InteractionOf(UIState* ui, Entity entity);
// The record without creating it: null unless in use with that generation.
const UIInteraction* UI_FindInteraction(const UIState* ui, Entity entity);
// Marks a value change: value_changed once the input pass has run, else
// changed_next_frame so the next input pass reports it.
void UI_MarkValueChanged(UIState* ui, Entity entity);

// The hit rect of an entity in this frame's records, -1 when it has none.
int32_t UI_HitRectOf(const UIState* ui, Entity entity);
// The pointer of the hit rect's root in that rect's own (u, v); 0 when the
// index is bad, the root has no pointer or the rect is degenerate.
int UI_NodeLocalPoint(const UIState* ui, int32_t hit_index, float out[2]);
