// The board layout: the measures of each map, the ring, arm and centre
// squares, the grid map's fixed cells, the six cached layouts and the
// geometric queries the table asks of them.
#include <cmath>
#include <cstring>

#include "game/table/board/yerlesim_ic.h"

namespace {

// These measure sets are positional initializers. The static_assert below ties them to a 96-byte
// YerOlcu, so a change in the field count fails at compile time instead of silently shifting every
// value.
const YerOlcu kKlasikOlcu = {6,     6,     1240.0f / 6.0f, 240, 8,   620, 620, 860, 860, 894, 894, 924,
                             924,   1030,  1030,           200, 136, 76,  92,  176, 0,   0,   {0, 0}};
const YerOlcu kMaceraOlcu = {15,    7,     210, 240, 6,   1575, 735, 1815, 975, 1848, 1008, 1878,
                             1038,  1986,  1146, 198, 138, 102,  126, 228,  0,   0,    {0, 0}};
const YerOlcu kIzgaraOlcu = {0,     0,     0,   120, 24,  1788, 1356, 1788, 1356, 1812, 1380, 1842,
                             1410,  1812,  1380, 0,   120, 120,  120,  408,  1,    144,  {0, 0}};
static_assert(sizeof(YerOlcu) == 24 * 4);

// Arm 0 by position, from the board centre.
const float kKlasikKol[10][2] = {{-88, 529},  {-198, 457}, {-308, 386}, {-433, 330}, {-507, 212},
                                 {-282, 257}, {-328, 127}, {-358, -9},  {-288, -118}, {-160, -91}};
const float kMaceraKol[15][2] = {{1260, 624}, {1353, 483}, {1332, 333}, {1194, 210}, {1044, 204},
                                 {906, 315},  {852, 462},  {699, 582},  {903, 102},  {753, 105},
                                 {603, 234},  {483, 387},  {333, 417},  {189, 351},  {105, 207}};

// Indexed by the map number 0..2 that yerlesim_kur receives. The arm count bounds k.sira in
// halkali_kur. An entry whose last field is zero has its arm points rotated; the others are
// mirrored.
const YerTanim kYerTanim[3] = {
    {&kKlasikOlcu, kKlasikKol, 10, 0},
    {&kMaceraOlcu, kMaceraKol, 15, 1},
    {&kIzgaraOlcu, nullptr, 23, 1},
};

// Grid map cells as (row, column); a cell's centre is ((column - 12) x pitch, (row - 9) x pitch).
constexpr int IZGARA_HALKA = 88;
// izgara_kur needs exactly IZGARA_SERIT branches of IZGARA_SERIT_BOYU squares each, and arm
// positions below IZGARA_KOL; anything else rejects the board.
constexpr int IZGARA_SERIT = 6;
constexpr int IZGARA_SERIT_BOYU = 7;
constexpr int IZGARA_KOL = 23;

// Entry i is the cell of ring square i.
const uint8_t kIzgaraHalka[IZGARA_HALKA][2] = {
    {17, 23}, {17, 22}, {17, 21}, {17, 20}, {17, 19}, {16, 19}, {16, 18}, {16, 17}, {16, 16}, {16, 15}, {16, 14},
    {16, 13}, {17, 13}, {17, 12}, {17, 11}, {16, 11}, {16, 10}, {16, 9},  {16, 8},  {16, 7},  {16, 6},  {16, 5},
    {17, 5},  {17, 4},  {17, 3},  {17, 2},  {17, 1},  {16, 1},  {15, 1},  {14, 1},  {13, 1},  {12, 1},  {12, 2},
    {11, 2},  {10, 2},  {9, 2},   {8, 2},   {7, 2},   {6, 2},   {6, 1},   {5, 1},   {4, 1},   {3, 1},   {2, 1},
    {1, 1},   {1, 2},   {1, 3},   {1, 4},   {1, 5},   {2, 5},   {2, 6},   {2, 7},   {2, 8},   {2, 9},   {2, 10},
    {2, 11},  {1, 11},  {1, 12},  {1, 13},  {2, 13},  {2, 14},  {2, 15},  {2, 16},  {2, 17},  {2, 18},  {2, 19},
    {1, 19},  {1, 20},  {1, 21},  {1, 22},  {1, 23},  {2, 23},  {3, 23},  {4, 23},  {5, 23},  {6, 23},  {6, 22},
    {7, 22},  {8, 22},  {9, 22},  {10, 22}, {11, 22}, {12, 22}, {12, 23}, {13, 23}, {14, 23}, {15, 23}, {16, 23}};

// Strip n holds the cells of the n-th branch met while scanning the ring in index order, one cell
// per square along its sonraki chain.
const uint8_t kIzgaraSerit[IZGARA_SERIT][IZGARA_SERIT_BOYU][2] = {
    {{18, 19}, {18, 18}, {18, 17}, {18, 16}, {18, 15}, {18, 14}, {18, 13}},
    {{18, 11}, {18, 10}, {18, 9}, {18, 8}, {18, 7}, {18, 6}, {18, 5}},
    {{12, 0}, {11, 0}, {10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 0}},
    {{0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}, {0, 11}},
    {{0, 13}, {0, 14}, {0, 15}, {0, 16}, {0, 17}, {0, 18}, {0, 19}},
    {{6, 24}, {7, 24}, {8, 24}, {9, 24}, {10, 24}, {11, 24}, {12, 24}},
};

// Indexed by k.sira. These are arm-0 cells, mirrored into each gate's quadrant by aynala.
const uint8_t kIzgaraKol[IZGARA_KOL][2] = {
    {16, 21}, {15, 21}, {15, 20}, {14, 20}, {13, 20}, {12, 20}, {11, 20}, {14, 19}, {14, 18}, {13, 18}, {12, 18}, {11, 18},
    {14, 17}, {14, 16}, {14, 15}, {13, 15}, {12, 15}, {11, 15}, {14, 14}, {14, 13}, {13, 13}, {12, 13}, {11, 13}};

// One cached layout per map and board variant, built lazily by yerlesim(). kuruldu stays set even
// after a failed build, so a bad board is not rebuilt on every call.
Yerlesim kYer[3][2];
// Served for an unknown map number; being all zero, every query on it sees no squares.
const Yerlesim bos = {};

void bos_yap(Yerlesim* y) {
    std::memset(y, 0, sizeof *y);
    y->kuruldu = 1;
    // -1 marks a square as on no strip; memset alone would put every square on strip 0.
    for (int i = 0; i < KURAL_AZAMI_KARE; i++) y->kare_seridi[i] = -1;
}

// Example with pitch p: cell (9, 12) lands on the board centre (0, 0), and cell (10, 14) at (2p,
// p).
YerKare izgara_karesi(const uint8_t hucre[2], float kenar_boyu) {
    const float adim = kIzgaraOlcu.izgara_adim;
    return {(hucre[1] - 12) * adim, (hucre[0] - 9) * adim, kenar_boyu, kenar_boyu};
}

// Mirror an arm-0 point into the quadrant of the arm's gate, judged against gate 0.
void aynala(const YerKare& kapi, const YerKare& kapi0, float* x, float* y) {
    // Only signs flip. An arm whose gate lies on the other side of x = 0 from gate 0 gets x
    // negated; y is handled the same way.
    if ((kapi.x < 0) != (kapi0.x < 0)) *x = -*x;
    if ((kapi.y < 0) != (kapi0.y < 0)) *y = -*y;
}

// A gate square usable for arm geometry: a ring square of this board.
bool kapi_var(const Yerlesim* y, int g) { return g >= 0 && g < y->halka_sayisi; }

// Ring geometry maps: ring, strips, then centre and arms. 0 when the board does not fit.
int halkali_kur(Yerlesim* y, const KuralTahta* t, const YerTanim* tanim) {
    const YerOlcu* o = tanim->olcu;
    // Each horizontal side has w squares and each vertical side h, plus four corners; e.g. w = 3,
    // h = 2 needs 14 ring squares.
    if (y->halka_sayisi != 2 * (o->yatay + o->dikey) + 4) return 0;
    y->tanim = tanim;
    for (int i = 0; i < y->halka_sayisi; i++) y->kareler[i] = halka_karosu(o, i);
    int no = 0;
    // Strip numbers rise in ring order, one per branching ring square. yaban_seridi raises the
    // overflow flag itself once YER_SERIT is reached.
    for (int i = 0; i < y->halka_sayisi; i++)
        if (t->kare[i].dal >= 0) yaban_seridi(y, t, i, no++);
    const int kapi0 = t->kapi[0];
    for (int i = y->halka_sayisi; i < y->kare_sayisi; i++) {
        const KuralTahtaKaresi& k = t->kare[i];
        // The centre square sits at the origin.
        if (k.kat == 3) {
            y->kareler[i] = {0, 0, o->merkez, o->merkez};
            continue;
        }
        if (k.kat != 1 && k.kat != 2) continue;
        // Unlike the grid map, a square with a bad arm or position does not fail the board; it
        // stays as bos_yap cleared it.
        if (k.kol < 0 || k.kol > 3 || k.sira < 0 || k.sira >= tanim->kol_sayisi) continue;
        const int kapi = t->kapi[k.kol];
        if (!kapi_var(y, kapi) || !kapi_var(y, kapi0)) continue;
        float x = tanim->kol[k.sira][0], yy = tanim->kol[k.sira][1];
        if (!tanim->ayna) {
            // Rotates arm 0 by kapi / (yatay + 1) quarter turns, each mapping (x, y) to (-y, x);
            // e.g. two turns take (1, 0) to (0, 1), then to (-1, 0).
            for (int q = kapi / (o->yatay + 1); q > 0; q--) {
                const float eski_x = x;
                x = -yy;
                yy = eski_x;
            }
        } else {
            // Mirroring reads the gate squares' positions, which is why the ring is placed before
            // the arms.
            aynala(y->kareler[kapi], y->kareler[kapi0], &x, &yy);
        }
        // Treasure and guard squares take the larger arm size.
        const float boy = (k.tur == KURAL_KARE_HAZINE || k.tur == KURAL_KARE_BEKCI) ? o->buyuk_kol_karesi
                                                                                      : o->kol_karesi;
        y->kareler[i] = {x, yy, boy, boy};
    }
    return 1;
}

// The grid map: every square takes a fixed cell. 0 when the board does not fit.
int izgara_kur(Yerlesim* y, const KuralTahta* t, const YerTanim* tanim) {
    // The fixed cell tables only fit a board with exactly IZGARA_HALKA ring squares and all
    // KURAL_AZAMI_KARE squares used.
    if (y->halka_sayisi != IZGARA_HALKA || y->kare_sayisi != KURAL_AZAMI_KARE) return 0;
    const float boy = kIzgaraOlcu.serit_karesi;
    for (int i = 0; i < IZGARA_HALKA; i++) y->kareler[i] = izgara_karesi(kIzgaraHalka[i], boy);
    bool seritte[KURAL_AZAMI_KARE] = {};
    int serit = 0;
    for (int i = 0; i < IZGARA_HALKA; i++) {
        int kare = t->kare[i].dal;
        if (kare < 0) continue;
        // An extra branch, or a chain that strays into the ring or beyond the square range,
        // rejects the board. Each chain is followed through sonraki for exactly IZGARA_SERIT_BOYU
        // steps.
        if (serit == IZGARA_SERIT) return 0;
        for (int j = 0; j < IZGARA_SERIT_BOYU; j++) {
            if (kare < IZGARA_HALKA || kare >= KURAL_AZAMI_KARE) return 0;
            y->kareler[kare] = izgara_karesi(kIzgaraSerit[serit][j], boy);
            // Marked so that the arm pass below skips strip squares whatever their kat.
            seritte[kare] = true;
            kare = t->kare[kare].sonraki;
        }
        serit++;
    }
    // Fewer branches than the strip table holds also rejects the board.
    if (serit != IZGARA_SERIT) return 0;
    const int kapi0 = t->kapi[0];
    for (int i = IZGARA_HALKA; i < KURAL_AZAMI_KARE; i++) {
        if (seritte[i]) continue;
        const KuralTahtaKaresi& k = t->kare[i];
        if (k.kat == 3) {
            y->kareler[i] = {0, 0, kIzgaraOlcu.merkez, kIzgaraOlcu.merkez};
            continue;
        }
        if (k.kat != 1 && k.kat != 2) continue;
        // Here any bad arm square fails the whole build.
        if (k.sira < 0 || k.sira >= IZGARA_KOL || k.kol < 0 || k.kol > 3) return 0;
        const int kapi = t->kapi[k.kol];
        if (!kapi_var(y, kapi) || !kapi_var(y, kapi0)) return 0;
        YerKare kare = izgara_karesi(kIzgaraKol[k.sira], boy);
        aynala(y->kareler[kapi], y->kareler[kapi0], &kare.x, &kare.y);
        y->kareler[i] = kare;
    }
    // tanim is set only on success; on failure yerlesim_kur clears the layout anyway.
    y->tanim = tanim;
    return 1;
}

void sinirlar_kur(Yerlesim* y) {
    // The ±1e9 sentinels survive when no square is placed, which Yerlesim_Sinirlar detects as min
    // above max.
    float s[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = 0; i < y->kare_sayisi; i++) {
        const YerKare& k = y->kareler[i];
        if (!yer_yerlesti(k)) continue;
        s[0] = std::fmin(s[0], k.x - k.w * 0.5f);
        s[1] = std::fmin(s[1], k.y - k.h * 0.5f);
        s[2] = std::fmax(s[2], k.x + k.w * 0.5f);
        s[3] = std::fmax(s[3], k.y + k.h * 0.5f);
    }
    // Stored as min x, min y, max x, max y.
    std::memcpy(y->sinir, s, sizeof s);
}

}  // namespace

