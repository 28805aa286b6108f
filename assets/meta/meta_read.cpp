// Reading ".meta" files. Every line but the header is led by a keyword; a
// line that does not fit its keyword's form is skipped silently, so a damaged
// line never costs the rest of the file.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"

namespace {

// Upper bounds on the count a line may declare. They are checked before anything is allocated, and
// a line above its bound is skipped whole.
constexpr int32_t kMaxOutlinePoints = 4096;
constexpr int32_t kMaxSkinItems = 4194304;
constexpr int32_t kMaxInfluences = 65535;
constexpr int32_t kMaxBones = 65535;

// A cursor over one NUL-terminated line.
struct LineCursor {
    // The number readers move it only on success. ReadWord and ReadQuoted may leave it moved when
    // they fail, which does no harm because every caller then gives up on the line.
    const char* p;
};

// A carriage return separates words like a blank: a value never ends in one,
// so what the writer puts before its line feed reads back the same.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void SkipBlanks(LineCursor& c) {
    while (IsBlank(*c.p)) c.p++;
}

// Skips blanks first, so trailing spaces or a leftover carriage return still count as the end.
bool AtEnd(LineCursor& c) {
    SkipBlanks(c);
    return *c.p == 0;
}

// A run of non-blank characters; false when none or when it does not fit.
bool ReadWord(LineCursor& c, char* out, size_t capacity, size_t* length = nullptr) {
    // Requires n < capacity to leave room for the NUL. A keyword of 32 characters does not fit the
    // 32-byte keyword buffer, so that line is skipped.
    SkipBlanks(c);
    const char* start = c.p;
    while (*c.p && !IsBlank(*c.p)) c.p++;
    size_t n = size_t(c.p - start);
    if (n == 0 || n >= capacity) return false;
    memcpy(out, start, n);
    out[n] = 0;
    if (length) *length = n;
    return true;
}

// A double-quoted name; longer names are cut to the buffer.
bool ReadQuoted(LineCursor& c, char* out, size_t capacity, size_t* full_length = nullptr) {
    // There is no escape, so a name can never contain a double quote. The closing quote must be
    // followed by a blank or by the end of the line, so "a"b fails. full_length reports the length
    // before cutting, which lets a caller reject a long name instead of cutting it.
    SkipBlanks(c);
    if (*c.p != '"') return false;
    const char* start = ++c.p;
    while (*c.p && *c.p != '"') c.p++;
    if (*c.p != '"') return false;
    size_t n = size_t(c.p - start);
    c.p++;
    if (*c.p && !IsBlank(*c.p)) return false;
    if (full_length) *full_length = n;
    if (n >= capacity) n = capacity - 1;
    memcpy(out, start, n);
    out[n] = 0;
    return true;
}

bool TokenEnds(const char* p) { return *p == 0 || IsBlank(*p); }

// strtof alone would accept "1.5x" and "inf"; the token-end check and isfinite turn both into a
// failure.
bool ReadFloat(LineCursor& c, float* out) {
    SkipBlanks(c);
    if (!*c.p) return false;
    char* end = nullptr;
    float v = strtof(c.p, &end);
    if (end == c.p || !TokenEnds(end) || !std::isfinite(v)) return false;
    c.p = end;
    *out = v;
    return true;
}

// Accumulates in 64 bits and stops once the value passes 2147483648, so a long run of digits
// cannot overflow. That bound still admits -2147483648, while +2147483648 fails the later check.
bool ReadInt(LineCursor& c, int32_t* out) {
    SkipBlanks(c);
    const char* p = c.p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 2147483648ll) return false;
    }
    if (!TokenEnds(p)) return false;
    if (negative) v = -v;
    if (v > 2147483647ll) return false;
    c.p = p;
    *out = int32_t(v);
    return true;
}

