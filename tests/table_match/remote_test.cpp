// Matches against the rules program through the table: the real program for
// the turn clock, a wrapper script around it where one
// request must fail, and hand-made queues for the pacing of remote events.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "game/table/match/mac.h"
#include "game/table/match/uzak_mac.h"
#include "game/table/remote/match/yerel_mac.h"
#include "match_fixture.h"

namespace {
// Coarse frames: the figures and the batches move on in few steps.
const float kRemoteFrame = 0.1f;

// Whether a log line of the table's ring holds `part`.
bool RingHas(const MasaDurumu& m, const std::string& part) {
    for (int i = 0; i < m.gunluk_sayisi; i++)
        if (std::string(m.gunluk[(m.gunluk_basi + MASA_GUNLUK - 1 - i) % MASA_GUNLUK]).find(part) !=
            std::string::npos)
            return true;
    return false;
}

class RemoteMatch : public MatchWorld {
protected:
    // Steps until `done` holds or `seconds` of wall time passed (the program
    // answers in its own time, however fast the frames run); false on the limit.
    template <typename Done>
    bool StepUntil(Done done, double seconds, float dt = kRemoteFrame) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Step(dt);
        }
        return true;
    }
    // A stand-in program: request number FAIL_AT breaks as FAIL_HOW says
    // (exit 3 after reading, a refusal, or the real answer with a view of
    // nothing but 0xff bytes), every other one goes to the real program. The
    // request count lives in a file beside it.
    std::string Wrapper(int fail_at, const char* how) {
        std::string fail = "  cat >/dev/null\n  printf '{\"ok\":false,\"error\":\"Hamle reddedildi.\"}'\n  exit 0\n";
        if (std::string(how) == "exit") fail = "  cat >/dev/null\n  exit 3\n";
        if (std::string(how) == "view")
            fail = "  '" + std::string(KURAL_PROGRAMI) + "' | sed 's/\"gorus\":\"[0-9a-f]*\"/\"gorus\":\"" +
                   std::string(3712, 'f') +
                   "\"/g'\n  exit 0\n";
        std::filesystem::path script = root / "kural.sh";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "n=$(( $(cat '"
                              << (root / "sayac").string()
                              << "' 2>/dev/null || echo 0) + 1 ))\n"
                                 "echo $n > '"
                              << (root / "sayac").string() << "'\n"
                              << "if [ $n -eq " << fail_at << " ]; then\n"
                              << fail << "fi\nexec '" << KURAL_PROGRAMI << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script.string();
    }
    int Requests() {
        int n = 0;
        std::ifstream(root / "sayac") >> n;
        return n;
    }
};
}  // namespace

