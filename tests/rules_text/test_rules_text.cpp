// Texts, descriptions and the bot: golden lines, cuts at character boundaries, the bot's random
// word, and whole matches played by bots on every board and seat count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/rules/kural.h"

namespace {

// Builds a match from default settings with the board replaced and one hero index per seat. Only
// the data pointer of kahraman is passed, so it must hold at least oyuncu entries. Setup counts as
// done only when Kural_Yeni returns 1.
KuralDurum yeni_mac(int oyuncu, const std::vector<uint8_t>& kahraman, int harita = 0, uint32_t tohum = 7) {
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  ayar.harita = (uint8_t)harita;
  KuralDurum d{};
  EXPECT_EQ(Kural_Yeni(&d, &ayar, tohum, oyuncu, kahraman.data()), 1);
  return d;
}

// Formats one event line. The buffer is filled with 'x' and gets no terminator of its own, so the
// returned string ends where Kural_OlayMetni writes one inside boyut bytes; size 1 therefore
// checks that an empty string is written. The 0 in the initializer fills the event's fourth
// member.
std::string olay(const KuralDurum& d, int tur, int o, int h, int a, int b, int boyut = 256) {
  KuralOlay e{(uint8_t)tur, (int8_t)o, (int8_t)h, 0, (int16_t)a, (int16_t)b};
  std::vector<char> metin((size_t)boyut, 'x');
  Kural_OlayMetni(&d, &e, metin.data(), boyut);
  return metin.data();
}

// Takes the command by value so each test can build it inline with a brace list; labels get 128
// bytes.
std::string komut(const KuralDurum& d, KuralKomut k) {
  char metin[128];
  Kural_KomutMetni(&d, &k, metin, sizeof metin);
  return metin;
}

// The buffer starts as "x", so an untouched buffer shows up as "x" and not as an empty string.
std::string secenek(const KuralDurum& d, int n) {
  char metin[128] = "x";
  Kural_SecenekMetni(&d, n, metin, sizeof metin);
  return metin;
}

// Puts the state into a pending decision for the given seat with the listed option values. Nothing
// here bounds degerler against secenek, so callers keep the lists short.
void karar_ac(KuralDurum* d, int tur, int oyuncu, std::vector<int> degerler) {
  d->evre = KURAL_EVRE_KARAR;
  d->karar_turu = (uint8_t)tur;
  d->karar_oyuncusu = (uint8_t)oyuncu;
  d->secenek_sayisi = (uint8_t)degerler.size();
  for (size_t i = 0; i < degerler.size(); i++) d->secenek[i] = (int16_t)degerler[i];
}

// Valid UTF-8 with no sequence cut short.
bool utf8_tam(const char* s) {
  for (size_t i = 0; s[i];) {
    unsigned char c = (unsigned char)s[i];
    // Sequence length comes from the lead byte: below 0x80 one byte, 0xC0..0xDF two, 0xE0..0xEF
    // three, 0xF0 and up four. A bare continuation byte 0x80..0xBF gives 0 and fails.
    int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0) return false;
    // A terminating NUL inside a sequence fails the continuation check, so a string cut
    // mid-character is rejected before the loop reads past it.
    for (int k = 1; k < n; k++)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    i += (size_t)n;
  }
  return true;
}

}  // namespace

// With heroes {1, 0, 1}, seats 0 and 2 share a hero, so their names carry the one-based seat
// number, while seat 1's hero is unique and gets none. Out-of-range seats and a null state give
// "?". A null buffer or size 0 returns "" and leaves the buffer untouched.
TEST(KuralMetin, SeatNamesCarryTheSeatNumberOnlyWhenAHeroIsShared) {
  KuralDurum d = yeni_mac(3, {1, 0, 1});
  char ad[48];
  EXPECT_STREQ(Kural_OyuncuAdi(&d, 0, ad, sizeof ad), "Buzul Devi (1)");
  EXPECT_STREQ(Kural_OyuncuAdi(&d, 2, ad, sizeof ad), "Buzul Devi (3)");
  EXPECT_STREQ(Kural_OyuncuAdi(&d, 1, ad, sizeof ad), "Fırtına Nişancısı");
  EXPECT_STREQ(Kural_OyuncuAdi(&d, 7, ad, sizeof ad), "?");
  EXPECT_STREQ(Kural_OyuncuAdi(&d, -1, ad, sizeof ad), "?");
  EXPECT_STREQ(Kural_OyuncuAdi(nullptr, 0, ad, sizeof ad), "?");
  EXPECT_STREQ(Kural_OyuncuAdi(&d, 0, nullptr, 48), "");
  char bir[1] = {'x'};
  EXPECT_STREQ(Kural_OyuncuAdi(&d, 0, bir, 0), "");
  EXPECT_EQ(bir[0], 'x');
}

