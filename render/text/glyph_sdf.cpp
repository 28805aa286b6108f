// Signed distance fields of glyphs from their real outlines. The outline
// (lines, quadratic and cubic segments, as both TrueType and CFF fonts give
// them) is flattened to short lines within a fiftieth of a pixel; each line
// then updates only the texels within the field's saturation distance, and
// the sign comes from the non-zero winding along each texel row. Beyond that
// distance every texel is 0 or 255 anyway, so the work grows with the
// outline's length rather than with outline x texels.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/text/font_internal.h"

namespace {

struct Point {
    float x, y;
};

struct Crossing {
    float x;
    int dir;
};

struct Segment {
    Point a, b;
};

// The flattened lines, grown by doubling; `out_of_memory` once a line could not be kept.
struct SegmentList {
    Segment* items;
    size_t count, capacity;
    bool out_of_memory;
};

void SegmentList_Add(SegmentList* list, Point a, Point b) {
    if (list->out_of_memory) return;
    if (list->count == list->capacity) {
        size_t grown = list->capacity ? list->capacity * 2 : 256;
        void* moved = realloc(list->items, grown * sizeof(Segment));
        if (!moved) {
            list->out_of_memory = true;
            return;
        }
        list->items = static_cast<Segment*>(moved);
        list->capacity = grown;
    }
    list->items[list->count++] = Segment{a, b};
}

constexpr float kFlatness = 0.02f;  // pixels
constexpr int kMaxSteps = 256;

int StepsFor(float deviation, float factor) {
    float n = std::ceil(std::sqrt(deviation * factor / kFlatness));
    if (!(n >= 1.0f)) return 1;
    return n > kMaxSteps ? kMaxSteps : int(n);
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Flattens the glyph's contours into closed polylines in raster pixels (y down).
void Flatten(const OutlineVertex* v, size_t count, float scale, SegmentList* out) {
    Point start{0, 0}, pen{0, 0};
    bool open = false;
    auto line_to = [&](Point p) {
        if (p.x != pen.x || p.y != pen.y) SegmentList_Add(out, pen, p);
        pen = p;
    };
    auto close = [&]() {
        if (open) line_to(start);
        open = false;
    };
    for (size_t i = 0; i < count; i++) {
        Point p{v[i].x * scale, -v[i].y * scale};
        switch (v[i].type) {
        case OUTLINE_MOVE:
            close();
            start = pen = p;
            open = true;
            break;
        case OUTLINE_LINE:
            line_to(p);
            break;
        case OUTLINE_QUAD: {
            Point c{v[i].cx * scale, -v[i].cy * scale}, p0 = pen;
            int n = StepsFor(Length(p0.x - 2 * c.x + p.x, p0.y - 2 * c.y + p.y), 0.125f);
            for (int k = 1; k <= n; k++) {
                float t = float(k) / float(n), u = 1.0f - t;
                line_to(k == n ? p
                               : Point{u * u * p0.x + 2 * u * t * c.x + t * t * p.x,
                                       u * u * p0.y + 2 * u * t * c.y + t * t * p.y});
            }
            break;
        }
        case OUTLINE_CUBIC: {
            Point c1{v[i].cx * scale, -v[i].cy * scale}, c2{v[i].cx1 * scale, -v[i].cy1 * scale}, p0 = pen;
            float d1 = Length(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y);
            float d2 = Length(c1.x - 2 * c2.x + p.x, c1.y - 2 * c2.y + p.y);
            int n = StepsFor(std::fmax(d1, d2), 0.75f);
            for (int k = 1; k <= n; k++) {
                float t = float(k) / float(n), u = 1.0f - t;
                float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                line_to(k == n ? p
                               : Point{a * p0.x + b * c1.x + c * c2.x + d * p.x,
                                       a * p0.y + b * c1.y + c * c2.y + d * p.y});
            }
            break;
        }
        default:
            break;
        }
    }
    close();
}

}  // namespace

int GlyphSDF_Render(const GlyphOutline* outline, float scale, int x0, int y0, int w, int h, float per_pixel,
                    uint8_t* out) {
    if (w <= 0 || h <= 0 || !(scale > 0.0f) || !(per_pixel > 0.0f)) return 0;
    if (!outline || outline->vertices.empty()) return 0;
    SegmentList list{nullptr, 0, 0, false};
    Flatten(outline->vertices.data(), outline->vertices.size(), scale, &list);
    const size_t texels = size_t(w) * size_t(h);
    float* dist2 = list.out_of_memory ? nullptr : static_cast<float*>(malloc(texels * sizeof(float)));
    // A row crosses each line at most once.
    Crossing* crossings = dist2 ? static_cast<Crossing*>(malloc((list.count + 1) * sizeof(Crossing))) : nullptr;
    if (!crossings) {
        free(list.items);
        free(dist2);
        return -1;
    }
    const Segment* segments = list.items;
    const Segment* segments_end = list.items + list.count;
    // Move into the field's own frame: texel (i, j) is sampled at (i + 0.5, j + 0.5).
    for (Segment* s = list.items; s != segments_end; s++) {
        s->a.x -= float(x0), s->a.y -= float(y0);
        s->b.x -= float(x0), s->b.y -= float(y0);
    }

    // Distances past this saturate the byte on both sides of the outline.
    const float reach = float(FONT_SDF_ON_EDGE) / per_pixel;
    const float reach2 = reach * reach;
    std::fill(dist2, dist2 + texels, reach2);
    for (const Segment* line = segments; line != segments_end; line++) {
        const Segment& s = *line;
        int i0 = std::max(0, int(std::floor(std::fmin(s.a.x, s.b.x) - reach - 0.5f)));
        int i1 = std::min(w - 1, int(std::ceil(std::fmax(s.a.x, s.b.x) + reach - 0.5f)));
        int j0 = std::max(0, int(std::floor(std::fmin(s.a.y, s.b.y) - reach - 0.5f)));
        int j1 = std::min(h - 1, int(std::ceil(std::fmax(s.a.y, s.b.y) + reach - 0.5f)));
        float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
        float len2 = dx * dx + dy * dy;
        float inv = len2 > 0.0f ? 1.0f / len2 : 0.0f;
        for (int j = j0; j <= j1; j++) {
            float py = float(j) + 0.5f - s.a.y;
            float* row = &dist2[size_t(j) * size_t(w)];
            for (int i = i0; i <= i1; i++) {
                float px = float(i) + 0.5f - s.a.x;
                float t = std::clamp((px * dx + py * dy) * inv, 0.0f, 1.0f);
                float ex = px - t * dx, ey = py - t * dy;
                float d = ex * ex + ey * ey;
                if (d < row[i]) row[i] = d;
            }
        }
    }

    for (int j = 0; j < h; j++) {
        float sy = float(j) + 0.5f;
        size_t crossed = 0;
        for (const Segment* line = segments; line != segments_end; line++) {
            const Segment& s = *line;
            int dir = (s.a.y <= sy && sy < s.b.y) ? 1 : (s.b.y <= sy && sy < s.a.y) ? -1 : 0;
            if (!dir) continue;
            float t = (sy - s.a.y) / (s.b.y - s.a.y);
            crossings[crossed++] = Crossing{s.a.x + t * (s.b.x - s.a.x), dir};
        }
        std::sort(crossings, crossings + crossed, [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        size_t next = 0;
        int winding = 0;
        for (int i = 0; i < w; i++) {
            float sx = float(i) + 0.5f;
            while (next < crossed && crossings[next].x < sx) winding += crossings[next++].dir;
            float d = std::sqrt(dist2[size_t(j) * size_t(w) + size_t(i)]);
            float value = float(FONT_SDF_ON_EDGE) + per_pixel * (winding ? d : -d);
            out[size_t(j) * size_t(w) + size_t(i)] = uint8_t(std::clamp(value, 0.0f, 255.0f));
        }
    }
    free(list.items);
    free(dist2);
    free(crossings);
    return 1;
}
