#pragma once
// The line, token, number and quoting rules the three animation text formats
// share ("KST_ANIM", "KST_CONTROLLER", "KST_MASK"). Numbers are read and
// written in the C locale's notation whatever the process locale is.

#include <cstddef>
#include <cstdint>

// The next token of a writable line, changed in place: a bare word up to a
// blank, tab or line end, or a double-quoted text in which \" and \\ stand
// for " and \ (a missing closing quote runs to the end of the line). Null
// when the line has no more tokens.
char* AnimText_Token(char** cursor);
// The next token copied into the field, cut to its size; empty when none.
void AnimText_Str(char** cursor, char* field, size_t size);
// The next token as a number (double precision, then narrowed); 0 when
// there is no token or no number.
float AnimText_Num(char** cursor);
// The next token's leading decimal integer, saturated to 32 bits; 0 when none.
int32_t AnimText_Int(char** cursor);
// 1 when there is another token (consumed) and its integer is not 0.
int AnimText_Flag(char** cursor);

// Walks the text line by line: empty lines and lines whose first token
// starts with "#" are skipped, the first remaining line must start with the
// magic word, and every later line goes to `line` with its keyword and a
// cursor after it. 0 when the magic is missing, the text holds no line, or
// `line` returns 0 (which stops the walk); else 1.
using AnimTextLine = int (*)(void* user, const char* keyword, char** cursor);
int AnimText_ReadLines(char* text, const char* magic, AnimTextLine line, void* user);

// The writers' output text. `ok` drops to 0 once a format or an allocation
// failed, after which nothing more is appended.
struct AnimTextBuffer {
    char* text;
    size_t length;
    size_t capacity;
    int32_t ok;
};

void AnimText_Begin(AnimTextBuffer* buffer);
// printf-style append (C-locale numbers), of any length.
void AnimText_Put(AnimTextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends the bytes as they are (pieces longer than Put allows).
void AnimText_PutRaw(AnimTextBuffer* buffer, const char* text, size_t length);
// The text in double quotes, " and \ escaped, at most 597 characters between
// the quotes (never cut inside an escape); null gives "".
void AnimText_PutQuoted(AnimTextBuffer* buffer, const char* text);
// The whole text in double quotes, " and \ escaped, however long.
void AnimText_PutQuotedWhole(AnimTextBuffer* buffer, const char* text);
// The text (caller frees with free()) when every append succeeded; else
// frees the partial text and returns null.
char* AnimText_Finish(AnimTextBuffer* buffer);