// Tribute rule 0 selects the wording in which health is lost when gold runs out; the checks after
// the table switch to rule 1. Each row holds event kind, actor, target, a, b and the expected
// line; kinds 34 and 255 yield an empty line.
TEST(KuralMetin, EventLines) {
  KuralDurum d = yeni_mac(3, {1, 0, 1});
  d.ayar.harac_kurali = 0;
  struct Durum {
    int tur, o, h, a, b;
    const char* beklenen;
  };
  const Durum durumlar[] = {
      {0, 1, -1, 0, 0, "Sıra: Fırtına Nişancısı."},
      {1, -1, -1, 12, 0, "12. tur."},
      {2, -1, -1, 1, 0, "Masa Saati: Haraç başladı (sıra başı 1 altın; yoksa 2 can)."},
      {2, -1, -1, 2, 0, "Masa Saati: Başla geliri yarıya indi, Haraç 2 altın."},
      {2, -1, -1, 3, 0, "Masa Saati: Haraç 3 altın, sığınaklar yarı yeniler."},
      {2, -1, -1, 4, 0, "Masa Saati: Son Saat! Tur başı herkese 3 hasar (artar), geri dönüş yok."},
      {3, 0, -1, 8, 5, "Buzul Devi (1) d8 attı: 5."},
      {4, 1, 15, 20, 23, "Fırtına Nişancısı d20: 20 (toplam 23, gereken 15), kritik."},
      {4, 1, 15, 1, 4, "Fırtına Nişancısı d20: 1 (toplam 4, gereken 15), doğal 1."},
      {4, 1, 15, 12, 15, "Fırtına Nişancısı d20: 12 (toplam 15, gereken 15)."},
      {5, 1, -1, 0, 0, "Fırtına Nişancısı ilerledi."},
      {6, 1, -1, 2, 0, "Fırtına Nişancısı C kapısından içeri girdi."},
      {7, 1, 1, 0, 0, "Fırtına Nişancısı A kapısından geri çekildi."},
      {7, 1, 0, 3, 0, "Fırtına Nişancısı D kapısından çıktı."},
      {8, 1, -1, 4, 0, "Fırtına Nişancısı: Dükkân."},
      {10, 1, -1, 15, 0, "Fırtına Nişancısı kart aldı: Şans Taşı."},
      {10, 1, -1, 255, 0, "Fırtına Nişancısı kart aldı: gizli bir kart."},
      {11, 1, -1, 255, 0, "Fırtına Nişancısı bir kart oynadı."},
      {11, 1, 1, 6, 0, "Fırtına Nişancısı Kese oynadı."},
      {11, 1, -1, 10, 0, "Fırtına Nişancısı Kestirme Patika oynadı."},
      {11, 1, 2, 1, 0, "Fırtına Nişancısı Ayak Çelme oynadı → Buzul Devi (3)."},
      {12, 0, -1, 255, 0, "Buzul Devi (1) gizli bir kart attı."},
      {13, 2, -1, 0, 0, "Buzul Devi (3) karşılık verdi: -."},
      {13, 2, -1, 12, 0, "Buzul Devi (3) karşılık verdi: Aynalı Kalkan."},
      {14, 2, -1, 2, 0, "Buzul Devi (3) korundu (Savuştur)."},
      {14, 2, -1, 1, 0, "Buzul Devi (3) korundu (Kalkan Sözü)."},
      {15, 1, 0, 1, 0, "Fırtına Nişancısı saldırdı → Buzul Devi (1): isabet."},
      {15, 1, 0, 0, 0, "Fırtına Nişancısı saldırdı → Buzul Devi (1): ıska."},
      {16, 1, -1, 1, 0, "Fırtına Nişancısı: Kanca Halat."},
      {16, 0, -1, 0, 0, "Buzul Devi (1): Omuz Darbesi."},
      {16, -1, -1, 0, 0, "?: ?."},
      {17, -1, 0, 4, 0, "Buzul Devi (1) 4 hasar aldı."},
      {18, -1, 0, 3, 0, "Buzul Devi (1) 3 can yeniledi."},
      {19, -1, 1, 5, 0, "Fırtına Nişancısı +5 altın."},
      {19, -1, 1, -3, 0, "Fırtına Nişancısı -3 altın."},
      {20, -1, 1, 2, 0, "Fırtına Nişancısı +2 TP."},
      {21, -1, 1, 3, 0, "Fırtına Nişancısı 3. seviyeye çıktı!"},
      {22, -1, 1, 7, 0, "Fırtına Nişancısı Tüccar Yüzüğü aldı."},
      {23, -1, 1, 4, 0, "Fırtına Nişancısı Zincir Gömlek kaybetti."},
      {24, 1, -1, 12, 2, "Fırtına Nişancısı karşılaştı: Kolun Bekçisi."},
      {24, 1, -1, 0, 1, "Kurt Sürüsü: Fırtına Nişancısı kazandı."},
      {24, 1, -1, 0, 0, "Kurt Sürüsü: Fırtına Nişancısı kaybetti."},
      {25, 1, -1, 0, 0, "Olay: Festival. Herkes 3 altın alır."},
      {25, 1, -1, 5, 0, "Olay: Kâhin Görüşü. Olayı çeken 1 kart ve 1 TP alır."},
      {26, 0, 2, 0, 0, "Buzul Devi (3) geri itildi."},
      {27, -1, 1, 1, 0, "Fırtına Nişancısı kutsandı (sonraki atışı avantajlı)."},
      {27, -1, 1, 2, 0, "Fırtına Nişancısı: lanet kalktı."},
      {27, -1, 1, 2, 1, "Fırtına Nişancısı lanetli."},
      {27, -1, 1, 3, 0, "Fırtına Nişancısı sığınakta (sıra başına dek saldırı almaz)."},
      {27, -1, 1, 4, 0, "Fırtına Nişancısı Kalkan Sözü aldı."},
      {27, -1, 0, 5, 0, "Buzul Devi (1) Buz Kalkanı aldı (ZS +3)."},
      {27, -1, 1, 6, 0, "Fırtına Nişancısı kan kokusu aldı."},
      {27, -1, 1, 7, 1, "Fırtına Nişancısı sunakta güçlendi: +1 Çeviklik."},
      {27, -1, 1, 8, 0, "Fırtına Nişancısı Şans Tılsımı'nı kullandı."},
      {27, -1, 1, 9, 0, "Fırtına Nişancısı taç kazandı (artık Haraç ödemez)."},
      {27, -1, 1, 10, 0, "Fırtına Nişancısı ?."},
      {28, 1, -1, 0, 0, "Fırtına Nişancısı gizli bir tuzak kurdu."},
      {29, -1, 1, 0, 0, "Fırtına Nişancısı gizli bir tuzağa düştü!"},
      {30, -1, 1, 1, 0, "Fırtına Nişancısı iflas etti."},
      {30, 0, 1, 0, 0, "Fırtına Nişancısı öldü."},
      {31, -1, 1, 0, 0, "Fırtına Nişancısı Başla'da geri döndü (yaralı)."},
      {32, -1, 1, 0, 0, "Fırtına Nişancısı elendi."},
      {33, -1, 1, 0, 0, "Fırtına Nişancısı kazandı!"},
      {34, 1, 1, 0, 0, ""},
      {255, 1, 1, 0, 0, ""},
  };
  // The failure message names both kind and a, since many rows share a kind.
  for (const Durum& x : durumlar)
    EXPECT_EQ(olay(d, x.tur, x.o, x.h, x.a, x.b), x.beklenen) << "event " << x.tur << " a " << x.a;

  // The fog line names the kind the state now holds there.
  d.kare_turu[5] = KURAL_KARE_HAZINE;
  // For event 9 the square index travels in b, and the kind named comes from the state, not from
  // the event.
  EXPECT_EQ(olay(d, 9, -1, -1, -1, 5), "Sis dağıldı: Hazine.");
  // Tribute rule 1 and a clock without rise.
  d.ayar.harac_kurali = 1;
  d.ayar.son_saat_artisi = 0;
  EXPECT_EQ(olay(d, 2, -1, -1, 1, 0), "Masa Saati: Haraç başladı (sıra başı 1 altın; yoksa satış, sonra iflas).");
  // With son_saat_artisi at 0 the Last Hour line drops "(artar)".
  EXPECT_EQ(olay(d, 2, -1, -1, 4, 0), "Masa Saati: Son Saat! Tur başı herkese 3 hasar, geri dönüş yok.");
}

