// Text insertion into an input field with any bytes, content type, line
// type, character limit and positions. The first insertion goes into an
// empty field, so the whole text must obey its content type; the second
// goes anywhere, so what it adds must be characters the type takes and the
// text around it must stay. Every result is valid UTF-8 within 4095 bytes
// and the character limit.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/common/utf8_check.h"
#include "ui/input_field/input_field.h"

static bool Decode(const std::string& s, std::u32string* out) { return Test_DecodeUtf8(s, out); }

static bool Letter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 591 && c != 215 && c != 247) ||
           (c >= 880 && c <= 1327);
}
static bool Digit(uint32_t c) { return c >= '0' && c <= '9'; }

// Whether the content type can hold the character at all.
static bool Takes(const InputField& f, uint32_t c) {
    if (c == 10) return f.line_type == 2 && (f.content_type == 0 || f.content_type == 6);
    if (c < 32 || c == 127) return false;
    switch (f.content_type) {
    case 1: return Digit(c) || c == '-';
    case 2: return Digit(c) || c == '-' || c == '.' || c == ',';
    case 3: return Digit(c) || Letter(c);
    case 4: return Letter(c) || c == ' ' || c == '\'';
    case 5: return Digit(c) || Letter(c) || (c < 128 && std::strchr("@.!#$%&'*+-/=?^_`{|}~", int(c)));
    case 7: return Digit(c);
    default: return true;
    }
}

static size_t Count(const std::u32string& s, uint32_t c) {
    size_t n = 0;
    for (uint32_t x : s) n += x == c;
    return n;
}

// The rules that hold for a whole text typed into an empty field.
static bool WholeTextValid(const InputField& f, const std::u32string& s) {
    for (size_t i = 0; i < s.size(); i++) {
        uint32_t c = s[i], previous = i ? s[i - 1] : 0;
        if (!Takes(f, c)) return false;
        if ((f.content_type == 1 || f.content_type == 2) && c == '-' && i != 0) return false;
        if (f.content_type == 4) {
            if ((c == ' ' || c == '\'') && (i == 0 || previous == ' ')) return false;
            if (c == '\'' && previous == '\'') return false;
            bool upper_wanted = i == 0 || previous == ' ';
            if (upper_wanted && ((c >= 'a' && c <= 'z') || c == 0x131)) return false;
            if (!upper_wanted && ((c >= 'A' && c <= 'Z') || c == 0x130)) return false;
        }
        if (f.content_type == 5 && c == '.' && previous == '.') return false;
    }
    if (f.content_type == 2 && Count(s, '.') + Count(s, ',') > 1) return false;
    if (f.content_type == 5 && Count(s, '@') > 1) return false;
    return true;
}

static void Check(bool condition) {
    if (!condition) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    static UIState ui;
    static InputField field;
    field = {};
    field.content_type = data[0] % 9;
    field.line_type = data[1] % 3;
    field.character_limit = int8_t(data[2]);
    int32_t from = int16_t(data[3] | data[4] << 8), to = int16_t(data[5] | data[6] << 8);
    size_t split = 8 + size_t(data[7]) * (size - 8) / 255;
    const char* first = reinterpret_cast<const char*>(data + 8);
    const char* second = reinterpret_cast<const char*>(data + split);

    std::u32string chars;
    Replace(&ui, &field, 0, 0, first, int32_t(split - 8));
    std::string text = field.text;
    Check(text.size() <= 4095 && Decode(text, &chars));
    Check(field.character_limit <= 0 || chars.size() <= size_t(field.character_limit));
    Check(ui.caret == int32_t(text.size()) && ui.anchor == ui.caret);
    Check(WholeTextValid(field, chars));

    std::string before = text;
    Replace(&ui, &field, from, to, second, int32_t(size - split));
    text = field.text;
    Check(text.size() <= 4095 && Decode(text, &chars));
    Check(field.character_limit <= 0 || chars.size() <= size_t(field.character_limit));
    for (uint32_t c : chars) Check(Takes(field, c));
    // The old text before the lower index (moved back to a character start)
    // and after the inserted run survive.
    int32_t lo = std::min(from, to);
    lo = std::max(0, std::min(lo, int32_t(before.size())));
    while (lo > 0 && (uint8_t(before[size_t(lo)]) & 0xC0) == 0x80) lo--;
    int32_t caret = ui.caret;
    Check(caret >= lo && size_t(caret) <= text.size() && ui.anchor == caret);
    Check(text.compare(0, size_t(lo), before, 0, size_t(lo)) == 0);
    size_t suffix = text.size() - size_t(caret);
    Check(suffix <= before.size() - size_t(lo));
    Check(before.compare(before.size() - suffix, suffix, text, size_t(caret), suffix) == 0);
    return 0;
}
