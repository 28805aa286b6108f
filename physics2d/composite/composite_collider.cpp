// The composite collider: its component type, the build of one geometry from
// source pieces, the per-pass sync that gathers each composite's sources,
// hashes them and rebuilds when they changed (or on request), and the
// accessors of the outline paths.

#include "physics2d/composite/composite_collider.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/composite/composite_cache.h"
#include "physics2d/composite/composite_sources.h"
#include "physics2d/driver/stages.h"
#include "physics2d/geometry/geometry_lists.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// GatherSources walks the types in this order. Each composite's sources are therefore listed by
// type, then by pool order, and SourceHash reads them in that order.
const int32_t COMPOSITE_SOURCES[5] = {KST_TYPE_BOX_COLLIDER2D, KST_TYPE_CAPSULE_COLLIDER2D, KST_TYPE_CIRCLE_COLLIDER2D,
                                      KST_TYPE_POLYGON_COLLIDER2D, KST_TYPE_TILEMAP_COLLIDER2D};

// Only these three members are set here. Geometry and generation type, edge radius, offset and the
// flags keep the values the record arrived with.
void CompositeCollider2D_OnAdd(App*, void* record, Entity) {
    CompositeCollider2D* c = static_cast<CompositeCollider2D*>(record);
    // BuildGeometry uses vertex_distance as the union tolerance. Any offset_distance above 0
    // extrudes each piece before the union.
    c->vertex_distance = 0.0005f;
    c->offset_distance = 0.000025f;
    c->density = 1.0f;
}

// The runtime members the sync writes, such as regenerate, shape_count and the geometry pointers,
// have no entries here.
static const KST_FieldDesc composite_collider2d_fields[] = {
    {"geometry_type", FIELD_INT, offsetof(CompositeCollider2D, geometry_type)},
    {"generation_type", FIELD_INT, offsetof(CompositeCollider2D, generation_type)},
    {"vertex_distance", FIELD_FLOAT, offsetof(CompositeCollider2D, vertex_distance)},
    {"offset_distance", FIELD_FLOAT, offsetof(CompositeCollider2D, offset_distance)},
    {"edge_radius", FIELD_FLOAT, offsetof(CompositeCollider2D, edge_radius)},
    {"offset", FIELD_FLOAT2, offsetof(CompositeCollider2D, offset)},
    {"is_trigger", FIELD_BOOL, offsetof(CompositeCollider2D, is_trigger)},
    {"used_by_effector", FIELD_BOOL, offsetof(CompositeCollider2D, used_by_effector)},
    {"density", FIELD_FLOAT, offsetof(CompositeCollider2D, density)},
    {"material", FIELD_PHYSICS_MATERIAL2D, offsetof(CompositeCollider2D, material)},
};

// Only an add hook is set. A removed component's cache is freed by the sync once its id is no
// longer seen.
const KST_TypeDesc composite_collider2d_desc = {
    "CompositeCollider2D", sizeof(CompositeCollider2D), alignof(CompositeCollider2D), 0, 0, 0, 0,
    composite_collider2d_fields, int32_t(sizeof composite_collider2d_fields / sizeof composite_collider2d_fields[0]),
    nullptr, nullptr, nullptr, CompositeCollider2D_OnAdd,
};