// Accepts no minus sign, so "-1" fails instead of wrapping; any value above 4294967295 fails too.
bool ReadUInt(LineCursor& c, uint32_t* out) {
    SkipBlanks(c);
    const char* p = c.p;
    if (*p == '+') p++;
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + uint64_t(*p++ - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    if (!TokenEnds(p)) return false;
    c.p = p;
    *out = uint32_t(v);
    return true;
}

// Whether the rest of the line could hold `numbers` numbers at all (each
// needs a character and a separator), so a bogus count never allocates.
bool CouldHold(const LineCursor& c, int64_t numbers) {
    // Counts one character plus one separator per number. For 3 numbers, " 1 2 3" has length 6 and
    // 7 >= 6 passes, while a count of 1000000 on a short line fails before any malloc.
    return int64_t(strlen(c.p)) + 1 >= numbers * 2;
}

// Grows the array by exactly one zeroed element. On failure the array and the count stay
// unchanged, and the caller still owns the old block.
template <typename T>
bool AppendOne(T** array, int32_t* count) {
    T* grown = static_cast<T*>(realloc(*array, sizeof(T) * size_t(*count + 1)));
    if (!grown) return false;
    memset(&grown[*count], 0, sizeof(T));
    *array = grown;
    (*count)++;
    return true;
}

// Fills a local copy and stores it only after all six fields parse, so a failure leaves the
// caller's bone untouched. An empty name fails; text after the fourth float is not checked.
bool ReadBone(LineCursor& c, MetaBone* bone) {
    MetaBone b;
    memset(&b, 0, sizeof b);
    size_t name_length = 0;
    if (!ReadQuoted(c, b.name, sizeof b.name, &name_length) || name_length == 0) return false;
    if (!ReadInt(c, &b.parent)) return false;
    if (!ReadFloat(c, &b.x) || !ReadFloat(c, &b.y) || !ReadFloat(c, &b.rotation) || !ReadFloat(c, &b.extra))
        return false;
    *bone = b;
    return true;
}

// A counted list line of a skin: reads the skin name and the count.
bool ReadSkinHead(LineCursor& c, char* skin_name, int32_t* count, int32_t min_count, int32_t max_count) {
    // Cuts the skin name to 63 characters, the same as SkinOf. With bounds 1 and kMaxSkinItems, a
    // count of 0 skips the line.
    if (!ReadQuoted(c, skin_name, 64)) return false;
    if (!ReadInt(c, count)) return false;
    return *count >= min_count && *count <= max_count;
}

bool ReadUInts(LineCursor& c, int64_t n, uint32_t** out) {
    if (!CouldHold(c, n)) return false;
    // Allocates at least one element, so a count of 0 (allowed for influences) still yields a
    // non-null array the skin can own and free.
    uint32_t* values = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * size_t(n ? n : 1)));
    if (!values) return false;
    for (int64_t i = 0; i < n; i++) {
        // A bad or missing number frees the partial array, so nothing leaks when the line is
        // skipped.
        if (!ReadUInt(c, &values[i])) {
            free(values);
            return false;
        }
    }
    *out = values;
    return true;
}

bool ReadFloats(LineCursor& c, int64_t n, float** out) {
    if (!CouldHold(c, n)) return false;
    float* values = static_cast<float*>(malloc(sizeof(float) * size_t(n ? n : 1)));
    if (!values) return false;
    for (int64_t i = 0; i < n; i++) {
        if (!ReadFloat(c, &values[i])) {
            free(values);
            return false;
        }
    }
    *out = values;
    return true;
}

// Result of one line: ok (applied or skipped) or out of memory.
enum LineResult { LINE_OK, LINE_NO_MEMORY };

