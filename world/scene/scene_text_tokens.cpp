/*
 * Splits a writable line into tokens in place and converts single tokens into 64-bit integers or
 * finite floats. SceneText_Token writes terminators and unescaped quoted text into the line
 * itself, so each returned token points into the caller's buffer. SceneText_Int and
 * SceneText_Floats make one Token call per value, followed by the matching parse.
 */
#include "world/scene/scene_text_tokens.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

int SceneText_Token(char** cursor, char** token) {
    char* c = *cursor;
    while (*c == ' ' || *c == '\t') c++;
    if (*c == 0) {
        *cursor = c;
        return 0;
    }
    if (*c == '"') {
        char* read = c + 1;
        // Unescaping only ever shortens the text, so write trails read and the quoted token is
        // rewritten over its own bytes.
        char* write = c + 1;
        for (;;) {
            if (*read == 0) {
                *cursor = read;
                return 0;  // no closing quote
            }
            if (*read == '\\') {
                if (read[1] == 0) {
                    *cursor = read + 1;
                    return 0;  // backslash at the end of the line
                }
                *write++ = read[1] == 'n' ? '\n' : read[1];
                read += 2;
                continue;
            }
            if (*read == '"') break;
            *write++ = *read++;
        }
        *write = 0;
        *token = c + 1;
        *cursor = read + 1;
        return 1;
    }
    char* start = c;
    while (*c && *c != ' ' && *c != '\t') c++;
    // The separator is overwritten with the terminator and then skipped, so the next call starts
    // at the following character.
    if (*c) *c++ = 0;
    *token = start;
    *cursor = c;
    return 1;
}

int SceneText_ParseInt(const char* token, int64_t* value) {
    if (!token || !*token) return 0;
    const char* digits = token;
    if (*digits == '+' || *digits == '-') digits++;
    // This check rejects leading whitespace that strtoll would skip, for example a quoted " 7".
    if (*digits < '0' || *digits > '9') return 0;
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(token, &end, 10);
    if (errno != 0 || *end != 0) return 0;
    *value = (int64_t)parsed;
    return 1;
}

int SceneText_ParseFloat(const char* token, float* value) {
    if (!token || !*token || isspace((unsigned char)*token)) return 0;
    char* end = nullptr;
    float parsed = strtof(token, &end);
    if (end == token || *end != 0 || !std::isfinite(parsed)) return 0;
    *value = parsed;
    return 1;
}

int SceneText_Int(char** cursor, int64_t* value) {
    char* token;
    return SceneText_Token(cursor, &token) && SceneText_ParseInt(token, value);
}

int SceneText_Floats(char** cursor, float* values, int count) {
    for (int i = 0; i < count; i++) {
        char* token;
        // On failure, the values before the bad token are already stored and the cursor is past
        // the bad token.
        if (!SceneText_Token(cursor, &token) || !SceneText_ParseFloat(token, &values[i])) return 0;
    }
    return 1;
}
