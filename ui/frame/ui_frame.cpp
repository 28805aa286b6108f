// The UI's once-per-frame pass: widget visuals from widget values, the node
// tree and its layout, scroll views, colour transitions, input-field visuals,
// emission into the frame list, and the hit and canvas-root records that the
// next frame's input pass reads.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "render/renderer.h"
#include "ui/clock/ui_clock.h"
#include "ui/draw/ui_draw.h"
#include "ui/dropdown/dropdown.h"
#include "ui/input/ui_input.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/layout/ui_layout.h"
#include "ui/scroll/ui_scroll.h"
#include "ui/text_geometry/text_geometry.h"
#include "ui/ui.h"
#include "world/components/component.h"
#include "world/entity/entity.h"

// Caps the sync loop in ScrollViews: showing or hiding one bar changes layout, which can change
// whether another bar is needed, so syncing repeats until a pass changes nothing or three passes
// have run.
enum { MAX_SCROLL_SYNC_PASSES = 3 };

// Copies each Slider's value into anchors: UI_SliderAnchors turns the normalized value into fill
// and handle anchor boxes, written into their RectTransforms before BuildNodes and layout read
// them. A zero fill or handle entity, or one without a RectTransform, is skipped.
static void SliderVisuals(App* app) {
    int32_t n = Component_Count(app, KST_TYPE_SLIDER);
    const Slider* items = static_cast<const Slider*>(Component_Items(app, KST_TYPE_SLIDER));
    for (int32_t i = 0; items && i < n; i++) {
        const Slider* slider = &items[i];
        float fill_min[2], fill_max[2], handle_min[2], handle_max[2];
        UI_SliderAnchors(slider->direction, UI_SliderNormalized(slider), fill_min, fill_max, handle_min, handle_max);
        if (RectTransform* r = static_cast<RectTransform*>(
                slider->fill_rect ? Component_Get(app, slider->fill_rect, KST_TYPE_RECT_TRANSFORM) : nullptr)) {
            std::memcpy(r->anchor_min, fill_min, sizeof fill_min);
            std::memcpy(r->anchor_max, fill_max, sizeof fill_max);
        }
        if (RectTransform* r = static_cast<RectTransform*>(
                slider->handle_rect ? Component_Get(app, slider->handle_rect, KST_TYPE_RECT_TRANSFORM) : nullptr)) {
            std::memcpy(r->anchor_min, handle_min, sizeof handle_min);
            std::memcpy(r->anchor_max, handle_max, sizeof handle_max);
        }
    }
}

// For each Dropdown, clamps the value into the option range, writes that option's label into the
// caption text, shows the option's sprite on the caption image, and, for the open list, makes the
// row toggles follow the value.
static void DropdownCaptions(App* app, UIState* ui) {
    int32_t n = Component_Count(app, KST_TYPE_DROPDOWN);
    Dropdown* items = static_cast<Dropdown*>(Component_Items(app, KST_TYPE_DROPDOWN));
    const Entity* entities = Component_Entities(app, KST_TYPE_DROPDOWN);
    for (int32_t i = 0; items && entities && i < n; i++) {
        Dropdown* dropdown = &items[i];
        int32_t lines = Dropdown_OptionCount(dropdown->options);
        // With options "a\nb\nc" (3 lines), value 5 becomes 2 and -1 becomes 0; an empty options
        // text forces 0.
        if (lines == 0 || dropdown->value < 0)
            dropdown->value = 0;
        else if (dropdown->value >= lines)
            dropdown->value = lines - 1;
        if (UIText* caption = static_cast<UIText*>(Component_Get(app, dropdown->caption_text, KST_TYPE_UI_TEXT))) {
            Dropdown_OptionLabel(dropdown->options, dropdown->value, caption->text, sizeof caption->text);
        }
        if (dropdown->caption_image) {
            int32_t value = dropdown->value;
            // Option sprites are read only for values 0 to 63 that name an existing option; any
            // other value gives sprite 0.
            int32_t sprite = value <= 63 && value < lines ? dropdown->option_images[value] : 0;
            // Enabling an Image moves records of the Image pool only.
            if (Image* image = static_cast<Image*>(Component_Get(app, dropdown->caption_image, KST_TYPE_IMAGE))) {
                image->sprite = sprite;
                // The caption Image is enabled only when the chosen option has a sprite, so an
                // option without one hides it.
                Component_SetEnabled(app, dropdown->caption_image, KST_TYPE_IMAGE, sprite != 0);
            }
        }
        // Only the dropdown whose list is open: row r's toggle is on exactly when r equals the
        // value, so one row shows as chosen.
        if (ui->dropdown_open && ui->dropdown_open == entities[i]) {
            for (int32_t r = 0; ui->dropdown_rows && r < ui->dropdown_row_count; r++)
                if (Toggle* toggle = static_cast<Toggle*>(Component_Get(app, ui->dropdown_rows[r], KST_TYPE_TOGGLE)))
                    toggle->is_on = r == dropdown->value;
        }
    }
}

