/*
 * Draws the seat panels down the left edge, one 228x56 panel per seat in the view, 64 units apart.
 * Koltuk_Ciz calls koltuk for each seat up to MASA_KOLTUK. koltuk draws a seat's portrait or
 * initial, role label and hero name, a hit-point bar with a draining trail, a values row, its
 * items, a status badge and the tips. Per-seat animation state lives in MasaDurumu: the slide in
 * koltuk_kayma and the trailing hit points in koltuk_gosterilen_can, both advanced by dt on every
 * call. Within a panel the first hovered sub-area to set a tip marks deger_ipucu, and later areas
 * then leave the tip alone.
 */
#include "game/table/panels/koltuk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/rules/kural_metin.h"
#include "game/table/kit/cizim.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/panels/arayuz.h"
#include "game/table/setup/kurulum.h"

// The resting position; koltuk adds up to 8 units of slide to x while the seat acts.
void Koltuk_Yeri(int k, float* x, float* y) {
    *x = 12;
    *y = 12 + 64.0f * k;
}

// Without a clock the time is 0, so the pulses stand still.
static float zaman(const Cizim* c) { return c->app && c->app->time ? c->app->time->time : 0.0f; }

static int uzak(const MasaDurumu* m, int k) { return m->uzak_insanlar[k] != 0; }
// A seat counts as human when it is not a bot, or when it is remote.
static int insan(const MasaDurumu* m, int k) { return !m->botlar[k] || uzak(m, k); }

// Status parts joined by " · "; a part that would not fit is left out.
static void durum_yazisi(const KuralOyuncu* o, int uzakta, char* out, size_t boy) {
    out[0] = 0;
    char lanet[24];
    const char* parcalar[9];
    int n = 0;
    // A site seat whose time ran out: the site's bot played it.
    if (uzakta && o->durum != 2) parcalar[n++] = "Uzakta: süresi dolunca sunucunun botu oynar";
    if (o->durum == 2) {
        parcalar[n++] = "Elendi";
    } else {
        if (o->durum == 1) parcalar[n++] = "Öldü: sırasında Başla'da döner";
        if (o->lanet) {
            snprintf(lanet, sizeof lanet, "Lanet %d", o->lanet);
            parcalar[n++] = lanet;
        }
        // A hero that has come back from death carries the wound for the rest of the match.
        if (o->dondu) parcalar[n++] = "Yaralı";
        if (o->siginakta) parcalar[n++] = "Sığınakta";
        if (o->kalkan_sozu) parcalar[n++] = "Kalkan Sözü";
        if (uint8_t(o->buz_kalkani) != 255) parcalar[n++] = "Buz Kalkanı";
        if (o->kutsanmis) parcalar[n++] = "Kutsanmış";
    }
    // A part that does not fit (the +1 keeps room for the terminator) is skipped, but a later,
    // shorter part may still be added.
    for (int i = 0; i < n; i++) {
        size_t u = strlen(out), ek = strlen(parcalar[i]) + (u ? strlen(" · ") : 0);
        if (u + ek + 1 > boy) continue;
        if (u) strcat(out, " · ");
        strcat(out, parcalar[i]);
    }
}

// The side an icon of the sheet is drawn with in a seat panel, or 0 when the
// panel goes without it: icons keep whole screen pixels per art pixel, so
// below the canvas's own size they would grow past the 24 units the panel's
// rows leave them and cover the name, the bar and the values.
static float panel_simgesi(const Cizim* c, int slot, float boyut) {
    if (!Resim_Var(slot) || !(c->olcek > 0)) return 0;
    float cizilen = Arayuz_SimgeCizilen(c, boyut);
    // The small tolerance keeps a size of exactly 24 from being rejected by float rounding.
    return cizilen <= 24.001f ? cizilen : 0;
}

