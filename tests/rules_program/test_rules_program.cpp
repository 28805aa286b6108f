// The rules program driven through its standard streams: whole bot matches, commands, time-outs,
// tampered states and bad requests. Every run must exit with 0 and print one answer object.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "game/rules/kural.h"
#include "game/rules/program/kural_program.h"
#include "tests/common/seat_view.h"

namespace {

const char* program_yolu() {
  static const std::string yol = std::string(KST_TEST_BINARY_DIR) + "/player/quendra-kural";
  return yol.c_str();
}

struct Yanit {
  int cikis = -1;
  std::string metin;
  JsonDocument* belge = nullptr;
  Yanit() = default;
  Yanit(const Yanit&) = delete;
  Yanit& operator=(const Yanit&) = delete;
  ~Yanit() { Json_Free(belge); }
  const JsonValue* kok() const { return Json_Root(belge); }
  const JsonValue* uye(const char* ad) const { return Json_Get(kok(), ad); }
  bool ok() const { return Json_Bool(uye("ok"), 0) == 1; }
  std::string hata() const { return Json_String(uye("error"), ""); }
  std::string durum() const { return Json_String(uye("state"), ""); }
  int bekleyen() const { return Json_Count(uye("waiting")) ? (int)Json_Int(Json_At(uye("waiting"), 0), -9) : -1; }
};

// Runs the program once with the request on its standard input.
void calistir(const std::string& istek, Yanit* y) {
  char dosya[] = "/tmp/kural_istekXXXXXX";
  int fd = mkstemp(dosya);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, istek.data(), istek.size()), (ssize_t)istek.size());
  close(fd);
  std::string komut = std::string(program_yolu()) + " < " + dosya;
  FILE* p = popen(komut.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char parca[65536];
  size_t n;
  while ((n = fread(parca, 1, sizeof parca, p)) > 0) y->metin.append(parca, n);
  int durum = pclose(p);
  unlink(dosya);
  y->cikis = WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
  y->belge = Json_Parse(y->metin.data(), (int64_t)y->metin.size(), nullptr, 0);
  ASSERT_NE(y->belge, nullptr) << y->metin.substr(0, 200);
  ASSERT_EQ(Json_Type(y->uye("ok")), JSON_BOOL) << y->metin.substr(0, 200);
}

// The same handler in-process: the program's main only moves bytes, so most cases run here.
void isle(const std::string& istek, Yanit* y) {
  JsonWriter w;
  JsonWriter_Init(&w);
  KuralProgram_Yanitla(istek.data(), (int64_t)istek.size(), &w);
  ASSERT_NE(JsonWriter_Text(&w), nullptr);
  y->metin.assign(JsonWriter_Text(&w), (size_t)JsonWriter_Length(&w));
  JsonWriter_Free(&w);
  y->cikis = 0;
  y->belge = Json_Parse(y->metin.data(), (int64_t)y->metin.size(), nullptr, 0);
  ASSERT_NE(y->belge, nullptr) << y->metin.substr(0, 200);
  ASSERT_EQ(Json_Type(y->uye("ok")), JSON_BOOL) << y->metin.substr(0, 200);
}

std::string baslat_istegi(int oyuncu, const char* kip = "arkadas-0,klasik", const char* tohum = "0000000012345678") {
  std::string s = std::string("{\"op\":\"baslat\",\"seed\":\"") + tohum + "\",\"mode\":\"" + kip + "\",\"players\":[";
  for (int i = 0; i < oyuncu; i++) {
    if (i) s += ",";
    s += "{\"seat\":" + std::to_string(i) + ",\"data\":{\"kahraman\":\"" + (i % 2 ? "dev" : "nisanci") + "\"}}";
  }
  return s + "]}";
}

std::string ayril_istegi(const std::string& durum, int koltuk) {
  return "{\"op\":\"ayril\",\"state\":\"" + durum + "\",\"seat\":" + std::to_string(koltuk) + "}";
}

std::string komut_istegi(const std::string& durum, int koltuk, int tur, int a, int b, int c) {
  return "{\"op\":\"komut\",\"state\":\"" + durum + "\",\"seat\":" + std::to_string(koltuk) + ",\"command\":{\"tur\":" +
         std::to_string(tur) + ",\"a\":" + std::to_string(a) + ",\"b\":" + std::to_string(b) +
         ",\"c\":" + std::to_string(c) + "}}";
}

bool izinli_durum(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == ':'))
      return false;
  return !s.empty();
}

bool tamsayi_aralikta(const JsonValue* v, int64_t a, int64_t b) {
  return Json_Type(v) == JSON_NUMBER && v->is_integer && v->integer >= a && v->integer <= b;
}

