// Device-code login: the check of a stored token, the code request, the code
// poll, keeping the token, logging out and the login accessors.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/application/application.h"
#include "core/file/file.h"
#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "core/log/log.h"
#include "online/online_internal.h"
#include "online/wipe.h"

// Null unless the client exists and has been initialised, so the entry points below do nothing
// before that.
static OnlineClient* Initialised(App* app) { return app && app->online && app->online->initialised ? app->online : nullptr; }

// Sets the state and joins message and detail as "message: detail". Either one is used alone when
// the other is empty, and the text is empty when both are. The 512-byte text is then cut at a
// character boundary to fit login_error.
void SetLoginError(OnlineClient* client, int32_t state, const char* message, const char* detail) {
    client->login_state = state;
    int has_message = message && message[0];
    int has_detail = detail && detail[0];
    char text[512];
    if (has_message && has_detail) snprintf(text, sizeof text, "%s: %s", message, detail);
    else if (has_message) snprintf(text, sizeof text, "%s", message);
    else if (has_detail) snprintf(text, sizeof text, "%s", detail);
    else text[0] = 0;
    Online_CopyCut(client->login_error, sizeof client->login_error, text);
}

void ReadUser(OnlineClient* client, const JsonValue* value) {
    // Cleared first, so a value of any type other than 5 leaves the user empty and invalid.
    // Missing fields become id 0 and empty texts.
    memset(&client->user, 0, sizeof client->user);
    client->user_valid = 0;
    if (Json_Type(value) != 5) return;
    client->user.id = Json_Int(Json_Get(value, "id"), 0);
    Online_CopyCut(client->user.name, sizeof client->user.name, Json_String(Json_Get(value, "name"), ""));
    Online_CopyCut(client->user.avatar, sizeof client->user.avatar, Json_String(Json_Get(value, "avatar"), ""));
    client->user_valid = 1;
}

void SaveToken(OnlineClient* client, const char* token) {
    Online_CopyCut(client->token, sizeof client->token, token);
    // The generation changes with every token, including one that could not be written to disk.
    client->token_generation++;
    if (!client->token_path[0]) return;
    // Only the folder part of the path is created.
    char folder[sizeof client->token_path];
    memcpy(folder, client->token_path, sizeof folder);
    char* slash = strrchr(folder, '/');
    // With no slash there is no folder to create and the file is written straight away.
    if (slash) *slash = 0;
    // The bare token, private to the user by the file's mode alone: this
    // platform has no per-user data protection service.
    int saved = (!slash || KST_CreateDirectory(folder)) &&
                KST_WriteFileAtomicMode(client->token_path, client->token, strlen(client->token), 0600);
    // A failed write only logs a warning; the token still works until the game closes.
    if (!saved)
        KST_Log(KST_LOG_WARNING, "Kestrune: giriş diske yazılamadı (%s); oyun kapanınca yeniden giriş gerekecek",
                client->token_path);
}

// The login's own calls are owned by the client and carry their hook.
static OnlineCall* Own(OnlineClient* client, OnlineCall* call, OnlineCallHook hook) {
    // A null call leaves login_call unchanged, so Online_LoginStep tries again on a later frame.
    if (!call) return nullptr;
    call->released = 1;
    // A call finished at creation runs its hook in the frame step.
    call->hook = hook;
    // While this is set, Online_LoginStep starts nothing new.
    client->login_call = call;
    return call;
}

void StartCheck(OnlineClient* client) {
    // Needs the login, so it is sent with the stored token.
    Own(client, MakeGet(client, "oyun/ben", nullptr, 1), CheckHook);
}

// What a successful check or poll leaves behind.
static void LoggedIn(OnlineClient* client, const JsonValue* user) {
    ReadUser(client, user);
    client->login_state = ONLINE_LOGIN_LOGGED_IN;
    client->login_error[0] = 0;
    client->check_failures = 0;
    // The first play-time report becomes due at once.
    client->next_playtime_report = Online_Now(client);
    Online_ClearLoginCodes(client);
    // Watches whose last poll wanted a login poll again at the next frame step.
    Online_NudgeLoginWatches(client);
}

