// The built-in textures the UI, particles and the renderer ask for by name
// ("builtin:UISprite", ..., "builtin:Particle"), drawn from their formulas.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/asset_database_record.h"

namespace {

using CoverageFunc = double (*)(double cx, double cy);

// Signed distance to a box with half-size 10 and corner radius 6 centred on (16,16), so the shape
// reaches 16 pixels out; 0.5 - d turns it into a one-pixel edge ramp. At (31.5,16.5): qx=5.5 and
// qy=-9.5, so the outside part is 5.5, the inside part 0, d=-0.5 and coverage is exactly 1.
double RoundedSquare(double cx, double cy) {
    double qx = std::fabs(cx - 16) - 10, qy = std::fabs(cy - 16) - 10;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - 6;
    return 0.5 - d;
}

// A disc of radius 15.5 around (16,16): the value is how far the pixel centre lies inside the rim,
// so the outermost ring fades over one pixel.
double Knob(double cx, double cy) {
    double dx = cx - 16, dy = cy - 16;
    return 15.5 - std::sqrt(dx * dx + dy * dy);
}

// Projects p onto the line through a and b and clamps t to [0,1], so a point beyond either end is
// measured to that endpoint; a and b must differ or the division is by zero.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay;
    double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
    t = std::clamp(t, 0.0, 1.0);
    double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// Two strokes meeting at (13,23); 3 - distance gives full alpha up to 2 pixels from the line,
// fading to 0 at 3.
double Checkmark(double cx, double cy) {
    double d = std::min(SegmentDistance(cx, cy, 7, 16, 13, 23), SegmentDistance(cx, cy, 13, 23, 25, 9));
    return 3 - d;
}

// The triangle (8,11), (24,11), (16,21) as the largest of three signed distances: the edge at y=11
// and two slanted edges whose normals (10,8) and (-10,8) are divided by their length sqrt(164) to
// give distances in pixels.
double DropdownArrow(double cx, double cy) {
    double s = std::sqrt(164.0);
    double d = std::max({11 - cy, (10 * (cx - 24) + 8 * (cy - 11)) / s, (-10 * (cx - 16) + 8 * (cy - 21)) / s});
    return 0.5 - d;
}

// Fills a 32×32 RGBA buffer (4096 bytes) row by row, white everywhere, with alpha taken from the
// coverage at each pixel centre: below 0 gives 0, above 1 gives 255, and 0.5 rounds to 128.
void DrawCoverage(uint8_t* pixels, CoverageFunc coverage) {
    for (int row = 0; row < 32; row++) {
        for (int column = 0; column < 32; column++) {
            double c = coverage(column + 0.5, row + 0.5);
            uint8_t* p = pixels + (row * 32 + column) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = c < 0 ? 0 : uint8_t(std::min(c, 1.0) * 255 + 0.5);
        }
    }
}

void DrawParticle(uint8_t* pixels) {
    for (int row = 0; row < 64; row++) {
        for (int column = 0; column < 64; column++) {
            // u and v map pixel centres onto (-1,1), so d is 0 at the centre and 1 on the
            // inscribed circle.
            double u = ((column + 0.5) / 64) * 2 - 1, v = ((row + 0.5) / 64) * 2 - 1;
            double d = std::sqrt(u * u + v * v);
            uint8_t* p = pixels + (row * 64 + column) * 4;
            p[0] = p[1] = p[2] = 255;
            if (d >= 1) {
                p[3] = 0;
            } else {
                double t = 1 - d;
                // Smoothstep of t = 1 - d: d=0.5 gives t=0.5, (3-1)·0.25 = 0.5 and alpha 128;
                // alpha falls to 0 with zero slope at the rim.
                p[3] = uint8_t((3 - 2 * t) * t * t * 255 + 0.5);
            }
        }
    }
}

// One named built-in: its texture, its path-index entry and its whole sprite.
void AddBuiltin(AssetDatabase* db, const char* name, int side, const uint8_t* pixels, float pixels_per_unit,
                float border) {
    GPUTexture* gpu = nullptr;
    // Without a device the entry keeps only its size and sprite; with one, a failed upload adds
    // nothing.
    if (db->device) {
        gpu = AssetGpu_Create(db->device, side, side, pixels, 0, 1);
        if (!gpu) return;
    }
    // The index is reserved before the entry is added so the insert below has a free slot; on
    // either failure the texture just made is destroyed.
    if (!AssetDb_IndexReserve(db)) {
        AssetGpu_Destroy(gpu);
        return;
    }
    uint32_t id = AssetDb_AddTextureEntry(db);
    if (!id) {
        AssetGpu_Destroy(gpu);
        return;
    }
    TextureEntry* t = &db->textures[id];
    t->gpu = gpu;
    t->width = t->height = side;
    t->loaded = 1;
    t->filter = 0;
    t->mipmaps = 1;
    t->builtin = 1;
    t->pixels_per_unit = pixels_per_unit;
    t->pivot[0] = t->pivot[1] = 0.5f;
    // The name is accepted with or without the "builtin:" prefix and always stored with it.
    if (!strncmp(name, "builtin:", 8))
        snprintf(t->path, sizeof t->path, "%s", name);
    else
        snprintf(t->path, sizeof t->path, "builtin:%s", name);
    AssetDb_IndexInsert(db, id);
    // The whole sprite covers the full side with a centred pivot and the same border on all four
    // sides.
    Sprite whole = {id, 0, 0, float(side), float(side), 0.5f, 0.5f, pixels_per_unit, {border, border, border, border}};
    db->textures[id].whole_sprite = AssetDb_AddSprite(db, &whole);
}

const struct {
    const char* name;
    CoverageFunc coverage;
    float border;
} kShapes[] = {
    {"UISprite", RoundedSquare, 10},
    {"Knob", Knob, 0},
    {"Checkmark", Checkmark, 0},
    {"DropdownArrow", DropdownArrow, 0},
};

}  // namespace

// Returns the side length drawn (64 or 32), or 0 for an unknown name or a buffer smaller than that
// side squared times 4; shape names only match after the "builtin:" prefix.
int AssetDb_BuiltinPixels(const char* name, uint8_t* pixels, int capacity) {
    if (!name || !pixels) return 0;
    if (!strcmp(name, "builtin:Particle")) {
        if (capacity < 64 * 64 * 4) return 0;
        DrawParticle(pixels);
        return 64;
    }
    for (const auto& shape : kShapes) {
        if (strncmp(name, "builtin:", 8) || strcmp(name + 8, shape.name) || capacity < 32 * 32 * 4) continue;
        DrawCoverage(pixels, shape.coverage);
        return 32;
    }
    return 0;
}

int AssetDb_AddBuiltins(AssetDatabase* db) {
    // One 16384-byte buffer serves both sizes; the result is 1 even when an AddBuiltin call added
    // nothing.
    uint8_t pixels[64 * 64 * 4];
    for (const auto& shape : kShapes) {
        char name[64];
        snprintf(name, sizeof name, "builtin:%s", shape.name);
        int side = AssetDb_BuiltinPixels(name, pixels, sizeof pixels);
        AddBuiltin(db, name, side, pixels, 100, shape.border);
    }
    int side = AssetDb_BuiltinPixels("builtin:Particle", pixels, sizeof pixels);
    AddBuiltin(db, "builtin:Particle", side, pixels, 64, 0);
    return 1;
}
