#pragma once
// Shared inside the board layout: the build steps the ring, strip and dot
// code call on each other, and the build from a given board that tests use to
// feed boards the rules never make.

#include "game/table/board/yerlesim.h"

// One side of the ring: its first ring index, square count, corner square
// centre and the direction the ring runs along it.
struct YerKenar {
    int32_t ilk;
    int32_t sayi;
    float kose_x, kose_y;
    float yon_x, yon_y;
};

// Builds the layout of `tahta` on map `harita` (0..2) into `y`, which is
// wiped first; a board the map cannot place leaves the empty layout.
void yerlesim_kur(Yerlesim* y, const KuralTahta* tahta, int harita);

// Side 0..3 of the ring (0 bottom, 1 left, 2 top, 3 right).
YerKenar kenar(const YerOlcu* o, int yan);
// The rectangle of ring square i.
YerKare halka_karosu(const YerOlcu* o, int i);
// A square has a rectangle.
inline bool yer_yerlesti(const YerKare& k) { return k.w > 0.0f && k.h > 0.0f; }

// Builds wild strip `no` leaving ring square `catal` and places its squares.
void yaban_seridi(Yerlesim* y, const KuralTahta* tahta, int catal, int no);
// Computes the path and gate dots once every square is placed.
void noktalar_kur(Yerlesim* y, const KuralTahta* tahta);
// The point of strip `s` at length `x` along its polyline.
void serit_noktasi(const YabanSeridi* s, float x, float* px, float* py);