void CheckHook(OnlineClient* client, OnlineCall* call) {
    client->login_call = nullptr;
    if (call->result == ONLINE_DONE) {
        LoggedIn(client, Json_Get(Json_Root(call->reply), "user"));
    } else if (call->result == ONLINE_LOGIN_REQUIRED) {
        // The token and its file are kept; only the user is cleared.
        client->login_state = ONLINE_LOGIN_LOGGED_OUT;
        memset(&client->user, 0, sizeof client->user);
        client->user_valid = 0;
    } else if (call->result == ONLINE_INVALID && call->http_status == 403) {
        Online_DropToken(client);
        Online_RemoveTokenFile(client);
        memset(&client->user, 0, sizeof client->user);
        client->user_valid = 0;
        SetLoginError(client, ONLINE_LOGIN_LOGGED_OUT, nullptr, call->error);
    } else {
        // Retries wait 5, 10, 20 and then 40 seconds, and 60 from the fifth failure on; the third
        // failure in a row waits 20. The count is at least 1 after the increment, so the table
        // index is always valid.
        client->check_failures++;
        static const double delays[] = {5, 10, 20, 40};
        int failures = client->check_failures;
        double delay = failures <= 4 ? delays[failures - 1] : 60;
        client->next_login_step = Online_Now(client) + delay;
        SetLoginError(client, ONLINE_LOGIN_UNREACHABLE, "Siteye ulaşılamadı", call->error);
    }
}

static int VerifyUrlAccepted(const OnlineClient* client, const char* address) {
    // https is always accepted.
    if (strncmp(address, "https://", 8) == 0) return 1;
    // Plain http only on this machine: a remote platform cannot send the
    // player's browser to an unencrypted page.
    return strncmp(address, "http://", 7) == 0 && IsLoopbackUrl(client->api_base) && IsLoopbackUrl(address);
}

