// One frame of the figures: advance them, then draw the dust, the marks of
// the squares the standing figures occupy and the figures in depth order.
#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/time/time.h"
#include "game/table/board/yerlesim.h"
#include "game/table/board_draw/boyali.h"
#include "game/table/figures/figur.h"
#include "game/table/figures/figur_ic.h"
#include "game/table/figures/kahraman.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/world/dunya.h"

// Running time in seconds drives every pulse below. With no app or clock it stays 0, so the pulses
// hold their phase-0 values.
static float calisma_suresi(const Cizim* c) { return c->app && c->app->time ? c->app->time->time : 0.0f; }

// Ages each dust puff by dt and draws the live ones. A puff whose age reaches its lifetime is
// retired by zeroing `omur`, and the skip test then treats that slot as empty.
static void tozlari_ciz(const Cizim* c, MasaDurumu* m, float dt) {
    for (Toz& t : m->tozlar) {
        // The negated test also skips a NaN lifetime.
        if (!(t.omur > 0.0f)) continue;
        t.yas += dt;
        if (t.yas >= t.omur) {
            t.omur = 0;
            continue;
        }
        // The ease-out e = 1 - (1 - oran)^3 makes the radius grow fast, then settle: at oran 0.5,
        // kalan is 0.5 and e is 0.875. Alpha meanwhile falls linearly with oran.
        float oran = t.yas / t.omur, kalan = 1 - fminf(oran, 1.0f);
        float e = 1 - kalan * kalan * kalan;
        float r = t.baslangic_yaricapi + (t.bitis_yaricapi - t.baslangic_yaricapi) * e;
        float renk[4] = {t.renk[0], t.renk[1], t.renk[2], (1 - oran) * t.renk[3]};
        if (t.halka) {
            Ciz_Halka(c, t.x, t.y, r, r, renk, 17);
        } else {
            // Solid puffs fade faster and drift by e times (dx, dy). At oran 0.5 their alpha is
            // 0.5 * 0.75 = 0.375 of the base.
            renk[3] *= 1 - oran / 2;
            Resim_YumusakDaire(c, t.x + e * t.dx, t.y + e * t.dy, r, renk, 17);
        }
    }
}

// A seat's square is marked only while its player is active, its figure has no path left to walk
// and its `tutma` timer is not positive.
static int isaretli(const MasaDurumu* m, int s) {
    const Figur* f = &m->figurler[s];
    return m->gorus.oyuncu[s].durum == KURAL_AKTIF && f->yol_sayisi <= 0 && !(f->tutma > 0.0f);
}

// One mark per occupied square: the seat to act's, else the lowest seat's.
static void kare_isaretleri(const Cizim* c, const MasaDurumu* m, float T) {
    const KuralDurum* d = &m->gorus;
    // A match the rules program failed is nobody's turn.
    int n = Figur_KoltukSayisi(d), sira = masa_program_durdu(m) ? -1 : Kural_KimOynar(&m->durum);
    for (int s = 0; s < n; s++) {
        if (!isaretli(m, s)) continue;
        int kare = m->figurler[s].yer.kare, gizli = 0;
        // Seat s's mark gives way to another marked seat on the same square when that seat is to
        // act, or when it is lower and s is not to act. With seats 1 and 3 sharing a square and 3
        // to act, only 3's mark shows; with nobody to act (sira -1), only 1's.
        for (int o = 0; o < n && !gizli; o++)
            gizli = o != s && isaretli(m, o) && m->figurler[o].yer.kare == kare && (o == sira || (o < s && s != sira));
        const YerKare* r = Yerlesim_Kare(d, kare);
        if (gizli || !r) continue;
        float pay = 5.0f, saydam = 0.75f;
        // The seat to act gets a wider, pulsing mark: w swings 0..1 at 4 rad/s, so the margin runs
        // 7..9 and the opacity 0.85..1, against a fixed 5 and 0.75.
        if (s == sira) {
            float w = 0.5f + 0.5f * sinf(4 * T);
            pay = 7 + 2 * w;
            saydam = 0.85f + 0.15f * w;
        }
        float renk[4];
        Renk_Oyuncu(renk, s);
        if (Dunya_Etkin()) {
            const float dortgen[4] = {r->x, r->y, r->w, r->h};
            Dunya_Hedef(c, dortgen, Dunya_PlakaR(d, kare), renk, pay, saydam);
        } else if (Resim_Boyali()) {
            Boyali_Hedef(c, r->x, r->y, r->w, r->h, renk, pay, saydam);
        } else {
            renk[3] *= saydam;
            Ciz_Cerceve(c, r->x - r->w / 2 - pay, r->y - r->h / 2 - pay, r->w + 2 * pay, r->h + 2 * pay, 4, renk, 13);
        }
    }
}

// A damage number (as the match flow writes it: "-N") over the seat.
static int hasar_yazisi(const UcanYazi* u) { return u->metin[0] == '-' && u->metin[1] >= '0' && u->metin[1] <= '9'; }

