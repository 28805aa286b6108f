// Skin items of the frame, their bone matrices and bone spheres, and the
// deformation of baked vertices by up to four weighted bones.

#include "render/skins/skin_deform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/components/render_components.h"
#include "render/renderer.h"
#include "render/skins/skin_math.h"
#include "render/skins/sprite_skin.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// A skin without bones still owns one matrix: the entity's own, so it draws
// in its bind pose where the entity is.
int32_t MatricesOf(const SpriteSkinBake* bake) { return bake->bone_count > 0 ? bake->bone_count : 1; }

// Both per-slot arrays must cover every entity slot. Only the new stamps are zeroed: a row is read
// only where its stamp equals frame_stamp, so stale rows do no harm. Capacity takes the smaller of
// the two grown sizes, so every index below entity_capacity is valid in both arrays.
int GrowEntityTables(SkinState& s, uint32_t slots) {
    if (slots <= uint32_t(s.entity_capacity)) return 1;
    int32_t old = s.entity_capacity;
    int32_t stamps_capacity = old, rows_capacity = old;
    if (!View_GrowArray(&s.stamps, &stamps_capacity, slots) || !View_GrowArray(&s.rows, &rows_capacity, slots))
        return 0;
    int32_t capacity = std::min(stamps_capacity, rows_capacity);
    memset(s.stamps + old, 0, size_t(stamps_capacity - old) * sizeof(int32_t));
    s.entity_capacity = capacity;
    return 1;
}

void RebuildRendererCache(App* app, SkinState& s, int32_t count, const Entity* entities) {
    uint64_t change = app->world->structure_version;
    // The cache key is the world's structure_version together with the active skin count. If both
    // match, the cached renderer pointers still hold and no component lookups are done.
    if (s.cache_valid && s.cache_change == change && s.cache_count == count) return;
    // Cleared before growing, so a failed growth leaves the cache invalid and SkinFrame stops.
    s.cache_valid = 0;
    if (!View_GrowArray(&s.renderer_cache, &s.cache_capacity, count)) return;
    for (int32_t i = 0; i < count; i++)
        s.renderer_cache[i] =
            static_cast<const SpriteRenderer*>(Component_Get(app, entities[i], KST_TYPE_SPRITE_RENDERER));
    s.cache_count = count;
    s.cache_change = change;
    s.cache_valid = 1;
}

// The largest length a unit vector in the matrix's local x-y plane reaches. a, b and d form the
// Gram matrix of the x and y columns, and s is the square root of its larger eigenvalue. Example:
// with columns (2,0,0) and (0,3,0), a=4, b=9, d=0 and half=-2.5, so s = sqrt(6.5 + 2.5) = 3.
void Stretch(const float* m, float* s) {
    float a = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    float b = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
    float d = m[0] * m[4] + m[1] * m[5] + m[2] * m[6];
    float half = (a - b) * 0.5f;
    *s = std::sqrt((a + b) * 0.5f + std::sqrt(half * half + d * d));
}

float Distance3(const float* a, const float* b) {
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The sphere around the bake's bounds carried by every matrix of the item.
void BoneSphere(const SpriteSkinBake* bake, const float* matrices, int32_t count, float center[3], float* radius) {
    // c is the centre of the bind-pose bounds and r is half their diagonal, so a ball of radius r
    // around c covers the bounds.
    float c[3], d[3];
    for (int k = 0; k < 3; k++) {
        c[k] = (bake->bounds_min[k] + bake->bounds_max[k]) * 0.5f;
        d[k] = bake->bounds_max[k] - bake->bounds_min[k];
    }
    float r = 0.5f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The centre is the midpoint of the box that holds c as carried by each matrix of the item.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int32_t k = 0; k < count; k++) {
        float p[3];
        SkinMat_Point(matrices + size_t(k) * 16, c, p);
        for (int i = 0; i < 3; i++) {
            lo[i] = std::fmin(lo[i], p[i]);
            hi[i] = std::fmax(hi[i], p[i]);
        }
    }
    for (int i = 0; i < 3; i++) center[i] = (lo[i] + hi[i]) * 0.5f;
    float largest = 0.0f;
    // The radius must reach each matrix's image of the bind ball: the distance from the centre to
    // the moved c, plus r scaled by that matrix's stretch.
    for (int32_t k = 0; k < count; k++) {
        const float* m = matrices + size_t(k) * 16;
        float p[3], s;
        SkinMat_Point(m, c, p);
        Stretch(m, &s);
        largest = std::fmax(largest, Distance3(p, center) + s * r);
    }
    *radius = largest * 1.0001f + 1e-6f;
}

