// The rules-program match against script children printing canned answers,
// its answer reader on a ready record, and one run of the real rules program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/table/remote/match/yerel_mac.h"
#include "tests/common/scratch_dir.h"

namespace {

// Six zero entries: every seat gets hero 0, which the expected start request of the first test
// names "nisanci".
const uint8_t kNisanci[6] = {};
// Six zero entries: no seat is a bot, so a start with it sends no hand-over requests.
const uint8_t kBotsuz[6] = {};

// A view object of seat `oyuncu` whose bytes are all `bayt`.
std::string gorus_nesnesi(int oyuncu, uint8_t bayt = 0xab, int surum = 10, int boy = 1856) {
  // Two hex digits and the terminator, which snprintf needs room for.
  char cift[3];
  snprintf(cift, sizeof cift, "%02X", bayt);
  std::string hex;
  // The hex body is always 1856 bytes written as 3712 digits, whatever `boy` says, so a case that
  // passes boy 1800 differs from a good view only in the declared size.
  for (int i = 0; i < 1856; i++) hex += cift;
  return "{\"surum\":" + std::to_string(surum) + ",\"boy\":" + std::to_string(boy) +
         ",\"oyuncu\":" + std::to_string(oyuncu) + ",\"gorus\":\"" + hex + "\"}";
}

// Builds a full success answer whose defaults pass every check of the reader: one view keyed by
// the local seat, seat 0 waiting with 30 seconds, no end and no events; each test changes only the
// member it is about.
struct Yanit {
  std::string state = "S1:abc";
  std::string waiting = "[0]";
  std::string seconds = "30";
  // With a non-empty `end`, tests also set `waiting` to "[]", since an end with a waiting seat or
  // no end with nobody waiting is refused as inconsistent.
  std::string end;  // whole "end" member value, or empty for none
  std::string events = "[]";
  int yerel = 0;
  std::string metin() const {
    std::string s = "{\"ok\":true,\"state\":\"" + state + "\",\"views\":{\"" + std::to_string(yerel) +
                    "\":" + gorus_nesnesi(yerel) + "},\"waiting\":" + waiting + ",\"seconds\":" + seconds;
    if (!end.empty()) s += ",\"end\":" + end;
    return s + ",\"events\":" + events + "}";
  }
};

// A script child: logs each request as a line and prints canned answer N on its Nth run.
struct Program {
  std::filesystem::path klasor;
  std::string yol;
  // The script keeps a run counter in file n, starting at 0 when the file is missing. It appends
  // stdin and a newline to istekler, then prints yanit_N on run N. It exits 1 with no output when
  // that file is missing, which is how a test makes the program break.
  explicit Program(const std::filesystem::path& k) : klasor(k), yol((k / "kural").string()) {
    std::ofstream(yol) << "#!/bin/sh\nd='" << klasor.string()
                       << "'\nn=$(cat \"$d/n\" 2>/dev/null || echo 0)\necho $((n+1)) > \"$d/n\"\n"
                          "cat >> \"$d/istekler\"; echo >> \"$d/istekler\"\n"
                          "[ -f \"$d/yanit_$n\" ] || exit 1\ncat \"$d/yanit_$n\"\n";
    chmod(yol.c_str(), 0755);
  }
  // Run numbers count from 0, so answer 0 is the reply to the start request.
  void yanit(int n, const std::string& metin) const { std::ofstream(klasor / ("yanit_" + std::to_string(n))) << metin; }
  // The script writes a newline after each request, so one line per request holds only while no
  // request itself contains a newline.
  std::vector<std::string> istekler() const {
    std::ifstream f(klasor / "istekler");
    std::vector<std::string> v;
    for (std::string s; std::getline(f, s);) v.push_back(s);
    return v;
  }
};

// Polls as the frame loop would until something other than "pending" comes back.
int bekle(YerelMac* m, int* bekleme = nullptr) {
  // Sleeps 1 ms per pending poll; `n` counts those polls only, not the final decisive one.
  int r, n = 0;
  while ((r = YerelMac_Bak(m)) == YEREL_BEKLIYOR) {
    n++;
    usleep(1000);
  }
  if (bekleme) *bekleme = n;
  return r;
}

// new YerelMac() value-initializes the record. The destructor body runs before the unique_ptr
// frees the memory, so YerelMac_Birak still sees the whole record.
struct MacKaydi {
  std::unique_ptr<YerelMac> m{new YerelMac()};
  ~MacKaydi() { YerelMac_Birak(m.get()); }
};

// With four seats and bots at seats 1 and 3, the start answer is followed by one "ayril" request
// per bot seat. Each request carries the state from the answer before it. Only after the last
// hand-over does the match become ready and report YEREL_YENI, with bot_imleci past every seat.
TEST(YerelMac, BotSeatsAreHandedOverOneRequestAtATimeBeforeReady) {
  Program p(Test_ScratchDir("kst_yerel_mac_"));
  const uint8_t bot[6] = {0, 1, 0, 1};
  const uint8_t kahraman[6] = {0, 1, 0, 1};
  Yanit y;
  y.state = "S1";
  p.yanit(0, y.metin());
  y.state = "S2";
  p.yanit(1, y.metin());
  y.state = "S3 x:y";
  // These values come back unchanged through YerelMac_OlaylariAl below; t arrives as `tur`.
  y.events = "[{\"e\":{\"t\":7,\"o\":1,\"h\":-1,\"a\":-300,\"b\":2}}]";
  p.yanit(2, y.metin());
  p.yanit(3, "{\"ok\":false,\"error\":\"Sıra sende değil.\"}");
  MacKaydi k;
  YerelMac* m = k.m.get();
  ASSERT_EQ(YerelMac_Kur(m, p.yol.c_str(), "arkadas-0,klasik", 0x1234abcdULL, 4, kahraman, bot, 0), 1);
  EXPECT_EQ(YerelMac_Komut(m, reinterpret_cast<const KuralKomut*>("\x01\x00\x02\x03\x04")), 0);  // not ready yet
  EXPECT_EQ(bekle(m), YEREL_YENI);
  EXPECT_EQ(m->hazir, 1);
  EXPECT_EQ(m->bot_imleci, 4);
  EXPECT_STREQ(m->durum, "S3 x:y");
  EXPECT_EQ(m->bekleyen, 0);
  EXPECT_EQ(m->saniye, 30);
  // Index 1855 is the last of the 1856 view bytes, and 0xab is gorus_nesnesi's fill byte, so the
  // whole hex body was decoded into `gorus`.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m->gorus)[1855], 0xab);
  KuralOlay ol[4];
  // Answers 0 and 1 carried no events, so the queue holds only the one from answer 2.
  ASSERT_EQ(YerelMac_OlaylariAl(m, ol, 4), 1);
  EXPECT_EQ(ol[0].tur, 7);
  EXPECT_EQ(ol[0].h, -1);
  EXPECT_EQ(ol[0].a, -300);

  // A refused command leaves the match where it was.
  KuralKomut komut = {200, 3, -5, 6, -128};
  // Sending returns 1; while that answer is pending, both another command and a time-out return 0
  // and write nothing.
  ASSERT_EQ(YerelMac_Komut(m, &komut), 1);
  EXPECT_EQ(YerelMac_Komut(m, &komut), 0);  // one request at a time
  EXPECT_EQ(YerelMac_Sure(m), 0);
  // A refusal after the match is ready gives YEREL_REDDETTI. The error text is kept, and the state
  // and readiness are left as they were.
  EXPECT_EQ(bekle(m), YEREL_REDDETTI);
  EXPECT_STREQ(m->hata, "Sıra sende değil.");
  EXPECT_STREQ(m->durum, "S3 x:y");
  EXPECT_EQ(m->hazir, 1);
  // The program then breaks: the next request fails the match.
  ASSERT_EQ(YerelMac_Sure(m), 1);
  EXPECT_EQ(bekle(m), YEREL_BOZUK);
  EXPECT_STREQ(m->hata, "Kural programı yanıt vermedi.");
  // The failure is reported by one poll; later polls report idle.
  EXPECT_EQ(YerelMac_Bak(m), YEREL_BOSTA);

  // The seed is written as 16 zero-padded lowercase hex digits. The "sure" request lists the seats
  // from the last accepted answer's "waiting" list, here [0].
  const std::vector<std::string> beklenen = {
      "{\"op\":\"baslat\",\"seed\":\"000000001234abcd\",\"mode\":\"arkadas-0,klasik\",\"players\":["
      "{\"seat\":0,\"data\":{\"kahraman\":\"nisanci\"}},{\"seat\":1,\"data\":{\"kahraman\":\"dev\"}},"
      "{\"seat\":2,\"data\":{\"kahraman\":\"nisanci\"}},{\"seat\":3,\"data\":{\"kahraman\":\"dev\"}}]}",
      "{\"op\":\"ayril\",\"state\":\"S1\",\"seat\":1}",
      "{\"op\":\"ayril\",\"state\":\"S2\",\"seat\":3}",
      "{\"op\":\"komut\",\"state\":\"S3 x:y\",\"seat\":0,\"command\":{\"tur\":200,\"a\":-5,\"b\":6,\"c\":-128}}",
      "{\"op\":\"sure\",\"state\":\"S3 x:y\",\"seats\":[0]}",
  };
  EXPECT_EQ(p.istekler(), beklenen);
}

// A refusal before the match is ready, whether of the start itself or of a bot hand-over, breaks
// the match with the program's error text. A refused command after it is ready only gives
// YEREL_REDDETTI.
TEST(YerelMac, RefusedStartOrHandOverBreaksTheMatch) {
  struct Durum {
    const char* ad;
    uint8_t bot1;
    int yanit_sayisi;  // ok answers before the refusal
  } durumlar[] = {{"start", 0, 0}, {"hand_over", 1, 1}};
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Program p(Test_ScratchDir(std::string("kst_yerel_mac_") + d.ad));
    for (int i = 0; i < d.yanit_sayisi; i++) p.yanit(i, Yanit().metin());
    p.yanit(d.yanit_sayisi, "{\"ok\":false,\"error\":\"Hayır.\"}");
    const uint8_t bot[6] = {0, d.bot1};
    MacKaydi k;
    ASSERT_EQ(YerelMac_Kur(k.m.get(), p.yol.c_str(), "arkadas-0", 1, 2, kNisanci, bot, 0), 1);
    EXPECT_EQ(bekle(k.m.get()), YEREL_BOZUK);
    EXPECT_STREQ(k.m->hata, "Hayır.");
    EXPECT_EQ(k.m->hazir, 0);
  }
}

