// The lobby's local side: opening it from the setup screen or after a match,
// going back, the mode text and the room code shown, and starting a match
// against the rules program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/log.h"
#include "game/table/flow/masa_anahtarlar.h"
#include "game/table/lobby/lobi.h"
#include "game/table/lobby/lobi_akis.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/site/site_mac.h"

void Lobi_Ac(MasaDurumu* m) {
  if (m->kip == MASA_KIP_KURULUM) {
    m->kayitli_oyuncu_sayisi = m->oyuncu_sayisi;
    memcpy(m->kayitli_kahramanlar, m->kahramanlar, sizeof m->kayitli_kahramanlar);
    memcpy(m->kayitli_botlar, m->botlar, sizeof m->kayitli_botlar);
    m->lobi_kayitli = 1;
  }
  // A rules-program match ends here; the site match is only borrowed.
  if (m->mac && m->mac != m->site_maci) {
    YerelMac_Birak(m->mac);
    free(m->mac);
  }
  m->mac = nullptr;
  SiteMac* s = m->site_maci;
  if (s && (s->mac.hazir || !s->izleme)) {
    // The room joined by code has been played: its code is no use any more.
    if (s->mac.hazir) m->oda_kodu[0] = 0;
    SiteMac_Birak(s);
    SiteMac_Kur(s, s->app);
  }
  m->baglanti_koptu = 0;
  m->durma_nedeni[0] = 0;
  m->sure_doldu = 0;
  m->tohum = Masa_SonrakiTohum(m->tohum);
  if (m->oyuncu_sayisi < 2 || m->oyuncu_sayisi > 4) m->oyuncu_sayisi = 2;
  for (int i = 0; i < MASA_KOLTUK; i++) m->botlar[i] = i > 0;
  m->lobi_mesaji[0] = 0;
  m->lobi_basliyor = 0;
  m->yardim_acik = 0;
  m->kip = MASA_KIP_LOBI;
}

void Lobi_Geri(MasaDurumu* m) {
  if (m->lobi_kayitli) {
    m->lobi_kayitli = 0;
    m->oyuncu_sayisi = m->kayitli_oyuncu_sayisi;
    memcpy(m->kahramanlar, m->kayitli_kahramanlar, sizeof m->kahramanlar);
    memcpy(m->botlar, m->kayitli_botlar, sizeof m->botlar);
  }
  m->lobi_acik = 0;
  m->kip = MASA_KIP_KURULUM;
}

int32_t Lobi_Saniye(const MasaDurumu* m) { return m->lobi_kipi == 1 ? ESLESME_SANIYE : m->lobi_saniye; }

int Lobi_OdaKodu(uint32_t sayi, char* cikti, size_t boyut) {
  static const char kHarfler[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  uint32_t x = (sayi * 2654435761u) ^ 2654435769u;
  char kod[7];
  for (int i = 0; i < 6; i++) {
    kod[i] = kHarfler[(x >> 16) & 31];
    x = x * 1103515245u + 12345u;
  }
  kod[6] = 0;
  return snprintf(cikti, boyut, "%.3s-%.3s", kod, kod + 3);
}

void Lobi_KipMetni(const MasaDurumu* m, char* cikti, size_t boyut) {
  const char* harita = Masa_Anahtar("QND_HARITA");
  const char* ek = !harita ? ",macera" : strcmp(harita, "0") == 0 ? ",klasik" : strcmp(harita, "2") == 0 ? "" : ",macera";
  char metin[48];
  if (m->lobi_kipi == 1)
    snprintf(metin, sizeof metin, "eslesme%s", ek);
  else
    snprintf(metin, sizeof metin, "arkadas-%d%s", m->lobi_saniye, ek);
  snprintf(cikti, boyut, "%s", metin);
}

void Lobi_Baslat(MasaDurumu* m) {
  Lobi_KipMetni(m, m->oda_adi, sizeof m->oda_adi);
  // The default program is the one shipped beside the player.
  if (!m->kural_yolu[0] && !Masa_KuralYolu("1", m->kural_yolu, sizeof m->kural_yolu)) m->kural_yolu[0] = 0;
  m->lobi_mesaji[0] = 0;
  m->lobi_acik = 1;
  KST_Log(KST_LOG_INFO, "Masa: lobiden uzak maç (%s, %d oyuncu)", m->oda_adi, m->oyuncu_sayisi);
  masa_yeni_oyun(m);
}
