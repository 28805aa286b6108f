// Deferred structural changes during the phased world update.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include "world_fixture.h"
#include "world/world_record.h"

using ::testing::HasSubstr;

// The Update callback of the "Driver" type runs whatever the test put here.
static std::function<void(App*, const PhaseBatch*)> g_update;
// With g_update empty, the Driver type's update does nothing.
static void DriverUpdate(App* app, const PhaseBatch* batch) {
    if (g_update) g_update(app, batch);
}
static std::function<void(App*, const PhaseBatch*)> g_parallel_update;
static void ParallelUpdate(App* app, const PhaseBatch* batch) {
    if (g_parallel_update) g_parallel_update(app, batch);
}
// The two descriptors differ only in name and fifth field; PhaseBatchesCoverTheActiveRangeOnce
// shows the parallel one's update split into several batches once workers run.
static const KST_TypeDesc driver_desc = {"Driver", 4, 4, 1, 0, 0, 0, nullptr, 0, DriverUpdate};
static const KST_TypeDesc parallel_driver_desc = {"ParallelDriver", 4, 4, 1, 1, 0, 0, nullptr, 0, ParallelUpdate};

// Every test starts with one Driver entity, so World_Update calls g_update in its phase; that
// entity is the one left in Entity_Count after the rest are destroyed.
class DeferredTest : public WorldTest {
protected:
    int32_t driver = -1;
    void SetUp() override {
        WorldTest::SetUp();
        // The callbacks are file-level statics that outlive each test, so they are cleared before
        // and after it and no lambda holding a finished test's locals is left to run.
        g_update = nullptr;
        g_parallel_update = nullptr;
        driver = Type_Register(&app, &driver_desc);
        Component_Add(&app, Entity_Create(&app), driver);
    }
    void TearDown() override {
        g_update = nullptr;
        g_parallel_update = nullptr;
        WorldTest::TearDown();
    }
};

TEST_F(DeferredTest, CreateAddAndNameInPhaseApplyAfterIt) {
    Entity made = 0;
    int alive_during = -1;
    std::string name_during;
    // Each callback clears g_update as its last step, so it runs in the first update only.
    g_update = [&](App* a, const PhaseBatch*) {
        made = Entity_Create(a);
        Probe* p = static_cast<Probe*>(Component_Add(a, made, probe));
        p->value = 42;
        Entity_SetName(a, made, "spawned");
        Entity_SetLayer(a, made, 7);
        alive_during = Entity_IsAlive(a, made);
        name_during = Entity_GetName(a, made);
        g_update = nullptr;
    };
    World_Update(&app);
    // Inside the phase the new entity is not yet alive and has no name; both appear once the
    // phase's commands are applied.
    EXPECT_EQ(alive_during, 0);
    EXPECT_EQ(name_during, "");
    ASSERT_TRUE(Entity_IsAlive(&app, made));
    EXPECT_STREQ(Entity_GetName(&app, made), "spawned");
    EXPECT_EQ(Entity_GetLayer(&app, made), 7u);
    Probe* p = static_cast<Probe*>(Component_Get(&app, made, probe));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value, 42);
    // The add applies before the name command recorded after it.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"add:", "enable:"}));
}

TEST_F(DeferredTest, StagedAddDisabledRunsNoEnable) {
    Entity e = Named("e");
    g_update = [&](App* a, const PhaseBatch*) {
        // Inside a phase Component_Add returns a staged record, which can be written and disabled
        // before it is applied.
        void* staged = Component_Add(a, e, probe);
        Component_SetEnabledItem(a, e, probe, staged, 0);
        g_update = nullptr;
    };
    World_Update(&app);
    EXPECT_TRUE(Component_Has(&app, e, probe));
    EXPECT_FALSE(Component_IsEnabled(&app, e, probe));
    // Added disabled, the item gets its add hook but no enable hook.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"add:e"}));
}

TEST_F(DeferredTest, DroppedStagedAddsReleaseWhatOnAddMade) {
    Entity e = Named("e");
    Entity doomed = Named("doomed");
    g_update = [&](App* a, const PhaseBatch*) {
        static_cast<Probe*>(Component_Add(a, e, probe))->value = 1;
        static_cast<Probe*>(Component_Add(a, e, probe))->value = 2;  // duplicate of a one-per-entity type
        Entity_Destroy(a, doomed);
        Component_Add(a, doomed, probe);                              // entity dies first in the queue
        g_update = nullptr;
    };
    World_Update(&app);
    // The second add of a one-per-entity type is dropped and the first record, with value 1, is
    // kept.
    EXPECT_EQ(static_cast<Probe*>(Component_Get(&app, e, probe))->value, 1);
    EXPECT_EQ(Component_Count(&app, probe), 1);
    // Only e's Probe keeps a resource; the two dropped adds release theirs, each once, as the zero
    // double-release count shows.
    EXPECT_EQ(LiveResources().size(), 1u);
    EXPECT_EQ(std::count(HookLog().begin(), HookLog().end(), "double-release"), 0);
}

