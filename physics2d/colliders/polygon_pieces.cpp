// The polygon piece cache: one row per PolygonCollider2D, found through a
// hashed index by component id, rebuilt only when the outline's list or its
// revision changes.

#include "physics2d/colliders/polygon_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics2d/colliders/colliders.h"
#include "physics2d/world/physics_world.h"
#include "sprites/convex/convex_decompose.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// Mixes the id, then masks it to a slot. The mask works as a modulo only because
// PolyGeomTableRebuild sizes the index as 16 doubled zero or more times. With size 16 the slot
// always falls in 0..15.
static uint32_t IndexSlot(uint32_t id, uint32_t size) {
    uint32_t h = id * 0x9E3779B1u;
    h ^= h >> 15;
    return h & (size - 1);
}

// Rows are 1-based, so 0 in a slot means empty. Probing moves linearly and wraps with the mask. It
// always finds an empty slot, because the index keeps at least 2 × rows + 2 slots.
static void EnterRow(Physics2DState* w, int32_t row) {
    uint32_t slot = IndexSlot(w->polygon_geometry[row - 1].component_id, w->polygon_geometry_index_size);
    while (w->polygon_geometry_index[slot]) slot = (slot + 1) & (w->polygon_geometry_index_size - 1);
    w->polygon_geometry_index[slot] = row;
}

int PolyGeomTableRebuild(Physics2DState* w, int32_t rows) {
    // The size becomes the smallest power of two that is at least 16 and at least needed. For 10
    // rows, needed is 22 and the size is 32. For 7 rows, needed is 16 and the size stays 16. Fewer
    // rows can shrink the index again.
    const uint64_t needed = 2 * uint64_t(rows > 0 ? rows : 0) + 2;
    uint64_t size = 16;
    while (size < needed) size *= 2;
    // The new array is allocated before the old one is freed. If malloc fails, the old index is
    // kept when it still has room for needed. Otherwise 0 is returned with the old index
    // untouched.
    if (size != w->polygon_geometry_index_size) {
        int32_t* grown = static_cast<int32_t*>(malloc(size_t(size) * sizeof(int32_t)));
        if (grown) {
            free(w->polygon_geometry_index);
            w->polygon_geometry_index = grown;
            w->polygon_geometry_index_size = uint32_t(size);
        } else if (w->polygon_geometry_index_size < needed) {
            return 0;
        }
    }
    // The index is refilled from polygon_geometry_count, not from `rows`; `rows` only sizes it.
    memset(w->polygon_geometry_index, 0, w->polygon_geometry_index_size * sizeof(int32_t));
    for (int32_t row = 1; row <= w->polygon_geometry_count; row++) EnterRow(w, row);
    return 1;
}

// The row of a component id, made when missing; 0 without memory.
static int32_t RowOf(Physics2DState* w, uint32_t id) {
    // Probes from the id's slot until a matching row or an empty slot. An index size of 0 means no
    // index exists yet, so a new row is made.
    if (w->polygon_geometry_index_size) {
        const uint32_t mask = w->polygon_geometry_index_size - 1;
        for (uint32_t slot = IndexSlot(id, w->polygon_geometry_index_size);; slot = (slot + 1) & mask) {
            const int32_t row = w->polygon_geometry_index[slot];
            if (!row) break;
            if (w->polygon_geometry[row - 1].component_id == id) return row;
        }
    }
    // Row storage doubles, starting at 64. If realloc fails, 0 is returned and the existing rows
    // stay valid.
    if (w->polygon_geometry_count == w->polygon_geometry_capacity) {
        const int32_t capacity = w->polygon_geometry_capacity ? w->polygon_geometry_capacity * 2 : 64;
        void* grown = realloc(w->polygon_geometry, size_t(capacity) * sizeof(PolygonGeometry2D));
        if (!grown) return 0;
        w->polygon_geometry = static_cast<PolygonGeometry2D*>(grown);
        w->polygon_geometry_capacity = capacity;
    }
    PolygonGeometry2D& g = w->polygon_geometry[w->polygon_geometry_count++];
    memset(&g, 0, sizeof g);
    g.component_id = id;
    // A new row starts with every revision bit set, so the first sync sees a difference unless
    // LinePoints_Revision returns that very value.
    g.revision = ~uint64_t(0);
    const int32_t row = w->polygon_geometry_count;
    // The row goes straight into the index while the index holds at least 2 × row + 2 slots. With
    // size 16, row 7 needs 16 and fits, while row 8 needs 18 and forces a rebuild to 32. If the
    // rebuild fails, the row is dropped again.
    if (w->polygon_geometry_index_size >= 2 * uint32_t(row) + 2) {
        EnterRow(w, row);
    } else if (!PolyGeomTableRebuild(w, row)) {
        w->polygon_geometry_count--;
        return 0;
    }
    return row;
}

