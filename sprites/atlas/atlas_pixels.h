#pragma once
// Pixel work of atlas pages, all RGBA8 with row 0 first in memory.

#include <cstdint>

// Copies a width x height rectangle from (source_x, source_y) to (dest_x,
// dest_y) and repeats its edge pixels `extrude` pixels outward, corners
// included; pixels that fall outside either image are skipped.
void AtlasPixels_Blit(uint8_t* dest, int32_t dest_width, int32_t dest_height, const uint8_t* source,
                      int32_t source_width, int32_t source_height, int32_t source_x, int32_t source_y, int32_t width,
                      int32_t height, int32_t dest_x, int32_t dest_y, int32_t extrude);

// Area-weighted, alpha-weighted box filter of the source rectangle down to
// out_width x out_height (one target pixel covers 1/scale source pixels).
// malloc'ed; null without memory.
uint8_t* AtlasPixels_Downscale(const uint8_t* source, int32_t source_width, int32_t source_height, int32_t source_x,
                               int32_t source_y, int32_t width, int32_t height, int32_t out_width, int32_t out_height,
                               float scale);

// A secondary texture of another size than its main texture, resampled
// bilinearly at pixel centres onto the main texture's rectangle (width x
// height from (main_x, main_y) on a main_width x main_height texture).
// malloc'ed; null without memory.
uint8_t* AtlasPixels_Resample(const uint8_t* secondary, int32_t secondary_width, int32_t secondary_height,
                              int32_t main_width, int32_t main_height, int32_t main_x, int32_t main_y, int32_t width,
                              int32_t height);
