// Feeds the rules-program match's answer reader arbitrary text on a ready
// record with queued events: a refused answer must leave the record as it
// was, an accepted one must keep every field in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/table/remote/match/yerel_mac.h"

namespace {

void yoksa_dur(bool kosul) {
  if (!kosul) abort();
}

YerelMac* hazir_kayit() {
  YerelMac* m = static_cast<YerelMac*>(calloc(1, sizeof(YerelMac)));
  m->koltuk_sayisi = 3;
  for (int i = 0; i < 3; i++) m->koltuk_no[i] = i;
  m->yerel_koltuk = 1;
  m->bekleyen = -1;
  m->hazir = 1;
  m->durum = strdup("eski");
  m->olay_sayisi = 3;
  for (int i = 0; i < 3; i++) m->olay[i].tur = static_cast<uint8_t>(200 + i);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t boyut) {
  std::string metin(reinterpret_cast<const char*>(veri), boyut);
  YerelMac* m = hazir_kayit();
  YerelMac* once = static_cast<YerelMac*>(malloc(sizeof(YerelMac)));
  memcpy(once, m, sizeof *m);
  int sonuc = yanit_oku(m, metin.c_str());
  yoksa_dur(sonuc == YEREL_YENI || sonuc == YEREL_REDDETTI || sonuc == YEREL_BOZUK);
  yoksa_dur(memchr(m->hata, 0, sizeof m->hata) != nullptr);
  if (sonuc != YEREL_YENI) {
    // Everything but the error text and the free slots past the count stays.
    memcpy(m->hata, once->hata, sizeof m->hata);
    memcpy(m->olay + m->olay_sayisi, once->olay + once->olay_sayisi,
           sizeof(KuralOlay) * (YEREL_OLAY_KAPASITE - m->olay_sayisi));
    yoksa_dur(memcmp(m, once, sizeof *m) == 0);
  } else {
    yoksa_dur(m->durum && m->durum != once->durum);
    yoksa_dur(m->bekleyen >= -1 && m->bekleyen < m->koltuk_sayisi);
    yoksa_dur(m->saniye >= 0);
    yoksa_dur(m->gorus_koltugu >= 0 && m->gorus_koltugu < m->koltuk_sayisi);
    yoksa_dur(m->olay_sayisi >= 3 && m->olay_sayisi <= YEREL_OLAY_KAPASITE);
    yoksa_dur(m->olay[0].tur == 200 && m->olay[2].tur == 202);
    yoksa_dur(m->bitti == (m->bekleyen == -1));
    if (m->bitti) {
      int gorulen = 0;
      for (int i = 0; i < m->koltuk_sayisi; i++) gorulen |= 1 << m->sira[i];
      yoksa_dur(gorulen == 0b1110);
    }
  }
  YerelMac_Birak(m);  // the old state text went with a refusal too: it is the same pointer
  free(m);
  free(once);
  return 0;
}
