// Loading the art slots: which slots count as present, the warnings, the
// grey-board switch, and the set belonging to one engine context.
#include <cstdlib>

#include "assets/asset_database.h"
#include "game/table/images/resim.h"
#include "tests/table_images/images_fixture.h"

namespace {

const char* const OZET = "resim eksik; tahta gri kutuyla çizilir";
const char* const OKUNAMADI = "Masa: resim okunamadı: ";

TEST_F(ResimTest, AllSlotsPresentLogNothing) {
    HepsiniYaz();
    Resim_Kur(&app);
    EXPECT_TRUE(log.empty()) << log[0];
    EXPECT_EQ(Resim_Eksik(), 0);
    EXPECT_EQ(Resim_Boyali(), 1);
    int en = 0, boy = 0;
    ASSERT_EQ(Resim_Boyu(RESIM_KARELER, &en, &boy), 1);
    EXPECT_EQ(en, 144);
    EXPECT_EQ(boy, 96);
    EXPECT_FLOAT_EQ(Resim_Oran(RESIM_MASA), 2.0f);
    EXPECT_EQ(Resim_Figur(0), 4);
    EXPECT_EQ(Resim_Figur(1), 7);
    EXPECT_EQ(Resim_Kahraman(0), 2);
    EXPECT_EQ(Resim_Kahraman(1), 5);
    // A second table of the same context repeats only the report.
    Resim_Kur(&app);
    EXPECT_TRUE(log.empty());
}

// A slot is absent when its file is missing, undecodable or 1 pixel on a
// side; the summary appears only when the board's own slots 0 or 1 are hit.
TEST_F(ResimTest, BadArtFilesMarkTheirSlotsAbsent) {
    struct Case {
        int slot;
        const char* bozukluk;  // "yok", "1x1", "bozuk", "ince"
        int ozet, boyali;
    } cases[] = {
        {0, "yok", 1, 0},   {5, "yok", 0, 1},   {1, "1x1", 1, 0},   {4, "1x1", 0, 1},
        {1, "bozuk", 1, 0}, {9, "bozuk", 0, 1}, {7, "ince", 0, 1},  {0, "ince", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(YOL[c.slot]) + " " + c.bozukluk);
        Kapat();
        Ac();
        HepsiniYaz();
        std::string b = c.bozukluk;
        if (b == "yok") Sil(YOL[c.slot]);
        if (b == "1x1") Yaz(YOL[c.slot], 1, 1);
        if (b == "ince") Yaz(YOL[c.slot], 200, 1);
        if (b == "bozuk") BaytYaz(YOL[c.slot], "bu bir resim değil");
        log.clear();
        Resim_Kur(&app);
        EXPECT_EQ(Sayi(OKUNAMADI + std::string(YOL[c.slot])), 1);
        EXPECT_EQ(Sayi(OKUNAMADI), 1);
        EXPECT_EQ(Sayi(std::string("Masa: 1 ") + OZET), c.ozet);
        EXPECT_EQ(log.size(), size_t(1 + c.ozet));
        EXPECT_EQ(Resim_Var(c.slot), 0);
        EXPECT_EQ(Resim_Eksik(), 1);
        EXPECT_EQ(Resim_Boyali(), c.boyali);
        int en = -5;
        EXPECT_EQ(Resim_Boyu(c.slot, &en, nullptr), 0);
        EXPECT_EQ(en, -5);
        EXPECT_FLOAT_EQ(Resim_Oran(c.slot), 1.0f);
    }
}

TEST_F(ResimTest, HeroQueriesFallBackWhenTheirSlotIsAbsent) {
    HepsiniYaz();
    Sil(YOL[5]);
    Sil(YOL[4]);
    Resim_Kur(&app);
    EXPECT_EQ(Resim_Kahraman(1), -1);
    EXPECT_EQ(Resim_Kahraman(0), 2);
    EXPECT_EQ(Resim_Figur(0), -1);
    EXPECT_EQ(Resim_Figur(1), 7);
    for (int h : {-1, 2, 99}) {
        EXPECT_EQ(Resim_Figur(h), -1);
        EXPECT_EQ(Resim_Kahraman(h), -1);
    }
    for (int slot : {-1, 10, 1000}) {
        EXPECT_EQ(Resim_Var(slot), 0);
        EXPECT_EQ(Resim_Boyu(slot, nullptr, nullptr), 0);
        EXPECT_FLOAT_EQ(Resim_Oran(slot), 1.0f);
    }
}

TEST_F(ResimTest, NothingAtAllCountsTenAbsent) {
    Resim_Kur(&app);
    EXPECT_EQ(Sayi(OKUNAMADI), 10);
    EXPECT_EQ(Sayi(std::string("Masa: 10 ") + OZET), 1);
    EXPECT_EQ(Resim_Eksik(), 10);
    EXPECT_EQ(Resim_Boyali(), 0);
}

TEST_F(ResimTest, GreyBoardSwitch) {
    struct Case {
        const char* deger;
        int gri;
    } cases[] = {{"1", 1}, {"0", 0}, {"", 0}, {"evet", 0}, {"2", 1}};
    HepsiniYaz();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deger);
        setenv("QND_GRI", c.deger, 1);
        log.clear();
        Resim_Kur(&app);
        EXPECT_EQ(Resim_Eksik(), 0);
        EXPECT_EQ(Resim_Boyali(), c.gri ? 0 : 1);
        EXPECT_EQ(Sayi("Masa: QND_GRI: tahta gri kutuyla çizilir"), c.gri);
        EXPECT_EQ(log.size(), size_t(c.gri));
    }
    // Grey with the board's slots missing still gives only the information line.
    setenv("QND_GRI", "1", 1);
    Sil(YOL[0]);
    Kapat();
    Ac();
    log.clear();
    Resim_Kur(&app);
    EXPECT_EQ(Sayi(OZET), 0);
    EXPECT_EQ(Sayi("QND_GRI"), 1);
}

