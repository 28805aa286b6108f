/*
 * A growable NUL-terminated text buffer. Each append reserves space first, doubling capacity from
 * 1024. A failed allocation or format error sets a lasting failed flag, which turns every later
 * append into a no-op. TextBuffer_Take hands the text to the caller and resets the buffer;
 * TextBuffer_Free releases it.
 */
#include "core/text/text_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int TextBuffer_Reserve(TextBuffer* buffer, size_t extra) {
    if (buffer->failed) return 0;
    // The +1 keeps room for the terminating NUL.
    size_t needed = buffer->length + extra + 1;
    if (needed <= buffer->capacity) return 1;
    size_t capacity = buffer->capacity ? buffer->capacity : 1024;
    while (capacity < needed) capacity *= 2;
    char* grown = static_cast<char*>(realloc(buffer->text, capacity));
    if (!grown) {
        buffer->failed = 1;
        return 0;
    }
    buffer->text = grown;
    buffer->capacity = capacity;
    return 1;
}

void TextBuffer_Append(TextBuffer* buffer, const char* format, ...) {
    if (!TextBuffer_Reserve(buffer, 0)) return;
    va_list args;
    va_start(args, format);
    // A first try into the free space; vsnprintf reports the full length needed even when it
    // truncates.
    int n = vsnprintf(buffer->text + buffer->length, buffer->capacity - buffer->length, format, args);
    va_end(args);
    if (n < 0) {
        buffer->failed = 1;
        return;
    }
    // When the text did not fit, the buffer grows by n and formats again; va_start is called again
    // because the first pass used up args.
    if (size_t(n) >= buffer->capacity - buffer->length) {
        if (!TextBuffer_Reserve(buffer, size_t(n))) return;
        va_start(args, format);
        vsnprintf(buffer->text + buffer->length, buffer->capacity - buffer->length, format, args);
        va_end(args);
    }
    buffer->length += size_t(n);
}

void TextBuffer_AppendBytes(TextBuffer* buffer, const char* bytes, size_t count) {
    if (!TextBuffer_Reserve(buffer, count)) return;
    memcpy(buffer->text + buffer->length, bytes, count);
    buffer->length += count;
    buffer->text[buffer->length] = 0;
}

void TextBuffer_AppendText(TextBuffer* buffer, const char* zero_terminated) {
    TextBuffer_AppendBytes(buffer, zero_terminated, strlen(zero_terminated));
}

void TextBuffer_AppendChar(TextBuffer* buffer, char c) { TextBuffer_AppendBytes(buffer, &c, 1); }

void TextBuffer_AppendSpacedInt(TextBuffer* buffer, int64_t value) {
    // 24 bytes cover the space, a sign, up to 20 digits and the NUL.
    if (!TextBuffer_Reserve(buffer, 24)) return;
    char digits[24];
    int n = 0;
    // Negated as unsigned so INT64_MIN has no overflow.
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    // Digits come out least significant first and are copied back in reverse.
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    char* out = buffer->text + buffer->length;
    *out++ = ' ';
    if (value < 0) *out++ = '-';
    while (n) *out++ = digits[--n];
    *out = 0;
    buffer->length = size_t(out - buffer->text);
}

char* TextBuffer_Take(TextBuffer* buffer) {
    // After a failure, the buffer is freed and null is returned.
    if (!TextBuffer_Reserve(buffer, 0)) {
        TextBuffer_Free(buffer);
        return nullptr;
    }
    buffer->text[buffer->length] = 0;
    char* text = buffer->text;
    *buffer = TextBuffer{};
    return text;
}

void TextBuffer_Free(TextBuffer* buffer) {
    free(buffer->text);
    *buffer = TextBuffer{};
}
