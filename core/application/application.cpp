// Application services: quitting, build flags, names, language and opening
// addresses.

#include <SDL2/SDL.h>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/application/application.h"
#include "core/log/log.h"

// The flag is set in every build. In the editor the info line is logged only on the first request,
// because a quit already pending skips the log.
void Application_Quit(App* app) {
    if (!app) return;
    if (app->config && app->config->editor && !app->quit_requested)
        KST_Log(KST_LOG_INFO, "Application_Quit: editorde yok sayilir (oynatma durmaz); derlenmis oyunda kapanir.");
    app->quit_requested = 1;
}

// A null App reads as "no quit requested", like every getter here.
int Application_QuitRequested(App* app) { return app ? app->quit_requested : 0; }

void Application_ClearQuit(App* app) {
    if (app) app->quit_requested = 0;
}

int Application_IsEditor(App* app) { return app && app->config ? app->config->editor != 0 : 0; }

// The editor counts as a debug build as well as a development build.
int Application_IsDebugBuild(App* app) {
    return app && app->config ? (app->config->editor != 0 || app->config->development_build != 0) : 0;
}

int Application_IsMobilePlatform(App* app) { return 0; }

// A missing or empty name falls back to the built-in default. The company name and the version
// follow the same rule.
const char* Application_ProductName(App* app) {
    const char* name = app && app->config ? app->config->product_name : nullptr;
    return name && name[0] ? name : "KST";
}

const char* Application_CompanyName(App* app) {
    const char* name = app && app->config ? app->config->company_name : nullptr;
    return name && name[0] ? name : "DefaultCompany";
}

const char* Application_Version(App* app) {
    const char* version = app && app->config ? app->config->version : nullptr;
    return version && version[0] ? version : "1.0";
}

// The lookup runs only once. `computed` is set before SDL is asked, so when no locale is found
// every later call returns the same empty string.
const char* Application_SystemLanguage(void) {
    static char language[8];
    static bool computed = false;
    if (computed) return language;
    computed = true;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return language;
    if (locales[0].language) {
        int n = 0;
        // Copies at most seven ASCII letters, lower-casing capitals, and stops at the first
        // non-letter. For example, "en_US" gives "en", and index 7 is always left for the
        // terminator.
        for (const char* p = locales[0].language; n < 7; ++p) {
            char c = *p;
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
            else if (!(c >= 'a' && c <= 'z')) break;
            language[n++] = c;
        }
        language[n] = 0;
    }
    SDL_free(locales);
    return language;
}

// ---------------------------------------------------------------- addresses

namespace {
Application_OpenURLHook g_open_url_hook = nullptr;
void* g_open_url_user = nullptr;

int HasAllowedScheme(const char* address, size_t length) {
    static const char* const kSchemes[] = {"https://", "http://", "mailto:"};
    for (const char* scheme : kSchemes) {
        size_t n = strlen(scheme);
        if (length > n && strncasecmp(address, scheme, n) == 0) return 1;
    }
    return 0;
}

int IsAcceptableAddress(const char* address) {
    if (!address) return 0;
    // Reads at most 2049 bytes, so an over-long string is refused without scanning all of it. An
    // address of exactly 2048 bytes still passes.
    size_t length = strnlen(address, 2049);
    if (length > 2048) return 0;
    if (!HasAllowedScheme(address, length)) return 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)address[i];
        // Any control byte, space or DEL refuses the whole address. Bytes above 127 are let
        // through.
        if (c <= 32 || c == 127) return 0;
    }
    return 1;
}
}  // namespace

void Application_SetOpenURLHook(Application_OpenURLHook hook, void* user) {
    g_open_url_hook = hook;
    g_open_url_user = user;
}

int Application_OpenURL(const char* address) {
    if (!IsAcceptableAddress(address)) {
        SDL_Log("[KST_Application] OpenURL: gecersiz adres (yalniz http://, https://, mailto:): %s",
                address ? address : "(NULL)");
        return 0;
    }
    // An installed hook replaces SDL entirely, and any non-zero result from it counts as success.
    if (g_open_url_hook) return g_open_url_hook(g_open_url_user, address) != 0;
    // SDL_OpenURL returns 0 on success, so a non-zero result is logged together with SDL's error
    // text.
    if (SDL_OpenURL(address) != 0) {
        SDL_Log("[KST_Application] OpenURL acilamadi (%s): %s", address, SDL_GetError());
        return 0;
    }
    return 1;
}
