// The caster phase of a view: component casters (cached per world structure,
// built serially or in per-worker buckets merged back in component order),
// projected tilemap casters and render-list casters. Whatever the worker
// count, the view gets the same records in the same order.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "core/profiler/profiler.h"
#include "render/components/render_components.h"
#include "render/lighting/light_casters.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "render/skins/skin_deform.h"
#include "render/skins/sprite_skin.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "sprites/physics_shape/physics_shape.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/draw/tilemap_draw.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// Thresholds: cache rows and cull flags are computed by jobs from 2048 casters up, and component
// or list casters are built by jobs from 512 up, both only when worker threads exist. BUILD_GRAIN
// is the job chunk for builds. BLOCK is both the chunk for cache and cull jobs and the block size
// of the parallel merge. The list arrays in PhaseContext have room for the frame list plus
// LIST_PARALLEL_MAX extra lists.
enum {
    PARALLEL_CACHE_MIN = 2048,  // cache and cull loops above 2047 casters
    PARALLEL_BUILD_MIN = 512,
    BUILD_GRAIN = 64,
    BLOCK = 256,
    LIST_PARALLEL_MAX = 64,  // own lists the parallel list path takes
    COLLIDER_TYPES = 4,
};
// Result slots: skipped, to be redone serially, else worker << 24 | bucket position.
constexpr uint32_t SLOT_SKIPPED = 0xFFFFFFFFu;
// Any other slot value packs the worker into the top 8 bits and the caster's position in that
// worker's bucket into the low 24 bits; worker 2, position 5 gives 0x02000005.
constexpr uint32_t SLOT_REDO = 0xFFFFFFFEu;

// This order fixes the order in which a caster's colliders are listed, and so the order of its
// collider pieces.
const int32_t kColliderTypes[COLLIDER_TYPES] = {KST_TYPE_BOX_COLLIDER2D, KST_TYPE_CAPSULE_COLLIDER2D,
                                                KST_TYPE_CIRCLE_COLLIDER2D, KST_TYPE_POLYGON_COLLIDER2D};

// Per-call state that every phase and job callback reads. GatherViewCasters zeroes it, so lists
// and counts start empty.
struct PhaseContext {
    App* app;
    Renderer* renderer;
    const ViewInfo* info;
    int culling;
    // component casters
    const ShadowCaster2D* casters;
    const Entity* entities;
    int32_t count;
    // list casters: the lists in order and the running count of entries before each
    RenderList* lists[LIST_PARALLEL_MAX + 1];
    // Added to a row's nonzero sorting group to make it a view-wide group number; -1 leaves the
    // number unchanged.
    int32_t list_group_base[LIST_PARALLEL_MAX + 1];  // -1: the frame list, numbers kept as given
    // Flat index of each list's first entry, plus one extra slot holding the total, so entry k+1
    // ends list k; lists of 3 and 5 entries give {0, 3, 8}.
    int32_t list_first[LIST_PARALLEL_MAX + 2];
    int32_t list_count;
};

// A null list counts as empty.
int32_t ListCount(const RenderList* list) { return list ? list->arrays[RENDER_LIST_SHADOW_CASTERS].count : 0; }

CasterTarget ViewTarget(LightPrepState& s) {
    return {&s.casters, &s.caster_count, &s.caster_capacity, &s.pieces, &s.piece_count, &s.piece_capacity};
}

CasterTarget BucketTarget(CasterBucket& b) {
    return {&b.casters, &b.caster_count, &b.caster_capacity, &b.pieces, &b.piece_count, &b.piece_capacity};
}

// Sorting group from the view's per-slot table; 0 when the world has no groups or the slot lies
// past the table.
int32_t EntityGroup(const Renderer* renderer, Entity entity) {
    const ViewState& v = renderer->view;
    uint32_t slot = Entity_SlotOf(entity);
    return v.world_group_count > 0 && slot < v.entity_group_capacity ? int32_t(v.entity_groups[slot]) : 0;
}

void SpriteInfoOf(const SpriteRenderer* r, CasterSpriteInfo* out) {
    out->sprite = r->sprite;
    out->flip_x = r->flip_x;
    out->flip_y = r->flip_y;
    out->sorting_layer = r->sorting_layer;
    out->order_in_layer = r->order_in_layer;
}

// ---------------------------------------------------------------- cache

uint32_t CompositeGroup(App* app, Entity entity) {
    // Walks from the entity itself up through at most 64 ancestors. The first active one with an
    // enabled composite caster gives its slot plus 1, so 0 means no composite and slot 0 still
    // yields key 1.
    for (int step = 0; step < 64 && entity; step++) {
        if (Entity_IsActive(app, entity) && Component_IsEnabled(app, entity, KST_TYPE_COMPOSITE_SHADOW_CASTER2D))
            return Entity_SlotOf(entity) + 1;
        entity = Transform_GetParent(app, entity);
    }
    return 0;
}

