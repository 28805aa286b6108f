// The table of engines for server-run matches. Production engines are listed
// here; the test engine joins only when the server runs for tests.

#include "tools/kestrune-yerel/yerel_engines.h"

#include <cstring>

enum { MAX_ENGINES = 16 };

static const MatchEngine* g_engines[MAX_ENGINES] = {&kQuendraEngine};
static int g_engine_count = 1;

static void Add(const MatchEngine* engine) {
    if (g_engine_count < MAX_ENGINES && !Engine_Find(engine->name)) g_engines[g_engine_count++] = engine;
}

void Engine_EnableTestEngines() { Add(&kDenemeEngine); }

const MatchEngine* Engine_Find(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < g_engine_count; i++)
        if (strcmp(g_engines[i]->name, name) == 0) return g_engines[i];
    return nullptr;
}

int Engine_Names(const char** names, int capacity) {
    int count = 0;
    for (int i = 0; i < g_engine_count && count < capacity; i++) names[count++] = g_engines[i]->name;
    return count;
}