// Splits n into roughly 4 chunks per worker plus 4, with at least 1 per chunk; for example n=100
// with 3 workers gives 100/16 = 6.
int32_t GrainOf(int32_t n, int32_t workers) { return std::max(1, n / (4 * workers + 4)); }

}  // namespace

void SkinState_Free(SkinState* s) {
    free(s->items);
    free(s->bone_matrices);
    free(s->triangles);
    free(s->vertices);
    free(s->stamps);
    free(s->rows);
    free(s->renderer_cache);
    free(s->deform_list);
    // Zeroing clears capacities, counts and cache_valid as well, so the state grows again from
    // empty on its next use.
    memset(s, 0, sizeof *s);
}

void SkinFlip(float out[16], const float* world, int flip_x, int flip_y) {
    float inverse[16], scaled[16];
    SkinMat_Inverse(world, inverse);
    // Negating the x and y columns of a copy of W and multiplying by W⁻¹ gives the mirror; with
    // both flags off the product is W × W⁻¹, the identity up to rounding.
    memcpy(scaled, world, sizeof scaled);
    float fx = flip_x ? -1.0f : 1.0f, fy = flip_y ? -1.0f : 1.0f;
    for (int r = 0; r < 3; r++) {
        scaled[r] *= fx;
        scaled[4 + r] *= fy;
    }
    SkinMat_Multiply(scaled, inverse, out);
}

void SkinDeform(const SpriteSkinBake* bake, const float* matrices, const uint32_t color[2], float* out_vertices,
                SpriteInstance* out_rows, float out_min[3], float out_max[3]) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    // Each vertex is the weighted sum of its bind position carried by up to four bone matrices.
    // Weights are used as stored, without normalising; the `!(w > 0)` test skips zero, negative
    // and NaN weights, and a vertex with no positive weight lands at the origin.
    for (int32_t v = 0; v < bake->vertex_count; v++) {
        const float* position = bake->positions + size_t(v) * 3;
        const SkinWeight& w = bake->weights[v];
        float p[3] = {0, 0, 0};
        for (int k = 0; k < 4; k++) {
            if (!(w.weights[k] > 0.0f)) continue;
            float q[3];
            SkinMat_Point(matrices + size_t(w.bones[k]) * 16, position, q);
            for (int i = 0; i < 3; i++) p[i] += w.weights[k] * q[i];
        }
        memcpy(out_vertices + size_t(v) * 3, p, sizeof p);
        for (int i = 0; i < 3; i++) {
            lo[i] = std::fmin(lo[i], p[i]);
            hi[i] = std::fmax(hi[i], p[i]);
        }
    }
    // Trailing indices that do not make a full triple are ignored: 7 indices give 2 triangles.
    // Each row takes its three deformed positions and uvs, and every row uses the same packed
    // color.
    int32_t triangles = bake->index_count >= 3 ? bake->index_count / 3 : 0;
    for (int32_t t = 0; t < triangles; t++) {
        const uint32_t* i = bake->indices + size_t(t) * 3;
        TriangleRow(out_vertices + size_t(i[0]) * 3, out_vertices + size_t(i[1]) * 3, out_vertices + size_t(i[2]) * 3,
                    bake->uvs + size_t(i[0]) * 2, bake->uvs + size_t(i[1]) * 2, bake->uvs + size_t(i[2]) * 2, color,
                    &out_rows[t]);
    }
    // With no vertices, min stays at 1e30 and max at -1e30.
    memcpy(out_min, lo, sizeof lo);
    memcpy(out_max, hi, sizeof hi);
}

