// Property blocks (per-renderer overrides of named values, reused through a
// free list) and the packing of a material's custom-shader constants.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "render/materials/material_internal.h"
#include "render/render_list.h"
#include "render/shaders/shader.h"

// Render_BlockWillChange works with whole MaterialValue entries, so their size must match
// PROPERTY_VALUE_BYTES.
static_assert(sizeof(MaterialValue) == PROPERTY_VALUE_BYTES, "block snapshots copy whole values");

namespace {

PropertyBlock* Rows(AssetDatabase* db) { return static_cast<PropertyBlock*>(db->property_blocks.items); }

// A live block, or null.
PropertyBlock* Live(App* app, int32_t block) {
    // Row 0 is a zeroed placeholder with version 0, so Live, which requires a non-zero version,
    // never returns it; destroyed rows also have version 0.
    if (!app || !app->assets || block <= 0 || block >= app->assets->property_blocks.count) return nullptr;
    PropertyBlock* b = &Rows(app->assets)[block];
    return b->version != 0 ? b : nullptr;
}

// Block-side setter. Unlike the material setters, a refused name still reports the block to
// Render_BlockWillChange, but it leaves the version unchanged.
void SetValue(App* app, int32_t block, const char* name, int32_t kind, const float value[4], int32_t texture) {
    PropertyBlock* b = Live(app, block);
    if (!b) return;
    // Draws already recorded this frame keep the values they were given.
    Render_BlockWillChange(app, uint32_t(block), b->values, b->count);
    MaterialValue* v = MaterialValues_Set(&b->values, &b->count, &b->capacity, name, kind);
    if (!v) return;
    memcpy(v->value, value, sizeof v->value);
    v->texture = texture;
    b->version = Material_NextVersion(app->assets);
}

// Null for a dead block or an absent name, with no shader fall-back, so the block getters then
// return zeros.
const MaterialValue* BlockFind(App* app, int32_t block, const char* name) {
    PropertyBlock* b = Live(app, block);
    if (!b) return nullptr;
    int32_t index = MaterialValues_Find(b->values, b->count, name);
    return index >= 0 ? &b->values[index] : nullptr;
}

// Only range properties are clamped. With range 0 to 1, 1.5 becomes 1 and -0.2 becomes 0; a NaN
// fails the lower test, and std::min then returns range_max.
float Clamped(const ShaderProperty* p, float x) {
    if (p->type != SHADER_PROP_RANGE) return x;
    return x < p->range_min ? p->range_min : std::min(p->range_max, x);
}

// Writes a non-texture property's value at its offset, when it fits.
void PackValue(uint8_t* data, const ShaderProperty* p, const float source[4]) {
    // The slot is a byte offset. Colors and vectors take 16 bytes; floats and ranges take 4. In
    // the 512-byte buffer, a vector at slot 496 fits, while one at slot 500 would end at 516 and
    // is skipped.
    bool wide = p->type == SHADER_PROP_COLOR || p->type == SHADER_PROP_VECTOR;
    int width = wide ? 16 : 4;
    if (p->slot < 0 || p->slot + width > MATERIAL_CONSTANTS_BYTES) return;
    if (wide) {
        memcpy(data + p->slot, source, 16);
    } else {
        float x = Clamped(p, source[0]);
        memcpy(data + p->slot, &x, 4);
    }
}

}  // namespace

int32_t PropertyBlock_Create(App* app) {
    if (!app || !app->assets) return 0;
    AssetDatabase* db = app->assets;
    AssetTable* table = &db->property_blocks;
    int32_t handle = db->property_block_free_head;
    // The free head is used only while it names a row inside the table.
    if (handle > 0 && handle < table->count) {
        db->property_block_free_head = Rows(db)[handle].next_free;
    } else {
        // The first block also creates placeholder row 0, so two rows are needed; after that, one
        // more row each time.
        int32_t needed = table->count == 0 ? 2 : table->count + 1;
        if (!Asset_Grow(&table->items, &table->capacity, needed, sizeof(PropertyBlock))) return 0;
        if (table->count == 0) memset(&Rows(db)[table->count++], 0, sizeof(PropertyBlock));
        handle = table->count++;
        memset(&Rows(db)[handle], 0, sizeof(PropertyBlock));
    }
    PropertyBlock* b = &Rows(db)[handle];
    // A reused row was zeroed by PropertyBlock_Destroy, so it starts with no values and no buffer.
    b->count = 0;
    b->next_free = 0;
    // A fresh, non-zero version is what marks the row as alive.
    b->version = Material_NextVersion(db);
    return handle;
}

