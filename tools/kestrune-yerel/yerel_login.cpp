// Device-code login on the local platform: the code request and poll, the
// page on which a person names themself and confirms or refuses, the token
// check and logging out. Tokens are random and never written anywhere but
// the reply that hands them over. A name is claimed by a secret typed on the
// page, kept only as a salted slow hash.

#include <httplib.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "online/online_build_settings.h"
#include "tools/kestrune-yerel/yerel.h"
#include "tools/kestrune-yerel/yerel_http.h"

enum {
    CODE_SECONDS = 600,
    POLL_SECONDS = 5,
    TOKEN_BYTES = 32,
    FORM_TOKEN_BYTES = 16,
    MAX_NAME_BYTES = 47,
    // The page's name field takes 47 characters (UTF-16 units): at most this
    // many bytes of UTF-8 before folding.
    MAX_RAW_NAME_BYTES = 3 * MAX_NAME_BYTES,
    MAX_SECRET_BYTES = 128,
    SALT_BYTES = 16,
    SECRET_HASH_BYTES = 32,
    SECRET_ROUNDS = 600000,  // PBKDF2-HMAC-SHA256
    // Poll intervals a code waits for its client's next poll before it may
    // be dropped to make room.
    QUIET_INTERVALS = 2,
    // Codes kept at once (waiting ones and expired ones kept for their 410):
    // a few hundred bytes each, so the table is large enough that another
    // process must keep thousands of codes in use at once to fill it.
    MAX_LOGINS = 65536,
    // Dropped device codes remembered, so that their polls hear 410.
    MAX_DROPPED_LOGINS = 256,
    // The page's code field takes at most this many characters.
    MAX_TYPED_CODE_BYTES = 31,
    // Slow hashes running at once: the rest of the machine keeps its cores.
    MAX_HASHING = 4,
    // Wrong secrets in a row a name is allowed before it must wait, and the
    // longest wait (seconds) they earn.
    FREE_SECRET_SLIPS = 2,
    MAX_SECRET_WAIT = 900,
    // Browsers remembered as having given a name's secret: a few per name,
    // so at most 4096 with the ceiling of names.
    DEVICE_BYTES = 16,
    MAX_DEVICES = 4,
    DEVICE_COOKIE_SECONDS = 30 * 24 * 3600,
};
static const char kDeviceCookie[] = "kst_cihaz";
static const double kKeepExpiredSeconds = 3600;

// A user code as the table keys it: its letters (upper case) and digits.
// Empty for text longer than the page's code field: no code of ours.
static std::string PlainCode(const std::string& typed) {
    std::string code;
    if (typed.size() > MAX_TYPED_CODE_BYTES) return code;
    for (char c : typed) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) code += c;
    }
    return code;
}

static YerelLogin* FindByUserCode(Yerel* server, const std::string& typed) {
    auto known = server->login_codes.find(PlainCode(typed));
    if (known == server->login_codes.end()) return nullptr;
    auto login = server->logins.find(known->second);
    return login == server->logins.end() ? nullptr : &login->second;
}

// Test runs log players in without waiting the real interval, and may set
// their own interval and ceilings.
static int PollSeconds(const Yerel* server) {
    return server->test_poll_seconds > 0 ? server->test_poll_seconds : server->test_mode ? 1 : POLL_SECONDS;
}
static size_t MaxLogins(const Yerel* server) { return server->test_max_logins ? server->test_max_logins : (size_t)MAX_LOGINS; }
static size_t MaxDevices(const Yerel* server) { return server->test_max_devices ? server->test_max_devices : (size_t)MAX_DEVICES; }

// A code may be dropped for a newer one once it has expired, or once its
// client has let two poll intervals pass without a poll (counted from its
// creation, then from each poll).
static void Heard(Yerel* server, const std::string& device_code, YerelLogin* login, double now) {
    server->login_order.erase({login->drop_at, device_code});
    login->drop_at = std::min(login->expires, now + (double)(QUIET_INTERVALS * PollSeconds(server)));
    server->login_order.insert({login->drop_at, device_code});
}

static void Forget(Yerel* server, std::map<std::string, YerelLogin>::iterator login) {
    server->login_order.erase({login->second.drop_at, login->first});
    server->login_codes.erase(PlainCode(login->second.user_code));
    server->logins.erase(login);
}

