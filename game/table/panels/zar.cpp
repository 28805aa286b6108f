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
static constexpr float YUVARLANMA = 0.32f;
static constexpr float PI = 3.14159265358979f;

bool Zar_Tuttu(int natural, int toplam, int gereken) {
    if (natural == 20) return true;
    return natural != 1 && toplam >= gereken;
}

void Panel_Zar(const MasaDurumu* m, OyunKaresi* k) {
    const Cizim* c = &k->ekran;
    float g;
    bool d20;
    if (m->d20 > 0 && m->d20_yasi >= 0 && m->d20_yasi < ZAR_OMRU && (m->zar_yasi < 0 || m->d20_yasi <= m->zar_yasi)) {
        d20 = true;
        g = m->d20_yasi;
    } else if (m->zar_yuz > 0 && m->zar_yasi >= 0 && m->zar_yasi < ZAR_OMRU) {
        d20 = false;
        g = m->zar_yasi;
    } else {
        return;
    }
    bool tuttu = d20 && Zar_Tuttu(m->d20, m->d20_toplam, m->d20_gereken);
    float h = std::fmin(std::fmin((ZAR_OMRU - g) / 0.35f, g / 0.12f), 1.0f);

    float cx = 640, cy = 138, kenar, olcek;
    int sayi;
    char alt[128];
    const float* renk = RENK_YAZI;
    if (g < YUVARLANMA) {
        cx = 640 + 5 * std::sin(70 * g);
        cy = 138 - 4 * std::fabs(std::sin(35 * g));
        kenar = 69.92f;
        olcek = 0.92f;
        int adim = int(26 * g) * 7;
        sayi = d20 ? adim % 20 + 1 : adim % m->zar_yuz + 1;
        snprintf(alt, sizeof alt, "%s", d20 ? "d20 atılıyor…" : "Zar atılıyor…");
    } else {
        float o = std::fmin(2 * (g - YUVARLANMA), 1.0f);
        olcek = 1 + 0.4f * (1 - o) * std::sin(PI * o);
        kenar = 76 * olcek;
        if (d20) {
            sayi = m->d20;
            renk = tuttu ? RENK_IYI : RENK_KOTU;
            const char* soz = tuttu ? "Tuttu!" : "Tutmadı";
            int ek = m->d20_toplam - m->d20;
            if (ek != 0)
                snprintf(alt, sizeof alt, "d20: %d %c %d = %d · gereken %d · %s", m->d20, ek > 0 ? '+' : '-',
                         std::abs(ek), m->d20_toplam, m->d20_gereken, soz);
            else
                snprintf(alt, sizeof alt, "d20: %d · gereken %d · %s", m->d20, m->d20_gereken, soz);
        } else {
            sayi = m->zar_sonuc;
            snprintf(alt, sizeof alt, "Hareket zarı (d%d)", m->zar_yuz);
        }
    }

    float r[4];
    Ciz_Dortgen(c, cx - kenar / 2 + 4, cy - kenar / 2 + 5, kenar, kenar, Renk_Saydam(r, RENK_KOYU, 0.55f * h), 170);
    Ciz_Dortgen(c, cx - kenar / 2, cy - kenar / 2, kenar, kenar, Renk_Saydam(r, RENK_PANEL_ACIK, h), 170);
    Ciz_Cerceve(c, cx - kenar / 2, cy - kenar / 2, kenar, kenar, 3, Renk_Saydam(r, renk, h), 171);
    char yazi[16];
    snprintf(yazi, sizeof yazi, "%d", sayi);
    Ciz_Yazi(c, 1, yazi, cx, cy + 1, 44 * olcek, Renk_Saydam(r, renk, h), CIZ_ORTAYA, 0, 176);

    float en = Ciz_YaziEni(c, 1, alt, 14) + 24;
    Ciz_Dortgen(c, cx - en / 2, cy + 45, en, 26, Renk_Saydam(r, RENK_KOYU, 0.8f * h), 170);
    Ciz_Yazi(c, 1, alt, cx, cy + 58, 14, Renk_Saydam(r, d20 ? renk : RENK_YAZI, h), CIZ_ORTAYA, 0, 176);
}
