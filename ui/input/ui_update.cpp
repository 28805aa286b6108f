// The UI's per-frame input step: pointer into canvas planes, hit test, hover,
// press, drags, release and click, wheel, keys, and finally the widgets'
// event bindings.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/input/input.h"
#include "core/window/window.h"
#include "ui/input/ui_input.h"
#include "ui/input/ui_text_entry_hooks.h"
#include "ui/scroll/ui_scroll.h"
#include "ui/ui.h"
#include "world/components/component.h"
#include "world/entity/entity.h"

// Runs one frame of UI input from UI_Update: the mouse is mapped into each canvas root's space,
// hit rects are tested from last to first so the topmost wins, and the hover, press, drag, release
// and click state kept in UIState follows from that hit. A press walks up the hit rect parent
// chain to find a handler (slider, scrollbar, input field, scroll rect or draggable), and a
// release over the pressed entity becomes a Click. Click, the dropdown, editing and scrolling
// calls raise flags on per-entity interaction records, which StartFrame clears and FireEvents
// turns into event bindings at the very end of the step.
enum { LEFT = 1, MIDDLE = 2, RIGHT = 3 };

// Zero means no override, and UI_DragThreshold then asks the screen for its DPI.
static float g_dpi_override = 0;

// Zero, negative and NaN values all clear the override, since the comparison fails for NaN.
void UI_SetDpiOverride(float dpi) { g_dpi_override = dpi > 0 ? dpi : 0; }

float UI_DragThreshold(App* app) {
    float dpi = g_dpi_override > 0 ? g_dpi_override : Screen_Dpi(app);
    // A missing, NaN or low DPI counts as 96, so the threshold is never below 10 pixels; a DPI of
    // 192 gives 20.
    if (!(dpi > 96)) dpi = 96;
    return 10 * dpi / 96;
}

// Straight-line distance from the stored press position to the current mouse; press_position is
// only meaningful after LeftPress or OtherPress has set it.
int UI_PastDragThreshold(App* app, const UIState* ui) {
    InputVec2 m = Input_MousePosition(app);
    float dx = m.x - ui->press_position[0], dy = m.y - ui->press_position[1];
    return std::sqrt(dx * dx + dy * dy) >= UI_DragThreshold(app);
}

// Returns the index into SELECTABLE_TYPES of the first of its six types that the entity has and
// has enabled, with the record cast to its Selectable header, or -1 with out set to null.
int UI_SelectableOf(App* app, Entity entity, Selectable** out) {
    for (int i = 0; i < 6; i++) {
        void* record = Component_Get(app, entity, SELECTABLE_TYPES[i]);
        if (record && Component_IsEnabled(app, entity, SELECTABLE_TYPES[i])) {
            *out = static_cast<Selectable*>(record);  // every selectable record begins with the header
            return i;
        }
    }
    *out = nullptr;
    return -1;
}

// Zeros every record up to interaction_capacity, pending next-frame changes included; a null state
// or array is ignored.
void UI_ClearInteractions(UIState* ui) {
    if (ui && ui->interactions)
        std::memset(ui->interactions, 0, size_t(ui->interaction_capacity) * sizeof(UIInteraction));
}

// ---------------------------------------------------------------- geometry