void koltuk(MasaDurumu* m, Cizim* c, int k, float dt) {
    const KuralDurum* g = &m->gorus;
    const KuralOyuncu* o = &g->oyuncu[k];
    float T = zaman(c);
    // aktif requires the seat's turn, a running game and an unpaused program; karar marks the seat
    // that must decide now.
    int aktif = g->sira == k && g->evre != KURAL_EVRE_BITTI && !masa_program_durdu(m);
    int karar = g->evre == KURAL_EVRE_KARAR && g->karar_oyuncusu == k;
    float hedef = aktif ? 1.0f : 0.0f;
    float& kayma = m->koltuk_kayma[k];
    // Eases towards 1 or 0 at rate 10/s; the factor is capped at 1 so a long frame snaps. At
    // dt=0.016 it closes 16% of the gap per frame.
    kayma += (hedef - kayma) * std::min(10 * dt, 1.0f);
    float x = 12 + std::round(8 * kayma), y = 12 + 64.0f * k;
    Arayuz_Alan(m, x, y, 228, 56);
    // Eliminated seats are drawn at 45% alpha throughout.
    float K = o->durum == 2 ? 0.45f : 1.0f;
    int dustu = o->durum == 1;

    float renk[4], r[4], t[4];
    Renk_Oyuncu(renk, k);
    Ciz_Dortgen(c, x, y, 228, 56, Renk_Saydam(r, RENK_PANEL, 0.94f), 60);
    Ciz_Dortgen(c, x, y, 3, 56, Renk_Saydam(r, renk, K), 61);
    if (aktif) {
        // The glow's alpha swings between 0.25 and 0.6.
        float a = 0.25f + 0.35f * (0.5f + 0.5f * std::sin(4 * T));
        Ciz_Cerceve(c, x - 3, y - 3, 234, 62, 2, Renk_Saydam(r, renk, a), 60);
        Ciz_Cerceve(c, x, y, 228, 56, 1.5f, renk, 61);
    }
    // Portrait box: the painted portrait, or the hero's initial without one;
    // then the seat number badge.
    float bx = x + 6, by = y + 5;
    Ciz_Dortgen(c, bx, by, 48, 48, Renk_Saydam(t, Renk_Koyu(r, renk, dustu ? 0.18f : 0.32f), K), 61);
    const KuralKahraman* kh = Kural_Kahraman(o->kahraman);
    int portre = Resim_Boyali() ? Resim_Kahraman(o->kahraman) : -1;
    int pw = 0, ph = 0;
    if (portre >= 0 && c->olcek > 0 && Resim_Boyu(portre, &pw, &ph) && pw > 0 && ph > 0) {
        // Whole screen pixels per art pixel: the largest count that fits 48 units, at least 1. At
        // olcek 2 a 32x32 portrait gets 3, drawn 48 wide.
        float p = std::max(std::floor(48 * c->olcek / float(std::max(pw, ph)) + 0.001f), 1.0f);
        float w = pw * p / c->olcek, h = ph * p / c->olcek;
        float gri = dustu ? 0.42f : 1.0f;
        const float boya[4] = {gri, gri, gri, K};
        Resim_Piksel(c, portre, 0, 0, float(pw), float(ph), bx + (48 - w) / 2, by + (48 - h) / 2, p, boya, 61);
    } else {
        char harf[5] = "?";
        if (kh && kh->ad) Metin_IlkHarf(kh->ad, harf);
        Ciz_Yazi(c, 1, harf, bx + 24, by + 24, 24, Renk_Saydam(r, RENK_YAZI, dustu ? 0.4f : K), CIZ_ORTAYA, 0, 64);
    }
    Ciz_Cerceve(c, bx, by, 48, 48, 1.5f, Renk_Saydam(r, renk, dustu ? 0.4f : K), 62);
    Ciz_Dortgen(c, bx - 2, by - 2, 13, 13, renk, 63);
    char no[12];
    snprintf(no, sizeof no, "%d", k + 1);
    Ciz_Yazi(c, 1, no, bx + 4.5f, by + 4.5f, 9.5f, RENK_KOYU, CIZ_ORTAYA, 0, 65);

    // Role label and hero name.
    float L = x + 62;
    char etiket[64];
    const float* etiket_renk = renk;
    float etiket_a = K;
    // The role label is dimmed on autopilot or for a local bot seat.
    int bot_soluk = m->otopilot || (m->botlar[k] && !uzak(m, k));
    int insanlar = 0;
    for (int i = 0; i < g->oyuncu_sayisi && i < MASA_KOLTUK; i++) insanlar += insan(m, i);
    if (g->kazanan == k) {
        snprintf(etiket, sizeof etiket, "Kazandı");
        etiket_renk = RENK_ALTIN;
    } else if (karar) {
        // Whole words, never an ellipsis that reads as a cut label: "Karar
        // veriyor" when it leaves the hero's name whole, else "Karar".
        const char* uzun = "Karar veriyor";
        float ad_eni = Ciz_YaziEni(c, 1, kh && kh->ad ? kh->ad : "?", 12.5f);
        // The long tag is used only when its width, a 6 gap and the name fit in 160.
        snprintf(etiket, sizeof etiket, "%s", Ciz_YaziEni(c, 0, uzun, 10) + 6 + ad_eni <= 160 ? uzun : "Karar");
        etiket_renk = RENK_ALTIN;
        etiket_a = K * (0.75f + 0.25f * std::sin(6 * T));  // never below half: the tag stays readable
    } else {
        // Order of precedence: away, then a stored seat name (shown only for remote seats, else
        // "Sen"), then "Bot", then human.
        if (masa_koltuk_uzakta(m, k))
            snprintf(etiket, sizeof etiket, "Uzakta");
        else if (m->koltuk_adlari[k][0])
            snprintf(etiket, sizeof etiket, "%s", uzak(m, k) ? m->koltuk_adlari[k] : "Sen");
        else if (bot_soluk)
            snprintf(etiket, sizeof etiket, "Bot");
        else
            snprintf(etiket, sizeof etiket, "%s", insanlar > 1 ? "İnsan" : "Sen");
        if (bot_soluk || masa_koltuk_uzakta(m, k)) etiket_renk = RENK_SOLUK;
        Ciz_Sigdir(c, 0, etiket, sizeof etiket, 10, 80);
    }
    float ew = Ciz_YaziEni(c, 0, etiket, 10);
    Ciz_Yazi(c, 0, etiket, x + 222 - ew, y + 12, 10, Renk_Saydam(r, etiket_renk, etiket_a), CIZ_SOLA, 0, 64);
    char ad[64];
    snprintf(ad, sizeof ad, "%s", kh && kh->ad ? kh->ad : "?");
    // The name gets what is left of 160 after the label and a 6 gap.
    Ciz_Sigdir(c, 1, ad, sizeof ad, 12.5f, 160 - ew - 6);
    Ciz_Yazi(c, 1, ad, L, y + 12, 12.5f, Renk_Saydam(r, aktif ? renk : RENK_YAZI, K), CIZ_SOLA, 0, 64);

    // Hit points: the value drops at once, the pale trail drains towards it.
    int azami = k < m->durum.oyuncu_sayisi ? Kural_CanTavani(&m->durum, k) : 0;
    int can = o->can;
    float& gosterilen = m->koltuk_gosterilen_can[k];
    // The trail jumps on a heal or when above the cap, which happens when the cap drops; otherwise
    // it decays towards can, closing about 89% of the gap per second.
    if (gosterilen < can || gosterilen > azami)
        gosterilen = float(can);
    else
        gosterilen += (can - gosterilen) * (1 - std::exp(-2.2f * dt));
    float f = 0, iz = 0;
    const float* can_renk = RENK_KOTU;
    if (azami >= 1) {
        f = std::clamp(float(can) / azami, 0.0f, 1.0f);
        // The trail never drops below the bar, and it is 0 when both values are negative. Colour:
        // above 50% good, above 25% gold, else bad.
        iz = can < 0 && gosterilen < 0 ? 0 : std::max(f, std::min(gosterilen / azami, 1.0f));
        can_renk = f > 0.5f ? RENK_IYI : f > 0.25f ? RENK_ALTIN : RENK_KOTU;
    }
    // With the interface icons a heart leads the bar; without them the bar
    // takes the whole text area.
    float cs = panel_simgesi(c, RESIM_KARTLAR, 18);
    int simgeli = cs > 0;
    float bx0 = L;
    if (simgeli) {
        const float beyaz[4] = {1, 1, 1, K};
        // The heart is centred a quarter of its size into the text area, and the bar starts three
        // quarters in.
        Arayuz_Simge(c, 20, L + 0.25f * cs, y + 28, 18, beyaz, 64);
        bx0 = L + 0.75f * cs;
    }
    float bw = x + 222 - bx0;
    const float zemin[4] = {0.03f, 0.03f, 0.04f, 1};
    const float iz_renk[4] = {1, 0.86f, 0.8f, 0.8f * K};
    Ciz_Dortgen(c, bx0, y + 22, bw, 12, zemin, 61);
    Ciz_Dortgen(c, bx0, y + 22, bw * iz, 12, iz_renk, 62);
    Ciz_Dortgen(c, bx0, y + 22, bw * f, 12, can_renk, 63);
    char deger[32];
    snprintf(deger, sizeof deger, "%d / %d", can, azami);
    Ciz_Yazi(c, 0, deger, bx0 + bw / 2, y + 28, 10, RENK_YAZI, CIZ_ORTAYA, 0, 64);
    int deger_ipucu = 0;
    // A bar tip blocks every later tip in this panel.
    if (Ciz_Ustunde(c, L, y + 22, x + 222 - L, 12)) {
        char ip[160];
        snprintf(ip, sizeof ip, "Can %d / %d. Sıfıra inerse ölürsün: sıranda Başla'da dönersin.", can, azami);
        Ciz_Ipucu(c, ip);
        deger_ipucu = 1;
    }

    // Values row: gold, cards in hand, armour class and level, each with a tip.
    int zirh = k < m->durum.oyuncu_sayisi ? Kural_ZirhSinifi(&m->durum, k) : 0;
    float adim = simgeli ? 0.84f * cs : 0;
    float vx = L, vy = y + 45;
    char sayi[16], ip[CIZ_IPUCU_BOYU];
    struct Deger {
        int simge;
        const char* kelime;
        int deger;
        const float* renk;
    } degerler[4] = {{19, "altın", o->altin, RENK_ALTIN},
                     {-1, "kart", o->el_sayisi, o->el_sayisi >= 7 ? RENK_ALTIN : RENK_YAZI},
                     {21, "zırh", zirh, RENK_YAZI},
                     {22, "seviye", o->seviye, RENK_YAZI}};
    for (int i = 0; i < 4; i++) {
        const Deger& d = degerler[i];
        float bas = vx;
        // The card count has no icon code, so a small card shape stands in for it.
        if (d.simge < 0) {
            Ciz_Dortgen(c, vx, vy - 7, 10, 14, Renk_Saydam(r, RENK_KOYU, K), 63);
            Ciz_Dortgen(c, vx + 1, vy - 6, 8, 12, Renk_Saydam(r, d.renk, K), 64);
            vx += 13;
        } else if (simgeli) {
            Arayuz_Simge(c, d.simge, vx + adim / 2, vy, 18, Renk_Saydam(r, RENK_YAZI, K), 64);
            vx += adim;
        } else {
            Ciz_Yazi(c, 0, d.kelime, vx, vy, 9.5f, Renk_Saydam(r, RENK_SOLUK, K), CIZ_SOLA, 0, 64);
            vx += Ciz_YaziEni(c, 0, d.kelime, 9.5f) + 2;
        }
        snprintf(sayi, sizeof sayi, "%d", d.deger);
        Ciz_Yazi(c, 0, sayi, vx, vy, 11, Renk_Saydam(r, d.renk, K), CIZ_SOLA, 0, 64);
        vx += Ciz_YaziEni(c, 0, sayi, 11) + 7;
        // Each value's hover area runs from its start to past its number; only the first hovered
        // area sets a tip.
        if (deger_ipucu || !Ciz_Ustunde(c, bas, y + 37, vx - bas, 16)) continue;
        if (i == 0) {
            snprintf(ip, sizeof ip, "%d altın: dükkânda, pazarda ve köprüde harcanır; Haraç da altınla ödenir.",
                     o->altin);
        } else if (i == 1) {
            snprintf(ip, sizeof ip, "Elinde %d kart (sıra sonunda en çok %d kalır).", o->el_sayisi, 6);
        } else if (i == 2) {
            snprintf(ip, sizeof ip, "Zırh %d: sana saldıranın d20 toplamı en az %d tutmalı.", zirh, zirh);
        } else {
            int gereken = Kural_SonrakiSeviyeTp(o->seviye);
            if (gereken <= 0)
                snprintf(ip, sizeof ip, "Seviye %d (en yüksek): tecrübe %d.", o->seviye, o->tp);
            else
                snprintf(ip, sizeof ip, "Seviye %d: tecrübe %d / %d. Seviye atlayınca can tavanı artar.", o->seviye,
                         o->tp, gereken);
        }
        Ciz_Ipucu(c, ip);
        deger_ipucu = 1;
    }

    // Items from the last slot to the first, right-aligned after the values;
    // those that would overlap the values are counted as "+n", and the count
    // takes its own room too. An icon is drawn wider than its slot: its
    // overhang counts.
    float yuva = 12, tasma = 0;
    float cizilen = panel_simgesi(c, RESIM_ESYALAR, 16);
    if (cizilen > 0) {
        yuva = 0.84f * cizilen + 1;
        tasma = std::max((cizilen - yuva) / 2, 0.0f);
    }
    int esyalar[4], esya_sayisi = 0;
    // Collects filled slots from the last to the first, skipping items the rules don't know.
    for (int i = 3; i >= 0; i--)
        if (o->esya[i] && Kural_Esya(o->esya[i])) esyalar[esya_sayisi++] = i;
    int gorunen = esya_sayisi;
    // Drops items until the left edge clears the values row; once any are hidden, the "+n" width
    // and a 2 gap are reserved too. Three 12-wide slots need x+186 ≥ vx.
    for (; gorunen > 0; gorunen--) {
        float sol = x + 222 - gorunen * yuva - tasma;
        if (gorunen < esya_sayisi) {
            snprintf(sayi, sizeof sayi, "+%d", esya_sayisi - gorunen);
            sol -= 2 + Ciz_YaziEni(c, 0, sayi, 10);
        }
        if (sol >= vx) break;
    }
    float ix = x + 222;
    for (int j = 0; j < gorunen; j++) {
        int esya = o->esya[esyalar[j]];
        const KuralEsya* e = Kural_Esya(esya);
        ix -= yuva;
        int simge = Esya_Simgesi(esya);
        // Falls back to the item's initial when it has no icon, icons are too large, or nothing is
        // drawn.
        if (simge < 0 || !(cizilen > 0) ||
            !Arayuz_Simge(c, simge, ix + yuva / 2, vy, 16, Renk_Saydam(r, RENK_YAZI, K), 64)) {
            char ilk[5];
            Metin_IlkHarf(e->ad ? e->ad : "?", ilk);
            Ciz_Yazi(c, 1, ilk, ix + yuva / 2, vy, 10, Renk_Saydam(r, RENK_YAZI, K), CIZ_ORTAYA, 0, 64);
        }
        if (!deger_ipucu && Ciz_Ustunde(c, ix, y + 37, yuva, 16)) {
            char aciklama[200];
            Kural_EsyaAciklama(esya, aciklama, sizeof aciklama);
            snprintf(ip, sizeof ip, "%s: %s", e->ad ? e->ad : "?", aciklama);
            Metin_Kes(ip);
            Ciz_Ipucu(c, ip);
            deger_ipucu = 1;
        }
    }
    // Without room even for the count, the panel's tip still lists the items.
    snprintf(sayi, sizeof sayi, "+%d", esya_sayisi - gorunen);
    float sayi_eni = Ciz_YaziEni(c, 0, sayi, 10);
    // The count goes left of the shown items, or alone at the right edge if it fits there;
    // otherwise it is left out.
    if (gorunen < esya_sayisi && (gorunen || x + 222 - 2 - sayi_eni >= vx)) {
        // Subtracting the overhang keeps the count clear of the leftmost icon's overhang.
        if (gorunen) ix -= tasma;
        Ciz_Yazi(c, 0, sayi, ix - 2 - sayi_eni, vy, 10, RENK_SOLUK, CIZ_SOLA, 0, 64);
    }

    char durum[96];
    durum_yazisi(o, masa_koltuk_uzakta(m, k), durum, sizeof durum);
    if (durum[0]) {
        // The badge is bad-coloured for a dead or eliminated hero, gold otherwise.
        const float* rozet = o->durum ? RENK_KOTU : RENK_ALTIN;
        Ciz_Dortgen(c, bx + 38, by + 38, 10, 10, rozet, 63);
        Ciz_Yazi(c, 1, "!", bx + 43, by + 43, 9, RENK_KOYU, CIZ_ORTAYA, 0, 65);
    }

    // The whole-panel tip appears only when no sub-area set one: the hero summary, then items and
    // status, each appended only if the total stays within 319 characters.
    if (!deger_ipucu && Ciz_Ustunde(c, x, y, 228, 56)) {
        char ip[CIZ_IPUCU_BOYU];
        Kahraman_Ozeti(o->kahraman, ip, sizeof ip);
        char esyalar[128] = "";
        for (int i = 0; i < 4; i++) {
            const KuralEsya* e = o->esya[i] ? Kural_Esya(o->esya[i]) : nullptr;
            if (!e || !e->ad) continue;
            size_t u = strlen(esyalar);
            snprintf(esyalar + u, sizeof esyalar - u, "%s%s", u ? ", " : "", e->ad);
        }
        char ek[200];
        if (esyalar[0]) {
            snprintf(ek, sizeof ek, " Eşyalar: %s.", esyalar);
            if (strlen(ip) + strlen(ek) <= 319) strcat(ip, ek);
        }
        if (durum[0]) {
            snprintf(ek, sizeof ek, " Durum: %.96s.", durum);
            if (strlen(ip) + strlen(ek) <= 319) strcat(ip, ek);
        }
        Metin_Kes(ip);
        Ciz_Ipucu(c, ip);
    }
}

void Koltuk_Ciz(MasaDurumu* m, Cizim* c, float dt) {
    // Seats beyond MASA_KOLTUK have no panel.
    int n = std::min<int>(m->gorus.oyuncu_sayisi, MASA_KOLTUK);
    for (int k = 0; k < n; k++) koltuk(m, c, k, dt);
}