// Size 1 leaves room only for the terminator. Size 0 must write nothing, and the null-buffer call
// only has to return.
TEST(KuralMetin, BuffersAreCutAtCharacterBoundaries) {
  KuralDurum d = yeni_mac(2, {0, 1});
  EXPECT_EQ(olay(d, 0, 0, -1, 0, 0, 1), "");
  KuralOlay e{0, 0, -1, 0, 0, 0};
  char tampon[4] = {'x', 'x', 'x', 'x'};
  Kural_OlayMetni(&d, &e, tampon, 0);  // size 0: nothing written
  EXPECT_EQ(tampon[0], 'x');
  Kural_OlayMetni(&d, &e, nullptr, 10);
  // "Sıra: ..." : a 3-byte buffer would end inside "ı" (2 bytes after "S"): the cut falls before it.
  EXPECT_EQ(olay(d, 0, 0, -1, 0, 0, 3), "S");
  EXPECT_EQ(olay(d, 0, 0, -1, 0, 0, 4), "Sı");
  // Every prefix length of a long line stays whole UTF-8 and is a prefix of the full line.
  std::string tam = olay(d, 27, -1, 1, 3, 0);
  // Lengths run from 1 to one past the full line; the last one is the uncut case.
  for (int boyut = 1; boyut <= (int)tam.size() + 1; boyut++) {
    std::string kesik = olay(d, 27, -1, 1, 3, 0, boyut);
    EXPECT_TRUE(utf8_tam(kesik.c_str())) << boyut;
    EXPECT_EQ(tam.compare(0, kesik.size(), kesik), 0);
    // A cut drops at most a partial character of up to 3 bytes plus the terminator, so at least
    // boyut - 4 bytes of text remain.
    EXPECT_GE((int)kesik.size(), boyut - 4);
  }
  // A 6-byte buffer holds five bytes of text plus the terminator.
  char aciklama[6];
  Kural_KartAciklama(3, aciklama, sizeof aciklama);  // "Bulun" fits, then ASCII
  EXPECT_STREQ(aciklama, "Bulun");
  Kural_KareAciklama(14, aciklama, sizeof aciklama);  // "Çevik": "Ç" is 2 bytes
  EXPECT_STREQ(aciklama, "Çevi");
}

