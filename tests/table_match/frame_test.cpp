// The game frame driven through the table's update: bots playing a whole
// match exactly as the rules-only replay does, the restart, the hot-seat
// curtain and the stop at a human's decision.
#include <gtest/gtest.h>

#include "game/table/figures/figur.h"
#include "game/table/match/mac.h"
#include "match_fixture.h"
#include "tests/common/table_replay.h"

namespace {
const float kFrame = 1.0f / 60.0f;
}

TEST_F(MatchWorld, AutopilotPlaysTheReplayedMatchAndRestarts) {
    // A short two-seat match on the default map.
    const uint32_t seed = 20794;
    TableReplay want = TableReplay_Oyna(seed, 2, nullptr, 1, 5000);
    ASSERT_TRUE(want.bitti);
    LogCapture log;
    AddTable({{"QND_OTOPILOT", "1"}, {"QND_OYUNCU", "9"}, {"QND_INSAN", "1"}, {"QND_BOT_SN", "0"},
              {"QND_TOHUM", "20794"}});
    Step(kFrame);
    ASSERT_EQ(State().kip, MASA_KIP_OYUN);
    EXPECT_EQ(State().oyuncu_sayisi, 4);  // the clamp, and every seat a bot
    // Four seats is the default; this match is the two-seat one.
    State().oyuncu_sayisi = 2;
    masa_yeni_oyun(&State());
    ASSERT_EQ(State().kip, MASA_KIP_OYUN);
    int frames = 0;
    while (State().kip == MASA_KIP_OYUN && frames < 200000) {
        Step(kFrame);
        frames++;
    }
    ASSERT_EQ(State().kip, MASA_KIP_BITTI);
    char line[160];
    snprintf(line, sizeof line, "0 Masa: oyun bitti, kazanan %d. oyuncu, %d. tur, %u sıra", want.kazanan + 1,
             want.raunt, want.siralar);
    EXPECT_EQ(log.Count(line), 1) << "replay: " << line;
    EXPECT_EQ(log.Count("Masa: botun komutu geçersiz"), 0);
    // Four seconds after the end (counted once nothing moves) the next seed starts.
    int after = 0;
    while (State().kip == MASA_KIP_BITTI && after < 1200) {
        Step(kFrame);
        after++;
    }
    EXPECT_GE(after, 240);
    EXPECT_EQ(State().kip, MASA_KIP_OYUN);
    EXPECT_EQ(State().tohum, seed * 1664525u + 1013904223u);
    EXPECT_EQ(log.Count("Masa: Oyun başladı: 2 oyuncu, tohum 1266298705."), 1);
}

TEST_F(MatchWorld, CurtainRisesOnlyBetweenTwoHumanSeats) {
    AddTable({{"QND_BASLA", "1"}, {"QND_OYUNCU", "3"}, {"QND_INSAN", "2"}, {"QND_TOHUM", "5"}});
    Component().bot_bekleme = 0;
    Step(kFrame);
    MasaDurumu& m = State();
    ASSERT_EQ(m.kip, MASA_KIP_OYUN);
    ASSERT_EQ(m.botlar[2], 1);
    int last_human = -1, human_to_human = 0, to_bot = 0;
    for (int frame = 0; frame < 3000 && m.kip == MASA_KIP_OYUN && (human_to_human < 2 || to_bot < 2); frame++) {
        int seat = Kural_KimOynar(&m.durum);
        KuralKomut pass{};
        bool self_pass = Kural_KendiGecer(&m.durum, &pass);
        if (seat < 2 && !self_pass) {
            if (seat != last_human) {
                // The frame sees the hand-over: nobody's hand shows until
                // the curtain goes down.
                Step(kFrame);
                EXPECT_EQ(m.perde, 1) << "frame " << frame;
                EXPECT_EQ(m.gorus_koltugu, -1);
                human_to_human += last_human >= 0;
                m.perde = 0;
                last_human = seat;
                Step(kFrame);
                EXPECT_EQ(m.gorus_koltugu, seat);  // the seat to act sees its hand
            }
            // Play the human's move as the bot would.
            KuralKomut k{};
            Bot_Sec(&k, &m.durum, seat, 1, &m.bot_rastgele[seat]);
            masa_komut(&m, nullptr, &k);
        } else if (seat == 2) {
            EXPECT_EQ(m.perde, 0) << "frame " << frame;
            to_bot++;
        }
        Step(kFrame);
    }
    EXPECT_GE(human_to_human, 2);
    EXPECT_GE(to_bot, 2);
}

