// The hex tile map reader: every message with its line number, the format's
// edge cases, the neighbourhood and the cover objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/table/karo/karo_harita.h"

namespace {

// Builds a fresh value-initialized KaroHarita on the heap and runs the reader on it. The map is
// returned even when reading fails, so a test can read its hata text. The reader's return value is
// stored only when a sonuc pointer is given.
std::unique_ptr<KaroHarita> Oku(const char* metin, int* sonuc = nullptr) {
    auto h = std::make_unique<KaroHarita>();
    int s = KaroHarita_Oku(h.get(), metin);
    if (sonuc) *sonuc = s;
    return h;
}

// Joins n copies of one line; n of zero or less gives an empty string. It is used to push a count
// one past a table limit, e.g. 161 "yol" lines or 257 "nesne" lines.
std::string Tekrar(const std::string& satir, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += satir;
    return s;
}

const std::string KUCUK = "zemin\n~ss\nson\n";  // water, then two beach cells

// One refused input paired with the exact text the reader must leave in hata.
struct HataDurumu {
    std::string metin;
    const char* hata;
};

TEST(KaroHaritaOku, EveryRefusalNamesItsLineAndReason) {
    const HataDurumu durumlar[] = {
        {"", "0. satır: zemin yok"},
        {"# yalnız yorum\n\n", "2. satır: zemin yok"},
        {std::string(256, 'x') + "\n", "1. satır: satır çok uzun"},
        {KUCUK + "zemin\n", "4. satır: ikinci zemin"},
        {"ortu\n", "1. satır: örtü zeminden önce"},
        {KUCUK + "ortu\n...\nson\nortu\n", "7. satır: ikinci örtü"},
        {KUCUK + "yol 0 x BASLA\n", "4. satır: yol: <r> <q> <TÜR>"},
        {KUCUK + "yol 0 1\n", "4. satır: yol: <r> <q> <TÜR>"},
        {KUCUK + "yol 0 1 basla\n", "4. satır: bilinmeyen kare türü"},
        {KUCUK + Tekrar("yol 0 1 KART\n", 161), "164. satır: çok kare"},
        {KUCUK + "nesne fener 0\n", "4. satır: nesne: <AD> <r> <q> [ölçek]"},
        {KUCUK + "nesne kule 0 1\n", "4. satır: bilinmeyen nesne"},
        {KUCUK + "nesne fener 0 1 abc\n", "4. satır: ölçek 0'dan büyük, en çok 10 olmalı"},
        {KUCUK + Tekrar("nesne kaya 0 1\n", 257), "260. satır: çok nesne"},
        {KUCUK + "figur korsan\n", "4. satır: figur: <AD> <kare>"},
        {KUCUK + "figur kedi 0\n", "4. satır: bilinmeyen figür"},
        {KUCUK + "figur dev -1\n", "4. satır: figürün karesi eksi olamaz"},
        {"Zemin\n", "1. satır: bilinmeyen satır"},
        {"zeminler\n", "1. satır: bilinmeyen satır"},
        {"zemin\n\nson\n", "3. satır: zemin boş"},
        {"zemin\n" + Tekrar("~\n", 41) + "son\n", "42. satır: zeminde çok satır"},
        {"zemin\n" + std::string(65, '~') + "\nson\n", "2. satır: zeminde çok sütun"},
        {"zemin\n~~\n~\nson\n", "3. satır: zeminin satırları aynı uzunlukta değil"},
        {"zemin\n~x\nson\n", "2. satır: bilinmeyen zemin harfi"},
        {"zemin\n ~s\nson\n", "2. satır: bilinmeyen zemin harfi"},
        {"zemin\n~ss~\n son\nson\n", "3. satır: bilinmeyen zemin harfi"},
        {"zemin\n~ss~\n~ss~\nson\nortu\n.k..\n son\n", "7. satır: bilinmeyen örtü harfi"},
        {"zemin\n~s\n~s\nson\nortu\n..\nson\n", "7. satır: örtünün satırları zeminden az"},
        {KUCUK + "ortu\n...\n...\n", "6. satır: örtüde zeminden çok satır"},
        {KUCUK + "ortu\n..\n", "5. satır: örtünün satırı zeminle aynı uzunlukta değil"},
        {KUCUK + "ortu\n..x\n", "5. satır: bilinmeyen örtü harfi"},
        {"zemin\n~s\n", "2. satır: zemin \"son\" ile bitmedi"},
        {KUCUK + "ortu\n...", "5. satır: örtü \"son\" ile bitmedi"},
        {"yol 0 1 BASLA\n", "1. satır: zemin yok"},
        {"zemin\n.s\nson\nyol 0 0 BASLA\n", "0. satır: yol karesi tahtanın dışında"},
        {KUCUK + "yol 1 1 BASLA\n", "0. satır: yol karesi tahtanın dışında"},
        {KUCUK + "yol 0 -1 BASLA\n", "0. satır: yol karesi tahtanın dışında"},
        {"zemin\n.s\nson\nnesne fener 0 0\n", "0. satır: nesne tahtanın dışında"},
        {KUCUK + "yol 0 1 BASLA\nfigur avci 1\n", "0. satır: figürün karesi yolda yok"},
        {"zemin\n.s\nson\nortu\na.\nson\n", "örtü tahtanın dışında (r 0, q 0)"},
        {KUCUK + "ortu\nc..\nson\n", "örtü suda (suda yalnız k) (r 0, q 0)"},
        {KUCUK + "yol 0 2 BASLA\nortu\n..a\nson\n", "örtü yolun karesinde (r 0, q 2)"},
    };
    // Each case must return 0 and leave exactly the expected message. A changed wording or a
    // shifted line count therefore fails here, and the input is printed so the failing case can be
    // told apart.
    for (const HataDurumu& d : durumlar) {
        int sonuc = -1;
        auto h = Oku(d.metin.c_str(), &sonuc);
        EXPECT_EQ(sonuc, 0) << d.metin;
        EXPECT_STREQ(h->hata, d.hata) << d.metin;
    }
    int sonuc = -1;
    EXPECT_STREQ(Oku(nullptr, &sonuc)->hata, "0. satır: metin yok");
    EXPECT_EQ(sonuc, 0);
}

TEST(KaroHaritaOku, SmallestMapAndItsCells) {
    int sonuc = 0;
    auto h = Oku("zemin\n~s\nson\n", &sonuc);
    ASSERT_EQ(sonuc, 1) << h->hata;
    EXPECT_EQ(h->satir, 1);
    EXPECT_EQ(h->sutun, 2);
    EXPECT_EQ(h->kare_sayisi, 0);
    EXPECT_EQ(h->nesne_sayisi, 0);
    // Cells are read by row r and column q. '~' gives kind 1 at height 0, and 's' gives kind 2 at
    // height 1.
    KaroHucre su = KaroHarita_Hucre(h.get(), 0, 0), kum = KaroHarita_Hucre(h.get(), 0, 1);
    EXPECT_EQ(su.zemin, 1);
    EXPECT_EQ(su.yukseklik, 0);
    EXPECT_EQ(kum.zemin, 2);
    EXPECT_EQ(kum.yukseklik, 1);
    // With no figur line, every figure stays at -1, meaning it has no square.
    for (int f = 0; f < KARO_FIGUR_SAYISI; ++f) EXPECT_EQ(h->figur_karesi[f], -1);
    // Outside the map every byte is zero.
    for (auto [r, q] : {std::pair{-1, 0}, {0, -1}, {1, 0}, {0, 2}}) {
        // The four probes sit one step past each edge of the 1x2 map: row -1, column -1, row 1 and
        // column 2.
        KaroHucre d = KaroHarita_Hucre(h.get(), r, q);
        EXPECT_EQ(d.zemin | d.yukseklik | d.ortu, 0) << r << "," << q;
    }
}

TEST(KaroHaritaOku, GroundLettersKindsAndHeights) {
    auto h = Oku("zemin\n.~scghkK\nson\n");
    ASSERT_EQ(h->satir, 1) << h->hata;
    // Each pair is the kind and height for one letter of ".~scghkK", in order. For example, 'h' is
    // kind 3 at height 3 while 'k' is kind 4 at height 2, so a kind can carry several heights.
    const int beklenen[8][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};
    for (int q = 0; q < 8; ++q) {
        EXPECT_EQ(KaroHarita_Hucre(h.get(), 0, q).zemin, beklenen[q][0]) << q;
        EXPECT_EQ(KaroHarita_Hucre(h.get(), 0, q).yukseklik, beklenen[q][1]) << q;
    }
}

TEST(KaroHaritaOku, LineBreaksBlanksAndCommentsDoNotChangeTheMap) {
    const char* lf =
        "# kıyı\nzemin\n~sg\nhkK\nson\nortu\nk..\n..k\nson\nyol 0 1 BASLA\nyol 0 2 KART\n"
        "nesne fener 1 0 2.5\nfigur dev 1\n";
    // The plain LF spelling is the reference. Every other spelling must produce the same bytes.
    auto temel = Oku(lf);
    ASSERT_STREQ(temel->hata, "");
    const char* benzerleri[] = {
        // CR LF and lone CR breaks
        "# kıyı\r\nzemin\r\n~sg\r\nhkK\r\nson\r\nortu\r\nk..\r\n..k\r\nson\r\nyol 0 1 BASLA\r\nyol 0 2 KART\r\n"
        "nesne fener 1 0 2.5\r\nfigur dev 1\r\n",
        "# kıyı\rzemin\r~sg\rhkK\rson\rortu\rk..\r..k\rson\ryol 0 1 BASLA\ryol 0 2 KART\r"
        "nesne fener 1 0 2.5\rfigur dev 1\r",
        // no final line break
        "# kıyı\nzemin\n~sg\nhkK\nson\nortu\nk..\n..k\nson\nyol 0 1 BASLA\nyol 0 2 KART\n"
        "nesne fener 1 0 2.5\nfigur dev 1",
        // trailing blanks and tabs, indented keywords, blank lines and comments inside blocks
        "  zemin \t\n~sg  \n\n# iç yorum\nhkK\t\nson \n\tortu\nk..\n..k \nson\n  yol 0 1 BASLA\n"
        "yol   0\t2 KART\nnesne fener 1 0 2.5 \nfigur dev 1\n\n",
    };
    for (const char* metin : benzerleri) {
        auto h = Oku(metin);
        EXPECT_STREQ(h->hata, "") << metin;
        // memcmp compares the whole struct, unused table slots included. Each spelling must
        // therefore leave identical bytes, which works only because Oku starts every map from the
        // same zeroed state.
        EXPECT_EQ(memcmp(h.get(), temel.get(), sizeof(KaroHarita)), 0) << metin;
    }
    EXPECT_EQ(temel->kare_sayisi, 2);
    // "yol 0 2 KART" is the second square line, so kare[1] holds KART's kind 2, and "figur dev 1"
    // puts figure index 1 on square 1.
    EXPECT_EQ(temel->kare[1].tur, 2);
    EXPECT_EQ(temel->figur_karesi[1], 1);
    EXPECT_FLOAT_EQ(temel->nesne[0].olcek, 2.5f);
}

TEST(KaroHaritaOku, ObjectScales) {
    struct {
        const char* olcek;
        float deger;  // 0: refused
    } durumlar[] = {
        {"", 1.0f}, {"10", 10.0f}, {"10.", 10.0f}, {".5", 0.5f}, {"0.25", 0.25f},
        {"10.5", 0}, {"0", 0}, {"0.0", 0}, {"-1", 0}, {"1e1", 0}, {".", 0}, {"1.2.3", 0}, {"+2", 0},
        {"99999999999999999999999999999999999999999", 0},
    };
    // A scale must be a plain decimal in (0, 10], with digits allowed on just one side of the
    // point; leaving it out gives 1. A sign, an exponent, a lone point, two points and a number
    // too large to fit are all refused.
    for (auto& d : durumlar) {
        std::string metin = KUCUK + "nesne fener 0 1 " + d.olcek + "\n";
        int sonuc = 0;
        auto h = Oku(metin.c_str(), &sonuc);
        // A case must pass exactly when its expected value is above zero.
        EXPECT_EQ(sonuc, d.deger > 0) << d.olcek << ": " << h->hata;
        if (sonuc) {
            EXPECT_FLOAT_EQ(h->nesne[0].olcek, d.deger) << d.olcek;
            // A named object gets no sideways shift, unlike the cover objects tested below.
            EXPECT_EQ(h->nesne[0].kayma_x, 0.0f);
        }
    }
}

TEST(KaroHaritaOku, SquareKindsAndFigures) {
    const char* adlar[] = {"BASLA", "ALTIN", "KART", "KARSILASMA", "DUKKAN", "SIGINAK", "TUZAK", "OLAY",
                           "PAZAR", "TAPINAK", "KOPRU", "KAPI", "ZOR_KARSILASMA", "HAZINE", "SERT_TUZAK",
                           "SUNAK", "KAYNAK", "KAYIP_TUCCAR", "LANETLI", "BEKCI", "ESIK", "BOS", "MERKEZ"};
    std::string metin = KUCUK;
    for (const char* ad : adlar) metin += std::string("yol 0 1 ") + ad + "\n";
    metin += "figur korsan 3\nfigur avci 22\nfigur korsan 5\n";  // a later line wins
    auto h = Oku(metin.c_str());
    ASSERT_EQ(h->kare_sayisi, 23) << h->hata;
    // The 23 names map to kinds 0 through 20 and then 22 and 23. No name here gives kind 21, so
    // BOS is 22 and MERKEZ is 23.
    for (int i = 0; i < 23; ++i) EXPECT_EQ(h->kare[i].tur, i < 21 ? i : i + 1) << adlar[i];
    // korsan is figure 0, placed on 3 and then on 5; only the later line stays. avci is figure 3,
    // on square 22, which exists because 23 squares were read. Figure 1 is untouched and stays -1.
    EXPECT_EQ(h->figur_karesi[0], 5);
    EXPECT_EQ(h->figur_karesi[1], -1);
    EXPECT_EQ(h->figur_karesi[3], 22);
}

TEST(KaroHaritaOku, CoverObjectsFollowTheirLetters) {
    // water with rocks, trees, bushes and a rock on land
    const char* metin = "zemin\n~ggg\n~ggg\nson\nortu\nkacc\n...k\nson\n";
    auto h = Oku(metin);
    ASSERT_STREQ(h->hata, "");
    struct Beklenen {
        int r, q;
        char harf;
    } hucreler[] = {{0, 0, 'k'}, {0, 1, 'a'}, {0, 2, 'c'}, {0, 3, 'c'}, {1, 3, 'k'}};
    int i = 0;
    for (const Beklenen& b : hucreler) {
        int n = 0;
        while (i + n < h->nesne_sayisi && h->nesne[i + n].r == b.r && h->nesne[i + n].q == b.q) ++n;
        // A count range per letter: 'k' gives exactly one object, 'c' one or two, and 'a' two or
        // three.
        int alt = b.harf == 'a' ? 2 : 1, ust = b.harf == 'k' ? 1 : b.harf == 'a' ? 3 : 2;
        EXPECT_GE(n, alt) << b.r << "," << b.q;
        EXPECT_LE(n, ust) << b.r << "," << b.q;
        for (int j = i; j < i + n; ++j) {
            const HaritaNesnesi& o = h->nesne[j];
            // Expected sideways shift by group size and place. A lone object is centred, a pair
            // sits near -0.14 and 0.13, and a trio near -0.16, 0.15 and 0.01. The 0.0301 tolerance
            // allows roughly ±0.03 of spread around each.
            float x0 = n == 1 ? 0.0f : n == 2 ? (j - i == 0 ? -0.14f : 0.13f) : (j - i == 0 ? -0.16f : j - i == 1 ? 0.15f : 0.01f);
            EXPECT_NEAR(o.kayma_x, x0, 0.0301f);
            if (b.harf == 'k') {
                // 'k' on water (q 0) becomes kind 5, scaled 0.7 to 0.95. On land it becomes kind
                // 8, named "kaya", scaled 0.85 to 1.15.
                EXPECT_EQ(o.tur, b.q == 0 ? 5 : 8);
                EXPECT_GE(o.olcek, b.q == 0 ? 0.7f : 0.85f);
                EXPECT_LE(o.olcek, b.q == 0 ? 0.95f : 1.15f);
            } else if (b.harf == 'c') {
                EXPECT_EQ(o.tur, 7);
                EXPECT_GE(o.olcek, 0.8f);
                EXPECT_LE(o.olcek, 1.0f);
            } else {
                // 'a' may mix kinds 3 and 4, each kept to its own scale range.
                EXPECT_TRUE(o.tur == 3 || o.tur == 4);
                EXPECT_GE(o.olcek, o.tur == 3 ? 0.62f : 0.85f);
                EXPECT_LE(o.olcek, o.tur == 3 ? 0.80f : 1.0f);
            }
        }
        i += n;
    }
    // Every object in the table must be accounted for by a cover cell, none left over.
    EXPECT_EQ(i, h->nesne_sayisi);
    // The same text always gives the same objects.
    auto ikinci = Oku(metin);
    // A second read of the same text must match byte for byte, so the spread of counts, shifts and
    // scales repeats exactly.
    EXPECT_EQ(memcmp(h.get(), ikinci.get(), sizeof(KaroHarita)), 0);
}

TEST(KaroHaritaOku, CoverThatOverflowsTheObjectTableNamesItsCell) {
    // 256 named objects fill the table; the first cover object overflows it.
    std::string metin = "zemin\n~gg\nson\nortu\n..c\nson\n" + Tekrar("nesne kaya 0 1\n", 256);
    auto h = Oku(metin.c_str());
    EXPECT_STREQ(h->hata, "çok nesne (örtüyle) (r 0, q 2)");
}

TEST(KaroHaritaKomsu, DirectionsAreMutualAndMatchTheOffsetColumns) {
    // Even column 2: up (-1,0), upper right (0,+1); odd column 3: upper right (-1,+1).
    EXPECT_EQ(KaroHarita_Komsu(5, 2, 1).r, 5);
    EXPECT_EQ(KaroHarita_Komsu(5, 3, 1).r, 4);
    EXPECT_EQ(KaroHarita_Komsu(5, 2, 4).r, 6);
    EXPECT_EQ(KaroHarita_Komsu(5, 3, 4).r, 5);
    // For both column parities and all six directions, Yon must undo Komsu. Stepping back must
    // also read as the opposite direction: d 4 returns as 1, and d 1 as 4.
    for (int q = 0; q < 4; ++q)
        for (int d = 0; d < 6; ++d) {
            KaroKonum k = KaroHarita_Komsu(5, q, d);
            EXPECT_EQ(KaroHarita_Yon(5, q, k.r, k.q), d) << q << " " << d;
            EXPECT_EQ(KaroHarita_Yon(k.r, k.q, 5, q), (d + 3) % 6) << q << " " << d;
        }
    // Yon gives -1 for the same cell and for a cell two rows away, which is not a neighbour.
    EXPECT_EQ(KaroHarita_Yon(5, 2, 5, 2), -1);
    EXPECT_EQ(KaroHarita_Yon(5, 2, 7, 2), -1);
}

TEST(KaroHaritaKarma, KnownValuesAndNames) {
    EXPECT_EQ(KaroHarita_Karma(0, 0, 0), 0u);
    EXPECT_EQ(KaroHarita_Karma(1, 2, 3), 2998343390u);
    EXPECT_EQ(KaroHarita_Karma(7, 11, 1000), 726521417u);
    // 0xFFFF gives exactly 1.0 and 0x10000 gives 0.0, which fits Kesir reading only the low 16
    // bits.
    EXPECT_EQ(KaroHarita_Kesir(0xFFFF), 1.0f);
    EXPECT_EQ(KaroHarita_Kesir(0x10000), 0.0f);
    // Names cover indices 0, "fener", through 8, "kaya". Either side of that range gives nullptr.
    EXPECT_STREQ(KaroHarita_NesneAdi(0), "fener");
    EXPECT_STREQ(KaroHarita_NesneAdi(8), "kaya");
    EXPECT_EQ(KaroHarita_NesneAdi(9), nullptr);
    EXPECT_EQ(KaroHarita_NesneAdi(-1), nullptr);
}

}  // namespace

