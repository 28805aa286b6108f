#pragma once
// A growing text built with printf-style appends (first 1024 bytes, then
// doubling). An allocation failure sets the sticky `failed` flag, after which
// appends do nothing and the text is to be thrown away.

#include <cstddef>
#include <cstdint>

struct TextBuffer {
    char* text;
    size_t length;
    size_t capacity;
    int failed;
};

void TextBuffer_Append(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// " %lld" without a format parse: the cell text writes millions of these.
void TextBuffer_AppendSpacedInt(TextBuffer* buffer, int64_t value);
void TextBuffer_AppendBytes(TextBuffer* buffer, const char* bytes, size_t count);
// Hands the text over (caller frees with free()); null when building failed.
char* TextBuffer_Take(TextBuffer* buffer);
void TextBuffer_Free(TextBuffer* buffer);

// Grows a malloc'd array to hold at least `needed` items: 8 at first, then
// doubling. 1 on success; 0 leaves the array as it was.
int Tilemap_GrowArray(void** items, int32_t* capacity, int32_t needed, size_t item_size);
