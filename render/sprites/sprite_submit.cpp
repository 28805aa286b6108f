// Sprite adders of render lists and the frame list's immediate-mode calls.

#include "render/sprites/sprite_submit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/skins/sprite_skin.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"

namespace {

// The colour that an all-zero silhouette_color stands for; SilhouetteColor also compares the
// resolved colour against it to decide whether an entry needs its own silhouette record.
const float kDefaultSilhouette[4] = {1.0f, 1.0f, 1.0f, 0.5f};

// Maps any order into 0..DRAW_ENTRY_MAX_ORDER: a negative order becomes 0 and anything above the
// maximum saturates, so an order of -1 gives 0. Callers that treat a negative order as "no order"
// record that separately in has_order.
uint16_t ClampOrder(int64_t order) {
    if (order < 0) return 0;
    return order > DRAW_ENTRY_MAX_ORDER ? uint16_t(DRAW_ENTRY_MAX_ORDER) : uint16_t(order);
}

// The silhouette an entry needs, or 0 when it draws with the default one.
int SilhouetteOf(const SpriteDrawParams* p, float color[4]) {
    // The resolved colour is written to `color` even when the result is 0, so the caller can pass
    // it to EntrySilAdd unchanged.
    return SilhouetteColor(p->silhouette_color, p->silhouette_material, color);
}

// The fields every sprite entry shares, on a zeroed entry.
void FillCommon(DrawEntry* e, RenderList* list, const SpriteDrawParams* p, int32_t texture, int screen) {
    // Zeroing first leaves first, count, silhouette, triangle_form, has_order and instances at 0;
    // CloseEntry or the batch loop fills those in afterwards.
    memset(e, 0, sizeof *e);
    e->kind = DRAW_ENTRY_SPRITES;
    e->unlit = p->unlit;
    // Layers outside 0-31 are stored as 0, and so are mask interactions other than 1 and 2 and
    // occlusion values outside 1-3.
    e->layer = p->layer < 32 ? p->layer : 0;
    e->mask_interaction = p->mask_interaction == 1 || p->mask_interaction == 2 ? uint8_t(p->mask_interaction) : 0;
    e->occlusion = p->occlusion >= 1 && p->occlusion <= 3 ? uint8_t(p->occlusion) : 0;
    e->material = p->material;
    // The caller's property block index is turned into the list's own block index here, so the
    // entry never holds the caller's index directly.
    e->property_block = RenderList_EntryBlock(list, p->property_block);
    e->sorting_layer = int32_t(p->sorting_layer);
    e->order_in_layer = p->order_in_layer;
    e->texture = texture;
    // Any sort point mode other than 0 (bounds centre) sets the flag; the point itself is written
    // later by CloseEntry.
    e->has_sort_point = p->sort_point != 0;
    e->screen = uint8_t(screen);
}

SpriteDrawSettings SettingsOf(const SpriteDrawParams* p) {
    // The braced fields follow the declaration order of SpriteDrawSettings, so that struct and
    // this list must change together.
    return {p->draw_mode, {p->size[0], p->size[1]}, p->tile_mode, p->adaptive_stretch, p->flip_x, p->flip_y};
}

// Only sliced (1) and tiled (2) take the grid path. Mode 0 and every other value build a single
// quad, which matches the rule that unknown modes draw like simple.
int Drawn(int32_t draw_mode) { return draw_mode == 1 || draw_mode == 2; }

void SortPointOf(float out[3], const Sprite* sprite, const SpriteDrawParams* p, const float* world, int flip_x,
                 int flip_y, const float center[3]) {
    SpriteSortPoint(out, sprite, world, p->sort_point, flip_x, flip_y, p->draw_mode != 0, p->size, center);
}

// Ends an entry whose `rows` rows were written at the instance count, and
// makes both the rows and the entry part of the list.
void CloseEntry(RenderList* list, DrawEntry* e, int32_t sil_index, int32_t rows, const float center[3],
                float radius, const float sort_point[3]) {
    // `first` is read before the instance count is advanced. The rows were reserved just past the
    // current count, so this index points at them. Swapping the two steps would make the entry
    // start after its own rows. The caller must still hold the list mutex.
    e->silhouette = sil_index;
    e->first = list->arrays[RENDER_LIST_SPRITE_INSTANCES].count;
    e->count = rows;
    memcpy(e->sphere_center, center, 3 * sizeof(float));
    e->sphere_radius = radius;
    memcpy(e->sort_point, sort_point, 3 * sizeof(float));
    list->arrays[RENDER_LIST_SPRITE_INSTANCES].count += rows;
    // Advancing the entry count is what makes the reserved entry part of the list; nothing is
    // published before this line.
    list->arrays[RENDER_LIST_ENTRIES].count++;
}

// One sprite as one entry: the shared core of the world and screen adders.
void AddSpriteEntry(App* app, RenderList* list, const SpriteDrawParams* p, int screen) {
    const Sprite* sprite = Sprite_GetDraw(app, p->sprite);
    // An id with no drawable sprite adds nothing.
    if (!sprite) return;
    SpriteDrawSettings settings = SettingsOf(p);
    float center[3], radius, sort_point[3], sil[4];
    int has_sil = SilhouetteOf(p, sil);
    if (Drawn(p->draw_mode)) {
        // The quads are counted first so that exactly that many rows can be reserved; the bounds
        // written here are computed again by SpriteDrawQuads below.
        int32_t quads = SpriteDrawQuadCount(sprite, &settings, p->world, center, &radius);
        if (quads <= 0) return;
        SortPointOf(sort_point, sprite, p, p->world, p->flip_x, p->flip_y, center);
        int tw = 0, th = 0;
        // When the texture size is unknown, a 1 by 1 size is passed on in place of 0.
        if (!Texture_Size(app, sprite->texture, &tw, &th)) tw = th = 1;
        // The lock is held from the reservations until CloseEntry, so the reserved slots and the
        // counts cannot be changed by another adder in between.
        std::lock_guard lock(list->mutex);
        SpriteInstance* rows = static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, quads));
        DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
        int32_t sil_index = 0;
        // If a reservation or the silhouette add fails, the function returns before any count
        // moves. The reserved slots are then left outside the list, and nothing is drawn.
        if (!rows || !e || (has_sil && !EntrySilAdd(list, sil, p->silhouette_material, &sil_index))) return;
        // `written` can be lower than `quads`, since the writer stops at capacity; the list
        // advances by `written`.
        int32_t written = SpriteDrawQuads(sprite, tw, th, &settings, p->world, p->color, rows, quads, center, &radius);
        FillCommon(e, list, p, int32_t(sprite->texture), screen);
        CloseEntry(list, e, sil_index, written, center, radius, sort_point);
        return;
    }
    // In simple mode the quad and its bounds are built before the lock is taken; only the
    // reservations and one row copy happen under it.
    SpriteInstance quad;
    float uv[4];
    SpriteUV(app, sprite, uv);
    SpriteQuad(sprite, uv, p->world, p->color, p->flip_x, p->flip_y, &quad, center, &radius);
    SortPointOf(sort_point, sprite, p, p->world, p->flip_x, p->flip_y, center);
    std::lock_guard lock(list->mutex);
    SpriteInstance* row = static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, 1));
    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    int32_t sil_index = 0;
    if (!row || !e || (has_sil && !EntrySilAdd(list, sil, p->silhouette_material, &sil_index))) return;
    *row = quad;
    FillCommon(e, list, p, int32_t(sprite->texture), screen);
    CloseEntry(list, e, sil_index, 1, center, radius, sort_point);
}

