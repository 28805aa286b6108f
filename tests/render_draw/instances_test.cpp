// Instance writing on the recording back end: the bytes do not depend on the
// worker count, the buffer grows in powers of two and is kept, silhouette
// copies are recoloured, and a view too large for one buffer draws nothing.

#include "tests/render_draw/draw_fixture.h"

#include <algorithm>

#include "render/sprites/sprite_geometry.h"

namespace {

class InstanceTest : public DrawTest {
protected:
    // The instance bytes of the last write, up to the end of its rows.
    std::vector<uint8_t> WrittenBytes(int64_t size) {
        // Returns the first size bytes of the instance buffer's latest uploaded version, or an
        // empty vector if the buffer was never recorded.
        RecordedBuffer* b = RecordingGPU_Buffer(r->draw.instances);
        if (!b) return {};
        return std::vector<uint8_t>(b->versions.back().begin(), b->versions.back().begin() + size);
    }
};

// 2048 sprites, every seventh one sliced, are written with 0, 1 and 3 workers, for both 2047 and
// 2048 items. Bytes and offsets must match the single-thread reference.
TEST_F(InstanceTest, BytesAreTheSameForAnyWorkerCountAroundTheParallelThreshold) {
    uint32_t sprite = MakeSprite(texture_a);
    uint32_t sliced = MakeSprite(texture_b, 20.0f);
    for (int i = 0; i < 2048; i++) {
        // The sprites form a grid 50 columns wide, with columns 0.3 apart and rows 0.2 apart.
        SpriteRenderer* s = AddSprite(i % 7 == 0 ? sliced : sprite, float(i % 50) * 0.3f, float(i / 50) * 0.2f);
        s->color[0] = float(i % 11) / 10.0f;
        s->order_in_layer = i;  // a fixed order, whatever the positions
        if (i % 7 == 0) {
            s->draw_mode = 1;
            s->size[0] = 2.0f;
            s->size[1] = 1.5f;
        }
    }
    Transform_UpdateWorld(&app);
    RenderView view = TargetView(target, 1000.0f);
    // Both sizes: 2047 items stay on the calling thread, 2048 go to jobs.
    for (int32_t n : {2047, 2048}) {
        std::vector<uint8_t> reference;
        std::vector<uint32_t> reference_offsets;
        for (int workers : {0, 1, 3}) {
            StartWorkers(workers);
            int32_t count = 0;
            // The view is prepared again for each worker count, so both the gathering and the
            // sorting run under that worker setup.
            SortPair* sorted = PrepareView(&app, &view, &count, nullptr);
            ASSERT_EQ(count, 2048);
            ASSERT_EQ(WriteInstances(&app, r, sorted, n), 1);
            const ViewItem& last = r->view.items[sorted[n - 1].index];
            // The written span ends at the last item's offset plus its rows times 80 bytes.
            int64_t end = int64_t(r->view.instance_offsets[n - 1]) + int64_t(last.count) * 80;
            std::vector<uint8_t> bytes = WrittenBytes(end);
            std::vector<uint32_t> offsets(r->view.instance_offsets, r->view.instance_offsets + n);
            if (workers == 0) {
                reference = bytes;
                reference_offsets = offsets;
                // Sliced sprites wrote nine rows each.
                EXPECT_GT(end, int64_t(n) * 80);
            } else {
                EXPECT_TRUE(bytes == reference) << n << " items, " << workers << " workers";
                EXPECT_EQ(offsets, reference_offsets);
            }
        }
    }
}

TEST_F(InstanceTest, BufferGrowsInPowersOfTwoAndIsKeptForSmallerViews) {
    std::vector<SpriteInstance> rows(1000);
    // 820 × 80 = 65,600 bytes, just over 65,536, so the buffer grows to the next power of two,
    // 131,072.
    ViewItem big = QuadItem(rows.data(), 820, int32_t(texture_a));  // 65,600 bytes: just over 64 KiB
    Place({big});
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), 1), 1);
    GPUBuffer* buffer = r->draw.instances;
    EXPECT_EQ(GPU_BufferSize(buffer), 131072);
    ViewItem small = QuadItem(rows.data(), 10, int32_t(texture_a));
    Place({small});
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), 1), 1);
    // A smaller view keeps the same buffer at the same size.
    EXPECT_EQ(r->draw.instances, buffer);
    EXPECT_EQ(GPU_BufferSize(r->draw.instances), 131072);
    ViewItem first = QuadItem(rows.data(), 800, int32_t(texture_a));  // 64,000 bytes fit the first size
    // Rebuilding the fixture gives a renderer with no buffer, so 800 × 80 = 64,000 bytes fits the
    // first size of 65,536.
    DrawTest::TearDown();
    DrawTest::SetUp();
    Place({first});
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), 1), 1);
    EXPECT_EQ(GPU_BufferSize(r->draw.instances), 65536);
}