struct CacheJob {
    PhaseContext* ctx;
};

// Fills cache rows [first, end). Each row depends only on its own entity, so parallel chunks write
// disjoint rows. Colliders are not listed here.
void CasterCache_Run(void* user, int32_t first, int32_t end, int32_t) {
    PhaseContext* ctx = static_cast<CacheJob*>(user)->ctx;
    App* app = ctx->app;
    LightPrepState& s = ctx->renderer->lighting.prep;
    for (int32_t i = first; i < end; i++) {
        Entity e = ctx->entities[i];
        CasterCacheRow& row = s.cache[i];
        // Clearing the row also resets colliders_listed and the collider range, so no data from an
        // earlier world structure survives.
        memset(&row, 0, sizeof row);
        const void* sprite = Component_Get(app, e, KST_TYPE_SPRITE_RENDERER);
        if (sprite && Component_IsEnabledItem(app, KST_TYPE_SPRITE_RENDERER, sprite))
            row.sprite_renderer = static_cast<const SpriteRenderer*>(sprite);
        row.composite_group = CompositeGroup(app, e);
        row.tilemap = static_cast<Tilemap*>(Component_Get(app, e, KST_TYPE_TILEMAP));
        const void* tr = Component_Get(app, e, KST_TYPE_TILEMAP_RENDERER);
        if (tr && Component_IsEnabledItem(app, KST_TYPE_TILEMAP_RENDERER, tr))
            row.tilemap_renderer = static_cast<const TilemapRenderer*>(tr);
    }
}

// Lists the enabled box, capsule, circle and polygon colliders of caster i.
void CasterCacheColliders(PhaseContext* ctx, int32_t i) {
    // Appends to the one shared collider array, so it must run serially; the row's range starts at
    // the array's current end.
    LightPrepState& s = ctx->renderer->lighting.prep;
    CasterCacheRow& row = s.cache[i];
    row.first_collider = s.collider_count;
    row.collider_count = 0;
    for (int32_t type : kColliderTypes) {
        void* found[16];
        // At most 16 components of each type are taken, the count clamped to the size of found.
        int32_t n = std::min(Component_GetAll(ctx->app, ctx->entities[i], type, found, 16), 16);
        for (int32_t k = 0; k < n; k++) {
            if (!Component_IsEnabledItem(ctx->app, type, found[k])) continue;
            // If growth fails, the row keeps colliders_listed at 0, so BuildComponentCaster lists
            // it again when the caster is built.
            if (!View_GrowArray(&s.colliders, &s.collider_capacity, int64_t(s.collider_count) + 1)) return;
            s.colliders[s.collider_count++] = {type, found[k]};
            row.collider_count++;
        }
    }
    // Marks the listing complete for this row.
    row.colliders_listed = 1;
}

// Reuses the cache while it is valid for the same caster count and the same world
// structure_version; otherwise rebuilds every row. The flag is cleared first, so a failed rebuild
// leaves the cache invalid, and GatherViewCasters then skips tile casters.
int RefreshCache(PhaseContext* ctx) {
    App* app = ctx->app;
    LightPrepState& s = ctx->renderer->lighting.prep;
    uint64_t change = app->world->structure_version;
    if (s.cache_valid && s.cache_count == ctx->count && s.cache_change == change) return 1;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_CASTER_CACHE2D);
    s.cache_valid = 0;
    if (!View_GrowArray(&s.cache, &s.cache_capacity, ctx->count)) return 0;
    CacheJob job = {ctx};
    // Parallel only from 2048 casters up and only with worker threads.
    if (ctx->count >= PARALLEL_CACHE_MIN && Job_WorkerCount(app) > 0)
        Job_Complete(app, Job_ParallelFor(app, CasterCache_Run, &job, ctx->count, BLOCK, 0));
    else
        CasterCache_Run(&job, 0, ctx->count, 0);
    // Colliders are listed after the row pass, serially and in component order, because they share
    // one growing array.
    s.collider_count = 0;
    for (int32_t i = 0; i < ctx->count; i++)
        if (ctx->casters[i].casting_source == CASTER_SOURCE_COLLIDERS) CasterCacheColliders(ctx, i);
    s.cache_count = ctx->count;
    s.cache_change = change;
    s.cache_valid = 1;
    return 1;
}

// ---------------------------------------------------------------- one component caster

