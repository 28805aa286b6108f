// Range checks on a seat view received from outside, in a fixed order so the
// first failed field is the one reported.
#include "game/table/remote/view_check/gorus_saglam.h"

static constexpr int AZAMI_EVRE = 4;
static constexpr int KARAR_TURU_SAYISI = 18;
static constexpr int AZAMI_KART = 15;
static constexpr int GIZLI_KART = 255;  // a card hidden from this seat
static constexpr int AZAMI_ESYA = 8;
static constexpr int AZAMI_KARE_TURU = 23;

// A card is a value up to 15, or the 255 marker for a card hidden from this seat.
static bool kart_gecerli(int kart) { return kart <= AZAMI_KART || kart == GIZLI_KART; }
// In a hand, 0 is not a card, so it is refused there even though piles accept it.
static bool eldeki_kart_gecerli(int kart) { return kart != 0 && kart_gecerli(kart); }
// A player reference is either KURAL_YOK or a seat index below the player count. Call sites cast
// their fields to uint8_t, so only the low byte is compared.
static bool oyuncu_gecerli(uint8_t bayt, int oyuncu_sayisi) { return bayt == KURAL_YOK || bayt < oyuncu_sayisi; }
// A lane runs from -1 to 3, and a square from 0 up to but not including the board's square count.
static bool konum_gecerli(const KuralKonum& k, int kare_sayisi) {
  return k.serit >= -1 && k.serit <= 3 && k.kare >= 0 && k.kare < kare_sayisi;
}

// The counts are checked first. When cards are checked, all KURAL_DESTE_YIGIN slots of both piles
// are scanned, not only the counted ones, so unused slots must hold valid values too. With kartlar
// 0 only the counts matter.
int deste_saglam(const KuralDeste* deste, int kartlar) {
  if (!deste || deste->cekme_sayisi > KURAL_DESTE_YIGIN || deste->atik_sayisi > KURAL_DESTE_YIGIN) return 0;
  if (!kartlar) return 1;
  for (int i = 0; i < KURAL_DESTE_YIGIN; i++)
    if (!kart_gecerli(deste->cekme[i]) || !kart_gecerli(deste->atik[i])) return 0;
  return 1;
}

// Row 29: what an option may hold depends on the decision it belongs to.
static bool secenek_gecerli(int tur, int deger, int kare_sayisi) {
  switch (tur) {
    case KURAL_KARAR_KART_SEC:
    case KURAL_KARAR_KARSILIK:
    case KURAL_KARAR_EL_DOLU:
    // These decisions offer cards, so each option must be a card value that is not negative.
    case KURAL_KARAR_SANS_TASI: return deger >= 0 && kart_gecerli(deger);
    case KURAL_KARAR_DUKKAN:
    // Shop and treasure options are item numbers 0..AZAMI_ESYA.
    case KURAL_KARAR_HAZINE: return deger >= 0 && deger <= AZAMI_ESYA;
    // A fork's option is a square on this board.
    case KURAL_KARAR_CATAL: return deger >= 0 && deger < kare_sayisi;
    // Any other decision accepts -1..255.
    default: return deger >= -1 && deger <= 255;
  }
}

// Returning 0 lets each check report and fail in a single statement.
static int hata(const char** mesaj, const char* metin) {
  if (mesaj) *mesaj = metin;
  return 0;
}

