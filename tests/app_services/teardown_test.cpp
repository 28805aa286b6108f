// Ending an engine: what reaches the disk before the world is torn down.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/file/file.h"
#include "core/prefs/prefs.h"
#include "player/app.h"
#include "tests/common/scratch_dir.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"
#include "world/world.h"

namespace {

std::string g_prefs_path;
int g_prefs_on_disk_at_teardown = -1;

// Removed with the world: notes whether the preferences were already written,
// and changes one more, as a game's teardown may.
void NotePrefsOnRemove(App* app, void*, Entity) {
    g_prefs_on_disk_at_teardown = KST_FileExists(g_prefs_path.c_str());
    PlayerPrefs_SetInt(app, "teardown", 1);
}

}  // namespace

// A teardown that never returns (a crash in a hook, a stack overflow) must not
// take the preferences with it; what the teardown itself changes still lands.
TEST(AppTeardown, PreferencesAreWrittenBeforeTheWorldIsTornDown) {
    const std::filesystem::path dir = Test_ScratchDir("kst_teardown_");
    g_prefs_path = (dir / "PlayerPrefs.txt").string();
    KST_AppConfig config{};
    config.company_name = "Test Co";
    config.product_name = "Quendra";
    App app{};
    app.config = &config;
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(PlayerPrefs_OpenFile(&app, g_prefs_path.c_str()), 1);
    PlayerPrefs_SetInt(&app, "volume", 7);
    static const KST_TypeDesc watcher = {"PrefsWatcher", 4, 4, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                         nullptr, NotePrefsOnRemove};
    const int32_t type = Type_Register(&app, &watcher);
    ASSERT_GE(type, 0);
    ASSERT_NE(Component_Add(&app, Entity_Create(&app), type), nullptr);
    App_Destroy(&app);
    EXPECT_EQ(g_prefs_on_disk_at_teardown, 1);

    App again{};
    again.config = &config;
    ASSERT_EQ(PlayerPrefs_OpenFile(&again, g_prefs_path.c_str()), 1);
    EXPECT_EQ(PlayerPrefs_GetInt(&again, "volume", 0), 7);
    EXPECT_EQ(PlayerPrefs_GetInt(&again, "teardown", 0), 1);
    PlayerPrefs_Close(&again);
    std::filesystem::remove_all(dir);
}