// The pieces of the caster's colliders into a growable buffer; their number.
int32_t ColliderPieces(PhaseContext* ctx, const CasterCacheRow& row, const float* world, ConvexPiece** buffer,
                       int32_t* capacity) {
    // Room for CASTER_PIECES_MAX pieces is reserved before each collider writes, so a growth
    // failure stops early and returns the pieces written so far.
    const LightPrepState& s = ctx->renderer->lighting.prep;
    int32_t n = 0;
    for (int32_t k = 0; k < row.collider_count; k++) {
        if (!View_GrowArray(buffer, capacity, int64_t(n) + CASTER_PIECES_MAX)) break;
        const ColliderRef& ref = s.colliders[row.first_collider + k];
        n += ColliderWorldPieces(ref.type, ref.component, world, *buffer + n, CASTER_PIECES_MAX);
    }
    return n;
}

// The counter-clockwise triangles of the entity's deformed skin, deformed
// now when no view has done so this frame.
int32_t SkinPieces(Renderer* renderer, int32_t item_index, ConvexPiece** buffer, int32_t* capacity) {
    // Deforms the skin at most once per frame and caches its bounds: the center of the box and a
    // radius of half its diagonal. lo (0,0,0) and hi (2,2,1) give center (1,1,0.5) and radius
    // 0.5·√9 = 1.5.
    SkinState& skins = renderer->skins;
    SkinItem& item = skins.items[item_index];
    const float* vertices = skins.vertices + size_t(item.first_vertex) * 3;
    if (!item.deformed) {
        float lo[3], hi[3], d[3];
        SkinDeform(item.bake, skins.bone_matrices + size_t(item.first_bone) * 16, item.color,
                   skins.vertices + size_t(item.first_vertex) * 3, skins.triangles + item.first_triangle, lo, hi);
        for (int k = 0; k < 3; k++) {
            item.deformed_center[k] = (lo[k] + hi[k]) * 0.5f;
            d[k] = hi[k] - lo[k];
        }
        item.deformed_radius = 0.5f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        item.deformed = 1;
    }
    const SpriteSkinBake* bake = item.bake;
    // The buffer is sized for every triangle. Triangles with out-of-range indices or near-zero
    // area are skipped, so the result never exceeds index_count / 3.
    int32_t triangles = bake->index_count / 3;
    if (!View_GrowArray(buffer, capacity, triangles)) return 0;
    int32_t n = 0;
    for (int32_t t = 0; t < triangles; t++) {
        const uint32_t* idx = bake->indices + t * 3;
        if (idx[0] >= uint32_t(bake->vertex_count) || idx[1] >= uint32_t(bake->vertex_count) ||
            idx[2] >= uint32_t(bake->vertex_count))
            continue;
        const float* a = vertices + idx[0] * 3;
        const float* b = vertices + idx[1] * 3;
        const float* c = vertices + idx[2] * 3;
        // Z of (b−a)×(c−a); a negative value means clockwise, so b and c are swapped. For a(0,0),
        // b(0,1), c(1,0): 0·0 − 1·1 = −1, which swaps them.
        float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (std::fabs(cross) < 0.0000000001f) continue;
        if (cross < 0) std::swap(b, c);
        ConvexPiece& piece = (*buffer)[n++];
        // Only x and y are copied into the piece; z is dropped.
        memset(&piece, 0, sizeof piece);
        piece.count = 3;
        const float* corners[3] = {a, b, c};
        for (int k = 0; k < 3; k++) {
            piece.points[k][0] = corners[k][0];
            piece.points[k][1] = corners[k][1];
        }
    }
    return n;
}

