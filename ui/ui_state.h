#pragma once
// The UI's record on the engine context and the per-frame node list. Node
// references point into the component pools and stay valid only during the
// frame pass that built them.

#include <cstddef>
#include <cstdint>

#include "ui/components/ui_components.h"
#include "world/entity/entity.h"

struct App;
struct UIInteraction;  // records of the input pass
struct UIHitRect;
struct UICanvasRoot;
struct UIQuad;
struct TextLineMemo;
struct UINodeSource;  // the node build's record of what each node came from
struct UILayoutKept;  // the rect layout's record of what each node was last laid out with
struct UIGroupKept;   // the group pass's record of what each linear group was last set with

// Copy of a camera's pixel-perfect settings; the record's layout belongs to
// the pixel-perfect camera.
enum { UI_PIXEL_PERFECT_BYTES = 64 };

// Root spaces: screen pixels y down, screen pixels y up, canvas plane in the world.
enum { UI_SPACE_SCREEN = 0, UI_SPACE_SCREEN_Y_UP = 1, UI_SPACE_PLANE = 2 };
// Driven bits written by layout groups and fitters.
enum { UI_DRIVEN_WIDTH = 1, UI_DRIVEN_HEIGHT = 2, UI_DRIVEN_POSITION = 4 };

// A root canvas's record beside the node list: its canvas and camera
// inputs, read by the build, and its frame on a plane, set by layout. Only
// roots have one, and keeping it out of UINode keeps the per-frame passes
// over thousands of nodes small.
struct UIRoot {
    const Canvas* canvas;
    Entity camera;
    float fov;
    float ortho_size;
    uint8_t orthographic;
    uint8_t pixel_perfect;
    uint8_t layer;
    float world_origin[3];
    float world_x_axis[3];
    float world_y_axis[3];
    float canvas_matrix[16];         // world matrix of a world-space root
    float camera_matrix[16];
    float viewport[4];
    uint8_t pixel_perfect_settings[UI_PIXEL_PERFECT_BYTES];
};

// The layout components of a node that has any: few nodes do, so they live
// beside the node list rather than in every node.
struct UINodeLayout {
    LayoutElement* layout_element;   // each only when present and enabled
    LayoutGroup* horizontal_group;
    LayoutGroup* vertical_group;
    GridLayoutGroup* grid_group;
    ContentSizeFitter* fitter;
};

// The record is ordered by the passes over thousands of nodes, 64 bytes at
// a time: what the build writes and every layout walk reads, with the start
// of the frame the layout writes; the rest of that frame, which drawing
// reads; drawing's inputs. A child's clip comes from its parent's frame and
// mask, so the record keeps only the clip it is drawn with.
struct UINode {
    int32_t parent;                  // -1 for a root canvas
    int32_t root;
    RectTransform* rect;             // none: the stretch rectangle
    RectMask2D* rect_mask;           // only when present and enabled
    float rotation;                  // z, degrees
    float scale[2];
    float width;
    float height;
    uint8_t driven_bits;
    uint8_t deferred;
    uint8_t visible;
    uint8_t clip_to_own_rect;
    uint8_t root_space;
    uint8_t ancestor_clip_flag;
    uint8_t stencil_depth;
    uint8_t child_stencil_depth;
    int32_t layout;                  // 1 + its index in the state's node_layouts; 0 none
    float x_axis[2];
    float y_axis[2];
    float origin[2];                 // lower-left corner in the root space
    float ancestor_softness[2];
    int32_t sort_order;
    float ancestor_clip[4];          // min x, min y, max x, max y in the root space
    int32_t extras_under_text;
    Image* image;                    // each only when present and enabled
    UIText* text;
    Mask* mask;                      // only with an Image or a UIText on the entity
    UIQuad* extras;
    float tint[4];
    int32_t extras_count;
    float text_offset[2];
    UIRoot* root_record;             // roots only
};

// Root canvases a frame draws at most.
enum { UI_MAX_ROOTS = 256 };

