// Wild strips and path dots: the branch paths run outside the ring along a
// rounded-rectangle track, their squares sit on that curve, and dotted marks
// join linked squares and lead from the gates into the arms.
#include <cmath>

#include "game/table/board/yerlesim_ic.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float SERIT_ADIMI = 8.0f;   // track length between two polyline points
constexpr float NOKTA_ARASI = 18.0f;  // spacing of path dots
constexpr float NOKTA_PAYI = 7.0f;    // clearance between a square's edge and the nearest dot
constexpr float KIRPMA_ADIMI = 2.0f;
constexpr int IZ_NOKTASI = YER_SERIT_NOKTA - 2;  // track points of a strip, besides its two end centres

// Lengths of the track's pieces: a half corner arc and the straights of the
// horizontal and vertical sides.
struct Iz {
    float ix, iy, r;
    float yarim_yay;
    float duz[4];
    float cevre;
};

Iz iz_olc(const YerOlcu* o) {
    Iz z;
    z.ix = o->iz_x;
    z.iy = o->iz_y;
    z.r = o->iz_yaricap;
    z.yarim_yay = PI * z.r * 0.25f;
    z.duz[0] = z.duz[2] = 2.0f * (z.ix - z.r);
    z.duz[1] = z.duz[3] = 2.0f * (z.iy - z.r);
    z.cevre = 2.0f * (z.duz[0] + z.duz[1]) + 8.0f * z.yarim_yay;
    return z;
}

// Side k of the track: where its straight starts, the direction the ring runs
// along it and its outward normal.
void iz_kenari(const Iz& z, int k, float* sx, float* sy, float* dx, float* dy, float* nx, float* ny) {
    switch (k) {
        case 0: *sx = z.ix - z.r, *sy = z.iy, *dx = -1, *dy = 0, *nx = 0, *ny = 1; break;
        case 1: *sx = -z.ix, *sy = z.iy - z.r, *dx = 0, *dy = -1, *nx = -1, *ny = 0; break;
        case 2: *sx = -(z.ix - z.r), *sy = -z.iy, *dx = 1, *dy = 0, *nx = 0, *ny = -1; break;
        default: *sx = z.ix, *sy = -(z.iy - z.r), *dx = 0, *dy = 1, *nx = 1, *ny = 0; break;
    }
}

float ceyrek_basi(const Iz& z, int k) {
    float s = 0;
    for (int i = 0; i < k; i++) s += 2.0f * z.yarim_yay + z.duz[i];
    return s;
}

// The track point at arc length s, counted from the 45-degree point of the
// bottom-right corner in the ring's direction.
void iz_noktasi(const Iz& z, float s, float* px, float* py) {
    s = std::fmod(s, z.cevre);
    if (s < 0) s += z.cevre;
    int k = 0;
    while (k < 3 && s >= ceyrek_basi(z, k + 1)) k++;
    float u = s - ceyrek_basi(z, k);
    float sx, sy, dx, dy, nx, ny;
    iz_kenari(z, k, &sx, &sy, &dx, &dy, &nx, &ny);
    if (u < z.yarim_yay) {
        // the second half of the corner arc before the straight
        const float a = (z.yarim_yay - u) / z.r;
        const float cx = sx - z.r * nx, cy = sy - z.r * ny;
        *px = cx + z.r * (std::cos(a) * nx - std::sin(a) * dx);
        *py = cy + z.r * (std::cos(a) * ny - std::sin(a) * dy);
        return;
    }
    u -= z.yarim_yay;
    if (u <= z.duz[k] || z.r <= 0) {
        *px = sx + dx * u;
        *py = sy + dy * u;
        return;
    }
    u -= z.duz[k];
    const float a = u / z.r;
    const float ex = sx + dx * z.duz[k], ey = sy + dy * z.duz[k];
    const float cx = ex - z.r * nx, cy = ey - z.r * ny;
    *px = cx + z.r * (std::cos(a) * nx + std::sin(a) * dx);
    *py = cy + z.r * (std::cos(a) * ny + std::sin(a) * dy);
}

