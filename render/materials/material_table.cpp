// The material table: rows 0 (reserved) and 1 (the default), file-backed and
// code-made materials, settings, named values and their shader fall-backs.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "render/materials/material_internal.h"
#include "render/shaders/shader.h"

namespace {

// Null when there is no app or asset database; Material_Row relies on this, so every public call
// that looks a row up through it returns its empty result instead of dereferencing.
AssetTable* Table(App* app) { return app && app->assets ? &app->assets->materials : nullptr; }

// No bounds check. AddRow can move this array when it grows, so a Material* taken before AddRow is
// stale after it.
Material* Rows(AssetDatabase* db) { return static_cast<Material*>(db->materials.items); }

// Refuses handles 0 and 1, so the reserved row and the built-in default never change; every setter
// goes through here, while getters use Material_Row and can still read row 1.
Material* Editable(App* app, int32_t material) { return material >= 2 ? Material_Row(app, material) : nullptr; }

// Appends a zeroed row with a new version; its handle, or -1.
int32_t AddRow(AssetDatabase* db) {
    // Grows the table by one row; on failure the table is left as it was and -1 is returned.
    if (!Asset_Grow(&db->materials.items, &db->materials.capacity, db->materials.count + 1, sizeof(Material)))
        return -1;
    Material* m = &Rows(db)[db->materials.count];
    // Zeroing leaves an empty path (a code-made row), no values, shader 0, found 0 and
    // constants.cached_version 0. The version set next is at least 1, so the first
    // Material_ShaderData always rebuilds the cache.
    memset(m, 0, sizeof *m);
    m->version = Material_NextVersion(db);
    // Post-increment returns the new row's index: on an empty table the first call gives 0 and the
    // second gives 1.
    return db->materials.count++;
}

// Writes a file-backed row back to its file; 1 when written.
int WriteBack(App* app, Material* m) {
    // Passes the cause recorded by the last read of the file; when this returns 0, nothing is
    // written and the row's times and found flag stay as they were.
    if (!KST_MayWriteRecord("[KST_Material]", m->path, m->unread, m->path)) return 0;
    if (!Material_WriteText(app, &m->info, m->shader, m->values, m->value_count, m->path)) return 0;
    // Storing the new modify time keeps Material_RefreshAll from taking this write for an outside
    // change and re-reading the file.
    m->modify_time = Asset_ModifyTime(Asset_Root(app), m->path);
    m->found = 1;
    return 1;
}

// Only the in-memory row changes here; the file is written only by Material_Set or Material_Save.
// When the name is refused, the version is left as it was.
void SetValue(App* app, int32_t material, const char* name, int32_t kind, const float value[4], int32_t texture) {
    Material* m = Editable(app, material);
    if (!m) return;
    MaterialValue* v = MaterialValues_Set(&m->values, &m->value_count, &m->value_capacity, name, kind);
    if (!v) return;
    // Both value and texture are overwritten, so a name that changes kind keeps no stale data from
    // its old kind.
    memcpy(v->value, value, sizeof v->value);
    v->texture = texture;
    m->version = Material_NextVersion(app->assets);
}

// The named value, else the shader property's default (texture 0), else zeros.
void ValueOf(App* app, int32_t material, const char* name, float out[4], int32_t* texture) {
    // Writes nothing when neither the material nor its shader has the name, so callers zero out
    // and texture first.
    Material* m = Material_Row(app, material);
    if (!m || !name) return;
    int32_t index = MaterialValues_Find(m->values, m->value_count, name);
    if (index >= 0) {
        memcpy(out, m->values[index].value, sizeof(float) * 4);
        *texture = m->values[index].texture;
        return;
    }
    // A property found on the shader gives only its default floats, and texture stays at the
    // caller's 0.
    const ShaderProperty* p = Shader_Property(app, m->shader, Shader_FindProperty(app, m->shader, name));
    if (p) memcpy(out, p->default_value, sizeof(float) * 4);
}

}  // namespace

// An existing entry keeps its value and texture until the caller overwrites them; only its kind is
// replaced here.
MaterialValue* MaterialValues_Set(MaterialValue** values, int32_t* count, int32_t* capacity, const char* name,
                                  int32_t kind) {
    int32_t index = MaterialValues_Find(*values, *count, name);
    if (index < 0) return MaterialValues_Add(values, count, capacity, name, kind);
    (*values)[index].kind = kind;
    return &(*values)[index];
}

