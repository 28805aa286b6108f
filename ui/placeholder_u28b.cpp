// STAND-IN until input-field editing lands: begins and ends editing just far
// enough for the query functions. Deleted when the editing module is merged.

#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "ui/input/ui_text_entry_hooks.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/ui_state.h"
#include "world/components/component.h"

// Begins and ends text editing of an input field entity. BeginEdit needs the field's InputField
// component to be present, enabled and interactable, and ends any other field's edit first. It
// then saves the text into edit_original and puts the caret at the end of the text; select_all
// sets the anchor to 0 so the whole text is selected. It also selects the field and turns text
// input on.
void BeginEdit(App* app, UIState* ui, Entity field, int select_all) {
    const InputField* f = static_cast<const InputField*>(Component_Get(app, field, KST_TYPE_INPUT_FIELD));
    if (!f || !Component_IsEnabled(app, field, KST_TYPE_INPUT_FIELD) || !f->selectable.interactable) return;
    if (ui->editing && ui->editing != field) EndEdit(app, ui, 0);
    ui->editing = field;
    std::memcpy(ui->edit_original, f->text, sizeof ui->edit_original);
    ui->caret = int32_t(std::strlen(f->text));
    ui->anchor = select_all ? 0 : ui->caret;
    ui->selected = field;
    Input_SetTextInput(app, 1);
}

void EndEdit(App* app, UIState* ui, int submit) {
    Entity field = ui->editing;
    if (!field) return;
    // editing is cleared first, so a repeated EndEdit call stops at the null check above and flags
    // the interaction record only once.
    ui->editing = 0;
    ui->mouse_selecting = 0;
    ui->repeat_key = 0;
    Input_SetTextInput(app, 0);
    // The record gets end_edit on every end and submitted only when submit is nonzero.
    if (UIInteraction* record = UI_InteractionOf(ui, field)) {
        record->end_edit = 1;
        if (submit) record->submitted = 1;
    }
}
