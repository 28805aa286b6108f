#include "core/json/json.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct JsonBlock {
    JsonBlock* next;
    size_t used;
    size_t capacity;
    // the block's space follows the header
};

static_assert(sizeof(JsonBlock) % 8 == 0, "block space must stay 8-byte aligned");
static_assert(sizeof(JsonValue) % 8 == 0, "value records must stay 8-byte aligned");

enum : size_t {
    FIRST_BLOCK_BYTES = 4096,
    MAX_BLOCK_BYTES = 4u << 20,
    // Freed blocks at least this large are kept per thread for the next
    // document: fresh pages cost a page fault per 4 KiB, which would
    // otherwise dominate the parse of large documents.
    CACHED_BLOCK_MIN_BYTES = 64u << 10,
    CACHED_BLOCKS_MAX = 8,
};

namespace {

struct BlockCache {
    JsonBlock* blocks[CACHED_BLOCKS_MAX] = {};
    int count = 0;
    ~BlockCache() {
        for (int i = 0; i < count; ++i) free(blocks[i]);
    }
};

thread_local BlockCache t_block_cache;

}  // namespace

static JsonBlock* NewBlock(size_t capacity) {
    BlockCache& cache = t_block_cache;
    // Only a block of exactly the asked size is reused, so the growth of
    // the chain stays the same as with fresh blocks.
    for (int i = 0; i < cache.count; ++i) {
        if (cache.blocks[i]->capacity == capacity) {
            JsonBlock* block = cache.blocks[i];
            cache.blocks[i] = cache.blocks[--cache.count];
            return block;
        }
    }
    JsonBlock* block = static_cast<JsonBlock*>(malloc(sizeof(JsonBlock) + capacity));
    if (block) block->capacity = capacity;
    return block;
}

static void FreeBlock(JsonBlock* block) {
    BlockCache& cache = t_block_cache;
    if (block->capacity >= CACHED_BLOCK_MIN_BYTES) {
        if (cache.count < (int)CACHED_BLOCKS_MAX) {
            cache.blocks[cache.count++] = block;
            return;
        }
        // Keep the larger blocks: they are the expensive ones to fault in.
        int smallest = 0;
        for (int i = 1; i < cache.count; ++i) {
            if (cache.blocks[i]->capacity < cache.blocks[smallest]->capacity) smallest = i;
        }
        if (cache.blocks[smallest]->capacity < block->capacity) {
            JsonBlock* evicted = cache.blocks[smallest];
            cache.blocks[smallest] = block;
            block = evicted;
        }
    }
    free(block);
}

static inline char* BlockSpace(JsonBlock* block) {
    return reinterpret_cast<char*>(block + 1);
}

namespace {

struct Parser {
    const char* begin;   // first byte of the caller's text (offsets count from here)
    const char* end;
    const char* cur;
    JsonDocument* document;
    // Free space of the newest block; its `used` is written back when the
    // block is left and when the parse ends.
    char* space;
    char* space_end;
    int depth;
    char* error;
    int error_size;
    bool failed;
};

}  // namespace

static void Fail(Parser* p, const char* message, const char* at) {
    if (p->failed) return;
    p->failed = true;
    if (p->error && p->error_size > 0) {
        snprintf(p->error, (size_t)p->error_size, "%s (bayt %lld)", message,
                 (long long)(at - p->begin));
    }
}

static void* AllocSlow(Parser* p, size_t size, const char* at) {
    JsonBlock* newest = p->document->blocks;
    newest->used = (size_t)(p->space - BlockSpace(newest));
    size_t capacity = newest->capacity * 2;
    if (capacity > MAX_BLOCK_BYTES) capacity = MAX_BLOCK_BYTES;
    if (capacity < size) capacity = size;
    JsonBlock* block = NewBlock(capacity);
    if (!block) {
        Fail(p, "bellek yok", at);
        return nullptr;
    }
    block->next = newest;
    block->used = size;
    p->document->blocks = block;
    p->space = BlockSpace(block) + size;
    p->space_end = BlockSpace(block) + capacity;
    return BlockSpace(block);
}

// Sizes are multiples of 8, so every item stays 8-byte aligned.
static inline void* Alloc(Parser* p, size_t size, const char* at) {
    if ((size_t)(p->space_end - p->space) >= size) {
        void* result = p->space;
        p->space += size;
        return result;
    }
    return AllocSlow(p, size, at);
}

