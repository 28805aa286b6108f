// Stand-ins for the input-field and dropdown calls of the input step until
// those modules land: no field ever starts editing and no list ever opens.

#include "ui/input/ui_text_entry_hooks.h"
#include "ui/ui_state.h"

void BeginEdit(App*, UIState*, Entity, int) {}
void EndEdit(App*, UIState* ui, int) { ui->editing = 0; }
void EditPointer(App*, UIState*, int) {}
void EditEndMouseSelection(App*, UIState* ui) { ui->mouse_selecting = 0; }
void EditKeyboard(App*, UIState*) {}
void ShowDropdown(App*, UIState*, Entity) {}
void CloseDropdown(App*, UIState*) {}
int DropdownPress(App*, UIState*, int32_t) { return 0; }
int DropdownChooseRow(App*, UIState*, Entity) { return 0; }
int DropdownIsRow(const UIState*, Entity) { return 0; }
int DropdownNavAllows(const UIState*, int32_t) { return 1; }
void DropdownEscape(App*, UIState*) {}