// The screen matrix: the sprite at its pixel size times the scale, pivot at
// the position, upright on a screen whose y axis points down.
void ScreenMatrix(const Sprite* sprite, const float position[2], const float scale[2], float m[16]) {
    // Column-major with the translation in elements 12 and 13. The x scale is pixels per unit
    // times the scale. The y scale is negated so that sprite-space up becomes screen-space up on a
    // y-down screen. For example, with 100 pixels per unit and scale (2, 1), one unit is 200
    // pixels in x and -100 in y. A null sprite gives a zero scale.
    memset(m, 0, 16 * sizeof(float));
    float ppu = sprite ? sprite->pixels_per_unit : 0.0f;
    m[0] = scale[0] * ppu;
    m[5] = -(scale[1] * ppu);
    m[10] = 1.0f;
    m[12] = position[0];
    m[13] = position[1];
    m[15] = 1.0f;
}

// The per-id facts a batch looks up once: the 16-slot cache entry.
struct BatchSprite {
    // The slot is keyed by this id; `valid` tells a filled slot from a zeroed one, since id 0 may
    // be a real sprite.
    uint32_t id;
    const Sprite* sprite;
    float uv[4];
    int tw, th;
    // The rows one instance of this sprite takes: the triangle count of a bake, the quad count in
    // sliced or tiled mode, and otherwise 1.
    int32_t rows;
    const SpriteSkinBake* bake;  // simple mode with a baked skin: triangle rows
    uint8_t valid;
};