static inline JsonValue* NewValue(Parser* p, uint8_t type, const char* at) {
    JsonValue* value = static_cast<JsonValue*>(Alloc(p, sizeof(JsonValue), at));
    if (!value) return nullptr;
    *value = JsonValue{};
    value->type = type;
    return value;
}

static inline bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

static inline void SkipSpace(Parser* p) {
    const char* cur = p->cur;
    const char* end = p->end;
    while (cur < end && IsSpace((unsigned char)*cur)) ++cur;
    p->cur = cur;
}

// ---------------------------------------------------------------- numbers

// Locale-independent decimal conversion of a complete, already validated JSON
// number token.
static double Json_DecimalToDouble(const char* token, int64_t length) {
    if (!token || length <= 0) return 0.0;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(token, token + length, value);
    if (r.ec == std::errc()) return value;
    // Out of range: fall back to the C conversion for its overflow and
    // underflow results, with the locale's own decimal separator.
    char local[64];
    char* copy = local;
    if (length >= (int64_t)sizeof(local)) {
        copy = static_cast<char*>(malloc((size_t)length + 1));
        if (!copy) return 0.0;
    }
    memcpy(copy, token, (size_t)length);
    copy[length] = 0;
    const char* point = localeconv()->decimal_point;
    if (point && point[0] && point[0] != '.' && point[1] == 0) {
        for (int64_t i = 0; i < length; ++i) {
            if (copy[i] == '.') copy[i] = point[0];
        }
    }
    value = strtod(copy, nullptr);
    if (copy != local) free(copy);
    return value;
}

static inline bool IsDigit(unsigned char c) {
    return (unsigned char)(c - '0') < 10;
}

// Exactly representable powers of ten for the fast conversion path.
static const double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// Correctly rounded conversion of mantissa * 10^power for 19-digit mantissas
// whose power is outside the exact-double range: the mantissa times a 128-bit
// approximation of 5^power locates the double; the few inputs where that
// approximation cannot decide the rounding answer false for the exact path.
enum { POW5_MIN = -27, POW5_MAX = 55 };

struct Pow5 {
    uint64_t high;
    uint64_t low;
};

struct Pow5Table {
    Pow5 entries[POW5_MAX - POW5_MIN + 1];
};

// 5^q normalized to 128 bits: truncated for q >= 0 (exact up to 5^55), and
// floor(2^b / 5^-q) + 1 for q < 0, so the approximation never falls below it.
static constexpr Pow5Table MakePow5Table() {
    Pow5Table table{};
    for (int q = POW5_MIN; q <= POW5_MAX; ++q) {
        unsigned __int128 value = 0;
        if (q >= 0) {
            value = 1;
            for (int i = 0; i < q; ++i) value *= 5;
            while (!(value >> 127)) value <<= 1;
        } else {
            uint64_t divisor = 1;
            for (int i = 0; i < -q; ++i) divisor *= 5;
            int z = 0;
            while (((uint64_t)1 << z) < divisor) ++z;
            // Long division of 2^(z + 127) by the divisor, one bit at a time.
            unsigned __int128 remainder = 0;
            for (int bit = z + 127; bit >= 0; --bit) {
                remainder = remainder * 2 + (bit == z + 127 ? 1 : 0);
                value = value * 2;
                if (remainder >= divisor) {
                    remainder -= divisor;
                    value |= 1;
                }
            }
            value += 1;
        }
        table.entries[q - POW5_MIN] = Pow5{(uint64_t)(value >> 64), (uint64_t)value};
    }
    return table;
}

static constexpr Pow5Table kPow5 = MakePow5Table();

