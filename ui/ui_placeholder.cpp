#include "ui/ui.h"
#include "ui/ui_state.h"
void UI_Update(App*, int, int) {}
void UI_Render(App*, int, int) {}
// Nothing allocates interaction records until the input pass lands.
void UI_ClearInteractions(UIState*) {}