// The entry keeps the caller's `rows` pointer in `instances` and does not copy them. The list's
// instance count is not advanced, and `first` stays 0.
void AddQuadsRef(RenderList* list, int32_t texture, const SpriteInstance* rows, int32_t count,
                 const float center[3], float radius, uint32_t sorting_layer, int32_t order_in_layer,
                 const float* sort_point, int32_t order, int unlit, int corners) {
    // A null list, null rows or a count of zero or less adds nothing.
    if (!list || !rows || count <= 0) return;
    std::lock_guard lock(list->mutex);
    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    if (!e) return;
    memset(e, 0, sizeof *e);
    e->kind = DRAW_ENTRY_SPRITES;
    e->count = count;
    e->texture = texture;
    e->instances = rows;
    // A null centre leaves the zeroed centre (0, 0, 0).
    if (center) memcpy(e->sphere_center, center, sizeof e->sphere_center);
    e->sphere_radius = radius;
    e->sorting_layer = int32_t(sorting_layer);
    e->order_in_layer = order_in_layer;
    if (sort_point) {
        e->has_sort_point = 1;
        memcpy(e->sort_point, sort_point, sizeof e->sort_point);
    }
    // A negative order means no order: has_order is 0 and the stored order is 0. An order of 7 is
    // kept as 7 with has_order set.
    e->has_order = order >= 0;
    e->order = ClampOrder(order);
    e->unlit = uint8_t(unlit != 0);
    e->corners_form = uint8_t(corners != 0);
    list->arrays[RENDER_LIST_ENTRIES].count++;
}

}  // namespace

// An all-zero `given` is replaced by (1, 1, 1, 0.5). The result is nonzero when a material is set
// or the resolved colour differs from that default. With (0, 0, 0, 0) and material 0, the result
// is 0. With (1, 0, 0, 1), the result is 1. Both tests compare bytes, so only exact zero bits
// count as unset.
int SilhouetteColor(const float given[4], int32_t material, float color[4]) {
    static const float zero[4] = {0, 0, 0, 0};
    memcpy(color, memcmp(given, zero, sizeof zero) == 0 ? kDefaultSilhouette : given, 4 * sizeof(float));
    return material != 0 || memcmp(color, kDefaultSilhouette, sizeof kDefaultSilhouette) != 0;
}

