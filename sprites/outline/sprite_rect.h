#pragma once
// Sprite rectangles in whole pixels, shared by the outline sources and the
// physics-shape cache.

#include <cstdint>

// Truncates x, y, width, height toward zero; 0 when a value is not a number
// or does not fit a 32-bit integer.
int SpriteRect_Truncate(const float rect[4], int32_t out[4]);
// 1 when the whole-pixel rectangle has a positive size and lies inside the image.
int SpriteRect_Inside(const int32_t rect[4], int32_t image_width, int32_t image_height);
