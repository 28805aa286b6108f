#include "ui/ui.h"
int UI_Init(App*) { return 1; }
void UI_Update(App*, int, int) {}
void UI_Render(App*, int, int) {}
void UI_Shutdown(App*) {}
