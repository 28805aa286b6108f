// The physics settings: accessors and clamps, the settings file's reader and
// writer, and the saved game default.

#include <cmath>
#include <cstring>
#include <functional>

#include "../common/atomic_save.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/tags/tag_manager.h"

namespace {

using SettingsTest = PhysicsTest;

// Copies the context's current rigid settings out through the getter, so each check reads a fresh
// value rather than a pointer into the state.
KST_Physics2DRigidSettings Rigid(App* app) {
    KST_Physics2DRigidSettings s;
    Physics2D_GetRigidSettings(app, &s);
    return s;
}

TEST_F(SettingsTest, NullContextGivesTheFailureValues) {
    EXPECT_EQ(Phys(nullptr), nullptr);
    EXPECT_EQ(Physics2D_GetSimulationMode(nullptr), 0u);
    EXPECT_EQ(Physics2D_GetQueriesHitTriggers(nullptr), 1);
    EXPECT_EQ(Physics2D_GetQueriesStartInColliders(nullptr), 1);
    EXPECT_EQ(Physics2D_GetCallbacksOnDisable(nullptr), 1);
    EXPECT_EQ(Physics2D_GetMoverContacts(nullptr), 0);
    EXPECT_EQ(Physics2D_GetLayerCollision(nullptr, 0, 0), 0);
    // Both outputs start at -1 so the checks below show that the null-context path wrote them.
    float cell = -1;
    int32_t chunk = -1;
    Physics2D_GetGrid(nullptr, &cell, &chunk);
    EXPECT_EQ(cell, 0.0f);
    // The null-context grid answer matches the values the setter falls back to for a cell that is
    // too small.
    EXPECT_EQ(chunk, 8);
    KST_Physics2DRigidSettings s;
    Physics2D_GetRigidSettings(nullptr, &s);
    EXPECT_EQ(s.gravity[1], -9.81f);
    EXPECT_EQ(s.sub_steps, 4);
    EXPECT_EQ(Physics2D_LoadSettings(nullptr, "x"), 0);
    EXPECT_EQ(Physics2D_SaveSettings(nullptr, "x"), 0);
    Physics2DStats stats;
    // Filling every byte with 0xFF means a zero read back later can only come from Physics2D_Stats
    // writing that member.
    memset(&stats, 0xFF, sizeof stats);
    Physics2D_Stats(&stats, nullptr);
    EXPECT_EQ(stats.bodies, 0);
    EXPECT_EQ(stats.total_ms, 0.0f);
    // The size check fails at compile time if a member is added or widened, so the thirteen 32-bit
    // reads stay in step with the struct.
    static_assert(sizeof(Physics2DStats) == 13 * 4, "the profiler reads thirteen 32-bit members");
}

TEST_F(SettingsTest, AccessorsStoreAndClamp) {
    Physics2D_SetSimulationMode(&app, 2);
    // Mode 3 is rejected and the earlier 2 is kept, so 2 is the highest accepted mode.
    Physics2D_SetSimulationMode(&app, 3);
    EXPECT_EQ(Physics2D_GetSimulationMode(&app), 2u);
    Physics2D_SetQueriesHitTriggers(&app, 7);
    // Any nonzero flag is stored as 1.
    EXPECT_EQ(Physics2D_GetQueriesHitTriggers(&app), 1);
    Physics2D_SetMoverContacts(&app, 2);
    // Unlike the trigger flag, 2 does not become 1; mover contacts read back 0.
    EXPECT_EQ(Physics2D_GetMoverContacts(&app), 0);
    Physics2D_SetMoverContacts(&app, 1);
    EXPECT_EQ(Physics2D_GetMoverContacts(&app), 1);

    // Clearing one pair clears the bit in both layers' masks. Layer 2 loses bit 5 and layer 5
    // loses bit 2, and all other bits stay set, so asking in either order gives the same answer.
    Physics2D_SetLayerCollision(&app, 2, 5, 0);
    EXPECT_EQ(Phys(&app)->layer_masks[2], ~(1u << 5));
    EXPECT_EQ(Phys(&app)->layer_masks[5], ~(1u << 2));
    EXPECT_EQ(Physics2D_GetLayerCollision(&app, 5, 2), 0);
    Physics2D_SetLayerCollision(&app, 2, 32, 0);  // outside 0..31: nothing
    EXPECT_EQ(Physics2D_GetLayerCollision(&app, 2, 32), 0);
    EXPECT_EQ(Phys(&app)->layer_masks[2], ~(1u << 5));

    // Marking the lists as built lets the check below show that changing the grid drops them, so
    // they are rebuilt with the new cell size.
    Phys(&app)->lists_built = 1;
    // A cell of 0.00005 and a chunk of 1 are both too small, and they read back as a zero cell and
    // an 8-cell chunk.
    Physics2D_SetGrid(&app, 0.00005f, 1);
    float cell;
    int32_t chunk;
    Physics2D_GetGrid(&app, &cell, &chunk);
    EXPECT_EQ(cell, 0.0f);
    EXPECT_EQ(chunk, 8);
    EXPECT_EQ(Phys(&app)->lists_built, 0);

    KST_Physics2DRigidSettings s;
    Physics2D_DefaultRigidSettings(&s);
    // Each field trips a different clamp: 40 sub-steps is capped to 16, negative hertz and a NaN
    // sleep time both become 0, and a finite gravity passes through unchanged.
    s.sub_steps = 40;
    s.contact_hertz = -5;
    s.time_to_sleep = NAN;
    s.gravity[0] = 3;
    // The setter returns the context's state on success.
    EXPECT_EQ(Physics2D_SetRigidSettings(&app, &s), Phys(&app));
    const KST_Physics2DRigidSettings r = Rigid(&app);
    EXPECT_EQ(r.sub_steps, 16);
    EXPECT_EQ(r.contact_hertz, 0.0f);
    EXPECT_EQ(r.time_to_sleep, 0.0f);
    EXPECT_EQ(r.gravity[0], 3.0f);
}

// What one settings file (after the magic line) does to the world.
struct LoadCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    // Body of the file after the magic line, which the loop prepends.
    const char* text;
    // Runs against the app after a successful load to check what the text changed.
    std::function<void(App*)> check;
    // Expected count of logged lines carrying the obsolete-setting message.
    int log_lines;
};

