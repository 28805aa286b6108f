#include "core/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum : uint8_t {
    CONTAINER_OBJECT = 1,
    CONTAINER_HAS_ELEMENT = 2,
};

static inline bool Usable(const JsonWriter* w) {
    return w && !w->failed;
}

// The slow half of Reserve: a bigger buffer.
[[gnu::noinline]] static bool Grow(JsonWriter* w, uint64_t extra) {
    uint64_t needed = w->length + extra + 1;
    uint64_t capacity = w->capacity ? w->capacity : 256;
    while (capacity < needed) {
        if (capacity > (UINT64_MAX >> 1)) {
            w->failed = 1;
            return false;
        }
        capacity *= 2;
    }
    char* text = static_cast<char*>(realloc(w->text, (size_t)capacity));
    if (!text) {
        w->failed = 1;
        return false;
    }
    w->text = text;
    w->capacity = capacity;
    return true;
}

// Makes room for `extra` bytes plus the terminator. Inline: every call of a
// writer of small values passes here.
static inline bool Reserve(JsonWriter* w, uint64_t extra) {
    if (w->length + extra + 1 <= w->capacity) return true;
    return Grow(w, extra);
}

static inline void Append(JsonWriter* w, const char* bytes, uint64_t count) {
    if (!Reserve(w, count)) return;
    memcpy(w->text + w->length, bytes, (size_t)count);
    w->length += count;
    w->text[w->length] = 0;
}

static inline void AppendChar(JsonWriter* w, char c) {
    if (!Reserve(w, 1)) return;
    w->text[w->length++] = c;
    w->text[w->length] = 0;
}

// Checks and records the place of the next value (or opening container).
static inline bool PlaceValue(JsonWriter* w) {
    if (w->depth == 0) {
        if (w->finished) {
            w->failed = 1;
            return false;
        }
        return true;
    }
    uint8_t* state = &w->containers[w->depth - 1];
    if (*state & CONTAINER_OBJECT) {
        if (!w->key_written) {
            w->failed = 1;
            return false;
        }
        w->key_written = 0;
        return true;
    }
    if (*state & CONTAINER_HAS_ELEMENT) {
        AppendChar(w, ',');
        if (w->failed) return false;
    }
    *state |= CONTAINER_HAS_ELEMENT;
    return true;
}

static inline void ScalarDone(JsonWriter* w) {
    if (w->depth == 0 && !w->failed) w->finished = 1;
}

// Whether none of 8 bytes needs escaping or checking: each is printable ASCII
// other than '"' and '\\'. The zero-byte tests are exact for "any".
static inline bool PlainWord(uint64_t x) {
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t highs = 0x8080808080808080ull;
    uint64_t quote = x ^ (ones * '"');
    uint64_t slash = x ^ (ones * '\\');
    uint64_t control = (x - ones * 0x20) & ~x;
    uint64_t quotes = (quote - ones) & ~quote;
    uint64_t slashes = (slash - ones) & ~slash;
    return ((control | quotes | slashes | x) & highs) == 0;
}

