// The UI record's lifetime and UI_Reset.

#include <cstdlib>

#include "core/app.h"
#include "core/input/input.h"
#include "render/text_render/text_render.h"
#include "ui/dropdown/dropdown.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/entity/entity.h"

int UI_Init(App* app) {
    // Returns 1 when a record exists already and leaves it as it is. calloc zeroes every pointer,
    // count and capacity, so each array starts empty and later growth starts from null.
    if (!app) return 0;
    if (app->ui) return 1;
    app->ui = static_cast<UIState*>(std::calloc(1, sizeof(UIState)));
    return app->ui ? 1 : 0;
}

void UI_Shutdown(App* app) {
    if (!app || !app->ui) return;
    UIState* ui = app->ui;
    std::free(ui->interactions);
    std::free(ui->nodes);
    std::free(ui->node_entities);
    std::free(ui->slot_nodes);
    std::free(ui->hit_rects);
    std::free(ui->canvas_roots);
    std::free(ui->display_texts);
    std::free(ui->extras);
    // Each memo's own storage is freed before the array, and only the first text_memo_count
    // entries are touched.
    for (int32_t i = 0; i < ui->text_memo_count; i++) TextLineMemo_Free(&ui->text_memos[i]);
    std::free(ui->text_memos);
    std::free(ui->dropdown_rows);
    std::free(ui->node_layouts);
    std::free(ui->layout_scratch);
    std::free(ui->node_sources);
    std::free(ui->layout_kept);
    std::free(ui->group_kept);
    std::free(ui);
    // Clearing the pointer makes a second shutdown do nothing and lets UI_Init make a fresh
    // record.
    app->ui = nullptr;
}

void UI_Reset(App* app) {
    if (!app || !app->ui) return;
    UIState* ui = app->ui;
    // An open list is closed first: a forgotten blocker (a transparent
    // full-canvas image) would otherwise swallow every later press.
    CloseDropdown(app, ui);
    UI_ClearInteractions(ui);
    // Counts are zeroed but the arrays and their capacities stay, so the next frame reuses them.
    ui->hit_rect_count = 0;
    ui->canvas_root_count = 0;
    ui->selected = ui->drag_widget = ui->pressed = ui->hovered = 0;
    ui->press_target = ui->pointer_target = 0;
    ui->release_pending = 0;
    ui->scroll_dragging = ui->scroll_pending = 0;
    ui->draggable_active = ui->draggable_pending = 0;
    ui->editing = 0;
    ui->dropdown_blocker = ui->dropdown_list = ui->dropdown_open = 0;
    ui->dropdown_row_count = 0;
    ui->pointer_over_ui = 0;
    ui->nav_direction = 0;
    ui->mouse_selecting = 0;
    // Editing has just been cleared, so text input is switched off when it was on.
    if (Input_TextInputOn(app)) Input_SetTextInput(app, 0);
}
