// The hex tile world: the build of the game's coast, its failures, the
// environment switches, the foam rule, the frame step and the camera.
#include <cmath>
#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tests/karo_dunya/karo_dunya_fixture.h"

void KaroDunyaTest::ResimYaz(const std::filesystem::path& yol, int en, int boy) {
    std::filesystem::create_directories(yol.parent_path());
    std::vector<uint8_t> piksel((size_t)en * boy * 4, 160);
    if (yol.extension() == ".jpg")
        ASSERT_NE(stbi_write_jpg(yol.c_str(), en, boy, 4, piksel.data(), 90), 0);
    else
        ASSERT_NE(stbi_write_png(yol.c_str(), en, boy, 4, piksel.data(), en * 4), 0);
}

namespace {

using karo_test::OyunHaritasi;

// A switch set for one test.
struct Ortam {
    const char* ad;
    Ortam(const char* ad_, const char* deger) : ad(ad_) {
        if (deger)
            setenv(ad, deger, 1);
        else
            unsetenv(ad);
    }
    ~Ortam() { unsetenv(ad); }
};

// The centre of a map cell by the layout: columns 0.75 apart, rows 0.605469,
// odd columns half a row higher; row 0 at the top.
void Merkez(const KaroHarita& h, int r, int q, float* x, float* y) {
    *x = 0.75f * (float)q;
    *y = ((float)(h.satir - 1 - r) + (q % 2 ? 0.5f : 0.0f)) * 0.605469f;
}

TEST_F(KaroDunyaTest, BuildsTheGameCoastIntoTilesSignsObjectsAndFigures) {
    Harita(OyunHaritasi());
    Resimler();
    Baslat();
    Kare(1.0f / 60);
    ASSERT_EQ(Dunya()->durum, KARO_KAROLAR_BEKLENIYOR);
    const KaroHarita& h = Dunya()->harita;
    char beklenen[96];
    snprintf(beklenen, sizeof beklenen, "KaroDunya: %dx%d harita, %d yol karesi, %d nesne", h.satir, h.sutun,
             h.kare_sayisi, h.nesne_sayisi);
    EXPECT_EQ(gunluk.Say(beklenen), 1);
    Kare(1.0f / 60);
    ASSERT_EQ(Dunya()->durum, KARO_CALISIYOR);
    // The engine's hexagon layout agrees with the world's own centres.
    EXPECT_EQ(gunluk.Say("motorda"), 0);
    for (auto& s : gunluk.satirlar) EXPECT_EQ(s.first, 0) << s.second;

    const KaroDunya* d = Dunya();
    for (int r = 0; r < h.satir; ++r)
        for (int q = 0; q < h.sutun; ++q) {
            KaroHucre c = KaroHarita_Hucre(&h, r, q);
            int32_t karo = KaroAt(d->zemin_katmani, r, q);
            if (c.zemin == 1) {
                EXPECT_EQ(karo, d->su_karosu[(q & 1) * 2 + (r & 1)]) << r << "," << q;
            } else if (c.zemin > 1) {
                // Ground tiles by kind and height: sand 0-2, low grass 3-5,
                // grass 6-9, hills 10-12, rock 13-14, high rock 15-16.
                int alt = c.zemin == 2 ? 0 : c.zemin == 3 ? (c.yukseklik < 2 ? 3 : c.yukseklik == 2 ? 6 : 10)
                                                          : (c.yukseklik < 3 ? 13 : 15);
                int ust = c.zemin == 2 ? 2 : c.zemin == 3 ? (c.yukseklik < 2 ? 5 : c.yukseklik == 2 ? 9 : 12)
                                                          : (c.yukseklik < 3 ? 14 : 16);
                int i = 0;
                while (i < KARO_DUZ_KARO && d->duz_karo[i] != karo) ++i;
                EXPECT_GE(i, alt) << r << "," << q;
                EXPECT_LE(i, ust) << r << "," << q;
            } else {
                EXPECT_EQ(karo, 0);
            }
            // Foam k shows where the neighbour up, upper right or upper left is land.
            const int yon[3] = {0, 1, 5};
            for (int k = 0; k < 3; ++k) {
                KaroKonum n = KaroHarita_Komsu(r, q, yon[k]);
                bool kiyi = c.zemin == 1 && KaroHarita_Hucre(&h, n.r, n.q).zemin > 1;
                EXPECT_EQ(KaroAt(d->kopuk_katmani[k], r, q), kiyi ? d->kopuk_karosu[k] : 0) << r << "," << q << " " << k;
            }
        }
    const char* figurler[4] = {"Korsan", "Dev", "Demirci", "Avci"};
    for (int f = 0; f < 4; ++f) {
        EXPECT_STREQ(Entity_GetName(&app, d->figur[f].varlik), figurler[f]);
        EXPECT_STREQ(Entity_GetName(&app, d->figur[f].golge), "Figur Golge");
        EXPECT_EQ(d->figur[f].kare, h.figur_karesi[f]);
    }
    for (int j = 0; j < h.kare_sayisi; ++j) EXPECT_STREQ(Entity_GetName(&app, d->levha[j]), "Levha");
    for (int i = 0; i < h.nesne_sayisi; ++i)
        EXPECT_STREQ(Entity_GetName(&app, d->nesne[i]), KaroHarita_NesneAdi(h.nesne[i].tur));
    EXPECT_STREQ(Entity_GetName(&app, d->masa_tahtasi), "Masa Tahtasi");
}

// Whatever moves keeps y + z at its cell's unlifted y minus a small amount,
// so the sort along (0, 1, 1) draws the hex rows back to front.
TEST_F(KaroDunyaTest, EverythingKeepsItsDepthSumWhileTheSceneRuns) {
    Harita(OyunHaritasi());
    Resimler();
    Baslat();
    Kareler(300);
    const KaroDunya* d = Dunya();
    const KaroHarita& h = d->harita;
    ASSERT_EQ(d->durum, KARO_CALISIYOR);
    auto toplam = [&](Entity e) {
        Transform* t = TransformOf(e);
        return t->position[1] + t->position[2];
    };
    for (int j = 0; j < h.kare_sayisi; ++j) {
        float x, c;
        Merkez(h, h.kare[j].r, h.kare[j].q, &x, &c);
        EXPECT_NEAR(toplam(d->levha[j]), c - 0.004f, 1e-4f) << j;
        EXPECT_NEAR(TransformOf(d->levha[j])->position[0], x, 1e-5f) << j;
    }
    for (int i = 0; i < h.nesne_sayisi; ++i) {
        float x, c;
        Merkez(h, h.nesne[i].r, h.nesne[i].q, &x, &c);
        EXPECT_NEAR(toplam(d->nesne[i]), c - 0.008f + 0.01f * h.nesne[i].kayma_y, 1e-4f) << i;
    }
    for (int f = 0; f < 4; ++f) {
        const KaroFigur& fg = d->figur[f];
        const YolKaresi& a = h.kare[fg.kare];
        float x, c;
        Merkez(h, a.r, a.q, &x, &c);
        float taban = c;
        if (fg.kalan_adim > 0) {
            int32_t hedef = fg.kare + fg.yon >= 0 && fg.kare + fg.yon < h.kare_sayisi ? fg.kare + fg.yon : fg.kare - fg.yon;
            float x2, c2;
            Merkez(h, h.kare[hedef].r, h.kare[hedef].q, &x2, &c2);
            taban = fminf(c, c2);
        }
        EXPECT_NEAR(toplam(fg.varlik), taban - 0.012f, 1e-4f) << f;
        EXPECT_NEAR(toplam(fg.golge), taban - 0.01f, 1e-4f) << f;
    }
}

// Everything the scene shows, for comparing two runs.
struct Goruntu {
    std::vector<float> sayilar;
    std::vector<uint32_t> spritelar;
    uint64_t rastgele = 0;
    bool operator==(const Goruntu&) const = default;
};

class KaroDunyaIkiKosu : public KaroDunyaTest {
public:
    using KaroDunyaTest::Dunya;
    using KaroDunyaTest::SetUp;
    using KaroDunyaTest::TearDown;
    Goruntu Kos() {
        Harita(OyunHaritasi());
        Resimler();
        Baslat();
        for (int i = 0; i < 420; ++i) Kare(i % 3 == 0 ? 1.0f / 30 : 1.0f / 60);
        Goruntu g;
        const KaroDunya* d = Dunya();
        auto ekle = [&](Entity e) {
            const Transform* t = TransformOf(e);
            g.sayilar.insert(g.sayilar.end(), &t->position[0], &t->position[0] + 9);
        };
        for (const KaroFigur& f : d->figur) {
            ekle(f.varlik);
            ekle(f.golge);
        }
        for (int j = 0; j < d->harita.kare_sayisi; ++j) {
            ekle(d->levha[j]);
            g.spritelar.push_back(static_cast<SpriteRenderer*>(Component_Get(&app, d->levha[j], KST_TYPE_SPRITE_RENDERER))->sprite);
        }
        for (int i = 0; i < d->harita.nesne_sayisi; ++i) ekle(d->nesne[i]);
        ekle(kamera);
        g.rastgele = d->rastgele;
        return g;
    }
    void TestBody() override {}
};

TEST(KaroDunyaBelirlilik, TwoRunsWithTheSameFrameTimesAreIdentical) {
    Goruntu bir, iki;
    int32_t baslangic[4], son[4];
    {
        KaroDunyaIkiKosu k;
        k.SetUp();
        bir = k.Kos();
        for (int f = 0; f < 4; ++f) {
            baslangic[f] = k.Dunya()->harita.figur_karesi[f];
            son[f] = k.Dunya()->figur[f].kare;
        }
        k.TearDown();
    }
    {
        KaroDunyaIkiKosu k;
        k.SetUp();
        iki = k.Kos();
        k.TearDown();
    }
    EXPECT_TRUE(bir == iki);
    // The scene really ran: the figures left their start squares.
    int yuruyen = 0;
    for (int f = 0; f < 4; ++f) yuruyen += son[f] != baslangic[f];
    EXPECT_GT(yuruyen, 0);
}

const char* const IKI_KARE = "zemin\n~sg\n~gg\nson\nyol 0 1 BASLA\nyol 0 2 KART\nfigur korsan 0\n";


// The failures a user can cause with the data folder: each ends the world for
// good with its level-2 message, before anything is made.
TEST_F(KaroDunyaTest, BadDataEndsTheWorldForGoodWithItsMessage) {
    struct Durum {
        const char* ad;
        std::string harita;  // empty: no map file
        const char* eksik_resim;
        const char* kucuk_resim;
        std::vector<std::string> mesajlar;
    } durumlar[] = {
        {"harita yok", "", nullptr, nullptr, {"KaroDunya: harita okunamadı: Assets/Data/karo_kiyi.txt"}},
        {"bozuk harita", "zemin\n~x\nson\n", nullptr, nullptr, {"KaroDunya: harita: 2. satır: bilinmeyen zemin harfi"}},
        {"tek kare", "zemin\n~s\nson\nyol 0 1 BASLA\n", nullptr, nullptr, {"KaroDunya: haritada yol yok"}},
        {"1x1 masa", IKI_KARE, nullptr, "Assets/Art/karo/masa.jpg",
         {"KaroDunya: resim okunamadı: Assets/Art/karo/masa.jpg"}},
        {"iki eksik resim", IKI_KARE, "Assets/Art/karo/nesneler.png", "Assets/Art/karo/karolar.png",
         {"KaroDunya: resim okunamadı: Assets/Art/karo/karolar.png",
          "KaroDunya: resim okunamadı: Assets/Art/karo/nesneler.png"}},
    };
    for (const Durum& d : durumlar) {
        SCOPED_TRACE(d.ad);
        TearDown();
        app = App{};
        gunluk.satirlar.clear();
        SetUp();
        if (!d.harita.empty()) Harita(d.harita);
        Resimler();
        if (d.kucuk_resim) Resim(d.kucuk_resim, 1, 1);
        if (d.eksik_resim) std::filesystem::remove(kok / d.eksik_resim);
        Baslat();
        int32_t varliklar = Entity_Count(&app);
        Kareler(5);
        EXPECT_EQ(Dunya()->durum, KARO_BOZUK);
        EXPECT_EQ(Entity_Count(&app), varliklar);
        std::vector<std::string> hatalar;
        for (auto& s : gunluk.satirlar)
            if (s.first == 2) hatalar.push_back(s.second);
        EXPECT_EQ(hatalar, d.mesajlar);  // once: a failed world is not retried
        EXPECT_EQ(gunluk.Say("harita,"), 0);
    }
}

TEST_F(KaroDunyaTest, TwoPathSquaresAreEnoughToRun) {
    Harita(IKI_KARE);
    Resimler();
    Baslat();
    Kareler(120);
    EXPECT_EQ(Dunya()->durum, KARO_CALISIYOR);
    EXPECT_EQ(gunluk.Say("KaroDunya: 2x3 harita, 2 yol karesi, 0 nesne"), 1);
}

TEST_F(KaroDunyaTest, SwitchesPickTheFirstMoverAndTheCameraMode) {
    struct Durum {
        const char* sira;
        const char* kamera;
        const char* figurler;  // figure lines of the map
        int32_t ilk;
        int32_t kip;
    } durumlar[] = {
        {nullptr, nullptr, "figur korsan 0\nfigur dev 1\nfigur demirci 2\nfigur avci 3\n", 0, 1},
        {"2", "0", "figur korsan 0\nfigur dev 1\nfigur avci 3\n", 3, 0},
        {"2", "2", "figur korsan 0\nfigur dev 1\n", 0, 2},
        {"3", "", "figur dev 1\n", 1, 1},
        {"7", "5", "figur korsan 0\nfigur dev 1\n", 0, 1},
        {"", "-1", "figur demirci 2\n", 2, 1},
    };
    for (const Durum& c : durumlar) {
        SCOPED_TRACE(std::string(c.sira ? c.sira : "(yok)") + " " + c.figurler);
        TearDown();
        app = App{};
        SetUp();
        Ortam sira("QND_KARO_SIRA", c.sira), kamera_kipi("QND_KARO_KAMERA", c.kamera);
        Harita(std::string("zemin\n~ssss\nson\nyol 0 1 BASLA\nyol 0 2 KART\nyol 0 3 OLAY\nyol 0 4 ALTIN\n") +
               c.figurler);
        Resimler();
        Baslat();
        Kare(1.0f / 60);
        EXPECT_EQ(Dunya()->sira, c.ilk);
        EXPECT_EQ(Dunya()->kamera_kipi, c.kip);
    }
}

TEST_F(KaroDunyaTest, FoamFollowsTheLandAboveAWaterCell) {
    Harita("zemin\n~s~~\n~~~~\n.~~g\nson\nyol 0 1 BASLA\nyol 2 3 KART\n");
    Resimler();
    Baslat();
    Kareler(2);
    ASSERT_EQ(Dunya()->durum, KARO_CALISIYOR);
    struct {
        int r, q;
        bool k[3];  // foam up, upper right, upper left
    } hucreler[] = {
        {1, 1, {true, false, false}},   // land above, water to both upper sides
        {0, 2, {false, false, true}},   // land to the upper left only
        {2, 2, {false, true, false}},   // land to the upper right only
        {1, 0, {false, false, false}},  // water above and upper right, outside upper left
        {2, 1, {false, false, false}},  // water all around
        {0, 0, {false, true, false}},   // an even column's upper right is in its own row
    };
    const KaroDunya* d = Dunya();
    for (auto& c : hucreler)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(KaroAt(d->kopuk_katmani[k], c.r, c.q), c.k[k] ? d->kopuk_karosu[k] : 0)
                << c.r << "," << c.q << " " << k;
}

TEST_F(KaroDunyaTest, StandingFiguresOnOneSquareStepAside) {
    struct {
        const char* figurler;
        float x[4];  // offsets from the square's centre, by figure
    } durumlar[] = {
        {"figur korsan 0\nfigur dev 0\n", {-0.22f, 0.22f, 0, 0}},
        {"figur korsan 0\nfigur dev 0\nfigur avci 0\n", {-0.44f, 0.0f, 0, 0.44f}},
        {"figur korsan 0\nfigur dev 1\nfigur demirci 0\n", {-0.22f, 0.0f, 0.22f, 0}},
    };
    for (auto& c : durumlar) {
        SCOPED_TRACE(c.figurler);
        TearDown();
        app = App{};
        SetUp();
        Harita(std::string("zemin\n~sss\nson\nyol 0 1 BASLA\nyol 0 2 KART\nyol 0 3 OLAY\n") + c.figurler);
        Resimler();
        Baslat();
        Kareler(3);  // standing: the first roll comes after 0.9 s
        const KaroDunya* d = Dunya();
        for (int f = 0; f < 4; ++f) {
            if (!d->figur[f].varlik) continue;
            const YolKaresi& k = d->harita.kare[d->figur[f].kare];
            float x, y;
            Merkez(d->harita, k.r, k.q, &x, &y);
            EXPECT_NEAR(TransformOf(d->figur[f].varlik)->position[0], x + c.x[f], 1e-5f) << f;
        }
    }
}

TEST_F(KaroDunyaTest, AFigureAtTheEndOfThePathWalksBack) {
    Harita("zemin\n~sss\nson\nyol 0 1 BASLA\nyol 0 2 KART\nyol 0 3 OLAY\nfigur korsan 2\n");
    Resimler();
    Baslat();
    Kareler(2);
    KaroDunya* d = Dunya();
    ASSERT_EQ(d->durum, KARO_CALISIYOR);
    // One step with a zero hop time: the hop still takes 0.05 s.
    d->adim_sn = 0.0f;
    d->bekleme = 100.0f;
    d->figur[0].kalan_adim = 1;
    d->figur[0].ilerleme = 0.0f;
    Kare(0.02f);
    Kare(0.02f);
    EXPECT_EQ(d->figur[0].kare, 2);
    // Mid-hop the figure is between the last square and the one before it.
    float x2, y2, x1, y1;
    Merkez(d->harita, 0, 3, &x2, &y2);
    Merkez(d->harita, 0, 2, &x1, &y1);
    float x = TransformOf(d->figur[0].varlik)->position[0];
    EXPECT_LT(x, x2);
    EXPECT_GT(x, x1);
    Kare(0.02f);
    EXPECT_EQ(d->figur[0].kare, 1);
    EXPECT_EQ(d->figur[0].yon, -1);
    EXPECT_EQ(d->figur[0].kalan_adim, 0);
    EXPECT_FLOAT_EQ(d->parlama[1], 0.24f);
    // The landing square's sign is the highlighted one while the mover stands on it.
    int32_t simge = 2;  // "KART"
    auto* r = static_cast<SpriteRenderer*>(Component_Get(&app, d->levha[1], KST_TYPE_SPRITE_RENDERER));
    EXPECT_EQ(r->sprite, (uint32_t)d->levha_parlak_sprite[simge]);
}

TEST_F(KaroDunyaTest, CameraKeysWheelAndDrag) {
    Harita(OyunHaritasi());
    Resimler();
    Baslat();
    Kareler(3);
    KaroDunya* d = Dunya();
    ASSERT_EQ(d->kamera_kipi, 1);
    // Space: to the sweep, and back to the whole land.
    Kare(1.0f / 60, Tus(SDL_SCANCODE_SPACE));
    EXPECT_EQ(d->kamera_kipi, 2);
    Kare(1.0f / 60, TusBirak(SDL_SCANCODE_SPACE));
    Kareler(400);
    Kare(1.0f / 60, Tus(SDL_SCANCODE_SPACE));
    EXPECT_EQ(d->kamera_kipi, 0);
    Kare(1.0f / 60, TusBirak(SDL_SCANCODE_SPACE));
    // Whole land: the camera settles on the land's centre.
    Kareler(240);
    const float* s = d->sinir;
    Transform* ct = TransformOf(kamera);
    EXPECT_NEAR(ct->position[0], (s[0] + s[2]) / 2, 1e-3f);
    EXPECT_NEAR(ct->position[1], (s[1] + s[3]) / 2, 1e-3f);
    EXPECT_FLOAT_EQ(ct->position[2], -10.0f);
    Camera* cam = static_cast<Camera*>(Component_Get(&app, kamera, KST_TYPE_CAMERA));
    // sized to fit the land with a margin on the 16:9 screen
    float F = fmaxf(((s[2] - s[0]) * 0.5f + 0.35f) / (1280.0f / 720.0f), (s[3] - s[1]) * 0.5f + 0.35f);
    EXPECT_NEAR(cam->size, F, 1e-3f);
    EXPECT_EQ(cam->orthographic, 1);
    EXPECT_EQ(cam->post_processing, 1);

    // Follow, then the wheel: the view freezes where it was, zoomed in.
    Kare(1.0f / 60, Tus(SDL_SCANCODE_2));
    Kare(1.0f / 60, TusBirak(SDL_SCANCODE_2));
    Kareler(30);
    float boy = d->kamera_boy;
    Kare(1.0f / 60, Teker(1.0f));
    EXPECT_EQ(d->elle, 1);
    EXPECT_NEAR(d->elle_boy, 0.85f * boy, 1e-4f);
    float merkez[2] = {d->elle_merkez[0], d->elle_merkez[1]};
    Kareler(400);  // figures keep walking; the camera does not follow
    EXPECT_EQ(d->elle_merkez[0], merkez[0]);
    EXPECT_NEAR(ct->position[0], merkez[0], 1e-3f);
    EXPECT_NEAR(cam->size, d->elle_boy, 1e-3f);
    // A camera key hands the view back.
    Kare(1.0f / 60, Tus(SDL_SCANCODE_1));
    EXPECT_EQ(d->elle, 0);
    EXPECT_EQ(d->kamera_kipi, 0);
    Kare(1.0f / 60, TusBirak(SDL_SCANCODE_1));

    // A zero-height screen pans 0.01 world units per pixel.
    app.screen_height = 0;
    SDL_Event bas;
    memset(&bas, 0, sizeof bas);
    bas.type = SDL_MOUSEBUTTONDOWN;
    bas.button.button = SDL_BUTTON_LEFT;
    Kare(1.0f / 60, bas);
    SDL_Event hareket;
    memset(&hareket, 0, sizeof hareket);
    hareket.type = SDL_MOUSEMOTION;
    hareket.motion.xrel = 10;
    hareket.motion.yrel = -20;
    float once[2] = {d->kamera_merkez[0], d->kamera_merkez[1]};
    Kare(1.0f / 60, hareket);
    ASSERT_EQ(d->elle, 1);
    EXPECT_NEAR(d->elle_merkez[0], once[0] - 0.1f, 1e-4f);
    EXPECT_NEAR(d->elle_merkez[1], once[1] - 0.2f, 1e-4f);
}

}  // namespace
