// Watch schedules under the test clock against the scripted platform: how
// each reading, failure, focus and back-off sets the next poll, what a match
// poll asks for, the events it collects, nudges, refreshes and stopping.

#include <cstring>

#include "core/json/json.h"
#include "tests/online/online_fixture.h"

namespace {

// The platform's clock in the replies below, and times relative to it.
const char kDate[] = "Sun, 06 Nov 1994 08:49:37 GMT";  // 784111777
// kIn90 is 90 s and kIn30 is 30 s after kDate; each reply's Date header maps kDate to the time of
// that poll, so these deadlines lie 90 s and 30 s past the poll.
const char kIn90[] = "1994-11-06T08:51:07Z";
const char kIn30[] = "1994-11-06T08:50:07Z";

// Wraps the given members in the match object a match poll expects, e.g. Match("\"ver\":4") gives
// {"match":{"ver":4}}.
std::string Match(const std::string& members) { return "{\"match\":{" + members + "}}"; }

class OnlineWatchTest : public OnlineTest {
protected:
    // Every test starts at time 0, focused and logged in; the profile endpoint answers every time,
    // so the login settles before any watch exists.
    void SetUp() override {
        OnlineTest::SetUp();
        SetTime(0);
        Online_TestSetFocused(&app, 1);
        platform.Always("oyun/ben", 200, R"({"user":{"id":1}})");
        WriteTokenFile(platform.Base(), TestToken(30, 'w'));
        ASSERT_EQ(Init(platform.Base()), 1);
        Settle();
        ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    }
    // Runs the frame steps at `at` until the client is idle; the next poll's distance.
    double At(double at) {
        SetTime(at);
        Settle();
        // -1 stands both for no watch here and for a watch with no poll scheduled.
        return watch ? OnlineWatch_NextPollIn(watch) : -1;
    }
    // Replies with the match object for every poll from now on.
    void Reply(const std::string& members, const char* date = kDate) {
        // The Date header places the platform's clock; passing a different date moves every
        // deadline in the reply relative to the poll.
        platform.Always("oyun/mac", 200, Match(members), date);
    }
    OnlineWatch* watch = nullptr;
};

}  // namespace

TEST_F(OnlineWatchTest, OpenRoomSlowsWhenUnchangedAndWhenUnfocused) {
    Reply(R"("status":"open","ver":4,"id":5)");
    watch = Online_WatchMatch(&app, 5);
    EXPECT_EQ(OnlineWatch_NextPollIn(watch), 0) << "a new watch polls at the next frame step";
    // An open room polls again 3 s after a reading.
    EXPECT_EQ(At(0), 3);
    EXPECT_TRUE(OnlineWatch_Changed(watch));
    // Reading Changed clears it, so a second call right away is false.
    EXPECT_FALSE(OnlineWatch_Changed(watch));
    EXPECT_EQ(OnlineWatch_Version(watch), 4);
    EXPECT_STREQ(Json_String(Json_Get(OnlineWatch_Json(watch), "status"), ""), "open");
    auto polls = platform.Seen("oyun/mac");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(Client()->first_call, nullptr) << "the poll outlived its step";

    // This body has no match object, yet the watch keeps the previous reading and counts the poll
    // as unchanged rather than failed.
    platform.Always("oyun/mac", 200, R"({"same":true})", kDate);
    double t = 0;
    while (t + 3 < 60) EXPECT_EQ(At(t += 3), 3) << t;
    EXPECT_EQ(At(t += 3), 10) << "60 s without a change";
    EXPECT_FALSE(OnlineWatch_Changed(watch)) << "\"same\" changed the reading";
    EXPECT_EQ(OnlineWatch_Version(watch), 4);
    Online_TestSetFocused(&app, 0);
    // Unfocused, the interval grows from 10 to 30 s. The count is 1 + 19 + the poll at 60 + the
    // poll at 70 = 22.
    EXPECT_EQ(At(t += 10), 30);
    EXPECT_EQ(platform.Seen("oyun/mac").size(), 22u);
    OnlineWatch_Stop(watch);
}

