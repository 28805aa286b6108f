// The site match reader on canned match objects: rooms, running and done
// matches, the error texts of malformed replies, and moves into events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "game/table/remote/match/yerel_mac.h"
#include "game/table/remote/site/site_oku.h"
#include "tests/common/allocation_failures.h"

namespace {

// The gorus member always holds 2 * 1856 characters whatever boy says, so boy 1800 makes a reply
// whose declared size disagrees with its data.
std::string gorus(int oyuncu, int boy = 1856) {
  return "{\"surum\":10,\"boy\":" + std::to_string(boy) + ",\"oyuncu\":" + std::to_string(oyuncu) + ",\"gorus\":\"" +
         std::string(2 * 1856, 'c') + "\"}";
}

// ekler is raw JSON appended after id and must start with a comma.
std::string oyuncu(int koltuk, int kimlik, const std::string& ekler = "") {
  return "{\"seat\":" + std::to_string(koltuk) + ",\"id\":" + std::to_string(kimlik) + ekler + "}";
}

// A running match of seats 0 and 1, this user on seat 1; members may be replaced.
struct Nesne {
  // Each member is raw JSON text. An empty view or waiting leaves that member out entirely.
  std::string status = "\"active\"", id = "7", players = "[" + oyuncu(0, 10) + "," + oyuncu(1, 11) + "]";
  std::string view = gorus(1), waiting = "[1]", ekler = ",\"mySeat\":1";
  std::string metin() const {
    std::string s = "{\"status\":" + status + ",\"id\":" + id + ",\"players\":" + players + ekler;
    if (!view.empty()) s += ",\"view\":" + view;
    if (!waiting.empty()) s += ",\"waiting\":" + waiting;
    return s + "}";
  }
};

// Seats 20 to 22, local seat 2, bekleyen -1 and room id 99 differ from what a good read of the
// default object writes, so any write by a failing read shows up in the byte comparisons.
struct Kayit {
  std::unique_ptr<YerelMac> mac{new YerelMac{}};
  SiteOda oda{};
  Kayit() {
    mac->koltuk_sayisi = 3;
    for (int i = 0; i < 3; i++) mac->koltuk_no[i] = 20 + i;
    mac->yerel_koltuk = 2;
    mac->bekleyen = -1;
    oda.mac_kimligi = 99;
  }
  int oku(const std::string& metin) { return SiteOku_Mac(&oda, mac.get(), metin.c_str()); }
};

// Every reply must return 0 and set hata while leaving the room and match part byte-for-byte
// unchanged. The player cases split between the two messages: duplicate seats, seat 256, a missing
// id and nine players are unreadable, while seven players or a lone seat 1 are broken.
TEST(SiteOku, MalformedRepliesKeepTheRecordAndNameTheFault) {
  auto nesne = [](auto degistir) {
    Nesne n;
    degistir(n);
    return n.metin();
  };
  struct Durum {
    std::string metin, hata;
  } durumlar[] = {
      {"<html><body>502 Bad Gateway</body></html>", "Sitenin yanıtı bozuk."},
      {Nesne{}.metin().substr(0, 120), "Sitenin yanıtı bozuk."},
      {nesne([](Nesne& n) { n.status = "1"; }), "Maç okunamadı."},
      {nesne([](Nesne& n) { n.id = "7.5"; }), "Maç okunamadı."},
      {nesne([](Nesne& n) { n.players = "{}"; }), "Maçın oyuncuları okunamadı."},
      {nesne([](Nesne& n) { n.players = "[]"; }), "Maçın oyuncuları bozuk."},
      {nesne([](Nesne& n) { n.players = "[" + oyuncu(0, 1) + "," + oyuncu(0, 2) + "]"; }),
       "Maçın oyuncuları okunamadı."},
      {nesne([](Nesne& n) { n.players = "[" + oyuncu(256, 1) + "]"; }), "Maçın oyuncuları okunamadı."},
      {nesne([](Nesne& n) { n.players = "[{\"seat\":0}]"; }), "Maçın oyuncuları okunamadı."},
      {nesne([](Nesne& n) {
         n.players = "[";
         for (int i = 0; i < 9; i++) n.players += (i ? "," : "") + oyuncu(i, i);
         n.players += "]";
       }),
       "Maçın oyuncuları okunamadı."},
      {nesne([](Nesne& n) {
         n.players = "[";
         for (int i = 0; i < 7; i++) n.players += (i ? "," : "") + oyuncu(i, i);
         n.players += "]";
       }),
       "Maçın oyuncuları bozuk."},
      {nesne([](Nesne& n) { n.players = "[" + oyuncu(1, 1) + "]"; }), "Maçın oyuncuları bozuk."},
      {nesne([](Nesne& n) { n.ekler = ",\"mySeat\":4"; }), "Bu maçta koltuğun yok."},
      {nesne([](Nesne& n) { n.view = gorus(1, 1800); }), "Oyunu güncelle: maçın biçimi bu oyunla uyuşmuyor."},
      {nesne([](Nesne& n) { n.view = ""; }), "Görüş okunamadı."},
      {nesne([](Nesne& n) { n.waiting = ""; }), "Bekleyen koltuk okunamadı."},
      {nesne([](Nesne& n) { n.waiting = "[\"1\"]"; }), "Bekleyen koltuk okunamadı."},
      {nesne([](Nesne& n) { n.waiting = "[300]"; }), "Bekleyen koltuk okunamadı."},
  };
  for (const Durum& d : durumlar) {
    Kayit k;
    SiteOda once = k.oda;
    YerelMac mac_once = *k.mac;
    EXPECT_EQ(k.oku(d.metin), 0) << d.metin.substr(0, 200);
    EXPECT_STREQ(k.mac->hata, d.hata.c_str()) << d.metin.substr(0, 200);
    EXPECT_EQ(memcmp(&once, &k.oda, sizeof once), 0) << "room changed: " << d.hata;
    // hata is the only field a failing read may change, so the old text is copied back before
    // comparing the rest.
    memcpy(k.mac->hata, mac_once.hata, sizeof mac_once.hata);
    EXPECT_EQ(memcmp(&mac_once, k.mac.get(), sizeof mac_once), 0) << "match part changed: " << d.hata;
  }
  Kayit k;
  // A null text gets the same message as a non-JSON reply.
  EXPECT_EQ(SiteOku_Mac(&k.oda, k.mac.get(), nullptr), 0);
  EXPECT_STREQ(k.mac->hata, "Sitenin yanıtı bozuk.");
}

TEST(SiteOku, PlayersAreStoredInSeatOrderAndTheLocalSeatIsFound) {
  Kayit k;
  Nesne n;
  // Seats arrive as 3, 0, 1 and must be stored as 0, 1, 3. The expected heroes show "nisanci" as
  // 0, "dev" as 1 and "ejder" as -1.
  n.players = "[" + oyuncu(3, 30, ",\"name\":\"Üç\",\"data\":{\"kahraman\":\"dev\"},\"ready\":true") + "," +
              oyuncu(0, 10, ",\"data\":{\"kahraman\":\"nisanci\"},\"away\":true") + "," +
              oyuncu(1, 11, ",\"data\":{\"kahraman\":\"ejder\"},\"left\":1") + "]";
  n.ekler = ",\"mySeat\":3,\"ver\":12,\"host\":10,\"myTurn\":true,\"maxPlayers\":4,\"mode\":\"arkadas-60,macera\"";
  n.view = gorus(2);
  n.waiting = "[]";
  ASSERT_EQ(k.oku(n.metin()), SITE_OKU_MAC) << k.mac->hata;
  ASSERT_EQ(k.oda.oyuncu_sayisi, 3);
  int koltuklar[3], kahramanlar[3];
  for (int i = 0; i < 3; i++) {
    koltuklar[i] = k.oda.oyuncular[i].koltuk;
    kahramanlar[i] = k.oda.oyuncular[i].kahraman;
  }
  EXPECT_EQ((std::vector<int>(koltuklar, koltuklar + 3)), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ((std::vector<int>(kahramanlar, kahramanlar + 3)), (std::vector<int>{0, -1, 1}));
  EXPECT_STREQ(k.oda.oyuncular[2].ad, "Üç");
  EXPECT_TRUE(k.oda.oyuncular[2].hazir && k.oda.oyuncular[0].uzakta && k.oda.oyuncular[1].ayrildi);
  // SiteOku_Koltuk maps a seat number to its index in the stored list; seat 2 is absent, so it
  // gives -1.
  EXPECT_EQ(SiteOku_Koltuk(&k.oda, 3), 2);
  EXPECT_EQ(SiteOku_Koltuk(&k.oda, 2), -1);
  EXPECT_EQ(k.mac->koltuk_sayisi, 3);
  EXPECT_EQ(k.mac->yerel_koltuk, 2);
  EXPECT_EQ((std::vector<int>(k.mac->koltuk_no, k.mac->koltuk_no + 3)), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(k.mac->bekleyen, 0) << "an empty waiting list names the lowest seat";
  // The view's oyuncu 2 is stored as the view seat, and myTurn true shows up as siram 1.
  EXPECT_EQ(k.mac->gorus_koltugu, 2);
  EXPECT_TRUE(k.mac->hazir);
  EXPECT_FALSE(k.mac->bitti);
  EXPECT_EQ(k.oda.surum, 12);
  EXPECT_EQ(k.oda.kurucu, 10);
  EXPECT_EQ(k.oda.siram, 1);
  EXPECT_STREQ(k.oda.kip, "arkadas-60,macera");
}

// Open and closed rooms, and a done room without a view, return SITE_OKU_ODA and leave the match
// part as it was. Only a done room with a view fills the match, taking each seat's place into
// sira.
TEST(SiteOku, RoomsWithoutARunningMatchLeaveTheMatchPartAlone) {
  struct Durum {
    const char* status;
    bool view;
    int sonuc;
    int durum;
  } durumlar[] = {
      {"\"open\"", true, SITE_OKU_ODA, SITE_ACIK},
      {"\"done\"", false, SITE_OKU_ODA, SITE_BITTI},
      {"\"closed\"", true, SITE_OKU_ODA, SITE_KAPALI},
      {"\"done\"", true, SITE_OKU_MAC, SITE_BITTI},
  };
  for (const Durum& d : durumlar) {
    Kayit k;
    YerelMac once = *k.mac;
    Nesne n;
    n.status = d.status;
    if (!d.view) n.view = "";
    n.players = "[" + oyuncu(0, 10, ",\"place\":2") + "," + oyuncu(1, 11, ",\"place\":1") + "]";
    n.ekler = ",\"mySeat\":1,\"maxPlayers\":9,\"code\":\"ABCDEFGHJKLMNPQRSTUV\",\"result\":{\"reason\":\"bitti\"}";
    ASSERT_EQ(k.oku(n.metin()), d.sonuc) << d.status << " " << k.mac->hata;
    EXPECT_EQ(k.oda.durum, d.durum);
    // The test expects maxPlayers 9 with two players to be stored as 2, and the 20-letter code to
    // be cut to 15.
    EXPECT_EQ(k.oda.azami_oyuncu, 2);
    EXPECT_STREQ(k.oda.kod, "ABCDEFGHJKLMNPQ");
    EXPECT_STREQ(k.oda.bitis, "bitti");
    if (d.sonuc == SITE_OKU_ODA) {
      EXPECT_EQ(memcmp(&once, k.mac.get(), sizeof once), 0) << d.status;
    } else {
      EXPECT_TRUE(k.mac->bitti);
      EXPECT_EQ(k.mac->bekleyen, -1);
      EXPECT_EQ(k.mac->sira[0], 2);
      EXPECT_EQ(k.mac->sira[1], 1);
    }
  }
}

// Each allocation of a read failing in turn, by either allocator: nothing
// leaves the reader; a read that fails names its fault and leaves the room
// and the match part as they were, and the next read takes the object whole.
TEST(SiteOku, AllocationsFailingInTurnLeaveTheRecordAsItWas) {
  Nesne oda_nesnesi;
  oda_nesnesi.status = "\"open\"";
  // Each object is read once per allocator with its nth allocation failing, for n = 0, 1, and so
  // on. The loop stops when a read made no more than n allocations, because the nth one was never
  // reached.
  for (const std::string& metin : {Nesne{}.metin(), oda_nesnesi.metin()}) {
    for (const AllocationFailure& failure : kAllocationFailures) {
      int64_t basarisiz = 0, cagrilar = 0;
      for (int64_t n = 0;; n++) {
        SCOPED_TRACE(std::string(failure.name) + " " + std::to_string(n) + " failing, " + metin.substr(0, 20));
        Kayit k;
        const SiteOda once = k.oda;
        const std::unique_ptr<YerelMac> mac_once(new YerelMac(*k.mac));
        // Counting from here limits the tally to this read's allocations.
        const int64_t before = failure.count();
        failure.fail(n);
        int sonuc = -1;
        try {
          sonuc = k.oku(metin);
        } catch (...) {
          ADD_FAILURE() << "an exception left the reader";
        }
        // Failures are switched off before the second read, which must then take the whole object,
        // showing a failed read leaves nothing behind.
        failure.fail(-1);
        cagrilar = std::max(cagrilar, failure.count() - before);
        // More than n allocations counted means the nth was attempted and so failed.
        const bool reached = failure.count() - before > n;
        if (sonuc == 0) {
          basarisiz++;
          EXPECT_STRNE(k.mac->hata, "");
          EXPECT_EQ(memcmp(&once, &k.oda, sizeof once), 0) << "room changed";
          memcpy(k.mac->hata, mac_once->hata, sizeof mac_once->hata);
          EXPECT_EQ(memcmp(mac_once.get(), k.mac.get(), sizeof *mac_once), 0) << "match part changed";
        }
        EXPECT_EQ(k.oku(metin), metin == oda_nesnesi.metin() ? SITE_OKU_ODA : SITE_OKU_MAC) << k.mac->hata;
        if (!reached) break;
      }
      // A kind of allocation the reader makes must have failed it at least once.
      if (cagrilar > 0) {
        // A failing allocation that always returned a result would show it was swallowed rather
        // than reported.
        EXPECT_GT(basarisiz, 0) << failure.name;
      }
    }
  }
}

TEST(SiteOku, OddValuesAndLongTextsAreReadSafely) {
  Kayit k;
  Nesne n;
  n.status = "\"open\"";
  std::string uzun(46, 'a');
  uzun += "ğğğ";  // the 47-byte cut lands inside the second "ğ"
  n.players = "[" + oyuncu(0, 10, ",\"name\":\"" + uzun + "\",\"place\":9") + "]";
  // mySeat 300 must give koltugum -1 and maxPlayers 1 must still give 2. The code's 15th byte
  // starts a two-byte character, so the cut keeps 14.
  n.ekler = ",\"mySeat\":300,\"maxPlayers\":1,\"code\":\"ABCDEFGHJKLMNPğ\"";
  ASSERT_EQ(k.oku(n.metin()), SITE_OKU_ODA);
  EXPECT_EQ(k.oda.koltugum, -1);
  EXPECT_EQ(k.oda.azami_oyuncu, 2);
  EXPECT_EQ(std::string(k.oda.oyuncular[0].ad), std::string(46, 'a'));
  // place 9 with a single player is expected to give derece 0.
  EXPECT_EQ(k.oda.oyuncular[0].derece, 0);
  EXPECT_STREQ(k.oda.kod, "ABCDEFGHJKLMNP") << "the cut never splits a character";
}

TEST(SiteOku, MovesBecomeEvents) {
  Kayit k;
  k.mac->olay_sayisi = 0;
  // A move object needs t, o, h, a and b. Values such as a = 200 and b = -5 are taken as they
  // stand, and each success appends one event.
  EXPECT_EQ(SiteOku_Olay(k.mac.get(), "{\"t\":3,\"o\":1,\"h\":-1,\"a\":200,\"b\":-5}"), 1);
  ASSERT_EQ(k.mac->olay_sayisi, 1);
  EXPECT_EQ(k.mac->olay[0].tur, 3);
  EXPECT_EQ(k.mac->olay[0].a, 200);
  // Empty text, missing members, t = 256, an array and truncated JSON are all rejected. A null
  // pointer is rejected too, and none of them adds an event, so the count stays 1.
  for (const char* kotu : {"", "{\"t\":3}", "{\"t\":256,\"o\":0,\"h\":0,\"a\":0,\"b\":0}", "[1]", "{\"t\":1,"}) {
    EXPECT_EQ(SiteOku_Olay(k.mac.get(), kotu), 0) << kotu;
  }
  EXPECT_EQ(SiteOku_Olay(k.mac.get(), nullptr), 0);
  EXPECT_EQ(k.mac->olay_sayisi, 1);
}

}  // namespace
