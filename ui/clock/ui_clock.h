#pragma once
// The UI's monotonic millisecond clock (caret blink, key repeat, double
// clicks, navigation repeat). Tests set a fixed reading instead of sleeping.

#include <cstdint>

uint64_t UI_Milliseconds(void);
// Pins the clock at `milliseconds` (enabled 1) or returns it to the
// counter (enabled 0).
void UI_SetClockOverride(int enabled, uint64_t milliseconds);