struct UIState {
    UIInteraction* interactions;
    int32_t interaction_capacity;
    UINode* nodes;
    Entity* node_entities;
    int32_t node_count;
    int32_t node_capacity;
    int32_t node_entity_capacity;
    int32_t* slot_nodes;             // entity slot -> node index, checked against node_entities
    uint32_t slot_node_capacity;
    uint8_t slot_nodes_shared;       // some entity has two nodes this build, or the map is short
    Entity deferred_blocker;
    Entity deferred_list;
    int32_t deferred_blocker_parent;
    int32_t deferred_list_parent;
    UIHitRect* hit_rects;
    int32_t hit_rect_count;
    int32_t hit_rect_capacity;
    UICanvasRoot* canvas_roots;
    int32_t canvas_root_count;
    int32_t canvas_root_capacity;
    float screen_size[2];
    uint8_t update_started;
    Entity hovered;
    Entity pointer_target;
    Entity press_target;
    uint8_t release_pending;
    Entity pressed;
    Entity drag_widget;
    float scrollbar_grab;
    Entity selected;
    uint8_t pointer_over_ui;
    float press_position[2];
    Entity scroll_pending;
    Entity scroll_dragging;
    int32_t scroll_button;
    float scroll_start_pointer[2];
    float scroll_start_content[2];
    Entity draggable_pending;
    Entity draggable_active;
    float drag_start_pointer[2];
    float drag_start_position[2];
    float drag_bounds[4];
    float drag_parent_size[2];
    int32_t nav_direction;
    uint64_t nav_next_time;
    Entity editing;
    int32_t caret;
    int32_t anchor;
    char edit_original[4096];
    float caret_blink_start;
    uint8_t mouse_selecting;
    int32_t repeat_key;
    uint64_t repeat_next_time;
    uint64_t last_click_time;
    float last_click_position[2];
    float edit_scroll[2];
    UIText* display_texts;
    int32_t display_text_capacity;
    UIQuad* extras;
    int32_t extra_count;
    int32_t extra_capacity;
    // Each node's text line as drawn last, by node index: an unchanged
    // label is drawn without reading its glyphs again.
    TextLineMemo* text_memos;
    int32_t text_memo_count;
    Entity dropdown_open;
    Entity dropdown_list;
    Entity dropdown_blocker;
    Entity* dropdown_rows;
    int32_t dropdown_row_count;
    int32_t dropdown_row_capacity;
    uint8_t dropdown_placed;
    UINodeLayout* node_layouts;      // the nodes' layout components, this build
    int32_t node_layout_count;
    int32_t node_layout_capacity;
    uint8_t* layout_scratch;         // the layout-group pass's arrays, kept between frames
    size_t layout_scratch_bytes;
    // The last full build, kept while the world's structure stays the same
    // (no entity, component, enable, activity or parent change): a build
    // then makes each node again from its source instead of walking the
    // hierarchy and looking up its components.
    UINodeSource* node_sources;
    int32_t node_source_capacity;
    int32_t built_node_count;
    int32_t built_root_count;
    uint8_t built_valid;
    uint8_t build_short;             // memory ran out in the last full build: it is not kept
    uint64_t built_version;
    Entity built_dropdown_blocker;
    Entity built_dropdown_list;
    Entity built_roots[UI_MAX_ROOTS];
    int32_t built_root_nodes[UI_MAX_ROOTS];  // each root's node, -1 none
    UIRoot roots[UI_MAX_ROOTS];
    // What each node was last laid out with: a layout pass keeps the frame
    // of a node whose inputs and parent's frame are bit for bit the same.
    // layout_kept_count 0 (a full build, no memory) lays out every node.
    UILayoutKept* layout_kept;
    int32_t layout_kept_capacity;
    int32_t layout_kept_count;
    uint32_t layout_kept_epoch;      // layouts written outside the kept record (see rect_layout.cpp)
    float layout_kept_screen[2];
    UIGroupKept* group_kept;         // by layout record (node_layouts), valid with layout_kept
    int32_t group_kept_capacity;
};

// The node's layout components; all null when it has none.
extern const UINodeLayout ui_no_node_layout;
inline const UINodeLayout* UI_NodeLayoutOf(const UIState* ui, const UINode* node) {
    return node->layout > 0 && node->layout <= ui->node_layout_count ? &ui->node_layouts[node->layout - 1]
                                                                      : &ui_no_node_layout;
}

// Frame-pass steps, also driven directly by tests.
void BuildNodes(App* app, UIState* ui);
// The entity's index in the current node list, -1 when it is not a node.
int32_t UI_NodeIndex(const UIState* ui, Entity entity);

// Zeroes the interaction records; the input pass owns their layout.
void UI_ClearInteractions(UIState* ui);