// Closes the open list when its dropdown entity died, is missing from the node table as last
// built, or lost or disabled its Dropdown. It runs before BuildNodes, so that table is the one
// left by the previous build.
static void CloseVanishedDropdown(App* app, UIState* ui) {
    Entity open = ui->dropdown_open;
    if (!open) return;
    if (Entity_IsAlive(app, open) && UI_NodeIndex(ui, open) >= 0 && Component_Get(app, open, KST_TYPE_DROPDOWN) &&
        Component_IsEnabled(app, open, KST_TYPE_DROPDOWN))
        return;
    CloseDropdown(app, ui);
}

// Moves scroll contents, lays out, then syncs scrollbars; whenever a bar changes, the nodes are
// rebuilt and laid out again. Handles are placed last, after the bars settle, followed by a final
// layout.
static void ScrollViews(App* app, UIState* ui, float dt, float width, float height) {
    if (Component_Count(app, KST_TYPE_SCROLL_RECT) <= 0) return;
    ScrollMoveContents(app, ui, dt);
    RunLayoutGroups(app, ui, width, height);
    for (int pass = 0; pass < MAX_SCROLL_SYNC_PASSES; pass++) {
        int changed = 0;
        // Showing a bar moves records inside the pools, so each scroll rect
        // is looked up again by its entity.
        int32_t n = Component_Count(app, KST_TYPE_SCROLL_RECT);
        for (int32_t i = 0; i < n; i++) {
            // The pool pointers are fetched again for each rect because syncing a bar can move
            // pool records.
            const Entity* entities = Component_Entities(app, KST_TYPE_SCROLL_RECT);
            const ScrollRect* items = static_cast<const ScrollRect*>(Component_Items(app, KST_TYPE_SCROLL_RECT));
            // The walk stops if the pool has shrunk below the current index.
            if (!entities || !items || i >= Component_Count(app, KST_TYPE_SCROLL_RECT)) break;
            Entity entity = entities[i];
            // Disabled scroll rects and ones without a node this frame are not synced.
            if (!Component_IsEnabledItem(app, KST_TYPE_SCROLL_RECT, &items[i]) || UI_NodeIndex(ui, entity) < 0) continue;
            changed |= ScrollSyncBars(app, ui, entity, &items[i]);
        }
        if (!changed) break;
        BuildNodes(app, ui);
        RunLayoutGroups(app, ui, width, height);
    }
    ScrollbarHandles(app);
    RunLayoutGroups(app, ui, width, height);
}

