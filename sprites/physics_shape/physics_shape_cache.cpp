// The sprite physics-shape cache: one row per sprite id in the asset
// database, rebuilt when the sprite's texture version, rectangle, pivot or
// pixels per unit changed. Builds run on the main thread only; the peeks read.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "sprites/convex/convex_decompose.h"
#include "sprites/outline/outline.h"
#include "sprites/outline/sprite_rect.h"
#include "sprites/physics_shape/physics_shape.h"
#include "sprites/physics_shape/physics_shape_row.h"

namespace {

// Passed to the tracer as its detail. For a 200-pixel-wide sprite the tracer's tolerance becomes
// (1 - 0.75) * (200 * 0.05 - 0.5) + 0.5 = 2.875 pixels.
const float kTraceDetail = 0.75f;
// Taller rectangles get no silhouette rows, whether from alpha or from pieces.
const int32_t kMaxSilhouetteRows = 16384;

// A sprite without a texture, or with an index outside the table, has version 0.
int32_t TextureVersion(const AssetDatabase* db, const Sprite* s) {
    if (s->texture == 0 || int64_t(s->texture) >= db->texture_count) return 0;
    return db->textures[s->texture].revision;
}

// The rectangle is compared byte for byte, so -0.0 against 0.0 counts as a change, while a NaN
// stored with the same bits counts as equal.
bool IsStale(const SpritePhysicsShape* row, const AssetDatabase* db, const Sprite* s) {
    if (!row->valid || row->texture_version != TextureVersion(db, s)) return true;
    const float rect[4] = {s->x, s->y, s->width, s->height};
    if (memcmp(row->rect, rect, sizeof rect) != 0) return true;
    // A value that is not a number never matches, so such a sprite rebuilds on every request.
    return !(row->pivot_x == s->pivot_x && row->pivot_y == s->pivot_y && row->pixels_per_unit == s->pixels_per_unit);
}

// Rows are indexed directly by sprite id, so the table must hold at least id + 1 rows before one
// is read.
SpritePhysicsShape* Rows(AssetDatabase* db) { return static_cast<SpritePhysicsShape*>(db->sprite_shapes.items); }

// row_starts points into the row_widths block, so freeing row_widths releases both. valid, the
// version, rect, pivot and pixels per unit are left for BuildShape to set.
void FreeRowData(SpritePhysicsShape* row) {
    free(row->pieces);
    free(row->row_widths);
    row->pieces = nullptr;
    row->piece_count = 0;
    row->row_widths = row->row_starts = nullptr;
    row->row_count = 0;
    row->first_row = row->last_row = -1;
    row->computed = 0;
    row->radius = row->bottom = 0;
}

// Maps pixel points of the rectangle (origin bottom-left, y up) to local units.
struct LocalUnits {
    float pivot_x, pivot_y;  // in pixels
    float ppu;
};

// The pivot is a fraction of the rectangle: pivot 0.5 on a 64 by 32 rectangle puts it at pixel
// (32, 16). A non-positive pixels per unit falls back to 100.
LocalUnits LocalUnitsOf(const SpritePhysicsShape* row) {
    LocalUnits u;
    u.pivot_x = row->pivot_x * row->rect[2];
    u.pivot_y = row->pivot_y * row->rect[3];
    u.ppu = row->pixels_per_unit > 0 ? row->pixels_per_unit : 100.0f;
    return u;
}

// Converts and decomposes one outline and appends its pieces to the row;
// pieces that find no memory are dropped.
void AddPolys(SpritePhysicsShape* row, const float* pixels, int32_t count, const LocalUnits& units) {
    if (count < 3) return;
    float* local = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(count)));
    // The decomposer gets capacity for as many pieces as the outline has points.
    ConvexPiece* made = static_cast<ConvexPiece*>(malloc(sizeof(ConvexPiece) * size_t(count)));
    int32_t n = 0;
    if (local && made) {
        for (int32_t i = 0; i < count; i++) {
            local[i * 2] = (pixels[i * 2] - units.pivot_x) / units.ppu;
            local[i * 2 + 1] = (pixels[i * 2 + 1] - units.pivot_y) / units.ppu;
        }
        n = Polygon_ConvexDecompose(local, count, made, count);
    }
    // n stays 0 when either scratch allocation failed. A failed realloc keeps the row's earlier
    // pieces and drops only this outline's pieces.
    if (n > 0) {
        size_t total = size_t(row->piece_count) + size_t(n);
        ConvexPiece* grown = static_cast<ConvexPiece*>(realloc(row->pieces, sizeof(ConvexPiece) * total));
        if (grown) {
            memcpy(grown + row->piece_count, made, sizeof(ConvexPiece) * size_t(n));
            row->pieces = grown;
            row->piece_count = int32_t(total);
        }
    }
    free(local);
    free(made);
}