// With a snap scale of 16, positions round to sixteenths. 1.03 × 16 = 16.48 becomes 16, giving
// 1.0. 1.04 × 16 = 16.64 becomes 17, giving 1.0625. 0.5 is rounded up to 1, giving 0.0625.
TEST_F(InstanceTest, PixelSnapMovesSpritesToTheGrid) {
    uint32_t sprite = MakeSprite(texture_a);
    struct Case {
        float x, y, snapped_x, snapped_y;
    } cases[] = {{1.03f, -1.03f, 1.0f, -1.0f}, {1.04f, 0.5f / 16.0f, 1.0625f, 0.0625f}};
    // Each sprite's case index is its order in layer, so row i belongs to case i.
    for (const Case& c : cases) AddSprite(sprite, c.x, c.y, 0.013f)->order_in_layer = int32_t(&c - cases);
    Transform_UpdateWorld(&app);
    RenderView view = TargetView(target);
    view.pixel_snap_scale = 16.0f;
    DrawViewDirect(&app, &view, nullptr);
    // The renderer's snap scale reads 0 again once the view is drawn.
    EXPECT_EQ(r->pixel_snap_scale, 0.0f);
    auto bytes = WrittenBytes(160);
    ASSERT_EQ(bytes.size(), 160u);
    for (int i = 0; i < 2; i++) {
        SpriteInstance row;
        memcpy(&row, bytes.data() + i * 80, 80);
        // The quad's origin corner is half a unit left of and below the position.
        EXPECT_FLOAT_EQ(row.c0[3], cases[i].snapped_x - 0.5f) << i;
        EXPECT_FLOAT_EQ(row.c1[3], cases[i].snapped_y - 0.5f) << i;
        EXPECT_FLOAT_EQ(row.c2[3], 0.013f) << "z is not snapped";
    }
}

// Silhouette mode 2 replaces each row's RGB with the slot's and multiplies the alpha: 0.5 × 0.8 =
// 0.4. This holds for a row built from a renderer, a copied affine row and a triangle row.
TEST_F(InstanceTest, SilhouetteMaterialCopiesTakeTheSilhouetteColour) {
    uint32_t sprite = MakeSprite(texture_a);
    SpriteRenderer s{};
    s.sprite = sprite;
    s.color[0] = s.color[1] = s.color[2] = 1.0f;
    s.color[3] = 0.5f;
    float world[16];
    Identity(world);

    SpriteInstance affine{};
    affine.color[0] = affine.color[1] = affine.color[2] = 1.0f;
    affine.color[3] = 0.5f;
    SpriteInstance triangle{};
    const float half_color[4] = {0.2f, 0.2f, 0.2f, 0.5f};
    uint32_t words[2];
    PackHalfColor(half_color, words);
    // Triangle rows hold their colour as four halves in two words at byte 64.
    memcpy(reinterpret_cast<uint8_t*>(&triangle) + 64, words, 8);

    // This item builds its row from the SpriteRenderer and the identity world, not from a prepared
    // row.
    ViewItem built = QuadItem(nullptr, 1, int32_t(texture_a));
    built.source = &s;
    built.instance_source = INSTANCE_SPRITE_SIMPLE;
    built.world = world;
    ViewItem copied = QuadItem(&affine, 1, int32_t(texture_a));
    ViewItem tri = QuadItem(&triangle, 1, int32_t(texture_a));
    tri.type = DRAW_TYPE_TRIANGLES;
    for (ViewItem* item : {&built, &copied, &tri}) item->silhouette_mode = 2;
    SilhouetteSlot slot = {{1, 0, 0, 0.8f}, 0};
    Place({built, copied, tri}, {slot, slot, slot});
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), 3), 1);
    auto bytes = WrittenBytes(240);
    for (int i = 0; i < 2; i++) {
        SpriteInstance row;
        memcpy(&row, bytes.data() + i * 80, 80);
        EXPECT_FLOAT_EQ(row.color[0], 1.0f) << i;
        EXPECT_FLOAT_EQ(row.color[1], 0.0f) << i;
        EXPECT_FLOAT_EQ(row.color[3], 0.4f) << i;
    }
    uint32_t written[2];
    memcpy(written, bytes.data() + 160 + 64, 8);
    // The low half of the first word is red, the high half is green, and the high half of the
    // second word is alpha, compared within half precision.
    EXPECT_FLOAT_EQ(HalfToFloat(uint16_t(written[0])), 1.0f);
    EXPECT_FLOAT_EQ(HalfToFloat(uint16_t(written[0] >> 16)), 0.0f);
    EXPECT_NEAR(HalfToFloat(uint16_t(written[1] >> 16)), 0.4f, 1e-3f);
}

