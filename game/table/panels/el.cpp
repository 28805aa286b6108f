/*
 * Draws the hand of the seat at el_koltugu: a row of card backs when the hand is closed, otherwise
 * a fanned row of faces. Each seat's ElIzi keeps a per-card timer, x position and lift across
 * frames. El_Ciz ticks the timers, esitle reconciles the track with the rules hand, and each card
 * is then either flying in from the hero's figure (timer above VARIS_SURESI) or gliding toward its
 * slot. Only the hovered card gets a tooltip, an interface rectangle and a click that selects
 * group 2.
 */
#include "game/table/panels/el.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/rules/kural_metin.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "game/table/panels/arayuz.h"
#include "game/table/panels/kart.h"
#include "game/table/panels/panel.h"
#include "game/table/panels/panel_ic.h"

static constexpr float VARIS_SURESI = 1.6f;  // timer above this: still flying in
static constexpr float UCUS_SURESI = 0.55f;

// Slot spacing is capped at 108, and the row is centred in a 752-wide area starting at 254 and
// bowed down at both ends. Example: n = 3 gives s = 108 and slots (472,570), (580,560), (688,570).
void El_Yuva(int j, int n, float* x, float* y) {
    if (n <= 1) {
        *x = 580, *y = 560;
        return;
    }
    float s = std::min(652.0f / float(n - 1), 108.0f);
    float yarim = float(n - 1) / 2;
    float u = (float(j) - yarim) / yarim;
    *x = std::floor(254 + (752 - (s * float(n - 1) + 100)) / 2 + s * float(j));
    *y = std::floor(560 + 10 * u * u);
}

static const char* tur_etiketi(int cesit) {
    switch (cesit) {
    case 0: return "Pislik";
    case 1: return "Yardım";
    case 2: return "Hareket";
    case 3: return "Karşılık";
    case 4: return "Savaş";
    default: return "Hile";
    }
}

static const char* nasil_oynanir(int cesit) {
    switch (cesit) {
    case 0: return "Rakibine oynanır.";
    case 1: return "Kendine ya da başkasına oynanır.";
    case 2: return "Zar atarken ya da attıktan sonra oynanır.";
    case 3: return "Sana bir şey yapılınca oyun sorar.";
    case 4: return "Saldırmadan önce oynanır.";
    default: return "Sıranda oynanır.";
    }
}

// Matches the tracked hand to the shown one: equal cards keep their place,
// timer and lift (the older copy first), new ones fly in staggered, and the
// last card that left marks where a card flight starts.
static void esitle(ElIzi* iz, const uint8_t* kartlar, int n, float simdi) {
    // An unchanged hand returns early, so every track survives untouched.
    bool ayni = iz->sayi == n;
    for (int i = 0; ayni && i < n; i++) ayni = iz->kartlar[i] == kartlar[i];
    if (ayni) return;
    int eski = std::clamp<int>(iz->sayi, 0, KURAL_EL_SINIRI);
    bool alindi[KURAL_EL_SINIRI] = {};
    ElIzi yeni = *iz;
    int yeni_sayisi = 0;
    for (int i = 0; i < n; i++) {
        int bulunan = -1;
        // With duplicate cards, each old entry is claimed once, the earliest unclaimed first.
        for (int e = 0; e < eski && bulunan < 0; e++)
            if (!alindi[e] && iz->kartlar[e] == kartlar[i]) bulunan = e;
        yeni.kartlar[i] = kartlar[i];
        if (bulunan >= 0) {
            alindi[bulunan] = true;
            yeni.sureler[i] = iz->sureler[bulunan];
            yeni.xler[i] = iz->xler[bulunan];
            yeni.yukselmeler[i] = iz->yukselmeler[bulunan];
        } else {
            // The first sync gives 0, so a starting hand does not fly in. Later new cards get
            // 2.15, 2.29 and so on: 2.15 - 1.6 is exactly UCUS_SURESI, so the first flight begins
            // at once and each following one 0.14 s later.
            yeni.sureler[i] = iz->izlendi ? 2.15f + 0.14f * float(yeni_sayisi++) : 0.0f;
            yeni.xler[i] = -1;
            yeni.yukselmeler[i] = 0;
        }
    }
    // Only cards that were drawn (x >= 0) mark an exit point, and the last such card in the loop
    // wins.
    for (int e = 0; e < eski; e++) {
        if (alindi[e] || iz->xler[e] < 0) continue;
        yeni.cikis_x = iz->xler[e] + 50;
        yeni.cikis_y = 630 - iz->yukselmeler[e];
        yeni.cikis_zamani = simdi;
    }
    yeni.sayi = n;
    yeni.izlendi = 1;
    *iz = yeni;
}

static bool oynanir(const MasaDurumu* m, const OyunKaresi* k, int kart) {
    int tek;
    return Panel_Grup(m, k, 2, kart, &tek, 1) > 0;
}

