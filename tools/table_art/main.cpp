// table_art DATA_FOLDER
// Draws the game's table art into DATA_FOLDER (normally game/data); running
// it again must reproduce the committed files byte for byte.
#include <cstdio>

#include "tools/table_art/table_art.h"

struct ArtKumesi {
    const char* ad;
    int (*yaz)(const char* kok);
};

static const ArtKumesi KUMELER[] = {
    {"masa", TableArt_Masa},
    {"simgeler", TableArt_Simgeler},
    {"portreler", TableArt_Portreler},
    {"pullar", TableArt_Pullar},
    {"kahramanlar", TableArt_Kahramanlar},
    {"karo", TableArt_Karo},
};

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "Kullanim: table_art VERI_KLASORU\n");
        return 2;
    }
    int hata = 0;
    for (const ArtKumesi& k : KUMELER) {
        if (!k.yaz(argv[1])) {
            fprintf(stderr, "table_art: %s yazilamadi\n", k.ad);
            hata = 1;
        }
    }
    return hata;
}
