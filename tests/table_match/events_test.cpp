// Events turned into what the table shows: dice and their log lines, card
// flights, floating texts, the clock banner, hidden events, figure paths.
#include <gtest/gtest.h>

#include <string>

#include "game/rules/kural_metin.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/match/mac.h"
#include "match_fixture.h"

namespace {

KuralOlay Event(int kind, int actor, int target, int a, int b) {
    KuralOlay o{};
    o.tur = uint8_t(kind);
    o.o = int8_t(actor);
    o.h = int8_t(target);
    o.a = int16_t(a);
    o.b = int16_t(b);
    return o;
}

// A started match with one human seat of `seats`, ready for events.
void Start(MasaDurumu* m, int seats, int humans) {
    m->tohum = 77;
    m->oyuncu_sayisi = seats;
    for (int i = 0; i < MASA_KOLTUK; i++) m->botlar[i] = i >= humans;
    masa_yeni_oyun(m);
    ASSERT_EQ(m->kip, MASA_KIP_OYUN);
}

void Feed(MasaDurumu* m, std::initializer_list<KuralOlay> events) {
    m->olaylar.sayi = 0;
    m->olaylar.tasma = 0;
    for (const KuralOlay& o : events) m->olaylar.olay[m->olaylar.sayi++] = o;
    olay_isle(m, nullptr);
}

// The newest log line and its delay.
std::string LastLine(const MasaDurumu* m, float* delay = nullptr) {
    int i = (m->gunluk_basi + MASA_GUNLUK - 1) % MASA_GUNLUK;
    if (delay) *delay = m->gunluk_gecikme[i];
    return m->gunluk[i];
}

const UcanYazi* Floating(const MasaDurumu* m, const char* text) {
    for (const UcanYazi& u : m->ucanlar)
        if (u.etkin && std::string(u.metin) == text) return &u;
    return nullptr;
}

}  // namespace

TEST(TableEvents, SecondDieWaitsForTheFirstAndLinesForTheirDice) {
    BareTable t;
    Start(t.m, 2, 1);
    Feed(t.m, {Event(KURAL_OLAY_ZAR, 0, -1, 6, 2), Event(KURAL_OLAY_ZAR, 0, -1, 6, 5),
               Event(KURAL_OLAY_D20, 1, 14, 17, 19), Event(KURAL_OLAY_ALTIN, -1, 0, 3, 0)});
    EXPECT_EQ(t.m->zar_yuz, 6);
    EXPECT_EQ(t.m->zar_sonuc, 5);
    EXPECT_FLOAT_EQ(t.m->zar_yasi, -0.32f);
    EXPECT_EQ(t.m->d20, 17);
    EXPECT_EQ(t.m->d20_toplam, 19);
    EXPECT_EQ(t.m->d20_gereken, 14);
    EXPECT_FLOAT_EQ(t.m->d20_yasi, -0.64f);
    // Start line, three rolls, the gold; each roll's line shows as its die lands.
    ASSERT_EQ(t.m->gunluk_sayisi, 5);
    const float want[] = {0, 0.32f, 0.64f, 0.96f, 0.96f};
    for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(t.m->gunluk_gecikme[i], want[i]) << i;
    const UcanYazi* gold = Floating(t.m, "+3 altın");
    ASSERT_NE(gold, nullptr);
    EXPECT_FLOAT_EQ(gold->yas, -0.96f);
    EXPECT_EQ(gold->koltuk, 0);
}

