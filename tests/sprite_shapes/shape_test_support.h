#pragma once
// Helpers of the sprite shape tests: a scratch data folder with an asset
// database (and a world when asked), sprites made in code, and splines.

#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/sprites.h"
#include "tests/sprite_library/library_test_support.h"

namespace shape_test {

// The sprite-library tests' scratch folder and world, releasing the sprite
// shape state before them.
struct Fixture : library_test::Fixture {
    explicit Fixture(const char* tag, bool world = false) : library_test::Fixture(tag, world) {}
    ~Fixture() {
        if (has_world) World_Clear(&app);  // the controllers free their splines first
        SpriteShapes_Shutdown(&app);
        Lines_Shutdown(&app);
    }
    // A sprite over a new runtime texture of the given size.
    uint32_t MakeSprite(int tw, int th, Sprite s) {
        std::vector<uint8_t> pixels(size_t(tw) * th * 4, 255);
        s.texture = Texture_Create(&app, tw, th, pixels.data(), 0);
        return Sprite_Create(&app, &s);
    }
};

using library_test::Take;

// Straight points (mode 0) at the given x, y pairs.
inline std::vector<SplinePoint> Points(std::initializer_list<float> xy) {
    std::vector<SplinePoint> out;
    for (auto it = xy.begin(); it != xy.end(); it += 2) {
        SplinePoint p;
        Spline_DefaultPoint(&p, it[0], it[1], 0);
        out.push_back(p);
    }
    return out;
}

// The clockwise and counter-clockwise squares of side 2 around the origin.
inline std::vector<SplinePoint> ClockwiseSquare() { return Points({-1, -1, -1, 1, 1, 1, 1, -1}); }
inline std::vector<SplinePoint> CounterClockwiseSquare() { return Points({-1, -1, 1, -1, 1, 1, -1, 1}); }

inline SpriteShapeController Controller() {
    SpriteShapeController c{};
    c.spline_detail = 16;
    c.adaptive_uv = 1;
    c.fill_pixels_per_unit = 100;
    c.corner_angle_threshold = 30;
    c.update_collider = 1;
    c.collider_detail = 16;
    return c;
}

}  // namespace shape_test