static inline bool MantissaPowerToDouble(uint64_t mantissa, int power, double* out) {
    if (mantissa == 0) {
        *out = 0.0;
        return true;
    }
    if (power < POW5_MIN || power > POW5_MAX) return false;
    const Pow5& factor = kPow5.entries[power - POW5_MIN];
    int leading = __builtin_clzll(mantissa);
    uint64_t w = mantissa << leading;
    unsigned __int128 product = (unsigned __int128)w * factor.high;
    uint64_t high = (uint64_t)(product >> 64);
    uint64_t low = (uint64_t)product;
    if ((high & 0x1FF) == 0x1FF) {
        // The bits below the double's rounding position are all ones: the
        // next 64 bits of the factor may carry into them.
        uint64_t more = (uint64_t)(((unsigned __int128)w * factor.low) >> 64);
        low += more;
        if (more > low) ++high;
        if ((high & 0x1FF) == 0x1FF && low == ~(uint64_t)0) return false;
    }
    int upper = (int)(high >> 63);
    int shift = upper + 9;
    uint64_t bits = high >> shift;
    // floor(power * log2(10)) + 63, plus the double's exponent bias.
    int exponent = (((152170 + 65536) * power) >> 16) + 63 + upper - leading + 1023;
    if (exponent <= 0 || exponent >= 2047) return false;
    // A result that may lie exactly between two doubles is left to the exact path.
    if (low <= 1 && (bits & 3) == 1 && (bits << shift) == high) return false;
    bits += bits & 1;
    bits >>= 1;
    if (bits >= ((uint64_t)2 << 52)) {
        bits = (uint64_t)1 << 52;
        ++exponent;
        if (exponent >= 2047) return false;
    }
    bits &= ~((uint64_t)1 << 52);
    bits |= (uint64_t)exponent << 52;
    memcpy(out, &bits, sizeof bits);
    return true;
}

static const uint64_t kIntegerPowersOfTen[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
};