TEST_F(OnlineWatchTest, MatchPollsAskOnlyForWhatChanged) {
    // Four moves, two with odd values and one without an id; all are kept as events, and since
    // takes the largest id, 9.
    platform.Once("oyun/mac", 200, R"({"match":{"status":"active","ver":7,"myTurn":false},"moves":[{"id":5,"move":{"t":1}},{"id":9,"move":"x"},{"move":3},{"id":7,"move":null}]})");
    platform.Once("oyun/mac", 200, R"({"match":{"status":"active","ver":8},"moves":[{"id":10}]})");
    platform.Once("oyun/mac", 200, R"({"moves":[]})");
    platform.Once("oyun/mac", 200, R"({"match":{"ver":9,"status":"open"},"moves":[3,{"id":99999999999999999999}]})");
    watch = Online_WatchMatch(&app, 12);
    EXPECT_EQ(At(0), 3);
    ASSERT_EQ(OnlineWatch_EventCount(watch), 4);
    EXPECT_EQ(Json_Int(Json_Get(OnlineWatch_Event(watch, 1), "id"), 0), 9);
    // Indices outside 0..count-1 give null, on both sides.
    EXPECT_EQ(OnlineWatch_Event(watch, 4), nullptr);
    EXPECT_EQ(OnlineWatch_Event(watch, -1), nullptr);
    EXPECT_EQ(watch->since, 9) << "the largest id, not the last";
    // Events pile up across polls until cleared; the later counts rely on this.
    OnlineWatch_ClearEvents(watch);
    EXPECT_EQ(OnlineWatch_EventCount(watch), 0);
    // Version 8 and one move with id 10: an active match not on the player's turn polls every 3 s.
    EXPECT_EQ(At(3), 3);
    EXPECT_EQ(OnlineWatch_EventCount(watch), 1);
    // The reply without a match object: 7 and a poll 10 s later; the reading stays.
    EXPECT_EQ(At(6), 10);
    EXPECT_EQ(OnlineWatch_Result(watch), ONLINE_ERROR);
    EXPECT_STREQ(OnlineWatch_Error(watch), "Sitenin yanıtı okunamadı");
    EXPECT_EQ(OnlineWatch_Version(watch), 8);
    EXPECT_EQ(OnlineWatch_EventCount(watch), 1) << "events live on in their shared reply";
    // Moves that are not objects, or whose id does not fit, are kept; the id counts as 0.
    EXPECT_EQ(At(16), 3);
    // The one event left from the second poll plus the two here make 3. since stays 10 because the
    // unfitting id counts as 0. The open status brings back the 3 s interval.
    EXPECT_EQ(OnlineWatch_EventCount(watch), 3);
    EXPECT_EQ(watch->since, 10);
    EXPECT_EQ(OnlineWatch_Version(watch), 9);
    // One poll per queued reply; no reply was consumed twice.
    EXPECT_EQ(platform.Seen("oyun/mac").size(), 4u);
    OnlineWatch_Stop(watch);
}

TEST_F(OnlineWatchTest, MatchQueriesCarryVersionAndSince) {
    Reply(R"("status":"open","ver":3)");
    watch = Online_WatchMatch(&app, 12);
    SetTime(0);
    // One frame step starts the poll without waiting for its reply, so the query can be read while
    // it is pending.
    Frame();
    ASSERT_NE(watch->pending_poll, nullptr);
    // Before any reading, only the match id is sent.
    EXPECT_STREQ(watch->pending_poll->query, "id=12");
    Settle();
    // since is sent as it stands, so setting it directly shows what the next query carries.
    watch->since = 40;
    SetTime(3);
    Frame();
    ASSERT_NE(watch->pending_poll, nullptr);
    // After a reading of version 3, the query adds ver and since.
    EXPECT_STREQ(watch->pending_poll->query, "id=12&ver=3&since=40");
    Settle();
    OnlineWatch_Stop(watch);
}

