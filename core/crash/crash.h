#pragma once
// Crash reporter: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGABRT) writes a plain-text report beside the log (the log path with
// "-crash.txt" in place of its extension) and a short copy to standard error,
// then lets the signal's default action end the process. Nothing on the crash
// path allocates.

#include <cstddef>

// Sets the report path (UTF-8) and title; the first call with a non-empty path
// installs the handlers. Later calls only change path and title.
void KST_Crash_Install(const char* report_path, const char* title);
// Gives the calling thread an alternate signal stack (at least 32 KiB) so that
// the reporter still runs after a stack overflow. 1 on success.
int KST_Crash_PrepareThread(void);
// Appends output to the ring of recent log text (negative length: up to NUL).
void KST_Crash_Log(const char* text, ptrdiff_t length);
// 1 when a report of an earlier run exists at the path: the summary (the
// "Zaman", "Istisna" and "Yer" lines joined by ", ") is filled and the report
// is moved to its name with "-prev" before the extension. 0 otherwise.
int KST_Crash_TakePrevious(const char* report_path, char* summary, int capacity);