// A simple-mode sprite with a baked skin: its skin's triangles in the bind
// pose. 0 when it must be drawn as a plain sprite instead.
static int AddSkinnedSprite(App* app, RenderList* list, const SpriteDrawParams* p) {
    // Only simple mode looks up a bake, so sliced and tiled sprites always go to the plain path.
    const SpriteSkinBake* bake = p->draw_mode == 0 ? Sprite_SkinBake(app, p->sprite) : nullptr;
    const Sprite* sprite = bake ? Sprite_GetDraw(app, p->sprite) : nullptr;
    if (!sprite) return 0;
    // Leftover indices are dropped: 10 indices give 3 triangles.
    int32_t triangles = bake->index_count / 3;
    float center[3], radius, sort_point[3], sil[4];
    SpriteMeshSphere(bake, p->world, p->flip_x, p->flip_y, center, &radius);
    SortPointOf(sort_point, sprite, p, p->world, p->flip_x, p->flip_y, center);
    int has_sil = SilhouetteOf(p, sil);
    std::lock_guard lock(list->mutex);
    SpriteInstance* rows = static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, triangles));
    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    int32_t sil_index = 0;
    // Returning 0 on a failed reservation sends RenderList_AddSprite on to the plain-sprite path,
    // which tries its own reservation.
    if (!rows || !e || (has_sil && !EntrySilAdd(list, sil, p->silhouette_material, &sil_index))) return 0;
    int32_t written = SpriteMeshWrite(bake, p->world, p->flip_x, p->flip_y, p->color, rows);
    FillCommon(e, list, p, int32_t(sprite->texture), 0);
    // Marks the rows as triangle-form rows, so they are not read as quad rows.
    e->triangle_form = 1;
    CloseEntry(list, e, sil_index, written, center, radius, sort_point);
    return 1;
}

void RenderList_AddSprite(App* app, RenderList* list, const SpriteDrawParams* params) {
    if (!app || !list || !params) return;
    // The skinned form is tried first; the plain entry is built only when that returns 0.
    if (!AddSkinnedSprite(app, list, params)) AddSpriteEntry(app, list, params, 0);
}