TEST(TableEvents, CardPlaysFlyAndHoldBackWhatFollows) {
    BareTable t;
    Start(t.m, 2, 1);
    int hero = t.m->durum.oyuncu[1].kahraman;
    // Four flights fill the records; the fifth play still waits its turn.
    Feed(t.m, {Event(KURAL_OLAY_KART_OYNA, 0, -1, KURAL_KART_ILK_YARDIM, 0),
               Event(KURAL_OLAY_KART_OYNA, 1, -1, 255, 0), Event(KURAL_OLAY_YETENEK, 1, -1, 1, 0),
               Event(KURAL_OLAY_KART_OYNA, 0, -1, KURAL_KART_KESE, 0),
               Event(KURAL_OLAY_KART_OYNA, 0, -1, KURAL_KART_AYAK_CELME, 0),
               Event(KURAL_OLAY_HASAR, 0, 1, 4, 0)});
    const KartUcusu* f = t.m->kart_ucuslari;
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(f[i].etkin) << i;
        EXPECT_FLOAT_EQ(f[i].zaman, -0.5f * float(i)) << i;
    }
    float colour[4];
    EXPECT_EQ(f[0].simge, Kart_Simgesi(KURAL_KART_ILK_YARDIM));
    EXPECT_EQ(memcmp(f[0].renk, Renk_KartTuru(colour, Kural_Kart(KURAL_KART_ILK_YARDIM)->cesit), 16), 0);
    EXPECT_EQ(f[1].simge, -1);  // a card nobody here may see
    EXPECT_TRUE(f[1].kapali);
    EXPECT_EQ(memcmp(f[1].renk, Renk_Oyuncu(colour, 1), 16), 0);
    EXPECT_EQ(f[2].simge, Yetenek_Simgesi(hero, 1));
    EXPECT_TRUE(f[2].yetenekten);
    const UcanYazi* hit = Floating(t.m, "-4");
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->yas, -2.5f);
    EXPECT_EQ(hit->koltuk, 1);
    // The card's name rises once the card has arrived.
    const UcanYazi* name = Floating(t.m, Kural_Kart(KURAL_KART_ILK_YARDIM)->ad);
    ASSERT_NE(name, nullptr);
    EXPECT_FLOAT_EQ(name->yas, -0.5f);
}