// The build of Physics2D_CompositeBuild; `short_of_memory` becomes 1 when any
// step ran out of memory: the outlines may then be missing or incomplete, or
// (a failed decomposition) the pieces missing or too few.
static int32_t BuildGeometry(const ConvexPiece* pieces, int32_t piece_count, const CompositeCollider2D* record,
                             CompositeGeometry2D* out, int32_t* short_of_memory) {
    *short_of_memory = 0;
    if (!out) return 0;
    // Zeroed first, so every early return leaves empty geometry that Physics2D_CompositeFree
    // handles.
    memset(out, 0, sizeof *out);
    if (piece_count <= 0 || !record || !pieces) return 0;
    ConvexPiece* grown = nullptr;
    // Extrusion works on a copy, because the input pieces are const and come from the world's
    // shared buffer.
    if (record->offset_distance > 0.0f) {
        grown = static_cast<ConvexPiece*>(malloc(size_t(piece_count) * sizeof(ConvexPiece)));
        if (!grown) {
            *short_of_memory = 1;
            return 0;
        }
        memcpy(grown, pieces, size_t(piece_count) * sizeof(ConvexPiece));
        for (int32_t i = 0; i < piece_count; i++) ExtrudePolygon(&grown[i], record->offset_distance);
        pieces = grown;
    }
    // Example: a vertex_distance of 0 gives a tolerance of 0.00001, while 0.0005 is used as is.
    const float tolerance = record->vertex_distance > 0.00001f ? record->vertex_distance : 0.00001f;
    Polygon_Union(pieces, piece_count, tolerance, &out->path_points, &out->path_counts, &out->path_count,
                  short_of_memory);
    free(grown);
    // Outline-only geometry, or a union with no paths, returns the path count with no pieces.
    if (record->geometry_type != COMPOSITE_POLYGONS || out->path_count <= 0) return out->path_count;
    int64_t total = 0;
    for (int32_t i = 0; i < out->path_count; i++) total += out->path_counts[i];
    // The first guess is one piece per outline point plus 16. Two paths of 4 points give a
    // capacity of 24.
    int64_t capacity = total + 16;
    ConvexPiece* buffer = static_cast<ConvexPiece*>(malloc(size_t(capacity) * sizeof(ConvexPiece)));
    if (!buffer) {
        *short_of_memory = 1;
        return out->path_count;
    }
    int32_t decompose_short = 0, retry_short = 0;
    int32_t needed = Polygon_DecomposeWithHoles(out->path_points, out->path_counts, out->path_count, buffer,
                                                int32_t(capacity), &decompose_short);
    // When decomposition reports that it needs more, the buffer is enlarged once and decomposition
    // runs again. A second shortfall is not retried.
    if (needed > capacity) {
        ConvexPiece* larger = static_cast<ConvexPiece*>(realloc(buffer, size_t(needed) * sizeof(ConvexPiece)));
        if (larger) {
            buffer = larger;
            capacity = needed;
            needed = Polygon_DecomposeWithHoles(out->path_points, out->path_counts, out->path_count, buffer,
                                                int32_t(capacity), &retry_short);
        } else {
            retry_short = 1;
        }
    }
    if (decompose_short || retry_short) *short_of_memory = 1;
    out->pieces = buffer;
    // The count never exceeds the buffer, even when the retry still asked for more.
    out->piece_count = needed < capacity ? needed : int32_t(capacity);
    return out->path_count;
}

int32_t Physics2D_CompositeBuild(const ConvexPiece* pieces, int32_t piece_count, const CompositeCollider2D* record,
                                 CompositeGeometry2D* out) {
    int32_t short_of_memory = 0;
    // This public build discards the out-of-memory flag that the sync relies on.
    return BuildGeometry(pieces, piece_count, record, out, &short_of_memory);
}

void Physics2D_CompositeFree(CompositeGeometry2D* geometry) {
    // A null geometry is ignored. Zeroing afterwards makes a second free a harmless no-op.
    if (!geometry) return;
    free(geometry->path_points);
    free(geometry->path_counts);
    free(geometry->pieces);
    memset(geometry, 0, sizeof *geometry);
}

