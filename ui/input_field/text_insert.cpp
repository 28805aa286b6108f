// Text insertion into an input field and word moves. Inserted text is
// decoded strictly: bytes that do not form a well-formed UTF-8 sequence
// (stray continuation bytes, overlong forms, surrogates, values past
// U+10FFFF, cut sequences) are dropped one byte at a time, so a field's text
// stays valid UTF-8 whatever is typed or pasted.

#include <cstring>

#include "ui/input_field/input_field.h"

// Turns typed or pasted bytes into field text and moves the caret by characters and words, all on
// byte indices into the field's NUL-terminated buffer. Replace copies the text before the range
// into a stack buffer, appends each decoded code point that Accept lets through, then appends the
// text after the range. Accept judges each code point against an InsertContext that Replace takes
// from the surrounding text and updates after every accepted character. The movement functions
// clamp an index to the text and pull it back to a character's first byte by stepping over
// continuation bytes. INVALID lies above U+10FFFF, so no decoded code point can equal it.
static const uint32_t INVALID = 0xFFFFFFFFu;

// Length of the well-formed sequence at s (1-4) with its code point, or 0.
static int32_t DecodeStrict(const uint8_t* s, int32_t available, uint32_t* out) {
    // The lead byte fixes the sequence length; a lone continuation byte (0x80-0xBF) or a byte from
    // 0xF8 up matches no branch and returns 0.
    uint8_t b = s[0];
    if (b < 0x80) {
        *out = b;
        return 1;
    }
    int32_t length;
    uint32_t c, minimum;
    if ((b & 0xE0) == 0xC0) length = 2, c = b & 0x1F, minimum = 0x80;
    else if ((b & 0xF0) == 0xE0) length = 3, c = b & 0x0F, minimum = 0x800;
    else if ((b & 0xF8) == 0xF0) length = 4, c = b & 0x07, minimum = 0x10000;
    else return 0;
    // A sequence cut off by the end of the input returns 0 instead of reading past `available`.
    if (length > available) return 0;
    for (int32_t k = 1; k < length; k++) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[k] & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it is refused rather
    // than read as NUL.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *out = c;
    return length;
}

// Writes 1 to 4 bytes with no terminator. It expects a scalar value, which is what DecodeStrict
// and the name case maps hand it.
static int32_t Encode(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

static int IsContinuation(char b) { return (uint8_t(b) & 0xC0) == 0x80; }

// Counts lead bytes, so the field's character limit is in code points: "é" is 2 bytes but counts
// 1.
static int32_t CodePointCount(const char* s, int32_t length) {
    int32_t count = 0;
    for (int32_t i = 0; i < length; i++)
        if (!IsContinuation(s[i])) count++;
    return count;
}

// The start of the character holding byte i (i itself on a boundary).
static int32_t CharacterStart(const char* s, int32_t i) {
    while (i > 0 && IsContinuation(s[i])) i--;
    // A run of continuation bytes at the very start of the text yields 0.
    return i;
}

// The code point starting at i; a malformed one reads as INVALID.
static uint32_t CodePointAt(const char* s, int32_t length, int32_t i) {
    uint32_t c = INVALID;
    // An index outside the text or a malformed sequence gives INVALID, which no content test or
    // word test accepts.
    if (i < 0 || i >= length || !DecodeStrict(reinterpret_cast<const uint8_t*>(s + i), length - i, &c)) return INVALID;
    return c;
}

int32_t InputField_Length(const InputField* field) {
    // strnlen keeps the length at most UI_TEXT_BYTES - 1 even when no NUL comes earlier, leaving
    // room for the terminator Replace writes; a null field has length 0.
    return field ? int32_t(strnlen(field->text, UI_TEXT_BYTES - 1)) : 0;
}

// Letters and digits that alphanumeric, e-mail and word tests share.
static int IsLetterOrDigit(uint32_t c) {
    // Past ASCII, 192 to 591 spans Latin-1 Supplement to Latin Extended-B without the
    // multiplication and division signs, and 880 to 1327 spans the Greek and Cyrillic blocks.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 1;
    if (c >= 192 && c <= 591) return c != 215 && c != 247;
    return c >= 880 && c <= 1327;
}

int IsWordCharacter(uint32_t c) { return c == '_' || IsLetterOrDigit(c); }

static int IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Case pairs of the name field beyond ASCII: lower, upper.
static const uint32_t CASE_PAIRS[][2] = {
    {0x00E7, 0x00C7}, {0x00F6, 0x00D6}, {0x00FC, 0x00DC}, {0x011F, 0x011E}, {0x015F, 0x015E},
};

static uint32_t NameUpper(uint32_t c) {
    if (c == 'i') return 0x0130;
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c == 0x0131) return 'I';
    for (const auto& pair : CASE_PAIRS)
        if (c == pair[0]) return pair[1];
    return c;
}

