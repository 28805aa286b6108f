// The navigation data reader on arbitrary files. Whatever it reads is placed
// as an instance (tile setup and border links run on the crafted data), one
// tile is reset, both triangulations are made, and a save of it reads back
// and saves to the very same bytes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "../fuzz_scratch.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"

static int Quiet(void*, int, const char*) { return 0; }

static App* Engine() {
    static App* app = [] {
        KST_SetLogHandler(Quiet, nullptr);
        App* a = new App{};
        std::filesystem::create_directories(FuzzScratchFolder() + "/Assets/Nav");
        Asset_Init(a, FuzzScratchFolder().c_str(), nullptr);
        return a;
    }();
    return app;
}

static std::string Slurp(const std::string& asset_path) {
    uint64_t length = 0;
    char* bytes = static_cast<char*>(KST_LoadFile((FuzzScratchFolder() + "/" + asset_path).c_str(), &length));
    std::string s = bytes ? std::string(bytes, length) : std::string();
    if (bytes) KST_FreeFile(bytes);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    FuzzWriteFile(FuzzScratchFolder() + "/Assets/Nav/input.kstnav", data, size);
    int32_t id = NavMeshData_Load(app, "Assets/Nav/input.kstnav");
    if (!id) __builtin_trap();
    const float at[2] = {1.5f, -2};
    uint32_t handle = NavMesh_AddNavMeshData(app, id, at, 30);
    NavMeshWorld* world = NavWorld(app, 0);
    if (NavMeshData_Found(app, id) && NavMeshData_Stats(app, id).tile_count > 0) {
        if (!handle) __builtin_trap();
        NavInstanceTileReset(world, int32_t(handle & 0xFFFF), 0);
    }
    NavMeshTriangulation tri;
    if (NavMesh_CalculateTriangulation(app, &tri)) NavMesh_FreeTriangulation(&tri);
    if (NavMeshData_Triangulation(app, id, &tri)) NavMesh_FreeTriangulation(&tri);

    if (NavMeshData_Found(app, id)) {
        if (!NavMeshData_SaveAs(app, id, "Assets/Nav/first.kstnav")) __builtin_trap();
        const std::string first = Slurp("Assets/Nav/first.kstnav");
        FuzzWriteFile(FuzzScratchFolder() + "/Assets/Nav/again.kstnav", first.data(), first.size());
        int32_t again = NavMeshData_Load(app, "Assets/Nav/again.kstnav");
        if (!NavMeshData_Found(app, again) || !NavMeshData_SaveAs(app, again, "Assets/Nav/second.kstnav"))
            __builtin_trap();
        if (Slurp("Assets/Nav/second.kstnav") != first) __builtin_trap();
    }
    NavMesh_Shutdown(app);
    return 0;
}