TEST_F(DeferredTest, PendingActiveStateAnswersAtOnceHooksRunAfter) {
    Entity parent = Named("parent");
    Entity child = Named("child", parent);
    Component_Add(&app, child, probe);
    // Clearing the log leaves only hooks run by the phase's own commands.
    HookLog().clear();
    int during_parent = -1, during_child = -1, during_self = -1;
    // 99 can't come from an empty log, so a callback that never ran fails the check.
    size_t hooks_during = 99;
    g_update = [&](App* a, const PhaseBatch*) {
        Entity_SetActive(a, parent, 0);
        during_parent = Entity_IsActive(a, parent);
        during_child = Entity_IsActive(a, child);
        during_self = Entity_IsActiveSelf(a, parent);
        hooks_during = HookLog().size();
        g_update = nullptr;
    };
    World_Update(&app);
    // Active queries answer from the pending state during the phase, the child included, while no
    // hook has run yet.
    EXPECT_EQ(during_parent, 0);
    EXPECT_EQ(during_child, 0);
    EXPECT_EQ(during_self, 0);
    EXPECT_EQ(hooks_during, 0u);
    // Only the child holds a Probe, so a single disable hook runs after the phase.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"disable:child"}));
    EXPECT_FALSE(Entity_IsActive(&app, child));
}

TEST_F(DeferredTest, CommandsApplyInRecordedOrderAndSkipDeadEntities) {
    Entity e = Named("e");
    Entity parent = Named("parent");
    // Commands apply in the recorded order: parenting, the add, then the destroy; the active and
    // enabled changes come after the destroy and find e dead.
    g_update = [&](App* a, const PhaseBatch*) {
        Transform_SetParent(a, e, parent);
        Component_Add(a, e, probe);
        Entity_Destroy(a, e);
        Entity_SetActive(a, e, 0);
        Component_SetEnabled(a, e, probe, 0);
        g_update = nullptr;
    };
    World_Update(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, e));
    EXPECT_EQ(Transform_FirstChild(&app, parent), 0u);
    // The add's add and enable hooks come first, then the destroy's disable and remove; nothing
    // follows from the two later commands.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"add:e", "enable:e", "disable:e", "remove:e"}));
}

TEST_F(DeferredTest, DestroyingManyEntitiesOfOneTypeInAPhaseDestroysAll) {
    const int n = 5000;
    std::vector<Entity> many;
    for (int i = 0; i < n; i++) {
        many.push_back(Entity_Create(&app));
        Component_Add(&app, many.back(), probe);
    }
    Entity crowded = Entity_Create(&app);
    // One entity also holds 5000 probe_multi items, so a single destroy must remove many items of
    // one type.
    for (int i = 0; i < n; i++) Component_Add(&app, crowded, probe_multi);
    g_update = [&](App* a, const PhaseBatch*) {
        for (Entity e : many) Entity_Destroy(a, e);
        Entity_Destroy(a, crowded);
        g_update = nullptr;
    };
    World_Update(&app);
    EXPECT_EQ(Component_Count(&app, probe), 0);
    EXPECT_EQ(Component_Count(&app, probe_multi), 0);
    EXPECT_EQ(Entity_Count(&app), 1);  // the driver
    // No resource from any of the 10000 items outlives them.
    EXPECT_TRUE(LiveResources().empty());
}

TEST_F(DeferredTest, OldNameStaysReadableUntilThePhaseEnds) {
    Entity e = Named("first name");
    std::string old_text;
    g_update = [&](App* a, const PhaseBatch*) {
        const char* seen = Entity_GetName(a, e);  // a worker could hold this
        Entity_SetName(a, e, "second name");
        old_text = seen;                         // still valid memory
        g_update = nullptr;
    };
    World_Update(&app);
    // The pointer read before the rename still held the old text when copied after it.
    EXPECT_EQ(old_text, "first name");
    EXPECT_STREQ(Entity_GetName(&app, e), "second name");
}

TEST_F(DeferredTest, RefusedDuringAPhase) {
    static const KST_TypeDesc late = {"Late", 4};
    int32_t registered = 0;
    int clear_live = -1, pause = -1;
    std::string err;
    g_update = [&](App* a, const PhaseBatch*) {
        ::testing::internal::CaptureStderr();
        // Registering a type during a phase fails with -1 and writes the message checked below.
        registered = Type_Register(a, &late);
        err = ::testing::internal::GetCapturedStderr();
        World_Clear(a);
        // One live entity, the driver, shows World_Clear removed nothing inside the phase.
        clear_live = Entity_Count(a);
        // Pausing during a phase returns 0.
        pause = World_ApplicationPause(a, 1);
        Transform_UpdateWorld(a);
        g_update = nullptr;
    };
    World_Update(&app);
    EXPECT_EQ(registered, -1);
    EXPECT_THAT(err, HasSubstr("[KST_Type] 'Late' guncelleme sirasinda kaydedilemez."));
    EXPECT_EQ(clear_live, 1);
    EXPECT_EQ(pause, 0);
}

