// The define-symbol preprocessor of text assets.

#include "assets/text/text_defines.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// DIR_NONE marks an ordinary line, which Apply copies or drops according to the current state.
enum Directive { DIR_NONE = 0, DIR_IF = 1, DIR_IFDEF = 2, DIR_IFNDEF = 3, DIR_ELIF = 4, DIR_ELSE = 5, DIR_ENDIF = 6 };
// Most #if blocks open at once; one more fails Apply instead of overrunning its fixed stack.
constexpr int kMaxDepth = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// A run of these characters is one token, so "0x1" is read as a single token and fails as a
// number.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Recognises a directive line [begin, end) (no '\n'); *operand receives
// where the text after the directive word starts.
Directive DirectiveOf(const char* begin, const char* end, const char** operand) {
    // Only spaces and tabs may precede '#', and the word must follow '#' directly, so "# if" is an
    // ordinary line.
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p >= end || *p != '#') return DIR_NONE;
    p++;
    static const struct {
        const char* word;
        Directive code;
    } kWords[] = {{"ifdef", DIR_IFDEF}, {"ifndef", DIR_IFNDEF}, {"if", DIR_IF},
                  {"elif", DIR_ELIF},   {"else", DIR_ELSE},     {"endif", DIR_ENDIF}};
    for (const auto& w : kWords) {
        size_t n = strlen(w.word);
        if (size_t(end - p) < n || memcmp(p, w.word, n) != 0) continue;
        const char* after = p + n;
        // A matched word counts only when followed by the line end, a blank, a carriage return,
        // '!' or '(': "#include" and "#ifx" stay ordinary text, while "#if(A)" and "#if!A" are
        // directives.
        if (after == end || *after == ' ' || *after == '\t' || *after == '\r' || *after == '!' || *after == '(') {
            *operand = after;
            return w.code;
        }
    }
    return DIR_NONE;
}

// Is `name` (n bytes) one of the ';'-separated symbols?
bool IsDefined(const char* symbols, const char* name, size_t n) {
    // Each ';'-separated item is trimmed and compared byte for byte, case-sensitively; empty items
    // never match because n is at least 1. Example: " DEBUG ; PC" gives true for "PC" and false
    // for "P".
    if (!symbols || n == 0) return false;
    const char* p = symbols;
    while (*p) {
        const char* item = p;
        while (*p && *p != ';') p++;
        const char* item_end = p;
        while (item < item_end && IsTrimSpace(*item)) item++;
        while (item_end > item && IsTrimSpace(item_end[-1])) item_end--;
        if (size_t(item_end - item) == n && memcmp(item, name, n) == 0) return true;
        if (*p == ';') p++;
    }
    return false;
}

// Recursive-descent evaluation of one condition; every operand is parsed.
struct ExprParser {
    // p advances through every rule, end bounds the operand, and ok turns false at the first
    // syntax error and stays false, so later rules stop reading.
    const char* p;
    const char* end;
    const char* symbols;
    bool ok = true;

