// The culling record of a view, the culling rules, bounding spheres and the
// parallel gatherers of sprite and mesh renderers.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/assets/mesh.h"
#include "render/components/render_components.h"
#include "render/renderer.h"
#include "render/skins/sprite_skin.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_gather.h"
#include "render/view/view_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

float Length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Column-major 4x4 product out = a * b. Element (row r, column c) sits at c * 4 + r, so a[k * 4 +
// r] walks row r of a and b[c * 4 + k] walks column c of b. out is written while a and b are still
// read, so it must not alias either of them.
void Multiply(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Applies a column-major matrix to a point with w = 1: columns 0, 4 and 8 times the coordinates
// plus the translation column at 12. The fourth row is never read, so a projective matrix gets no
// divide.
void Transform3(const float* m, const float p[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
}

}  // namespace

// Builds the culling record: six frustum planes taken from projection times view, the sort kind,
// the camera position, forward and sort axis, the excluded-layer mask, and the ids of up to 32
// sorting layers. A null renderer leaves sort mode 0 and no layer ids.
void PrepareViewInfo(const Renderer* renderer, const RenderView* view, ViewInfo* info) {
    // Zeroing first means every field not set below stays zero: the forward vector when it is too
    // short, layer ids past the count, and the entity layer table pointer.
    memset(info, 0, sizeof *info);
    float m[16];
    Multiply(view->projection, view->view, m);
    // Reads row r of the column-major product; clip coordinates are these rows dotted with (x, y,
    // z, 1).
    auto row = [&](int r, float out[4]) {
        for (int c = 0; c < 4; c++) out[c] = m[c * 4 + r];
    };
    float r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    // A point is inside when plane · (x, y, z, 1) >= 0. Row 3 plus or minus row 0 gives -w <= x <=
    // w, and row 1 gives the same for y. Row 2 alone gives z >= 0 and row 3 minus row 2 gives z <=
    // w, a 0 to 1 clip depth range.
    for (int c = 0; c < 4; c++) {
        info->planes[0][c] = r3[c] + r0[c];
        info->planes[1][c] = r3[c] - r0[c];
        info->planes[2][c] = r3[c] + r1[c];
        info->planes[3][c] = r3[c] - r1[c];
        info->planes[4][c] = r2[c];
        info->planes[5][c] = r3[c] - r2[c];
    }
    // Dividing by the normal's length makes the plane dot product a signed distance in world
    // units, which SphereVisible compares with the radius. A plane with a near-zero normal is left
    // as it is.
    for (auto& plane : info->planes) {
        float length = Length3(plane);
        if (length > 1e-12f)
            for (float& v : plane) v /= length;
    }
    // Settings 1, 2 and 3 force distance, depth or axis sorting. Any other value picks depth for
    // orthographic views and distance otherwise.
    int32_t mode = renderer ? renderer->settings.sort_mode : 0;
    info->sort_kind = mode == 1 ? VIEW_SORT_DISTANCE
                      : mode == 2 ? VIEW_SORT_DEPTH
                      : mode == 3 ? VIEW_SORT_AXIS
                                  : (view->orthographic ? VIEW_SORT_DEPTH : VIEW_SORT_DISTANCE);
    memcpy(info->camera_position, view->camera_position, sizeof info->camera_position);
    float length = Length3(view->camera_forward);
    // A forward vector shorter than 1e-8 is not divided and stays zero from the memset.
    if (length > 1e-8f)
        for (int i = 0; i < 3; i++) info->camera_forward[i] = view->camera_forward[i] / length;
    // Axis mode copies the configured axis without normalizing it; every other mode sorts along
    // the normalized camera forward.
    if (mode == 3 && renderer) memcpy(info->sort_axis, renderer->settings.sort_axis, sizeof info->sort_axis);
    else memcpy(info->sort_axis, info->camera_forward, sizeof info->sort_axis);
    info->camera_entity = view->camera_entity;
    info->culled_layers = view->excluded_layers;
    if (renderer) {
        // The count is clamped to 0..32, so the copy below reads at most 32 layers of the
        // settings.
        info->layer_count = std::clamp(renderer->settings.layer_count, 0, 32);
        for (int i = 0; i < info->layer_count; i++) info->layer_ids[i] = int32_t(renderer->settings.layers[i].id);
    }
}

// A sphere is rejected only when it lies wholly outside one plane, that is when its signed
// distance is below -r. Example with the plane (1, 0, 0, 0): a centre at x = -3 with r = 2 is
// culled, and with r = 4 it is kept. Spheres just outside a frustum corner can still pass.
int SphereVisible(const ViewInfo* info, const float p[3], float r) {
    for (const auto& plane : info->planes)
        if (plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] < -r) return 0;
    return 1;
}

// culled_layers holds one bit per excluded layer, and the entity's layer is masked to 0..31 before
// the shift. With mask 0b100, layers 2 and 34 are both culled. The result is 0 when no layer is
// excluded or no entity layer table is set.
int LayerCulled(const ViewInfo* info, Entity entity) {
    if (info->culled_layers == 0 || !info->entity_layers) return 0;
    return (info->culled_layers >> (info->entity_layers[Entity_SlotOf(entity)] & 31)) & 1;
}

// Builds a whole ViewInfo on each call, so every query repeats the plane extraction. A missing
// app, view, renderer or centre counts as not visible.
int Render_ViewSphereVisible(App* app, const RenderView* view, const float center[3], float radius) {
    if (!app || !view || !app->renderer || !center) return 0;
    ViewInfo info;
    PrepareViewInfo(app->renderer, view, &info);
    return SphereVisible(&info, center, radius);
}

// Takes the view info untyped so it can be passed as a callback argument; a null info or centre
// gives 0.
int TileChunkVisible(void* view_info, const float center[3], float radius) {
    return view_info && center && SphereVisible(static_cast<const ViewInfo*>(view_info), center, radius);
}

// The position of the sorting layer in the layer list. An unknown layer falls back to the last
// entry with id 0, or to 0 when there is none. Example: for ids {5, 0, 9}, layer 9 gives 2 and
// layer 7 gives 1.
int LayerIndex(const ViewInfo* info, uint32_t sorting_layer) {
    int fallback = 0;
    for (int i = 0; i < info->layer_count; i++) {
        if (uint32_t(info->layer_ids[i]) == sorting_layer) return i;
        if (info->layer_ids[i] == 0) fallback = i;
    }
    return fallback;
}

// The centre of the bounds box goes through the matrix. The radius is the half-diagonal times the
// longest basis column, so any scale still fits. Example: bounds -1..1 scaled by 2 along x give a
// radius of √3 * 2 ≈ 3.46.
void MeshSphere(const Mesh* mesh, const float* m, float center[3], float* radius, int* mirrored) {
    float mid[3], half[3];
    for (int i = 0; i < 3; i++) {
        mid[i] = (mesh->bounds_min[i] + mesh->bounds_max[i]) * 0.5f;
        half[i] = (mesh->bounds_max[i] - mesh->bounds_min[i]) * 0.5f;
    }
    Transform3(m, mid, center);
    float scale = std::max({Length3(m), Length3(m + 4), Length3(m + 8)});
    *radius = Length3(half) * scale;
    // Determinant of the upper 3x3 block, expanded along its first column. A negative value means
    // the transform flips handedness, which is reported through *mirrored.
    float det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                m[8] * (m[1] * m[6] - m[5] * m[2]);
    *mirrored = det < 0.0f;
}

// The four corners of the rectangle at z = 0 go through the matrix. The sphere encloses their
// world-space box: its centre is the box middle and its radius half the box diagonal. Example:
// 0..2 by 0..2 under the identity gives centre (1, 1, 0) and radius √2.
void ShapeSphere(float min_x, float min_y, float max_x, float max_y, const float* m, float center[3],
                 float* radius) {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const float xs[2] = {min_x, max_x}, ys[2] = {min_y, max_y};
    for (float x : xs)
        for (float y : ys) {
            float p[3] = {x, y, 0.0f}, w[3];
            Transform3(m, p, w);
            for (int i = 0; i < 3; i++) {
                lo[i] = std::fmin(lo[i], w[i]);
                hi[i] = std::fmax(hi[i], w[i]);
            }
        }
    float d[3];
    for (int i = 0; i < 3; i++) {
        center[i] = (lo[i] + hi[i]) * 0.5f;
        d[i] = hi[i] - lo[i];
    }
    *radius = 0.5f * Length3(d);
}

// The centre is the mean of the centres, summed in double. The radius is the largest centre
// distance plus that sphere's radius, so every input sphere lies inside, though the result is not
// minimal. Example: (0,0,0) r1 and (4,0,0) r1 give centre (2,0,0) and radius 3.
void BlockSphere(const float* centers, const float* radii, int32_t n, float center[3], float* radius) {
    center[0] = center[1] = center[2] = 0.0f;
    *radius = 0.0f;
    if (n <= 0) return;
    double sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) sum[k] += centers[i * 3 + k];
    for (int k = 0; k < 3; k++) center[k] = float(sum[k] / n);
    float r = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        float d[3] = {centers[i * 3] - center[0], centers[i * 3 + 1] - center[1], centers[i * 3 + 2] - center[2]};
        // fmax returns the other operand when one is NaN, so a NaN term leaves r unchanged.
        r = std::fmax(r, Length3(d) + radii[i]);
    }
    *radius = std::fmax(r, 0.0f);
}