static void DropExpired(Yerel* server, double now) {
    // An expired code stays up to an hour so its last poll can still hear 410.
    auto& order = server->login_order;
    while (!order.empty() && order.begin()->first + kKeepExpiredSeconds < now)
        Forget(server, server->logins.find(order.begin()->second));
}

// Makes room for one more code: 1, or 0 with the seconds until a code may
// go. Any local process may ask for codes, so none is dropped while its
// client may still be polling it: only expired ones and those left
// unpolled for two intervals make room, the one that may go longest first
// (its poll then hears 410). When every code is still in use, the new
// request is refused instead: the game's code, once given, is kept, and
// filling the table takes thousands of codes kept alive at once.
static int RoomForCode(Yerel* server, double now, int* wait_seconds) {
    auto& order = server->login_order;
    while (server->logins.size() >= MaxLogins(server)) {
        if (order.empty() || order.begin()->first > now) {
            *wait_seconds = order.empty() ? 1 : std::max(1, (int)std::ceil(order.begin()->first - now));
            return 0;
        }
        server->dropped_logins.push_back(order.begin()->second);
        if (server->dropped_logins.size() > MAX_DROPPED_LOGINS) server->dropped_logins.pop_front();
        Forget(server, server->logins.find(order.begin()->second));
    }
    return 1;
}

static void Start(YerelRequest* request, YerelReply* reply) {
    Yerel* server = request->server;
    DropExpired(server, request->now);
    int wait_seconds = 0;
    if (!RoomForCode(server, request->now, &wait_seconds)) {
        reply->retry_after = wait_seconds;
        return Yerel_Fail(reply, 429, "Şu an çok fazla giriş kodu bekliyor: birkaç saniye sonra yeniden deneyin");
    }
    std::string device_code = Yerel_RandomHex(TOKEN_BYTES);
    YerelLogin login;
    do login.user_code = Yerel_RandomCode(4) + "-" + Yerel_RandomCode(4);
    while (FindByUserCode(server, login.user_code));
    login.expires = request->now + (double)CODE_SECONDS;
    login.form_token = Yerel_RandomHex(FORM_TOKEN_BYTES);
    server->login_codes[PlainCode(login.user_code)] = device_code;
    Heard(server, device_code, &(server->logins[device_code] = login), request->now);
    std::string address = "http://127.0.0.1:" + std::to_string(server->port) + "/giris?kod=" + login.user_code;
    JsonWriter* out = &reply->json;
    JsonWriter_KeyString(out, "deviceCode", device_code.c_str());
    JsonWriter_KeyString(out, "userCode", login.user_code.c_str());
    JsonWriter_KeyString(out, "verifyUrl", address.c_str());
    JsonWriter_KeyInt(out, "expiresIn", CODE_SECONDS);
    JsonWriter_KeyInt(out, "interval", PollSeconds(server));
}

static void Wait(YerelRequest* request, YerelReply* reply) {
    Yerel* server = request->server;
    std::string device_code;
    if (Yerel_BodyText(request, reply, "deviceCode", &device_code, 256) != 1) {
        Yerel_Fail(reply, 400, "\"deviceCode\" eksik");
        return;
    }
    auto found = server->logins.find(device_code);
    if (found != server->logins.end()) {
        YerelLogin& login = found->second;
        JsonWriter* out = &reply->json;
        if (login.state == 1) {
            std::string token = KST_ONLINE_TOKEN_PREFIX + Yerel_RandomHex(TOKEN_BYTES);
            server->tokens[token] = login.user;
            JsonWriter_KeyString(out, "status", "ok");
            JsonWriter_KeyString(out, "token", token.c_str());
            JsonWriter_Key(out, "user");
            Yerel_WriteUser(out, server->users[login.user]);
            explicit_bzero(token.data(), token.size());
            Forget(server, found);
        } else if (login.state == 2) {
            JsonWriter_KeyString(out, "status", "denied");
            Forget(server, found);
        } else if (request->now >= login.expires) {
            Yerel_Fail(reply, 410, "Kodun süresi doldu");
        } else {
            Heard(server, device_code, &login, request->now);
            JsonWriter_KeyString(out, "status", "pending");
            JsonWriter_KeyInt(out, "interval", PollSeconds(server));
        }
        return;
    }
    const auto& dropped = server->dropped_logins;
    if (std::find(dropped.begin(), dropped.end(), device_code) != dropped.end())
        return Yerel_Fail(reply, 410, "Kod, yenilerine yer açmak için silindi: yeniden giriş başlatın");
    Yerel_Fail(reply, 400, "Bilinmeyen giriş kodu");
}