// The track arc length of a ring square: corners take the start of their
// quarter, side squares their centre projected onto the side's straight.
float iz_s(const Iz& z, const YerOlcu* o, const YerKare& kare, int halka_no) {
    for (int k = 3; k >= 0; k--) {
        const YerKenar kn = kenar(o, k);
        if (halka_no < kn.ilk) continue;
        const float bas = ceyrek_basi(z, k);
        if (halka_no == kn.ilk) return bas;
        float sx, sy, dx, dy, nx, ny;
        iz_kenari(z, k, &sx, &sy, &dx, &dy, &nx, &ny);
        return bas + z.yarim_yay + (kare.x - sx) * dx + (kare.y - sy) * dy;
    }
    return 0;
}

float serit_boyu(const YabanSeridi* s) { return s->uzunluk[s->nokta_sayisi - 1]; }

bool kare_icinde(const YerKare& k, float x, float y) {
    return std::fabs(x - k.x) < k.w * 0.5f + NOKTA_PAYI && std::fabs(y - k.y) < k.h * 0.5f + NOKTA_PAYI;
}

// Appends a dot; 0 (and the overflow flag) when the list is full.
int nokta_ekle(Yerlesim* y, float (*liste)[2], int32_t* sayi, int kapasite, float x, float yy) {
    if (*sayi >= kapasite) {
        y->tasti = 1;
        return 0;
    }
    liste[*sayi][0] = x;
    liste[*sayi][1] = yy;
    (*sayi)++;
    return 1;
}

// Distance from a rectangle's centre to its edge along a line of the given sine and cosine.
float kenara_uzaklik(const YerKare& k, float sin_, float cos_) {
    float d = 1e30f;
    if (sin_ > 0.001f) d = std::fmin(d, k.h * 0.5f / sin_);
    if (cos_ > 0.001f) d = std::fmin(d, k.w * 0.5f / cos_);
    return d;
}

// Dots on the straight line between two squares, clear of both rectangles.
void yol_noktalari(Yerlesim* y, const YerKare& a, const YerKare& b, float (*liste)[2], int32_t* sayi,
                   int kapasite) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float boy = std::sqrt(dx * dx + dy * dy);
    if (boy < 1.0f) return;
    const float sin_ = std::fabs(dy) / boy, cos_ = std::fabs(dx) / boy;
    const float e = kenara_uzaklik(a, sin_, cos_) + NOKTA_PAYI;
    const float f = boy - kenara_uzaklik(b, sin_, cos_) - NOKTA_PAYI;
    if (e > f) return;
    const int n = (int)std::floor((f - e) / NOKTA_ARASI);
    if (n == 0) {
        const float m = (e + f) * 0.5f;
        nokta_ekle(y, liste, sayi, kapasite, a.x + dx / boy * m, a.y + dy / boy * m);
        return;
    }
    for (int k = 0; k <= n; k++) {
        const float m = e + k * (f - e) / n;
        if (!nokta_ekle(y, liste, sayi, kapasite, a.x + dx / boy * m, a.y + dy / boy * m)) return;
    }
}

// Dots along a strip from length g to length f, trimmed clear of both end squares.
void serit_noktalari(Yerlesim* y, const YabanSeridi* s, const YerKare& a, const YerKare& b, float g, float f) {
    if (g >= f) return;
    float x, yy;
    for (serit_noktasi(s, g, &x, &yy); g < f && kare_icinde(a, x, yy); serit_noktasi(s, g, &x, &yy))
        g += KIRPMA_ADIMI;
    for (serit_noktasi(s, f, &x, &yy); g < f && kare_icinde(b, x, yy); serit_noktasi(s, f, &x, &yy))
        f -= KIRPMA_ADIMI;
    if (g >= f) return;
    const int n = (int)std::floor((f - g) / NOKTA_ARASI);
    if (n == 0) {
        serit_noktasi(s, (g + f) * 0.5f, &x, &yy);
        nokta_ekle(y, y->noktalar, &y->nokta_sayisi, YER_NOKTA, x, yy);
        return;
    }
    for (int k = 0; k <= n; k++) {
        serit_noktasi(s, g + k * (f - g) / n, &x, &yy);
        if (!nokta_ekle(y, y->noktalar, &y->nokta_sayisi, YER_NOKTA, x, yy)) return;
    }
}