static std::vector<std::string> g_paused;
// Records the paused entity's name, then disables every other active Pausable item; the entity
// list is copied first because disabling an item moves the last active item into its place, which
// would reorder the array while it is walked.
static void PauseDisablesOthers(App* app, void* record, Entity entity, int paused) {
    g_paused.push_back(Entity_GetName(app, entity));
    int32_t type = Type_Find(app, "Pausable");
    std::vector<Entity> others(Component_Entities(app, type), Component_Entities(app, type) + Component_ActiveCount(app, type));
    for (Entity other : others) {
        if (other != entity) Component_SetEnabled(app, other, type, 0);
    }
}

TEST_F(DeferredTest, ApplicationPauseSkipsItemsDisabledByEarlierCallback) {
    // PauseDisablesOthers sits in the descriptor's last given position, which is the one called on
    // application pause.
    static const KST_TypeDesc pausable = {"Pausable", 4, 4, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, PauseDisablesOthers};
    int32_t t = Type_Register(&app, &pausable);
    for (const char* name : {"one", "two", "three"}) Component_Add(&app, Named(name), t);
    g_paused.clear();
    EXPECT_EQ(World_ApplicationPause(&app, 1), 1);
    // The first item's callback disables the other two and the pause skips them, so only "one" is
    // recorded and the call returns 1.
    EXPECT_EQ(g_paused, (std::vector<std::string>{"one"}));
}

// Every item of a parallel type creates an entity with a Probe whose value is
// its item index; the same world results with and without job workers.
static void RunParallelSpawn(App* app, int32_t type, int32_t probe, int items, std::vector<int>* values) {
    std::vector<Entity> owners;
    for (int i = 0; i < items; i++) {
        Entity e = Entity_Create(app);
        Component_Add(app, e, type);
        owners.push_back(e);
    }
    // probe is captured by value; each batch covers items first to end - 1 and may run on a
    // worker.
    g_parallel_update = [probe](App* a, const PhaseBatch* batch) {
        for (int32_t i = batch->first; i < batch->end; i++) {
            Entity made = Entity_Create(a);
            Probe* p = static_cast<Probe*>(Component_Add(a, made, probe));
            // The value is the owner's slot, so value minus owner slot is 0 exactly when the child
            // hangs under the owner that made it.
            p->value = (int32_t)Entity_SlotOf(batch->entities[i]);
            Transform_SetParent(a, made, batch->entities[i]);
        }
    };
    World_Update(app);
    g_parallel_update = nullptr;
    for (Entity owner : owners) {
        Entity child = Transform_FirstChild(app, owner);
        const Probe* p = static_cast<const Probe*>(Component_Get(app, child, probe));
        // -1 marks an owner whose first child lacks a Probe or is inactive.
        values->push_back(p && Entity_IsActive(app, child) ? p->value - (int32_t)Entity_SlotOf(owner) : -1);
    }
}

TEST_F(DeferredTest, ParallelPhaseRecordsFromWorkersSameAsWithoutWorkers) {
    // Each round rebuilds the fixture, so the runs with 0 and 3 workers start from equal worlds.
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        TearDown();
        SetUp();
        StartWorkers(workers);
        int32_t t = Type_Register(&app, &parallel_driver_desc);
        std::vector<int> offsets;
        RunParallelSpawn(&app, t, probe, 3000, &offsets);
        // Every owner ends with its own child, whichever thread recorded it.
        EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 3000);
        EXPECT_EQ(Component_Count(&app, probe), 3000);
    }
}

TEST_F(DeferredTest, PhaseBatchesCoverTheActiveRangeOnce) {
    StartWorkers(3);
    int32_t t = Type_Register(&app, &parallel_driver_desc);
    for (int i = 0; i < 10000; i++) Component_Add(&app, Entity_Create(&app), t);
    // One item is disabled, leaving 9999 of the 10000 active.
    Component_SetEnabled(&app, Entity_AtIndex(&app, 5), t, 0);
    // The counters are atomic because batches run at the same time on the workers.
    std::vector<std::atomic<int>> seen(10000);
    std::atomic<int> slices{0};
    g_parallel_update = [&](App* a, const PhaseBatch* batch) {
        slices++;
        for (int32_t i = batch->first; i < batch->end; i++) seen[i]++;
    };
    World_Update(&app);
    g_parallel_update = nullptr;
    int active = Component_ActiveCount(&app, t);
    EXPECT_EQ(active, 9999);
    // More than one slice shows the range was split across batches.
    EXPECT_GT(slices.load(), 1);
    for (int i = 0; i < active; i++) ASSERT_EQ(seen[i].load(), 1) << i;
    // Index 9999, where disabling moved the disabled item, lies outside the active range and is
    // never visited.
    EXPECT_EQ(seen[active].load(), 0);
}
