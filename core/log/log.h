#pragma once
// The engine's logging entry point. Everything ends up on standard error,
// which the player routes into "Player.log".

enum LogLevel { KST_LOG_INFO = 0, KST_LOG_WARNING = 1, KST_LOG_ERROR = 2 };

using KST_LogHandler = int (*)(void* user, int level, const char* message);

// Replaces the handler (null restores the default output). Set it before
// other threads log.
void KST_SetLogHandler(KST_LogHandler handler, void* user);

// printf-style; text beyond 2047 characters is cut. Returns the handler's
// result, or 0 after the default output.
int KST_Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
