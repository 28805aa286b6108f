// Stand-ins for the hex tile world's hooks until its own code lands beside
// this folder; the lead deletes this file when merging.
#include "game/table/karo/karo_dunya.h"

void KaroDunya_OnAdd(App*, KaroDunya* dunya) {
    dunya->adim_sn = 0.3f;
    dunya->bekleme_sn = 0.7f;
}
void KaroDunya_Update(App*, const PhaseBatch*) {}

// Stand-ins for the drawing kit and the table images until they land: they
// draw nothing, and a button never takes a click.
#include <cstring>

#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"

void Ciz_Kur(App*) {}
void Ciz_Birak(App*) {}
void Ciz_Dortgen(const Cizim*, float, float, float, float, const float*, int32_t) {}
void Ciz_Yazi(const Cizim*, int, const char*, float, float, float, const float*, int32_t, float, int32_t) {}
int Ciz_Dugme(Cizim*, float, float, float, float, const char*, int, int, const char*, int32_t) { return 0; }
float* Renk_Oyuncu(float out[4], int32_t) {
    out[0] = out[1] = out[2] = out[3] = 1;
    return out;
}
void Metin_Kes(char* metin) {
    size_t n = strlen(metin), i = n;
    while (i > 0 && (uint8_t(metin[i - 1]) & 0xC0) == 0x80) i--;
    if (i == 0) return;
    uint8_t lead = uint8_t(metin[i - 1]);
    size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n - (i - 1) < need) metin[i - 1] = 0;
}
void Ekran_Dortgen(App*, float, float, float, float, const float*, int32_t) {}
int32_t Ekran_Onay(App*) { return 0; }
void Resim_Kur(App*) {}
void Resim_Birak(App*) {}
void Resim_Doseme(const Cizim*, int, float, float, float, float, float, const float*, int32_t) {}