// Checks every member of an accepted answer as the player reads it.
void yanit_saglam(const Yanit& y, int oyuncu) {
  ASSERT_TRUE(y.ok()) << y.hata();
  EXPECT_EQ(y.cikis, 0);
  EXPECT_TRUE(izinli_durum(y.durum()));
  const JsonValue* gorusler = y.uye("views");
  ASSERT_EQ(Json_Type(gorusler), JSON_OBJECT);
  for (int s = 0; s < oyuncu; s++) {
    const JsonValue* g = Json_Get(gorusler, std::to_string(s).c_str());
    ASSERT_EQ(Json_Type(g), JSON_OBJECT);
    EXPECT_EQ(Json_Int(Json_Get(g, "surum"), 0), 10);
    EXPECT_EQ(Json_Int(Json_Get(g, "boy"), 0), 1856);
    EXPECT_EQ(Json_Int(Json_Get(g, "oyuncu"), -1), s);
    const JsonValue* hex = Json_Get(g, "gorus");
    ASSERT_EQ(Json_Type(hex), JSON_STRING);
    ASSERT_EQ(Json_StringLength(hex), 3712u);
    KuralDurum gorus;
    for (int i = 0; i < 1856; i++) {
      unsigned x;
      ASSERT_EQ(std::sscanf(hex->string + 2 * i, "%2x", &x), 1);
      reinterpret_cast<uint8_t*>(&gorus)[i] = (uint8_t)x;
    }
    EXPECT_EQ(Kural_DurumGecerli(&gorus), 1);
    for (int k = 0; k < oyuncu; k++) {
      if (k == s) continue;
      for (int i = 0; i < gorus.oyuncu[k].el_sayisi; i++) EXPECT_EQ(gorus.oyuncu[k].el[i], 255);
    }
  }
  ASSERT_EQ(Json_Type(y.uye("waiting")), JSON_ARRAY);
  EXPECT_TRUE(tamsayi_aralikta(y.uye("seconds"), 0, 2147483647));
  bool bitti = Json_Get(y.uye("end"), "places") != nullptr;
  EXPECT_EQ(bitti, Json_Count(y.uye("waiting")) == 0);
  if (!bitti) {
    EXPECT_TRUE(tamsayi_aralikta(Json_At(y.uye("waiting"), 0), 0, oyuncu - 1));
  }
  const JsonValue* olaylar = y.uye("events");
  ASSERT_EQ(Json_Type(olaylar), JSON_ARRAY);
  for (const JsonValue* o = Json_First(olaylar); o; o = Json_Next(o)) {
    const JsonValue* to = Json_Get(o, "to");
    if (to) {
      ASSERT_EQ(Json_Type(to), JSON_ARRAY);
      for (const JsonValue* t = Json_First(to); t; t = Json_Next(t)) {
        EXPECT_TRUE(tamsayi_aralikta(t, 0, oyuncu - 1));
      }
    }
    const JsonValue* e = Json_Get(o, "e");
    EXPECT_TRUE(tamsayi_aralikta(Json_Get(e, "t"), 0, 255));
    EXPECT_TRUE(tamsayi_aralikta(Json_Get(e, "o"), -128, 127));
    EXPECT_TRUE(tamsayi_aralikta(Json_Get(e, "h"), -128, 127));
    EXPECT_TRUE(tamsayi_aralikta(Json_Get(e, "a"), -32768, 32767));
    EXPECT_TRUE(tamsayi_aralikta(Json_Get(e, "b"), -32768, 32767));
  }
}

}  // namespace

TEST(KuralProgrami, SixPlayersHandedToTheBotPlayAWholeMatch) {
  Yanit bas;
  calistir(baslat_istegi(6), &bas);
  yanit_saglam(bas, 6);
  std::string durum = bas.durum();
  for (int s = 0; s < 6; s++) {
    Yanit y;
    calistir(ayril_istegi(durum, s), &y);
    yanit_saglam(y, 6);
    durum = y.durum();
    if (s < 5) {
      ASSERT_EQ(y.uye("end"), nullptr);
      EXPECT_GT(y.bekleyen(), s);  // bots play until the first seat still held by a player
      continue;
    }
    const JsonValue* yerler = Json_Get(y.uye("end"), "places");
    ASSERT_EQ(Json_Type(yerler), JSON_OBJECT);
    std::set<int64_t> goruldu;
    for (int k = 0; k < 6; k++) {
      const JsonValue* v = Json_Get(yerler, std::to_string(k).c_str());
      ASSERT_TRUE(tamsayi_aralikta(v, 1, 6));
      goruldu.insert(v->integer);
    }
    EXPECT_EQ(goruldu.size(), 6u);
    EXPECT_EQ(Json_Count(y.uye("waiting")), 0);
    EXPECT_GT(Json_Count(y.uye("events")), 100);
    // Hidden cards: a draw is shown to its seat alone, masked for the others.
    bool maskeli = false;
    for (const JsonValue* o = Json_First(y.uye("events")); o; o = Json_Next(o)) {
      const JsonValue* e = Json_Get(o, "e");
      if (Json_Int(Json_Get(e, "t"), -1) != KURAL_OLAY_KART_CEK) continue;
      const JsonValue* to = Json_Get(o, "to");
      ASSERT_NE(to, nullptr);
      bool kendi = Json_Count(to) == 1 && Json_Int(Json_At(to, 0), -1) == Json_Int(Json_Get(e, "o"), -2);
      if (!kendi) {
        EXPECT_EQ(Json_Int(Json_Get(e, "a"), 0), 255);
        maskeli = true;
      }
    }
    EXPECT_TRUE(maskeli);
  }
}