// Each item writes only its own block of matrices, starting at first_bone, and its own fields, so
// ranges of items can run on different workers.
void SkinMatrixJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const SkinMatrixJob* job = static_cast<const SkinMatrixJob*>(user);
    App* app = job->app;
    SkinState& s = job->renderer->skins;
    for (int32_t i = first; i < end; i++) {
        SkinItem& item = s.items[i];
        const SpriteSkinBake* bake = item.bake;
        float* matrices = s.bone_matrices + size_t(item.first_bone) * 16;
        const float* world = Transform_WorldOf(app, Entity_SlotOf(item.entity));
        int32_t count = MatricesOf(bake);
        // A bake with no bones uses the entity's world matrix; otherwise bone k's world matrix is
        // multiplied by inverse bind pose k, taking bone k from item.bones in bake order.
        if (bake->bone_count == 0) memcpy(matrices, world, 16 * sizeof(float));
        for (int32_t k = 0; k < bake->bone_count; k++)
            SkinMat_Multiply(Transform_WorldOf(app, Entity_SlotOf(item.bones[k])), bake->inverse_bind_poses + size_t(k) * 16,
                             matrices + size_t(k) * 16);
        // The flip is multiplied on the left of every matrix, so it acts after skinning, in world
        // space.
        if (item.renderer->flip_x || item.renderer->flip_y) {
            float flip[16], m[16];
            SkinFlip(flip, world, item.renderer->flip_x, item.renderer->flip_y);
            for (int32_t k = 0; k < count; k++) {
                SkinMat_Multiply(flip, matrices + size_t(k) * 16, m);
                memcpy(matrices + size_t(k) * 16, m, sizeof m);
            }
        }
        // The bone sphere is needed only for culling, and PrepareSkins culls only items with
        // always_update off.
        if (!item.always_update) BoneSphere(bake, matrices, count, item.bone_center, &item.bone_radius);
    }
}

void SkinDeformJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const SkinDeformJob* job = static_cast<const SkinDeformJob*>(user);
    SkinState& s = job->renderer->skins;
    for (int32_t n = first; n < end; n++) {
        // job->items holds indices from deform_list; each item writes into its own vertex range
        // and triangle range.
        SkinItem& item = s.items[job->items[n]];
        float lo[3], hi[3], d[3];
        SkinDeform(item.bake, s.bone_matrices + size_t(item.first_bone) * 16, item.color,
                   s.vertices + size_t(item.first_vertex) * 3, s.triangles + item.first_triangle, lo, hi);
        for (int k = 0; k < 3; k++) {
            // The visibility sphere is the deformed box's midpoint with half its diagonal as
            // radius.
            item.deformed_center[k] = (lo[k] + hi[k]) * 0.5f;
            d[k] = hi[k] - lo[k];
        }
        item.deformed_radius = 0.5f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Marks the item so that later views in this frame skip deforming it again and GatherSkins
        // includes it.
        item.deformed = 1;
    }
}

