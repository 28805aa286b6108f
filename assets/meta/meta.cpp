// The Meta record: defaults, release, skins, GUIDs and writing.

#include "assets/meta/meta.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/text/text_buffer.h"

// Zeroes the whole record, then sets the nonzero defaults the reader falls back to. Pointers are
// overwritten without being freed, so a record that already holds arrays must go through Meta_Free
// first. A null argument gives null back.
Meta* Meta_Default(Meta* meta) {
    if (!meta) return nullptr;
    memset(meta, 0, sizeof *meta);
    meta->pixels_per_unit = 100.0f;
    meta->pivot[0] = meta->pivot[1] = 0.5f;
    meta->psd_mosaic = 1;
    meta->psd_padding = 4;
    meta->psd_layer_group = 1;
    meta->font_size = 64;
    meta->font_scale = 1.0f;
    meta->mipmaps = 1;
    return meta;
}

// Frees only the arrays this skin owns; the MetaSkin itself lives in the block that Meta_FreeSkins
// releases afterwards.
static void FreeSkin(MetaSkin* skin) {
    free(skin->vertices);
    free(skin->indices);
    free(skin->bones);
    free(skin->weights);
    free(skin->edges);
    free(skin->influences);
}

// Frees the arrays of the first count skins, then the block itself; a null block is ignored even
// with a nonzero count.
void Meta_FreeSkins(MetaSkin* skins, int32_t count) {
    if (!skins) return;
    for (int32_t i = 0; i < count; i++) FreeSkin(&skins[i]);
    free(skins);
}

// Releases every heap array the record owns and zeroes its pointer and count, so a second call is
// harmless. Scalar settings and the fixed secondary texture slots are left as they were.
void Meta_Free(Meta* meta) {
    if (!meta) return;
    free(meta->slices);
    meta->slices = nullptr;
    meta->slice_count = meta->slice_capacity = 0;
    for (int32_t i = 0; i < meta->outline_count; i++) free(meta->outlines[i].points);
    free(meta->outlines);
    meta->outlines = nullptr;
    meta->outline_count = 0;
    Meta_FreeSkins(meta->skins, meta->skin_count);
    meta->skins = nullptr;
    meta->skin_count = 0;
    free(meta->character_bones);
    meta->character_bones = nullptr;
    meta->character_bone_count = 0;
}

// Finds a skin by name, or appends a zeroed one. Names are cut to 63 characters before comparing,
// so two names that share their first 63 characters map to one skin; null counts as the empty
// name. The array grows by one through realloc, so a MetaSkin pointer taken earlier may be stale
// after any call that adds a skin.
MetaSkin* SkinOf(Meta* meta, const char* name) {
    if (!meta) return nullptr;
    char cut[64];
    snprintf(cut, sizeof cut, "%s", name ? name : "");
    for (int32_t i = 0; i < meta->skin_count; i++)
        if (!strcmp(meta->skins[i].name, cut)) return &meta->skins[i];
    MetaSkin* grown = static_cast<MetaSkin*>(realloc(meta->skins, sizeof(MetaSkin) * size_t(meta->skin_count + 1)));
    // On allocation failure the existing skins and the count stay as they were.
    if (!grown) return nullptr;
    meta->skins = grown;
    MetaSkin* skin = &grown[meta->skin_count++];
    memset(skin, 0, sizeof *skin);
    memcpy(skin->name, cut, sizeof cut);
    return skin;
}

// Accepts 0 or a size from 4 to 512. The writer and the reader both replace any other value with
// 0: 3.5 becomes 0, while 12 stays 12.
int Meta_ValidNativeSize(float size) { return size == 0.0f || (size >= 4.0f && size <= 512.0f); }

// Checks one character at a time and stops at the first that is not a lower-case hex digit, so a
// shorter string fails at its NUL without reading past it. Upper-case digits fail too.
int Meta_IsGuid(const char* text) {
    if (!text) return 0;
    for (int i = 0; i < 32; i++) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    return text[32] == 0;
}

