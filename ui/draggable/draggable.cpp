// Draggable: the left button moves a UI element (the Draggable's target, or
// its own entity) inside its parent's rectangle, optionally kept inside it.

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/input/input.h"
#include "ui/input/ui_input.h"
#include "world/components/component.h"
#include "world/transform/transform.h"

// The target's RectTransform and its parent's hit rect, or 0.
static int TargetOf(App* app, UIState* ui, Entity draggable, RectTransform** rect, int32_t* parent) {
    // Returns 0 when the Draggable is missing or disabled. Otherwise it writes both outputs, using
    // the Draggable's own entity when its target is 0, and returns 1 only when that target has a
    // RectTransform and its parent has a hit rect.
    const Draggable* d = static_cast<const Draggable*>(Component_Get(app, draggable, KST_TYPE_DRAGGABLE));
    if (!d || !Component_IsEnabled(app, draggable, KST_TYPE_DRAGGABLE)) return 0;
    Entity target = d->target ? d->target : draggable;
    *rect = static_cast<RectTransform*>(Component_Get(app, target, KST_TYPE_RECT_TRANSFORM));
    *parent = UI_HitRectOf(ui, Transform_GetParent(app, target));
    return *rect && *parent >= 0;
}

static void StartDrag(App* app, UIState* ui, Entity draggable) {
    RectTransform* rect;
    int32_t parent;
    if (!TargetOf(app, ui, draggable, &rect, &parent)) return;
    const Draggable* d = static_cast<const Draggable*>(Component_Get(app, draggable, KST_TYPE_DRAGGABLE));
    // d cannot be null here because TargetOf has just found it enabled. The target's own hit rect
    // supplies the four corners measured below.
    int32_t own = UI_HitRectOf(ui, d->target ? d->target : draggable);
    float pointer[2];
    if (own < 0 || !UI_NodeLocalPoint(ui, parent, pointer)) return;
    const UIHitRect* p = &ui->hit_rects[parent];
    // Determinant of the parent's 2x2 axis matrix, used to solve each corner into parent axis
    // units. The negated test also rejects NaN, so a collapsed parent starts no drag.
    float det = p->x_axis[0] * p->y_axis[1] - p->y_axis[0] * p->x_axis[1];
    if (!(std::fabs(det) >= 1e-12f)) return;
    const UIHitRect* t = &ui->hit_rects[own];
    float bounds[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    // Corners go (0,0), (w,0), (w,h), (0,h). Each one, taken relative to the parent origin, is
    // solved by Cramer's rule into (u, v). For example, with identity parent axes at (0,0) and a
    // target at (10,20) sized 30x40, bounds become {10, 20, 40, 60}: min u, min v, max u, max v.
    for (int corner = 0; corner < 4; corner++) {
        float a = (corner == 1 || corner == 2) ? t->width : 0, b = corner >= 2 ? t->height : 0;
        float x = t->origin[0] + t->x_axis[0] * a + t->y_axis[0] * b - p->origin[0];
        float y = t->origin[1] + t->x_axis[1] * a + t->y_axis[1] * b - p->origin[1];
        float u = (p->y_axis[1] * x - p->y_axis[0] * y) / det, v = (p->x_axis[0] * y - p->x_axis[1] * x) / det;
        bounds[0] = std::min(bounds[0], u);
        bounds[1] = std::min(bounds[1], v);
        bounds[2] = std::max(bounds[2], u);
        bounds[3] = std::max(bounds[3], v);
    }
    // Any non-finite bound abandons the drag. The caller has already cleared draggable_pending, so
    // the press is not retried.
    for (float b : bounds)
        if (!std::isfinite(b)) return;
    // DraggableMove applies each delta to these start values instead of accumulating, so rounding
    // does not drift over a long drag.
    ui->draggable_active = draggable;
    ui->drag_start_pointer[0] = pointer[0];
    ui->drag_start_pointer[1] = pointer[1];
    ui->drag_start_position[0] = rect->anchored_position[0];
    ui->drag_start_position[1] = rect->anchored_position[1];
    std::copy(bounds, bounds + 4, ui->drag_bounds);
    ui->drag_parent_size[0] = p->width;
    ui->drag_parent_size[1] = p->height;
    ui->pressed = 0;
}

void DraggableMove(App* app, UIState* ui) {
    RectTransform* rect;
    int32_t parent;
    float pointer[2];
    if (!TargetOf(app, ui, ui->draggable_active, &rect, &parent) || !UI_NodeLocalPoint(ui, parent, pointer)) return;
    const Draggable* d = static_cast<const Draggable*>(Component_Get(app, ui->draggable_active, KST_TYPE_DRAGGABLE));
    // Pointer movement since the press, in the parent's local units.
    float delta[2] = {pointer[0] - ui->drag_start_pointer[0], pointer[1] - ui->drag_start_pointer[1]};
    if (d->clamp_to_parent)
        for (int k = 0; k < 2; k++) {
            // lo and hi bound the delta that keeps the box inside [0, parent size]. With bounds
            // 10..40 and width 100, lo is -10 and hi is 60. A box wider than the parent, such as
            // 0..150 in 100, has lo 0 and hi -50, so the delta becomes -25 and the overhang is
            // split evenly.
            float lo = -ui->drag_bounds[k], hi = ui->drag_parent_size[k] - ui->drag_bounds[k + 2];
            delta[k] = lo > hi ? (lo + hi) / 2 : std::clamp(delta[k], lo, hi);
        }
    // A non-finite delta leaves the position as it was for this call.
    if (!std::isfinite(delta[0]) || !std::isfinite(delta[1])) return;
    rect->anchored_position[0] = ui->drag_start_position[0] + delta[0];
    rect->anchored_position[1] = ui->drag_start_position[1] + delta[1];
}

void DraggableUpdate(App* app, UIState* ui) {
    // A pending press turns into a drag only once the threshold is passed. Pending is cleared
    // before StartDrag, so a start that fails is dropped.
    if (ui->draggable_pending && !ui->draggable_active) {
        if (!UI_PastDragThreshold(app, ui)) return;
        Entity pending = ui->draggable_pending;
        ui->draggable_pending = 0;
        StartDrag(app, ui, pending);
    }
    // Runs on the same call that started the drag, so the first move is not delayed.
    if (ui->draggable_active) DraggableMove(app, ui);
}