// Sides start at indices 0, w+1, w+h+2 and 2w+h+3, each owning its corner plus w or h squares;
// e.g. w = 3, h = 2 gives starts 0, 4, 7 and 11. Corners sit half a depth outward from the inner
// edge.
YerKenar kenar(const YerOlcu* o, int yan) {
    const int w = o->yatay, h = o->dikey;
    const float kx = o->ic_x + o->derinlik * 0.5f, ky = o->ic_y + o->derinlik * 0.5f;
    switch (yan) {
        case 0: return {0, w, kx, ky, -1, 0};
        case 1: return {w + 1, h, -kx, ky, 0, -1};
        case 2: return {w + h + 2, w, -kx, -ky, 1, 0};
        default: return {2 * w + h + 3, h, kx, -ky, 0, 1};
    }
}

// The corner (sira 0) is a square of derinlik minus bosluk. Square k after it is centred (k - 0.5)
// pitches plus half a depth along the side, so adim 10 and derinlik 20 put the first at 15.
// Horizontal sides swap width and depth.
YerKare halka_karosu(const YerOlcu* o, int i) {
    const int w = o->yatay, h = o->dikey;
    const int yan = i < w + 1 ? 0 : i < w + h + 2 ? 1 : i < 2 * w + h + 3 ? 2 : 3;
    const YerKenar k = kenar(o, yan);
    const int sira = i - k.ilk;
    const float derin = o->derinlik - o->bosluk;
    if (sira == 0) return {k.kose_x, k.kose_y, derin, derin};
    const float uzak = (sira - 0.5f) * o->adim + o->derinlik * 0.5f;
    const float en = o->adim - o->bosluk;
    const bool yatay = (yan == 0 || yan == 2);
    return {k.kose_x + uzak * k.yon_x, k.kose_y + uzak * k.yon_y, yatay ? en : derin, yatay ? derin : en};
}