// Accepts 6 floats (position, size, pivot) or 10 (with a border). Any other count, a bad number or
// an empty name skips the line. With 6 floats the border stays zero from the memset.
LineResult ReadSlice(LineCursor& c, Meta* meta) {
    MetaSlice s;
    memset(&s, 0, sizeof s);
    size_t name_length = 0;
    if (!ReadQuoted(c, s.name, sizeof s.name, &name_length) || name_length == 0) return LINE_OK;
    float v[10];
    int n = 0;
    while (!AtEnd(c)) {
        if (n == 10 || !ReadFloat(c, &v[n])) return LINE_OK;
        n++;
    }
    if (n != 6 && n != 10) return LINE_OK;
    s.x = v[0], s.y = v[1], s.width = v[2], s.height = v[3], s.pivot_x = v[4], s.pivot_y = v[5];
    if (n == 10) memcpy(s.border, v + 6, sizeof s.border);
    if (meta->slice_count == meta->slice_capacity) {
        // Capacity starts at 16 and doubles: 16, 32, 64.
        int32_t capacity = meta->slice_capacity ? meta->slice_capacity * 2 : 16;
        MetaSlice* grown = static_cast<MetaSlice*>(realloc(meta->slices, sizeof(MetaSlice) * size_t(capacity)));
        // The slices read so far stay in place; ParseInPlace then frees the whole record.
        if (!grown) return LINE_NO_MEMORY;
        meta->slices = grown;
        meta->slice_capacity = capacity;
    }
    meta->slices[meta->slice_count++] = s;
    return LINE_OK;
}

// The declared count must lie in 3..4096. The outline stores only the pairs read before the first
// bad or missing number: a count of 5 followed by 4 valid pairs keeps 4. Fewer than 3 valid pairs
// skips the line. The array keeps room for the declared count.
LineResult ReadOutline(LineCursor& c, Meta* meta) {
    MetaOutline o;
    memset(&o, 0, sizeof o);
    int32_t n = 0;
    if (!ReadQuoted(c, o.name, sizeof o.name) || !ReadInt(c, &n)) return LINE_OK;
    if (n < 3 || n > kMaxOutlinePoints) return LINE_OK;
    float* points = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(n)));
    if (!points) return LINE_NO_MEMORY;
    int32_t read = 0;
    while (read < n && ReadFloat(c, &points[read * 2]) && ReadFloat(c, &points[read * 2 + 1])) read++;
    if (read < 3) {
        free(points);
        return LINE_OK;
    }
    o.point_count = read;
    o.points = points;
    // If the outline list cannot grow, the points are freed here, because the record does not own
    // them yet.
    if (!AppendOne(&meta->outlines, &meta->outline_count)) {
        free(points);
        return LINE_NO_MEMORY;
    }
    meta->outlines[meta->outline_count - 1] = o;
    return LINE_OK;
}