// Builds component caster i into the target: 1 built, 0 skipped, -1 to be
// redone serially (only inside a job). `shape_tested`: the own-shape cull
// test already passed.
int BuildComponentCaster(PhaseContext* ctx, int32_t i, int in_job, int shape_tested, const CasterTarget* target,
                         ConvexPiece** buffer, int32_t* buffer_capacity) {
    App* app = ctx->app;
    Renderer* renderer = ctx->renderer;
    LightPrepState& s = renderer->lighting.prep;
    const ShadowCaster2D* caster = &ctx->casters[i];
    const CasterCacheRow& row = s.cache[i];
    const Entity entity = ctx->entities[i];
    // Tiles of a projection-1 tilemap are emitted one by one by GatherTileCasters, so the
    // component itself adds nothing here.
    if (row.tilemap && caster->projection == 1) return 0;  // its tiles are casters of their own
    const float* world = Transform_WorldOf(app, Entity_SlotOf(entity));
    CasterSpriteInfo sprite_info;
    const CasterSpriteInfo* sprite = nullptr;
    if (row.sprite_renderer) {
        SpriteInfoOf(row.sprite_renderer, &sprite_info);
        sprite = &sprite_info;
    }
    const ConvexPiece* given = nullptr;
    int32_t given_count = 0;
    // A local copy, so the component data is never modified. Its source becomes COLLIDERS, and the
    // skin triangles are passed as given pieces with no sprite.
    ShadowCaster2D skinned;
    switch (caster->casting_source) {
    case CASTER_SOURCE_OWN_POINTS:
        if (ctx->culling && !shape_tested && !ShapeCasterNeeded(app, renderer, ctx->info, caster, world, sprite))
            return 0;
        break;
    case CASTER_SOURCE_SPRITE_SHAPE: {
        if (!sprite) return 0;
        int32_t item = Skin_ItemOf(renderer, entity);
        if (item >= 0) {
            // Deforming a skin writes shared skin state, so a job hands the caster back to be
            // redone serially.
            if (in_job) return -1;
            given_count = SkinPieces(renderer, item, buffer, buffer_capacity);
            given = *buffer;
            skinned = *caster;
            skinned.casting_source = CASTER_SOURCE_COLLIDERS;
            caster = &skinned;
            sprite = nullptr;
            break;
        }
        if (ctx->culling) {
            float radius = 0;
            // Inside a job the shape is only peeked at; a negative count there means it is not yet
            // available, so the caster is redone serially. Outside a job a negative count skips
            // it.
            int32_t n = in_job ? SpriteShape_Peek(app, sprite->sprite, nullptr, &radius)
                               : Sprite_GetPhysicsShapeRadius(app, sprite->sprite, &radius);
            if (n < 0) return in_job ? -1 : 0;
            if (n == 0) return 0;
            // lx and ly are the lengths of the first two matrix columns, the x and y scales; the
            // radius grows by the larger one. Scales 2 and 3 with radius 0.5 give 1.5.
            float lx = std::sqrt(world[0] * world[0] + world[1] * world[1]);
            float ly = std::sqrt(world[4] * world[4] + world[5] * world[5]);
            float a = 0, b = 0;
            // For projection 1 the sprite's scaled height and width are also passed to the need
            // test.
            if (caster->projection == 1) {
                SpriteSize size = Sprite_Size(app, sprite->sprite);
                a = ly * size.height;
                b = lx * size.width;
            }
            const float center[2] = {world[12], world[13]};
            if (!CasterNeeded(renderer, ctx->info, center, std::max(lx, ly) * radius, caster, a, b)) return 0;
        }
        break;
    }
    case CASTER_SOURCE_COLLIDERS:
        // Listing appends to the shared collider array, so a job defers an unlisted caster to the
        // serial path.
        if (!row.colliders_listed) {
            if (in_job) return -1;
            CasterCacheColliders(ctx, i);
        }
        given_count = ColliderPieces(ctx, s.cache[i], world, buffer, buffer_capacity);
        given = *buffer;
        break;
    default: break;
    }
    int result = BuildViewCaster(app, renderer, ctx->info, caster, world, sprite, given, given_count,
                                 row.composite_group, in_job, target);
    // On success the new caster is the last one in the target; it gets its entity's outermost
    // sorting group.
    if (result == 1) (*target->casters)[*target->caster_count - 1].sorting_group =
        OutermostGroup(renderer, EntityGroup(renderer, entity));
    return result;
}

// The serial path writes straight into the view arrays and uses the prep scratch array as its
// piece buffer.
void GatherCasterSerial(PhaseContext* ctx, int32_t i, int shape_tested) {
    LightPrepState& s = ctx->renderer->lighting.prep;
    CasterTarget target = ViewTarget(s);
    BuildComponentCaster(ctx, i, 0, shape_tested, &target, &s.scratch, &s.scratch_capacity);
}

// ---------------------------------------------------------------- one list caster

int32_t ListOf(const PhaseContext* ctx, int32_t flat) {
    // Linear search over list_first; with {0, 3, 8}, flat index 5 lands in list 1.
    int32_t k = 0;
    while (k + 1 < ctx->list_count && ctx->list_first[k + 1] <= flat) k++;
    return k;
}

// Builds one render-list entry. Its pieces are used only when their whole range lies inside the
// list's piece array; otherwise the caster is built with none.
int BuildListCaster(PhaseContext* ctx, int32_t list, int32_t entry, int in_job, const CasterTarget* target) {
    RenderList* l = ctx->lists[list];
    const ShadowCasterRow& row = RenderList_Rows<ShadowCasterRow>(l, RENDER_LIST_SHADOW_CASTERS)[entry];
    CasterSpriteInfo sprite_info;
    const CasterSpriteInfo* sprite = nullptr;
    if (row.has_sprite) {
        sprite_info = {row.sprite.sprite, row.sprite.flip_x, row.sprite.flip_y, row.sprite.sorting_layer,
                       row.sprite.order_in_layer};
        sprite = &sprite_info;
    }
    const RenderArray& pieces = l->arrays[RENDER_LIST_CONVEX_PIECES];
    const ConvexPiece* given = nullptr;
    int32_t given_count = 0;
    if (row.first_piece >= 0 && row.piece_count > 0 && int64_t(row.first_piece) + row.piece_count <= pieces.count) {
        given = static_cast<const ConvexPiece*>(pieces.rows) + row.first_piece;
        given_count = row.piece_count;
    }
    int result = BuildViewCaster(ctx->app, ctx->renderer, ctx->info, &row.caster, row.world, sprite, given,
                                 given_count, row.composite_key, in_job, target);
    if (result == 1) {
        int32_t group = row.sorting_group;
        // Group 0 stays 0. Other groups are shifted by the list's base unless the base is -1.
        if (group != 0 && ctx->list_group_base[list] >= 0) group += ctx->list_group_base[list];
        (*target->casters)[*target->caster_count - 1].sorting_group = OutermostGroup(ctx->renderer, group);
    }
    return result;
}

