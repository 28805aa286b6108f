#include "timeline/timeline.h"
int Feedback_Init(App*) { return 1; }
void FeedbackPlayers_Update(App*) {}
void Feedback_ClearWorld(App*) {}
void Feedback_Shutdown(App*) {}
int Tween_Init(App*) { return 1; }
void Tween_Update(App*) {}
void Tween_Shutdown(App*) {}
void Timeline_Update(App*, float, float) {}
void Timeline_ClearWorld(App*) {}
void Timeline_Shutdown(App*) {}
uint32_t FeedbackList_Clone(App*, uint32_t) { return 0; }
void FeedbackList_Free(App*, uint32_t) {}
int32_t TimelineAsset_Load(App*, const char*) { return 0; }
int32_t SignalAsset_Load(App*, const char*) { return 0; }
uint32_t FeedbackList_FromText(App*, const char*) { return 0; }
void Timeline_RefreshAssets(App*) {}