namespace {

// A view of one type's pool. The enabled components on active entities come first, so index checks
// against `active` select them.
struct ComponentPool {
    uint8_t* items;
    const Entity* entities;
    size_t stride;
    int32_t count;   // all components
    int32_t active;  // the first `active` are enabled on active entities
    void* At(int32_t i) const { return items + size_t(i) * stride; }
};

ComponentPool PoolOf(App* app, int32_t type) {
    ComponentPool pool{};
    pool.items = static_cast<uint8_t*>(Component_Items(app, type));
    pool.entities = Component_Entities(app, type);
    const KST_TypeDesc* desc = Type_Get(app, type);
    pool.stride = desc && desc->size ? size_t(desc->size) : 1;
    // Count and active stay 0 unless both arrays exist, so loops over a missing pool run zero
    // times.
    if (pool.items && pool.entities) {
        pool.count = Component_Count(app, type);
        pool.active = Component_ActiveCount(app, type);
    }
    return pool;
}

// Reads used_by_composite from the matching struct. Any other type, edges included, reports 0 and
// is never merged.
uint8_t UsedByCompositeOf(int32_t type, const void* record) {
    switch (type) {
        case KST_TYPE_BOX_COLLIDER2D: return static_cast<const BoxCollider2D*>(record)->used_by_composite;
        case KST_TYPE_CAPSULE_COLLIDER2D: return static_cast<const CapsuleCollider2D*>(record)->used_by_composite;
        case KST_TYPE_CIRCLE_COLLIDER2D: return static_cast<const CircleCollider2D*>(record)->used_by_composite;
        case KST_TYPE_POLYGON_COLLIDER2D: return static_cast<const PolygonCollider2D*>(record)->used_by_composite;
        case KST_TYPE_TILEMAP_COLLIDER2D: return static_cast<const TilemapCollider2D*>(record)->used_by_composite;
        default: return 0;
    }
}

// The entity whose Rigidbody2D owns the collider for a composite: the first
// up the parent chain; none past an enabled Mover2D or the end of the chain.
Entity CompositeOwner(App* app, Entity entity) {
    // The walk stops at the first dead entity, which ends the chain. An enabled Mover2D met before
    // a Rigidbody2D blocks ownership.
    for (Entity e = entity; Entity_IsAlive(app, e); e = Transform_GetParent(app, e)) {
        if (Component_IsEnabled(app, e, KST_TYPE_MOVER2D)) return 0;
        if (Component_Has(app, e, KST_TYPE_RIGIDBODY2D)) return e;
    }
    return 0;
}

// Refills the world's source list from the active colliders marked
// `used_by_composite` whose body carries one of the active composites; false
// when the list cannot grow (it then misses sources).
bool GatherSources(Physics2DState* w, App* app, const ComponentPool& composites) {
    w->composite_source_count = 0;
    // One composite per entity: its place in the pool tells whether it is active.
    ComponentLookup lookup;
    Component_Lookup(app, KST_TYPE_COMPOSITE_COLLIDER2D, &lookup);
    for (int32_t type : COMPOSITE_SOURCES) {
        const ComponentPool pool = PoolOf(app, type);
        for (int32_t i = 0; i < pool.active; i++) {
            const void* record = pool.At(i);
            const Entity entity = pool.entities[i];
            if (!UsedByCompositeOf(type, record) || !Entity_IsAlive(app, entity)) continue;
            const Entity owner = CompositeOwner(app, entity);
            if (!owner) continue;
            const uint8_t* composite = static_cast<const uint8_t*>(ComponentLookup_Get(&lookup, owner, nullptr));
            if (!composite) continue;
            // The pool position comes from the record's byte distance from lookup.records. A
            // record three record sizes in belongs to composite 3. Composites at or past the
            // active count are disabled and get no sources.
            const uint64_t index = uint64_t(composite - lookup.records) / lookup.record_size;
            if (index >= uint64_t(composites.active)) continue;
            // The list grows one entry at a time. On failure it is left partial and false is
            // returned.
            if (!GeometryList_Grow(&w->composite_sources, &w->composite_source_capacity, int64_t(w->composite_source_count) + 1))
                return false;
            // The composite's position is stored so the sync can group sources by composite.
            w->composite_sources[w->composite_source_count++] = {uint32_t(index), uint32_t(type), record, entity};
        }
    }
    return true;
}

// A linear search by pool id. A new cache is zeroed, so valid is 0 and its first sync builds.
CompositeCache2D* FindOrAddCache(Physics2DState* w, int32_t id) {
    for (int32_t i = 0; i < w->composite_cache_count; i++)
        if (w->composite_caches[i].id == id) return &w->composite_caches[i];
    if (!GeometryList_Grow(&w->composite_caches, &w->composite_cache_capacity, int64_t(w->composite_cache_count) + 1))
        return nullptr;
    CompositeCache2D* c = &w->composite_caches[w->composite_cache_count++];
    memset(c, 0, sizeof *c);
    c->id = id;
    return c;
}

// Frees the geometry and segments but keeps id, hash, valid, warned and version.
void ClearCache(CompositeCache2D* c) {
    Physics2D_CompositeFree(&c->geometry);
    free(c->segments);
    c->segments = nullptr;
    c->segment_count = 0;
}

uint64_t SourceHash(App* app, const CompositeCollider2D* record, const CompositeSource2D* sources, int32_t count,
                    Entity composite) {
    uint64_t h = 0x14650fb0739d0383ull;
    // The three settings that change the build come first, so editing any of them changes the
    // hash.
    h = Geometry_Hash(h, &record->geometry_type, sizeof record->geometry_type);
    h = Geometry_Hash(h, &record->vertex_distance, sizeof record->vertex_distance);
    h = Geometry_Hash(h, &record->offset_distance, sizeof record->offset_distance);
    for (int32_t i = 0; i < count; i++) {
        const CompositeSource2D& s = sources[i];
        h = Geometry_Hash(h, &s.type, sizeof s.type);
        SourceMatrix2D m;
        // Each source's matrix relative to the composite is hashed, so moving a source relative to
        // the composite changes the hash.
        SourceMatrix(app, s.entity, composite, &m);
        h = Geometry_Hash(h, &m, sizeof m);
        // A tilemap is hashed by offset, geometry revision and slot count.
        if (s.type == KST_TYPE_TILEMAP_COLLIDER2D) {
            const TilemapCollider2D* t = static_cast<const TilemapCollider2D*>(s.record);
            h = Geometry_Hash(h, t->offset, sizeof t->offset);
            h = Geometry_Hash(h, &t->geometry_revision, sizeof t->geometry_revision);
            h = Geometry_Hash(h, &t->slot_count, sizeof t->slot_count);
        } else {
            const KST_TypeDesc* desc = Type_Get(app, int32_t(s.type));
            // Other sources hash the whole record by registered size, runtime members included. A
            // polygon whose piece_revision moved therefore changes the hash too.
            if (desc) h = Geometry_Hash(h, s.record, size_t(desc->size));
        }
    }
    // The low bit is forced on, so the hash is never 0, the value a disabled composite's cache is
    // reset to.
    return h | 1u;
}

// Outline segments: one per outline point, each with its neighbours; null
// when memory runs out.
OutlineSegment2D* BuildSegments(const CompositeGeometry2D& geometry, int32_t* count) {
    int64_t total = 0;
    // One segment is made per outline point, and an empty outline still allocates one entry.
    for (int32_t i = 0; i < geometry.path_count; i++) total += geometry.path_counts[i];
    OutlineSegment2D* segments =
        static_cast<OutlineSegment2D*>(malloc(size_t(total > 0 ? total : 1) * sizeof(OutlineSegment2D)));
    if (!segments) return nullptr;
    const float* points = geometry.path_points;
    int32_t at = 0;
    for (int32_t i = 0; i < geometry.path_count; i++) {
        const int32_t n = geometry.path_counts[i];
        // Indices wrap in both directions. With n = 4, k = -1 maps to 3 and k = 5 maps to 1.
        auto point = [&](int32_t k, float out[2]) {
            out[0] = points[2 * ((k % n + n) % n)];
            out[1] = points[2 * ((k % n + n) % n) + 1];
        };
        // Segment k runs from point k - 1 to point k. For k = 1 the previous point is n - 1, the
        // start is 0, the end is 1 and the next point is 2.
        for (int32_t k = 1; k <= n; k++) {
            OutlineSegment2D& s = segments[at++];
            point(k - 2, s.previous);
            point(k - 1, s.start);
            point(k, s.end);
            point(k + 1, s.next);
        }
        // Moves to the first point of the next path.
        points += 2 * size_t(n > 0 ? n : 0);
    }
    *count = at;
    return segments;
}

// 1 when the new geometry replaced the old. Without memory for any step (the
// copied sources, the pieces, the build) the old geometry stays and the sync
// keeps the hash and the request as they were, so the next sync builds again:
// a composite never stays out of step with its sources once memory is back.
int Rebuild(Physics2DState* w, App* app, CompositeCache2D* c, CompositeCollider2D* record,
                       Entity composite, const CompositeSource2D* sources, int32_t count) {
    // The sources of this composite, copied: computing a matrix must not see the list change.
    CompositeSource2D* copy = static_cast<CompositeSource2D*>(malloc(size_t(count > 0 ? count : 1) * sizeof *copy));
    // Fails before anything changed, so the cache keeps its current geometry.
    if (!copy) return 0;
    if (count) memcpy(copy, sources, size_t(count) * sizeof *copy);
    int64_t total = 0;
    // First pass: with no output and zero room, each source only reports how many pieces it would
    // make.
    for (int32_t i = 0; i < count; i++) {
        SourceMatrix2D m;
        SourceMatrix(app, copy[i].entity, composite, &m);
        total += Physics2D_CompositeSourceShapes(int32_t(copy[i].type), copy[i].record, &m, record->vertex_distance,
                                                 nullptr, 0);
    }
    // Grows the world's shared piece buffer to the counted total, at least 1.
    if (!GeometryList_Grow(&w->composite_pieces, &w->composite_piece_capacity, total > 1 ? total : 1)) {
        free(copy);
        return 0;
    }
    int32_t emitted = 0;
    // Second pass: fills the buffer. A source that reports more pieces than remain is counted only
    // up to the room left.
    for (int32_t i = 0; i < count && emitted < w->composite_piece_capacity; i++) {
        SourceMatrix2D m;
        SourceMatrix(app, copy[i].entity, composite, &m);
        const int32_t made =
            Physics2D_CompositeSourceShapes(int32_t(copy[i].type), copy[i].record, &m, record->vertex_distance,
                                            w->composite_pieces + emitted, w->composite_piece_capacity - emitted);
        emitted += made < w->composite_piece_capacity - emitted ? made : w->composite_piece_capacity - emitted;
    }
    free(copy);
    // The new geometry is made whole before the old one goes: a build that
    // runs out of memory keeps what collides now.
    CompositeGeometry2D built;
    int32_t short_of_memory = 0;
    BuildGeometry(w->composite_pieces, emitted, record, &built, &short_of_memory);
    OutlineSegment2D* segments = nullptr;
    int32_t segment_count = 0;
    // Outline segments are built for every geometry type except COMPOSITE_POLYGONS, which collides
    // with the decomposed pieces.
    if (!short_of_memory && record->geometry_type != COMPOSITE_POLYGONS) {
        segments = BuildSegments(built, &segment_count);
        short_of_memory = segments ? 0 : 1;
    }
    if (short_of_memory) {
        Physics2D_CompositeFree(&built);
        return 0;
    }
    ClearCache(c);
    c->geometry = built;
    c->segments = segments;
    c->segment_count = segment_count;
    for (int32_t i = 0; i < c->geometry.piece_count; i++)
        if (c->geometry.pieces[i].edge_flags) w->shared_edges_present = 1;
    // The version rises only when new geometry replaced the old; Publish copies it to the record.
    c->geometry_version++;
    c->valid = 1;
    return 1;
}

// Copies the cache's pointers into the record, so the record shares the cache's buffers until the
// next rebuild or clear. The shape count is the segment count when outlines exist, otherwise the
// piece count. A change in either clears lists_built.
void Publish(Physics2DState* w, const CompositeCache2D* c, CompositeCollider2D* record) {
    const uint8_t outlines = c->segments ? 1 : 0;
    const uint32_t shapes = uint32_t(c->segments ? c->segment_count : c->geometry.piece_count);
    if (shapes != record->shape_count || outlines != record->outlines_ready) w->lists_built = 0;
    record->outlines_ready = outlines;
    record->shape_count = shapes;
    record->geometry_version = uint32_t(c->geometry_version);
    record->path_count = c->geometry.path_count;
    record->pieces = c->geometry.pieces;
    record->segments = c->segments;
    record->path_points = c->geometry.path_points;
    record->path_counts = c->geometry.path_counts;
}

}  // namespace