void GatherListCasterSerial(PhaseContext* ctx, int32_t list, int32_t entry) {
    CasterTarget target = ViewTarget(ctx->renderer->lighting.prep);
    BuildListCaster(ctx, list, entry, 0, &target);
}

// ---------------------------------------------------------------- buckets and merging

int PrepareBuckets(App* app, LightPrepState& s, int32_t count) {
    // Keeps one bucket per job thread. When the array grows, new buckets are zeroed so their
    // arrays start null; old buckets keep their capacity and only their counts are reset. The slot
    // array is sized to the source count.
    int32_t threads = Job_ThreadCount(app);
    if (s.bucket_count < threads) {
        void* memory = realloc(s.buckets, size_t(threads) * sizeof(CasterBucket));
        if (!memory) return 0;
        s.buckets = static_cast<CasterBucket*>(memory);
        memset(s.buckets + s.bucket_count, 0, size_t(threads - s.bucket_count) * sizeof(CasterBucket));
        s.bucket_count = threads;
    }
    for (int32_t w = 0; w < s.bucket_count; w++) s.buckets[w].caster_count = s.buckets[w].piece_count = 0;
    return View_GrowArray(&s.slots, &s.slot_capacity, count);
}

// Built casters are always the last entry of the bucket, hence caster_count − 1.
uint32_t SlotOf(int result, int32_t worker, const CasterBucket& bucket) {
    if (result < 0) return SLOT_REDO;
    if (result == 0) return SLOT_SKIPPED;
    return uint32_t(worker) << 24 | uint32_t(bucket.caster_count - 1);
}

struct BuildJob {
    PhaseContext* ctx;
};

// One source caster into the running worker's bucket, its slot recording the result.
template <typename Build>
void BuildIntoBucket(PhaseContext* ctx, int32_t i, int32_t worker, Build build) {
    LightPrepState& s = ctx->renderer->lighting.prep;
    // A worker index with no bucket marks the item for serial redo.
    if (worker < 0 || worker >= s.bucket_count) {
        s.slots[i] = SLOT_REDO;
        return;
    }
    CasterBucket& bucket = s.buckets[worker];
    CasterTarget target = BucketTarget(bucket);
    s.slots[i] = SlotOf(build(bucket, &target), worker, bucket);
}

// Job body for component casters: each worker appends to its own bucket and uses the bucket's
// piece buffer as collider scratch.
void CasterBuild_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    PhaseContext* ctx = static_cast<BuildJob*>(user)->ctx;
    for (int32_t i = first; i < end; i++)
        BuildIntoBucket(ctx, i, worker, [&](CasterBucket& bucket, const CasterTarget* target) {
            return BuildComponentCaster(ctx, i, 1, 0, target, &bucket.collider_pieces, &bucket.collider_piece_capacity);
        });
}

// Job body for list casters: the flat index is split into a list and an entry within it.
void ListCasterBuild_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    PhaseContext* ctx = static_cast<BuildJob*>(user)->ctx;
    for (int32_t i = first; i < end; i++)
        BuildIntoBucket(ctx, i, worker, [&](CasterBucket&, const CasterTarget* target) {
            int32_t list = ListOf(ctx, i);
            return BuildListCaster(ctx, list, i - ctx->list_first[list], 1, target);
        });
}

// Copies a bucket caster to view position caster_at, rewriting first_piece and order_index to view
// positions and copying its pieces to piece_at.
void CopyBucketCaster(LightPrepState& s, uint32_t slot, int32_t caster_at, int32_t piece_at) {
    const CasterBucket& bucket = s.buckets[slot >> 24];
    const ViewCaster& from = bucket.casters[slot & 0xFFFFFFu];
    ViewCaster& to = s.casters[caster_at];
    to = from;
    to.first_piece = piece_at;
    to.order_index = caster_at;
    if (from.piece_count > 0)
        memcpy(s.pieces + piece_at, bucket.pieces + from.first_piece, size_t(from.piece_count) * sizeof(ConvexPiece));
}

