// The lobby's flow on a table state: opening and going back, the mode texts,
// the room code, starting the site game from a running match object, a room
// kept or reset when the lobby reopens, matches that must not reach the site,
// and the autopilot playing this player's seat of a site match.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/log/log.h"
#include "game/rules/kural_bot.h"
#include "game/table/game_types.h"
#include "game/table/kit/cizim.h"
#include "game/table/lobby/lobi.h"
#include "game/table/lobby/lobi_akis.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/match/uzak_mac.h"
#include "tests/input/input_fixture.h"
#include "tests/table/table_fixture.h"
#include "tests/table_site/site_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/world.h"

namespace {

std::unique_ptr<MasaDurumu> YeniMasa() {
  std::unique_ptr<MasaDurumu> m(new MasaDurumu{});
  m->kuruldu = 1;
  m->lobi_saniye = 60;
  m->oyuncu_sayisi = 2;
  m->otobaslat_sayaci = -1;
  for (int i = 0; i < MASA_KOLTUK; i++) m->kahramanlar[i] = uint8_t(i % 2);
  return m;
}

TEST(Lobby, OpeningFromSetupSavesTheSeatsAndGoingBackRestoresThem) {
  auto m = YeniMasa();
  m->oyuncu_sayisi = 6;
  const uint8_t kahramanlar[6] = {1, 1, 0, 1, 0, 0}, botlar[6] = {0, 0, 1, 0, 1, 1};
  memcpy(m->kahramanlar, kahramanlar, 6);
  memcpy(m->botlar, botlar, 6);
  m->tohum = 7;
  strcpy(m->lobi_mesaji, "eski");
  m->yardim_acik = m->baglanti_koptu = m->sure_doldu = m->lobi_basliyor = 1;
  Lobi_Ac(m.get());
  EXPECT_EQ(m->kip, MASA_KIP_LOBI);
  EXPECT_EQ(m->oyuncu_sayisi, 2);
  EXPECT_EQ(m->tohum, 7u * 1664525u + 1013904223u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->botlar), 6), std::string("\0\1\1\1\1\1", 6));
  EXPECT_EQ(m->lobi_mesaji[0] + m->yardim_acik + m->baglanti_koptu + m->sure_doldu + m->lobi_basliyor, 0);
  Lobi_Ac(m.get());  // again from the lobby: the saved copy stays
  m->lobi_acik = 1;
  Lobi_Geri(m.get());
  EXPECT_EQ(m->kip, MASA_KIP_KURULUM);
  EXPECT_EQ(m->lobi_acik, 0);
  EXPECT_EQ(m->oyuncu_sayisi, 6);
  EXPECT_EQ(memcmp(m->kahramanlar, kahramanlar, 6), 0);
  EXPECT_EQ(memcmp(m->botlar, botlar, 6), 0);
}

TEST(Lobby, ModeTextsFollowTheModeTheTurnTimeAndTheMapSwitch) {
  struct Durum {
    const char* harita;  // null: unset
    int32_t kip, saniye;
    const char* metin;
    int32_t harita_no;   // the map a local match is played on
  } durumlar[] = {
      {nullptr, 0, 60, "arkadas-60,macera", 1}, {"", 0, 0, "arkadas-0,macera", 1},
      {"0", 0, 30, "arkadas-30,klasik", 0},     {"1", 0, 120, "arkadas-120,macera", 1},
      {"02", 0, 60, "arkadas-60,macera", 1},    {"x", 1, 60, "eslesme,macera", 1},
      {"2", 0, 0, "arkadas-0", 2},              {"0", 1, 0, "eslesme,klasik", 0},
  };
  for (const Durum& d : durumlar) {
    if (d.harita)
      setenv("QND_HARITA", d.harita, 1);
    else
      unsetenv("QND_HARITA");
    auto m = YeniMasa();
    m->lobi_kipi = d.kip;
    m->lobi_saniye = d.saniye;
    char metin[48];
    Lobi_KipMetni(m.get(), metin, sizeof metin);
    EXPECT_STREQ(metin, d.metin) << (d.harita ? d.harita : "(unset)");
    EXPECT_EQ(Masa_Harita(), d.harita_no) << (d.harita ? d.harita : "(unset)");
    EXPECT_EQ(Lobi_Saniye(m.get()), d.kip == 1 ? 45 : d.saniye);
  }
  unsetenv("QND_HARITA");
}