// The sprite's name among its texture's sprites: "" for the whole-image
// sprite, the slice name for a named sprite, null for any other sprite.
const char* OutlineName(const AssetDatabase* db, const TextureEntry* t, uint32_t id) {
    if (!t) return nullptr;
    // The whole-image sprite is matched before the named slices.
    if (t->whole_sprite == id) return "";
    for (int32_t i = 0; i < t->named_count; i++)
        if (t->named[i].sprite == id) return t->named[i].name;
    return nullptr;
}

// Custom outlines from the texture's ".meta"; true when at least one matched.
bool AddCustomOutlines(App* app, const char* path, const char* name, SpritePhysicsShape* row,
                       const LocalUnits& units) {
    Meta meta;
    Meta_Read(app, path, &meta);
    int matched = 0;
    for (int32_t i = 0; i < meta.outline_count; i++) {
        const MetaOutline& o = meta.outlines[i];
        // The compare is exact, and every matching outline is added, not only the first. A match
        // counts even when AddPolys adds nothing for it, which still skips the alpha trace.
        if (strcmp(o.name, name) != 0) continue;
        matched++;
        AddPolys(row, o.points, o.point_count, units);
    }
    Meta_Free(&meta);
    return matched > 0;
}

// Silhouette rows straight from the alpha: the span of solid pixels per row,
// row 0 at the bottom of the rectangle.
void RowsFromAlpha(SpritePhysicsShape* row, const uint8_t* alpha, int32_t stride, const int32_t rect[4]) {
    int32_t h = rect[3];
    if (h < 1 || h > kMaxSilhouetteRows) return;
    // One block holds 2h floats: h widths, then h starts.
    float* widths = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(h)));
    if (!widths) return;
    row->row_widths = widths;
    row->row_starts = widths + h;
    row->row_count = h;
    for (int32_t i = 0; i < h; i++) {
        // Row i counts up from the bottom: with rect y = 10 and h = 4, i = 0 reads stored row 13
        // and i = 3 reads stored row 10.
        const uint8_t* line = alpha + int64_t(rect[1] + h - 1 - i) * stride + rect[0];
        int32_t first = -1, last = -1;
        for (int32_t c = 0; c < rect[2]; c++) {
            if (!line[c]) continue;
            if (first < 0) first = c;
            last = c;
        }
        // The span runs from the first to the last solid pixel, gaps included: solid columns 2 and
        // 5 give width 4 and start 2, in pixels.
        row->row_widths[i] = first < 0 ? 0.0f : float(last - first + 1);
        row->row_starts[i] = first < 0 ? 0.0f : float(first);
        if (first >= 0) {
            if (row->first_row < 0) row->first_row = i;
            row->last_row = i;
        }
    }
}

