// Hero portraits (Assets/Art/piksel/portre_*.png): 22 x 22 pixel art, the
// head and shoulders of the standing front figure on a clear background,
// so the seat colour behind shows through. 22 pixels fit both the 48-unit
// seat box and the 44-unit lobby box at two screen pixels each.
#include "tools/table_art/kahraman_cizim.h"

static int portre(const char* kok, const char* yol, int kahraman, int tepe) {
    ArtResim hucre = TableArt_Yeni(56, 56);
    Kahraman_PikselCiz(&hucre, kahraman, 0, -1);
    ArtResim p = TableArt_Yeni(22, 22);
    for (int y = 0; y < 22; y++)
        for (int x = 0; x < 22; x++) {
            ArtRenk c = TableArt_Al(&hucre, 17 + x, tepe + y);
            if (c.a > 0) TableArt_Koy(&p, x, y, c);
        }
    return TableArt_PngYaz(kok, yol, &p) && TableArt_MetaYaz(kok, yol, 1);
}

int TableArt_Portreler(const char* kok) {
    return portre(kok, "Assets/Art/piksel/portre_nisanci.png", KAHRAMAN_NISANCI, 7) &&
           portre(kok, "Assets/Art/piksel/portre_dev.png", KAHRAMAN_DEV, 7);
}
