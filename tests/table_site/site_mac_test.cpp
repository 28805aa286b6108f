// The site match against the scripted platform: room codes, the watch's
// match objects and moves, commands awaited until their version arrives,
// conflicts, closed rooms and leaving.
#include <cstring>

#include "tests/table_site/site_fixture.h"

namespace {

const std::string kSuruyor = SiteNesne("active", 3, kIkiOyuncu, "\"view\":" + SiteGorus(0) + ",\"waiting\":[0]");

// The join call always answers 404, so every case that reaches the site ends refused, and only the
// request body shows what was sent. From the table, letters are upper-cased, spaces, dashes and
// punctuation are dropped, and at most 15 characters are kept. For example, the 16 letters of "ab
// cd?ef gh-jk.mn pq rs" arrive as "ABCDEFGHJKMNPQR". A code that leaves nothing, like "--", is
// refused at once with "Oda kodunu yaz.".
TEST_F(SiteTest, RoomCodesAreNormalisedBeforeJoining) {
  struct Durum {
    const char* yazilan;
    const char* gonderilen;  // null: refused without a call
  } durumlar[] = {
      {"abc-def", "ABCDEF"},
      {"--", nullptr},
      {"ab cd?ef gh-jk.mn pq rs", "ABCDEFGHJKMNPQR"},
      {"abcdefghjkmnpqrstuvw", "ABCDEFGHJKMNPQR"},
  };
  platform.Always("oyun/mac/katil", 404, R"({"error":"Oda bulunamadı."})");
  for (const Durum& d : durumlar) {
    // Each case starts from a freshly set up site match, so the previous case's refused join
    // leaves no pending call behind.
    SiteMac_Kur(site.get(), &app);
    // Calls seen so far, so the size check below counts only this case's join.
    size_t once = platform.Seen("oyun/mac/katil").size();
    int sonuc = SiteMac_Katil(site.get(), d.yazilan);
    if (!d.gonderilen) {
      EXPECT_EQ(sonuc, 0) << d.yazilan;
      EXPECT_STREQ(site->mac.hata, "Oda kodunu yaz.");
      continue;
    }
    ASSERT_EQ(sonuc, 1) << d.yazilan;
    // While the first join is still pending, a second join returns 0 and is not sent.
    EXPECT_EQ(SiteMac_Katil(site.get(), "XYZ"), 0) << "one call at a time";
    // The 404 reply's "error" text becomes mac.hata, and the poll reports YEREL_REDDETTI.
    EXPECT_EQ(Bak(), YEREL_REDDETTI);
    EXPECT_STREQ(site->mac.hata, "Oda bulunamadı.");
    auto gorulen = platform.Seen("oyun/mac/katil");
    ASSERT_EQ(gorulen.size(), once + 1);
    // The code is looked for with its quotes, so a longer code that merely contains it would not
    // match.
    EXPECT_NE(gorulen.back().body.find(std::string("\"") + d.gonderilen + "\""), std::string::npos)
        << gorulen.back().body;
  }
  // A null code is refused.
  EXPECT_EQ(SiteMac_Katil(site.get(), nullptr), 0);
}

// OdaAc opens an open room at version 1. Its watch then returns kSuruyor on every poll.
// SiteMac_Kurucu holds because the match's host id 1 is the id of the user the fixture logs in.
TEST_F(SiteTest, TheWatchStartsTheMatchAndASentCommandIsAwaitedUntilItsVersion) {
  OdaAc(Yanit(kSuruyor));
  EXPECT_TRUE(SiteMac_Kurucu(site.get()));
  auto ac = platform.Seen("oyun/mac/ac");
  ASSERT_EQ(ac.size(), 1u);
  EXPECT_NE(ac[0].body.find("\"engine\":\"quendra\""), std::string::npos) << ac[0].body;
  EXPECT_NE(ac[0].body.find("\"mode\":\"arkadas-60,macera\""), std::string::npos) << ac[0].body;

  // The first poll brings the active match at version 3: YEREL_YENI, ready, two seats from the two
  // players, and seat 0 waiting. Repeating the same reply at 0.6 brings nothing new.
  EXPECT_EQ(Izle(0.5), YEREL_YENI);
  EXPECT_TRUE(site->mac.hazir);
  EXPECT_EQ(site->mac.koltuk_sayisi, 2);
  EXPECT_EQ(site->mac.bekleyen, 0);
  EXPECT_EQ(Izle(0.6), YEREL_BOSTA);

  struct Durum {
    const char* yanit;   // reply to the command
    double bitis;        // engine time at which the wait is over
    bool surum_gelir;    // the watch then brings version 4
  } durumlar[] = {
      {R"({"match":{"ver":4}})", 5, true},   // the version arrives at 5 s
      {R"({"ok":true})", 10, false},         // held version 3 + 1 never arrives: 10 s
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.yanit);
    // The watch answers "same" while the command is out, so no version arrives before the case's
    // own step.
    platform.Always("oyun/mac", 200, R"({"same":true})");
    platform.Once("oyun/mac/komut", 200, d.yanit);
    // The engine clock is put at 100; the waits are measured from this time, and 104.9 lies inside
    // both.
    zaman.time = 100;
    KuralKomut komut{uint8_t(KURAL_KOMUT_ZAR), 0, 0, 0, 0};
    int64_t beklenen = d.surum_gelir ? 4 : site->oda.surum + 1;
    ASSERT_EQ(SiteMac_Komut(site.get(), &komut), 1);
    EXPECT_TRUE(SiteMac_Yolda(site.get())) << "the call is pending";
    // One frame lets the command's reply arrive. SiteMac_Bak reads the awaited version either from
    // the reply's match (4) or, when the reply has none, as the held version plus one.
    Settle();
    SiteMac_Bak(site.get());
    EXPECT_EQ(site->beklenen_surum, beklenen);
    zaman.time = 104.9f;
    EXPECT_TRUE(SiteMac_Yolda(site.get()));
    if (d.surum_gelir) {
      site->oda.surum = 3;
      platform.Always("oyun/mac", 200,
                      "{\"match\":" + SiteNesne("active", 4, kIkiOyuncu, "\"view\":" + SiteGorus(0) +
                                                                              ",\"waiting\":[1]") + "}");
      // Izle moves the online test clock, not the engine time, so the watch polls again. Version 4
      // arriving ends the wait, and "waiting":[1] becomes bekleyen 1.
      EXPECT_EQ(Izle(50), YEREL_YENI);
      EXPECT_FALSE(SiteMac_Yolda(site.get()));
      EXPECT_EQ(site->mac.bekleyen, 1);
    } else {
      // At 110, which is 10 s after the send, the wait runs out without its version arriving.
      zaman.time = float(100 + d.bitis);
      EXPECT_FALSE(SiteMac_Yolda(site.get()));
    }
  }
  auto komutlar = platform.Seen("oyun/mac/komut");
  ASSERT_EQ(komutlar.size(), 2u);
  // The first command's body holds the four fields of the KuralKomut in the order tur, a, b, c.
  EXPECT_NE(komutlar[0].body.find(R"({"tur":0,"a":0,"b":0,"c":0})"), std::string::npos) << komutlar[0].body;
}