// A card Kural_Kart does not know is shown as kind 5 with no name.
static void kart_gorunumu(KartGorunumu* g, int kart) {
    const KuralKart* kk = Kural_Kart(kart);
    int cesit = kk ? kk->cesit : 5;
    *g = KartGorunumu{};
    g->simge = Kart_Simgesi(kart);
    Renk_KartTuru(g->renk, cesit);
    g->etiket = tur_etiketi(cesit);
    g->ad = kk ? kk->ad : nullptr;
}

static void gizli_el(MasaDurumu* m, OyunKaresi* k, int n) {
    Cizim* c = &k->ekran;
    KartGorunumu g{};
    g.simge = -1;
    g.arka = 1;
    Renk_Oyuncu(g.renk, m->el_koltugu);
    // Backs sit 22 apart, each one layer above the last. The text is centred in the space right of
    // them: n = 3 gives r = 414, width 592 and centre 710.
    for (int j = 0; j < n; j++) kart_ciz(c, &g, 254 + 22.0f * j, 560, 100, 140, 70 + 6 * j, 1, 1, 0, 1000000);
    const char* t = m->perde ? "El gizli: sıra el değiştiriyor." : "El gizli: sıra başka oyuncuda.";
    float x = 630, en = 752;
    if (n > 0) {
        float r = 254 + 22.0f * (n - 1) + 116;
        en = 1006 - r;
        x = r + en / 2;
    }
    Ciz_Yazi(c, 0, t, x, 632, 13, RENK_SOLUK, CIZ_ORTAYA, en, 64);
}

// One card flying in from the hero's figure: back first, turning to its face.
static void gelen_kart(MasaDurumu* m, OyunKaresi* k, ElIzi* iz, int j, float yx, float yy, const KartGorunumu* yuz) {
    // a is the flight time left: u runs from 0 to 1 and e is a cubic ease-out. The card grows from
    // half to full size, its width follows |cos(pi u)| so it turns edge-on at u = 0.5, and it
    // rises up to 70 units along the way.
    float a = iz->sureler[j] - VARIS_SURESI;
    if (a > UCUS_SURESI) return;
    float u = 1 - a / UCUS_SURESI, e = 1 - std::pow(1 - u, 3.0f), f = 0.5f + 0.5f * e;
    float bx = yx + 50, by = yy + 70;
    Panel_FigurTepesi(m, k, m->el_koltugu, &bx, &by);
    float donus = std::fabs(std::cos(float(M_PI) * u));
    float w = std::trunc(100 * f * donus), h = std::trunc(140 * f);
    float cx = bx + (yx + 50 - bx) * e, cy = by + (yy + 70 - by) * e - 70 * std::sin(float(M_PI) * e);
    KartGorunumu g = *yuz;
    if (u < 0.5f) {
        g.arka = 1;
        g.simge = -1;
        Renk_Oyuncu(g.renk, m->el_koltugu);
    }
    // Face content is drawn only when the card is nearly flat and full size.
    bool icerik = donus > 0.92f && f > 0.97f;
    kart_ciz(&k->ekran, &g, std::floor(cx - w / 2), std::floor(cy - h / 2), w, h, 142, 1, icerik, 0, 1000000);
    // Storing the slot means the glide after landing starts from the slot, not from -1.
    iz->xler[j] = yx;
    iz->yukselmeler[j] = 0;
}