void RenderList_AddSpriteBatch(App* app, RenderList* list, const SpriteBatchParams* b) {
    // Draws `count` instances, each with its own matrix and optional per-instance sprite id,
    // colour and flips. With separate_entries, each drawn instance gets its own entry. Otherwise
    // consecutive instances are merged into runs that share one texture and one row form.
    if (!app || !list || !b || !b->matrices || b->count < 1) return;
    const SpriteDrawParams* p = &b->base;
    SpriteDrawSettings settings = SettingsOf(p);
    int32_t n = b->count;
    int separate = b->separate_entries != 0;
    // Merged mode keeps one bounding sphere per drawn instance so that each run's sphere can be
    // built from its members. Up to 128 fit on the stack; larger merged batches allocate 12 and 4
    // bytes per instance. If either allocation fails, nothing is added.
    float stack_centers[128 * 3], stack_radii[128];
    float* centers = stack_centers;
    float* radii = stack_radii;
    if (!separate && n > 128) {
        centers = static_cast<float*>(malloc(size_t(n) * 12));
        radii = static_cast<float*>(malloc(size_t(n) * 4));
        if (!centers || !radii) {
            free(centers);
            free(radii);
            return;
        }
    }
    float sil[4];
    int has_sil = SilhouetteOf(p, sil);
    // Direct-mapped on the low four bits of the id. Ids 3 and 19 share slot 3, so alternating them
    // repeats the lookup each time.
    BatchSprite cache[16] = {};
    {
        std::lock_guard lock(list->mutex);
        RenderArray& instances = list->arrays[RENDER_LIST_SPRITE_INSTANCES];
        RenderArray& entries = list->arrays[RENDER_LIST_ENTRIES];
        int32_t sil_index = 0;
        // One silhouette record is shared by every entry of the batch. The up-front reservation
        // allows one row per instance; each instance reserves its own row count again below, since
        // a sliced, tiled or skinned sprite can take more than one row.
        if (RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, n) &&
            RenderList_Reserve(list, RENDER_LIST_ENTRIES, separate ? n : 1) &&
            (!has_sil || EntrySilAdd(list, sil, p->silhouette_material, &sil_index))) {
            // The index of the batch's first entry; after the loop, the entries from here on get
            // the mean sort point.
            int32_t first_entry = entries.count;
            int32_t run_start = 0;  // first sprite of the current run, as a sphere index
            int32_t sphere_count = 0;
            int32_t runs = 0;
            double mean[3] = {0, 0, 0};
            int32_t sorted = 0;
            DrawEntry* current = nullptr;
            for (int32_t i = 0; i < n; i++) {
                uint32_t id = b->sprites ? b->sprites[i] : p->sprite;
                BatchSprite& c = cache[id & 15];
                if (!c.valid || c.id != id) {
                    c = {};
                    c.id = id;
                    c.valid = 1;
                    c.sprite = Sprite_GetDraw(app, id);
                    if (c.sprite) {
                        SpriteUV(app, c.sprite, c.uv);
                        if (!Texture_Size(app, c.sprite->texture, &c.tw, &c.th)) c.tw = c.th = 1;
                        float cc[3], rr;
                        c.bake = p->draw_mode == 0 ? Sprite_SkinBake(app, id) : nullptr;
                        // The quad count is taken once per sprite with the first instance's
                        // matrix; its centre and radius are thrown away.
                        c.rows = c.bake ? c.bake->index_count / 3
                                 : Drawn(p->draw_mode) ? SpriteDrawQuadCount(c.sprite, &settings, b->matrices, cc, &rr)
                                                       : 1;
                    }
                }
                // An unknown sprite or one with no rows is skipped and does not count toward the
                // mean sort point.
                if (!c.sprite || c.rows <= 0) continue;
                int64_t total = int64_t(instances.count) + c.rows;
                // The batch stops once the instance count would pass INT32_MAX; entries already
                // added stay in the list.
                if (total > INT32_MAX) break;
                SpriteInstance* rows = static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, c.rows));
                if (!rows) break;
                const float* m = b->matrices + size_t(i) * 16;
                const float* color = b->colors ? b->colors + size_t(i) * 4 : p->color;
                // Bit 0 flips x and bit 1 flips y, so flips[i] = 2 gives fx 0 and fy 1.
                int fx = b->flips ? (b->flips[i] & 1) : p->flip_x;
                int fy = b->flips ? ((b->flips[i] >> 1) & 1) : p->flip_y;
                float center[3], radius;
                int32_t written;
                if (c.bake) {
                    SpriteMeshSphere(c.bake, m, fx, fy, center, &radius);
                    written = SpriteMeshWrite(c.bake, m, fx, fy, color, rows);
                } else if (Drawn(p->draw_mode)) {
                    // A copy, so one instance's flips do not carry over to the shared settings.
                    SpriteDrawSettings s = settings;
                    s.flip_x = uint8_t(fx);
                    s.flip_y = uint8_t(fy);
                    written = SpriteDrawQuads(c.sprite, c.tw, c.th, &s, m, color, rows, c.rows, center, &radius);
                } else {
                    SpriteQuad(c.sprite, c.uv, m, color, fx, fy, rows, center, &radius);
                    written = 1;
                }
                // An instance that writes no rows is skipped before any count moves.
                if (written <= 0) continue;
                float sp[3];
                SpriteSortPoint(sp, c.sprite, m, p->sort_point, fx, fy, p->draw_mode != 0, p->size, center);
                int32_t texture = int32_t(c.sprite->texture);
                if (separate) {
                    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
                    if (!e) break;
                    FillCommon(e, list, p, texture, 0);
                    e->triangle_form = c.bake != nullptr;
                    e->silhouette = sil_index;
                    e->first = instances.count;
                    e->count = written;
                    memcpy(e->sphere_center, center, sizeof center);
                    e->sphere_radius = radius;
                    memcpy(e->sort_point, sp, sizeof sp);
                    entries.count++;
                } else {
                    // A run shares one texture and one row form.
                    if (!current || current->texture != texture || current->triangle_form != (c.bake != nullptr)) {
                        if (current)
                            BlockSphere(centers + size_t(run_start) * 3, radii + run_start, sphere_count - run_start,
                                        current->sphere_center, &current->sphere_radius);
                        current = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
                        if (!current) break;
                        FillCommon(current, list, p, texture, 0);
                        current->triangle_form = c.bake != nullptr;
                        current->silhouette = sil_index;
                        current->first = instances.count;
                        current->order = ClampOrder(runs);
                        runs++;
                        run_start = sphere_count;
                        entries.count++;
                    }
                    // A run's rows stay contiguous: its first row was fixed at run start, the lock
                    // is held, and each instance's rows follow the previous ones.
                    current->count += written;
                    memcpy(centers + size_t(sphere_count) * 3, center, sizeof center);
                    radii[sphere_count] = radius;
                    sphere_count++;
                }
                // The mean covers every drawn instance in both modes but is only used in merged
                // mode.
                for (int k = 0; k < 3; k++) mean[k] += sp[k];
                sorted++;
                instances.count += written;
            }
            // The last run's sphere is closed here, and every entry of the batch gets the mean
            // sort point; sort points at x 0, 2 and 4 give x 2. With two or more runs, both flags
            // are forced on so the runs sort together and keep their run order. With one run, the
            // order is off and the sort point flag follows the params.
            if (!separate && current) {
                BlockSphere(centers + size_t(run_start) * 3, radii + run_start, sphere_count - run_start,
                            current->sphere_center, &current->sphere_radius);
                DrawEntry* all = static_cast<DrawEntry*>(entries.rows);
                float mp[3] = {0, 0, 0};
                if (sorted > 0)
                    for (int k = 0; k < 3; k++) mp[k] = float(mean[k] / sorted);
                for (int32_t e = first_entry; e < entries.count; e++) {
                    memcpy(all[e].sort_point, mp, sizeof mp);
                    if (runs >= 2) {
                        all[e].has_order = 1;
                        all[e].has_sort_point = 1;
                    } else {
                        all[e].has_order = 0;
                        all[e].has_sort_point = p->sort_point != 0;
                    }
                }
            }
        }
    }
    // Only heap buffers are freed; the stack arrays are never passed to free.
    if (centers != stack_centers) {
        free(centers);
        free(radii);
    }
}