// Mirrors a freshly opened list that would leave its canvas, once per opening.
static void PlaceDropdownList(App* app, UIState* ui, float width, float height) {
    // dropdown_placed is set before any check, so a list without a node or RectTransform is not
    // retried until the next opening.
    if (!ui->dropdown_list || ui->dropdown_placed) return;
    ui->dropdown_placed = 1;
    int32_t index = UI_NodeIndex(ui, ui->dropdown_list);
    RectTransform* rect =
        static_cast<RectTransform*>(Component_Get(app, ui->dropdown_list, KST_TYPE_RECT_TRANSFORM));
    if (index < 0 || !rect) return;
    const UINode* node = &ui->nodes[index];
    const UINode* root = &ui->nodes[node->root];
    // Determinant of the root's 2x2 axis matrix. The negated comparison also rejects NaN, so a
    // degenerate root leaves the list where it is.
    float det = root->x_axis[0] * root->y_axis[1] - root->y_axis[0] * root->x_axis[1];
    if (!(std::fabs(det) >= 1e-12f)) return;
    float corners[4][2];
    UI_NodeCorners(node, corners);
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (auto& c : corners) {
        float px = c[0] - root->origin[0], py = c[1] - root->origin[1];
        // Cramer's rule maps each corner into root units by solving p = u*x_axis + v*y_axis. With
        // identity axes and origin (0,0), corner (10,-20) gives u=10, v=-20.
        float u = (root->y_axis[1] * px - root->y_axis[0] * py) / det;
        float v = (root->x_axis[0] * py - root->x_axis[1] * px) / det;
        lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u);
        lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
    }
    const float extent[2] = {root->width, root->height};
    int flipped = 0;
    for (int axis = 1; axis >= 0; axis--) {
        // A half-unit tolerance applies; the vertical axis is checked first. Mirroring swaps
        // anchors about 0.5 and flips pivot and offset, e.g. anchors y 0..0.2 become 0.8..1, pivot
        // 1 becomes 0, and offset -5 becomes 5.
        if (!(lo[axis] < -0.5f) && !(hi[axis] > extent[axis] + 0.5f)) continue;
        float old_min = rect->anchor_min[axis];
        rect->anchor_min[axis] = 1 - rect->anchor_max[axis];
        rect->anchor_max[axis] = 1 - old_min;
        rect->pivot[axis] = 1 - rect->pivot[axis];
        rect->anchored_position[axis] = -rect->anchored_position[axis];
        flipped = 1;
    }
    // Layout runs again only after a flip, so the mirrored list is drawn this same frame.
    if (flipped) RunLayoutGroups(app, ui, width, height);
}

// For each node with an enabled selectable and an interaction record, picks a target colour, fades
// the record's colour toward it, and multiplies it into the tint of the target graphic or the node
// itself. Toggle graphics are shown or hidden by is_on.
static void ColourTransitions(App* app, UIState* ui, float dt) {
    for (int32_t i = 0; i < ui->node_count; i++) {
        Entity entity = ui->node_entities[i];
        Selectable* s;
        if (UI_SelectableOf(app, entity, &s) < 0) continue;
        UIInteraction* record = UI_InteractionOf(ui, entity);
        if (!record) continue;
        const float* target;
        // Priority is disabled, then pressed, then selected, then hovered. A press shows the
        // pressed colour only while still hovered; otherwise it falls back to selected or normal.
        if (!s->interactable)
            target = s->disabled_color;
        else if (ui->pressed == entity)
            target = ui->hovered == entity    ? s->pressed_color
                     : ui->selected == entity ? s->selected_color
                                              : s->normal_color;
        else if (ui->selected == entity)
            target = s->selected_color;
        else if (ui->hovered == entity)
            target = s->highlighted_color;
        else
            target = s->normal_color;
        float* current = record->transition_color;
        // The first frame, and a fade duration that is zero, negative or NaN, snap straight to the
        // target.
        if (!record->fade_started || !(s->fade_duration > 0)) {
            std::memcpy(current, target, 4 * sizeof(float));
        } else {
            // With dt 0.016 and fade 0.1, k is 0.16, so each frame covers 16% of the remaining
            // gap; dt at or above the duration reaches the target.
            float k = std::min(1.0f, dt / s->fade_duration);
            for (int c = 0; c < 4; c++) current[c] += (target[c] - current[c]) * k;
        }
        record->fade_started = 1;
        int32_t tinted = s->target_graphic ? UI_NodeIndex(ui, s->target_graphic) : i;
        // Multiplying combines the transition colour with the tint the node already carries.
        if (tinted >= 0)
            for (int c = 0; c < 4; c++) ui->nodes[tinted].tint[c] *= current[c];
        const Toggle* toggle = static_cast<const Toggle*>(Component_Get(app, entity, KST_TYPE_TOGGLE));
        if (toggle && Component_IsEnabled(app, entity, KST_TYPE_TOGGLE) && toggle->graphic) {
            int32_t graphic = UI_NodeIndex(ui, toggle->graphic);
            if (graphic >= 0) ui->nodes[graphic].visible = toggle->is_on ? 1 : 0;
        }
    }
}

