// Keyboard and gamepad navigation through the "Move" and "Submit" input
// actions: moving the selection between interactable elements, stepping a
// selected Slider or Scrollbar along its own axis, activating the selection,
// and Escape on an open dropdown list.

#include <cmath>

#include "core/app.h"
#include "core/input/input.h"
#include "ui/clock/ui_clock.h"
#include "ui/input/ui_input.h"
#include "ui/input/ui_text_entry_hooks.h"
#include "world/components/component.h"

enum { FIRST_REPEAT_MS = 400, REPEAT_MS = 100, SCANCODE_ESCAPE = 41 };

// The dead zone is a stick length of 0.5 (0.25 squared): (0.3,0.3) gives none, (0.6,0.4) gives
// right. Equal components go vertical, and NaN fails the test and gives none.
int UI_NavDirection(float x, float y) {
    if (!(x * x + y * y > 0.25f)) return NAV_NONE;
    if (std::fabs(x) > std::fabs(y)) return x > 0 ? NAV_RIGHT : NAV_LEFT;
    return y > 0 ? NAV_UP : NAV_DOWN;
}

// Whether the held direction acts this frame: at once, after the first
// repeat delay, then at the repeat rate.
static int DirectionActs(UIState* ui, int direction, uint64_t now) {
    // Releasing the stick forgets the direction, so pressing the same direction again acts at
    // once.
    if (direction == NAV_NONE) {
        if (ui->nav_direction != NAV_NONE) {
            ui->nav_direction = NAV_NONE;
            ui->nav_next_time = now + FIRST_REPEAT_MS;
        }
        return 0;
    }
    // A new direction acts at once. Held, it acts again at 400 ms and then every 100 ms, so a
    // press at 0 acts at 0, 400, 500, 600.
    if (direction != ui->nav_direction) {
        ui->nav_direction = direction;
        ui->nav_next_time = now + FIRST_REPEAT_MS;
        return 1;
    }
    if (now < ui->nav_next_time) return 0;
    ui->nav_next_time = now + REPEAT_MS;
    return 1;
}

static int Reachable(const UIHitRect* r) { return r->selectable_kind && r->interactable; }

// A step along a selected Slider or Scrollbar whose axis matches; 1 when one took it.
static int StepWidget(App* app, UIState* ui, Entity e, int direction) {
    // Slider is tried before Scrollbar. A widget whose axis differs from the press, or that is
    // disabled or not interactable, is passed over, and a return of 0 lets the caller move the
    // selection instead.
    int horizontal = direction == NAV_RIGHT || direction == NAV_LEFT;
    const int32_t types[2] = {KST_TYPE_SLIDER, KST_TYPE_SCROLLBAR};
    for (int32_t type : types) {
        const void* record = Component_Get(app, e, type);
        if (!record || !Component_IsEnabled(app, e, type)) continue;
        const Selectable* s = static_cast<const Selectable*>(record);
        int32_t dir = type == KST_TYPE_SLIDER ? static_cast<const Slider*>(record)->direction
                                               : static_cast<const Scrollbar*>(record)->direction;
        int vertical = dir == 2 || dir == 3;
        if (vertical == horizontal || !s->interactable) continue;
        // Directions 0 and 1 step toward the maximum on right and left presses respectively.
        // Directions 2 and 3 do so on up and down presses.
        int toward_max = (dir == 0 && direction == NAV_RIGHT) || (dir == 1 && direction == NAV_LEFT) ||
                         (dir == 2 && direction == NAV_UP) || (dir == 3 && direction == NAV_DOWN);
        if (type == KST_TYPE_SLIDER)
            SliderStep(app, ui, e, toward_max);
        else
            ScrollbarStep(app, ui, e, toward_max);
        return 1;
    }
    return 0;
}

static void Centre(const UIHitRect* r, float out[2]) {
    out[0] = r->origin[0] + r->x_axis[0] * r->width / 2 + r->y_axis[0] * r->height / 2;
    out[1] = r->origin[1] + r->x_axis[1] * r->width / 2 + r->y_axis[1] * r->height / 2;
}

static int RootSpaceOf(const UIState* ui, int32_t root) {
    for (int32_t i = 0; i < ui->canvas_root_count; i++)
        if (ui->canvas_roots[i].node == root) return ui->canvas_roots[i].root_space;
    return -1;
}

