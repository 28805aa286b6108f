#pragma once
// State shared by the image set's sources: one set per process, built for
// one engine context.

#include <cstdint>

#include "game/table/images/resim.h"

struct ResimSeti {
    // Per art slot: texture id (0 none), pixel size, present flag.
    uint32_t doku[RESIM_SAYISI];
    int32_t en[RESIM_SAYISI];
    int32_t boy[RESIM_SAYISI];
    uint8_t var[RESIM_SAYISI];
    // Generated textures (0 when their creation failed).
    uint32_t nokta, yumusak, gecis, kenar, yuvarlak, golge, kaide;
    uint8_t gri;  // QND_GRI was on at the last set-up
    App* app;     // the context the ids belong to; null when forgotten
};

extern ResimSeti g_resim;
