// Random sets of sprites: placed blocks never overlap, stay inside their
// page, every sprite that fits is bound, and packing is repeatable to the byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "assets/asset_database.h"
#include "atlas_test_support.h"
#include "sprites/atlas/sprite_atlas.h"

using asset_test::AssetFixture;
using atlas_test::PageCapture;

namespace {

// One bound sprite as the test sees it on its page: the page index and the padded rectangle in
// page pixels.
struct Block {
    int32_t page, x, y, width, height;
};

// Edges are half-open, so blocks that only touch (a.x + a.width == b.x) do not overlap, and blocks
// on different pages never do.
bool Overlap(const Block& a, const Block& b) {
    return a.page == b.page && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Keeps the captured images of one atlas from index from onward, so a mark taken before a repack
// separates the new pages from the ones built at load.
std::vector<atlas_test::PageImage> PagesOf(const PageCapture& capture, int32_t atlas, size_t from) {
    std::vector<atlas_test::PageImage> pages;
    for (size_t i = from; i < capture.pages.size(); i++)
        if (capture.pages[i].atlas == atlas) pages.push_back(capture.pages[i]);
    return pages;
}

}  // namespace

TEST(AtlasProperty, RandomSpriteSetsPackSoundly) {
    AssetFixture f("atlas_property");
    constexpr int kSheet = 640;
    const std::string png = asset_test::EncodePng(kSheet, kSheet, atlas_test::Pattern(kSheet, kSheet, 5));
    const int32_t max_sizes[] = {128, 256, 512, 1024, 2048};
    // The fixed seed makes every trial's sprite count, padding, page limit and slices the same on
    // each run.
    std::mt19937 random(20261214);
    for (int trial = 0; trial < 10; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int count = std::uniform_int_distribution<int>(8, 48)(random);
        const int padding = std::uniform_int_distribution<int>(0, 32)(random);
        const int32_t max_size = max_sizes[std::uniform_int_distribution<int>(0, 4)(random)];
        std::string image = "Assets/sheet" + std::to_string(trial) + ".png";
        std::string meta = "KST_META 1\nsprite_mode multiple\n";
        std::vector<int> widths, heights;
        for (int i = 0; i < count; i++) {
            int w = std::uniform_int_distribution<int>(1, 300)(random);
            int h = std::uniform_int_distribution<int>(1, 300)(random);
            // The origin range keeps each slice inside the 640 by 640 sheet, e.g. a 300 wide slice
            // starts at x 0 to 340.
            int x = std::uniform_int_distribution<int>(0, kSheet - w)(random);
            int y = std::uniform_int_distribution<int>(0, kSheet - h)(random);
            meta += "slice \"s" + std::to_string(i) + "\" " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(w) + " " + std::to_string(h) + " 0.5 0.5\n";
            widths.push_back(w);
            heights.push_back(h);
        }
        asset_test::WriteFile(f.Full(image), png);
        asset_test::WriteFile(f.Full(image + ".meta"), meta);
        std::string atlas_path = "Assets/a" + std::to_string(trial) + ".spriteatlas";
        atlas_test::WriteAtlas(f, atlas_path,
                               "padding " + std::to_string(padding) + "\nmax_texture_size " +
                                   std::to_string(max_size) + "\nobject \"" + image + "\"\n");
        PageCapture capture;
        asset_test::LogCapture quiet;  // the sprites too large for the pages
        int32_t atlas = SpriteAtlas_Load(&f.app, atlas_path.c_str());
        ASSERT_NE(atlas, 0);

        std::vector<Block> blocks;
        for (int i = 0; i < count; i++) {
            uint32_t sprite = Sprite_Load(&f.app, (image + "#s" + std::to_string(i)).c_str());
            // Padding counts once per side here, e.g. a 300 by 10 slice with padding 32 needs 332,
            // which is over a 256 limit, so that sprite must stay unbound and SpriteAtlas_Of must
            // give 0.
            bool fits = widths[i] + padding <= max_size && heights[i] + padding <= max_size;
            ASSERT_EQ(SpriteAtlas_Of(&f.app, sprite), fits ? atlas : 0) << "sprite " << i;
            if (!fits) continue;
            const Sprite* draw = Sprite_GetDraw(&f.app, sprite);
            int32_t page = -1;
            // The page is found by matching the sprite's draw texture against each page texture;
            // it stays -1 if no page matches.
            for (int32_t p = 0; p < SpriteAtlas_PageCount(&f.app, atlas); p++)
                if (SpriteAtlas_PageTexture(&f.app, atlas, p) == draw->texture) page = p;
            ASSERT_GE(page, 0);
            // The padded block starts padding / 2 before the drawn position, e.g. padding 5 moves
            // it back 2 pixels and makes it 5 wider.
            Block b{page, int32_t(draw->x) - padding / 2, int32_t(draw->y) - padding / 2, widths[i] + padding,
                    heights[i] + padding};
            int page_width = 0, page_height = 0;
            ASSERT_EQ(Texture_Size(&f.app, draw->texture, &page_width, &page_height), 1);
            // Checks the padded block, not only the sprite, against the page's actual texture
            // size.
            ASSERT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= page_width && b.y + b.height <= page_height)
                << "sprite " << i << " outside its " << page_width << "x" << page_height << " page";
            ASSERT_LE(page_width, max_size);
            // Each block is compared with every earlier one, so every pair of bound sprites is
            // checked once.
            for (const Block& other : blocks) ASSERT_FALSE(Overlap(b, other)) << "sprite " << i;
            blocks.push_back(b);
        }

        // Pages from the load start at index 0; mark records where pages from the repack begin.
        std::vector<atlas_test::PageImage> first = PagesOf(capture, atlas, 0);
        size_t mark = capture.pages.size();
        SpriteAtlas_Pack(&f.app, atlas);
        std::vector<atlas_test::PageImage> second = PagesOf(capture, atlas, mark);
        ASSERT_EQ(first.size(), second.size());
        // Both packs must give the same pages in the same order, with equal sizes and identical
        // pixels.
        for (size_t p = 0; p < first.size(); p++) {
            EXPECT_EQ(first[p].width, second[p].width);
            EXPECT_EQ(first[p].height, second[p].height);
            EXPECT_TRUE(first[p].pixels == second[p].pixels) << "page " << p << " differs";
        }
    }
}