TEST_F(MatchWorld, KararaDekStopsAtTheHumansFirstDecision) {
    LogCapture log;
    AddTable({{"QND_KARARA_DEK", "1"}, {"QND_OYUNCU", "2"}, {"QND_INSAN", "1"}, {"QND_TOHUM", "11"}});
    Component().bot_bekleme = 0;
    Step(kFrame);
    MasaDurumu& m = State();
    ASSERT_EQ(m.kip, MASA_KIP_OYUN);
    ASSERT_EQ(m.botlar[0], 0);
    int frames = 0;
    auto human_decides = [&] {
        KuralKomut pass{};
        return m.durum.evre == KURAL_EVRE_KARAR && m.durum.karar_oyuncusu == 0 && !Kural_KendiGecer(&m.durum, &pass);
    };
    while (!human_decides() && m.kip == MASA_KIP_OYUN && frames < 20000) {
        Step(kFrame);
        frames++;
    }
    ASSERT_TRUE(human_decides()) << "no decision for the human in " << frames << " frames";
    uint64_t digest = Kural_Ozet(&m.durum);
    int commands = log.Count("Masa: ");
    for (int i = 0; i < 120; i++) Step(0.5f);
    EXPECT_EQ(Kural_Ozet(&m.durum), digest);
    EXPECT_EQ(log.Count("Masa: "), commands);
}

TEST_F(MatchWorld, GoldAndItsLineWaitForTheWalkBeforeThem) {
    AddTable({{"QND_BASLA", "1"}, {"QND_OYUNCU", "2"}, {"QND_INSAN", "0"}, {"QND_TOHUM", "5"}});
    Step(kFrame);
    MasaDurumu& m = State();
    ASSERT_EQ(m.kip, MASA_KIP_OYUN);
    ASSERT_TRUE(m.figurler[0].kuruldu);  // the figures stand on the board
    ASSERT_EQ(m.figurler[0].yol_sayisi, 0);
    int from = m.durum.oyuncu[0].konum.kare;
    const KuralTahtaKaresi* sq = Kural_TahtaKare(&m.durum, from);
    ASSERT_NE(sq, nullptr);
    // Three steps along the track, then the gold of the square landed on.
    int path[3];
    path[0] = sq->sonraki;
    path[1] = Kural_TahtaKare(&m.durum, path[0])->sonraki;
    path[2] = Kural_TahtaKare(&m.durum, path[1])->sonraki;
    m.olaylar.sayi = 0;
    m.olaylar.tasma = 0;
    for (int s : path) m.olaylar.olay[m.olaylar.sayi++] = KuralOlay{KURAL_OLAY_ADIM, 0, -1, 0, -1, int16_t(s)};
    m.olaylar.olay[m.olaylar.sayi++] = KuralOlay{KURAL_OLAY_ALTIN, -1, 0, 0, 4, 0};
    olay_isle(&m, &app);
    ASSERT_EQ(m.figurler[0].yol_sayisi, 3);
    float walk = Tahta_KalanYol(&m, 0, 1);
    EXPECT_GT(walk, 3 * 0.17f);
    const UcanYazi* gold = nullptr;
    for (const UcanYazi& u : m.ucanlar)
        if (u.etkin && std::string(u.metin) == "+4 altın") gold = &u;
    ASSERT_NE(gold, nullptr);
    EXPECT_FLOAT_EQ(gold->yas, -walk);
    int last = (m.gunluk_basi + MASA_GUNLUK - 1) % MASA_GUNLUK;
    EXPECT_FLOAT_EQ(m.gunluk_gecikme[last], walk);
}
