// Interaction record lookup and the hit-rect helpers shared by the frame
// pass and the input pass.

#include "ui/interaction/ui_interaction.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/ui_state.h"

UIInteraction* UI_InteractionOf(UIState* ui, Entity entity) {
    uint32_t generation = Entity_GenerationOf(entity);
    if (!ui || generation == 0) return nullptr;
    uint32_t index = Entity_SlotOf(entity);
    if (index >= uint32_t(ui->interaction_capacity)) {
        int64_t capacity = ui->interaction_capacity > 0 ? ui->interaction_capacity : 64;
        while (capacity <= int64_t(index)) capacity *= 2;
        if (capacity > INT32_MAX) return nullptr;
        UIInteraction* grown =
            static_cast<UIInteraction*>(std::realloc(ui->interactions, size_t(capacity) * sizeof(UIInteraction)));
        if (!grown) return nullptr;
        std::memset(grown + ui->interaction_capacity, 0,
                    size_t(capacity - ui->interaction_capacity) * sizeof(UIInteraction));
        ui->interactions = grown;
        ui->interaction_capacity = int32_t(capacity);
    }
    UIInteraction* record = &ui->interactions[index];
    if (!record->in_use || record->generation != generation) {
        std::memset(record, 0, sizeof *record);
        record->in_use = 1;
        record->generation = generation;
    }
    return record;
}

const UIInteraction* UI_FindInteraction(const UIState* ui, Entity entity) {
    if (!ui || !ui->interactions) return nullptr;
    uint32_t index = Entity_SlotOf(entity);
    if (index >= uint32_t(ui->interaction_capacity)) return nullptr;
    const UIInteraction* record = &ui->interactions[index];
    return record->in_use && record->generation == Entity_GenerationOf(entity) ? record : nullptr;
}

void UI_MarkValueChanged(UIState* ui, Entity entity) {
    UIInteraction* record = UI_InteractionOf(ui, entity);
    if (!record) return;
    if (ui->update_started)
        record->value_changed = 1;
    else
        record->changed_next_frame = 1;
}

int32_t UI_HitRectOf(const UIState* ui, Entity entity) {
    if (!ui || !entity) return -1;
    for (int32_t i = 0; i < ui->hit_rect_count; i++)
        if (ui->hit_rects[i].entity == entity) return i;
    return -1;
}

int UI_NodeLocalPoint(const UIState* ui, int32_t hit_index, float out[2]) {
    if (!ui || hit_index < 0 || hit_index >= ui->hit_rect_count) return 0;
    const UIHitRect* r = &ui->hit_rects[hit_index];
    const UICanvasRoot* root = nullptr;
    for (int32_t i = 0; i < ui->canvas_root_count; i++)
        if (ui->canvas_roots[i].node == r->root) root = &ui->canvas_roots[i];
    if (!root || !root->has_pointer) return 0;
    float d = r->x_axis[0] * r->y_axis[1] - r->y_axis[0] * r->x_axis[1];
    if (std::fabs(d) < 1e-12f) return 0;
    float px = root->pointer[0] - r->origin[0], py = root->pointer[1] - r->origin[1];
    out[0] = (r->y_axis[1] * px - r->y_axis[0] * py) / d;
    out[1] = (r->x_axis[0] * py - r->x_axis[1] * px) / d;
    return 1;
}

static float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void PointerOnPlane(UICanvasRoot* root, float mx, float my) {
    const float* vp = root->camera_viewport;
    float vx = vp[0], vy = vp[1], vw = vp[2], vh = vp[3];
    if (vw < 1 || vh < 1 || mx < vx || mx > vx + vw || my < vy || my > vy + vh) return;
    float nx = (mx - vx) / vw * 2 - 1, ny = 1 - 2 * (my - vy) / vh, aspect = vw / vh;
    float origin[3], direction[3];
    for (int k = 0; k < 3; k++) {
        if (root->orthographic) {
            origin[k] = root->camera_position[k] + root->camera_right[k] * (nx * aspect * root->ortho_size) +
                        root->camera_up[k] * (ny * root->ortho_size);
            direction[k] = root->camera_forward[k];
        } else {
            origin[k] = root->camera_position[k];
            direction[k] = root->camera_forward[k] + root->camera_right[k] * (nx * aspect * root->tan_half_fov) +
                           root->camera_up[k] * (ny * root->tan_half_fov);
        }
    }
    const float* X = root->plane_x_axis;
    const float* Y = root->plane_y_axis;
    float n[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
    float g = Dot3(direction, n);
    if (std::fabs(g) < 1e-12f) return;
    float to_plane[3];
    for (int k = 0; k < 3; k++) to_plane[k] = root->plane_origin[k] - origin[k];
    float s = Dot3(to_plane, n) / g;
    if (s < 0) return;
    float h[3];
    for (int k = 0; k < 3; k++) h[k] = origin[k] + direction[k] * s - root->plane_origin[k];
    float K = Dot3(X, X), L = Dot3(Y, Y), M = Dot3(X, Y), N = K * L - M * M;
    if (std::fabs(N) < 1e-20f) return;
    float a = Dot3(h, X), b = Dot3(h, Y);
    root->pointer[0] = (L * a - M * b) / N;
    root->pointer[1] = (K * b - M * a) / N;
    root->has_pointer = 1;
}

void UI_PointerToRoots(UIState* ui, float mouse_x, float mouse_y) {
    for (int32_t i = 0; ui && i < ui->canvas_root_count; i++) {
        UICanvasRoot* root = &ui->canvas_roots[i];
        root->has_pointer = 0;
        if (root->root_space == UI_SPACE_SCREEN) {
            root->pointer[0] = mouse_x;
            root->pointer[1] = mouse_y;
            root->has_pointer = 1;
        } else if (root->root_space == UI_SPACE_PLANE && root->has_camera) {
            PointerOnPlane(root, mouse_x, mouse_y);
        }
    }
}
