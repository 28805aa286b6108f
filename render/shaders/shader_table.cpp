// The shader table: loading, compiling against the GPU layer's check, the
// per-variant source cache, refresh and moves.

#include "render/shaders/shader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "core/file/file.h"
#include "gpu/gpu.h"
#include "render/materials/material.h"

namespace {

// Keeps shader rows in the asset database's table, where row 0 is reserved so that handle 0 means
// no shader. Shader_Load, Shader_CreateFromText, Shader_SetText, Shader_Reload and
// Shader_RefreshAll all pass text to Compile. Compile parses the text, generates the default
// variant, runs GPU_CompileCheck on it when a device exists, and only then swaps in the new info
// and program, drops the other cached variants, takes a new version and notifies materials. A
// failure records a "path(line): message" error but keeps the previous info and program. Other
// variants are generated on first request, paths are rewritten in place on moves, and
// Shader_FreeAll releases every row.
Shader* Row(App* app, int32_t shader) {
    if (!app || !app->assets || shader <= 0 || shader >= app->assets->shaders.count) return nullptr;
    return &static_cast<Shader*>(app->assets->shaders.items)[shader];
}

void FreeSources(Shader* s) {
    for (char*& source : s->sources) {
        free(source);
        source = nullptr;
    }
}

void SetError(Shader* s, const char* text, int line) {
    free(s->error);
    s->error = strdup(text);
    s->error_line = line;
}

// Used both in error messages and as the name passed to Generate; rows made from text have no
// path.
const char* MessageName(const Shader* s) { return s->path[0] ? s->path : "shader"; }

// Appends a zeroed row (with the reserved row 0 first); its handle or 0.
int32_t AddRow(AssetDatabase* db) {
    // Example: an empty table needs 2 rows, zeroes row 0 and row 1, and returns 1 with count 2.
    // The next call needs 3 and returns 2.
    int32_t needed = db->shaders.count == 0 ? 2 : db->shaders.count + 1;
    if (!Asset_Grow(&db->shaders.items, &db->shaders.capacity, needed, sizeof(Shader))) return 0;
    Shader* rows = static_cast<Shader*>(db->shaders.items);
    if (db->shaders.count == 0) memset(&rows[db->shaders.count++], 0, sizeof(Shader));
    memset(&rows[db->shaders.count], 0, sizeof(Shader));
    return db->shaders.count++;
}

// The asset line of a compiler message: the number behind "<name>(" where
// name is the file name written into the #line directive.
int CompilerLine(const char* message, const char* name) {
    char line_name[260];
    // The name is normalised the same way before searching. For example, with name
    // "fx\glow.shader", the message "fx/glow.shader(14,5): error" gives 14, because atoi stops at
    // the comma.
    snprintf(line_name, sizeof line_name, "%s", name);
    for (char* c = line_name; *c; c++) {
        if (*c == '\\') *c = '/';
        else if (*c == '"') *c = '\'';
    }
    size_t n = strlen(line_name);
    for (const char* at = strstr(message, line_name); at; at = strstr(at + 1, line_name))
        if (at[n] == '(') return atoi(at + n + 1);
    return 0;
}

int Compile(App* app, int32_t handle, const char* text) {
    AssetDatabase* db = app->assets;
    Shader* s = Row(app, handle);
    s->compile_count++;
    const char* name = MessageName(s);
    ShaderInfo info;
    char message[4096];
    if (!ParseShader(text, &info, message, sizeof message)) {
        char composed[4608];
        int line = 0;
        const char* colon = strstr(message, ": ");
        if (!strncmp(message, "satir ", 6) && atoi(message + 6) >= 1 && colon) {
            line = atoi(message + 6);
            snprintf(composed, sizeof composed, "%s(%d): %s", name, line, colon + 2);
        } else {
            snprintf(composed, sizeof composed, "%s: %s", name, message);
        }
        SetError(s, composed, line);
        return 0;
    }
    // Only the default variant is generated and checked here; others come later from
    // Shader_GeneratedSource.
    char* program = Generate(&info, name, Shader_DefaultVariant(info.kind));
    if (!program) {
        ShaderInfo_Free(&info);
        SetError(s, "bellek yetmedi", 0);
        return 0;
    }
    // Without a device, parsing and generation alone decide success.
    if (db->device) {
        static const char* const kSpritePixels[] = {"PS", "PSLit", "PSNormal"};
        // A Sprite program is checked with three pixel entry points against the same VS; other
        // kinds are checked once with PS.
        int checks = info.kind == SHADER_SPRITE ? 3 : 1;
        for (int i = 0; i < checks; i++) {
            message[0] = 0;
            if (GPU_CompileCheck(db->device, program, "VS", kSpritePixels[i], message, sizeof message)) continue;
            free(program);
            ShaderInfo_Free(&info);
            // Drop the entry-point name the GPU layer puts first ("PS: ").
            const char* text_start = message;
            const char* colon = strstr(message, ": ");
            // Only a colon within the first seven characters is taken as that prefix; "PS: x"
            // keeps "x".
            if (colon && colon - message < 7) text_start = colon + 2;
            char trimmed[4096];
            snprintf(trimmed, sizeof trimmed, "%s", text_start);
            size_t n = strlen(trimmed);
            while (n && (trimmed[n - 1] == '\n' || trimmed[n - 1] == '\r' || trimmed[n - 1] == ' ')) trimmed[--n] = 0;
            SetError(s, trimmed, CompilerLine(trimmed, name));
            return 0;
        }
    }
    // The cached variants came from the old info, so they are dropped. The swap happens only after
    // every check has passed.
    FreeSources(s);
    ShaderInfo_Free(&s->info);
    free(s->error);
    s->error = nullptr;
    s->info = info;
    s->sources[Shader_DefaultVariant(info.kind)] = program;
    s->valid = 1;
    // Each success takes the next value of the database's shared counter.
    s->version = ++db->shared_version;
    // Materials are told only after the row holds the new info.
    Material_ShaderChanged(db, handle);
    return 1;
}

void LoadShaderFile(App* app, int32_t handle) {
    Shader* s = Row(app, handle);
    const char* root = Asset_Root(app);
    char full[520];
    Asset_FullPath(root, s->path, full, sizeof full);
    // The time is taken before reading; Shader_RefreshAll compares against it.
    s->modify_time = Asset_ModifyTime(root, s->path);
    uint64_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile(full, &length));
    s->found = text != nullptr;
    if (!text) {
        // An unreadable file counts as a compile attempt and clears found, but valid, info and
        // sources stay from the last success.
        s->compile_count++;
        char message[300];
        snprintf(message, sizeof message, "%s: dosya okunamadi", s->path);
        SetError(s, message, 0);
        return;
    }
    // Compile clears error but leaves error_line from an earlier failure, so each successful
    // caller resets it.
    if (Compile(app, handle, text)) {
        s = Row(app, handle);
        s->error_line = 0;
    }
    KST_FreeFile(text);
}

}  // namespace