// A program that breaks mid-match loses the match and leaves R; one that
// refuses a command is told and the match goes on.
TEST_F(RemoteMatch, FailedRequestsMidMatch) {
    struct Case {
        const char* how;
        int fail_at;  // 1 start, 2 hand-over of seat 1, 3 on: commands
        const char* ring_line;
        const char* log_line;
        int lost;
        const char* reason;  // kept whole for the panel when lost
    } cases[] = {
        {"exit", 4, "Maç bitti: Kural programı yanıt vermedi.", "Masa: uzak oyun: Kural programı yanıt vermedi.", 1,
         "Kural programı yanıt vermedi."},
        {"view", 4, "Maç bitti: Kural programının gönderdiği görüş bozuk.", "Masa: uzak oyunun görüşü bozuk (", 1,
         "Kural programının gönderdiği görüş bozuk."},
        {"refuse", 3, "Hamle reddedildi.", "Masa: uzak oyun: Hamle reddedildi.", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::filesystem::remove(root / "sayac");
        LogCapture log;
        AddTable({{"QND_OTOPILOT", "1"}, {"QND_UZAK", Wrapper(c.fail_at, c.how).c_str()}, {"QND_OYUNCU", "2"},
                  {"QND_BOT_SN", "0"}, {"QND_TOHUM", "7"}});
        Component().bot_bekleme = 0.05f;
        // Until the failed request was answered (or the match was lost).
        ASSERT_TRUE(StepUntil(
            [&] {
                return State().baglanti_koptu || (Requests() > c.fail_at && !Uzak_Mac(&State())->surec);
            },
            20));
        EXPECT_TRUE(RingHas(State(), c.ring_line));
        EXPECT_EQ(log.Count(c.log_line), 1);
        EXPECT_EQ(State().baglanti_koptu, c.lost);
        EXPECT_EQ(State().kip, MASA_KIP_OYUN);
        if (c.lost) {
            EXPECT_EQ(State().mac, nullptr);
            // The program's failure ends the match and keeps its reason whole for the panel.
            EXPECT_EQ(masa_program_durdu(&State()), 1);
            EXPECT_STREQ(State().durma_nedeni, c.reason);
            // Nothing goes out while lost; R starts the next seed's match.
            Step(1.0f);
            EXPECT_EQ(Requests(), c.fail_at);
            const uint32_t seed = State().tohum;
            Step(kRemoteFrame, InputFixture::Key(SDL_SCANCODE_R, true));
            EXPECT_EQ(State().tohum, seed * 1664525u + 1013904223u);
            EXPECT_EQ(State().baglanti_koptu, 0);
            EXPECT_EQ(masa_program_durdu(&State()), 0);
            ASSERT_NE(State().mac, nullptr);
            Step(kRemoteFrame, InputFixture::Key(SDL_SCANCODE_R, false));
        }
        // The match (or the new one) runs on: more commands are answered.
        const int before = Requests();
        EXPECT_TRUE(StepUntil([&] { return Requests() >= before + 3; }, 20));
        EXPECT_EQ(State().baglanti_koptu, 0);
        World_Clear(&app);
    }
}

TEST_F(RemoteMatch, TurnTimeOutLetsTheProgramPlayAndCountsDown) {
    LogCapture log;
    AddTable({{"QND_BASLA", "1"}, {"QND_UZAK", KURAL_PROGRAMI}, {"QND_OYUNCU", "2"}, {"QND_TOHUM", "7"}});
    Step(kRemoteFrame);
    ASSERT_EQ(State().kip, MASA_KIP_OYUN);
    // A one-second turn: the person here never acts.
    strcpy(State().oda_adi, "arkadas-1,macera");
    masa_yeni_oyun(&State());
    ASSERT_NE(State().mac, nullptr);
    EXPECT_EQ(masa_uzak_kalan(&State()), -1);  // not running yet
    ASSERT_TRUE(StepUntil([&] { return State().sira_bende != 0; }, 20));
    EXPECT_EQ(masa_uzak_kalan(&State()), 1);
    ASSERT_TRUE(StepUntil([&] { return RingHas(State(), "Süre doldu"); }, 20));
    EXPECT_TRUE(RingHas(State(), "Süre doldu: sıranı sunucunun botu oynadı."));
    EXPECT_EQ(State().sure_doldu, 0);
    EXPECT_EQ(log.Count("Masa: sıra süresi doldu ama istek gönderilemedi"), 0);
    EXPECT_EQ(State().baglanti_koptu, 0);
}

// The log line says what the program did on a time-out: a window held in
// another seat's turn is passed alone, while on this seat's own turn, a
// reroll window pending, the bot plays the rest of the turn. The table's view
// is set to each pending window just before the clock runs out; the program's
// events are left out of its answers so the line is not pushed out of the log.
TEST_F(RemoteMatch, TurnTimeOutLogSaysWhetherTheBotPlayedTheTurn) {
    std::filesystem::path script = root / "kural_olaysiz.sh";
    std::ofstream(script) << "#!/bin/sh\n'" << KURAL_PROGRAMI << "' | sed 's/\"events\":\\[.*\\]}$/\"events\":[]}/'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    struct Case {
        uint8_t karar_turu;
        uint8_t sira;  // the turn seat; seat 0 is played here
        const char* line;
    };
    const Case cases[] = {
        {KURAL_KARAR_ZAR_TEKRAR, 0, "Süre doldu: sıranı sunucunun botu oynadı."},
        {KURAL_KARAR_KARSILIK, 1, "Süre doldu: pencere geçildi."},
    };
    for (const Case& c : cases) {
        AddTable({{"QND_BASLA", "1"}, {"QND_UZAK", script.c_str()}, {"QND_OYUNCU", "2"}, {"QND_TOHUM", "7"}});
        Step(kRemoteFrame);
        ASSERT_EQ(State().kip, MASA_KIP_OYUN);
        strcpy(State().oda_adi, "arkadas-1,macera");
        masa_yeni_oyun(&State());
        ASSERT_TRUE(StepUntil([&] { return State().sira_bende != 0; }, 20));
        // The window with a pass and one more option; the clock runs out in the next frame.
        KuralDurum& d = State().durum;
        d.evre = KURAL_EVRE_KARAR;
        d.karar_turu = c.karar_turu;
        d.karar_oyuncusu = 0;
        d.sira = c.sira;
        d.secenek_sayisi = 2;
        d.secenek[0] = 0;
        d.secenek[1] = c.karar_turu == KURAL_KARAR_KARSILIK ? KURAL_KART_KALKAN_SOZU : 1;
        d.karsilik_oyuncusu = (int8_t)c.sira;
        d.karsilik_karti = 0;
        d.saldiri_hedefi = 0;
        State().sira_sayaci = 0.99f;
        ASSERT_TRUE(StepUntil([&] { return RingHas(State(), "Süre doldu"); }, 60));
        EXPECT_TRUE(RingHas(State(), c.line)) << c.line;
        EXPECT_EQ(State().baglanti_koptu, 0);
        World_Clear(&app);
    }
}

