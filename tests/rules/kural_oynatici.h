// Self-play driver for the rules: every seat picks a uniformly random legal command from a seed
// (its own generator, apart from the match's dice) until the match ends. Also the match set-up
// the rules tests share.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/rules/kural.h"

struct KuralOyunSonucu {
  int komut_sayisi = 0;
  int reddedilen = 0;   // applied commands that came back rejected (must stay 0)
  int bitti = 0;        // the match reached phase 4
  uint64_t ozet = 0;    // digest of the final state
};

inline uint64_t KuralOynatici_Cek(uint64_t* x) {
  uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Plays one match from an already created state. komutlar (may be null) records every command.
// gozlemci (may be null) is called after every applied command.
template <typename Gozlemci>
KuralOyunSonucu KuralOynatici_Oyna(KuralDurum* d, uint64_t secim_tohumu, std::vector<KuralKomut>* komutlar,
                                  int azami_komut, Gozlemci&& gozlemci) {
  KuralOyunSonucu r;
  KuralKomut liste[KURAL_LISTE_KAPASITE];
  KuralOlayListesi olaylar;
  uint64_t x = secim_tohumu;
  while (d->evre != KURAL_EVRE_BITTI && r.komut_sayisi < azami_komut) {
    int n = Kural_Gecerli(d, liste, KURAL_LISTE_KAPASITE);
    if (n <= 0) break;
    KuralKomut k = liste[(int)((KuralOynatici_Cek(&x) >> 32) * (uint64_t)n >> 32)];
    if (komutlar) komutlar->push_back(k);
    int sonuc = Kural_Uygula(d, &k, &olaylar);
    r.komut_sayisi++;
    if (sonuc == 1) {
      r.reddedilen++;
      break;
    }
    gozlemci(*d, k, olaylar);
  }
  r.bitti = d->evre == KURAL_EVRE_BITTI;
  r.ozet = Kural_Ozet(d);
  return r;
}

inline KuralOyunSonucu KuralOynatici_Oyna(KuralDurum* d, uint64_t secim_tohumu, std::vector<KuralKomut>* komutlar,
                                         int azami_komut) {
  return KuralOynatici_Oyna(d, secim_tohumu, komutlar, azami_komut,
                            [](const KuralDurum&, const KuralKomut&, const KuralOlayListesi&) {});
}

// Replaces seat s's hand with the given cards.
inline void KuralOynatici_ElVer(KuralDurum* d, int s, const std::vector<int>& kartlar) {
  KuralOyuncu& p = d->oyuncu[s];
  std::memset(p.el, 0, sizeof p.el);
  p.el_sayisi = (uint8_t)kartlar.size();
  for (size_t i = 0; i < kartlar.size(); i++) p.el[i] = (uint8_t)kartlar[i];
}

// A new match with the given map, seat count and seed; heroes alternate by seat and seed.
inline bool KuralOynatici_Yeni(KuralDurum* d, int harita, int varyant, int oyuncu, uint32_t tohum) {
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  ayar.harita = (uint8_t)harita;
  ayar.tahta_varyant = (uint8_t)varyant;
  uint8_t kahraman[KURAL_AZAMI_OYUNCU];
  for (int s = 0; s < KURAL_AZAMI_OYUNCU; s++) kahraman[s] = (uint8_t)((s + tohum) & 1);
  return Kural_Yeni(d, &ayar, tohum, oyuncu, kahraman) == 1;
}
