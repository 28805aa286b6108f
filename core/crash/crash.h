#pragma once
// Crash reporter (placeholder declarations; the real reporter follows).
#include <cstddef>
int KST_Crash_TakePrevious(const char* report_path, char* message, int message_size);
int KST_Crash_Install(const char* report_path, const char* title);
void KST_Crash_Log(const void* bytes, size_t length);
void KST_Crash_PrepareThread(void);