TEST(Lobby, RoomCodesAreStableAndAvoidLookalikeCharacters) {
  char a[16], b[16];
  EXPECT_EQ(Lobi_OdaKodu(0, a, sizeof a), 7);
  Lobi_OdaKodu(0, b, sizeof b);
  EXPECT_STREQ(a, b);
  std::set<std::string> farkli;
  for (uint32_t n = 0; n < 2000; n++) {
    Lobi_OdaKodu(n * 2654435761u, a, sizeof a);
    ASSERT_EQ(a[3], '-') << a;
    EXPECT_EQ(strpbrk(a, "IO01"), nullptr) << a;
    farkli.insert(a);
  }
  EXPECT_GT(farkli.size(), 1900u) << "codes of different numbers should differ";
  EXPECT_EQ(Lobi_OdaKodu(5, a, 4), 7) << "the full length even when cut";
  EXPECT_EQ(strlen(a), 3u);
}

TEST(Lobby, StartingTheLocalSideNamesItsModeAndUsesTheProgramBesideThePlayer) {
  LogCapture log;
  auto m = YeniMasa();
  Lobi_Ac(m.get());
  Lobi_Baslat(m.get());
  EXPECT_EQ(log.Count("Masa: lobiden uzak maç (arkadas-60,macera, 2 oyuncu)"), 1);
  EXPECT_STREQ(m->oda_adi, "arkadas-60,macera");
  std::string yol = m->kural_yolu;
  EXPECT_NE(yol.find("quendra-kural"), std::string::npos) << yol;
  EXPECT_EQ(yol[0], '/') << "an absolute path beside the running program";
  EXPECT_EQ(m->lobi_acik, 1);
  if (m->mac) {
    YerelMac_Birak(m->mac);
    free(m->mac);
  }
}

// A local match started while `mac` still holds the site match must not
// send its commands to the site.
TEST(Lobby, ALocalMatchDetachesAHeldSiteMatch) {
  auto m = YeniMasa();
  std::unique_ptr<SiteMac> site(new SiteMac{});
  SiteMac_Kur(site.get(), nullptr);
  site->mac.hazir = 1;
  m->site_maci = site.get();
  m->mac = site.get();
  masa_yeni_oyun(m.get());
  EXPECT_EQ(m->mac, nullptr);
  EXPECT_EQ(m->kip, MASA_KIP_OYUN);
  EXPECT_EQ(m->site_maci, site.get());
}

class LobbySite : public SiteTest {
protected:
  std::unique_ptr<MasaDurumu> m = YeniMasa();
  // A running two-seat site match at the table, this player on seat 0; the
  // watch's reply is kept in `izlenen`.
  void SiteOyunu();
  std::string izlenen;
  // The engine's and the online client's clocks at `saat`, and a settled frame step.
  void Zaman(double saat) {
    zaman.time = float(saat);
    SetTime(saat);
    Settle();
  }
  void SetUp() override {
    SiteTest::SetUp();
    m->site_maci = site.get();
    m->site_acik = 1;
    m->kip = MASA_KIP_LOBI;
  }
  void TearDown() override {
    if (m->mac && m->mac != m->site_maci) {
      YerelMac_Birak(m->mac);
      free(m->mac);
    }
    SiteTest::TearDown();
  }
};

// The view object of seat `oyuncu` of a rules state.
std::string GorusNesnesi(const KuralDurum* d, int oyuncu) {
  std::unique_ptr<KuralDurum> g(new KuralDurum{});
  Kural_Gorus(d, oyuncu, g.get());
  std::string hex;
  char cift[3];
  for (size_t i = 0; i < sizeof(KuralDurum); i++) {
    snprintf(cift, sizeof cift, "%02x", reinterpret_cast<const uint8_t*>(g.get())[i]);
    hex += cift;
  }
  return "{\"surum\":10,\"boy\":1856,\"oyuncu\":" + std::to_string(oyuncu) + ",\"gorus\":\"" + hex + "\"}";
}

// A new adventure match of `koltuk` seats with the table's default heroes.
std::unique_ptr<KuralDurum> YeniMac(int koltuk) {
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  ayar.harita = 1;
  const uint8_t kahramanlar[6] = {0, 1, 0, 1, 0, 1};
  std::unique_ptr<KuralDurum> d(new KuralDurum{});
  EXPECT_EQ(Kural_YeniGenis(d.get(), &ayar, 99, koltuk, kahramanlar), 1);
  return d;
}