static uint32_t NameLower(uint32_t c) {
    if (c == 'I') return 0x0131;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c == 0x0130) return 'i';
    for (const auto& pair : CASE_PAIRS)
        if (c == pair[1]) return pair[0];
    return c;
}

// What the text around the insertion point says about the next character.
struct InsertContext {
    int32_t at_start;         // the insertion point is 0
    uint32_t previous;        // the code point before it, 0 none
    int32_t has_at;           // "@" anywhere in the current text
    int32_t has_separator;    // "." or ","
    int32_t starts_with_minus;
};

// The code point as stored, or INVALID when the field refuses it.
static uint32_t Accept(const InputField* field, const InsertContext* at, uint32_t c) {
    // Carriage return, the other C0 controls and DEL are refused for every type; line feed is
    // decided next.
    if (c == 13 || (c < 32 && c != 10) || c == 127) return INVALID;
    int32_t type = field->content_type;
    // Only a multi-line field with newline Enter, of standard or password type, keeps a line feed.
    // Elsewhere pasted line breaks vanish and the lines run together.
    if (c == 10)
        return field->line_type == INPUT_LINE_MULTI_NEWLINE &&
                       (type == INPUT_CONTENT_STANDARD || type == INPUT_CONTENT_PASSWORD)
                   ? c
                   : INVALID;
    switch (type) {
    case INPUT_CONTENT_STANDARD:
    case INPUT_CONTENT_PASSWORD:
        return c;
    case INPUT_CONTENT_INTEGER:
    case INPUT_CONTENT_DECIMAL:
        if (IsDigit(c)) return c;
        // A minus is taken only at index 0 and only when the text does not already start with one:
        // with "5" and the caret at 0, typing "-" gives "-5".
        if (c == '-') return at->at_start && !at->starts_with_minus ? c : INVALID;
        // "." and "," share one allowance, so "1.5" refuses both a second "." and a ",".
        if (type == INPUT_CONTENT_DECIMAL && (c == '.' || c == ',')) return at->has_separator ? INVALID : c;
        return INVALID;
    case INPUT_CONTENT_PIN:
        return IsDigit(c) ? c : INVALID;
    case INPUT_CONTENT_ALPHANUMERIC:
        return IsLetterOrDigit(c) ? c : INVALID;
    case INPUT_CONTENT_NAME:
        // No space at the start or after a space, and no apostrophe at the start, after a space or
        // after another apostrophe.
        if (c == ' ') return at->at_start || at->previous == ' ' ? INVALID : c;
        if (c == '\'') return at->at_start || at->previous == ' ' || at->previous == '\'' ? INVALID : c;
        if (IsDigit(c) || !IsLetterOrDigit(c)) return INVALID;
        // Greek and Cyrillic letters keep the case they were typed in.
        if (c >= 880) return c;
        // A Latin letter is capitalised at the start or after a space and lowered anywhere else,
        // so typing "jOHN o'NEIL" gives "John O'neil".
        return at->at_start || at->previous == ' ' ? NameUpper(c) : NameLower(c);
    case INPUT_CONTENT_EMAIL:
        if (IsLetterOrDigit(c)) return c;
        if (c == '@') return at->has_at ? INVALID : c;
        // Only a "." right after the character before it is tested, so ".." cannot be typed.
        if (c == '.') return at->previous == '.' ? INVALID : c;
        // The c < 128 test keeps strchr to ASCII; NUL, which strchr would match as the terminator,
        // was already refused above.
        return c < 128 && std::strchr("!#$%&'*+-/=?^_`{|}~", int(c)) ? c : INVALID;
    default:
        // Types outside the table edit like standard text, as they draw and copy.
        return c;
    }
}

