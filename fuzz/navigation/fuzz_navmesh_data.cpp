// The navigation data reader on arbitrary files. Whatever it reads is placed
// as an instance (tile setup and border links run on the crafted data), one
// tile is reset, both triangulations are made, a path query, a raycast, a
// move and the wall queries run over it, and a save of it reads back and
// saves to the very same bytes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "../fuzz_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"

static App* Engine() {
    static App* app = FuzzNewAssetApp("Assets/Nav");
    return app;
}

// Queries between points spread over the placed instance's bounds.
static void RunQueries(App* app, uint32_t handle) {
    NavMeshWorld* world = NavWorld(app, 0);
    const NavInstance* instance = NavInstanceOf(world, handle);
    if (!instance) return;
    const float* b = instance->bounds;
    const float w = b[2] - b[0], h = b[3] - b[1];
    if (!(w >= 0 && h >= 0 && w < 1e7f && h < 1e7f)) return;
    const NavPoint2 points[4] = {{b[0] + w * 0.25f, b[1] + h * 0.3f},
                                 {b[0] + w * 0.8f, b[1] + h * 0.7f},
                                 {b[0] + w * 0.5f, b[1] + h * 0.5f},
                                 {b[0] - 1, b[3] + 1}};
    const float reach = w + h + 1;
    for (int i = 0; i < 4; i++) {
        const NavPoint2 from = points[i], to = points[(i + 1) % 4];
        NavMeshPath path;
        if (NavMesh_CalculatePath(app, from, to, nullptr, &path) &&
            (path.corner_count < 1 || path.corner_count > NAV_PATH_MAX_CORNERS || path.status == NAV_PATH_INVALID))
            __builtin_trap();
        NavQueryHit hit;
        NavMesh_Raycast(app, from, to, &hit, nullptr);
        NavMesh_FindClosestEdge(app, from, &hit, nullptr);
        NavPoint2 on;
        const NavPolyRef ref = NavFindNearest(world, from, reach, 0, 0xFFFFFFFFu, &on);
        NavPoint2 end_on;
        const NavPolyRef end_ref = NavFindNearest(world, to, reach, 0, 0xFFFFFFFFu, &end_on);
        NavRaycastRef(world, ref, on, to, 0xFFFFFFFFu, &hit);
        NavPolyRef visited[16];
        int32_t count = 0;
        NavMoveAlongSurface(world, ref, on, to, 0xFFFFFFFFu, visited, 16, &count);
        if (ref && (count < 1 || count > 16)) __builtin_trap();
        NavQuery* query = NavQueryFor(world, 0);
        NavPoint2 walls[64];
        if (NavLocalWalls(world, query, ref, on, reach, 0xFFFFFFFFu, walls, 64) > 32) __builtin_trap();
        NavClosestEdge(world, query, ref, on, 0xFFFFFFFFu, &hit);
        NavPathPoly polys[64];
        NavFindPath(world, query, ref, on, end_ref, end_on, 0xFFFFFFFFu, polys, 64, &count, nullptr);
        if (count < 0 || count > 64) __builtin_trap();
        NavPoint2 corners[32];
        NavStraightPath(world, on, end_on, polys, count, corners, nullptr, nullptr, 32);
    }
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
    RunQueries(app, handle);
    NavMeshTriangulation tri;
    if (NavMesh_CalculateTriangulation(app, &tri)) NavMesh_FreeTriangulation(&tri);
    if (NavMeshData_Triangulation(app, id, &tri)) NavMesh_FreeTriangulation(&tri);

    if (NavMeshData_Found(app, id)) {
        if (!NavMeshData_SaveAs(app, id, "Assets/Nav/first.kstnav")) __builtin_trap();
        const std::string first = Slurp("Assets/Nav/first.kstnav");
        // Freed first: the grids of all data together have a budget, and the
        // copy must fit in it whatever the original took.
        NavMeshData_Free(app, id);
        FuzzWriteFile(FuzzScratchFolder() + "/Assets/Nav/again.kstnav", first.data(), first.size());
        int32_t again = NavMeshData_Load(app, "Assets/Nav/again.kstnav");
        if (!NavMeshData_Found(app, again) || !NavMeshData_SaveAs(app, again, "Assets/Nav/second.kstnav"))
            __builtin_trap();
        if (Slurp("Assets/Nav/second.kstnav") != first) __builtin_trap();
    }
    NavMesh_Shutdown(app);
    return 0;
}