// Appends one bucket caster at the end of the view arrays; if either array cannot grow, that
// caster is dropped.
void CasterMergeOne(LightPrepState& s, uint32_t slot) {
    const ViewCaster& from = s.buckets[slot >> 24].casters[slot & 0xFFFFFFu];
    if (!View_GrowArray(&s.casters, &s.caster_capacity, int64_t(s.caster_count) + 1) ||
        !View_GrowArray(&s.pieces, &s.piece_capacity, int64_t(s.piece_count) + from.piece_count))
        return;
    CopyBucketCaster(s, slot, s.caster_count, s.piece_count);
    s.caster_count++;
    s.piece_count += from.piece_count;
}

struct MergeJob {
    LightPrepState* state;
    int32_t count;
};

// Each block starts at the offsets computed for it in advance, so blocks write disjoint ranges and
// may run at once.
void CasterMerge_Run(void* user, int32_t first, int32_t end, int32_t) {
    MergeJob* job = static_cast<MergeJob*>(user);
    LightPrepState& s = *job->state;
    for (int32_t block = first; block < end; block++) {
        int32_t casters = int32_t(s.merge_table[block * 2]), pieces = int32_t(s.merge_table[block * 2 + 1]);
        int32_t stop = std::min(job->count, (block + 1) * BLOCK);
        for (int32_t i = block * BLOCK; i < stop; i++) {
            uint32_t slot = s.slots[i];
            if (slot == SLOT_SKIPPED) continue;
            CopyBucketCaster(s, slot, casters, pieces);
            pieces += s.buckets[slot >> 24].casters[slot & 0xFFFFFFu].piece_count;
            casters++;
        }
    }
}

// Computes each block's starting caster and piece offsets by counting the blocks before it. Any
// redo slot aborts before copying anything, so the caller can merge in order with serial redo.
// Example: if block 0 holds 200 built casters of 2 pieces each, block 1 starts at caster_count +
// 200 and piece_count + 400.
int CasterMergeParallel(App* app, LightPrepState& s, int32_t count) {
    int32_t blocks = (count + BLOCK - 1) / BLOCK;
    if (!View_Grow(reinterpret_cast<void**>(&s.merge_table), &s.merge_capacity, int64_t(blocks), 2 * sizeof(int64_t)))
        return 0;
    int64_t casters = s.caster_count, pieces = s.piece_count;
    for (int32_t block = 0; block < blocks; block++) {
        s.merge_table[block * 2] = casters;
        s.merge_table[block * 2 + 1] = pieces;
        int32_t stop = std::min(count, (block + 1) * BLOCK);
        for (int32_t i = block * BLOCK; i < stop; i++) {
            uint32_t slot = s.slots[i];
            if (slot == SLOT_REDO) return 0;
            if (slot == SLOT_SKIPPED) continue;
            casters++;
            pieces += s.buckets[slot >> 24].casters[slot & 0xFFFFFFu].piece_count;
        }
    }
    // Totals past int32 or a failed growth return 0, leaving the caller's one-by-one merge.
    if (casters > INT32_MAX || pieces > INT32_MAX || !View_GrowArray(&s.casters, &s.caster_capacity, casters) ||
        !View_GrowArray(&s.pieces, &s.piece_capacity, pieces))
        return 0;
    MergeJob job = {&s, count};
    if (Job_WorkerCount(app) > 0 && blocks > 1)
        Job_Complete(app, Job_ParallelFor(app, CasterMerge_Run, &job, blocks, 1, 0));
    else
        CasterMerge_Run(&job, 0, blocks, 0);
    s.caster_count = int32_t(casters);
    s.piece_count = int32_t(pieces);
    return 1;
}

// ---------------------------------------------------------------- the three sources

struct CullJob {
    PhaseContext* ctx;
};

// Cull flags: 0 for projection-1 tilemaps, the own-shape test for own-point casters, and 1 for all
// others, whose tests run while they are built.
void CasterCull_Run(void* user, int32_t first, int32_t end, int32_t) {
    PhaseContext* ctx = static_cast<CullJob*>(user)->ctx;
    LightPrepState& s = ctx->renderer->lighting.prep;
    for (int32_t i = first; i < end; i++) {
        const ShadowCaster2D& c = ctx->casters[i];
        const CasterCacheRow& row = s.cache[i];
        if (row.tilemap && c.projection == 1) {
            s.cull[i] = 0;
        } else if (c.casting_source == CASTER_SOURCE_OWN_POINTS) {
            CasterSpriteInfo info;
            if (row.sprite_renderer) SpriteInfoOf(row.sprite_renderer, &info);
            const float* world = Transform_WorldOf(ctx->app, Entity_SlotOf(ctx->entities[i]));
            s.cull[i] = uint8_t(ShapeCasterNeeded(ctx->app, ctx->renderer, ctx->info, &c, world,
                                                  row.sprite_renderer ? &info : nullptr));
        } else {
            s.cull[i] = 1;
        }
    }
}

