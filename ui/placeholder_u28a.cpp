// Stand-ins for the dropdown-list calls of the input step until the
// dropdown module lands: no list ever opens.

#include "ui/input/ui_text_entry_hooks.h"
#include "ui/ui_state.h"

void ShowDropdown(App*, UIState*, Entity) {}
void CloseDropdown(App*, UIState*) {}
int DropdownPress(App*, UIState*, int32_t) { return 0; }
int DropdownChooseRow(App*, UIState*, Entity) { return 0; }
int DropdownIsRow(const UIState*, Entity) { return 0; }
int DropdownNavAllows(const UIState*, int32_t) { return 1; }
void DropdownEscape(App*, UIState*) {}