void CompositeCollidersSync(Physics2DState* w, App* app) {
    if (!w || !app) return;
    // With no composites and no caches, nothing needs syncing.
    const ComponentPool composites = PoolOf(app, KST_TYPE_COMPOSITE_COLLIDER2D);
    if (composites.count == 0 && w->composite_cache_count == 0) return;
    for (int32_t i = 0; i < w->composite_cache_count; i++) w->composite_caches[i].seen = 0;
    w->composite_source_count = 0;  // without an active composite there are no sources
    // Sources missed for want of memory would rebuild a composite without them:
    // every composite keeps its geometry until a sync gathers them all.
    const bool gathered = composites.active == 0 || GatherSources(w, app, composites);

    // The sources of each composite, in list order.
    int32_t* fill = static_cast<int32_t*>(calloc(size_t(composites.active + 1), sizeof(int32_t)));
    int32_t* first = static_cast<int32_t*>(calloc(size_t(composites.active + 1), sizeof(int32_t)));
    CompositeSource2D* grouped =
        static_cast<CompositeSource2D*>(malloc(size_t(w->composite_source_count + 1) * sizeof(CompositeSource2D)));
    // If gathering or any of the three allocations failed, no composite rebuilds this pass, but
    // each is still published.
    const bool grouped_ok = gathered && fill && first && grouped;
    if (grouped_ok) {
        for (int32_t s = 0; s < w->composite_source_count; s++) first[w->composite_sources[s].composite + 1]++;
        for (int32_t i = 0; i < composites.active; i++) first[i + 1] += first[i];
        for (int32_t s = 0; s < w->composite_source_count; s++) {
            const uint32_t k = w->composite_sources[s].composite;
            grouped[first[k] + fill[k]++] = w->composite_sources[s];
        }
    }

    for (int32_t i = 0; i < composites.active; i++) {
        CompositeCollider2D* record = static_cast<CompositeCollider2D*>(composites.At(i));
        const Entity entity = composites.entities[i];
        CompositeCache2D* c = FindOrAddCache(w, int32_t(Component_IdOf(app, KST_TYPE_COMPOSITE_COLLIDER2D, record)));
        if (!c) continue;
        c->seen = 1;
        // Logged at most once per cache, because warned stays set while the cache lives.
        if (!Component_Has(app, entity, KST_TYPE_RIGIDBODY2D) && !c->warned) {
            const char* name = Entity_GetName(app, entity);
            if (!name) name = "";
            KST_Log(KST_LOG_WARNING, "CompositeCollider2D: objede Rigidbody2D yok, birlesik sekil bos (%s%s%u)", name,
                    name[0] ? ", entity " : "entity ", Entity_SlotOf(entity));
            c->warned = 1;
        }
        // Without grouping the hash covers zero sources, but the rebuild below is skipped anyway.
        const CompositeSource2D* sources = grouped_ok ? grouped + first[i] : nullptr;
        const int32_t count = grouped_ok ? first[i + 1] - first[i] : 0;
        const uint64_t hash = SourceHash(app, record, sources, count, entity);
        // A cached build is kept unless there is a regenerate request, or the composite is not
        // manual and its hash moved. A manual composite therefore builds only while not valid, or
        // on request.
        const bool keep = c->valid && !record->regenerate &&
                          (record->generation_type == COMPOSITE_MANUAL || hash == c->source_hash);
        // A build that ran out of memory leaves the hash and the request as
        // they were, so the next sync builds again.
        if (!keep && grouped_ok && Rebuild(w, app, c, record, entity, sources, count)) {
            c->source_hash = hash;
            record->regenerate = 0;
        }
        // Published every pass, so the record's pointers always match the cache, even when nothing
        // was rebuilt.
        Publish(w, c, record);
    }
    // Disabled composites free their geometry once and bump the version. The hash and valid are
    // reset, so reactivation rebuilds. Publishing then sets the record's shape count to 0 and its
    // pointers to null.
    for (int32_t i = composites.active; i < composites.count; i++) {
        CompositeCollider2D* record = static_cast<CompositeCollider2D*>(composites.At(i));
        CompositeCache2D* c = FindOrAddCache(w, int32_t(Component_IdOf(app, KST_TYPE_COMPOSITE_COLLIDER2D, record)));
        if (!c) continue;
        c->seen = 1;
        if (c->valid) {
            ClearCache(c);
            c->geometry_version++;
            c->source_hash = 0;
            c->valid = 0;
        }
        Publish(w, c, record);
    }
    free(fill);
    free(first);
    free(grouped);

    // Caches whose component no longer exists release their geometry, and the rest are compacted
    // in order.
    int32_t kept = 0;
    for (int32_t i = 0; i < w->composite_cache_count; i++) {
        if (w->composite_caches[i].seen)
            w->composite_caches[kept++] = w->composite_caches[i];
        else
            ClearCache(&w->composite_caches[i]);
    }
    w->composite_cache_count = kept;
}

