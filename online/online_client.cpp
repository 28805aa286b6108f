// The online client's state, its settings, the choice of the API base, the
// token file and the simple accessors.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/application/persistent_data.h"
#include "core/file/file.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "online/http/http_backend.h"
#include "online/online_build_settings.h"
#include "online/online_internal.h"
#include "online/wipe.h"

// The local platform server's base, used by local_mode and by the local command-line option.
static const char kLocalBase[] = "http://127.0.0.1:8090/api/";
// Limits on the read command line, on each argument, on a base given as an option, and on the base
// itself, which leaves room to add one '/'.
enum { COMMAND_LINE_LIMIT = 65536, ARGUMENT_LIMIT = 1023, MAX_BASE_OPTION = 509, MAX_BASE = 510 };

// Creates the client on first use, zero-filled, with the real clock and focus following the
// application. Online_Init and the test hooks share it through app->online.
OnlineClient* Online_Client(App* app) {
    if (!app) return nullptr;
    if (app->online) return app->online;
    OnlineClient* client = (OnlineClient*)calloc(1, sizeof(OnlineClient));
    if (!client) return nullptr;
    client->app = app;
    client->test_clock = -1;
    client->focus_override = -1;
    client->focused = 1;
    app->online = client;
    return client;
}

double Online_Now(const OnlineClient* client) {
    if (client && client->test_clock >= 0) return client->test_clock;
    return (double)HttpNowMs() / 1000.0;
}

// Null text gives an empty string. For example, with out_size 4 and "ab" followed by a two-byte
// letter, length 3 lands on a continuation byte, so only "ab" is kept. memmove lets out and text
// overlap.
void Online_CopyCut(char* out, size_t out_size, const char* text) {
    if (!out || !out_size) return;
    size_t length = text ? strlen(text) : 0;
    if (length >= out_size) {
        length = out_size - 1;
        // Back off continuation bytes so no character is split.
        while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
    }
    if (length) memmove(out, text, length);
    out[length] = 0;
}

// The address's whole authority is compared, so "127.0.0.1:80@elsewhere"
// (user information before another host) is not taken for this machine.
int IsLoopbackUrl(const char* text) {
    if (!text) return 0;
    const char* rest;
    if (strncmp(text, "http://", 7) == 0) rest = text + 7;
    else if (strncmp(text, "https://", 8) == 0) rest = text + 8;
    else return 0;
    size_t authority = strcspn(rest, "/?#");
    static const char* const hosts[] = {"127.0.0.1", "localhost", "[::1]"};
    for (const char* host : hosts) {
        size_t n = strlen(host);
        // The host must open the authority.
        if (authority < n || strncmp(rest, host, n) != 0) continue;
        if (authority == n) return 1;
        // Only a port may follow the host: ':' and one to five digits.
        size_t digits = authority - n - 1;
        // "localhost:8090" passes, while "localhost:", "localhost:123456" and "localhost.x" are
        // refused.
        if (rest[n] != ':' || digits < 1 || digits > 5) return 0;
        for (size_t i = n + 1; i < authority; i++)
            if (rest[i] < '0' || rest[i] > '9') return 0;
        return 1;
    }
    return 0;
}

// A value must start with the platform site's prefix or name this machine, and fit within the
// option limit.
static int BaseOptionValueAccepted(const char* value) {
    size_t site = strlen(KST_ONLINE_SITE);
    int on_site = strncmp(value, KST_ONLINE_SITE, site) == 0;
    return (on_site || IsLoopbackUrl(value)) && strlen(value) <= MAX_BASE_OPTION;
}

// The last base option decides. It returns 1 with its value copied to base, -1 when that option
// was refused (nothing copied), or 0 when there was none. For example, "--kestrune-api=bad
// --kestrune-local" gives 1 and the local base.
int Online_BaseOption(int count, const char* const* arguments, char* base, size_t base_size) {
    int decision = 0;
    const char* chosen = nullptr;
    for (int i = 0; i < count; i++) {
        const char* argument = arguments[i];
        const char* value = nullptr;
        if (strcmp(argument, "--kestrune-local") == 0) {
            decision = 1;
            chosen = kLocalBase;
            continue;
        }
        if (strncmp(argument, "--kestrune-api=", 15) == 0) value = argument + 15;
        else if (strcmp(argument, "--kestrune-api") == 0) {
            if (i + 1 >= count) continue;  // no value follows: not an option use
            value = arguments[++i];
        } else {
            continue;
        }
        if (BaseOptionValueAccepted(value)) {
            decision = 1;
            chosen = value;
        } else {
            decision = -1;
            chosen = nullptr;
        }
    }
    if (decision == 1) Online_CopyCut(base, base_size, chosen);
    return decision;
}

