/*
 * Entry points the engine calls into the timeline and feedback modules: setup, per-frame updates
 * given scaled and unscaled frame time, world clearing and shutdown, plus loading timeline and
 * signal assets by reference and feedback lists by handle.
 */
#pragma once
#include <cstdint>
#include "timeline/tween/tween.h"
struct App;
int Feedback_Init(App* app);
void FeedbackPlayers_Update(App* app);
void Feedback_ClearWorld(App* app);
void Feedback_Shutdown(App* app);
void Timeline_Update(App* app, float delta_time, float unscaled_delta_time);
void Timeline_ClearWorld(App* app);
void Timeline_Shutdown(App* app);
// Feedback lists owned by FeedbackPlayer records (0 = none).
uint32_t FeedbackList_Clone(App* app, uint32_t handle);
void FeedbackList_Free(App* app, uint32_t handle);
int32_t TimelineAsset_Load(App* app, const char* reference);
int32_t SignalAsset_Load(App* app, const char* reference);
uint32_t FeedbackList_FromText(App* app, const char* text);
void Timeline_RefreshAssets(App* app);
