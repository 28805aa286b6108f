// Device-code login on the local platform: the code request and poll, the
// page on which a person names themself and confirms or refuses, the token
// check and logging out. Tokens are random and never written anywhere but
// the reply that hands them over.

#include <httplib.h>

#include <cstring>

#include "online/online_build_settings.h"
#include "tools/kestrune-yerel/yerel.h"

enum { CODE_SECONDS = 600, POLL_SECONDS = 5, TOKEN_BYTES = 32, MAX_NAME_BYTES = 47 };
static const double kKeepExpiredSeconds = 3600;

static YerelLogin* FindByUserCode(Yerel* server, const std::string& typed) {
    std::string code;
    for (char c : typed) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) code += c;
    }
    for (YerelLogin& login : server->logins) {
        std::string plain;
        for (char c : login.user_code)
            if (c != '-') plain += c;
        if (plain == code) return &login;
    }
    return nullptr;
}

static void DropExpired(Yerel* server, double now) {
    // An expired code stays an hour so its last poll can still hear 410.
    auto& logins = server->logins;
    for (size_t i = 0; i < logins.size();) {
        if (now > logins[i].expires + kKeepExpiredSeconds) logins.erase(logins.begin() + (long)i);
        else i++;
    }
}

// Test runs log players in without waiting the real interval.
static int PollSeconds(const Yerel* server) { return server->test_mode ? 1 : POLL_SECONDS; }

static void Start(YerelRequest* request, YerelReply* reply) {
    Yerel* server = request->server;
    DropExpired(server, request->now);
    YerelLogin login;
    login.device_code = Yerel_RandomHex(TOKEN_BYTES);
    do login.user_code = Yerel_RandomCode(4) + "-" + Yerel_RandomCode(4);
    while (FindByUserCode(server, login.user_code));
    login.expires = request->now + (double)CODE_SECONDS;
    server->logins.push_back(login);
    std::string address = "http://127.0.0.1:" + std::to_string(server->port) + "/giris?kod=" + login.user_code;
    JsonWriter* out = &reply->json;
    JsonWriter_KeyString(out, "deviceCode", login.device_code.c_str());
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
    auto& logins = server->logins;
    for (size_t i = 0; i < logins.size(); i++) {
        YerelLogin& login = logins[i];
        if (login.device_code != device_code) continue;
        JsonWriter* out = &reply->json;
        if (login.state == 1) {
            std::string token = KST_ONLINE_TOKEN_PREFIX + Yerel_RandomHex(TOKEN_BYTES);
            server->tokens[token] = login.user;
            JsonWriter_KeyString(out, "status", "ok");
            JsonWriter_KeyString(out, "token", token.c_str());
            JsonWriter_Key(out, "user");
            Yerel_WriteUser(out, server->users[login.user]);
            explicit_bzero(token.data(), token.size());
            logins.erase(logins.begin() + (long)i);
        } else if (login.state == 2) {
            JsonWriter_KeyString(out, "status", "denied");
            logins.erase(logins.begin() + (long)i);
        } else if (request->now >= login.expires) {
            Yerel_Fail(reply, 410, "Kodun süresi doldu");
        } else {
            JsonWriter_KeyString(out, "status", "pending");
            JsonWriter_KeyInt(out, "interval", PollSeconds(server));
        }
        return;
    }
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

// A display name: 1 to 47 bytes of valid UTF-8 without control characters, trimmed.
static int NameAccepted(std::string* name) {
    size_t start = name->find_first_not_of(' ');
    size_t end = name->find_last_not_of(' ');
    if (start == std::string::npos) return 0;
    *name = name->substr(start, end - start + 1);
    if (name->size() > MAX_NAME_BYTES) return 0;
    const unsigned char* c = (const unsigned char*)name->c_str();
    while (*c) {
        int extra = *c < 0x80 ? 0 : (*c & 0xE0) == 0xC0 ? 1 : (*c & 0xF0) == 0xE0 ? 2 : (*c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || *c < 0x20 || *c == 0x7F) return 0;
        for (int i = 1; i <= extra; i++)
            if ((c[i] & 0xC0) != 0x80) return 0;
        c += extra + 1;
    }
    return 1;
}

static int64_t UserNamed(Yerel* server, const std::string& name) {
    // On this machine a name is the account: the same name logs in as the same player.
    for (auto& [id, user] : server->users)
        if (user.name == name) return id;
    YerelUser user;
    user.id = ++server->last_user_id;
    user.name = name;
    server->users[user.id] = user;
    return user.id;
}

void Yerel_LoginPage(Yerel* server, const httplib::Request& request, httplib::Response& response) {
    double now = Yerel_Now(server);
    std::string typed = request.get_param_value("kod");
    YerelLogin* login = FindByUserCode(server, typed);
    int usable = login && login->state == 0 && now < login->expires;
    std::string body;
    response.status = 200;
    if (!usable) {
        response.status = login ? 410 : 404;
        body = "<p>Bu kod geçersiz ya da süresi dolmuş. Oyunda yeniden giriş başlatın.</p>";
    } else if (request.method == "GET") {
        body = "<p>Oyunda görünen kod: <b>" + Html(login->user_code) +
               "</b></p><form method=\"post\" action=\"/giris\"><input type=\"hidden\" name=\"kod\" value=\"" +
               Html(login->user_code) +
               "\"><p><label>Görünen adın: <input name=\"ad\" maxlength=\"47\" required autofocus></label></p>"
               "<p><button name=\"karar\" value=\"onayla\">Onayla</button> "
               "<button name=\"karar\" value=\"reddet\">Reddet</button></p></form>";
    } else if (request.get_param_value("karar") == "reddet") {
        login->state = 2;
        body = "<p>Giriş reddedildi. Bu sayfayı kapatabilirsiniz.</p>";
    } else {
        std::string name = request.get_param_value("ad");
        if (request.get_param_value("karar") != "onayla" || !NameAccepted(&name)) {
            response.status = 400;
            body = "<p>Görünen ad 1-47 bayt olmalı. <a href=\"/giris?kod=" + Html(login->user_code) +
                   "\">Geri dön</a></p>";
        } else {
            login->state = 1;
            login->user = UserNamed(server, name);
            body = "<p>Giriş onaylandı, " + Html(name) + ". Oyuna dönebilirsiniz.</p>";
        }
    }
    response.set_content(Page(body), "text/html; charset=utf-8");
}
