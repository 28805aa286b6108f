// Device-code login end to end against the scripted platform, its edge
// cases, the token file and the token's secrecy.

#include <sys/stat.h>

#include "core/application/application.h"
#include "tests/common/atomic_save.h"
#include "tests/online/online_fixture.h"

namespace {

// A scripted reply and the login state and error it must leave.
struct ReplyCase {
    // status and body script one reply; state and error are what Online_LoginState and
    // Online_LoginError must show afterwards, and the error is empty when nothing failed.
    int status;
    std::string body;
    int state;
    const char* error;
};

// The 40-character token of repeated 'z' is easy to search for in the log and in printed output;
// the open-URL hook records each address instead of opening it, and returns 1 as success.
class OnlineLogin : public OnlineTest {
protected:
    std::string token = TestToken(40, 'z');
    std::vector<std::string> opened;

    void SetUp() override {
        OnlineTest::SetUp();
        SetTime(0);
        Application_SetOpenURLHook(
            [](void* user, const char* address) {
                ((std::vector<std::string>*)user)->push_back(address);
                return 1;
            },
            &opened);
    }
    // extra is placed before the closing brace, so it has to start with a comma, as in
    // ",\"expiresIn\":7200".
    std::string CodeReply(const std::string& verify, const std::string& extra = "") {
        return "{\"deviceCode\":\"dev-1\",\"userCode\":\"ABCD-1234\",\"verifyUrl\":\"" + verify + "\"" + extra + "}";
    }
    // A loopback address on the scripted server's own port; CodeReplies shows that plain http is
    // accepted only for such hosts.
    std::string LocalVerify() { return "http://127.0.0.1:" + std::to_string(platform.loop.port) + "/giris"; }
    // Starts a login and runs it to the shown code.
    void ReachCode(const std::string& extra = "") {
        platform.Once("oyun/giris/baslat", 200, CodeReply(LocalVerify(), extra));
        Online_StartLogin(&app);
        EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_REQUESTING);
        Settle();
        ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING) << Online_LoginError(&app);
    }
    // Polls once at `at` with the scripted reply.
    void Poll(double at, int status, const std::string& body) {
        // Each Poll scripts exactly one reply, which the single poll made due by the time step
        // uses up.
        platform.Once("oyun/giris/bekle", status, body);
        SetTime(at);
        Settle();
    }
    std::string OkReply(const std::string& with_token) {
        return "{\"status\":\"ok\",\"token\":\"" + with_token + "\",\"user\":{\"id\":7,\"name\":\"Ayşe\",\"avatar\":\"a.png\"}}";
    }
    // The captured log is read under log_lock, so it is not scanned while lines are being
    // appended.
    bool TokenLeaked() {
        std::lock_guard<std::mutex> guard(log_lock);
        for (const std::string& line : log)
            if (line.find(token) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(OnlineLogin, EndToEnd) {
    // Stdout is captured for the whole run, so the end of the test can check that the token was
    // never printed.
    testing::internal::CaptureStdout();
    platform.Always("oyun/ben", 200, "{\"user\":{\"id\":7,\"name\":\"Ayşe\"}}");
    platform.Always("oyun/oynuyor", 200, "{\"next\":120}");
    platform.Always("oyun/cikis", 200, "{}");
    ASSERT_EQ(Init(platform.Base(), 1), 1);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
    ReachCode(",\"expiresIn\":7200");
    EXPECT_STREQ(Online_LoginCode(&app), "ABCD-1234");
    EXPECT_EQ(std::string(Online_LoginUrl(&app)), LocalVerify());
    // The asked 7200 s is cut to 600, so the countdown starts at 600.
    EXPECT_EQ(Online_LoginSecondsLeft(&app), 600);
    SetTime(599.8);
    // At 599.8 there are 0.2 s left, and this is reported rounded up as 1.
    EXPECT_EQ(Online_LoginSecondsLeft(&app), 1);
    // The clock goes back to 0, so the poll schedule below counts from the code's arrival.
    SetTime(0);
    EXPECT_EQ(Online_OpenLoginPage(&app), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], LocalVerify());
    auto start = platform.Seen("oyun/giris/baslat");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].body, "{\"game\":\"quendra\",\"device\":\"Linux\"}");

    // The first poll is due 5 s after the code, so at 4.9 none has gone out.
    SetTime(4.9);
    Settle();
    EXPECT_TRUE(platform.Seen("oyun/giris/bekle").empty()) << "polled before the interval";
    // The pending reply's interval of 30 moves the next poll to 5 + 30 = 35, so at 34 only one
    // poll has been made.
    Poll(5, 200, "{\"status\":\"pending\",\"interval\":30}");
    EXPECT_EQ(Client()->poll_interval, 30);
    EXPECT_EQ(Client()->next_login_step, 35);
    SetTime(34);
    Settle();
    EXPECT_EQ(platform.Seen("oyun/giris/bekle").size(), 1u);

    platform.Once("oyun/giris/bekle", 200, OkReply(token));
    SetTime(35);
    // The success reply arrives over a real connection, so frames run with 1 ms sleeps, up to
    // 10000 times, until the state leaves WAITING.
    for (int i = 0; i < 10000 && Online_LoginState(&app) == ONLINE_LOGIN_WAITING; i++) {
        Frame();
        usleep(1000);
    }
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    // The report goes out in the same step that took the login reply.
    ASSERT_NE(Client()->playtime_call, nullptr);
    EXPECT_NE(Client()->playtime_call->request, nullptr);
    // The second poll carries the device code taken from the code reply.
    EXPECT_EQ(platform.Seen("oyun/giris/bekle")[1].body, "{\"game\":\"quendra\",\"deviceCode\":\"dev-1\"}");
    EXPECT_TRUE(LogHas("Kestrune: giriş yapıldı"));
    const OnlineUser* user = Online_User(&app);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->id, 7);
    EXPECT_STREQ(user->name, "Ayşe");
    // Once logged in, the shown code is cleared.
    EXPECT_STREQ(Online_LoginCode(&app), "");
    Settle();
    // After Settle, the first report has gone out carrying the new token.
    EXPECT_EQ(platform.Seen("oyun/oynuyor").at(0).token, token);

    // The file: private from creation, the bare token alone.
    std::filesystem::path file = TokenFile(platform.Base());
    // The file has mode 0600, so only the owner can read it; it holds the token with no newline,
    // and the write leaves no temporary file beside it.
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Test_ReadText(file), token);
    EXPECT_EQ(Test_TemporaryFiles(file.parent_path()), 0);

    // A new run on the same folder logs in through the token check alone.
    App next{};
    // A second App on the same folder, with its own clock at 0 and reports off, reads the file and
    // starts in CHECKING.
    Online_TestSetTime(&next, 0);
    ASSERT_EQ(Init(platform.Base(), 0, &next), 1);
    EXPECT_EQ(Online_LoginState(&next), ONLINE_LOGIN_CHECKING);
    Settle(&next);
    EXPECT_EQ(Online_LoginState(&next), ONLINE_LOGIN_LOGGED_IN);
    EXPECT_EQ(platform.Seen("oyun/ben").at(0).token, token);
    // There is still just one "oyun/giris/baslat" request, so the second App logged in without a
    // new device-code login.
    EXPECT_EQ(platform.Seen("oyun/giris/baslat").size(), 1u);

    // Logging out sends the old token once more and removes the file.
    Online_Logout(&next);
    EXPECT_EQ(Online_LoginState(&next), ONLINE_LOGIN_LOGGED_OUT);
    // Logout empties the token and removes the file at once; the logout request goes out on the
    // next Settle, still carrying the old token.
    EXPECT_STREQ(next.online->token, "");
    EXPECT_FALSE(std::filesystem::exists(file));
    Settle(&next);
    auto out = platform.Seen("oyun/cikis");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].token, token);
    // The second App is torn down by hand, its web requests last.
    Online_Shutdown(&next);
    WebRequest_Shutdown(&next);

    // Neither the printed output nor the log may contain the token.
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find(token), std::string::npos);
    EXPECT_FALSE(TokenLeaked());
}