// Sideways shake of a seat's figure while a fresh damage number rises over it.
static float sarsinti(const MasaDurumu* m, int s, float* vurus) {
    // Only the strongest of the seat's recent hits counts, together with its age.
    float en_k = 0.0f, yas = 0.0f;
    for (const UcanYazi& u : m->ucanlar) {
        if (!u.etkin || !u.yerlesti || u.koltuk != s || !hasar_yazisi(&u) || u.yas < 0.0f || u.yas >= 0.4f) continue;
        // k falls from 1 to 0 over the number's first 0.4 s; an age of 0.1 gives k 0.75.
        float k = 1 - u.yas / 0.4f;
        if (k > en_k) {
            en_k = k;
            yas = u.yas;
        }
    }
    *vurus = en_k;
    // The offset is 6 units times k, swinging at 55 rad/s over the age. With no hit, both the
    // shake and `vurus` are 0.
    return 6 * en_k * sinf(55 * yas);
}

static int pul_resmi(int kahraman) {
    // Only heroes 0 and 1 have token slots (3 and 6). Any other hero, or a slot with no image,
    // gives -1, and Pul_Ciz then draws the initial.
    int slot = kahraman == 0 ? 3 : kahraman == 1 ? 6 : -1;
    return slot >= 0 && Resim_Var(slot) ? slot : -1;
}

static void figuru_ciz(const Cizim* c, const MasaDurumu* m, int s, int sira_no, float T) {
    const Figur* f = &m->figurler[s];
    const KuralOyuncu* o = &m->gorus.oyuncu[s];
    float g = Tahta_FigurBoyu(m), renk[4];
    Renk_Oyuncu(renk, s);
    // Each figure in draw order gets a band of six layers from 20 up, wider than the five a
    // drawing uses, so a later figure lies wholly above an earlier one.
    int katman = 20 + 6 * sira_no;
    // The glow pulses between 0.4 and 1.0, and only for the active seat to act.
    float parilti = s == Kural_KimOynar(&m->durum) && o->durum == KURAL_AKTIF ? 0.7f + 0.3f * sinf(4 * T) : 0.0f;
    float dusuk = o->durum == KURAL_OLU ? 1.0f : 0.0f;
    // A walk frame is passed only while walking; otherwise -1 selects the standing column.
    int kare = Tahta_FigurYuruyor(f) ? int(f->kare) : -1;
    // The idle breath is offset by 0.37 of a cycle per seat and lasts the first 40% of each 2.6 s
    // cycle (1.04 s). There is none while walking, down or freshly landed.
    int nefes = f->yol_sayisi <= 0 && dusuk == 0.0f && !Figur_InisYeni(f) && fmodf(0.37f * s + T / 2.6f, 1.0f) < 0.4f;
    float vurus, x = f->x + sarsinti(m, s, &vurus);

    // The painted look tries the hero's sheet first. Without a sheet, or when Kahraman_Ciz draws
    // nothing, the figure falls through to the token.
    if (Resim_Boyali()) {
        int sayfa = Resim_Figur(o->kahraman);
        if (sayfa >= 0 && Kahraman_Ciz(c, sayfa, o->kahraman, f->yon, kare, nefes, x, f->y, g, renk, dusuk, parilti,
                                       f->ziplama, f->sekme, vurus, katman))
            return;
    }
    // "?" stays the initial when the hero has no rules entry or no name.
    char harf[5] = "?";
    const KuralKahraman* k = Kural_Kahraman(o->kahraman);
    if (k && k->ad) Metin_IlkHarf(k->ad, harf);
    Pul_Ciz(c, Resim_Boyali() ? pul_resmi(o->kahraman) : -1, harf, x, f->y, g, renk, dusuk, parilti, f->ziplama,
            f->sekme, katman);
}

// A figure whose square the layout cannot place is not drawn (a board the
// layout cannot place shows nothing).
static int yerde(const MasaDurumu* m, int s) {
    const Figur* f = &m->figurler[s];
    // A walking figure is kept even while its recorded square cannot be placed.
    return f->yol_sayisi > 0 || Yerlesim_Kare(&m->gorus, f->yer.kare) != nullptr;
}

void Tahta_Piyonlar(const Cizim* c, MasaDurumu* m, float dt) {
    if (!c || !m) return;
    float T = calisma_suresi(c);
    int n = Figur_KoltukSayisi(&m->gorus);
    int cizilecek[MASA_KOLTUK], sayi = 0;
    for (int s = 0; s < n; s++)
        if (Figur_Ilerle(m, s, dt) && yerde(m, s)) cizilecek[sayi++] = s;

    tozlari_ciz(c, m, dt);
    kare_isaretleri(c, m, T);

    // Lower figures stand in front: draw by anchor y, ties in seat order.
    std::stable_sort(cizilecek, cizilecek + sayi,
                     [m](int a, int b) { return m->figurler[a].y < m->figurler[b].y; });
    // k is the depth rank and sets each figure's layer band.
    for (int k = 0; k < sayi; k++) figuru_ciz(c, m, cizilecek[k], k, T);
}