static float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void Cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The mouse as a ray through a camera-plane canvas, then onto its plane.
static int PlanePointer(const UICanvasRoot* r, const float mouse[2], float out[2]) {
    const float* vp = r->camera_viewport;
    // A viewport under one pixel in either size, or with NaN sizes, or a mouse outside it, gives
    // no pointer.
    if (!(vp[2] >= 1 && vp[3] >= 1)) return 0;
    if (!(mouse[0] >= vp[0] && mouse[0] <= vp[0] + vp[2] && mouse[1] >= vp[1] && mouse[1] <= vp[1] + vp[3]))
        return 0;
    // Normalized coordinates run -1 to 1 across the viewport with y flipped so up is positive; a
    // mouse at the viewport centre gives (0, 0), and one at its top left gives (-1, 1).
    float nx = (mouse[0] - vp[0]) / vp[2] * 2 - 1, ny = 1 - 2 * (mouse[1] - vp[1]) / vp[3];
    float aspect = vp[2] / vp[3];
    float origin[3], direction[3];
    for (int k = 0; k < 3; k++) {
        // Orthographic rays all share the forward direction and start offset across the camera
        // plane by ortho_size; perspective rays share the camera position and fan out by the
        // half-angle tangent.
        if (r->orthographic) {
            origin[k] = r->camera_position[k] + r->camera_right[k] * (nx * aspect * r->ortho_size) +
                        r->camera_up[k] * (ny * r->ortho_size);
            direction[k] = r->camera_forward[k];
        } else {
            origin[k] = r->camera_position[k];
            direction[k] = r->camera_forward[k] + r->camera_right[k] * (nx * aspect * r->tan_half_fov) +
                           r->camera_up[k] * (ny * r->tan_half_fov);
        }
    }
    const float* X = r->plane_x_axis;
    const float* Y = r->plane_y_axis;
    float n[3];
    Cross3(X, Y, n);
    float g = Dot3(direction, n);
    // A ray parallel to the plane, or a NaN product, has no intersection.
    if (!(std::fabs(g) >= 1e-12f)) return 0;
    float to_plane[3] = {r->plane_origin[0] - origin[0], r->plane_origin[1] - origin[1],
                         r->plane_origin[2] - origin[2]};
    float s = Dot3(to_plane, n) / g;
    // A negative s means the plane lies behind the ray origin, so nothing is hit.
    if (!(s >= 0)) return 0;
    float h[3];
    for (int k = 0; k < 3; k++) h[k] = origin[k] + direction[k] * s - r->plane_origin[k];
    // Solves h = u*X + v*Y by least squares through the Gram matrix [K M; M L], so the plane axes
    // need not be unit length or orthogonal; N is its determinant and is near zero when X and Y
    // are parallel.
    float K = Dot3(X, X), L = Dot3(Y, Y), M = Dot3(X, Y);
    float N = K * L - M * M;
    if (!(std::fabs(N) >= 1e-20f)) return 0;
    float a = Dot3(h, X), b = Dot3(h, Y);
    // With orthonormal axes K = L = 1 and M = 0, so the result reduces to (h·X, h·Y).
    out[0] = (L * a - M * b) / N;
    out[1] = (K * b - M * a) / N;
    return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// Refreshes every root's pointer each frame: a non-finite mouse leaves all roots without one,
// screen roots take the mouse as is, and plane roots get one only with a camera and a ray that
// meets the plane.
void PointerToRoots(UIState* ui, const float mouse[2]) {
    int finite = std::isfinite(mouse[0]) && std::isfinite(mouse[1]);
    for (int32_t i = 0; i < ui->canvas_root_count; i++) {
        UICanvasRoot* r = &ui->canvas_roots[i];
        r->has_pointer = 0;
        if (!finite) continue;
        if (r->root_space == UI_SPACE_SCREEN) {
            r->pointer[0] = mouse[0];
            r->pointer[1] = mouse[1];
            r->has_pointer = 1;
        } else if (r->root_space == UI_SPACE_PLANE && r->has_camera) {
            r->has_pointer = uint8_t(PlanePointer(r, mouse, r->pointer));
        }
    }
}

// u and v are compared scaled by the determinant: no division per rect on
// the hit test's hot path.
static int InsideRect(const UIHitRect* r, const float p[2]) {
    // d is the cross product of the rect's axes; a degenerate rect never contains a point.
    float d = r->x_axis[0] * r->y_axis[1] - r->y_axis[0] * r->x_axis[1];
    if (!(std::fabs(d) >= 1e-12f)) return 0;
    float px = p[0] - r->origin[0], py = p[1] - r->origin[1];
    // u and v are p's coordinates along x_axis and y_axis multiplied by d; flipping all signs when
    // d is negative keeps the range test valid for mirrored axes. With axes (1,0) and (0,1), d is
    // 1 and u, v are just px, py.
    float u = r->y_axis[1] * px - r->y_axis[0] * py;
    float v = r->x_axis[0] * py - r->x_axis[1] * px;
    if (d < 0) u = -u, v = -v, d = -d;
    return u >= 0 && u <= r->width * d && v >= 0 && v <= r->height * d;
}

// The clip box is read as min x, min y, max x, max y in the pointer's space; a point counts only
// when it lies in the clip, the rect and every valid mask ancestor.
int Contains(const UIHitRect* rects, int32_t index, const float p[2]) {
    const UIHitRect* r = &rects[index];
    if (r->clipped && !(p[0] >= r->clip[0] && p[0] <= r->clip[2] && p[1] >= r->clip[1] && p[1] <= r->clip[3]))
        return 0;
    if (!InsideRect(r, p)) return 0;
    // Mask parents always come earlier in node order; anything else ends the walk.
    for (int32_t m = r->mask_parent, below = index; m >= 0 && m < below; below = m, m = rects[m].mask_parent)
        if (!InsideRect(&rects[m], p)) return 0;
    return 1;
}

// The pointer of the rect's root, or null when the root has none.
static const float* RootPointer(const UIState* ui, int32_t index) {
    // Linear search of the canvas roots for the node matching the rect's root; an unknown root
    // gives null.
    int32_t root = ui->hit_rects[index].root;
    for (int32_t i = 0; i < ui->canvas_root_count; i++)
        if (ui->canvas_roots[i].node == root) return ui->canvas_roots[i].has_pointer ? ui->canvas_roots[i].pointer : nullptr;
    return nullptr;
}

static int PointerHits(const UIState* ui, int32_t index) {
    // Rects with raycast off never take the pointer.
    if (!ui->hit_rects[index].raycast) return 0;
    const float* p = RootPointer(ui, index);
    return p && Contains(ui->hit_rects, index, p);
}

// The parent index when it is a valid earlier rect, else -1.
static int32_t ParentOf(const UIState* ui, int32_t index) {
    int32_t parent = ui->hit_rects[index].parent;
    // Accepting only parent < index makes every parent walk strictly decreasing, so it ends even
    // on bad data.
    return parent >= 0 && parent < index ? parent : -1;
}

// ---------------------------------------------------------------- press handlers

enum HandlerKind { HANDLER_NONE, HANDLER_SLIDER, HANDLER_SCROLLBAR, HANDLER_INPUT_FIELD, HANDLER_SCROLL_RECT,
                   HANDLER_DRAGGABLE };

// Sliders, scrollbars and input fields also need their Selectable header's interactable flag,
// while scroll rects and draggables only need to be enabled.
static int EnabledInteractable(App* app, Entity e, int32_t type) {
    const Selectable* s = static_cast<const Selectable*>(Component_Get(app, e, type));
    return s && s->interactable && Component_IsEnabled(app, e, type);
}

static int Enabled(App* app, Entity e, int32_t type) {
    return Component_Get(app, e, type) && Component_IsEnabled(app, e, type);
}

// The press handler an entity offers, tested in this order.
static int HandlerOf(App* app, Entity e) {
    if (EnabledInteractable(app, e, KST_TYPE_SLIDER)) return HANDLER_SLIDER;
    if (EnabledInteractable(app, e, KST_TYPE_SCROLLBAR)) return HANDLER_SCROLLBAR;
    if (EnabledInteractable(app, e, KST_TYPE_INPUT_FIELD)) return HANDLER_INPUT_FIELD;
    if (Enabled(app, e, KST_TYPE_SCROLL_RECT)) return HANDLER_SCROLL_RECT;
    if (Enabled(app, e, KST_TYPE_DRAGGABLE)) return HANDLER_DRAGGABLE;
    return HANDLER_NONE;
}

// Returns the nearest rect from index up the parent chain whose entity offers a handler, with its
// kind, or -1 with HANDLER_NONE.
static int32_t HandlerUp(App* app, const UIState* ui, int32_t index, int* kind) {
    for (int32_t i = index; i >= 0; i = ParentOf(ui, i)) {
        *kind = HandlerOf(app, ui->hit_rects[i].entity);
        if (*kind != HANDLER_NONE) return i;
    }
    *kind = HANDLER_NONE;
    return -1;
}

static int OnChain(const UIState* ui, int32_t index, Entity e) {
    for (int32_t i = index; i >= 0; i = ParentOf(ui, i))
        if (ui->hit_rects[i].entity == e) return 1;
    return 0;
}

// A press on something that takes no press may still start a Draggable drawn
// beneath it, when the pressed element belongs to what that Draggable moves.
static int32_t DraggableBeneath(App* app, const UIState* ui, int32_t hit) {
    // Tries rects drawn earlier than the hit that the pointer also hits, nearest first; the first
    // chain holding a Draggable decides, and it qualifies only when its target, or the Draggable
    // itself when target is unset, lies on the pressed rect's chain.
    for (int32_t below = hit - 1; below >= 0; below--) {
        if (!PointerHits(ui, below)) continue;
        int32_t first_selectable = -1;
        for (int32_t i = below; i >= 0; i = ParentOf(ui, i)) {
            Entity e = ui->hit_rects[i].entity;
            int kind = HandlerOf(app, e);
            if (kind == HANDLER_DRAGGABLE) {
                const Draggable* d = static_cast<const Draggable*>(Component_Get(app, e, KST_TYPE_DRAGGABLE));
                Entity target = d->target ? d->target : e;
                return OnChain(ui, hit, target) ? i : -1;
            }
            // Any other handler on that chain ends the whole search without a draggable.
            if (kind != HANDLER_NONE) return -1;
            if (first_selectable < 0 && ui->hit_rects[i].selectable_kind) first_selectable = i;
        }
        // A chain with no handler lets the search go on only when its nearest selectable, if any,
        // is not interactable.
        if (first_selectable >= 0 && ui->hit_rects[first_selectable].interactable) return -1;
    }
    return -1;
}

static void StartPress(App* app, UIState* ui, int32_t handler, int kind) {
    // e is 0 when no handler was found, which only the default branch sees.
    Entity e = handler >= 0 ? ui->hit_rects[handler].entity : 0;
    switch (kind) {
        case HANDLER_SCROLL_RECT: {
            const ScrollRect* s = static_cast<const ScrollRect*>(Component_Get(app, e, KST_TYPE_SCROLL_RECT));
            // A scroll rect takes a left press unless drag_button is 1, and a right or middle
            // press in OtherPress unless it is 0; the press is only recorded as pending with its
            // button, and ScrollDragUpdate runs with it while that button stays down.
            if (s->drag_button != 1) {
                ui->scroll_pending = e;
                ui->scroll_button = LEFT;
            }
            break;
        }
        case HANDLER_SLIDER:
            ui->drag_widget = e;
            SliderFromPointer(app, ui, e);
            break;
        case HANDLER_SCROLLBAR: {
            const Scrollbar* bar = static_cast<const Scrollbar*>(Component_Get(app, e, KST_TYPE_SCROLLBAR));
            float t, start, end;
            if (!ScrollbarAxis(app, ui, bar, &t, &start, &end)) break;
            ui->drag_widget = e;
            // scrollbar_grab is where on the handle the press landed, from 0 at start to 1 at end:
            // start 0.2, end 0.4 and t 0.25 give 0.25; a press off the handle stores -1.
            ui->scrollbar_grab = start < end && start <= t && t <= end ? (t - start) / (end - start) : -1.0f;
            ScrollbarDrag(app, ui, e);
            break;
        }
        case HANDLER_INPUT_FIELD:
            // Editing starts without select-all, then the caret is placed under the pointer as a
            // fresh click.
            BeginEdit(app, ui, e, 0);
            EditPointer(app, ui, 1);
            break;
        case HANDLER_DRAGGABLE:
            // Only pending here; DraggableUpdate runs with it each frame while the left button
            // stays down.
            ui->draggable_pending = e;
            break;
        default:
            break;
    }
}

// Order matters: the handler is found, an open dropdown may consume the press, an edit on any
// other entity ends without submit, and only an unconsumed press sets pressed and selected to the
// hovered entity and starts its handler.
static void LeftPress(App* app, UIState* ui, int32_t hit, const float mouse[2]) {
    ui->press_position[0] = mouse[0];
    ui->press_position[1] = mouse[1];
    int kind = HANDLER_NONE;
    int32_t handler = hit >= 0 ? HandlerUp(app, ui, hit, &kind) : -1;
    // The beneath-fallback applies only when nothing on the chain handles the press and no
    // interactable selectable is hovered.
    if (hit >= 0 && handler < 0 && !ui->hovered) {
        handler = DraggableBeneath(app, ui, hit);
        if (handler >= 0) kind = HANDLER_DRAGGABLE;
    }
    int consumed = ui->dropdown_list ? DropdownPress(app, ui, hit) : 0;
    if (consumed) handler = -1, kind = HANDLER_NONE;
    // A consumed press also ends any edit, since handler is -1 by then.
    if (ui->editing && (handler < 0 || ui->hit_rects[handler].entity != ui->editing)) EndEdit(app, ui, 0);
    if (consumed) {
        ui->pressed = 0;
        return;
    }
    ui->pressed = ui->hovered;
    ui->selected = ui->hovered;
    StartPress(app, ui, handler, kind);
}

// Right or middle press: the first scroll rect up the chain may take it.
static void OtherPress(App* app, UIState* ui, int32_t hit, int button, const float mouse[2]) {
    // The walk stops at the first enabled scroll rect even when its drag_button does not take this
    // button.
    for (int32_t i = hit; i >= 0; i = ParentOf(ui, i)) {
        Entity e = ui->hit_rects[i].entity;
        if (!Enabled(app, e, KST_TYPE_SCROLL_RECT)) continue;
        const ScrollRect* s = static_cast<const ScrollRect*>(Component_Get(app, e, KST_TYPE_SCROLL_RECT));
        if (s->drag_button != 0) {
            ui->scroll_pending = e;
            ui->scroll_button = button;
            ui->press_position[0] = mouse[0];
            ui->press_position[1] = mouse[1];
        }
        return;
    }
}

// ---------------------------------------------------------------- click

void Click(App* app, UIState* ui, Entity entity) {
    // A row of the open list is chosen first; otherwise only the first of toggle, button or
    // dropdown the entity has enabled reacts: a toggle flips and marks value_changed, a button
    // flags clicked, and a dropdown opens its list or closes its own open one.
    if (!app || !ui || !entity) return;
    if (ui->dropdown_list && DropdownChooseRow(app, ui, entity)) return;
    if (Enabled(app, entity, KST_TYPE_TOGGLE)) {
        Toggle* t = static_cast<Toggle*>(Component_Get(app, entity, KST_TYPE_TOGGLE));
        t->is_on = !t->is_on;
        UI_MarkValueChanged(ui, entity);
    } else if (Enabled(app, entity, KST_TYPE_BUTTON)) {
        // A button with no interaction record gets no click.
        if (UIInteraction* r = UI_InteractionOf(ui, entity)) r->clicked = 1;
    } else if (Enabled(app, entity, KST_TYPE_DROPDOWN)) {
        if (ui->dropdown_open == entity && ui->dropdown_list)
            CloseDropdown(app, ui);
        else
            ShowDropdown(app, ui, entity);
    }
}

// ---------------------------------------------------------------- events

// The fields are copied before a binding runs: a callback may add components
// (moving the pools) or entities (growing the interaction records).
static int AnyFlagged(const UIState* ui) {
    // One pass over the records so that a frame without any flag skips the hit rect walk.
    for (int32_t i = 0; i < ui->interaction_capacity; i++) {
        const UIInteraction* r = &ui->interactions[i];
        if (r->clicked | r->value_changed | r->submitted | r->end_edit) return 1;
    }
    return 0;
}

static void FireEvents(App* app, UIState* ui) {
    if (!AnyFlagged(ui)) return;  // the usual frame: no walk over every hit rect
    // Bindings run in hit rect order, one entity at a time; an entity with flags but no hit rect
    // fires nothing.
    for (int32_t i = 0; i < ui->hit_rect_count; i++) {
        Entity e = ui->hit_rects[i].entity;
        const UIInteraction* found = UI_FindInteraction(ui, e);
        if (!found || !(found->clicked || found->value_changed || found->submitted || found->end_edit)) continue;
        UIInteraction flags = *found;
        EventField field;
        // Per entity the order is click, value changes by component type, submit, then end edit,
        // and each component fires only while still enabled at that moment.
        if (flags.clicked && Enabled(app, e, KST_TYPE_BUTTON)) {
            field = static_cast<const Button*>(Component_Get(app, e, KST_TYPE_BUTTON))->on_click;
            Event_Invoke(app, &field);
        }
        if (flags.value_changed) {
            if (Enabled(app, e, KST_TYPE_TOGGLE)) {
                const Toggle* t = static_cast<const Toggle*>(Component_Get(app, e, KST_TYPE_TOGGLE));
                field = t->on_value_changed;
                Event_InvokeBool(app, &field, t->is_on);
            }
            if (Enabled(app, e, KST_TYPE_SLIDER)) {
                const Slider* s = static_cast<const Slider*>(Component_Get(app, e, KST_TYPE_SLIDER));
                field = s->on_value_changed;
                Event_InvokeFloat(app, &field, s->value);
            }
            if (Enabled(app, e, KST_TYPE_SCROLLBAR)) {
                const Scrollbar* s = static_cast<const Scrollbar*>(Component_Get(app, e, KST_TYPE_SCROLLBAR));
                field = s->on_value_changed;
                Event_InvokeFloat(app, &field, s->value);
            }
            if (Enabled(app, e, KST_TYPE_SCROLL_RECT)) {
                field = static_cast<const ScrollRect*>(Component_Get(app, e, KST_TYPE_SCROLL_RECT))->on_value_changed;
                Event_Invoke(app, &field);
            }
            if (Enabled(app, e, KST_TYPE_DROPDOWN)) {
                const Dropdown* d = static_cast<const Dropdown*>(Component_Get(app, e, KST_TYPE_DROPDOWN));
                field = d->on_value_changed;
                Event_InvokeFloat(app, &field, float(d->value));
            }
            if (Enabled(app, e, KST_TYPE_INPUT_FIELD)) {
                field = static_cast<const InputField*>(Component_Get(app, e, KST_TYPE_INPUT_FIELD))->on_value_changed;
                Event_Invoke(app, &field);
            }
        }
        if (flags.submitted && Enabled(app, e, KST_TYPE_INPUT_FIELD)) {
            field = static_cast<const InputField*>(Component_Get(app, e, KST_TYPE_INPUT_FIELD))->on_submit;
            Event_Invoke(app, &field);
        }
        if (flags.end_edit && Enabled(app, e, KST_TYPE_INPUT_FIELD)) {
            field = static_cast<const InputField*>(Component_Get(app, e, KST_TYPE_INPUT_FIELD))->on_end_edit;
            Event_Invoke(app, &field);
        }
    }
}

// ---------------------------------------------------------------- the step

static void StartFrame(UIState* ui) {
    // clicked, submitted and end_edit last one frame; value_changed takes what was deferred into
    // changed_next_frame before this step, and that deferral is then reset.
    ui->update_started = 1;
    for (int32_t i = 0; i < ui->interaction_capacity; i++) {
        UIInteraction* r = &ui->interactions[i];
        r->clicked = r->submitted = r->end_edit = 0;
        r->value_changed = r->changed_next_frame;
        r->changed_next_frame = 0;
    }
}

// Entities held by a press, drag or scroll lose that role once they have no hit rect; an edited
// field that lost its rect or its enabled InputField is ended through EndEdit so text input is
// turned off as well.
static void ForgetVanished(App* app, UIState* ui) {
    Entity* tracked[] = {&ui->pressed, &ui->drag_widget, &ui->scroll_dragging, &ui->scroll_pending,
                         &ui->draggable_active, &ui->draggable_pending};
    for (Entity* e : tracked)
        if (*e && UI_HitRectOf(ui, *e) < 0) *e = 0;
    if (ui->editing && (UI_HitRectOf(ui, ui->editing) < 0 || !Enabled(app, ui->editing, KST_TYPE_INPUT_FIELD)))
        EndEdit(app, ui, 0);
}

// Tests from the last rect backward so the one drawn on top wins; with an unusable pointer nothing
// is hit and the pointer counts as off the UI.
static int32_t HitTest(UIState* ui, int usable) {
    if (usable)
        for (int32_t i = ui->hit_rect_count - 1; i >= 0; i--)
            if (PointerHits(ui, i)) {
                ui->pointer_over_ui = 1;
                ui->pointer_target = ui->hit_rects[i].entity;
                return i;
            }
    ui->pointer_over_ui = 0;
    ui->pointer_target = 0;
    return -1;
}

// The nearest selectable on the chain decides hover: an interactable one is hovered, a
// non-interactable one blocks hover for everything beneath it.
static Entity HoverOf(const UIState* ui, int32_t hit) {
    for (int32_t i = hit; i >= 0; i = ParentOf(ui, i))
        if (ui->hit_rects[i].selectable_kind) return ui->hit_rects[i].interactable ? ui->hit_rects[i].entity : 0;
    return 0;
}

static void LeftRelease(App* app, UIState* ui) {
    // A final slider update and draggable move use the release position before the state is
    // cleared.
    if (ui->drag_widget && Enabled(app, ui->drag_widget, KST_TYPE_SLIDER)) SliderFromPointer(app, ui, ui->drag_widget);
    if (ui->draggable_active) DraggableMove(app, ui);
    // A click needs the release over the pressed entity with no slider or scrollbar drag, scroll
    // drag or active draggable under way.
    if (ui->pressed && ui->pressed == ui->hovered && !ui->drag_widget && !ui->scroll_dragging &&
        !ui->draggable_active)
        Click(app, ui, ui->pressed);
    ui->draggable_pending = ui->draggable_active = 0;
    if (ui->mouse_selecting) EditEndMouseSelection(app, ui);
    ui->pressed = ui->drag_widget = 0;
}

static void ScrollWheelAt(App* app, UIState* ui, int32_t hit, float wheel) {
    for (int32_t i = hit; i >= 0; i = ParentOf(ui, i)) {
        Entity e = ui->hit_rects[i].entity;
        if (Enabled(app, e, KST_TYPE_SCROLL_RECT)) {
            ScrollWheel(app, ui, e, wheel);
            return;
        }
    }
}

// Flags reset and vanished entities are dropped before anything reads them, and events fire last
// so bindings see the whole frame's changes.
void UI_Update(App* app, int, int) {
    if (!app || !app->ui || !app->world) return;
    UIState* ui = app->ui;
    StartFrame(ui);
    ForgetVanished(app, ui);

    InputVec2 m = Input_MousePosition(app);
    float mouse[2] = {m.x, m.y};
    PointerToRoots(ui, mouse);
    // A touch pointer outside the window gives no hit and no wheel scrolling.
    int usable = !(Input_PointerIsTouch(app) && !Input_MouseInWindow(app));
    int32_t hit = HitTest(ui, usable);

    // press_target keeps the left-pressed entity through the release frame and is cleared at the
    // start of the next frame.
    if (ui->release_pending) ui->press_target = 0, ui->release_pending = 0;
    if (Input_MouseButtonPressed(app, LEFT)) ui->press_target = ui->pointer_target;
    if (Input_MouseButtonReleased(app, LEFT)) ui->release_pending = 1;
    ui->hovered = hit >= 0 ? HoverOf(ui, hit) : 0;

    if (Input_MouseButtonPressed(app, LEFT)) {
        LeftPress(app, ui, hit, mouse);
    } else if (Input_MouseButtonDown(app, LEFT)) {
        if (ui->drag_widget && Enabled(app, ui->drag_widget, KST_TYPE_SLIDER))
            SliderFromPointer(app, ui, ui->drag_widget);
        if (ui->drag_widget && Enabled(app, ui->drag_widget, KST_TYPE_SCROLLBAR))
            ScrollbarDrag(app, ui, ui->drag_widget);
        if (ui->mouse_selecting) EditPointer(app, ui, 0);
    }
    // Right and middle presses are ignored while a scroll drag is under way.
    for (int button : {RIGHT, MIDDLE})
        if (Input_MouseButtonPressed(app, button) && hit >= 0 && !ui->scroll_dragging)
            OtherPress(app, ui, hit, button, mouse);
    if ((ui->scroll_pending || ui->scroll_dragging) && Input_MouseButtonDown(app, ui->scroll_button))
        ScrollDragUpdate(app, ui);
    if ((ui->draggable_pending || ui->draggable_active) && Input_MouseButtonDown(app, LEFT))
        DraggableUpdate(app, ui);
    if (Input_MouseButtonReleased(app, LEFT)) LeftRelease(app, ui);
    // A scroll drag or pending scroll ends on release of the button that started it.
    if (ui->scroll_button && Input_MouseButtonReleased(app, ui->scroll_button))
        ui->scroll_pending = ui->scroll_dragging = 0;

    float wheel = Input_MouseWheel(app);
    if (wheel != 0 && std::isfinite(wheel) && usable && hit >= 0) ScrollWheelAt(app, ui, hit, wheel);

    // While a field is edited, keys go to editing instead of navigation.
    if (ui->editing)
        EditKeyboard(app, ui);
    else
        Navigate(app, ui);
    FireEvents(app, ui);
}
