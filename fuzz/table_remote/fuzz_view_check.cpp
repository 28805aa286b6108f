// Feeds the seat-view check views patched from a valid one: every view it
// accepts must keep the counts and indexes the table reads in range.
//
// Input: seat count, map, variant and seed bytes for the reference match,
// then (offset low, offset high, byte) patches applied to seat 0's view.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/table/remote/view_check/gorus_saglam.h"

namespace {

void yoksa_dur(bool kosul) {
  if (!kosul) abort();
}

// A card passes at 15 or below, or at exactly 255.
bool kart(int k) { return k <= 15 || k == 255; }
// Callers cast signed fields to uint8_t, so -1 becomes 255 and passes, like any index below n.
bool oyuncu(uint8_t b, int n) { return b == 255 || b < n; }
bool konum(const KuralKonum& k, int kare) { return k.serit >= -1 && k.serit <= 3 && k.kare >= 0 && k.kare < kare; }

void araliklar(const KuralDurum& ref, const KuralDurum& g) {
  const int n = g.oyuncu_sayisi;
  yoksa_dur(n == ref.oyuncu_sayisi && n <= KURAL_AZAMI_OYUNCU && g.sira < n);
  yoksa_dur(g.ayar.harita == ref.ayar.harita && g.ayar.tahta_varyant == ref.ayar.tahta_varyant);
  // The square count comes from the view itself. It is bounded here before the loops below index
  // squares with it.
  const int kare = Kural_KareSayisi(&g);
  yoksa_dur(kare > 0 && kare <= KURAL_AZAMI_KARE);
  yoksa_dur(g.evre <= 4 && g.karar_turu < 18 && g.karar_oyuncusu < n);
  yoksa_dur(g.secenek_sayisi <= KURAL_AZAMI_SECENEK && g.tuzak_sayisi <= KURAL_AZAMI_TUZAK);
  yoksa_dur(oyuncu(g.kazanan, n));
  for (const KuralDeste& d : g.deste) yoksa_dur(d.cekme_sayisi <= KURAL_DESTE_YIGIN && d.atik_sayisi <= KURAL_DESTE_YIGIN);
  for (int k = 0; k < kare; k++) yoksa_dur(g.kare_turu[k] <= 23);
  for (int t = 0; t < g.tuzak_sayisi; t++)
    yoksa_dur(konum(g.tuzak[t].konum, kare) && oyuncu((uint8_t)g.tuzak[t].sahip, n));
  for (int s = 0; s < n; s++) {
    const KuralOyuncu& o = g.oyuncu[s];
    yoksa_dur(konum(o.konum, kare) && o.kahraman <= 1 && o.durum <= 2 && oyuncu((uint8_t)o.buz_kalkani, n));
    yoksa_dur(o.el_sayisi <= KURAL_EL_SINIRI);
    // A card in the hand may not be 0, even though kart allows it.
    for (int i = 0; i < o.el_sayisi; i++) yoksa_dur(o.el[i] != 0 && kart(o.el[i]));
    for (uint8_t e : o.esya) yoksa_dur(e <= 8);
  }
  for (int i = 0; i < 3; i++) yoksa_dur(g.dukkan[i] <= 8 && kart(g.sans_tasi[i]));
  yoksa_dur(kart(g.karsilik_karti) && oyuncu((uint8_t)g.karsilik_oyuncusu, n) && oyuncu((uint8_t)g.saldiri_hedefi, n));
  // A fork decision must carry exactly two options, and both must be squares on the board.
  if (g.karar_turu == KURAL_KARAR_CATAL) {
    yoksa_dur(g.secenek_sayisi == 2);
    for (int i = 0; i < 2; i++) yoksa_dur(g.secenek[i] >= 0 && g.secenek[i] < kare);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes 0 to 3 set up the reference match, so shorter inputs are skipped.
  if (size < 4) return 0;
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  ayar.harita = data[1] % 3;
  ayar.tahta_varyant = data[2] & 1;
  static const uint8_t kahramanlar[6] = {0, 1, 1, 0, 0, 1};
  static KuralDurum ref, gorus;
  // The seat count is 2 plus data[0] mod 5, which gives 2..6 and fits the six hero entries; for
  // example, data[0] = 7 gives 4 seats. data[3] is the seed. A match that Kural_Yeni refuses ends
  // the run.
  if (!Kural_Yeni(&ref, &ayar, data[3], 2 + data[0] % 5, kahramanlar)) return 0;
  Kural_Gorus(&ref, 0, &gorus);
  uint8_t* bayt = reinterpret_cast<uint8_t*>(&gorus);
  // Patches start at byte 4 in groups of three, and one or two trailing bytes are ignored.
  for (size_t i = 4; i + 3 <= size; i += 3) {
    // The offset is a little-endian 16-bit value taken mod sizeof(KuralDurum); for example, bytes
    // 0x10 and 0x02 give 528 before the mod.
    size_t yer = (size_t)(data[i] | data[i + 1] << 8) % sizeof(KuralDurum);
    bayt[yer] = data[i + 2];
  }
  // The message starts out non-null, so the check below can tell whether an acceptance cleared it.
  const char* mesaj = "unset";
  int sonuc = Gorus_Saglam(&ref, &gorus, &mesaj);
  yoksa_dur(sonuc == 1 ? mesaj == nullptr : mesaj != nullptr && mesaj[0] != 0);
  // Passing a null message pointer must not change the verdict.
  yoksa_dur(Gorus_Saglam(&ref, &gorus, nullptr) == sonuc);
  if (sonuc) araliklar(ref, gorus);
  return 0;
}
