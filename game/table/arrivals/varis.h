#pragma once
// Arrival targets and the trail: the squares the seat to move can reach pop
// up as pulsing targets with step badges, the rest of the board dims, and the
// target under the pointer is picked and shown with an animated trail along
// its exact path. During an automatic walk the trail shrinks behind the
// walking figure. The box the camera frames lives in varis_kutusu.h.

#include <cstdint>

struct Cizim;
struct MasaDurumu;
struct KuralDurum;
struct KuralVaris;

// Picks (sets `varis_secili`, -1 for none) and draws, once per frame, after
// the squares.
void Varis_Ciz(Cizim* c, MasaDurumu* masa);

// The scripted pick of the click-test mode: -1 when it is off, there are no
// arrivals, a walk runs or the list is younger than 0.9 s; otherwise each
// arrival in turn for 0.85 s, `bitti` set once all were shown.
int32_t Varis_Gosterim(const MasaDurumu* masa, bool* bitti);

// One target around a square: colour, pop scale, alpha, pulse phase.
void hedef_ciz(const Cizim* c, const KuralDurum* gorus, int32_t kare, const float renk[4], float olcek,
               float saydamlik, float faz, bool boyali, bool secili);

// The trail: built from a start point along the arrival's path (curving
// along the wild strips), drawn from a length on, queried by length.
void iz_kur(const KuralDurum* gorus, const KuralVaris* varis, float bas_x, float bas_y);
void iz_ciz(const Cizim* c, float bas_uzunluk, float pay, const float renk[4], float zaman, bool kuyruklu);
// The point at a length; `parca` is the segment to search from and gets the
// segment reached, so walking forward stays cheap. 0 for an empty trail.
int iz_noktasi(float uzunluk, int32_t* parca, float* x, float* y);

// Read-only view of the last trail built, for tests and the camera.
int32_t Iz_NoktaSayisi(void);
float Iz_Uzunluk(void);
int32_t Iz_AdimNoktasi(int32_t adim);
