// Value widgets reacting to the pointer, the wheel and navigation steps:
// a Slider following the pointer, Slider and Scrollbar steps, and dragging and
// wheel-scrolling a scroll rect's content.

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/input/input.h"
#include "ui/input/ui_input.h"
#include "ui/scroll/ui_scroll.h"
#include "world/components/component.h"
#include "world/transform/transform.h"

// Turns pointer positions, navigation steps and wheel turns into slider and scrollbar values and
// scroll rect content positions. Every entry point first fetches its component through EnabledOf,
// so input to a missing or disabled Slider, Scrollbar or ScrollRect is ignored. Slider changes go
// through SetSliderValue, which reports a change to the UI only when the number differs. Dragging
// has two stages kept in UIState: ScrollDragUpdate turns scroll_pending into scroll_dragging once
// the pointer passes the drag threshold, recording the start pointer and content position, and
// later updates move the content relative to that start.
template <class T>
static T* EnabledOf(App* app, Entity e, int32_t type) {
    T* record = static_cast<T*>(Component_Get(app, e, type));
    return record && Component_IsEnabled(app, e, type) ? record : nullptr;
}

// Written as a negated inequality so a NaN value, which is unequal to everything, is still stored
// and reported.
static void SetSliderValue(UIState* ui, Entity e, Slider* s, float value) {
    if (!(value != s->value)) return;
    s->value = value;
    UI_MarkValueChanged(ui, e);
}