TEST(KuralProgrami, CommandsTimeOutsAndTheSameAnswerForTheSameRequest) {
  Yanit bas;
  isle(baslat_istegi(2), &bas);
  yanit_saglam(bas, 2);
  int w = bas.bekleyen();
  ASSERT_GE(w, 0);
  {
    Yanit y;  // ending the turn before rolling is not legal
    calistir(komut_istegi(bas.durum(), w, 8, 0, -1, 0), &y);
    EXPECT_FALSE(y.ok());
    EXPECT_EQ(y.cikis, 0);
    EXPECT_FALSE(y.hata().empty());
  }
  {
    Yanit y;  // the other seat may not act
    isle(komut_istegi(bas.durum(), 1 - w, 0, 0, -1, 0), &y);
    EXPECT_FALSE(y.ok());
  }
  Yanit zar, ayni;
  isle(komut_istegi(bas.durum(), w, 0, 0, -1, 0), &zar);
  yanit_saglam(zar, 2);
  isle(komut_istegi(bas.durum(), w, 0, 0, -1, 0), &ayni);
  EXPECT_EQ(zar.metin, ayni.metin);
  bool zar_olayi = false;
  for (const JsonValue* o = Json_First(zar.uye("events")); o; o = Json_Next(o))
    if (Json_Int(Json_Get(Json_Get(o, "e"), "t"), -1) == KURAL_OLAY_ZAR) zar_olayi = true;
  EXPECT_TRUE(zar_olayi);

  // Time-out: the bot plays the rest of the seat's turn; a seat that is not acting is refused.
  Yanit sure;
  isle("{\"op\":\"sure\",\"state\":\"" + zar.durum() + "\",\"seats\":[" + std::to_string(w) + "]}", &sure);
  yanit_saglam(sure, 2);
  EXPECT_NE(sure.bekleyen(), w);
  Yanit yanlis;
  isle("{\"op\":\"sure\",\"state\":\"" + zar.durum() + "\",\"seats\":[" + std::to_string(1 - w) + "]}", &yanlis);
  EXPECT_FALSE(yanlis.ok());
  EXPECT_EQ(yanlis.hata(), "Sıra bu koltukta değil.");
  // A seat handed to the bot takes no more commands.
  Yanit ayril;
  isle(ayril_istegi(bas.durum(), 1 - w), &ayril);
  yanit_saglam(ayril, 2);
  Yanit bot_koltugu;
  isle(komut_istegi(ayril.durum(), 1 - w, 0, 0, -1, 0), &bot_koltugu);
  EXPECT_FALSE(bot_koltugu.ok());
}

namespace {

std::string sure_istegi(const std::string& durum, int koltuk) {
  return "{\"op\":\"sure\",\"state\":\"" + durum + "\",\"seats\":[" + std::to_string(koltuk) + "]}";
}

// The view an answer gives the seat.
bool gorus_coz(const Yanit& y, int koltuk, KuralDurum* d) {
  return Test_DecodeSeatView(Json_Get(y.uye("views"), std::to_string(koltuk).c_str()), d);
}

// The seat of the last turn begun among the answer's events; -1 when none began.
int son_tur_koltugu(const Yanit& y) {
  int s = -1;
  for (const JsonValue* o = Json_First(y.uye("events")); o; o = Json_Next(o)) {
    const JsonValue* e = Json_Get(o, "e");
    if (Json_Int(Json_Get(e, "t"), -1) == KURAL_OLAY_TUR) s = (int)Json_Int(Json_Get(e, "o"), -1);
  }
  return s;
}

}  // namespace

