// The setup screen: seat count, who plays each seat and its hero, then the
// start of a hot-seat match or the way to the online lobby.
#include "game/table/setup/kurulum.h"

#include <cstdio>
#include <cstring>

#include "game/rules/kural.h"
#include "game/rules/kural_metin.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "game/table/lobby/lobi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "render/render.h"

// An RGBA tint for the menu tiles.
static const float MENU_ZEMIN_TON[4] = {0.42f, 0.40f, 0.40f, 1.0f};

void Menu_Zemin(Cizim* c) {
    // A non-positive scale counts as 1. The tile rectangle undoes the layout offset and scale so
    // it covers the whole window: with olcek 2 and ox 100, the left edge is -50 and the right edge
    // is (w - 100) / 2.
    float s = c->olcek > 0 ? c->olcek : 1;
    float w = float(Screen_Width(c->app)), h = float(Screen_Height(c->app));
    Resim_Doseme(c, 0, -c->ox / s, -c->oy / s, (w - c->ox) / s, (h - c->oy) / s, 1100, MENU_ZEMIN_TON, 1);
}

void Kahraman_Ozeti(int kahraman, char* yazi, size_t boyut) {
    // A null or zero-size buffer is left untouched.
    if (!yazi || boyut == 0) return;
    const KuralKahraman* k = Kural_Kahraman(kahraman);
    char pasif[192];
    Kural_PasifAciklama(kahraman, pasif, sizeof pasif);
    char tam[1024];
    snprintf(tam, sizeof tam, "%s (%s): can %d, zırh %d, hareket zarı d%d. Silah: %s, d%d + %s, menzil %d. %s: %s",
             k->ad, k->sinif, k->can, k->zirh, k->hareket_zari, k->silah, k->silah_zari,
             Kural_NitelikAdi(k->silah_niteligi), k->menzil, k->pasif, pasif);
    // Cut to the tip length, never inside a character.
    size_t sinir = boyut < size_t(CIZ_IPUCU_BOYU) ? boyut : size_t(CIZ_IPUCU_BOYU);
    size_t n = strlen(tam);
    if (n >= sinir) n = sinir - 1;
    memcpy(yazi, tam, n);
    yazi[n] = 0;
    Metin_Kes(yazi);
}

void Panel_Kurulum(MasaDurumu* m, Cizim* c) {
    char yazi[CIZ_IPUCU_BOYU];
    Menu_Zemin(c);
    Ciz_Dortgen(c, 340, 96, 600, 528, RENK_PANEL, 60);
    Ciz_Yazi(c, 1, "Quendra", 640, 140, 36, RENK_YAZI, CIZ_ORTAYA, 0, 64);
    // The hero and card counts in the caption are written as fixed numbers.
    snprintf(yazi, sizeof yazi, "Aynı bilgisayarda 2-4 oyuncu; bot koltukları bilgisayar oynar. %d kahraman, %d kart.",
             2, 15);
    Ciz_Yazi(c, 0, yazi, 640, 174, 13, RENK_SOLUK, CIZ_ORTAYA, 0, 64);

    Ciz_Yazi(c, 1, "Oyuncu sayısı", 380, 220, 14, RENK_YAZI, CIZ_SOLA, 0, 64);
    // Buttons for 2, 3 and 4 seats; the one equal to the current count is drawn as selected.
    for (int k = 2; k <= 4; k++) {
        char etiket[2] = {char('0' + k), 0};
        if (Ciz_Dugme(c, 530.0f + 58.0f * float(k - 2), 204, 50, 32, etiket, 1, m->oyuncu_sayisi == k, nullptr, 60))
            m->oyuncu_sayisi = k;
    }

    // Rows are also bounded by MASA_KOLTUK, so a larger count never indexes past the seat arrays.
    for (int i = 0; i < m->oyuncu_sayisi && i < MASA_KOLTUK; i++) {
        float y = 262.0f + 52.0f * float(i);
        float renk[4];
        Ciz_Dortgen(c, 380, y + 6, 22, 22, Renk_Oyuncu(renk, i), 61);
        snprintf(yazi, sizeof yazi, "%d. oyuncu", i + 1);
        Ciz_Yazi(c, 1, yazi, 414, y + 17, 15, RENK_YAZI, CIZ_SOLA, 0, 64);
        // Any nonzero bot flag counts as a bot; a click stores the opposite as 0 or 1.
        int bot = m->botlar[i] != 0;
        if (Ciz_Dugme(c, 530, y, 110, 34, bot ? "Bot" : "İnsan", 1, !bot,
                      "Tıkla: insan ya da bot (Orta bot: kuralları bilir, kaba puanlarla oynar).", 60))
            m->botlar[i] = uint8_t(!bot);
        // Any nonzero hero is treated as hero 1; a click swaps between 0 and 1. The button's tip
        // is that hero's summary.
        int kahraman = m->kahramanlar[i] ? 1 : 0;
        Kahraman_Ozeti(kahraman, yazi, sizeof yazi);
        if (Ciz_Dugme(c, 652, y, 248, 34, Kural_Kahraman(kahraman)->ad, 1, 0, yazi, 60))
            m->kahramanlar[i] = uint8_t(!kahraman);
    }

    // Enter starts the match as well. The rule path is cleared only when no remote match exists,
    // and the early return stops this frame from drawing the rest of the panel.
    if (Ciz_Dugme(c, 410, 530, 220, 44, "Başla", 1, 1, "Enter da başlatır.", 60) || Ekran_Onay(c->app)) {
        m->lobi_acik = 0;
        if (!m->uzak_var) m->kural_yolu[0] = 0;
        m->oda_adi[0] = 0;
        masa_yeni_oyun(m);
        return;
    }
    if (Ciz_Dugme(c, 650, 530, 220, 44, "Çevrimiçi", 1, 0,
                  "Lobi: kip, sıra süresi, koltuklar ve kahramanlar; kuralları kural programı yürütür (yerel deneme).",
                  60)) {
        // The lobby takes over, and the rest of the panel is not drawn this frame.
        Lobi_Ac(m);
        return;
    }

    KuralAyar ayar;
    Kural_VarsayilanAyar(&ayar);
    // The round counts are appended piece by piece; a piece goes in only when it and its
    // terminator fit, and the loop stops at the first one that does not.
    int n = snprintf(yazi, sizeof yazi, "Tohum %u · Masa Saati onaylı çizelgeyle (", m->tohum);
    for (int i = 0; i < 4; i++) {
        char parca[16];
        int p = snprintf(parca, sizeof parca, i ? ", %d" : "%d", ayar.asama_turu[i]);
        if (n + p >= int(sizeof yazi)) break;
        memcpy(yazi + n, parca, size_t(p) + 1);
        n += p;
    }
    static const char kSon[] = ". turlar)";
    // The closing text is added only when it fits whole, terminator included; otherwise the line
    // ends after the last round count.
    if (n + int(sizeof kSon) <= int(sizeof yazi)) memcpy(yazi + n, kSon, sizeof kSon);
    Ciz_Yazi(c, 0, yazi, 640, 596, 12, RENK_SOLUK, CIZ_ORTAYA, 0, 64);

    // The hint line is drawn only when a hint is set.
    if (m->ipucu[0]) Ciz_Yazi(c, 0, m->ipucu, 640, 654, 12.5f, RENK_YAZI, CIZ_ORTAYA, 600, 64);
}