// std::clamp needs lo <= hi, so the bounds are ordered first and a slider whose min_value exceeds
// max_value still clamps; ClampBetween(12, 10, 0) gives 10 and ClampBetween(5, 10, 0) gives 5.
static float ClampBetween(float v, float a, float b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// The track is the hit rect of the handle's parent, or of the fill's parent when there is no
// handle, falling back to the slider's own hit rect; the pointer's fraction along that track picks
// the value.
void SliderFromPointer(App* app, UIState* ui, Entity e) {
    Slider* s = EnabledOf<Slider>(app, e, KST_TYPE_SLIDER);
    if (!s) return;
    Entity part = s->handle_rect ? s->handle_rect : s->fill_rect;
    int32_t area = part ? UI_HitRectOf(ui, Transform_GetParent(app, part)) : -1;
    if (area < 0) area = UI_HitRectOf(ui, e);
    float local[2];
    if (area < 0 || !UI_NodeLocalPoint(ui, area, local)) return;
    const UIHitRect* r = &ui->hit_rects[area];
    // Directions 2 and 3 use the y axis and height; directions 1 and 3 count from the far end.
    int vertical = s->direction == 2 || s->direction == 3;
    int reversed = s->direction == 1 || s->direction == 3;
    float length = vertical ? r->height : r->width;
    float t;
    // A zero, negative or NaN length cannot be divided by, so the pointer counts as sitting at
    // local 0, which becomes t = 1 on a reversed track.
    if (!(length > 0)) {
        t = reversed ? 1.0f : 0.0f;
    } else {
        // local[vertical] picks x or y; local x 30 on a 120-wide track gives t = 0.25, or 0.75
        // when reversed.
        t = local[vertical] / length;
        if (reversed) t = 1 - t;
        t = std::clamp(t, 0.0f, 1.0f);
    }
    if (!std::isfinite(s->min_value) || !std::isfinite(s->max_value)) return;
    // Example: min 0, max 10, t 0.25 gives 2.5, which whole_numbers rounds to 3 because std::round
    // rounds halves away from zero; the clamp keeps float error in the interpolation from landing
    // past a bound.
    float value = s->min_value + (s->max_value - s->min_value) * t;
    value = ClampBetween(value, s->min_value, s->max_value);
    if (s->whole_numbers) value = std::round(value);
    SetSliderValue(ui, e, s, value);
}

// Whole-number sliders move one unit; others move a tenth of the range, so min 0, max 50 steps by
// 5.
void SliderStep(App* app, UIState* ui, Entity e, int toward_max) {
    Slider* s = EnabledOf<Slider>(app, e, KST_TYPE_SLIDER);
    if (!s) return;
    if (!std::isfinite(s->min_value) || !std::isfinite(s->max_value)) return;
    float value;
    if (s->whole_numbers) {
        // One whole unit toward the chosen end, whichever way round the bounds are.
        float step = s->max_value >= s->min_value ? 1.0f : -1.0f;
        // Rounding after the clamp also snaps a fractional start; value 2.4 stepping up on 0..10
        // gives round(3.4) = 3.
        value = std::round(ClampBetween(s->value + (toward_max ? step : -step), s->min_value, s->max_value));
    } else {
        // Reversed bounds give a negative step, so toward_max still heads for max_value; equal
        // bounds give 0, replaced by 0.1, and the clamp then pins the value to that single bound.
        float step = (s->max_value - s->min_value) * 0.1f;
        if (step == 0) step = 0.1f;
        value = ClampBetween(s->value + (toward_max ? step : -step), s->min_value, s->max_value);
    }
    // A NaN current value passes through the sum and the clamp; it is rejected here rather than
    // stored.
    if (!std::isfinite(value)) return;
    SetSliderValue(ui, e, s, value);
}

void ScrollbarStep(App* app, UIState* ui, Entity e, int toward_max) {
    Scrollbar* bar = EnabledOf<Scrollbar>(app, e, KST_TYPE_SCROLLBAR);
    if (!bar) return;
    // number_of_steps 5 gives steps of 0.25; fewer than two steps fall back to 0.1.
    float step = bar->number_of_steps >= 2 ? 1.0f / float(bar->number_of_steps - 1) : 0.1f;
    ScrollbarSetValue(app, ui, e, bar, bar->value + (toward_max ? step : -step));
}

// ---------------------------------------------------------------- scroll rects

// The pointer in the content parent's rectangle, with the content's rect.
static int ContentPointer(App* app, UIState* ui, const ScrollRect* s, RectTransform** content, float out[2]) {
    *content = static_cast<RectTransform*>(Component_Get(app, s->content, KST_TYPE_RECT_TRANSFORM));
    if (!*content) return 0;
    // Fails when the content has no RectTransform or its parent has no hit rect, and every caller
    // then ignores the input.
    int32_t parent = UI_HitRectOf(ui, Transform_GetParent(app, s->content));
    return parent >= 0 && UI_NodeLocalPoint(ui, parent, out);
}

// Damps an overshoot: the result grows with |overflow| but stays below view_size, keeping
// overflow's sign. View 100 and overflow 100 give (1 - 1/1.55) * 100, about 35.5. A non-positive
// or NaN view gives 0.
static float Rubber(float overflow, float view_size) {
    if (!(view_size > 0)) return 0;
    float r = (1 - 1 / (std::fabs(overflow) * 0.55f / view_size + 1)) * view_size;
    return overflow < 0 ? -r : r;
}

// Applies a move of (dx, dy) view units through the view-to-content matrix.
static void MoveBy(App* app, UIState* ui, Entity e, const ScrollRect* s, const RectTransform* content,
                   const ScrollBounds* b, const float d[2]) {
    // position = anchored_position + M·d with M the 2×2 view_to_content matrix read row by row;
    // the identity matrix and d (5, -3) shift the content by (5, -3).
    const float(*m)[2] = b->view_to_content;
    float position[2] = {content->anchored_position[0] + d[0] * m[0][0] + d[1] * m[0][1],
                         content->anchored_position[1] + d[0] * m[1][0] + d[1] * m[1][1]};
    // A non-finite result leaves the content where it is.
    if (std::isfinite(position[0]) && std::isfinite(position[1])) SetContentPosition(app, ui, e, s, position);
}

static void ScrollDragMove(App* app, UIState* ui) {
    Entity e = ui->scroll_dragging;
    ScrollRect* s = EnabledOf<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT);
    RectTransform* content;
    float p[2];
    ScrollBounds b;
    if (!s || !ContentPointer(app, ui, s, &content, p) || !ScrollBoundsOf(app, ui, e, s, &b)) return;
    // d is how far the content must still go: pointer travel since the drag began, plus the start
    // position, minus the current position. Start pointer (10,0), start content (0,0), pointer
    // (40,0) and content at (20,0) give d = (10,0).
    float d[2] = {p[0] - ui->scroll_start_pointer[0] + ui->scroll_start_content[0] - content->anchored_position[0],
                  p[1] - ui->scroll_start_pointer[1] + ui->scroll_start_content[1] - content->anchored_position[1]};
    const float(*m)[2] = b.view_to_content;
    // MoveBy multiplies by view_to_content, so d is first taken back through the inverse matrix;
    // when |det| is below 1e-12, d is left unconverted.
    float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (std::fabs(det) >= 1e-12f) {
        float x = (m[1][1] * d[0] - m[0][1] * d[1]) / det, y = (m[0][0] * d[1] - m[1][0] * d[0]) / det;
        d[0] = x, d[1] = y;
    }
    // Axes the scroll rect does not allow are zeroed in view space, after the conversion.
    if (!s->horizontal) d[0] = 0;
    if (!s->vertical) d[1] = 0;
    // For movement_type 1 and 2 each nonzero axis of ScrollOffset's o is added to d, and type 1
    // then takes Rubber(o, view) back out; o = 100 on a 100-wide view adds 100 under type 2 but
    // about 64.5 under type 1.
    if (s->movement_type == 1 || s->movement_type == 2) {
        float o[2];
        ScrollOffset(&b, s, d, o);
        float view[2] = {b.view_max[0] - b.view_min[0], b.view_max[1] - b.view_min[1]};
        for (int k = 0; k < 2; k++) {
            if (o[k] == 0) continue;
            d[k] += o[k];
            if (s->movement_type == 1) d[k] -= Rubber(o[k], view[k]);
        }
    }
    MoveBy(app, ui, e, s, content, &b, d);
}