void Meta_NewGuid(char out[33]) {
    // The atomic counter makes two calls within the same clock tick, even on different threads,
    // start from different states.
    static std::atomic<uint64_t> counter{0};
    uint64_t n = ++counter;
    uint64_t ticks_ns = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // Seeds the state by mixing the call counter, SDL's performance counter and the steady clock's
    // nanoseconds.
    uint64_t state = (n * 0x9E3779B97F4A7C15ull) ^ uint64_t(SDL_GetPerformanceCounter()) ^ (ticks_ns << 17);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; i++) {
        // A 64-bit linear congruential step; its high half is the random word.
        state = state * 0xff1cd035ull + 0x05;
        uint32_t bits = uint32_t(state >> 32);
        // Each step keeps four bits, which is one lower-case hex digit, so every result passes
        // Meta_IsGuid.
        out[i] = digits[bits & 15];
    }
    out[32] = 0;
}

namespace {

// Writes the shared tail of "skin_bone" and "character_bone" lines: a leading space, the quoted
// name, the parent, then the four floats in the order ReadBone reads them.
void AppendBone(TextBuffer* s, const MetaBone& b) {
    TextBuffer_Append(s, " \"%s\" %d %.9g %.9g %.9g %.9g\n", b.name, b.parent, b.x, b.y, b.rotation, b.extra);
}

}  // namespace