// Seat 0 stands on ring square 3 with a move of 5. The brace lists fill the command's members in
// declaration order, kind and seat first.
TEST(KuralMetin, CommandLabels) {
  KuralDurum d = yeni_mac(3, {0, 1, 0});
  d.sira = 0;
  d.hareket = 5;
  KuralOyuncu& p = d.oyuncu[0];
  p.konum = {-1, 3};
  EXPECT_EQ(komut(d, {0, 0, 0, -1, 0}), "Zar at");
  EXPECT_EQ(komut(d, {1, 0, 0, 2, 0}), "Yürü (2 adım)");
  EXPECT_EQ(komut(d, {1, 0, 0, -1, 0}), "Yürü");
  // A step count of 5, equal to the whole move, shows no count, just like -1.
  EXPECT_EQ(komut(d, {1, 0, 0, 5, 0}), "Yürü");
  // Arm 1 with an index equal to the ring count places the seat just past the outer ring, where
  // walk labels name a direction.
  p.konum = {1, Kural_HalkaSayisi(&d)};
  EXPECT_EQ(komut(d, {1, 0, 1, -1, 0}), "Kapıya doğru yürü");
  EXPECT_EQ(komut(d, {1, 0, 0, 4, 0}), "Derine yürü (4 adım)");
  char kisa[8];
  KuralKomut yuru{1, 0, 0, 4, 0};
  Kural_KomutMetni(&d, &yuru, kisa, sizeof kisa);  // label cut: no step count appended
  EXPECT_STREQ(kisa, "Derine ");

  // The hand holds four cards, the last being 255, which labels show as a hidden card. Index 4 is
  // past the hand and -1 is none; both give "-".
  p.el_sayisi = 4;
  p.el[0] = KURAL_KART_RUZGAR_ARKADA;
  p.el[1] = KURAL_KART_KESE;
  p.el[2] = KURAL_KART_AYAK_CELME;
  p.el[3] = 255;
  EXPECT_EQ(komut(d, {2, 0, 0, -1, 0}), "Rüzgâr Arkada (+2)");
  EXPECT_EQ(komut(d, {2, 0, 0, -1, 1}), "Rüzgâr Arkada (-2)");
  EXPECT_EQ(komut(d, {2, 0, 1, 0, 0}), "Kese (kendine)");
  EXPECT_EQ(komut(d, {2, 0, 2, 1, 0}), "Ayak Çelme → Buzul Devi");
  EXPECT_EQ(komut(d, {2, 0, 2, -1, 0}), "Ayak Çelme");
  EXPECT_EQ(komut(d, {2, 0, 3, -1, 0}), "gizli bir kart");
  EXPECT_EQ(komut(d, {2, 0, 4, -1, 0}), "-");
  EXPECT_EQ(komut(d, {2, 0, -1, -1, 0}), "-");
  // Target 2 carries its seat number because seat 2 shares its hero with seat 0, while seat 1 in
  // the trip label above gets none.
  EXPECT_EQ(komut(d, {3, 0, 2, -1, 0}), "Saldır → Fırtına Nişancısı (3)");
  EXPECT_EQ(komut(d, {4, 0, 0, 1, 0}), "Çifte Atış → Buzul Devi");
  EXPECT_EQ(komut(d, {4, 0, 1, -1, 2}), "Kanca Halat (2 kare)");
  EXPECT_EQ(komut(d, {4, 0, 1, 0, 0}), "Kanca Halat (kendine)");
  EXPECT_EQ(komut(d, {4, 0, 2, -1, 0}), "?");
  // Item slot 3 gets the boots; slot 4 holds no such item, so its reroll label starts with "?".
  p.esya[3] = KURAL_ESYA_GEZGIN_CIZMESI;
  EXPECT_EQ(komut(d, {5, 0, 3, -1, 0}), "Gezgin Çizmesi: zarı yeniden at");
  EXPECT_EQ(komut(d, {5, 0, 4, -1, 0}), "?: zarı yeniden at");
  EXPECT_EQ(komut(d, {6, 0, 0, -1, 0}), "Geri Çekil (kazancın yarısı gider)");
  EXPECT_EQ(komut(d, {7, 0, 0, -1, 0}), "");
  EXPECT_EQ(komut(d, {8, 0, 0, -1, 0}), "Sırayı bitir");
  EXPECT_EQ(komut(d, {9, 0, 0, -1, 0}), "");
  karar_ac(&d, KURAL_KARAR_KAPI, 0, {1, 0});
  // Command kind 7 has an empty label outside a decision but reads "Geç" once a gate decision is
  // open.
  EXPECT_EQ(komut(d, {7, 0, 1, -1, 0}), "Geç");
}

