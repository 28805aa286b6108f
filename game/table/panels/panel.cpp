/*
 * Draws the bottom panel each frame and turns its clicks and the Space key into rule commands.
 * Legal commands come from the frame's gecerliler list, with the count clamped by
 * Panel_GecerliSayisi; Panel_Grup and Panel_Birincil pick indices from it, and the buttons and
 * grup_sec hand a copy of the chosen entry to masa_komut. m->secili and m->secili_grup hold the
 * open group: a group of more than one command is only opened there, and the command area then
 * shows its targets instead of the usual buttons. Panel_Ciz draws the frame, the hand-limit
 * warning and the two ability cards, then either the failure reason or the hand and commands, and
 * last the log and the map.
 */
#include "game/table/panels/panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "game/rules/kural_metin.h"
#include "game/table/figures/figur.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/panels/arayuz.h"
#include "game/table/panels/el.h"
#include "game/table/panels/kart.h"
#include "game/table/panels/panel_ic.h"
#include "game/table/world/dunya.h"

// With no app or no clock this gives 0, so every pulse driven by it stands still.
static float calisma_sn(const Cizim* c) { return c->app && c->app->time ? c->app->time->time : 0.0f; }

float Panel_Zaman(const OyunKaresi* k) { return calisma_sn(&k->ekran); }

// Board point to canvas point: board units times board scale plus board offset gives a device
// point, then minus the canvas offset, divided by the canvas scale. Example: f.x=10, t.olcek=2,
// t.ox=100, e.ox=0, e.olcek=2 gives x=(20+100)/2=60.
int Panel_FigurTepesi(const MasaDurumu* m, const OyunKaresi* k, int koltuk, float* x, float* y) {
    const Cizim& e = k->ekran;
    const Cizim& t = k->tahta;
    // The scale test guards the division by e.olcek below.
    if (e.olcek <= 0 || t.olcek <= 0 || koltuk < 0 || koltuk >= MASA_KOLTUK) return 0;
    const Figur& f = m->figurler[koltuk];
    // h is the figure's height in board units; subtracting it from the foot's y lifts the point to
    // the top of the figure.
    float h = Tahta_FigurTepesi(m, t.olcek, koltuk);
    *x = (f.x * t.olcek + t.ox - e.ox) / e.olcek;
    *y = ((f.y - h) * t.olcek + t.oy - e.oy) / e.olcek;
    return 1;
}

const KuralOyuncu* Panel_Koltuk(const MasaDurumu* m, int koltuk) {
    // A seat must fit both the array and the view's player count, so a seat past the match's
    // players gives null even where the array has room.
    if (koltuk < 0 || koltuk >= MASA_KOLTUK || koltuk >= m->gorus.oyuncu_sayisi) return nullptr;
    return &m->gorus.oyuncu[koltuk];
}

int Panel_GecerliSayisi(const OyunKaresi* k) {
    int n = k->gecerli_sayisi;
    // Example: -3 becomes 0, and a count above the list capacity becomes the capacity.
    return n < 0 ? 0 : n > KURAL_LISTE_KAPASITE ? KURAL_LISTE_KAPASITE : n;
}

int Panel_KomutKarti(const MasaDurumu* m, const KuralKomut* km) {
    int koltuk = km->oyuncu;
    // This reads the rules state m->durum, not the view m->gorus used by Panel_Koltuk.
    if (koltuk < 0 || koltuk > 5) koltuk = 0;
    const KuralOyuncu& o = m->durum.oyuncu[koltuk];
    int yuva = km->a;
    // The slot must be below both the hand limit and the seat's current hand count.
    if (yuva < 0 || yuva >= KURAL_EL_SINIRI || yuva >= o.el_sayisi) return -1;
    return o.el[yuva];
}

// For kind 2 the key is matched against the card held in slot a, so every command playing the same
// card falls into one group; for other kinds it is compared with a directly. Collection stops once
// sinir indices are stored.
int Panel_Grup(const MasaDurumu* m, const OyunKaresi* k, int tur, int anahtar, int* out, int sinir) {
    int n = 0, g = Panel_GecerliSayisi(k);
    for (int i = 0; i < g && n < sinir; i++) {
        const KuralKomut& km = k->gecerliler[i];
        if (km.tur != tur) continue;
        bool uyar = tur == 2 ? Panel_KomutKarti(m, &km) == anahtar : km.a == anahtar;
        if (uyar) out[n++] = i;
    }
    return n;
}