// 1 for the bytes a string cannot copy as they stand: controls, '"', '\\' and
// the bytes of UTF-8 sequences (checked before they are copied).
static const uint8_t kNotPlain[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

static void WriteEscaped(JsonWriter* w, const unsigned char* s, uint64_t n);

// A short string (a key, most values of record-like documents) goes straight
// into the buffer when none of its bytes needs escaping or checking, `before`
// and `after` around it (0 for none); anything else takes the general path.
static inline void WriteShortString(JsonWriter* w, const char* s, uint64_t n, char before, char after) {
    if (n <= 64) {
        if (!Reserve(w, n + 4)) return;
        uint64_t i = 0;
        while (i < n && !kNotPlain[(unsigned char)s[i]]) i++;
        if (i == n) {
            char* out = w->text + w->length;
            if (before) *out++ = before;
            *out++ = '"';
            memcpy(out, s, (size_t)n);
            out += n;
            *out++ = '"';
            if (after) *out++ = after;
            *out = 0;
            w->length = (uint64_t)(out - w->text);
            return;
        }
    }
    if (before) AppendChar(w, before);
    WriteEscaped(w, reinterpret_cast<const unsigned char*>(s), n);
    if (after) AppendChar(w, after);
}

// A NUL-terminated string as WriteShortString writes it, without measuring it
// first: one pass copies it while it stays short and plain.
static inline void WriteShortCString(JsonWriter* w, const char* s, char before, char after) {
    if (!Reserve(w, 64 + 4)) return;
    char* out = w->text + w->length;
    if (before) *out++ = before;
    *out++ = '"';
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    int i = 0;
    while (i < 64 && !kNotPlain[p[i]]) {  // the terminator is "not plain" too
        out[i] = (char)p[i];
        i++;
    }
    if (p[i] == 0) {
        out += i;
        *out++ = '"';
        if (after) *out++ = after;
        *out = 0;
        w->length = (uint64_t)(out - w->text);
        return;
    }
    WriteShortString(w, s, strlen(s), before, after);
}

static void WriteEscaped(JsonWriter* w, const unsigned char* s, uint64_t n) {
    static const char hex[] = "0123456789abcdef";
    // Worst case every byte becomes 6 bytes (\u00XX).
    if (n > (UINT64_MAX - 2) / 6 || !Reserve(w, n * 6 + 2)) {
        w->failed = 1;
        return;
    }
    char* out = w->text + w->length;
    *out++ = '"';
    uint64_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Long plain runs go sixteen bytes at a time; a run that ends inside
        // a block is stored whole (the reservation covers it) and the place
        // moves to its first byte to escape or check.
        while (n - i >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Signed, bytes of 0x80 and above are below 0x20 too.
            __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            int mask = _mm_movemask_epi8(stop);
            if (mask) {
                int plain = __builtin_ctz((unsigned)mask);
                out += plain;
                i += (uint64_t)plain;
                break;
            }
            out += 16;
            i += 16;
        }
#endif
        // Plain runs go eight bytes at a time.
        while (n - i >= 8) {
            uint64_t word;
            memcpy(&word, s + i, 8);
            if (!PlainWord(word)) break;
            memcpy(out, &word, 8);
            out += 8;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *out++ = (char)c;
            ++i;
            continue;
        }
        if (c < 0x80) {
            *out++ = '\\';
            switch (c) {
                case '"': *out++ = '"'; break;
                case '\\': *out++ = '\\'; break;
                case 0x08: *out++ = 'b'; break;
                case 0x09: *out++ = 't'; break;
                case 0x0A: *out++ = 'n'; break;
                case 0x0C: *out++ = 'f'; break;
                case 0x0D: *out++ = 'r'; break;
                default:
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hex[c >> 4];
                    *out++ = hex[c & 15];
                    break;
            }
            ++i;
            continue;
        }
        // Copy a whole valid UTF-8 sequence; anything else becomes U+FFFD.
        int extra = 0;
        uint32_t min = 0;
        uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1; min = 0x80; code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2; min = 0x800; code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3; min = 0x10000; code = c & 0x07;
        }
        bool valid = extra > 0 && n - i > (uint64_t)extra;
        for (int k = 1; valid && k <= extra; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) valid = false;
            else code = (code << 6) | (cc & 0x3F);
        }
        if (valid && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (valid) {
            memcpy(out, s + i, (size_t)extra + 1);
            out += extra + 1;
            i += (uint64_t)extra + 1;
        } else {
            *out++ = (char)0xEF;
            *out++ = (char)0xBF;
            *out++ = (char)0xBD;
            ++i;
        }
    }
    *out++ = '"';
    *out = 0;
    w->length = (uint64_t)(out - w->text);
}

static void WriteNumberText(JsonWriter* w, double value) {
    if (!std::isfinite(value)) {
        Append(w, "null", 4);
        return;
    }
    // Room for the longest shortest form ("-2.2250738585072014e-308" is 24
    // bytes) written in place. to_chars without a precision gives the fewest
    // digits that read back to the same bits, in the C locale's notation.
    if (!Reserve(w, 32)) return;
    char* out = w->text + w->length;
    char* end;
    if (value == 0 && std::signbit(value)) {
        // "-0" would read back as the integer 0 and lose the sign.
        memcpy(out, "-0.0", 4);
        end = out + 4;
    } else if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        // Whole numbers that doubles hold exactly stay integers ("100000", not "1e+05"),
        // so readers that want an integer still get one.
        end = std::to_chars(out, out + 32, (int64_t)value).ptr;
    } else {
        end = std::to_chars(out, out + 32, value).ptr;
    }
    w->length = (uint64_t)(end - w->text);
    *end = 0;
}