// A real six-seat view, so the integrity check has a match to compare.
std::string AltiKoltukGorusu() { return GorusNesnesi(YeniMac(6).get(), 0); }

TEST_F(LobbySite, ASixSeatRoomStartsASixSeatTableWithTheSitesSeats) {
  LogCapture log;
  std::string oyuncular;
  const char* adlar[6] = {"Ada", "Bora", "Cem", "Deniz", "Ece", "Fikret"};
  for (int i = 0; i < 6; i++)
    oyuncular += std::string(i ? "," : "") + "{\"seat\":" + std::to_string(i) + ",\"id\":" + std::to_string(i + 1) +
                 ",\"name\":\"" + adlar[i] + "\",\"data\":{\"kahraman\":\"" + (i % 3 ? "dev" : "nisanci") + "\"}}";
  OdaAc(Yanit(SiteNesne("active", 9, oyuncular, "\"view\":" + AltiKoltukGorusu() + ",\"waiting\":[0]")));
  SetTime(0.5);
  Settle();
  Site_LobiKaresi(&app, m.get());
  ASSERT_EQ(m->kip, MASA_KIP_OYUN) << m->lobi_mesaji;
  EXPECT_EQ(m->oyuncu_sayisi, 6);
  EXPECT_EQ(m->durum.oyuncu_sayisi, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->botlar), 6), std::string("\0\1\1\1\1\1", 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->kahramanlar), 6), std::string("\0\1\1\0\1\1", 6));
  EXPECT_STREQ(m->koltuk_adlari[5], "Fikret");
  EXPECT_EQ(m->lobi_acik, 1);
  EXPECT_STREQ(m->kural_yolu, "");
  EXPECT_EQ(log.Count("Masa: site maçı başladı (6 oyuncu, koltuk 0, arkadas-60,macera)"), 1);
  if (m->mac == site.get()) {
    // With the site's match in play, the first frame shows the site's view.
    EXPECT_EQ(memcmp(&m->durum, &site->mac.gorus, sizeof m->durum), 0);
  }
}

TEST_F(LobbySite, ReopeningKeepsAWatchedOpenRoomAndResetsAPlayedOne) {
  platform.Always("oyun/mac/ayril", 200, R"({"ok":true})");
  OdaAc(Yanit(SiteNesne("open", 2, kIkiOyuncu)));
  strcpy(m->oda_kodu, "UAY6CY");
  Lobi_Ac(m.get());
  EXPECT_EQ(site->oda.mac_kimligi, 5);
  EXPECT_NE(site->izleme, nullptr);
  EXPECT_STREQ(m->oda_kodu, "UAY6CY") << "the room is still there";

  site->mac.hazir = 1;  // as after a site game
  m->mac = site.get();
  Lobi_Ac(m.get());
  Settle();
  EXPECT_EQ(m->mac, nullptr);
  EXPECT_EQ(site->oda.mac_kimligi, 0);
  EXPECT_EQ(site->izleme, nullptr);
  EXPECT_EQ(site->app, &app);
  EXPECT_TRUE(platform.Seen("oyun/mac/ayril").empty()) << "a played room is left without a leave call";
  EXPECT_STREQ(m->oda_kodu, "") << "the played room's code does not wait in the entry";
}

TEST_F(LobbySite, RoomStepsReportTheirFailuresInTheLobbyMessage) {
  strcpy(m->lobi_mesaji, "önceki");
  EXPECT_EQ(Site_Kahraman(m.get(), 1), 0) << "no room yet";
  EXPECT_STREQ(m->lobi_mesaji, "önceki") << "an empty error text keeps the message";
  strcpy(m->oda_kodu, "--");
  m->kod_giriliyor = 1;
  EXPECT_EQ(Site_Katil(m.get()), 0);
  EXPECT_EQ(m->kod_giriliyor, 0);
  EXPECT_STREQ(m->lobi_mesaji, "Oda kodunu yaz.");
  platform.Once("oyun/mac/ac", 200, "<html>bad gateway</html>");
  EXPECT_EQ(Site_OdaAc(m.get()), 1);
  EXPECT_STREQ(m->lobi_mesaji, "");
  for (int i = 0; i < 40 && m->lobi_mesaji[0] == 0; i++) {
    Settle();
    Site_LobiKaresi(&app, m.get());
  }
  EXPECT_STRNE(m->lobi_mesaji, "");
  EXPECT_EQ(site->cagri, nullptr);
}

