// Feeds the site match reader arbitrary match objects on a record that holds
// a room and a running match: a refused object must leave both as they were,
// an accepted one must keep every field in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/table/remote/match/yerel_mac.h"
#include "game/table/remote/site/site_oku.h"

// Aborts when the condition is false, so the fuzzer records the input as a crash.
static void yoksa_dur(bool kosul) {
  if (!kosul) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t boyut) {
  std::string metin(reinterpret_cast<const char*>(veri), boyut);
  // One zeroed block holds two records: m, and the snapshot right behind it, so the single free at
  // the end releases both.
  YerelMac* m = static_cast<YerelMac*>(calloc(2, sizeof(YerelMac)));
  YerelMac* once = m + 1;
  m->koltuk_sayisi = 2;
  m->koltuk_no[1] = 4;
  m->yerel_koltuk = 1;
  // The waiting value is 4, the seat number held in koltuk_no[1] and by the room's only player. An
  // accepted match is checked against 0..255, not against the seat count.
  m->bekleyen = 4;
  m->hazir = 1;
  SiteOda oda{}, oda_once{};
  oda.mac_kimligi = 5;
  oda.oyuncu_sayisi = 1;
  oda.oyuncular[0].koltuk = 4;
  oda_once = oda;
  // The snapshot is taken once record and room are both filled, so the comparisons below see only
  // what the reader wrote.
  memcpy(once, m, sizeof *m);

  int sonuc = SiteOku_Mac(&oda, m, metin.c_str());
  yoksa_dur(sonuc >= 0 && sonuc <= SITE_OKU_MAC);
  yoksa_dur(memchr(m->hata, 0, sizeof m->hata) != nullptr);
  if (sonuc == 0) {
    // The error text is the one field a refusal may write. Copying the old text back lets one
    // memcmp cover every other byte.
    memcpy(m->hata, once->hata, sizeof m->hata);
    yoksa_dur(memcmp(m, once, sizeof *m) == 0);
    yoksa_dur(memcmp(&oda, &oda_once, sizeof oda) == 0);
  } else {
    yoksa_dur(oda.oyuncu_sayisi >= 0 && oda.oyuncu_sayisi <= SITE_AZAMI_OYUNCU);
    yoksa_dur(oda.azami_oyuncu >= 2 && oda.azami_oyuncu <= 8);
    yoksa_dur(oda.koltugum >= -1 && oda.koltugum <= 255);
    yoksa_dur(memchr(oda.kod, 0, sizeof oda.kod) && memchr(oda.kip, 0, sizeof oda.kip));
    for (int i = 0; i < oda.oyuncu_sayisi; i++) {
      yoksa_dur(oda.oyuncular[i].koltuk >= 0 && oda.oyuncular[i].koltuk <= 255);
      // Seats must rise strictly from player to player, which also rules out two players on one
      // seat.
      yoksa_dur(i == 0 || oda.oyuncular[i - 1].koltuk < oda.oyuncular[i].koltuk);
      yoksa_dur(oda.oyuncular[i].kahraman >= -1 && oda.oyuncular[i].kahraman <= 1);
      yoksa_dur(memchr(oda.oyuncular[i].ad, 0, sizeof oda.oyuncular[i].ad) != nullptr);
    }
    if (sonuc == SITE_OKU_ODA) {
      // When only the room was read, the match record must match byte for byte, its error text
      // included.
      yoksa_dur(memcmp(m, once, sizeof *m) == 0);
    } else {
      yoksa_dur(m->koltuk_sayisi >= 2 && m->koltuk_sayisi <= YEREL_AZAMI_KOLTUK);
      yoksa_dur(m->yerel_koltuk >= 0 && m->yerel_koltuk < m->koltuk_sayisi);
      // The local seat index must lead back to the seat number the room gives as its own.
      yoksa_dur(m->koltuk_no[m->yerel_koltuk] == oda.koltugum);
      yoksa_dur(m->gorus_koltugu >= 0 && m->gorus_koltugu < m->koltuk_sayisi);
      yoksa_dur(m->bitti ? m->bekleyen == -1 : (m->bekleyen >= 0 && m->bekleyen <= 255));
      yoksa_dur(m->hazir == 1);
    }
  }
  free(m);
  return 0;
}
