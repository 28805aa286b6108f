// The profile text: one line per effect ("effect Bloom 1") and one per
// parameter ("Bloom.intensity 2 *", the star marking an override).

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "render/materials/material.h"
#include "render/post/profiles/volume_profiles.h"

namespace {

// Text must begin with these bytes; FromText compares only the prefix (without the terminator) and
// ToText writes it followed by " 1".
constexpr char kMagic[] = "KST_VOLUME_PROFILE";
// Anything past the cut is dropped before parsing, so a star beyond character 511 is not seen by
// LastMark.
constexpr int kLineBytes = 512;      // lines are cut to 511 characters
// A first token this long or longer makes ReadParamLine ignore the whole line.
constexpr int kTokenBytes = 160;     // effect.parameter
constexpr int kNameBytes = 96;       // effect name of an effect line
// Both ReadQuoted and Quotable reject 400 characters or more, so 399 is the longest text that can
// be written and read back.
constexpr int kQuotedBytes = 400;    // texture path or material reference

// Only space and tab count here; ReadEffectLine uses isspace instead.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) p++;
    return p;
}

// A finite float at *p; the cursor moves past it.
bool ReadFloat(const char** p, float* out) {
    const char* s = SkipBlanks(*p);
    char* end = nullptr;
    errno = 0;
    float v = strtof(s, &end);
    // Rejects input with no number and the infinite or NaN results strtof can give, so such values
    // are never stored.
    if (end == s || !std::isfinite(v)) return false;
    *out = v;
    *p = end;
    return true;
}

bool ReadInt(const char** p, int32_t* out) {
    const char* s = SkipBlanks(*p);
    char* end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    // Base-10 only; values that overflow long (ERANGE) or fall outside int32 are rejected rather
    // than clamped.
    if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    *p = end;
    return true;
}

// "none" (stored as an empty text) or a double-quoted text without line breaks.
bool ReadQuoted(const char* p, char* out, bool* none) {
    p = SkipBlanks(p);
    *none = false;
    // "none" is recognised by its first four characters only; anything after them is not checked.
    if (strncmp(p, "none", 4) == 0) {
        *none = true;
        out[0] = 0;
        return true;
    }
    if (*p != '"') return false;
    const char* close = strchr(p + 1, '"');
    if (!close) return false;
    size_t n = size_t(close - (p + 1));
    // An empty quoted text is rejected, and the length limit leaves room in out (kQuotedBytes) for
    // the terminator.
    if (n == 0 || n >= size_t(kQuotedBytes)) return false;
    memcpy(out, p + 1, n);
    out[n] = 0;
    return true;
}

int32_t LoadMaterialRef(App* app, const char* reference) {
    char path[1024];
    // 0 when the reference cannot be resolved; otherwise the id is whatever Material_Load returns.
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    return Material_Load(app, path);
}

// Parses the value of one parameter line; true when it parsed.
bool ReadValue(App* app, const VolumeParam& param, const char* text, void* value) {
    switch (param.type) {
        case VOLUME_PARAM_FLOAT:
        case VOLUME_PARAM_FLOAT2:
        case VOLUME_PARAM_COLOR:
        case VOLUME_PARAM_FLOAT4: {
            float v[4];
            int n = VolumeParam_FloatCount(param.type);
            // Floats go to a local array first, so a line that fails part-way leaves the stored
            // value unchanged.
            for (int i = 0; i < n; i++)
                if (!ReadFloat(&text, &v[i])) return false;
            memcpy(value, v, size_t(n) * sizeof(float));
            return true;
        }
        case VOLUME_PARAM_FLAG: {
            int32_t v;
            if (!ReadInt(&text, &v)) return false;
            *static_cast<uint8_t*>(value) = v != 0;
            return true;
        }
        case VOLUME_PARAM_TEXTURE:
        case VOLUME_PARAM_MATERIAL: {
            char quoted[kQuotedBytes];
            bool none;
            if (!ReadQuoted(text, quoted, &none)) return false;
            int32_t id = 0;
            // "none", or parsing without an App, stores id 0; the value is written either way.
            if (!none && app)
                id = param.type == VOLUME_PARAM_TEXTURE ? int32_t(Texture_Load(app, quoted))
                                                        : LoadMaterialRef(app, quoted);
            memcpy(value, &id, sizeof id);
            return true;
        }
        // INT and any other type code read one 32-bit integer.
        default: {
            int32_t v;
            if (!ReadInt(&text, &v)) return false;
            memcpy(value, &v, sizeof v);
            return true;
        }
    }
}

