// Shared reader and writer rules of the animation text formats.

#include "animation/text/anim_text.h"

#include <locale.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// PIECE_BYTES is the stack buffer AnimText_Put formats into before it falls back to the heap;
// QUOTED_MAX caps the characters AnimText_PutQuoted writes between its quotes, and the array's
// three extra bytes cover the two quotes.
enum { PIECE_BYTES = 1024, QUOTED_MAX = 597 };

// The "C" locale, so a decimal-comma process locale neither writes "0,5"
// nor stops reading at the point.
static locale_t CLocale() {
    // Created once, on the first call; when newlocale fails it holds locale_t(0), and callers then
    // fall back to the process-locale functions.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char* AnimText_Token(char** cursor) {
    char* p = *cursor;
    while (IsBlank(*p)) p++;
    if (*p == 0 || *p == '\n' || *p == '\r') {
        *cursor = p;
        return nullptr;
    }
    if (*p == '"') {
        char* token = p + 1;
        char* in = token;
        char* out = token;
        while (*in && *in != '"') {
            // A backslash is dropped only before a quote or another backslash, so "a\nb" keeps
            // both the backslash and the n. Unescaping in place works because out never passes in.
            if (in[0] == '\\' && (in[1] == '"' || in[1] == '\\')) in++;
            *out++ = *in++;
        }
        // A closing quote is stepped over; without one the cursor stays on the terminator, so the
        // next call returns null.
        char* after = *in == '"' ? in + 1 : in;
        *out = 0;
        *cursor = after;
        return token;
    }
    char* token = p;
    while (*p && !IsBlank(*p) && *p != '\n' && *p != '\r') p++;
    // The blank, tab or line end after the word becomes its terminator and the cursor moves past
    // it; a word ending at the string's end leaves the cursor on the terminator.
    if (*p) *p++ = 0;
    *cursor = p;
    return token;
}

void AnimText_Str(char** cursor, char* field, size_t size) {
    if (!size) return;
    const char* token = AnimText_Token(cursor);
    size_t n = token ? strlen(token) : 0;
    // With size 8, the token "walking_cycle" is stored as "walking" plus the terminator.
    if (n > size - 1) n = size - 1;
    if (n) memcpy(field, token, n);
    field[n] = 0;
}

float AnimText_Num(char** cursor) {
    const char* token = AnimText_Token(cursor);
    if (!token) return 0;
    char* end;
    locale_t c = CLocale();
    double value = c ? strtod_l(token, &end, c) : strtod(token, &end);
    // A token with no leading number such as "abc" is still consumed.
    if (end == token) return 0;
    // Beyond the float range the value becomes an infinity, as IEEE narrowing
    // does, without the undefined conversion.
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return float(value);
}

