/*
 * Init reports success while update and shutdown do nothing, so no clock record is ever created.
 */
#include "core/time/time.h"
int Time_Init(App*) { return 1; }
void Time_Update(App*) {}
void Time_Shutdown(App*) {}
