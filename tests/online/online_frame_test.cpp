// The frame step: play-time reports, delivery order and freeing, and
// shutdown with its flush of the game's writes and the final report.

#include <chrono>
#include <thread>

#include "core/json/json_writer.h"
#include "tests/online/online_fixture.h"

namespace {

// Every test here starts at time 0 with a standing "oyun/ben" reply that accepts any token as user
// 3, so the token check in LogIn always ends logged in.
class OnlineFrame : public OnlineTest {
protected:
    std::string token = TestToken(30, 'q');

    void SetUp() override {
        OnlineTest::SetUp();
        SetTime(0);
        platform.Always("oyun/ben", 200, "{\"user\":{\"id\":3}}");
    }
    // Logged in through the stored token.
    void LogIn(int reports) {
        // The token file is written before Init, so the client starts by checking the stored token
        // and never runs the device-code flow; reports is passed to Init as its report switch.
        WriteTokenFile(platform.Base(), token);
        ASSERT_EQ(Init(platform.Base(), reports), 1);
        Settle();
        ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    }
    // Builds an object holding game and score and queues it as a POST;
    // ShutdownFlushesWritesAndSendsFinalReport shows that the body sent is the closed object.
    OnlineCall* Write(const char* path) {
        JsonWriter writer;
        JsonWriter_Init(&writer);
        JsonWriter_BeginObject(&writer);
        JsonWriter_KeyString(&writer, "game", "quendra");
        JsonWriter_KeyInt(&writer, "score", 99);
        return MakePost(Client(), path, &writer, 1, nullptr);
    }
};

// Counts deliveries in the int that the call's user pointer names.
void CountCompletion(App*, OnlineCall*, void* user) { ++*(int*)user; }

}  // namespace

TEST_F(OnlineFrame, ReportIntervals) {
    // Scripted replies are used in order: the first report asks for 5 s, the second for 300 s, the
    // third fails with 500, and any later report gets an empty object.
    platform.Once("oyun/oynuyor", 200, "{\"next\":5}");
    platform.Once("oyun/oynuyor", 200, "{\"next\":300}");
    platform.Once("oyun/oynuyor", 500, "{}");
    platform.Always("oyun/oynuyor", 200, "{}");
    LogIn(1);
    ASSERT_EQ(platform.Seen("oyun/oynuyor").size(), 1u);
    EXPECT_EQ(platform.Seen("oyun/oynuyor")[0].body, "{\"game\":\"quendra\"}");
    // The login step sends the first report at time 0; its asked 5 s is raised, so the next report
    // is due at 60.
    EXPECT_EQ(Client()->next_playtime_report, 60);
    // At 59 nothing is due; at 60 the second report goes out, and its 300 s gives 60 + 300 = 360.
    for (double at : {59.0, 60.0}) {
        SetTime(at);
        Settle();
    }
    EXPECT_EQ(Client()->next_playtime_report, 360);
    // At 360 the third report gets HTTP 500, so the next one is set 60 s on, at 420, with no reply
    // value to use.
    SetTime(360);
    Settle();
    EXPECT_EQ(Client()->next_playtime_report, 420) << "a failed report is repeated after 60 s";
    EXPECT_EQ(platform.Seen("oyun/oynuyor").size(), 3u);
}

TEST_F(OnlineFrame, NoReportsWhenDisabled) {
    LogIn(0);
    // With reports set to 0, nothing goes out, neither after 1000 s nor as a final report at
    // shutdown.
    SetTime(1000);
    Settle();
    Online_Shutdown(&app);
    EXPECT_TRUE(platform.Seen("oyun/oynuyor").empty());
}

