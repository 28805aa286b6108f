// The world view of the adventure map: the picture's noise, regions, roads,
// objects and plates, the cached texture with its build line and failure
// fallback, the square markers, the pixel-art target rings and the minimap.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "game/table/board_draw/tahta_ciz.h"
#include "game/table/world/dunya.h"
#include "game/table/world/dunya_ic.h"
#include "tests/table/table_fixture.h"
#include "tests/table_board_draw/board_fixture.h"

namespace {

const char* const KURULDU = "Masa: dünya kuruldu (2400x1440, ";
const char* const KURULAMADI = "Masa: dünya kurulamadı (bellek ya da doku); boyalı tahta";

uint64_t Ozet(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A work set that frees itself.
struct Taslak {
    DunyaTaslak t{};
    bool var = Taslak_Ayir(&t) != 0;
    ~Taslak() { Taslak_Birak(&t); }
    uint8_t Bos(int x, int y) const { return t.bos_alan[size_t(y) * DUNYA_EN + size_t(x)]; }
    uint8_t Sinif(int x, int y) const { return t.yol_sinifi[size_t(y) * DUNYA_EN + size_t(x)]; }
    uint8_t Uzaklik(int x, int y) const { return t.yol_uzakligi[size_t(y) * DUNYA_EN + size_t(x)]; }
};

KuralDurum Durum(int harita, int varyant) {
    KuralDurum d{};
    Kural_VarsayilanAyar(&d.ayar);
    d.ayar.harita = uint8_t(harita);
    d.ayar.tahta_varyant = uint8_t(varyant);
    for (int i = 0; i < KURAL_AZAMI_KARE; i++) d.kare_turu[i] = Kural_TahtaKare(&d, i) ? Kural_TahtaKare(&d, i)->tur : 0;
    return d;
}

int Piksel(float v) { return int(std::lround(v)); }

}  // namespace

TEST(DunyaGurultu, IntegerPointsGiveTheCornerAndTheMiddleTheMeanOfFour) {
    struct Nokta {
        int x, y, tohum;
    } noktalar[] = {{0, 0, 3}, {5, -7, 11}, {-1, -1, 61}, {123456, 98765, 5}, {-300, 2, 83}};
    for (const Nokta& n : noktalar) {
        SCOPED_TRACE(testing::Message() << n.x << "," << n.y << " seed " << n.tohum);
        uint32_t s = uint32_t(n.tohum) * 0xcb1ab31fu, ix = uint32_t(n.x), iy = uint32_t(n.y);
        float c00 = Dunya_U(ix * DUNYA_A ^ iy * DUNYA_B ^ s);
        float c10 = Dunya_U((ix + 1) * DUNYA_A ^ iy * DUNYA_B ^ s);
        float c01 = Dunya_U(ix * DUNYA_A ^ (iy + 1) * DUNYA_B ^ s);
        float c11 = Dunya_U((ix + 1) * DUNYA_A ^ (iy + 1) * DUNYA_B ^ s);
        EXPECT_EQ(gurultu(float(n.x), float(n.y), n.tohum), c00);
        EXPECT_NEAR(gurultu(float(n.x) + 0.5f, float(n.y) + 0.5f, n.tohum), 0.25f * (c00 + c10 + c01 + c11), 1e-6f);
        float f = Dunya_F(float(n.x) + 0.3f, float(n.y) + 0.7f, n.tohum);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    // The hash's low 24 bits scaled into [0, 1).
    EXPECT_EQ(Dunya_U(0), 0.0f);
    EXPECT_LT(Dunya_U(0xdeadbeefu), 1.0f);
}

TEST(DunyaYollar, RegionsFollowTheRingAndABoardWithoutPlacedRingSquaresIsAllMeadow) {
    Taslak a;
    ASSERT_TRUE(a.var);
    KuralDurum macera = Durum(1, 0);
    Dunya_Bolgeler(&a.t, &macera);
    int sayi[4] = {};
    for (auto& satir : a.t.bolge)
        for (uint8_t b : satir) sayi[b < 4 ? b : 0]++;
    for (int b = 0; b < 4; b++) EXPECT_GT(sayi[b], 1000) << "region " << b;

    KuralDurum bos = Durum(3, 0);  // a map byte the layout does not know: no square is placed
    ASSERT_EQ(Yerlesim_Kare(&bos, 0), nullptr);
    Dunya_Bolgeler(&a.t, &bos);
    for (auto& satir : a.t.bolge)
        for (uint8_t b : satir) ASSERT_EQ(b, 0);
    EXPECT_EQ(dunya_sec(&a.t, 2399, 1439), 0);
}

TEST(DunyaYollar, TheRingRoadWinsOverTracksAndOverlapsKeepTheSmallerDistance) {
    Taslak a;
    ASSERT_TRUE(a.var);
    KuralDurum d = Durum(1, 0);
    yollar_kur(&a.t, &d);
    int catallar = 0;
    for (int i = 0; i < Kural_HalkaSayisi(&d); i++) {
        const YerKare* k = Yerlesim_Kare(&d, i);
        ASSERT_NE(k, nullptr);
        int x = Piksel(Dunya_PikselX(k->x)), y = Piksel(Dunya_PikselY(k->y));
        // Every ring square's centre lies on the ring road, where two stamps of
        // neighbouring links meet: the smaller distance (0 at the centre)
        // stays. A fork's track starts there too and loses; a gate's stone
        // road into its arm wins.
        const KuralTahtaKaresi* tk = Kural_TahtaKare(&d, i);
        EXPECT_EQ(a.Sinif(x, y), tk->kapi_baglantisi >= 0 ? 3 : 2) << "ring square " << i;
        EXPECT_LE(a.Uzaklik(x, y), 16) << "ring square " << i;
        catallar += tk->dal >= 0;
    }
    EXPECT_GT(catallar, 0) << "the adventure board has wild strips whose tracks start on the ring";
    int iz = 0;
    for (int y = 0; y < DUNYA_BOY; y++)
        for (int x = 0; x < DUNYA_EN; x++) {
            iz += a.Sinif(x, y) == 1;
            if (a.Sinif(x, y)) { ASSERT_TRUE(a.Bos(x, y)) << "a road pixel outside the mask at " << x << "," << y; }
        }
    EXPECT_GT(iz, 1000);
    // The gold disc of the centre square.
    const YerKare* m = Yerlesim_Kare(&d, Kural_MerkezKaresi(&d));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(a.Sinif(Piksel(Dunya_PikselX(m->x)), Piksel(Dunya_PikselY(m->y))), 4);
}

TEST(DunyaNesneler, ObjectsKeepOffRoadsAndPlatesAndTheCapKeepsTheFirstCells) {
    Taslak a;
    ASSERT_TRUE(a.var);
    KuralDurum d = Durum(1, 0);
    Dunya_Bolgeler(&a.t, &d);
    yollar_kur(&a.t, &d);
    Dunya_PlakaMaskeleri(&a.t, &d);
    Dunya_NesneSac(&a.t, &d, DUNYA_AZAMI_NESNE);
    int n = a.t.nesne_sayisi;
    ASSERT_GT(n, 1000);
    ASSERT_LT(n, DUNYA_AZAMI_NESNE);
    std::vector<Nesne> hepsi(a.t.nesneler, a.t.nesneler + n);
    int turler[9] = {};
    for (const Nesne& o : hepsi) {
        ASSERT_LE(o.tur, 8);
        turler[o.tur]++;
        SCOPED_TRACE(testing::Message() << "object at " << o.x << "," << o.y);
        ASSERT_FALSE(a.Bos(o.x, o.y) || a.Bos(o.x, o.y - 10) || a.Bos(o.x - 5, o.y) || a.Bos(o.x + 5, o.y));
        if (dunya_sec(&a.t, o.x, o.y) == 0) { ASSERT_LE(Dunya_Kiyi(&d, o.x, o.y), -40.0f) << "meadow near the coast"; }
    }
    for (int t = 0; t < 9; t++) EXPECT_GT(turler[t], 0) << "type " << t;
    // Every square's plate disc is masked.
    for (int i = 0; i < Kural_KareSayisi(&d); i++) {
        const YerKare* k = Yerlesim_Kare(&d, i);
        if (k) { EXPECT_TRUE(a.Bos(Piksel(Dunya_PikselX(k->x)), Piksel(Dunya_PikselY(k->y)))) << "square " << i; }
    }

    // A smaller cap keeps the cells visited first, in scan order.
    Dunya_NesneSac(&a.t, &d, 300);
    ASSERT_EQ(a.t.nesne_sayisi, 300);
    EXPECT_EQ(memcmp(a.t.nesneler, hepsi.data(), 300 * sizeof(Nesne)), 0);

    Dunya_NesneSac(&a.t, &d, DUNYA_AZAMI_NESNE);
    Dunya_NesneSirala(&a.t);
    for (int i = 1; i < a.t.nesne_sayisi; i++) {
        const Nesne &p = a.t.nesneler[i - 1], &q = a.t.nesneler[i];
        ASSERT_TRUE(p.y < q.y || (p.y == q.y && p.x < q.x)) << "sorted by row, then column";
    }
}

TEST(DunyaNesneler, PlateRadiusFollowsFloorKindAndRing) {
    KuralDurum d = Durum(1, 0);
    int merkez = Kural_MerkezKaresi(&d), kol = -1, serit = -1;
    for (int i = Kural_HalkaSayisi(&d); i < Kural_KareSayisi(&d); i++) {
        const KuralTahtaKaresi* tk = Kural_TahtaKare(&d, i);
        if (tk->kat == 0 && serit < 0 && Yerlesim_Kare(&d, i)) serit = i;
        if ((tk->kat == 1 || tk->kat == 2) && kol < 0 && Yerlesim_Kare(&d, i)) kol = i;
    }
    ASSERT_GE(serit, 0);
    ASSERT_GE(kol, 0);
    EXPECT_FLOAT_EQ(Dunya_PlakaR(&d, merkez), 0.46f * Yerlesim_Kare(&d, merkez)->w);
    EXPECT_FLOAT_EQ(Dunya_PlakaR(&d, kol), 0.48f * std::min(Yerlesim_Kare(&d, kol)->w, Yerlesim_Kare(&d, kol)->h));
    EXPECT_EQ(Dunya_PlakaR(&d, 1), 63.0f);
    EXPECT_EQ(Dunya_PlakaR(&d, serit), 54.0f);
    d.kare_turu[1] = KURAL_KARE_BOS;
    EXPECT_EQ(Dunya_PlakaR(&d, 1), 24.0f);
    EXPECT_EQ(Dunya_PlakaR(&d, -1), 0.0f);
    EXPECT_EQ(Dunya_PlakaR(&d, 500), 0.0f);
}

// The whole picture of the adventure board with and without the variant:
// pinned bytes (the same in every build of the player) and object counts.
TEST(DunyaResim, GoldenPicturesAndTwoBuildsOfOneBoardAreEqual) {
    struct Durum_ {
        int varyant;
        uint64_t ozet;
        int nesne;
    } durumlar[] = {{0, 0x0001dbbe3c12a48aull, 9079}, {1, 0x6afc5b993ad75be6ull, 9083}};
    uint64_t ilk = 0;
    for (const Durum_& c : durumlar) {
        Taslak a;
        ASSERT_TRUE(a.var);
        KuralDurum d = Durum(1, c.varyant);
        Dunya_Uret(&a.t, &d);
        uint64_t h = Ozet(a.t.resim, size_t(DUNYA_EN) * DUNYA_BOY * 4);
        EXPECT_EQ(h, c.ozet) << "variant " << c.varyant << std::hex << " hash 0x" << h;
        EXPECT_EQ(a.t.nesne_sayisi, c.nesne) << "variant " << c.varyant;
        bool opak = true;
        for (size_t i = 3; i < size_t(DUNYA_EN) * DUNYA_BOY * 4; i += 4) opak = opak && a.t.resim[i] == 255;
        EXPECT_TRUE(opak);
        if (c.varyant == 0) ilk = h;
        // KST_SHOT_DIR=folder keeps the pictures to look at.
        if (const char* klasor = getenv("KST_SHOT_DIR")) {
            std::string yol = std::string(klasor) + "/dunya_" + std::to_string(c.varyant) + ".ppm";
            if (FILE* f = fopen(yol.c_str(), "wb")) {
                fprintf(f, "P6 %d %d 255\n", DUNYA_EN, DUNYA_BOY);
                for (size_t i = 0; i < size_t(DUNYA_EN) * DUNYA_BOY; i++) fwrite(a.t.resim + 4 * i, 1, 3, f);
                fclose(f);
            }
        }
    }
    Taslak b;
    ASSERT_TRUE(b.var);
    KuralDurum d = Durum(1, 0);
    Dunya_Uret(&b.t, &d);
    EXPECT_EQ(Ozet(b.t.resim, size_t(DUNYA_EN) * DUNYA_BOY * 4), ilk) << "a second build of the same board";
}

// The view on a table state of the adventure board, painted art present.
// The picture's content is pinned above; here builds leave it blank.
class DunyaGorunum : public TahtaTest {
protected:
    void SetUp() override {
        TahtaTest::SetUp();
        Dunya_TestSifirla();
        Dunya_TestYalin(1);
        unsetenv("QND_DUNYA");
        YeniMac(1, 2);
    }
    void TearDown() override {
        Dunya_Birak(&app);
        Dunya_TestSifirla();
        unsetenv("QND_DUNYA");
        TahtaTest::TearDown();
    }
    void Ciz() {
        ClearList();
        Tahta_Ciz(&tahta, masa.get());
    }
    // Quads at a render order drawn with the picture's texture.
    int Resimle(int32_t katman) { return Dokuyla(Dunya_Doku(), katman); }
};

TEST_F(DunyaGorunum, TheSwitchTheArtAndTheMapDecideWhetherTheViewIsOn) {
    struct Durum_ {
        const char* dunya;  // QND_DUNYA, null unset
        int harita;
        bool gri;
        int acik;
    } durumlar[] = {
        {nullptr, 1, false, 1}, {"0", 1, false, 0}, {"00", 1, false, 1}, {"false", 1, false, 1},
        {"", 1, false, 1},      {nullptr, 0, false, 0}, {nullptr, 2, false, 0},  // classic, grid
        {nullptr, 3, false, 0},  // a map the layout does not know: empty layout
        {nullptr, 1, true, 0},   // QND_GRI
    };
    for (const Durum_& d : durumlar) {
        SCOPED_TRACE(testing::Message() << "QND_DUNYA " << (d.dunya ? d.dunya : "(unset)") << " map " << d.harita
                                        << " grey " << d.gri);
        if (d.dunya)
            setenv("QND_DUNYA", d.dunya, 1);
        else
            unsetenv("QND_DUNYA");
        Bak(d.gri);
        masa->gorus.ayar.harita = uint8_t(d.harita);
        EXPECT_EQ(Dunya_Acik(masa.get()), d.acik);
    }
}

TEST_F(DunyaGorunum, BuildsOnceDrawsBehindTheBoardAndRebuildsIntoTheSameTextureForTheVariant) {
    LogCapture gunluk;
    Ciz();
    ASSERT_TRUE(Dunya_Etkin());
    uint32_t doku = Dunya_Doku(), tas = Dunya_TasDokusu();
    ASSERT_NE(doku, 0u);
    ASSERT_NE(tas, 0u);
    EXPECT_EQ(gunluk.Count(KURULDU), 1);
    int en = 0, boy = 0;
    ASSERT_TRUE(Texture_Size(&app, doku, &en, &boy));
    EXPECT_EQ(en, 2400);
    EXPECT_EQ(boy, 1440);
    EXPECT_EQ(Resimle(1), 1) << "the picture behind the board";
    EXPECT_EQ(Katmanda(0), 1) << "the backdrop over the screen";
    EXPECT_GT(Dokuyla(tas, 11), 10) << "a stone disc per visible square";
    EXPECT_EQ(Katmanda(1), 1) << "no painted table under the world";

    // Later frames reuse it; the variant rebuilds into the same texture.
    Ciz();
    EXPECT_EQ(gunluk.Count(KURULDU), 1);
    masa->gorus.ayar.tahta_varyant = 1;
    Ciz();
    EXPECT_EQ(gunluk.Count(KURULDU), 2);
    EXPECT_EQ(Dunya_Doku(), doku);
    EXPECT_EQ(Resimle(1), 1);

    // The classic map turns the view off: the painted board is back.
    masa->gorus.ayar.harita = 0;
    masa->gorus.ayar.tahta_varyant = 0;
    Ciz();
    EXPECT_FALSE(Dunya_Etkin());
    EXPECT_EQ(Resimle(1), 0);
}

TEST_F(DunyaGorunum, AFailedBuildFallsBackToThePaintedBoardInTheSameFrameAndStaysOff) {
    LogCapture gunluk;
    Dunya_TestBellekHatasi(1);
    Ciz();
    EXPECT_FALSE(Dunya_Etkin());
    EXPECT_EQ(gunluk.Count(KURULAMADI), 1);
    EXPECT_EQ(gunluk.Count(KURULDU), 0);
    EXPECT_GT(Katmanda(3), 0) << "the painted board's frame";
    EXPECT_EQ(Dunya_Doku(), 0u);
    // Off for good, without another warning.
    Dunya_TestBellekHatasi(0);
    EXPECT_EQ(Dunya_Acik(masa.get()), 0);
    Ciz();
    EXPECT_EQ(gunluk.Count(KURULAMADI), 1);
    EXPECT_EQ(Dunya_Doku(), 0u);
}

TEST_F(DunyaGorunum, AFailedRebuildKeepsThePreviousPictureOfTheSameContext) {
    LogCapture gunluk;
    Ciz();
    uint32_t doku = Dunya_Doku();
    ASSERT_NE(doku, 0u);
    Dunya_TestBellekHatasi(1);
    masa->gorus.ayar.tahta_varyant = 1;
    Ciz();
    EXPECT_TRUE(Dunya_Etkin());
    EXPECT_EQ(Dunya_Doku(), doku);
    EXPECT_EQ(gunluk.Count(KURULAMADI), 0);
    EXPECT_EQ(Resimle(1), 1);
    // It now serves as the variant's picture: no new attempt.
    Dunya_TestBellekHatasi(0);
    Ciz();
    EXPECT_EQ(gunluk.Count(KURULDU), 1);

    // The context's last table goes: its ids are forgotten, another
    // context's release leaves them alone.
    App baska{};
    Dunya_Birak(&baska);
    EXPECT_EQ(Dunya_Doku(), doku);
    Dunya_Birak(&app);
    EXPECT_EQ(Dunya_Doku(), 0u);
    EXPECT_EQ(Dunya_TasDokusu(), 0u);
}

TEST_F(DunyaGorunum, SquareMarkersAndWhatABrokenSquareDraws) {
    Ciz();  // builds the stone disc
    ASSERT_TRUE(Dunya_Etkin());
    uint32_t tas = Dunya_TasDokusu();
    // An empty square: only the pulse and hover rings.
    masa->gorus.kare_turu[1] = KURAL_KARE_BOS;
    masa->kare_nabzi[1] = 1;
    ClearList();
    Dunya_Kare(&tahta, masa.get(), 1, KURAL_KARE_BOS, 1);
    EXPECT_EQ(Dokuyla(Ciz_HalkaDokusu(), 10), 1) << "pulse";
    EXPECT_EQ(Dokuyla(Ciz_HalkaDokusu(), 14), 1) << "hover";
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_LT(masa->kare_nabzi[1], 1.0f);

    // A treasure square: glow, disc, icon; a trap of seat 1 adds its mark.
    masa->gorus.kare_turu[2] = KURAL_KARE_HAZINE;
    masa->gorus.tuzak_sayisi = 1;
    masa->gorus.tuzak[0].konum.kare = 2;
    masa->gorus.tuzak[0].sahip = 1;
    ClearList();
    Dunya_Kare(&tahta, masa.get(), 2, KURAL_KARE_HAZINE, 0);
    EXPECT_EQ(Dokuyla(Ciz_PariltiDokusu(), 10), 1);
    EXPECT_EQ(Dokuyla(tas, 11), 1);
    EXPECT_EQ(Dokuyla(tas, 14), 1) << "the trap's disc";
    EXPECT_GE(Katmanda(13), 1) << "the icon";
    EXPECT_GE(Katmanda(15), 1) << "the trap icon";

    // Nothing for an index above 222, a negative one or a square off the board.
    for (int kare : {223, -1, 1000, Kural_KareSayisi(&masa->gorus)}) {
        ClearList();
        Dunya_Kare(&tahta, masa.get(), kare, KURAL_KARE_HAZINE, 1);
        EXPECT_EQ(EntryCount(), 0) << "square " << kare;
    }
}

TEST_F(DunyaGorunum, TargetRingsAreBarsOnAThreeUnitGrid) {
    struct Durum_ {
        float r, pay;
        bool oyuk;
    } durumlar[] = {{4, 1, false}, {3, 2.5f, false}, {63, 5, true}, {24, 8.5f, true}};
    const float renk[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    for (const Durum_& d : durumlar) {
        SCOPED_TRACE(testing::Message() << "radius " << d.r << " + " << d.pay);
        ClearList();
        const float dortgen[4] = {301, -148, 200, 200};
        Dunya_Hedef(&tahta, dortgen, d.r, renk, d.pay, 0.5f);
        ASSERT_GT(EntryCount(), 0);
        float R = d.r + d.pay, s = tahta.olcek;
        bool oyuk = false;
        for (int i = 0; i < EntryCount(); i++) {
            ASSERT_EQ(Entry(i).order_in_layer, 14);
            float b[4];
            Box(Row(i), b);
            EXPECT_NEAR(b[3] - b[1], 3 * s, 1e-3f) << "bars are 3 units high";
            EXPECT_GE(b[2] - b[0], 3 * s - 1e-3f) << "and at least 3 wide";
            float sol = (b[0] - tahta.ox) / s, sag = (b[2] - tahta.ox) / s;
            EXPECT_GE(sol, 300 - R - 1e-2f);
            EXPECT_LE(sag, 300 + R + 1e-2f);
            // A hollow bar pair leaves a gap around the centre column.
            if (sag < 300 - 1e-2f || sol > 300 + 1e-2f) oyuk = true;
            EXPECT_NEAR(Row(i).color[3], 0.5f, 1e-6f);
        }
        EXPECT_EQ(oyuk, d.oyuk);
    }
}

TEST_F(DunyaGorunum, TheMinimapFramesTheCameraAndADragMovesItClampedToTheMap) {
    Ciz();
    ASSERT_TRUE(Dunya_Etkin());
    masa->kamera_olcek = 0.5f;
    masa->kamera_merkez[0] = 0;
    masa->kamera_merkez[1] = 0;
    masa->kamera_kademe = 2;
    masa->kamera_onceki = 1;
    ClearList();
    c.fare_x = 1100;
    c.fare_y = 100;
    Frame(MouseButton(1, true));
    Dunya_Harita(masa.get(), &c);
    EXPECT_EQ(Resimle(61), 1);
    EXPECT_EQ(Katmanda(63), 1) << "the camera's frame";
    EXPECT_EQ(masa->arayuz_sayisi, 1);
    EXPECT_NE(std::string(tip).find("Küçük harita"), std::string::npos);
    const float kk = 0.047826085f;
    EXPECT_NEAR(masa->kamera_merkez[0], (1100 - 1048) / kk - 2300, 0.01f);
    EXPECT_NEAR(masa->kamera_merkez[1], (100 - 76) / kk - 1359.091f, 0.01f);
    EXPECT_EQ(masa->kamera_serbest, 1);
    EXPECT_EQ(masa->kamera_kademe, 1) << "the whole-board step returns to the previous one";

    // Held outside the map: the pointer is clamped to its edges.
    struct Nokta {
        float x, y, bx, by;
    } noktalar[] = {{2000, -50, 2300, -1359.091f}, {0, 700, -2300, 1359.091f}, {1158, 900, 0, 1359.091f}};
    for (const Nokta& n : noktalar) {
        c.fare_x = n.x;
        c.fare_y = n.y;
        Frame();
        Dunya_Harita(masa.get(), &c);
        EXPECT_NEAR(masa->kamera_merkez[0], n.bx, 0.05f) << n.x << "," << n.y;
        EXPECT_NEAR(masa->kamera_merkez[1], n.by, 0.05f) << n.x << "," << n.y;
    }
    // Released: the camera stays where the drag left it.
    Frame(MouseButton(1, false));
    c.fare_x = 1100;
    c.fare_y = 100;
    Dunya_Harita(masa.get(), &c);
    EXPECT_NEAR(masa->kamera_merkez[0], 0, 0.05f);

    // A click whose press and release both fall within one slow frame still
    // moves the camera there, and starts no drag.
    masa->kamera_kademe = 2;
    Frame(MouseButton(1, true), MouseButton(1, false));
    Dunya_Harita(masa.get(), &c);
    EXPECT_NEAR(masa->kamera_merkez[0], (1100 - 1048) / kk - 2300, 0.01f);
    EXPECT_NEAR(masa->kamera_merkez[1], (100 - 76) / kk - 1359.091f, 0.01f);
    EXPECT_EQ(masa->kamera_kademe, 1);
    Frame();
    c.fare_x = 1200;
    Dunya_Harita(masa.get(), &c);
    EXPECT_NEAR(masa->kamera_merkez[0], (1100 - 1048) / kk - 2300, 0.01f) << "no drag after the click";
}