void El_Ciz(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    const KuralOyuncu* o = Panel_Koltuk(m, m->el_koltugu);
    int n = o ? std::min<int>(o->el_sayisi, KURAL_EL_SINIRI) : 0;
    if (!k->el_acik || !o) {
        gizli_el(m, k, n);
        return;
    }
    ElIzi* iz = &m->el_izleri[m->el_koltugu];
    int eski = std::clamp<int>(iz->sayi, 0, KURAL_EL_SINIRI);
    // Timers of already-tracked cards tick before the sync, so cards that stay keep their count.
    for (int j = 0; j < eski; j++)
        if (iz->sureler[j] > 0) iz->sureler[j] -= k->dt;
    esitle(iz, o->el, n, Panel_Zaman(k));
    if (n == 0) {
        Ciz_Yazi(c, 0, "Elinde kart yok. Kart karelerinde ve Başla'dan geçince kart çekersin.", 630, 632, 12.5f,
                 RENK_SOLUK, CIZ_ORTAYA, 712, 64);
        return;
    }

    float yx[KURAL_EL_SINIRI], yy[KURAL_EL_SINIRI];
    for (int j = 0; j < n; j++) El_Yuva(j, n, &yx[j], &yy[j]);
    int ustteki = -1;
    // Later cards overwrite ustteki, so the rightmost landed card under the pointer wins.
    for (int j = 0; j < n; j++)
        if (iz->sureler[j] <= VARIS_SURESI && iz->kartlar[j] <= 15 && Ciz_Ustunde(c, yx[j], yy[j] - 30, 100, 170))
            ustteki = j;

    // oran is the per-frame smoothing fraction, capped at 1; at dt = 1/60 it is about 0.27.
    float oran = std::min(16 * k->dt, 1.0f), t = Panel_Zaman(k), r[4];
    for (int j = 0; j < n; j++) {
        int kart = iz->kartlar[j];
        if (kart > 15) continue;
        KartGorunumu g;
        kart_gorunumu(&g, kart);
        if (iz->sureler[j] > VARIS_SURESI) {
            gelen_kart(m, k, iz, j, yx[j], yy[j], &g);
            continue;
        }
        bool oyna = oynanir(m, k, kart), secili = m->secili == 2 && m->secili_grup == kart;
        float cur = iz->xler[j] < 0 ? yx[j] : iz->xler[j];
        float x = cur + (yx[j] - cur) * oran;
        iz->xler[j] = x;
        x = std::round(x);
        float hedef = secili ? 34.0f : j == ustteki ? 30.0f : 0.0f;
        iz->yukselmeler[j] += (hedef - iz->yukselmeler[j]) * oran;
        float gg = 1 - std::clamp(iz->sureler[j] / VARIS_SURESI, 0.0f, 1.0f);
        // A just-landed card (timer 1.6, so gg = 0) sits 8 units higher and sinks into place as
        // its timer reaches 0.
        float y = std::round(yy[j] - iz->yukselmeler[j] - (1 - gg * gg * gg) * 8);
        // Layers rise from left to right; the hovered card jumps to 142 so it sits on top, and
        // overlays go one layer above the card.
        int L = j == ustteki ? 142 : 70 + 6 * j, ust = L + 5;

        // x0..x1 is the span left visible: it ends where the next slot (or the hovered slot)
        // begins, and cards right of the hovered one start after its right edge.
        float sonraki = j + 1 < n ? yx[j + 1] : x + 100, x0 = x, x1;
        if (ustteki < 0) {
            x1 = std::max(x, sonraki);
        } else if (j == ustteki) {
            x1 = x + 100;
        } else if (j < ustteki) {
            x1 = std::max(x, std::min(sonraki, yx[ustteki]));
        } else {
            x0 = std::max(x, yx[ustteki] + 100);
            x1 = std::max(x0, sonraki);
        }
        kart_ciz(c, &g, x, y, 100, 140, L, 1, 1, x0, x1);

        if (j == ustteki && oyna) {
            Ciz_Cerceve(c, x - 2, y - 2, 104, 144, 2, RENK_ALTIN, ust);
            Ciz_Dortgen(c, x + 10, y - 6, 80, 2, Renk_Saydam(r, RENK_ALTIN, 0.55f + 0.45f * std::sin(4 * t)), ust);
        }
        // Unplayable cards are dimmed only while some command is valid.
        if (!oyna && k->gecerli_sayisi > 0) Ciz_Dortgen(c, x, y, 100, 140, Renk_Saydam(r, RENK_KOYU, 0.5f), ust);
        if (iz->sureler[j] > 0) {
            Renk_Saydam(r, RENK_ALTIN, std::clamp(iz->sureler[j] / VARIS_SURESI, 0.0f, 1.0f));
            Ciz_Cerceve(c, x - 4, y - 4, 108, 148, 2, r, ust);
            // Above the glow on a plate of its own; a plate that would sit on
            // the bar's top line (552 to 554) moves up, clear of it.
            float yen = Ciz_YaziEni(c, 1, "Yeni", 11) + 10, plaka[4], ty = y - 11;
            // Example: y = 560 gives ty = 549, whose plate (541.5 to 556.5) overlaps the line, so
            // it moves to 543.5.
            if (ty - 7.5f < 554 && ty + 7.5f > 551) ty = 551 - 7.5f;
            Ciz_Dortgen(c, x + 50 - yen / 2, ty - 7.5f, yen, 15, Renk_Saydam(plaka, RENK_KOYU, 0.85f * r[3]), ust);
            Ciz_Yazi(c, 1, "Yeni", x + 50, ty, 11, r, CIZ_ORTAYA, 0, ust);
        }
        if (secili) Ciz_Cerceve(c, x - 1, y - 1, 102, 142, 2, RENK_YAZI, ust);

        if (j == ustteki) {
            const KuralKart* kk = Kural_Kart(kart);
            char aciklama[256], ipucu[MASA_IPUCU];
            Kural_KartAciklama(kart, aciklama, sizeof aciklama);
            const char* ek = oyna ? " Tıkla: oyna." : k->oynayabilir ? " Şimdi oynanmaz." : "";
            // A formatting error leaves an empty tip, and Metin_Kes trims a character that the cut
            // split.
            if (snprintf(ipucu, sizeof ipucu, "%s (%s): %s %s%s", g.ad ? g.ad : "", g.etiket, aciklama,
                     nasil_oynanir(kk ? kk->cesit : 5), ek) < 0)
                ipucu[0] = 0;
            Metin_Kes(ipucu);
            Ciz_Ipucu(c, ipucu);
            // Only the hovered card's rectangle is registered, so the board ignores the pointer
            // over it next frame.
            Arayuz_Alan(m, yx[j], yy[j] - 30, 100, 170);
            if (oyna && Ciz_Tiklandi(c, yx[j], yy[j] - 30, 100, 170)) grup_sec(m, k, 2, kart);
        }
    }
}
