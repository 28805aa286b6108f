// Feeds the site match's move reader arbitrary texts: a refused move queues
// nothing, an accepted one queues exactly one event behind the others.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/table/remote/match/yerel_mac.h"
#include "game/table/remote/site/site_oku.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t boyut) {
  std::string metin(reinterpret_cast<const char*>(veri), boyut);
  YerelMac* m = static_cast<YerelMac*>(calloc(1, sizeof(YerelMac)));
  m->olay_sayisi = 2;
  m->olay[0].tur = 200;
  m->olay[1].tur = 201;
  int sonuc = SiteOku_Olay(m, metin.c_str());
  if (sonuc != 0 && sonuc != 1) abort();
  if (m->olay_sayisi != 2 + sonuc || m->olay[0].tur != 200 || m->olay[1].tur != 201 || m->tasma) abort();
  free(m);
  return 0;
}
