// Render lists: the Since calls, side rows, growth, silhouettes and the frame
// list's property-block bindings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "core/app.h"
#include "render/render.h"
#include "render/renderer.h"

namespace {

// Appends one entry of the given kind with `rows` sprite rows, as an adder does.
void AddEntry(RenderList* list, uint8_t kind, int32_t rows = 1) {
    // The list's mutex is held across both reserves and the count updates, so the entry's first
    // index and the instance rows it names are taken together with respect to any other code that
    // takes the same mutex, such as the Bind helper below.
    std::lock_guard lock(list->mutex);
    SpriteInstance* instances =
        static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, rows));
    // The code treats Reserve as handing out room past the current count without moving it: the
    // counts are raised by hand at the end, and the entry's first index is read before that.
    DrawEntry* entry = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    ASSERT_TRUE(instances && entry);
    memset(instances, 0, sizeof(SpriteInstance) * size_t(rows));
    memset(entry, 0, sizeof *entry);
    entry->kind = kind;
    // first is the instance count before this entry's rows are counted: after two one-row entries
    // it is 2, and the count then becomes 2 + rows.
    entry->first = list->arrays[RENDER_LIST_SPRITE_INSTANCES].count;
    entry->count = rows;
    list->arrays[RENDER_LIST_SPRITE_INSTANCES].count += rows;
    list->arrays[RENDER_LIST_ENTRIES].count++;
}

// Adds one zeroed row to a side array without the lock, so its layer, sorting group and other
// fields start at 0 for the Since checks.
template <typename Row>
void AddRow(RenderList* list, int array) {
    Row* row = static_cast<Row*>(RenderList_Reserve(list, array, 1));
    memset(row, 0, sizeof *row);
    list->arrays[array].count++;
}

DrawEntry* Entries(RenderList* list) { return RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES); }

// Each test gets a fresh list from RenderList_Create, destroyed in TearDown.
struct Lists : ::testing::Test {
    RenderList* list = nullptr;
    void SetUp() override { list = RenderList_Create(); }
    void TearDown() override { RenderList_Destroy(list); }
    // Two entries of every kind, then one row of each side array the Since calls touch.
    void Fill() {
        // Entry i gets kind i / 2: entries 0-1 are kind 0, 2-3 kind 1, 4-5 kind 2 and 6-7 kind 3,
        // which the per-kind checks below rely on.
        for (uint8_t kind = 0; kind < 4; kind++) {
            AddEntry(list, kind);
            AddEntry(list, kind);
        }
        AddRow<Light2DEntry>(list, RENDER_LIST_LIGHTS);
        AddRow<VolumeRow>(list, RENDER_LIST_VOLUMES);
        AddRow<LineRendererRow>(list, RENDER_LIST_LINES);
        AddRow<GIEmitterRow>(list, RENDER_LIST_GI_EMITTERS);
        AddRow<ShadowCasterRow>(list, RENDER_LIST_SHADOW_CASTERS);
    }
};