static const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of v (1 to 20).
static inline int DigitCount(uint64_t v) {
    int n = 1;
    for (;;) {
        if (v < 10) return n;
        if (v < 100) return n + 1;
        if (v < 1000) return n + 2;
        if (v < 10000) return n + 3;
        v /= 10000;
        n += 4;
    }
}

static inline char* PutPair(char* out, uint32_t pair) {
    out[0] = kDigitPairs[pair * 2];
    out[1] = kDigitPairs[pair * 2 + 1];
    return out + 2;
}

// 0 to 9999 without leading zeros.
static inline char* PutUpTo4(char* out, uint32_t x) {
    if (x < 10) {
        *out = (char)('0' + x);
        return out + 1;
    }
    if (x < 100) return PutPair(out, x);
    if (x < 1000) {
        *out++ = (char)('0' + x / 100);
        return PutPair(out, x % 100);
    }
    return PutPair(PutPair(out, x / 100), x % 100);
}

// Writes the integer at `out` (at most 20 bytes) and returns its end.
static inline char* PutInt(char* out, int64_t value) {
    uint64_t v = (uint64_t)value;
    if (value < 0) {
        *out++ = '-';
        v = 0 - v;  // also right for INT64_MIN
    }
    // Up to eight digits, the common case, in 32-bit halves that do not wait
    // on each other.
    if (v < 100000000) {
        uint32_t x = (uint32_t)v;
        if (x < 10000) return PutUpTo4(out, x);
        uint32_t high = x / 10000, low = x % 10000;
        out = PutUpTo4(out, high);
        return PutPair(PutPair(out, low / 100), low % 100);
    }
    // Two digits at a time from the end, into their known place.
    char* end = out + DigitCount(v);
    char* p = end;
    while (v >= 100) {
        unsigned pair = (unsigned)(v % 100) * 2;
        v /= 100;
        p -= 2;
        p[0] = kDigitPairs[pair];
        p[1] = kDigitPairs[pair + 1];
    }
    if (v >= 10) {
        p[-2] = kDigitPairs[v * 2];
        p[-1] = kDigitPairs[v * 2 + 1];
    } else {
        p[-1] = (char)('0' + v);
    }
    return end;
}

static inline void WriteIntText(JsonWriter* w, int64_t value) {
    if (!Reserve(w, 24)) return;
    char* end = PutInt(w->text + w->length, value);
    *end = 0;
    w->length = (uint64_t)(end - w->text);
}

// ---------------------------------------------------------------- life cycle

void JsonWriter_Init(JsonWriter* writer) {
    if (!writer) return;
    memset(writer, 0, sizeof(*writer));
}

void JsonWriter_Free(JsonWriter* writer) {
    if (!writer) return;
    free(writer->text);
    memset(writer, 0, sizeof(*writer));
}

void JsonWriter_Reset(JsonWriter* writer) {
    if (!writer) return;
    writer->length = 0;
    if (writer->text) writer->text[0] = 0;
    writer->depth = 0;
    writer->key_written = 0;
    writer->finished = 0;
    writer->failed = 0;
    memset(writer->containers, 0, sizeof(writer->containers));
}

const char* JsonWriter_Text(const JsonWriter* writer) {
    if (!writer || writer->failed || writer->depth != 0 || !writer->finished) return nullptr;
    return writer->text;
}

uint64_t JsonWriter_Length(const JsonWriter* writer) {
    return writer ? writer->length : 0;
}

// ---------------------------------------------------------------- structure

static void Begin(JsonWriter* w, bool object) {
    if (!Usable(w)) return;
    if (w->depth >= JSON_MAX_DEPTH) {
        w->failed = 1;
        return;
    }
    if (!PlaceValue(w)) return;
    AppendChar(w, object ? '{' : '[');
    if (w->failed) return;
    w->containers[w->depth++] = object ? CONTAINER_OBJECT : 0;
}

static void End(JsonWriter* w, bool object) {
    if (!Usable(w)) return;
    if (w->depth == 0 || ((w->containers[w->depth - 1] & CONTAINER_OBJECT) != 0) != object ||
        (object && w->key_written)) {
        w->failed = 1;
        return;
    }
    AppendChar(w, object ? '}' : ']');
    if (w->failed) return;
    w->containers[--w->depth] = 0;
    if (w->depth == 0) w->finished = 1;
}