MaterialValue* MaterialValues_Add(MaterialValue** values, int32_t* count, int32_t* capacity, const char* name,
                                  int32_t kind) {
    // Accepts 1 to 63 characters, so the name always fits name[64] with its terminator.
    if (!name || !name[0] || strlen(name) >= 64) return nullptr;
    // Grow may move *values, so a pointer returned earlier is stale after the next add. Count is
    // raised only after the grow succeeds.
    if (!Asset_Grow(reinterpret_cast<void**>(values), capacity, *count + 1, sizeof(MaterialValue))) return nullptr;
    MaterialValue* v = &(*values)[(*count)++];
    memset(v, 0, sizeof(MaterialValue));
    snprintf(v->name, sizeof(MaterialValue::name), "%s", name);
    v->kind = kind;
    return v;
}

// Linear search that returns the first match; a null name gives -1.
int32_t MaterialValues_Find(const MaterialValue* values, int32_t count, const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < count; i++)
        if (!strcmp(values[i].name, name)) return i;
    return -1;
}

// Needs 0 <= index < count. With count 3 and index 1, one entry moves down; for the last index,
// zero bytes move.
void MaterialValues_Remove(MaterialValue* values, int32_t* count, int32_t index) {
    memmove(&values[index], &values[index + 1], sizeof(MaterialValue) * size_t(*count - index - 1));
    (*count)--;
}

// Pre-increment makes 1 the first version, so 0 never belongs to a live row. Materials and
// property blocks share this counter.
int32_t Material_NextVersion(AssetDatabase* db) { return ++db->shared_version; }

Material* Material_Row(App* app, int32_t material) {
    AssetTable* table = Table(app);
    // Row 0 is refused and row 1 is accepted, so the default can be read but not edited.
    if (!table || material < 1 || material >= table->count) return nullptr;
    return &static_cast<Material*>(table->items)[material];
}

MaterialInfo* Material_DefaultInfo(MaterialInfo* out) {
    if (!out) return out;
    *out = MaterialInfo{MATERIAL_OPAQUE, 1, {1, 1, 1, 1}, 0, 0.5f};
    return out;
}

// Works only on an empty table, creating row 0 (left zeroed) and then row 1.
int Material_InitDefault(App* app) {
    AssetTable* table = Table(app);
    if (!table || table->count != 0) return 0;
    if (AddRow(app->assets) != 0 || AddRow(app->assets) != 1) return 0;
    Material* row = &Rows(app->assets)[1];
    Material_DefaultInfo(&row->info);
    row->found = 1;
    return 1;
}

// Returns 1 without checking that Material_InitDefault ran.
int32_t Material_Default(App* app) { return app && app->assets ? 1 : 0; }

int32_t Material_Load(App* app, const char* path) {
    if (!app || !app->assets || !path) return 0;
    // Saving writes back to this path: the gate refuses one that climbs out of "Assets".
    char normalized[260];
    if (!Asset_ResolveForLoad(app, path, normalized, sizeof normalized)) return 0;
    // Backslashes become forward slashes, so two spellings of the same path share one row.
    for (char* c = normalized; *c; c++)
        if (*c == '\\') *c = '/';
    AssetDatabase* db = app->assets;
    for (int32_t i = 2; i < db->materials.count; i++)
        if (!strcmp(Rows(db)[i].path, normalized)) return i;
    int32_t handle = AddRow(db);
    // Handle 0 means the default rows were never made, so it is refused along with -1.
    if (handle <= 0) return 0;
    memcpy(Rows(db)[handle].path, normalized, sizeof normalized);
    // Runs after the path is stored, because Material_ReadFile builds the full path from m->path.
    Material_ReadFile(app, handle);
    return handle;
}

int32_t Material_Create(App* app, const MaterialInfo* info) {
    if (!app || !app->assets || !info) return 0;
    // The empty path makes this row code-made: Material_Set keeps changes in memory only, and
    // Material_Save returns 0.
    int32_t handle = AddRow(app->assets);
    if (handle <= 0) return 0;
    Material* m = &Rows(app->assets)[handle];
    m->info = *info;
    m->found = 1;
    return handle;
}

const MaterialInfo* Material_Get(App* app, int32_t material) {
    Material* m = Material_Row(app, material);
    return m ? &m->info : nullptr;
}

const char* Material_Path(App* app, int32_t material) {
    Material* m = Material_Row(app, material);
    return m && m->path[0] ? m->path : nullptr;
}

int Material_Found(App* app, int32_t material) {
    Material* m = Material_Row(app, material);
    return m ? m->found : 0;
}

// Info and version change even when the write back then fails; the 0 returned then means only that
// the file was not written.
int Material_Set(App* app, int32_t material, const MaterialInfo* info) {
    Material* m = Editable(app, material);
    if (!m || !info) return 0;
    m->info = *info;
    m->version = Material_NextVersion(app->assets);
    return m->path[0] ? WriteBack(app, m) : 1;
}

int Material_Save(App* app, int32_t material) {
    Material* m = Editable(app, material);
    return m && m->path[0] ? WriteBack(app, m) : 0;
}

