// The decision window, the seat panels, the tip box and the help page, drawn
// into a recorded frame list with states set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/panels/karar.h"
#include "game/table/panels/koltuk.h"
#include "game/table/panels/son.h"
#include "game/table/panels/yardim.h"
#include "game/table/panels/arayuz.h"
#include "game/table/setup/kurulum.h"
#include "tests/table_figures/figures_fixture.h"

namespace {

class KararKoltuk : public FigurTest {
protected:
    std::unique_ptr<OyunKaresi> kare = std::make_unique<OyunKaresi>();
    OyunKaresi* k = kare.get();

    void SetUp() override {
        FigurTest::SetUp();
        Kare(-1, -1);
    }
    void Kare(float fx, float fy, float dt = 0.016f) {
        *k = OyunKaresi{};
        k->ekran = Ciz(1.0f);
        k->ekran.ipucu = m->ipucu;
        k->ekran.fare_x = fx, k->ekran.fare_y = fy;
        k->tahta = Tahta();
        k->dt = dt;
        k->oynayabilir = 1;
        m->ipucu[0] = 0;
    }
    // A decision of `tur` for seat 0 with the given option values; options
    // listed in `etkin` are legal.
    void Karar(int tur, std::initializer_list<int> degerler, std::initializer_list<int> etkin) {
        m->gorus.evre = KURAL_EVRE_KARAR;
        m->gorus.karar_turu = uint8_t(tur);
        m->gorus.karar_oyuncusu = 0;
        m->gorus.secenek_sayisi = 0;
        for (int v : degerler) m->gorus.secenek[m->gorus.secenek_sayisi++] = int16_t(v);
        k->gecerli_sayisi = 0;
        for (int a : etkin) k->gecerliler[k->gecerli_sayisi++] = KuralKomut{7, 0, int8_t(a), -1, 0};
    }
    std::vector<KaydedilenQuad> Katman(int sira, float en = -1, float boy = -1) {
        std::vector<KaydedilenQuad> r;
        for (const KaydedilenQuad& q : Quadlar())
            if (q.sira == sira && (en < 0 || std::fabs(q.en - en) < 0.01f) && (boy < 0 || std::fabs(q.boy - boy) < 0.01f))
                r.push_back(q);
        return r;
    }
    void Bas(SDL_Scancode tus) { Girdi(Tus(tus, true)); }
};

TEST_F(KararKoltuk, TenOptionsMakeThreeColumnsAndTheTenthHasNoKey) {
    Karar(4, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, {9});
    Bas(SDL_SCANCODE_1);  // any key of 1..9 with only the tenth option legal sends nothing
    Panel_Karar(m, k);
    auto govdeler = Katman(162, (560 - 32 - 12) / 3.0f, 42);
    ASSERT_EQ(govdeler.size(), 10u);
    float sol = 640 - 280 + 16;
    EXPECT_NEAR(govdeler[0].x, sol, 0.01f);
    EXPECT_NEAR(govdeler[2].x, sol + 2 * (172 + 6), 0.01f);
    EXPECT_NEAR(govdeler[9].y - govdeler[0].y, 3 * 48, 0.01f);  // four rows
    EXPECT_EQ(Sayi("a 9"), 0);

    // With option 3 legal, key 3 sends it wherever the pointer is (the
    // rules refuse the made-up decision, which shows the command went out).
    Temizle();
    Kare(5, 5);
    Karar(4, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, {2});
    Bas(SDL_SCANCODE_3);
    Panel_Karar(m, k);
    EXPECT_EQ(Sayi("tür 7, a 2, b -1"), 1);
}

TEST_F(KararKoltuk, CardChoiceUsesTheCardRowUpToFourOptionsAndListModeForFive) {
    struct {
        std::vector<int> degerler;
        bool kartlar;
        float buton_eni;
    } durumlar[] = {
        {{1, 2, 3}, true, 0},
        {{1, 2, 3, 4, 5}, false, (560 - 32 - 6) / 2.0f},
        {{1, 0, 3}, false, 452 - 32},  // a value without a card cannot stand as a card
    };
    for (auto& d : durumlar) {
        Temizle();
        Kare(-1, -1);
        Karar(3, {}, {0, 1});
        m->gorus.secenek_sayisi = 0;
        for (int v : d.degerler) m->gorus.secenek[m->gorus.secenek_sayisi++] = int16_t(v);
        Panel_Karar(m, k);
        size_t n = d.degerler.size();
        if (d.kartlar) {
            std::set<float> xler;
            for (auto& q : Katman(162, 100, 140)) xler.insert(q.x);
            // Three cards of 100 with gaps of 24, centred in the 452-wide window.
            for (float x : {466.0f, 590.0f, 714.0f}) EXPECT_EQ(xler.count(x), 1u) << x;
            EXPECT_EQ(Katman(167, 100, 140).size(), n - 2) << "the disabled card is veiled";
        } else {
            EXPECT_EQ(Katman(162, 100, 140).size(), 0u);
            EXPECT_EQ(Katman(162, d.buton_eni, 42).size(), n);
        }
    }
}

// Every option's icon comes from the sheet of its thing: cards by card code
// from the card sheet, items by item code from the item sheet, squares from
// the square sheet (a reaction's "Savuştur" is card 11, cell 10 of the card
// sheet, not the bridge square of cell 10 of the square sheet).
TEST_F(KararKoltuk, OptionIconsComeFromTheSheetOfTheirCode) {
    struct {
        const char* ad;
        int tur;
        std::vector<int> degerler;
        std::vector<int> kodlar;  // expected interface icon code per option, -1 none
    } durumlar[] = {
        {"shop", 4, {1, 3, 8, 0}, {100, 102, 107, -1}},
        {"reaction", 13, {11, 12, 13, 0}, {10, 11, 12, -1}},
        {"item choice", 16, {5, 2, 0}, {104, 101, 200 + 13}},
        {"trap", 5, {1, 0}, {19, 20}},
        {"gate", 1, {1, 0}, {200 + 11, -1}},
    };
    for (auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        ASSERT_EQ(d.degerler.size(), d.kodlar.size());
        for (size_t i = 0; i < d.kodlar.size(); i++)
            EXPECT_EQ(Karar_SecenekSimgesi(d.tur, d.degerler[i]), d.kodlar[i]) << i;
        // What each code draws on its own: the sheet (texture) and the cell.
        std::vector<KaydedilenQuad> ornekler;
        for (int kod : d.kodlar) {
            Temizle();
            const float beyaz[4] = {1, 1, 1, 1};
            KaydedilenQuad q{};
            if (kod >= 0) {
                ASSERT_EQ(Arayuz_Simge(&k->ekran, kod, 100, 100, 34, beyaz, 999), 1) << kod;
                ASSERT_EQ(Quadlar().size(), 1u);
                q = Quadlar()[0];
            }
            ornekler.push_back(q);
        }
        Temizle();
        Kare(-1, -1);
        Karar(d.tur, {}, {0});
        for (int v : d.degerler) m->gorus.secenek[m->gorus.secenek_sayisi++] = int16_t(v);
        Panel_Karar(m, k);
        auto govdeler = Katman(162, 452 - 32, 42);
        ASSERT_EQ(govdeler.size(), d.degerler.size());
        for (size_t i = 0; i < d.kodlar.size(); i++) {
            // The icon is centred on the well at (x + 24, y + 21).
            float cx = govdeler[i].x + 24, cy = govdeler[i].y + 21;
            std::vector<KaydedilenQuad> bulunan;
            for (const KaydedilenQuad& q : Katman(164, 24, 24))
                if (q.doku != 0 && std::fabs(q.x + q.en / 2 - cx) < 1.01f && std::fabs(q.y + q.boy / 2 - cy) < 1.01f)
                    bulunan.push_back(q);
            if (d.kodlar[i] < 0) {
                EXPECT_TRUE(bulunan.empty()) << "option " << i << " has no icon";
                continue;
            }
            ASSERT_EQ(bulunan.size(), 1u) << "option " << i;
            EXPECT_EQ(bulunan[0].doku, ornekler[i].doku) << "option " << i;
            for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(bulunan[0].uv[j], ornekler[i].uv[j]) << "option " << i;
        }
    }
}

TEST_F(KararKoltuk, TallWindowStaysBelowEightyAndCountsPastTheArrayAreCut) {
    Karar(16, {}, {});
    m->gorus.secenek_sayisi = 200;  // a broken view: only the array is read
    for (int i = 0; i < KURAL_AZAMI_SECENEK; i++) m->gorus.secenek[i] = int16_t(i);
    Panel_Karar(m, k);
    EXPECT_EQ(Katman(162, (560 - 32 - 12) / 3.0f, 42).size(), size_t(KURAL_AZAMI_SECENEK));
    EXPECT_GE(m->panel_yuksekligi, 76.0f);
    EXPECT_EQ(k->komut_gitti, 0);
}

TEST_F(KararKoltuk, DamageDropsTheBarAtOnceWhileTheTrailDrainsAndHealingJumps) {
    Gorus();
    int azami = Kural_CanTavani(&m->durum, 0);
    ASSERT_GT(azami, 4);
    m->gorus.oyuncu[0].can = int16_t(azami);
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    float bw = 222 - 62 - 18;  // the bar starts after the heart icon
    m->gorus.oyuncu[0].can = 2;
    Temizle();
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    auto deger = Katman(63, -1, 12), iz = Katman(62, -1, 12);
    ASSERT_FALSE(deger.empty());
    ASSERT_FALSE(iz.empty());
    EXPECT_NEAR(deger[0].en, bw * 2 / azami, 0.05f);
    EXPECT_GT(iz[0].en, bw * 0.9f);
    for (int i = 0; i < 90; i++) Koltuk_Ciz(m, &k->ekran, 1.0f / 60);  // about a second and a half
    EXPECT_LT(m->koltuk_gosterilen_can[0], 2 + 0.1f * azami);
    EXPECT_GT(m->koltuk_gosterilen_can[0], 2.0f);
    m->gorus.oyuncu[0].can = int16_t(azami - 1);  // healing: both jump
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    EXPECT_EQ(m->koltuk_gosterilen_can[0], float(azami - 1));
}

TEST_F(KararKoltuk, ActiveSeatSlidesOutAndSixSeatsStayInTheirArrays) {
    Yeni(6);
    m->gorus.sira = 3;
    m->gorus.oyuncu_sayisi = 200;  // a broken view: six panels, no more
    for (int i = 0; i < 60; i++) Koltuk_Ciz(m, &k->ekran, 1.0f / 60);
    Temizle();
    Koltuk_Ciz(m, &k->ekran, 1.0f / 60);
    auto zeminler = Katman(60, 228, 56);
    ASSERT_EQ(zeminler.size(), 6u);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(zeminler[i].x, i == 3 ? 20 : 12, 0.01f) << i;
    EXPECT_NEAR(m->koltuk_kayma[3], 1.0f, 0.01f);
}

TEST_F(KararKoltuk, HoveringASeatShowsTheHeroSummary) {
    Kare(30, 40);  // over the portrait
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    char ozet[CIZ_IPUCU_BOYU];
    Kahraman_Ozeti(m->gorus.oyuncu[0].kahraman, ozet, sizeof ozet);
    EXPECT_EQ(std::string(m->ipucu).rfind(std::string(ozet, 20), 0), 0u) << m->ipucu;
}

// A hero back from death is wounded for the rest of the match; the status
// parts and the badge's colour follow the seat's state.
TEST_F(KararKoltuk, StatusTextJoinsWoundedWithDeathAndTheBadgeTurnsRed) {
    struct {
        uint8_t durum, dondu, lanet;
        const char* yazi;  // "" for no status and no badge
        const float* rozet;
    } durumlar[] = {
        {1, 1, 0, "Öldü: sırasında Başla'da döner · Yaralı", RENK_KOTU},
        {0, 1, 2, "Lanet 2 · Yaralı", RENK_ALTIN},
        {2, 1, 0, "Elendi", RENK_KOTU},
        {0, 0, 0, "", nullptr},
    };
    for (auto& d : durumlar) {
        Yeni(2);
        KuralOyuncu& o = m->durum.oyuncu[0];
        o.durum = d.durum, o.dondu = d.dondu, o.lanet = d.lanet;
        Gorus();
        m->gorus.sira = 1;  // seat 0 stays at rest
        Temizle();
        Kare(30, 40);  // over the portrait
        Koltuk_Ciz(m, &k->ekran, 0.016f);
        std::string ip = m->ipucu;
        if (d.yazi[0])
            EXPECT_NE(ip.find(std::string(" Durum: ") + d.yazi + "."), std::string::npos) << ip;
        else
            EXPECT_EQ(ip.find(" Durum: "), std::string::npos) << ip;
        std::vector<KaydedilenQuad> rozet;
        for (const KaydedilenQuad& q : Katman(63, 10, 10))
            if (std::fabs(q.x - 56) < 0.01f && std::fabs(q.y - 55) < 0.01f) rozet.push_back(q);
        ASSERT_EQ(rozet.size(), d.rozet ? 1u : 0u) << d.yazi;
        if (d.rozet) {
            for (int i = 0; i < 3; i++) EXPECT_NEAR(rozet[0].renk[i], d.rozet[i], 0.01f) << d.yazi;
        }
    }
}

// The painted look puts the hero's portrait in the box and a heart before
// the hit-point bar, which then starts three quarters of an icon later.
TEST_F(KararKoltuk, PaintedPortraitAndHeartLeadTheSeatPanel) {
    m->gorus.sira = 1;
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    auto resimli = [&](int sira, float x, float y, float en) {
        int n = 0;
        for (const KaydedilenQuad& q : Katman(sira, en, en))
            n += q.doku != 0 && std::fabs(q.x - x) < 0.01f && std::fabs(q.y - y) < 0.01f;
        return n;
    };
    EXPECT_EQ(resimli(61, 18, 17, 48), 1);  // the 48 x 48 portrait fills the box
    EXPECT_EQ(resimli(64, 68, 28, 24), 1);  // heart centred on (L + 6, y + 28)
    EXPECT_EQ(Katman(61, 222 - 62 - 18, 12).size(), 2u);
    // A seat that is down shows its portrait greyed.
    m->gorus.oyuncu[1].durum = 1;
    Temizle();
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    for (const KaydedilenQuad& q : Katman(61, 48, 48))
        if (q.doku != 0 && q.y > 64) { EXPECT_NEAR(q.renk[0], 0.42f, 0.01f); }
}

class KoltukDuz : public KararKoltuk {
protected:
    KoltukDuz() { resimli = false; }
};

// Without the art the panel falls back to the initial, the words and a bar
// across the whole text area.
TEST_F(KoltukDuz, WithoutArtTheBarSpansTheTextAreaAndNoImageIsDrawn) {
    m->gorus.sira = 1;
    m->durum.oyuncu[0].esya[1] = 3;
    Gorus();
    m->gorus.sira = 1;
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    EXPECT_EQ(Katman(61, 160, 12).size(), 2u);
    for (const KaydedilenQuad& q : Quadlar())
        if (q.sira >= 60 && q.sira <= 65) { EXPECT_EQ(q.doku, 0) << q.sira << " " << q.x << "," << q.y; }
}

TEST_F(KararKoltuk, TipFadesInOnlyWhenItsTextChangesAndFlipsAtTheEdges) {
    struct {
        const char* metin;
        float yas;
    } adimlar[] = {{"Altın", 0.05f}, {"Altın", 0.10f}, {"Kart", 0.05f}, {"", 0.0f}, {"Kart", 0.05f}};
    for (auto& a : adimlar) {
        Kare(100, 100, 0.05f);
        snprintf(m->ipucu, sizeof m->ipucu, "%s", a.metin);
        Panel_Ipucu(m, k);
        if (a.metin[0]) EXPECT_NEAR(m->ipucu_yasi, a.yas, 1e-4f) << a.metin;
        else EXPECT_EQ(m->ipucu_ozeti, 0u);
    }
    EXPECT_EQ(Ipucu_Ozeti(""), 2166136261u);
    EXPECT_EQ(Ipucu_Ozeti("a"), 0xe40c292cu);

    struct { float fx, fy; bool sola, yukari; } koseler[] = {
        {100, 100, false, false}, {1270, 100, true, false}, {100, 710, false, true}, {1270, 710, true, true}};
    for (auto& d : koseler) {
        Temizle();
        Kare(d.fx, d.fy);
        snprintf(m->ipucu, sizeof m->ipucu, "Kapı");
        Panel_Ipucu(m, k);
        auto kutu = Katman(190);
        ASSERT_EQ(kutu.size(), 1u);
        EXPECT_EQ(kutu[0].x < d.fx, d.sola) << d.fx;
        EXPECT_EQ(kutu[0].y < d.fy, d.yukari) << d.fy;
        EXPECT_LE(kutu[0].x + kutu[0].en, 1276.01f);
    }
}

TEST_F(KararKoltuk, HKeyOpensAndClosesHelpAndEscClosesIt) {
    struct { SDL_Scancode tus; int acik; } adimlar[] = {
        {SDL_SCANCODE_H, 1}, {SDL_SCANCODE_A, 1}, {SDL_SCANCODE_H, 0}, {SDL_SCANCODE_H, 1}, {SDL_SCANCODE_ESCAPE, 0}};
    for (auto& a : adimlar) {
        Temizle();
        Girdi(Tus(a.tus, false), Tus(a.tus, true));
        Panel_Yardim(m, k);
        EXPECT_EQ(m->yardim_acik, a.acik);
        EXPECT_EQ(Katman(180, 900, 560).size(), size_t(a.acik));
        EXPECT_EQ(Arayuz_Ustunde(m, 640, 700), a.acik);  // the page covers the whole canvas
        m->arayuz_sayisi = 0;
    }
}

TEST_F(KararKoltuk, EndWindowWithoutWinnerIsNeutralAndEnterLiftsTheCurtain) {
    m->durum.kazanan = 255;
    Panel_Son(m, k);
    auto cerceve = Katman(161);
    ASSERT_FALSE(cerceve.empty());
    for (int i = 0; i < 3; i++) EXPECT_NEAR(cerceve[0].renk[i], RENK_SOLUK[i], 0.01f);

    m->perde = 1;
    Panel_Perde(m, k);
    EXPECT_EQ(m->perde, 1);
    Girdi(Tus(SDL_SCANCODE_RETURN, true));
    Panel_Perde(m, k);
    EXPECT_EQ(m->perde, 0);
}

}  // namespace