TEST_F(OnlineLogin, CodeReplies) {
    // The refusals cover non-JSON, a non-object, a numeric deviceCode, a non-http scheme, plain
    // http to another host, user information placed before another host, a 32-character userCode,
    // a 256-character deviceCode, a 400 that supplies its own error text and a bare 500.
    ReplyCase cases[] = {
        {200, "<html>", ONLINE_LOGIN_FAILED, "Giriş başlatılamadı: Sitenin yanıtı okunamadı"},
        {200, "[1,2]", ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, "{\"deviceCode\":1,\"userCode\":\"A\",\"verifyUrl\":\"https://x/\"}", ONLINE_LOGIN_FAILED,
         "Sitenin yanıtı okunamadı"},
        {200, CodeReply("ftp://127.0.0.1/giris"), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, CodeReply("http://192.0.2.5/giris"), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        // A loopback platform may send the browser to plain http on this machine only.
        {200, CodeReply("http://localhost:1@evil.example/giris"), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, CodeReply("http://127.0.0.1@evil.example/giris"), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, "{\"deviceCode\":\"d\",\"userCode\":\"" + std::string(32, 'U') + "\",\"verifyUrl\":\"https://x/\"}",
         ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, "{\"deviceCode\":\"" + std::string(256, 'd') + "\",\"userCode\":\"U\",\"verifyUrl\":\"https://x/\"}",
         ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {400, "{\"error\":\"Oyun yok\"}", ONLINE_LOGIN_FAILED, "Giriş başlatılamadı: Oyun yok"},
        {500, "", ONLINE_LOGIN_FAILED, "Giriş başlatılamadı: Sunucu hatası (HTTP 500)"},
        {200, CodeReply("https://site.example/giris", ",\"expiresIn\":7200,\"interval\":0.5"), ONLINE_LOGIN_WAITING, ""},
        {200, CodeReply("https://site.example/giris", ",\"expiresIn\":\"60\",\"interval\":120"), ONLINE_LOGIN_WAITING, ""},
    };
    ASSERT_EQ(Init(platform.Base()), 1);
    for (const ReplyCase& c : cases) {
        platform.Once("oyun/giris/baslat", c.status, c.body);
        Online_StartLogin(&app);
        Settle();
        EXPECT_EQ(Online_LoginState(&app), c.state) << c.body;
        EXPECT_STREQ(Online_LoginError(&app), c.error) << c.body;
        // Accepted replies get a 600 s expiry, whether expiresIn is 7200 or the string "60", and
        // because the clock is at 0 the first poll falls exactly one poll_interval later.
        if (c.state == ONLINE_LOGIN_WAITING) {
            EXPECT_EQ(Client()->login_expiry, 600);
            EXPECT_EQ(Client()->next_login_step, Client()->poll_interval);
            // Cancelling the running login returns it to LOGGED_OUT, so the next case can start
            // from there.
            Online_CancelLogin(&app);
            EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
        }
    }
    // The last accepted case's interval of 120 is kept as given.
    EXPECT_EQ(Client()->poll_interval, 120);
}

TEST_F(OnlineLogin, PollReplies) {
    // denied, 410 and 400 end the login with errors of their own; a token containing a space or a
    // control character, one of 201 characters, one with its first four characters changed, or a
    // number is refused as unreadable; non-JSON, a non-string status and HTTP 500 keep it waiting;
    // a 200-character token logs in.
    ReplyCase cases[] = {
        {200, "{\"status\":\"denied\"}", ONLINE_LOGIN_DENIED, "Giriş sitede reddedildi"},
        {410, "{}", ONLINE_LOGIN_EXPIRED, "Kodun süresi doldu: yeniden deneyin"},
        {400, "{\"error\":\"Kod yanlış\"}", ONLINE_LOGIN_FAILED, "Giriş tamamlanamadı: Kod yanlış"},
        {200, OkReply(TestToken(12).insert(6, " ")), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, OkReply(TestToken(12).insert(6, "\\u0001")), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, OkReply(TestToken(201)), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, OkReply("abcd" + TestToken().substr(4)), ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, "{\"status\":\"ok\",\"token\":42}", ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı"},
        {200, "<html>", ONLINE_LOGIN_WAITING, ""},
        {200, "{\"status\":7}", ONLINE_LOGIN_WAITING, ""},
        {500, "", ONLINE_LOGIN_WAITING, ""},
        {200, OkReply(TestToken(200)), ONLINE_LOGIN_LOGGED_IN, ""},
    };
    ASSERT_EQ(Init(platform.Base()), 1);
    for (const ReplyCase& c : cases) {
        // Each case restarts at time 0 with a new code, so the poll at 5 is that code's first.
        SetTime(0);
        ReachCode();
        Poll(5, c.status, c.body);
        EXPECT_EQ(Online_LoginState(&app), c.state) << c.status << " " << c.body;
        EXPECT_STREQ(Online_LoginError(&app), c.error) << c.body;
        if (c.state == ONLINE_LOGIN_WAITING) {
            // A reply that keeps it waiting sets the next poll at 5 + 5 = 10.
            EXPECT_EQ(Client()->next_login_step, 10) << "retry after the interval, at least 5 s";
            Online_CancelLogin(&app);
        } else if (c.state != ONLINE_LOGIN_LOGGED_IN) {
            // Every ending other than a login clears the shown code.
            EXPECT_STREQ(Client()->user_code, "");
        }
    }
    // The loop ends on the accepted case, so its 200-character token is the one held, and neither
    // long token may appear in the log.
    EXPECT_EQ(std::string(Client()->token), TestToken(200));
    EXPECT_FALSE(LogMentions(TestToken(200)));
    EXPECT_FALSE(LogMentions(TestToken(201)));
}

TEST_F(OnlineLogin, CodeExpiresAndLoginRestarts) {
    ASSERT_EQ(Init(platform.Base()), 1);
    // An expiry of 20 and an interval of 10 give one pending poll at 10; at 20 the code runs out.
    ReachCode(",\"expiresIn\":20,\"interval\":10");
    platform.Always("oyun/giris/bekle", 200, "{\"status\":\"pending\"}");
    SetTime(10);
    Settle();
    SetTime(20);
    Settle();
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_EXPIRED);
    EXPECT_STREQ(Online_LoginError(&app), "Kodun süresi doldu: yeniden deneyin");
    // At expiry the countdown reads 0.
    EXPECT_EQ(Online_LoginSecondsLeft(&app), 0);
    // In state 4 a new start cancels the running poll.
    ReachCode();
    // The next poll's success reply is delayed by 300, so the poll is still running when the new
    // login starts.
    platform.Once("oyun/giris/bekle", 200, OkReply(token), 300);
    // The code arrived at 20, so at 40 a poll is due, and a single Frame starts it without waiting
    // for its reply.
    SetTime(40);
    Frame();
    ASSERT_NE(Client()->login_call, nullptr);
    OnlineCall* poll = Client()->login_call;
    platform.Once("oyun/giris/baslat", 200, CodeReply(LocalVerify()));
    // Starting again cancels the running poll inside the call itself: the poll is already finished
    // with ONLINE_CANCELLED before any frame runs.
    Online_StartLogin(&app);
    EXPECT_TRUE(poll->finished);
    EXPECT_EQ(poll->result, ONLINE_CANCELLED);
    Settle();
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING);
    // The cancelled poll's token never reaches the client.
    EXPECT_STREQ(Client()->token, "");
}

TEST_F(OnlineLogin, TokenCheckRetriesWhileUnreachable) {
    // A raw server set to hang up, so every token check fails as unreachable.
    RawServer hangs_up("", true);
    std::string base = hangs_up.Url("/api/");
    // The trailing newline is trimmed when the file is read, as the token comparison further down
    // shows.
    WriteTokenFile(base, token + "\n");
    ASSERT_EQ(Init(base), 1);
    double at = 0;
    int failures = 0;
    // Each failure schedules the next check 5, 10, 20, 40, 60 and then 60 s later: the delay
    // doubles from 5 up to a cap of 60.
    for (double delay : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        Settle();
        EXPECT_EQ(Client()->check_failures, ++failures);
        EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_UNREACHABLE);
        EXPECT_STREQ(Online_LoginError(&app), "Siteye ulaşılamadı: Bağlantı koptu");
        EXPECT_EQ(Client()->next_login_step, at + delay);
        // One second before the due time, no check is made and the failure count stays the same.
        SetTime(at + delay - 1);
        Settle();
        EXPECT_EQ(Client()->check_failures, failures) << "checked again before its time";
        at += delay;
        SetTime(at);
    }
    EXPECT_EQ(Client()->check_failures, 6);
    // An unreachable site leaves the token both in memory and on disk.
    EXPECT_EQ(std::string(Client()->token), token);
    EXPECT_TRUE(std::filesystem::exists(TokenFile(base)));
    EXPECT_FALSE(TokenLeaked());
    // Cancelling applies only to a running device-code login.
    Online_CancelLogin(&app);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_UNREACHABLE);
}

