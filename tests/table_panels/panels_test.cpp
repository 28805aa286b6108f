#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/panels/arayuz.h"
#include "game/table/panels/el.h"
#include "game/table/panels/kart.h"
#include "game/table/panels/kart_ucusu.h"
#include "game/table/panels/panel.h"
#include "tests/table_figures/figures_fixture.h"

namespace {

class Paneller : public FigurTest {
protected:
    std::unique_ptr<OyunKaresi> kare = std::make_unique<OyunKaresi>();
    OyunKaresi* k = kare.get();

    void SetUp() override {
        FigurTest::SetUp();
        Kare(-1, -1, 0);
    }
    // A fresh frame context with the pointer at (fx, fy), clicked or not.
    void Kare(float fx, float fy, int tik, float dt = 0.016f) {
        *k = OyunKaresi{};
        k->ekran = Ciz(1.0f);
        k->ekran.ipucu = m->ipucu;
        k->ekran.fare_x = fx, k->ekran.fare_y = fy;
        k->ekran.tik = uint8_t(tik);
        k->tahta = Tahta();
        k->dt = dt;
        k->sira = 0;
        k->el_acik = 1;
        m->ipucu[0] = 0;
    }
    void Komutlar(std::initializer_list<KuralKomut> komutlar) {
        k->gecerli_sayisi = 0;
        for (const KuralKomut& c : komutlar) k->gecerliler[k->gecerli_sayisi++] = c;
        k->oynayabilir = 1;
    }
    // Seat 0's hand, in the rules state and in the view.
    void El(std::initializer_list<int> kartlar) {
        KuralOyuncu& o = m->durum.oyuncu[0];
        o.el_sayisi = 0;
        for (int c : kartlar) o.el[o.el_sayisi++] = uint8_t(c);
        m->gorus.oyuncu[0].el_sayisi = o.el_sayisi;
        memcpy(m->gorus.oyuncu[0].el, o.el, sizeof o.el);
    }
    int Say(float en, float boy, int doku = -1) {
        int n = 0;
        for (const KaydedilenQuad& q : Quadlar())
            n += std::fabs(q.en - en) < 0.01f && std::fabs(q.boy - boy) < 0.01f && (doku < 0 || q.doku == doku);
        return n;
    }
};

KuralKomut Km(int tur, int a = 0, int b = 0, int oyuncu = 0) {
    return KuralKomut{uint8_t(tur), int8_t(oyuncu), int8_t(a), int8_t(b), 0};
}

TEST_F(Paneller, InterfaceRectanglesKeepSixteenAndTestHalfOpenEdges) {
    for (int i = 0; i < 17; i++) Arayuz_Alan(m, 100.0f * i, 0, 10, 10);
    EXPECT_EQ(m->arayuz_sayisi, MASA_ARAYUZ_ALANI);
    struct { float x, y; int ustunde; } durumlar[] = {
        {0, 0, 1}, {9.99f, 9.99f, 1}, {10, 5, 0}, {5, 10, 0}, {1500, 5, 1}, {1600, 5, 0},  // the 17th is gone
    };
    for (auto d : durumlar) EXPECT_EQ(Arayuz_Ustunde(m, d.x, d.y), d.ustunde) << d.x << "," << d.y;
    m->arayuz_sayisi = 99;  // a count past the array reads only the array
    EXPECT_EQ(Arayuz_Ustunde(m, 1600, 5), 0);
}

TEST_F(Paneller, PrimaryCommandRule) {
    struct {
        std::vector<KuralKomut> komutlar;
        int birincil;
    } durumlar[] = {
        {{Km(8), Km(1, 0, 0), Km(0)}, 2},                     // a roll wins wherever it stands
        {{Km(1, 0, 0), Km(1, 1, 3), Km(8)}, 0},               // the only walk without steps left
        {{Km(1, 0, 0), Km(1, 1, -1), Km(8), Km(5), Km(8)}, 4},  // two such walks: the last end turn
        {{Km(2), Km(4)}, -1},
        {{}, -1},
    };
    for (auto& d : durumlar) {
        k->gecerli_sayisi = 0;
        for (const KuralKomut& c : d.komutlar) k->gecerliler[k->gecerli_sayisi++] = c;
        EXPECT_EQ(Panel_Birincil(k), d.birincil);
    }
}

TEST_F(Paneller, GroupOfOnePlaysAtOnceLargerGroupsOpenAndClose) {
    El({3, 5, 3});
    m->secili = -1;
    // One ability command: played on the first click (the rules refuse this made-up one, which shows it went out).
    Komutlar({Km(4, 1, 1), Km(8)});
    grup_sec(m, k, 4, 1);
    EXPECT_EQ(Sayi("geçersiz komut"), 1);
    EXPECT_EQ(m->secili, -1);
    // Card 3 sits in slots 0 and 2: both commands belong to its group, slot 1 (card 5) does not.
    Komutlar({Km(2, 0, 1), Km(2, 1, 1), Km(2, 2, 2)});
    int grup[8];
    EXPECT_EQ(Panel_Grup(m, k, 2, 3, grup, 8), 2);
    grup_sec(m, k, 2, 3);
    EXPECT_EQ(m->secili, 2);
    EXPECT_EQ(m->secili_grup, 3);
    grup_sec(m, k, 2, 3);  // the same group again closes it
    EXPECT_EQ(m->secili, -1);
    grup_sec(m, k, 2, 9);  // no commands: nothing
    EXPECT_EQ(m->secili, -1);
    EXPECT_EQ(Sayi("geçersiz komut"), 1);
    // A command naming a slot past the hand, or a seat outside the table, reads no other seat's hand.
    Komutlar({Km(2, 11, 0), Km(2, -3, 0), Km(2, 0, 0, 100)});
    EXPECT_EQ(Panel_Grup(m, k, 2, 3, grup, 8), 1);
}

TEST_F(Paneller, SevenSecondaryCommandsShowSixBesideThePrimaryButton) {
    El({});
    m->durum.evre = 1;
    m->secili = -1;
    Komutlar({Km(0), Km(5, 0), Km(5, 1), Km(6, 0), Km(6, 1), Km(3, 0), Km(3, 1), Km(3, 2), Km(2, 0)});
    Temizle();
    Panel_Ciz(m, k);
    EXPECT_EQ(Say(236, 60), 1) << "the primary button";
    EXPECT_EQ(Say(116, 22), 6);
    EXPECT_EQ(Say(236, 22), 0);
    // With the group of a kind open, its targets replace the main commands.
    m->secili = 3, m->secili_grup = 0;
    Komutlar({Km(0), Km(3, 0, 1), Km(3, 0, 2)});
    Temizle();
    Panel_Ciz(m, k);
    EXPECT_EQ(Say(236, 60), 0);
    EXPECT_EQ(Say(236, 22), 2);
    EXPECT_EQ(Say(236, 26), 1) << "the cancel button";
    EXPECT_EQ(m->secili, 3);
    // A group without legal commands closes and the main commands come back.
    m->secili_grup = 7;
    Temizle();
    Panel_Ciz(m, k);
    EXPECT_EQ(m->secili, -1);
    EXPECT_EQ(Say(236, 60), 1);
}

TEST_F(Paneller, FanSlots) {
    struct { int j, n; float x, y; } durumlar[] = {
        {0, 1, 580, 560}, {0, 2, 526, 570}, {1, 2, 634, 570}, {0, 12, 254, 570}, {11, 12, 906, 570},
        {5, 12, 550, 560},
    };
    for (auto d : durumlar) {
        float x, y;
        El_Yuva(d.j, d.n, &x, &y);
        EXPECT_EQ(x, d.x) << d.j << "/" << d.n;
        EXPECT_EQ(y, d.y) << d.j << "/" << d.n;
    }
}

TEST_F(Paneller, TwoCopiesOfOneCardKeepTheOlderPlaceAndOnlyTheNewOneArrives) {
    El({3});
    m->el_koltugu = 0;
    El_Ciz(m, k);  // first sight of the hand: shown at once
    const ElIzi& iz = m->el_izleri[0];
    ASSERT_EQ(iz.sayi, 1);
    EXPECT_EQ(iz.sureler[0], 0.0f);
    EXPECT_EQ(iz.xler[0], 580.0f);
    El({3, 3});
    Kare(-1, -1, 0, 0.0f);
    El_Ciz(m, k);
    ASSERT_EQ(iz.sayi, 2);
    EXPECT_EQ(iz.sureler[0], 0.0f);
    EXPECT_EQ(iz.xler[0], 580.0f) << "the older copy keeps its place (no time passed)";
    EXPECT_NEAR(iz.sureler[1], 2.15f, 1e-5f);
    EXPECT_EQ(iz.xler[1], -1.0f) << "the new copy waits before it flies";
    Kare(-1, -1, 0, 0.2f);
    El_Ciz(m, k);
    EXPECT_EQ(iz.xler[0], 580.0f + (526.0f - 580.0f) * std::min(16 * 0.2f, 1.0f));
    EXPECT_EQ(iz.xler[1], 634.0f) << "the new copy flies to its own slot";
    EXPECT_NEAR(iz.sureler[1], 1.95f, 1e-5f);
    Kare(-1, -1, 0, 0.0f);
    // A third and a fourth card arrive 0.14 s apart.
    El({3, 3, 7, 8});
    El_Ciz(m, k);
    EXPECT_NEAR(iz.sureler[2], 2.15f, 1e-5f);
    EXPECT_NEAR(iz.sureler[3], 2.29f, 1e-5f);
    EXPECT_NEAR(iz.sureler[1], 1.95f, 1e-5f);
}

TEST_F(Paneller, AnArrivingCardIsNeitherHoverableNorClickable) {
    m->el_koltugu = 0;
    El({3});
    El_Ciz(m, k);
    El({3, 5});
    // The pointer over the second slot (634..734) only; card 5 can be played.
    Kare(690, 600, 1, 0.0f);
    Komutlar({Km(2, 1, 0), Km(2, 1, 1)});
    m->secili = -1;
    El_Ciz(m, k);
    EXPECT_EQ(m->el_izleri[0].sureler[1], 2.15f);
    EXPECT_EQ(m->secili, -1);
    EXPECT_EQ(k->ekran.tik_alindi, 0);
    EXPECT_EQ(m->ipucu[0], 0);
    EXPECT_EQ(m->arayuz_sayisi, 0);
    // Landed (timer at 1.6 or less): hovered, tipped, registered and clickable.
    Kare(690, 600, 1, 0.6f);
    Komutlar({Km(2, 1, 0), Km(2, 1, 1)});
    El_Ciz(m, k);
    EXPECT_EQ(m->secili, 2);
    EXPECT_EQ(m->secili_grup, 5);
    EXPECT_NE(std::string(m->ipucu).find("Tıkla: oyna."), std::string::npos) << m->ipucu;
    EXPECT_EQ(m->arayuz_sayisi, 1);
}

TEST_F(Paneller, ACardPlayedFromTheShownHandFliesFromWhereItLeftAtFullSize) {
    m->el_koltugu = 0;
    El({3, 5});
    El_Ciz(m, k);
    El({3});
    El_Ciz(m, k);
    const ElIzi& iz = m->el_izleri[0];
    EXPECT_EQ(iz.cikis_x, 634.0f + 50);
    EXPECT_EQ(iz.cikis_y, 630.0f);

    struct {
        int koltuk;
        uint8_t el_acik, yetenekten;
        float gec;  // seconds since the card left
        float x, y;
        uint8_t elden;
    } durumlar[] = {
        {0, 1, 0, 0.2f, 684, 630, 1},   // from the departure point
        {0, 1, 0, 1.5f, 630, 632, 0},   // left too long ago: the middle of the hand
        {0, 1, 1, 0.2f, 128, 632, 0},   // an ability
        {1, 1, 0, 0.2f, 42, 106, 0},    // another seat: from its panel
        {0, 0, 0, 0.2f, 42, 42, 0},     // the hand is hidden
    };
    for (auto& d : durumlar) {
        m->el_izleri[0].cikis_zamani = -d.gec;  // the engine clock stands at 0 here
        memset(m->kart_ucuslari, 0, sizeof m->kart_ucuslari);
        KartUcusu& u = m->kart_ucuslari[0];
        u.etkin = 1, u.koltuk_no = d.koltuk, u.simge = 2, u.yetenekten = d.yetenekten, u.renk[3] = 1;
        Kare(-1, -1, 0, 0.001f);
        k->el_acik = d.el_acik;
        Temizle();
        Panel_KartUcuslari(m, k);
        EXPECT_EQ(u.yerlesti, 1);
        EXPECT_EQ(u.x, d.x) << d.koltuk << " " << d.gec;
        EXPECT_EQ(u.y, d.y) << d.koltuk << " " << d.gec;
        EXPECT_EQ(u.elden, d.elden);
        EXPECT_EQ(Say(d.elden ? 99 : 60, d.elden ? 139 : 84), 2) << "the card's shadow and base";
    }
}

TEST_F(Paneller, FlightsEndAtHalfASecondOrWhenTheirSeatLeaves) {
    KartUcusu& a = m->kart_ucuslari[0];
    KartUcusu& b = m->kart_ucuslari[1];
    KartUcusu& c = m->kart_ucuslari[2];
    a.etkin = b.etkin = c.etkin = 1;
    a.koltuk_no = 0, a.zaman = 0.45f;
    b.koltuk_no = 1, b.zaman = -0.2f;  // still waiting: not drawn
    c.koltuk_no = 5;                    // seat 5 of a two-seat view
    Kare(-1, -1, 0, 0.1f);
    Temizle();
    Panel_KartUcuslari(m, k);
    EXPECT_EQ(a.etkin, 0);
    EXPECT_EQ(b.etkin, 1);
    EXPECT_EQ(b.yerlesti, 0);
    EXPECT_EQ(c.etkin, 0);
    EXPECT_TRUE(Quadlar().empty());
}

TEST_F(Paneller, CardFaceSkipsWhatItsSizeCannotHold) {
    KartGorunumu g{};
    g.simge = -1;
    g.renk[0] = g.renk[3] = 1;
    Kare(-1, -1, 0);
    struct {
        float w, h;
        uint8_t arka;
        int quadlar, daireler;
    } durumlar[] = {
        {8, 140, 0, 2, 0},    // a sliver: shadow and base
        {24, 34, 1, 12, 0},    // a small back: no discs
        {60, 84, 1, 12, 3},    // a back with its three discs
    };
    for (auto d : durumlar) {
        g.arka = d.arka;
        Temizle();
        kart_ciz(&k->ekran, &g, 10, 10, d.w, d.h, 100, 1, 1, 0, 1000000);
        int daire = 0;
        for (const KaydedilenQuad& q : Quadlar()) daire += q.doku != 0;
        EXPECT_EQ(int(Quadlar().size()), d.quadlar + d.daireler) << d.w;
        EXPECT_EQ(daire, d.daireler) << d.w;
    }
}

}  // namespace
