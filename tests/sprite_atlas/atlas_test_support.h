#pragma once
// Helpers of the atlas tests: images with their ".meta" files, atlas files,
// and a capture of the page images a pack builds.

#include <cstdint>
#include <string>
#include <vector>

#include "sprites/atlas/atlas_record.h"
#include "tests/assets/asset_test_support.h"

namespace atlas_test {

// A pixel pattern whose every pixel differs from its neighbours.
inline std::vector<uint8_t> Pattern(int width, int height, uint8_t seed) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(x * 13 + seed), p[1] = uint8_t(y * 29 + seed), p[2] = uint8_t(seed * 7 + x + y), p[3] = 255;
        }
    return rgba;
}

// An image under the fixture's root with an optional ".meta" text.
inline void WriteImage(asset_test::AssetFixture& f, const std::string& path, int width, int height,
                       const std::vector<uint8_t>& rgba, const std::string& meta = "") {
    asset_test::WriteFile(f.Full(path), asset_test::EncodePng(width, height, rgba));
    if (!meta.empty()) asset_test::WriteFile(f.Full(path + ".meta"), meta);
}

inline void WriteAtlas(asset_test::AssetFixture& f, const std::string& path, const std::string& body) {
    asset_test::WriteFile(f.Full(path), "KST_SPRITE_ATLAS 1\n" + body);
}

struct PageImage {
    int32_t atlas, page;
    std::string secondary;
    int32_t width, height;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Keeps every page image built while alive.
struct PageCapture {
    std::vector<PageImage> pages;
    PageCapture() { Atlas_SetPageObserver(Record, this); }
    ~PageCapture() { Atlas_SetPageObserver(nullptr, nullptr); }
    static void Record(void* user, int32_t atlas, int32_t page, const char* secondary, int32_t width,
                       int32_t height, const uint8_t* pixels) {
        PageImage image{atlas, page, secondary ? secondary : "", width, height,
                        std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4)};
        static_cast<PageCapture*>(user)->pages.push_back(std::move(image));
    }
    const PageImage* Find(int32_t atlas, int32_t page, const std::string& secondary = "") const {
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            if (it->atlas == atlas && it->page == page && it->secondary == secondary) return &*it;
        return nullptr;
    }
};

}  // namespace atlas_test