// Traces the rectangle in the alpha and decomposes every outline.
void AddTracedOutlines(SpritePhysicsShape* row, const uint8_t* alpha, int32_t stride, const int32_t rect[4],
                       const LocalUnits& units) {
    int64_t w = rect[2], h = rect[3];
    // A 64 by 64 rectangle gives room for 65 * 65 * 2 + 8 = 8458 points and 64 * 64 / 2 + 4 = 2052
    // outlines. Capacities beyond 32 bits leave the row without traced pieces.
    int64_t point_capacity = (w + 1) * (h + 1) * 2 + 8;
    int64_t outline_capacity = (w * h) / 2 + 4;
    if (point_capacity > INT32_MAX || outline_capacity > INT32_MAX) return;
    float* points = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(point_capacity)));
    int32_t* counts = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(outline_capacity)));
    if (points && counts) {
        uint32_t detail_bits;
        memcpy(&detail_bits, &kTraceDetail, sizeof detail_bits);
        int32_t outlines = 0;
        Sprite_GenerateOutlinesFromAlpha(alpha + int64_t(rect[1]) * stride + rect[0], stride, rect[2], rect[3],
                                         detail_bits, points, counts, int32_t(point_capacity),
                                         int32_t(outline_capacity), &outlines);
        // The outlines lie back to back in points, and offset advances by each one's count.
        int64_t offset = 0;
        for (int32_t i = 0; i < outlines; i++) {
            AddPolys(row, points + offset * 2, counts[i], units);
            offset += counts[i];
        }
    }
    free(points);
    free(counts);
}

void BuildShape(App* app, uint32_t id, SpritePhysicsShape* row) {
    AssetDatabase* db = app->assets;
    const Sprite* s = &db->sprites[id];
    const TextureEntry* t =
        s->texture > 0 && int64_t(s->texture) < db->texture_count ? &db->textures[s->texture] : nullptr;
    const char* name = OutlineName(db, t, id);

    // Every input is recorded before anything can fail, so a build that ends early still leaves
    // the row valid and current. It is then not retried until the sprite or texture changes.
    FreeRowData(row);
    row->valid = 1;
    row->texture_version = TextureVersion(db, s);
    row->rect[0] = s->x, row->rect[1] = s->y, row->rect[2] = s->width, row->rect[3] = s->height;
    row->pivot_x = s->pivot_x, row->pivot_y = s->pivot_y;
    row->pixels_per_unit = s->pixels_per_unit;

    int32_t rect[4];
    // A rectangle that does not truncate, or is under one pixel in either size, keeps no pieces
    // and no rows.
    if (!SpriteRect_Truncate(row->rect, rect) || rect[2] < 1 || rect[3] < 1) return;
    LocalUnits units = LocalUnitsOf(row);
    // sizeof does not evaluate its operand, so a null t is not dereferenced here.
    char path[sizeof t->path];
    path[0] = 0;
    if (t) memcpy(path, t->path, sizeof path);

    // Custom outlines come first. A sprite that is neither the whole image nor a named slice has a
    // null name and skips them.
    if (path[0] && name && AddCustomOutlines(app, path, name, row, units)) return;

    // path is non-empty only when copied from t, so t is not null here.
    if (path[0] && t->loaded) {
        int32_t w = 0, h = 0;
        uint8_t* alpha = ReadAlpha(db, path, &w, &h);
        if (alpha && SpriteRect_Inside(rect, w, h)) {
            RowsFromAlpha(row, alpha, w, rect);
            AddTracedOutlines(row, alpha, w, rect, units);
            free(alpha);
            return;  // a fully transparent sprite has no pieces
        }
        free(alpha);
    }

    // The last resort is the rectangle, counter-clockwise. At 100 by 50 with pivot 0.5, 0.5 and
    // 100 pixels per unit, the corners become (-0.5,-0.25) to (0.5,0.25).
    const float corners[8] = {0, 0, float(rect[2]), 0, float(rect[2]), float(rect[3]), 0, float(rect[3])};
    float local[8];
    for (int i = 0; i < 4; i++) {
        local[i * 2] = (corners[i * 2] - units.pivot_x) / units.ppu;
        local[i * 2 + 1] = (corners[i * 2 + 1] - units.pivot_y) / units.ppu;
    }
    ConvexPiece piece[4];
    // The pieces go into stack storage and are copied to the heap only when there are any.
    int32_t n = Polygon_ConvexDecompose(local, 4, piece, 4);
    if (n <= 0) return;
    row->pieces = static_cast<ConvexPiece*>(malloc(sizeof(ConvexPiece) * size_t(n)));
    if (!row->pieces) return;
    memcpy(row->pieces, piece, sizeof(ConvexPiece) * size_t(n));
    row->piece_count = n;
}