int Gorus_Saglam(const KuralDurum* ref, const KuralDurum* g, const char** mesaj) {
  // mesaj is cleared first, so a passing view leaves it null.
  if (mesaj) *mesaj = nullptr;
  if (!ref || !g) return hata(mesaj, "boş görüş");
  const int n = g->oyuncu_sayisi;
  // Because n must equal the reference's count and be at most KURAL_AZAMI_OYUNCU, every later
  // per-seat index is bounded by n.
  if (n != ref->oyuncu_sayisi || n > KURAL_AZAMI_OYUNCU) return hata(mesaj, "oyuncu sayısı");
  if (g->sira >= n) return hata(mesaj, "sıra");
  if (g->ayar.tahta_varyant != ref->ayar.tahta_varyant || g->ayar.harita != ref->ayar.harita)
    return hata(mesaj, "tahta");
  if (g->evre > AZAMI_EVRE) return hata(mesaj, "faz");
  if (g->karar_turu >= KARAR_TURU_SAYISI) return hata(mesaj, "kararın türü");
  if (g->karar_oyuncusu >= n) return hata(mesaj, "kararın oyuncusu");
  if (g->secenek_sayisi > KURAL_AZAMI_SECENEK) return hata(mesaj, "seçenek sayısı");
  // A fork decision must carry exactly two options.
  if (g->karar_turu == KURAL_KARAR_CATAL && g->secenek_sayisi != 2) return hata(mesaj, "yol ayrımının seçenekleri");
  if (g->tuzak_sayisi > KURAL_AZAMI_TUZAK) return hata(mesaj, "tuzak sayısı");
  if (!oyuncu_gecerli(g->kazanan, n)) return hata(mesaj, "kazanan");
  if (!deste_saglam(&g->deste[KURAL_DESTE_KART], 1)) return hata(mesaj, "macera destesi");
  if (!deste_saglam(&g->deste[KURAL_DESTE_KARSILASMA], 0) || !deste_saglam(&g->deste[KURAL_DESTE_ZOR], 0))
    return hata(mesaj, "karşılaşma destesi");
  if (!deste_saglam(&g->deste[KURAL_DESTE_OLAY], 0)) return hata(mesaj, "olay destesi");

  // The board is the reference's (row 3), so its square count bounds every position.
  const int kare_sayisi = Kural_KareSayisi(g);
  // The square count is also capped by KURAL_AZAMI_KARE, so the kare_turu read stays inside the
  // array.
  for (int k = 0; k < kare_sayisi && k < KURAL_AZAMI_KARE; k++)
    if (g->kare_turu[k] > AZAMI_KARE_TURU) return hata(mesaj, "karenin türü");
  for (int t = 0; t < g->tuzak_sayisi; t++) {
    if (!konum_gecerli(g->tuzak[t].konum, kare_sayisi)) return hata(mesaj, "tuzağın yeri");
    if (!oyuncu_gecerli((uint8_t)g->tuzak[t].sahip, n)) return hata(mesaj, "tuzağın sahibi");
  }
  // Only the first n player records are checked; records past the seat count are not read.
  for (int s = 0; s < n; s++) {
    const KuralOyuncu& o = g->oyuncu[s];
    if (!konum_gecerli(o.konum, kare_sayisi)) return hata(mesaj, "konum");
    if (o.kahraman > 1) return hata(mesaj, "kahraman");
    if (o.durum > KURAL_ELENDI) return hata(mesaj, "oyuncunun durumu");
    if (!oyuncu_gecerli((uint8_t)o.buz_kalkani, n)) return hata(mesaj, "Buz Kalkanı'nı veren");
    if (o.el_sayisi > KURAL_EL_SINIRI) return hata(mesaj, "el sayısı");
    for (int i = 0; i < o.el_sayisi; i++)
      if (!eldeki_kart_gecerli(o.el[i])) return hata(mesaj, "eldeki kart");
    // Each player has four item slots, each at most AZAMI_ESYA.
    for (int i = 0; i < 4; i++)
      if (o.esya[i] > AZAMI_ESYA) return hata(mesaj, "eşya");
  }
  for (int i = 0; i < 3; i++)
    if (g->dukkan[i] > AZAMI_ESYA) return hata(mesaj, "dükkân");
  for (int i = 0; i < 3; i++)
    if (!kart_gecerli(g->sans_tasi[i])) return hata(mesaj, "Şans Taşı");
  if (!kart_gecerli(g->karsilik_karti)) return hata(mesaj, "karşılık kartı");
  if (!oyuncu_gecerli((uint8_t)g->karsilik_oyuncusu, n)) return hata(mesaj, "karşılığın kaynağı");
  if (!oyuncu_gecerli((uint8_t)g->saldiri_hedefi, n)) return hata(mesaj, "saldırının hedefi");
  for (int i = 0; i < g->secenek_sayisi; i++)
    if (!secenek_gecerli(g->karar_turu, g->secenek[i], kare_sayisi)) return hata(mesaj, "kararın seçeneği");
  return 1;
}