// Null outputs do nothing. Null inputs are treated as an empty set and give the zero sphere.
void Render_SphereOf(const float* centers, const float* radii, int32_t count, float center[3], float* radius) {
    if (!center || !radius) return;
    if (!centers || !radii) count = 0;
    BlockSphere(centers, radii, count, center, radius);
}

// ---------------------------------------------------------------- gatherers

namespace {

// The outputs of one chunk of 1024 components, kept by its job alone.
struct ChunkOutput {
    // Points at this chunk's own offset in the scratch array, so parallel jobs write disjoint
    // ranges.
    SortPair* pairs;
    int32_t visible = 0;
    int32_t culled = 0;
    // These start as the identities of OR and AND; SortPairs takes their xor as the bits that
    // vary.
    uint64_t key_or = 0;
    uint64_t key_and = ~0ull;
    // Bit n is set when an item with occlusion mode n was added; bit 0 stands for none.
    uint8_t occlusion_bits = 0;
    // visible is both the count and the next slot, so the pairs are packed at the front of the
    // chunk's range and the rest of it stays unwritten.
    void Add(uint64_t key, int32_t index) {
        pairs[visible++] = {key, uint32_t(index)};
        key_or |= key;
        key_and &= key;
    }
};

// Runs gather_one(component index, chunk output) over [first, end) chunk by
// chunk and closes each chunk's table entry.
template <typename GatherOne>
void GatherChunks(const GatherArgs* a, int32_t first, int32_t end, GatherOne gather_one) {
    ViewState& v = a->renderer->view;
    // Because ranges start on a chunk boundary, chunk_start / GATHER_CHUNK numbers this job's
    // chunks consecutively from chunk_base.
    for (int32_t chunk_start = first; chunk_start < end; chunk_start += GATHER_CHUNK) {
        int32_t chunk_end = std::min(chunk_start + GATHER_CHUNK, end);
        ChunkOutput out;
        out.pairs = v.scratch + a->item_base + chunk_start;
        for (int32_t i = chunk_start; i < chunk_end; i++)
            if (!LayerCulled(a->info, a->entities[i])) gather_one(i, out);
        GatherChunk& c = v.chunks[a->chunk_base + chunk_start / GATHER_CHUNK];
        c.visible = out.visible;
        c.culled = out.culled;
        c.first_pair = a->item_base + chunk_start;
        c.packed_offset = 0;
        // An empty chunk stores the identities 0 and all-ones, so merging it into the view's OR
        // and AND changes nothing.
        c.key_or = out.visible ? out.key_or : 0;
        c.key_and = out.visible ? out.key_and : ~0ull;
        c.occlusion_bits = out.occlusion_bits;
    }
}

// The entity's world sorting group, looked up by slot in the view's entity group table; 0 when
// groups are off for this gather.
int32_t WorldGroup(const GatherArgs* a, Entity entity) {
    return a->world_groups ? int32_t(a->renderer->view.entity_groups[Entity_SlotOf(entity)]) : 0;
}

}  // namespace

