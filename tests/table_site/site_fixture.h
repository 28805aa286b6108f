#pragma once
// A logged-in online client on the scripted platform with an engine clock
// the test moves, and canned match objects of the platform's match service.
#include <memory>
#include <string>

#include "core/time/time.h"
#include "game/table/site/site_mac.h"
#include "tests/online/online_fixture.h"

// A view object of seat `oyuncu` whose bytes are all `bayt` (hex digits).
inline std::string SiteGorus(int oyuncu, const char* bayt = "00") {
  std::string hex;
  for (int i = 0; i < 1856; i++) hex += bayt;
  return "{\"surum\":10,\"boy\":1856,\"oyuncu\":" + std::to_string(oyuncu) + ",\"gorus\":\"" + hex + "\"}";
}

// A match object: `status`, version, the players' members, and the running
// match's members (view and waiting) when `oyun` is given.
inline std::string SiteNesne(const std::string& status, int ver, const std::string& oyuncular,
                             const std::string& oyun = "", const std::string& ekler = "") {
  return "{\"status\":\"" + status + "\",\"id\":5,\"ver\":" + std::to_string(ver) +
         ",\"host\":1,\"mySeat\":0,\"maxPlayers\":4,\"code\":\"ABCDEF\",\"mode\":\"arkadas-60,macera\",\"players\":[" +
         oyuncular + "]" + (oyun.empty() ? "" : "," + oyun) + ekler + "}";
}

inline const char kIkiOyuncu[] =
    "{\"seat\":0,\"id\":1,\"name\":\"Ada\",\"data\":{\"kahraman\":\"nisanci\"}},"
    "{\"seat\":1,\"id\":2,\"name\":\"Bora\",\"data\":{\"kahraman\":\"dev\"},\"ready\":true}";

class SiteTest : public OnlineTest {
protected:
  Time zaman{};
  std::unique_ptr<SiteMac> site{new SiteMac{}};
  void SetUp() override {
    OnlineTest::SetUp();
    app.time = &zaman;
    SetTime(0);
    Online_TestSetFocused(&app, 1);
    platform.Always("oyun/ben", 200, R"({"user":{"id":1,"name":"Ada"}})");
    WriteTokenFile(platform.Base(), TestToken(30, 's'));
    ASSERT_EQ(Init(platform.Base()), 1);
    Settle();
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    SiteMac_Kur(site.get(), &app);
  }
  void TearDown() override {
    SiteMac_Birak(site.get());
    OnlineTest::TearDown();
    app.time = nullptr;
  }
  // Frames until the poll answers something other than "pending", at most 40.
  int Bak() {
    int sonuc = 0;
    for (int i = 0; i < 40 && (sonuc = SiteMac_Bak(site.get())) == 0; i++) Settle();
    return sonuc;
  }
  // Lets the watch poll once more (its schedule runs on the online test clock).
  int Izle(double saat) {
    SetTime(saat);
    Settle();
    return SiteMac_Bak(site.get());
  }
  // Opens a room that the watch then reports with the reply `izlenen` on every poll.
  void OdaAc(const std::string& izlenen) {
    platform.Once("oyun/mac/ac", 200, "{\"match\":" + SiteNesne("open", 1, "{\"seat\":0,\"id\":1}") + "}");
    platform.Always("oyun/mac", 200, izlenen);
    ASSERT_EQ(SiteMac_Ac(site.get(), "arkadas-60,macera", 4), 1);
    ASSERT_EQ(Bak(), YEREL_BOSTA) << site->mac.hata;
    ASSERT_NE(site->izleme, nullptr);
  }
  static std::string Yanit(const std::string& nesne) { return "{\"match\":" + nesne + "}"; }
};