// The process's own arguments from /proc/self/cmdline, already split; the
// program's name is skipped. 0 when the command line is unreadable or over
// the limit.
static int ReadOwnArguments(char* buffer, size_t capacity, const char** arguments, int max_arguments, int* count) {
    *count = 0;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t length = 0;
    for (;;) {
        // A buffer filled to capacity counts as too long. Online_Init passes one extra byte, so a
        // command line of exactly the limit still fits.
        if (length == capacity) {
            close(fd);
            return 0;  // over the limit: the command line is ignored
        }
        ssize_t n = read(fd, buffer + length, capacity - length);
        if (n < 0) {
            close(fd);
            return 0;
        }
        if (n == 0) break;
        length += (size_t)n;
    }
    close(fd);
    if (length == 0) return 1;
    // Arguments are separated by zero bytes; a last argument without its zero byte gets one if
    // there is room.
    if (buffer[length - 1] != 0) {
        if (length + 1 >= capacity) return 0;
        buffer[length++] = 0;
    }
    size_t at = strlen(buffer) + 1;  // the program's name
    // Arguments beyond max_arguments are dropped, and a long argument is cut in place to
    // ARGUMENT_LIMIT bytes.
    while (at < length && *count < max_arguments) {
        char* argument = buffer + at;
        size_t n = strlen(argument);
        at += n + 1;
        if (n > ARGUMENT_LIMIT) argument[ARGUMENT_LIMIT] = 0;
        arguments[(*count)++] = argument;
    }
    return 1;
}

static int GameNameValid(const char* name) {
    size_t n = name ? strlen(name) : 0;
    if (n < 1 || n > 63) return 0;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return 0;
    }
    return 1;
}