TEST(YerelMac, StartRefusesBadSetUp) {
  const uint8_t yerel_bot[6] = {1};
  const uint8_t dev_disi[6] = {0, 2};
  std::string uzun(512, 'a');
  std::filesystem::path klasor = Test_ScratchDir("kst_yerel_mac_");
  std::string izinsiz = (klasor / "izinsiz").string(), metin = (klasor / "metin").string();
  // The first file is a valid script without the execute bit. The second is executable but holds
  // plain text, so the system refuses to run it for a different reason.
  std::ofstream(izinsiz) << "#!/bin/sh\n";
  std::ofstream(metin) << "bir program değil\n";
  chmod(izinsiz.c_str(), 0644);
  chmod(metin.c_str(), 0755);
  // Each message names the file's base name in quotes and its folder with a trailing slash.
  std::string izinsiz_hata = "Kural programı \"izinsiz\" açılamadı: çalıştırma izni yok; klasör: " + klasor.string() + "/";
  std::string metin_hata =
      "Kural programı \"metin\" açılamadı: çalıştırılabilir bir program değil; klasör: " + klasor.string() + "/";
  struct Durum {
    const char* program;
    const char* mod;
    int sayi, yerel;
    const uint8_t* kahraman;
    const uint8_t* bot;
    const char* hata;
  } durumlar[] = {
      {nullptr, "arkadas-0", 2, 0, kNisanci, kBotsuz, "Kurulum bozuk."},
      {uzun.c_str(), "arkadas-0", 2, 0, kNisanci, kBotsuz, "Kurulum bozuk."},
      {"/bin/true", "arkadas\"0", 2, 0, kNisanci, kBotsuz, "Kurulum bozuk."},
      {"/bin/true", "arkadas\\0", 2, 0, kNisanci, kBotsuz, "Kurulum bozuk."},
      {"/bin/true", "123456789012345678901234567890123456789012345678", 2, 0, kNisanci, kBotsuz, "Kurulum bozuk."},
      {"/bin/true", "arkadas-0", 1, 0, kNisanci, kBotsuz, "Koltuklar bozuk."},
      {"/bin/true", "arkadas-0", 7, 0, kNisanci, kBotsuz, "Koltuklar bozuk."},
      {"/bin/true", "arkadas-0", 2, 2, kNisanci, kBotsuz, "Koltuklar bozuk."},
      {"/bin/true", "arkadas-0", 2, 0, kNisanci, yerel_bot, "Koltuklar bozuk."},
      {"/bin/true", "arkadas-0", 2, 0, dev_disi, kBotsuz, "Bilinmeyen kahraman."},
      {"/yok/kural", "arkadas-0", 2, 0, kNisanci, kBotsuz, "Kural programı \"kural\" bulunamadı; bakılan klasör: /yok/"},
      {"/etc", "arkadas-0", 2, 0, kNisanci, kBotsuz,
       "Kural programı \"etc\" açılamadı: bir klasör, program değil; klasör: /"},
      // There, but the system will not run it: the file and the reason are named.
      {izinsiz.c_str(), "arkadas-0", 2, 0, kNisanci, kBotsuz, izinsiz_hata.c_str()},
      {metin.c_str(), "arkadas-0", 2, 0, kNisanci, kBotsuz, metin_hata.c_str()},
  };
  // A refused set-up leaves no pending seat and no child process, so no request was ever sent.
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.hata);
    MacKaydi k;
    EXPECT_EQ(YerelMac_Kur(k.m.get(), d.program, d.mod, 0, d.sayi, d.kahraman, d.bot, d.yerel), 0);
    EXPECT_STREQ(k.m->hata, d.hata);
    EXPECT_EQ(k.m->bekleyen, -1);
    EXPECT_EQ(k.m->surec, nullptr);
  }
}