// Besides the clamps tested above, the cases show that sub_steps has a floor of 1, and that a
// single gravity number sets only x while y keeps -9.81. A non-finite gravity leaves x at 0 and y
// at -9.81. Friction 0.4 and bounciness 0 are accepted silently, but any other value, NaN
// included, logs one line each. Mode words match only in lower case. A layer line past 31 is
// skipped, and a carriage return is dropped everywhere except after the default_material word.
TEST_F(SettingsTest, ReaderMatchesEachFormAndClamps) {
    const LoadCase cases[] = {
        {"sub_steps 0", "sub_steps 0\n", [](App* a) { EXPECT_EQ(Rigid(a).sub_steps, 1); }, 0},
        {"sub_steps 40", "sub_steps 40\n", [](App* a) { EXPECT_EQ(Rigid(a).sub_steps, 16); }, 0},
        {"negative hertz", "contact_hertz -5\n", [](App* a) { EXPECT_EQ(Rigid(a).contact_hertz, 0.0f); }, 0},
        {"tiny cell", "cell_size 0.00005\nchunk_cells 1\n",
         [](App* a) {
             EXPECT_EQ(Phys(a)->cell_size, 0.0f);
             EXPECT_EQ(Phys(a)->chunk_cells, 8);
         },
         0},
        {"one-number gravity", "gravity 4\n",
         [](App* a) {
             EXPECT_EQ(Rigid(a).gravity[0], 4.0f);
             EXPECT_EQ(Rigid(a).gravity[1], -9.81f);
         },
         0},
        {"non-finite gravity", "gravity nan inf\n",
         [](App* a) {
             EXPECT_EQ(Rigid(a).gravity[0], 0.0f);
             EXPECT_EQ(Rigid(a).gravity[1], -9.81f);
         },
         0},
        {"quiet obsolete lines", "default_friction 0.4\ndefault_bounciness 0\n", [](App*) {}, 0},
        {"loud obsolete lines", "default_friction 0.6\ndefault_bounciness 0.5\ndefault_friction nan\n", [](App*) {}, 3},
        {"mode word in other case", "simulation_mode Update\n",
         [](App* a) { EXPECT_EQ(Physics2D_GetSimulationMode(a), 0u); }, 0},
        {"mode words", "simulation_mode script\nmover_contacts parallel\nqueries_hit_triggers 0\n",
         [](App* a) {
             EXPECT_EQ(Physics2D_GetSimulationMode(a), 2u);
             EXPECT_EQ(Physics2D_GetMoverContacts(a), 1);
             EXPECT_EQ(Physics2D_GetQueriesHitTriggers(a), 0);
         },
         0},
        {"unnamed layer", "layer 7 \"\" 0000000f\nlayer 32 \"Yok\" 00000000\n",
         [](App* a) {
             EXPECT_EQ(Phys(a)->layer_masks[7], 0xFu);
             EXPECT_STREQ(Layer_LayerToName(a, 7), "");
         },
         0},
        {"named layer", "layer 9 \"Zemin\" 00000003\n",
         [](App* a) {
             EXPECT_EQ(Phys(a)->layer_masks[9], 3u);
             EXPECT_STREQ(Layer_LayerToName(a, 9), "Zemin");
         },
         0},
        {"carriage returns", "sub_steps 7\r\ncontact_damping 2.5\r\nsimulation_mode update\r\n"
                             "layer 8 \"Su\" 000000ff\r\ndefault_material none\r\n",
         [](App* a) {
             EXPECT_EQ(Rigid(a).sub_steps, 7);
             EXPECT_EQ(Rigid(a).contact_damping, 2.5f);
             EXPECT_EQ(Physics2D_GetSimulationMode(a), 1u);
             EXPECT_EQ(Phys(a)->layer_masks[8], 0xFFu);
             EXPECT_EQ(Rigid(a).default_material, 5);  // "none" with a carriage return is not recognised
         },
         0},
    };
    // Each case starts from a fresh state, because physics and tags are shut down first. This
    // stops one case's settings or layer names leaking into the next.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Physics2D_Shutdown(&app);
        TagManager_Shutdown(&app);
        // A default material of 5 is a marker: a case that does not set the material must leave it
        // at 5.
        Phys(&app)->rigid.default_material = 5;
        // Every file starts with the magic line "KST_PHYSICS2D 2".
        const std::string path = Write("Physics2D.txt", std::string("KST_PHYSICS2D 2\n") + c.text);
        // Draining the log first means the count below sees only this load's messages.
        TakeLog();
        ASSERT_EQ(Physics2D_LoadSettings(&app, path.c_str()), 1);
        c.check(&app);
        EXPECT_EQ(CountLines(TakeLog(), "artik kullanilmiyor"), c.log_lines);
    }
}