void RenderList_AddSprites(App* app, RenderList* list, uint32_t sprite, const float* matrices, const float* colors,
                           int32_t count, uint32_t sorting_layer, int32_t order_in_layer) {
    // Every other base field is zero: simple mode, no flips, a bounds-centre sort point, the
    // default silhouette and merged entries. The colour is set to white.
    SpriteBatchParams b = {};
    b.base.sprite = sprite;
    b.base.color[0] = b.base.color[1] = b.base.color[2] = b.base.color[3] = 1.0f;
    b.base.sorting_layer = sorting_layer;
    b.base.order_in_layer = order_in_layer;
    b.matrices = matrices;
    b.colors = colors;
    b.count = count;
    RenderList_AddSpriteBatch(app, list, &b);
}

void RenderList_AddSpriteScreen(App* app, RenderList* list, uint32_t sprite, const float position[2],
                                const float scale[2], const float color[4], uint32_t sorting_layer,
                                int32_t order_in_layer) {
    if (!app || !list || !position || !scale) return;
    SpriteDrawParams p = {};
    p.sprite = sprite;
    // A null colour leaves all four components 0.
    if (color) memcpy(p.color, color, sizeof p.color);
    p.sorting_layer = sorting_layer;
    p.order_in_layer = order_in_layer;
    ScreenMatrix(Sprite_GetDraw(app, sprite), position, scale, p.world);
    AddSpriteEntry(app, list, &p, 1);
}

void RenderList_AddSpriteScreenEx(App* app, RenderList* list, const SpriteDrawParams* params,
                                  const float position[2], const float scale[2]) {
    if (!app || !list || !params || !position || !scale) return;
    // The caller's params are copied; only the world matrix is replaced, and unlit, layer, mask
    // interaction and sort point are reset for screen drawing. Draw mode, size, flips and material
    // are kept.
    SpriteDrawParams p = *params;
    ScreenMatrix(Sprite_GetDraw(app, p.sprite), position, scale, p.world);
    p.unlit = 0;
    p.layer = 0;
    p.mask_interaction = 0;
    p.sort_point = 0;
    AddSpriteEntry(app, list, &p, 1);
}