int Replace(UIState* ui, InputField* field, int32_t from, int32_t to, const char* text, int32_t length) {
    if (!field) return 0;
    int32_t old_length = InputField_Length(field);
    // The range may come in either order; both ends are clamped to the current length.
    int32_t lo = from < to ? from : to, hi = from < to ? to : from;
    lo = lo < 0 ? 0 : lo > old_length ? old_length : lo;
    hi = hi < 0 ? 0 : hi > old_length ? old_length : hi;
    // An index inside a character (a caret kept across a text set by game
    // code) counts as that character's start, so no character is split.
    lo = CharacterStart(field->text, lo);
    hi = CharacterStart(field->text, hi);
    // A null text inserts nothing, so Replace with null deletes the range.
    if (!text) length = 0;
    else if (length < 0) length = int32_t(strnlen(text, INT32_MAX));

    // Prefix plus insertion plus suffix is held to UI_TEXT_BYTES - 1 bytes, so the NUL written
    // after the suffix always fits.
    char built[UI_TEXT_BYTES];
    std::memcpy(built, field->text, size_t(lo));
    int32_t n = lo;
    const char* suffix = field->text + hi;
    int32_t suffix_length = old_length - hi;
    // Counts only the text that survives the replacement: with a limit of 5 and "abcde", replacing
    // "cd" leaves 3, so two typed characters fit.
    int32_t count = CodePointCount(built, n) + CodePointCount(suffix, suffix_length);
    int32_t limit = field->character_limit;

    InsertContext at{};
    at.at_start = n == 0;
    // The previous character comes from the prefix alone, because inserted text goes right after
    // it.
    at.previous = n > 0 ? CodePointAt(built, n, CharacterStart(built, n - 1)) : 0;
    // The replaced range is left out, so overwriting a selection that holds the "@" lets a new "@"
    // in.
    at.has_at = std::memchr(built, '@', size_t(n)) || std::memchr(suffix, '@', size_t(suffix_length));
    at.has_separator = std::memchr(built, '.', size_t(n)) || std::memchr(built, ',', size_t(n)) ||
                       std::memchr(suffix, '.', size_t(suffix_length)) || std::memchr(suffix, ',', size_t(suffix_length));
    // When the prefix is empty the first byte of the suffix decides.
    at.starts_with_minus = (n > 0 ? built[0] : suffix_length > 0 ? suffix[0] : 0) == '-';

    const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
    for (int32_t i = 0; i < length;) {
        uint32_t c = INVALID;
        int32_t used = DecodeStrict(in + i, length - i, &c);
        // A rejected sequence skips exactly one byte and decoding starts again at the next. A cut
        // "E2 82" loses E2 because it needs 3 bytes, then 82 as a lone continuation.
        i += used > 0 ? used : 1;
        if (used <= 0) continue;
        c = Accept(field, &at, c);
        if (c == INVALID) continue;
        char bytes[4];
        int32_t size = Encode(c, bytes);
        // The loop stops at the first character that no longer fits, so the rest of a paste is
        // dropped even where a shorter character would still fit in the bytes left.
        if ((limit > 0 && count >= limit) || n + size + suffix_length > UI_TEXT_BYTES - 1) break;
        std::memcpy(built + n, bytes, size_t(size));
        n += size;
        count++;
        // The context moves forward with each accepted character, so pasted text is judged as if
        // typed one character at a time: "1.2.3" pasted into a decimal field gives "1.23".
        at.at_start = 0;
        at.previous = c;
        at.has_at |= c == '@';
        at.has_separator |= c == '.' || c == ',';
        at.starts_with_minus = built[0] == '-';
    }
    int32_t inserted_end = n;
    std::memcpy(built + n, suffix, size_t(suffix_length));
    n += suffix_length;
    built[n] = 0;
    // Compares the whole result, so replacing "a" with "a" reports no change.
    int changed = n != old_length || std::memcmp(built, field->text, size_t(n)) != 0;
    std::memcpy(field->text, built, size_t(n) + 1);
    // The caret and anchor move even when nothing changed; a null ui leaves them alone.
    if (ui) ui->caret = ui->anchor = inserted_end;
    return changed;
}