// The cache must be current before anything is built. Small counts or no workers take the serial
// path, with an optional pre-cull; otherwise casters are built in buckets and merged back in
// component order.
void GatherComponentCasters(PhaseContext* ctx) {
    App* app = ctx->app;
    LightPrepState& s = ctx->renderer->lighting.prep;
    if (!RefreshCache(ctx)) return;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_CASTER_BUILD2D);
    const int32_t n = ctx->count;
    const int32_t workers = Job_WorkerCount(app);
    if (n < PARALLEL_BUILD_MIN || workers <= 0) {
        if (!ctx->culling) {
            for (int32_t i = 0; i < n; i++) GatherCasterSerial(ctx, i, 0);
        } else if (View_GrowArray(&s.cull, &s.cull_capacity, n)) {
            CullJob job = {ctx};
            if (n >= PARALLEL_CACHE_MIN && workers > 0)
                Job_Complete(app, Job_ParallelFor(app, CasterCull_Run, &job, n, BLOCK, 0));
            else
                CasterCull_Run(&job, 0, n, 0);
            // shape_tested 1, so the own-shape test is not run a second time.
            for (int32_t i = 0; i < n; i++)
                if (s.cull[i]) GatherCasterSerial(ctx, i, 1);
        } else {
            // Without a cull array each caster runs its own test inside BuildComponentCaster.
            for (int32_t i = 0; i < n; i++) GatherCasterSerial(ctx, i, 0);
        }
        return;
    }
    if (!PrepareBuckets(app, s, n)) {
        for (int32_t i = 0; i < n; i++) GatherCasterSerial(ctx, i, 0);
        return;
    }
    BuildJob job = {ctx};
    Job_Complete(app, Job_ParallelFor(app, CasterBuild_Run, &job, n, BUILD_GRAIN, 0));
    // Fallback in component order: redo slots are built serially and others copied one by one, so
    // the order matches the serial path.
    if (CasterMergeParallel(app, s, n)) return;
    for (int32_t i = 0; i < n; i++) {
        uint32_t slot = s.slots[i];
        if (slot == SLOT_SKIPPED) continue;
        if (slot == SLOT_REDO) GatherCasterSerial(ctx, i, 0);
        else CasterMergeOne(s, slot);
    }
}

// Uses cache rows, so it runs only after a valid RefreshCache; nothing is done when the view has
// no layers.
void GatherTileCasters(PhaseContext* ctx) {
    LightPrepState& s = ctx->renderer->lighting.prep;
    if (ctx->info->layer_count <= 0) return;
    ProfilerScope sample(ctx->app, PROFILER_MARKER_RENDER_PREPARE_TILE_CASTERS2D);
    CasterTarget target = ViewTarget(s);
    for (int32_t i = 0; i < ctx->count; i++) {
        const ShadowCaster2D* caster = &ctx->casters[i];
        const CasterCacheRow& row = s.cache[i];
        if (!row.tilemap || !row.tilemap_renderer || caster->projection != 1 || caster->casting_option == CASTER_IGNORED)
            continue;
        TileCasterData data;
        data.app = ctx->app;
        data.renderer = ctx->renderer;
        data.info = ctx->info;
        data.caster = caster;
        data.target_bits = CasterTargetBits(ctx->info, caster);
        if (data.target_bits == 0) continue;
        // Layer index in the high 32 bits plus the order in layer; layer 2 with order −5 gives
        // 2·2³² − 5.
        data.layer_order_key = int64_t(LayerIndex(ctx->info, row.tilemap_renderer->sorting_layer)) * (int64_t(1) << 32) +
                               row.tilemap_renderer->order_in_layer;
        float cut = caster->alpha_cutoff;
        // Clamps the cutoff to [0, 1]; NaN fails both tests and becomes 0.
        data.alpha_cutoff = cut >= 0 ? (cut <= 1 ? cut : 1.0f) : 0.0f;
        Entity entity = ctx->entities[i];
        // An entity with generation 0 gets sorting group 0.
        data.sorting_group = Entity_GenerationOf(entity) ? OutermostGroup(ctx->renderer, EntityGroup(ctx->renderer, entity)) : 0;
        data.composite_key = row.composite_group;
        data.target = &target;
        TileChunkFilterData filter = {ctx->renderer, ctx->info, caster};
        Tilemap_ForEachSpriteQuad(ctx->app, entity, ctx->culling ? TileChunkNear : nullptr, &filter, TileCasterAdd,
                                  &data);
    }
}