TEST_F(OnlineWatchTest, OwnTurnWaitsForTheDeadline) {
    struct Case {
        const char* name;
        std::string members;
        int focused;
        // An own turn with a deadline waits until 1 s past it (90 → 91, 30 → 31), focused or not.
        // Passed deadlines and finished or status-less matches fall to 10 s. An own turn with no
        // readable deadline schedules nothing (-1). On a server-run match where others are still
        // waiting, the poll comes sooner.
        double next;
    } cases[] = {
        {"classic own turn", std::string(R"("status":"active","myTurn":true,"turnDeadline":")") + kIn90 + "\"", 1, 91},
        {"unfocused too", std::string(R"("status":"active","myTurn":true,"turnDeadline":")") + kIn90 + "\"", 0, 91},
        {"classic other turn", std::string(R"("status":"active","myTurn":false,"turnDeadline":")") + kIn90 + "\"", 1, 3},
        {"deadline passed", R"("status":"active","myTurn":true,"turnDeadline":"1994-11-06T08:00:00Z")", 1, 10},
        {"no deadline", R"("status":"active","myTurn":true,"engine":null)", 1, -1},
        {"unreadable deadline", R"("status":"active","myTurn":true,"turnDeadline":"yarın")", 1, -1},
        {"server-run, only me", std::string(R"("status":"active","engine":"x","myTurn":true,"mySeat":2,"waiting":[2],"turnDeadline":")") + kIn30 + "\"", 1, 31},
        {"server-run, others too", std::string(R"("status":"active","engine":"x","myTurn":true,"mySeat":2,"waiting":[2,3],"turnDeadline":")") + kIn30 + "\"", 1, 2},
        {"server-run, others, no deadline", R"("status":"active","engine":"x","myTurn":true,"mySeat":2,"waiting":[2,3])", 1, 3},
        {"server-run, not mine", R"("status":"active","engine":"x","myTurn":false,"mySeat":2,"waiting":[2],"turnDeadline":null)", 1, 3},
        {"done", R"("status":"done")", 1, 10},
        {"no status", R"("ver":1)", 1, 10},
    };
    // Every reply carries kDate, so each deadline is read relative to that case's own poll,
    // whatever t is.
    double t = 0;
    for (const Case& c : cases) {
        Online_TestSetFocused(&app, c.focused);
        Reply(c.members);
        watch = Online_WatchMatch(&app, 3);
        EXPECT_EQ(At(t), c.next) << c.name;
        OnlineWatch_Stop(watch);
        // Stop releases the watch, so the pointer is cleared before the next case.
        watch = nullptr;
        t += 1000;
    }
}

TEST_F(OnlineWatchTest, NudgesFromFinishedMatchRequests) {
    Reply(R"("status":"active","myTurn":true)");
    platform.Once("oyun/mac/komut", 400, R"({"error":"Geçersiz komut"})");
    platform.Always("oyun/mac/komut", 200, R"({"match":{"ver":9}})");
    platform.Always("oyun/mac/katil", 200, R"({"match":{}})");
    watch = Online_WatchMatch(&app, 3);
    OnlineWatch* other = Online_WatchMatch(&app, 4);
    // An own turn with no deadline schedules no poll: from here only a nudge can make one.
    EXPECT_EQ(At(0), -1) << "the player's turn without a deadline";
    // Both watches polled once at time 0, so this is 2.
    size_t polls = platform.Seen("oyun/mac").size();

    OnlineCall* refused = Online_SendCommand(&app, 3, "{}", -1);
    At(100);
    // A 400 reply ends the call as ONLINE_INVALID.
    EXPECT_EQ(OnlineCall_Result(refused), ONLINE_INVALID);
    EXPECT_EQ(platform.Seen("oyun/mac").size(), polls) << "a failed command nudged the watch";

    OnlineCall* joined = Online_JoinMatchByCode(&app, "ABC234");
    At(101);
    EXPECT_EQ(platform.Seen("oyun/mac").size(), polls) << "a join by code nudged a watch";

    OnlineCall* accepted = Online_SendCommand(&app, 3, "{}", -1);
    // The reply nudges the watch; its poll goes out in the same frame step.
    At(102);
    EXPECT_EQ(OnlineCall_Result(accepted), ONLINE_DONE);
    EXPECT_EQ(platform.Seen("oyun/mac").size(), polls + 1);
    // The nudge and its poll happen in the same step at 102.
    EXPECT_EQ(watch->last_poll, 102);
    // Watch 4 still shows its first poll at 0; only the watch of the match the command named was
    // nudged.
    EXPECT_EQ(other->last_poll, 0) << "another match's watch was nudged";
    // The calls outlive their replies until released here.
    for (OnlineCall* call : {refused, joined, accepted}) OnlineCall_Release(call);
    OnlineWatch_Stop(other);
    OnlineWatch_Stop(watch);
}