int32_t Shader_Load(App* app, const char* path) {
    if (!app || !app->assets || !path) return 0;
    char resolved[260];
    // A GUID the table does not know names no shader file.
    if (!Asset_ResolveForLoad(app, path, resolved, sizeof resolved) || !strncmp(resolved, "guid:", 5)) return 0;
    // Separators are normalised so the lookup below matches the stored form.
    for (char* c = resolved; *c; c++)
        if (*c == '\\') *c = '/';
    AssetDatabase* db = app->assets;
    // A path already in the table returns its handle without reloading.
    for (int32_t i = 1; i < db->shaders.count; i++)
        if (!strcmp(static_cast<Shader*>(db->shaders.items)[i].path, resolved)) return i;
    int32_t handle = AddRow(db);
    if (!handle) return 0;
    snprintf(Row(app, handle)->path, sizeof(Shader::path), "%s", resolved);
    // The handle is returned even when loading failed; Shader_Error and Shader_IsValid tell the
    // outcome.
    LoadShaderFile(app, handle);
    return handle;
}

int32_t Shader_CreateFromText(App* app, const char* text) {
    if (!app || !app->assets) return 0;
    int32_t handle = AddRow(app->assets);
    if (!handle) return 0;
    // Rows made from text are marked found and have no path, so Shader_Reload and
    // Shader_RefreshAll skip them.
    Row(app, handle)->found = 1;
    if (Compile(app, handle, text)) Row(app, handle)->error_line = 0;
    return handle;
}

int Shader_SetText(App* app, int32_t shader, const char* text) {
    if (!Row(app, shader)) return 0;
    if (!Compile(app, shader, text)) return 0;
    Row(app, shader)->error_line = 0;
    return 1;
}

int Shader_Reload(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    if (!s || !s->path[0]) return 0;
    LoadShaderFile(app, shader);
    // Success here means the reload left no error.
    return Row(app, shader)->error == nullptr;
}

void Shader_RefreshAll(App* app) {
    if (!app || !app->assets) return;
    for (int32_t i = 1; i < app->assets->shaders.count; i++) {
        Shader* s = Row(app, i);
        // Any change of time, in either direction, triggers a reload.
        if (s->path[0] && Asset_ModifyTime(Asset_Root(app), s->path) != s->modify_time) LoadShaderFile(app, i);
    }
}