void PropertyBlock_Destroy(App* app, int32_t block) {
    PropertyBlock* b = Live(app, block);
    if (!b) return;
    // The values are handed over before being freed; the row is then zeroed (version 0) and pushed
    // onto the free list, so the next create reuses it first.
    Render_BlockWillChange(app, uint32_t(block), b->values, b->count);
    free(b->values);
    *b = PropertyBlock{};
    b->next_free = app->assets->property_block_free_head;
    app->assets->property_block_free_head = block;
}

int PropertyBlock_Alive(App* app, int32_t block) { return Live(app, block) != nullptr; }

void PropertyBlock_SetFloat(App* app, int32_t block, const char* name, float x) {
    const float value[4] = {x, 0, 0, 0};
    SetValue(app, block, name, MATERIAL_VALUE_FLOAT, value, 0);
}

void PropertyBlock_SetVector(App* app, int32_t block, const char* name, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    SetValue(app, block, name, MATERIAL_VALUE_VECTOR, value, 0);
}

void PropertyBlock_SetColor(App* app, int32_t block, const char* name, float r, float g, float b, float a) {
    PropertyBlock_SetVector(app, block, name, r, g, b, a);
}

void PropertyBlock_SetTexture(App* app, int32_t block, const char* name, int32_t texture) {
    const float zero[4] = {0, 0, 0, 0};
    SetValue(app, block, name, MATERIAL_VALUE_TEXTURE, zero, texture);
}

int PropertyBlock_HasValue(App* app, int32_t block, const char* name) { return BlockFind(app, block, name) != nullptr; }

float PropertyBlock_GetFloat(App* app, int32_t block, const char* name) {
    const MaterialValue* v = BlockFind(app, block, name);
    return v ? v->value[0] : 0.0f;
}

void PropertyBlock_GetVector(App* app, int32_t block, const char* name, float out[4]) {
    if (!out) return;
    const MaterialValue* v = BlockFind(app, block, name);
    for (int i = 0; i < 4; i++) out[i] = v ? v->value[i] : 0.0f;
}

void PropertyBlock_GetColor(App* app, int32_t block, const char* name, float out[4]) {
    PropertyBlock_GetVector(app, block, name, out);
}

int32_t PropertyBlock_GetTexture(App* app, int32_t block, const char* name) {
    const MaterialValue* v = BlockFind(app, block, name);
    return v ? v->texture : 0;
}

void PropertyBlock_ClearValue(App* app, int32_t block, const char* name) {
    PropertyBlock* b = Live(app, block);
    if (!b) return;
    int32_t index = MaterialValues_Find(b->values, b->count, name);
    if (index < 0) return;
    // Render_BlockWillChange runs only when a value will actually be removed.
    Render_BlockWillChange(app, uint32_t(block), b->values, b->count);
    MaterialValues_Remove(b->values, &b->count, index);
    b->version = Material_NextVersion(app->assets);
}

void PropertyBlock_Clear(App* app, int32_t block) {
    PropertyBlock* b = Live(app, block);
    if (!b || b->count == 0) return;
    Render_BlockWillChange(app, uint32_t(block), b->values, b->count);
    // The values buffer is kept for reuse; an already empty block keeps its version.
    b->count = 0;
    b->version = Material_NextVersion(app->assets);
}

int32_t PropertyBlock_Version(App* app, int32_t block) {
    // Reads the row directly rather than through Live, so a destroyed block gives 0.
    if (!app || !app->assets || block <= 0 || block >= app->assets->property_blocks.count) return 0;
    return Rows(app->assets)[block].version;
}