// Scroll of the edited text so the caret stays inside the node.
static void EditScroll(UIState* ui, const UINode* node, const float anchor[2], const float measured[2], float scale,
                       const TextCaret* caret, float ascent, float descent, float scroll[2]) {
    // Caret position inside the node. A direction whose scaled text fits resets to 0; otherwise
    // the previous scroll is kept and moved only enough to bring the caret back in. For example,
    // with width 100, caret x 130 and scroll 0, scroll becomes -30; a later caret x 20 at -30
    // gives -10, so scroll becomes -20.
    float cx = caret->x + anchor[0], cy = caret->y + anchor[1];
    if (measured[0] * scale <= node->width) {
        scroll[0] = 0;
    } else {
        scroll[0] = ui->edit_scroll[0];
        if (cx + scroll[0] > node->width) scroll[0] = node->width - cx;
        if (cx + scroll[0] < 0) scroll[0] = -cx;
    }
    if (measured[1] * scale <= node->height) {
        scroll[1] = 0;
    } else {
        scroll[1] = ui->edit_scroll[1];
        if (cy + descent + scroll[1] < 0) scroll[1] = -(cy + descent);
        // The top check runs second, so it wins when a line is taller than the node.
        if (cy + ascent + scroll[1] > node->height) scroll[1] = node->height - (cy + ascent);
    }
    // Stored back so the next frame starts from this scroll.
    ui->edit_scroll[0] = scroll[0];
    ui->edit_scroll[1] = scroll[1];
}

// Caret and selection rectangles of the edited field; returns how many
// selection rectangles were added.
static int32_t EditVisuals(App* app, UIState* ui, UINode* node, const InputField* field, uint64_t now) {
    static TextCaret stops[UI_MAX_CARET_STOPS];  // main thread only
    const UIText* text = node->text;
    int root_space = ui->nodes[node->root].root_space;
    float ascent, descent, scale;
    int32_t count =
        CaretStops(app, node, root_space, text, text->text, stops, UI_MAX_CARET_STOPS, &ascent, &descent, &scale);
    float anchor[2], measured[2];
    TextAnchor(app, node, text, text->text, anchor, measured);
    // Caret and anchor byte offsets become character counts, clamped into the stop range.
    int32_t ci = std::min(CharactersBefore(field->text, ui->caret), count - 1);
    int32_t ai = std::min(CharactersBefore(field->text, ui->anchor), count - 1);
    ci = std::max(ci, 0);
    ai = std::max(ai, 0);
    float scroll[2];
    EditScroll(ui, node, anchor, measured, scale, &stops[ci], ascent, descent, scroll);
    node->text_offset[0] = scroll[0];
    node->text_offset[1] = scroll[1];
    int32_t selection = 0;
    if (ci != ai) {
        int32_t s = std::min(ci, ai), last = std::max(ci, ai);
        while (s <= last) {
            int32_t e = s;
            while (e + 1 <= last && stops[e + 1].line == stops[s].line) e++;
            int32_t before = ui->extra_count;
            AddExtra(ui, anchor[0] + scroll[0] + std::min(stops[s].x, stops[e].x),
                     anchor[1] + scroll[1] + stops[s].y + descent, std::fabs(stops[e].x - stops[s].x),
                     ascent - descent, field->selection_color);
            // Counts what AddExtra actually stored, via extra_count's change.
            selection += ui->extra_count - before;
            s = e + 1;
        }
    } else if (!field->read_only) {
        float rate = field->caret_blink_rate;
        // A rate that is zero, negative or NaN keeps the caret shown. Rate 2 gives a 0.5 s period,
        // and the caret is shown while the phase, in seconds, is under 0.25.
        int shown = !(rate > 0);
        if (!shown) {
            double period = 1.0 / rate;
            double phase = std::fmod(double(now) / 1000.0 - double(ui->caret_blink_start), period);
            shown = phase < period / 2;
        }
        if (shown) {
            // A width that is not positive falls back to 1; the caret is centred on the stop's x.
            // A read-only field shows a selection but never a caret.
            float width = field->caret_width > 0 ? field->caret_width : 1.0f;
            float cx = stops[ci].x + anchor[0], cy = stops[ci].y + anchor[1];
            AddExtra(ui, cx + scroll[0] - width / 2, cy + descent + scroll[1], width, ascent - descent,
                     field->caret_color);
        }
    }
    return selection;
}

