// The shader asset parser: one pass over the lines with five states, the
// first error stops it. Messages are the language's own Turkish texts.

#include "render/shaders/shader_language.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parses shader asset text line by line into a ShaderInfo, moving from the top-level keywords into
// a Properties block and back, then into one HLSL block and a closing state that allows nothing
// more. ParseTopLine handles the header keywords, ParseProperty reads each property line, and
// Append copies the HLSL lines verbatim into a growing buffer. After the loop, ParseShader checks
// for unclosed sections, a missing or empty block, memory, a Fragment function and the texture
// limit, in that order. LayOut then assigns slots. The first error stops everything, and SetErr
// puts the message in the caller's buffer with a "satir N:" prefix when a line is known.
enum ParseState { STATE_TOP, STATE_EXPECT_BRACE, STATE_PROPERTIES, STATE_HLSL, STATE_AFTER_HLSL };
// Only the first 1023 bytes of a line are copied into the look buffer for keyword checks. HLSL
// lines are appended whole from the source text instead.
enum { LINE_LOOK = 1023 };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdent(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
// Skips only spaces and tabs, never newlines; lines are already split before this is called.
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) p++;
    return p;
}

// A keyword or value word counts only when no identifier character follows it.
bool WordAt(const char* p, const char* word) {
    // "Type Mesh" matches "Type" but "Types" does not. A word that ends the string also matches,
    // because the terminator is not an identifier character.
    size_t n = strlen(word);
    return strncmp(p, word, n) == 0 && !IsIdent(p[n]);
}

// Index of the word in the list at p, or -1.
int WordIndex(const char* p, const char* const* words, int count) {
    for (int i = 0; i < count; i++)
        if (WordAt(p, words[i])) return i;
    return -1;
}