int32_t AnimText_Int(char** cursor) {
    const char* token = AnimText_Token(cursor);
    if (!token) return 0;
    // strtoll saturates out-of-range text to the long long limits before this clamp; "12abc" gives
    // 12 and "abc" gives 0.
    long long value = strtoll(token, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

int AnimText_Flag(char** cursor) {
    char* p = *cursor;
    while (IsBlank(*p)) p++;
    // Peeking first leaves the cursor in place when the line has ended, so a missing trailing flag
    // reads as 0.
    if (*p == 0 || *p == '\n' || *p == '\r') return 0;
    return AnimText_Int(cursor) != 0;
}

int AnimText_ReadLines(char* text, const char* magic, AnimTextLine line, void* user) {
    if (!text) return 0;
    bool magic_seen = false;
    char* next = text;
    while (next) {
        char* start = next;
        char* feed = strchr(start, '\n');
        if (feed) {
            *feed = 0;
            next = feed + 1;
        } else {
            next = nullptr;
        }
        char* cursor = start;
        const char* keyword = AnimText_Token(&cursor);
        if (!keyword || keyword[0] == '#') continue;
        if (!magic_seen) {
            // The first line that is neither empty nor a comment decides: any word other than the
            // magic ends the read with 0.
            if (strcmp(keyword, magic) != 0) return 0;
            magic_seen = true;
            continue;
        }
        if (!line(user, keyword, &cursor)) return 0;
    }
    // A text made only of empty and comment lines returns 0.
    return magic_seen ? 1 : 0;
}

void AnimText_Begin(AnimTextBuffer* buffer) { *buffer = AnimTextBuffer{nullptr, 0, 0, 1}; }

static void Append(AnimTextBuffer* buffer, const char* piece, size_t n) {
    if (!buffer->ok) return;
    // The +1 keeps room for the terminator. Capacity starts at 4096 and doubles: length 4000 plus
    // a 200-byte piece grows it to 8192.
    if (buffer->length + n + 1 > buffer->capacity) {
        size_t capacity = buffer->capacity ? buffer->capacity : 4096;
        while (buffer->length + n + 1 > capacity) capacity *= 2;
        char* grown = static_cast<char*>(realloc(buffer->text, capacity));
        if (!grown) {
            buffer->ok = 0;
            return;
        }
        buffer->text = grown;
        buffer->capacity = capacity;
    }
    memcpy(buffer->text + buffer->length, piece, n);
    buffer->length += n;
    buffer->text[buffer->length] = 0;
}

void AnimText_PutRaw(AnimTextBuffer* buffer, const char* text, size_t length) { Append(buffer, text, length); }

void AnimText_Put(AnimTextBuffer* buffer, const char* format, ...) {
    if (!buffer->ok) return;
    char piece[PIECE_BYTES];
    locale_t c = CLocale();
    // uselocale changes only the calling thread's locale, and the previous one is put back after
    // each format.
    locale_t previous = c ? uselocale(c) : locale_t(0);
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length the output needs even when it is cut, so n of 1024 or more
    // means the piece did not fit.
    int n = vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (c) uselocale(previous);
    if (n < 0) {
        buffer->ok = 0;
        return;
    }
    if (n < int(sizeof piece)) {
        Append(buffer, piece, size_t(n));
        return;
    }
    // A longer piece is formatted again into memory of its own size.
    char* whole = static_cast<char*>(malloc(size_t(n) + 1));
    if (!whole) {
        buffer->ok = 0;
        return;
    }
    if (c) uselocale(c);
    // The argument list is started again because the first vsnprintf used it up.
    va_start(args, format);
    int again = vsnprintf(whole, size_t(n) + 1, format, args);
    va_end(args);
    if (c) uselocale(previous);
    // A second length that differs from the first is treated as a failed format.
    if (again == n)
        Append(buffer, whole, size_t(n));
    else
        buffer->ok = 0;
    free(whole);
}

void AnimText_PutQuoted(AnimTextBuffer* buffer, const char* text) {
    char piece[QUOTED_MAX + 3];
    size_t n = 0;
    piece[n++] = '"';
    for (const char* p = text ? text : ""; *p; p++) {
        size_t need = (*p == '"' || *p == '\\') ? 2 : 1;
        // n - 1 counts the bytes after the opening quote; an escape pair is measured as a whole,
        // so it is never split.
        if (n - 1 + need > QUOTED_MAX) break;
        if (need == 2) piece[n++] = '\\';
        piece[n++] = *p;
    }
    piece[n++] = '"';
    Append(buffer, piece, n);
}

void AnimText_PutQuotedWhole(AnimTextBuffer* buffer, const char* text) {
    Append(buffer, "\"", 1);
    // The loop stops as soon as an append has failed.
    for (const char* p = text ? text : ""; *p && buffer->ok;) {
        size_t run = strcspn(p, "\"\\");
        Append(buffer, p, run);
        p += run;
        if (!*p) break;
        char escaped[2] = {'\\', *p++};
        Append(buffer, escaped, 2);
    }
    Append(buffer, "\"", 1);
}

char* AnimText_Finish(AnimTextBuffer* buffer) {
    // An empty but successful buffer still yields an allocated "" rather than null.
    if (buffer->ok && !buffer->text) Append(buffer, "", 0);
    if (!buffer->ok) {
        free(buffer->text);
        *buffer = AnimTextBuffer{};
        return nullptr;
    }
    char* text = buffer->text;
    *buffer = AnimTextBuffer{};
    return text;
}