// Gives each enabled input field's text node a display text from ui->display_texts, clipped to its
// own rect with its offset reset, and shows the placeholder only while the field is empty. The
// edited field also gets caret or selection extras.
static void InputFieldVisuals(App* app, UIState* ui, uint64_t now) {
    ui->extra_count = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < ui->node_count; i++) {
        Entity e = ui->node_entities[i];
        if (Component_Get(app, e, KST_TYPE_INPUT_FIELD) && Component_IsEnabled(app, e, KST_TYPE_INPUT_FIELD)) count++;
    }
    if (count == 0) return;
    // Capacity doubles from 64. If realloc fails, this frame's fields are all left as built.
    if (count > ui->display_text_capacity) {
        int64_t capacity = ui->display_text_capacity > 0 ? ui->display_text_capacity : 64;
        while (capacity < count) capacity *= 2;
        UIText* grown = static_cast<UIText*>(std::realloc(ui->display_texts, size_t(capacity) * sizeof(UIText)));
        if (!grown) return;
        ui->display_texts = grown;
        ui->display_text_capacity = int32_t(capacity);
    }
    int32_t used = 0, edited_node = -1, selection = 0;
    for (int32_t i = 0; i < ui->node_count; i++) {
        Entity e = ui->node_entities[i];
        const InputField* field = static_cast<const InputField*>(Component_Get(app, e, KST_TYPE_INPUT_FIELD));
        if (!field || !Component_IsEnabled(app, e, KST_TYPE_INPUT_FIELD)) continue;
        int32_t placeholder = field->placeholder ? UI_NodeIndex(ui, field->placeholder) : -1;
        if (placeholder >= 0) ui->nodes[placeholder].visible = field->text[0] == 0;
        int32_t text_index = field->text_component ? UI_NodeIndex(ui, field->text_component) : -1;
        if (text_index < 0 || !ui->nodes[text_index].text || used >= ui->display_text_capacity) continue;
        UINode* node = &ui->nodes[text_index];
        UIText* display = &ui->display_texts[used++];
        InputFieldDisplayText(field, node->text, display);
        // The node now draws the display copy, not the field's own UIText.
        node->text = display;
        node->clip_to_own_rect = 1;
        node->text_offset[0] = node->text_offset[1] = 0;
        if (ui->editing == e && display->font) {
            selection = EditVisuals(app, ui, node, field, now);
            edited_node = text_index;
        }
    }
    // Extras attach only to the edited text node; extras_under_text records how many of them are
    // selection rectangles.
    if (edited_node >= 0 && ui->extra_count > 0) {
        UINode* node = &ui->nodes[edited_node];
        node->extras = ui->extras;
        node->extras_count = ui->extra_count;
        node->extras_under_text = selection;
    }
}

// Doubles capacity from 64 until it covers needed: with capacity 0 and needed 100, 64 becomes 128.
// It returns 0, leaving array and capacity unchanged, past INT32_MAX or when realloc fails.
static int Grow(void** array, int32_t* capacity, int32_t needed, size_t row) {
    if (needed <= *capacity) return 1;
    int64_t grown = *capacity > 0 ? *capacity : 64;
    while (grown < needed) grown *= 2;
    if (grown > INT32_MAX) return 0;
    void* larger = std::realloc(*array, size_t(grown) * row);
    if (!larger) return 0;
    *array = larger;
    *capacity = int32_t(grown);
    return 1;
}

// Appends a zeroed record for a top-level node; nothing is appended if growth fails. Camera data
// is filled only for plane-space roots with a camera.
static void CanvasRoot(UIState* ui, int32_t index, float width, float height) {
    const UINode* node = &ui->nodes[index];
    if (!Grow(reinterpret_cast<void**>(&ui->canvas_roots), &ui->canvas_root_capacity, ui->canvas_root_count + 1,
              sizeof(UICanvasRoot)))
        return;
    UICanvasRoot* root = &ui->canvas_roots[ui->canvas_root_count++];
    std::memset(root, 0, sizeof *root);
    root->node = index;
    root->root_space = node->root_space;
    const UIRoot* record = node->root_record;
    if (!record) return;
    std::memcpy(root->plane_origin, record->world_origin, sizeof root->plane_origin);
    std::memcpy(root->plane_x_axis, record->world_x_axis, sizeof root->plane_x_axis);
    std::memcpy(root->plane_y_axis, record->world_y_axis, sizeof root->plane_y_axis);
    if (node->root_space != UI_SPACE_PLANE || !record->camera) return;
    root->has_camera = 1;
    CameraBasis(record->camera_matrix, root->camera_position, root->camera_right, root->camera_up,
                root->camera_forward);
    // The field of view in degrees becomes the tangent of its half-angle: 60 gives tan 30°, about
    // 0.577.
    root->tan_half_fov = std::tan(record->fov * 0.5f * float(M_PI) / 180);
    root->ortho_size = record->ortho_size;
    root->orthographic = record->orthographic;
    const float* v = record->viewport;
    // The viewport is normalized with y measured from the bottom; this converts it to a top-left
    // pixel box. With height 600 and v = (0,0,1,0.5), y is 300; size is clipped to the window.
    float x = std::max(v[0] * width, 0.0f), y = std::max((1 - v[1] - v[3]) * height, 0.0f);
    root->camera_viewport[0] = x;
    root->camera_viewport[1] = y;
    root->camera_viewport[2] = std::min(width - x, v[2] * width);
    root->camera_viewport[3] = std::min(height - y, v[3] * height);
}