TEST_F(Lists, SinceCallsStampWhatWasAddedAfterTheMark) {
    // Taken before Fill, so every count in this mark is 0 and a Since call with it reaches every
    // row of every array.
    RenderListMark empty = RenderList_Mark(list);
    Fill();
    // Only the entry count is 4, so of the entries just indices 4..7, kinds 2 and 3, lie past this
    // mark.
    RenderListMark half{4, 0, 0, 0, 0, 0};  // from the third kind on
    // Holds the counts after Fill: 8 entries and one row in each side array.
    RenderListMark end = RenderList_Mark(list);
    EXPECT_EQ(end.entries, 8);
    EXPECT_EQ(end.lights, 1);
    EXPECT_EQ(end.shadow_casters, 1);

    // Layer 31 is accepted and reaches all 8 entries and the light, volume, line and GI-emitter
    // rows.
    RenderList_SetLayerSince(list, empty, 31);
    for (int i = 0; i < 8; i++) EXPECT_EQ(Entries(list)[i].layer, 31);
    EXPECT_EQ(RenderList_Rows<Light2DEntry>(list, RENDER_LIST_LIGHTS)[0].layer, 31);
    EXPECT_EQ(RenderList_Rows<VolumeRow>(list, RENDER_LIST_VOLUMES)[0].layer, 31);
    EXPECT_EQ(RenderList_Rows<LineRendererRow>(list, RENDER_LIST_LINES)[0].layer, 31);
    EXPECT_EQ(RenderList_Rows<GIEmitterRow>(list, RENDER_LIST_GI_EMITTERS)[0].layer, 31);
    // 32 is the first value the test shows being refused; a refused layer leaves every row as it
    // was rather than clearing it.
    RenderList_SetLayerSince(list, empty, 32);  // out of range: nothing changes
    EXPECT_EQ(Entries(list)[0].layer, 31);
    RenderList_SetLayerSince(list, end, 3);  // at the counts: nothing changes
    EXPECT_EQ(Entries(list)[7].layer, 31);
    // Negative marks behave like zero: every row lies past them, so entry 0 takes layer 2.
    RenderListMark negative{-5, -5, -5, -5, -5, -5};
    RenderList_SetLayerSince(list, negative, 2);
    EXPECT_EQ(Entries(list)[0].layer, 2);

    // Each setter reaches only some kinds: occlusion and material reach kind 0, mask interaction
    // and property block reach kinds 0 and 1, as the loop's per-kind expectations show.
    RenderList_SetOcclusionSince(list, empty, 2);
    RenderList_SetMaskInteractionSince(list, empty, 2);
    RenderList_SetMaterialSince(list, empty, 42);
    RenderList_SetPropertyBlockSince(list, empty, 9);  // no binding table: stored as given
    // The half mark limits owner to entries 4..7, and owner is set there whatever the entry's
    // kind.
    RenderList_SetOwnerSince(list, half, 0x500000007ull);
    for (int i = 0; i < 8; i++) {
        const DrawEntry& e = Entries(list)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.occlusion, e.kind == 0 ? 2 : 0);
        EXPECT_EQ(e.mask_interaction, e.kind <= 1 ? 2 : 0);
        EXPECT_EQ(e.material, e.kind == 0 ? 42 : 0);
        EXPECT_EQ(e.property_block, e.kind <= 1 ? 9 : 0);
        EXPECT_EQ(e.owner, i >= 4 ? 0x500000007ull : 0u);
    }
    // Unlike layer, an out-of-range occlusion (4) or mask interaction (3) clears the field to 0
    // instead of keeping the earlier 2; occlusion 3 is still in range.
    RenderList_SetOcclusionSince(list, empty, 4);
    RenderList_SetMaskInteractionSince(list, empty, 3);
    EXPECT_EQ(Entries(list)[0].occlusion, 0);
    EXPECT_EQ(Entries(list)[2].mask_interaction, 0);
    RenderList_SetOcclusionSince(list, empty, 3);
    EXPECT_EQ(Entries(list)[0].occlusion, 3);

    // Sorting groups: a valid index stores index + 1, anything else clears.
    SortingGroup group{5, 1, 0};
    // AddSortingGroup returns the new row's index, 0 for the first group in an empty list.
    EXPECT_EQ(RenderList_AddSortingGroup(list, &group, nullptr, 0), 0);
    // Index 0 is stored as 1, leaving 0 for a cleared row; the value reaches entries (entry 3 is
    // kind 1), line rows and shadow-caster rows.
    RenderList_SetSortingGroupSince(list, empty, 0);
    EXPECT_EQ(Entries(list)[3].sorting_group, 1);
    EXPECT_EQ(RenderList_Rows<LineRendererRow>(list, RENDER_LIST_LINES)[0].sorting_group, 1);
    EXPECT_EQ(RenderList_Rows<ShadowCasterRow>(list, RENDER_LIST_SHADOW_CASTERS)[0].sorting_group, 1);
    // Each round first sets a valid group so that a clear is visible: -1 is negative and 1 is past
    // the only group that exists.
    for (int32_t bad : {-1, 1}) {
        RenderList_SetSortingGroupSince(list, empty, 0);
        RenderList_SetSortingGroupSince(list, empty, bad);
        EXPECT_EQ(Entries(list)[3].sorting_group, 0) << bad;
    }
}