    void SkipBlanks() {
        while (p < end && IsBlank(*p)) p++;
    }
    bool Peek(const char* token) {
        SkipBlanks();
        size_t n = strlen(token);
        return size_t(end - p) >= n && memcmp(p, token, n) == 0;
    }
    // A run of name characters; false when there is none.
    bool Run(const char** start, size_t* n) {
        SkipBlanks();
        *start = p;
        while (p < end && IsNameChar(*p)) p++;
        *n = size_t(p - *start);
        return *n > 0;
    }
    bool Name() {
        const char* s;
        size_t n;
        if (!Run(&s, &n)) return ok = false;
        return IsDefined(symbols, s, n);
    }
    // Precedence from loosest: Or joins And terms with "||", And joins Primary terms with "&&",
    // and Primary is "!" Primary, a parenthesised Or, a number, "defined NAME", "defined(NAME)" or
    // a bare name, true when defined.
    bool Primary() {
        if (!ok) return false;
        if (Peek("!") ) {
            p++;
            return !Primary();
        }
        if (Peek("(")) {
            p++;
            bool v = Or();
            if (!Peek(")")) return ok = false;
            p++;
            return v;
        }
        const char* s;
        size_t n;
        if (!Run(&s, &n)) return ok = false;
        // A token starting with a digit must be all digits and is true when any digit is non-zero:
        // "007" is true, "000" false, "1A" a syntax error.
        if (s[0] >= '0' && s[0] <= '9') {
            bool nonzero = false;
            for (size_t i = 0; i < n; i++) {
                if (s[i] < '0' || s[i] > '9') return ok = false;
                if (s[i] != '0') nonzero = true;
            }
            return nonzero;
        }
        // "defined" always needs a name after it, so "#if defined" alone fails to parse.
        if (n == 7 && memcmp(s, "defined", 7) == 0) {
            if (Peek("(")) {
                p++;
                bool v = Name();
                if (!Peek(")")) return ok = false;
                p++;
                return v;
            }
            return Name();
        }
        return IsDefined(symbols, s, n);
    }
    bool And() {
        // Both sides are always parsed, with no short-circuit, so a syntax error on the right is
        // caught even when the left already decides the result.
        bool v = Primary();
        while (ok && Peek("&&")) {
            p += 2;
            bool right = Primary();
            v = v && right;
        }
        return v;
    }
    bool Or() {
        bool v = And();
        while (ok && Peek("||")) {
            p += 2;
            bool right = And();
            v = v || right;
        }
        return v;
    }
};

// Succeeds only when the whole operand is consumed apart from blanks, so "A B" fails. Example with
// symbols "A": "A && !(B || 0)" is true.
bool Evaluate(const char* begin, const char* end, const char* symbols, bool* value) {
    ExprParser parser{begin, end, symbols};
    bool v = parser.Or();
    parser.SkipBlanks();
    if (!parser.ok || parser.p != end) return false;
    *value = v;
    return true;
}

// #ifdef / #ifndef: exactly one name, then only spaces and tabs.
bool EvaluateDefined(const char* begin, const char* end, const char* symbols, bool* value) {
    // Only a bare name is accepted here, so "#ifdef (A)", "#ifdef A B" and an empty operand all
    // fail to parse.
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    const char* name = p;
    while (p < end && IsNameChar(*p)) p++;
    if (p == name) return false;
    size_t n = size_t(p - name);
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p != end) return false;
    *value = IsDefined(symbols, name, n);
    return true;
}

// One open #if chain: taken records that some branch's condition was true, even inside a dropped
// region; parent_active whether the enclosing region emits lines; else_seen that #else appeared;
// line the #if's line for the unclosed-block message.
struct Block {
    uint8_t taken;
    uint8_t parent_active;
    uint8_t else_seen;
    int32_t line;
};

void Message(char* message, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// vsnprintf truncates to the caller's buffer; a null buffer or non-positive size gets nothing.
void Message(char* message, int size, const char* format, ...) {
    if (!message || size <= 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(message, size_t(size), format, args);
    va_end(args);
}

}  // namespace

int TextDefines_HasDirectives(const char* text, int64_t length) {
    if (!text || length <= 0) return 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* line_end = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        if (!line_end) line_end = end;
        const char* operand;
        if (DirectiveOf(p, line_end, &operand) != DIR_NONE) return 1;
        p = line_end + 1;
    }
    return 0;
}