void JsonWriter_BeginObject(JsonWriter* writer) { Begin(writer, true); }
void JsonWriter_EndObject(JsonWriter* writer) { End(writer, true); }
void JsonWriter_BeginArray(JsonWriter* writer) { Begin(writer, false); }
void JsonWriter_EndArray(JsonWriter* writer) { End(writer, false); }

static inline void KeyOf(JsonWriter* writer, const char* name) {
    if (!Usable(writer)) return;
    if (writer->depth == 0 || !(writer->containers[writer->depth - 1] & CONTAINER_OBJECT) ||
        writer->key_written || !name) {
        writer->failed = 1;
        return;
    }
    uint8_t* state = &writer->containers[writer->depth - 1];
    WriteShortCString(writer, name, (*state & CONTAINER_HAS_ELEMENT) ? ',' : 0, ':');
    if (writer->failed) return;
    *state |= CONTAINER_HAS_ELEMENT;
    writer->key_written = 1;
}

void JsonWriter_Key(JsonWriter* writer, const char* name) { KeyOf(writer, name); }

// ---------------------------------------------------------------- values

void JsonWriter_StringN(JsonWriter* writer, const char* data, uint64_t length) {
    if (!Usable(writer) || !PlaceValue(writer)) return;
    if (!data) Append(writer, "null", 4);
    else WriteShortString(writer, data, length, 0, 0);
    ScalarDone(writer);
}

static inline void StringOf(JsonWriter* writer, const char* text) {
    if (!Usable(writer) || !PlaceValue(writer)) return;
    if (!text) Append(writer, "null", 4);
    else WriteShortCString(writer, text, 0, 0);
    ScalarDone(writer);
}

void JsonWriter_String(JsonWriter* writer, const char* text) { StringOf(writer, text); }

static inline void IntOf(JsonWriter* writer, int64_t value) {
    if (!Usable(writer) || !PlaceValue(writer)) return;
    WriteIntText(writer, value);
    ScalarDone(writer);
}

void JsonWriter_Int(JsonWriter* writer, int64_t value) { IntOf(writer, value); }

void JsonWriter_Number(JsonWriter* writer, double value) {
    if (!Usable(writer) || !PlaceValue(writer)) return;
    WriteNumberText(writer, value);
    ScalarDone(writer);
}

static inline void BoolOf(JsonWriter* writer, int on) {
    if (!Usable(writer) || !PlaceValue(writer)) return;
    if (on) Append(writer, "true", 4);
    else Append(writer, "false", 5);
    ScalarDone(writer);
}

void JsonWriter_Bool(JsonWriter* writer, int on) { BoolOf(writer, on); }

static inline void NullOf(JsonWriter* writer) {
    if (!Usable(writer) || !PlaceValue(writer)) return;
    Append(writer, "null", 4);
    ScalarDone(writer);
}

void JsonWriter_Null(JsonWriter* writer) { NullOf(writer); }

// A parsed tree is whole and well formed, so only its root needs the checked
// placement; everything below is written straight into the buffer.
static void WriteTree(JsonWriter* w, const JsonValue* value, int32_t depth) {
    switch (value->type) {
        case JSON_BOOL:
            if (value->boolean) Append(w, "true", 4);
            else Append(w, "false", 5);
            return;
        case JSON_NUMBER:
            if (value->is_integer) WriteIntText(w, value->integer);
            else WriteNumberText(w, value->number);
            return;
        case JSON_STRING:
            if (!value->string) Append(w, "null", 4);
            else WriteShortString(w, value->string, value->string_length, 0, 0);
            return;
        case JSON_ARRAY:
        case JSON_OBJECT: {
            bool object = value->type == JSON_OBJECT;
            if (depth >= JSON_MAX_DEPTH) {
                w->failed = 1;
                return;
            }
            AppendChar(w, object ? '{' : '[');
            for (const JsonValue* child = value->first_child; child && !w->failed; child = child->next) {
                char comma = child != value->first_child ? ',' : 0;
                if (object) {
                    if (!child->key) {
                        w->failed = 1;
                        return;
                    }
                    WriteShortString(w, child->key, strlen(child->key), comma, ':');
                } else if (comma) {
                    AppendChar(w, comma);
                }
                WriteTree(w, child, depth + 1);
            }
            AppendChar(w, object ? '}' : ']');
            return;
        }
        default:
            Append(w, "null", 4);
            return;
    }
}

