// Interaction record lookup and the hit-rect helpers shared by the frame
// pass and the input pass.

#include "ui/interaction/ui_interaction.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/ui_state.h"

// Keeps one interaction record per entity slot in an array indexed by slot, grown on demand and
// stamped with the entity's generation. A slot reused by a newer entity starts a fresh record;
// lookup without creation checks the same stamp. The hit-rect helpers search this frame's rects in
// order and invert a rect's axes to bring its root's pointer into the rect's own coordinates.
UIInteraction* UI_InteractionOf(UIState* ui, Entity entity) {
    uint32_t generation = Entity_GenerationOf(entity);
    if (!ui || generation == 0) return nullptr;
    uint32_t index = Entity_SlotOf(entity);
    if (index >= uint32_t(ui->interaction_capacity)) {
        // Starts at 64 and doubles until the slot fits: slot 100 gives 128. A capacity past
        // INT32_MAX returns null instead of wrapping the count.
        int64_t capacity = ui->interaction_capacity > 0 ? ui->interaction_capacity : 64;
        while (capacity <= int64_t(index)) capacity *= 2;
        if (capacity > INT32_MAX) return nullptr;
        UIInteraction* grown =
            static_cast<UIInteraction*>(std::realloc(ui->interactions, size_t(capacity) * sizeof(UIInteraction)));
        if (!grown) return nullptr;
        // Only the new tail is zeroed; its records are not in use until first requested.
        std::memset(grown + ui->interaction_capacity, 0,
                    size_t(capacity - ui->interaction_capacity) * sizeof(UIInteraction));
        ui->interactions = grown;
        ui->interaction_capacity = int32_t(capacity);
    }
    UIInteraction* record = &ui->interactions[index];
    // A generation mismatch clears the record, so flags left by a destroyed entity never reach the
    // entity now in that slot.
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
    // update_started tells whether this frame's input pass has already run.
    if (ui->update_started)
        record->value_changed = 1;
    else
        record->changed_next_frame = 1;
}

int32_t UI_HitRectOf(const UIState* ui, Entity entity) {
    if (!ui || !entity) return -1;
    // Returns the first match.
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
    // Determinant of the basis made from x_axis and y_axis. Near zero means the axes are parallel
    // or empty, and the rect has no inverse.
    float d = r->x_axis[0] * r->y_axis[1] - r->y_axis[0] * r->x_axis[1];
    if (std::fabs(d) < 1e-12f) return 0;
    float px = root->pointer[0] - r->origin[0], py = root->pointer[1] - r->origin[1];
    // Cramer's rule solves origin + x_axis * u + y_axis * v = pointer for u and v.
    out[0] = (r->y_axis[1] * px - r->y_axis[0] * py) / d;
    out[1] = (r->x_axis[0] * py - r->x_axis[1] * px) / d;
    return 1;
}
