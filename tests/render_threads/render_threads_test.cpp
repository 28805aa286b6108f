// Render lists and the point-list store written from job workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/render.h"
#include "render/renderer.h"

namespace {

struct Workers : ::testing::Test {
    App app{};
    void SetUp() override {
        KST_JobSettings settings{};
        settings.worker_count = 8;
        ASSERT_EQ(Job_Init(&app, &settings), 1);
        ASSERT_EQ(Job_WorkerCount(&app), 8);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
    }
    void TearDown() override {
        Render_Shutdown(&app);
        Lines_Shutdown(&app);
        Job_Shutdown(&app);
    }
};

// Each item adds one entry of (item % 7) + 1 rows whose colour names the item.
struct AddWork {
    RenderList* list;
};

void AddItems(void* user, int32_t first, int32_t end, int32_t) {
    RenderList* list = static_cast<AddWork*>(user)->list;
    for (int32_t item = first; item < end; item++) {
        int32_t rows = item % 7 + 1;
        std::lock_guard lock(list->mutex);
        SpriteInstance* instances =
            static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, rows));
        DrawEntry* entry = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
        if (!instances || !entry) continue;
        for (int32_t r = 0; r < rows; r++) {
            memset(&instances[r], 0, sizeof instances[r]);
            instances[r].color[0] = float(item);
            instances[r].color[1] = float(r);
        }
        memset(entry, 0, sizeof *entry);
        entry->texture = item;
        entry->first = list->arrays[RENDER_LIST_SPRITE_INSTANCES].count;
        entry->count = rows;
        list->arrays[RENDER_LIST_SPRITE_INSTANCES].count += rows;
        list->arrays[RENDER_LIST_ENTRIES].count++;
    }
}

TEST_F(Workers, EightWorkersAddToOneList) {
    const int32_t items = 20000;
    AddWork work{app.renderer->particle_list};
    Job_Complete(&app, Job_ParallelFor(&app, AddItems, &work, items, 16, 0));
    RenderList* list = work.list;
    ASSERT_EQ(RenderList_EntryCount(list), items);
    int64_t rows = 0;
    std::vector<int> seen(size_t(items), 0);
    const SpriteInstance* instances = RenderList_Rows<SpriteInstance>(list, RENDER_LIST_SPRITE_INSTANCES);
    for (int32_t e = 0; e < items; e++) {
        const DrawEntry& entry = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES)[e];
        ASSERT_EQ(entry.count, entry.texture % 7 + 1);
        seen[size_t(entry.texture)]++;
        // Every entry's rows are its own and lie together.
        for (int32_t r = 0; r < entry.count; r++) {
            ASSERT_EQ(instances[entry.first + r].color[0], float(entry.texture));
            ASSERT_EQ(instances[entry.first + r].color[1], float(r));
        }
        rows += entry.count;
    }
    EXPECT_EQ(rows, list->arrays[RENDER_LIST_SPRITE_INSTANCES].count);
    for (int count : seen) ASSERT_EQ(count, 1);
}

