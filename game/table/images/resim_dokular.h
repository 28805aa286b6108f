#pragma once
// The seven small textures the table makes in code: sizes and the functions
// that fill their RGBA8 pixels (rows from the top). Kept apart from the set
// so the pictures can be checked without an engine context.

#include <cstdint>

enum {
    NOKTA_EN = 32, NOKTA_BOY = 32,
    YUMUSAK_EN = 64, YUMUSAK_BOY = 64,
    GECIS_EN = 4, GECIS_BOY = 64,
    KENAR_EN = 128, KENAR_BOY = 128,
    YUVARLAK_EN = 128, YUVARLAK_BOY = 128,
    GOLGE_EN = 64, GOLGE_BOY = 64,
    KAIDE_EN = 34, KAIDE_BOY = 15,
};

void Doku_Nokta(uint8_t* piksel);     // white dot with a dark halo
void Doku_Yumusak(uint8_t* piksel);   // white square fading towards its edges
void Doku_Gecis(uint8_t* piksel);     // white, opaque at the top, clear at the bottom
void Doku_Kenar(uint8_t* piksel);     // black vignette, clear in the middle
void Doku_Yuvarlak(uint8_t* piksel);  // white disc of radius 63.5 with a soft rim
void Doku_Golge(uint8_t* piksel);     // white disc, solid to 40 % of the radius
void Doku_Kaide(uint8_t* piksel);     // grey pixel-art pedestal (an elliptical drum)
