// Sort keys and the serial and parallel radix sorts.
#include <algorithm>
#include <random>

#include "tests/render_view/view_fixture.h"

namespace {

uint64_t OrderField(uint64_t key) { return (key >> 38) & 0xFFFF; }
uint64_t DistanceField(uint64_t key) { return (key >> 14) & 0xFFFFFF; }

TEST(SortKeys, TransparentLayoutClampsAndOrdersDistances) {
    EXPECT_EQ(OrderField(Render_TransparentKey(0, 40000, 0, 0)), OrderField(Render_TransparentKey(0, 32767, 0, 0)));
    EXPECT_EQ(OrderField(Render_TransparentKey(0, -40000, 0, 0)), 0u);
    EXPECT_EQ(OrderField(Render_TransparentKey(0, -32768, 0, 0)), 0u);
    EXPECT_EQ(DistanceField(Render_TransparentKey(0, 0, 0.0f, 0)), 0x7FFFFFu);
    EXPECT_EQ(DistanceField(Render_TransparentKey(0, 0, -0.0f, 0)), 0x800000u);
    EXPECT_EQ(Render_TransparentKey(300, 0, 0, 0) >> 54 & 0xFF, 255u);
    EXPECT_EQ(Render_TransparentKey(0, 0, 0, 5) & 0x3FFF, Render_TransparentKey(0, 0, 0, 16389) & 0x3FFF);
    EXPECT_EQ(Render_TransparentKey(0, 0, 0, 0) >> 62, 1u);
    // Farther first within a layer and order; negative distances after all positive ones.
    const float distances[] = {1e30f, 100.0f, 1.0f, 0.0f, -0.0f, -1.0f, -1e30f};
    for (size_t i = 1; i < std::size(distances); i++)
        EXPECT_LT(Render_TransparentKey(0, 0, distances[i - 1], 0), Render_TransparentKey(0, 0, distances[i], 0))
            << distances[i];
    EXPECT_LT(Render_TransparentKey(0, 5, -1e30f, 0), Render_TransparentKey(0, 6, 1e30f, 0));
    // Every opaque key is below every transparent one; nearer opaque first.
    EXPECT_LT(Render_OpaqueKey(2, 0x3FFF, 0xFFF, 1e30f), Render_TransparentKey(0, -32768, 1e30f, 0));
    EXPECT_LT(Render_OpaqueKey(1, 3, 4, 1.0f), Render_OpaqueKey(1, 3, 4, 2.0f));
    EXPECT_LT(Render_OpaqueKey(1, 3, 4, -2.0f), Render_OpaqueKey(1, 3, 4, -1.0f));
    EXPECT_LT(Render_OpaqueKey(1, 9, 4, 9.0f), Render_OpaqueKey(2, 0, 0, 0.0f));
}

std::vector<SortPair> RandomPairs(int32_t n, uint32_t seed, uint64_t mask) {
    std::mt19937_64 random(seed);
    std::vector<SortPair> pairs;
    pairs.resize(size_t(n));
    for (int32_t i = 0; i < n; i++) pairs[size_t(i)] = {random() & mask, uint32_t(i)};
    return pairs;
}

std::vector<SortPair> Stable(std::vector<SortPair> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const SortPair& a, const SortPair& b) { return a.key < b.key; });
    return pairs;
}

void ExpectSame(const std::vector<SortPair>& expected, const SortPair* got) {
    for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_EQ(got[i].key, expected[i].key) << i;
        ASSERT_EQ(got[i].index, expected[i].index) << i;
    }
}

class Sorting : public ViewTest {};

TEST_F(Sorting, BothRadixSortsEqualAStableSort) {
    // Few distinct keys make ties, so stability shows; the parallel sort splits
    // by the highest varying bits into buckets of every size, none, or one.
    // The serial sort gathers varying bits into digits: keys shaped like a
    // view's (layer, order, distance and tie fields apart from each other)
    // and bits scattered one by one make digits of several runs each.
    const uint64_t masks[] = {~0ull, 0x4000000000000000ull | 0x0003000000000000ull, 0xFF00000000000F0Full, 0xFFull,
                              0x8000000000000001ull, 0x00C007FFFFFFC003ull, 0x5555555555555555ull, 0};
    for (int workers : {0, 1, 3}) {
        StartWorkers(workers);
        for (int32_t n : {0, 1, 8191, 8192, 32767, 32768, 100000}) {
            for (uint64_t mask : masks) {
                SCOPED_TRACE(testing::Message() << workers << " workers, " << n << " pairs, mask " << mask);
                std::vector<SortPair> pairs = RandomPairs(n, uint32_t(n) + 7, mask), scratch(size_t(n) + 1);
                std::vector<SortPair> expected = Stable(pairs);
                uint64_t key_or = 0, key_and = ~0ull;
                for (const SortPair& p : pairs) {
                    key_or |= p.key;
                    key_and &= p.key;
                }
                SortPair* sorted = SortPairs(&app, app.renderer, pairs.data(), scratch.data(), n, key_or ^ key_and);
                ExpectSame(expected, sorted);
            }
        }
    }
    std::vector<SortPair> one_bit = {{0x4000000000000000ull, 0}, {0, 1}};
    std::vector<SortPair> scratch(2);
    SortPair* sorted = RadixSort(one_bit.data(), scratch.data(), 2);
    EXPECT_EQ(sorted, scratch.data());  // one pass, at byte 56
    EXPECT_EQ(sorted[0].index, 1u);
}

}  // namespace
