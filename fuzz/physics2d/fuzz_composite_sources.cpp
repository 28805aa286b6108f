// Composite source pieces from arbitrary collider records and matrices: the
// count without an output equals the count with one, pieces are written only
// within the capacity given, and each has 3 to 8 vertices and no flags.
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_sources.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "world/types/engine_types.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Reads byte by byte and pads with zeros past the end, so every read fills its whole output.
struct Reader {
    const uint8_t* data;
    size_t size, at;
    void Bytes(void* out, size_t n) {
        uint8_t* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; i++) o[i] = at < size ? data[at++] : 0;
    }
    float Float() {
        float v;
        Bytes(&v, sizeof v);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size, 0};
    uint8_t selector = 0;
    r.Bytes(&selector, 1);
    static const int32_t kTypes[] = {KST_TYPE_BOX_COLLIDER2D, KST_TYPE_CAPSULE_COLLIDER2D, KST_TYPE_CIRCLE_COLLIDER2D,
                                     KST_TYPE_POLYGON_COLLIDER2D, KST_TYPE_TILEMAP_COLLIDER2D, KST_TYPE_EDGE_COLLIDER2D};
    // The selector byte's value modulo 6 picks the collider type, and its top five bits (selector
    // >> 3) give the number of cached pieces, from 0 to 31.
    const int32_t type = kTypes[selector % 6];
    SourceMatrix2D matrix;
    r.Bytes(&matrix, sizeof matrix);
    const float vertex_distance = r.Float();

    // Cached pieces for polygon and tilemap colliders, from the same bytes.
    std::vector<ConvexPiece> cached(size_t(selector >> 3));
    for (ConvexPiece& p : cached) {
        r.Bytes(&p, sizeof p);
        // Maps the raw count into -2 to 9, so counts below 3 and above 8 occur. Example: a raw 13
        // gives 13 % 12 = 1, then -1.
        p.count = int32_t(uint32_t(p.count) % 12) - 2;  // -2..9
    }
    BoxCollider2D box;
    CapsuleCollider2D capsule;
    CircleCollider2D circle;
    PolygonCollider2D polygon;
    TilemapCollider2D tilemap;
    r.Bytes(&box, sizeof box);
    r.Bytes(&capsule, sizeof capsule);
    r.Bytes(&circle, sizeof circle);
    r.Bytes(&polygon, sizeof polygon);
    r.Bytes(&tilemap, sizeof tilemap);
    // Polygon and tilemap both point into `cached`, which must outlive the calls below.
    polygon.pieces = cached.data();
    polygon.piece_count = int32_t(cached.size());
    tilemap.slots = cached.data();
    tilemap.slot_count = int32_t(cached.size());
    const void* record = type == KST_TYPE_BOX_COLLIDER2D       ? static_cast<const void*>(&box)
                         : type == KST_TYPE_CAPSULE_COLLIDER2D ? static_cast<const void*>(&capsule)
                         : type == KST_TYPE_CIRCLE_COLLIDER2D  ? static_cast<const void*>(&circle)
                         : type == KST_TYPE_POLYGON_COLLIDER2D ? static_cast<const void*>(&polygon)
                                                               : static_cast<const void*>(&tilemap);

    // A null output with zero capacity returns the needed count, which must fall between 0 and 64.
    const int32_t count = Physics2D_CompositeSourceShapes(type, record, &matrix, vertex_distance, nullptr, 0);
    Check(count >= 0 && count <= 64);
    std::vector<ConvexPiece> out(static_cast<size_t>(count));
    Check(Physics2D_CompositeSourceShapes(type, record, &matrix, vertex_distance, out.data(), count) == count);
    // Every piece written at exact capacity must have 3 to 8 vertices and edge_flags of 0.
    for (const ConvexPiece& p : out) Check(p.count >= 3 && p.count <= 8 && p.edge_flags == 0);
    if (count > 1) {
        // With half the capacity the full count is still returned. Example: count 5 gives capacity
        // 2, and the call must still return 5.
        std::vector<ConvexPiece> fewer(size_t(count / 2));
        Check(Physics2D_CompositeSourceShapes(type, record, &matrix, vertex_distance, fewer.data(), count / 2) == count);
    }
    // A null record must give 0 pieces.
    Check(Physics2D_CompositeSourceShapes(type, nullptr, &matrix, vertex_distance, nullptr, 0) == 0);
    return 0;
}
