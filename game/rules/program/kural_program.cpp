// Request handling of the rules program. A match lives only in the state text that every answer
// carries and every later request echoes: the rules state in hexadecimal, the seats the bot
// plays, the turn time, the bots' random words, the turn a time-out handed to the bot and a
// checksum, separated by colons.
#include "game/rules/program/kural_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "game/rules/kural.h"

namespace {

constexpr const char* DURUM_ONEKI = "K";
constexpr int DURUM_HEX = 2 * KURAL_DURUM_BOYUT;
constexpr int AZAMI_BOT_KOMUTU = 200000;  // far beyond any match the round limit allows

struct Mac {
  KuralDurum d;
  uint8_t botlar;   // bit per seat played by the program's bot
  int32_t saniye;   // turn time, 0 none
  uint64_t bot_rastgele[KURAL_AZAMI_OYUNCU];
  // The seat whose own turn ran out of time (-1 none) and the number of that turn (the rules'
  // count of turns begun): the bot plays the rest of that turn, also when play comes back to the
  // seat after another seat answered a window in it.
  int32_t devir_koltugu = -1;
  uint32_t devir_turu = 0;
};

constexpr uint8_t DEVIR_YOK = 0xFF;  // the hand-over part's seat byte when no turn is handed over

// ---------------------------------------------------------------------------------------------
// Small helpers

uint64_t fnv1a(const char* p, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < n; i++) {
    h ^= (uint8_t)p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

int hex_deger(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void hex_ekle(std::string* s, const uint8_t* p, size_t n) {
  static const char rakam[] = "0123456789abcdef";
  for (size_t i = 0; i < n; i++) {
    s->push_back(rakam[p[i] >> 4]);
    s->push_back(rakam[p[i] & 15]);
  }
}

void hex64_ekle(std::string* s, uint64_t v) {
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", (unsigned long long)v);
  s->append(b, 16);
}

// Exactly n lower-case hex digits (the state text is written in lower case only, so that a
// changed letter case is a changed text).
bool hex64_oku(const char* p, size_t n, uint64_t* v) {
  if (n == 0 || n > 16) return false;
  uint64_t x = 0;
  for (size_t i = 0; i < n; i++) {
    if (p[i] >= 'A' && p[i] <= 'F') return false;
    int h = hex_deger(p[i]);
    if (h < 0) return false;
    x = (x << 4) | (uint64_t)h;
  }
  *v = x;
  return true;
}

// Deepest nesting of objects and arrays outside strings, stopping early once past the limit.
int derinlik(const char* p, int64_t n, int sinir) {
  int d = 0, en = 0;
  bool metin = false, kacis = false;
  for (int64_t i = 0; i < n; i++) {
    char c = p[i];
    if (metin) {
      if (kacis)
        kacis = false;
      else if (c == '\\')
        kacis = true;
      else if (c == '"')
        metin = false;
      continue;
    }
    if (c == '"') {
      metin = true;
    } else if (c == '{' || c == '[') {
      if (++d > en) en = d;
      if (en > sinir) return en;
    } else if (c == '}' || c == ']') {
      d--;
    }
  }
  return en;
}

// Whether some object of the tree names a key twice. The program and any server in front of it
// must read a request the same way, so such a request is refused rather than read by its first
// or last member. Keys compare as read, escapes decoded.
bool cift_anahtar(const JsonValue* v) {
  if (Json_Type(v) == JSON_OBJECT) {
    std::vector<std::string_view> adlar;
    for (const JsonValue* c = Json_First(v); c; c = Json_Next(c)) {
      const char* ad = Json_Key(c);
      adlar.emplace_back(ad ? ad : "");
    }
    std::sort(adlar.begin(), adlar.end());
    if (std::adjacent_find(adlar.begin(), adlar.end()) != adlar.end()) return true;
  }
  if (Json_Type(v) == JSON_OBJECT || Json_Type(v) == JSON_ARRAY)
    for (const JsonValue* c = Json_First(v); c; c = Json_Next(c))
      if (cift_anahtar(c)) return true;
  return false;
}

bool tamsayi(const JsonValue* v, int64_t en_az, int64_t en_cok, int64_t* out) {
  if (Json_Type(v) != JSON_NUMBER || !v->is_integer || v->integer_overflow) return false;
  if (v->integer < en_az || v->integer > en_cok) return false;
  *out = v->integer;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The state text

// Whether the turn a time-out handed to the bot is still under way.
bool devir_suruyor(const Mac& m) {
  return m.devir_koltugu >= 0 && m.d.evre != KURAL_EVRE_BITTI && m.d.sira == m.devir_koltugu &&
         (uint32_t)m.d.baslayan_tur == m.devir_turu;
}

std::string durum_metni(const Mac& m) {
  std::string s;
  s.reserve(DURUM_HEX + 180);
  s += DURUM_ONEKI;
  s += std::to_string(KURAL_SURUM);
  s += ':';
  hex_ekle(&s, reinterpret_cast<const uint8_t*>(&m.d), sizeof m.d);
  s += ':';
  hex_ekle(&s, &m.botlar, 1);
  s += ':';
  s += std::to_string(m.saniye);
  s += ':';
  for (int i = 0; i < KURAL_AZAMI_OYUNCU; i++) hex64_ekle(&s, m.bot_rastgele[i]);
  s += ':';
  // A hand-over whose turn has passed is not written: the text stays the same for the same match.
  uint8_t koltuk = devir_suruyor(m) ? (uint8_t)m.devir_koltugu : DEVIR_YOK;
  uint32_t tur = koltuk == DEVIR_YOK ? 0 : m.devir_turu;
  hex_ekle(&s, &koltuk, 1);
  char b[9];
  std::snprintf(b, sizeof b, "%08x", (unsigned)tur);
  s.append(b, 8);
  s += ':';
  hex64_ekle(&s, fnv1a(s.data(), s.size()));
  return s;
}

// Reads a state text back; on failure returns the message for the player.
const char* durum_oku(const JsonValue* v, Mac* m, char* ileti, int ileti_boyut) {
  if (Json_Type(v) != JSON_STRING) return "Maçın durumu eksik.";
  const char* s = v->string;
  size_t n = (size_t)v->string_length;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    bool izinli = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == ':';
    if (!izinli) return "Maçın durumu bozuk.";
  }
  // Parts: version tag, state bytes, bot seats, turn time, bot words, the handed-over turn,
  // checksum. A text written before turns were handed over has no such part.
  size_t bas[7], uzun[7];
  size_t k = 0, p = 0;
  for (size_t i = 0; i <= n && k < 7; i++) {
    if (i == n || s[i] == ':') {
      bas[k] = p;
      uzun[k] = i - p;
      k++;
      p = i + 1;
      if (i == n) break;
    }
  }
  if (n < 2 || s[0] != 'K') return "Maçın durumu bozuk.";
  if (k >= 1) {
    long surum = 0;
    size_t i = 1;
    for (; i < uzun[0] && i < 9 && s[i] >= '0' && s[i] <= '9'; i++) surum = surum * 10 + (s[i] - '0');
    if (i != uzun[0] || uzun[0] < 2) return "Maçın durumu bozuk.";
    if (surum != KURAL_SURUM) {
      std::snprintf(ileti, (size_t)ileti_boyut, "Maçın durumu başka bir kural sürümünden (sürüm %ld); bu program sürüm %d ile oynar.",
                    surum, KURAL_SURUM);
      return ileti;
    }
  }
  if ((k != 6 && k != 7) || bas[k - 1] + uzun[k - 1] != n) return "Maçın durumu bozuk.";
  size_t son = k - 1;  // the checksum
  uint64_t toplam = 0;
  if (uzun[son] != 16 || !hex64_oku(s + bas[son], 16, &toplam) || toplam != fnv1a(s, bas[son]))
    return "Maçın durumu bozuk.";
  if (uzun[1] != (size_t)DURUM_HEX || uzun[2] != 2 || uzun[4] != 16 * KURAL_AZAMI_OYUNCU || uzun[3] < 1 || uzun[3] > 10)
    return "Maçın durumu bozuk.";
  uint8_t* bayt = reinterpret_cast<uint8_t*>(&m->d);
  for (int i = 0; i < KURAL_DURUM_BOYUT; i++) {
    uint64_t x;
    if (!hex64_oku(s + bas[1] + 2 * i, 2, &x)) return "Maçın durumu bozuk.";
    bayt[i] = (uint8_t)x;
  }
  uint64_t botlar;
  if (!hex64_oku(s + bas[2], 2, &botlar)) return "Maçın durumu bozuk.";
  m->botlar = (uint8_t)botlar;
  int64_t saniye = 0;
  for (size_t i = 0; i < uzun[3]; i++) {
    char c = s[bas[3] + i];
    if (c < '0' || c > '9') return "Maçın durumu bozuk.";
    saniye = saniye * 10 + (c - '0');
  }
  if (saniye > 2147483647) return "Maçın durumu bozuk.";
  m->saniye = (int32_t)saniye;
  for (int i = 0; i < KURAL_AZAMI_OYUNCU; i++)
    if (!hex64_oku(s + bas[4] + 16 * i, 16, &m->bot_rastgele[i])) return "Maçın durumu bozuk.";
  m->devir_koltugu = -1;
  m->devir_turu = 0;
  if (k == 7) {
    uint64_t koltuk, tur;
    if (uzun[5] != 10 || !hex64_oku(s + bas[5], 2, &koltuk) || !hex64_oku(s + bas[5] + 2, 8, &tur))
      return "Maçın durumu bozuk.";
    if (koltuk != DEVIR_YOK) {
      m->devir_koltugu = (int32_t)koltuk;
      m->devir_turu = (uint32_t)tur;
    } else if (tur != 0) {
      return "Maçın durumu bozuk.";
    }
  }
  if (!Kural_DurumGecerli(&m->d)) return "Maçın durumu bozuk.";
  // The program starts every match with the default settings on one of the maps, so any other
  // settings (no round limit, say, for bots to play on for ever) did not come from it.
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  ayar.harita = m->d.ayar.harita;
  if (std::memcmp(&ayar, &m->d.ayar, sizeof ayar) != 0) return "Maçın durumu bozuk.";
  if (m->botlar >> m->d.oyuncu_sayisi) return "Maçın durumu bozuk.";
  if (m->devir_koltugu >= m->d.oyuncu_sayisi) return "Maçın durumu bozuk.";
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Playing

struct Oyun {
  Mac m;
  std::vector<KuralOlay> olaylar;
};

// Applies one command and keeps its events; 1 when it was rejected.
int uygula(Oyun* o, const KuralKomut& k) {
  KuralOlayListesi liste;
  int r = Kural_Uygula(&o->m.d, &k, &liste);
  if (r == 1) return 1;
  int n = liste.sayi < 0 ? 0 : liste.sayi > KURAL_AZAMI_OLAY ? KURAL_AZAMI_OLAY : liste.sayi;
  o->olaylar.insert(o->olaylar.end(), liste.olay, liste.olay + n);
  return 0;
}

// One bot move for seat s; a command the rules refuse falls back to the first legal one. A move
// that changes nothing would be made again and again, so it counts as no move.
bool bot_oyna(Oyun* o, int s) {
  KuralDurum once = o->m.d;
  KuralKomut k;
  Bot_Sec(&k, &o->m.d, s, 1, &o->m.bot_rastgele[s]);
  if (uygula(o, k) != 0) {
    KuralKomut liste[KURAL_LISTE_KAPASITE];
    if (Kural_Gecerli(&o->m.d, liste, KURAL_LISTE_KAPASITE) <= 0) return false;
    if (uygula(o, liste[0]) != 0) return false;
  }
  return std::memcmp(&once, &o->m.d, sizeof once) != 0;
}

// A window (a reroll or a response) the seat holds is passed with its option of value 0; 1 when it
// was passed.
bool pencere_gec(Oyun* o, int s) {
  KuralDurum& d = o->m.d;
  if (d.evre != KURAL_EVRE_KARAR ||
      (d.karar_turu != KURAL_KARAR_ZAR_TEKRAR && d.karar_turu != KURAL_KARAR_KARSILIK))
    return false;
  for (int i = 0; i < d.secenek_sayisi && i < KURAL_AZAMI_SECENEK; i++)
    if (d.secenek[i] == 0) {
      KuralKomut k{KURAL_KOMUT_SEC, (int8_t)s, (int8_t)i, -1, 0};
      if (uygula(o, k) == 0) return true;
    }
  return false;
}

// Bots play their seats until a seat that is not a bot must act or the match is over. A turn
// that a time-out handed to the bot is played on whenever play comes back to its seat, its
// windows passed, until the turn passes.
bool botlar_oynasin(Oyun* o) {
  for (int i = 0; i < AZAMI_BOT_KOMUTU; i++) {
    int s = Kural_KimOynar(&o->m.d);
    if (s < 0) return true;
    if ((o->m.botlar >> s) & 1) {
      if (!bot_oyna(o, s)) return false;
    } else if (s == o->m.devir_koltugu && devir_suruyor(o->m)) {
      if (!pencere_gec(o, s) && !bot_oyna(o, s)) return false;
    } else {
      return true;
    }
  }
  return false;
}

// A seat whose turn time ran out. On its own turn the bot takes the rest of that turn (played by
// botlar_oynasin after every request); a response window it holds in another seat's turn is only
// passed. Anything else it holds there the bot answers until another seat must act.
bool sure_doldu(Oyun* o, int s) {
  KuralDurum& d = o->m.d;
  if (d.sira == s) {
    o->m.devir_koltugu = s;
    o->m.devir_turu = (uint32_t)d.baslayan_tur;
    return true;
  }
  if (pencere_gec(o, s)) return true;
  for (int i = 0; i < AZAMI_BOT_KOMUTU; i++) {
    if (Kural_KimOynar(&d) != s) return true;
    if (!bot_oyna(o, s)) return false;
  }
  return false;
}

// Final places: the winner first, then the seats still in the game by hit points, experience and
// gold, then the eliminated ones, the later eliminated first; ties go to the lower seat.
void siralama(const KuralDurum& d, int* yer) {
  int n = d.oyuncu_sayisi;
  int sira[KURAL_AZAMI_OYUNCU];
  for (int i = 0; i < n; i++) sira[i] = i;
  auto once = [&](int a, int b) {
    if (a == d.kazanan) return true;
    if (b == d.kazanan) return false;
    const KuralOyuncu &p = d.oyuncu[a], &q = d.oyuncu[b];
    bool pe = p.durum == KURAL_ELENDI, qe = q.durum == KURAL_ELENDI;
    if (pe != qe) return !pe;
    if (pe) {
      if (d.istatistik.elenme_turu[a] != d.istatistik.elenme_turu[b])
        return d.istatistik.elenme_turu[a] > d.istatistik.elenme_turu[b];
      return a < b;
    }
    if (p.can != q.can) return p.can > q.can;
    if (p.tp != q.tp) return p.tp > q.tp;
    if (p.altin != q.altin) return p.altin > q.altin;
    return a < b;
  };
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && once(sira[j], sira[j - 1]); j--) std::swap(sira[j], sira[j - 1]);
  for (int i = 0; i < n; i++) yer[sira[i]] = i + 1;
}

// ---------------------------------------------------------------------------------------------
// Answers

void hata(JsonWriter* w, const char* ileti) {
  JsonWriter_Reset(w);
  JsonWriter_BeginObject(w);
  JsonWriter_KeyBool(w, "ok", 0);
  JsonWriter_KeyString(w, "error", ileti);
  JsonWriter_EndObject(w);
}

void olay_yaz(JsonWriter* w, const KuralOlay& e) {
  JsonWriter_Key(w, "e");
  JsonWriter_BeginObject(w);
  JsonWriter_KeyInt(w, "t", e.tur);
  JsonWriter_KeyInt(w, "o", e.o);
  JsonWriter_KeyInt(w, "h", e.h);
  JsonWriter_KeyInt(w, "a", e.a);
  JsonWriter_KeyInt(w, "b", e.b);
  JsonWriter_EndObject(w);
}

// Each event once per distinct form the seats see it in, with the seats that see that form;
// "to" is left out when every seat sees the event as it is.
void olaylari_yaz(JsonWriter* w, const KuralDurum& d, const std::vector<KuralOlay>& olaylar) {
  int n = d.oyuncu_sayisi;
  JsonWriter_Key(w, "events");
  JsonWriter_BeginArray(w);
  for (const KuralOlay& e : olaylar) {
    KuralOlay gorunen[KURAL_AZAMI_OYUNCU];
    bool gorur[KURAL_AZAMI_OYUNCU];
    bool herkes = true;
    for (int s = 0; s < n; s++) {
      gorur[s] = Kural_OlayGorunur(&e, s, &gorunen[s]) != 0;
      if (!gorur[s] || std::memcmp(&gorunen[s], &e, sizeof e) != 0) herkes = false;
    }
    if (herkes) {
      JsonWriter_BeginObject(w);
      olay_yaz(w, e);
      JsonWriter_EndObject(w);
      continue;
    }
    bool yazildi[KURAL_AZAMI_OYUNCU] = {};
    for (int s = 0; s < n; s++) {
      if (!gorur[s] || yazildi[s]) continue;
      JsonWriter_BeginObject(w);
      JsonWriter_Key(w, "to");
      JsonWriter_BeginArray(w);
      for (int t = s; t < n; t++)
        if (gorur[t] && !yazildi[t] && std::memcmp(&gorunen[t], &gorunen[s], sizeof e) == 0) {
          JsonWriter_Int(w, t);
          yazildi[t] = true;
        }
      JsonWriter_EndArray(w);
      olay_yaz(w, gorunen[s]);
      JsonWriter_EndObject(w);
    }
  }
  JsonWriter_EndArray(w);
}

void basari(JsonWriter* w, const Oyun& o) {
  const KuralDurum& d = o.m.d;
  std::string durum = durum_metni(o.m);
  JsonWriter_Reset(w);
  JsonWriter_BeginObject(w);
  JsonWriter_KeyBool(w, "ok", 1);
  JsonWriter_KeyString(w, "state", durum.c_str());
  JsonWriter_Key(w, "views");
  JsonWriter_BeginObject(w);
  std::string hex;
  for (int s = 0; s < d.oyuncu_sayisi; s++) {
    KuralDurum g;
    Kural_Gorus(&d, s, &g);
    hex.clear();
    hex_ekle(&hex, reinterpret_cast<const uint8_t*>(&g), sizeof g);
    JsonWriter_Key(w, std::to_string(s).c_str());
    JsonWriter_BeginObject(w);
    JsonWriter_KeyInt(w, "surum", KURAL_SURUM);
    JsonWriter_KeyInt(w, "boy", KURAL_DURUM_BOYUT);
    JsonWriter_KeyInt(w, "oyuncu", s);
    JsonWriter_KeyString(w, "gorus", hex.c_str());
    JsonWriter_EndObject(w);
  }
  JsonWriter_EndObject(w);
  int bekleyen = Kural_KimOynar(&d);
  JsonWriter_Key(w, "waiting");
  JsonWriter_BeginArray(w);
  if (bekleyen >= 0) JsonWriter_Int(w, bekleyen);
  JsonWriter_EndArray(w);
  JsonWriter_KeyInt(w, "seconds", bekleyen >= 0 ? o.m.saniye : 0);
  if (bekleyen < 0) {
    int yer[KURAL_AZAMI_OYUNCU];
    siralama(d, yer);
    JsonWriter_Key(w, "end");
    JsonWriter_BeginObject(w);
    JsonWriter_Key(w, "places");
    JsonWriter_BeginObject(w);
    for (int s = 0; s < d.oyuncu_sayisi; s++) JsonWriter_KeyInt(w, std::to_string(s).c_str(), yer[s]);
    JsonWriter_EndObject(w);
    JsonWriter_EndObject(w);
  }
  olaylari_yaz(w, d, o.olaylar);
  JsonWriter_EndObject(w);
}

// ---------------------------------------------------------------------------------------------
// Requests

// "eslesme" (45 s) or "arkadas-N" (N s), then ",klasik", ",macera" or nothing (the grid map).
bool kip_oku(const char* kip, KuralAyar* ayar, int32_t* saniye) {
  const char* p = kip;
  int64_t sn = 0;
  if (std::strncmp(p, "eslesme", 7) == 0) {
    p += 7;
    sn = 45;
  } else if (std::strncmp(p, "arkadas-", 8) == 0) {
    p += 8;
    if (*p < '0' || *p > '9') return false;
    int rakam = 0;
    while (*p >= '0' && *p <= '9') {
      sn = sn * 10 + (*p++ - '0');
      if (++rakam > 10 || sn > 2147483647) return false;
    }
  } else {
    return false;
  }
  if (std::strcmp(p, ",klasik") == 0)
    ayar->harita = 0;
  else if (std::strcmp(p, ",macera") == 0)
    ayar->harita = 1;
  else if (*p == 0)
    ayar->harita = 2;
  else
    return false;
  *saniye = (int32_t)sn;
  return true;
}

const char* baslat(const JsonValue* kok, Oyun* o) {
  const JsonValue* tohum_v = Json_Get(kok, "seed");
  const JsonValue* kip_v = Json_Get(kok, "mode");
  const JsonValue* oyuncular = Json_Get(kok, "players");
  if (Json_Type(tohum_v) != JSON_STRING || Json_Type(kip_v) != JSON_STRING || Json_Type(oyuncular) != JSON_ARRAY)
    return "Başlatma isteği eksik.";
  uint64_t tohum = 0;
  if (tohum_v->string_length != 16) return "Tohum 16 onaltılık rakam olmalı.";
  for (int i = 0; i < 16; i++) {
    int h = hex_deger(tohum_v->string[i]);
    if (h < 0) return "Tohum 16 onaltılık rakam olmalı.";
    tohum = (tohum << 4) | (uint64_t)h;
  }
  if (kip_v->string_length > 47 || std::strlen(kip_v->string) != kip_v->string_length) return "Bilinmeyen maç türü.";
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  if (!kip_oku(kip_v->string, &ayar, &o->m.saniye)) return "Bilinmeyen maç türü.";
  int n = Json_Count(oyuncular);
  if (n < 2 || n > KURAL_AZAMI_OYUNCU) return "Oyuncu sayısı 2 ile 6 arasında olmalı.";
  uint8_t kahraman[KURAL_AZAMI_OYUNCU] = {};
  for (int i = 0; i < n; i++) {
    const JsonValue* p = Json_At(oyuncular, i);
    int64_t koltuk;
    if (Json_Type(p) != JSON_OBJECT || !tamsayi(Json_Get(p, "seat"), i, i, &koltuk)) return "Koltuklar bozuk.";
    const char* ad = Json_String(Json_Get(Json_Get(p, "data"), "kahraman"), "");
    if (std::strcmp(ad, "nisanci") == 0)
      kahraman[i] = 0;
    else if (std::strcmp(ad, "dev") == 0)
      kahraman[i] = 1;
    else
      return "Bilinmeyen kahraman.";
  }
  if (Kural_YeniGenis(&o->m.d, &ayar, tohum, n, kahraman) != 1) return "Maç kurulamadı.";
  o->m.botlar = 0;
  for (int s = 0; s < KURAL_AZAMI_OYUNCU; s++) o->m.bot_rastgele[s] = splitmix64(tohum ^ (0xB07ull << 8 | (uint64_t)s));
  return nullptr;
}

const char* koltuk_oku(const JsonValue* v, const Mac& m, int* s) {
  int64_t x;
  if (Json_Type(v) != JSON_NUMBER) return "Koltuk eksik.";
  if (!tamsayi(v, 0, m.d.oyuncu_sayisi - 1, &x)) return "Koltuk numarası geçersiz.";
  *s = (int)x;
  return nullptr;
}

const char* komut(const JsonValue* kok, Oyun* o) {
  int s;
  if (const char* h = koltuk_oku(Json_Get(kok, "seat"), o->m, &s)) return h;
  const JsonValue* k = Json_Get(kok, "command");
  if (Json_Type(k) != JSON_OBJECT) return "Komut eksik.";
  int64_t tur, a, b, c;
  if (!Json_Get(k, "tur") || !Json_Get(k, "a") || !Json_Get(k, "b") || !Json_Get(k, "c")) return "Komut eksik.";
  if (!tamsayi(Json_Get(k, "tur"), 0, 255, &tur) || !tamsayi(Json_Get(k, "a"), -128, 127, &a) ||
      !tamsayi(Json_Get(k, "b"), -128, 127, &b) || !tamsayi(Json_Get(k, "c"), -128, 127, &c))
    return "Komutun sayıları geçersiz.";
  if ((o->m.botlar >> s) & 1) return "Bu koltuğu bot oynuyor.";
  if (Kural_KimOynar(&o->m.d) < 0) return "Maç bitti.";
  KuralKomut kk{(uint8_t)tur, (int8_t)s, (int8_t)a, (int8_t)b, (int8_t)c};
  if (uygula(o, kk) != 0) return "Bu hamle şu an geçerli değil.";
  return nullptr;
}

const char* sure(const JsonValue* kok, Oyun* o) {
  const JsonValue* koltuklar = Json_Get(kok, "seats");
  if (Json_Type(koltuklar) != JSON_ARRAY || Json_Count(koltuklar) < 1) return "Koltuk eksik.";
  int oynayan = Kural_KimOynar(&o->m.d);
  if (oynayan < 0) return "Maç bitti.";
  bool var = false;
  for (const JsonValue* v = Json_First(koltuklar); v; v = Json_Next(v)) {
    int s;
    if (const char* h = koltuk_oku(v, o->m, &s)) return h;
    if (s == oynayan) var = true;
  }
  if (!var) return "Sıra bu koltukta değil.";
  if (!sure_doldu(o, oynayan)) return "Bot hamle bulamadı.";
  return nullptr;
}

const char* ayril(const JsonValue* kok, Oyun* o) {
  int s;
  if (const char* h = koltuk_oku(Json_Get(kok, "seat"), o->m, &s)) return h;
  o->m.botlar = (uint8_t)(o->m.botlar | (1u << s));
  return nullptr;
}

}  // namespace

uint64_t KuralProgram_DurumToplami(const char* metin, int64_t uzunluk) {
  return metin && uzunluk > 0 ? fnv1a(metin, (size_t)uzunluk) : fnv1a("", 0);
}

void KuralProgram_Yanitla(const char* istek, int64_t uzunluk, JsonWriter* w) {
  if (!w) return;
  if (!istek || uzunluk <= 0) return hata(w, "İstek boş.");
  if (uzunluk > KURAL_PROGRAM_AZAMI_ISTEK) return hata(w, "İstek çok büyük.");
  if (derinlik(istek, uzunluk, KURAL_PROGRAM_AZAMI_DERINLIK) > KURAL_PROGRAM_AZAMI_DERINLIK)
    return hata(w, "İstek çok derin.");
  JsonDocument* belge = Json_Parse(istek, uzunluk, nullptr, 0);
  if (!belge) return hata(w, "İstek JSON değil.");
  const JsonValue* kok = Json_Root(belge);
  if (cift_anahtar(kok)) {
    Json_Free(belge);
    return hata(w, "İstekte aynı anahtar birden çok kez var.");
  }
  const char* sonuc = nullptr;
  Oyun o{};
  char ileti[192];
  const JsonValue* op = Json_Get(kok, "op");
  if (Json_Type(kok) != JSON_OBJECT) {
    sonuc = "İstek bir nesne olmalı.";
  } else if (Json_Type(op) != JSON_STRING) {
    sonuc = "İstekte \"op\" eksik.";
  } else if (std::strcmp(op->string, "baslat") == 0) {
    sonuc = baslat(kok, &o);
  } else if (std::strcmp(op->string, "komut") == 0 || std::strcmp(op->string, "sure") == 0 ||
             std::strcmp(op->string, "ayril") == 0) {
    sonuc = durum_oku(Json_Get(kok, "state"), &o.m, ileti, sizeof ileti);
    if (!sonuc) {
      if (op->string[0] == 'k')
        sonuc = komut(kok, &o);
      else if (op->string[0] == 's')
        sonuc = sure(kok, &o);
      else
        sonuc = ayril(kok, &o);
    }
  } else {
    sonuc = "Bilinmeyen istek.";
  }
  if (!sonuc && !botlar_oynasin(&o)) sonuc = "Botlar maçı sürdüremedi.";
  Json_Free(belge);
  if (sonuc) return hata(w, sonuc);
  basari(w, o);
}