// Each sprite picks one geometry: a skin bake drawn as triangles (draw mode 0 with a bake), a quad
// count for draw modes 1 and 2, or one simple quad. Its bounding sphere is then culled, and a
// visible sprite fills its item, key and pair.
void GatherSprites(void* user, int32_t first, int32_t end, int32_t) {
    const GatherArgs* a = static_cast<const GatherArgs*>(user);
    App* app = a->app;
    ViewState& v = a->renderer->view;
    const ViewInfo* info = a->info;
    const uint8_t* records = static_cast<const uint8_t*>(a->components);
    GatherChunks(a, first, end, [&](int32_t i, ChunkOutput& out) {
        Entity entity = a->entities[i];
        // Records are stride bytes apart; i is widened to size_t before the multiply.
        const SpriteRenderer* s = reinterpret_cast<const SpriteRenderer*>(records + size_t(i) * a->stride);
        // The skinning stage draws this entity's sprite this frame.
        if (Skin_ItemOf(a->renderer, entity) >= 0) return;
        const Sprite* sprite = Sprite_GetDraw(app, s->sprite);
        if (!sprite) return;
        const float* m = Transform_WorldOf(app, Entity_SlotOf(entity));
        float center[3], radius;
        int32_t count;
        uint8_t source;
        uint8_t type = DRAW_TYPE_SPRITE;
        const SpriteSkinBake* bake = s->draw_mode == 0 ? Sprite_SkinBake(app, s->sprite) : nullptr;
        if (bake) {
            // Indices left over after whole triangles are dropped, and a bake with no whole
            // triangle draws nothing.
            count = bake->index_count / 3;
            if (count <= 0) return;
            SpriteMeshSphere(bake, m, s->flip_x, s->flip_y, center, &radius);
            source = INSTANCE_SKIN;
            type = DRAW_TYPE_TRIANGLES;
        } else if (s->draw_mode == 1 || s->draw_mode == 2) {
            SpriteDrawSettings settings = {s->draw_mode, {s->size[0], s->size[1]}, s->tile_mode,
                                           s->adaptive_stretch, s->flip_x, s->flip_y};
            count = SpriteDrawQuadCount(sprite, &settings, m, center, &radius);
            if (count <= 0) return;
            source = INSTANCE_SPRITE_DRAWN;
        } else {
            float ax[3], bx[3], o[3];
            SpriteRows(sprite, m, s->flip_x, s->flip_y, ax, bx, o);
            // ax and bx are the quad's edge vectors from the corner o, so the centre is o plus
            // half of each edge. Example: ax = (2,0,0) and bx = (0,2,0) give radius √8 / 2 = √2.
            for (int k = 0; k < 3; k++) center[k] = o[k] + (ax[k] + bx[k]) * 0.5f;
            float la = Length3(ax), lb = Length3(bx);
            radius = std::sqrt(la * la + lb * lb) * 0.5f;
            count = 1;
            source = INSTANCE_SPRITE_SIMPLE;
        }
        if (!SphereVisible(info, center, radius)) {
            // A culled sprite writes no item and no pair; only the chunk's culled count records
            // it.
            out.culled++;
            return;
        }
        int32_t index = a->item_base + i;
        ViewItem& item = v.items[index];
        // Zeroing means every field not set below reads as zero in later stages.
        memset(&item, 0, sizeof item);
        item.source = s;
        item.world = m;
        item.count = count;
        item.texture = int32_t(sprite->texture);
        item.material = s->material;
        item.block = s->property_block;
        item.group = WorldGroup(a, entity);
        item.kind = DRAW_ENTRY_SPRITES;
        item.type = type;
        item.instance_source = source;
        item.unlit = s->unlit;
        // Only mask modes 0..2 and occlusion modes 1..3 are kept; any other value becomes 0.
        item.mask_interaction = s->mask_interaction >= 0 && s->mask_interaction < 3 ? uint8_t(s->mask_interaction) : 0;
        item.occlusion = s->occlusion >= 1 && s->occlusion <= 3 ? uint8_t(s->occlusion) : 0;
        // The silhouette slot shares the item's index and is filled only for occlusion mode 2.
        if (item.occlusion == 2) {
            memcpy(v.silhouettes[index].color, s->silhouette_color, sizeof s->silhouette_color);
            v.silhouettes[index].material = s->silhouette_material;
        }
        out.occlusion_bits |= uint8_t(1u << item.occlusion);
        float point[3];
        // Sized sprites (draw mode not 0) pass their size to the sort point, and the bounding
        // centre is the fallback.
        SpriteSortPoint(point, sprite, m, s->sort_point, s->flip_x, s->flip_y, s->draw_mode != 0, s->size, center);
        item.key = Render_TransparentKey(LayerIndex(info, s->sorting_layer), s->order_in_layer, Distance(info, point),
                                         uint32_t(item.texture) & 0x3FFFu);
        out.Add(item.key, index);
    });
}