// With no pending decision, or a null state, the question and options are empty. Each row opens
// decision kind tur for seat 0 with its option values and checks the question and every option
// label; one past the end and -1 must be empty.
TEST(KuralMetin, DecisionQuestionsAndOptions) {
  KuralDurum d = yeni_mac(2, {0, 1});
  EXPECT_STREQ(Kural_KararSorusu(&d), "");
  EXPECT_STREQ(Kural_KararSorusu(nullptr), "");
  EXPECT_EQ(secenek(d, 0), "");

  struct Durum {
    int tur;
    std::vector<int> degerler;
    const char* soru;
    std::vector<const char*> metinler;
  };
  const Durum durumlar[] = {
      {1, {1, 0}, "Kapıdan içeri girecek misin?", {"İçeri gir", "Geç"}},
      {2, {3, 5}, "Kestirme Patika: hangi zarı tutacaksın?", {"3 adım", "5 adım"}},
      {3, {5, 255}, "Hangi kartı alacaksın?", {"İlk Yardım", "gizli bir kart"}},
      {4, {0, 2}, "Dükkân: bir eşya alacak mısın?", {"Geç", "Usta İşi Silah (11 altın)"}},
      {5, {1, 0}, "Tuzağa yakalandın: hasar mı, altın mı?", {"3 altın öde", "1d6 hasar al"}},
      {6, {1, 0}, "Köprü: geçiş ücretini ödeyecek misin?", {"2 altın öde", "1d4 hasar al"}},
      {7, {1, 2, 0}, "Tapınak: bağış yapacak mısın?", {"Kutsama (4 altın)", "Laneti kaldır (4 altın)", "Geç"}},
      {8, {0, 1}, "Pazar: bir kart alacak mısın?", {"Geç", "3 altına 1 kart al"}},
      {9, {0, -1}, "Sunak: kalıcı güç, can tavanı bedeliyle", {"+1 Güç (can tavanı -2)", "Geç"}},
      {10, {1, 0}, "Lanetli kare: laneti alıp eşyayı alacak mısın?", {"Laneti al, nadir eşya kazan", "Geç"}},
      {11, {1, 0}, "Kanca Halat: yeni karenin etkisi uygulansın mı?", {"Karenin etkisini uygula", "Atla"}},
      {12, {1, 2, 0}, "Atış tutmadı: yeniden atacak mısın?",
       {"Yeniden At kartıyla yeniden at", "Şans Tılsımı'yla yeniden at", "Kabul et"}},
      {13, {0, 11}, "Hedef alındın: karşılık verecek misin?", {"Geç", "Savuştur"}},
      {14, {9}, "Elin dolu: bir kart at", {"Yeniden At"}},
      {15, {15, 1, 2}, "Şans Taşı: bir kart seç", {"Şans Taşı", "Ayak Çelme", "Yankesici"}},
      {16, {0, 7}, "Hazine: hangisini alacaksın?", {"2 kart ve 5 altın", "Tüccar Yüzüğü"}},
  };
  for (const Durum& x : durumlar) {
    karar_ac(&d, x.tur, 0, x.degerler);
    EXPECT_STREQ(Kural_KararSorusu(&d), x.soru) << x.tur;
    for (size_t i = 0; i < x.metinler.size(); i++) EXPECT_EQ(secenek(d, (int)i), x.metinler[i]) << x.tur << " " << i;
    EXPECT_EQ(secenek(d, (int)x.degerler.size()), "") << x.tur;
    EXPECT_EQ(secenek(d, -1), "");
  }
  // The shop price for a seat with the merchant's ring.
  d.oyuncu[0].esya[2] = KURAL_ESYA_TUCCAR_YUZUGU;
  karar_ac(&d, 4, 0, {0, 2});
  EXPECT_EQ(secenek(d, 1), "Usta İşi Silah (10 altın)");
  // Decision kinds 0 and 18 have no question text.
  karar_ac(&d, 0, 0, {1});
  EXPECT_STREQ(Kural_KararSorusu(&d), "");
  karar_ac(&d, 18, 0, {1});
  EXPECT_STREQ(Kural_KararSorusu(&d), "");
}