void SetErr(char* buffer, int size, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
void SetErr(char* buffer, int size, int line, const char* format, ...) {
    if (!buffer || size <= 0) return;
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (line > 0) snprintf(buffer, size_t(size), "satir %d: %s", line, message);
    else snprintf(buffer, size_t(size), "%s", message);
}

// Growing text of the collected HLSL lines. out_of_memory is sticky: once set, later appends are
// dropped and ParseShader reports the failure at the end.
struct Collected {
    char* text;
    size_t length;
    size_t capacity;
    bool out_of_memory;
};

void Append(Collected* c, const char* line, size_t n) {
    if (c->out_of_memory) return;
    // Needs room for the line, its newline and the terminator. Starting empty, a 30-byte line
    // needs 32 and gets capacity 1024. At length 1000, a 100-byte line needs 1102, and the
    // capacity doubles to 2048.
    size_t need = c->length + n + 2;
    if (need > c->capacity) {
        size_t capacity = c->capacity ? c->capacity : 1024;
        while (capacity < need) capacity *= 2;
        // On failure realloc leaves the old text in place; ParseShader still frees it afterwards.
        char* grown = static_cast<char*>(realloc(c->text, capacity));
        if (!grown) {
            c->out_of_memory = true;
            return;
        }
        c->text = grown;
        c->capacity = capacity;
    }
    memcpy(c->text + c->length, line, n);
    c->length += n;
    c->text[c->length++] = '\n';
    c->text[c->length] = 0;
}

// One property line; 1 when appended, 0 with the message set.
int ParseProperty(ShaderInfo* info, const char* p, int line, char* error, int error_size) {
    static const char* const kTypes[] = {"Float", "Range", "Int", "Toggle", "Color", "Vector", "2D"};
    static const char* const kTextures[] = {"white", "black", "gray", "normal"};
    // The limit is checked first, so the 33rd property line fails whatever it contains.
    if (info->property_count >= SHADER_MAX_PROPERTIES) {
        SetErr(error, error_size, line, "en fazla %d ozellik", SHADER_MAX_PROPERTIES);
        return 0;
    }
    ShaderProperty prop;
    memset(&prop, 0, sizeof prop);
    if (!IsIdentStart(*p)) {
        SetErr(error, error_size, line, "ozellik adi bekleniyordu");
        return 0;
    }
    int n = 0;
    while (IsIdent(*p)) {
        // Stops at 63 characters so the zeroed name[64] keeps its terminator; the same cap applies
        // to the label below.
        if (n == 63) {
            SetErr(error, error_size, line, "ozellik adi cok uzun");
            return 0;
        }
        prop.name[n++] = *p++;
    }
    p = SkipBlanks(p);
    if (*p != '(') {
        SetErr(error, error_size, line, "'%s' icin (\"Etiket\", Tur) bekleniyordu", prop.name);
        return 0;
    }
    p = SkipBlanks(p + 1);
    if (*p != '"') {
        SetErr(error, error_size, line, "'%s' icin etiket (\"...\") bekleniyordu", prop.name);
        return 0;
    }
    p++;
    n = 0;
    while (*p != '"') {
        if (!*p || n == 63) {
            SetErr(error, error_size, line, "etiket kapanmamis ya da cok uzun");
            return 0;
        }
        prop.label[n++] = *p++;
    }
    p = SkipBlanks(p + 1);
    if (*p != ',') {
        SetErr(error, error_size, line, "etiketten sonra ',' bekleniyordu");
        return 0;
    }
    p = SkipBlanks(p + 1);
    // The order of kTypes matches the ShaderPropertyType values, so the index found is the type
    // itself. The kind, blend and lighting lists follow the same rule.
    prop.type = WordIndex(p, kTypes, 7);
    if (prop.type < 0) {
        SetErr(error, error_size, line, "bilinmeyen ozellik turu (Float, Range, Int, Toggle, Color, Vector, 2D)");
        return 0;
    }
    p += strlen(kTypes[prop.type]);
    if (prop.type == SHADER_PROP_RANGE) {
        p = SkipBlanks(p);
        float bounds[2];
        // ParseNumbers reads "(0, 1)" as two bounds. Reversed bounds are rejected, but equal
        // bounds are allowed.
        if (*p != '(' || ParseNumbers(p, bounds, 2) != 2) {
            SetErr(error, error_size, line, "Range(en az, en cok) bekleniyordu");
            return 0;
        }
        if (bounds[0] > bounds[1]) {
            SetErr(error, error_size, line, "Range'in en cogu en azindan kucuk");
            return 0;
        }
        prop.range_min = bounds[0];
        prop.range_max = bounds[1];
        // The first ')' after the bounds closes the Range itself. The property's own ')' must then
        // follow, as in "Range(0, 1))".
        const char* close = strchr(p, ')');
        if (!close) {
            SetErr(error, error_size, line, "Range kapanmamis");
            return 0;
        }
        p = close + 1;
    }
    p = SkipBlanks(p);
    if (*p != ')') {
        SetErr(error, error_size, line, "turden sonra ')' bekleniyordu");
        return 0;
    }
    // Without '=', a Color defaults to 1,1,1,1 and every other type to zeros. A 2D property keeps
    // texture_default 0, which is white, from the memset.
    float start = prop.type == SHADER_PROP_COLOR ? 1.0f : 0.0f;
    for (float& v : prop.default_value) v = start;
    p = SkipBlanks(p + 1);
    // After the closing ')' only the end of the line or '=' may follow.
    if (*p && *p != '=') {
        SetErr(error, error_size, line, "'=' ve varsayilan deger bekleniyordu");
        return 0;
    }
    if (*p == '=') {
        p = SkipBlanks(p + 1);
        if (prop.type == SHADER_PROP_2D) {
            int which = -1;
            // The default must be one of the four quoted words; for example "gray" gives 2.
            // Nothing after the closing quote is read.
            if (*p == '"')
                for (int i = 0; i < 4; i++) {
                    size_t len = strlen(kTextures[i]);
                    if (!strncmp(p + 1, kTextures[i], len) && p[1 + len] == '"') which = i;
                }
            if (which < 0) {
                SetErr(error, error_size, line,
                       "dokunun varsayilani \"white\" / \"black\" / \"gray\" / \"normal\"");
                return 0;
            }
            prop.texture_default = which;
        } else if (prop.type == SHADER_PROP_COLOR || prop.type == SHADER_PROP_VECTOR) {
            // Color and Vector need all four numbers, and the parentheses are optional, as in "=
            // (1, 0.5, 0, 1)".
            if (ParseNumbers(p, prop.default_value, 4) != 4) {
                SetErr(error, error_size, line, "varsayilan (x, y, z, w) bekleniyordu");
                return 0;
            }
        } else {
            float x = 0.0f;
            if (ParseNumbers(p, &x, 1) != 1) {
                SetErr(error, error_size, line, "varsayilan sayi bekleniyordu");
                return 0;
            }
            // Worked cases: with Range(0, 1) a default of 1.5 becomes 1; an Int default of 2.6
            // becomes 3; a Toggle default of 0.2 becomes 1.
            if (prop.type == SHADER_PROP_RANGE) x = x < prop.range_min ? prop.range_min : x > prop.range_max ? prop.range_max : x;
            else if (prop.type == SHADER_PROP_INT) x = roundf(x);
            else if (prop.type == SHADER_PROP_TOGGLE) x = x != 0.0f ? 1.0f : 0.0f;
            prop.default_value[0] = x;
        }
    }
    // The duplicate check runs after the whole line is parsed, so a duplicated name with a
    // malformed body reports the syntax error instead.
    for (int i = 0; i < info->property_count; i++)
        if (!strcmp(info->properties[i].name, prop.name)) {
            SetErr(error, error_size, line, "'%s' iki kez tanimlanmis", prop.name);
            return 0;
        }
    // Every program-owned name starts with the engine prefix.
    if (!strncmp(prop.name, "KST_", 4)) {
        SetErr(error, error_size, line, "'%s' motora ayrilmis bir ad", prop.name);
        return 0;
    }
    info->properties[info->property_count++] = prop;
    return 1;
}

// Packs the properties like HLSL constant registers: scalars fill a 16-byte
// register in turn, a four-component value always starts a new one.
void LayOut(ShaderInfo* info) {
    // Example: Float a, Color c, Float b. a goes at 0 and the offset becomes 4. c needs 16, and 4
    // + 16 exceeds 16, so it aligns to 16 and the offset becomes 32. b goes at 32 and the offset
    // becomes 36. Textures are numbered in order of appearance.
    int offset = 0, textures = 0;
    for (int i = 0; i < info->property_count; i++) {
        ShaderProperty& prop = info->properties[i];
        if (prop.type == SHADER_PROP_2D) {
            prop.slot = textures++;
            continue;
        }
        int size = (prop.type == SHADER_PROP_COLOR || prop.type == SHADER_PROP_VECTOR) ? 16 : 4;
        if (offset % 16 + size > 16) offset = (offset + 15) / 16 * 16;
        prop.slot = offset;
        offset += size;
    }
    info->texture_count = textures;
    // Rounds up to whole registers: 36 becomes 48, and no constants gives 0.
    info->constants_size = (offset + 15) / 16 * 16;
}

// A top-level line; 1 to go on, 0 with the message set.
int ParseTopLine(ShaderInfo* info, const char* p, int line, ParseState* state, int* hlsl_seen, char* error,
                 int error_size) {
    static const char* const kKinds[] = {"Sprite", "Mesh", "Post"};
    static const char* const kBlends[] = {"Alpha", "Additive", "Premultiplied", "Opaque"};
    static const char* const kLighting[] = {"Auto", "Custom"};
    // The name is the text between the first two double quotes on the line, at most 63 characters.
    // As with every header keyword, a later line overwrites an earlier one. Unset values stay zero
    // from the memset: Sprite, Alpha and Auto.
    if (WordAt(p, "Shader")) {
        const char* open = strchr(p, '"');
        const char* close = open ? strchr(open + 1, '"') : nullptr;
        if (!close || close - open - 1 > 63) {
            SetErr(error, error_size, line, "Shader \"ad\" bekleniyordu");
            return 0;
        }
        memcpy(info->name, open + 1, size_t(close - open - 1));
        info->name[close - open - 1] = 0;
    } else if (WordAt(p, "Type")) {
        // The value word follows the keyword after blanks only.
        int v = WordIndex(SkipBlanks(p + 4), kKinds, 3);
        if (v < 0) {
            SetErr(error, error_size, line, "Type: Sprite, Mesh ya da Post");
            return 0;
        }
        info->kind = v;
    } else if (WordAt(p, "Blend")) {
        int v = WordIndex(SkipBlanks(p + 5), kBlends, 4);
        if (v < 0) {
            SetErr(error, error_size, line, "Blend: Alpha, Additive, Premultiplied ya da Opaque");
            return 0;
        }
        info->blend = v;
    } else if (WordAt(p, "Lighting")) {
        int v = WordIndex(SkipBlanks(p + 8), kLighting, 2);
        if (v < 0) {
            SetErr(error, error_size, line, "Lighting: Auto ya da Custom");
            return 0;
        }
        info->lighting = v;
    } else if (WordAt(p, "Properties")) {
        *state = *SkipBlanks(p + 10) == '{' ? STATE_PROPERTIES : STATE_EXPECT_BRACE;
    } else if (WordAt(p, "HLSL")) {
        *state = STATE_HLSL;
        *hlsl_seen = 1;
        // The block starts on the next line; hlsl_line maps positions in the block back to asset
        // lines. Since STATE_AFTER_HLSL accepts nothing, an asset has at most one block.
        info->hlsl_line = line + 1;
    } else {
        SetErr(error, error_size, line, "bilinmeyen satir (Shader, Type, Blend, Lighting, Properties, HLSL bekleniyordu)");
        return 0;
    }
    return 1;
}

}  // namespace

