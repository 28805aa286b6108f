// Scroll bounds, content movement, scrollbar synchronisation and dragging.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/layout/ui_layout.h"
#include "ui/scroll/ui_scroll.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"

// Works out the scroll bounds of a ScrollRect in its viewport's local frame, moves the content
// each frame, and keeps scrollbars, handles and sliders in step. ScrollBoundsOf is the shared
// base: it gives the content box and view box in viewport coordinates, plus a matrix that turns
// viewport moves into the content parent's anchored_position space. MoveContent, ScrollSyncBars
// and SetScrollNormalized all pass positions through that matrix into SetContentPosition. A change
// to a bar's value flows through ScrollbarSetValue and ScrollbarSync back into every ScrollRect
// that names the bar. Each scroll's drag velocity, last position and wheel flag live in its
// UIInteraction record.
static float Determinant(const float x[2], const float y[2]) { return x[0] * y[1] - y[0] * x[1]; }

// (u, v) with p = origin + x u + y v.
static void ToFrame(const UINode* node, const float p[2], float det, float out[2]) {
    float px = p[0] - node->origin[0], py = p[1] - node->origin[1];
    // Solves by Cramer's rule, so det must be nonzero. For example, with x=(2,0), y=(0,1), origin
    // 0 and p=(4,3), det is 2 and out is (2,3).
    out[0] = (node->y_axis[1] * px - node->y_axis[0] * py) / det;
    out[1] = (node->x_axis[0] * py - node->x_axis[1] * px) / det;
}

// Returns 0 when any pointer is null, when the viewport or content has no node, when the content
// has no parent node or no RectTransform, or when either frame is degenerate. A zero viewport
// falls back to the scroll entity itself.
int ScrollBoundsOf(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll, ScrollBounds* out) {
    if (!ui || !scroll || !out) return 0;
    int32_t view = UI_NodeIndex(ui, scroll->viewport ? scroll->viewport : scroll_entity);
    int32_t content = UI_NodeIndex(ui, scroll->content);
    if (view < 0 || content < 0) return 0;
    int32_t parent = ui->nodes[content].parent;
    if (parent < 0 || !Component_Get(app, scroll->content, KST_TYPE_RECT_TRANSFORM)) return 0;
    const UINode* v = &ui->nodes[view];
    const UINode* p = &ui->nodes[parent];
    float view_det = Determinant(v->x_axis, v->y_axis);
    float parent_det = Determinant(p->x_axis, p->y_axis);
    // The negated comparison also rejects NaN determinants.
    if (!(std::fabs(view_det) >= 1e-12f) || !(std::fabs(parent_det) >= 1e-12f)) return 0;
    float corners[4][2];
    UI_NodeCorners(&ui->nodes[content], corners);
    // Takes the box around the content's four corners, measured in viewport coordinates, which may
    // be rotated or skewed relative to the content.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (auto& corner : corners) {
        float local[2];
        ToFrame(v, corner, view_det, local);
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], local[k]);
            hi[k] = std::max(hi[k], local[k]);
        }
    }
    const RectTransform* rect =
        static_cast<const RectTransform*>(Component_Get(app, scroll->content, KST_TYPE_RECT_TRANSFORM));
    float view_size[2] = {v->width, v->height};
    for (int k = 0; k < 2; k++) {
        float size = hi[k] - lo[k];
        // Content smaller than the view is grown to the view's size, so it has no room to scroll.
        // The pivot picks which edge stays put. With view 100, content 10..50 and pivot 0, centre
        // is 30+30=60, giving 10..110, so the low edge stays. With pivot 1, centre is 0, giving
        // -50..50, so the high edge stays.
        if (view_size[k] > size) {
            float centre = (lo[k] + hi[k]) / 2 - (rect->pivot[k] - 0.5f) * (view_size[k] - size);
            lo[k] = centre - view_size[k] / 2;
            hi[k] = centre + view_size[k] / 2;
        }
        // The view box always spans 0 to the viewport node's width and height.
        out->view_min[k] = 0;
        out->view_max[k] = view_size[k];
        out->content_min[k] = lo[k];
        out->content_max[k] = hi[k];
    }
    // Inverse of the parent's axes times the viewport's axes.
    float inv[2][2] = {{p->y_axis[1] / parent_det, -p->y_axis[0] / parent_det},
                       {-p->x_axis[1] / parent_det, p->x_axis[0] / parent_det}};
    float a[2][2] = {{v->x_axis[0], v->y_axis[0]}, {v->x_axis[1], v->y_axis[1]}};
    // The product maps a displacement along the viewport's axes into the content parent's frame,
    // which is where anchored_position lives.
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) out->view_to_content[r][c] = inv[r][0] * a[0][c] + inv[r][1] * a[1][c];
    return 1;
}

