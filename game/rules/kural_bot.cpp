// The bot: rates every legal command of its seat's view with fixed heuristics plus a small
// random jitter (or picks one at random). It reads only its own view, so it never sees another
// seat's hand or an unopened square.
#include <climits>

#include "game/rules/kural_ic.h"

// Xorshift stays at zero forever from a zero state, so a zero word (such as the local one in
// Bot_Sec) is replaced by a fixed nonzero word instead of being shifted. The stored word is the
// unmultiplied state, and only the returned copy is multiplied.
uint64_t Bot_Cek(uint64_t* rastgele) {
  uint64_t x = *rastgele;
  if (x == 0) {
    x = 0x03F721DFFE39B342ull;
  } else {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
  }
  *rastgele = x;
  return x * 0x2545F4914F6CDD1Dull;
}

// Jitter is the top two bits, 0 to 3. Every score that puan can return is a multiple of 4, so the
// jitter never lifts a lower-scored command above a higher one; it only breaks ties at random.
static int sapma(uint64_t cikti) { return (int)(cikti >> 62); }
// Maps the high 32 bits onto 0..n-1 by multiply and shift. For n = 5, (hi * 5) >> 32 always lands
// in 0..4, so besde_bir is true for about one draw in five.
static int tekduze(uint64_t cikti, int n) { return (int)(((cikti >> 32) * (uint64_t)n) >> 32); }
static bool besde_bir(uint64_t cikti) { return tekduze(cikti, 5) == 0; }

