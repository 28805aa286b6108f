#pragma once
// The feedback state shared by the list store, the players and the effects.
// The mutex guards the list store, the request queue, the counters and the
// popups, and is never held while an item fires into another subsystem.

#include <cstdint>
#include <mutex>
#include <vector>

#include "timeline/feedback/feedback.h"

struct FeedbackListEntry {
    uint8_t used;
    int32_t count;
    int32_t capacity;
    FeedbackItem* items;
    uint64_t revision;
};

struct FeedbackRequest {
    Entity entity;
    uint32_t component_id;  // 0 = the entity's first player
    uint8_t stop;
    uint8_t complete;
    uint8_t has_value;
    float intensity;
    float value;
};

// One running count shown on a text.
struct FeedbackCounter {
    Entity target;
    uint32_t player_id;
    float from, to, elapsed, duration;
    int32_t ease;
    int32_t decimals;
    uint8_t unscaled;
    char format[FEEDBACK_TEXT_BYTES];
};

// One spawned prefab instance, destroyed when its lifetime ends.
struct FeedbackPopup {
    Entity entity;
    float remaining;
    uint8_t unscaled;
};

struct FeedbackState {
    std::mutex mutex;
    std::vector<FeedbackListEntry> lists;
    std::vector<uint32_t> free_handles;
    std::vector<FeedbackRequest> requests;
    std::vector<FeedbackCounter> counters;
    std::vector<FeedbackPopup> popups;
    uint32_t random = 0x9E3779B9u;
    uint64_t revision = 0;
    uint8_t warned[FEEDBACK_TYPE_COUNT] = {};
};

// The state, created when the context has none; null without a context or memory.
FeedbackState* Feedback_State(App* app);
// The tween id that marks every tween a player starts.
int32_t Feedback_TweenId(uint32_t component_id);
// The next number in 0..1 of the feedback generator (main thread).
float Feedback_Random(FeedbackState* st);
void Feedback_Warn(FeedbackState* st, int32_t type, const char* missing);

// Queues a play of the entity's first player (Play Feedbacks items).
void Feedback_Request(App* app, Entity entity, float intensity, int has_value, float value);
// Fires the player's pending items whose delay has come (main thread).
void Feedback_FireDue(App* app, Entity entity, uint32_t player_id);
// Advances the counters and popups by one update.
void Feedback_StepRunning(App* app, float dt, float unscaled_dt);
// Removes the player's counters, writing their final text first when asked.
void Feedback_StopCounters(App* app, uint32_t player_id, int complete);
// Writes a text to the entity's UIText, else its TextRenderer.
void Feedback_WriteText(App* app, Entity entity, const char* text);