// Gives how far the content, after an extra trial shift, must move to close a gap at a view edge;
// the result is 0 for movement types other than 1 and 2. Gaps within 0.001 count as none. With
// view 0..100 and content 10..210, low is -10, so out[0] is -10. With content -150..50, high is
// 50.
void ScrollOffset(const ScrollBounds* b, const ScrollRect* scroll, const float trial[2], float out[2]) {
    out[0] = out[1] = 0;
    if (scroll->movement_type != 1 && scroll->movement_type != 2) return;
    float d[2] = {trial ? trial[0] : 0.0f, trial ? trial[1] : 0.0f};
    if (scroll->horizontal) {
        float low = b->view_min[0] - (b->content_min[0] + d[0]);
        float high = b->view_max[0] - (b->content_max[0] + d[0]);
        out[0] = low < -0.001f ? low : high > 0.001f ? high : 0.0f;
    }
    if (scroll->vertical) {
        float high = b->view_max[1] - (b->content_max[1] + d[1]);
        float low = b->view_min[1] - (b->content_min[1] + d[1]);
        out[1] = high > 0.001f ? high : low < -0.001f ? low : 0.0f;
    }
}

void SetContentPosition(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll,
                        const float position[2]) {
    // Axes that cannot scroll keep their current coordinate.
    if (!scroll) return;
    RectTransform* rect = static_cast<RectTransform*>(Component_Get(app, scroll->content, KST_TYPE_RECT_TRANSFORM));
    if (!rect) return;
    float target[2] = {scroll->horizontal ? position[0] : rect->anchored_position[0],
                       scroll->vertical ? position[1] : rect->anchored_position[1]};
    // Moves of at most 1e-5 on both axes write nothing and mark no value change.
    if (!(std::fabs(target[0] - rect->anchored_position[0]) > 1e-5f) &&
        !(std::fabs(target[1] - rect->anchored_position[1]) > 1e-5f))
        return;
    rect->anchored_position[0] = target[0];
    rect->anchored_position[1] = target[1];
    UI_MarkValueChanged(ui, scroll_entity);
}

static void Apply(const float m[2][2], const float v[2], float out[2]) {
    // Both results are computed before writing, so out may be the same array as v.
    float x = m[0][0] * v[0] + m[0][1] * v[1], y = m[1][0] * v[0] + m[1][1] * v[1];
    out[0] = x;
    out[1] = y;
}

static int Invert(const float m[2][2], float out[2][2]) {
    float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    // On a tiny or NaN determinant it returns 0 and leaves out unchanged.
    if (!(std::fabs(det) >= 1e-12f)) return 0;
    out[0][0] = m[1][1] / det;
    out[0][1] = -m[0][1] / det;
    out[1][0] = -m[1][0] / det;
    out[1][1] = m[0][0] / det;
    return 1;
}

// Critically damped spring toward the offset: never passes it.
static void SmoothDamp(float offset, float smooth_time, float dt, float* velocity, float* move) {
    smooth_time = std::max(smooth_time, 0.0001f);
    float w = 2 / smooth_time, x = w * dt;
    // The cubic term gives a fast approximation of e^-x.
    float k = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float t = (*velocity - w * offset) * dt;
    float v = (*velocity - w * t) * k;
    // m is this frame's move toward the offset. With offset 10, smooth_time 0.1, dt 0.1 and
    // velocity 0: w=20, x=2, k≈0.147, t=-20, so v≈58.8 and m≈5.59.
    float m = offset + (t - offset) * k;
    // The guard cuts the step at the offset and drops velocity, so a large dt cannot overshoot.
    if ((offset > 0 && m > offset) || (offset < 0 && m <= offset)) {
        m = offset;
        v = 0;
    }
    // Speeds under 1 unit per second snap to zero so the spring comes to rest.
    if (std::fabs(v) < 1) v = 0;
    *velocity = v;
    *move = m;
}