// scroll_pending is cleared before the scroll rect and content are checked, so a start that fails
// is not retried on later updates.
void ScrollDragUpdate(App* app, UIState* ui) {
    if (ui->scroll_pending && !ui->scroll_dragging) {
        if (!UI_PastDragThreshold(app, ui)) return;
        Entity e = ui->scroll_pending;
        ui->scroll_pending = 0;
        ScrollRect* s = EnabledOf<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT);
        RectTransform* content;
        float p[2];
        if (!s || !ContentPointer(app, ui, s, &content, p)) return;
        ui->scroll_dragging = e;
        // Later moves are measured from these start values, so they must be read in the same
        // update that sets scroll_dragging.
        ui->scroll_start_pointer[0] = p[0];
        ui->scroll_start_pointer[1] = p[1];
        ui->scroll_start_content[0] = content->anchored_position[0];
        ui->scroll_start_content[1] = content->anchored_position[1];
        s->velocity[0] = s->velocity[1] = 0;
        ui->pressed = 0;
    }
    if (ui->scroll_dragging) ScrollDragMove(app, ui);
}

// The delta is -wheel * scroll_sensitivity, applied on y, or on x when only horizontal scrolling
// is allowed.
void ScrollWheel(App* app, UIState* ui, Entity e, float wheel) {
    ScrollRect* s = EnabledOf<ScrollRect>(app, e, KST_TYPE_SCROLL_RECT);
    RectTransform* content = s ? static_cast<RectTransform*>(Component_Get(app, s->content, KST_TYPE_RECT_TRANSFORM))
                               : nullptr;
    ScrollBounds b;
    if (!content || !ScrollBoundsOf(app, ui, e, s, &b)) return;
    float amount = -wheel * s->scroll_sensitivity;
    float d[2] = {0, amount};
    if (s->horizontal && !s->vertical) d[0] = amount, d[1] = 0;
    // Only movement_type 2 adds the ScrollOffset correction to wheel moves; type 1 has no elastic
    // pass here.
    if (s->movement_type == 2) {
        float o[2];
        ScrollOffset(&b, s, d, o);
        d[0] += o[0];
        d[1] += o[1];
    }
    MoveBy(app, ui, e, s, content, &b, d);
    // Marks the node's interaction record, when it has one, after the move is attempted.
    if (UIInteraction* r = UI_InteractionOf(ui, e)) r->wheel_scrolled = 1;
}