// A ready record of three seats played at seat `yerel`, with one queued event.
void hazir_kayit(YerelMac* m, int yerel) {
  // Zeroing also leaves `durum` null, so any state text a test finds there afterwards was stored
  // by yanit_oku.
  memset(m, 0, sizeof *m);
  m->koltuk_sayisi = 3;
  for (int i = 0; i < 3; i++) m->koltuk_no[i] = i;
  m->yerel_koltuk = yerel;
  m->bekleyen = -1;
  m->hazir = 1;
  m->olay_sayisi = 1;
  // A queued event of type 99 lets tests see whether an answer disturbed or added to the queue.
  m->olay[0].tur = 99;
}

TEST(YerelMac, AnAnswerIsAppliedWholeOrNotAtAll) {
  auto yanit = [](auto degistir) {
    Yanit y;
    degistir(y);
    return y.metin();
  };
  std::string gorus10 = yanit([](Yanit&) {});
  struct Durum {
    const char* ad;
    std::string metin;
    int sonuc;
    const char* hata;
  } durumlar[] = {
      {"not_json", "{\"ok\":true", YEREL_BOZUK, "Kural programının yanıtı bozuk."},
      {"ok_not_boolean", "{\"ok\":1}", YEREL_BOZUK, "Kural programının yanıtı bozuk."},
      {"refused_without_text", "{\"ok\":false}", YEREL_REDDETTI, "Bilinmeyen hata."},
      {"state_hyphen", yanit([](Yanit& y) { y.state = "a-b"; }), YEREL_BOZUK, "Maçın durumu bozuk."},
      {"state_quote", yanit([](Yanit& y) { y.state = "a\\\"b"; }), YEREL_BOZUK, "Maçın durumu bozuk."},
      {"view_missing", "{\"ok\":true,\"state\":\"s\",\"views\":{}}", YEREL_BOZUK, "Görüş okunamadı."},
      {"waiting_out_of_range", yanit([](Yanit& y) { y.waiting = "[3]"; }), YEREL_BOZUK, "Bekleyen koltuk okunamadı."},
      {"waiting_not_array", yanit([](Yanit& y) { y.waiting = "0"; }), YEREL_BOZUK, "Bekleyen koltuk okunamadı."},
      {"seconds_too_big", yanit([](Yanit& y) { y.seconds = "2147483648"; }), YEREL_BOZUK, "Bekleyen koltuk okunamadı."},
      {"seconds_negative", yanit([](Yanit& y) { y.seconds = "-1"; }), YEREL_BOZUK, "Bekleyen koltuk okunamadı."},
      {"end_with_waiting",
       yanit([](Yanit& y) { y.waiting = "[2]"; y.end = "{\"places\":{\"0\":1,\"1\":2,\"2\":3}}"; }), YEREL_BOZUK,
       "Maçın durumu tutarsız."},
      {"no_end_nobody_waiting", yanit([](Yanit& y) { y.waiting = "[]"; }), YEREL_BOZUK, "Maçın durumu tutarsız."},
      {"place_twice", yanit([](Yanit& y) { y.waiting = "[]"; y.end = "{\"places\":{\"0\":1,\"1\":1,\"2\":3}}"; }),
       YEREL_BOZUK, "Maçın sonucu okunamadı."},
      {"place_missing", yanit([](Yanit& y) { y.waiting = "[]"; y.end = "{\"places\":{\"0\":1,\"1\":2}}"; }),
       YEREL_BOZUK, "Maçın sonucu okunamadı."},
      {"to_not_array",
       yanit([](Yanit& y) { y.events = "[{\"e\":{\"t\":1,\"o\":0,\"h\":0,\"a\":0,\"b\":0}},{\"to\":0,\"e\":{}}]"; }),
       YEREL_BOZUK, "Olaylar okunamadı."},
      {"event_out_of_range",
       yanit([](Yanit& y) { y.events = "[{\"e\":{\"t\":1,\"o\":0,\"h\":0,\"a\":32768,\"b\":0}}]"; }), YEREL_BOZUK,
       "Olaylar okunamadı."},
  };
  // Each bad answer must leave the record byte for byte as it was, apart from the error text.
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto m = std::make_unique<YerelMac>();
    hazir_kayit(m.get(), 0);
    auto once = std::make_unique<YerelMac>();
    memcpy(once.get(), m.get(), sizeof *m);
    EXPECT_EQ(yanit_oku(m.get(), d.metin.c_str()), d.sonuc);
    EXPECT_STREQ(m->hata, d.hata);
    // The expected text was checked above; restoring the old one keeps it out of the byte
    // comparison.
    memcpy(m->hata, once->hata, sizeof m->hata);
    // Slots past the count are free space: what a dropped event left there does not count.
    memset(m->olay + m->olay_sayisi, 0, sizeof(KuralOlay) * (YEREL_OLAY_KAPASITE - m->olay_sayisi));
    // In "to_not_array" the first event is valid and the second is not, so the first one may
    // already have been written past the count.
    EXPECT_EQ(memcmp(m.get(), once.get(), sizeof *m), 0) << "the record changed";
  }
}

