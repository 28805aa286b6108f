// The heroes' pixel-art body: each part drawn in its own layer with its own
// outline, then stacked from the back to the front, so arms, head and hat
// keep a dark line where they cross the body.
#include "tools/table_art/kahraman_cizim.h"

#include <cmath>
#include <vector>

#include "tools/table_art/piksel.h"

namespace {

const ArtRenk HAT = TableArt_Hex(0x1c1520);

struct Stil {
    ArtRenk ten, sac, gomlek, gomlek_k, kusak, pantolon, cizme, sapka, sapka_suslu, silah, silah_k;
    float omuz;     // half width of the shoulders
    float bas_r;    // head radius
    float bas_y;    // head centre row
    float govde_ust, govde_alt;  // torso rows
    int tepe;       // top row of the outline
};

const Stil STILLER[2] = {
    // The storm marksman: tricorn hat, blue coat, red sash, pistol.
    {TableArt_Hex(0xf0c29b), TableArt_Hex(0x3b2a22), TableArt_Hex(0x2f5fa8), TableArt_Hex(0x234a85),
     TableArt_Hex(0xc23b32), TableArt_Hex(0x3b3a4f), TableArt_Hex(0x5a3519), TableArt_Hex(0x27233a),
     TableArt_Hex(0xf2c14e), TableArt_Hex(0x9aa0a8), TableArt_Hex(0x6b4226), 7.0f, 6.5f, 16.5f, 23.0f, 37.0f, 7},
    // The glacier giant: frost skin, white hair and beard, fur mantle, axe.
    {TableArt_Hex(0x78a9d4), TableArt_Hex(0xe4eef6), TableArt_Hex(0x4a6d8c), TableArt_Hex(0x38566f),
     TableArt_Hex(0x7a4a2a), TableArt_Hex(0x3a4556), TableArt_Hex(0xb9ad98), TableArt_Hex(0xc9bda6),
     TableArt_Hex(0x9fd3f5), TableArt_Hex(0xc3cad6), TableArt_Hex(0x6b4226), 10.0f, 6.0f, 17.0f, 23.0f, 38.0f, 8},
};

struct Katman {
    ArtResim r = TableArt_Yeni(56, 56);
};

// Finishes a layer: bevel, then the outline, then stacks it on the cell.
void bitir(ArtResim* hucre, ArtResim* k) {
    Piksel_Egim(k, 0.18f, 0.22f);
    Piksel_AnaHat(k, HAT);
    TableArt_Yapistir(hucre, k, 0, 0);
}

struct Poz {
    float s, c;          // facing: sin (towards screen right), cos (towards the viewer)
    float sallanma;      // walk swing, -1..1
    int zip;             // body bob in rows (negative = up)
};

void bacak(ArtResim* hucre, const Stil& st, const Poz& p, int hangi) {
    // hangi: -1 the figure's left (screen left in the front view), +1 right.
    Katman k;
    // Apart when seen from the front, one behind the other in profile.
    float yan = 4.5f * std::fabs(p.c) + 0.5f * std::fabs(p.s);
    float x = 28.0f + hangi * yan * (p.c >= 0 ? 1 : -1);
    float adim = p.sallanma * hangi;
    float dx = adim * 4.0f * std::fabs(p.s);
    float kalk = std::fmax(0.0f, adim) * 2.0f * (0.5f + 0.5f * std::fabs(p.c));
    int ust = (int)st.govde_alt - 1 + p.zip, alt = 47 - (int)std::lround(kalk);
    Piksel_Dortgen(&k.r, (int)std::floor(x + dx - 2), ust, (int)std::floor(x + dx + 1), alt - 3, st.pantolon);
    // Boot: pointing towards the facing in side views.
    float uc = 2.0f * p.s;
    Piksel_Dortgen(&k.r, (int)std::floor(x + dx - 2 + std::fmin(uc, 0.0f)), alt - 3,
                   (int)std::floor(x + dx + 1 + std::fmax(uc, 0.0f)), alt, st.cizme);
    bitir(hucre, &k.r);
}

void kol(ArtResim* hucre, const Stil& st, const Poz& p, int hangi, int kahraman, bool silahli) {
    Katman k;
    float yan = (st.omuz + 1.5f) * std::fabs(p.c) + 1.5f * std::fabs(p.s);
    float x = 28.0f + hangi * yan * (p.c >= 0 ? 1 : -1) + p.s * 1.0f;
    float salla = -p.sallanma * hangi;
    float dx = salla * 3.0f * std::fabs(p.s), dy = salla * 1.5f * std::fabs(p.c);
    float ust = st.govde_ust + 2 + p.zip, alt = st.govde_ust + 12 + p.zip + dy;
    Piksel_Cizgi(&k.r, x, ust, x + dx, alt, 4.0f, st.gomlek_k);
    Piksel_Daire(&k.r, x + dx, alt + 1.0f, 2.0f, st.ten);
    if (silahli) {
        // Towards the facing in profile; else away from the body, so it shows.
        float yon = p.s > 0.2f ? 1.0f : (p.s < -0.2f ? -1.0f : (x >= 28.0f ? 1.0f : -1.0f));
        if (kahraman == KAHRAMAN_NISANCI) {
            // A flintlock held forward.
            Piksel_Dortgen(&k.r, (int)(x + dx + (yon > 0 ? 1 : -6)), (int)(alt - 1), (int)(x + dx + (yon > 0 ? 6 : -1)),
                           (int)alt, st.silah);
            Piksel_Dortgen(&k.r, (int)(x + dx - 1), (int)alt, (int)(x + dx), (int)(alt + 3), st.silah_k);
        } else {
            // A great axe, haft down through the fist, head up by the shoulder.
            Piksel_Cizgi(&k.r, x + dx, alt - 11, x + dx, alt + 6, 1.8f, st.silah_k);
            float bx = x + dx + yon * 1.0f;
            float p1[8] = {bx, alt - 12, bx + yon * 7, alt - 15, bx + yon * 7, alt - 4, bx, alt - 7};
            Piksel_Cokgen(&k.r, p1, 4, st.silah);
        }
    }
    bitir(hucre, &k.r);
}

void govde(ArtResim* hucre, const Stil& st, const Poz& p, int kahraman) {
    Katman k;
    float en = st.omuz * (0.65f + 0.35f * std::fabs(p.c));
    int ust = (int)st.govde_ust + p.zip, alt = (int)st.govde_alt + p.zip;
    float cx = 28.0f + p.s * 0.5f;
    Piksel_Dortgen(&k.r, (int)std::floor(cx - en), ust + 2, (int)std::ceil(cx + en) - 1, alt, st.gomlek);
    Piksel_Elips(&k.r, cx, ust + 3.0f, en + 0.5f, 3.0f, st.gomlek);
    // Sash or belt.
    Piksel_Dortgen(&k.r, (int)std::floor(cx - en), alt - 5, (int)std::ceil(cx + en) - 1, alt - 4, st.kusak);
    if (p.c > 0.1f) {
        // Front: buttons or the fur mantle's edge.
        if (kahraman == KAHRAMAN_NISANCI) {
            for (int y = ust + 5; y < alt - 6; y += 3) TableArt_Koy(&k.r, (int)(cx + p.s * 3), y, STILLER[0].sapka_suslu);
            Piksel_Dortgen(&k.r, (int)(cx + p.s * 3), alt - 3, (int)(cx + p.s * 3), alt, st.gomlek_k);
        } else {
            Piksel_Elips(&k.r, cx, ust + 3.0f, en + 1.5f, 3.5f, st.sapka);
            Piksel_Dortgen(&k.r, (int)(cx - 1 + p.s * 3), alt - 4, (int)(cx + p.s * 3), alt - 4, st.silah);
        }
    } else if (kahraman == KAHRAMAN_DEV) {
        // The mantle covers the back.
        Piksel_Dortgen(&k.r, (int)std::floor(cx - en), ust + 1, (int)std::ceil(cx + en) - 1, alt - 6, st.sapka);
    }
    bitir(hucre, &k.r);
}

void bas(ArtResim* hucre, const Stil& st, const Poz& p, int kahraman) {
    Katman k;
    float cx = 28.0f + p.s * 1.0f, cy = st.bas_y + p.zip;
    Piksel_Daire(&k.r, cx, cy, st.bas_r, st.ten);
    // Hair: the back of the head, and a fringe above the face.
    if (p.c < -0.1f) {
        Piksel_Elips(&k.r, cx - p.s * 1.5f, cy - 0.5f, st.bas_r, st.bas_r - 0.5f, st.sac);
    } else {
        Piksel_Elips(&k.r, cx - p.s * 2.5f, cy - st.bas_r * 0.55f, st.bas_r, st.bas_r * 0.5f, st.sac);
        // In profile the hair covers the back of the head.
        if (std::fabs(p.s) > 0.5f) Piksel_Elips(&k.r, cx - p.s * 3.0f, cy - 0.5f, st.bas_r * 0.6f, st.bas_r - 1.0f, st.sac);
    }
    if (kahraman == KAHRAMAN_DEV && p.c > -0.5f) {
        // Beard.
        float bp[8] = {cx - 4.5f + p.s * 3, cy + 1, cx + 4.5f + p.s * 3, cy + 1, cx + 2 + p.s * 4, cy + 9,
                       cx - 2 + p.s * 4, cy + 9};
        Piksel_Cokgen(&k.r, bp, 4, st.sac);
    }
    if (p.c > -0.1f) {
        // Eyes: both in front, one in profile.
        int gy = (int)(cy + 0.5f);
        if (std::fabs(p.s) < 0.9f) {
            float ara = 2.5f * p.c;
            TableArt_Koy(&k.r, (int)std::floor(cx + p.s * 3.5f - ara), gy, HAT);
            TableArt_Koy(&k.r, (int)std::floor(cx + p.s * 3.5f + ara), gy, HAT);
            TableArt_Koy(&k.r, (int)std::floor(cx + p.s * 3.5f - ara), gy - 1, HAT);
            TableArt_Koy(&k.r, (int)std::floor(cx + p.s * 3.5f + ara), gy - 1, HAT);
        } else {
            TableArt_Koy(&k.r, (int)std::floor(cx + p.s * 3.5f), gy, HAT);
            TableArt_Koy(&k.r, (int)std::floor(cx + p.s * 3.5f), gy - 1, HAT);
        }
    }
    bitir(hucre, &k.r);
    // Headgear in its own layer, over the head.
    Katman s;
    float ust = st.tepe + 1.0f + p.zip;
    if (kahraman == KAHRAMAN_NISANCI) {
        // Tricorn: a wide brim and a low crown with a gold trim.
        float en = 8.5f + 2.5f * std::fabs(p.c);
        Piksel_Elips(&s.r, cx, ust + 4.0f, en, 2.2f, st.sapka);
        Piksel_Elips(&s.r, cx, ust + 2.5f, 5.5f, 2.6f, st.sapka);
        float uc[6] = {cx - en, ust + 2.0f, cx - en + 3, ust + 4.0f, cx - en, ust + 5.5f};
        Piksel_Cokgen(&s.r, uc, 3, st.sapka);
        float uc2[6] = {cx + en, ust + 2.0f, cx + en - 3, ust + 4.0f, cx + en, ust + 5.5f};
        Piksel_Cokgen(&s.r, uc2, 3, st.sapka);
        Piksel_Dortgen(&s.r, (int)(cx - en + 2), (int)(ust + 5), (int)(cx + en - 3), (int)(ust + 5), st.sapka_suslu);
    } else {
        // A crown of ice shards on white hair.
        for (int i = -2; i <= 2; i++) {
            float x = cx + i * 2.6f - p.s * 1.0f;
            float h = i == 0 ? 0.0f : (std::abs(i) == 1 ? 1.5f : 2.5f);
            float t[6] = {x - 1.4f, ust + 4.5f, x + 1.4f, ust + 4.5f, x, ust + h};
            Piksel_Cokgen(&s.r, t, 3, st.sapka_suslu);
            if (i == 0) Piksel_Dortgen(&s.r, (int)std::floor(x), (int)ust, (int)std::floor(x), (int)ust + 2, st.sapka_suslu);
        }
    }
    bitir(hucre, &s.r);
}

}  // namespace