int Online_TokenFilePath(const char* folder, const char* api_base, char* out, size_t out_size) {
    int n;
    if (strcmp(api_base, KST_ONLINE_DEFAULT_API_BASE) == 0) {
        n = snprintf(out, out_size, "%s/kestrune.key", folder);
    } else {
        int https = strncmp(api_base, "https://", 8) == 0;
        const char* host = strstr(api_base, "://");
        host = host ? host + 3 : api_base;
        char text[160];
        size_t length = 0;
        int port = https ? 443 : 80;
        // The text is cut at its size, the scan is not: the port is always the address's own.
        for (const char* c = host; *c && *c != '/'; c++) {
            // A ':' followed by a digit counts as the port only when no ']' follows it, so the
            // colons inside "[::1]" stay part of the name and "[::1]:8090" still yields port 8090.
            if (*c == ':' && c[1] >= '0' && c[1] <= '9' && !strchr(c, ']')) {
                port = atoi(c + 1);
                break;
            }
            if (length >= sizeof text - 1) continue;
            char ch = *c;
            int plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                        ch == '.';
            text[length++] = plain ? ch : '_';
        }
        text[length] = 0;
        n = snprintf(out, out_size, "%s/kestrune-%s-%d.key", folder, text, port);
    }
    // A path that does not fit leaves the path empty and returns 0, and then no token file is
    // used.
    if (n < 0 || (size_t)n >= out_size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// A valid token is 8 to 200 printable ASCII characters with no spaces, beginning with the 4-byte
// token prefix.
int Online_TokenValid(const char* text, size_t length) {
    if (length < 8 || length > 200) return 0;
    if (memcmp(text, KST_ONLINE_TOKEN_PREFIX, 4) != 0) return 0;
    for (size_t i = 0; i < length; i++)
        if (text[i] < '!' || text[i] > '~') return 0;
    return 1;
}

// This platform has no per-user data protection service: the file holds the
// bare token and is private to the user by its mode (0600).
int Online_ReadTokenContent(const char* content, size_t length, char* token) {
    // Trailing newlines, carriage returns and spaces are trimmed first. A zero byte inside the
    // text, or an invalid token, leaves token empty and returns 0. token needs room for 201 bytes.
    token[0] = 0;
    while (length > 0 && (content[length - 1] == '\n' || content[length - 1] == '\r' || content[length - 1] == ' '))
        length--;
    if (memchr(content, 0, length) || !Online_TokenValid(content, length)) return 0;
    memcpy(token, content, length);
    token[length] = 0;
    return 1;
}

static void LoadTokenFile(OnlineClient* client) {
    uint64_t length = 0;
    char* content = (char*)KST_LoadFile(client->token_path, &length);
    if (!content) return;
    Online_ReadTokenContent(content, (size_t)length, client->token);
    // The file's copy of the token is overwritten before the buffer is released.
    Wipe(content, (size_t)length);
    KST_FreeFile(content);
}

void Online_DropToken(OnlineClient* client) {
    g_wipe(client->token, sizeof client->token);
    // Raising the generation lets replies to calls sent with the old token be recognised.
    client->token_generation++;
}

void Online_RemoveTokenFile(OnlineClient* client) {
    if (client->token_path[0]) KST_RemoveFile(client->token_path);
}

// Only the device code is overwritten; the shown code and address are just emptied.
void Online_ClearLoginCodes(OnlineClient* client) {
    Wipe(client->device_code, sizeof client->device_code);
    client->user_code[0] = 0;
    client->verify_url[0] = 0;
}

void Online_ClearLogin(OnlineClient* client) {
    client->login_state = ONLINE_LOGIN_NONE;
    memset(&client->user, 0, sizeof client->user);
    client->user_valid = 0;
    Online_ClearLoginCodes(client);
    Online_DropToken(client);
    client->login_error[0] = 0;
    client->check_failures = 0;
}

// Checks the game name and base, lets command-line options replace the base, then fills in the
// client. A repeat call with the same settings keeps everything; different settings first stop all
// calls and clear the login. With a stored token a check starts; without one the state is logged
// out.
int Online_Init(App* app, const OnlineSettings* settings) {
    if (!app || !settings) return 0;
    if (!GameNameValid(settings->game_name)) {
        KST_Log(KST_LOG_ERROR, "Online_Init: oyunun adı geçersiz (sitedeki adı: küçük harf, rakam, '-')");
        return 0;
    }
    char base[MAX_BASE + 2];
    const char* candidate = settings->api_base;
    // An explicit api_base wins over local_mode.
    if (!candidate) candidate = settings->local_mode == 1 ? kLocalBase : KST_ONLINE_DEFAULT_API_BASE;
    Online_CopyCut(base, sizeof base, candidate);
    // A base too long to fit is blanked, so the check below refuses it instead of using a cut
    // address.
    if (strlen(candidate) >= sizeof base) base[0] = 0;  // too long: refused below

    // One byte over the limit tells a command line at the limit from a longer one.
    static char command_line[COMMAND_LINE_LIMIT + 1];
    static const char* arguments[COMMAND_LINE_LIMIT / 2];
    int count = 0;
    if (ReadOwnArguments(command_line, sizeof command_line, arguments, COMMAND_LINE_LIMIT / 2, &count)) {
        char option[MAX_BASE_OPTION + 1];
        int decision = Online_BaseOption(count, arguments, option, sizeof option);
        if (decision == 1) Online_CopyCut(base, sizeof base, option);
        else if (decision < 0)
            KST_Log(KST_LOG_WARNING, "Kestrune: --kestrune-api yalnız %s ya da bu makinedeki bir adres olabilir (yok sayıldı)",
                    KST_ONLINE_SITE);
    }

    size_t base_length = strlen(base);
    // Plain http is accepted only for an address on this machine.
    if (base_length == 0 || base_length > MAX_BASE || (strncmp(base, "https://", 8) != 0 && !IsLoopbackUrl(base))) {
        KST_Log(KST_LOG_ERROR, "Online_Init: sitenin adresi geçersiz (https:// olmalı; düz http yalnız bu makinede)");
        return 0;
    }
    // A trailing '/' is added so that paths can be appended directly.
    if (base[base_length - 1] != '/') {
        base[base_length++] = '/';
        base[base_length] = 0;
    }
    const char* platform = settings->platform_name && settings->platform_name[0] ? settings->platform_name : "Linux";

    OnlineClient* client = Online_Client(app);
    if (!client) return 0;
    int reports = settings->playtime_reports ? 1 : 0;
    int quiet = settings->quiet ? 1 : 0;
    if (client->initialised) {
        char game[64], platform_cut[64];
        Online_CopyCut(game, sizeof game, settings->game_name);
        Online_CopyCut(platform_cut, sizeof platform_cut, platform);
        // The new settings are compared after the same cuts the stored copies went through, so
        // unchanged settings return 1 without any reset.
        if (strcmp(game, client->game) == 0 && strcmp(base, client->api_base) == 0 &&
            strcmp(platform_cut, client->platform) == 0 && reports == client->playtime_reports &&
            quiet == client->quiet)
            return 1;
        StopAll(client);
        Online_ClearLogin(client);
    }
    Online_CopyCut(client->game, sizeof client->game, settings->game_name);
    Online_CopyCut(client->platform, sizeof client->platform, platform);
    Online_CopyCut(client->api_base, sizeof client->api_base, base);
    client->playtime_reports = reports;
    client->quiet = quiet;
    client->initialised = 1;

    double now = Online_Now(client);
    client->focused = client->focus_override >= 0 ? client->focus_override : Application_IsFocused(app);
    // The first request summary is due one minute after initialisation.
    client->next_summary = now + 60;

    client->token_path[0] = 0;
    const char* folder = Application_PersistentDataPath(app);
    if (folder && folder[0]) Online_TokenFilePath(folder, client->api_base, client->token_path, sizeof client->token_path);
    // The token is cleared before loading, so a missing or unreadable file leaves no token.
    g_wipe(client->token, sizeof client->token);
    if (client->token_path[0]) {
        // A login saved by a process killed before its move left a readable
        // copy of a token the platform still accepts: gone at the next start.
        KST_RemoveStaleTemporaryFiles(client->token_path);
        LoadTokenFile(client);
    }

    if (client->token[0]) {
        client->login_state = ONLINE_LOGIN_CHECKING;
        // The stored token's check is due at once.
        client->next_login_step = now;
        StartCheck(client);
    } else {
        client->login_state = ONLINE_LOGIN_LOGGED_OUT;
    }
    if (!client->quiet) KST_Log(KST_LOG_INFO, "Kestrune: %s (%s)", client->game, client->api_base);
    return 1;
}

int Online_IsInitialized(App* app) { return app && app->online && app->online->initialised ? 1 : 0; }

const char* Online_Game(App* app) { return Online_IsInitialized(app) ? app->online->game : ""; }

const char* Online_ApiUrl(App* app) { return Online_IsInitialized(app) ? app->online->api_base : ""; }

void Online_Reset(App* app) {
    if (!app || !app->online) return;
    OnlineClient* client = app->online;
    // Calls are stopped before the login is cleared, so no reply is handled against a cleared
    // client.
    StopAll(client);
    Online_ClearLogin(client);
    client->initialised = 0;
    client->backoff = 0;
    client->hold_off_until = 0;
}

void Online_TestSetTime(App* app, double seconds) {
    OnlineClient* client = Online_Client(app);
    if (client) client->test_clock = seconds < 0 ? -1 : seconds;
}

void Online_TestSetFocused(App* app, int focused) {
    OnlineClient* client = Online_Client(app);
    if (client) client->focus_override = focused < 0 ? -1 : (focused ? 1 : 0);
}

int Online_TestBusy(App* app) {
    OnlineClient* client = Online_Client(app);
    return client && client->in_flight > 0 ? 1 : 0;
}

void Online_TestSetTimeout(App* app, int seconds) {
    OnlineClient* client = Online_Client(app);
    // A negative value is stored as 0, which SendCall treats as the 20 s default.
    if (client) client->timeout_override = seconds < 0 ? 0 : seconds;
}