// Uses the first board with a fork on the outer ring. Option 0 is the next square and option 1 the
// branch, and their labels start with "Yol: " and "Yaban: " followed by the square kind's name. A
// 5-byte buffer keeps four ASCII bytes.
TEST(KuralMetin, ForkOptionsNameTheRoadOrTheBranch) {
  // Find a fork square on the outer track of some board.
  for (int harita = 0; harita < 3; harita++) {
    KuralDurum d = yeni_mac(2, {0, 1}, harita);
    int halka = Kural_HalkaSayisi(&d);
    int catal = -1;
    for (int i = 0; i < halka && catal < 0; i++)
      if (Kural_TahtaKare(&d, i)->dal >= 0) catal = i;
    if (catal < 0) continue;
    const KuralTahtaKaresi* k = Kural_TahtaKare(&d, catal);
    d.oyuncu[0].konum = {-1, catal};
    karar_ac(&d, KURAL_KARAR_CATAL, 0, {k->sonraki, k->dal});
    EXPECT_STREQ(Kural_KararSorusu(&d), "Yol ayrımı: hangi şeritten gideceksin?");
    std::string yol = secenek(d, 0), yaban = secenek(d, 1);
    EXPECT_EQ(yol.rfind("Yol: " + std::string(Kural_KareAdi(d.kare_turu[k->sonraki])), 0), 0u) << yol;
    EXPECT_EQ(yaban.rfind("Yaban: " + std::string(Kural_KareAdi(d.kare_turu[k->dal])), 0), 0u) << yaban;
    // The roads meet again: neither lists a square the other passes, so both stay short.
    EXPECT_LT(yol.size(), 200u);
    char dar[5];
    Kural_SecenekMetni(&d, 1, dar, sizeof dar);
    EXPECT_STREQ(dar, "Yaba");
    return;
  }
  FAIL() << "no board has a fork on its outer track";
}

// Looks inside the arms for a fork on floor 1 or 2 and expects one of four fixed branch names for
// each option; the test is skipped if no board has such a fork.
TEST(KuralMetin, ArmForkNamesTheBranchByWhatLiesBehindIt) {
  for (int harita = 0; harita < 3; harita++) {
    KuralDurum d = yeni_mac(2, {0, 1}, harita);
    int n = Kural_KareSayisi(&d);
    for (int i = Kural_HalkaSayisi(&d); i < n; i++) {
      const KuralTahtaKaresi* k = Kural_TahtaKare(&d, i);
      if (k->kat < 1 || k->kat > 2 || k->dal < 0) continue;
      // The seat's position pairs the square's arm with its index.
      d.oyuncu[0].konum = {k->kol, i};
      karar_ac(&d, KURAL_KARAR_CATAL, 0, {k->sonraki, k->dal});
      EXPECT_STREQ(Kural_KararSorusu(&d), "Kolun çatalı: hangi dala gideceksin?");
      for (int s = 0; s < 2; s++) {
        std::string ad = secenek(d, s);
        EXPECT_TRUE(ad == "Yan dal" || ad == "Hazine dalı" || ad == "Merkeze" || ad == "Bekçi dalı") << ad;
      }
      return;
    }
  }
  GTEST_SKIP() << "no board has a fork inside an arm";
}

