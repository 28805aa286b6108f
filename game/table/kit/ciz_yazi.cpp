// Texts on the virtual canvas: outlined and plain texts, measuring, and
// shortening a text with an ellipsis until it fits, also keeping the part of
// a choice's label that tells it from its neighbours.

#include <cstring>

#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "render/text/font.h"
#include "render/text_render/text_render.h"

static const char UC_NOKTA[] = "\xE2\x80\xA6";  // "…"
enum { UC_NOKTA_BAYT = 3 };

static int32_t Yazi(const Cizim* c, int kalin) { return kalin ? c->yazi_kalin : c->yazi; }

static float Olcekli(const Cizim* c, float azami_en) { return azami_en > 0.0f ? azami_en * c->olcek : 0.0f; }

void Ciz_Yazi(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut, const float renk[4],
              int32_t hiza, float azami_en, int32_t katman) {
    if (!c || !metin || !metin[0]) return;
    float s = c->olcek;
    Ekran_Yazi(c->app, Yazi(c, kalin), metin, x * s + c->ox, y * s + c->oy, boyut * s, renk, hiza,
               Olcekli(c, azami_en), katman);
}

void Ciz_YaziUstten(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut,
                    const float renk[4], int32_t hiza, float azami_en, int32_t katman) {
    if (!c || !metin || !metin[0]) return;
    float s = c->olcek;
    Ekran_YaziUstten(c->app, Yazi(c, kalin), metin, x * s + c->ox, y * s + c->oy, boyut * s, renk, hiza,
                     Olcekli(c, azami_en), katman);
}

void Ciz_YaziHatsiz(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut,
                    const float renk[4], int32_t hiza, int32_t katman) {
    if (!c || !metin || !metin[0] || !renk) return;
    KST_TextDrawSettings t = {};
    t.font = Yazi(c, kalin);
    t.text = metin;
    t.transform[0] = t.transform[5] = t.transform[10] = t.transform[15] = 1.0f;
    t.size = boyut * c->olcek;
    memcpy(t.color, renk, sizeof(t.color));
    t.alignment = hiza;
    t.line_spacing = 1.0f;
    t.order_in_layer = katman;
    const float konum[2] = {x * c->olcek + c->ox, y * c->olcek + c->oy};
    Render_DrawTextScreen(c->app, &t, konum);
}

static TextSize Olc(const Cizim* c, int kalin, const char* metin, float boyut, float azami_en) {
    if (!c || !metin || !metin[0] || !(c->olcek > 0.0f)) return TextSize{0.0f, 0.0f};
    TextSize t = Font_Measure(c->app, Yazi(c, kalin), metin, boyut * c->olcek, Olcekli(c, azami_en), 1.0f);
    t.width /= c->olcek;
    t.height /= c->olcek;
    return t;
}

float Ciz_YaziEni(const Cizim* c, int kalin, const char* metin, float boyut) {
    return Olc(c, kalin, metin, boyut, 0.0f).width;
}

float Ciz_YaziBoyu(const Cizim* c, int kalin, const char* metin, float boyut, float azami_en) {
    return Olc(c, kalin, metin, boyut, azami_en).height;
}

static int32_t OncekiHarfBasi(const char* metin, int32_t i) {
    do i--;
    while (i > 0 && ((unsigned char)metin[i] & 0xC0) == 0x80);
    return i;
}

void Ciz_Sigdir(const Cizim* c, int kalin, char* metin, int32_t boyut_bayt, float boyut, float azami_en) {
    if (!c || !metin || boyut_bayt <= UC_NOKTA_BAYT) return;
    // A buffer that lost its terminator still ends inside itself.
    int32_t govde = (int32_t)strnlen(metin, (size_t)boyut_bayt);
    if (govde == boyut_bayt) metin[--govde] = 0;
    // The ellipsis and the terminator must still fit after the cut.
    const int32_t en_son_kesim = boyut_bayt - UC_NOKTA_BAYT - 1;
    while (govde > 0 && Ciz_YaziEni(c, kalin, metin, boyut) > azami_en) {
        int32_t kesim = OncekiHarfBasi(metin, govde);
        while (kesim > en_son_kesim) kesim = OncekiHarfBasi(metin, kesim);
        memcpy(metin + kesim, UC_NOKTA, sizeof(UC_NOKTA));
        govde = kesim;
    }
}

// ---------------------------------------------------------------- choice labels

static const char OK[] = " \xE2\x86\x92 ";  // " → " between an action and its target
enum { OK_BAYT = 5, KUYRUK_AZAMI_BAYT = 12, SECENEK_AZAMI_BAYT = 256 };

// A choice label: an optional action and arrow ("Lanet Fısıltısı → "), a name
// ("Fırtına Nişancısı") and an optional short group in parentheses at the end
// (" (3)", " (kendine)"), as byte offsets into the text.
struct SecenekParcalari {
    const char* metin;
    int32_t ad_basi;  // 0 without an action
    int32_t kuyruk;   // where the group begins; the text's length without one
    int32_t uzunluk;
};