namespace {

// Steps the look-ahead follows: beyond any movement the rules produce.
constexpr int BOT_AZAMI_ADIM = 2 * KURAL_AZAMI_HAREKET;
// Marks a look-ahead cell that has not been worked out yet; Bot_Sec fills the whole table with it
// before scoring.
constexpr int16_t BOT_BILINMIYOR = INT16_MIN;

// Values the look-ahead has already worked out, by square and steps left.
struct BotBellek {
  // Indexed by square and steps left only, not by lane, which is why varis_degeri uses it only
  // from the seat's own lane.
  int16_t deger[KURAL_AZAMI_KARE][BOT_AZAMI_ADIM + 1];
};

// Facts each scorer needs, gathered once per Bot_Sec call from the seat's view; p points into that
// view copy, and inside is true when the seat stands in a lane (serit >= 0).
struct Bot {
  const KuralDurum* g;  // the bot's own view
  int me;
  const KuralOyuncu* p;
  int cap, hp, gold;
  int m;
  bool inside;
  int lider;
  uint64_t* rastgele;
  BotBellek* bellek;
};

bool koltuk(const Bot& b, int s) { return s >= 0 && s < b.g->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU; }

// Strongest other active seat, or -1 if none. Example: tp 2, seviye 1, can 10, altin 6, not frozen
// gives 6 + 6 + 10 + 3 = 25. The strict comparison keeps the lower seat on a tie.
int lider_bul(const KuralDurum* g, int me) {
  int en = -1, en_guc = 0;
  for (int s = 0; s < g->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU; s++) {
    if (s == me) continue;
    const KuralOyuncu& q = g->oyuncu[s];
    if (q.durum != KURAL_AKTIF) continue;
    int guc = 3 * q.tp + 6 * q.seviye + q.can + q.altin / 2 - (q.dondu ? 8 : 0);
    if (en < 0 || guc > en_guc) {
      en = s;
      en_guc = guc;
    }
  }
  return en;
}

// Square value of a board position for me, as my view shows it.
int kare_degeri(const Bot& b, KuralKonum konum) {
  // Types outside the known range score 0, and so do reward squares this seat has already claimed.
  // Several scores hinge on health: dusuk means below half the cap.
  int tur = Kural_KareTuru(b.g, konum);
  if (tur > KURAL_KARE_MERKEZ || tur < 0) return 0;
  if ((tur == KURAL_KARE_HAZINE || tur == KURAL_KARE_SUNAK || tur == KURAL_KARE_LANETLI || tur == KURAL_KARE_BEKCI ||
       tur == KURAL_KARE_MERKEZ) &&
      Kural_OdulAlindi(b.g, b.me, konum.kare))
    return 0;
  const KuralTahtaKaresi* k = Kural_TahtaKare(b.g, konum.kare);
  bool ikinci = k && k->kat == 2;
  bool dusuk = 2 * b.hp < b.cap;
  int cap = b.cap, hp = b.hp, gold = b.gold;
  int lanet = b.p->lanet;
  switch (tur) {
    case KURAL_KARE_BASLA: return 12;
    case KURAL_KARE_ALTIN: return 6;
    case KURAL_KARE_KART: return 7;
    case KURAL_KARE_KARSILASMA: return dusuk ? -6 : 5;
    case KURAL_KARE_DUKKAN: return gold > 5 ? 6 : 1;
    case KURAL_KARE_SIGINAK: return (cap - hp) / 2 + 2;
    case KURAL_KARE_TUZAK: return -6;
    case KURAL_KARE_OLAY: return 2;
    case KURAL_KARE_PAZAR: return gold > 5 ? 3 : 0;
    case KURAL_KARE_TAPINAK: return lanet > 0 ? 5 : gold > 9 ? 3 : 0;
    case KURAL_KARE_KOPRU: return -4;
    case KURAL_KARE_KAPI: return 1;
    case KURAL_KARE_ZOR_KARSILASMA:
      // On floor 2 the hard encounter needs 70% of the cap: cap 20, hp 13 gives 130 < 140, so -12.
      if (ikinci) return hp * 10 < cap * 7 ? -12 : 8;
      return 2 * hp >= cap ? 6 : -12;
    case KURAL_KARE_HAZINE: return 14;
    case KURAL_KARE_SERT_TUZAK: return ikinci ? -12 : -9;
    case KURAL_KARE_SUNAK: return cap > 20 ? 8 : 0;
    case KURAL_KARE_KAYNAK: return cap - hp + 2;
    case KURAL_KARE_KAYIP_TUCCAR: return gold > 10 ? 9 : 1;
    case KURAL_KARE_LANETLI: return lanet == 0 ? 6 : -2;
    case KURAL_KARE_BEKCI: return hp * 10 >= cap * 7 ? 15 : -15;
    case KURAL_KARE_ESIK: return 0;
    case KURAL_KARE_SISLI:
      if (!dusuk) return 4;
      return ikinci ? -6 : -3;
    case KURAL_KARE_BOS: return 0;
    case KURAL_KARE_MERKEZ: return hp * 10 >= cap * 8 ? 18 : -18;
    default: return 0;
  }
}

// Value of the best square reached by walking n steps forward from kare, branching at every
// fork. The value depends only on the square and the steps left, so each pair is worked out
// once: the look-ahead costs squares x steps, never a branch per fork.
int ileri_degeri(const Bot& b, int serit, int kare, int n) {
  // Clamped so the step count indexes inside the table row.
  if (n > BOT_AZAMI_ADIM) n = BOT_AZAMI_ADIM;
  int16_t& bilinen = b.bellek->deger[kare][n];
  if (bilinen != BOT_BILINMIYOR) return bilinen;
  // The loop moves kare and n along straight runs, so the start pair is kept; only it gets the
  // result stored, not the squares passed on the way.
  int bas = kare, bas_n = n;
  int v;
  while (true) {
    if (n <= 0) {
      v = kare_degeri(b, KuralKonum{serit, kare});
      break;
    }
    // Here -1 ends the walk on the current square (the value is that square's, even with steps
    // left) and -2 marks a fork whose two exits are sonraki and dal.
    int ileri = Kural_IleriAdim(b.g, b.me, kare);
    if (ileri == -1) {
      v = kare_degeri(b, KuralKonum{serit, kare});
      break;
    }
    if (ileri == -2) {
      const KuralTahtaKaresi* k = Kural_TahtaKare(b.g, kare);
      // Stepping onto either exit costs one step; each branch is itself remembered, so a second
      // path reaching the same square and step count reuses it.
      int x = ileri_degeri(b, serit, k->sonraki, n - 1);
      int y = ileri_degeri(b, serit, k->dal, n - 1);
      v = x > y ? x : y;
      break;
    }
    kare = ileri;
    n--;
  }
  b.bellek->deger[bas][bas_n] = (int16_t)v;
  return v;
}

// Value of the square reached by walking n steps in direction yon, looking ahead only.
int varis_degeri(const Bot& b, KuralKonum konum, int n, int yon) {
  // With yon 1 inside a lane the walk goes backward square by square; backing off the lane's first
  // square lands on the lane's gate square outside (lane -1).
  if (n <= 0) return kare_degeri(b, konum);
  if (yon == 1 && konum.serit >= 0) {
    for (int i = 0; i < n; i++) {
      int geri = Kural_GeriKare(b.g, konum);
      if (geri < 0) return kare_degeri(b, KuralKonum{-1, Kural_KapiKaresi(b.g, konum.serit)});
      konum.kare = geri;
    }
    return kare_degeri(b, konum);
  }
  // Every caller walks from the seat's own lane, which the remembered values assume.
  if (konum.serit != b.p->konum.serit || konum.kare < 0 || konum.kare >= Kural_KareSayisi(b.g))
    return kare_degeri(b, konum);
  return ileri_degeri(b, konum.serit, konum.kare, n);
}

// Whether a reward worth taking (treasure, guardian, centre) lies ahead of square s.
bool ileride_hedef(const Bot& b, int s) {
  // Breadth-first search over sonraki and dal from s. The start square itself is never counted,
  // goruldu keeps loops finite, and squares where Kural_BekciEngeli holds are reached but not
  // expanded past. A target counts only when kare_degeri rates it above 0, so claimed ones, or a
  // guardian or centre the seat's health cannot face, are passed over.
  int kare_sayisi = Kural_KareSayisi(b.g);
  if (s < 0 || s >= kare_sayisi) return false;
  bool goruldu[KURAL_AZAMI_KARE] = {};
  int kuyruk[KURAL_AZAMI_KARE];
  int bas = 0, son = 0;
  kuyruk[son++] = s;
  goruldu[s] = true;
  while (bas < son) {
    int kare = kuyruk[bas++];
    if (kare != s) {
      int tur = Kural_KareTuru(b.g, KuralKonum{-1, kare});
      if ((tur == KURAL_KARE_HAZINE || tur == KURAL_KARE_BEKCI || tur == KURAL_KARE_MERKEZ) &&
          kare_degeri(b, KuralKonum{b.p->konum.serit, kare}) > 0)
        return true;
    }
    if (Kural_BekciEngeli(b.g, b.me, kare)) continue;
    const KuralTahtaKaresi* k = Kural_TahtaKare(b.g, kare);
    if (!k) continue;
    int baglar[2] = {k->sonraki, k->dal};
    for (int bag : baglar)
      if (bag >= 0 && bag < kare_sayisi && !goruldu[bag] && son < KURAL_AZAMI_KARE) {
        goruldu[bag] = true;
        kuyruk[son++] = bag;
      }
  }
  return false;
}

// Price of item k minus the price of what it would displace.
int esya_kazanci(const Bot& b, int k) {
  // A talisman displaces the cheaper of slots 2 and 3 only when both are full; any other item
  // replaces armour slot 1 or weapon slot 0. Example: an item priced 8 against talismans priced 3
  // and 5 gains 8 - 3 = 5.
  const KuralEsya* e = Kural_Esya(k);
  const uint8_t* esya = b.p->esya;
  int yerinden = 0;
  if (e->yuva == KURAL_YUVA_TILSIM) {
    if (esya[2] && esya[3]) {
      int x = Kural_Esya(esya[2])->fiyat, y = Kural_Esya(esya[3])->fiyat;
      yerinden = x < y ? x : y;
    }
  } else {
    int yuva = e->yuva == KURAL_YUVA_ZIRH ? 1 : 0;
    yerinden = esya[yuva] ? Kural_Esya(esya[yuva])->fiyat : 0;
  }
  return e->fiyat - yerinden;
}

bool yakinda_rakip(const Bot& b) {
  for (int s = 0; s < b.g->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU; s++)
    if (s != b.me && b.g->oyuncu[s].durum == KURAL_AKTIF && Kural_Mesafe(b.g, b.me, s) < 5) return true;
  return false;
}

// x is the target's armour minus the attack bonus. Example: x = 11 gives taban + 5 * 10 / 2 =
// taban + 25; x = 12 gives taban + 22 after integer division.
int isabet_payi(int x, int dusuk, int yuksek, int taban) {
  if (x < 2) return dusuk;
  if (x > 20) return yuksek;
  return taban + 5 * (21 - x) / 2;
}

int yuru_puani(const Bot& b, int yon, int adim) {
  KuralKonum konum = b.p->konum;
  int v = 0, uzunluk = b.m;
  // A partial walk (0 < adim < m) must land on a square worth more than 2 above the full walk's
  // landing square, or it is ruled out with -400. Example: 9 against 3 gives v = 4, which scores
  // 52 outside a lane.
  if (adim > 0 && adim < b.m) {
    int w = varis_degeri(b, konum, adim, yon);
    int tam = varis_degeri(b, konum, b.m, yon);
    v = w - tam - 2;
    if (v < 1) return -400;
    uzunluk = adim;
  }
  if (!b.inside) return 40 + 4 * (v < 3 ? v : 3);
  int val = varis_degeri(b, konum, uzunluk, yon);
  int ek;
  // Inside a lane, below 55% of the cap favours yon 1 (walking back). Otherwise yon 0 is favoured
  // only when Kural_SonSaateKalan exceeds 2 and a target lies ahead.
  if (b.hp * 100 < b.cap * 55) {
    ek = yon == 1 ? 12 : -12;
  } else {
    int r = Kural_SonSaateKalan(b.g);
    bool t = ileride_hedef(b, konum.kare);
    if (r > 2 && t)
      ek = yon == 0 ? 12 : -4;
    else
      ek = yon == 0 ? -12 : 12;
  }
  return 4 * (val + ek);
}

int kart_puani(const Bot& b, const KuralKomut& k) {
  int el = b.p->el_sayisi > KURAL_EL_SINIRI ? KURAL_EL_SINIRI : b.p->el_sayisi;
  // A hand index outside the hand reads as card 0 and falls to the default -200.
  int kart = (k.a >= 0 && k.a < el) ? b.p->el[(int)k.a] : 0;
  int t = k.b;
  KuralKonum konum = b.p->konum;
  switch (kart) {
    case KURAL_KART_AYAK_CELME: return t == b.lider && t >= 0 ? 48 : 24;
    case KURAL_KART_YANKESICI: return koltuk(b, t) && b.g->oyuncu[t].altin > 4 ? 56 : 40;
    case KURAL_KART_GIZLI_TUZAK: return b.inside ? 16 : 32;
    case KURAL_KART_LANET_FISILTISI: return t == b.lider && t >= 0 ? 44 : 24;
    case KURAL_KART_ILK_YARDIM: {
      if (t != b.me) return -80;
      int eksik = b.cap - b.hp;
      return eksik < 5 ? -40 : 4 * eksik + 60;
    }
    case KURAL_KART_KESE: return t == b.me ? 44 : -120;
    case KURAL_KART_KALKAN_SOZU:
      if (t != b.me) return -120;
      return yakinda_rakip(b) ? 36 : 8;
    case KURAL_KART_RUZGAR_ARKADA: {
      if (b.inside) return -200;
      // c 0 adds two to the movement, anything else takes two away but never below 1. Example: m =
      // 4, c = 0 gives n = 6. Landing values 10 against 2 give fark 8, scoring 80. A gain under 6
      // is refused.
      int n = k.c == 0 ? b.m + 2 : (b.m - 2 < 1 ? 1 : b.m - 2);
      int fark = varis_degeri(b, konum, n, 0) - varis_degeri(b, konum, b.m, 0);
      return fark >= 6 ? 4 * fark + 48 : -200;
    }
    case KURAL_KART_YENIDEN_AT:
      if (b.inside) return -200;
      return varis_degeri(b, konum, b.m, 0) < -4 ? 44 : -200;
    case KURAL_KART_KESTIRME_PATIKA: return b.inside ? -200 : 44;
    case KURAL_KART_KAN_KOKUSU: {
      // 400 outranks every other score, so the card is always taken when an action is free and a
      // target is in the hero's range.
      if (b.g->eylem_kullanildi) return -200;
      int menzil = Kural_Kahraman(b.p->kahraman)->menzil;
      for (int s = 0; s < b.g->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU; s++)
        if (ic_hedeflenebilir(b.g, b.me, s) && Kural_Mesafe(b.g, b.me, s) <= menzil) return 400;
      return -200;
    }
    case KURAL_KART_SANS_TASI: return 32;
    default: return -200;
  }
}

int yetenek_puani(const Bot& b, const KuralKomut& k) {
  int kahraman = b.p->kahraman == 1 ? 1 : 0;
  int t = k.b;
  int zirh = koltuk(b, t) ? Kural_ZirhSinifi(b.g, t) : 0;
  int ek = Kural_SaldiriEki(b.g, b.me);
  // The case is 2 * hero (only hero 1 counts as 1) plus one when the ability argument a is 1.
  switch (2 * kahraman + (k.a == 1 ? 1 : 0)) {
    case 0: {
      int w = isabet_payi(zirh - ek + 2, 47, 2, 0);
      return t == b.lider && t >= 0 ? 4 * (w + 35) : 4 * (w + 25);
    }
    case 1: {
      int kare = b.p->konum.kare;
      // Walks c steps and stops early at a dead end or fork, since negative results stop the loop.
      for (int i = 0; i < k.c; i++) {
        int ileri = Kural_IleriAdim(b.g, b.me, kare);
        if (ileri < 0) break;
        kare = ileri;
      }
      int u = kare_degeri(b, KuralKonum{b.p->konum.serit, kare});
      return u >= 5 ? 4 * u + 24 : -200;
    }
    case 2: {
      int x = zirh - ek;
      if (x < 2) return 328;
      if (x > 20) return 148;
      // This equals 4 * isabet_payi(x, 82, 37, 35): for example 82 * 4 = 328 and 37 * 4 = 148.
      return 4 * (5 * (21 - x) / 2) + 140;
    }
    default:
      if (t != b.me) return -120;
      return yakinda_rakip(b) ? 36 : -200;
  }
}

bool girmeye_deger(const Bot& b) {
  // Entering needs at least 60% of the cap, level 2 or round 5, Kural_SonSaateKalan at 4 or more,
  // a gate link from the current square, and a reachable target beyond it.
  if (b.hp * 10 < b.cap * 6) return false;
  if (!(b.p->seviye >= 2 || b.g->raunt >= 5)) return false;
  if (Kural_SonSaateKalan(b.g) < 4) return false;
  const KuralTahtaKaresi* k = Kural_TahtaKare(b.g, b.p->konum.kare);
  if (!k || k->kapi_baglantisi < 0) return false;
  return ileride_hedef(b, k->kapi_baglantisi);
}

int secenek_puani(const Bot& b, int i) {
  if (i < 0 || i >= KURAL_AZAMI_SECENEK) return 0;
  int v = b.g->secenek[i];
  int hp = b.hp, gold = b.gold, cap = b.cap;
  switch (b.g->karar_turu) {
    case KURAL_KARAR_KAPI: {
      // One time in five the result of girmeye_deger is flipped, so the gate choice is not fully
      // predictable.
      bool sans = besde_bir(Bot_Cek(b.rastgele));
      bool ister = girmeye_deger(b) != sans;
      return (v == 1) == ister ? 4 : 0;
    }
    case KURAL_KARAR_KESTIRME_ZAR: return 4 * varis_degeri(b, b.p->konum, v, 0);
    case KURAL_KARAR_KART_SEC:
    case KURAL_KARAR_SANS_TASI: return 4 * Kural_Kart(v)->deger;
    case KURAL_KARAR_DUKKAN:
      if (v == 0) return 0;
      if (gold - Kural_EsyaFiyati(b.g, b.me, v) < 2) return -4;
      return 4 * esya_kazanci(b, v);
    case KURAL_KARAR_TUZAK:
      if (hp <= 10) return v != 0 ? 4 : 0;
      if (gold < 8) return v == 0 ? 4 : 0;
      return v != 0 ? 4 : 0;
    case KURAL_KARAR_KOPRU: {
      bool ode = gold >= 5 || hp < 7;
      return (v == 1) == ode ? 4 : 0;
    }
    case KURAL_KARAR_TAPINAK:
      if (v == 2) return 40;
      if (v == 1) return gold >= 10 ? 20 : 0;
      return 4;
    case KURAL_KARAR_PAZAR:
      if (gold >= 8) {
        bool az = b.p->el_sayisi < 6;
        return (v == 1) == az ? 4 : 0;
      }
      return v != 1 ? 4 : 0;
    case KURAL_KARAR_SUNAK:
      if (cap >= 20) {
        if (v == Kural_Kahraman(b.p->kahraman)->silah_niteligi) return 40;
        return v >= 0 ? 4 : 0;
      }
      return v < 0 ? 40 : 0;
    case KURAL_KARAR_LANETLI:
      if (b.p->lanet == 0) return (v == 1) == (2 * hp >= cap) ? 4 : 0;
      return v != 1 ? 4 : 0;
    case KURAL_KARAR_KANCA:
      if (v != 1) return 0;
      return kare_degeri(b, b.p->konum) > 0 ? 4 : -4;
    case KURAL_KARAR_ZAR_TEKRAR: {
      if (v == 2) return 40;
      if (v != 1) return 0;
      int amac = b.g->atis_amaci;
      return (amac == 1 || amac == 5 || amac == 6 || amac == 7) ? 20 : -4;
    }
    case KURAL_KARAR_KARSILIK:
      if (v == 0) return 0;
      if (b.g->karsilik_karti != 0) return v == KURAL_KART_AYNALI_KALKAN ? 40 : 32;
      if (v == KURAL_KART_KALKAN_SOZU) return hp < 15 ? 36 : 12;
      return 24;
    // Negated, so the option with the smallest card value scores highest.
    case KURAL_KARAR_EL_DOLU: return -4 * Kural_Kart(v)->deger;
    case KURAL_KARAR_HAZINE:
      if (v < 1) return 20;
      return esya_kazanci(b, v) > 0 ? 40 : 0;
    case KURAL_KARAR_CATAL: {
      // The fork step uses one of the remaining steps, so the chosen exit is valued kalan_adim - 1
      // steps further on; reaching a target adds 10 inside a lane.
      int x = varis_degeri(b, KuralKonum{b.p->konum.serit, v}, b.g->kalan_adim - 1, 0);
      if (b.inside && ileride_hedef(b, v)) x += 10;
      return 4 * x;
    }
    default: return 0;
  }
}

int puan(const Bot& b, const KuralKomut& k) {
  switch (k.tur) {
    case KURAL_KOMUT_ZAR: return 40;
    case KURAL_KOMUT_YURU: return yuru_puani(b, k.a, k.b);
    case KURAL_KOMUT_KART: return kart_puani(b, k);
    case KURAL_KOMUT_SALDIR: {
      int t = k.a;
      if (!koltuk(b, t)) return 0;
      // Example: x = 11 gives 20 + 25 = 45, plus 10 against the leader and 15 against a target
      // below 9 health, then times 4.
      int base = isabet_payi(Kural_ZirhSinifi(b.g, t) - Kural_SaldiriEki(b.g, b.me), 67, 22, 20);
      if (t == b.lider) base += 10;
      if (b.g->oyuncu[t].can < 9) base += 15;
      return 4 * base;
    }
    case KURAL_KOMUT_YETENEK: return yetenek_puani(b, k);
    case KURAL_KOMUT_ZAR_TEKRAR: return varis_degeri(b, b.p->konum, b.m, 0) < 0 ? 60 : -200;
    case KURAL_KOMUT_GERI_CEKIL: return (b.hp * 100 < b.cap * 35 || ic_son_saat(b.g)) ? 240 : -400;
    case KURAL_KOMUT_SEC: return secenek_puani(b, k.a);
    // Ending the turn scores low but positive, so any command rated higher replaces it.
    case KURAL_KOMUT_TUR_BITIR: return 20;
    default: return 0;
  }
}

}  // namespace