// The sprite's row, rebuilt first when stale; null for an invalid sprite or
// when the cache cannot grow.
SpritePhysicsShape* BuiltRow(App* app, uint32_t id) {
    const Sprite* s = Sprite_Get(app, id);
    if (!s) return nullptr;
    AssetDatabase* db = app->assets;
    AssetTable* cache = &db->sprite_shapes;
    // The table grows to cover id + 1 rows; if that fails, the sprite gets no row.
    if (int64_t(id) >= cache->capacity &&
        !Asset_Grow(&cache->items, &cache->capacity, int32_t(id) + 1, sizeof(SpritePhysicsShape)))
        return nullptr;
    SpritePhysicsShape* row = &Rows(db)[id];
    // A rebuild frees the old pieces, so pointers handed out earlier for this sprite stop being
    // valid.
    if (IsStale(row, db, s)) BuildShape(app, id, row);
    return row;
}

// Silhouette rows cut from the pieces, for shapes whose rows did not come
// from the alpha: each row's span at its middle height.
void RowsFromPieces(SpritePhysicsShape* row, int32_t h) {
    float* widths = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(h)));
    if (!widths) return;
    row->row_widths = widths;
    row->row_starts = widths + h;
    row->row_count = h;
    float ppu = row->pixels_per_unit;
    float pivot_x = row->pivot_x * row->rect[2];
    for (int32_t i = 0; i < h; i++) {
        // y is the middle of pixel row i in local units: with h = 32, pivot_y 0.5 and 100 pixels
        // per unit, row 0 sits at (0.5 - 16) / 100 = -0.155.
        float y = (float(i) + 0.5f - row->pivot_y * float(h)) / ppu;
        float low = INFINITY, high = -INFINITY;
        for (int32_t p = 0; p < row->piece_count; p++) {
            const ConvexPiece& piece = row->pieces[p];
            for (int32_t k = 0; k < piece.count; k++) {
                const float* a = piece.points[k];
                const float* b = piece.points[k + 1 < piece.count ? k + 1 : 0];
                // Only edges whose ends lie on opposite sides of y count. Horizontal edges are
                // skipped, so the division below never divides by zero.
                if ((y >= a[1]) == (y >= b[1])) continue;
                float x = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
                if (x < low) low = x;
                if (x > high) high = x;
            }
        }
        // With no crossing, low stays infinite and high negative infinite, so the row is empty.
        bool filled = high > low;
        row->row_widths[i] = filled ? ppu * (high - low) : 0.0f;
        // The span goes back to pixels, measured from the rectangle's left edge by adding the
        // pivot's pixel x.
        row->row_starts[i] = filled ? pivot_x + low * ppu : 0.0f;
        if (filled) {
            if (row->first_row < 0) row->first_row = i;
            row->last_row = i;
        }
    }
}

void ComputeExtents(SpritePhysicsShape* row) {
    // computed is cleared by FreeRowData, so the extents are worked out once per build. A row with
    // no pieces never becomes computed.
    if (row->piece_count <= 0 || row->computed) return;
    float farthest = 0, bottom = INFINITY;
    for (int32_t p = 0; p < row->piece_count; p++) {
        const ConvexPiece& piece = row->pieces[p];
        for (int32_t k = 0; k < piece.count; k++) {
            float x = piece.points[k][0], y = piece.points[k][1];
            // Squared distances from the pivot, the local origin, are compared, and one square
            // root is taken at the end.
            float d = x * x + y * y;
            if (d > farthest) farthest = d;
            if (y < bottom) bottom = y;
        }
    }
    row->radius = std::sqrt(farthest);
    row->bottom = bottom;
    int32_t rect[4];
    // Rows from pieces are made only when the alpha gave none and pixels per unit is positive,
    // since RowsFromPieces divides by the raw value.
    if (row->row_count == 0 && row->pixels_per_unit > 0 && SpriteRect_Truncate(row->rect, rect) && rect[3] >= 1 &&
        rect[3] <= kMaxSilhouetteRows)
        RowsFromPieces(row, rect[3]);
    row->computed = 1;
}

}  // namespace