// Returns without change when the entity has no node, the content has no RectTransform, bounds
// fail or there is no interaction record.
static void MoveContent(App* app, UIState* ui, Entity entity, ScrollRect* scroll, float dt) {
    if (UI_NodeIndex(ui, entity) < 0) return;
    RectTransform* rect = static_cast<RectTransform*>(Component_Get(app, scroll->content, KST_TYPE_RECT_TRANSFORM));
    ScrollBounds b;
    if (!rect || !ScrollBoundsOf(app, ui, entity, scroll, &b)) return;
    UIInteraction* record = UI_InteractionOf(ui, entity);
    if (!record) return;
    float o[2];
    ScrollOffset(&b, scroll, nullptr, o);
    int dragging = ui->scroll_dragging == entity;
    float* velocity = scroll->velocity;
    // Motion is applied only when not dragging and there is either an out-of-bounds offset or
    // leftover velocity.
    if (!dragging && (o[0] != 0 || o[1] != 0 || velocity[0] != 0 || velocity[1] != 0)) {
        float to_view[2][2];
        float v[2] = {velocity[0], velocity[1]};
        // Stored velocity is in content-parent space; it is turned into viewport axes so that it
        // shares axes with the offset. If the matrix is singular, it is used as it stands.
        int invertible = Invert(b.view_to_content, to_view);
        if (invertible) Apply(to_view, velocity, v);
        float move[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            // Movement type 1 springs back elastically on any axis that is out of bounds.
            if (scroll->movement_type == 1 && o[k] != 0) {
                // A frame that had wheel input triples the smooth time, so the spring-back is
                // slower.
                float smooth = scroll->elasticity * (record->wheel_scrolled ? 3.0f : 1.0f);
                SmoothDamp(o[k], smooth, dt, &v[k], &move[k]);
            } else if (scroll->inertia) {
                // Raising the rate to the power dt keeps the decay independent of frame rate; for
                // example, a rate of 0.135 over dt 1 leaves 13.5% of the speed. A negative rate is
                // treated as 0 and stops the motion.
                v[k] *= std::pow(std::max(scroll->deceleration_rate, 0.0f), dt);
                // Written negated so NaN speeds also become zero.
                if (!(std::fabs(v[k]) >= 1)) v[k] = 0;
                move[k] = v[k] * dt;
            } else {
                v[k] = 0;
                move[k] = 0;
            }
        }
        // Clamped movement adds the offset the trial move would leave, so the content stops
        // exactly at the bound.
        if (scroll->movement_type == 2) {
            float clamp[2];
            ScrollOffset(&b, scroll, move, clamp);
            move[0] += clamp[0];
            move[1] += clamp[1];
        }
        if (invertible)
            Apply(b.view_to_content, v, velocity);
        else
            velocity[0] = v[0], velocity[1] = v[1];
        float delta[2];
        Apply(b.view_to_content, move, delta);
        float position[2] = {rect->anchored_position[0] + delta[0], rect->anchored_position[1] + delta[1]};
        SetContentPosition(app, ui, entity, scroll, position);
    }
    // While dragging, velocity eases toward the observed content speed by a factor of 10*dt,
    // capped at 1; at dt 0.02 it closes 20% of the gap each frame.
    if (dragging && scroll->inertia && record->previous_position_valid) {
        float blend = std::min(10 * dt, 1.0f);
        for (int k = 0; k < 2; k++) {
            float observed = (rect->anchored_position[k] - record->previous_content_position[k]) / dt;
            velocity[k] += (observed - velocity[k]) * blend;
        }
    }
    // Axes that cannot scroll never keep velocity, so nothing drifts on them after a drag.
    if (!scroll->horizontal) velocity[0] = 0;
    if (!scroll->vertical) velocity[1] = 0;
    // The position is recorded every frame so that the next drag frame measures speed from here.
    record->previous_content_position[0] = rect->anchored_position[0];
    record->previous_content_position[1] = rect->anchored_position[1];
    record->previous_position_valid = 1;
    // The wheel flag lasts only one frame of movement.
    record->wheel_scrolled = 0;
}

void ScrollMoveContents(App* app, UIState* ui, float dt) {
    // A zero, negative or NaN dt is rejected; the drag velocity divides by it.
    if (!ui || !(dt > 0)) return;
    int32_t n = Component_Count(app, KST_TYPE_SCROLL_RECT);
    ScrollRect* items = static_cast<ScrollRect*>(Component_Items(app, KST_TYPE_SCROLL_RECT));
    const Entity* entities = Component_Entities(app, KST_TYPE_SCROLL_RECT);
    if (!items || !entities) return;
    // Moving content writes RectTransforms and interaction records only, so
    // the pool stays where it is during the loop.
    for (int32_t i = 0; i < n; i++)
        if (Component_IsEnabledItem(app, KST_TYPE_SCROLL_RECT, &items[i]))
            MoveContent(app, ui, entities[i], &items[i], dt);
}