// Table rows by round: tribute starts at 8, income halves at 12, tribute 3 at 16, and the Last
// Hour runs from 20, with damage 4 at round 20 and 5 at round 21. The return flag is 1 only in the
// Last Hour rows, and the short form must agree with it.
TEST(KuralMetin, TableClockLines) {
  KuralDurum d = yeni_mac(2, {0, 1});
  char uzun[128], kisa[64];
  struct Durum {
    int raunt;
    const char* uzun;
    const char* kisa;
    int sonuc;
  };
  const Durum durumlar[] = {
      {1, "Masa Saati: Haraç 8. turda başlar", "Haraç 8. turda başlar", 0},
      {8, "Haraç 1 altın · 12. turda Başla geliri yarıya iner", "Haraç 1 · 12. tur: gelir yarı", 0},
      {12, "Haraç 2 altın, gelir yarı · 16. turda Haraç 3", "Haraç 2 · 16. tur: Haraç 3", 0},
      {16, "Haraç 3 altın · Son Saat 20. turda", "Haraç 3 · Son Saat 20. tur", 0},
      {20, "Son Saat: gelecek tur herkese 4 hasar, geri dönüş yok", "Son Saat: gelecek tur 4 hasar", 1},
      {21, "Son Saat: gelecek tur herkese 5 hasar, geri dönüş yok", "Son Saat: gelecek tur 5 hasar", 1},
  };
  for (const Durum& x : durumlar) {
    d.raunt = (uint16_t)x.raunt;
    EXPECT_EQ(Kural_SaatDurumu(&d, uzun, sizeof uzun), x.sonuc);
    EXPECT_EQ(Kural_SaatKisa(&d, kisa, sizeof kisa), x.sonuc);
    EXPECT_STREQ(uzun, x.uzun);
    EXPECT_STREQ(kisa, x.kisa);
    // The flag is worked out even with no buffer to write into.
    EXPECT_EQ(Kural_SaatDurumu(&d, nullptr, 0), x.sonuc);  // the flag needs no buffer
  }
  // With the clock off, both texts say so and the flag is 0; a null state gives an empty text and
  // 0.
  d.ayar.saat_acik = 0;
  EXPECT_EQ(Kural_SaatDurumu(&d, uzun, sizeof uzun), 0);
  EXPECT_EQ(Kural_SaatKisa(&d, kisa, sizeof kisa), 0);
  EXPECT_STREQ(uzun, "Masa Saati kapalı");
  EXPECT_STREQ(kisa, "Saat kapalı");
  EXPECT_EQ(Kural_SaatDurumu(nullptr, uzun, sizeof uzun), 0);
  EXPECT_STREQ(uzun, "");
}

// Each row runs one description function on a fresh 'x'-filled buffer, so any number that writes
// nothing would show up. Out-of-range numbers, such as cards 0 and 16 or items 0 and 9, must still
// write an empty string.
TEST(KuralAciklama, CardsItemsSquaresEventCards) {
  char m[256];
  struct Durum {
    void (*f)(int, char*, int);
    int n;
    const char* beklenen;
  };
  const Durum durumlar[] = {
      {Kural_KartAciklama, 0, ""},
      {Kural_KartAciklama, 16, ""},
      {Kural_KartKisa, 0, ""},
      {Kural_KartKisa, 16, ""},
      {Kural_KartAciklama, 1,
       "Menzil 3: bir rakip 3 kare geri gider (içeride 1). Geri gittiği karenin etkisi uygulanmaz."},
      {Kural_KartAciklama, 2, "Menzil 2: bir rakipten d4+1 altın çal."},
      {Kural_KartAciklama, 5, "Menzil 2: birine (sana da) 2d4 can. Başkasına verirsen +1 TP."},
      {Kural_KartAciklama, 6, "Kendine 4 altın ya da bir başkasına 6 altın (+1 TP)."},
      {Kural_KartAciklama, 8, "Hareket zarına +2 ya da -2."},
      {Kural_KartAciklama, 15,
       "Deste üstündeki 3 karta bak, birini eline al; öbürleri aynı sırayla destenin üstüne döner."},
      {Kural_KartKisa, 5, "2d4 can"},
      {Kural_KartKisa, 7, "Sonraki isabetten hasar alma"},
      {Kural_KartKisa, 14, "Saldırında avantaj, +2 hasar"},
      {Kural_EsyaAciklama, 0, ""},
      {Kural_EsyaAciklama, 9, ""},
      {Kural_EsyaAciklama, 2, "İsabet +1, silah hasarı +2."},
      {Kural_EsyaAciklama, 7, "Başla geliri +2; dükkân fiyatları -1."},
      {Kural_EsyaAciklama, 8, "Her sıra bir kez hareket zarını yeniden at."},
      {Kural_KareAciklama, 24, ""},
      {Kural_KareAciklama, -1, ""},
      {Kural_KareAciklama, 0, "Geçince 6 altın ve 1 kart; durunca 9 altın ve 1 kart."},
      {Kural_KareAciklama, 13, "Nadir bir eşya ya da 2 kart ve 5 altın (oyuncu başına bir kez)."},
      {Kural_KareAciklama, 19,
       "Yenmeden 2. kata geçilmez (ZS 15). Yenersen nadir eşya (yoksa 5 altın), 8 altın, 6 TP; yenemezsen 2d8 hasar ve "
       "geri itilirsin."},
      {Kural_KareAciklama, 23,
       "Merkezin canavarı (ZS 20): yenersen 2 nadir eşya (yoksa altın), 10 altın, 8 TP ve taç: Haraç ödemezsin. "
       "Yenemezsen 4d8 hasar."},
      {Kural_OlayKartiAciklama, 3, "Sığınakta olmayanlardan en çok altını olan(lar) 4 altın kaybeder."},
      {Kural_OlayKartiAciklama, 6, ""},
      {Kural_PasifAciklama, 0, "İsabet ettirdiğin her saldırıda hedeften 2 altın alırsın (seviye 5: 3)."},
      {Kural_PasifAciklama, 1, "Aldığın her hasar 1 eksik, en az 1 (seviye 5: 2 eksik)."},
      {Kural_PasifAciklama, 2, ""},
  };
  for (const Durum& x : durumlar) {
    std::memset(m, 'x', sizeof m);
    x.f(x.n, m, sizeof m);
    EXPECT_STREQ(m, x.beklenen) << x.n;
  }
}