TEST_F(Lists, SideRowsGrowthClearAndMarks) {
    // The third field of the group shows up below as sort_at_root.
    SortingGroup group{7, -3, 1};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    EXPECT_EQ(RenderList_AddSortingGroup(list, &group, nullptr, 0), 0);
    // Added with no world matrix: parent -1 and a zero position.
    const SortingGroupRow& first = RenderList_Rows<SortingGroupRow>(list, RENDER_LIST_SORTING_GROUPS)[0];
    EXPECT_EQ(first.parent, -1);
    EXPECT_EQ(first.position[0], 0.0f);
    // The second add returns index 1 and its row gets parent 0; the position comes from the world
    // matrix's translation elements 12-14, so position[2] is 6.
    EXPECT_EQ(RenderList_AddSortingGroup(list, &group, world, 0), 1);
    const SortingGroupRow& second = RenderList_Rows<SortingGroupRow>(list, RENDER_LIST_SORTING_GROUPS)[1];
    EXPECT_EQ(second.parent, 0);
    EXPECT_EQ(second.position[2], 6.0f);
    EXPECT_EQ(second.group.sort_at_root, 1);
    // A null group adds no row and returns -1.
    EXPECT_EQ(RenderList_AddSortingGroup(list, nullptr, world, 0), -1);

    // Only this call lands, storing group 1 as 2; the unknown group 2, the id with generation 0
    // and the -1 all leave that one row as it is and add none.
    RenderList_SetEntityGroup(list, 0x100000002ull, 1);
    RenderList_SetEntityGroup(list, 0x100000002ull, 2);  // no such group
    RenderList_SetEntityGroup(list, 2, 0);                // generation 0
    RenderList_SetEntityGroup(list, 0x100000002ull, -1);
    ASSERT_EQ(list->arrays[RENDER_LIST_ENTITY_GROUPS].count, 1);
    EXPECT_EQ(RenderList_Rows<EntityGroupRow>(list, RENDER_LIST_ENTITY_GROUPS)[0].sorting_group, 2);

    // With no world matrix the mask row gets the identity (elements 0 and 5 are 1); the 40 passed
    // here does not appear as the row's layer, which stays 0.
    SpriteMask mask{3, 0.2f, 1, 0, 0, 0, 0};
    RenderList_AddSpriteMask(list, &mask, nullptr, 40);
    const SpriteMaskRow& row = RenderList_Rows<SpriteMaskRow>(list, RENDER_LIST_SPRITE_MASKS)[0];
    EXPECT_EQ(row.layer, 0);
    EXPECT_EQ(row.world[0], 1.0f);
    EXPECT_EQ(row.world[5], 1.0f);
    EXPECT_EQ(row.mask.sprite, 3u);

    // 257 rows one by one: capacity 256, then 512.
    for (int i = 0; i < 257; i++) {
        AddEntry(list, 0);
        // i == 255 is the 256th entry, the last one that fits the first capacity of 256; the 257th
        // doubles it to 512.
        if (i == 255) {
            EXPECT_EQ(list->arrays[RENDER_LIST_ENTRIES].capacity, 256);
        }
    }
    EXPECT_EQ(list->arrays[RENDER_LIST_ENTRIES].capacity, 512);
    EXPECT_EQ(RenderList_EntryCount(list), 257);
    const float dir[3] = {0, 0, 1}, color[4] = {1, 1, 1, 1};
    // SetLight raises light_set and stores the intensity 2.
    RenderList_SetLight(list, dir, color, 2.0f);
    EXPECT_EQ(list->light_set, 1);
    // Clear empties every array but keeps the capacity and the stored intensity; only light_set
    // goes back to 0.
    RenderList_Clear(list);
    RenderListMark mark = RenderList_Mark(list);
    EXPECT_EQ(mark.entries + mark.lights + mark.volumes + mark.lines + mark.gi_emitters + mark.shadow_casters, 0);
    EXPECT_EQ(list->arrays[RENDER_LIST_ENTRIES].capacity, 512);
    EXPECT_EQ(list->light_set, 0);
    EXPECT_EQ(list->light_intensity, 2.0f);
    // A null list reads as empty: count 0 and an all-zero mark.
    EXPECT_EQ(RenderList_EntryCount(nullptr), 0);
    EXPECT_EQ(RenderList_Mark(nullptr).entries, 0);
}

TEST_F(Lists, SilhouetteRowsShareOnlyWithTheLastOne) {
    const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 1};
    int32_t index = 0;
    std::vector<int32_t> got;
    // Colours a, a, b, a: the second a reuses the last row (index 1), but the last a gets a new
    // row 3, because b came between; indices start at 1.
    for (const float* color : {a, a, b, a}) {
        ASSERT_EQ(EntrySilAdd(list, color, 0, &index), 1);
        got.push_back(index);
    }
    EXPECT_EQ(got, (std::vector<int32_t>{1, 1, 2, 3}));
    // Same colour as the last row but material 5 instead of 0, so no reuse: a new row 4.
    ASSERT_EQ(EntrySilAdd(list, a, 5, &index), 1);  // another material
    EXPECT_EQ(index, 4);
}

struct FrameList : ::testing::Test {
    // Render_Init with no device; the renderer's frame list is the one that carries the binding
    // table.
    App app{};
    void SetUp() override { ASSERT_EQ(Render_Init(&app, nullptr), 1); }
    void TearDown() override { Render_Shutdown(&app); }
    BlockBindingTable* table() { return &app.renderer->bindings; }
    // Takes the frame list's mutex as the adders do, and calls BindOpen under it.
    uint32_t Bind(uint32_t block) {
        std::lock_guard lock(app.renderer->frame_list->mutex);
        return BindOpen(table(), block);
    }
};

