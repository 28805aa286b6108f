// One tilemap cell as convex pieces in the tilemap's local frame: the grid
// cell's outline, or the physics shape of the sprite the cell shows placed by
// the cell and orientation matrices.

#include <cstring>

#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "sprites/physics_shape/physics_shape.h"
#include "tilemap/cells/cell_info.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/grid/grid.h"

// Counts the piece and writes it when it fits, turned counter-clockwise.
static void Produce(CellShapeContext* context, const float (*points)[2], int32_t n) {
    // The counter advances even when nothing is written, so a pass with a null `out` only counts
    // pieces, and `count` can end above `capacity`. Both callers clamp `n` to at most 8 points
    // before calling.
    const int32_t index = context->count++;
    if (!context->out || index >= context->capacity) return;
    ConvexPiece& p = context->out[index];
    memset(&p, 0, sizeof p);
    p.count = n;
    memcpy(p.points, points, sizeof(float) * 2 * size_t(n));
    // This is the shoelace sum, which is twice the signed area. It is negative for clockwise
    // order. For example, (0,0),(0,1),(1,1),(1,0) sums to 0-1-1+0 = -2, so those points are
    // reversed in place and every stored piece ends up counter-clockwise.
    float area = 0.0f;
    for (int32_t i = 0; i < n; i++)
        area += p.points[i][0] * p.points[(i + 1) % n][1] - p.points[(i + 1) % n][0] * p.points[i][1];
    if (area < 0.0f) {
        for (int32_t i = 0, j = n - 1; i < j; i++, j--) {
            float t[2] = {p.points[i][0], p.points[i][1]};
            p.points[i][0] = p.points[j][0], p.points[i][1] = p.points[j][1];
            p.points[j][0] = t[0], p.points[j][1] = t[1];
        }
    }
}

// 4 x 4 column-major product a x b.
static void Multiply(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float sum = 0.0f;
            // In column-major order, element (row r, column c) lives at index c*4+r.
            for (int k = 0; k < 4; k++) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void ShapeCell(void* user, const TilemapCellInfo* cell) {
    CellShapeContext* context = static_cast<CellShapeContext*>(user);
    // A collider type of 0 gives no piece, 2 gives the grid cell's outline, and any other value
    // takes the sprite's physics shape.
    if (cell->collider_type == 0) return;
    if (cell->collider_type == 2) {
        float corners[18];
        const int32_t at[3] = {cell->x, cell->y, cell->z};
        // The corners come as x,y,z triples; only x and y are kept, and corners past the eighth
        // are dropped.
        const int32_t n = Grid_CellShapeLocal(context->grid, at, corners);
        if (n < 3) return;
        float points[8][2];
        const int32_t m = n < 8 ? n : 8;
        for (int32_t i = 0; i < m; i++) points[i][0] = corners[3 * i], points[i][1] = corners[3 * i + 1];
        return Produce(context, points, m);
    }
    if (cell->sprite == 0) return;
    const ConvexPiece* pieces = nullptr;
    const int32_t count = Sprite_GetPhysicsShape(context->app, cell->sprite, &pieces);
    if (count <= 0 || !pieces) return;
    float position[3];
    // The anchor shifts the cell to a fractional grid position. For example, cell (2,3,0) with
    // anchor (0.5,0.5,0) becomes (2.5,3.5,0) before it is mapped into local space.
    const float fractional[3] = {float(cell->x) + context->anchor[0], float(cell->y) + context->anchor[1],
                                 float(cell->z) + context->anchor[2]};
    Grid_CellToLocalInterpolated(position, context->grid, fractional);
    float t[16];
    // Points are transformed as 2D affine: columns 0 and 1 of the combined matrix scale and
    // rotate, t[12] and t[13] translate, and then the cell position is added.
    Multiply(context->orientation, cell->matrix, t);
    for (int32_t i = 0; i < count; i++) {
        const ConvexPiece& piece = pieces[i];
        if (piece.count < 3) continue;
        const int32_t n = piece.count < 8 ? piece.count : 8;
        float points[8][2];
        for (int32_t k = 0; k < n; k++) {
            const float x = piece.points[k][0], y = piece.points[k][1];
            points[k][0] = position[0] + t[0] * x + t[4] * y + t[12];
            points[k][1] = position[1] + t[1] * x + t[5] * y + t[13];
        }
        Produce(context, points, n);
    }
}

int32_t Physics2D_TilemapShapes(App* app, const Tilemap* tilemap, const Grid* grid, float extrusion, ConvexPiece* out,
                                int32_t capacity) {
    // The return value is the full piece count, even when it is above `capacity`. Calling with a
    // null `out` therefore sizes the buffer.
    if (!app || !tilemap) return 0;
    CellShapeContext context{};
    context.app = app;
    context.grid = grid;
    memcpy(context.anchor, tilemap->tile_anchor, sizeof context.anchor);
    Tilemap_OrientationMatrix(context.orientation, tilemap);
    context.out = out;
    context.capacity = out && capacity > 0 ? capacity : 0;
    Tilemap_ForEachCell(app, tilemap, ShapeCell, &context);
    // Internal edges are marked only among the pieces actually written, and each piece is then
    // grown by a non-negative amount.
    if (out && context.capacity > 0) {
        const int32_t written = context.count < context.capacity ? context.count : context.capacity;
        MarkInternalEdges(out, written);
        const float grow = extrusion > 0.0f ? extrusion : 0.0f;  // NaN counts as 0
        for (int32_t i = 0; i < written; i++) ExtrudePolygon(&out[i], grow);
    }
    return context.count;
}