// Writes only the settings, with no shader and no values, so the header version is 1.
int Material_WriteFile(App* app, const MaterialInfo* info, const char* path) {
    if (!app || !app->assets || !info || !path || !path[0]) return 0;
    return Material_WriteText(app, info, 0, nullptr, 0, path);
}

void Material_SetShader(App* app, int32_t material, int32_t shader) {
    Material* m = Editable(app, material);
    // Setting the same shader again keeps the version, so the constant cache stays valid.
    if (!m || m->shader == shader) return;
    m->shader = shader;
    m->version = Material_NextVersion(app->assets);
}

int32_t Material_GetShader(App* app, int32_t material) {
    Material* m = Material_Row(app, material);
    return m ? m->shader : 0;
}

void Material_SetFloat(App* app, int32_t material, const char* name, float x) {
    const float value[4] = {x, 0, 0, 0};
    SetValue(app, material, name, MATERIAL_VALUE_FLOAT, value, 0);
}

void Material_SetVector(App* app, int32_t material, const char* name, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    SetValue(app, material, name, MATERIAL_VALUE_VECTOR, value, 0);
}

void Material_SetColor(App* app, int32_t material, const char* name, float r, float g, float b, float a) {
    Material_SetVector(app, material, name, r, g, b, a);
}

void Material_SetTexture(App* app, int32_t material, const char* name, int32_t texture) {
    const float zero[4] = {0, 0, 0, 0};
    SetValue(app, material, name, MATERIAL_VALUE_TEXTURE, zero, texture);
}

float Material_GetFloat(App* app, int32_t material, const char* name) {
    float value[4] = {0, 0, 0, 0};
    int32_t texture = 0;
    ValueOf(app, material, name, value, &texture);
    return value[0];
}

void Material_GetVector(App* app, int32_t material, const char* name, float out[4]) {
    if (!out) return;
    float value[4] = {0, 0, 0, 0};
    int32_t texture = 0;
    ValueOf(app, material, name, value, &texture);
    memcpy(out, value, sizeof value);
}

void Material_GetColor(App* app, int32_t material, const char* name, float out[4]) {
    Material_GetVector(app, material, name, out);
}

int32_t Material_GetTexture(App* app, int32_t material, const char* name) {
    float value[4] = {0, 0, 0, 0};
    int32_t texture = 0;
    ValueOf(app, material, name, value, &texture);
    return texture;
}

// Looks at the material's own values only; the shader's defaults do not count.
int Material_HasValue(App* app, int32_t material, const char* name) {
    Material* m = Material_Row(app, material);
    return m && MaterialValues_Find(m->values, m->value_count, name) >= 0;
}

void Material_ClearValue(App* app, int32_t material, const char* name) {
    Material* m = Editable(app, material);
    if (!m) return;
    int32_t index = MaterialValues_Find(m->values, m->value_count, name);
    if (index < 0) return;
    // Once the value is removed, getters fall back to the shader's default for the name.
    MaterialValues_Remove(m->values, &m->value_count, index);
    m->version = Material_NextVersion(app->assets);
}

int32_t Material_Version(App* app, int32_t material) {
    Material* m = Material_Row(app, material);
    return m ? m->version : 0;
}

void Material_RefreshAll(App* app) {
    if (!app || !app->assets) return;
    for (int32_t i = 2; i < app->assets->materials.count; i++) {
        Material* m = &Rows(app->assets)[i];
        // Any change of modify time triggers a re-read, which replaces info, shader and values, so
        // in-memory edits to that row that were never saved are lost.
        if (m->path[0] && Asset_ModifyTime(Asset_Root(app), m->path) != m->modify_time) Material_ReadFile(app, i);
    }
}

void Material_ShaderChanged(AssetDatabase* db, int32_t shader) {
    if (!db || shader == 0) return;
    // A new version makes Material_ShaderData rebuild each affected cache against the shader's
    // current properties.
    for (int32_t i = 2; i < db->materials.count; i++)
        if (Rows(db)[i].shader == shader) Rows(db)[i].version = Material_NextVersion(db);
}

void Material_FreeAll(AssetDatabase* db) {
    if (!db) return;
    for (int32_t i = 0; i < db->materials.count; i++) free(Rows(db)[i].values);
    free(db->materials.items);
    // Resetting to an empty table lets Material_InitDefault succeed again.
    db->materials = AssetTable{};
    PropertyBlock* blocks = static_cast<PropertyBlock*>(db->property_blocks.items);
    for (int32_t i = 0; i < db->property_blocks.count; i++) free(blocks[i].values);
    free(db->property_blocks.items);
    db->property_blocks = AssetTable{};
    db->property_block_free_head = 0;
}
