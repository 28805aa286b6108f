#pragma once
// Tokens of the scene grammar, cut in place inside a writable line. A token
// starts after blanks and tabs; a quoted token runs to the next unescaped
// double quote and is unescaped in place (\n is a line feed, \x is x); any
// other token runs to the next blank, tab or line end. Each call advances the
// cursor past what it read.

#include <cstdint>

// 1 and the token, or 0 when the line has no (well-formed) token left.
int SceneText_Token(char** cursor, char** token);
// One whole base-10 integer with optional sign (64-bit range).
int SceneText_Int(char** cursor, int64_t* value);
// `count` finite floats (decimal, exponent or hexadecimal notation); 0 at the first bad one.
int SceneText_Floats(char** cursor, float* values, int count);
// The same on a token already cut.
int SceneText_ParseInt(const char* token, int64_t* value);
int SceneText_ParseFloat(const char* token, float* value);
