// Constant data tables: heroes, cards, items, encounters, event cards, square and attribute names.
#include "game/rules/kural.h"

// Kural_Kahraman maps every id other than 1 to the first hero.
static const KuralKahraman kahramanlar[2] = {
    {"Fırtına Nişancısı", "Nişancı", 26, 12, {1, 3, 1}, 8, 8, 2, 1, "Çakmaklı tabanca", "Yağma",
     {{"Çifte Atış", 2, 0}, {"Kanca Halat", 3, 1}}},
    {"Buzul Devi", "Tank-savaşçı", 34, 14, {3, 0, 0}, 6, 10, 1, 0, "İki elli balta", "Kalın Post",
     {{"Omuz Darbesi", 2, 0}, {"Buz Kalkanı", 3, 1}}},
};

// Entry 0 is a placeholder that Kural_Kart returns for any id outside 1 to 15.
static const KuralKart kartlar[KURAL_KART_SAYISI] = {
    {"-", 5, 0, 0},
    {"Ayak Çelme", 0, 3, 5},
    {"Yankesici", 0, 2, 6},
    {"Gizli Tuzak", 0, 0, 5},
    {"Lanet Fısıltısı", 0, 0, 4},
    {"İlk Yardım", 1, 2, 7},
    {"Kese", 1, 0, 5},
    {"Kalkan Sözü", 1, 0, 7},
    {"Rüzgâr Arkada", 2, 0, 4},
    {"Yeniden At", 2, 0, 6},
    {"Kestirme Patika", 2, 0, 4},
    {"Savuştur", 3, 0, 8},
    {"Aynalı Kalkan", 3, 0, 8},
    {"Son Anda Kaçış", 3, 0, 7},
    {"Kan Kokusu", 4, 0, 6},
    {"Şans Taşı", 5, 0, 5},
};

// Entry 0 is a placeholder that Kural_Esya returns for any id outside 1 to 8.
static const KuralEsya esyalar[KURAL_ESYA_SAYISI] = {
    {"-", 0, 0, 0},
    {"Bileği Taşı", 0, 0, 6},
    {"Usta İşi Silah", 0, 1, 11},
    {"Deri Yelek", 1, 0, 5},
    {"Zincir Gömlek", 1, 1, 11},
    {"Şans Tılsımı", 2, 0, 6},
    {"Can Muskası", 2, 0, 7},
    {"Tüccar Yüzüğü", 2, 1, 10},
    {"Gezgin Çizmesi", 2, 1, 10},
};

// name, kind (0 fight, 1 test), attribute, difficulty, damage die, damage dice, gold, TP, cards,
// gold lost, curse
static const KuralKarsilasma karsilasmalar[14] = {
    {"Kurt Sürüsü", 0, 0, 11, 6, 1, 3, 2, 0, 0, 0},
    {"Yol Kesen Haydut", 0, 0, 12, 6, 1, 4, 2, 0, 0, 0},
    {"Dev Örümcek", 0, 0, 12, 8, 1, 5, 2, 0, 0, 0},
    {"Çöken Köprü", 1, 1, 12, 6, 1, 2, 2, 0, 0, 0},
    {"Kaya Yığını", 1, 0, 12, 6, 1, 2, 2, 0, 0, 0},
    {"Bilmece Taşı", 1, 2, 12, 0, 0, 0, 2, 1, 2, 0},
    {"Lanetli Sandık", 1, 2, 13, 0, 0, 6, 2, 0, 0, 2},
    {"Mağara Trolü", 0, 0, 14, 6, 2, 6, 4, 0, 0, 0},
    {"Gölge Avcısı", 0, 0, 15, 6, 2, 7, 4, 1, 0, 0},
    {"Kadim Muhafız", 0, 0, 13, 6, 2, 6, 4, 0, 0, 0},
    {"Çöken Tavan", 1, 1, 14, 6, 2, 5, 4, 0, 0, 0},
    {"Mühürlü Kapı", 1, 2, 14, 6, 1, 8, 4, 1, 0, 0},
    {"Kolun Bekçisi", 0, 0, 15, 8, 2, 8, 6, 0, 0, 0},
    {"Merkezin Canavarı", 0, 0, 20, 8, 4, 10, 8, 0, 0, 0},
};

// Kural_OlayKarti returns the first entry for ids outside 0 to 5.
static const KuralOlayKarti olay_kartlari[6] = {
    {"Festival"}, {"Fırtına"}, {"Göç"}, {"Haydut Baskını"}, {"Bereket"}, {"Kâhin Görüşü"},
};

static const char* const kare_adlari[KURAL_KARE_TUR_SAYISI] = {
    "Başla", "Altın", "Kart", "Karşılaşma", "Dükkân", "Sığınak", "Tuzak", "Olay",
    "Pazar", "Tapınak", "Köprü", "Kapı", "Zor Karşılaşma", "Hazine", "Sert Tuzak", "Sunak",
    "Kaynak", "Kayıp Tüccar", "Lanetli Kare", "Bekçi", "Eşik", "Sisli", "Boş", "Merkez",
};

static const char* const nitelik_adlari[3] = {"Güç", "Çeviklik", "Akıl"};

// Each accessor below clamps an out-of-range id. The table lookups fall back to entry 0, and the
// two name lookups return "?".
const KuralKahraman* Kural_Kahraman(int k) { return &kahramanlar[k == 1 ? 1 : 0]; }
const KuralKart* Kural_Kart(int k) { return &kartlar[(k >= 1 && k <= 15) ? k : 0]; }
const KuralEsya* Kural_Esya(int e) { return &esyalar[(e >= 1 && e <= 8) ? e : 0]; }
const KuralKarsilasma* Kural_Karsilasma(int k) { return &karsilasmalar[(k >= 0 && k <= 13) ? k : 0]; }
const KuralOlayKarti* Kural_OlayKarti(int k) { return &olay_kartlari[(k >= 0 && k <= 5) ? k : 0]; }
const char* Kural_KareAdi(int t) { return (t >= 0 && t < KURAL_KARE_TUR_SAYISI) ? kare_adlari[t] : "?"; }
const char* Kural_NitelikAdi(int n) { return (n >= 0 && n <= 2) ? nitelik_adlari[n] : "?"; }

// Experience needed to pass the given level: level 1 needs 4 and level 4 needs 22. Any level
// outside 1 to 4 gives -1.
int Kural_SonrakiSeviyeTp(int seviye) {
  static const int esik[4] = {4, 9, 15, 22};
  return (seviye >= 1 && seviye <= 4) ? esik[seviye - 1] : -1;
}
