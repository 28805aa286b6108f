#include "timeline/timeline.h"
int Feedback_Init(App*) { return 1; }
void FeedbackPlayers_Update(App*) {}
void Feedback_ClearWorld(App*) {}
void Feedback_Shutdown(App*) {}
uint32_t FeedbackList_Clone(App*, uint32_t) { return 0; }
void FeedbackList_Free(App*, uint32_t) {}
uint32_t FeedbackList_FromText(App*, const char*) { return 0; }
