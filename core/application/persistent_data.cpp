/*
 * Builds the per-user data folder from environment variables, then appends the App's company and
 * product names to it, with backslashes turned into slashes in both.
 */
#include "core/application/persistent_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"

static void Slashes(char* text) {
    for (; *text; ++text) {
        if (*text == '\\') *text = '/';
    }
}

int Application_PersistentDataRoot(char* out, size_t capacity) {
    if (!out || capacity == 0) return -1;
    const char* appdata = getenv("APPDATA");
    const char* xdg = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    int n;
    // Checks APPDATA, then XDG_DATA_HOME, then HOME. Only the HOME case appends "/.local/share",
    // and an empty variable counts as unset. snprintf returns the full length it wanted to write,
    // which is what the next check compares against the capacity.
    if (appdata && appdata[0]) n = snprintf(out, capacity, "%s", appdata);
    else if (xdg && xdg[0]) n = snprintf(out, capacity, "%s", xdg);
    else if (home && home[0]) n = snprintf(out, capacity, "%s/.local/share", home);
    else n = snprintf(out, capacity, ".");
    // A failed or cut root is never handed out. The buffer is emptied and -1 is returned, so
    // callers cannot mistake a partial path for a real folder.
    if (n < 0 || (size_t)n >= capacity) {
        out[0] = 0;
        return -1;
    }
    Slashes(out);
    return n;
}

const char* Application_PersistentDataPath(App* app) {
    if (!app) return ".";
    char root[1024];
    // When the root does not fit in 1024 bytes, "." is used instead, so the path becomes relative
    // to the working folder.
    if (Application_PersistentDataRoot(root, sizeof root) < 0) snprintf(root, sizeof root, ".");
    const char* company = app->config ? app->config->company_name : nullptr;
    const char* product = app->config ? app->config->product_name : nullptr;
    // Cut to the buffer like any fixed-size text of the App.
    if (snprintf(app->persistent_data_path, sizeof app->persistent_data_path, "%s/%s/%s", root,
                 company && company[0] ? company : "DefaultCompany", product && product[0] ? product : "KST") < 0)
        app->persistent_data_path[0] = 0;
    // Runs again over the whole path because the company and product names may themselves contain
    // backslashes.
    Slashes(app->persistent_data_path);
    return app->persistent_data_path;
}
