// Standard Base64 for cloud-save data, both ways.

#include <cstdlib>
#include <cstring>

#include "online/online_internal.h"

// Standard Base64 with '=' padding: every started group of three bytes becomes four characters, so
// 4 bytes give (4 + 2) / 3 * 4 = 8 characters, plus one byte for the terminator. Returns a
// malloc'd C string the caller frees, or null when allocation fails.
char* Online_Base64Encode(const uint8_t* data, uint64_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint64_t length = (size + 2) / 3 * 4;
    char* text = (char*)malloc(length + 1);
    if (!text) return nullptr;
    char* out = text;
    uint64_t i = 0;
    // Each whole group of three bytes is packed into 24 bits and split into four 6-bit indexes
    // into the alphabet.
    for (; i + 3 <= size; i += 3) {
        uint32_t bits = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8 | data[i + 2];
        *out++ = alphabet[bits >> 18];
        *out++ = alphabet[(bits >> 12) & 63];
        *out++ = alphabet[(bits >> 6) & 63];
        *out++ = alphabet[bits & 63];
    }
    // One or two leftover bytes are padded with zero bits on the right, giving two or three
    // characters and then '=' up to four.
    if (size - i == 1) {
        uint32_t bits = (uint32_t)data[i] << 16;
        *out++ = alphabet[bits >> 18];
        *out++ = alphabet[(bits >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (size - i == 2) {
        uint32_t bits = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8;
        *out++ = alphabet[bits >> 18];
        *out++ = alphabet[(bits >> 12) & 63];
        *out++ = alphabet[(bits >> 6) & 63];
        *out++ = '=';
    }
    *out = 0;
    return text;
}

static int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Returns 1 and a malloc'd buffer the caller frees, holding the bytes and one zero byte past the
// counted length. Line breaks are skipped and '=' ends the data. Any other character, or any
// character after an '=', frees the buffer and returns 0 without touching the outputs.
int Online_Base64Decode(const char* text, uint64_t length, uint8_t** out_bytes, uint64_t* out_length) {
    // Four characters decode to at most three bytes; the four spare bytes cover a partial last
    // group and the zero byte.
    uint8_t* out = (uint8_t*)malloc(length / 4 * 3 + 4);
    if (!out) return 0;
    uint64_t written = 0;
    uint32_t bits = 0;
    int pending = 0, ended = 0;
    for (uint64_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\r' || c == '\n') continue;
        if (c == '=') {
            ended = 1;
            continue;
        }
        int value = Base64Value(c);
        if (value < 0 || ended) {
            free(out);
            return 0;
        }
        bits = (bits << 6) | (uint32_t)value;
        if (++pending == 4) {
            out[written++] = (uint8_t)(bits >> 16);
            out[written++] = (uint8_t)(bits >> 8);
            out[written++] = (uint8_t)bits;
            bits = 0;
            pending = 0;
        }
    }
    // A lone trailing character carries fewer than eight bits: no byte.
    if (pending == 2) out[written++] = (uint8_t)(bits >> 4);
    else if (pending == 3) {
        // Three pending characters hold 18 bits: shifts of 10 and 2 give the two whole bytes, and
        // the last two bits are dropped.
        out[written++] = (uint8_t)(bits >> 10);
        out[written++] = (uint8_t)(bits >> 2);
    }
    out[written] = 0;
    *out_bytes = out;
    *out_length = written;
    return 1;
}