// Each list keyword replaces that list in the named skin and frees the old one, so when a line
// repeats, the last one wins. skin_bone appends one bone instead. Values are fully parsed before
// SkinOf runs, so a bad line never creates an empty skin. Unknown skin_ keywords are ignored.
LineResult ReadSkinLine(LineCursor& c, Meta* meta, const char* keyword) {
    char skin_name[64];
    int32_t n = 0;
    if (!strcmp(keyword, "skin_bone")) {
        MetaBone bone;
        if (!ReadQuoted(c, skin_name, sizeof skin_name) || !ReadBone(c, &bone)) return LINE_OK;
        MetaSkin* skin = SkinOf(meta, skin_name);
        if (!skin) return LINE_NO_MEMORY;
        // Bones beyond the cap are dropped without any report.
        if (skin->bone_count >= kMaxBones) return LINE_OK;
        if (!AppendOne(&skin->bones, &skin->bone_count)) return LINE_NO_MEMORY;
        skin->bones[skin->bone_count - 1] = bone;
        return LINE_OK;
    }
    if (!strcmp(keyword, "skin_vertices")) {
        float* values = nullptr;
        if (!ReadSkinHead(c, skin_name, &n, 1, kMaxSkinItems) || !ReadFloats(c, int64_t(n) * 2, &values))
            return LINE_OK;
        MetaSkin* skin = SkinOf(meta, skin_name);
        // The comma operator frees the parsed values before out of memory is reported.
        if (!skin) return free(values), LINE_NO_MEMORY;
        free(skin->vertices);
        skin->vertices = values;
        skin->vertex_count = n;
        return LINE_OK;
    }
    if (!strcmp(keyword, "skin_indices") || !strcmp(keyword, "skin_edges") || !strcmp(keyword, "skin_influence")) {
        // Tells the three keywords apart by their letters: "skin_edges" has 'e' at index 5,
        // "skin_influence" has "nf" at 6 and 7, and "skin_indices" has "nd" there.
        bool edges = keyword[5] == 'e';
        bool influence = keyword[6] == 'n' && keyword[7] == 'f';
        uint32_t* values = nullptr;
        // Only influences may have a count of 0, and they are capped at 65535.
        if (!ReadSkinHead(c, skin_name, &n, influence ? 0 : 1, influence ? kMaxInfluences : kMaxSkinItems))
            return LINE_OK;
        // An edge line carries two indices per edge, so a count of 3 reads 6 numbers.
        if (!ReadUInts(c, edges ? int64_t(n) * 2 : n, &values)) return LINE_OK;
        MetaSkin* skin = SkinOf(meta, skin_name);
        if (!skin) return free(values), LINE_NO_MEMORY;
        if (edges) {
            free(skin->edges);
            skin->edges = values;
            skin->edge_count = n;
        } else if (influence) {
            free(skin->influences);
            skin->influences = values;
            skin->influence_count = n;
            skin->has_influences = 1;
        } else {
            free(skin->indices);
            skin->indices = values;
            skin->index_count = n;
        }
        return LINE_OK;
    }
    if (!strcmp(keyword, "skin_weights")) {
        // Each weight takes eight numbers, and this is checked against the line length before the
        // malloc.
        if (!ReadSkinHead(c, skin_name, &n, 1, kMaxSkinItems) || !CouldHold(c, int64_t(n) * 8)) return LINE_OK;
        MetaWeight* weights = static_cast<MetaWeight*>(malloc(sizeof(MetaWeight) * size_t(n)));
        if (!weights) return LINE_NO_MEMORY;
        for (int32_t i = 0; i < n; i++) {
            for (int k = 0; k < 4; k++) {
                uint32_t index = 0;
                if (!ReadUInt(c, &index) || !ReadFloat(c, &weights[i].weights[k])) {
                    free(weights);
                    return LINE_OK;
                }
                // An index of 65535 or more is stored as 0; smaller indices keep their value.
                weights[i].bones[k] = index >= 65535 ? 0 : uint16_t(index);
            }
        }
        MetaSkin* skin = SkinOf(meta, skin_name);
        if (!skin) return free(weights), LINE_NO_MEMORY;
        free(skin->weights);
        skin->weights = weights;
        skin->weight_count = n;
        return LINE_OK;
    }
    return LINE_OK;
}