void bag_noktalari(Yerlesim* y, int i, int d) {
    const int si = y->kare_seridi[i], sd = y->kare_seridi[d];
    if (si < 0 && sd < 0) {
        yol_noktalari(y, y->kareler[i], y->kareler[d], y->noktalar, &y->nokta_sayisi, YER_NOKTA);
        return;
    }
    const YabanSeridi* s;
    float g, f;
    if (sd < 0) {
        s = &y->seritler[si];
        g = y->kare_konumu[i];
        f = serit_boyu(s);
    } else {
        s = &y->seritler[sd];
        g = si >= 0 ? y->kare_konumu[i] : 0.0f;
        f = y->kare_konumu[d];
    }
    serit_noktalari(y, s, y->kareler[i], y->kareler[d], g, f);
}

}  // namespace

void serit_noktasi(const YabanSeridi* s, float x, float* px, float* py) {
    // k is the end point of the segment that holds x
    int k = 1;
    while (k < s->nokta_sayisi - 1 && s->uzunluk[k] < x) k++;
    if (k > s->nokta_sayisi - 1) k = s->nokta_sayisi - 1;
    const float bas = s->uzunluk[k - 1], son = s->uzunluk[k];
    float t = (x - bas) / std::fmax(son - bas, 0.000001f);
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    *px = s->noktalar[k - 1][0] + (s->noktalar[k][0] - s->noktalar[k - 1][0]) * t;
    *py = s->noktalar[k - 1][1] + (s->noktalar[k][1] - s->noktalar[k - 1][1]) * t;
}

void yaban_seridi(Yerlesim* y, const KuralTahta* tahta, int catal, int no) {
    int kareler[KURAL_AZAMI_KARE];
    int m = 0;
    int kare = tahta->kare[catal].dal;
    while (kare >= y->halka_sayisi) {
        if (kare >= y->kare_sayisi || m == KURAL_AZAMI_KARE) return;
        kareler[m++] = kare;
        kare = tahta->kare[kare].sonraki;
    }
    const int donus = kare;
    if (donus < 0) return;
    if (no >= YER_SERIT) {
        y->tasti = 1;
        return;
    }
    const YerOlcu* o = y->tanim->olcu;
    const Iz z = iz_olc(o);
    YabanSeridi* s = &y->seritler[no];
    s->catal = catal;
    s->donus = donus;
    const float s0 = iz_s(z, o, y->kareler[catal], catal);
    float s1 = iz_s(z, o, y->kareler[donus], donus);
    if (s0 >= s1) s1 += z.cevre;
    int c = (int)std::ceil((s1 - s0) / SERIT_ADIMI);
    if (c < 1) c = 1;
    int izdeki = c + 1;
    if (izdeki > IZ_NOKTASI) {
        izdeki = IZ_NOKTASI;
        y->tasti = 1;
    }
    int n = 0;
    s->noktalar[n][0] = y->kareler[catal].x;
    s->noktalar[n][1] = y->kareler[catal].y;
    s->uzunluk[n++] = 0.0f;
    auto ekle = [&](float x, float yy) {
        const float dx = x - s->noktalar[n - 1][0], dy = yy - s->noktalar[n - 1][1];
        s->noktalar[n][0] = x;
        s->noktalar[n][1] = yy;
        s->uzunluk[n] = s->uzunluk[n - 1] + std::sqrt(dx * dx + dy * dy);
        n++;
    };
    for (int j = 0; j < izdeki; j++) {
        float x, yy;
        iz_noktasi(z, s0 + j * (s1 - s0) / c, &x, &yy);
        ekle(x, yy);
    }
    ekle(y->kareler[donus].x, y->kareler[donus].y);
    s->nokta_sayisi = n;

    const float a = s->uzunluk[1], e = s->uzunluk[n - 2];
    for (int k = 0; k < m; k++) {
        const float konum = m == 1 ? (a + e) * 0.5f : a + k * (e - a) / (m - 1);
        float x, yy;
        serit_noktasi(s, konum, &x, &yy);
        y->kareler[kareler[k]] = {x, yy, o->serit_karesi, o->serit_karesi};
        y->kare_seridi[kareler[k]] = no;
        y->kare_konumu[kareler[k]] = konum;
    }
}

