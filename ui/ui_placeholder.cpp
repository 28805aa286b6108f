#include "ui/ui.h"
#include "ui/ui_state.h"
void UI_Update(App*, int, int) {}
// The input pass owns clearing the interaction records.
void UI_ClearInteractions(UIState*) {}