TEST_F(OnlineWatchTest, UnreachablePollsBackOffAndLoginStopsTheSchedule) {
    RawServer silent("", true);  // hangs up without a word
    // The platform's address is kept so it can be restored after the failures.
    std::string platform_base = Client()->api_base;
    // Every lobby poll now reaches a server that closes the connection.
    snprintf(Client()->api_base, sizeof Client()->api_base, "http://127.0.0.1:%d/api/", silent.port);
    platform.Always("oyun/lobi", 200, R"({"rooms":[]})");
    watch = Online_WatchLobby(&app);
    double t = 0;
    // Each unreachable poll doubles the delay from 5 s up to a 60 s cap. Advancing t by the
    // expected delay polls exactly when due.
    for (double expected : {5, 10, 20, 40, 60, 60}) {
        EXPECT_EQ(At(t), expected);
        EXPECT_EQ(OnlineWatch_Result(watch), ONLINE_UNREACHABLE);
        t += expected;
    }
    snprintf(Client()->api_base, sizeof Client()->api_base, "%s", platform_base.c_str());
    // With the platform back, the lobby returns to its 15 s interval.
    EXPECT_EQ(At(t), 15) << "a success resets the count";
    EXPECT_EQ(watch->unreachable_count, 0);

    // Result 3 stops the schedule; a refresh brings it back no sooner than 2 s after the last poll.
    platform.Always("oyun/lobi", 401, R"({"error":"Giriş gerekli"})");
    // last is the time of the poll that gets the 401.
    double last = t += 15;
    EXPECT_EQ(At(t), -1);
    EXPECT_EQ(OnlineWatch_Result(watch), ONLINE_LOGIN_REQUIRED);
    SetTime(t += 0.5);
    OnlineWatch_Refresh(watch);
    // The refresh comes 0.5 s after that poll, so the next one is due at last + 2, 1.5 s away.
    EXPECT_EQ(OnlineWatch_NextPollIn(watch), last + 2 - t);
    SetTime(t += 10);
    OnlineWatch_Refresh(watch);
    // Ten seconds on, the 2 s floor has passed and the refresh polls at once.
    EXPECT_EQ(OnlineWatch_NextPollIn(watch), 0);
    OnlineWatch_Stop(watch);
}

TEST_F(OnlineWatchTest, BackoffFocusAndMenu) {
    platform.Always("oyun/lobi", 200, R"({"rooms":[]})");
    platform.Always("oyun/maclar", 200, R"({"matches":[]})");
    watch = Online_WatchLobby(&app);
    OnlineWatch* list = Online_WatchMatches(&app, 1);
    EXPECT_EQ(At(0), 15);
    // In the menu the match list polls every 60 s against the lobby's 15 s.
    EXPECT_EQ(OnlineWatch_NextPollIn(list), 60);
    EXPECT_TRUE(OnlineWatch_Changed(list));
    OnlineWatch_SetInMenu(list, 0);
    EXPECT_EQ(OnlineWatch_NextPollIn(list), 15) << "leaving the menu reschedules at once";

    // A back-off of 40 s raised just now; 90 s later it counts 10 s.
    Client()->backoff = 40;
    Client()->backoff_raised_at = 15;
    EXPECT_EQ(Online_BackoffSeconds(&app), 40);
    // A back-off longer than the interval sets the delay: 40 s instead of 15.
    EXPECT_EQ(At(15), 40);
    EXPECT_FALSE(OnlineWatch_Changed(list)) << "the same body counts as unchanged";
    // At 105 the back-off has fallen to 10 s, below the lobby's 15 s, so the lobby's own interval
    // applies.
    EXPECT_EQ(At(105), 15);
    EXPECT_DOUBLE_EQ(Online_BackoffSeconds(&app), 10);
    Client()->backoff = 0;

    // Regained focus pulls a far poll forward to 2 s after the last one.
    Online_TestSetFocused(&app, 0);
    // Unfocused, the lobby's next poll is 30 s away.
    EXPECT_EQ(At(120), 30);
    Online_TestSetFocused(&app, 1);
    SetTime(121);
    Frame();
    // A single frame step after regaining focus moves the poll to 120 + 2 = 122, 1 s from 121.
    EXPECT_EQ(OnlineWatch_NextPollIn(watch), 1);
    OnlineWatch_Stop(list);
    OnlineWatch_Stop(watch);
}