// Two seats, one never acting: each of its time-outs is one deadline. On its own turn the bot
// plays the rest of the turn, passing its windows, and play that comes back to the seat after the
// other seat answered a window goes on with the bot at once; a time-out in a window during the
// other seat's turn passes that window alone. Every turn the absent seat begins waits for it.
TEST(KuralProgrami, AnAbsentSeatsTurnTakesOneDeadline) {
  struct Mac {
    const char* tohum;
    int yok;  // the absent seat
  };
  const Mac maclar[] = {{"000000000000001f", 1}, {"0000000000000001", 0}, {"0000000000000003", 0},
                        {"0000000000000004", 0}, {"0000000000000002", 1}, {"0000000000000005", 1},
                        {"0000000000000006", 0}, {"0000000000000007", 1}};
  int pencereler = 0, geri_donusler = 0;
  for (const Mac& mac : maclar) {
    SCOPED_TRACE(std::string("seed ") + mac.tohum + ", absent seat " + std::to_string(mac.yok));
    const int var = 1 - mac.yok;
    uint64_t rastgele = 99;
    std::map<int32_t, int> sure_sayisi;  // own-turn time-outs by the rules' turn number
    std::set<int32_t> devredilen;        // turns handed to the bot so far
    auto y = std::make_unique<Yanit>();
    isle(baslat_istegi(2, "arkadas-60,macera", mac.tohum), y.get());
    ASSERT_TRUE(y->ok()) << y->hata();
    int istek = 0;
    for (; istek < 4000 && y->bekleyen() >= 0; istek++) {
      KuralDurum g;
      ASSERT_TRUE(gorus_coz(*y, var, &g));
      auto sonraki = std::make_unique<Yanit>();
      const int w = y->bekleyen();
      if (w == mac.yok) {
        const bool kendi = g.sira == mac.yok;
        if (kendi) {
          // Play never waits on the absent seat in a turn already handed to the bot.
          EXPECT_EQ(++sure_sayisi[g.baslayan_tur], 1) << "turn " << g.baslayan_tur;
          devredilen.insert(g.baslayan_tur);
        }
        isle(sure_istegi(y->durum(), mac.yok), sonraki.get());
        ASSERT_TRUE(sonraki->ok()) << sonraki->hata();
        if (!kendi) {
          // A window in the other seat's turn: passed, and that turn goes on where it was.
          ASSERT_EQ(g.evre, KURAL_EVRE_KARAR);
          EXPECT_EQ(g.karar_turu, KURAL_KARAR_KARSILIK);
          pencereler++;
          KuralDurum h;
          ASSERT_TRUE(gorus_coz(*sonraki, var, &h));
          EXPECT_EQ(sonraki->bekleyen(), var);
          EXPECT_EQ(h.sira, g.sira);
          EXPECT_EQ(h.baslayan_tur, g.baslayan_tur);
        }
      } else {
        ASSERT_EQ(w, var);
        if (g.sira == mac.yok && devredilen.count(g.baslayan_tur)) geri_donusler++;
        KuralKomut k;
        Bot_Sec(&k, &g, var, 1, &rastgele);
        isle(komut_istegi(y->durum(), var, k.tur, k.a, k.b, k.c), sonraki.get());
        if (!sonraki->ok()) {
          // The bot may guess on hidden cards; the view's first legal command always stands.
          KuralKomut liste[KURAL_LISTE_KAPASITE];
          ASSERT_GT(Kural_Gecerli(&g, liste, KURAL_LISTE_KAPASITE), 0);
          sonraki = std::make_unique<Yanit>();
          isle(komut_istegi(y->durum(), var, liste[0].tur, liste[0].a, liste[0].b, liste[0].c), sonraki.get());
          ASSERT_TRUE(sonraki->ok()) << sonraki->hata();
        }
      }
      // A turn the absent seat begins is not played for it before its own clock ran out.
      if (son_tur_koltugu(*sonraki) == mac.yok && sonraki->bekleyen() >= 0) {
        EXPECT_EQ(sonraki->bekleyen(), mac.yok);
      }
      y = std::move(sonraki);
    }
    EXPECT_LT(y->bekleyen(), 0) << "the match did not end in " << istek << " requests";
    EXPECT_GT(devredilen.size(), 3u);
  }
  // Both kinds of window came up: the other seat answering one inside a handed-over turn, and
  // the absent seat's own in the other seat's turn.
  EXPECT_GT(geri_donusler, 0);
  EXPECT_GT(pencereler, 0);
}

TEST(KuralProgrami, ModeChoosesTheBoardAndTheTurnTime) {
  struct Durum {
    const char* kip;
    int harita;
    int saniye;
  };
  const Durum durumlar[] = {
      {"arkadas-0,klasik", 0, 0}, {"arkadas-60,macera", 1, 60}, {"arkadas-0", 2, 0}, {"eslesme,klasik", 0, 45},
      {"eslesme", 2, 45},
  };
  for (const Durum& x : durumlar) {
    Yanit y;
    isle(baslat_istegi(3, x.kip), &y);
    yanit_saglam(y, 3);
    EXPECT_EQ(Json_Int(y.uye("seconds"), -1), x.saniye) << x.kip;
    const char* hex = Json_String(Json_Get(Json_Get(y.uye("views"), "0"), "gorus"), "");
    unsigned harita = 99;
    std::sscanf(hex + 2 * 17, "%2x", &harita);
    EXPECT_EQ((int)harita, x.harita) << x.kip;
  }
}

TEST(KuralProgrami, ChangedStatesAreRefused) {
  Yanit bas;
  isle(baslat_istegi(3), &bas);
  ASSERT_TRUE(bas.ok());
  std::string durum = bas.durum();
  size_t son = durum.size() - 1;
  // A character of the state bytes, of the bot seats, of the turn time, of a bot word, of the
  // handed-over turn and of the checksum; then a cut text and one from another format version.
  const size_t yerler[] = {4, 4 + 2 * 8, 4 + 2 * 1500, durum.find(':', 4) + 1, son - 20, son - 40, son};
  for (size_t yer : yerler) {
    std::string bozuk = durum;
    bozuk[yer] = bozuk[yer] == '0' ? '1' : '0';
    Yanit y;
    if (yer == 4)
      calistir(ayril_istegi(bozuk, 0), &y);
    else
      isle(ayril_istegi(bozuk, 0), &y);
    EXPECT_FALSE(y.ok()) << yer;
    EXPECT_EQ(y.cikis, 0);
    EXPECT_EQ(y.hata(), "Maçın durumu bozuk.") << yer;
  }
  {
    Yanit y;
    isle(ayril_istegi(durum.substr(0, durum.size() - 1), 0), &y);
    EXPECT_EQ(y.hata(), "Maçın durumu bozuk.");
  }
  {
    std::string eski = "K9" + durum.substr(3);
    Yanit y;
    isle(ayril_istegi(eski, 0), &y);
    EXPECT_FALSE(y.ok());
    EXPECT_NE(y.hata().find("sürüm 9"), std::string::npos) << y.hata();
  }
  {
    Yanit y;
    isle(ayril_istegi("K10-abc", 0), &y);
    EXPECT_EQ(y.hata(), "Maçın durumu bozuk.");
  }
}