// Cuts the outline anew; every call counts as a rebuild, also one that ends
// with no pieces.
static void RebuildPieces(App* app, PolygonGeometry2D* g) {
    // Counted before any early return, so piece_revision changes even when the outline turned
    // empty or memory ran out.
    g->rebuilds++;
    g->piece_count = 0;
    int32_t count = 0;
    const float* points = LinePoints_Get(app, g->points, &count);
    // A list of fewer than three points encloses no area, so it leaves zero pieces.
    if (!points || count <= 2) return;
    // Capacity doubles from 64, or from the current capacity, until it holds one piece per outline
    // point. For 100 points from nothing, that is 128. On failure the old buffer stays and the
    // piece count stays 0.
    if (g->piece_capacity < count) {
        int32_t capacity = g->piece_capacity ? g->piece_capacity : 64;
        while (capacity < count) capacity *= 2;
        void* grown = realloc(g->pieces, size_t(capacity) * sizeof(ConvexPiece));
        if (!grown) return;
        g->pieces = static_cast<ConvexPiece*>(grown);
        g->piece_capacity = capacity;
    }
    // The stored points are x, y, z triples. Decomposition takes x, y pairs, so z is dropped into
    // a temporary copy.
    float* outline = static_cast<float*>(malloc(size_t(count) * 2 * sizeof(float)));
    if (!outline) return;
    for (int32_t i = 0; i < count; i++) {
        outline[2 * i] = points[3 * i];
        outline[2 * i + 1] = points[3 * i + 1];
    }
    g->piece_count = Polygon_ConvexDecompose(outline, count, g->pieces, g->piece_capacity);
    free(outline);
    // MarkInternalEdges only sets bits with |= and never clears them, so old flags are wiped
    // first.
    for (int32_t i = 0; i < g->piece_count; i++) g->pieces[i].edge_flags = 0;
    MarkInternalEdges(g->pieces, g->piece_count);
}

void PolygonCollidersSync(Physics2DState* w, App* app) {
    const int32_t components = Component_Count(app, KST_TYPE_POLYGON_COLLIDER2D);
    // Nothing to do when no polygon collider exists and no row is cached.
    if (components <= 0 && w->polygon_geometry_count == 0) return;
    // Rows not seen during this pass are freed in the compaction below.
    for (int32_t i = 0; i < w->polygon_geometry_count; i++) w->polygon_geometry[i].seen = 0;
    uint8_t* items = static_cast<uint8_t*>(Component_Items(app, KST_TYPE_POLYGON_COLLIDER2D));
    const KST_TypeDesc* desc = Type_Get(app, KST_TYPE_POLYGON_COLLIDER2D);
    // The stride comes from the registered type size, falling back to the struct size when no
    // descriptor size is available.
    const size_t stride = desc && desc->size ? size_t(desc->size) : sizeof(PolygonCollider2D);
    for (int32_t c = 0; items && c < components; c++) {
        PolygonCollider2D* polygon = reinterpret_cast<PolygonCollider2D*>(items + size_t(c) * stride);
        const int32_t row = RowOf(w, Component_IdOf(app, KST_TYPE_POLYGON_COLLIDER2D, polygon));
        // Without memory for a row, this collider is skipped this pass and its runtime members
        // keep their old values.
        if (!row) continue;
        PolygonGeometry2D* g = &w->polygon_geometry[row - 1];
        g->seen = 1;
        const uint64_t revision = LinePoints_Revision(app, polygon->points);
        // A new handle or a new revision of the same handle both trigger a rebuild.
        if (g->points != polygon->points || g->revision != revision) {
            g->points = polygon->points;
            g->revision = revision;
            RebuildPieces(app, g);
        }
        for (int32_t i = 0; i < g->piece_count; i++)
            if (g->pieces[i].edge_flags) w->shared_edges_present = 1;
        // A changed piece count clears lists_built. The pointers are published again on each pass,
        // because a rebuild may move the buffer.
        if (polygon->piece_count != g->piece_count) w->lists_built = 0;
        polygon->piece_count = g->piece_count;
        polygon->piece_revision = g->rebuilds;
        polygon->pieces = g->pieces;
    }
    // Seen rows are compacted in order and unseen rows free their pieces.
    int32_t kept = 0;
    for (int32_t i = 0; i < w->polygon_geometry_count; i++) {
        if (w->polygon_geometry[i].seen)
            w->polygon_geometry[kept++] = w->polygon_geometry[i];
        else
            free(w->polygon_geometry[i].pieces);
    }
    if (kept != w->polygon_geometry_count) {
        w->polygon_geometry_count = kept;
        // Row numbers shift after compaction, so the index is refilled. The result can be ignored:
        // the old index already has room for fewer rows.
        PolyGeomTableRebuild(w, kept);
    }
}