// Builds one keyword line per setting in the form ParseInPlace reads. %.9g keeps enough digits for
// a float to read back unchanged. Out-of-range font values are written as the reader's fallbacks.
// length is set to 0 first, so it is 0 whenever null comes back.
char* Meta_Format(const Meta* meta, int64_t* length) {
    if (length) *length = 0;
    if (!meta) return nullptr;
    TextBuffer s{};
    TextBuffer_Append(&s, "KST_META 1\nguid %s\n", meta->guid);
    TextBuffer_Append(&s, "pixels_per_unit %.9g\n", meta->pixels_per_unit);
    TextBuffer_Append(&s, "filter %s\n", meta->filter == 1 ? "point" : "bilinear");
    // Only the non-default value is written; when the line is missing, the reader keeps its
    // default of 1.
    if (!meta->mipmaps) TextBuffer_AppendText(&s, "mipmaps 0\n");
    TextBuffer_Append(&s, "sprite_mode %s\n", meta->sprite_mode == 1 ? "multiple" : "single");
    TextBuffer_Append(&s, "pivot %.9g %.9g\n", meta->pivot[0], meta->pivot[1]);
    TextBuffer_Append(&s, "border %.9g %.9g %.9g %.9g\n", meta->border[0], meta->border[1], meta->border[2],
                      meta->border[3]);
    for (int32_t i = 0; i < meta->slice_count; i++) {
        const MetaSlice& c = meta->slices[i];
        TextBuffer_Append(&s, "slice \"%s\" %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", c.name, c.x, c.y,
                          c.width, c.height, c.pivot_x, c.pivot_y, c.border[0], c.border[1], c.border[2], c.border[3]);
    }
    for (int32_t i = 0; i < meta->outline_count; i++) {
        const MetaOutline& o = meta->outlines[i];
        // Writes point_count, then that many x, y pairs; the reader needs at least 3 pairs to keep
        // the line.
        TextBuffer_Append(&s, "physics_outline \"%s\" %d", o.name, o.point_count);
        for (int32_t k = 0; k < o.point_count; k++)
            TextBuffer_Append(&s, " %.9g %.9g", o.points[k * 2], o.points[k * 2 + 1]);
        TextBuffer_AppendChar(&s, '\n');
    }
    for (int32_t i = 0; i < meta->skin_count; i++) {
        const MetaSkin& k = meta->skins[i];
        if (k.vertex_count > 0) {
            TextBuffer_Append(&s, "skin_vertices \"%s\" %d", k.name, k.vertex_count);
            for (int32_t v = 0; v < k.vertex_count; v++)
                TextBuffer_Append(&s, " %.9g %.9g", k.vertices[v * 2], k.vertices[v * 2 + 1]);
            TextBuffer_AppendChar(&s, '\n');
        }
        if (k.index_count > 0) {
            TextBuffer_Append(&s, "skin_indices \"%s\" %d", k.name, k.index_count);
            for (int32_t v = 0; v < k.index_count; v++) TextBuffer_Append(&s, " %u", k.indices[v]);
            TextBuffer_AppendChar(&s, '\n');
        }
        if (k.edge_count > 0) {
            TextBuffer_Append(&s, "skin_edges \"%s\" %d", k.name, k.edge_count);
            // edge_count counts edges of two indices each, so 3 edges write 6 numbers after the
            // count.
            for (int32_t v = 0; v < k.edge_count * 2; v++) TextBuffer_Append(&s, " %u", k.edges[v]);
            TextBuffer_AppendChar(&s, '\n');
        }
        for (int32_t b = 0; b < k.bone_count; b++) {
            TextBuffer_Append(&s, "skin_bone \"%s\"", k.name);
            AppendBone(&s, k.bones[b]);
        }
        // Written whenever has_influences is set, even with a count of 0; this is the only skin
        // keyword whose reader accepts a count of 0.
        if (k.has_influences) {
            TextBuffer_Append(&s, "skin_influence \"%s\" %d", k.name, k.influence_count);
            for (int32_t v = 0; v < k.influence_count; v++) TextBuffer_Append(&s, " %u", k.influences[v]);
            TextBuffer_AppendChar(&s, '\n');
        }
        if (k.weight_count > 0) {
            TextBuffer_Append(&s, "skin_weights \"%s\" %d", k.name, k.weight_count);
            for (int32_t v = 0; v < k.weight_count; v++) {
                const MetaWeight& w = k.weights[v];
                // Each weight writes four pairs of bone index and weight, eight numbers in all.
                TextBuffer_Append(&s, " %d %.9g %d %.9g %d %.9g %d %.9g", w.bones[0], w.weights[0], w.bones[1],
                                  w.weights[1], w.bones[2], w.weights[2], w.bones[3], w.weights[3]);
            }
            TextBuffer_AppendChar(&s, '\n');
        }
    }
    for (int32_t i = 0; i < meta->character_bone_count; i++) {
        TextBuffer_AppendText(&s, "character_bone");
        AppendBone(&s, meta->character_bones[i]);
    }
    // Also bounded by the fixed array, so a secondary_count above 8 cannot read past it. Slots
    // with an empty name or reference are skipped.
    for (int32_t i = 0; i < meta->secondary_count && i < META_MAX_SECONDARY_TEXTURES; i++) {
        const MetaSecondaryTexture& t = meta->secondary[i];
        if (t.name[0] && t.reference[0]) TextBuffer_Append(&s, "secondary_texture \"%s\" %s\n", t.name, t.reference);
    }
    TextBuffer_Append(&s, "psd_mosaic %d\npsd_import_hidden %d\npsd_padding %d\n", meta->psd_mosaic ? 1 : 0,
                      meta->psd_import_hidden ? 1 : 0, meta->psd_padding);
    TextBuffer_Append(&s, "psd_layer_group %d\npsd_sprite_library %d\n", meta->psd_layer_group ? 1 : 0,
                      meta->psd_sprite_library ? 1 : 0);
    TextBuffer_Append(&s, "font_size %d\n", meta->font_size);
    TextBuffer_Append(&s, "font_pixel %d\n", meta->font_pixel ? 1 : 0);
    // Uses the same range the reader applies: a scale of 5.0 is written as 1.
    float scale = (meta->font_scale < 0.25f || meta->font_scale > 4.0f) ? 1.0f : meta->font_scale;
    TextBuffer_Append(&s, "font_scale %g\n", scale);
    TextBuffer_Append(&s, "font_native_size %g\n",
                      Meta_ValidNativeSize(meta->font_native_size) ? meta->font_native_size : 0.0f);
    TextBuffer_Append(&s, "audio_load_type %s\n", meta->audio_load_type == 1 ? "streaming" : "decompress");

    // The length is read before TextBuffer_Take hands the text over.
    const int64_t written = int64_t(s.length);
    char* text = TextBuffer_Take(&s);
    if (text && length) *length = written;
    return text;
}

// Returns 1 only when the formatted text was written. It returns 0 for a null argument, an empty
// asset root, a path longer than 519 characters, or failed formatting. A root of "/proj/Assets"
// and an asset of "hero.png" give "/proj/Assets/hero.png.meta".
int Meta_Write(App* app, const char* asset_path, const Meta* meta) {
    if (!app || !app->assets || !asset_path || !meta) return 0;
    const char* root = Asset_Root(app);
    if (!root || !root[0]) return 0;
    char path[520];
    int n = snprintf(path, sizeof path, "%s/%s.meta", root, asset_path);
    if (n < 0 || n >= int(sizeof path)) return 0;
    int64_t length = 0;
    char* text = Meta_Format(meta, &length);
    if (!text) return 0;
    // Temporary file first, then moved over the target: a failed write never
    // leaves a torn ".meta" behind.
    int ok = KST_WriteFileAtomic(path, text, size_t(length));
    free(text);
    return ok;
}