TEST(KuralProgrami, BadRequestsGetAClearRefusal) {
  Yanit bas;
  isle(baslat_istegi(2), &bas);
  ASSERT_TRUE(bas.ok());
  const std::string S = bas.durum();
  std::string buyuk = "{\"op\":\"baslat\",\"x\":\"" + std::string(70000, 'a') + "\"}";
  std::string derin = "{\"op\":\"ayril\",\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
  struct Durum {
    std::string istek;
    const char* hata;  // null: any message
  };
  const Durum durumlar[] = {
      {"", "İstek boş."},
      {"bu JSON değil", "İstek JSON değil."},
      {"{\"op\":", "İstek JSON değil."},
      {"[1,2]", "İstek bir nesne olmalı."},
      {"{}", "İstekte \"op\" eksik."},
      {"{\"op\":7}", "İstekte \"op\" eksik."},
      {"{\"op\":\"kapat\"}", "Bilinmeyen istek."},
      {buyuk, "İstek çok büyük."},
      {derin, "İstek çok derin."},
      {"{\"op\":\"komut\"}", "Maçın durumu eksik."},
      {"{\"op\":\"komut\",\"state\":\"" + S + "\"}", "Koltuk eksik."},
      {"{\"op\":\"komut\",\"state\":\"" + S + "\",\"seat\":0}", "Komut eksik."},
      {"{\"op\":\"komut\",\"state\":\"" + S + "\",\"seat\":0,\"command\":{\"tur\":0,\"a\":0,\"b\":0}}", "Komut eksik."},
      {komut_istegi(S, 0, 256, 0, 0, 0), "Komutun sayıları geçersiz."},
      {komut_istegi(S, 0, 0, 128, 0, 0), "Komutun sayıları geçersiz."},
      {komut_istegi(S, 0, 0, 0, -129, 0), "Komutun sayıları geçersiz."},
      {"{\"op\":\"komut\",\"state\":\"" + S + "\",\"seat\":0,\"command\":{\"tur\":0.5,\"a\":0,\"b\":0,\"c\":0}}",
       "Komutun sayıları geçersiz."},
      {komut_istegi(S, 2, 0, 0, 0, 0), "Koltuk numarası geçersiz."},
      {komut_istegi(S, -1, 0, 0, 0, 0), "Koltuk numarası geçersiz."},
      {"{\"op\":\"ayril\",\"state\":\"" + S + "\",\"seat\":99999999999999999999999}", "Koltuk numarası geçersiz."},
      {"{\"op\":\"ayril\",\"state\":\"" + S + "\",\"seat\":1e300}", "Koltuk numarası geçersiz."},
      {"{\"op\":\"ayril\",\"state\":\"" + S + "\",\"seat\":\"0\"}", "Koltuk eksik."},
      {"{\"op\":\"sure\",\"state\":\"" + S + "\",\"seats\":[]}", "Koltuk eksik."},
      {"{\"op\":\"sure\",\"state\":\"" + S + "\",\"seats\":[7]}", "Koltuk numarası geçersiz."},
      {"{\"op\":\"ayril\",\"state\":12,\"seat\":0}", "Maçın durumu eksik."},
      {"{\"op\":\"ayril\",\"state\":\"a\\\"b\",\"seat\":0}", "Maçın durumu bozuk."},
      {baslat_istegi(1), "Oyuncu sayısı 2 ile 6 arasında olmalı."},
      {baslat_istegi(7), "Oyuncu sayısı 2 ile 6 arasında olmalı."},
      {baslat_istegi(2, "kapisma"), "Bilinmeyen maç türü."},
      {baslat_istegi(2, "arkadas-x"), "Bilinmeyen maç türü."},
      {baslat_istegi(2, "arkadas-99999999999"), "Bilinmeyen maç türü."},
      {baslat_istegi(2, "eslesme,grid"), "Bilinmeyen maç türü."},
      {baslat_istegi(2, "eslesme", "12345"), "Tohum 16 onaltılık rakam olmalı."},
      {baslat_istegi(2, "eslesme", "zz00000000000000"), "Tohum 16 onaltılık rakam olmalı."},
      {"{\"op\":\"baslat\",\"seed\":\"0000000000000001\",\"mode\":\"eslesme\",\"players\":[{\"seat\":0,\"data\":{"
       "\"kahraman\":\"dev\"}},{\"seat\":1,\"data\":{\"kahraman\":\"ejder\"}}]}",
       "Bilinmeyen kahraman."},
      {"{\"op\":\"baslat\",\"seed\":\"0000000000000001\",\"mode\":\"eslesme\",\"players\":[{\"seat\":0,\"data\":{"
       "\"kahraman\":\"dev\"}},{\"seat\":5,\"data\":{\"kahraman\":\"dev\"}}]}",
       "Koltuklar bozuk."},
      {"{\"op\":\"baslat\",\"mode\":\"eslesme\"}", "Başlatma isteği eksik."},
  };
  for (size_t i = 0; i < sizeof durumlar / sizeof durumlar[0]; i++) {
    const Durum& x = durumlar[i];
    Yanit y;
    if (i < 3 || x.istek == buyuk || x.istek == derin)
      calistir(x.istek, &y);  // a few through the standard streams, for the exit code
    else
      isle(x.istek, &y);
    EXPECT_EQ(y.cikis, 0) << x.istek.substr(0, 120);
    EXPECT_FALSE(y.ok()) << x.istek.substr(0, 120);
    EXPECT_EQ(y.hata(), x.hata) << x.istek.substr(0, 120);
  }
}