namespace {

TEST(KaroHaritaOyun, TheGamesCoastIsAWalkablePath) {
    // The map is read from the source tree, not the build output, so this test checks the shipped
    // data file.
    std::string yol = std::string(KST_TEST_SOURCE_DIR) + "/game/data/Assets/Data/karo_kiyi.txt";
    FILE* f = fopen(yol.c_str(), "rb");
    ASSERT_NE(f, nullptr) << yol;
    std::string metin;
    char parca[4096];
    // Reads the whole file in 4 KiB pieces until fread returns 0, then parses it as one text.
    for (size_t n; (n = fread(parca, 1, sizeof parca, f)) > 0;) metin.append(parca, n);
    fclose(f);
    int sonuc = 0;
    auto h = Oku(metin.c_str(), &sonuc);
    ASSERT_EQ(sonuc, 1) << h->hata;
    EXPECT_GE(h->kare_sayisi, 2);
    // Figures hop from square to square: consecutive squares must be neighbours.
    for (int32_t i = 0; i + 1 < h->kare_sayisi; ++i)
        EXPECT_GE(KaroHarita_Yon(h->kare[i].r, h->kare[i].q, h->kare[i + 1].r, h->kare[i + 1].q), 0) << i;
    // Every figure must start on some square of the shipped map.
    for (int f = 0; f < KARO_FIGUR_SAYISI; ++f) EXPECT_GE(h->figur_karesi[f], 0) << f;
}

}  // namespace