// Sets a bar's active flag; 1 when it changed.
static int SetBarShown(App* app, Entity bar, int shown) {
    if (Entity_IsActiveSelf(app, bar) == shown) return 0;
    Entity_SetActive(app, bar, shown);
    return 1;
}

int ScrollSyncBars(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll_in) {
    ScrollBounds b;
    if (!scroll_in || !ScrollBoundsOf(app, ui, scroll_entity, scroll_in, &b)) return 0;
    // Showing or hiding a bar moves records inside their pools, so the
    // fields used after that are copied now.
    Entity bars[2] = {scroll_in->horizontal_scrollbar, scroll_in->vertical_scrollbar};
    int32_t visibility[2] = {scroll_in->horizontal_visibility, scroll_in->vertical_visibility};
    float spacing[2] = {scroll_in->horizontal_spacing, scroll_in->vertical_spacing};
    Entity viewport = scroll_in->viewport;
    float o[2];
    ScrollOffset(&b, scroll_in, nullptr, o);
    int changed = 0;
    for (int k = 0; k < 2; k++) {
        Scrollbar* bar = static_cast<Scrollbar*>(Component_Get(app, bars[k], KST_TYPE_SCROLLBAR));
        // Entries with a null entity or no Scrollbar component are skipped.
        if (!bars[k] || !bar) continue;
        float view = b.view_max[k] - b.view_min[k];
        float content = b.content_max[k] - b.content_min[k];
        float normalized;
        // normalized is the scrolled share of the overflow. With view 100, content 300 and
        // content_min -50, it is 50/200 = 0.25. Content that fits gives 1 if it starts before the
        // view and 0 otherwise.
        if (content - view > 0.0001f)
            normalized = (b.view_min[k] - b.content_min[k]) / (content - view);
        else
            normalized = b.content_min[k] < b.view_min[k] ? 1.0f : 0.0f;
        // Size is the visible share minus any overshoot. With view 100, content 400 and an offset
        // of 20, it is 80/400 = 0.2.
        bar->size = content > 0 ? std::clamp((view - std::fabs(o[k])) / content, 0.0f, 1.0f) : 1.0f;
        // A bar being dragged keeps its own value, so the drag input is not overwritten here.
        if (ui->drag_widget != bars[k]) bar->value = normalized;
        // Visibility 0 never changes the bar's active state or the viewport.
        if (visibility[k] == 0) continue;
        // The bar shows only when the content overflows the view by more than 0.01.
        int shown = content > view + 0.01f;
        changed |= SetBarShown(app, bars[k], shown);
        // Resizing applies only when the viewport is a separate entity with a RectTransform.
        RectTransform* view_rect =
            viewport && viewport != scroll_entity
                ? static_cast<RectTransform*>(Component_Get(app, viewport, KST_TYPE_RECT_TRANSFORM))
                : nullptr;
        // For visibility 2, the viewport gives up the bar's thickness plus spacing on the other
        // axis, and gets it back when the bar hides.
        if (visibility[k] == 2 && view_rect) {
            int32_t bar_node = UI_NodeIndex(ui, bars[k]);
            float extent = bar_node < 0 ? 0.0f : k == 0 ? ui->nodes[bar_node].height : ui->nodes[bar_node].width;
            // The horizontal bar takes height from the viewport, the vertical one width.
            view_rect->size_delta[k == 0 ? 1 : 0] = shown ? -(extent + spacing[k]) : 0.0f;
        }
    }
    return changed;
}

// Ignores any axis other than 0 or 1, and returns if the content has no RectTransform or bounds
// fail.
void SetScrollNormalized(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll, int axis,
                         float value) {
    if (!scroll || axis < 0 || axis > 1) return;
    RectTransform* rect = static_cast<RectTransform*>(Component_Get(app, scroll->content, KST_TYPE_RECT_TRANSFORM));
    ScrollBounds b;
    if (!rect || !ScrollBoundsOf(app, ui, scroll_entity, scroll, &b)) return;
    float content = b.content_max[axis] - b.content_min[axis];
    float view = b.view_max[axis] - b.view_min[axis];
    float delta[2] = {0, 0};
    // Value 0 puts content_min at view_min, and value 1 puts content_max at view_max. With view
    // 0..100, content -30..170 and value 0.5, the delta is 0-50+30 = -20, so the content spans
    // -50..150.
    delta[axis] = b.view_min[axis] - (content - view) * value - b.content_min[axis];
    float move[2];
    Apply(b.view_to_content, delta, move);
    float position[2] = {rect->anchored_position[0] + move[0], rect->anchored_position[1] + move[1]};
    SetContentPosition(app, ui, scroll_entity, scroll, position);
}

