#pragma once
// Helpers of the layout tests: states that pick a map, editable copies of the
// rules' boards and layouts built from them.
#include <cmath>
#include <cstring>
#include <memory>

#include "game/table/board/yerlesim_ic.h"

inline KuralDurum harita_durumu(int harita, int varyant) {
    KuralDurum d;
    std::memset(&d, 0, sizeof d);
    d.ayar.harita = (uint8_t)harita;
    d.ayar.tahta_varyant = (uint8_t)varyant;
    return d;
}

inline std::unique_ptr<KuralTahta> tahta_kopyasi(int harita, int varyant) {
    auto t = std::make_unique<KuralTahta>();
    std::memcpy(t.get(), Kural_TahtaSec(harita, varyant), sizeof(KuralTahta));
    return t;
}

inline std::unique_ptr<Yerlesim> kur(const KuralTahta* t, int harita) {
    auto y = std::make_unique<Yerlesim>();
    yerlesim_kur(y.get(), t, harita);
    return y;
}

// Signed distance of a point from the wild-strip track of a map's measures.
inline float iz_uzakligi(const YerOlcu* o, float x, float y) {
    const float r = o->iz_yaricap;
    const float qx = std::fabs(x) - (o->iz_x - r), qy = std::fabs(y) - (o->iz_y - r);
    const float dx = std::fmax(qx, 0.0f), dy = std::fmax(qy, 0.0f);
    return std::sqrt(dx * dx + dy * dy) + std::fmin(std::fmax(qx, qy), 0.0f) - r;
}

inline bool kare_icinde(const YerKare& k, float x, float y) {
    return std::fabs(x - k.x) < k.w * 0.5f && std::fabs(y - k.y) < k.h * 0.5f;
}