void GatherMeshes(void* user, int32_t first, int32_t end, int32_t) {
    const GatherArgs* a = static_cast<const GatherArgs*>(user);
    App* app = a->app;
    ViewState& v = a->renderer->view;
    const uint8_t* records = static_cast<const uint8_t*>(a->components);
    GatherChunks(a, first, end, [&](int32_t i, ChunkOutput& out) {
        Entity entity = a->entities[i];
        const MeshRenderer* r = reinterpret_cast<const MeshRenderer*>(records + size_t(i) * a->stride);
        // Without a mesh filter or a loaded mesh the renderer is skipped and not counted as
        // culled.
        const MeshFilter* filter = static_cast<const MeshFilter*>(Component_Get(app, entity, KST_TYPE_MESH_FILTER));
        const Mesh* mesh = filter ? Mesh_Get(app, filter->mesh) : nullptr;
        if (!mesh) return;
        const float* m = Transform_WorldOf(app, Entity_SlotOf(entity));
        float center[3], radius;
        int mirrored;
        MeshSphere(mesh, m, center, &radius, &mirrored);
        if (!SphereVisible(a->info, center, radius)) {
            out.culled++;
            return;
        }
        int32_t index = a->item_base + i;
        ViewItem& item = v.items[index];
        memset(&item, 0, sizeof item);
        item.world = m;
        item.count = 1;
        item.mesh = filter->mesh;
        item.material = r->material;
        item.block = r->property_block;
        item.group = WorldGroup(a, entity);
        item.kind = DRAW_ENTRY_MESH;
        item.instance_source = INSTANCE_MESH_WORLD;
        // MeshKey decides opaque or transparent and writes item.type and item.key, which Add reads
        // next.
        MeshKey(app, a->info, &item, mirrored, center, r->sorting_layer, r->order_in_layer);
        out.Add(item.key, index);
    });
}
