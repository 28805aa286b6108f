#pragma once
// Where every square of the board lies on the table plane, and the wild strips
// and dotted paths between squares.
//
// The rules know the board only as a graph of squares and links; the layout
// gives each square an axis-aligned rectangle in board units: origin at the
// board's centre, x to the right, y down the screen. One layout per map and
// board variant is built on the first query that needs it (main thread only)
// and never changes afterwards. Every query takes the rules state or seat view
// whose settings pick the layout (null: the classic standard board) and never
// fails: a board the layout cannot place gives the empty layout, in which no
// square has a rectangle, so callers draw and place nothing.

#include <cstdint>

#include "game/rules/kural.h"

inline constexpr int YER_SERIT = 4;            // wild strips a layout keeps
inline constexpr int YER_SERIT_NOKTA = 512;    // polyline points of one strip
inline constexpr int YER_NOKTA = 1024;         // path dots
inline constexpr int YER_KAPI_NOKTA = 128;     // gate dots

// The measures of one map (24 four-byte members).
struct YerOlcu {
    int32_t yatay;           // squares on a horizontal ring side, corners excluded (W)
    int32_t dikey;           // squares on a vertical ring side, corners excluded (H)
    float adim;              // pitch of side squares along the side (P)
    float derinlik;          // depth of the ring band; corners are D x D (D)
    float bosluk;            // gap taken off every ring square's width and height (G)
    float ic_x, ic_y;        // inner half extents of the ring band
    float dis_x, dis_y;      // outer half extents of the ring band
    float plaka_x, plaka_y;  // half extents of the board plate
    float kenar_x, kenar_y;  // half extents of the table's outer edge
    float iz_x, iz_y;        // half extents of the wild-strip track (a rounded rectangle)
    float iz_yaricap;        // corner radius of the track (R)
    float serit_karesi;      // side of a wild-strip square
    float kol_karesi;        // side of an arm square
    float buyuk_kol_karesi;  // side of a treasure or keeper arm square
    float merkez;            // side of the centre square
    int32_t izgara;          // 1 = grid map (fixed cell tables), 0 = ring geometry
    float izgara_adim;       // cell pitch of the grid map
    int32_t bos[2];
};

// A map's layout definition: its measures and the places of arm 0's squares.
struct YerTanim {
    const YerOlcu* olcu;
    const float (*kol)[2];  // arm 0 by position: (x, y) from the board centre; null on the grid
    int32_t kol_sayisi;
    int32_t ayna;  // 1: other arms mirror arm 0 in x and y; 0: they turn by quarter turns
};

// A square's rectangle: centre and full size.
struct YerKare {
    float x, y, w, h;
};

// One wild strip: the polyline from the fork square's centre along the track
// to the rejoin square's centre, with cumulative lengths.
struct YabanSeridi {
    int32_t nokta_sayisi;  // 0 = none
    int32_t catal;         // the ring square it leaves
    int32_t donus;         // the ring square it returns to
    float noktalar[YER_SERIT_NOKTA][2];
    float uzunluk[YER_SERIT_NOKTA];  // length from point 0 to point k
};

// The layout of one (map, variant).
struct Yerlesim {
    uint8_t kuruldu;
    const YerTanim* tanim;  // null when the build failed
    int32_t kare_sayisi;    // squares placed (0 = empty layout)
    int32_t halka_sayisi;   // ring squares: 0 .. halka_sayisi - 1 in ring order
    YerKare kareler[KURAL_AZAMI_KARE];  // an unplaced square stays all zero
    YabanSeridi seritler[YER_SERIT];    // in the order their fork squares appear on the ring
    int32_t kare_seridi[KURAL_AZAMI_KARE];  // the strip a square lies on, -1 none
    float kare_konumu[KURAL_AZAMI_KARE];    // arc length of a strip square along its strip
    float sinir[4];                         // min x, min y, max x, max y of placed squares
    float noktalar[YER_NOKTA][2];
    float kapi_noktalari[YER_KAPI_NOKTA][2];
    int32_t nokta_sayisi;
    int32_t kapi_nokta_sayisi;
    uint8_t tasti;  // some strips, strip points or dots did not fit
};

// The layout of the state's map and variant; the all-zero layout for a map byte above 2.
const Yerlesim* yerlesim(const KuralDurum* d);

// The square's rectangle; null outside 0 .. kare_sayisi - 1 and for a square
// the layout did not place.
const YerKare* Yerlesim_Kare(const KuralDurum* d, int kare);
// 1 for a ring square (0 <= kare < halka_sayisi).
int Yerlesim_Halkada(const KuralDurum* d, int kare);
// 1 for the four ring corners; always 0 on the grid map and on the empty layout.
int Yerlesim_Kose(const KuralDurum* d, int kare);
// The board side the square lies on and faces inwards from: 0 bottom, 1 left,
// 2 top, 3 right; -1 for corners, squares off the ring and strips, grid arm
// squares, squares out of range and the empty layout.
int Yerlesim_IcKenar(const KuralDurum* d, int kare);
// The map's measures; null when the layout is empty.
const YerOlcu* Yerlesim_Olcu(const KuralDurum* d);
// Bounds of all placed squares: min x, min y, width, height; all 0 when none is placed.
void Yerlesim_Sinirlar(const KuralDurum* d, float* x, float* y, float* w, float* h);

// The polyline of wild strip 0..3 as (x, y) pairs; null (count 0) when the
// strip is out of range or has fewer than 2 points.
const float* Yerlesim_YabanIzi(const KuralDurum* d, int serit, int32_t* sayi);
// The point a fraction t (clamped to 0..1) of the way from one square to the
// other along the wild strip they share: 1 and the point, or 0 when they share
// no strip (a plain link, equal squares, squares out of range).
int Yerlesim_SeritNoktasi(const KuralDurum* d, int kimden, int kime, float t, float* x, float* y);
// The dotted path marks as (x, y) pairs: the gate dots into the arms when
// `kapi` is set, else the dots between linked squares.
const float* Yerlesim_YolNoktalari(const KuralDurum* d, int kapi, int32_t* sayi);
// 1 when some strips, strip points or dots did not fit.
int Yerlesim_NoktaTasti(const KuralDurum* d);
