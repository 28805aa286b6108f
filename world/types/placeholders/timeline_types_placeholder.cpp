// Timeline, tween and feedback component types: name, number and flags only, until timeline/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc playable_director_desc = {"PlayableDirector", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc signal_receiver_desc = {"SignalReceiver", 0, 1, 0, 0, 0, 1};
