/*
 * Draws the end-of-game window, the hot-seat curtain and the pointer tip box from the table state,
 * each at fixed positions in canvas units. The end window and the curtain share one framed-window
 * helper, and each also accepts the screen's confirm check (Enter) in place of its main button.
 * The end window restarts the table, or goes back to the lobby or to setup. The curtain only
 * clears `perde`. The tip box keeps a hash and an age of the current tip in the table state, so it
 * fades in again only when its text changes.
 */
#include "game/table/panels/son.h"

#include <algorithm>
#include <cstdio>

#include "core/app.h"
#include "core/input/input.h"
#include "game/rules/kural_metin.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/kit/ekran.h"
#include "game/table/lobby/lobi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/panels/arayuz.h"

// Passes a margin 4 units wider on each side to Arayuz_Alan, then draws a dark translucent
// backdrop, the panel and a 2-unit frame in the given colour on layers 159, 160 and 161, so the
// frame stays on top.
static void pencere(MasaDurumu* m, Cizim* c, float x, float y, float w, float h, const float cerceve[4]) {
    float r[4];
    Arayuz_Alan(m, x - 4, y - 4, w + 8, h + 8);
    Ciz_Dortgen(c, x - 4, y - 4, w + 8, h + 8, Renk_Saydam(r, RENK_KOYU, 0.6f), 159);
    Ciz_Dortgen(c, x, y, w, h, RENK_PANEL, 160);
    Ciz_Cerceve(c, x, y, w, h, 2, cerceve, 161);
}

// True only when an app is attached and the screen reports a confirm; with no app it is always
// false.
static int onay(const Cizim* c) { return c->app && Ekran_Onay(c->app); }

void Panel_Son(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    int kazanan = m->durum.kazanan;
    // An index at or above either the seat count or MASA_KOLTUK gets the plain "Oyun bitti" title
    // in the faded colour instead of a winner's name and colour.
    int var = kazanan < m->durum.oyuncu_sayisi && kazanan < MASA_KOLTUK;
    float renk[4];
    if (var)
        Renk_Oyuncu(renk, kazanan);
    else
        std::copy(RENK_SOLUK, RENK_SOLUK + 4, renk);
    pencere(m, c, 430, 217, 420, 190, renk);
    char baslik[96], ad[64];
    if (var)
        snprintf(baslik, sizeof baslik, "%s kazandı!", Kural_OyuncuAdi(&m->durum, kazanan, ad, sizeof ad));
    else
        snprintf(baslik, sizeof baslik, "Oyun bitti");
    Ciz_Yazi(c, 1, baslik, 640, 255, 24, renk, CIZ_ORTAYA, 0, 164);
    char alt[64];
    // baslayan_tur is cast to unsigned to match the %u conversion.
    snprintf(alt, sizeof alt, "%d. turda, %u sırada", m->durum.raunt, unsigned(m->durum.baslayan_tur));
    Ciz_Yazi(c, 0, alt, 640, 289, 13, RENK_SOLUK, CIZ_ORTAYA, 0, 164);
    // Both branches put the button in the same spot; only the label and tip depend on `lobiden`,
    // and either button leads to masa_yeniden.
    int yeniden = m->lobiden ? Ciz_Dugme(c, 454, 345, 178, 40, "Yeni oda", 1, 1,
                                         "Lobiye döner, yeni oda açılır (Enter).", 162)
                             : Ciz_Dugme(c, 454, 345, 178, 40, "Yeniden oyna", 1, 1,
                                         "Aynı oyuncular, yeni tohum (Enter).", 162);
    // A confirm acts like the first button, and in a frame where restart was chosen the second
    // button is not drawn at all.
    if (yeniden || onay(c)) {
        masa_yeniden(m);
    } else if (m->lobi_acik) {
        if (Ciz_Dugme(c, 648, 345, 178, 40, "Lobiye dön", 1, 0, nullptr, 162)) Lobi_Ac(m);
    } else if (Ciz_Dugme(c, 648, 345, 178, 40, "Kuruluma dön", 1, 0, nullptr, 162)) {
        m->kip = MASA_KIP_KURULUM;
    }
}

