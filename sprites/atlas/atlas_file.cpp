// The ".spriteatlas" text: a magic word and version, then key/value tokens.
// Line breaks carry no meaning; quoted values escape '"' and '\' with '\'.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "sprites/atlas/atlas_record.h"

namespace {

// Token fills buffers of this size. A longer token is cut to its first 519 characters, and the
// rest of it is still consumed.
constexpr int kTokenSize = 520;  // 519 characters and the terminator
const char kMagic[] = "KST_SPRITE_ATLAS";

struct Cursor {
    const char* at;
    const char* end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next token into `out`; the rest of an over-long token is skipped.
bool Token(Cursor& c, char out[kTokenSize]) {
    while (c.at < c.end && IsBlank(*c.at)) c.at++;
    // Returns false only when nothing but blanks is left. That ends the key/value loop in
    // Atlas_ParseText, and a key with no value after it is dropped.
    if (c.at >= c.end) return false;
    int n = 0;
    // Past the limit, characters are thrown away while the cursor keeps moving. The tail of an
    // over-long token is therefore never read as the next token.
    auto put = [&](char ch) {
        if (n < kTokenSize - 1) out[n++] = ch;
    };
    if (*c.at == '"') {
        c.at++;
        while (c.at < c.end && *c.at != '"') {
            // A backslash takes the next character literally: the file text "a\"b" gives the token
            // a"b. A backslash that is the last byte of the text is kept as it is.
            if (*c.at == '\\' && c.at + 1 < c.end) c.at++;
            put(*c.at++);
        }
        // A quote that is never closed takes everything up to the end of the text.
        if (c.at < c.end) c.at++;  // the closing quote
    } else {
        while (c.at < c.end && !IsBlank(*c.at)) put(*c.at++);
    }
    out[n] = 0;
    return true;
}

// An optional sign and the digits after it; saturates instead of overflowing.
int32_t IntegerText(const char* text) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    int64_t value = 0;
    // Reading stops at the first non-digit, so "12px" reads 12, and "" or "-" read 0.
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        // Capping at INT32_MAX + 1 lets "-2147483648" and longer negatives end at INT32_MIN after
        // the sign is applied. Large positives are cut at the return: "99999999999" gives
        // 2147483647.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// NaN becomes 1 and every other value lands in [0.1, 1]. A scale that strtof could not read comes
// in as 0 and so becomes 0.1.
float ClampScale(float scale) {
    if (std::isnan(scale)) return 1.0f;
    return scale < 0.1f ? 0.1f : scale > 1.0f ? 1.0f : scale;
}

bool AppendObject(SpriteAtlasAsset* row, const char* text) {
    // At the object limit, further objects are dropped and true is still returned. False means an
    // allocation failed, and the row is then left as it was.
    if (row->object_count >= SPRITE_ATLAS_MAX_OBJECTS) return true;
    char* copy = strdup(text);
    if (!copy) return false;
    void* grown = realloc(row->objects, sizeof(char*) * size_t(row->object_count + 1));
    if (!grown) {
        free(copy);
        return false;
    }
    row->objects = static_cast<char**>(grown);
    row->objects[row->object_count++] = copy;
    return true;
}

// Put and PutQuoted write without checking capacity. They rely on the room Atlas_FormatText
// reserves for every string.
struct Text {
    char* data;
    size_t length;
    size_t capacity;
};

void Put(Text& t, const char* s, size_t n) {
    memcpy(t.data + t.length, s, n);
    t.length += n;
}

// Escapes '"' and '\' with a backslash, the form Token reads back. Escaping can double the value's
// length.
void PutQuoted(Text& t, const char* key, const char* value) {
    Put(t, key, strlen(key));
    Put(t, " \"", 2);
    for (const char* p = value; *p; p++) {
        if (*p == '"' || *p == '\\') t.data[t.length++] = '\\';
        t.data[t.length++] = *p;
    }
    Put(t, "\"\n", 2);
}

}  // namespace

// These are the same values the fresh text of SpriteAtlas_Create spells out. mipmaps is missing
// from that text, so it stays at this 1.
void SpriteAtlas_DefaultSettings(SpriteAtlasSettings* settings) {
    if (!settings) return;
    settings->padding = 4;
    settings->max_texture_size = 2048;
    settings->filter = 0;
    settings->include_in_build = 1;
    settings->mipmaps = 1;
}

void Atlas_NormalizeSettings(SpriteAtlasSettings* s) {
    // Padding is clamped to 0..32, so -5 becomes 0 and 40 becomes 32.
    s->padding = s->padding < 0 ? 0 : s->padding > 32 ? 32 : s->padding;
    // Other sizes round up to a power of two from 32: 3000 becomes 4096, and 0 or a negative
    // becomes 32. Anything above 8192 becomes 16384.
    if (s->max_texture_size > 8192) {
        s->max_texture_size = 16384;
    } else {
        int32_t size = 32;
        while (size < s->max_texture_size) size *= 2;
        s->max_texture_size = size;
    }
    // Only 1 and 2 are kept; any other filter value becomes 0.
    if (s->filter != 1 && s->filter != 2) s->filter = 0;
    s->include_in_build = s->include_in_build ? 1 : 0;
    s->mipmaps = s->mipmaps ? 1 : 0;
}

// Each copied string is freed before the array. The count is reset to 0, so AppendObject can later
// grow the list again from null.
void Atlas_FreeObjects(SpriteAtlasAsset* row) {
    for (int32_t i = 0; i < row->object_count; i++) free(row->objects[i]);
    free(row->objects);
    row->objects = nullptr;
    row->object_count = 0;
}

// Puts the row back to the state of an unread file. found stays 0 until a parse succeeds.
void Atlas_ResetContents(SpriteAtlasAsset* row) {
    SpriteAtlas_DefaultSettings(&row->settings);
    row->variant = 0;
    row->master[0] = 0;
    row->scale = 1.0f;
    Atlas_FreeObjects(row);
    row->found = 0;
}

// Returns 0 only when the first token is not the magic word, and then found is not set. Unknown
// keys are skipped along with their value, and a repeated key keeps its last value. Settings and
// scale are normalized once after the loop, so the order of keys does not matter.
int Atlas_ParseText(SpriteAtlasAsset* row, const char* text, size_t length) {
    Cursor c{text, text + length};
    char key[kTokenSize], value[kTokenSize];
    if (!Token(c, key) || strcmp(key, kMagic) != 0) return 0;
    Token(c, value);  // the version: every version reads alike
    while (Token(c, key) && Token(c, value)) {
        if (!strcmp(key, "padding")) {
            row->settings.padding = IntegerText(value);
        } else if (!strcmp(key, "max_texture_size")) {
            row->settings.max_texture_size = IntegerText(value);
        } else if (!strcmp(key, "filter")) {
            row->settings.filter = IntegerText(value);
        } else if (!strcmp(key, "include_in_build")) {
            row->settings.include_in_build = IntegerText(value) != 0;
        } else if (!strcmp(key, "mipmaps")) {
            row->settings.mipmaps = IntegerText(value) != 0;
        } else if (!strcmp(key, "type")) {
            // Any type other than "variant" makes the atlas a plain one.
            row->variant = !strcmp(value, "variant");
        } else if (!strcmp(key, "master")) {
            // Never cut: a cut reference names another atlas.
            size_t n = strlen(value);
            if (n < sizeof row->master) {
                memcpy(row->master, value, n + 1);
            } else {
                row->master[0] = 0;
                KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] ana atlas referansi cok uzun, reddedildi: %.80s...", value);
            }
        } else if (!strcmp(key, "scale")) {
            row->scale = strtof(value, nullptr);
        } else if (!strcmp(key, "object")) {
            if (!AppendObject(row, value)) break;  // what was read so far stays
        }
    }
    // A file with the magic word counts as found even if none of its keys were read.
    row->found = 1;
    Atlas_NormalizeSettings(&row->settings);
    row->scale = ClampScale(row->scale);
    return 1;
}