namespace {

// Both ends are quantised and stored with the lower point first. `forward` records whether the
// piece's own order matched. `piece` and `edge` say which bit to set.
struct EdgeKey {
    int64_t x1, y1, x2, y2;
    int32_t forward;
    int32_t piece;
    int32_t edge;
};

// Half away from zero to a multiple of 0.0001; NaN and values beyond the
// 64-bit range become the smallest 64-bit integer.
int64_t Quantise(float v) {
    // Example: 0.12345 scales to 1234.5, which rounds to 1235. The negated test also catches NaN.
    const float scaled = v * 10000.0f;
    if (!(fabsf(scaled) < 9.2e18f)) return INT64_MIN;
    return int64_t(roundf(scaled));
}

// Equal ends sort next to each other, so each shared segment forms one run.
bool CompareEdgeKey(const EdgeKey& a, const EdgeKey& b) {
    if (a.x1 != b.x1) return a.x1 < b.x1;
    if (a.y1 != b.y1) return a.y1 < b.y1;
    if (a.x2 != b.x2) return a.x2 < b.x2;
    if (a.y2 != b.y2) return a.y2 < b.y2;
    return a.piece < b.piece;
}

bool SameEnds(const EdgeKey& a, const EdgeKey& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

}  // namespace

void MarkInternalEdges(ConvexPiece* pieces, int32_t count) {
    if (!pieces || count <= 0) return;
    // A piece's count is clamped to 0..8, so at most 8 edges per piece are keyed.
    auto edges_of = [](const ConvexPiece& piece) { return piece.count < 0 ? 0 : piece.count > 8 ? 8 : piece.count; };
    size_t total = 0;
    for (int32_t p = 0; p < count; p++) total += size_t(edges_of(pieces[p]));
    // Without memory nothing is marked: contacts on shared edges are then kept.
    EdgeKey* keys = static_cast<EdgeKey*>(malloc((total > 0 ? total : 1) * sizeof(EdgeKey)));
    if (!keys) return;
    size_t keys_count = 0;
    for (int32_t p = 0; p < count; p++) {
        const ConvexPiece& piece = pieces[p];
        const int32_t n = edges_of(piece);
        for (int32_t k = 0; k < n; k++) {
            const float* a = piece.points[k];
            // Edge k runs from point k to point k + 1. The last edge wraps to point 0 and closes
            // the piece.
            const float* b = piece.points[(k + 1) % n];
            const int64_t ax = Quantise(a[0]), ay = Quantise(a[1]), bx = Quantise(b[0]), by = Quantise(b[1]);
            // Ends are put into one order, so the same segment from two pieces gives equal keys.
            if (ax < bx || (ax == bx && ay < by))
                keys[keys_count++] = {ax, ay, bx, by, 1, p, k};
            else
                keys[keys_count++] = {bx, by, ax, ay, 0, p, k};
        }
    }
    std::sort(keys, keys + keys_count, CompareEdgeKey);
    for (size_t start = 0; start < keys_count;) {
        size_t end = start + 1;
        bool forward = keys[start].forward, backward = !keys[start].forward;
        while (end < keys_count && SameEnds(keys[end], keys[start])) {
            forward |= keys[end].forward != 0;
            backward |= keys[end].forward == 0;
            end++;
        }
        // A run is marked only when it holds both directions. Piece 0 with (0,0)→(1,0) and piece 1
        // with (1,0)→(0,0) both get their edge bit. Two same-direction copies of a segment are
        // left unmarked.
        if (forward && backward)
            for (size_t i = start; i < end; i++) pieces[keys[i].piece].edge_flags |= uint8_t(1u << (keys[i].edge & 31));
        start = end;
    }
    free(keys);
}

void PolygonGeometry_Free(Physics2DState* w) {
    // Every row's pieces are freed. The fields are then zeroed so the next sync can grow the
    // storage from nothing.
    for (int32_t i = 0; i < w->polygon_geometry_count; i++) free(w->polygon_geometry[i].pieces);
    free(w->polygon_geometry);
    free(w->polygon_geometry_index);
    w->polygon_geometry = nullptr;
    w->polygon_geometry_index = nullptr;
    w->polygon_geometry_count = w->polygon_geometry_capacity = 0;
    w->polygon_geometry_index_size = 0;
}