void SkinFrame(App* app, Renderer* renderer) {
    // skins_prepared makes this run once until it is cleared again; later views reuse this frame's
    // items.
    if (!app || !renderer || renderer->skins_prepared) return;
    SkinState& s = renderer->skins;
    renderer->skins_prepared = 1;
    // Reset before any early return, so a frame that fails to build has no items, and Skin_ItemOf
    // returns -1.
    s.item_count = 0;
    int32_t n = app->world ? Component_ActiveCount(app, KST_TYPE_SPRITE_SKIN) : 0;
    if (n <= 0) return;
    // A new stamp makes every slot stamped in an earlier frame stop matching.
    s.frame_stamp++;
    const Entity* entities = Component_Entities(app, KST_TYPE_SPRITE_SKIN);
    if (!entities || !Component_Items(app, KST_TYPE_SPRITE_SKIN)) return;
    RebuildRendererCache(app, s, n, entities);
    if (!s.cache_valid) return;
    if (!View_GrowArray(&s.items, &s.item_capacity, n) || !GrowEntityTables(s, app->world->slot_capacity)) return;

    // Automatic rebinding runs before any record is read: it may create lists.
    for (int32_t i = 0; i < n; i++) {
        // The item array is fetched again on every pass of this loop rather than once before it.
        SpriteSkin* skin = static_cast<SpriteSkin*>(Component_Items(app, KST_TYPE_SPRITE_SKIN)) + i;
        const SpriteRenderer* r = s.renderer_cache[i];
        // bound_sprite is updated before the rebind and whether or not it succeeds, so a failed
        // rebind is not tried again until the sprite changes.
        if (!skin->auto_rebind || !r || int32_t(r->sprite) == skin->bound_sprite) continue;
        skin->bound_sprite = int32_t(r->sprite);
        SpriteSkin_AutoRebind(app, entities[i]);
    }

    const SpriteSkin* skins = static_cast<const SpriteSkin*>(Component_Items(app, KST_TYPE_SPRITE_SKIN));
    int64_t triangles = 0, vertices = 0, bones = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        const SpriteRenderer* r = s.renderer_cache[i];
        // A skin becomes an item only with an enabled renderer, a bake, a bone list at least
        // bone_count long, every listed bone alive, and a draw sprite; a skipped skin gets no
        // stamp this frame.
        if (!r || !Component_IsEnabledItem(app, KST_TYPE_SPRITE_RENDERER, r)) continue;
        const SpriteSkinBake* bake = Sprite_SkinBake(app, r->sprite);
        int32_t listed = 0;
        const Entity* list = skins[i].bones ? EntityList_Get(app, skins[i].bones, &listed) : nullptr;
        if (!bake || !list || listed < bake->bone_count) continue;
        int alive = 1;
        for (int32_t k = 0; k < bake->bone_count && alive; k++) alive = Entity_IsAlive(app, list[k]);
        const Sprite* draw = Sprite_GetDraw(app, r->sprite);
        if (!alive || !draw) continue;
        int32_t item_triangles = bake->index_count / 3;
        // Stops at the first skin whose totals would overflow the int32 offsets, counting
        // triangles, vertex floats (3 each) and matrix floats (16 each); later skins get no item
        // this frame.
        if (triangles + item_triangles > INT32_MAX || vertices + bake->vertex_count > INT32_MAX / 3 ||
            bones + MatricesOf(bake) > INT32_MAX / 16)
            break;
        SkinItem& item = s.items[count];
        // Zeroing also resets deformed, so each frame's items start undeformed.
        memset(&item, 0, sizeof item);
        item.entity = entities[i];
        item.renderer = r;
        item.bake = bake;
        item.bones = list;
        item.first_triangle = int32_t(triangles);
        item.triangle_count = item_triangles;
        item.first_vertex = int32_t(vertices);
        item.first_bone = int32_t(bones);
        const float* world = Transform_WorldOf(app, Entity_SlotOf(item.entity));
        // The sort point defaults to the world translation, elements 12–14; with mode 2 it is
        // recomputed by SpriteSortPoint, using that translation as the fallback.
        memcpy(item.sort_point, world + 12, sizeof item.sort_point);
        if (r->sort_point == 2) {
            float fallback[3];
            memcpy(fallback, world + 12, sizeof fallback);
            SpriteSortPoint(item.sort_point, draw, world, 2, r->flip_x, r->flip_y, r->draw_mode != 0, r->size,
                            fallback);
        }
        item.texture = draw->texture;
        PackHalfColor(r->color, item.color);
        item.always_update = skins[i].always_update;
        uint32_t slot = Entity_SlotOf(item.entity);
        // Records the item's index for Skin_ItemOf under the entity's slot.
        if (slot < uint32_t(s.entity_capacity)) {
            s.stamps[slot] = s.frame_stamp;
            s.rows[slot] = count;
        }
        count++;
        triangles += item_triangles;
        vertices += bake->vertex_count;
        bones += MatricesOf(bake);
    }
    if (count == 0) return;
    // Arrays are sized from the totals only after the loop; if any growth fails, item_count stays
    // 0, so the stamps already written are ignored by Skin_ItemOf.
    if (!View_GrowArray(&s.triangles, &s.triangle_capacity, triangles) ||
        !View_Grow(reinterpret_cast<void**>(&s.vertices), &s.vertex_capacity, vertices, 3 * sizeof(float)) ||
        !View_Grow(reinterpret_cast<void**>(&s.bone_matrices), &s.matrix_capacity, bones, 16 * sizeof(float)))
        return;
    s.item_count = count;
    SkinMatrixJob job = {app, renderer};
    int32_t workers = Job_WorkerCount(app);
    // Runs on one thread when there are no workers, only one item, or fewer than
    // SKIN_PARALLEL_BONES matrices in total; otherwise Job_Complete waits, so all matrices are
    // ready when SkinFrame returns.
    if (workers <= 0 || count == 1 || bones < SKIN_PARALLEL_BONES)
        SkinMatrixJob_Run(&job, 0, count, 0);
    else
        Job_Complete(app, Job_ParallelFor(app, SkinMatrixJob_Run, &job, count, GrainOf(count, workers), 0));
}