// A wrong version or size gets its own message. A wrong seat or bad hex gives "Görüş bozuk", while
// a value that does not read as a whole number gives "Görüş okunamadı".
TEST(YerelMac, ViewVersionsAndSizeHaveTheirOwnTexts) {
  struct Durum {
    std::string gorus;
    const char* hata;
  } durumlar[] = {
      {gorus_nesnesi(0, 0, 11), "Oyunu güncelle: bu maç daha yeni kurallarla (sürüm 11) oynanıyor."},
      {gorus_nesnesi(0, 0, 9), "Bu maç eski kurallarla (sürüm 9) sürüyor; bu oyun sürüm 10 ile oynar."},
      {gorus_nesnesi(0, 0, 10, 1800), "Oyunu güncelle: maçın biçimi bu oyunla uyuşmuyor."},
      {gorus_nesnesi(3), "Görüş bozuk."},
      {gorus_nesnesi(0).replace(60, 1, "g"), "Görüş bozuk."},
      {gorus_nesnesi(0).replace(60, 2, ""), "Görüş bozuk."},
      {"{\"surum\":10,\"boy\":1856,\"oyuncu\":0.5,\"gorus\":\"\"}", "Görüş okunamadı."},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.hata);
    auto m = std::make_unique<YerelMac>();
    hazir_kayit(m.get(), 0);
    std::string metin = "{\"ok\":true,\"state\":\"s\",\"views\":{\"0\":" + d.gorus +
                        "},\"waiting\":[0],\"seconds\":0,\"events\":[]}";
    EXPECT_EQ(yanit_oku(m.get(), metin.c_str()), YEREL_BOZUK);
    EXPECT_STREQ(m->hata, d.hata);
  }
}