namespace {

// A state text split into its rules record and the rest (bot seats, turn time, bot words), so a
// test can change the record and close the text again with a fresh checksum: the checksum is not
// keyed, so anyone can do this, and only the validator stands between such a state and the rules.
struct Durum {
  KuralDurum d;
  std::string kuyruk;  // from the colon after the record up to the last colon, both included
};

bool durum_coz(const std::string& metin, Durum* x) {
  size_t bas = metin.find(':') + 1;
  size_t son = metin.rfind(':');
  if (bas == 0 || metin.size() < bas + 2 * sizeof(KuralDurum) || son == std::string::npos) return false;
  for (size_t i = 0; i < sizeof(KuralDurum); i++) {
    unsigned v;
    if (std::sscanf(metin.c_str() + bas + 2 * i, "%2x", &v) != 1) return false;
    reinterpret_cast<uint8_t*>(&x->d)[i] = (uint8_t)v;
  }
  x->kuyruk = metin.substr(bas + 2 * sizeof(KuralDurum), son + 1 - bas - 2 * sizeof(KuralDurum));
  return true;
}

std::string durum_yaz(const Durum& x) {
  std::string s = "K" + std::to_string(KURAL_SURUM) + ":";
  char b[17];
  for (size_t i = 0; i < sizeof(KuralDurum); i++) {
    std::snprintf(b, sizeof b, "%02x", reinterpret_cast<const uint8_t*>(&x.d)[i]);
    s += b;
  }
  s += x.kuyruk;
  std::snprintf(b, sizeof b, "%016llx", (unsigned long long)KuralProgram_DurumToplami(s.data(), (int64_t)s.size()));
  return s + b;
}

// Plays a real match with the bot from a program-made start until `bulundu` holds.
template <typename F>
bool oyna_kadar(int oyuncu, const char* kip, const char* tohum, Durum* x, F bulundu) {
  Yanit bas;
  isle(baslat_istegi(oyuncu, kip, tohum), &bas);
  if (!bas.ok() || !durum_coz(bas.durum(), x)) return false;
  uint64_t rastgele = 7;
  for (int i = 0; i < 20000 && x->d.evre != KURAL_EVRE_BITTI; i++) {
    if (bulundu(x->d)) return true;
    KuralKomut k;
    Bot_Sec(&k, &x->d, Kural_KimOynar(&x->d), 1, &rastgele);
    if (Kural_Uygula(&x->d, &k, nullptr) == 1) return false;
  }
  return false;
}

}  // namespace