// A node masks its children when it has a mask, its children's stencil depth is deeper than its
// own, and it draws an image or text.
static int MasksChildren(const UINode* node) {
    return node->mask && node->child_stencil_depth > node->stencil_depth && (node->image || node->text);
}

// Writes one hit rect per node at the same index and rebuilds the canvas roots. If growth fails,
// the hit rect count is 0 and input finds nothing.
static void HitRecords(App* app, UIState* ui, float width, float height) {
    if (!Grow(reinterpret_cast<void**>(&ui->hit_rects), &ui->hit_rect_capacity, ui->node_count, sizeof(UIHitRect))) {
        ui->hit_rect_count = 0;
        return;
    }
    ui->hit_rect_count = ui->node_count;
    ui->canvas_root_count = 0;
    for (int32_t i = 0; i < ui->node_count; i++) {
        const UINode* node = &ui->nodes[i];
        UIHitRect* r = &ui->hit_rects[i];
        std::memset(r, 0, sizeof *r);
        r->entity = ui->node_entities[i];
        r->parent = node->parent;
        r->root = node->root;
        std::memcpy(r->x_axis, node->x_axis, sizeof r->x_axis);
        std::memcpy(r->y_axis, node->y_axis, sizeof r->y_axis);
        std::memcpy(r->origin, node->origin, sizeof r->origin);
        r->width = node->width;
        r->height = node->height;
        // Only visible nodes are raycast targets: through an image, or through text that has a
        // font.
        if (node->visible) {
            if (node->image && node->image->raycast_target)
                r->raycast = 1;
            else if (node->text && node->text->raycast_target && node->text->font)
                r->raycast = 1;
        }
        Selectable* s;
        int kind = UI_SelectableOf(app, r->entity, &s);
        // Stored as kind + 1, so -1 (no selectable) becomes 0.
        r->selectable_kind = uint8_t(kind + 1);
        r->interactable = s ? s->interactable : 0;
        r->clipped = node->ancestor_clip_flag;
        std::memcpy(r->clip, node->ancestor_clip, sizeof r->clip);
        // Reads the parent's already-written record, so each parent must come before its children.
        // Roots and deferred nodes start with no masking ancestor.
        if (node->parent < 0 || node->deferred)
            r->mask_parent = -1;
        else
            r->mask_parent = MasksChildren(&ui->nodes[node->parent]) ? node->parent
                                                                     : ui->hit_rects[node->parent].mask_parent;
        if (node->parent < 0) CanvasRoot(ui, i, width, height);
    }
}

// Widget values become visuals before BuildNodes so the tree sees them. Layout, scrolling, list
// placement, colours and field visuals follow, and hit records come last so the next input step
// reads this frame's final geometry.
void UI_Render(App* app, int screen_width, int screen_height) {
    if (!app || !app->ui || !app->world || screen_width <= 0 || screen_height <= 0) return;
    UIState* ui = app->ui;
    float width = float(screen_width), height = float(screen_height);
    ui->screen_size[0] = width;
    ui->screen_size[1] = height;
    // Without a time record, dt falls back to 1/60 s.
    float dt = app->time ? app->time->unscaled_delta : 1.0f / 60;
    uint64_t now = UI_Milliseconds();
    SliderVisuals(app);
    ScrollbarHandles(app);
    DropdownCaptions(app, ui);
    CloseVanishedDropdown(app, ui);
    BuildNodes(app, ui);
    RunLayoutGroups(app, ui, width, height);
    ScrollViews(app, ui, dt, width, height);
    PlaceDropdownList(app, ui, width, height);
    ColourTransitions(app, ui, dt);
    InputFieldVisuals(app, ui, now);
    if (RenderList* list = Render_FrameList(app)) UI_EmitNodes(app, list, ui->nodes, ui->node_count);
    HitRecords(app, ui, width, height);
}
