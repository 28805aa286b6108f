#pragma once
// A frame read back by a GPU test, compared with a reference PNG kept beside
// the suite; KST_UPDATE_REFERENCE=1 writes the reference from the frame.
// Tests include tests/common/stb_image_static.h before this header and
// link the asset test support (PNG encoding).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/assets/asset_test_support.h"

namespace {

// Pixels of `rgba` whose worst colour channel differs from the reference by
// more than `tolerance`; -1, with a failure, when the reference is missing or
// of another size.
inline int Test_PixelsOffReference(const std::string& png, const std::vector<uint8_t>& rgba, int width, int height,
                                   int tolerance) {
    if (getenv("KST_UPDATE_REFERENCE")) {
        std::filesystem::create_directories(std::filesystem::path(png).parent_path());
        asset_test::WriteFile(png, asset_test::EncodePng(width, height, rgba));
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* reference = stbi_load(png.c_str(), &w, &h, &n, 4);
    if (!reference || w != width || h != height || rgba.size() != size_t(width) * size_t(height) * 4) {
        ADD_FAILURE() << "no reference of " << width << " x " << height << " in " << png
                      << " (KST_UPDATE_REFERENCE=1 writes it)";
        stbi_image_free(reference);
        return -1;
    }
    int differing = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(rgba[i + c]) - int(reference[i + c])));
        differing += worst > tolerance;
    }
    stbi_image_free(reference);
    return differing;
}

}  // namespace