// The frame list comes first, only for world views that have a world, then the view's extra lists
// in order. Bases are read with the index clamped to 63.
void GatherListCasters(App* app, PhaseContext* ctx, const RenderView* view) {
    Renderer* renderer = ctx->renderer;
    LightPrepState& s = renderer->lighting.prep;
    RenderList* const* extra = view->extra_lists;
    int32_t extra_count = extra && view->extra_list_count > 0 ? view->extra_list_count : 0;
    int world = view->world_view && app->world;
    int64_t total = world ? ListCount(renderer->frame_list) : 0;
    for (int32_t k = 0; k < extra_count; k++) total += ListCount(extra[k]);
    if (total <= 0) return;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_LIST_CASTERS2D);
    const int32_t* bases = renderer->view.list_group_base;

    // The parallel path needs a total that fits int32, worker threads, and at most 64 extra lists
    // so they fit the context arrays.
    if (total >= PARALLEL_BUILD_MIN && total <= INT32_MAX && Job_WorkerCount(app) > 0 &&
        extra_count <= LIST_PARALLEL_MAX) {
        ctx->list_count = 0;
        int32_t running = 0;
        auto add = [&](RenderList* list, int32_t base) {
            ctx->lists[ctx->list_count] = list;
            ctx->list_group_base[ctx->list_count] = base;
            ctx->list_first[ctx->list_count++] = running;
            running += ListCount(list);
        };
        // The frame list keeps its group numbers as given.
        if (world) add(renderer->frame_list, -1);
        for (int32_t k = 0; k < extra_count; k++) add(extra[k], bases[std::min(k, 63)]);
        ctx->list_first[ctx->list_count] = running;
        // If buckets cannot be prepared, the code falls through to the serial loop below.
        if (PrepareBuckets(app, s, running)) {
            BuildJob job = {ctx};
            Job_Complete(app, Job_ParallelFor(app, ListCasterBuild_Run, &job, running, BUILD_GRAIN, 0));
            if (CasterMergeParallel(app, s, running)) return;
            for (int32_t i = 0; i < running; i++) {
                uint32_t slot = s.slots[i];
                if (slot == SLOT_SKIPPED) continue;
                if (slot == SLOT_REDO) {
                    int32_t list = ListOf(ctx, i);
                    GatherListCasterSerial(ctx, list, i - ctx->list_first[list]);
                } else {
                    CasterMergeOne(s, slot);
                }
            }
            return;
        }
    }
    // Serially, one list at a time through the context's first list slot.
    auto serial = [&](RenderList* list, int32_t base) {
        ctx->lists[0] = list;
        ctx->list_group_base[0] = base;
        ctx->list_first[0] = 0;
        ctx->list_count = 1;
        for (int32_t e = 0; e < ListCount(list); e++) GatherListCasterSerial(ctx, 0, e);
    };
    if (world) serial(renderer->frame_list, -1);
    for (int32_t k = 0; k < extra_count; k++) serial(extra[k], bases[std::min(k, 63)]);
}

}  // namespace

// Follows parent links up to 64 steps and stops at a link outside 1..group_count; group numbers
// that are invalid or ≤ 0 give 0.
int32_t OutermostGroup(const Renderer* renderer, int32_t group) {
    const ViewState& v = renderer->view;
    if (group <= 0 || group > v.group_count || !v.groups) return 0;
    for (int step = 0; step < 64; step++) {
        int32_t parent = v.groups[group].parent;
        if (parent <= 0 || parent > v.group_count) break;
        group = parent;
    }
    return group;
}

// Resets the view's casters, then adds component casters, tile casters and list casters in that
// order, and sorts them.
void GatherViewCasters(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info) {
    LightPrepState& s = renderer->lighting.prep;
    s.caster_count = 0;
    s.piece_count = 0;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_CASTERS2D);
    PhaseContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.app = app;
    ctx.renderer = renderer;
    ctx.info = info;
    ctx.culling = s.caster_culling;
    if (view->world_view && app->world && Transform_WorldMatrices(app)) {
        ctx.count = Component_ActiveCount(app, KST_TYPE_SHADOW_CASTER2D);
        ctx.casters = static_cast<const ShadowCaster2D*>(Component_Items(app, KST_TYPE_SHADOW_CASTER2D));
        ctx.entities = Component_Entities(app, KST_TYPE_SHADOW_CASTER2D);
        if (ctx.count > 0 && ctx.casters && ctx.entities) {
            GatherComponentCasters(&ctx);
            // Tile casters read cache rows, so they need a cache that is valid.
            if (s.cache_valid) GatherTileCasters(&ctx);
        }
    }
    GatherListCasters(app, &ctx, view);
    SortViewCasters(app, renderer, info);
}

// Number of casters from the last gather; 0 without an app or renderer.
int32_t Render_DebugViewCasters(App* app) {
    return app && app->renderer ? app->renderer->lighting.prep.caster_count : 0;
}