void noktalar_kur(Yerlesim* y, const KuralTahta* tahta) {
    const bool halkali = y->tanim && !y->tanim->olcu->izgara;
    for (int i = 0; i < y->kare_sayisi; i++) {
        if (!yer_yerlesti(y->kareler[i])) continue;
        const KuralTahtaKaresi& k = tahta->kare[i];
        const int baglar[2] = {k.sonraki, k.dal};
        for (int d : baglar) {
            if (d < 0 || d >= y->kare_sayisi || !yer_yerlesti(y->kareler[d])) continue;
            if (halkali && i < y->halka_sayisi && d < y->halka_sayisi) continue;
            bag_noktalari(y, i, d);
        }
        const int giris = k.kapi_baglantisi;
        if (i < y->halka_sayisi && k.kol >= 0 && giris >= 0 && giris < y->kare_sayisi &&
            yer_yerlesti(y->kareler[giris]))
            yol_noktalari(y, y->kareler[i], y->kareler[giris], y->kapi_noktalari, &y->kapi_nokta_sayisi,
                          YER_KAPI_NOKTA);
    }
}

const float* Yerlesim_YabanIzi(const KuralDurum* d, int serit, int32_t* sayi) {
    const Yerlesim* y = yerlesim(d);
    *sayi = 0;
    if (serit < 0 || serit >= YER_SERIT || y->seritler[serit].nokta_sayisi < 2) return nullptr;
    *sayi = y->seritler[serit].nokta_sayisi;
    return &y->seritler[serit].noktalar[0][0];
}

int Yerlesim_SeritNoktasi(const KuralDurum* d, int kimden, int kime, float t, float* x, float* y) {
    const Yerlesim* yer = yerlesim(d);
    if (kimden < 0 || kime < 0 || kimden >= yer->kare_sayisi || kime >= yer->kare_sayisi || kimden == kime) return 0;
    const int serit_kimden = yer->kare_seridi[kimden], serit_kime = yer->kare_seridi[kime];
    const YabanSeridi* s;
    float bas, son;
    if (serit_kimden < 0) {
        if (serit_kime < 0) return 0;
        s = &yer->seritler[serit_kime];
        if (s->nokta_sayisi < 2) return 0;
        if (kimden == s->catal) bas = 0.0f;
        else if (kimden == s->donus) bas = serit_boyu(s);
        else return 0;
        son = yer->kare_konumu[kime];
    } else {
        s = &yer->seritler[serit_kimden];
        if (s->nokta_sayisi < 2) return 0;
        bas = yer->kare_konumu[kimden];
        if (serit_kime == serit_kimden) son = yer->kare_konumu[kime];
        else if (kime == s->catal) son = 0.0f;
        else if (kime == s->donus) son = serit_boyu(s);
        else return 0;
    }
    if (bas < 0 || son < 0) return 0;
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    serit_noktasi(s, bas + (son - bas) * t, x, y);
    return 1;
}

const float* Yerlesim_YolNoktalari(const KuralDurum* d, int kapi, int32_t* sayi) {
    const Yerlesim* y = yerlesim(d);
    *sayi = kapi ? y->kapi_nokta_sayisi : y->nokta_sayisi;
    return kapi ? &y->kapi_noktalari[0][0] : &y->noktalar[0][0];
}

int Yerlesim_NoktaTasti(const KuralDurum* d) { return yerlesim(d)->tasti; }
