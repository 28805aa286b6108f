#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "sprites/outline/outline.h"

namespace {

// A mask drawn as text: rows from the top, '#' solid.
struct Mask {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

Mask Draw(std::vector<std::string> rows) {
    Mask m;
    m.height = int32_t(rows.size());
    m.width = int32_t(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row) m.bytes.push_back(c == '#' ? 255 : 0);
    return m;
}

uint32_t Bits(float detail) {
    uint32_t bits;
    memcpy(&bits, &detail, sizeof bits);
    return bits;
}

using Outline = std::vector<std::pair<float, float>>;

// Traces with generous buffers and returns the outlines.
std::vector<Outline> Trace(const Mask& m, float detail, int32_t point_capacity = 4096, int32_t outline_capacity = 64,
                           int32_t* written = nullptr) {
    std::vector<float> points(size_t(point_capacity) * 2, -7.0f);
    std::vector<int32_t> counts(size_t(outline_capacity), -7);
    int32_t outlines = -1;
    int32_t total = Sprite_GenerateOutlinesFromAlpha(m.bytes.data(), m.width, m.width, m.height, Bits(detail),
                                                     points.data(), counts.data(), point_capacity, outline_capacity,
                                                     &outlines);
    if (written) *written = total;
    std::vector<Outline> result;
    int32_t at = 0;
    for (int32_t i = 0; i < outlines; i++) {
        Outline o;
        for (int32_t k = 0; k < counts[i]; k++, at++) o.push_back({points[at * 2], points[at * 2 + 1]});
        result.push_back(o);
    }
    EXPECT_EQ(at, total);
    // Nothing is written past the points the result reports.
    for (size_t i = size_t(total) * 2; i < points.size(); i++) EXPECT_EQ(points[i], -7.0f);
    return result;
}

Outline Square(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

}  // namespace

TEST(outline_trace, EdgeCasesOfTheTracer) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<Outline> expected;
    };
    const Case cases[] = {
        {"solid square", {"####", "####", "####", "####"}, {Square(0, 0, 4, 4)}},
        {"ring drops its hole", {"#####", "#####", "##.##", "#####", "#####"}, {Square(0, 0, 5, 5)}},
        // Rows are given from the top: the bottom-left pixel and the one up and to its right.
        {"pixels touching at a corner", {".#", "#."}, {Square(0, 0, 1, 1), Square(1, 1, 2, 2)}},
        {"the other diagonal", {"#.", ".#"}, {Square(1, 0, 2, 1), Square(0, 1, 1, 2)}},
        {"clear mask", {"...", "..."}, {}},
        {"stored rows run from the top", {"##.", "...", "..."}, {Square(0, 2, 2, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Trace(Draw(c.rows), 1.0f), c.expected);
    }
}

TEST(outline_trace, ConcaveShapeKeepsItsCorners) {
    // An L: no simplification can drop a corner one pixel or more off the line.
    std::vector<Outline> got = Trace(Draw({"#..", "#..", "###"}), 1.0f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Outline{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}));
}

TEST(outline_trace, DetailSetsTheTolerance) {
    // A 40 x 10 slab with a one-pixel bump on top: detail 1 keeps the bump
    // (tolerance 0.5), detail 0 smooths it away (tolerance 2).
    std::vector<std::string> rows(10, std::string(40, '#'));
    rows.insert(rows.begin(), std::string(20, '.') + "#" + std::string(19, '.'));
    std::vector<Outline> fine = Trace(Draw(rows), 1.0f);
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_EQ(fine[0], (Outline{{0, 0}, {40, 0}, {40, 10}, {21, 10}, {21, 11}, {20, 11}, {20, 10}, {0, 10}}));
    std::vector<Outline> coarse = Trace(Draw(rows), 0.0f);
    ASSERT_EQ(coarse.size(), 1u);
    EXPECT_EQ(coarse[0], Square(0, 0, 40, 10));
    // Out-of-range and NaN details clamp.
    EXPECT_EQ(Trace(Draw(rows), 7.0f), fine);
    EXPECT_EQ(Trace(Draw(rows), -3.0f), coarse);
    EXPECT_EQ(Trace(Draw(rows), NAN), coarse);
}

TEST(outline_trace, CapacitiesDropWhatDoesNotFit) {
    Mask two = Draw({"##.#", "##.."});
    int32_t written = 0;
    // Room for one square only: the first traced one is written.
    std::vector<Outline> got = Trace(two, 1.0f, 4, 8, &written);
    EXPECT_EQ(written, 4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Square(0, 0, 2, 2));
    // A loop too large for what is left is skipped, and a smaller later one still fits.
    got = Trace(Draw({"#...#", "#....", "###.."}), 1.0f, 5, 8, &written);
    EXPECT_EQ(got, (std::vector<Outline>{Square(4, 2, 5, 3)}));
    got = Trace(two, 1.0f, 100, 1, &written);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(Trace(two, 1.0f, 100, 0, &written).size(), 0u);
    EXPECT_EQ(written, 0);
}

TEST(outline_trace, BadInputGivesNothing) {
    uint8_t solid[16];
    memset(solid, 255, sizeof solid);
    float points[64];
    int32_t counts[8];
    int32_t outlines = 99;
    struct Case {
        const uint8_t* mask;
        int32_t stride, width, height, point_capacity, outline_capacity;
        float* points;
        int32_t* counts;
    };
    const Case cases[] = {
        {nullptr, 4, 4, 4, 32, 8, points, counts}, {solid, 4, 0, 4, 32, 8, points, counts},
        {solid, 4, 4, -1, 32, 8, points, counts},  {solid, 3, 4, 4, 32, 8, points, counts},
        {solid, 4, 4, 4, -5, 8, points, counts},   {solid, 4, 4, 4, 32, -5, points, counts},
        {solid, 4, 4, 4, 32, 8, nullptr, counts},  {solid, 4, 4, 4, 32, 8, points, nullptr},
    };
    for (const Case& c : cases) {
        outlines = 99;
        EXPECT_EQ(Sprite_GenerateOutlinesFromAlpha(c.mask, c.stride, c.width, c.height, Bits(1), c.points, c.counts,
                                                   c.point_capacity, c.outline_capacity, &outlines),
                  0);
        EXPECT_EQ(outlines, 0);
    }
    // A null outline count is allowed.
    EXPECT_EQ(Sprite_GenerateOutlinesFromAlpha(solid, 4, 4, 4, Bits(1), points, counts, 32, 8, nullptr), 4);
    // A 2^31-corner grid is refused before anything is allocated or read.
    EXPECT_EQ(Sprite_GenerateOutlinesFromAlpha(solid, 65536, 65536, 65536, Bits(1), points, counts, 32, 8, &outlines),
              0);
}

TEST(outline_clean, RemoveCollinear) {
    float line[] = {0, 0, 1, 0, 2, 0, 2, 2, 0, 2};
    EXPECT_EQ(RemoveCollinear(line, 5, 1e-6), 4);
    EXPECT_EQ(std::vector<float>(line, line + 8), (std::vector<float>{0, 0, 2, 0, 2, 2, 0, 2}));
    float three[] = {0, 0, 1, 1, 2, 2};
    EXPECT_EQ(RemoveCollinear(three, 3, 1e-6), 2);
    // Repeats go (also the last repeating the first); two points stay as they are.
    float repeats[] = {0, 0, 0, 0, 3, 0, 3, 0, 3, 3, 0, 0};
    EXPECT_EQ(RemoveCollinear(repeats, 6, 1e-6), 3);
    EXPECT_EQ(std::vector<float>(repeats, repeats + 6), (std::vector<float>{3, 0, 3, 3, 0, 0}));
    float two[] = {0, 0, 0, 0};
    EXPECT_EQ(RemoveCollinear(two, 2, 1e-6), 2);
    EXPECT_EQ(RemoveCollinear(nullptr, 5, 1e-6), 0);
    // The tolerance is a distance from the line through the neighbours.
    float bent[] = {0, 0, 5, 0.25f, 10, 0, 10, 10};
    EXPECT_EQ(RemoveCollinear(bent, 4, 0.2), 4);
    EXPECT_EQ(RemoveCollinear(bent, 4, 0.3), 3);
}

TEST(outline_clean, SimplifyKeepsFarPoints) {
    // A roof: the ridge is far from the chord, the small kink is not.
    const float points[] = {0, 0, 1, 0.8f, 5, 4, 10, 0};
    uint8_t keep[4] = {1, 0, 0, 1};
    Simplify(points, 0, 3, 0.5, keep);
    EXPECT_EQ(std::vector<uint8_t>(keep, keep + 4), (std::vector<uint8_t>{1, 0, 1, 1}));
    // Coinciding ends measure from the end point; nothing between two neighbours.
    const float loop[] = {0, 0, 3, 4, 0, 0};
    uint8_t keep_loop[3] = {1, 0, 1};
    Simplify(loop, 0, 2, 4.9, keep_loop);
    EXPECT_EQ(keep_loop[1], 1);
    uint8_t keep_pair[2] = {1, 1};
    Simplify(points, 0, 1, 0.0, keep_pair);
}

TEST(outline_image, RectangleOfAnImage) {
    // 6 x 4 RGBA with a 2 x 2 block at columns 3..4, stored rows 1..2.
    const int w = 6, h = 4;
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int row = 1; row <= 2; row++)
        for (int col = 3; col <= 4; col++) rgba[(size_t(row) * w + col) * 4 + 3] = 1;  // any non-zero alpha counts
    float points[64];
    int32_t counts[8];
    // The rectangle (2, 0, 4, 4): the block sits one column in and one row above the bottom.
    ASSERT_EQ(Image_GenerateOutlines(rgba.data(), w, h, 2.9f, 0.5f, 4.2f, 4.9f, 1.0f, points, counts, 32, 8), 1);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(std::vector<float>(points, points + 8), (std::vector<float>{1, 1, 3, 1, 3, 3, 1, 3}));

