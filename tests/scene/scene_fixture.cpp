/*
 * Sets up the world that every scene test runs in, including a test component type named
 * Everything. Everything gets a field table that maps each scene "field" name to a field kind and
 * a struct offset, add and remove callbacks, and the type descriptor that ties them together.
 * SetUp clears and hooks the log, initialises the world, registers the type, subscribes to the
 * three scene events so they are recorded into the fixture's events vector, and creates a
 * temporary folder for the test. TearDown undoes these steps in reverse. Write, TakeLog and Find
 * serve the tests by saving files, draining captured log lines and looking up entities by name.
 */
#include "scene_fixture.h"

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/log/log.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/types/type_registry.h"
#include "world/world.h"

namespace fs = std::filesystem;


// A scene line "field <name> <kind> <value>" is matched against these names, and each entry names
// the kind the builder parses and the offset in Everything where it writes the value. Names in a
// file that are absent here, such as "nosuch", build nothing.
static const KST_FieldDesc everything_fields[] = {
    {"float", FIELD_FLOAT, offsetof(Everything, f)},
    {"float2", FIELD_FLOAT2, offsetof(Everything, f2)},
    {"float3", FIELD_FLOAT3, offsetof(Everything, f3)},
    {"float4", FIELD_FLOAT4, offsetof(Everything, f4)},
    {"int", FIELD_INT, offsetof(Everything, i)},
    {"uint", FIELD_UINT, offsetof(Everything, u)},
    {"bool", FIELD_BOOL, offsetof(Everything, b)},
    {"entity", FIELD_ENTITY, offsetof(Everything, e)},
    {"color", FIELD_COLOR, offsetof(Everything, color)},
    {"sprite", FIELD_SPRITE, offsetof(Everything, sprite)},
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(Everything, sorting_layer)},
    {"mesh", FIELD_MESH, offsetof(Everything, mesh)},
    {"material", FIELD_MATERIAL, offsetof(Everything, material)},
    {"text", FIELD_TEXT, offsetof(Everything, text)},
    {"font", FIELD_FONT, offsetof(Everything, font)},
    {"event", FIELD_EVENT, offsetof(Everything, event)},
    {"prefab", FIELD_PREFAB, offsetof(Everything, prefab)},
    {"audio", FIELD_AUDIO, offsetof(Everything, audio)},
    {"animator_controller", FIELD_ANIMATOR_CONTROLLER, offsetof(Everything, animator_controller)},
    {"physics_material2d", FIELD_PHYSICS_MATERIAL2D, offsetof(Everything, physics_material2d)},
    {"tile", FIELD_TILE, offsetof(Everything, tile)},
    {"tilemap_cells", FIELD_TILEMAP_CELLS, offsetof(Everything, tilemap_cells)},
    {"curve", FIELD_MINMAX_CURVE, offsetof(Everything, curve)},
    {"gradient", FIELD_MINMAX_GRADIENT, offsetof(Everything, gradient)},
    {"volume_profile", FIELD_VOLUME_PROFILE, offsetof(Everything, volume_profile)},
    {"line_points", FIELD_LINE_POINTS, offsetof(Everything, line_points)},
    {"entity_list", FIELD_ENTITY_LIST, offsetof(Everything, entity_list)},
    {"sprite_library", FIELD_SPRITE_LIBRARY, offsetof(Everything, sprite_library)},
    {"sprite_library_entries", FIELD_SPRITE_LIBRARY_ENTRIES, offsetof(Everything, sprite_library_entries)},
    {"sprite_shape_profile", FIELD_SPRITE_SHAPE_PROFILE, offsetof(Everything, sprite_shape_profile)},
    {"timeline_asset", FIELD_TIMELINE_ASSET, offsetof(Everything, timeline_asset)},
    {"signal_asset", FIELD_SIGNAL_ASSET, offsetof(Everything, signal_asset)},
    {"navmesh_data", FIELD_NAVMESH_DATA, offsetof(Everything, navmesh_data)},
    {"feedbacks", FIELD_FEEDBACKS, offsetof(Everything, feedbacks)},
};

