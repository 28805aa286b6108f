/*
 * Draws the full-canvas help page over the game and reads its keys. H toggles `yardim_acik` first,
 * so every call can open or close the page; while it is open, Esc or the Anladım button close it.
 * The left column stacks the goal, the turn steps and the values text downward, using each block's
 * measured wrapped height to place the next. The right column lists one row per square kind, with
 * its colour, its icon when painted images are on, and a hover tip built from the rules' square
 * description.
 */
#include "game/table/panels/yardim.h"

#include <cstdio>

#include "core/app.h"
#include "core/input/input.h"
#include "game/rules/kural_metin.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "game/table/panels/arayuz.h"

// Key codes passed to Input_KeyPressed for H and Esc.
enum { TUS_H = 11, TUS_ESC = 41 };

static const char* const ADIMLAR[] = {
    "1. İstersen önce kart oyna ya da yetenek kullan.",
    "2. Zar At'a bas (Boşluk).",
    "3. Tahtada parlayan karelerden birine tıkla: kahramanın oraya yürür.",
    "4. Durduğun karenin etkisi olur (sağdaki liste).",
    "5. Yanında rakip varsa saldırabilirsin.",
    "6. Sırayı Bitir.",
};

// One row of the square list: the kind passed to the colour, icon and rules-description calls,
// with its short name and one-line meaning.
struct KareAnlami {
    int tur;
    const char* ad;
    const char* anlam;
};

// Rows show in this order, not by kind number. 17 rows at 24 units each run from y 170 to 578,
// just above the close button at 588.
static const KareAnlami kKareAnlam[] = {
    {0, "Başla", "Geçince altın ve kart"},
    {1, "Altın", "Altın kazanırsın"},
    {2, "Kart", "Kart alırsın"},
    {3, "Karşılaşma", "Canavarla dövüş: ödül ya da hasar"},
    {4, "Dükkân", "Eşya satın al"},
    {5, "Sığınak", "Can yenile, saldırılmazsın"},
    {6, "Tuzak", "Çevik değilsen hasar"},
    {7, "Olay", "Bütün masayı etkiler"},
    {10, "Köprü", "Geçiş ücreti öde"},
    {8, "Pazar", "Altınla kart al"},
    {9, "Tapınak", "Bağış: tecrübe, kutsama"},
    {11, "Kapı", "İçeri, zindana dal"},
    {21, "Sisli kare", "İlk duran ne olduğunu açar"},
    {13, "Hazine", "Nadir eşya ya da altın"},
    {19, "Bekçi", "Yenmeden 2. kata geçilmez"},
    {23, "Merkez", "En güçlü canavar, taç"},
    {22, "Boş", "Bir şey olmaz; durup soluklan"},
};