void CompositeCaches_Free(Physics2DState* w) {
    // Each cache's geometry is freed before the arrays, then every count and capacity is zeroed.
    for (int32_t i = 0; i < w->composite_cache_count; i++) ClearCache(&w->composite_caches[i]);
    free(w->composite_caches);
    free(w->composite_sources);
    free(w->composite_pieces);
    w->composite_caches = nullptr;
    w->composite_sources = nullptr;
    w->composite_pieces = nullptr;
    w->composite_cache_count = w->composite_cache_capacity = 0;
    w->composite_source_count = w->composite_source_capacity = 0;
    w->composite_piece_capacity = 0;
}

// ---- accessors ----

static CompositeCollider2D* CompositeOf(App* app, Entity entity) {
    if (!app) return nullptr;
    return static_cast<CompositeCollider2D*>(Component_Get(app, entity, KST_TYPE_COMPOSITE_COLLIDER2D));
}

CompositeCollider2D* CompositeCollider2D_GenerateGeometry(App* app, Entity entity) {
    CompositeCollider2D* record = CompositeOf(app, entity);
    if (!record) return nullptr;
    // The request is set first. If no physics world exists, it stays set for a later sync.
    record->regenerate = 1;
    Physics2DState* w = Phys(app);
    if (!w) return nullptr;
    // Tilemap and polygon sources are synced first, because the composite hash and build read
    // their revisions and pieces.
    TilemapCollidersSync(w, app);
    // Polygon sources need their pieces before the first pass has run.
    PolygonCollidersSync(w, app);
    CompositeCollidersSync(w, app);
    return CompositeOf(app, entity);
}