// The first event goes to seats 0 and 2, the second has no "to" and reaches every seat, and the
// third's empty list reaches none. Seat 1 therefore gets 99 and 2, while seats 0 and 2 get 99, 1
// and 2.
TEST(YerelMac, EventsReachOnlyTheSeatsNamedInTo) {
  const char* olaylar =
      "[{\"to\":[0,2],\"e\":{\"t\":1,\"o\":0,\"h\":0,\"a\":0,\"b\":0}},"
      "{\"e\":{\"t\":2,\"o\":0,\"h\":0,\"a\":0,\"b\":0}},"
      "{\"to\":[],\"e\":{\"t\":3,\"o\":0,\"h\":0,\"a\":0,\"b\":0}}]";
  struct Durum {
    int yerel;
    std::vector<int> turler;
  } durumlar[] = {{0, {99, 1, 2}}, {1, {99, 2}}, {2, {99, 1, 2}}};
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.yerel);
    auto m = std::make_unique<YerelMac>();
    hazir_kayit(m.get(), d.yerel);
    Yanit y;
    y.yerel = d.yerel;
    y.waiting = "[]";
    // The end places give seat 2 first place, which `sira[2]` shows below.
    y.end = "{\"places\":{\"0\":2,\"1\":3,\"2\":1}}";
    y.events = olaylar;
    ASSERT_EQ(yanit_oku(m.get(), y.metin().c_str()), YEREL_YENI) << m->hata;
    EXPECT_EQ(m->bitti, 1);
    EXPECT_EQ(m->bekleyen, -1);
    EXPECT_EQ(m->sira[2], 1);
    EXPECT_EQ(m->gorus_koltugu, d.yerel);
    KuralOlay ol[8];
    int n = YerelMac_OlaylariAl(m.get(), ol, 8);
    std::vector<int> turler;
    for (int i = 0; i < n; i++) turler.push_back(ol[i].tur);
    EXPECT_EQ(turler, d.turler);
    // Once the match has ended, commands are refused without sending anything.
    EXPECT_EQ(YerelMac_Komut(m.get(), reinterpret_cast<const KuralKomut*>("\x01\x00\x00\x00\x00")), 0);  // ended
    // No YerelMac_Birak runs for these records, so the test frees the state text the reader
    // stored.
    free(m->durum);
  }
}