void Panel_Perde(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    // The curtain names the seat in `el_koltugu` and frames the window in that seat's colour.
    int koltuk = m->el_koltugu;
    float renk[4];
    Renk_Oyuncu(renk, koltuk);
    pencere(m, c, 430, 224, 420, 176, renk);
    char ad[64], baslik[96];
    snprintf(baslik, sizeof baslik, "Sıra: %s", Kural_OyuncuAdi(&m->durum, koltuk, ad, sizeof ad));
    Ciz_Yazi(c, 1, baslik, 640, 260, 20, renk, CIZ_ORTAYA, 388, 164);
    Ciz_Yazi(c, 0, "El gizli. Öteki oyuncular ekrana bakmasın.", 640, 292, 13, RENK_SOLUK, CIZ_ORTAYA, 388, 164);
    // Clearing `perde` is this panel's only effect on the state.
    if (Ciz_Dugme(c, 550, 336, 180, 42, "Hazırım", 1, 1, "Boşluk ya da Enter da açar.", 162) || onay(c))
        m->perde = 0;
}

uint32_t Ipucu_Ozeti(const char* s) {
    uint32_t h = 2166136261u;
    // Each byte is read as unsigned, so UTF-8 text such as Turkish letters hashes the same
    // whatever the signedness of char.
    for (; *s; s++) h = (h ^ uint8_t(*s)) * 16777619u;
    return h;
}

void Panel_Ipucu(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    // With no app the pointer counts as inside the window.
    int pencerede = c->app ? Input_MouseInWindow(c->app) : 1;
    // Resetting the hash to 0 here means the same tip, when it returns, is treated as new and
    // fades in from zero.
    if (!m->ipucu[0] || !pencerede || m->kamera_surukle) {
        m->ipucu_ozeti = 0;
        return;
    }
    uint32_t h = Ipucu_Ozeti(m->ipucu);
    if (h != m->ipucu_ozeti) {
        m->ipucu_ozeti = h;
        m->ipucu_yasi = 0;
    }
    m->ipucu_yasi += k->dt;
    // The fade factor rises linearly to 1 over 0.12 s; at an age of 0.06 s it is 0.5, and it
    // scales every alpha below.
    float b = std::min(m->ipucu_yasi / 0.12f, 1.0f);
    // Width is capped at 330. Longer text wraps at en + 1, and the measured height grows to fit.
    float en = std::min(Ciz_YaziEni(c, 0, m->ipucu, 12), 330.0f);
    float boy = Ciz_YaziBoyu(c, 0, m->ipucu, 12, en + 1);
    // Padding is 8 on each side, plus one unit more in width.
    float W = en + 17, H = boy + 16;
    float x = c->fare_x + 16, y = c->fare_y + 20;
    // The box sits below-right of the pointer and flips to the left or above when it would pass
    // 1276 or 716. It is then clamped at 4. Example: pointer x 1200, W 200 gives 1216 + 200 >
    // 1276, so x = 1200 - 12 - 200 = 988.
    if (x + W > 1276) x = c->fare_x - 12 - W;
    if (y + H > 716) y = c->fare_y - 10 - H;
    x = std::max(x, 4.0f);
    y = std::max(y, 4.0f);
    float r[4];
    Ciz_Dortgen(c, x, y, W, H, Renk_Saydam(r, RENK_KOYU, 0.94f * b), 190);
    Ciz_Cerceve(c, x, y, W, H, 1, Renk_Saydam(r, RENK_SOLUK, 0.55f * b), 191);
    Ciz_YaziUstten(c, 0, m->ipucu, x + 8, y + 8, 12, Renk_Saydam(r, RENK_YAZI, b), CIZ_SOLA, en + 1, 192);
}