TEST_F(RemoteMatch, ProgramThatCannotStartReturnsToSetup) {
    LogCapture log;
    AddTable({{"QND_BASLA", "1"}, {"QND_UZAK", "/yok/quendra-kural"}, {"QND_OYUNCU", "2"}});
    Step(kRemoteFrame);
    EXPECT_EQ(State().kip, MASA_KIP_KURULUM);
    EXPECT_EQ(State().mac, nullptr);
    EXPECT_STREQ(State().lobi_mesaji, "Kural programı \"quendra-kural\" bulunamadı; bakılan klasör: /yok/");
    EXPECT_EQ(log.Count("Masa: uzak oyun kurulamadı: Kural programı \"quendra-kural\" bulunamadı; bakılan klasör: "
                        "/yok/ (/yok/quendra-kural)"),
              1);
    EXPECT_EQ(log.Count("Masa: yeni oyun kurulamadı (2 oyuncu)"), 1);
}

// From the lobby the player who was ready stays ready: once the program is
// in place, Başlat works without readying again.
TEST_F(RemoteMatch, MissingProgramKeepsTheLobbysReadyPlayer) {
    LogCapture log;
    AddTable({{"QND_LOBI", "2"}, {"QND_UZAK", "/yok/quendra-kural"}, {"QND_OYUNCU", "2"}});
    for (int i = 0; i < 400 && !State().lobi_mesaji[0]; i++) Step(kRemoteFrame);
    EXPECT_EQ(State().kip, MASA_KIP_LOBI);
    EXPECT_STREQ(State().lobi_mesaji, "Kural programı \"quendra-kural\" bulunamadı; bakılan klasör: /yok/");
    EXPECT_EQ(State().lobi_basliyor, 1);
}

// Remote events play in batches: a new turn starts one, and each holds at
// most one die and one d20 (the die first), so a second die waits for the
// next batch, bot_bekleme later. The end follows the last batch.
TEST(RemotePacing, BatchesSplitAtTurnsAndDice) {
    BareTable t;
    MasaDurumu* m = t.m;
    KuralAyar ayar;
    Kural_VarsayilanAyar(&ayar);
    static const uint8_t heroes[6] = {0, 1, 0, 1, 0, 1};
    ASSERT_EQ(Kural_Yeni(&m->durum, &ayar, 7, 2, heroes), 1);
    m->durum.kazanan = 1;
    m->kip = MASA_KIP_OYUN;
    YerelMac* y = static_cast<YerelMac*>(calloc(1, sizeof(YerelMac)));
    y->hazir = 1;
    y->bitti = 1;
    const uint8_t kinds[] = {0, 3, 19, 4, 3, 4, 4, 0, 19};
    for (uint8_t kind : kinds) y->olay[y->olay_sayisi++] = KuralOlay{kind, 0, 0, 3, 3};
    y->tasma = 1;
    m->mac = y;
    LogCapture log;
    const float wait = 0.3f;
    uzak_olay_ver(m, nullptr, wait / 2, wait);
    EXPECT_EQ(y->olay_sayisi, 9);
    const int sizes[] = {4, 2, 1, 2};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m->kip, MASA_KIP_OYUN);
        uzak_olay_ver(m, nullptr, wait, wait);
        EXPECT_EQ(m->olaylar.sayi, sizes[i]);
        // The frame ages the dice; until then the next batch waits for them.
        m->zar_yasi += 10;
        m->d20_yasi += 10;
        EXPECT_EQ(m->olaylar.tasma, i == 3);  // only with the batch that empties the queue
    }
    EXPECT_EQ(y->olay_sayisi, 0);
    EXPECT_EQ(log.Count("Masa: olay listesi taştı"), 1);
    EXPECT_EQ(m->kip, MASA_KIP_BITTI);
    EXPECT_EQ(log.Count("Masa: uzak oyun bitti, kazanan 2. oyuncu"), 1);
    m->mac = nullptr;
    free(y);
}
