#pragma once
// Shared fixture of the world tests: an engine context with a world (and,
// when asked, a job system), and "Probe", a test component type whose hooks
// write what they see into a log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/instantiate/instantiate.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

struct Probe {
    int32_t value;
    uint32_t pad;
    Entity target;           // entity field
    int32_t list;            // entity_list field, made by OnAdd
    int32_t resource;        // run-time handle outside the field table
};

// What the hooks saw, as "<hook>:<entity name>" lines.
inline std::vector<std::string>& HookLog() {
    static std::vector<std::string> log;
    return log;
}

// Probe resources alive (OnAdd takes one, OnRemove gives it back); a
// release of a resource that is not alive is logged as "double-release".
inline std::set<int32_t>& LiveResources() {
    static std::set<int32_t> live;
    return live;
}

void ProbeOnAdd(App* app, void* record, Entity entity);
void ProbeOnRemove(App* app, void* record, Entity entity);
void ProbeOnEnable(App* app, void* record, Entity entity);
void ProbeOnDisable(App* app, void* record, Entity entity);

extern const KST_TypeDesc probe_desc;        // one per entity, with hooks
extern const KST_TypeDesc probe_multi_desc;  // several per entity, with hooks

class WorldTest : public ::testing::Test {
protected:
    App app{};
    int32_t probe = -1;
    int32_t probe_multi = -1;

    void SetUp() override {
        HookLog().clear();
        LiveResources().clear();
        ASSERT_EQ(World_Init(&app), 1);
        probe = Type_Register(&app, &probe_desc);
        probe_multi = Type_Register(&app, &probe_multi_desc);
        ASSERT_EQ(probe, 92);
        ASSERT_EQ(probe_multi, 93);
    }

    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Job_Shutdown(&app);
    }

    void StartWorkers(int workers) {
        KST_JobSettings settings{};
        settings.worker_count = workers > 0 ? workers : -1;
        ASSERT_EQ(Job_Init(&app, &settings), 1);
    }

    Entity Named(const char* name, Entity parent = 0) {
        Entity e = Entity_Create(&app);
        Entity_SetName(&app, e, name);
        if (parent) Transform_SetParent(&app, e, parent);
        return e;
    }
};