void Shader_Moved(App* app, const char* old_prefix, const char* new_prefix) {
    if (!app || !app->assets || !old_prefix || !old_prefix[0] || !new_prefix || !new_prefix[0]) return;
    size_t n = strlen(old_prefix);
    for (int32_t i = 1; i < app->assets->shaders.count; i++) {
        Shader* s = Row(app, i);
        // Matches only whole path components: "art/fx" matches "art/fx" and "art/fx/glow.shader"
        // but not "art/fxx/a.shader".
        if (strncmp(s->path, old_prefix, n) != 0 || (s->path[n] != 0 && s->path[n] != '/')) continue;
        char moved[520];
        int length = snprintf(moved, sizeof moved, "%s%s", new_prefix, s->path + n);
        // The result must fit path[260]; a longer result leaves the row's old path.
        if (length < 0 || length > 259) continue;
        memcpy(s->path, moved, size_t(length) + 1);
        // The time is re-read from the new location so the next refresh compares against the moved
        // file.
        s->modify_time = Asset_ModifyTime(Asset_Root(app), s->path);
    }
}

void Shader_FreeAll(App* app) {
    if (!app || !app->assets) return;
    AssetTable* table = &app->assets->shaders;
    Shader* rows = static_cast<Shader*>(table->items);
    // Row 0 is included; it is all zeros, so only null pointers are freed there.
    for (int32_t i = 0; i < table->count; i++) {
        FreeSources(&rows[i]);
        ShaderInfo_Free(&rows[i].info);
        free(rows[i].error);
    }
    free(table->items);
    *table = AssetTable{};
}

const char* Shader_Path(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s && s->path[0] ? s->path : nullptr;
}

const char* Shader_Name(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    if (!s) return "";
    // Falls back from the parsed name to "Shader" for text rows, then to the file name after the
    // last '/'.
    if (s->valid && s->info.name[0]) return s->info.name;
    if (!s->path[0]) return "Shader";
    const char* slash = strrchr(s->path, '/');
    return slash ? slash + 1 : s->path;
}

int Shader_Found(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->found : 0;
}

int Shader_IsValid(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->valid : 0;
}

const char* Shader_Error(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s && s->error ? s->error : "";
}

int Shader_ErrorLine(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->error_line : 0;
}

// Not gated by valid: a row that never compiled returns zeros, that is Sprite, Alpha and Auto.
int Shader_Kind(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->info.kind : 0;
}

int Shader_Blend(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->info.blend : 0;
}

int Shader_Lighting(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->info.lighting : 0;
}

int Shader_PropertyCount(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s && s->valid ? s->info.property_count : 0;
}

const ShaderProperty* Shader_Property(App* app, int32_t shader, int index) {
    Shader* s = Row(app, shader);
    if (!s || !s->valid || index < 0 || index >= s->info.property_count) return nullptr;
    return &s->info.properties[index];
}

int Shader_FindProperty(App* app, int32_t shader, const char* name) {
    Shader* s = Row(app, shader);
    if (!s || !s->valid || !name) return -1;
    for (int i = 0; i < s->info.property_count; i++)
        if (!strcmp(s->info.properties[i].name, name)) return i;
    return -1;
}

int Shader_ConstantsSize(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s && s->valid ? s->info.constants_size : 0;
}

int32_t Shader_Version(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->version : 0;
}

int Shader_CompileCount(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    return s ? s->compile_count : 0;
}

int32_t Shader_HandleEnd(App* app) {
    // Returns 1 for an empty table so loops starting at handle 1 run no times.
    if (!app || !app->assets || app->assets->shaders.count == 0) return 1;
    return app->assets->shaders.count;
}

const char* Shader_GeneratedSource(App* app, int32_t shader, int variant) {
    Shader* s = Row(app, shader);
    if (!s || !s->valid || variant < 0 || variant >= SHADER_VARIANT_COUNT) return nullptr;
    // Generated on first request and cached until the next successful compile. A null from
    // Generate is not cached, so the next call tries again.
    if (!s->sources[variant]) s->sources[variant] = Generate(&s->info, MessageName(s), variant);
    return s->sources[variant];
}

const char* Shader_Source(App* app, int32_t shader) {
    Shader* s = Row(app, shader);
    // Uses the default variant for the row's kind.
    return s ? Shader_GeneratedSource(app, shader, Shader_DefaultVariant(s->info.kind)) : nullptr;
}