// The code entry on the lobby's screen, one frame of keys and typing each:
// Enter sends the code typed before it, Escape gives the entry up, and what
// came after either in the frame neither types on nor leaves the screen.
class LobbyCodeEntry : public LobbySite {
protected:
  struct Olay : InputFixture {
    using InputFixture::Key;
    using InputFixture::Typed;
  };
  void SetUp() override {
    LobbySite::SetUp();
    ASSERT_EQ(Input_Init(&app), 1);
  }
  void TearDown() override {
    Input_Shutdown(&app);
    LobbySite::TearDown();
  }
};

TEST_F(LobbyCodeEntry, EnterSendsTheCodeTypedBeforeItAndEscapeGivesTheEntryUp) {
  const SDL_Scancode enter = SDL_SCANCODE_RETURN, esc = SDL_SCANCODE_ESCAPE;
  auto tus = [](SDL_Scancode k, bool basili) { return Olay::Key(k, basili); };
  auto yaz = [](const char* t) { return Olay::Typed(t); };
  struct Durum {
    const char* not_;
    const char* once;
    std::vector<SDL_Event> kare;
    const char* gonderilen;  // null: no join call
    const char* kalan;       // the entry's code afterwards
  } durumlar[] = {
      {"a letter after Enter", "", {yaz("rs6"), tus(enter, true), yaz("x")}, "RS6", "RS6"},
      {"a quick hand", "",
       {tus(SDL_SCANCODE_D, true), yaz("d"), tus(SDL_SCANCODE_E, true), yaz("e"), tus(SDL_SCANCODE_D, false),
        tus(enter, true), tus(SDL_SCANCODE_E, false), tus(SDL_SCANCODE_F, true), yaz("f")},
       "DE", "DE"},
      {"Escape after Enter", "", {yaz("ab"), tus(enter, true), tus(esc, true)}, "AB", "AB"},
      {"letters and Enter after Escape", "AB", {tus(esc, true), yaz("q"), tus(enter, true)}, nullptr, "AB"},
  };
  platform.Always("oyun/mac/katil", 404, R"({"error":"Oda bulunamadı."})");
  Cizim c{};
  c.app = &app;
  c.olcek = 1;
  c.fare_x = c.fare_y = -100;
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.not_);
    Input_ReleaseAll(&app);
    strcpy(m->oda_kodu, d.once);
    m->kod_giriliyor = 1;
    m->kip = MASA_KIP_LOBI;
    size_t once = platform.Seen("oyun/mac/katil").size();
    Input_BeginFrame(&app);
    for (const SDL_Event& e : d.kare) Input_ProcessEventAged(&app, &e, 0);
    Input_EndEvents(&app);
    Panel_Lobi(m.get(), &c);
    EXPECT_EQ(m->kip, MASA_KIP_LOBI) << "the frame stays in the lobby";
    EXPECT_EQ(m->kod_giriliyor, 0);
    EXPECT_STREQ(m->oda_kodu, d.kalan);
    if (!d.gonderilen) {
      Settle();
      EXPECT_EQ(platform.Seen("oyun/mac/katil").size(), once);
      continue;
    }
    EXPECT_EQ(Bak(), YEREL_REDDETTI);
    auto gorulen = platform.Seen("oyun/mac/katil");
    ASSERT_EQ(gorulen.size(), once + 1);
    EXPECT_NE(gorulen.back().body.find(std::string("\"") + d.gonderilen + "\""), std::string::npos)
        << gorulen.back().body;
  }
}

// Log lines of the table, newest last.
std::vector<std::string> Gunluk(const MasaDurumu* m) {
  std::vector<std::string> satirlar;
  for (int j = 0; j < m->gunluk_sayisi; j++)
    satirlar.push_back(m->gunluk[(m->gunluk_basi + j - m->gunluk_sayisi + MASA_GUNLUK) % MASA_GUNLUK]);
  return satirlar;
}

