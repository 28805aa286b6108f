// Lookups in the scene servers the engine hands the world.

#include "world/scene/scene_servers.h"

#include <cstring>

#include "core/app.h"
#include "core/app_hooks.h"

// Null when either the app or its hooks are missing, so every caller must check the result before
// reaching stores, loaders or gates.
const SceneServers* SceneServers_Of(App* app) { return app && app->hooks ? app->hooks->scene : nullptr; }

const SceneFieldStore* SceneServers_StoreOfKind(const SceneServers* servers, uint32_t field_kind) {
    // A linear scan where the first store with a matching kind wins; a null servers table fails
    // the loop test and yields null.
    for (int32_t i = 0; servers && i < servers->store_count; i++)
        if (servers->stores[i].field_kind == field_kind) return &servers->stores[i];
    return nullptr;
}

const SceneFieldStore* SceneServers_StoreOfText(const SceneServers* servers, const char* value) {
    if (!value) return nullptr;
    for (int32_t i = 0; servers && i < servers->store_count; i++) {
        const char* word = servers->stores[i].text_word;
        // A prefix match: any value that begins with the store's word counts, so a value longer
        // than the word still selects that store.
        if (strncmp(value, word, strlen(word)) == 0) return &servers->stores[i];
    }
    return nullptr;
}