TEST_F(OnlineFrame, DeliveryInCreationOrderAndReleaseDuringDelivery) {
    LogIn(0);
    platform.Always("oyun/a", 200, "{}");
    platform.Always("oyun/b", 200, "{}");
    // Holding "oyun/b" keeps the first-created call in flight, so the two later calls can finish
    // before it.
    platform.Hold("oyun/b");
    std::vector<OnlineCall*> order;
    auto record = [](App*, OnlineCall* call, void* user) {
        ((std::vector<OnlineCall*>*)user)->push_back(call);
        // Releasing during delivery must not free the call under the walk.
        call->released = 1;
    };
    OnlineCall* slow = MakeGet(Client(), "oyun/b", nullptr, 0);
    OnlineCall* fast = MakeGet(Client(), "oyun/a", nullptr, 0);
    // A call that is refused at creation still passes through delivery like the others.
    OnlineCall* refused = Invalid(Client(), "oyun/c", "Geçersiz sayı");
    for (OnlineCall* call : {slow, fast, refused}) {
        call->completed = record;
        call->completed_user = &order;
    }
    // The slow call stays in flight until the other two are delivered.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The requests run over real connections, so frames are repeated with 1 ms sleeps under a 30 s
    // wall-clock limit until two deliveries arrive.
    while (order.size() < 2 && std::chrono::steady_clock::now() < give_up) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(order.size(), 2u);
    platform.Let("oyun/b");
    Settle();
    ASSERT_EQ(order.size(), 3u);
    // Each finished call is delivered once.
    EXPECT_EQ(order[2], slow);
    // Every call marked released inside its callback has been freed by the end of the step, which
    // leaves the list empty.
    EXPECT_EQ(Client()->first_call, nullptr) << "released calls outlived the step";
}

TEST_F(OnlineFrame, ShutdownFlushesWritesAndSendsFinalReport) {
    platform.Always("oyun/oynuyor", 200, "{\"next\":60}");
    platform.Always("oyun/skor", 200, "{}");
    platform.Always("oyun/profil", 200, "{}");
    LogIn(1);
    int completions = 0;
    // Both calls are queued before any frame, so shutdown finds them still unsent.
    OnlineCall* score = Write("oyun/skor");
    score->completed = CountCompletion;
    score->completed_user = &completions;
    OnlineCall* read = MakeGet(Client(), "oyun/profil", nullptr, 1);
    read->completed = CountCompletion;
    read->completed_user = &completions;
    // Shutdown sends the queued write with the stored token, skips the read, sends a final report
    // marked end, runs neither callback and frees the state.
    Online_Shutdown(&app);
    EXPECT_EQ(app.online, nullptr);
    EXPECT_EQ(completions, 0);
    auto scores = platform.Seen("oyun/skor");
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].token, token);
    EXPECT_EQ(scores[0].body, "{\"game\":\"quendra\",\"score\":99}");
    EXPECT_TRUE(platform.Seen("oyun/profil").empty()) << "a read went out at shutdown";
    auto reports = platform.Seen("oyun/oynuyor");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].body, "{\"game\":\"quendra\",\"end\":true}");
    EXPECT_EQ(reports[1].game, "quendra");
    EXPECT_EQ(reports[1].token, token);
    EXPECT_TRUE(std::filesystem::exists(TokenFile(platform.Base()))) << "shutdown removed the token file";
    Online_Update(&app);  // nothing without a state
    EXPECT_EQ(app.online, nullptr);
}

TEST_F(OnlineFrame, ShutdownGivesUpOnSlowOrHeldWrites) {
    platform.Always("oyun/oynuyor", 200, "{}");
    platform.Always("oyun/skor", 200, "{}");
    // This one-time reply holds the first score write longer than the 2.9 s the test allows for
    // shutdown.
    platform.Once("oyun/skor", 200, "{}", 3000);
    LogIn(0);
    Write("oyun/skor");
    auto start = std::chrono::steady_clock::now();
    Online_Shutdown(&app);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Shutdown has to give up on the slow write instead of waiting for its reply.
    EXPECT_LT(waited, 2.9);
    EXPECT_EQ(app.online, nullptr);

    // A back-off from the platform stops the flush at once.
    SetTime(0);
    LogIn(0);
    // With backoff set and a 429 reply scripted for the write, shutdown still ends with the state
    // freed.
    Client()->backoff = 3;
    platform.Once("oyun/skor", 429, "");
    OnlineCall* held = Write("oyun/skor");
    (void)held;
    Online_Shutdown(&app);
    EXPECT_EQ(app.online, nullptr);
}