// The best-aligned, nearest reachable element in the direction on the same root.
static void DirectionalSearch(UIState* ui, int32_t current, int direction) {
    const UIHitRect* cur = &ui->hit_rects[current];
    // Screen-space roots grow y downward; canvas planes in the world grow it upward.
    float up = RootSpaceOf(ui, cur->root) == UI_SPACE_PLANE ? 1.0f : -1.0f;
    float dir[2] = {direction == NAV_RIGHT ? 1.0f : direction == NAV_LEFT ? -1.0f : 0.0f,
                    direction == NAV_UP ? up : direction == NAV_DOWN ? -up : 0.0f};
    float from[2];
    Centre(cur, from);
    int32_t best = -1;
    float best_score = 0;
    for (int32_t i = 0; i < ui->hit_rect_count; i++) {
        const UIHitRect* r = &ui->hit_rects[i];
        if (i == current || r->root != cur->root || !Reachable(r) || !DropdownNavAllows(ui, i)) continue;
        float to[2];
        Centre(r, to);
        float d[2] = {to[0] - from[0], to[1] - from[1]};
        float along = dir[0] * d[0] + dir[1] * d[1];
        if (!(along > 0)) continue;
        // The score is along over squared distance, which is the cosine over the distance.
        // Straight right at 100 and diagonal at (50,50) both score 0.01, while straight right at
        // 200 scores 0.005. Candidates with no positive component along the direction are dropped,
        // and a tie keeps the earlier hit rect.
        float score = along / (d[0] * d[0] + d[1] * d[1]);
        if (best < 0 || score > best_score) best = i, best_score = score;
    }
    // With no candidate, the selection stays where it is.
    if (best >= 0) ui->selected = ui->hit_rects[best].entity;
}

// The first_selected of the last-listed root that has a usable one.
static Entity FirstSelected(App* app, const UIState* ui) {
    // Only root hit rects (those with no parent) are checked, last one first. A first_selected
    // with no hit rect, or one that is not reachable, is passed over, and 0 comes back when none
    // qualifies.
    for (int32_t i = ui->hit_rect_count - 1; i >= 0; i--) {
        const UIHitRect* r = &ui->hit_rects[i];
        if (r->parent >= 0) continue;
        const Canvas* c = static_cast<const Canvas*>(Component_Get(app, r->entity, KST_TYPE_CANVAS));
        if (!c || !c->first_selected) continue;
        int32_t first = UI_HitRectOf(ui, c->first_selected);
        if (first >= 0 && Reachable(&ui->hit_rects[first])) return c->first_selected;
    }
    return 0;
}

void Navigate(App* app, UIState* ui) {
    InputVec2 v = Input_ActionVector(app, Input_FindAction(app, "Move"));
    int direction = UI_NavDirection(v.x, v.y);
    int acts = DirectionActs(ui, direction, UI_Milliseconds());
    int32_t current = UI_HitRectOf(ui, ui->selected);
    // A selection with no hit rect is cleared unless it is a dropdown row. A press that acts then
    // picks a canvas's first_selected.
    if (current < 0) {
        if (!(ui->selected && DropdownIsRow(ui, ui->selected))) {
            ui->selected = 0;
            if (acts) ui->selected = FirstSelected(app, ui);
        }
    } else if (acts && !StepWidget(app, ui, ui->selected, direction)) {
        DirectionalSearch(ui, current, direction);
    }

    // Submit on an interactable selection starts editing an enabled input field, and otherwise
    // clicks it. It runs after movement, so it acts on the newly selected element.
    if (Input_ActionPressed(app, Input_FindAction(app, "Submit"))) {
        int32_t target = UI_HitRectOf(ui, ui->selected);
        if (target >= 0 && ui->hit_rects[target].interactable) {
            Entity e = ui->selected;
            if (Component_Get(app, e, KST_TYPE_INPUT_FIELD) && Component_IsEnabled(app, e, KST_TYPE_INPUT_FIELD))
                BeginEdit(app, ui, e, 1);
            else
                Click(app, ui, e);
        }
    }
    // Escape is checked only while a dropdown list is open.
    if (ui->dropdown_list && Input_KeyPressed(app, SCANCODE_ESCAPE)) DropdownEscape(app, ui);
}