void JsonWriter_Value(JsonWriter* writer, const JsonValue* value) {
    if (!Usable(writer)) return;
    if (!value) {
        JsonWriter_Null(writer);
        return;
    }
    if (!PlaceValue(writer)) return;
    WriteTree(writer, value, writer->depth);
    ScalarDone(writer);
}

void JsonWriter_Raw(JsonWriter* writer, const char* text) {
    if (!Usable(writer)) return;
    if (!text) {
        JsonWriter_Null(writer);
        return;
    }
    JsonDocument* document = Json_Parse(text, (int64_t)strlen(text), nullptr, 0);
    if (!document) {
        writer->failed = 1;
        return;
    }
    JsonWriter_Value(writer, Json_Root(document));
    Json_Free(document);
}

// After a key written here the value's place is known: inside an object, the
// key waiting. The pairs below take it without checking it again: the key
// goes in, then the value right behind it in room reserved with it. Returns
// the value's place (the length not yet moved past the key), or null when
// the writer failed.
[[gnu::always_inline]] static inline char* KeyThenValue(JsonWriter* writer, const char* name, uint64_t room) {
    if (!Usable(writer)) return nullptr;
    if (writer->depth == 0 || !(writer->containers[writer->depth - 1] & CONTAINER_OBJECT) ||
        writer->key_written || !name) {
        writer->failed = 1;
        return nullptr;
    }
    if (!Reserve(writer, 64 + 4 + room)) return nullptr;
    uint8_t* state = &writer->containers[writer->depth - 1];
    char* out = writer->text + writer->length;
    if (*state & CONTAINER_HAS_ELEMENT) *out++ = ',';
    *out++ = '"';
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    int i = 0;
    while (i < 64 && !kNotPlain[p[i]]) {
        out[i] = (char)p[i];
        i++;
    }
    if (p[i] != 0) {
        // A long key, or one to escape: the general path, then fresh room.
        KeyOf(writer, name);
        if (!Usable(writer) || !Reserve(writer, room)) return nullptr;
        writer->key_written = 0;
        return writer->text + writer->length;
    }
    out += i;
    out[0] = '"';
    out[1] = ':';
    *state |= CONTAINER_HAS_ELEMENT;
    return out + 2;
}

// Ends a value written at the place KeyThenValue gave.
static inline void ValueEnds(JsonWriter* writer, char* end) {
    *end = 0;
    writer->length = (uint64_t)(end - writer->text);
}

void JsonWriter_KeyString(JsonWriter* writer, const char* name, const char* text) {
    char* out = KeyThenValue(writer, name, 4);
    if (!out) return;
    if (!text) {
        memcpy(out, "null", 4);
        return ValueEnds(writer, out + 4);
    }
    ValueEnds(writer, out);
    WriteShortCString(writer, text, 0, 0);
}

void JsonWriter_KeyInt(JsonWriter* writer, const char* name, int64_t value) {
    char* out = KeyThenValue(writer, name, 24);
    if (out) ValueEnds(writer, PutInt(out, value));
}

void JsonWriter_KeyNumber(JsonWriter* writer, const char* name, double value) {
    JsonWriter_Key(writer, name);
    if (Usable(writer)) JsonWriter_Number(writer, value);
}

void JsonWriter_KeyBool(JsonWriter* writer, const char* name, int on) {
    char* out = KeyThenValue(writer, name, 5);
    if (!out) return;
    if (on) memcpy(out, "true", 4);
    else memcpy(out, "false", 5);
    ValueEnds(writer, out + (on ? 4 : 5));
}

void JsonWriter_KeyNull(JsonWriter* writer, const char* name) {
    char* out = KeyThenValue(writer, name, 4);
    if (!out) return;
    memcpy(out, "null", 4);
    ValueEnds(writer, out + 4);
}

void JsonWriter_KeyRaw(JsonWriter* writer, const char* name, const char* text) {
    JsonWriter_Key(writer, name);
    if (Usable(writer)) JsonWriter_Raw(writer, text);
}

char* Json_ToText(const JsonValue* value, uint64_t* out_length) {
    if (out_length) *out_length = 0;
    JsonWriter writer;
    JsonWriter_Init(&writer);
    JsonWriter_Value(&writer, value);
    if (!JsonWriter_Text(&writer)) {
        JsonWriter_Free(&writer);
        return nullptr;
    }
    char* text = writer.text;  // hand the buffer over instead of copying it
    if (out_length) *out_length = writer.length;
    writer.text = nullptr;
    JsonWriter_Free(&writer);
    return text;
}