void RenderList_AddSpriteQuadsRef(RenderList* list, int32_t texture, const SpriteInstance* rows, int32_t count,
                                  const float center[3], float radius, uint32_t sorting_layer,
                                  int32_t order_in_layer, const float* sort_point, int32_t order) {
    AddQuadsRef(list, texture, rows, count, center, radius, sorting_layer, order_in_layer, sort_point, order, 0, 0);
}

void RenderList_AddSpriteQuadsRefEx(RenderList* list, int32_t texture, const SpriteInstance* rows, int32_t count,
                                    const float center[3], float radius, uint32_t sorting_layer,
                                    int32_t order_in_layer, const float* sort_point, int32_t order, int unlit) {
    AddQuadsRef(list, texture, rows, count, center, radius, sorting_layer, order_in_layer, sort_point, order,
                unlit, 0);
}

void RenderList_AddSpriteQuadsRefFlags(RenderList* list, int32_t texture, const SpriteInstance* rows,
                                       int32_t count, const float center[3], float radius,
                                       uint32_t sorting_layer, int32_t order_in_layer, const float* sort_point,
                                       int32_t order, uint32_t flags) {
    // Bit 0 of `flags` is unlit and bit 1 is the corners form, so flags 3 sets both.
    AddQuadsRef(list, texture, rows, count, center, radius, sorting_layer, order_in_layer, sort_point, order,
                flags & 1u, (flags >> 1) & 1u);
}

void Render_DrawSprite(App* app, const SpriteDrawParams* params) {
    // The Render_Draw calls forward to the RenderList adders on the list returned by
    // Render_FrameList.
    RenderList_AddSprite(app, Render_FrameList(app), params);
}

void Render_DrawSprites(App* app, uint32_t sprite, const float* matrices, const float* colors, int32_t count,
                        uint32_t sorting_layer, int32_t order_in_layer) {
    RenderList_AddSprites(app, Render_FrameList(app), sprite, matrices, colors, count, sorting_layer,
                          order_in_layer);
}

void Render_DrawSpriteBatch(App* app, const SpriteBatchParams* params) {
    RenderList_AddSpriteBatch(app, Render_FrameList(app), params);
}

void Render_DrawSpriteScreen(App* app, uint32_t sprite, float x, float y, float scale_x, float scale_y,
                             const float color[4], int sorting_layer, int order_in_layer) {
    const float position[2] = {x, y}, scale[2] = {scale_x, scale_y};
    // The int sorting layer is cast to uint32_t, so a negative value wraps around.
    RenderList_AddSpriteScreen(app, Render_FrameList(app), sprite, position, scale, color, uint32_t(sorting_layer),
                               order_in_layer);
}

void Render_DrawSpriteScreenEx(App* app, const SpriteDrawParams* params, const float position[2],
                               const float scale[2]) {
    RenderList_AddSpriteScreenEx(app, Render_FrameList(app), params, position, scale);
}

void Render_SpriteSortPoint(float out[3], App* app, const SpriteDrawParams* p) {
    // The result is zero for null params. Otherwise it is the world translation when there is no
    // sprite or the mode is 1. Any mode other than 2 is passed on as 0, the bounds centre.
    out[0] = out[1] = out[2] = 0.0f;
    if (!p) return;
    memcpy(out, p->world + 12, 3 * sizeof(float));
    const Sprite* sprite = app ? Sprite_GetDraw(app, p->sprite) : nullptr;
    if (!sprite || p->sort_point == 1) return;
    float a[3], b[3], o[3];
    SpriteRows(sprite, p->world, p->flip_x, p->flip_y, a, b, o);
    float center[3];
    // The centre of the quad spanned by `a` and `b` from the origin `o`, which stands in for the
    // bounds centre a built entry would have.
    for (int i = 0; i < 3; i++) center[i] = o[i] + (a[i] + b[i]) * 0.5f;
    SpriteSortPoint(out, sprite, p->world, p->sort_point == 2 ? 2 : 0, p->flip_x, p->flip_y, p->draw_mode != 0,
                    p->size, center);
}