// A roll returns at once. Walks with b <= 0 are counted and the last one is kept, as is the last
// end turn. Example: one such walk at 2 and end turn at 5 gives 2; two such walks give 5, or -1
// with no end turn.
int Panel_Birincil(const OyunKaresi* k) {
    int g = Panel_GecerliSayisi(k), yuru = -1, yuru_sayi = 0, bitir = -1;
    for (int i = 0; i < g; i++) {
        const KuralKomut& km = k->gecerliler[i];
        if (km.tur == 0) return i;
        if (km.tur == 1 && km.b <= 0) yuru = i, yuru_sayi++;
        if (km.tur == 8) bitir = i;
    }
    if (yuru_sayi == 1) return yuru;
    return bitir;
}

void grup_sec(MasaDurumu* m, OyunKaresi* k, int tur, int anahtar) {
    int grup[KURAL_LISTE_KAPASITE];
    int n = Panel_Grup(m, k, tur, anahtar, grup, KURAL_LISTE_KAPASITE);
    if (n == 0) return;
    // A group of one is played at once, from a copy of the list entry.
    if (n == 1) {
        KuralKomut km = k->gecerliler[grup[0]];
        masa_komut(m, k, &km);
        return;
    }
    // Choosing the open group again closes it.
    if (m->secili == tur && m->secili_grup == anahtar) {
        m->secili = -1;
        return;
    }
    m->secili = tur;
    m->secili_grup = anahtar;
}

void Panel_BirincilKomut(MasaDurumu* m, OyunKaresi* k) {
    // Nothing happens while a group is open, in phase 2 (chosen in the window above), or while
    // help is open.
    if (m->secili >= 0 || m->durum.evre == 2 || m->yardim_acik) return;
    // With several arrivals Space does nothing; the player must click one of the squares.
    if (m->varis_sayisi == 0) {
        int i = Panel_Birincil(k);
        if (i >= 0) {
            KuralKomut km = k->gecerliler[i];
            masa_komut(m, k, &km);
        }
    } else if (m->varis_sayisi == 1) {
        masa_varisa_git(m, k, 0);
    }
}

// ---------------------------------------------------------------- ability cards

