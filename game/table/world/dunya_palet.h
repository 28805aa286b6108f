/*
 * Constant RGB palettes that the world picture's layers index by shade level, and the helpers that
 * write an opaque RGBA pixel from them. ZEMIN adds an outer index of four ground sets before the
 * shade row, so it is read as ZEMIN[set][shade][channel]. The sprite and plate code in
 * nesneler.cpp turns a shading value in [0, 1) into a row by scaling it by the last row index,
 * dithering it and capping the result at that index.
 */
#pragma once
// The world picture's colour tables (RGB, darkest first).

#include <cstdint>

using Rgb = uint8_t[3];

inline constexpr uint8_t ZEMIN[4][4][3] = {
    {{58, 104, 58}, {80, 132, 66}, {108, 158, 76}, {142, 184, 94}},     // meadow
    {{28, 66, 42}, {40, 88, 50}, {56, 112, 58}, {78, 136, 68}},         // forest
    {{150, 170, 198}, {182, 198, 220}, {212, 224, 238}, {238, 244, 252}}, // snow
    {{44, 36, 38}, {62, 50, 50}, {84, 68, 62}, {108, 88, 76}},          // volcanic
};
inline constexpr uint8_t KUM[3][3] = {{190, 164, 108}, {210, 186, 128}, {230, 210, 154}};
inline constexpr uint8_t DENIZ[4][3] = {{22, 50, 84}, {30, 70, 108}, {44, 96, 136}, {190, 220, 232}};
inline constexpr uint8_t BUZ[3][3] = {{112, 156, 196}, {146, 186, 220}, {196, 224, 244}};
inline constexpr uint8_t LAV[3][3] = {{196, 58, 30}, {238, 118, 38}, {255, 198, 88}};
inline constexpr uint8_t TAS[4][3] = {{46, 46, 54}, {92, 94, 104}, {116, 118, 128}, {142, 144, 152}};
inline constexpr uint8_t ALTIN[4][3] = {{82, 60, 28}, {150, 118, 56}, {190, 154, 78}, {224, 190, 110}};
inline constexpr uint8_t TOPRAK[4][3] = {{68, 50, 36}, {118, 90, 60}, {144, 112, 76}, {168, 136, 96}};
inline constexpr uint8_t IZ[3][3] = {{78, 66, 46}, {112, 98, 70}, {138, 122, 90}};

// Fill of the pine sprite: CAM for object type 0, KARLI for type 1; only rows 0 to 2 are read.
inline constexpr uint8_t CAM[3][3] = {{22, 54, 36}, {34, 78, 46}, {58, 108, 58}};
inline constexpr uint8_t KARLI[3][3] = {{40, 72, 74}, {62, 98, 96}, {226, 236, 246}};
inline constexpr uint8_t YAPRAK[4][3] = {{36, 82, 44}, {56, 112, 52}, {84, 142, 62}, {130, 176, 82}};
inline constexpr uint8_t CALI[3][3] = {{40, 86, 44}, {64, 116, 54}, {98, 150, 70}};
inline constexpr uint8_t KAYA[3][3] = {{70, 70, 78}, {104, 104, 112}, {144, 144, 150}};
// Row 0 is the plate's one-pixel rim; rows 1 to 3 serve the bevel and the dithered inner fill.
inline constexpr uint8_t PLAKA[4][3] = {{40, 38, 44}, {104, 100, 104}, {136, 132, 134}, {172, 168, 166}};

// A picture pixel: RGB from the table, alpha always opaque.
inline void Piksel_Yaz(uint8_t* p, const uint8_t rgb[3]) {
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    // Alpha is written every time, so the texture never shows through, whatever the buffer held
    // before.
    p[3] = 255;
}
inline void Piksel_Yaz(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    Piksel_Yaz(p, rgb);
}
// Each byte times f, truncated.
inline void Piksel_Olcekle(uint8_t* p, const uint8_t rgb[3], float f) {
    // With f below 1 this darkens: a byte of 142 times 0.72 gives 102.24, stored as 102.
    Piksel_Yaz(p, uint8_t(int(float(rgb[0]) * f)), uint8_t(int(float(rgb[1]) * f)), uint8_t(int(float(rgb[2]) * f)));
}