char* Atlas_FormatText(const SpriteAtlasAsset* row, size_t* length) {
    // 1280 bytes cover the header lines, "mipmaps", "type" and "scale". Each quoted string gets
    // twice its length for escapes plus 16 bytes for the key, space, quotes and newline. A
    // 10-character object reserves 36 bytes and uses at most 8 + 20 + 2 = 30.
    size_t capacity = 1280;
    for (int32_t i = 0; i < row->object_count; i++) capacity += 2 * strlen(row->objects[i]) + 16;
    capacity += 2 * strlen(row->master) + 16;
    Text t{static_cast<char*>(malloc(capacity)), 0, capacity};
    if (!t.data) return nullptr;
    const SpriteAtlasSettings& s = row->settings;
    t.length = size_t(snprintf(t.data, capacity,
                               "KST_SPRITE_ATLAS 1\npadding %d\nmax_texture_size %d\nfilter %d\ninclude_in_build %d\n",
                               s.padding, s.max_texture_size, s.filter, int(s.include_in_build)));
    // Written only when off, because a missing line reads back as the default 1.
    if (!s.mipmaps) Put(t, "mipmaps 0\n", 10);
    // Scale and master are written for variants only. A plain atlas therefore reads back with
    // scale 1 and an empty master.
    if (row->variant) {
        Put(t, "type variant\n", 13);
        t.length += size_t(snprintf(t.data + t.length, capacity - t.length, "scale %g\n", double(row->scale)));
        PutQuoted(t, "master", row->master);
    }
    for (int32_t i = 0; i < row->object_count; i++) PutQuoted(t, "object", row->objects[i]);
    t.data[t.length] = 0;
    if (length) *length = t.length;
    return t.data;
}

