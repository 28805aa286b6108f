/*
 * Describes the Probe component to the world for the world tests. Its three fields are an int, an
 * entity reference and an entity list. Its hooks log each add, remove, enable and disable into
 * HookLog as "hook:entity name". On add, each record gets a fresh entity list and a unique
 * resource number held in LiveResources. On remove, the list is freed and the number erased, and
 * "double-release" is logged when the number was no longer live. That lets tests catch clones
 * sharing a resource. probe_desc and probe_multi_desc share fields and hooks and differ only in
 * name and one descriptor field.
 */
#include "world_fixture.h"

#include <cstddef>
#include <mutex>

// Hooks of staged adds run on job workers too.
static std::mutex g_hook_mutex;

// Offsets let the world read each field from the record; the entity and entity-list kinds are the
// ones the clone tests see remapped.
static const KST_FieldDesc probe_fields[] = {
    {"value", FIELD_INT, offsetof(Probe, value)},
    {"target", FIELD_ENTITY, offsetof(Probe, target)},
    {"list", FIELD_ENTITY_LIST, offsetof(Probe, list)},
};

static void Note(App* app, const char* hook, Entity entity) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    HookLog().push_back(std::string(hook) + ":" + Entity_GetName(app, entity));
}

void ProbeOnAdd(App* app, void* record, Entity entity) {
    Probe* p = static_cast<Probe*>(record);
    p->list = EntityList_Create(app, nullptr, 0);
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        // The counter is shared across both Probe types and guarded by the mutex, so concurrent
        // adds on workers never get the same number; the first is 1001.
        static int32_t next_resource = 1000;
        p->resource = ++next_resource;
        LiveResources().insert(p->resource);
    }
    Note(app, "add", entity);
}

void ProbeOnRemove(App* app, void* record, Entity entity) {
    Probe* p = static_cast<Probe*>(record);
    EntityList_Free(app, p->list);
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        // An erase count other than 1 means the number was already released or never issued.
        if (LiveResources().erase(p->resource) != 1) HookLog().push_back("double-release");
        p->resource = 0;
    }
    Note(app, "remove", entity);
}

void ProbeOnEnable(App* app, void* record, Entity entity) { Note(app, "enable", entity); }
void ProbeOnDisable(App* app, void* record, Entity entity) { Note(app, "disable", entity); }

const KST_TypeDesc probe_desc = {
    "Probe", sizeof(Probe), alignof(Probe), 0, 0, 0, 0, probe_fields, 3, nullptr, nullptr, nullptr,
    ProbeOnAdd, ProbeOnRemove, ProbeOnEnable, ProbeOnDisable,
};

const KST_TypeDesc probe_multi_desc = {
    "ProbeMulti", sizeof(Probe), alignof(Probe), 0, 0, 0, 1, probe_fields, 3, nullptr, nullptr, nullptr,
    ProbeOnAdd, ProbeOnRemove, ProbeOnEnable, ProbeOnDisable,
};