TEST(KuralProgrami, CraftedStatesWithAFreshChecksumAreRefusedOrAnsweredQuickly) {
  // A real attack about to be answered: the target holds the response decision.
  Durum karsilik;
  ASSERT_TRUE(oyna_kadar(4, "arkadas-0,klasik", "00000000000000a1", &karsilik, [](const KuralDurum& d) {
    return d.evre == KURAL_EVRE_KARAR && d.karar_turu == KURAL_KARAR_KARSILIK && d.karsilik_karti == 0;
  }));
  // A real attack roll that missed, with its reroll decision open.
  Durum tekrar;
  ASSERT_TRUE(oyna_kadar(4, "arkadas-0,klasik", "00000000000000a2", &tekrar, [](const KuralDurum& d) {
    return d.evre == KURAL_EVRE_KARAR && d.karar_turu == KURAL_KARAR_ZAR_TEKRAR && d.atis_amaci == KURAL_ATIS_SALDIRI;
  }));
  // A rolled die on each board, not walked yet.
  Durum atildi[3];
  const char* kipler[3] = {"arkadas-0,klasik", "arkadas-0,macera", "arkadas-0"};
  for (int h = 0; h < 3; h++)
    ASSERT_TRUE(oyna_kadar(3, kipler[h], "00000000000000a3", &atildi[h], [](const KuralDurum& d) {
      return d.evre == KURAL_EVRE_ATILDI && d.oyuncu[d.sira].konum.serit < 0;
    }));
  // The unchanged states pass with the fresh checksum: the refusals below come from the changes.
  for (const Durum* x : {&karsilik, &tekrar, &atildi[0]}) {
    Yanit y;
    isle(ayril_istegi(durum_yaz(*x), Kural_KimOynar(&x->d)), &y);
    EXPECT_TRUE(y.ok()) << y.hata();
  }

  struct Bozma {
    const char* ad;
    const Durum* kaynak;
    void (*f)(KuralDurum&);
  };
  const Bozma bozmalar[] = {
      // The combat code would read and write the record 40 bytes before the first seat.
      {"response to an attack without a target", &karsilik, [](KuralDurum& d) { d.saldiri_hedefi = (int8_t)255; }},
      {"response naming another target", &karsilik,
       [](KuralDurum& d) { d.saldiri_hedefi = (int8_t)((d.karar_oyuncusu + 1) % d.oyuncu_sayisi); }},
      {"response to an attack by a seat out of turn", &karsilik,
       [](KuralDurum& d) { d.karsilik_oyuncusu = (int8_t)d.karar_oyuncusu; }},
      {"attack reroll without a target", &tekrar, [](KuralDurum& d) { d.saldiri_hedefi = (int8_t)255; }},
      {"attack reroll against the attacker", &tekrar, [](KuralDurum& d) { d.saldiri_hedefi = (int8_t)d.sira; }},
      {"response offering a card of another kind", &karsilik, [](KuralDurum& d) { d.secenek[0] = KURAL_KART_KESE; }},
      // The bot's look-ahead would branch at every fork for each step.
      {"255 movement points", &atildi[2], [](KuralDurum& d) { d.hareket = 255; }},
      {"127 movement points", &atildi[2], [](KuralDurum& d) { d.hareket = 127; }},
      {"13 movement points", &atildi[0], [](KuralDurum& d) { d.hareket = 13; }},
      {"steps left above the movement", &atildi[0], [](KuralDurum& d) { d.kalan_adim = (uint8_t)(d.hareket + 1); }},
      {"die choice of 30000", &atildi[1],
       [](KuralDurum& d) {
         d.evre = KURAL_EVRE_KARAR, d.karar_turu = KURAL_KARAR_KESTIRME_ZAR, d.karar_oyuncusu = d.sira;
         d.secenek_sayisi = 2, d.secenek[0] = 3, d.secenek[1] = 30000;
       }},
      {"decision held by a seat out of turn", &atildi[1],
       [](KuralDurum& d) {
         d.evre = KURAL_EVRE_KARAR, d.karar_turu = KURAL_KARAR_KESTIRME_ZAR;
         d.karar_oyuncusu = (uint8_t)((d.sira + 1) % d.oyuncu_sayisi);
         d.secenek_sayisi = 2, d.secenek[0] = 3, d.secenek[1] = 4;
       }},
      // Bots would play on without end: no seat left to pass the turn to, or no round limit.
      {"every other seat eliminated", &atildi[0],
       [](KuralDurum& d) {
         for (int k = 0; k < d.oyuncu_sayisi; k++)
           if (k != d.sira) d.oyuncu[k].durum = KURAL_ELENDI;
       }},
      {"no round limit", &atildi[0], [](KuralDurum& d) { d.ayar.tur_siniri = 0; }},
      {"other settings", &atildi[0], [](KuralDurum& d) { d.ayar.son_saat_hasari = 0; }},
      {"fork to a square off the board", &atildi[0],
       [](KuralDurum& d) {
         d.evre = KURAL_EVRE_KARAR, d.karar_turu = KURAL_KARAR_CATAL, d.karar_oyuncusu = d.sira;
         d.secenek_sayisi = 2, d.secenek[0] = 1, d.secenek[1] = 30000;
       }},
  };
  for (const Bozma& b : bozmalar) {
    Durum x = *b.kaynak;
    b.f(x.d);
    std::string metin = durum_yaz(x);
    int s = Kural_KimOynar(&b.kaynak->d);
    Yanit komut, sure;
    isle(komut_istegi(metin, s, KURAL_KOMUT_SEC, 0, -1, 0), &komut);
    EXPECT_FALSE(komut.ok()) << b.ad;
    EXPECT_EQ(komut.hata(), "Maçın durumu bozuk.") << b.ad;
    // The bot is never asked to play from it either.
    isle("{\"op\":\"sure\",\"state\":\"" + metin + "\",\"seats\":[" + std::to_string(s) + "]}", &sure);
    EXPECT_EQ(sure.hata(), "Maçın durumu bozuk.") << b.ad;
  }

  // The largest movement the validator takes, and the largest die choice, on every board: the bot
  // plays them out (answers here run in milliseconds; the program's CPU limit would refuse them
  // with another message).
  for (int h = 0; h < 3; h++) {
    Durum x = atildi[h];
    x.d.hareket = KURAL_AZAMI_HAREKET;
    Yanit y;
    calistir(ayril_istegi(durum_yaz(x), x.d.sira), &y);
    yanit_saglam(y, 3);
    x = atildi[h];
    x.d.evre = KURAL_EVRE_KARAR, x.d.karar_turu = KURAL_KARAR_KESTIRME_ZAR, x.d.karar_oyuncusu = x.d.sira;
    x.d.secenek_sayisi = 2, x.d.secenek[0] = KURAL_AZAMI_ZAR, x.d.secenek[1] = 1;
    Yanit z;
    calistir(ayril_istegi(durum_yaz(x), x.d.sira), &z);
    yanit_saglam(z, 3);
  }
}