// Pushes the bar's value into each ScrollRect that names this bar on either axis, whether or not
// that ScrollRect is enabled.
void ScrollbarSync(App* app, UIState* ui, Entity scrollbar_entity) {
    const Scrollbar* bar = static_cast<const Scrollbar*>(Component_Get(app, scrollbar_entity, KST_TYPE_SCROLLBAR));
    if (!bar || !scrollbar_entity) return;
    float value = bar->value;
    int32_t n = Component_Count(app, KST_TYPE_SCROLL_RECT);
    const ScrollRect* items = static_cast<const ScrollRect*>(Component_Items(app, KST_TYPE_SCROLL_RECT));
    const Entity* entities = Component_Entities(app, KST_TYPE_SCROLL_RECT);
    for (int32_t i = 0; items && entities && i < n; i++) {
        if (items[i].horizontal_scrollbar == scrollbar_entity)
            SetScrollNormalized(app, ui, entities[i], &items[i], 0, value);
        if (items[i].vertical_scrollbar == scrollbar_entity)
            SetScrollNormalized(app, ui, entities[i], &items[i], 1, value);
    }
}

// Gives the handle's start and end as track fractions, from the same anchor math ScrollbarHandles
// writes; directions 2 and 3 use the vertical component.
static void HandleExtent(const Scrollbar* bar, float* start, float* end) {
    float min[2], max[2];
    UI_ScrollbarAnchors(bar->direction, bar->value, bar->size, min, max);
    int vertical = bar->direction == 2 || bar->direction == 3;
    *start = min[vertical];
    *end = max[vertical];
}

// t is the local point from UI_NodeLocalPoint on the track's hit rect (the handle's parent),
// divided by the track length. Returns 0 without a handle, hit rect or local point, or when the
// length is not positive.
int ScrollbarAxis(App* app, UIState* ui, const Scrollbar* bar, float* t, float* start, float* end) {
    if (!bar || !bar->handle_rect) return 0;
    Entity track = Transform_GetParent(app, bar->handle_rect);
    int32_t hit = UI_HitRectOf(ui, track);
    float local[2];
    if (hit < 0 || !UI_NodeLocalPoint(ui, hit, local)) return 0;
    const UIHitRect* r = &ui->hit_rects[hit];
    int vertical = bar->direction == 2 || bar->direction == 3;
    float length = vertical ? r->height : r->width;
    if (!(length > 0)) return 0;
    *t = local[vertical] / length;
    HandleExtent(bar, start, end);
    return 1;
}

void ScrollbarDragAt(App* app, UIState* ui, Entity entity, float f) {
    Scrollbar* bar = static_cast<Scrollbar*>(Component_Get(app, entity, KST_TYPE_SCROLLBAR));
    if (!bar || !Component_IsEnabled(app, entity, KST_TYPE_SCROLLBAR) || !bar->handle_rect) return;
    if (UI_NodeIndex(ui, Transform_GetParent(app, bar->handle_rect)) < 0) return;
    float start, end;
    HandleExtent(bar, &start, &end);
    int reversed = bar->direction == 1 || bar->direction == 3;
    float v;
    // A grab of 0 or more means the handle was caught at that fraction of its length, and v puts
    // that point under f. With extent 0.2, grab 0.5 and f 0.6, v is 0.5/0.8 = 0.625.
    if (ui->scrollbar_grab >= 0) {
        float extent = end - start;
        // A handle that fills the track cannot move.
        if (1 - extent <= 0.000001f) return;
        v = (f - extent * ui->scrollbar_grab) / (1 - extent);
        if (reversed) v = 1 - v;
    } else {
        // A press outside the handle pages one handle size toward the press, or 0.1 when size is
        // 0. A press on the handle does nothing, and directions 1 and 3 flip the step.
        float step;
        if (f < start)
            step = reversed ? 1.0f : -1.0f;
        else if (f > end)
            step = reversed ? -1.0f : 1.0f;
        else
            return;
        v = bar->value + (bar->size > 0 ? bar->size * step : 0.1f * step);
    }
    ScrollbarSetValue(app, ui, entity, bar, v);
}