// The answer carries one event more than the queue holds, each with `a` equal to its index, so the
// checks below can tell which one was dropped.
TEST(YerelMac, TheQueueDropsPastItsCapacityAndFlagsIt) {
  auto m = std::make_unique<YerelMac>();
  hazir_kayit(m.get(), 0);
  m->olay_sayisi = 0;
  std::string olaylar = "[";
  for (int i = 0; i < YEREL_OLAY_KAPASITE + 1; i++)
    olaylar += std::string(i ? "," : "") + "{\"e\":{\"t\":" + std::to_string(i % 256) + ",\"o\":0,\"h\":0,\"a\":" +
               std::to_string(i) + ",\"b\":0}}";
  Yanit y;
  y.events = olaylar + "]";
  ASSERT_EQ(yanit_oku(m.get(), y.metin().c_str()), YEREL_YENI) << m->hata;
  EXPECT_EQ(m->olay_sayisi, YEREL_OLAY_KAPASITE);
  EXPECT_EQ(m->tasma, 1);
  std::vector<KuralOlay> ol(YEREL_OLAY_KAPASITE);
  // A null buffer or a zero count takes nothing and leaves the queue as it was.
  EXPECT_EQ(YerelMac_OlaylariAl(m.get(), nullptr, 5), 0);
  EXPECT_EQ(YerelMac_OlaylariAl(m.get(), ol.data(), 0), 0);
  ASSERT_EQ(YerelMac_OlaylariAl(m.get(), ol.data(), 2000), 2000);
  EXPECT_EQ(ol[1999].a, 1999);
  // The overflow flag clears only when the queue is drained, not when it shrinks.
  EXPECT_EQ(m->tasma, 1);  // still not empty
  // This asks for 100 and gets every remaining event, so the check assumes at most 100 remain
  // after the first 2000.
  ASSERT_EQ(YerelMac_OlaylariAl(m.get(), ol.data(), 100), YEREL_OLAY_KAPASITE - 2000);
  EXPECT_EQ(ol[0].a, 2000);
  EXPECT_EQ(ol[YEREL_OLAY_KAPASITE - 2001].a, YEREL_OLAY_KAPASITE - 1);
  EXPECT_EQ(m->tasma, 0);
  free(m->durum);
}