static void yetenek_karti(MasaDurumu* m, OyunKaresi* k, const KuralOyuncu* o, int y_no) {
    Cizim* c = &k->ekran;
    const KuralKahraman* kh = Kural_Kahraman(o->kahraman);
    // Cards sit 108 apart: ability 0 at x=24, ability 1 at x=132.
    float x = 24 + 108.0f * y_no;
    int kullanilir = 0, g = Panel_GecerliSayisi(k);
    for (int i = 0; i < g; i++)
        if (k->gecerliler[i].tur == 4 && k->gecerliler[i].a == y_no) kullanilir++;
    // The 170-high hover box starts at 530, so it covers the card in any of its lifted positions.
    bool ustunde = Ciz_Ustunde(c, x, 530, 100, 170);
    bool secili = m->secili == 4 && m->secili_grup == y_no;
    // A selected card lifts most (543), a hovered usable one less (550); otherwise it rests at
    // 560.
    float y = secili ? 543.0f : (ustunde && kullanilir) ? 550.0f : 560.0f;

    KartGorunumu kg{};
    kg.simge = Yetenek_Simgesi(o->kahraman, y_no);
    Renk_Oyuncu(kg.renk, m->el_koltugu);
    kg.etiket = "Güç";
    kg.ad = kh ? kh->yetenek[y_no].ad : nullptr;
    // Card layer 70+6*y_no and overlay layer 75+6*y_no: card 0's overlays (75) stay below card 1
    // (76).
    kart_ciz(c, &kg, x, y, 100, 140, 70 + 6 * y_no, 1.0f, 1, 0, 1000000);

    int ust = 75 + 6 * y_no, bekleme = o->bekleme[y_no];
    float r[4];
    // A cooldown shows its count on a dark veil; an unusable ability gets a lighter veil only
    // while any legal command exists at all; a usable one pulses a gold frame and a bar above.
    if (bekleme > 0) {
        char sayi[16];
        snprintf(sayi, sizeof sayi, "%d", bekleme);
        Ciz_Dortgen(c, x, y, 100, 140, Renk_Saydam(r, RENK_KOYU, 0.62f), ust);
        Ciz_Yazi(c, 1, sayi, x + 50, y + 58, 34, RENK_ALTIN, CIZ_ORTAYA, 0, ust);
        Ciz_Yazi(c, 1, "tur bekler", x + 50, y + 86, 10.5f, RENK_ALTIN, CIZ_ORTAYA, 0, ust);
    } else if (!kullanilir) {
        if (k->gecerli_sayisi > 0) Ciz_Dortgen(c, x, y, 100, 140, Renk_Saydam(r, RENK_KOYU, 0.45f), ust);
    } else {
        // p swings between 0.1 and 1.0.
        float p = 0.55f + 0.45f * std::sin(4 * calisma_sn(c));
        Ciz_Cerceve(c, x - 2, y - 2, 104, 144, 2, Renk_Saydam(r, RENK_ALTIN, ustunde ? 1.0f : 0.5f + 0.5f * p), ust);
        Ciz_Dortgen(c, x + 10, y - 6, 80, 2, Renk_Saydam(r, RENK_ALTIN, p), ust);
    }
    if (secili) Ciz_Cerceve(c, x - 1, y - 1, 102, 142, 2, RENK_YAZI, ust);

    if (ustunde) {
        char aciklama[256], ipucu[MASA_IPUCU];
        Kural_YetenekAciklama(o->kahraman, y_no, aciklama, sizeof aciklama);
        const char* ek = bekleme > 0 ? " Şimdi beklemede."
                         : kullanilir ? " Tıkla: kullan."
                         : k->oynayabilir ? " Şimdi kullanılmaz."
                                          : "";
        snprintf(ipucu, sizeof ipucu, "%s (güç): %s%s", kg.ad ? kg.ad : "", aciklama, ek);
        Metin_Kes(ipucu);
        Ciz_Ipucu(c, ipucu);
    }
    Arayuz_Alan(m, x, 530, 100, 170);
    // Only a usable ability out of cooldown opens its group, and a single target is played at
    // once.
    if (kullanilir && bekleme <= 0 && Ciz_Tiklandi(c, x, 530, 100, 170)) grup_sec(m, k, 4, y_no);
}

// ---------------------------------------------------------------- command area

static void komut_oyna(MasaDurumu* m, OyunKaresi* k, int i) {
    KuralKomut km = k->gecerliler[i];
    masa_komut(m, k, &km);
}

// Buttons for `n` commands (indices into gecerliler) in R rows above base y B;
// two columns when they do not fit one, the rest left out.
static void dugme_izgarasi(MasaDurumu* m, OyunKaresi* k, const int* komutlar, int n, int R, float B) {
    // One 236-wide column when n fits R rows, else two 116-wide columns 4 apart; commands past 2R
    // are not drawn. Example R=3, n=5: i=3 goes to column 1, row 0, x=1140.
    float w = n <= R ? 236.0f : 116.0f;
    if (n > 2 * R) n = 2 * R;
    for (int i = 0; i < n; i++) {
        // Rows stack upward from B: row 0 at B-22, row 1 at B-48.
        float x = 1020 + (i / R) * (w + 4), y = B + 4 - 26.0f * ((i % R) + 1);
        char metin[160], tam[160];
        Kural_KomutMetni(&m->durum, &k->gecerliler[komutlar[i]], metin, sizeof metin);
        Metin_Kes(metin);
        // The full text is kept before fitting shortens metin.
        snprintf(tam, sizeof tam, "%s", metin);
        Ciz_SigdirSecenek(&k->ekran, 1, metin, sizeof metin, 14, w - 12);
        // A shortened label shows its whole text as the tip.
        const char* ipucu = strcmp(metin, tam) != 0 ? tam : nullptr;
        if (Ciz_Dugme(&k->ekran, x, y, w, 22, metin, 1, 0, ipucu, 61)) komut_oyna(m, k, komutlar[i]);
    }
}

