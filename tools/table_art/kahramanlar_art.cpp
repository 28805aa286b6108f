// The hero figure sheets (Assets/Art/kahraman/*.png): 392 x 280, 7 columns
// by 5 rows of 56 x 56 cells. Rows 0-3 face front, right, back and left with
// six walk frames and the standing pose in column 6; row 4 holds the four
// diagonals: front-right, front-left, back-right, back-left.
#include <cstdio>

#include "tools/table_art/kahraman_cizim.h"
#include "tools/table_art/piksel.h"

// Draws facing 0-7 (left-hand ones mirrored) into a fresh cell.
static ArtResim hucre(int kahraman, int yon, int kare) {
    ArtResim h = TableArt_Yeni(56, 56);
    bool ayna = yon > 4;
    Kahraman_PikselCiz(&h, kahraman, ayna ? 8 - yon : yon, kare);
    if (ayna) Piksel_Ayna(&h);
    return h;
}

// The rows the standing front pose really covers, for the metrics check.
static void satirlar(const ArtResim* h, int* ust, int* alt) {
    *ust = -1;
    *alt = -1;
    for (int y = 0; y < h->boy; y++)
        for (int x = 0; x < h->en; x++)
            if (TableArt_Al(h, x, y).a > 0) {
                if (*ust < 0) *ust = y;
                *alt = y;
            }
}

static int sayfa(const char* kok, const char* yol, int kahraman, int tepe) {
    ArtResim s = TableArt_Yeni(392, 280);
    static const int ANA_YON[4] = {0, 2, 4, 6};
    for (int satir = 0; satir < 4; satir++)
        for (int sutun = 0; sutun < 7; sutun++) {
            ArtResim h = hucre(kahraman, ANA_YON[satir], sutun == 6 ? -1 : sutun);
            TableArt_Yapistir(&s, &h, sutun * 56, satir * 56);
        }
    static const int CAPRAZ[4] = {1, 7, 3, 5};
    for (int sutun = 0; sutun < 4; sutun++) {
        ArtResim h = hucre(kahraman, CAPRAZ[sutun], -1);
        TableArt_Yapistir(&s, &h, sutun * 56, 4 * 56);
    }
    // The table places the figure by these rows: keep the drawing to them.
    ArtResim ayakta = hucre(kahraman, 0, -1);
    int ust, alt;
    satirlar(&ayakta, &ust, &alt);
    if (ust != tepe || alt != 48) {
        fprintf(stderr, "table_art: %s: rows %d..%d, expected %d..48\n", yol, ust, alt, tepe);
        return 0;
    }
    return TableArt_PngYaz(kok, yol, &s) && TableArt_MetaYaz(kok, yol, 1);
}

int TableArt_Kahramanlar(const char* kok) {
    return sayfa(kok, "Assets/Art/kahraman/nisanci.png", KAHRAMAN_NISANCI, 7) &&
           sayfa(kok, "Assets/Art/kahraman/dev.png", KAHRAMAN_DEV, 8);
}
