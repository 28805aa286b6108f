// The silhouette pass over sorted pairs: which occludees get copies, the
// silhouette point, and masks undone and restored around the copies.
#include <vector>

#include "tests/render_view/view_fixture.h"

namespace {

// One item as Run lays it out: its draw type, its occlusion role (going by this file's own
// comments, 2 is an occludee and 1 an occluder) and its mask interaction.
struct Spec {
    uint8_t type;
    uint8_t occlusion;
    uint8_t mask_interaction;
};

// Fills the view's item, silhouette and pair arrays by hand, so the silhouette pass can be run on
// an already sorted list without a real frame.
class SilhouetteTest : public ViewTest {
protected:
    // Lays the items out in sort order (key = position) in the view arrays
    // and runs the pass; returns the pairs as (type, occlusion, mode) rows.
    std::vector<SortPair> Run(const std::vector<Spec>& specs, uint64_t point_key, int32_t* count) {
        Renderer* r = app.renderer;
        ViewState& v = r->view;
        int32_t n = int32_t(specs.size());
        // The silhouettes array starts from the old item capacity so that it can then be grown to
        // match the items array once that has grown.
        int32_t silhouettes = v.item_capacity;
        EXPECT_TRUE(View_GrowArray(&v.items, &v.item_capacity, n));
        EXPECT_TRUE(View_GrowArray(&v.silhouettes, &silhouettes, v.item_capacity));
        // The scratch and instance-offset arrays follow the pair capacity in the same way as the
        // silhouettes follow the items.
        int32_t scratch = v.pair_capacity, offsets = v.pair_capacity;
        EXPECT_TRUE(View_GrowArray(&v.packed, &v.pair_capacity, n));
        EXPECT_TRUE(View_GrowArray(&v.scratch, &scratch, v.pair_capacity));
        EXPECT_TRUE(View_GrowArray(&v.instance_offsets, &offsets, v.pair_capacity));
        for (int32_t i = 0; i < n; i++) {
            ViewItem item{};
            item.type = specs[size_t(i)].type;
            item.occlusion = specs[size_t(i)].occlusion;
            item.mask_interaction = specs[size_t(i)].mask_interaction;
            item.count = 1;
            // Keys sit at bit 40 and up, so item i sorts at position i. Item 0 has key 1<<40 and
            // item 1 has key 2<<40, and point keys are compared against these.
            item.key = uint64_t(i + 1) << 40;
            v.items[i] = item;
            // Every item gets a red silhouette colour at half alpha, which the first test reads
            // back through the copy's index.
            v.silhouettes[i] = {{1, 0, 0, 0.5f}, 0};
            v.packed[i] = {item.key, uint32_t(i)};
        }
        v.silhouette_point_key = point_key;
        // Clear the point index and switch silhouettes on, so the pass alone decides whether they
        // stay active.
        v.silhouette_point_index = -1;
        r->silhouettes_active = 1;
        *count = n;
        // The count goes in as n and comes back including any appended copies and mask items. The
        // result is copied out because it lives in view state.
        SortPair* pairs = SilhouettePass(&app, r, v.packed, count, n);
        return std::vector<SortPair>(pairs, pairs + *count);
    }
    const ViewItem& Item(const SortPair& p) { return app.renderer->view.items[p.index]; }
};

constexpr uint8_t kSprite = DRAW_TYPE_SPRITE, kWrite = DRAW_TYPE_MASK_WRITE, kClear = DRAW_TYPE_MASK_CLEAR;

// Items 0 and 2 are occludees and item 1 is the only occluder, so only item 0 lies before it. The
// pass adds one pair at index 3 with item 0's key: a copy drawn unlit, in silhouette mode and with
// no occlusion.
TEST_F(SilhouetteTest, OnlyOccludeesBeforeTheLastOccluderGetACopy) {
    int32_t count = 0;
    std::vector<SortPair> pairs = Run({{kSprite, 2, 0}, {kSprite, 1, 0}, {kSprite, 2, 0}}, ~0ull, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(pairs[3].key, pairs[0].key);
    const ViewItem& copy = Item(pairs[3]);
    EXPECT_EQ(pairs[3].index, 3u);
    EXPECT_EQ(copy.silhouette_mode, 1);
    EXPECT_EQ(copy.unlit, 1);
    EXPECT_EQ(copy.occlusion, 0);
    EXPECT_FLOAT_EQ(app.renderer->view.silhouettes[pairs[3].index].color[0], 1.0f);
    EXPECT_EQ(app.renderer->silhouettes_active, 1);
}

TEST_F(SilhouetteTest, NothingToCopyTurnsSilhouettesOff) {
    struct Case {
        const char* name;
        std::vector<Spec> items;
        uint64_t point;
    } cases[] = {
        {"point before every item", {{kSprite, 2, 0}, {kSprite, 1, 0}}, 0},
        {"a line is never copied", {{DRAW_TYPE_CORNERS, 2, 0}, {kSprite, 1, 0}}, ~0ull},
        {"occluder after the point", {{kSprite, 2, 0}, {kSprite, 1, 0}}, 2ull << 40},
    };
    // In the last case the point key equals the occluder's key, and no copy is expected.
    for (const Case& c : cases) {
        int32_t count = 0;
        std::vector<SortPair> pairs = Run(c.items, c.point, &count);
        EXPECT_EQ(count, int32_t(c.items.size())) << c.name;
        EXPECT_EQ(app.renderer->silhouettes_active, 0) << c.name;
        // With nothing copied, the pairs keep their original order and indices.
        for (size_t i = 0; i < pairs.size(); i++) EXPECT_EQ(pairs[i].index, uint32_t(i)) << c.name;
    }
}

// Item 0 is an occludee that interacts with masks, then come a mask write and an occluder. The
// point key 4<<40 falls on item 3.
TEST_F(SilhouetteTest, AMaskBetweenOccludeeAndPointIsUndoneAndRestored) {
    int32_t count = 0;
    std::vector<SortPair> pairs =
        Run({{kSprite, 2, 1}, {kWrite, 0, 0}, {kSprite, 1, 0}, {kSprite, 0, 0}}, 4ull << 40, &count);
    // The 4 items plus a mask clear, a silhouette copy and the mask written again make 7.
    ASSERT_EQ(count, 7);
    std::vector<uint8_t> types;
    for (const SortPair& p : pairs) types.push_back(Item(p).type);
    // occludee, mask, occluder | mask undone, silhouette copy, mask again | the rest
    EXPECT_EQ(types, (std::vector<uint8_t>{kSprite, kWrite, kSprite, kClear, kSprite, kWrite, kSprite}));
    EXPECT_EQ(Item(pairs[4]).silhouette_mode, 1);
    // The restoring write reuses item 1 rather than a new item. The clear before the copy is the
    // only added mask item.
    EXPECT_EQ(pairs[5].index, 1u);
    EXPECT_EQ(pairs[6].index, 3u);
    EXPECT_EQ(Item(pairs[6]).occlusion, 0);  // after the point
}

}  // namespace