static void varis_ipucu(MasaDurumu* m, OyunKaresi* k) {
    float r[4];
    Ciz_Dortgen(&k->ekran, 1020, 644, 236, 60, Renk_Saydam(r, RENK_KOYU, 0.5f), 61);
    // Only a single arrival mentions Space, since Panel_BirincilKomut walks just that case.
    const char* t = m->varis_sayisi == 1 ? "Parlayan kareye tıkla (ya da Boşluk)" : "Gideceğin parlayan kareye tıkla";
    Ciz_Yazi(&k->ekran, 1, t, 1138, 674, 12.5f, RENK_ALTIN, CIZ_ORTAYA, 224, 61);
}

static void birincil_dugme(MasaDurumu* m, OyunKaresi* k, int i) {
    Cizim* c = &k->ekran;
    const KuralKomut& km = k->gecerliler[i];
    float renk[4], r[4];
    const char* etiket;
    // End turn is drawn in the faded colour; every other kind gets the turn seat's colour,
    // labelled Roll for kind 0 and Walk otherwise.
    if (km.tur == 8) {
        etiket = "Sırayı Bitir";
        for (int j = 0; j < 4; j++) renk[j] = RENK_SOLUK[j];
    } else {
        etiket = km.tur == 0 ? "Zar At" : "Yürü";
        Renk_Oyuncu(renk, k->sira);
    }
    bool ustunde = Ciz_Ustunde(c, 1020, 644, 236, 60);
    Ciz_Dortgen(c, 1020, 644, 236, 60, Renk_Koyu(r, renk, ustunde ? 0.78f : 0.62f), 61);
    Ciz_Dortgen(c, 1020, 700, 236, 4, Renk_Koyu(r, renk, 0.4f), 62);
    // nabiz swings between 0.45 and 1.0.
    float nabiz = 0.45f + 0.55f * (0.5f + 0.5f * std::sin(3.5f * calisma_sn(c)));
    Ciz_Cerceve(c, 1018, 642, 240, 64, 2, Renk_Saydam(r, renk, nabiz), 62);
    Ciz_Yazi(c, 1, etiket, 1138, 668, 19, RENK_YAZI, CIZ_ORTAYA, 228, 63);
    // Small text on the coloured body: plain, without the dark outline that
    // would swallow its strokes and sink it into the colour.
    Ciz_YaziHatsiz(c, 0, "Boşluk tuşu", 1138, 691, 10, RENK_YAZI, CIZ_ORTAYA, 63);
    if (Ciz_Tiklandi(c, 1020, 644, 236, 60)) komut_oyna(m, k, i);
}

static void komut_alani(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    int g = Panel_GecerliSayisi(k);
    // When this table cannot act, or its command already went out, only who is playing is shown.
    if (!k->oynayabilir || k->komut_gitti) {
        const KuralOyuncu* o = Panel_Koltuk(m, k->sira);
        if (!o) return;
        const KuralKahraman* kh = Kural_Kahraman(o->kahraman);
        // A person at another table of a site match is no bot, whatever plays here.
        bool bot = !m->uzak_insanlar[k->sira] && (m->otopilot || m->botlar[k->sira]);
        char t[160];
        snprintf(t, sizeof t, "%s%s oynuyor…", kh ? kh->ad : "?", bot ? " (bot)" : "");
        float renk[4];
        Ciz_Yazi(c, 0, t, 1138, 632, 13.5f, Renk_Oyuncu(renk, k->sira), CIZ_ORTAYA, 224, 64);
        return;
    }
    if (m->durum.evre == 2) {
        Ciz_Yazi(c, 0, "Yukarıdaki pencereden seç.", 1138, 632, 13.5f, RENK_YAZI, CIZ_ORTAYA, 224, 64);
        return;
    }
    int liste[KURAL_LISTE_KAPASITE];
    // An open group shows Cancel, "Kime?" and its targets in three rows; if none of its commands
    // is legal any more, the selection is dropped and the usual layout follows.
    if (m->secili >= 0) {
        int n = g ? Panel_Grup(m, k, m->secili, m->secili_grup, liste, KURAL_LISTE_KAPASITE) : 0;
        if (n > 0) {
            if (Ciz_Dugme(c, 1020, 678, 236, 26, "Vazgeç", 1, 0, "Seçimi bırak (Esc).", 61)) m->secili = -1;
            Ciz_Yazi(c, 1, "Kime?", 1022, 568, 12, RENK_ALTIN, CIZ_SOLA, 0, 61);
            dugme_izgarasi(m, k, liste, n, 3, 672);
            return;
        }
        m->secili = -1;
    }
    if (g == 0) {
        if (m->varis_sayisi > 0) varis_ipucu(m, k);
        return;
    }
    int birincil = Panel_Birincil(k), n = 0;
    bool zar_var = false;
    for (int i = 0; i < g; i++) {
        const KuralKomut& km = k->gecerliler[i];
        if (km.tur == 0) zar_var = true;
        // Cards and abilities are played from their own cards, and the primary command has its own
        // button; walks are left out while arrivals are clicked on the board, or when b >= 1.
        if (km.tur == 2 || km.tur == 4 || i == birincil) continue;
        if (km.tur == 1 && (m->varis_sayisi > 0 || km.b >= 1)) continue;
        liste[n++] = i;
    }
    // With arrivals and no roll the hint takes the primary button's place; with no primary command
    // the grid takes the whole area in five rows from 704.
    if (m->varis_sayisi > 0 && !zar_var) {
        varis_ipucu(m, k);
        dugme_izgarasi(m, k, liste, n, 3, 636);
    } else if (birincil < 0) {
        dugme_izgarasi(m, k, liste, n, 5, 704);
    } else {
        birincil_dugme(m, k, birincil);
        dugme_izgarasi(m, k, liste, n, 3, 636);
    }
}

