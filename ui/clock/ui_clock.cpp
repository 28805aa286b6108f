/*
 * Turns the core counter into UI milliseconds, unless a test has pinned a value through
 * UI_SetClockOverride; both functions share the two relaxed atomic override fields.
 */
#include "ui/clock/ui_clock.h"

#include <atomic>

#include "core/time/time.h"

static std::atomic<int> override_on{0};
static std::atomic<uint64_t> override_value{0};

uint64_t UI_Milliseconds(void) {
    if (override_on.load(std::memory_order_relaxed)) return override_value.load(std::memory_order_relaxed);
    uint64_t frequency = Time_CounterFrequency();
    // A zero frequency returns 0 instead of dividing by zero.
    if (frequency == 0) return 0;
    uint64_t counter = Time_Counter();
    // Split so a large counter cannot overflow the multiplication.
    return counter / frequency * 1000 + counter % frequency * 1000 / frequency;
}

void UI_SetClockOverride(int enabled, uint64_t milliseconds) {
    override_value.store(milliseconds, std::memory_order_relaxed);
    override_on.store(enabled ? 1 : 0, std::memory_order_relaxed);
}