int Material_ShaderData(App* app, int32_t material, int32_t* shader, const uint8_t** data, int32_t* size,
                        const int32_t** textures, const int32_t** texture_defaults, int32_t* texture_count) {
    Material* m = Material_Row(app, material);
    if (!m || !m->shader || !Shader_IsValid(app, m->shader)) return 0;
    MaterialConstantCache* cache = &m->constants;
    // The version changes on every edit, re-read or shader change, so any of these forces a
    // rebuild.
    if (cache->cached_version != m->version) {
        // Zeroing means properties whose slot does not fit read as zero bytes.
        memset(cache->data, 0, sizeof cache->data);
        cache->size = Shader_ConstantsSize(app, m->shader);
        cache->texture_count = 0;
        int count = Shader_PropertyCount(app, m->shader);
        for (int i = 0; i < count; i++) {
            const ShaderProperty* p = Shader_Property(app, m->shader, i);
            int32_t index = MaterialValues_Find(m->values, m->value_count, p->name);
            const MaterialValue* v = index >= 0 ? &m->values[index] : nullptr;
            if (p->type == SHADER_PROP_2D) {
                // Only texture slots 0 to 3 exist; a texture property outside that range is
                // skipped.
                if (p->slot < 0 || p->slot > 3) continue;
                // An absent value, or one of another kind, gives texture 0; the shader's
                // texture_default is recorded next to it.
                cache->textures[p->slot] = v && v->kind == MATERIAL_VALUE_TEXTURE ? v->texture : 0;
                cache->texture_defaults[p->slot] = p->texture_default;
                // With textures in slots 0 and 2, the count becomes 3.
                cache->texture_count = std::max(cache->texture_count, p->slot + 1);
            } else {
                // A texture-kind value under a non-texture property is ignored, and the shader
                // default is packed in its place.
                PackValue(cache->data, p, v && v->kind != MATERIAL_VALUE_TEXTURE ? v->value : p->default_value);
            }
        }
        cache->cached_version = m->version;
    }
    if (shader) *shader = m->shader;
    if (data) *data = cache->data;
    if (size) *size = cache->size;
    if (textures) *textures = cache->textures;
    if (texture_defaults) *texture_defaults = cache->texture_defaults;
    if (texture_count) *texture_count = cache->texture_count;
    return 1;
}

int Material_ShaderDataValues(App* app, int32_t material, const MaterialValue* overrides, int32_t override_count,
                              int32_t* shader, uint8_t* data, int32_t* size, int32_t textures[4],
                              int32_t texture_defaults[4], int32_t* texture_count) {
    int32_t own_shader = 0, own_size = 0, own_count = 0;
    const uint8_t* own_data = nullptr;
    const int32_t* own_textures = nullptr;
    const int32_t* own_defaults = nullptr;
    if (!Material_ShaderData(app, material, &own_shader, &own_data, &own_size, &own_textures, &own_defaults,
                             &own_count))
        return 0;
    // Always copies all 512 bytes, so data must hold MATERIAL_CONSTANTS_BYTES whatever the
    // shader's size.
    if (data) memcpy(data, own_data, MATERIAL_CONSTANTS_BYTES);
    if (textures) memcpy(textures, own_textures, sizeof(int32_t) * 4);
    if (texture_defaults) memcpy(texture_defaults, own_defaults, sizeof(int32_t) * 4);
    if (shader) *shader = own_shader;
    if (size) *size = own_size;
    if (texture_count) *texture_count = own_count;
    if (!overrides || override_count <= 0) return 1;
    int count = Shader_PropertyCount(app, own_shader);
    for (int i = 0; i < count; i++) {
        const ShaderProperty* p = Shader_Property(app, own_shader, i);
        // Overrides are looked up by property name; names that match no property of the shader
        // have no effect.
        int32_t index = MaterialValues_Find(overrides, override_count, p->name);
        if (index < 0) continue;
        const MaterialValue& v = overrides[index];
        // A value of the wrong kind is skipped. Texture defaults and the texture count stay at the
        // cached values; an overridden slot belongs to a property that the cache already counted.
        if (p->type != SHADER_PROP_2D) {
            if (v.kind != MATERIAL_VALUE_TEXTURE && data) PackValue(data, p, v.value);
        } else if (v.kind == MATERIAL_VALUE_TEXTURE && p->slot >= 0 && p->slot <= 3 && textures) {
            textures[p->slot] = v.texture;
        }
    }
    return 1;
}

int Material_ShaderDataBlock(App* app, int32_t material, int32_t block, int32_t* shader, uint8_t* data,
                             int32_t* size, int32_t textures[4], int32_t texture_defaults[4], int32_t* texture_count) {
    // A dead or zero block gives no overrides, so the result is the plain material packing.
    PropertyBlock* b = Live(app, block);
    return Material_ShaderDataValues(app, material, b ? b->values : nullptr, b ? b->count : 0, shader, data, size,
                                     textures, texture_defaults, texture_count);
}