// A sliced sprite writes nine quads into an item gathered with twelve. Rows 9 to 11 must be zero,
// and the next item must start at 12 × 80 = 960 bytes.
TEST_F(InstanceTest, DrawnSpriteRowsTheBuilderLeavesAreZeroAndTheNextItemFollows) {
    // A sliced sprite makes nine quads; its item was gathered with twelve.
    SpriteRenderer s{};
    s.sprite = MakeSprite(texture_a, 20.0f);
    s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
    s.draw_mode = 1;
    s.size[0] = s.size[1] = 2.0f;
    float world[16];
    Identity(world);
    ViewItem sliced = QuadItem(nullptr, 12, int32_t(texture_a));
    sliced.source = &s;
    sliced.world = world;
    sliced.instance_source = INSTANCE_SPRITE_DRAWN;
    SpriteInstance next{};
    next.color[0] = 7.0f;
    Place({sliced, QuadItem(&next, 1, int32_t(texture_a))});
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), 2), 1);
    EXPECT_EQ(r->view.instance_offsets[1], 12u * 80u);
    auto bytes = WrittenBytes(13 * 80);
    SpriteInstance row;
    memcpy(&row, bytes.data() + 8 * 80, 80);
    EXPECT_EQ(row.color[3], 1.0f) << "the ninth quad is written";
    for (int i = 9; i < 12; i++) {
        std::vector<uint8_t> zero(80, 0);
        EXPECT_TRUE(std::equal(zero.begin(), zero.end(), bytes.begin() + i * 80)) << i;
    }
    memcpy(&row, bytes.data() + 12 * 80, 80);
    EXPECT_EQ(row.color[0], 7.0f);
}

// 55 × 1,048,576 quads × 80 bytes is more than 2^32 bytes. The view must then draw nothing, create
// no buffer of 1 MiB or more, still clear the view and leave no pass open.
TEST_F(InstanceTest, RowsBeyondOneDeviceBufferDrawNothingAndAllocateNothing) {
    // About 55 tiled sprites of 1,024 x 1,024 quads: 4.4 GB of rows, which a
    // 32-bit sum would wrap to a few hundred megabytes.
    uint32_t sprite = MakeSprite(texture_a);
    for (int i = 0; i < 55; i++) {
        SpriteRenderer* s = AddSprite(sprite, 0, 0);
        s->draw_mode = 2;
        s->size[0] = s->size[1] = 1024.0f;
    }
    Transform_UpdateWorld(&app);
    RenderView view = TargetView(target, 2000.0f);
    RenderStats stats{};
    DrawViewDirect(&app, &view, &stats);
    EXPECT_EQ(RecordingGPU_Count(REC_DRAW_INDEXED), 0);
    EXPECT_EQ(RecordingGPU_Count(REC_CLEAR), 1);  // the view is still cleared
    EXPECT_EQ(RecordingGPU_State().in_pass, 0);
    EXPECT_LT(RecordingGPU_State().largest_buffer, int64_t(1) << 20);
    EXPECT_EQ(stats.draw_calls, 0u);

    // A view whose rows fit draws afterwards.
    World_Clear(&app);
    AddSprite(sprite, 0, 0);
    Transform_UpdateWorld(&app);
    DrawViewDirect(&app, &view, &stats);
    EXPECT_EQ(RecordingGPU_Count(REC_DRAW_INDEXED), 1);
}

}  // namespace