// Dispatches on the first word. An empty line, a keyword of 32 or more characters, or an unknown
// keyword is skipped. Only slice, outline, skin and character_bone lines can report out of memory.
LineResult ReadLine(char* line, Meta* meta) {
    LineCursor c{line};
    char keyword[32];
    if (!ReadWord(c, keyword, sizeof keyword)) return LINE_OK;
    char word[300];
    int32_t i = 0;
    float f = 0;
    if (!strcmp(keyword, "guid")) {
        // A malformed GUID counts as none: it could never be looked up anyway.
        if (ReadWord(c, word, sizeof word) && Meta_IsGuid(word)) memcpy(meta->guid, word, 33);
    } else if (!strcmp(keyword, "pixels_per_unit")) {
        // A zero or negative value falls back to 100.
        if (ReadFloat(c, &f)) meta->pixels_per_unit = f > 0 ? f : 100.0f;
    } else if (!strcmp(keyword, "filter")) {
        // Any word other than "point" selects bilinear.
        if (ReadWord(c, word, sizeof word)) meta->filter = !strcmp(word, "point") ? 1 : 0;
    } else if (!strcmp(keyword, "mipmaps")) {
        if (ReadInt(c, &i)) meta->mipmaps = i != 0;
    } else if (!strcmp(keyword, "sprite_mode")) {
        if (ReadWord(c, word, sizeof word)) meta->sprite_mode = !strcmp(word, "multiple") ? 1 : 0;
    } else if (!strcmp(keyword, "pivot")) {
        float v[2];
        if (ReadFloat(c, &v[0]) && ReadFloat(c, &v[1])) memcpy(meta->pivot, v, sizeof v);
    } else if (!strcmp(keyword, "border")) {
        float v[4];
        if (ReadFloat(c, &v[0]) && ReadFloat(c, &v[1]) && ReadFloat(c, &v[2]) && ReadFloat(c, &v[3]))
            memcpy(meta->border, v, sizeof v);
    } else if (!strcmp(keyword, "slice")) {
        return ReadSlice(c, meta);
    } else if (!strcmp(keyword, "physics_outline")) {
        return ReadOutline(c, meta);
    } else if (!strncmp(keyword, "skin_", 5)) {
        return ReadSkinLine(c, meta, keyword);
    } else if (!strcmp(keyword, "character_bone")) {
        MetaBone bone;
        if (!ReadBone(c, &bone) || meta->character_bone_count >= kMaxBones) return LINE_OK;
        if (!AppendOne(&meta->character_bones, &meta->character_bone_count)) return LINE_NO_MEMORY;
        meta->character_bones[meta->character_bone_count - 1] = bone;
    } else if (!strcmp(keyword, "secondary_texture")) {
        MetaSecondaryTexture t;
        size_t name_length = 0;
        if (!ReadQuoted(c, t.name, sizeof t.name, &name_length)) return LINE_OK;
        // A cut name is rejected rather than kept: name_length is the uncut length, so a name of
        // 32 or more characters skips the line.
        if (name_length < 1 || name_length > 31) return LINE_OK;
        SkipBlanks(c);
        // Keeps where the reference starts, so the warning can still show it after ReadWord fails.
        const char* word = c.p;
        if (!ReadWord(c, t.reference, sizeof t.reference)) {
            // Never cut: a cut reference names another file.
            if (*word && !IsBlank(*word))
                KST_Log(KST_LOG_WARNING, "[KST_Asset] ikincil doku referansi cok uzun, reddedildi: %.80s...", word);
            return LINE_OK;
        }
        // References past the eighth are dropped without any report.
        if (meta->secondary_count < META_MAX_SECONDARY_TEXTURES) meta->secondary[meta->secondary_count++] = t;
    } else if (!strcmp(keyword, "psd_mosaic")) {
        // The PSD flags are stored exactly as read, not forced to 0 or 1; Meta_Format writes them
        // back as 0 or 1.
        if (ReadInt(c, &i)) meta->psd_mosaic = i;
    } else if (!strcmp(keyword, "psd_import_hidden")) {
        if (ReadInt(c, &i)) meta->psd_import_hidden = i;
    } else if (!strcmp(keyword, "psd_layer_group")) {
        if (ReadInt(c, &i)) meta->psd_layer_group = i;
    } else if (!strcmp(keyword, "psd_sprite_library")) {
        if (ReadInt(c, &i)) meta->psd_sprite_library = i;
    } else if (!strcmp(keyword, "psd_padding")) {
        // Anything outside 0..64 falls back to 4, so 100 becomes 4.
        if (ReadInt(c, &i)) meta->psd_padding = (i > 64 || i < 0) ? 4 : i;
    } else if (!strcmp(keyword, "font_size")) {
        // Anything outside 8..256 falls back to 64, so 300 becomes 64.
        if (ReadInt(c, &i)) meta->font_size = (i < 8 || i > 256) ? 64 : i;
    } else if (!strcmp(keyword, "font_pixel")) {
        if (ReadInt(c, &i)) meta->font_pixel = i != 0;
    } else if (!strcmp(keyword, "font_scale")) {
        if (ReadFloat(c, &f)) meta->font_scale = (f < 0.25f || f > 4.0f) ? 1.0f : f;
    } else if (!strcmp(keyword, "font_native_size")) {
        if (ReadFloat(c, &f)) meta->font_native_size = Meta_ValidNativeSize(f) ? f : 0.0f;
    } else if (!strcmp(keyword, "audio_load_type")) {
        // Compares only the first nine characters, so any word that begins with "streaming"
        // selects streaming.
        if (ReadWord(c, word, sizeof word)) meta->audio_load_type = !strncmp(word, "streaming", 9) ? 1 : 0;
    }
    return LINE_OK;
}