void Kahraman_PikselCiz(ArtResim* hucre, int kahraman, int yon, int kare) {
    const Stil& st = STILLER[kahraman == KAHRAMAN_DEV ? 1 : 0];
    static const float SIN[5] = {0.0f, 0.7071068f, 1.0f, 0.7071068f, 0.0f};
    static const float COS[5] = {1.0f, 0.7071068f, 0.0f, -0.7071068f, -1.0f};
    Poz p;
    p.s = SIN[yon];
    p.c = COS[yon];
    static const float SALLA[6] = {0.0f, 0.8660254f, 0.8660254f, 0.0f, -0.8660254f, -0.8660254f};
    p.sallanma = kare < 0 ? 0.0f : SALLA[kare % 6];
    p.zip = (kare >= 0 && (kare % 3) == 0) ? -1 : 0;
    bool arkadan = p.c < -0.1f;
    // Back to front: far parts first. The weapon hand is the figure's right.
    int uzak = p.s > 0.1f ? -1 : (p.s < -0.1f ? 1 : 0);
    if (uzak) kol(hucre, st, p, uzak * (arkadan ? -1 : 1), kahraman, false);
    if (arkadan) {
        kol(hucre, st, p, 1, kahraman, true);
        if (!uzak) kol(hucre, st, p, -1, kahraman, false);
    }
    bacak(hucre, st, p, -1);
    bacak(hucre, st, p, 1);
    govde(hucre, st, p, kahraman);
    bas(hucre, st, p, kahraman);
    if (!arkadan) {
        kol(hucre, st, p, 1, kahraman, true);
        if (!uzak) kol(hucre, st, p, -1, kahraman, false);
    }
}
