// Figures on the board: where each seat's figure stands, how it walks its
// queued path (hops, landings, facing, dust) and how long it still moves.
// Drawing lives in figur_ciz.cpp.
#include "game/table/figures/figur.h"

#include <cmath>
#include <initializer_list>

#include "game/table/board/yerlesim.h"
#include "game/table/figures/figur_ic.h"
#include "game/table/figures/kahraman.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"

static const float kPi = 3.14159265358979f;
// The four main facings (front, right, back, left) as screen angles, y down.
static const float ACI[4] = {kPi / 2, 0.0f, -kPi / 2, kPi};
// Facing keeps while the walk bends less than this (radians) from it.
static const float kYonPayi = 1.1353981f;
// Mixed with the seat's colour for the dust of every landing.
static const float kToz[4] = {0.52f, 0.44f, 0.36f, 1.0f};
static const float kBeyaz[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Clamped to 0..MASA_KOLTUK so seat loops never run past the figure array.
int Figur_KoltukSayisi(const KuralDurum* d) {
    int n = d->oyuncu_sayisi;
    return n < 0 ? 0 : n > MASA_KOLTUK ? MASA_KOLTUK : n;
}

// Only a final landing counts, and only for FIGUR_INIS_SURESI seconds after it.
int Figur_InisYeni(const Figur* f) { return f->inis_gucu >= FIGUR_SON_INIS && f->inis_yasi < FIGUR_INIS_SURESI; }

// At zoom 0.42 and above the size is FIGUR_BOYU; at 0.21 it doubles, so on screen a figure keeps
// at least FIGUR_BOYU * 0.42.
float Tahta_FigurBoyu(const MasaDurumu* m) {
    float z = m->kamera_olcek;
    if (!(z > 0.0f)) return FIGUR_BOYU;
    float b = 0.42f / z;
    return FIGUR_BOYU * (b > 1.0f ? b : 1.0f);
}

// Checks only a's own links; adim_suresi asks both ways.
static int bagli(const KuralDurum* d, int a, int b) {
    const KuralTahtaKaresi* k = Kural_TahtaKare(d, a);
    return k && (k->sonraki == b || k->dal == b || k->onceki == b || k->kapi_baglantisi == b);
}

float adim_suresi(const MasaDurumu* m, int a, int b) {
    const KuralDurum* d = &m->gorus;
    if (!Kural_TahtaKare(d, a) || !Kural_TahtaKare(d, b)) return FIGUR_SICRAMA;
    return bagli(d, a, b) || bagli(d, b, a) ? FIGUR_ADIM : FIGUR_SICRAMA;
}

// Feet sit half a figure below the square's centre. Sharers go up to two per row when there are
// four or fewer, else three. For three figures, seats 0 and 1 take the top row, offset -0.5 and
// +0.5 column gaps, and seat 2 is centred below.
void Tahta_PiyonYeri(const MasaDurumu* m, KuralKonum konum, int koltuk, float* x, float* y) {
    const KuralDurum* d = &m->gorus;
    *x = *y = 0.0f;
    const YerKare* r = Yerlesim_Kare(d, konum.kare);
    if (!r) return;
    float g = Tahta_FigurBoyu(m);
    *x = r->x;
    *y = r->y + g / 2;

    // Seats sharing the square, in seat order; the eliminated leave it.
    int n = 0, sira = -1;
    for (int s = 0; s < Figur_KoltukSayisi(d); s++) {
        const KuralOyuncu* o = &d->oyuncu[s];
        if (o->durum == KURAL_ELENDI || o->konum.kare != konum.kare) continue;
        if (s == koltuk) sira = n;
        n++;
    }
    // A figure alone, eliminated, or elsewhere stays at the centre.
    if (sira < 0 || n < 2) return;

    int e = n <= 4 ? 2 : 3;          // columns
    float bolen = n <= 4 ? 1.0f : 2.0f;
    int satir = sira / e, sutun = sira % e;
    int son = (n + e - 1) / e - 1;   // last row
    float kayma = satir == son ? float(n - e * satir - 1) / 2 : float(e - 1) / 2;
    // Gaps try to spread the row over the square's width, but stay between half a figure and 1.1
    // figures.
    float sutun_araligi = fminf(1.1f * g, fmaxf((r->w - g) / bolen, g / 2));
    float satir_araligi = son == 0 ? 0.0f : fminf(1.1f * g, fmaxf((r->h - g) / float(son), g / 2));
    *x += (float(sutun) - kayma) * sutun_araligi;
    *y += (float(satir) - float(son) / 2) * satir_araligi;
}

// 60% smoothstep and 40% linear, so a step eases but never fully stops at its ends; egri(0.5) is
// 0.5. NaN or negative input gives 0.
static float egri(float u) {
    if (!(u > 0.0f)) return 0.0f;
    if (u > 1.0f) u = 1.0f;
    return 0.6f * u * u * (3 - 2 * u) + 0.4f * u;
}

float Tahta_AdimPayi(const Figur* f) {
    if (f->yol_sayisi <= 0 || !(f->adim_uzunlugu > 0.0f)) return 0.0f;
    return egri(f->adim_gecen / f->adim_uzunlugu);
}

// A step length of 0 means the step has not started and still counts as walking; lengths above
// FIGUR_ADIM are jumps.
int Tahta_FigurYuruyor(const Figur* f) {
    return f->yol_sayisi > 0 && !(f->bekleme > 0.0f) && f->adim_uzunlugu <= FIGUR_ADIM;
}

float Tahta_KalanYol(const MasaDurumu* m, int koltuk, int son_inisle) {
    if (koltuk < 0 || koltuk >= MASA_KOLTUK) return 0.0f;
    const Figur* f = &m->figurler[koltuk];
    if (f->yol_sayisi <= 0) return Figur_InisYeni(f) ? FIGUR_INIS_SURESI - f->inis_yasi : 0.0f;
    int n = f->yol_sayisi < KURAL_VARIS_YOL ? f->yol_sayisi : KURAL_VARIS_YOL;
    float t = f->adim_uzunlugu > 0.0f ? f->adim_uzunlugu - f->adim_gecen : adim_suresi(m, f->yer.kare, f->yol[0].kare);
    if (f->bekleme > 0.0f) t += f->bekleme;
    for (int i = 1; i < n; i++) t += adim_suresi(m, f->yol[i - 1].kare, f->yol[i].kare);
    if (son_inisle && f->son_inis) t += FIGUR_INIS_SURESI;
    return t > 0.0f ? t : 0.0f;
}

int Tahta_Yuruyor(const MasaDurumu* m, int koltuk) {
    if (koltuk < 0 || koltuk >= MASA_KOLTUK) return 0;
    const Figur* f = &m->figurler[koltuk];
    return f->yol_sayisi > 0 || Figur_InisYeni(f);
}

// A die counts as rolling for its first 0.32 s after a face is set; a card flight counts for its
// first 0.5 s.
int masa_zar_donuyor(const MasaDurumu* m) {
    return (m->zar_yuz > 0 && m->zar_yasi < 0.32f) || (m->d20 > 0 && m->d20_yasi < 0.32f);
}

int masa_kart_ucuyor(const MasaDurumu* m) {
    for (const KartUcusu& k : m->kart_ucuslari)
        if (k.etkin && k.zaman < 0.5f) return 1;
    return 0;
}

int masa_hareketli(const MasaDurumu* m) {
    if (masa_zar_donuyor(m) || masa_kart_ucuyor(m)) return 1;
    for (int s = 0; s < Figur_KoltukSayisi(&m->durum); s++)
        if (Tahta_Yuruyor(m, s)) return 1;
    return 0;
}

// Falls back to the figure size unless the painted look is on, the seat is in range and its hero
// has a usable sheet.
float Tahta_FigurTepesi(const MasaDurumu* m, float olcek, int koltuk) {
    float g = Tahta_FigurBoyu(m);
    const KuralDurum* d = &m->gorus;
    if (!Resim_Boyali() || koltuk < 0 || koltuk >= Figur_KoltukSayisi(d)) return g;
    int kahraman = d->oyuncu[koltuk].kahraman;
    int sayfa = Resim_Figur(kahraman);
    if (sayfa < 0 || !Kahraman_SayfaUygun(sayfa)) return g;
    return Kahraman_Tepesi(kahraman, g, olcek);
}

// ---------------------------------------------------------------- dust

static Toz* toz_yeri(MasaDurumu* m) {
    // Takes a free slot at once; with none free, reuses the puff furthest through its life by age
    // over lifetime.
    Toz* en_yasli = &m->tozlar[0];
    float oran = -1.0f;
    for (Toz& t : m->tozlar) {
        if (!(t.omur > 0.0f)) return &t;
        float o = t.yas / t.omur;
        if (o > oran) {
            oran = o;
            en_yasli = &t;
        }
    }
    return en_yasli;
}

// The slot is wiped first so nothing from a reused puff carries over; halka set makes the puff a
// ring.
static void toz_ekle(MasaDurumu* m, float x, float y, float dx, float dy, float r0, float r1, float omur, int halka,
                     const float renk[4]) {
    Toz* t = toz_yeri(m);
    *t = Toz{};
    t->x = x;
    t->y = y;
    t->dx = dx;
    t->dy = dy;
    t->baslangic_yaricapi = r0;
    t->bitis_yaricapi = r1;
    t->omur = omur;
    t->halka = uint8_t(halka);
    for (int i = 0; i < 4; i++) t->renk[i] = renk[i];
}

// Dust where a figure lands at (tx, ty): two puffs for a step, four for a
// jump or the final landing, which also rings the square.
static void inis_tozu(MasaDurumu* m, int koltuk, float tx, float ty, float g, float guc, int kare) {
    float h = g / 2, renk[4], oyuncu[4];
    Renk_Oyuncu(oyuncu, koltuk);
    Renk_Karisim(renk, oyuncu, kToz, 0.8f);
    renk[3] = 0.62f;
    // Jumps and final landings grow their puffs further.
    float bitis = guc > FIGUR_ADIM_INISI ? 0.5f : 0.4f;
    for (float yon : {-1.0f, 1.0f})
        toz_ekle(m, tx + yon * 0.8f * h, ty - h + 0.35f * h, yon * 0.55f * h, 0.1f * h, 0.2f * h, bitis * h, 0.42f, 0,
                 renk);
    if (guc > FIGUR_ADIM_INISI)
        for (float yon : {-1.0f, 1.0f})
            toz_ekle(m, tx + yon * 0.5f * h, ty - h + 0.75f * h, yon * 0.4f * h, 0.4f * h, 0.2f * h, 0.5f * h, 0.42f,
                     0, renk);
    if (guc >= FIGUR_SON_INIS) {
        // A final landing sets the square's pulse to full, for squares inside the pulse array
        // only.
        if (kare >= 0 && kare < KURAL_AZAMI_KARE) m->kare_nabzi[kare] = 1.0f;
        Renk_Karisim(renk, oyuncu, kBeyaz, 0.45f);
        renk[3] = 0.9f;
        toz_ekle(m, tx, ty - h, 0, 0, h, 2.3f * h, 0.55f, 1, renk);
    }
}

// ---------------------------------------------------------------- one figure's frame

static float aci_farki(float a, float b) { return fabsf(remainderf(a - b, 2 * kPi)); }

// The facing holds while the move stays within kYonPayi of it, so near-diagonal paths do not
// flicker between poses. Walking only picks the even facings 0, 2, 4 and 6; odd values are the
// in-between poses of the idle turn.
static void yonunu_bul(Figur* f, float dx, float dy) {
    float a = atan2f(dy, dx);
    if (f->yon % 2 == 0 && f->yon >= 0 && f->yon < 8 && aci_farki(a, ACI[f->yon / 2]) <= kYonPayi) return;
    int en_iyi = 0;
    for (int i = 1; i < 4; i++)
        if (aci_farki(a, ACI[i]) < aci_farki(a, ACI[en_iyi])) en_iyi = i;
    f->yon = 2 * en_iyi;
}

// The start point and duration are taken when a step begins; the target is looked up every frame
// so spreading among sharers is followed during the step.
static void adim_ilerle(MasaDurumu* m, int s, Figur* f, float dt, float g) {
    const KuralDurum* d = &m->gorus;
    if (!(f->adim_uzunlugu > 0.0f)) {
        f->adim_bas_x = f->x;
        f->adim_bas_y = f->y;
        f->adim_gecen = 0;
        f->adim_uzunlugu = adim_suresi(m, f->yer.kare, f->yol[0].kare);
    }
    float tx, ty;
    Tahta_PiyonYeri(m, f->yol[0], s, &tx, &ty);
    f->adim_gecen += dt;
    float u = f->adim_gecen / f->adim_uzunlugu;
    u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    float e = egri(u);

    const YerKare* eski = Yerlesim_Kare(d, f->yer.kare);
    const YerKare* yeni = Yerlesim_Kare(d, f->yol[0].kare);
    float px, py;
    if (eski && yeni && Yerlesim_SeritNoktasi(d, f->yer.kare, f->yol[0].kare, e, &px, &py)) {
        // Along the wild strip's curve, keeping each end's offset from its square's centre.
        f->x = px + (f->adim_bas_x - eski->x) * (1 - e) + (tx - yeni->x) * e;
        f->y = py + (f->adim_bas_y - eski->y) * (1 - e) + (ty - yeni->y) * e;
    } else {
        f->x = f->adim_bas_x + (tx - f->adim_bas_x) * e;
        f->y = f->adim_bas_y + (ty - f->adim_bas_y) * e;
    }
    int sicrama = f->adim_uzunlugu > FIGUR_ADIM;
    // 4u(1-u) peaks at 1 halfway, so the hop tops out at 0.62 of a figure for a jump and 0.26 for
    // a step.
    f->ziplama = 4 * u * (1 - u) * g * (sicrama ? 0.62f : 0.26f);

    if (f->adim_gecen < f->adim_uzunlugu) return;
    // Landing.
    int kare = f->yol[0].kare;
    f->ziplama = 0;
    f->yer = f->yol[0];
    f->adim_uzunlugu = 0;
    f->x = tx;
    f->y = ty;
    int n = f->yol_sayisi < KURAL_VARIS_YOL ? f->yol_sayisi : KURAL_VARIS_YOL;
    for (int i = 1; i < n; i++) f->yol[i - 1] = f->yol[i];
    f->yol_sayisi = n - 1;
    float guc = f->yol_sayisi == 0 && f->son_inis ? FIGUR_SON_INIS : sicrama ? 0.18f : FIGUR_ADIM_INISI;
    f->inis_yasi = 0;
    f->inis_gucu = guc;
    inis_tozu(m, s, tx, ty, g, guc, kare);
}

// Returns 0 once the seat is eliminated and its hold has run out; while tutma is positive an idle
// figure does not settle onto the rules position.
int Figur_Ilerle(MasaDurumu* m, int s, float dt) {
    Figur* f = &m->figurler[s];
    const KuralOyuncu* o = &m->gorus.oyuncu[s];
    float g = Tahta_FigurBoyu(m);
    if (!f->kuruldu) {
        Tahta_PiyonYeri(m, o->konum, s, &f->x, &f->y);
        f->yer = o->konum;
        f->kuruldu = 1;
    }
    if (f->tutma > 0.0f) f->tutma -= dt;
    // Capped so the age cannot grow without bound; by then the bounce term is negligible.
    f->inis_yasi = fminf(f->inis_yasi + dt, 10.0f);
    float eski_x = f->x, eski_y = f->y;

    if (f->yol_sayisi <= 0) {
        if (!(f->tutma > 0.0f)) {
            f->yer = o->konum;
            f->ziplama = 0;
            // An idle figure eases toward its spot, covering 1 - e^(-14 dt) of the gap each frame.
            float tx, ty, k = 1 - expf(-14 * dt);
            Tahta_PiyonYeri(m, o->konum, s, &tx, &ty);
            f->x += (tx - f->x) * k;
            f->y += (ty - f->y) * k;
        }
    } else if (f->bekleme > 0.0f) {
        f->bekleme -= dt;
    } else {
        adim_ilerle(m, s, f, dt, g);
    }

    // Bounce: the landing's damped spring, and a small dip through each step.
    float b = expf(-7 * f->inis_yasi) * f->inis_gucu * cosf(20 * f->inis_yasi);
    if (f->yol_sayisi > 0 && !(f->bekleme > 0.0f) && f->adim_uzunlugu > 0.0f)
        b -= 0.07f * sinf(kPi * fminf(f->adim_gecen / f->adim_uzunlugu, 1.0f));
    f->sekme = b;

    int dongu = Kahraman_KareSayisi();
    if (f->yol_sayisi > 0 && !(f->bekleme > 0.0f) && f->adim_uzunlugu <= FIGUR_ADIM) {
        float dx = f->x - eski_x, dy = f->y - eski_y;
        if (dx * dx + dy * dy > 0.000001f) yonunu_bul(f, dx, dy);
        // Plain walking runs the sprite cycle at 8 frames per second; jumps and waits hold frame
        // 0.
        f->kare = dongu > 0 ? fmodf(f->kare + 8 * dt, float(dongu)) : 0.0f;
    } else if (f->yol_sayisi > 0) {
        f->kare = 0;
        f->donus_sayaci = 0;
    } else {
        f->kare = 0;
        if (f->yon != 0 && !Figur_InisYeni(f)) {
            // Idle: turn back to the front one pose at a time.
            f->donus_sayaci += dt;
            if (f->donus_sayaci >= FIGUR_DONUS) {
                f->donus_sayaci -= FIGUR_DONUS;
                // Facings above 4 count up through 7 to 0, others count down, one pose every
                // FIGUR_DONUS seconds: 6 goes 7 then 0, 4 goes 3, 2, 1, 0.
                f->yon = f->yon > 4 ? (f->yon + 1) % 8 : f->yon - 1;
            }
        } else {
            f->donus_sayaci = 0;
        }
    }
    return !(o->durum == KURAL_ELENDI && !(f->tutma > 0.0f));
}
