#pragma once
// Strict UTF-8 decoding for checks in tests and fuzzers: no overlong forms,
// surrogates, values past U+10FFFF or cut sequences.
#include <cstdint>
#include <string>

inline bool Test_DecodeUtf8(const std::string& s, std::u32string* out) {
    if (out) out->clear();
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = (unsigned char)s[i];
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n; k++) {
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | ((unsigned char)s[i + k] & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (out) out->push_back(c);
        i += n;
    }
    return true;
}