void LobbySite::SiteOyunu() {
  std::string nesne = SiteNesne("active", 9, kIkiOyuncu, "\"view\":" + GorusNesnesi(YeniMac(2).get(), 0) +
                                                           ",\"waiting\":[1]");
  izlenen = Yanit(nesne);
  OdaAc(izlenen);
  Zaman(0.5);
  Site_LobiKaresi(&app, m.get());
  ASSERT_EQ(m->kip, MASA_KIP_OYUN) << m->lobi_mesaji;
  ASSERT_EQ(m->mac, m->site_maci);
}

// A site that stops answering stops the table (input closed, R and Esc
// offered) while the watch keeps trying; its answer lets the match go on. A
// watch the site refuses for a login it forgot loses the match, saying why.
TEST_F(LobbySite, ASiteThatStopsAnsweringStopsTheTableUntilItAnswersAgain) {
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(SiteOyunu());
  auto kare = [&](double saat) {
    Zaman(saat);
    Uzak_Yokla(m.get(), &app, 0.1f, 0.05f);
  };
  kare(1);
  EXPECT_EQ(m->baglanti_koptu, 0);

  platform.Always("oyun/mac", 502, "{}");
  kare(5);
  EXPECT_EQ(m->baglanti_koptu, 1);
  EXPECT_EQ(m->mac, m->site_maci) << "the match is kept while the watch tries again";
  EXPECT_NE(site->izleme, nullptr);
  EXPECT_EQ(Gunluk(m.get()).back(), "Bağlantı koptu: Sunucu hatası (HTTP 502); yeniden deneniyor.");
  EXPECT_EQ(Uzak_Mesgul(m.get()), 1);
  EXPECT_GE(masa_yeniden_deneme(m.get()), 0);
  EXPECT_EQ(masa_uzak_kalan(m.get()), -1) << "no turn clock while stopped";
  kare(6);
  EXPECT_EQ(log.Count("Masa: site maçı: bağlantı koptu (Sunucu hatası (HTTP 502)); yeniden deneniyor"), 1)
      << "said once";

  platform.Always("oyun/mac", 200, izlenen);
  kare(20);
  EXPECT_EQ(m->baglanti_koptu, 0);
  EXPECT_EQ(Gunluk(m.get()).back(), "Bağlantı geri geldi.");
  EXPECT_EQ(masa_yeniden_deneme(m.get()), -1);

  platform.Always("oyun/mac", 401, R"({"error":"Giriş gerekli"})");
  kare(40);
  EXPECT_EQ(m->baglanti_koptu, 1);
  EXPECT_EQ(m->mac, nullptr) << "the site will not be asked again";
  EXPECT_EQ(Gunluk(m.get()).back(), "Bağlantı koptu: Kestrune girişi sona erdi: yeniden giriş yapın");
  EXPECT_EQ(masa_yeniden_deneme(m.get()), -1);
}

// A seat whose time ran out is played by the site's bot: the seat shows it,
// and this player's own seat says so in the log once.
TEST_F(LobbySite, AnAwaySeatIsShownAndThePlayersOwnTimeOutIsLogged) {
  ASSERT_NO_FATAL_FAILURE(SiteOyunu());
  EXPECT_EQ(masa_koltuk_uzakta(m.get(), 0), 0);
  std::string oyuncular = kIkiOyuncu;
  oyuncular.replace(oyuncular.find("\"data\""), 0, "\"away\":true,");
  std::string nesne = SiteNesne("active", 10, oyuncular, "\"view\":" + GorusNesnesi(YeniMac(2).get(), 0) +
                                                           ",\"waiting\":[1]");
  platform.Always("oyun/mac", 200, Yanit(nesne));
  for (double saat : {5.0, 10.0, 15.0}) {
    Zaman(saat);
    Uzak_Yokla(m.get(), &app, 0.1f, 0.05f);
  }
  EXPECT_EQ(masa_koltuk_uzakta(m.get(), 0), 1);
  EXPECT_EQ(masa_koltuk_uzakta(m.get(), 1), 0);
  int n = 0;
  for (const std::string& satir : Gunluk(m.get())) n += satir == "Süre doldu: sıranı sunucunun botu oynadı.";
  EXPECT_EQ(n, 1);
}