// A list's lock: held, it refuses a try; an adder that waits past its spins
// sleeps, and letting the lock go wakes it.
TEST(RenderListLock, ASleepingWaiterWakesWhenTheHolderLetsGo) {
    RenderList* list = RenderList_Create();
    ASSERT_NE(list, nullptr);
    list->mutex.lock();
    EXPECT_FALSE(list->mutex.try_lock());
    std::atomic<int> taken{0};
    std::thread waiter([&] {
        std::lock_guard lock(list->mutex);
        taken = 1;
    });
    // Past its spins the waiter marks the lock as slept on; the pause lets
    // it fall asleep, so a release that failed to wake it would hang here.
    while (list->mutex.state.load() != 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(taken.load(), 0);
    list->mutex.unlock();
    waiter.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_TRUE(list->mutex.try_lock());
    list->mutex.unlock();
    RenderList_Destroy(list);
}

// Block setters on the workers while the main thread binds blocks for new
// frame-list entries: the early test of a setter races with map growth.
struct SetterWork {
    App* app;
    std::atomic<int>* stop;
    std::atomic<int64_t> calls{0};
};

void ChangeBlocks(void* user, int32_t first, int32_t end, int32_t worker) {
    SetterWork* work = static_cast<SetterWork*>(user);
    uint8_t values[PROPERTY_VALUE_BYTES];
    memset(values, worker, sizeof values);
    uint32_t block = 1;
    while (!work->stop->load()) {
        Render_BlockWillChange(work->app, block, values, 1);
        work->calls++;
        block = block % 4000 + 1;
    }
}

TEST_F(Workers, BlockSettersRaceWithBindings) {
    std::atomic<int> stop{0};
    SetterWork work{&app, &stop};
    JobHandle setters = Job_ParallelFor(&app, ChangeBlocks, &work, 4, 1, 0);
    RenderList* frame = app.renderer->frame_list;
    for (int frame_number = 0; frame_number < 3; frame_number++) {
        // The setters are running before the bindings start.
        int64_t started = work.calls;
        for (int wait = 0; wait < 1000 && work.calls == started; wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(work.calls, started);
        for (uint32_t block = 1; block <= 4000; block += 3) {
            std::lock_guard lock(frame->mutex);
            DrawEntry* entry = static_cast<DrawEntry*>(RenderList_Reserve(frame, RENDER_LIST_ENTRIES, 1));
            ASSERT_NE(entry, nullptr);
            memset(entry, 0, sizeof *entry);
            entry->kind = DRAW_ENTRY_MESH;
            entry->property_block = int32_t(BindOpen(frame->bindings, block));
            frame->arrays[RENDER_LIST_ENTRIES].count++;
        }
        // Every entry kept a binding whose block is the one it asked for.
        const BlockBindingTable& table = app.renderer->bindings;
        for (int32_t e = 0; e < RenderList_EntryCount(frame); e++) {
            uint32_t value = uint32_t(RenderList_Rows<DrawEntry>(frame, RENDER_LIST_ENTRIES)[e].property_block);
            ASSERT_TRUE(value & 0x80000000u);
            std::lock_guard lock(frame->mutex);
            ASSERT_LT(int32_t(value & 0x7FFFFFFFu), table.binding_count);
            ASSERT_EQ(table.bindings[value & 0x7FFFFFFFu].block, uint32_t(e * 3 + 1));
        }
        stop = 1;
        Job_Complete(&app, setters);
        Render_EndFrame(&app);
        stop = 0;
        setters = Job_ParallelFor(&app, ChangeBlocks, &work, 4, 1, 0);
    }
    stop = 1;
    Job_Complete(&app, setters);
}

void CreateLists(void* user, int32_t first, int32_t end, int32_t) {
    App* app = static_cast<App*>(user);
    for (int32_t i = first; i < end; i++) {
        float p[6] = {float(i), 0, 0, float(i), 1, 0};
        LinePoints list = LinePoints_Create(app, p, 2);
        if (i % 3 == 0) {
            LinePoints_Free(app, list);
        } else if (i % 3 == 1) {
            LinePoints copy = LinePoints_Clone(app, list);
            LinePoints_Set(app, copy, p, 1);
        }
    }
}

TEST_F(Workers, ConcurrentPointListCreators) {
    const int32_t items = 6000;
    Job_Complete(&app, Job_ParallelFor(&app, CreateLists, &app, items, 8, 0));
    LinePointsStore* store = app.line_points;
    ASSERT_NE(store, nullptr);
    int32_t alive = 0;
    std::vector<uint64_t> revisions;
    for (LinePoints h = 1; h <= store->rows_used; h++) {
        if (!LinePoints_Revision(&app, h)) continue;
        alive++;
        revisions.push_back(LinePoints_Revision(&app, h));
    }
    // A third is freed again; another third gains a clone.
    EXPECT_EQ(alive, items - items / 3 + items / 3);
    std::sort(revisions.begin(), revisions.end());
    EXPECT_EQ(std::adjacent_find(revisions.begin(), revisions.end()), revisions.end());  // all distinct
    EXPECT_EQ(store->revision_counter, uint64_t(items + 2 * (items / 3)));
}

}  // namespace