// A group of at most KUYRUK_AZAMI_BAYT bytes tells choices apart (a seat
// number, "kendine", a count); a longer one explains and is cut like the rest.
static int32_t KuyrukBasi(const char* t, int32_t n) {
    if (n < 4 || t[n - 1] != ')') return n;
    for (int32_t i = n - 2; i >= 2 && n - i <= KUYRUK_AZAMI_BAYT; i--) {
        if (t[i] == ')') return n;
        if (t[i] == '(') return t[i - 1] == ' ' ? i - 1 : n;
    }
    return n;
}

static SecenekParcalari Parcala(const char* t, int32_t n) {
    SecenekParcalari p{t, 0, KuyrukBasi(t, n), n};
    for (int32_t i = 1; i + OK_BAYT <= p.kuyruk; i++)
        if (memcmp(t + i, OK, OK_BAYT) == 0) {
            p.ad_basi = i + OK_BAYT;
            break;
        }
    return p;
}

// Writes the label with `ad` bytes of its name (an ellipsis after a cut
// name), with or without its action; 0 when it would not fit `boyut` bytes.
static int Birlestir(const SecenekParcalari& p, bool eylemli, int32_t ad, char* out, int32_t boyut) {
    int32_t ad_tam = p.kuyruk - p.ad_basi, kuyruk = p.uzunluk - p.kuyruk;
    int32_t eylem = eylemli ? p.ad_basi : 0;
    int32_t uc = ad < ad_tam ? UC_NOKTA_BAYT : 0;
    if (eylem + ad + uc + kuyruk + 1 > boyut) return 0;
    memcpy(out, p.metin, size_t(eylem));
    memcpy(out + eylem, p.metin + p.ad_basi, size_t(ad));
    memcpy(out + eylem + ad, UC_NOKTA, size_t(uc));
    memcpy(out + eylem + ad + uc, p.metin + p.kuyruk, size_t(kuyruk));
    out[eylem + ad + uc + kuyruk] = 0;
    return 1;
}

// The longest cut of the name, no shorter than `en_az` bytes, with which the
// label fits; written to `out`. A cut never leaves a space before the ellipsis.
static int AdiSigdir(const Cizim* c, int kalin, const SecenekParcalari& p, bool eylemli, int32_t en_az,
                     float boyut, float azami_en, char* out, int32_t out_boyut) {
    auto sigar = [&](int32_t ad) {
        return Birlestir(p, eylemli, ad, out, out_boyut) && Ciz_YaziEni(c, kalin, out, boyut) <= azami_en;
    };
    if (!sigar(en_az)) return 0;  // the shortest does not fit: no need to try the rest
    const char* ad_metni = p.metin + p.ad_basi;
    for (int32_t ad = p.kuyruk - p.ad_basi; ad > en_az;) {
        if (sigar(ad)) return 1;
        ad = OncekiHarfBasi(ad_metni, ad);
        while (ad > en_az && ad_metni[ad - 1] == ' ') ad--;
    }
    return sigar(en_az);
}

void Ciz_SigdirSecenek(const Cizim* c, int kalin, char* metin, int32_t boyut_bayt, float boyut, float azami_en) {
    if (!c || !metin || boyut_bayt <= UC_NOKTA_BAYT) return;
    int32_t n = (int32_t)strnlen(metin, (size_t)boyut_bayt);
    if (n == boyut_bayt) metin[--n] = 0;
    if (n == 0 || Ciz_YaziEni(c, kalin, metin, boyut) <= azami_en) return;
    char out[SECENEK_AZAMI_BAYT];
    int32_t out_boyut = boyut_bayt < SECENEK_AZAMI_BAYT ? boyut_bayt : SECENEK_AZAMI_BAYT;
    SecenekParcalari p = Parcala(metin, n);
    const char* ad = metin + p.ad_basi;
    int32_t ad_tam = p.kuyruk - p.ad_basi, ilk_harf = ad_tam > 0 ? 1 : 0;
    while (ilk_harf < ad_tam && ((unsigned char)ad[ilk_harf] & 0xC0) == 0x80) ilk_harf++;
    int32_t ilk_kelime = ilk_harf;
    while (ilk_kelime < ad_tam && ad[ilk_kelime] != ' ') ilk_kelime++;
    // The name yields first, down to its first word; then the action goes
    // (choices of one list share it) and the name may shrink to one letter.
    // What tells the choice apart at the end stays; only when even that does
    // not fit is the label cut from its end like any text.
    if (n < SECENEK_AZAMI_BAYT && ad_tam > 0 &&
        ((p.ad_basi > 0 && AdiSigdir(c, kalin, p, true, ilk_kelime, boyut, azami_en, out, out_boyut)) ||
         AdiSigdir(c, kalin, p, false, ilk_harf, boyut, azami_en, out, out_boyut))) {
        memcpy(metin, out, strlen(out) + 1);
        return;
    }
    Ciz_Sigdir(c, kalin, metin, boyut_bayt, boyut, azami_en);
}
