#include "core/crash/crash.h"
int KST_Crash_TakePrevious(const char*, char* message, int message_size) {
    // Even with no report, a usable summary buffer is left as an empty string.
    if (message && message_size > 0) message[0] = 0;
    return 0;
}
int KST_Crash_Install(const char*, const char*) { return 1; }
void KST_Crash_Log(const void*, size_t) {}
void KST_Crash_PrepareThread(void) {}
