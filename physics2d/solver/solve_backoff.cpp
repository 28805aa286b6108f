// The back-off of a world's rigid steps to the calling thread.

#include "physics2d/solver/solve_backoff.h"

namespace {

constexpr int32_t kFirstWindow = 4;
constexpr int32_t kLongestWindow = 256;

}  // namespace

int SolveBackoff_Next(SolveBackoff2D* b, int held_up) {
    if (b->serial_left > 0) {
        b->serial_left--;
    } else if (!held_up) {
        b->window = 0;
    } else {
        b->window = b->window < kFirstWindow ? kFirstWindow : b->window < kLongestWindow / 2 ? 2 * b->window : kLongestWindow;
        b->serial_left = b->window;
    }
    return b->serial_left > 0;
}