// Commas are optional. Reading stops at ')', at the first text that is not a number, or once count
// values are read. For example, "(1, 2 3)" with count 4 returns 3.
int ParseNumbers(const char* text, float* out, int count) {
    if (!text || !out || count <= 0) return 0;
    const char* p = SkipBlanks(text);
    if (*p == '(') p++;
    int read = 0;
    while (read < count) {
        char* end = nullptr;
        float v = strtof(p, &end);
        if (end == p) return read;
        out[read++] = v;
        p = SkipBlanks(end);
        if (*p == ',') p = SkipBlanks(p + 1);
        if (*p == ')') return read;
    }
    return read;
}

// An identifier equal to name, followed by blanks and '(', counts, so both calls and definitions
// match. A newline before '(' does not count. Identifiers are scanned whole, so "MyFragment(" is
// not a match. An unterminated comment or string returns 0.
int HasFunction(const char* hlsl, const char* name) {
    if (!hlsl || !name || !*name) return 0;
    size_t name_length = strlen(name);
    const char* p = hlsl;
    while (*p) {
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') p++;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = strstr(p + 2, "*/");
            if (!end) return 0;
            p = end + 2;
        } else if (*p == '"') {
            p++;
            while (*p != '"') {
                if (!*p) return 0;
                if (*p == '\\') {
                    if (!p[1]) return 0;
                    p++;
                }
                p++;
            }
            p++;
        } else if (IsIdentStart(*p)) {
            const char* start = p;
            while (IsIdent(*p)) p++;
            if (size_t(p - start) == name_length && !strncmp(start, name, name_length) && *SkipBlanks(p) == '(')
                return 1;
        } else {
            p++;
        }
    }
    return 0;
}