void yerlesim_kur(Yerlesim* y, const KuralTahta* t, int harita) {
    bos_yap(y);
    // Bad input leaves the empty layout from bos_yap. A failing builder resets it too, so a
    // half-placed board is never served.
    if (!t || harita < 0 || harita > 2) return;
    if (t->kare_sayisi < 0 || t->kare_sayisi > KURAL_AZAMI_KARE || t->halka < 0 || t->halka > t->kare_sayisi)
        return;
    y->kare_sayisi = t->kare_sayisi;
    y->halka_sayisi = t->halka;
    const YerTanim* tanim = &kYerTanim[harita];
    const int tamam = tanim->olcu->izgara ? izgara_kur(y, t, tanim) : halkali_kur(y, t, tanim);
    if (!tamam) {
        bos_yap(y);
        return;
    }
    sinirlar_kur(y);
    noktalar_kur(y, t);
}

// A null state uses map 0, variant 0. Map numbers above 2 get the shared empty layout.
const Yerlesim* yerlesim(const KuralDurum* d) {
    const int harita = d ? d->ayar.harita : 0;
    if (harita > 2) return &bos;
    const int varyant = (d && d->ayar.tahta_varyant) ? 1 : 0;
    Yerlesim* y = &kYer[harita][varyant];
    // Kural_TahtaSec supplies the board for this map and variant. The build runs once, on first
    // request.
    if (!y->kuruldu) yerlesim_kur(y, Kural_TahtaSec(harita, varyant), harita);
    return y;
}

