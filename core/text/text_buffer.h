#pragma once
// A growing text built with printf-style appends (first 1024 bytes, then
// doubling), NUL-terminated once anything is in it. An allocation failure sets
// the sticky `failed` flag, after which appends do nothing and the text is to
// be thrown away: a writer that runs out of memory gives up the whole text,
// never a cut one.

#include <cstddef>
#include <cstdint>

struct TextBuffer {
    char* text;
    size_t length;
    size_t capacity;
    int failed;
};

// Room for `extra` more bytes and the NUL; 0 (and failed) without memory.
int TextBuffer_Reserve(TextBuffer* buffer, size_t extra);
void TextBuffer_Append(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// " %lld" without a format parse: the cell text writes millions of these.
void TextBuffer_AppendSpacedInt(TextBuffer* buffer, int64_t value);
void TextBuffer_AppendBytes(TextBuffer* buffer, const char* bytes, size_t count);
void TextBuffer_AppendText(TextBuffer* buffer, const char* zero_terminated);
void TextBuffer_AppendChar(TextBuffer* buffer, char c);
// Hands the text over (caller frees with free()); null when building failed.
char* TextBuffer_Take(TextBuffer* buffer);
void TextBuffer_Free(TextBuffer* buffer);