    struct Bad {
        const char* what;
        float x, y, width, height;
    };
    const Bad bad[] = {
        {"negative x", -1, 0, 2, 2},       {"negative y", 0, -1, 2, 2},   {"zero width", 0, 0, 0.5f, 2},
        {"zero height", 0, 0, 2, 0},       {"past the right", 5, 0, 2, 2}, {"past the bottom", 0, 3, 2, 2},
        {"not a number", NAN, 0, 2, 2},    {"huge", 0, 0, 1e30f, 2},       {"huge offset", 3e9f, 0, 2, 2},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(Image_GenerateOutlines(rgba.data(), w, h, b.x, b.y, b.width, b.height, 1.0f, points, counts, 32, 8),
                  0)
            << b.what;
    EXPECT_EQ(Image_GenerateOutlines(nullptr, w, h, 0, 0, 2, 2, 1.0f, points, counts, 32, 8), 0);
    EXPECT_EQ(Image_GenerateOutlines(rgba.data(), -6, h, 0, 0, 2, 2, 1.0f, points, counts, 32, 8), 0);
}

TEST(outline_image, SpriteWithoutFileGivesItsRectangle) {
    App app{};
    ASSERT_EQ(Asset_Init(&app, "/nonexistent_kst_root", nullptr), 1);
    const uint8_t pixels[4 * 4 * 4] = {};
    uint32_t texture = Texture_Create(&app, 4, 4, pixels, 1);
    ASSERT_NE(texture, 0u);
    Sprite sprite = {texture, 0.0f, 1.0f, 3.7f, 2.0f, 0.5f, 0.5f, 100.0f, {0, 0, 0, 0}};
    uint32_t id = Sprite_Create(&app, &sprite);
    float points[16];
    int32_t counts[2];
    ASSERT_EQ(Sprite_GenerateOutlines(&app, id, 1.0f, points, counts, 8, 2), 1);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(std::vector<float>(points, points + 8), (std::vector<float>{0, 0, 3, 0, 3, 2, 0, 2}));
    EXPECT_EQ(Sprite_GenerateOutlines(&app, id, 1.0f, points, counts, 3, 2), 0);
    EXPECT_EQ(Sprite_GenerateOutlines(&app, id, 1.0f, points, counts, 8, 0), 0);
    EXPECT_EQ(Sprite_GenerateOutlines(&app, 0, 1.0f, points, counts, 8, 2), 0);
    EXPECT_EQ(Sprite_GenerateOutlines(&app, 999, 1.0f, points, counts, 8, 2), 0);
    Sprite thin = sprite;
    thin.width = 0.9f;
    EXPECT_EQ(Sprite_GenerateOutlines(&app, Sprite_Create(&app, &thin), 1.0f, points, counts, 8, 2), 0);
    Asset_Shutdown(&app);
}