const YerKare* Yerlesim_Kare(const KuralDurum* d, int kare) {
    const Yerlesim* y = yerlesim(d);
    // Null for an out-of-range or unplaced square.
    if (kare < 0 || kare >= y->kare_sayisi || !yer_yerlesti(y->kareler[kare])) return nullptr;
    return &y->kareler[kare];
}

int Yerlesim_Halkada(const KuralDurum* d, int kare) {
    const Yerlesim* y = yerlesim(d);
    return kare >= 0 && kare < y->halka_sayisi;
}

int Yerlesim_Kose(const KuralDurum* d, int kare) {
    const Yerlesim* y = yerlesim(d);
    // Only ring maps have corners; they are the four side starts from kenar.
    if (!y->tanim || y->tanim->olcu->izgara || kare < 0 || kare >= y->halka_sayisi) return 0;
    const int w = y->tanim->olcu->yatay, h = y->tanim->olcu->dikey;
    return kare == 0 || kare == w + 1 || kare == w + h + 2 || kare == 2 * w + h + 3;
}

// Returns the side 0..3 a square faces, or -1. Ring squares go by index range, and corners return
// -1. Grid level-0 squares and strip squares compare their direction with the diagonal of an ex by
// ey rectangle: with ex = 4, ey = 2, a square at (1, 1) gives 4 > 2, so side 0.
int Yerlesim_IcKenar(const KuralDurum* d, int kare) {
    const Yerlesim* y = yerlesim(d);
    if (!y->tanim || kare < 0 || kare >= y->kare_sayisi) return -1;
    const YerOlcu* o = y->tanim->olcu;
    float ex, ey;
    if (o->izgara) {
        const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
        if (!k || k->kat != 0) return -1;
        ex = o->plaka_x;
        ey = o->plaka_y;
    } else if (kare < y->halka_sayisi) {
        if (Yerlesim_Kose(d, kare)) return -1;
        const int w = o->yatay, h = o->dikey;
        return kare < w + 1 ? 0 : kare < w + h + 2 ? 1 : kare < 2 * w + h + 3 ? 2 : 3;
    } else {
        if (y->kare_seridi[kare] < 0) return -1;
        ex = o->iz_x;
        ey = o->iz_y;
    }
    const YerKare& r = y->kareler[kare];
    if (std::fabs(r.y) * ex > std::fabs(r.x) * ey) return r.y > 0 ? 0 : 2;
    return r.x < 0 ? 1 : 3;
}

const YerOlcu* Yerlesim_Olcu(const KuralDurum* d) {
    const Yerlesim* y = yerlesim(d);
    return y->tanim ? y->tanim->olcu : nullptr;
}

void Yerlesim_Sinirlar(const KuralDurum* d, float* x, float* y, float* w, float* h) {
    const Yerlesim* yer = yerlesim(d);
    // Reports zeros when nothing was placed; otherwise position plus width and height.
    const bool var = yer->kare_sayisi > 0 && yer->sinir[0] <= yer->sinir[2];
    *x = var ? yer->sinir[0] : 0.0f;
    *y = var ? yer->sinir[1] : 0.0f;
    *w = var ? yer->sinir[2] - yer->sinir[0] : 0.0f;
    *h = var ? yer->sinir[3] - yer->sinir[1] : 0.0f;
}