// file_time is taken before the read. row->unread is cleared, then passed to the loader together
// with its size.
void Atlas_ReadFile(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row) return;
    const char* root = app->assets->root;
    row->file_time = Asset_ModifyTime(root, row->path);
    char full[1024];
    int n = Asset_FullPath(root, row->path, full, sizeof full);
    uint64_t length = 0;
    row->unread[0] = 0;
    char* text = n > 0 && n < int(sizeof full)
                     ? static_cast<char*>(KST_LoadFileReason(full, &length, row->unread, sizeof row->unread))
                     : nullptr;
    // The row is reset even when nothing could be loaded. A missing or unreadable file leaves the
    // defaults, no objects and found 0.
    Atlas_ResetContents(row);
    if (!text) return;
    // Parsing fails only on a missing magic word; the row then stays reset.
    if (!Atlas_ParseText(row, text, size_t(length)))
        KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] Sprite atlasi okunamadi: %s", row->path);
    KST_FreeFile(text);
}

int SpriteAtlas_Save(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    // Nothing is written unless KST_MayWriteRecord agrees. It is given the row's path and the
    // unread text left by the last read.
    if (!row || !KST_MayWriteRecord("[KST_SpriteAtlas]", row->path, row->unread, row->path)) return 0;
    size_t length = 0;
    char* text = Atlas_FormatText(row, &length);
    if (!text) return 0;
    char full[1024];
    int n = Asset_FullPath(app->assets->root, row->path, full, sizeof full);
    int ok = n > 0 && n < int(sizeof full) && KST_WriteFileAtomic(full, text, length);
    free(text);
    if (!ok) return 0;
    // found and file_time change only after the atomic write succeeded.
    row->found = 1;
    row->file_time = Asset_ModifyTime(app->assets->root, row->path);
    return 1;
}

int32_t SpriteAtlas_Create(App* app, const char* asset_path) {
    if (!app || !app->assets || !asset_path || !asset_path[0]) return 0;
    // The same values SpriteAtlas_DefaultSettings sets, so the new file reads back as a default
    // atlas.
    static const char kFresh[] =
        "KST_SPRITE_ATLAS 1\npadding 4\nmax_texture_size 2048\nfilter 0\ninclude_in_build 1\n";
    char full[1024];
    int n = Asset_FullPath(app->assets->root, asset_path, full, sizeof full);
    if (n <= 0 || n >= int(sizeof full) || !Asset_CheckPath(asset_path)) return 0;
    // The full path gets forward slashes before the file is written.
    for (char* p = full; *p; p++)
        if (*p == '\\') *p = '/';
    if (!KST_WriteFileAtomic(full, kFresh, sizeof kFresh - 1)) return 0;
    int32_t before = Atlas_RowCount(app);
    int32_t atlas = Atlas_Open(app, asset_path, 0);
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    // The file is read again only for a row that already existed before the call without a found
    // file, so that row picks up the text just written.
    if (row && atlas <= before && !row->found) Atlas_ReadFile(app, atlas);
    return atlas;
}
