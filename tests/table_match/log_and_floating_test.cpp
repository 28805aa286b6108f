// Log lines and floating texts: cutting and shortening, the ring, record
// limits, and the stacking of texts that would overlap.
#include <gtest/gtest.h>

#include <string>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/match/mac.h"
#include "match_fixture.h"
#include "render/text/font.h"

namespace {

class LogAndFloating : public MatchWorld {
protected:
    BareTable t;
    void SetUp() override {
        MatchWorld::SetUp();
        t.m->yazi_normal = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
        t.m->yazi_kalin = Font_Load(&app, "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_TRUE(Font_Found(&app, t.m->yazi_normal) && Font_Found(&app, t.m->yazi_kalin));
    }
    Cizim Board() {
        Cizim c{};
        c.app = &app;
        c.olcek = 1;
        c.yazi = t.m->yazi_normal;
        c.yazi_kalin = t.m->yazi_kalin;
        return c;
    }
};

}  // namespace

TEST_F(LogAndFloating, LongLinesEndInAnEllipsisWithinThePanel) {
    std::string long_line;
    for (int i = 0; i < 200; i++) long_line += char('a' + i % 26);
    gunluk_ekle(t.m, &app, long_line.c_str(), 0.5f);
    std::string line = t.m->gunluk[0];
    EXPECT_EQ(line.substr(line.size() - 3), "…");
    EXPECT_LE(Font_Measure(&app, t.m->yazi_normal, line.c_str(), 11.5f, 0, 1).width, 420.0f);
    EXPECT_EQ(t.m->gunluk_gecikme[0], 0.5f);
    // Without an engine context the line is only cut to its record, never
    // inside a character ("ş" is two bytes: 55 of them fill 110).
    std::string wide;
    for (int i = 0; i < 80; i++) wide += "ş";
    gunluk_ekle(t.m, nullptr, wide.c_str(), 0);
    EXPECT_EQ(strlen(t.m->gunluk[1]), 110u);
    // A short line stays whole.
    gunluk_ekle(t.m, &app, "Kısa satır.", 0);
    EXPECT_STREQ(t.m->gunluk[2], "Kısa satır.");
}

TEST_F(LogAndFloating, LogRingKeepsTheLastSeven) {
    for (int i = 0; i < 9; i++) {
        std::string s = "satır " + std::to_string(i);
        EXPECT_EQ(gunluk_ekle(t.m, nullptr, s.c_str(), float(i)), i < 7 ? i + 1 : 7);
    }
    EXPECT_EQ(t.m->gunluk_basi, 2);
    EXPECT_STREQ(t.m->gunluk[0], "satır 7");
    EXPECT_STREQ(t.m->gunluk[1], "satır 8");
    EXPECT_STREQ(t.m->gunluk[2], "satır 2");
}

TEST_F(LogAndFloating, FloatingTextRecordsAndCuts) {
    float white[4] = {1, 1, 1, 1};
    t.m->figurler[3].x = 12;
    t.m->figurler[3].y = -40;
    EXPECT_EQ(ucan_ekle(t.m, -1, "x", white, 0), nullptr);
    EXPECT_EQ(ucan_ekle(t.m, MASA_KOLTUK, "x", white, 0), nullptr);
    UcanYazi* u = ucan_ekle(t.m, 3, "Çok uzun bir yazı: ğüşiöç", white, 0.25f);
    ASSERT_NE(u, nullptr);
    EXPECT_FLOAT_EQ(u->yas, -0.25f);
    EXPECT_EQ(u->x, 12);
    EXPECT_EQ(u->y, -40);
    EXPECT_LE(strlen(u->metin), 23u);
    EXPECT_STREQ(u->metin, "Çok uzun bir yazı: ğ");  // "ü" would not fit whole
    for (int i = 1; i < MASA_UCAN; i++) ASSERT_NE(ucan_ekle(t.m, 0, "+1", white, 0), nullptr);
    EXPECT_EQ(ucan_ekle(t.m, 0, "dropped", white, 0), nullptr);
}

TEST_F(LogAndFloating, ATextRisingOverTheSameSeatLiftsTheNextOne) {
    float white[4] = {1, 1, 1, 1};
    t.m->figurler[1].x = 0;
    t.m->figurler[2].x = 400;  // far away: never in the way
    Cizim board = Board();
    // Two texts over one seat at once: the second rides one line above.
    ucan_ekle(t.m, 1, "-3", white, 0);
    ucan_ekle(t.m, 1, "Öldü", white, 0);
    ucan_ekle(t.m, 2, "+5 TP", white, 0);
    Ucanlar_Ciz(t.m, &board, 0.0f);
    EXPECT_EQ(t.m->ucanlar[0].kayma, 0);
    EXPECT_EQ(t.m->ucanlar[1].kayma, 19);
    EXPECT_EQ(t.m->ucanlar[2].kayma, 0);
    // One shown 0.1 s later would meet the second on its way up one line
    // above it: it clears both by going a line further.
    Ucanlar_Ciz(t.m, &board, 0.1f);
    ucan_ekle(t.m, 1, "+2 altın", white, 0);
    Ucanlar_Ciz(t.m, &board, 0.0f);
    EXPECT_EQ(t.m->ucanlar[3].kayma, 57);
    // Texts end after 1.15 s.
    Ucanlar_Ciz(t.m, &board, 1.2f);
    for (const UcanYazi& u : t.m->ucanlar) EXPECT_FALSE(u.etkin);
    EXPECT_FLOAT_EQ(Ucan_Yukselis(-1), 0);
    EXPECT_FLOAT_EQ(Ucan_Yukselis(UCAN_OMUR), 30);
    EXPECT_FLOAT_EQ(Ucan_Yukselis(5), 30);
}