// The buffer keeps at most 191 bytes of text. With two-byte characters, 191 would split one, so
// the cut backs off to 190.
TEST(YerelMac, ErrorTextsAreCutAtACharacterBoundary) {
  auto m = std::make_unique<YerelMac>();
  std::string iki_bayt;
  for (int i = 0; i < 150; i++) iki_bayt += "ş";  // 300 bytes
  YerelMac_HataYaz(m.get(), iki_bayt.c_str());
  EXPECT_EQ(strlen(m->hata), 190u);
  EXPECT_EQ(std::string(m->hata), iki_bayt.substr(0, 190));
  std::string ascii(300, 'x');
  YerelMac_HataYaz(m.get(), ascii.c_str());
  EXPECT_EQ(strlen(m->hata), 191u);
  // A null text stores the same default message that a refusal without an error member gives.
  YerelMac_HataYaz(m.get(), nullptr);
  EXPECT_STREQ(m->hata, "Bilinmeyen hata.");
}

#ifdef KURAL_PROGRAMI
// The real rules program: a start with a bot seat, then the local seat's time-out.
TEST(YerelMac, PlaysAgainstTheRealRulesProgram) {
  // Seat 1 is a bot, so the real program also receives one hand-over before the match is ready.
  const uint8_t bot[6] = {0, 1};
  MacKaydi k;
  YerelMac* m = k.m.get();
  ASSERT_EQ(YerelMac_Kur(m, KURAL_PROGRAMI, "arkadas-0,klasik", 42, 2, kNisanci, bot, 0), 1);
  ASSERT_EQ(bekle(m), YEREL_YENI) << m->hata;
  EXPECT_EQ(m->hazir, 1);
  EXPECT_EQ(m->gorus_koltugu, 0);
  EXPECT_EQ(m->gorus.surum, KURAL_SURUM);
  ASSERT_NE(m->durum, nullptr);
  std::string once = m->durum;
  // The local seat's time-out may be accepted, giving a new state, or refused by the rules
  // program; both are allowed.
  ASSERT_EQ(YerelMac_Sure(m), 1);
  int r = bekle(m);
  EXPECT_TRUE(r == YEREL_YENI || r == YEREL_REDDETTI) << r << " " << m->hata;
  if (r == YEREL_YENI) {
    EXPECT_NE(once, m->durum);
  }
}
#endif

}  // namespace