// The first argument picks the hero and the second the ability; hero 2 and ability 2 are out of
// range here and yield "".
TEST(KuralAciklama, Abilities) {
  char m[256];
  Kural_YetenekAciklama(0, 0, m, sizeof m);
  EXPECT_STREQ(m, "2 saldırı yap, her biri -2 ile. Bekleme 2 sıra.");
  Kural_YetenekAciklama(0, 1, m, sizeof m);
  EXPECT_STREQ(m,
               "Hareketten sonra en çok 3 kare ileri kay; yeni karenin etkisini uygula ya da atla. Eylem harcamaz. "
               "Bekleme 3 sıra.");
  Kural_YetenekAciklama(1, 1, m, sizeof m);
  EXPECT_STREQ(m,
               "Menzil 2: bir oyuncuya (sana da) senin sıra başına dek ZS +3. Başkasına verirsen +1 TP. Eylem "
               "harcamaz. Bekleme 3 sıra.");
  Kural_YetenekAciklama(2, 0, m, sizeof m);
  EXPECT_STREQ(m, "");
  Kural_YetenekAciklama(0, 2, m, sizeof m);
  EXPECT_STREQ(m, "");
  Kural_YetenekKisa(1, 0, m, sizeof m);
  EXPECT_STREQ(m, "Aynı karedekine vur, 2 kare it");
  Kural_YetenekKisa(1, 1, m, sizeof m);
  EXPECT_STREQ(m, "Bir oyuncuya zırh +3");
}

// On board 1 the first floor-1 and floor-2 squares are found. The same square kind reads
// differently by floor: treasure gives 5 gold on floor 1 and 8 on floor 2.
TEST(KuralAciklama, BoardSquaresReadTheFloorAndTheView) {
  KuralDurum d = yeni_mac(2, {0, 1}, 1);
  int n = Kural_KareSayisi(&d);
  int kat1 = -1, kat2 = -1;
  for (int i = 0; i < n; i++) {
    int kat = Kural_TahtaKare(&d, i)->kat;
    if (kat == 1 && kat1 < 0) kat1 = i;
    if (kat == 2 && kat2 < 0) kat2 = i;
  }
  ASSERT_GE(kat1, 0);
  ASSERT_GE(kat2, 0);
  char m[256];
  d.kare_turu[kat2] = KURAL_KARE_HAZINE;
  d.kare_turu[kat1] = KURAL_KARE_HAZINE;
  Kural_TahtaKareAciklama(&d, kat2, m, sizeof m);
  EXPECT_STREQ(m, "Nadir bir eşya ya da 2 kart ve 8 altın (oyuncu başına bir kez).");
  Kural_TahtaKareAciklama(&d, kat1, m, sizeof m);
  EXPECT_STREQ(m, "Nadir bir eşya ya da 2 kart ve 5 altın (oyuncu başına bir kez).");
  d.kare_turu[kat2] = KURAL_KARE_ZOR_KARSILASMA;
  Kural_TahtaKareAciklama(&d, kat2, m, sizeof m);
  EXPECT_STREQ(m, "2. katın güçlü karşılaşması: zorluk +3, hasar +1 zar; kazanırsan +3 altın ve +2 TP fazla.");
  d.kare_turu[kat2] = KURAL_KARE_SERT_TUZAK;
  Kural_TahtaKareAciklama(&d, kat2, m, sizeof m);
  EXPECT_STREQ(m, "Çeviklik (17): başaramazsan 3d6 hasar.");
  // A seat view shows unopened squares as fog.
  d.acik[kat1] = 0;
  d.acik[kat2] = 0;
  KuralDurum g;
  Kural_Gorus(&d, 0, &g);
  Kural_TahtaKareAciklama(&g, kat2, m, sizeof m);
  EXPECT_STREQ(m, "Açılmamış 2. kat karesi: daha zor, daha kazançlı. İlk duran açar.");
  Kural_TahtaKareAciklama(&g, kat1, m, sizeof m);
  EXPECT_STREQ(m, "Açılmamış kare. İlk duran açar.");
  // Index n is past the board; it and a null state both give "".
  Kural_TahtaKareAciklama(&g, n, m, sizeof m);
  EXPECT_STREQ(m, "");
  Kural_TahtaKareAciklama(nullptr, 0, m, sizeof m);
  EXPECT_STREQ(m, "");
}
