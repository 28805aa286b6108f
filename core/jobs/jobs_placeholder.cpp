#include "core/jobs/jobs.h"
int Job_Init(App*, const KST_JobSettings*) { return 1; }
void Job_Shutdown(App*) {}
void Job_CompleteAll(App*) {}
void Job_EndFrame(App*) {}