TEST_F(FrameList, BindingsKeepTheirSnapshotAcrossAChange) {
    // A binding is the top bit ORed with the binding index: 0x80000000 is binding 0, and the next
    // new one is 0x80000001.
    uint32_t first = Bind(3);
    EXPECT_EQ(first, 0x80000000u);
    EXPECT_EQ(Bind(3), first);  // same block, same frame: same binding
    EXPECT_EQ(Bind(0x1000000u), 0x1000000u);  // beyond the block range: unchanged
    // A value that is already a binding is passed back unchanged rather than treated as a block.
    EXPECT_EQ(Bind(first), first);

    uint8_t values[2][PROPERTY_VALUE_BYTES];
    memset(values, 0xAB, sizeof values);
    // Block 3 is bound, so the change copies its two values into the table: binding 0 points at
    // values 0..1, each PROPERTY_VALUE_BYTES long, so byte 5 of the second value is 0xAB.
    Render_BlockWillChange(&app, 3, values, 2);
    const BlockBinding& old = table()->bindings[0];
    EXPECT_EQ(old.snapshot_taken, 1);
    EXPECT_EQ(old.first_value, 0);
    EXPECT_EQ(old.value_count, 2);
    EXPECT_EQ(table()->values[PROPERTY_VALUE_BYTES + 5], 0xAB);

    // After the snapshot, block 3 opens binding 1 with no snapshot yet, while binding 0 keeps the
    // copied values.
    uint32_t fresh = Bind(3);  // reflects the new values
    EXPECT_EQ(fresh, 0x80000001u);
    EXPECT_EQ(table()->bindings[0].snapshot_taken, 1);
    EXPECT_EQ(table()->bindings[1].snapshot_taken, 0);

    // A block far beyond the map grows it; older maps stay chained until the frame ends.
    EXPECT_EQ(Bind(5000), 0x80000002u);
    EXPECT_GT(table()->map->capacity, 5000);
    EXPECT_NE(table()->map->previous, nullptr);
    // After the map grows, block 3 still finds binding 1, so the grown map carries the old
    // entries.
    EXPECT_EQ(Bind(3), fresh);

    // The property-block Since call binds on the frame list.
    RenderList* frame = app.renderer->frame_list;
    AddEntry(frame, DRAW_ENTRY_MESH);
    // A zero mark reaches the one entry, and because the frame list has a binding table, block 3
    // is stored as its binding rather than as given like the 9 in the first test.
    RenderList_SetPropertyBlockSince(frame, RenderListMark{}, 3);
    EXPECT_EQ(uint32_t(Entries(frame)[0].property_block), fresh);

    // EndFrame empties the bindings, values and frame list and drops the chained maps, so block 3
    // binds to index 0 again.
    Render_EndFrame(&app);
    EXPECT_EQ(table()->binding_count, 0);
    EXPECT_EQ(table()->value_count, 0);
    EXPECT_EQ(table()->map->previous, nullptr);
    EXPECT_EQ(RenderList_EntryCount(frame), 0);
    EXPECT_EQ(Bind(3), 0x80000000u);
}

TEST_F(FrameList, AnUnboundBlockTakesNoLock) {
    // Only block 2 gets a binding; 7, 0 and 0x1000000 below never have one.
    Bind(2);
    std::unique_lock held(app.renderer->frame_list->mutex);
    // With the lock held here, a setter that tried to take it would hang.
    auto setter = std::async(std::launch::async, [&] {
        Render_BlockWillChange(&app, 7, nullptr, 0);
        Render_BlockWillChange(&app, 0, nullptr, 0);
        Render_BlockWillChange(&app, 0x1000000u, nullptr, 0);
    });
    // Ready within 10 seconds shows that none of the three calls took the mutex held by this
    // thread.
    EXPECT_EQ(setter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Unlocking before the final wait lets a setter that did block finish, so a failure shows as a
    // failed expectation instead of a hung test.
    held.unlock();
    setter.wait();
    // The mutex is free again; a bound block with a null value array still records a snapshot,
    // with a count of 0.
    Render_BlockWillChange(&app, 2, nullptr, 0);  // bound: snapshot of no values
    EXPECT_EQ(table()->bindings[0].snapshot_taken, 1);
    EXPECT_EQ(table()->bindings[0].value_count, 0);
    // A null app must return without touching the table.
    Render_BlockWillChange(nullptr, 2, nullptr, 0);
}

}  // namespace