TEST_F(SettingsTest, ForeignOrMissingFileChangesNothing) {
    // The text starts like the magic word but does not complete it, so the whole file is refused
    // and sub_steps keeps its default of 4.
    const std::string path = Write("Physics2D.txt", "KST_PHYSsub_steps 9\n");
    EXPECT_EQ(Physics2D_LoadSettings(&app, path.c_str()), 0);
    EXPECT_EQ(Rigid(&app).sub_steps, 4);
    EXPECT_EQ(Physics2D_LoadSettings(&app, (folder / "yok.txt").c_str()), 0);
    // A missing file and a null path both report 0 rather than failing another way.
    EXPECT_EQ(Physics2D_LoadSettings(&app, nullptr), 0);
}

TEST_F(SettingsTest, SaveAndReadBackReproducesEverySetting) {
    Physics2D_SetGrid(&app, 2.5f, 12);
    Physics2D_SetSimulationMode(&app, 1);
    Physics2D_SetMoverContacts(&app, 1);
    Physics2D_SetQueriesStartInColliders(&app, 0);
    Physics2D_SetCallbacksOnDisable(&app, 0);
    // Every rigid field gets a value different from its default, so the byte comparison after the
    // reload catches any field the writer or reader skips.
    KST_Physics2DRigidSettings s = {{1.25f, -3.5f}, 9, 12.5f, 0.75f, 4, 2, 0, 99, 1.5f, 0.125f, 7};
    Physics2D_SetRigidSettings(&app, &s);
    // Multiplying by a fixed odd constant gives each of the 32 layers a different mask with bits
    // spread across the word.
    for (uint32_t layer = 0; layer < 32; layer++) Phys(&app)->layer_masks[layer] = 0x9E3779B9u * (layer + 1);
    Layers_AdoptName(&app, 12, "Dusman");
    const std::string path = (folder / "Physics2D.txt").string();
    ASSERT_EQ(Physics2D_SaveSettings(&app, path.c_str()), 1);
    // The state is copied before shutdown, because shutdown resets what Phys returns.
    const Physics2DState saved = *Phys(&app);

    Physics2D_Shutdown(&app);
    TagManager_Shutdown(&app);
    ASSERT_EQ(Physics2D_LoadSettings(&app, path.c_str()), 1);
    const Physics2DState* read = Phys(&app);
    EXPECT_EQ(read->cell_size, saved.cell_size);
    EXPECT_EQ(read->chunk_cells, saved.chunk_cells);
    EXPECT_EQ(read->simulation_mode, saved.simulation_mode);
    EXPECT_EQ(read->mover_contacts, saved.mover_contacts);
    // These two were set to 0 above, which is not their default, so they are checked against 0
    // directly.
    EXPECT_EQ(read->queries_start_in_colliders, 0u);
    EXPECT_EQ(read->callbacks_on_disable, 0);
    EXPECT_EQ(memcmp(&read->rigid, &saved.rigid, sizeof read->rigid), 0);
    EXPECT_EQ(memcmp(read->layer_masks, saved.layer_masks, sizeof read->layer_masks), 0);
    EXPECT_STREQ(Layer_LayerToName(&app, 12), "Dusman");
}

TEST_F(SettingsTest, SaveIsAtomicAndReportsFailure) {
    // The helper is given a callable that saves to the same path it watches.
    Test_ExpectAtomicSave(folder / "Physics2D.txt",
                          [&] { return Physics2D_SaveSettings(&app, (folder / "Physics2D.txt").c_str()); });
}

// The game's own settings file is what the writer writes for the defaults.
TEST_F(SettingsTest, GameDefaultsAreTheWritersDefaults) {
    // Saving from a fresh context writes the defaults. The game's file must match byte for byte,
    // so changing a default or the writer's layout needs that file regenerated.
    const std::string path = (folder / "Physics2D.txt").string();
    ASSERT_EQ(Physics2D_SaveSettings(&app, path.c_str()), 1);
    EXPECT_EQ(Test_ReadText(path),
              Test_ReadText(std::filesystem::path(KST_TEST_SOURCE_DIR) / "game" / "data" / "ProjectSettings" / "Physics2D.txt"));
}

}  // namespace
