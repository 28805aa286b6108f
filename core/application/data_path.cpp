// The data folder as the game sees it: the asset database's root when it
// has one, else the configured data folder.

#include "core/app.h"
#include "core/app_hooks.h"
#include "core/application/application.h"

const char* Application_DataPath(App* app) {
    if (app && app->assets) {
        const char* root = app->hooks && app->hooks->AssetRoot ? app->hooks->AssetRoot(app) : nullptr;
        if (root && root[0]) return root;
    }
    if (app && app->config && app->config->data_path && app->config->data_path[0]) return app->config->data_path;
    return ".";
}