// The last character that is neither a blank nor a carriage return.
char LastMark(const char* line) {
    // Trailing blanks and a carriage return left by CRLF endings are skipped, so "Bloom.intensity
    // 2 *\r" still ends in '*'.
    size_t n = strlen(line);
    while (n > 0 && (IsBlank(line[n - 1]) || line[n - 1] == '\r')) n--;
    return n > 0 ? line[n - 1] : 0;
}

// "effect <name> <number>": true when the line has that form, whether or not
// the name is known.
bool ReadEffectLine(VolumeStack* stack, const char* line) {
    // Returning false passes the line on to ReadParamLine. An unknown effect name still returns
    // true, so the line is not also tried as a parameter.
    if (strncmp(line, "effect", 6) != 0) return false;
    const char* p = line + 6;
    while (isspace((unsigned char)*p)) p++;
    const char* name_start = p;
    while (*p && !isspace((unsigned char)*p)) p++;
    size_t name_length = size_t(p - name_start);
    if (name_length == 0 || name_length >= size_t(kNameBytes)) return false;
    while (isspace((unsigned char)*p)) p++;
    int32_t number;
    if (!ReadInt(&p, &number)) return false;
    char name[kNameBytes];
    memcpy(name, name_start, name_length);
    name[name_length] = 0;
    if (const VolumeEffect* effect = VolumeEffect_Find(name)) {
        VolumeEffectHeader* header = VolumeStack_Header(stack, effect);
        header->present = 1;
        // Any non-zero number turns the effect on; the line also marks it present, so ToText will
        // write it back.
        header->active = number != 0;
    }
    return true;
}

// Splits the first token at its first dot into effect and parameter names and ignores the line if
// either is unknown. The star adds an override only when the value parsed; bits are only ever set
// here, the reset coming from VolumeStack_Defaults in FromText.
void ReadParamLine(App* app, VolumeStack* stack, const char* line) {
    const char* p = SkipBlanks(line);
    const char* token_end = p;
    while (*token_end && !IsBlank(*token_end) && *token_end != '\r') token_end++;
    size_t token_length = size_t(token_end - p);
    if (token_length == 0 || token_length >= size_t(kTokenBytes)) return;
    char token[kTokenBytes];
    memcpy(token, p, token_length);
    token[token_length] = 0;
    char* dot = strchr(token, '.');
    if (!dot) return;
    *dot = 0;
    const VolumeEffect* effect = VolumeEffect_Find(token);
    int index = VolumeEffect_FindParam(effect, dot + 1);
    if (index < 0) return;
    const VolumeParam& param = effect->params[index];
    if (!ReadValue(app, param, SkipBlanks(token_end), VolumeStack_Value(stack, effect, &param))) return;
    if (LastMark(line) == '*') VolumeStack_Header(stack, effect)->overrides |= 1u << index;
}

// Appends to the buffer, remembering whether anything was cut.
struct TextOut {
    char* buffer;
    int size;
    int length;
    bool cut;
};

// The format attribute lets the compiler check arguments. Once the text has been cut, every later
// call does nothing, so the buffer ends at the last line that fitted.
__attribute__((format(printf, 2, 3))) void Put(TextOut* out, const char* format, ...) {
    if (out->cut) return;
    va_list args;
    va_start(args, format);
    int room = out->size - out->length;
    int n = vsnprintf(out->buffer + out->length, size_t(room), format, args);
    va_end(args);
    // vsnprintf returns the length it needed, so n >= room means the line did not fit, e.g. a
    // 12-character line with room 10.
    if (n < 0 || n >= room) {
        out->cut = true;
        out->buffer[out->length] = 0;  // never leave half a line
        return;
    }
    out->length += n;
}

// A quoted reference must not carry a quote or a line break of its own.
bool Quotable(const char* text) {
    return text && text[0] && strlen(text) < size_t(kQuotedBytes) && !strpbrk(text, "\"\r\n");
}

