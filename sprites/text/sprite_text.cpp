// Tokens, sprite values and the growing text buffer of the sprite file formats.

#include "sprites/text/sprite_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading blanks are skipped first. A quoted token runs to the next '"' that has no '\' before it,
// and each '\' makes the following character literal. Characters past `limit` are consumed but
// dropped, so `out` needs limit+1 bytes for the terminator. Example: the text `"a\"b" c` gives
// `a"b` and leaves the cursor before ` c`.
bool SpriteText_Token(SpriteTextCursor& c, char* out, int limit) {
    while (c.at < c.end && IsBlank(*c.at)) c.at++;
    if (c.at >= c.end) return false;
    int n = 0;
    if (*c.at == '"') {
        c.at++;
        while (c.at < c.end && *c.at != '"') {
            // A '\' that is the last character of the text has nothing after it, so it is kept as
            // itself.
            if (*c.at == '\\' && c.at + 1 < c.end) c.at++;
            char ch = *c.at++;
            if (n < limit) out[n++] = ch;
        }
        // An unterminated quote runs to the end of the text without error.
        if (c.at < c.end) c.at++;  // the closing quote
    } else {
        while (c.at < c.end && !IsBlank(*c.at)) {
            char ch = *c.at++;
            if (n < limit) out[n++] = ch;
        }
    }
    out[n] = 0;
    return true;
}

uint32_t SpriteText_SpriteValue(App* app, const char* value) {
    // Empty and "none" are checked before "square". Any other value must resolve through
    // Asset_ResolveForLoad into a path that fits in SPRITE_TEXT_REFERENCE_SIZE bytes; otherwise
    // the result is 0.
    if (!value[0] || !strcmp(value, "none")) return 0;
    if (!strcmp(value, "square")) return Sprite_Square(app);
    char path[SPRITE_TEXT_REFERENCE_SIZE];
    return Asset_ResolveForLoad(app, value, path, sizeof path) ? Sprite_Load(app, path) : 0;
}

// `needed` counts the terminator. Growth doubles from the current capacity: capacity 256, length
// 250 and more 10 need 261 bytes, so the buffer grows to 512. Once `failed` is set, every later
// Put is dropped, so the text holds only what fit.
static bool Reserve(SpriteTextBuffer& t, size_t more) {
    if (t.failed || !t.data) return false;
    size_t needed = t.length + more + 1;
    if (needed <= t.capacity) return true;
    size_t grown = t.capacity;
    while (grown < needed) grown *= 2;
    char* moved = static_cast<char*>(realloc(t.data, grown));
    if (!moved) {
        t.failed = true;
        return false;
    }
    t.data = moved;
    t.capacity = grown;
    return true;
}

SpriteTextBuffer SpriteText_New() {
    SpriteTextBuffer t{static_cast<char*>(malloc(256)), 0, 256, false};
    if (t.data) t.data[0] = 0;
    return t;
}

void SpriteText_Put(SpriteTextBuffer& t, const char* s) {
    size_t n = strlen(s);
    if (!Reserve(t, n)) return;
    memcpy(t.data + t.length, s, n);
    t.length += n;
    t.data[t.length] = 0;
}

void SpriteText_PutQuoted(SpriteTextBuffer& t, const char* s) {
    // The reservation covers the worst case, where every character is escaped, plus both quotes.
    // For example, `a"b` reserves 8 bytes and writes `"a\"b"`, which is 6 bytes.
    if (!Reserve(t, 2 * strlen(s) + 2)) return;
    t.data[t.length++] = '"';
    for (; *s; s++) {
        if (*s == '"' || *s == '\\') t.data[t.length++] = '\\';
        t.data[t.length++] = *s;
    }
    t.data[t.length++] = '"';
    t.data[t.length] = 0;
}

void SpriteText_PutSprite(SpriteTextBuffer& t, App* app, uint32_t sprite) {
    // Sprite 0 and a sprite with no path both write "none", so both read back as no sprite.
    if (!sprite) return SpriteText_Put(t, "none");
    if (sprite == Sprite_Square(app)) return SpriteText_Put(t, "square");
    const char* name = Sprite_Path(app, sprite);
    if (!name) return SpriteText_Put(t, "none");
    char reference[SPRITE_TEXT_REFERENCE_SIZE];
    // The asset name is turned into its reference form before quoting, so the reading side
    // resolves it through the asset layer.
    Asset_MakeRef(app, name, reference, sizeof reference);
    SpriteText_PutQuoted(t, reference);
}

int SpriteText_FullPath(App* app, const char* path, char full[1024]) {
    // Returns 1 only for a positive length below 1024. An empty path gives 0, and a count of 1024
    // or more means the path was cut off.
    int n = app->assets ? Asset_FullPath(Asset_Root(app), path, full, 1024) : snprintf(full, 1024, "%s", path);
    return n > 0 && n < 1024;
}