// Parses a writable NUL-terminated buffer in place.
int ParseInPlace(char* text, int64_t length, Meta* meta) {
    // Splits the text at line feeds by writing a NUL over each one, and over a carriage return
    // just before it, so the buffer must be writable one byte past length. The first line must be
    // the header; after that, a line the reader cannot use is skipped.
    Meta_Default(meta);
    char* end = text + length;
    char* line = text;
    bool first = true;
    while (line < end) {
        char* next = static_cast<char*>(memchr(line, '\n', size_t(end - line)));
        char* line_end = next ? next : end;
        *line_end = 0;
        if (line_end > line && line_end[-1] == '\r') line_end[-1] = 0;
        if (first) {
            // The header must be exactly the magic word and version 1.
            LineCursor c{line};
            char magic[16];
            int32_t version = 0;
            // Rejects headers such as "KST_META 2" or "KST_META 1x" with 0; meta still holds its
            // defaults because nothing has been read yet.
            if (!ReadWord(c, magic, sizeof magic) || strcmp(magic, "KST_META") || !ReadInt(c, &version) ||
                version != 1)
                return 0;
            first = false;
        } else {
            // On out of memory, everything read so far is released and the record is reset, so the
            // caller gets the defaults and 0, never a partial record.
            if (ReadLine(line, meta) == LINE_NO_MEMORY) {
                Meta_Free(meta);
                Meta_Default(meta);
                return 0;
            }
        }
        // After the last line, line_end is end, so line becomes end + 1 and the loop stops.
        line = line_end + 1;
    }
    // An input that never reached a header returns 0.
    return first ? 0 : 1;
}

}  // namespace

// Parses a private copy with a NUL after length bytes, because the parser writes into its buffer
// and text is const; the caller's text is left unchanged. meta is reset to defaults before any
// check, so every 0 result leaves it at its defaults.
int Meta_ReadText(const char* text, int64_t length, Meta* meta) {
    if (!meta) return 0;
    Meta_Default(meta);
    if (!text || length <= 0) return 0;
    char* copy = static_cast<char*>(malloc(size_t(length) + 1));
    if (!copy) return 0;
    memcpy(copy, text, size_t(length));
    copy[length] = 0;
    int ok = ParseInPlace(copy, length, meta);
    free(copy);
    return ok;
}

// Parses the buffer from KST_LoadFile in place, then releases it with KST_FreeFile.
int Meta_ReadFile(const char* path, Meta* meta) {
    if (!meta) return 0;
    Meta_Default(meta);
    if (!path) return 0;
    uint64_t length = 0;
    char* data = static_cast<char*>(KST_LoadFile(path, &length));
    if (!data) return 0;
    int ok = ParseInPlace(data, int64_t(length), meta);
    KST_FreeFile(data);
    return ok;
}

// Builds the path the same way Meta_Write does. A path longer than 519 characters returns 0, with
// meta at its defaults.
int Meta_Read(App* app, const char* asset_path, Meta* meta) {
    if (!meta) return 0;
    Meta_Default(meta);
    if (!app || !app->assets || !asset_path) return 0;
    char path[520];
    int n = snprintf(path, sizeof path, "%s/%s.meta", Asset_Root(app), asset_path);
    if (n < 0 || n >= int(sizeof path)) return 0;
    return Meta_ReadFile(path, meta);
}