KuralKomut* Bot_Sec(KuralKomut* out, const KuralDurum* d, int oyuncu, int puanla, uint64_t* rastgele) {
  if (!out) return out;
  *out = KuralKomut{KURAL_KOMUT_TUR_BITIR, (int8_t)oyuncu, 0, -1, 0};
  uint64_t yerel = 0;
  if (!rastgele) rastgele = &yerel;
  if (!d || oyuncu < 0 || oyuncu >= d->oyuncu_sayisi || oyuncu >= KURAL_AZAMI_OYUNCU) return out;
  KuralDurum g;
  // Everything below reads only this seat's view copy, so hidden cards and unopened squares stay
  // hidden from the scores.
  Kural_Gorus(d, oyuncu, &g);
  KuralKomut liste[KURAL_LISTE_KAPASITE];
  int n = Kural_Gecerli(&g, liste, KURAL_LISTE_KAPASITE);
  if (n <= 0) return out;
  if (!puanla) {
    *out = n == 1 ? liste[0] : liste[tekduze(Bot_Cek(rastgele), n)];
    return out;
  }
  Bot b;
  b.g = &g;
  b.me = oyuncu;
  b.p = &g.oyuncu[oyuncu];
  b.cap = Kural_CanTavani(&g, oyuncu);
  b.hp = b.p->can;
  b.gold = b.p->altin;
  b.m = g.hareket;
  b.inside = b.p->konum.serit >= 0;
  b.lider = lider_bul(&g, oyuncu);
  b.rastgele = rastgele;
  BotBellek bellek;
  // Values depend on this call's health, gold and view, so the look-ahead table starts empty on
  // each call.
  for (auto& satir : bellek.deger)
    for (int16_t& v : satir) v = BOT_BILINMIYOR;
  b.bellek = &bellek;
  long en = LONG_MIN;
  int secilen = 0;
  for (int i = 0; i < n; i++) {
    long toplam = puan(b, liste[i]);
    toplam += sapma(Bot_Cek(rastgele));
    // One draw per command, plus any draws made while scoring; the strict comparison keeps the
    // earlier command when totals tie.
    if (toplam > en) {
      en = toplam;
      secilen = i;
    }
  }
  *out = liste[secilen];
  return out;
}
