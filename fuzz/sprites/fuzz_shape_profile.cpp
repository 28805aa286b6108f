// Sprite shape profile files of any shape: what the reader keeps must write
// out and read back to the same profile and the same text. The same bytes,
// taken as packed spline rows, build a shape on the read profile and on the
// built-in closed one: no crash, geometry bounded by the point count.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_library_common.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/shape/sprite_shape_profile.h"

namespace {

// Written floats keep six digits: compare them as the writer sees them.
bool SameFloat(float a, float b) {
    if (a != a || b != b) return a != a && b != b;
    char x[32], y[32];
    snprintf(x, sizeof x, "%g", double(a));
    snprintf(y, sizeof y, "%g", double(b));
    return !strcmp(x, y);
}

bool SameProfile(App* app, const SpriteShapeProfileData& a, const SpriteShapeProfileData& b) {
    if (!FuzzSameSprite(app, uint32_t(a.fill_sprite), uint32_t(b.fill_sprite)) || !SameFloat(a.fill_offset, b.fill_offset) ||
        a.use_sprite_borders != b.use_sprite_borders || a.range_count != b.range_count)
        return false;
    for (int32_t r = 0; r < a.range_count; r++) {
        const SpriteShapeAngleRange &x = a.ranges[r], &y = b.ranges[r];
        if (!SameFloat(x.start, y.start) || !SameFloat(x.end, y.end) || x.order != y.order ||
            x.sprite_count != y.sprite_count)
            return false;
        for (int32_t s = 0; s < x.sprite_count; s++)
            if (!FuzzSameSprite(app, uint32_t(x.sprites[s]), uint32_t(y.sprites[s]))) return false;
    }
    for (int k = 0; k < SPRITE_SHAPE_CORNER_KINDS; k++)
        if (!FuzzSameSprite(app, uint32_t(a.corners[k]), uint32_t(b.corners[k]))) return false;
    return true;
}

void BuildFromBytes(App* app, const uint8_t* data, size_t size, const SpriteShapeProfileData* profile) {
    std::vector<SplinePoint> points;
    for (size_t at = 0; at + 48 <= size && points.size() < 64; at += 48) {
        float rows[12];
        memcpy(rows, data + at, sizeof rows);
        SplinePoint p;
        Spline_UnpackPoint(rows, &p);
        points.push_back(p);
    }
    SpriteShapeController c{};
    c.spline_detail = size % 65;
    c.adaptive_uv = size & 1;
    c.stretch_uv = (size >> 1) & 1;
    c.open_ended = (size >> 2) & 1;
    c.fill_pixels_per_unit = 100;
    c.collider_detail = int32_t(size % 70) - 3;
    SpriteShapeGeometry g{};
    FuzzCheck(SpriteShape_Build(app, points.data(), int32_t(points.size()), &c, profile, nullptr, &g) == 1);
    // Allocations follow the point count: the fill has one vertex per
    // tessellated point, the edges and corners at most 16384 + 16 per point quads.
    int64_t outputs = 64 * int64_t(points.size()) + 1;
    FuzzCheck(g.vertex_count <= outputs + 4 * (16384 + 16 * outputs));
    for (int32_t i = 0; i < g.index_count; i++) FuzzCheck(g.indices[i] < uint32_t(g.vertex_count));
    int32_t n = SpriteShape_ColliderPoints(points.data(), int32_t(points.size()), &c, nullptr, 0);
    FuzzCheck(n <= 64 * int32_t(points.size()) + 1);
    std::vector<Vec2f> outline(size_t(n > 0 ? n : 1));
    FuzzCheck(SpriteShape_ColliderPoints(points.data(), int32_t(points.size()), &c, outline.data(), n) == n);
    SpriteShape_FreeGeometry(&g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = FuzzLibraryEngine();
    FuzzWriteFile(FuzzScratchFolder() + "/Assets/girdi.shape", data, size);
    int32_t first = SpriteShapeProfile_Load(app, "Assets/girdi.shape");
    FuzzCheck(first != 0);
    char* text = SpriteShapeProfile_FileText(app, first);
    FuzzCheck(text != nullptr);
    int32_t second = SpriteShapeProfile_Create(app);
    FuzzCheck(SpriteShapeProfile_ReadText(app, second, text, strlen(text)) == 1);
    const SpriteShapeProfileData* read = SpriteShapeProfile_Get(app, first);
    FuzzCheck(SameProfile(app, *read, *SpriteShapeProfile_Get(app, second)));
    char* again = SpriteShapeProfile_FileText(app, second);
    FuzzCheck(again && !strcmp(text, again));
    for (float angle : {-720.0f, -180.0f, 0.0f, 179.9995f, 1e30f})
        FuzzCheck(SpriteShapeProfile_RangeOf(read, angle) < read->range_count);
    BuildFromBytes(app, data, size, read);
    BuildFromBytes(app, data, size, SpriteShapeProfile_Get(app, SpriteShapeProfile_Load(app, "builtin:Kapali Sekil")));
    free(again);
    free(text);
    SpriteShapes_Shutdown(app);
    return 0;
}
