/*
 * Formats a message into a fixed 2048-byte buffer and passes it to the installed handler, or else
 * writes it to standard error with a level prefix.
 */
#include "core/log/log.h"

#include <cstdarg>
#include <cstdio>

static KST_LogHandler g_log_handler = nullptr;
static void* g_log_user = nullptr;

void KST_SetLogHandler(KST_LogHandler handler, void* user) {
    g_log_handler = handler;
    g_log_user = user;
}

int KST_Log(int level, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    if (format) vsnprintf(text, sizeof text, format, args);
    else text[0] = '\0';
    va_end(args);
    // An installed handler replaces the default output entirely and gets no prefix.
    if (g_log_handler) return g_log_handler(g_log_user, level, text);
    const char* prefix = level == KST_LOG_ERROR ? "HATA: " : level == KST_LOG_WARNING ? "Uyari: " : "";
    fprintf(stderr, "%s%s\n", prefix, text);
    return 0;
}