static void Me(YerelRequest* request, YerelReply* reply) {
    JsonWriter_Key(&reply->json, "user");
    Yerel_WriteUser(&reply->json, *request->user);
}

static void Logout(YerelRequest* request, YerelReply* reply) {
    // Only the token this request came with ends; other devices stay logged in.
    request->server->tokens.erase(request->token);
    JsonWriter_KeyBool(&reply->json, "ok", 1);
}

const YerelRouteEntry kLoginRoutes[] = {
    {"POST", "oyun/giris/baslat", 0, Start},
    {"POST", "oyun/giris/bekle", 0, Wait},
    {"GET", "oyun/ben", 1, Me},
    {"POST", "oyun/cikis", 1, Logout},
    {nullptr, nullptr, 0, nullptr},
};

// ---- the page a person confirms on ----

static std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

static std::string Page(const std::string& body) {
    return "<!DOCTYPE html><html lang=\"tr\"><head><meta charset=\"utf-8\"><title>Kestrune girişi</title></head>"
           "<body style=\"font-family:sans-serif;max-width:30em;margin:3em auto\"><h1>Kestrune girişi</h1>" +
           body + "</body></html>";
}

// The next character of valid UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF): its code point and length, or 0 when the bytes are not.
static int NextCharacter(const unsigned char* text, size_t left, uint32_t* code) {
    unsigned char lead = text[0];
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || (size_t)length > left) return 0;
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