// The part naming the turn a time-out handed to the bot, closed with a fresh checksum: a text
// written before it existed is read as no hand-over; one naming no seat of the match, or no seat
// with a turn number, or of another length, is refused.
TEST(KuralProgrami, TheHandedOverTurnPartIsReadStrictly) {
  Yanit bas;
  isle(baslat_istegi(3), &bas);
  ASSERT_TRUE(bas.ok());
  const std::string durum = bas.durum();
  const size_t son = durum.rfind(':'), onceki = durum.rfind(':', son - 1);
  ASSERT_EQ(durum.substr(onceki + 1, son - onceki - 1), "ff00000000");
  auto parcasiz = [&](const std::string& parca) {
    std::string s = durum.substr(0, onceki) + parca + ":";
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", (unsigned long long)KuralProgram_DurumToplami(s.data(), (int64_t)s.size()));
    return s + b;
  };
  struct Durum {
    std::string parca;  // from the colon before the part up to the part's end
    bool kabul;
  };
  const Durum durumlar[] = {
      {"", true}, {":ff00000000", true}, {":0300000001", false}, {":ff00000001", false}, {":ff0000000", false},
      {":ff000000000", false}, {":FF00000000", false},
  };
  for (const Durum& x : durumlar) {
    Yanit y;
    isle(ayril_istegi(parcasiz(x.parca), 0), &y);
    EXPECT_EQ(y.ok(), x.kabul) << "'" << x.parca << "': " << y.hata();
    if (!x.kabul) {
      EXPECT_EQ(y.hata(), "Maçın durumu bozuk.") << x.parca;
    }
  }
}

TEST(KuralProgrami, RequestsWithADuplicateKeyAreRefused) {
  Yanit bas;
  isle(baslat_istegi(2), &bas);
  ASSERT_TRUE(bas.ok());
  const std::string S = bas.durum();
  const std::string istekler[] = {
      // Two "op" members: the first would run a command, the last a seat handover.
      "{\"op\":\"komut\",\"op\":\"ayril\",\"state\":\"" + S + "\",\"seat\":0,\"command\":{\"tur\":0,\"a\":0,\"b\":-1,\"c\":0}}",
      ayril_istegi(S, 0).insert(1, "\"seat\":1,"),
      komut_istegi(S, 0, 0, 0, -1, 0).insert(komut_istegi(S, 0, 0, 0, -1, 0).find("\"tur\""), "\"a\":1,"),
      baslat_istegi(2).insert(1, "\"x\":{\"k\":1,\"k\":2},"),
      // Keys compare after their escapes are read.
      "{\"op\":\"baslat\",\"\\u006fp\":\"komut\"}",
  };
  for (const std::string& istek : istekler) {
    Yanit y;
    isle(istek, &y);
    EXPECT_FALSE(y.ok()) << istek.substr(0, 80);
    EXPECT_EQ(y.hata(), "İstekte aynı anahtar birden çok kez var.") << istek.substr(0, 80);
  }
  Yanit y;
  calistir(istekler[0], &y);
  EXPECT_EQ(y.hata(), "İstekte aynı anahtar birden çok kez var.");
}

// The last guard against a long request: the program runs under a CPU-time limit of a few seconds
// and answers the kernel's warning signal with a refusal. Here the program waits on its input
// while the test reads its limits and sends the signal the limit would.
TEST(KuralProgrami, ACpuTimeLimitEndsALongRequestWithARefusal) {
  int girdi[2], cikti[2];
  ASSERT_EQ(pipe(girdi), 0);
  ASSERT_EQ(pipe(cikti), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(girdi[0], 0);
    dup2(cikti[1], 1);
    close(girdi[1]);
    close(cikti[0]);
    execl(program_yolu(), program_yolu(), (char*)nullptr);
    _exit(127);
  }
  close(girdi[0]);
  close(cikti[1]);
  std::string sinir;
  for (int i = 0; i < 500 && sinir.find("Max cpu time") == std::string::npos; i++) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/limits").c_str(), "r");
    char satir[256];
    while (f && std::fgets(satir, sizeof satir, f))
      if (std::strncmp(satir, "Max cpu time", 12) == 0 && std::strstr(satir, "unlimited") == nullptr) sinir = satir;
    if (f) std::fclose(f);
    if (sinir.empty()) usleep(10000);
  }
  EXPECT_NE(sinir.find("Max cpu time"), std::string::npos) << "no CPU-time limit";
  kill(pid, SIGXCPU);
  std::string metin;
  char parca[512];
  ssize_t n;
  while ((n = read(cikti[0], parca, sizeof parca)) > 0) metin.append(parca, (size_t)n);
  close(cikti[0]);
  close(girdi[1]);
  int durum = 0;
  ASSERT_EQ(waitpid(pid, &durum, 0), pid);
  EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0) << durum;
  EXPECT_EQ(metin, "{\"ok\":false,\"error\":\"İstek işlem süresi sınırını aştı.\"}\n");
}