static int32_t NextBoundary(const char* s, int32_t length, int32_t i) {
    // At or past the end it stays at the end.
    if (i >= length) return length;
    i++;
    while (i < length && IsContinuation(s[i])) i++;
    return i;
}

static int32_t PreviousBoundary(const char* s, int32_t i) { return i <= 0 ? 0 : CharacterStart(s, i - 1); }

int32_t NextCharacter(const char* text, int32_t index) {
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    // The index is first pulled back to its character's start, so an index inside a character
    // moves to that character's end.
    return NextBoundary(text, length, index < 0 ? 0 : CharacterStart(text, index > length ? length : index));
}

int32_t PreviousCharacter(const char* text, int32_t index) {
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    // A negative index gives 0 through PreviousBoundary.
    return PreviousBoundary(text, index > length ? length : index);
}

int32_t CharacterBoundaryAtOrAfter(const char* text, int32_t index) {
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    if (index <= 0) return 0;
    if (index >= length) return length;
    // Only an index on a continuation byte moves: forward to the start of the next character.
    return IsContinuation(text[index]) ? NextBoundary(text, length, CharacterStart(text, index)) : index;
}

void WordAt(const char* text, int32_t index, int32_t* start, int32_t* end) {
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    // Malformed bytes read INVALID and act as separators. In "foo bar", index 4 gives [4, 7);
    // index 3, on the space, gives [0, 3), the word ending there.
    int32_t i = index < 0 ? 0 : index > length ? length : CharacterStart(text, index);
    int32_t s = i, e = i;
    while (s > 0 && IsWordCharacter(CodePointAt(text, length, PreviousBoundary(text, s)))) s = PreviousBoundary(text, s);
    while (e < length && IsWordCharacter(CodePointAt(text, length, e))) e = NextBoundary(text, length, e);
    *start = s;
    *end = e;
}

int32_t WordRight(const char* text, int32_t index) {
    if (!text) return 0;
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    // Skips the rest of the current word, then the separators after it: in "foo bar", 1 goes to 4
    // and 4 goes to 7.
    int32_t i = index < 0 ? 0 : index > length ? length : CharacterStart(text, index);
    while (i < length && IsWordCharacter(CodePointAt(text, length, i))) i = NextBoundary(text, length, i);
    while (i < length && !IsWordCharacter(CodePointAt(text, length, i))) i = NextBoundary(text, length, i);
    return i;
}

int32_t WordLeft(const char* text, int32_t index) {
    if (!text) return 0;
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    int32_t i = index < 0 ? 0 : index > length ? length : CharacterStart(text, index);
    // Skips separators to the left, then the word before them: in "foo bar", 7 goes to 4 and 4
    // goes to 0.
    while (i > 0 && !IsWordCharacter(CodePointAt(text, length, PreviousBoundary(text, i))))
        i = PreviousBoundary(text, i);
    while (i > 0 && IsWordCharacter(CodePointAt(text, length, PreviousBoundary(text, i))))
        i = PreviousBoundary(text, i);
    return i;
}
