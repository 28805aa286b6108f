// The free-rectangle list: its choice rule, and its pruning, which skips the
// comparisons that cannot remove anything, against a check of every pair.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sprites/atlas/atlas_packer.h"

namespace {

bool Inside(const AtlasFreeRect& a, const AtlasFreeRect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

bool Same(const AtlasFreeRect& a, const AtlasFreeRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The update exactly as the rule reads: split, drop empty ones, then compare
// every position with every other one.
void ReferencePlace(std::vector<AtlasFreeRect>& list, const AtlasFreeRect& b) {
    const size_t before = list.size();
    for (size_t i = 0; i < before; i++) {
        AtlasFreeRect f = list[i];
        if (!(f.x < b.x + b.width && b.x < f.x + f.width && f.y < b.y + b.height && b.y < f.y + f.height)) continue;
        if (f.x < b.x) list.push_back({f.x, f.y, b.x - f.x, f.height});
        if (f.x + f.width - b.x - b.width > 0) list.push_back({b.x + b.width, f.y, f.x + f.width - b.x - b.width, f.height});
        if (f.y < b.y) list.push_back({f.x, f.y, f.width, b.y - f.y});
        if (f.y + f.height - b.y - b.height > 0)
            list.push_back({f.x, b.y + b.height, f.width, f.y + f.height - b.y - b.height});
        list[i].width = 0;
    }
    std::vector<AtlasFreeRect> kept;
    for (const AtlasFreeRect& r : list)
        if (r.width > 0 && r.height > 0) kept.push_back(r);
    list = kept;
    size_t j = 0;
    while (j < list.size()) {
        bool removed = false;
        for (size_t k = 0; k < list.size() && !removed; k++) {
            if (k == j || !Inside(list[j], list[k]) || (Same(list[j], list[k]) && k > j)) continue;
            list[j] = list.back();
            list.pop_back();
            removed = true;
        }
        if (!removed) j++;
    }
}

}  // namespace

TEST(AtlasPacker, PruningMatchesACheckOfEveryPair) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; round++) {
        const int size = round % 2 ? 512 : 256;
        AtlasFreeList list = {};
        ASSERT_EQ(AtlasFreeList_Reset(&list, size), 1);
        std::vector<AtlasFreeRect> reference = {{0, 0, size, size}};
        std::uniform_int_distribution<int> side(1, round < 10 ? 40 : 9);
        for (int placed = 0; placed < 400; placed++) {
            const int w = side(random), h = side(random);
            const int32_t at = AtlasFreeList_Choose(&list, w, h);
            if (at < 0) break;
            const AtlasFreeRect block{list.rects[at].x, list.rects[at].y, w, h};
            AtlasFreeList_Place(&list, block);
            ReferencePlace(reference, block);
            ASSERT_EQ(size_t(list.count), reference.size()) << "round " << round << " block " << placed;
            for (int32_t i = 0; i < list.count; i++)
                ASSERT_TRUE(Same(list.rects[i], reference[size_t(i)])) << "round " << round << " block " << placed;
        }
        AtlasFreeList_Free(&list);
    }
}

// Best short side fit, then the long side, then the higher, then the more left
// rectangle, then the earlier one.
TEST(AtlasPacker, ChoiceFollowsTheTieBreaks) {
    struct Case {
        std::vector<AtlasFreeRect> rects;
        int width, height;
        int32_t want;
    } cases[] = {
        {{{0, 0, 20, 20}, {0, 0, 12, 30}}, 10, 10, 1},           // short leftover 2 beats 10
        {{{0, 0, 12, 40}, {0, 0, 12, 30}}, 10, 10, 1},           // same short side, shorter long side
        {{{0, 9, 12, 30}, {5, 3, 12, 30}}, 10, 10, 1},           // higher
        {{{9, 3, 12, 30}, {5, 3, 12, 30}}, 10, 10, 1},           // more left
        {{{5, 3, 12, 30}, {5, 3, 12, 30}}, 10, 10, 0},           // identical: the earlier
        {{{0, 0, 9, 100}, {0, 0, 100, 9}}, 10, 10, -1},          // nothing fits
        {{{0, 0, 10, 10}, {0, 0, 11, 10}}, 10, 10, 0},           // an exact fit
    };
    for (const Case& c : cases) {
        AtlasFreeList list = {};
        list.rects = const_cast<AtlasFreeRect*>(c.rects.data());
        list.count = int32_t(c.rects.size());
        EXPECT_EQ(AtlasFreeList_Choose(&list, c.width, c.height), c.want);
    }
}