// Ordinary lines are copied with their newline while active and directive lines never are, so the
// output is never longer than the input and length + 1 bytes, the extra one for the NUL, suffice.
// Empty text yields an empty string.
int TextDefines_Apply(const char* text, int64_t length, const char* symbols, char** out_text, int64_t* out_length,
                      char* message, int message_size) {
    if (out_text) *out_text = nullptr;
    if (out_length) *out_length = 0;
    if (message && message_size > 0) message[0] = 0;
    if (!out_text || (!text && length > 0) || length < 0) return 0;
    char* out = static_cast<char*>(SDL_malloc(size_t(length) + 1));
    if (!out) {
        Message(message, message_size, "bellek yetmedi");
        return 0;
    }
    int64_t written = 0;
    Block stack[kMaxDepth];
    int depth = 0;
    // True while the line lies inside every enclosing chosen branch; text outside any #if is kept.
    bool active = true;
    int32_t line_number = 0;
    const char* p = text;
    const char* end = text + length;
    // Every error path frees the partial output, leaving *out_text null for the caller.
    auto fail = [&]() {
        SDL_free(out);
        return 0;
    };
    while (p < end) {
        line_number++;
        const char* newline = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        const char* line_end = newline ? newline : end;
        const char* next = newline ? newline + 1 : end;
        const char* operand = nullptr;
        Directive directive = DirectiveOf(p, line_end, &operand);
        if (directive == DIR_NONE) {
            if (active) {
                memcpy(out + written, p, size_t(next - p));
                written += next - p;
            }
            p = next;
            continue;
        }
        // CRLF text therefore parses like LF text, and error messages quote the same span.
        const char* content_end = line_end;  // the operand stops before a final carriage return
        if (content_end > p && content_end[-1] == '\r') content_end--;
        int shown = int(content_end - p);
        bool value = false;
        switch (directive) {
            case DIR_IF:
            case DIR_IFDEF:
            case DIR_IFNDEF: {
                // Conditions are parsed even inside dropped regions, so a malformed directive
                // anywhere fails the whole text.
                bool parsed = directive == DIR_IF ? Evaluate(operand, content_end, symbols, &value)
                                                  : EvaluateDefined(operand, content_end, symbols, &value);
                if (!parsed) {
                    Message(message, message_size, "%d: kosul okunamadi: %.*s", line_number, shown, p);
                    return fail();
                }
                if (directive == DIR_IFNDEF) value = !value;
                if (depth >= kMaxDepth) {
                    Message(message, message_size, "%d: cok fazla ic ice #if (en cok %d)", line_number, kMaxDepth);
                    return fail();
                }
                stack[depth++] = Block{uint8_t(value), uint8_t(active), 0, line_number};
                active = active && value;
                break;
            }
            case DIR_ELIF: {
                if (depth == 0) {
                    Message(message, message_size, "%d: #%s'in #if'i yok", line_number, "elif");
                    return fail();
                }
                Block& b = stack[depth - 1];
                if (b.else_seen) {
                    Message(message, message_size, "%d: #else'ten sonra #%s", line_number, "elif");
                    return fail();
                }
                if (!Evaluate(operand, content_end, symbols, &value)) {
                    Message(message, message_size, "%d: kosul okunamadi: %.*s", line_number, shown, p);
                    return fail();
                }
                // Opens only when the enclosing region is active and no earlier branch was true;
                // with symbols "B", "#if A / #elif B / #elif B" opens only the first #elif.
                if (b.parent_active && !b.taken) {
                    active = value;
                    b.taken = value;
                } else {
                    active = false;
                    if (value) b.taken = 1;
                }
                break;
            }
            case DIR_ELSE: {
                if (depth == 0) {
                    Message(message, message_size, "%d: #%s'in #if'i yok", line_number, "else");
                    return fail();
                }
                Block& b = stack[depth - 1];
                if (b.else_seen) {
                    Message(message, message_size, "%d: #else'ten sonra #%s", line_number, "else");
                    return fail();
                }
                b.else_seen = 1;
                // Example with symbols "PC" and "#if PC / a / #else / b / #endif": #if pushes
                // taken 1 and parent_active 1, so "a" is copied; #else computes 1 && !1, dropping
                // "b"; #endif restores active to 1.
                active = b.parent_active && !b.taken;
                b.taken = 1;
                break;
            }
            case DIR_ENDIF:
                if (depth == 0) {
                    Message(message, message_size, "%d: #endif'in #if'i yok", line_number);
                    return fail();
                }
                // Returns to the state of the region enclosing the matching #if.
                active = stack[depth - 1].parent_active;
                depth--;
                break;
            case DIR_NONE:
                break;
        }
        p = next;
    }
    if (depth > 0) {
        // Reports the line of the innermost #if still open.
        Message(message, message_size, "%d: #if kapanmadi (#endif yok)", stack[depth - 1].line);
        return fail();
    }
    out[written] = 0;
    *out_text = out;
    if (out_length) *out_length = written;
    return 1;
}
