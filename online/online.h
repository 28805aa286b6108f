#pragma once
// The online platform client: device-code login with a stored token, calls to
// the platform's web API, play-time reports. Everything runs on the main
// thread; nothing blocks except Online_Shutdown (about 3 s at most). Every
// function takes a null context and then does nothing or returns 0, null or
// an empty text.

#include <cstdint>

#include "online/http/web_request.h"
#include "online/online_requests.h"

struct App;

// What the game hands to Online_Init; read only during that call.
struct OnlineSettings {
    const char* game_name;      // 1 to 63 of a-z, 0-9, '-', '_'
    int32_t local_mode;         // 1: the default base is the local platform server
    const char* api_base;       // null: the default
    const char* platform_name;  // null or empty: "Linux"
    int32_t playtime_reports;   // nonzero: report play time while logged in
    int32_t quiet;              // nonzero: no information lines in the log
};

enum OnlineLoginState : int32_t {
    ONLINE_LOGIN_NONE = 0,         // not initialised
    ONLINE_LOGIN_CHECKING = 1,     // checking the stored token
    ONLINE_LOGIN_LOGGED_OUT = 2,
    ONLINE_LOGIN_REQUESTING = 3,   // asking for a code
    ONLINE_LOGIN_WAITING = 4,      // code shown, waiting for the player
    ONLINE_LOGIN_DENIED = 5,
    ONLINE_LOGIN_EXPIRED = 6,
    ONLINE_LOGIN_UNREACHABLE = 7,  // the token check repeats by itself
    ONLINE_LOGIN_FAILED = 8,
    ONLINE_LOGIN_LOGGED_IN = 9,
};

struct OnlineUser {
    int64_t id;
    char name[96];
    char avatar[512];
};

int Online_Init(App* app, const OnlineSettings* settings);
int Online_IsInitialized(App* app);
const char* Online_Game(App* app);
const char* Online_ApiUrl(App* app);
// Back to the uninitialised state; the token file stays on disk.
void Online_Reset(App* app);

// The frame step: after WebRequest_Update, before the world update.
void Online_Update(App* app);
// At exit, before WebRequest_Shutdown.
void Online_Shutdown(App* app);

int Online_LoginState(App* app);
int Online_IsLoggedIn(App* app);
const OnlineUser* Online_User(App* app);
void Online_StartLogin(App* app);
void Online_CancelLogin(App* app);
void Online_Logout(App* app);
const char* Online_LoginCode(App* app);
const char* Online_LoginUrl(App* app);
int Online_LoginSecondsLeft(App* app);
int Online_OpenLoginPage(App* app);
const char* Online_LoginError(App* app);

// Test hooks; each creates the online state when it is missing.
void Online_TestSetTime(App* app, double seconds);     // negative: the real clock
void Online_TestSetFocused(App* app, int focused);     // negative: follow the application
int Online_TestBusy(App* app);
void Online_TestSetTimeout(App* app, int seconds);     // 0 or negative: 20 s
