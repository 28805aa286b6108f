/*
 * Draws the decision window for the view's pending decision and turns the player's pick into a
 * command. Panel_Karar sizes the panel from the option count: one to three columns of buttons, or
 * a single row of up to four cards when every option is a card with an icon. It then writes the
 * deciding seat's name and question, an information line chosen by the decision kind, and one
 * entry per option. Each option is matched by secenek_komutu against the frame's legal commands,
 * and only a matched option reacts to hover, click or its number key, sending the matched command
 * through masa_komut. Hovering a card or item option puts its description into the frame's tip
 * through secenek_ipucu.
 */
#include "game/table/panels/karar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "game/rules/kural.h"
#include "game/rules/kural_metin.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/panels/arayuz.h"
#include "game/table/panels/kart.h"

enum { TUS_1 = 30 };  // keys 1..9 are consecutive scancodes

// Clamps the reported count into [0, KURAL_AZAMI_SECENEK], so every loop over g->secenek stays
// inside the array even when the count is negative or too large.
static int secenek_sayisi(const KuralDurum* g) {
    int n = g->secenek_sayisi;
    return n < 0 ? 0 : n > KURAL_AZAMI_SECENEK ? KURAL_AZAMI_SECENEK : n;
}

// Values 1..15 pass through as card codes; anything else becomes 0, which every caller reads as
// "no card".
static int kart_no(int v) { return v >= 1 && v <= 15 ? v : 0; }

// Interface icon code (as `Arayuz_Simge` takes it) of option value `v` for
// decision kind `tur`: cards and abilities from the card sheet by their code,
// items from the item sheet by theirs, squares from the square sheet; -1 none.
static int kare_kodu(int tur) {
    // Moves a square-sheet index up by 200 into the interface icon codes; a negative index from
    // Simge_Kare stays -1.
    int h = Simge_Kare(tur);
    return h < 0 ? -1 : 200 + h;
}

// Some kinds ignore v (kind 2 always yields card 9's icon), others pick by v: kind 7 with v=2
// gives square 18's code, with v=3 gives -1. Kinds not listed have no icon.
int Karar_SecenekSimgesi(int tur, int v) {
    switch (tur) {
    case 1: return v ? kare_kodu(11) : -1;
    case 2: return Kart_Simgesi(9);
    case 3: case 13: case 14: case 15: return kart_no(v) ? Kart_Simgesi(v) : -1;
    case 4: return Esya_Simgesi(v);
    case 5: case 6: return v ? 19 : 20;
    case 7: return v == 1 ? kare_kodu(9) : v == 2 ? kare_kodu(18) : -1;
    case 8: return v ? kare_kodu(2) : -1;
    case 9: return v >= 0 ? kare_kodu(15) : -1;
    case 10: return v ? kare_kodu(18) : -1;
    case 11: return v ? Yetenek_Simgesi(0, 1) : -1;
    case 12: return v == 1 ? Kart_Simgesi(9) : v == 2 ? Esya_Simgesi(5) : -1;
    case 16: return v > 0 ? Esya_Simgesi(v) : kare_kodu(13);
    default: return -1;
    }
}

// An index outside the clamped count returns without touching the tip. Only card kinds with a
// valid card code, or item kinds with v in 1..8, look up a name; when the rules give no name the
// tip is left as it was.
void secenek_ipucu(const KuralDurum* g, int i, const Cizim* c) {
    if (i < 0 || i >= secenek_sayisi(g)) return;
    int tur = g->karar_turu, v = g->secenek[i];
    const char* ad = nullptr;
    char aciklama[200] = "";
    if ((tur == 3 || tur == 13 || tur == 14 || tur == 15) && kart_no(v)) {
        const KuralKart* kk = Kural_Kart(v);
        ad = kk ? kk->ad : nullptr;
        Kural_KartAciklama(v, aciklama, sizeof aciklama);
    } else if ((tur == 4 || tur == 16) && v >= 1 && v <= 8) {
        const KuralEsya* e = Kural_Esya(v);
        ad = e ? e->ad : nullptr;
        Kural_EsyaAciklama(v, aciklama, sizeof aciklama);
    }
    if (!ad) return;
    char t[CIZ_IPUCU_BOYU];
    snprintf(t, sizeof t, "%s: %s", ad, aciklama);
    Metin_Kes(t);
    Ciz_Ipucu(c, t);
}