void PutValue(App* app, TextOut* out, const char* effect, const VolumeParam& param, const void* value,
              const char* star) {
    const float* f = static_cast<const float*>(value);
    switch (param.type) {
        // %.9g prints enough digits for a float to read back to the same value.
        case VOLUME_PARAM_FLOAT: Put(out, "%s.%s %.9g%s\n", effect, param.name, double(f[0]), star); return;
        case VOLUME_PARAM_FLOAT2:
            Put(out, "%s.%s %.9g %.9g%s\n", effect, param.name, double(f[0]), double(f[1]), star);
            return;
        case VOLUME_PARAM_COLOR:
        case VOLUME_PARAM_FLOAT4:
            Put(out, "%s.%s %.9g %.9g %.9g %.9g%s\n", effect, param.name, double(f[0]), double(f[1]), double(f[2]),
                double(f[3]), star);
            return;
        case VOLUME_PARAM_FLAG:
            Put(out, "%s.%s %d%s\n", effect, param.name, int(*static_cast<const uint8_t*>(value)), star);
            return;
        case VOLUME_PARAM_TEXTURE:
        case VOLUME_PARAM_MATERIAL: {
            int32_t id;
            memcpy(&id, value, sizeof id);
            char reference[kQuotedBytes] = "";
            // Id 0, a missing App or an unknown path leaves reference empty, which Quotable
            // rejects, so the line is written as none.
            if (app && id != 0) {
                if (param.type == VOLUME_PARAM_TEXTURE) {
                    const char* path = Texture_Path(app, uint32_t(id));
                    if (path) snprintf(reference, sizeof reference, "%s", path);
                } else if (const char* path = Material_Path(app, id)) {
                    Asset_MakeRef(app, path, reference, sizeof reference);
                }
            }
            if (Quotable(reference))
                Put(out, "%s.%s \"%s\"%s\n", effect, param.name, reference, star);
            else
                Put(out, "%s.%s none%s\n", effect, param.name, star);
            return;
        }
        default: {
            int32_t v;
            memcpy(&v, value, sizeof v);
            Put(out, "%s.%s %d%s\n", effect, param.name, int(v), star);
            return;
        }
    }
}

}  // namespace

int VolumeProfile_FromText(App* app, VolumeStack* stack, const char* text) {
    // Without the magic prefix the stack is left untouched and 0 is returned. Otherwise the stack
    // is reset first, so effects the text omits end up not present; 1 is returned even if no line
    // parsed. The magic line itself is ignored, since its token has no dot.
    if (!stack || !text || strncmp(text, kMagic, sizeof kMagic - 1) != 0) return 0;
    VolumeStack_Defaults(stack);
    const char* p = text;
    while (*p) {
        const char* end = strchr(p, '\n');
        size_t length = end ? size_t(end - p) : strlen(p);
        char line[kLineBytes];
        // Copies at most 511 characters so the terminator always fits in line.
        size_t kept = length < size_t(kLineBytes - 1) ? length : size_t(kLineBytes - 1);
        memcpy(line, p, kept);
        line[kept] = 0;
        if (!ReadEffectLine(stack, line)) ReadParamLine(app, stack, line);
        if (!end) break;
        p = end + 1;
    }
    return 1;
}

// Returns 0 if anything was cut; the buffer then holds only whole lines up to the cut. Effects
// that are not present are skipped entirely, and every row of a present effect is written with a
// star when its override bit is set.
int VolumeProfile_ToText(App* app, const VolumeStack* stack, char* buffer, int size) {
    if (!stack || !buffer || size <= 0) return 0;
    TextOut out{buffer, size, 0, false};
    buffer[0] = 0;
    Put(&out, "%s 1\n", kMagic);
    for (int e = 0; e < VolumeEffect_Count(); e++) {
        const VolumeEffect* effect = VolumeEffect_At(e);
        const VolumeEffectHeader* header = VolumeStack_Header(stack, effect);
        if (!header->present) continue;
        Put(&out, "effect %s %d\n", effect->name, header->active ? 1 : 0);
        for (int i = 0; i < effect->param_count; i++) {
            const VolumeParam& param = effect->params[i];
            const char* star = (header->overrides >> i) & 1u ? " *" : "";
            PutValue(app, &out, effect->name, param, VolumeStack_Value(stack, effect, &param), star);
        }
    }
    return out.cut ? 0 : 1;
}