// Characters a name may not hold: controls, and the invisible ones that make
// two names look alike (zero-width, joiners, fillers, blanks, variation
// selectors, direction overrides, format controls).
static int Hidden(uint32_t c) {
    static const uint32_t ranges[][2] = {
        {0x00, 0x1F},       {0x7F, 0x9F},       {0xAD, 0xAD},     {0x34F, 0x34F},   {0x61C, 0x61C},
        {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E},
        {0x2060, 0x206F},   {0x2800, 0x2800},   {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    for (const auto& range : ranges)
        if (c >= range[0] && c <= range[1]) return 1;
    return 0;
}

// Spaces of other widths print as a space: they count as one.
static int SpaceLike(uint32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text in Unicode's composed normal form (NFC): a letter typed with its
// accent as one character or as two is the same text. 0 when it cannot be.
static int Composed(const std::string& text, std::string* out) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), (int32_t)text.size(), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
    std::vector<UChar> wide((size_t)length + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), (int32_t)wide.size(), &length, text.data(), (int32_t)text.size(), &status);
    // A few characters lengthen, each to at most three.
    std::vector<UChar> composed((size_t)length * 3 + 1);
    int32_t composed_length = U_SUCCESS(status) ? unorm2_normalize(nfc, wide.data(), length, composed.data(),
                                                                     (int32_t)composed.size(), &status) : 0;
    int32_t bytes = 0;
    if (U_SUCCESS(status)) u_strToUTF8(nullptr, 0, &bytes, composed.data(), composed_length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
    out->assign((size_t)bytes + 1, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out->data(), bytes + 1, &bytes, composed.data(), composed_length, &status);
    out->resize((size_t)bytes);
    return U_SUCCESS(status) ? 1 : 0;
}

// A display name: 1 to 47 bytes of valid UTF-8 without control or invisible
// characters. Every kind of space becomes one plain space, runs of them one,
// none is kept at either end, and the text is composed (NFC), so two names
// that print alike are one. Every byte counts: a NUL does not end it.
static int NameAccepted(std::string* name) {
    std::string folded;
    const unsigned char* text = (const unsigned char*)name->data();
    for (size_t at = 0; at < name->size();) {
        uint32_t code = 0;
        int length = NextCharacter(text + at, name->size() - at, &code);
        if (length == 0 || Hidden(code)) return 0;
        if (!SpaceLike(code)) folded.append(name->data() + at, (size_t)length);
        else if (!folded.empty() && folded.back() != ' ') folded += ' ';
        at += (size_t)length;
    }
    if (!folded.empty() && folded.back() == ' ') folded.pop_back();
    std::string composed;
    if (!Composed(folded, &composed) || composed.empty() || composed.size() > MAX_NAME_BYTES) return 0;
    *name = composed;
    return 1;
}

static std::string SecretHash(const std::string& secret, const std::string& salt) {
    unsigned char hash[SECRET_HASH_BYTES];
    if (!PKCS5_PBKDF2_HMAC(secret.data(), (int)secret.size(), (const unsigned char*)salt.data(), (int)salt.size(),
                           SECRET_ROUNDS, EVP_sha256(), sizeof hash, hash))
        return std::string();
    std::string out((const char*)hash, sizeof hash);
    OPENSSL_cleanse(hash, sizeof hash);
    return out;
}

static YerelUser* UserByName(Yerel* server, const std::string& name) {
    for (auto& [id, known] : server->users)
        if (known.name == name) return &known;
    return nullptr;
}

enum { SECRET_OK, SECRET_WRONG, SECRET_WAIT, SECRET_BUSY, SECRET_FULL };

// The browser's device cookie, empty when it sent none.
static std::string DeviceCookie(const httplib::Request& request) {
    std::string cookies = request.get_header_value("Cookie");
    std::string prefix = std::string(kDeviceCookie) + "=";
    for (size_t at = 0; at < cookies.size();) {
        size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        size_t start = cookies.find_first_not_of(' ', at);
        if (start < end && cookies.compare(start, prefix.size(), prefix) == 0)
            return cookies.substr(start + prefix.size(), end - start - prefix.size());
        at = end + 1;
    }
    return std::string();
}

// The user whose secret this browser gave, or 0.
static int64_t DeviceUser(const Yerel* server, const std::string& device) {
    auto known = server->devices.find(device);
    return device.empty() || known == server->devices.end() ? 0 : known->second;
}

// Forgets a browser's cookie: it is no longer heard as its user's.
static void ForgetDevice(Yerel* server, const std::string& device) {
    auto known = server->devices.find(device);
    if (known == server->devices.end()) return;
    auto user = server->users.find(known->second);
    if (user != server->users.end()) {
        auto& own = user->second.devices;
        own.erase(std::remove(own.begin(), own.end(), device), own.end());
    }
    server->devices.erase(known);
}

// Remembers this browser as one that gave the user's secret, as the one it
// used last. Each name keeps its own few browsers and forgets the one it used
// longest ago: no other name's logins push them out. The cookie's value: the
// browser's own when it is already the user's, else a new one (a cookie of
// another name is then forgotten: the browser holds one cookie).
static std::string RememberDevice(Yerel* server, YerelUser* user, const std::string& device) {
    auto& own = user->devices;
    auto known = std::find(own.begin(), own.end(), device);
    std::string kept = device;
    if (device.empty() || known == own.end()) {
        ForgetDevice(server, device);
        kept = Yerel_RandomHex(DEVICE_BYTES);
        server->devices[kept] = user->id;
    } else {
        own.erase(known);
    }
    own.push_back(kept);
    while (own.size() > MaxDevices(server)) ForgetDevice(server, own.front());
    return kept;
}

// On this machine a name is the account: its first confirmation claims it
// with the secret typed beside it, and later ones must bring that secret.
// Called with the lock held; the slow hash runs with it released, so the rest
// of the server goes on meanwhile. A wrong secret makes the name wait before
// the next try, longer each time. The wait holds back guessers, never the
// owner's own browser: one that gave the name's secret before (its device
// cookie) is always heard, and its success leaves the guessers' wait as it
// is; a wrong secret from it makes it a stranger again. The verdict; the
// user's id when it is SECRET_OK, the seconds left when it is SECRET_WAIT.
static int CheckSecret(Yerel* server, std::unique_lock<std::mutex>& guard, const std::string& name,
                       const std::string& secret, const std::string& device, int64_t* user_id, int* wait_seconds) {
    // The name can change hands while the lock is released: a few tries.
    for (int attempt = 0; attempt < 3; attempt++) {
        double now = Yerel_Now(server);
        YerelUser* user = UserByName(server, name);
        bool known_device = user && DeviceUser(server, device) == user->id;
        if (user && user->secret_retry_at > now && !known_device) {
            *wait_seconds = (int)(user->secret_retry_at - now) + 1;
            return SECRET_WAIT;
        }
        if (!user && server->users.size() >= YEREL_MAX_USERS) return SECRET_FULL;
        if (server->hashing >= MAX_HASHING) return SECRET_BUSY;
        bool claim = !user || user->secret_hash.empty();
        int64_t id = user ? user->id : 0;
        std::string salt = claim ? Yerel_RandomHex(SALT_BYTES) : user->secret_salt;
        std::string expected = claim ? std::string() : user->secret_hash;
        server->hashing++;
        guard.unlock();
        std::string hash = SecretHash(secret, salt);
        guard.lock();
        server->hashing--;
        if (hash.empty()) return SECRET_BUSY;
        user = UserByName(server, name);
        bool same_owner = id ? user && user->id == id && user->secret_hash == expected : !user;
        if (!same_owner) continue;
        if (claim) {
            if (!user) {
                if (server->users.size() >= YEREL_MAX_USERS) return SECRET_FULL;
                YerelUser created;
                created.id = ++server->last_user_id;
                created.name = name;
                user = &(server->users[created.id] = created);
            }
            user->secret_salt = salt;
            user->secret_hash = hash;
            *user_id = user->id;
            return SECRET_OK;
        }
        known_device = DeviceUser(server, device) == user->id;
        if (hash.size() == expected.size() && CRYPTO_memcmp(hash.data(), expected.data(), hash.size()) == 0) {
            if (!known_device) {
                user->failed_secrets = 0;
                user->secret_retry_at = 0;
            }
            *user_id = user->id;
            return SECRET_OK;
        }
        if (known_device) ForgetDevice(server, device);
        // Two slips are free; from the third on the wait doubles each time.
        user->failed_secrets++;
        if (user->failed_secrets >= FREE_SECRET_SLIPS + 1) {
            int shift = std::min(user->failed_secrets - FREE_SECRET_SLIPS - 1, 10);
            user->secret_retry_at = Yerel_Now(server) + std::min(1 << shift, (int)MAX_SECRET_WAIT);
        }
        return SECRET_WRONG;
    }
    return SECRET_BUSY;
}

static int SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Where a person types the code the game shows, when no browser opened the
// page with it.
static std::string CodeForm() {
    return "<form method=\"get\" action=\"/giris\"><p><label>Oyunda görünen kod: <input name=\"kod\" maxlength=\"31\" "
           "required autofocus autocomplete=\"off\" autocapitalize=\"characters\" spellcheck=\"false\"></label> "
           "<button>Devam</button></p></form>";
}

// A form field as sent (its first value), read in place. Empty when missing.
static const std::string& Field(const httplib::Request& request, const std::string& key) {
    static const std::string none;
    auto found = request.params.equal_range(key);
    return found.first == found.second ? none : found.first->second;
}

static std::string BackLink(const std::string& code) {
    return " <a href=\"/giris?kod=" + Html(code) + "\">Geri dön</a>";
}

static const char kNameRule[] = "<p>Görünen ad 1-47 baytlık geçerli bir UTF-8 metin olmalı; denetim karakteri ve görünmeyen "
                                "karakter içeremez.";

void Yerel_LoginPage(Yerel* server, std::mutex* lock, const httplib::Request& request, httplib::Response& response) {
    // The page is never shown inside another site's frame.
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    const std::string& typed = Field(request, "kod");
    // A name longer than the page's field can hold is refused as it came,
    // before the lock is taken: folding and composing it under the lock
    // would hold up every other request.
    if (request.method == "POST" && Field(request, "karar") != "reddet" && Field(request, "ad").size() > MAX_RAW_NAME_BYTES) {
        response.status = 400;
        std::string back = PlainCode(typed).empty() ? std::string() : BackLink(typed);
        return response.set_content(Page(kNameRule + back + "</p>"), "text/html; charset=utf-8");
    }
    std::unique_lock<std::mutex> guard(*lock);
    double now = Yerel_Now(server);
    YerelLogin* login = FindByUserCode(server, typed);
    int usable = login && login->state == 0 && now < login->expires;
    std::string body;
    response.status = 200;
    std::string user_code = login ? login->user_code : std::string();
    std::string back = login ? BackLink(user_code) : "";
    if (!usable && request.method == "GET" && !request.has_param("kod")) {
        body = "<p>Oyunda görünen kodu yazın.</p>" + CodeForm();
    } else if (!usable) {
        response.status = login ? 410 : 404;
        body = "<p>Bu kod geçersiz ya da süresi dolmuş. Oyunda görünen kodu yeniden yazın ya da oyunda yeniden giriş "
               "başlatın.</p>" + CodeForm();
    } else if (request.method == "GET") {
        body = "<p>Oyunda görünen kod: <b>" + Html(login->user_code) +
               "</b></p><form method=\"post\" action=\"/giris\"><input type=\"hidden\" name=\"kod\" value=\"" +
               Html(login->user_code) + "\"><input type=\"hidden\" name=\"belirtec\" value=\"" + Html(login->form_token) +
               "\"><p><label>Görünen adın: <input name=\"ad\" maxlength=\"47\" required autofocus></label></p>"
               "<p><label>Parolan: <input name=\"sir\" type=\"password\" maxlength=\"128\"></label><br>"
               "<small>Bir adı ilk onaylayan parolasıyla alır; o adla sonraki girişler aynı parolayı ister.</small></p>"
               "<p><button name=\"karar\" value=\"onayla\">Onayla</button> "
               "<button name=\"karar\" value=\"reddet\">Reddet</button></p></form>";
    } else if (!YerelHttp_OriginAllowed(request.get_header_value("Origin"), server->port) ||
               !SameText(Field(request, "belirtec"), login->form_token)) {
        // Sent from another page, or not from the page this server gave: nothing changes.
        response.status = 403;
        body = "<p>Bu form yalnız bu sunucunun giriş sayfasından gönderilebilir." + back + "</p>";
    } else if (Field(request, "karar") == "reddet") {
        login->state = 2;
        body = "<p>Giriş reddedildi. Bu sayfayı kapatabilirsiniz.</p>";
    } else {
        std::string name = Field(request, "ad");
        const std::string& sent_secret = Field(request, "sir");
        std::string secret = sent_secret.size() <= MAX_SECRET_BYTES ? sent_secret : std::string();
        std::string form_token = login->form_token;
        int64_t user = 0;
        int wait_seconds = 0;
        if (Field(request, "karar") != "onayla" || !NameAccepted(&name)) {
            response.status = 400;
            body = kNameRule + back + "</p>";
        } else if (secret.empty()) {
            response.status = 400;
            body = "<p>Parola gerekli (en çok 128 bayt)." + back + "</p>";
        } else {
            std::string device = DeviceCookie(request);
            int verdict = CheckSecret(server, guard, name, secret, device, &user, &wait_seconds);
            // The lock was let go: the code is looked up again, and must still wait for this page.
            login = FindByUserCode(server, user_code);
            if (!login || login->state != 0 || Yerel_Now(server) >= login->expires || login->form_token != form_token) {
                response.status = 410;
                body = "<p>Bu kod bu arada kullanıldı ya da süresi doldu. Oyunda yeniden giriş başlatın.</p>";
            } else if (verdict == SECRET_OK) {
                login->state = 1;
                login->user = user;
                // This browser is heard from now on even while guessers make the name wait.
                std::string kept = RememberDevice(server, &server->users[user], device);
                if (kept != device)
                    response.set_header("Set-Cookie", std::string(kDeviceCookie) + "=" + kept + "; Path=/giris; Max-Age=" +
                                                          std::to_string((int)DEVICE_COOKIE_SECONDS) + "; HttpOnly; SameSite=Strict");
                body = "<p>Giriş onaylandı, " + Html(name) + ". Oyuna dönebilirsiniz.</p>";
            } else if (verdict == SECRET_WRONG) {
                // A name is one player: without its secret the code is refused.
                login->state = 2;
                response.status = 403;
                body = "<p>Bu ad başka bir parolayla alınmış: parola yanlış, giriş reddedildi. Oyunda yeniden giriş "
                       "başlatın.</p>";
            } else if (verdict == SECRET_WAIT) {
                // The code stays open: the right secret still works once the wait is over.
                response.status = 429;
                response.set_header("Retry-After", std::to_string(wait_seconds));
                body = "<p>Bu ad için yanlış parola girildi: " + std::to_string(wait_seconds) +
                       " saniye sonra yeniden deneyin." + back + "</p>";
            } else if (verdict == SECRET_FULL) {
                response.status = 403;
                body = "<p>Bu sunucuda yeni oyuncuya yer kalmadı (en çok " + std::to_string((int)YEREL_MAX_USERS) +
                       "); var olan bir adla girin." + back + "</p>";
            } else {
                response.status = 503;
                response.set_header("Retry-After", "2");
                body = "<p>Sunucu şu an başka girişleri onaylıyor: birkaç saniye sonra yeniden deneyin." + back + "</p>";
            }
        }
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    response.set_content(Page(body), "text/html; charset=utf-8");
}