// The command for option i: the legal kind-7 command with that index when
// there is one (enabled), else a plain one (disabled).
static int secenek_komutu(const MasaDurumu* m, const OyunKaresi* k, int i, KuralKomut* out) {
    *out = KuralKomut{};
    // The fallback keeps the deciding seat and the index in `a`, so a disabled option still
    // identifies itself. When a match is found, the legal command replaces it wholesale and its
    // other fields come from the rules. The scan is capped at KURAL_LISTE_KAPASITE, and the first
    // match wins.
    out->tur = 7;
    out->oyuncu = int8_t(m->gorus.karar_oyuncusu);
    out->a = int8_t(i);
    out->b = -1;
    int g = std::clamp(k->gecerli_sayisi, 0, int(KURAL_LISTE_KAPASITE));
    for (int j = 0; j < g; j++)
        if (k->gecerliler[j].tur == 7 && k->gecerliler[j].a == i) {
            *out = k->gecerliler[j];
            return 1;
        }
    return 0;
}

// All-or-nothing: card layout needs kind 3 or 15, 1..4 options, and every option a valid card code
// with an icon. A single failure draws every option as a button.
static int kart_kipi(const KuralDurum* g, int n) {
    if ((g->karar_turu != 3 && g->karar_turu != 15) || n < 1 || n > 4) return 0;
    for (int i = 0; i < n; i++)
        if (!kart_no(g->secenek[i]) || Kart_Simgesi(g->secenek[i]) < 0) return 0;
    return 1;
}

// Only options 0..8 have a key, since TUS_1 + i must stay within keys 1..9. A null app means no
// key presses.
static int tus_basildi(App* app, int i) { return i < 9 && app && Input_KeyPressed(app, TUS_1 + i); }