int32_t Skin_ItemOf(const Renderer* renderer, Entity entity) {
    if (!renderer) return -1;
    const SkinState& s = renderer->skins;
    uint32_t slot = Entity_SlotOf(entity);
    // A slot counts only when its stamp equals this frame's: an entity that was an item last frame
    // but not this one reads -1.
    if (s.item_count <= 0 || slot >= uint32_t(s.entity_capacity) || s.stamps[slot] != s.frame_stamp) return -1;
    return s.rows[slot];
}

// Called per view. Items already deformed by an earlier view are skipped, so each item is deformed
// at most once a frame; the others are deformed when always_update is set, or when they pass this
// view's layer and bone-sphere tests.
void PrepareSkins(App* app, Renderer* renderer, const ViewInfo* info, int world_usable) {
    Sprite_SkinsPrepare(app);
    // Sprite_SkinsPrepare runs even for views whose world is not usable; only item building and
    // deformation are skipped.
    if (!world_usable) return;
    SkinFrame(app, renderer);
    SkinState& s = renderer->skins;
    if (s.item_count <= 0 || !View_GrowArray(&s.deform_list, &s.deform_capacity, s.item_count)) return;
    int32_t listed = 0;
    int64_t vertices = 0;
    for (int32_t i = 0; i < s.item_count; i++) {
        const SkinItem& item = s.items[i];
        if (item.deformed) continue;
        if (!item.always_update &&
            (LayerCulled(info, item.entity) || !SphereVisible(info, item.bone_center, item.bone_radius)))
            continue;
        s.deform_list[listed++] = i;
        vertices += item.bake->vertex_count;
    }
    if (listed == 0) return;
    SkinDeformJob job = {app, renderer, s.deform_list};
    int32_t workers = Job_WorkerCount(app);
    // Deformation runs on one thread below SKIN_PARALLEL_VERTICES vertices in total, as matrix
    // building does with its own threshold.
    if (workers <= 0 || listed == 1 || vertices < SKIN_PARALLEL_VERTICES)
        SkinDeformJob_Run(&job, 0, listed, 0);
    else
        Job_Complete(app, Job_ParallelFor(app, SkinDeformJob_Run, &job, listed, GrainOf(listed, workers), 0));
}

int32_t GatherSkins(App*, Renderer* renderer, const ViewInfo* info, int32_t first, int32_t capacity) {
    SkinState& s = renderer->skins;
    ViewState& v = renderer->view;
    int32_t written = 0;
    for (int32_t i = 0; i < s.item_count && written < capacity; i++) {
        const SkinItem& k = s.items[i];
        // Visibility is tested again with the deformed sphere; an item that no view has deformed
        // has no valid sphere and is skipped.
        if (!k.deformed || LayerCulled(info, k.entity) || !SphereVisible(info, k.deformed_center, k.deformed_radius))
            continue;
        const SpriteRenderer* r = k.renderer;
        uint32_t slot = Entity_SlotOf(k.entity);
        int32_t index = first + written++;
        ViewItem& item = v.items[index];
        memset(&item, 0, sizeof item);
        item.source = s.triangles + k.first_triangle;
        item.count = k.triangle_count;
        item.texture = int32_t(k.texture);
        TriangleItemState(&item, r,
                          v.world_group_count > 0 && slot < v.entity_group_capacity ? int32_t(v.entity_groups[slot]) : 0);
        // Occlusion outside 1–3 becomes 0, and only mode 2 fills the silhouette entry at the same
        // index.
        item.occlusion = r->occlusion >= 1 && r->occlusion <= 3 ? uint8_t(r->occlusion) : 0;
        if (item.occlusion == 2) {
            memcpy(v.silhouettes[index].color, r->silhouette_color, sizeof r->silhouette_color);
            v.silhouettes[index].material = r->silhouette_material;
        }
        // The sort key combines the layer index, the order in layer, the sort point's distance and
        // the texture's low 14 bits.
        item.key = Render_TransparentKey(LayerIndex(info, r->sorting_layer), r->order_in_layer,
                                         Distance(info, k.sort_point), k.texture & 0x3FFFu);
    }
    return written;
}

int Render_DebugSkins(App* app, int32_t* deformed) {
    if (deformed) *deformed = 0;
    if (!app || !app->renderer) return 0;
    const SkinState& s = app->renderer->skins;
    int32_t n = 0;
    // Counts the items some view deformed this frame; the return value is the total item count.
    for (int32_t i = 0; i < s.item_count; i++) n += s.items[i].deformed;
    if (deformed) *deformed = n;
    return s.item_count;
}
