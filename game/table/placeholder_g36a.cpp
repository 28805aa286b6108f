// STAND-IN (branch g36a): the camera holds zoom 1 on the board's centre and
// no figure is placed or moves, until the camera and figures land. The lead
// deletes this file when merging.
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"

void Kamera_Sifirla(MasaDurumu* m) {
    m->kamera_olcek = 0;
    m->kamera_merkez[0] = m->kamera_merkez[1] = 0;
}
void Kamera_Guncelle(MasaDurumu*, const Cizim*, int, float) {}
int Kamera_Cizimi(const MasaDurumu* m, const Cizim* e, Cizim* out) {
    *out = *e;
    float z = m->kamera_olcek > 0 ? m->kamera_olcek : 1;
    out->olcek = e->olcek * z;
    out->ox = (640 - m->kamera_merkez[0] * z) * e->olcek + e->ox;
    out->oy = (310 - m->kamera_merkez[1] * z) * e->olcek + e->oy;
    out->fare_x = (e->fare_x - 640) / z + m->kamera_merkez[0];
    out->fare_y = (e->fare_y - 310) / z + m->kamera_merkez[1];
    out->tik = 0;
    return 0;
}
int masa_hareketli(const MasaDurumu*) { return 0; }
float Tahta_KalanYol(const MasaDurumu*, int, int) { return 0; }
void Tahta_Piyonlar(const Cizim*, MasaDurumu*, float) {}
float Tahta_FigurTepesi(const MasaDurumu*, float, int) { return 40; }