void Panel_Karar(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    const KuralDurum* g = &m->gorus;
    int n = secenek_sayisi(g);
    // Up to 4 options use one column, 5..8 use two, more use three. The row count rounds up: 7
    // options give 2 columns and 4 rows.
    int kolon = n <= 4 ? 1 : n <= 8 ? 2 : 3;
    int satir = (n + kolon - 1) / kolon;
    float W = n <= 4 ? 452.0f : 560.0f;
    int kartli = kart_kipi(g, n);
    // Each card takes 124 units (100 card plus a 24 gap) plus a 40 margin, never below 452: 4
    // cards give 536.
    if (kartli) W = std::max(124.0f * n + 40.0f, 452.0f);

    int karar = g->karar_oyuncusu;
    char ad[64];
    Kural_OyuncuAdi(g, karar, ad, sizeof ad);
    char baslik[256];
    const char* soru = Kural_KararSorusu(g);
    snprintf(baslik, sizeof baslik, "%s · %s", ad, soru ? soru : "");
    Metin_Kes(baslik);
    char bilgi[160] = "";
    // Only set when the deciding index lies inside both the view's player count and the seat
    // array; the gold and hand-size lines are skipped without it.
    const KuralOyuncu* ko = karar < g->oyuncu_sayisi && karar < MASA_KOLTUK ? &g->oyuncu[karar] : nullptr;
    int tur = g->karar_turu;
    if (tur >= 4 && tur <= 8 && ko) {
        snprintf(bilgi, sizeof bilgi, "Altının: %d.", ko->altin);
    } else if (tur == 12) {
        snprintf(bilgi, sizeof bilgi, "d20: %d, toplam %d; gereken %d.", g->atis_dogal, g->atis_toplam, g->atis_hedefi);
    } else if (tur == 13) {
        char kaynak[64];
        Kural_OyuncuAdi(g, uint8_t(g->karsilik_oyuncusu), kaynak, sizeof kaynak);
        const KuralKart* kk = Kural_Kart(g->karsilik_karti);
        if (g->karsilik_karti && kk)
            snprintf(bilgi, sizeof bilgi, "%s sana %s oynadı.", kaynak, kk->ad);
        else
            snprintf(bilgi, sizeof bilgi, "%s saldırdı ve isabet etti.", kaynak);
    } else if (tur == 14 && ko) {
        // The limit 6 matches the hand limit quoted in the seat panel's card tip.
        snprintf(bilgi, sizeof bilgi, "Elinde %d kart var; sınır %d.", ko->el_sayisi, 6);
    }
    Metin_Kes(bilgi);

    float baslik_boyu = Ciz_YaziBoyu(c, 1, baslik, 16, W - 32);
    float bilgi_boyu = bilgi[0] ? Ciz_YaziBoyu(c, 0, bilgi, 13, W - 32) : 0;
    // Header height: 14 above the title, the title, the info line with a 6 gap when present, then
    // 12 below.
    float B = 14 + baslik_boyu + (bilgi[0] ? bilgi_boyu + 6 : 0) + 12;
    // Card mode adds 10, a 140 card and 30 for the number under it; button mode adds 48 per row.
    // The bottom sits at 522 unless the top would rise above 80: H=200 gives ust=322.
    float H = kartli ? B + 10 + 140 + 30 : satir * 48 + B + 10;
    float ust = std::max(80.0f, 522.0f - H), sol = 640 - W / 2;
    // Stores the panel's top less its 4-unit shadow.
    m->panel_yuksekligi = ust - 4;

    float renk[4], r[4];
    Renk_Oyuncu(renk, karar);
    Arayuz_Alan(m, sol - 4, ust - 4, W + 8, H + 8);
    Ciz_Dortgen(c, sol - 4, ust - 4, W + 8, H + 8, Renk_Saydam(r, RENK_KOYU, 0.6f), 159);
    Ciz_Dortgen(c, sol, ust, W, H, RENK_PANEL, 160);
    Ciz_Cerceve(c, sol, ust, W, H, 2, renk, 161);
    // Clears any tip set earlier this frame while the pointer is over the panel, so tips from
    // beneath don't show through; option tips set later in this call still appear.
    if (Ciz_Ustunde(c, sol - 4, ust - 4, W + 8, H + 8) && c->ipucu) c->ipucu[0] = 0;
    Ciz_YaziUstten(c, 1, baslik, sol + 16, ust + 14, 16, RENK_YAZI, CIZ_SOLA, W - 32, 164);
    if (bilgi[0])
        Ciz_YaziUstten(c, 0, bilgi, sol + 16, ust + 14 + baslik_boyu + 6, 13, RENK_SOLUK, CIZ_SOLA, W - 32, 164);

    App* app = c->app;
    for (int i = 0; i < n; i++) {
        KuralKomut km;
        int etkin = secenek_komutu(m, k, i, &km);
        int v = g->secenek[i];
        char no[12];
        snprintf(no, sizeof no, "%d", i + 1);
        int gonder = 0;
        if (kartli) {
            // Cards are centred in W: with n=3 and W=452 the row is 348 wide, so the first card
            // starts at sol+52. The hover area reaches 8 above so the lifted card stays hovered.
            float x = sol + (W - (100.0f * n + 24.0f * (n - 1))) / 2 + 124.0f * i, y = ust + B + 10;
            int ustunde = Ciz_Ustunde(c, x, y - 8, 100, 148);
            float yy = etkin && ustunde ? y - 8 : y;
            const KuralKart* kk = Kural_Kart(v);
            KartGorunumu kg{};
            kg.simge = Kart_Simgesi(v);
            Renk_KartTuru(kg.renk, kk ? kk->cesit : 0);
            kg.ad = kk ? kk->ad : nullptr;
            kart_ciz(c, &kg, x, yy, 100, 140, 162, 1.0f, 1, 0, 1000000);
            // Disabled cards get a dark veil at layer 167, above the card's own layers.
            if (!etkin) Ciz_Dortgen(c, x, y, 100, 140, Renk_Saydam(r, RENK_KOYU, 0.5f), 167);
            if (etkin && ustunde) {
                Ciz_Cerceve(c, x - 2, yy - 2, 104, 144, 2, RENK_ALTIN, 167);
                gonder = Ciz_Tiklandi(c, x, y - 8, 100, 148);
            }
            Ciz_Yazi(c, 1, no, x + 50, y + 155, 13, ustunde ? RENK_ALTIN : RENK_SOLUK, CIZ_ORTAYA, 0, 164);
            if (ustunde) secenek_ipucu(g, i, c);
        } else {
            // W less the 32 margin and the gaps between columns, shared out: W=560 with 2 columns
            // gives (528-6)/2 = 261.
            float w = (W - 32 - 6.0f * (kolon - 1)) / kolon;
            float x = sol + 16 + (i % kolon) * (w + 6), y = ust + B + 48.0f * (i / kolon);
            int ustunde = Ciz_Ustunde(c, x, y, w, 42);
            if (ustunde) secenek_ipucu(g, i, c);
            // s dims every colour of a disabled option to 45%.
            float s = etkin ? 1.0f : 0.45f;
            int kalk = etkin && ustunde;
            float y2 = kalk ? y - 2 : y;
            float govde[4], vurgu[4], t[4];
            Renk_Koyu(govde, kalk ? RENK_DUGME_USTU : RENK_DUGME, s);
            if (kalk)
                Renk_Koyu(vurgu, RENK_ALTIN, s);
            else
                Renk_Koyu(vurgu, Renk_Koyu(t, renk, 0.8f), s);
            Ciz_Dortgen(c, x + 2, y2 + 3, w, 42, Renk_Saydam(t, Renk_Koyu(r, RENK_KOYU, s), 0.5f), 161);
            Ciz_Dortgen(c, x, y2, w, 42, govde, 162);
            Ciz_Dortgen(c, x, y2, 3, 42, vurgu, 163);
            const float kuyu[4] = {0.08f * s, 0.085f * s, 0.11f * s, 1};
            Ciz_Dortgen(c, x + 7, y2 + 4, 34, 34, kuyu, 163);
            Ciz_Cerceve(c, x + 7, y2 + 4, 34, 34, 1, Renk_Koyu(t, Renk_Koyu(r, RENK_ALTIN, 0.55f), s), 163);
            int simge = Karar_SecenekSimgesi(tur, v);
            const float beyaz[4] = {s, s, s, 1};
            // When the kind has no icon or Arayuz_Simge draws nothing, a "»" fills the icon well
            // instead.
            int cizildi = simge >= 0 && Arayuz_Simge(c, simge, x + 24, y2 + 21, 34, beyaz, 164);
            if (!cizildi) Ciz_Yazi(c, 1, "»", x + 24, y2 + 20, 18, Renk_Koyu(t, RENK_SOLUK, s), CIZ_ORTAYA, 0, 164);
            char metin[96];
            Kural_SecenekMetni(g, i, metin, sizeof metin);
            // The text width w-79 leaves room for the well on the left and the number on the
            // right.
            Ciz_Yazi(c, 1, metin, x + 51, y2 + 21, 14, Renk_Koyu(t, RENK_YAZI, s), CIZ_SOLA, w - 79, 164);
            Ciz_Yazi(c, 1, no, x + w - 13, y2 + 21, 12, Renk_Koyu(t, kalk ? RENK_ALTIN : RENK_SOLUK, s), CIZ_ORTAYA,
                     0, 164);
            if (kalk) {
                Ciz_Cerceve(c, x - 1, y2 - 1, w + 2, 44, 2, RENK_ALTIN, 164);
                // The click area starts 2 above y to match the lifted button.
                gonder = Ciz_Tiklandi(c, x, y - 2, w, 44);
            }
        }
        // A number key counts only when the option was not already clicked, and both paths require
        // an enabled option, so only commands found among the legal ones are sent.
        if (etkin && !gonder) gonder = tus_basildi(app, i);
        if (etkin && gonder) masa_komut(m, k, &km);
    }
}