TEST_F(OnlineWatchTest, StopDuringAPollCancelsIt) {
    platform.Once("oyun/mac", 200, Match(R"("status":"open")"), 300);
    watch = Online_WatchMatch(&app, 8);
    Frame();
    OnlineCall* poll = watch->pending_poll;
    ASSERT_NE(poll, nullptr);
    // After one frame step the poll is in flight, with its request made.
    ASSERT_NE(poll->request, nullptr);
    // A poll in flight reads as due now.
    EXPECT_EQ(OnlineWatch_NextPollIn(watch), 0);
    OnlineWatch_Stop(watch);
    EXPECT_EQ(poll->result, ONLINE_CANCELLED);
    // Stop cancels the pending call and takes it off the in-flight count.
    EXPECT_EQ(Client()->in_flight, 0);
    watch = nullptr;
    Settle();  // a hook running now would touch the freed watch
    EXPECT_EQ(Client()->first_call, nullptr);
}

TEST_F(OnlineWatchTest, WatchesBeforeInitAndAfterReset) {
    App fresh{};
    OnlineWatch* early = Online_WatchMatch(&fresh, 1);
    // A watch on an App that was never initialised is made but fails at once, schedules nothing,
    // and can still be updated and stopped.
    EXPECT_EQ(OnlineWatch_Result(early), ONLINE_INVALID);
    EXPECT_STREQ(OnlineWatch_Error(early), "Online_Init çağrılmadı");
    EXPECT_EQ(OnlineWatch_NextPollIn(early), -1);
    Online_Update(&fresh);
    OnlineWatch_Stop(early);
    Online_Shutdown(&fresh);
    // A null watch gives defaults: ONLINE_INVALID, an empty error and -1.
    EXPECT_EQ(OnlineWatch_Result(nullptr), ONLINE_INVALID);
    EXPECT_STREQ(OnlineWatch_Error(nullptr), "");
    EXPECT_EQ(OnlineWatch_SecondsLeft(nullptr), -1);
    EXPECT_EQ(Online_SecondsUntil(nullptr, kIn90), -1);

    Reply(std::string(R"("status":"active","turnDeadline":")") + kIn90 + "\"");
    watch = Online_WatchMatch(&app, 2);
    OnlineWatch* lobby = Online_WatchLobby(&app);
    SetTime(0);
    // One step puts both polls in flight before the reset cancels them.
    Frame();
    Online_Reset(&app);
    for (OnlineWatch* w : {watch, lobby}) {
        EXPECT_EQ(OnlineWatch_Result(w), ONLINE_CANCELLED);
        EXPECT_STREQ(OnlineWatch_Error(w), "İptal edildi");
        EXPECT_EQ(OnlineWatch_NextPollIn(w), -1);
    }
    ASSERT_EQ(Init(platform.Base()), 1);
    At(0);
    // Cancelled watches stay cancelled after a new Init and lose their reading.
    EXPECT_EQ(OnlineWatch_NextPollIn(watch), -1) << "a cancelled watch polled again";
    EXPECT_EQ(OnlineWatch_Json(watch), nullptr);
    // Both stay listed until stopped; shutdown frees the one left.
    OnlineWatch_Stop(lobby);
}

TEST_F(OnlineWatchTest, SecondsLeftByThePlatformsClock) {
    Reply(std::string(R"("status":"active","myTurn":true,"turnDeadline":")") + kIn90 + "\"");
    watch = Online_WatchMatch(&app, 2);
    EXPECT_EQ(OnlineWatch_SecondsLeft(watch), -1) << "no reading yet";
    At(10);
    // The reply's Date maps kDate to time 10, so at 10 the deadline kIn90 is 90 s away and at 40
    // it is 60.
    EXPECT_EQ(OnlineWatch_SecondsLeft(watch), 90);
    SetTime(40);
    EXPECT_EQ(OnlineWatch_SecondsLeft(watch), 60);
    // On that clock kIn30 fell due at time 40, so the remainder is clamped to 0; a time with a
    // trailing space is unreadable and gives -1.
    EXPECT_EQ(Online_SecondsUntil(&app, kIn30), 0);
    EXPECT_EQ(Online_SecondsUntil(&app, "1994-11-06T08:51:07 "), -1);
    SetTime(200);
    // Long past the deadline the count stays at 0.
    EXPECT_EQ(OnlineWatch_SecondsLeft(watch), 0);
    OnlineWatch* lobby = Online_WatchLobby(&app);
    // A lobby reading has no deadline.
    EXPECT_EQ(OnlineWatch_SecondsLeft(lobby), -1);
    OnlineWatch_Stop(lobby);
    OnlineWatch_Stop(watch);
}