// A 409 answer to a command is not a rejection: it leaves the error text empty and makes the watch
// poll again.
TEST_F(SiteTest, AConflictIsNoErrorAndAsksTheWatchAgain) {
  OdaAc(Yanit(kSuruyor));
  EXPECT_EQ(Izle(0.5), YEREL_YENI);
  platform.Once("oyun/mac/komut", 409, R"({"error":"Sıra sende değil."})");
  // Polls seen before the command, so the check below counts only polls made after the conflict.
  size_t yoklama = platform.Seen("oyun/mac").size();
  KuralKomut komut{uint8_t(KURAL_KOMUT_ZAR), 0, 0, 0, 0};
  ASSERT_EQ(SiteMac_Komut(site.get(), &komut), 1);
  EXPECT_NE(Bak(), YEREL_REDDETTI);
  EXPECT_STREQ(site->mac.hata, "");
  Settle();
  EXPECT_GT(platform.Seen("oyun/mac").size(), yoklama) << "the watch was not asked again";
}

// For each bad watch reply the poll fails with YEREL_BOZUK and its own error text. The event count
// set to 2 beforehand is left as it was, even when the reply's first move is well formed.
TEST_F(SiteTest, BadWatchRepliesFailThePollAndKeepTheQueue) {
  struct Durum {
    std::string izlenen;
    const char* hata;
  } durumlar[] = {
      {"{\"match\":" + SiteNesne("archived", 2, kIkiOyuncu) + "}", "Oda kapandı."},
      {R"({"match":{"status":"open","id":5,"ver":2,"players":[{"seat":1,"id":2}]}})", "Bu odada artık koltuğun yok."},
      {"{\"match\":" + kSuruyor +
           R"(,"moves":[{"id":1,"move":{"t":3,"o":0,"h":0,"a":1,"b":0}},{"id":2,"move":{"t":3}}]})",
       "Olaylar okunamadı."},
      {"{\"match\":{\"status\":\"active\",\"id\":5,\"players\":[]}}", "Maçın oyuncuları bozuk."},
  };
  // Each case polls at a later online clock time than the one before: 100, 200, 300, 400.
  double saat = 0;
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.hata);
    SiteMac_Birak(site.get());
    SiteMac_Kur(site.get(), &app);
    OdaAc(d.izlenen);
    // Stands for two events already queued; a failing poll must not change them.
    site->mac.olay_sayisi = 2;
    EXPECT_EQ(Izle(saat += 100), YEREL_BOZUK);
    EXPECT_STREQ(site->mac.hata, d.hata);
    EXPECT_EQ(site->mac.olay_sayisi, 2);
  }
}