// Defaults the scene values must overwrite (or, for malformed values, keep).
static void EverythingOnAdd(App*, void* record, Entity) {
    // The marker values differ from anything the sample scene writes. A field left at -1, -3, -100
    // or "varsayilan" shows that the builder skipped its line, while any other value shows that
    // the line was applied.
    Everything* e = static_cast<Everything*>(record);
    e->f = -1.0f;
    e->f3[0] = e->f3[1] = e->f3[2] = -3.0f;
    e->i = -100;
    strcpy(e->text, "varsayilan");
}

// Runs when the component is removed, during Entity_Destroy or World_Clear, and frees the list
// handle the builder allocated, so each built entity list is released together with its owner.
static void EverythingOnRemove(App* app, void* record, Entity) {
    EntityList_Free(app, static_cast<Everything*>(record)->entity_list);
}

// The field count is derived from the array size, so adding a row to everything_fields needs no
// second edit here.
const KST_TypeDesc everything_desc = {
    "Everything", sizeof(Everything), alignof(Everything), 0, 0, 0, 0, everything_fields,
    (int32_t)(sizeof everything_fields / sizeof everything_fields[0]), nullptr, nullptr, nullptr,
    EverythingOnAdd, EverythingOnRemove,
};

// The mutex guards g_log, which CaptureLog fills and which SetUp and TakeLog empty.
static std::mutex g_log_mutex;
static std::vector<std::string> g_log;

static int CaptureLog(void*, int, const char* message) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.push_back(message);
    return 0;
}

// user is the fixture's events vector. A 12-byte payload is read as three uint32 values and
// appended, which yields lines such as "SceneLoaded 3 0 1". Other payload sizes record only the
// event name.
static void RecordEvent(App* app, uint32_t name_id, const void* payload, int32_t size, void* user) {
    auto* events = static_cast<std::vector<std::string>*>(user);
    const uint32_t* values = static_cast<const uint32_t*>(payload);
    std::string line = Event_Name(app, name_id);
    if (size == 12) line += " " + std::to_string(values[0]) + " " + std::to_string(values[1]) + " " +
                            std::to_string(values[2]);
    events->push_back(line);
}

void SceneTest::SetUp() {
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        g_log.clear();
    }
    // The handler is installed before World_Init, so messages logged during initialisation are
    // captured as well.
    KST_SetLogHandler(CaptureLog, nullptr);
    ASSERT_EQ(World_Init(&app), 1);
    everything = Type_Register(&app, &everything_desc);
    ASSERT_GE(everything, 92);
    // Passing &events makes every test's scene events land in its own fixture member, where tests
    // compare them as whole vectors.
    for (const char* name : {"SceneLoaded", "SceneUnloaded", "ActiveSceneChanged"})
        Event_Subscribe(&app, name, RecordEvent, &events, 0);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name is built from the process id, the suite name and the test name, so
    // concurrent runs and separate tests each get their own directory.
    folder = (fs::temp_directory_path() /
              ("kst_scene_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name()))
                 .string();
    // Removing the folder first means a test never sees files left behind by an earlier run.
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void SceneTest::TearDown() {
    // The world is cleared before EntityLists_Shutdown, so EverythingOnRemove can still free lists
    // while the list store exists.
    World_Clear(&app);
    World_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    KST_SetLogHandler(nullptr, nullptr);
    // The error_code overload reports failures instead of throwing, so TearDown cannot fail while
    // cleaning up.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string SceneTest::Write(const std::string& name, const std::string& text) {
    std::string path = folder + "/" + name;
    // Parent directories are created so that names with a subfolder, such as
    // "Scenes/Ana.kstscene", can be written.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> SceneTest::TakeLog() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::vector<std::string> lines;
    // Swapping in an empty vector both returns the captured lines and clears the log for the next
    // call.
    lines.swap(g_log);
    return lines;
}

Entity SceneTest::Find(const char* name) {
    uint32_t end = Entity_IndexEnd(&app);
    // Scans every slot up to Entity_IndexEnd, skips empty slots (a zero entity) and returns the
    // first live entity whose name matches, or 0 if none does.
    for (uint32_t i = 0; i < end; i++) {
        Entity e = Entity_AtIndex(&app, i);
        if (e && strcmp(Entity_GetName(&app, e), name) == 0) return e;
    }
    return 0;
}