// Removing the table during a site match releases the site match once and
// never as a rules-program match (ASan reports a second release).
TEST_F(LobbySite, RemovingTheTableDuringASiteMatchReleasesItOnce) {
  ASSERT_EQ(World_Init(&app), 1);
  Game_RegisterTypes(&app);
  Entity e = Entity_Create(&app);
  Component_Add(&app, e, MASA_TIPI);
  MasaDurumu* t = &static_cast<Masa*>(Component_Get(&app, e, MASA_TIPI))->masa;
  SiteMac* s = static_cast<SiteMac*>(calloc(1, sizeof(SiteMac)));
  SiteMac_Kur(s, &app);
  s->izleme = Online_WatchMatch(&app, 5);
  s->mac.hazir = 1;
  s->mac.durum = nullptr;
  t->site_maci = s;
  t->mac = s;
  t->giris_paneli = calloc(1, 64);
  Component_Remove(&app, e, MASA_TIPI);
  World_Clear(&app);
  World_Shutdown(&app);
}

// Under the autopilot this player's seat of a site match is played by the
// table's bot through the site's command call, and its hand is the one shown;
// without it the seat waits for the person.
class SiteAutopilot : public SiteTest, public ::testing::WithParamInterface<int> {
protected:
  std::unique_ptr<Masa> masa{new Masa{}};
  MasaDurumu* m = &masa->masa;
  void TearDown() override {
    m->mac = nullptr;
    SiteTest::TearDown();
  }
};

TEST_P(SiteAutopilot, PlaysThisPlayersSeatOnlyUnderTheAutopilot) {
  int otopilot = GetParam();
  *m = *YeniMasa();
  m->otopilot = uint8_t(otopilot);
  m->site_maci = site.get();
  m->site_acik = 1;
  m->kip = MASA_KIP_LOBI;
  // Seat 0 plays its first turn; then seat 1, this player's, is to roll.
  std::unique_ptr<KuralDurum> d = YeniMac(2);
  std::unique_ptr<KuralOlayListesi> olaylar(new KuralOlayListesi{});
  uint64_t rastgele = 7;
  for (int i = 0; i < 200 && !(d->sira == 1 && d->evre == KURAL_EVRE_TUR_BASI); i++) {
    KuralKomut k{};
    Bot_Sec(&k, d.get(), Kural_KimOynar(d.get()), 1, &rastgele);
    ASSERT_NE(Kural_Uygula(d.get(), &k, olaylar.get()), 1);
  }
  ASSERT_EQ(d->sira, 1);
  std::string nesne = SiteNesne("active", 9, kIkiOyuncu, "\"view\":" + GorusNesnesi(d.get(), 1) + ",\"waiting\":[1]");
  nesne.replace(nesne.find("\"mySeat\":0"), 10, "\"mySeat\":1");
  OdaAc(Yanit(nesne));
  platform.Always("oyun/mac/komut", 200, R"({"ok":true})");
  SetTime(0.5);
  Settle();
  Site_LobiKaresi(&app, m);
  ASSERT_EQ(m->kip, MASA_KIP_OYUN) << m->lobi_mesaji;
  EXPECT_EQ(m->el_koltugu, 1) << "the hand shown is this player's";
  EXPECT_EQ(m->gorus_koltugu, 1);

  Cizim c{};
  c.app = &app;
  for (int i = 0; i < 30 && platform.Seen("oyun/mac/komut").empty(); i++) {
    oyun_karesi(masa.get(), m, &c, 0.1f);
    Settle();
  }
  auto komutlar = platform.Seen("oyun/mac/komut");
  ASSERT_EQ(komutlar.size(), size_t(otopilot));
  if (otopilot) {
    // A legal command of seat 1 in the view it was chosen on.
    int tur = -1, a = 0, b = 0, kc = 0;
    size_t at = komutlar[0].body.find("\"command\":");
    ASSERT_NE(at, std::string::npos) << komutlar[0].body;
    ASSERT_EQ(sscanf(komutlar[0].body.c_str() + at, "\"command\":{\"tur\":%d,\"a\":%d,\"b\":%d,\"c\":%d", &tur, &a, &b, &kc), 4);
    KuralKomut k{uint8_t(tur), 1, int8_t(a), int8_t(b), int8_t(kc)};
    EXPECT_TRUE(Kural_GecerliMi(&m->durum, &k)) << komutlar[0].body;
  }
}

INSTANTIATE_TEST_SUITE_P(PersonOrAutopilot, SiteAutopilot, ::testing::Values(0, 1));

}  // namespace