void Panel_Yardim(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    App* app = c->app;
    // The toggle runs before the open check, so H both opens and closes the page; Esc is only read
    // while the page is open.
    if (app && Input_KeyPressed(app, TUS_H)) m->yardim_acik = uint8_t(!m->yardim_acik);
    if (!m->yardim_acik) return;
    // Returning at once means nothing is drawn in the frame the page closes.
    if (app && Input_KeyPressed(app, TUS_ESC)) {
        m->yardim_acik = 0;
        return;
    }
    float r[4];
    Arayuz_Alan(m, 0, 0, 1280, 720);
    Ciz_Dortgen(c, 0, 0, 1280, 720, Renk_Saydam(r, RENK_KOYU, 0.55f), 179);
    Ciz_Dortgen(c, 190, 80, 900, 560, RENK_PANEL, 180);
    Ciz_Cerceve(c, 190, 80, 900, 560, 2, RENK_ALTIN, 181);

    // X is the left column's edge and S is the wrap width. The same S is used to draw and to
    // measure each text, so the measured heights match what is drawn.
    const float X = 218, S = 400;
    Ciz_Yazi(c, 1, "Quendra nasıl oynanır?", X, 112, 22, RENK_ALTIN, CIZ_SOLA, 0, 184);
    const char* amac =
        "Amaç: ayakta kalan son kahraman olmak. Tahtada dolaş, altın ve eşya topla, güçlen; rakiplerini kartlarla "
        "ve saldırılarla zorla. Masa Saati ilerledikçe oyun sertleşir.";
    Ciz_YaziUstten(c, 0, amac, X, 142, 13, RENK_YAZI, CIZ_SOLA, S, 184);
    // e tracks the next free y: below the goal text's wrapped height, plus an 18-unit gap.
    float e = 142 + Ciz_YaziBoyu(c, 0, amac, 13, S) + 18;
    Ciz_Yazi(c, 1, "Sıran gelince", X, e + 8, 15, RENK_ALTIN, CIZ_SOLA, 0, 184);
    // The heading is drawn at e + 8, and the steps start 24 below the previous e.
    e += 24;
    for (const char* adim : ADIMLAR) {
        Ciz_YaziUstten(c, 0, adim, X, e, 13, RENK_YAZI, CIZ_SOLA, S, 184);
        // Each step moves e down by its wrapped height plus 6.
        e += Ciz_YaziBoyu(c, 0, adim, 13, S) + 6;
    }
    Ciz_Yazi(c, 1, "Değerlerin", X, e + 20, 15, RENK_ALTIN, CIZ_SOLA, 0, 184);
    const char* degerler =
        "Can biterse ölürsün (bir kez geri dönersin). Zırh, sana isabet etmeyi zorlaştırır. Altınla eşya alırsın, "
        "borç iflas ettirir. Tecrübe kazandıkça seviye atlar, güçlenirsin.";
    Ciz_YaziUstten(c, 0, degerler, X, e + 36, 13, RENK_YAZI, CIZ_SOLA, S, 184);
    // d starts below the values text, which was placed 36 below e, plus a 14-unit gap.
    float d = e + 36 + Ciz_YaziBoyu(c, 0, degerler, 13, S) + 14;
    Ciz_YaziUstten(c, 0,
                   "Kartların, yeteneklerin, karelerin ve koltukların üstüne gelince ne yaptıkları yazar. Fare "
                   "tekerleği yakınlaştırır, Tab bütün haritayı gösterir.",
                   X, d, 12, RENK_SOLUK, CIZ_SOLA, S, 184);

    Ciz_Yazi(c, 1, "Kareler", 660, 150, 15, RENK_ALTIN, CIZ_SOLA, 0, 184);
    int boyali = Resim_Boyali();
    int i = 0;
    for (const KareAnlami& ka : kKareAnlam) {
        // The post-increment puts the first row at y 170 and each later row 24 lower.
        float y = 170 + 24.0f * i++;
        float renk[4];
        Renk_Kare(renk, ka.tur);
        // A darkened fill, with a 2-unit strip of the square's full colour along its bottom.
        Ciz_Dortgen(c, 660, y, 24, 24, Renk_Koyu(r, renk, 0.45f), 181);
        Ciz_Dortgen(c, 660, y + 22, 24, 2, renk, 182);
        int simge = Simge_Kare(ka.tur);
        // An icon is drawn only when Simge_Kare gives one (it returns -1 otherwise) and painted
        // images are on.
        if (simge >= 0 && boyali) Simge_Ciz(c, simge, 672, y + 12, 20, RENK_YAZI, 182);
        Ciz_Yazi(c, 1, ka.ad, 694, y + 12, 12.5f, RENK_YAZI, CIZ_SOLA, 0, 184);
        Ciz_Yazi(c, 0, ka.anlam, 800, y + 12, 12, RENK_SOLUK, CIZ_SOLA, 0, 184);
        // The hover area is 406 wide (x 660 to 1066), covering the name and meaning. At 22 high,
        // it leaves a 2-unit gap to the next row, so two rows never both show a tip.
        if (Ciz_Ustunde(c, 660, y, 406, 22)) {
            char aciklama[192], ip[CIZ_IPUCU_BOYU];
            Kural_KareAciklama(ka.tur, aciklama, sizeof aciklama);
            // The tip buffer is CIZ_IPUCU_BOYU bytes, and snprintf cuts a longer description
            // short.
            snprintf(ip, sizeof ip, "%s: %s", ka.ad, aciklama);
            Ciz_Ipucu(c, ip);
        }
    }
    if (Ciz_Dugme(c, 922, 588, 144, 36, "Anladım", 1, 1, "Kapat (H ya da Esc).", 182)) m->yardim_acik = 0;
}
