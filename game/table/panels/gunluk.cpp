// The log panel "Olanlar": the newest lines of the table's log ring above the
// right end of the bar, expanded on demand, else fading a few seconds after
// each line shows.

#include <algorithm>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/masa.h"
#include "game/table/panels/arayuz.h"
#include "game/table/panels/panel_ic.h"

static int gunluk_yuvasi(const MasaDurumu* m, int j, int n) {
    int s = (m->gunluk_basi + j - n) % MASA_GUNLUK;
    return s < 0 ? s + MASA_GUNLUK : s;
}

void Panel_Gunluk(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    int n = std::clamp<int>(m->gunluk_sayisi, 0, MASA_GUNLUK);
    int gorunen = 0;  // lines before the first one still delayed
    while (gorunen < n && m->gunluk_gecikme[gunluk_yuvasi(m, gorunen, n)] <= 0) gorunen++;

    bool acik = m->gunluk_acik && gorunen > 0;
    float guc[MASA_GUNLUK] = {}, boy[MASA_GUNLUK] = {};
    int ilk = gorunen, toplam_boy = 0;
    float toplam = 0;
    for (int j = gorunen - 1; j >= 0; j--) {
        int s = gunluk_yuvasi(m, j, n);
        float h = Ciz_YaziBoyu(c, 0, m->gunluk[s], 11.5f, 224);
        float ek = toplam > 0 ? 5.0f : 0.0f;
        if (acik) {
            if (toplam + ek + h > 166) break;
            guc[j] = 1;
        } else {
            if (gorunen - j > 3) break;
            float g = std::clamp(7 - m->gunluk_yas[s], 0.0f, 1.0f);
            if (g <= 0 || toplam + ek + h > 184) break;
            guc[j] = g;
        }
        boy[j] = h;
        toplam += ek + h;
        ilk = j;
        toplam_boy++;
    }

    // The toggle grows to the left until its longer label fits whole, so it
    // keeps its size when flipped and its right edge where it is.
    static const char KAPAT[] = "Olanlar: kapat (L)";
    const float dugme_en = std::max(118.0f, Ciz_YaziEni(c, 1, KAPAT, 14) + 12), dugme_x = 1268 - dugme_en;
    const char* etiket = m->gunluk_acik ? KAPAT : "Olanlar (L)";
    if (Ciz_Dugme(c, dugme_x, 524, dugme_en, 18, etiket, 1, 0,
                  "Son olaylar (L): açıkken son altı satır hep görünür; kapalıyken yeniler birkaç saniye görünüp "
                  "söner.",
                  60))
        m->gunluk_acik = !m->gunluk_acik;
    Arayuz_Alan(m, dugme_x, 524, dugme_en, 18);
    if (toplam_boy == 0) return;

    int L = gorunen - 1;
    float h = toplam + 16 + (acik ? 18 : 0), ust = 520 - h, r[4];
    if (acik) {
        Arayuz_Alan(m, 1028, ust, 240, h);
        Ciz_Dortgen(c, 1028, ust, 240, h, Renk_Saydam(r, RENK_PANEL, 0.92f), 60);
        Ciz_Yazi(c, 1, "Olanlar", 1036, ust + 14, 11.5f, RENK_ALTIN, CIZ_SOLA, 0, 64);
    } else {
        Ciz_Dortgen(c, 1028, ust, 240, h, Renk_Saydam(r, RENK_PANEL, 0.78f * guc[L]), 60);
    }
    float y = ust + 8 + (acik ? 18 : 0);
    for (int j = ilk; j <= L; j++) {
        int s = gunluk_yuvasi(m, j, n);
        float renk[4];
        if (j == L) {
            Renk_Saydam(renk, RENK_YAZI, guc[j]);
        } else {
            float sira = 0.55f + 0.45f * float(j - ilk + 1) / float(toplam_boy);
            Renk_Saydam(renk, RENK_SOLUK, sira * guc[j]);
        }
        Ciz_YaziUstten(c, 0, m->gunluk[s], 1036, y, 11.5f, renk, CIZ_SOLA, 224, 64);
        y += boy[j] + 5;
    }
}