TEST_F(OnlineLogin, CheckRefusals) {
    // 401 and 403 log out and delete the file, and 403 shows the error from its body; 500 counts
    // as unreachable and keeps the file; a 200 whose user is not an object still logs in, but with
    // no user.
    struct Case {
        int status;
        const char* body;
        int state;
        const char* error;
        bool token_kept;
    } cases[] = {
        {401, "{}", ONLINE_LOGIN_LOGGED_OUT, "Kestrune girişi sona erdi: yeniden giriş yapın", false},
        {403, "{\"error\":\"Hesap kapatıldı\"}", ONLINE_LOGIN_LOGGED_OUT, "Hesap kapatıldı", false},
        {500, "{}", ONLINE_LOGIN_UNREACHABLE, "Siteye ulaşılamadı: Sunucu hatası (HTTP 500)", true},
        {200, "{\"user\":\"x\"}", ONLINE_LOGIN_LOGGED_IN, "", true},
    };
    for (const Case& c : cases) {
        // The file is written again for each case, because the refusals delete it.
        WriteTokenFile(platform.Base(), token);
        platform.Once("oyun/ben", c.status, c.body);
        ASSERT_EQ(Init(platform.Base()), 1);
        Settle();
        EXPECT_EQ(Online_LoginState(&app), c.state) << c.status;
        EXPECT_STREQ(Online_LoginError(&app), c.error);
        EXPECT_EQ(std::filesystem::exists(TokenFile(platform.Base())), c.token_kept) << c.status;
        if (c.state == ONLINE_LOGIN_LOGGED_IN) {
            EXPECT_EQ(Online_User(&app), nullptr) << "a user from a non-object";
        }
        // Shutdown here makes the next case's Init start a new client.
        Online_Shutdown(&app);
    }
}

TEST_F(OnlineLogin, UnwritableTokenFileStaysInMemory) {
    ASSERT_EQ(Init(platform.Base()), 1);
    ReachCode();
    {
        // Writes fail only inside this scope, which covers the poll that brings the token.
        Test_FailingWrites failing;
        Poll(5, 200, OkReply(token));
    }
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
    EXPECT_EQ(std::string(Client()->token), token);
    std::filesystem::path file = TokenFile(platform.Base());
    // The login is kept in memory, with neither the token file nor a temporary copy on disk, and
    // the log names the path it could not write.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Test_TemporaryFiles(file.parent_path()), 0);
    EXPECT_TRUE(LogHas("Kestrune: giriş diske yazılamadı (" + file.string() +
                       "); oyun kapanınca yeniden giriş gerekecek"));
    EXPECT_FALSE(TokenLeaked());
}
