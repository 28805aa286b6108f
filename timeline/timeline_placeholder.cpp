/*
 * Gives Timeline_Update and Timeline_ClearWorld bodies that do nothing.
 */
#include "timeline/timeline.h"
void Timeline_Update(App*, float, float) {}
void Timeline_ClearWorld(App*) {}