// The set belongs to one engine context. A second context in the same
// process, even one made at the same address after the first is gone, loads
// its own art and makes its own textures instead of keeping ids that name
// other textures (or none) in its database.
TEST_F(ResimTest, SecondContextAtTheSameAddressBuildsItsOwnSet) {
    HepsiniYaz();
    Resim_Kur(&app);
    ASSERT_EQ(Resim_Var(RESIM_MASA), 1);
    Kapat();

    Sil(YOL[RESIM_MASA]);
    Ac();  // the same App object: the same address
    // Fill the new database so the old ids name other, live textures.
    std::vector<uint8_t> piksel(8 * 8 * 4, 255);
    for (int i = 0; i < 40; i++) Texture_Create(&app, 8, 8, piksel.data(), 0);
    log.clear();
    Resim_Kur(&app);
    EXPECT_EQ(Resim_Var(RESIM_MASA), 0);
    EXPECT_EQ(Sayi(OKUNAMADI + std::string(YOL[RESIM_MASA])), 1);
    EXPECT_EQ(Resim_Boyali(), 0);

    // What it draws uses textures of its own database, with their sizes.
    Cizim c = Ciz();
    Resim_Kaide(&c, 100, 100, 2, RENK_YAZI, 5);
    auto q = Quadlar();
    ASSERT_EQ(q.size(), 1u);
    int en = 0, boy = 0;
    ASSERT_EQ(Texture_Size(&app, (uint32_t)q[0].doku, &en, &boy), 1);
    EXPECT_EQ(en, 34);
    EXPECT_EQ(boy, 15);
}

// Two contexts alive at once: the one the set was not built for draws
// nothing rather than the other's textures.
TEST_F(ResimTest, AnotherLiveContextDrawsNothing) {
    HepsiniYaz();
    Resim_Kur(&app);
    App baska{};
    Cizim c = Ciz();
    c.app = &baska;
    Resim_Gecis(&c, 0, 0, 10, 10, RENK_YAZI, 1);
    EXPECT_EQ(Arayuz_Simge(&c, 3, 50, 50, 24, RENK_YAZI, 1), 1);
    EXPECT_TRUE(Quadlar().empty());
    // Forgetting another context's set does nothing to this one.
    Resim_Birak(&baska);
    EXPECT_EQ(Resim_Var(RESIM_MASA), 1);
}

}  // namespace

namespace {

// The art the game ships loads whole: every slot present at the size the
// drawing Parts rely on (icon sheets of 6 x 4 cells, 392 x 280 hero sheets).
TEST(ResimVerisi, ShippedArtFillsEverySlot) {
    App app{};
    std::string kok = std::string(KST_TEST_SOURCE_DIR) + "/game/data";
    ASSERT_EQ(Asset_Init(&app, kok.c_str(), nullptr), 1);
    unsetenv("QND_GRI");
    Resim_Kur(&app);
    EXPECT_EQ(Resim_Eksik(), 0);
    EXPECT_EQ(Resim_Boyali(), 1);
    const int boyut[RESIM_SAYISI][2] = {{1024, 1024}, {144, 96}, {22, 22},  {128, 128}, {392, 280},
                                        {22, 22},     {128, 128}, {392, 280}, {144, 96},  {144, 96}};
    for (int i = 0; i < RESIM_SAYISI; i++) {
        int en = 0, boy = 0;
        ASSERT_EQ(Resim_Boyu(i, &en, &boy), 1) << YOL[i];
        EXPECT_EQ(en, boyut[i][0]) << YOL[i];
        EXPECT_EQ(boy, boyut[i][1]) << YOL[i];
    }
    Resim_Birak(&app);
    Asset_Shutdown(&app);
}

}  // namespace
