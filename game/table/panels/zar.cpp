// The dice display: the movement die or the check die, whichever was rolled
// last, tumbling for a moment and then settling on its result.
#include "game/table/panels/zar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"

static constexpr float ZAR_OMRU = 1.7f;
// Seconds of tumbling before the result settles.
static constexpr float YUVARLANMA = 0.32f;
static constexpr float PI = 3.14159265358979f;

bool Zar_Tuttu(int natural, int toplam, int gereken) {
    if (natural == 20) return true;
    return natural != 1 && toplam >= gereken;
}

// Fills z for the current moment and returns 1, or returns 0 when neither die is within its show
// time; a negative age counts as not showing.
int Zar_Gorunum(const MasaDurumu* m, ZarGorunum* z) {
    *z = ZarGorunum{};
    float g;
    // The check die shows unless a movement die on show was rolled after it;
    // a delayed die or no movement die at all never hides it.
    if (m->d20 > 0 && m->d20_yasi >= 0 && m->d20_yasi < ZAR_OMRU &&
        (m->zar_yuz <= 0 || m->zar_yasi < 0 || m->d20_yasi <= m->zar_yasi)) {
        z->d20 = true;
        g = m->d20_yasi;
    } else if (m->zar_yuz > 0 && m->zar_yasi >= 0 && m->zar_yasi < ZAR_OMRU) {
        g = m->zar_yasi;
    } else {
        return 0;
    }
    // Success is judged only for the check die.
    bool tuttu = z->d20 && Zar_Tuttu(m->d20, m->d20_toplam, m->d20_gereken);
    // guc is the lower of the fade-out and fade-in ramps, capped at 1; at g = 1.5 it is (1.7 -
    // 1.5) / 0.35 ≈ 0.57.
    z->guc = std::fmin(std::fmin((ZAR_OMRU - g) / 0.35f, g / 0.12f), 1.0f);
    memcpy(z->renk, RENK_YAZI, sizeof z->renk);
    z->cx = 640;
    z->cy = 138;
    if (g < YUVARLANMA) {
        z->yuvarlaniyor = true;
        // The die shakes sideways and bounces upward with the sine of its age. The face shrinks to
        // 0.92 of 76, which is 69.92.
        z->cx = 640 + 5 * std::sin(70 * g);
        z->cy = 138 - 4 * std::fabs(std::sin(35 * g));
        z->kenar = 69.92f;
        z->olcek = 0.92f;
        // The shown face changes 26 times a second and jumps by 7 each step. At g = 0.1, adim is
        // 14, giving 15 on the d20. The movement branch is reached only with zar_yuz > 0, so the
        // modulo never divides by zero.
        int adim = int(26 * g) * 7;
        z->sayi = z->d20 ? adim % 20 + 1 : adim % m->zar_yuz + 1;
        snprintf(z->alt, sizeof z->alt, "%s", z->d20 ? "d20 atılıyor…" : "Zar atılıyor…");
        return 1;
    }
    // After the tumble, o runs from 0 to 1 over 0.5 s, and the scale pops to 1.2 at o = 0.5 before
    // settling back to 1 at o = 1.
    float o = std::fmin(2 * (g - YUVARLANMA), 1.0f);
    z->olcek = 1 + 0.4f * (1 - o) * std::sin(PI * o);
    z->kenar = 76 * z->olcek;
    if (!z->d20) {
        z->sayi = m->zar_sonuc;
        snprintf(z->alt, sizeof z->alt, "Hareket zarı (d%d)", m->zar_yuz);
        return 1;
    }
    z->sayi = m->d20;
    memcpy(z->renk, tuttu ? RENK_IYI : RENK_KOTU, sizeof z->renk);
    const char* soz = tuttu ? "Tuttu!" : "Tutmadı";
    // ek is the modifier folded into the total. Its sign picks + or -, and zero prints the short
    // form. Example: d20 12, total 15, needed 14 gives "d20: 12 + 3 = 15 · gereken 14 · Tuttu!".
    int ek = m->d20_toplam - m->d20;
    if (ek != 0)
        snprintf(z->alt, sizeof z->alt, "d20: %d %c %d = %d · gereken %d · %s", m->d20, ek > 0 ? '+' : '-',
                 std::abs(ek), m->d20_toplam, m->d20_gereken, soz);
    else
        snprintf(z->alt, sizeof z->alt, "d20: %d · gereken %d · %s", m->d20, m->d20_gereken, soz);
    return 1;
}

void Panel_Zar(const MasaDurumu* m, OyunKaresi* k) {
    ZarGorunum z;
    if (!Zar_Gorunum(m, &z)) return;
    const Cizim* c = &k->ekran;
    float r[4], h = z.guc, cx = z.cx, cy = z.cy, kenar = z.kenar;
    // The shadow is offset 4 right and 5 down under the face, and every alpha scales with the
    // fade.
    Ciz_Dortgen(c, cx - kenar / 2 + 4, cy - kenar / 2 + 5, kenar, kenar, Renk_Saydam(r, RENK_KOYU, 0.55f * h), 170);
    Ciz_Dortgen(c, cx - kenar / 2, cy - kenar / 2, kenar, kenar, Renk_Saydam(r, RENK_PANEL_ACIK, h), 170);
    Ciz_Cerceve(c, cx - kenar / 2, cy - kenar / 2, kenar, kenar, 3, Renk_Saydam(r, z.renk, h), 171);
    char yazi[16];
    snprintf(yazi, sizeof yazi, "%d", z.sayi);
    Ciz_Yazi(c, 1, yazi, cx, cy + 1, 44 * z.olcek, Renk_Saydam(r, z.renk, h), CIZ_ORTAYA, 0, 176);

    // The label plate is 24 wider than its text and 26 high, just below the die.
    float en = Ciz_YaziEni(c, 1, z.alt, 14) + 24;
    Ciz_Dortgen(c, cx - en / 2, cy + 45, en, 26, Renk_Saydam(r, RENK_KOYU, 0.8f * h), 170);
    // The check die's label takes the success or failure colour; the movement label stays plain.
    Ciz_Yazi(c, 1, z.alt, cx, cy + 58, 14, Renk_Saydam(r, z.d20 ? z.renk : RENK_YAZI, h), CIZ_ORTAYA, 0, 176);
}