// Clearing the pointer makes a second call harmless.
void ShaderInfo_Free(ShaderInfo* info) {
    if (!info) return;
    free(info->hlsl);
    info->hlsl = nullptr;
}

int ParseShader(const char* text, ShaderInfo* info, char* error, int error_size) {
    if (!info) return 0;
    // Zeroed before anything else, so unset fields default to zero and a failed parse owns no
    // hlsl.
    memset(info, 0, sizeof *info);
    if (error && error_size > 0) error[0] = 0;
    if (!text) {
        SetErr(error, error_size, 0, "metin yok");
        return 0;
    }
    ParseState state = STATE_TOP;
    Collected block = {};
    int line = 0, hlsl_seen = 0, ok = 1;
    char look[LINE_LOOK + 1];
    for (const char* at = text; ok;) {
        const char* end = strchr(at, '\n');
        size_t length = end ? size_t(end - at) : strlen(at);
        line++;
        size_t cut = length < size_t(LINE_LOOK) ? length : size_t(LINE_LOOK);
        memcpy(look, at, cut);
        look[cut] = 0;
        // Drops one trailing '\r' so CRLF text parses like LF text.
        if (cut && look[cut - 1] == '\r') look[--cut] = 0;
        const char* p = SkipBlanks(look);
        // Blank and // lines are skipped only outside HLSL; the HLSL branch comes first and keeps
        // them verbatim.
        bool ignorable = !*p || (p[0] == '/' && p[1] == '/');
        if (state == STATE_HLSL) {
            // HLSL_END is recognised after leading blanks and is not appended to the block.
            if (WordAt(p, "HLSL_END")) {
                state = STATE_AFTER_HLSL;
            } else {
                size_t whole = length;
                // Appended from the source, not the look buffer, so long HLSL lines stay whole
                // apart from a trailing '\r'.
                if (whole && at[whole - 1] == '\r') whole--;
                Append(&block, at, whole);
            }
        } else if (ignorable) {
        } else if (state == STATE_TOP) {
            ok = ParseTopLine(info, p, line, &state, &hlsl_seen, error, error_size);
        } else if (state == STATE_EXPECT_BRACE) {
            if (*p == '{') state = STATE_PROPERTIES;
            else {
                SetErr(error, error_size, line, "Properties'ten sonra '{' bekleniyordu");
                ok = 0;
            }
        } else if (state == STATE_PROPERTIES) {
            if (*p == '}') state = STATE_TOP;
            else ok = ParseProperty(info, p, line, error, error_size);
        } else {
            SetErr(error, error_size, line, "HLSL_END'den sonra bir sey olmamali");
            ok = 0;
        }
        // Text ending in '\n' stops here without counting an extra empty line. An empty text is
        // read as one blank line.
        if (!end || !end[1]) break;
        at = end + 1;
    }
    if (ok) {
        int textures = 0;
        for (int i = 0; i < info->property_count; i++) textures += info->properties[i].type == SHADER_PROP_2D;
        if (state == STATE_EXPECT_BRACE || state == STATE_PROPERTIES) {
            SetErr(error, error_size, line, "Properties kapanmamis ('}')");
            ok = 0;
        } else if (state == STATE_HLSL) {
            SetErr(error, error_size, line, "HLSL kapanmamis (HLSL_END)");
            ok = 0;
        } else if (!hlsl_seen || (block.length == 0 && !block.out_of_memory)) {
            SetErr(error, error_size, 0, "HLSL ... HLSL_END bolumu yok");
            ok = 0;
        } else if (block.out_of_memory) {
            SetErr(error, error_size, 0, "bellek yetmedi");
            ok = 0;
        } else if (!HasFunction(block.text, "Fragment")) {
            SetErr(error, error_size, info->hlsl_line,
                   "Fragment fonksiyonu yok: float4 Fragment(FragmentInput i) { ... }");
            ok = 0;
        } else if (textures > SHADER_MAX_TEXTURES) {
            SetErr(error, error_size, 0, "en fazla %d doku ozelligi", SHADER_MAX_TEXTURES);
            ok = 0;
        }
    }
    // On failure the block is freed; the name and properties parsed so far remain in info, but no
    // hlsl is owned.
    if (!ok) {
        free(block.text);
        return 0;
    }
    info->hlsl = block.text;
    // A Post shader never reports a Vertex function.
    info->has_vertex = info->kind == SHADER_POST ? 0 : HasFunction(block.text, "Vertex");
    LayOut(info);
    return 1;
}