int32_t CompositeCollider2D_PathCount(App* app, Entity entity) {
    const CompositeCollider2D* c = CompositeOf(app, entity);
    // 0 until a build has published path points.
    return c && c->path_points ? c->path_count : 0;
}

int32_t CompositeCollider2D_PointCount(App* app, Entity entity) {
    const CompositeCollider2D* c = CompositeOf(app, entity);
    if (!c || !c->path_counts || !c->path_points) return 0;
    int64_t total = 0;
    for (int32_t i = 0; i < c->path_count; i++) total += c->path_counts[i];
    // Points of all paths are summed in 64 bits and clamped to INT32_MAX.
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

int32_t CompositeCollider2D_GetPath(App* app, Entity entity, int32_t path, float* out, int32_t capacity) {
    const CompositeCollider2D* c = CompositeOf(app, entity);
    if (!c || !c->path_points || !c->path_counts || path < 0 || path >= c->path_count) return 0;
    int64_t first = 0;
    for (int32_t i = 0; i < path; i++) first += c->path_counts[i];
    const int32_t count = c->path_counts[path];
    // At most `capacity` points are copied, each shifted by the composite's offset. The full count
    // is returned anyway. A 10-point path with a capacity of 4 copies 4 and returns 10, and a null
    // `out` only queries the count.
    if (out && capacity > 0) {
        const int32_t n = count < capacity ? count : capacity;
        for (int32_t i = 0; i < n; i++) {
            out[2 * i] = c->path_points[2 * (first + i)] + c->offset[0];
            out[2 * i + 1] = c->path_points[2 * (first + i) + 1] + c->offset[1];
        }
    }
    return count;
}

uint32_t CompositeCollider2D_ShapeCount(App* app, Entity entity) {
    const CompositeCollider2D* c = CompositeOf(app, entity);
    // The published shape count, or 0 when the entity has no composite.
    return c ? c->shape_count : 0;
}
