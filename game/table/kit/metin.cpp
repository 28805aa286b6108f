// UTF-8 helpers of the table's texts: the first character of a text, and
// cutting a character a fixed-size copy broke in two.

#include <cstring>

#include "game/table/kit/cizim.h"

static int DevamBayti(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes a character takes, by its lead byte.
static int HarfBoyu(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    return 4;
}

void Metin_IlkHarf(const char* metin, char out[5]) {
    if (!out) return;
    out[0] = 0;
    if (!metin || !metin[0]) return;
    int boy = HarfBoyu((unsigned char)metin[0]);
    int n = 1;
    out[0] = metin[0];
    while (n < boy && DevamBayti((unsigned char)metin[n])) {
        out[n] = metin[n];
        n++;
    }
    out[n] = 0;
}

void Metin_Kes(char* metin) {
    if (!metin) return;
    int32_t uzunluk = (int32_t)strlen(metin);
    // The last character's lead byte lies at most three bytes back.
    int32_t bas = uzunluk - 1;
    while (bas > 0 && bas > uzunluk - 4 && DevamBayti((unsigned char)metin[bas])) bas--;
    if (bas < 0 || DevamBayti((unsigned char)metin[bas])) return;
    if (HarfBoyu((unsigned char)metin[bas]) > uzunluk - bas) metin[bas] = 0;
}