void ScrollbarSetValue(App* app, UIState* ui, Entity entity, Scrollbar* bar, float v) {
    if (std::isnan(v)) return;  // clamping would pass it through and report a change
    v = std::clamp(v, 0.0f, 1.0f);
    // number_of_steps 5 gives 4 intervals, so 0.3 rounds to 0.25.
    if (bar->number_of_steps > 1) {
        float steps = float(bar->number_of_steps - 1);
        v = std::round(v * steps) / steps;
    }
    // Also true for an unchanged value, so no change is marked and no sync runs.
    if (!(v != bar->value)) return;
    bar->value = v;
    UI_MarkValueChanged(ui, entity);
    // Syncing moves the content of each scroll view tied to this bar.
    ScrollbarSync(app, ui, entity);
}

void ScrollbarDrag(App* app, UIState* ui, Entity entity) {
    const Scrollbar* bar = static_cast<const Scrollbar*>(Component_Get(app, entity, KST_TYPE_SCROLLBAR));
    float t, start, end;
    if (!bar || !ScrollbarAxis(app, ui, bar, &t, &start, &end)) return;
    ScrollbarDragAt(app, ui, entity, t);
}

// Writes handle anchors for every bar, enabled or not, whose handle has a RectTransform.
void ScrollbarHandles(App* app) {
    int32_t n = Component_Count(app, KST_TYPE_SCROLLBAR);
    const Scrollbar* items = static_cast<const Scrollbar*>(Component_Items(app, KST_TYPE_SCROLLBAR));
    for (int32_t i = 0; items && i < n; i++) {
        const Scrollbar* bar = &items[i];
        RectTransform* rect = static_cast<RectTransform*>(Component_Get(app, bar->handle_rect, KST_TYPE_RECT_TRANSFORM));
        if (!bar->handle_rect || !rect) continue;
        UI_ScrollbarAnchors(bar->direction, bar->value, bar->size, rect->anchor_min, rect->anchor_max);
    }
}

// Directions 2 and 3 span s..e vertically across the full width; the others span s..e horizontally
// across the full height.
static void AxisAnchors(int32_t direction, float s, float e, float min[2], float max[2]) {
    if (direction == 2 || direction == 3) {
        min[0] = 0, min[1] = s;
        max[0] = 1, max[1] = e;
    } else {
        min[0] = s, min[1] = 0;
        max[0] = e, max[1] = 1;
    }
}

// The fill runs from the start edge to t, and the handle is a zero-width line at t. Directions 1
// and 3 measure from the far end, and NaN counts as 0.
void UI_SliderAnchors(int32_t direction, float t, float fill_min[2], float fill_max[2], float handle_min[2],
                      float handle_max[2]) {
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    if (direction == 1 || direction == 3) {
        AxisAnchors(direction, 1 - t, 1, fill_min, fill_max);
        AxisAnchors(direction, 1 - t, 1 - t, handle_min, handle_max);
    } else {
        AxisAnchors(direction, 0, t, fill_min, fill_max);
        AxisAnchors(direction, t, t, handle_min, handle_max);
    }
}

void UI_ScrollbarAnchors(int32_t direction, float value, float size, float anchor_min[2], float anchor_max[2]) {
    float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    float z = std::isnan(size) ? 0.0f : std::clamp(size, 0.0f, 1.0f);
    // Value 0 puts the handle at the start and value 1 at the end. With value 0.5 and size 0.2,
    // the handle spans 0.4..0.6.
    float start = v * (1 - z), end = start + z;
    // Reversed directions mirror the span. With value 0.25 and size 0.2, 0.2..0.4 becomes
    // 0.6..0.8.
    if (direction == 1 || direction == 3) {
        float s = 1 - end;
        end = 1 - start;
        start = s;
    }
    AxisAnchors(direction, start, end, anchor_min, anchor_max);
}

float UI_SliderNormalized(const Slider* slider) {
    float range = slider->max_value - slider->min_value;
    // A zero range gives 0 instead of dividing. The result is not clamped, so a value outside
    // min..max gives a result below 0 or above 1.
    return range == 0 ? 0.0f : (slider->value - slider->min_value) / range;
}