void StartHook(OnlineClient* client, OnlineCall* call) {
    client->login_call = nullptr;
    // Any failure ends the login attempt. Only an unreachable site gets its own message.
    if (call->result != ONLINE_DONE) {
        SetLoginError(client, ONLINE_LOGIN_FAILED,
                      call->result == ONLINE_UNREACHABLE ? "Siteye ulaşılamadı" : "Giriş başlatılamadı", call->error);
        return;
    }
    const JsonValue* root = Json_Root(call->reply);
    const JsonValue* device = Json_Get(root, "deviceCode");
    const JsonValue* user = Json_Get(root, "userCode");
    const JsonValue* url = Json_Get(root, "verifyUrl");
    const char* device_text = Json_String(device, nullptr);
    const char* user_text = Json_String(user, nullptr);
    const char* url_text = Json_String(url, nullptr);
    // All three texts are required. Their length limits leave room for the NUL in the 256, 32 and
    // 512-byte fields, so the copies below are never cut.
    if (!device_text || !user_text || !url_text || Json_StringLength(device) > 255 || Json_StringLength(user) > 31 ||
        Json_StringLength(url) > 511 || !VerifyUrlAccepted(client, url_text)) {
        SetLoginError(client, ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı", nullptr);
        return;
    }
    Online_CopyCut(client->device_code, sizeof client->device_code, device_text);
    Online_CopyCut(client->user_code, sizeof client->user_code, user_text);
    Online_CopyCut(client->verify_url, sizeof client->verify_url, url_text);
    double now = Online_Now(client);
    double expires = Json_Number(Json_Get(root, "expiresIn"), 600);
    // Written as a negation, so NaN also falls back to 600. The interval falls back to 5 the same
    // way.
    if (!(expires > 0 && expires <= 3600)) expires = 600;
    double interval = Json_Number(Json_Get(root, "interval"), 5);
    if (!(interval >= 1 && interval <= 120)) interval = 5;
    client->login_expiry = now + expires;
    client->poll_interval = interval;
    // The first poll waits one interval.
    client->next_login_step = now + interval;
    client->login_error[0] = 0;
    client->login_state = ONLINE_LOGIN_WAITING;
}

void WaitHook(OnlineClient* client, OnlineCall* call) {
    client->login_call = nullptr;
    // A reply that arrives after a cancel, an expiry or a new login attempt changes nothing.
    if (client->login_state != ONLINE_LOGIN_WAITING) return;
    double now = Online_Now(client);
    const JsonValue* root = Json_Root(call->reply);
    if (call->result == ONLINE_DONE) {
        const char* status = Json_String(Json_Get(root, "status"), "");
        if (strcmp(status, "ok") == 0) {
            const JsonValue* token = Json_Get(root, "token");
            const char* text = Json_String(token, nullptr);
            // A token that breaks the token rules ends the login without being saved.
            if (!text || !Online_TokenValid(text, Json_StringLength(token))) {
                Online_ClearLoginCodes(client);
                SetLoginError(client, ONLINE_LOGIN_FAILED, "Sitenin yanıtı okunamadı", nullptr);
                return;
            }
            SaveToken(client, text);
            LoggedIn(client, Json_Get(root, "user"));
            if (!client->quiet) KST_Log(KST_LOG_INFO, "Kestrune: giriş yapıldı");
        } else if (strcmp(status, "denied") == 0) {
            Online_ClearLoginCodes(client);
            SetLoginError(client, ONLINE_LOGIN_DENIED, "Giriş sitede reddedildi", nullptr);
        } else {
            // Any other status means still pending. The server may change the interval within 1 to
            // 120 seconds.
            double interval = Json_Number(Json_Get(root, "interval"), client->poll_interval);
            if (interval >= 1 && interval <= 120) client->poll_interval = interval;
            client->next_login_step = now + client->poll_interval;
        }
    } else if (call->http_status == 410) {
        Online_ClearLoginCodes(client);
        SetLoginError(client, ONLINE_LOGIN_EXPIRED, "Kodun süresi doldu: yeniden deneyin", nullptr);
    } else if (call->result == ONLINE_INVALID) {
        Online_ClearLoginCodes(client);
        SetLoginError(client, ONLINE_LOGIN_FAILED, "Giriş tamamlanamadı", call->error);
    } else {
        // Other failures poll again after the interval, and never sooner than 5 seconds.
        client->next_login_step = now + (client->poll_interval > 5 ? client->poll_interval : 5);
    }
}

void Online_LoginStep(OnlineClient* client, double now) {
    // Nothing new starts while a login call is out; its hook clears login_call first.
    if (client->login_call) return;
    int state = client->login_state;
    if (state == ONLINE_LOGIN_WAITING) {
        // Expiry is checked before the poll, so an expired code is never polled.
        if (now >= client->login_expiry) {
            Online_ClearLoginCodes(client);
            SetLoginError(client, ONLINE_LOGIN_EXPIRED, "Kodun süresi doldu: yeniden deneyin", nullptr);
        } else if (now >= client->next_login_step) {
            JsonWriter writer;
            Online_BeginBody(client, &writer);
            JsonWriter_KeyString(&writer, "deviceCode", client->device_code);
            Own(client, MakePost(client, "oyun/giris/bekle", &writer, 0, nullptr), WaitHook);
        }
    } else if ((state == ONLINE_LOGIN_CHECKING || state == ONLINE_LOGIN_UNREACHABLE) && now >= client->next_login_step) {
        StartCheck(client);
    }
}

// ---- entry points ----

int Online_LoginState(App* app) {
    OnlineClient* client = Initialised(app);
    // 0 when the client is missing or not initialised.
    return client ? client->login_state : 0;
}

int Online_IsLoggedIn(App* app) { return Online_LoginState(app) == ONLINE_LOGIN_LOGGED_IN ? 1 : 0; }

const OnlineUser* Online_User(App* app) {
    OnlineClient* client = Initialised(app);
    // The user is returned only when logged in and the user record was read.
    return client && client->login_state == ONLINE_LOGIN_LOGGED_IN && client->user_valid ? &client->user : nullptr;
}

static void CancelLoginCall(OnlineClient* client) {
    Online_CancelCall(client, client->login_call);
    client->login_call = nullptr;
}

void Online_StartLogin(App* app) {
    OnlineClient* client = Initialised(app);
    if (!client) return;
    int state = client->login_state;
    // These states already have a call out or need none, so a second start is ignored.
    if (state == ONLINE_LOGIN_CHECKING || state == ONLINE_LOGIN_REQUESTING || state == ONLINE_LOGIN_LOGGED_IN) return;
    // Any outstanding poll or check is dropped before a fresh code is requested.
    CancelLoginCall(client);
    client->login_error[0] = 0;
    Online_ClearLoginCodes(client);
    JsonWriter writer;
    Online_BeginBody(client, &writer);
    JsonWriter_KeyString(&writer, "device", client->platform);
    Own(client, MakePost(client, "oyun/giris/baslat", &writer, 0, nullptr), StartHook);
    // Set after the request is made. A request finished at creation reaches StartHook at the next
    // frame step.
    client->login_state = ONLINE_LOGIN_REQUESTING;
}

void Online_CancelLogin(App* app) {
    OnlineClient* client = Initialised(app);
    if (!client) return;
    // Only a login in progress can be cancelled.
    if (client->login_state != ONLINE_LOGIN_REQUESTING && client->login_state != ONLINE_LOGIN_WAITING) return;
    CancelLoginCall(client);
    Online_ClearLoginCodes(client);
    // With a stored token, the client goes back to checking it at once; otherwise it is logged
    // out.
    if (client->token[0]) {
        client->login_state = ONLINE_LOGIN_UNREACHABLE;
        client->next_login_step = Online_Now(client);
    } else {
        client->login_state = ONLINE_LOGIN_LOGGED_OUT;
    }
}

void Online_Logout(App* app) {
    OnlineClient* client = Initialised(app);
    if (!client) return;
    CancelLoginCall(client);
    // The play-time report is cancelled too, so it is not sent once the token is dropped.
    Online_CancelCall(client, client->playtime_call);
    client->playtime_call = nullptr;
    if (client->token[0]) {
        JsonWriter writer;
        Online_BeginBody(client, &writer);
        OnlineCall* call = MakePost(client, "oyun/cikis", &writer, 1, nullptr);
        if (call) {
            call->released = 1;
            // Only a call still to be sent needs a copy of the token, because the client's own
            // token is dropped below.
            if (!call->finished) {
                // Sent with this token after the client has discarded it.
                call->own_token = strdup(client->token);
                call->token_generation = client->token_generation;
                // Without memory, the logout finishes at once with an error; the local logout
                // still goes ahead.
                if (!call->own_token) FinishCall(call, ONLINE_ERROR, 0, "Bellek yok");
            }
        }
    }
    Online_DropToken(client);
    Online_RemoveTokenFile(client);
    memset(&client->user, 0, sizeof client->user);
    client->user_valid = 0;
    Online_ClearLoginCodes(client);
    client->login_state = ONLINE_LOGIN_LOGGED_OUT;
    client->login_error[0] = 0;
}

const char* Online_LoginCode(App* app) {
    OnlineClient* client = Initialised(app);
    // Outside the waiting state this returns an empty text, never null. The URL accessor below
    // behaves the same way.
    return client && client->login_state == ONLINE_LOGIN_WAITING ? client->user_code : "";
}

const char* Online_LoginUrl(App* app) {
    OnlineClient* client = Initialised(app);
    return client && client->login_state == ONLINE_LOGIN_WAITING ? client->verify_url : "";
}

int Online_LoginSecondsLeft(App* app) {
    OnlineClient* client = Initialised(app);
    if (!client || client->login_state != ONLINE_LOGIN_WAITING) return 0;
    double left = client->login_expiry - Online_Now(client);
    // Whole seconds rounded up, so 12.3 seconds left shows 13, and 0 once the code has expired.
    return left > 0 ? (int)ceil(left) : 0;
}

int Online_OpenLoginPage(App* app) {
    OnlineClient* client = Initialised(app);
    // 0 unless waiting with a URL; otherwise the result of Application_OpenURL.
    if (!client || client->login_state != ONLINE_LOGIN_WAITING || !client->verify_url[0]) return 0;
    return Application_OpenURL(client->verify_url);
}

// Needs no initialisation, so the last error can be read even before Online_Init.
const char* Online_LoginError(App* app) { return app && app->online ? app->online->login_error : ""; }