// The join reply (version 3) sets up the state without queuing moves. The watch's version 4 then
// queues its single move, whose "t":3 becomes tur 3.
TEST_F(SiteTest, JoiningARunningRoomReadsItsStateAndQueuesMovesOnlyFromTheWatch) {
  platform.Once("oyun/mac/katil", 200, "{\"match\":" + kSuruyor + "}");
  platform.Always("oyun/mac", 200,
                  "{\"match\":" + SiteNesne("active", 4, kIkiOyuncu, "\"view\":" + SiteGorus(0) + ",\"waiting\":[1]") +
                      R"(,"moves":[{"id":1,"move":{"t":3,"o":0,"h":0,"a":1,"b":0}}]})");
  ASSERT_EQ(SiteMac_Katil(site.get(), "abc-def"), 1);
  EXPECT_EQ(Bak(), YEREL_BOSTA);
  EXPECT_TRUE(site->mac.hazir);
  EXPECT_EQ(site->mac.olay_sayisi, 0);
  EXPECT_EQ(Izle(0.5), YEREL_YENI);
  EXPECT_EQ(site->mac.olay_sayisi, 1);
  EXPECT_EQ(site->mac.olay[0].tur, 3);
}

// Leaving calls the site only for an "open" room, not a "done" one. Either way it clears the match
// id and the watch, keeps the app, and sets the seat back to -1.
TEST_F(SiteTest, LeavingSendsALeaveCallOnlyWhileTheRoomIsOpenOrRunning) {
  platform.Always("oyun/mac/ayril", 200, R"({"ok":true})");
  for (const char* durum : {"open", "done"}) {
    SCOPED_TRACE(durum);
    SiteMac_Birak(site.get());
    SiteMac_Kur(site.get(), &app);
    OdaAc(Yanit(SiteNesne(durum, 2, kIkiOyuncu)));
    Izle(0.5);
    size_t once = platform.Seen("oyun/mac/ayril").size();
    SiteMac_Ayril(site.get());
    Settle();
    // The strcmp test adds 1 only in the "open" case.
    EXPECT_EQ(platform.Seen("oyun/mac/ayril").size(), once + (strcmp(durum, "open") == 0));
    EXPECT_EQ(site->oda.mac_kimligi, 0);
    EXPECT_EQ(site->izleme, nullptr);
    EXPECT_EQ(site->app, &app);
    EXPECT_EQ(site->oda.koltugum, -1);
  }
}

}  // namespace