// Adds the digits at `cur` to the mantissa while 19 of them fit; returns the
// position after the last digit.
static inline const char* AccumulateDigits(const char* cur, const char* end, uint64_t* mantissa, int* count,
                                           bool* many_digits, int* taken) {
    // Up to eight digits per step: the run of digits at the front of an
    // eight-byte load is moved to its top and converted at once.
    while (!*many_digits && end - cur >= 8) {
        uint64_t v;
        memcpy(&v, cur, sizeof v);
        // A byte is a digit when its high nibble is 3 and adding 6 keeps it
        // there; bytes above the first non-digit do not matter.
        uint64_t non_digit = ((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
                             0x3333333333333333ull;
        int n = non_digit ? __builtin_ctzll(non_digit) >> 3 : 8;
        if (n == 0 || *count + n > 19) break;
        v <<= 8 * (8 - n);  // the digits to the top, zeros (digit 0 after masking) below
        v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
        v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
        v = (v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
        *mantissa = *mantissa * kIntegerPowersOfTen[n] + v;
        *count += n;
        *taken += n;
        cur += n;
        if (n < 8) return cur;
    }
    while (cur < end && IsDigit((unsigned char)*cur)) {
        if (*count < 19 && !*many_digits) {
            *mantissa = *mantissa * 10 + (uint64_t)(*cur - '0');
            ++*count;
            ++*taken;
        } else {
            *many_digits = true;
        }
        ++cur;
    }
    return cur;
}

static JsonValue* ParseNumber(Parser* p) {
    const char* start = p->cur;
    const char* cur = start;
    const char* end = p->end;
    bool negative = false;
    if (*cur == '-') {
        negative = true;
        ++cur;
        if (cur >= end) {
            Fail(p, "sayı bitmedi", end);
            return nullptr;
        }
    }
    // Digits of the integer part and the fraction go into one mantissa while
    // 19 of them fit; more make the conversion take the exact slow path.
    uint64_t mantissa = 0;
    int mantissa_digits = 0;
    bool many_digits = false;
    const char* digits = cur;
    if (*cur == '0') {
        ++cur;
        mantissa_digits = 1;
    } else if (*cur >= '1' && *cur <= '9') {
        int integer_digits = 0;
        cur = AccumulateDigits(cur, end, &mantissa, &mantissa_digits, &many_digits, &integer_digits);
    } else {
        Fail(p, "geçersiz sayı", cur);
        return nullptr;
    }
    const char* digits_end = cur;
    bool is_float = false;
    int fraction_digits = 0;
    if (cur < end && *cur == '.') {
        is_float = true;
        ++cur;
        if (cur >= end || !IsDigit((unsigned char)*cur)) {
            Fail(p, "noktadan sonra rakam yok", cur);
            return nullptr;
        }
        cur = AccumulateDigits(cur, end, &mantissa, &mantissa_digits, &many_digits, &fraction_digits);
    }
    int exponent = 0;
    if (cur < end && (*cur == 'e' || *cur == 'E')) {
        is_float = true;
        ++cur;
        bool exponent_negative = false;
        if (cur < end && (*cur == '+' || *cur == '-')) {
            exponent_negative = *cur == '-';
            ++cur;
        }
        if (cur >= end || !IsDigit((unsigned char)*cur)) {
            Fail(p, "üste rakam yok", cur);
            return nullptr;
        }
        while (cur < end && IsDigit((unsigned char)*cur)) {
            if (exponent < 100000) exponent = exponent * 10 + (*cur - '0');
            ++cur;
        }
        if (exponent_negative) exponent = -exponent;
    }
    JsonValue* value = NewValue(p, JSON_NUMBER, start);
    if (!value) return nullptr;
    p->cur = cur;
    if (is_float) {
        int power = exponent - fraction_digits;
        double d = 0.0;
        bool done = false;
        if (!many_digits && mantissa <= ((uint64_t)1 << 53) && power >= -22 && power <= 22) {
            // Both operands are exact, so one IEEE operation rounds correctly.
            d = (double)mantissa;
            d = power < 0 ? d / kPowersOfTen[-power] : d * kPowersOfTen[power];
            done = true;
        }
        else if (!many_digits) {
            done = MantissaPowerToDouble(mantissa, power, &d);
        }
        if (done) value->number = negative ? -d : d;
        else value->number = Json_DecimalToDouble(start, cur - start);
        return value;
    }
    if (!many_digits && mantissa_digits <= 18) {
        value->is_integer = 1;
        value->integer = negative ? -(int64_t)mantissa : (int64_t)mantissa;
        value->number = (double)value->integer;
        return value;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    const uint64_t limit = negative ? (uint64_t)1 << 63 : ((uint64_t)1 << 63) - 1;
    for (const char* d = digits; d < digits_end; ++d) {
        uint64_t digit = (uint64_t)(*d - '0');
        if (magnitude > (limit - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow) {
        value->integer_overflow = 1;
        value->number = Json_DecimalToDouble(start, cur - start);
        return value;
    }
    value->is_integer = 1;
    // Negating in unsigned arithmetic keeps the smallest 64-bit integer exact.
    value->integer = negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
    value->number = (double)value->integer;
    return value;
}

// ---------------------------------------------------------------- strings

// Finds the closing quote of the string whose first byte is at `cur`.
// Returns it, or null after writing the fault.
static const char* FindStringEnd(Parser* p, const char* cur, bool* has_escape) {
    const char* end = p->end;
    for (;;) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control_max = _mm_set1_epi8(0x1F);
        while (end - cur >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
            __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max));
            int mask = _mm_movemask_epi8(special);
            if (mask) {
                cur += __builtin_ctz((unsigned)mask);
                break;
            }
            cur += 16;
        }
#endif
        if (cur >= end) {
            Fail(p, "metin kapanmadı", end);
            return nullptr;
        }
        unsigned char c = (unsigned char)*cur;
        if (c == '"') return cur;
        if (c == '\\') {
            *has_escape = true;
            if (end - cur < 2) {
                Fail(p, "metin kapanmadı", end);
                return nullptr;
            }
            cur += 2;
            continue;
        }
        if (c < 0x20) {
            Fail(p, "metinde denetim karakteri", cur);
            return nullptr;
        }
        ++cur;
    }
}

static int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the four hexadecimal digits after "\u" at `at`; -1 when malformed.
static int ReadHex4(const char* at, const char* close) {
    if (close - at < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        int h = HexValue((unsigned char)at[i]);
        if (h < 0) return -1;
        value = value * 16 + h;
    }
    return value;
}

static char* PutUtf8(char* out, uint32_t code) {
    if (code < 0x80) {
        *out++ = (char)code;
    } else if (code < 0x800) {
        *out++ = (char)(0xC0 | (code >> 6));
        *out++ = (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = (char)(0xE0 | (code >> 12));
        *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
        *out++ = (char)(0x80 | (code & 0x3F));
    } else {
        *out++ = (char)(0xF0 | (code >> 18));
        *out++ = (char)(0x80 | ((code >> 12) & 0x3F));
        *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
        *out++ = (char)(0x80 | (code & 0x3F));
    }
    return out;
}

// Parses the string whose opening quote is at p->cur; returns the decoded text.
static __attribute__((noinline)) const char* ParseStringSlow(Parser* p, uint64_t* out_length) {
    const char* first = p->cur + 1;
    bool has_escape = false;
    const char* close = FindStringEnd(p, first, &has_escape);
    if (!close) return nullptr;
    size_t raw = (size_t)(close - first);
    size_t reserve = (raw + 8) & ~(size_t)7;
    char* out = static_cast<char*>(Alloc(p, reserve, first));
    if (!out) return nullptr;
    if (!has_escape) {
        memcpy(out, first, raw);
        out[raw] = 0;
        *out_length = raw;
        p->cur = close + 1;
        return out;
    }
    char* w = out;
    const char* r = first;
    while (r < close) {
        const char* slash = static_cast<const char*>(memchr(r, '\\', (size_t)(close - r)));
        if (!slash) {
            memcpy(w, r, (size_t)(close - r));
            w += close - r;
            break;
        }
        memcpy(w, r, (size_t)(slash - r));
        w += slash - r;
        const char* e = slash + 1;  // the escape letter (always before close)
        switch (*e) {
            case '"': *w++ = '"'; r = e + 1; break;
            case '\\': *w++ = '\\'; r = e + 1; break;
            case '/': *w++ = '/'; r = e + 1; break;
            case 'b': *w++ = '\b'; r = e + 1; break;
            case 'f': *w++ = '\f'; r = e + 1; break;
            case 'n': *w++ = '\n'; r = e + 1; break;
            case 'r': *w++ = '\r'; r = e + 1; break;
            case 't': *w++ = '\t'; r = e + 1; break;
            case 'u': {
                int code = ReadHex4(e + 1, close);
                if (code < 0) {
                    Fail(p, "geçersiz \\u kaçışı", e);
                    return nullptr;
                }
                r = e + 5;
                uint32_t cp = (uint32_t)code;
                if (cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) {
                    cp = 0xFFFD;
                } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                    int low = -1;
                    if (close - r >= 6 && r[0] == '\\' && r[1] == 'u') low = ReadHex4(r + 2, close);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + ((uint32_t)low - 0xDC00);
                        r += 6;
                    } else {
                        cp = 0xFFFD;
                    }
                }
                w = PutUtf8(w, cp);
                break;
            }
            default:
                Fail(p, "geçersiz kaçış", e);
                return nullptr;
        }
    }
    *w = 0;
    *out_length = (uint64_t)(w - out);
    p->cur = close + 1;
    return out;
}

// Names and short texts: when the closing quote is the first special byte of
// one 16-byte load, the loaded bytes are stored as they are (the terminator
// then cut in) into the same room the general path reserves.
static inline const char* ParseString(Parser* p, uint64_t* out_length) {
#if defined(__SSE2__)
    const char* first = p->cur + 1;
    if (p->end - first >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const __m128i control_max = _mm_set1_epi8(0x1F);
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
            _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max));
        int mask = _mm_movemask_epi8(special);
        if (mask) {
            size_t raw = (size_t)__builtin_ctz((unsigned)mask);
            if (first[raw] == '"') {
                size_t reserve = (raw + 8) & ~(size_t)7;  // 8 or 16
                char* out = static_cast<char*>(Alloc(p, reserve, first));
                if (!out) return nullptr;
                if (reserve == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
                else _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
                out[raw] = 0;
                *out_length = raw;
                p->cur = first + raw + 1;
                return out;
            }
        }
    }
#endif
    return ParseStringSlow(p, out_length);
}

// ---------------------------------------------------------------- values

static inline JsonValue* ParseValue(Parser* p);

// Containers stay out of line, so the scalar paths inline into their loops
// without the recursion copying them into itself.
static __attribute__((noinline)) JsonValue* ParseArray(Parser* p) {
    const char* const end = p->end;  // a local: stores into the tree cannot change it
    const char* bracket = p->cur;
    if (++p->depth > JSON_MAX_DEPTH) {
        Fail(p, "çok derin iç içelik", bracket);
        return nullptr;
    }
    JsonValue* array = NewValue(p, JSON_ARRAY, bracket);
    if (!array) return nullptr;
    ++p->cur;
    SkipSpace(p);
    if (p->cur < end && *p->cur == ']') {
        ++p->cur;
        --p->depth;
        return array;
    }
    JsonValue* last = nullptr;
    int32_t count = 0;
    for (;;) {
        JsonValue* element = ParseValue(p);
        if (!element) return nullptr;
        if (last) last->next = element; else array->first_child = element;
        last = element;
        ++count;
        SkipSpace(p);
        if (p->cur >= end) {
            Fail(p, "dizi kapanmadı", end);
            return nullptr;
        }
        char c = *p->cur;
        if (c == ',') {
            ++p->cur;
            continue;
        }
        if (c == ']') {
            ++p->cur;
            break;
        }
        Fail(p, "dizide ',' ya da ']' bekleniyordu", p->cur);
        return nullptr;
    }
    array->count = count;
    --p->depth;
    return array;
}

static __attribute__((noinline)) JsonValue* ParseObject(Parser* p) {
    const char* const end = p->end;  // a local: stores into the tree cannot change it
    const char* brace = p->cur;
    if (++p->depth > JSON_MAX_DEPTH) {
        Fail(p, "çok derin iç içelik", brace);
        return nullptr;
    }
    JsonValue* object = NewValue(p, JSON_OBJECT, brace);
    if (!object) return nullptr;
    ++p->cur;
    SkipSpace(p);
    if (p->cur < end && *p->cur == '}') {
        ++p->cur;
        --p->depth;
        return object;
    }
    JsonValue* last = nullptr;
    int32_t count = 0;
    for (;;) {
        SkipSpace(p);
        if (p->cur >= end || *p->cur != '"') {
            Fail(p, "nesnede ad bekleniyordu", p->cur < end ? p->cur : end);
            return nullptr;
        }
        uint64_t key_length = 0;
        const char* key = ParseString(p, &key_length);
        if (!key) return nullptr;
        SkipSpace(p);
        if (p->cur >= end || *p->cur != ':') {
            Fail(p, "addan sonra ':' bekleniyordu", p->cur);
            return nullptr;
        }
        ++p->cur;
        JsonValue* member = ParseValue(p);
        if (!member) return nullptr;
        member->key = key;
        if (last) last->next = member; else object->first_child = member;
        last = member;
        ++count;
        SkipSpace(p);
        if (p->cur >= end) {
            Fail(p, "nesne kapanmadı", end);
            return nullptr;
        }
        char c = *p->cur;
        if (c == ',') {
            ++p->cur;
            continue;
        }
        if (c == '}') {
            ++p->cur;
            break;
        }
        Fail(p, "nesnede ',' ya da '}' bekleniyordu", p->cur);
        return nullptr;
    }
    object->count = count;
    --p->depth;
    return object;
}

static bool MatchLiteral(const Parser* p, const char* word, size_t length) {
    return (size_t)(p->end - p->cur) >= length && memcmp(p->cur, word, length) == 0;
}

static inline __attribute__((always_inline)) JsonValue* ParseValue(Parser* p) {
    const char* const end = p->end;  // a local: stores into the tree cannot change it
    SkipSpace(p);
    if (p->cur >= end) {
        Fail(p, "değer bekleniyordu", end);
        return nullptr;
    }
    const char* at = p->cur;
    switch (*at) {
        case '"': {
            JsonValue* value = NewValue(p, JSON_STRING, at);
            if (!value) return nullptr;
            const char* text = ParseString(p, &value->string_length);
            if (!text) return nullptr;
            value->string = text;
            return value;
        }
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return ParseNumber(p);
        case '[':
            return ParseArray(p);
        case '{':
            return ParseObject(p);
        case 't':
            if (MatchLiteral(p, "true", 4)) {
                JsonValue* value = NewValue(p, JSON_BOOL, at);
                if (!value) return nullptr;
                value->boolean = 1;
                p->cur += 4;
                return value;
            }
            break;
        case 'f':
            if (MatchLiteral(p, "false", 5)) {
                JsonValue* value = NewValue(p, JSON_BOOL, at);
                if (!value) return nullptr;
                p->cur += 5;
                return value;
            }
            break;
        case 'n':
            if (MatchLiteral(p, "null", 4)) {
                JsonValue* value = NewValue(p, JSON_NULL, at);
                if (!value) return nullptr;
                p->cur += 4;
                return value;
            }
            break;
        default:
            break;
    }
    Fail(p, "geçersiz değer", at);
    return nullptr;
}

JsonDocument* Json_Parse(const char* text, int64_t length, char* error, int error_size) {
    if (error && error_size > 0) error[0] = 0;
    if (!text || length < 0) {
        text = "";
        length = 0;
    }
    // The document record and its first block come in one allocation.
    char* memory = static_cast<char*>(
        malloc(sizeof(JsonDocument) + 8 + sizeof(JsonBlock) + FIRST_BLOCK_BYTES));
    if (!memory) {
        if (error && error_size > 0) snprintf(error, (size_t)error_size, "%s", "bellek yok");
        return nullptr;
    }
    JsonDocument* document = reinterpret_cast<JsonDocument*>(memory);
    JsonBlock* first = reinterpret_cast<JsonBlock*>(memory + ((sizeof(JsonDocument) + 7) & ~(size_t)7));
    first->next = nullptr;
    first->used = 0;
    first->capacity = FIRST_BLOCK_BYTES;
    document->root = nullptr;
    document->blocks = first;

    Parser p{};
    p.begin = text;
    p.end = text + length;
    p.cur = text;
    p.document = document;
    p.space = BlockSpace(first);
    p.space_end = BlockSpace(first) + FIRST_BLOCK_BYTES;
    p.error = error;
    p.error_size = error_size;
    if (length > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF) {
        p.cur += 3;
    }
    JsonValue* root = ParseValue(&p);
    document->blocks->used = (size_t)(p.space - BlockSpace(document->blocks));
    if (root) {
        SkipSpace(&p);
        if (p.cur < p.end) {
            Fail(&p, "değerden sonra fazlalık", p.cur);
            root = nullptr;
        }
    }
    if (!root) {
        Json_Free(document);
        return nullptr;
    }
    document->root = root;
    return document;
}

void Json_Free(JsonDocument* document) {
    if (!document) return;
    JsonBlock* block = document->blocks;
    while (block) {
        JsonBlock* next = block->next;
        // The last block of the chain shares the document's allocation.
        if (next) FreeBlock(block);
        block = next;
    }
    free(document);
}

// ---------------------------------------------------------------- accessors

const JsonValue* Json_Root(const JsonDocument* document) {
    return document ? document->root : nullptr;
}

int Json_Type(const JsonValue* value) {
    return value ? (int)value->type : (int)JSON_NULL;
}

int Json_IsNull(const JsonValue* value) {
    return !value || value->type == JSON_NULL;
}

const JsonValue* Json_Get(const JsonValue* object, const char* key) {
    if (!object || object->type != JSON_OBJECT || !key) return nullptr;
    for (const JsonValue* member = object->first_child; member; member = member->next) {
        if (strcmp(member->key, key) == 0) return member;
    }
    return nullptr;
}

const JsonValue* Json_At(const JsonValue* container, int index) {
    if (!container || (container->type != JSON_ARRAY && container->type != JSON_OBJECT)) return nullptr;
    if (index < 0 || index >= container->count) return nullptr;
    const JsonValue* child = container->first_child;
    while (child && index-- > 0) child = child->next;
    return child;
}

int Json_Count(const JsonValue* value) {
    if (!value || (value->type != JSON_ARRAY && value->type != JSON_OBJECT)) return 0;
    return value->count;
}

const JsonValue* Json_First(const JsonValue* container) {
    if (!container || (container->type != JSON_ARRAY && container->type != JSON_OBJECT)) return nullptr;
    return container->first_child;
}

const JsonValue* Json_Next(const JsonValue* value) {
    return value ? value->next : nullptr;
}

const char* Json_Key(const JsonValue* value) {
    return value ? value->key : nullptr;
}

const char* Json_String(const JsonValue* value, const char* fallback) {
    return value && value->type == JSON_STRING ? value->string : fallback;
}

uint64_t Json_StringLength(const JsonValue* value) {
    return value && value->type == JSON_STRING ? value->string_length : 0;
}

double Json_Number(const JsonValue* value, double fallback) {
    return value && value->type == JSON_NUMBER ? value->number : fallback;
}

int64_t Json_Int(const JsonValue* value, int64_t fallback) {
    if (!value || value->type != JSON_NUMBER) return fallback;
    if (value->is_integer) return value->integer;
    if (value->integer_overflow) return fallback;
    double d = value->number;
    // [-2^63, 2^63): NaN fails both comparisons.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return fallback;
    return (int64_t)d;  // truncates toward zero
}

int Json_Bool(const JsonValue* value, int fallback) {
    return value && value->type == JSON_BOOL ? value->boolean : fallback;
}
