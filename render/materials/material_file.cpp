// The "KST_MATERIAL" text file: one keyword line per setting and named value.
// A broken file reads as the unlit magenta material so a bad reference shows.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "core/file/file.h"
#include "render/materials/material_internal.h"
#include "render/shaders/shader.h"

namespace {

const char* const kModes[] = {"opaque", "cutout", "transparent"};

bool StartsWith(const char* line, const char* prefix) { return !strncmp(line, prefix, strlen(prefix)); }

// The quoted name of a float, vector or map line (1 to 63 characters); the
// text behind the closing quote, or null when the name is malformed.
const char* ReadName(const char* p, char name[64]) {
    while (*p == ' ') p++;
    if (*p != '"') return nullptr;
    const char* close = strchr(p + 1, '"');
    if (!close || close == p + 1 || close - p - 1 > 63) return nullptr;
    memcpy(name, p + 1, size_t(close - p - 1));
    name[close - p - 1] = 0;
    return close + 1;
}

// A quoted asset reference resolved to a loaded texture; 0 for anything else.
// The whole quoted text of a reference, never cut: the asset gate refuses
// one too long for its loader. False when the quotes are missing.
bool ReadQuotedReference(const char* text, char reference[1024]) {
    if (*text != '"') return false;
    const char* close = strchr(text + 1, '"');
    if (!close) return false;
    snprintf(reference, 1024, "%.*s", int(std::min<ptrdiff_t>(close - text - 1, 1023)), text + 1);
    return true;
}

int32_t ReadTexture(App* app, const char* text) {
    char reference[1024], resolved[260];
    if (!ReadQuotedReference(text, reference)) return 0;
    if (!Asset_ResolveForLoad(app, reference, resolved, sizeof resolved) || !strncmp(resolved, "guid:", 5)) return 0;
    return int32_t(Texture_Load(app, resolved));
}

struct Collected {
    MaterialInfo info;
    int32_t shader;
    // Index of each value read so far: a linear search per line would make a
    // long file quadratic.
    std::unordered_map<std::string, int32_t> index;
};

// One line after the header; false when it matches a form but breaks its rule.
bool ReadLine(App* app, Material* m, Collected* c, const char* line) {
    char word[32], name[64];
    if (StartsWith(line, "mode ")) {
        if (sscanf(line, "mode %31s", word) != 1) return false;
        for (int i = 0; i < 3; i++)
            if (!strcmp(word, kModes[i])) {
                c->info.mode = i;
                return true;
            }
        return false;
    }
    if (StartsWith(line, "lighting ")) {
        c->info.lit = !(sscanf(line, "lighting %31s", word) == 1 && !strcmp(word, "unlit"));
        return true;
    }
    if (StartsWith(line, "color ")) {
        float* k = c->info.color;
        return sscanf(line + 6, "%f %f %f %f", &k[0], &k[1], &k[2], &k[3]) == 4;
    }
    if (StartsWith(line, "texture ")) {
        c->info.texture = ReadTexture(app, line + 8);
        return true;
    }
    if (StartsWith(line, "cutoff ")) return sscanf(line + 7, "%f", &c->info.cutoff) == 1;
    if (StartsWith(line, "shader ")) {
        char reference[1024];
        if (ReadQuotedReference(line + 7, reference)) c->shader = Shader_Load(app, reference);
        return true;
    }
    const char* rest = nullptr;
    int32_t kind = -1;
    float v[4] = {0, 0, 0, 0};
    int32_t texture = 0;
    if (StartsWith(line, "float ")) {
        rest = ReadName(line + 6, name);
        if (!rest || sscanf(rest, "%f", &v[0]) != 1) return false;
        kind = MATERIAL_VALUE_FLOAT;
    } else if (StartsWith(line, "vector ")) {
        rest = ReadName(line + 7, name);
        if (!rest || sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
        kind = MATERIAL_VALUE_VECTOR;
    } else if (StartsWith(line, "map ")) {
        rest = ReadName(line + 4, name);
        if (!rest) return false;
        texture = *rest == ' ' ? ReadTexture(app, rest + 1) : 0;
        kind = MATERIAL_VALUE_TEXTURE;
    } else {
        return true;  // unknown and empty lines are skipped
    }
    MaterialValue* value = nullptr;
    auto found = c->index.find(name);
    if (found != c->index.end()) {
        value = &m->values[found->second];
        value->kind = kind;
    } else {
        value = MaterialValues_Add(&m->values, &m->value_count, &m->value_capacity, name, kind);
        if (!value) return false;
        c->index.emplace(name, m->value_count - 1);
    }
    memcpy(value->value, v, sizeof v);
    value->texture = texture;
    return true;
}

// Appends one formatted line to the text.
void Line(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string* text, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *text += line;
}

}  // namespace

void Material_ReadFile(App* app, int32_t material) {
    Material* m = Material_Row(app, material);
    const char* root = Asset_Root(app);
    char full[520];
    int n = Asset_FullPath(root, m->path, full, sizeof full);
    m->modify_time = Asset_ModifyTime(root, m->path);
    uint64_t length = 0;
    m->unread[0] = 0;
    char* text = n > 0 && n < int(sizeof full)
                     ? static_cast<char*>(KST_LoadFileReason(full, &length, m->unread, sizeof m->unread))
                     : nullptr;
    Collected c;
    c.shader = 0;
    Material_DefaultInfo(&c.info);
    m->value_count = 0;
    bool valid = false;
    if (text) {
        valid = true;
        int header = 0;
        bool first = true;
        // Lines are handled in place: each line feed is cut to a NUL.
        for (char* line = text; line && valid;) {
            char* end = strchr(line, '\n');
            if (end) *end = 0;
            size_t len = strlen(line);
            if (len && line[len - 1] == '\r') line[len - 1] = 0;
            if (first) {
                valid = sscanf(line, "KST_MATERIAL %d", &header) == 1 && (header == 1 || header == 2);
                first = false;
            } else {
                // Shader_Load may grow the shader table, never this one, so m stays valid.
                valid = ReadLine(app, m, &c, line);
            }
            line = end ? end + 1 : nullptr;
        }
        KST_FreeFile(text);
    }
    if (valid) {
        m->info = c.info;
        m->shader = c.shader;
        m->found = 1;
    } else {
        m->info = MaterialInfo{MATERIAL_OPAQUE, 0, {1, 0, 1, 1}, 0, 0.5f};
        m->found = 0;
        m->shader = 0;
        m->value_count = 0;
    }
    m->version = Material_NextVersion(app->assets);
}

int Material_WriteText(App* app, const MaterialInfo* info, int32_t shader, const MaterialValue* values,
                       int32_t value_count, const char* path) {
    char full[520];
    int n = Asset_FullPath(Asset_Root(app), path, full, sizeof full);
    if (n <= 0 || n >= int(sizeof full)) return 0;
    std::string text;
    char reference[300];
    Line(&text, "KST_MATERIAL %d\n", shader || value_count > 0 ? 2 : 1);
    Line(&text, "mode %s\n", kModes[info->mode >= 0 && info->mode <= 2 ? info->mode : 0]);
    Line(&text, "lighting %s\n", info->lit ? "lit" : "unlit");
    Line(&text, "color %.9g %.9g %.9g %.9g\n", double(info->color[0]), double(info->color[1]), double(info->color[2]),
         double(info->color[3]));
    const char* texture_path = info->texture > 0 ? Texture_Path(app, uint32_t(info->texture)) : nullptr;
    if (texture_path && texture_path[0]) {
        Asset_MakeRef(app, texture_path, reference, sizeof reference);
        Line(&text, "texture \"%s\"\n", reference);
    } else {
        text += "texture none\n";
    }
    Line(&text, "cutoff %.9g\n", double(info->cutoff));
    if (const char* shader_path = Shader_Path(app, shader)) {
        Asset_MakeRef(app, shader_path, reference, sizeof reference);
        Line(&text, "shader \"%s\"\n", reference);
    }
    for (int32_t i = 0; i < value_count; i++) {
        const MaterialValue& v = values[i];
        if (v.kind == MATERIAL_VALUE_FLOAT) {
            Line(&text, "float \"%s\" %.9g\n", v.name, double(v.value[0]));
        } else if (v.kind == MATERIAL_VALUE_VECTOR) {
            Line(&text, "vector \"%s\" %.9g %.9g %.9g %.9g\n", v.name, double(v.value[0]), double(v.value[1]),
                 double(v.value[2]), double(v.value[3]));
        } else {
            const char* map_path = v.texture > 0 ? Texture_Path(app, uint32_t(v.texture)) : nullptr;
            if (map_path && map_path[0]) {
                Asset_MakeRef(app, map_path, reference, sizeof reference);
                Line(&text, "map \"%s\" \"%s\"\n", v.name, reference);
            } else {
                Line(&text, "map \"%s\" none\n", v.name);
            }
        }
    }
    return KST_WriteFileAtomic(full, text.data(), text.size());
}
