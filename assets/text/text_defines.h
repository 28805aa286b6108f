#pragma once
// Conditional lines in text assets: #if, #ifdef, #ifndef, #elif, #else and
// #endif evaluated against a ';'-separated list of define symbols.

#include <cstdint>

// 1 when at least one line of the text is a directive line.
int TextDefines_HasDirectives(const char* text, int64_t length);

// 1 and a new NUL-terminated text (freed with KST_FreeFile) holding the lines
// that survive; 0 and a message ("<line>: ...") on a malformed directive.
int TextDefines_Apply(const char* text, int64_t length, const char* symbols, char** out_text, int64_t* out_length,
                      char* message, int message_size);
