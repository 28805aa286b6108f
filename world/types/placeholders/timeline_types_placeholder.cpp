// Timeline, tween and feedback component types: name, number and flags only, until timeline/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc feedback_player_desc = {"FeedbackPlayer", 0, 1, 0, 0, 0, 1};
