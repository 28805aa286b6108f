/*
 * Defines only Event_Init, which always reports success by returning 1.
 */
#include "core/events/events.h"
int Event_Init(App*) { return 1; }