const SpritePhysicsShape* SpriteShape_ComputedRow(App* app, uint32_t sprite) {
    SpritePhysicsShape* row = BuiltRow(app, sprite);
    if (row) ComputeExtents(row);
    return row;
}

int32_t Sprite_GetPhysicsShape(App* app, uint32_t sprite, const ConvexPiece** pieces) {
    // *pieces stays null when the sprite has no pieces.
    if (pieces) *pieces = nullptr;
    SpritePhysicsShape* row = BuiltRow(app, sprite);
    if (!row) return 0;
    if (pieces && row->piece_count > 0) *pieces = row->pieces;
    return row->piece_count;
}

int32_t Sprite_GetPhysicsShapeRadius(App* app, uint32_t sprite, float* radius) {
    if (radius) *radius = 0;
    const SpritePhysicsShape* row = SpriteShape_ComputedRow(app, sprite);
    // A row without pieces reports 0 with radius 0.
    if (!row || row->piece_count <= 0) return 0;
    if (radius) *radius = row->radius;
    return row->piece_count;
}

// out must not be null. Nothing is grown or built here; an id beyond the table, or a table with no
// rows, reads as missing.
int32_t SpriteShape_PeekRow(App* app, uint32_t sprite, const SpritePhysicsShape** out) {
    *out = nullptr;
    const Sprite* s = Sprite_Get(app, sprite);
    if (!s) return 0;
    AssetDatabase* db = app->assets;
    if (!db->sprite_shapes.items || int64_t(sprite) >= db->sprite_shapes.capacity) return -1;
    const SpritePhysicsShape* row = &Rows(db)[sprite];
    if (IsStale(row, db, s)) return -1;
    if (row->piece_count <= 0) return 0;
    *out = row;
    return row->piece_count;
}

int32_t SpriteShape_Peek(App* app, uint32_t sprite, const ConvexPiece** pieces, float* radius) {
    if (pieces) *pieces = nullptr;
    if (radius) *radius = 0;
    const SpritePhysicsShape* row;
    int32_t result = SpriteShape_PeekRow(app, sprite, &row);
    if (result <= 0) return result;
    // Extents exist only after ComputeExtents, which only SpriteShape_ComputedRow calls, so a
    // built row may still answer -1 here.
    if (radius && !row->computed) return -1;
    if (pieces) *pieces = row->pieces;
    if (radius) *radius = row->radius;
    return result;
}

int32_t SpriteShape_PeekBottom(App* app, uint32_t sprite, float* bottom) {
    if (bottom) *bottom = 0;
    const SpritePhysicsShape* row;
    int32_t result = SpriteShape_PeekRow(app, sprite, &row);
    if (result <= 0) return result;
    // The bottom also comes from ComputeExtents and gets the same -1 when not yet computed.
    if (!row->computed) return -1;
    if (bottom) *bottom = row->bottom;
    return result;
}

int32_t Sprite_ShapeVersion(App* app, uint32_t sprite) {
    const Sprite* s = Sprite_Get(app, sprite);
    return s ? TextureVersion(app->assets, s) : 0;
}

// The table is zeroed after freeing, so later peeks see no rows and answer -1.
void SpriteShape_FreeAll(AssetDatabase* db) {
    if (!db) return;
    SpritePhysicsShape* rows = Rows(db);
    for (int32_t i = 0; rows && i < db->sprite_shapes.capacity; i++) FreeRowData(&rows[i]);
    free(rows);
    memset(&db->sprite_shapes, 0, sizeof db->sprite_shapes);
}