// A match the rules program failed is over: in place of the hand and the
// commands, why, whole and wrapped, and what can be done next.
static void durma_nedeni(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    Ciz_Yazi(c, 1, "Maç bitti: kural programı çalışmadı.", 630, 584, 15, RENK_KOTU, CIZ_ORTAYA, 712, 64);
    Ciz_Yazi(c, 0, m->durma_nedeni, 630, 612, 13.5f, RENK_YAZI, CIZ_ORTAYA, 712, 64);
    Ciz_Yazi(c, 0,
             m->lobi_acik ? "R ile yeni maç kur ya da Esc ile lobiye dön." : "R ile yeni maç kur.",
             630, 684, 12.5f, RENK_SOLUK, CIZ_ORTAYA, 712, 64);
}

// ---------------------------------------------------------------- the bar

void Panel_Ciz(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    float r[4], t[4];
    Arayuz_Alan(m, 16, 552, 1248, 160);
    Ciz_Dortgen(c, 16, 552, 1248, 160, Renk_Saydam(r, RENK_PANEL, 0.9f), 60);
    // The top edge takes the colour of the hand's seat.
    Ciz_Dortgen(c, 16, 552, 1248, 2, Renk_Saydam(r, Renk_Oyuncu(t, m->el_koltugu), 0.9f), 61);
    Renk_Saydam(r, RENK_SOLUK, 0.25f);
    // Two thin lines at x=246 and x=1012 divide abilities, hand and commands.
    Ciz_Dortgen(c, 246, 568, 1, 128, r, 61);
    Ciz_Dortgen(c, 1012, 568, 1, 128, r, 61);

    const KuralOyuncu* o = Panel_Koltuk(m, m->el_koltugu);
    // The warning appears only while the hand is open and holds more than 6 cards; its box is
    // centred on 630, 16 wider than the text.
    if (k->el_acik && o && o->el_sayisi > 6) {
        char metin[128];
        snprintf(metin, sizeof metin, "Elinde en çok %d kart kalır: sıra sonunda fazlasını atarsın", 6);
        float en = Ciz_YaziEni(c, 0, metin, 11.5f);
        Ciz_Dortgen(c, 630 - (en + 16) / 2, 528, en + 16, 20, Renk_Saydam(r, RENK_KOYU, 0.85f), 60);
        Ciz_Yazi(c, 0, metin, 630, 538, 11.5f, RENK_ALTIN, CIZ_ORTAYA, 0, 64);
    }
    if (o)
        for (int y_no = 0; y_no < 2; y_no++) yetenek_karti(m, k, o, y_no);
    // A failed program replaces hand and commands; phase 4 keeps the hand but hides the command
    // area.
    if (masa_program_durdu(m)) {
        durma_nedeni(m, k);
    } else {
        El_Ciz(m, k);
        if (m->durum.evre != 4) komut_alani(m, k);
    }
    // The log and the map are drawn in every case.
    Panel_Gunluk(m, k);
    Dunya_Harita(m, &k->ekran);
}