TEST(TableEvents, FloatingTextsByKind) {
    struct Case {
        KuralOlay event;
        const char* text;
        int seat;
        float colour[3];
    };
    const Case cases[] = {
        {Event(KURAL_OLAY_KORUNDU, 1, 0, 0, 0), "Korundu", 1, {0.93f, 0.93f, 0.95f}},
        {Event(KURAL_OLAY_SALDIRI, 0, 1, 0, 0), "Iska", 1, {0.60f, 0.62f, 0.68f}},
        {Event(KURAL_OLAY_HASAR, 0, 1, 7, 0), "-7", 1, {0.92f, 0.38f, 0.33f}},
        {Event(KURAL_OLAY_IYILESME, -1, 0, 2, 0), "+2", 0, {0.42f, 0.82f, 0.48f}},
        {Event(KURAL_OLAY_ALTIN, -1, 1, -5, 0), "-5 altın", 1, {0.96f, 0.80f, 0.32f}},
        {Event(KURAL_OLAY_TP, -1, 0, 10, 0), "+10 TP", 0, {0.56f, 0.76f, 1.00f}},
        {Event(KURAL_OLAY_SEVIYE, -1, 0, 3, 0), "Seviye 3!", 0, {0.96f, 0.80f, 0.32f}},
        {Event(KURAL_OLAY_TUZAGA_DUSTU, -1, 1, 0, 0), "Tuzak!", 1, {0.92f, 0.38f, 0.33f}},
        {Event(KURAL_OLAY_OLDU, -1, 1, 1, 0), "İflas", 1, {0.92f, 0.38f, 0.33f}},
        {Event(KURAL_OLAY_OLDU, -1, 1, 0, 0), "Öldü", 1, {0.92f, 0.38f, 0.33f}},
        {Event(KURAL_OLAY_BASLANGICA_DONDU, -1, 0, 0, 0), "Geri döndü", 0, {0.93f, 0.93f, 0.95f}},
        {Event(KURAL_OLAY_ELENDI, -1, 1, 0, 0), "Elendi", 1, {0.92f, 0.38f, 0.33f}},
        {Event(KURAL_OLAY_KAZANDI, -1, 0, 0, 0), "Kazandı!", 0, {0.96f, 0.80f, 0.32f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BareTable t;
        Start(t.m, 2, 1);
        Feed(t.m, {c.event});
        const UcanYazi* u = Floating(t.m, c.text);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->koltuk, c.seat);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(u->renk[k], c.colour[k]);
        EXPECT_EQ(u->renk[3], 1.0f);
    }
    // A hit is no text; a seat out of range draws nothing.
    BareTable t;
    Start(t.m, 2, 1);
    Feed(t.m, {Event(KURAL_OLAY_SALDIRI, 0, 1, 1, 0), Event(KURAL_OLAY_HASAR, 0, 9, 2, 0)});
    for (const UcanYazi& u : t.m->ucanlar) EXPECT_FALSE(u.etkin) << u.metin;
    // Death holds the figure until the text has been read.
    Feed(t.m, {Event(KURAL_OLAY_ZAR, 0, -1, 6, 2), Event(KURAL_OLAY_OLDU, -1, 1, 0, 0)});
    EXPECT_FLOAT_EQ(t.m->figurler[1].tutma, 0.32f + 0.9f);
}

TEST(TableEvents, HiddenDrawIsLoggedAsTheScreenSeesIt) {
    // Seat 2 (a bot) draws a card: with two humans at the screen nobody's
    // hand is shown, with one the line is as that seat sees it.
    struct Case {
        int humans;
        int viewer;
    };
    for (Case c : {Case{2, -1}, Case{1, 0}}) {
        SCOPED_TRACE(c.humans);
        BareTable t;
        Start(t.m, 3, c.humans);
        KuralOlay draw = Event(KURAL_OLAY_KART_CEK, 2, -1, KURAL_KART_KESE, 0);
        Feed(t.m, {draw});
        KuralOlay seen;
        ASSERT_TRUE(Kural_OlayGorunur(&draw, c.viewer, &seen));
        char want[224], full[224];
        Kural_OlayMetni(&t.m->durum, &seen, want, sizeof want);
        Kural_OlayMetni(&t.m->durum, &draw, full, sizeof full);
        EXPECT_STRNE(want, full);  // the card's name is not given away
        EXPECT_EQ(LastLine(t.m), want);
    }
}

TEST(TableEvents, ClockBannerAndOverflowWarning) {
    BareTable t;
    LogCapture log;
    Start(t.m, 2, 1);
    KuralOlay clock = Event(KURAL_OLAY_SAAT, -1, -1, 2, 0);
    char text[224];
    Kural_OlayMetni(&t.m->durum, &clock, text, sizeof text);
    ASSERT_NE(strstr(text, ": "), nullptr) << text;
    t.m->olaylar.sayi = 0;
    t.m->olaylar.olay[t.m->olaylar.sayi++] = Event(KURAL_OLAY_ZAR, 0, -1, 6, 1);
    t.m->olaylar.olay[t.m->olaylar.sayi++] = clock;
    t.m->olaylar.tasma = 1;
    olay_isle(t.m, nullptr);
    EXPECT_STREQ(t.m->afis, strstr(text, ": ") + 2);
    EXPECT_FLOAT_EQ(t.m->afis_sayaci, -0.32f);
    EXPECT_EQ(log.Count("1 Masa: olay listesi taştı (256); görüntü bazılarını göremedi"), 1);
    // A count beyond the list is read as the full list, never past it.
    t.m->olaylar.sayi = 100000;
    t.m->olaylar.tasma = 0;
    olay_isle(t.m, nullptr);
}

TEST(TableEvents, MovesQueueOnPlacedFiguresOnly) {
    BareTable t;
    Start(t.m, 2, 1);
    t.m->figurler[0].kuruldu = 1;
    t.m->figurler[1].kuruldu = 1;
    Feed(t.m, {Event(KURAL_OLAY_ZAR, 0, -1, 6, 3), Event(KURAL_OLAY_ADIM, 0, -1, -1, 5),
               Event(KURAL_OLAY_KAPI_CIKIS, 0, -1, 2, 7), Event(KURAL_OLAY_ITILDI, 0, 1, -1, 9),
               Event(KURAL_OLAY_BASLANGICA_DONDU, 0, 1, 0, 0)});
    const Figur& a = t.m->figurler[0];
    ASSERT_EQ(a.yol_sayisi, 2);
    EXPECT_FLOAT_EQ(a.bekleme, 0.32f);  // walks once its die has landed
    EXPECT_EQ(a.yol[0].serit, -1);
    EXPECT_EQ(a.yol[0].kare, 5);
    EXPECT_EQ(a.yol[1].serit, -1);  // out of the arm onto the track
    EXPECT_EQ(a.yol[1].kare, 7);
    EXPECT_TRUE(a.son_inis);
    const Figur& b = t.m->figurler[1];
    ASSERT_EQ(b.yol_sayisi, 2);
    EXPECT_EQ(b.yol[0].kare, 9);
    EXPECT_EQ(b.yol[1].serit, -1);
    EXPECT_EQ(b.yol[1].kare, 0);
    EXPECT_FALSE(b.son_inis);  // pushed and sent back: no landing of its own
    // A full path takes no more; a figure not yet placed takes none.
    t.m->figurler[1].kuruldu = 0;
    t.m->figurler[0].yol_sayisi = KURAL_VARIS_YOL;
    Feed(t.m, {Event(KURAL_OLAY_ADIM, 0, -1, -1, 6), Event(KURAL_OLAY_ITILDI, 0, 1, -1, 3)});
    EXPECT_EQ(t.m->figurler[0].yol_sayisi, KURAL_VARIS_YOL);
    EXPECT_EQ(t.m->figurler[1].yol_sayisi, 2);
}
