// Path queries on a surface made by the build driver around 300 box
// obstacles, saved and loaded again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_query.h"
#include "obstacle_field.h"
#include "world/world.h"

namespace fs = std::filesystem;

// Each run gets a temporary asset folder named by process id, with Assets/Nav inside so the saved
// file has somewhere to go.
class NavBuiltSurface : public ::testing::Test {
protected:
    App app{};
    std::string folder;
    void SetUp() override {
        folder = (fs::temp_directory_path() / ("kst_navquery_build_" + std::to_string(getpid()))).string();
        fs::remove_all(folder);
        fs::create_directories(folder + "/Assets/Nav");
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
    }
    // Shutdown runs in reverse order; the error_code form keeps a failed folder removal from
    // throwing.
    void TearDown() override {
        NavMesh_Shutdown(&app);
        World_Clear(&app);
        Asset_Shutdown(&app);
        World_Shutdown(&app);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

TEST_F(NavBuiltSurface, SeededPathsReachTheirEndsOverTheMesh) {
    const int32_t built = navfield::Build(&app, 77);
    // The built data is saved, freed and loaded again, so every query runs on data read back from
    // the file.
    ASSERT_NE(built, 0);
    ASSERT_EQ(NavMeshData_SaveAs(&app, built, "Assets/Nav/field.kstnav"), 1);
    NavMeshData_Free(&app, built);
    const int32_t loaded = NavMeshData_Load(&app, "Assets/Nav/field.kstnav");
    ASSERT_TRUE(NavMeshData_Found(&app, loaded));
    const float origin[2] = {0, 0};
    // Placing at the origin without rotation makes data and world coordinates coincide.
    ASSERT_NE(NavMesh_AddNavMeshData(&app, loaded, origin, 0), 0u);

    uint32_t seed = 4242;
    int paths = 0;
    // Pairs are drawn until 300 land on the mesh, within at most 2000 attempts; the final check
    // expects at least 200.
    for (int attempt = 0; attempt < 2000 && paths < 300; attempt++) {
        NavPoint2 a{navfield::Unit(&seed) * 100, navfield::Unit(&seed) * 100};
        NavPoint2 b{navfield::Unit(&seed) * 100, navfield::Unit(&seed) * 100};
        NavQueryHit ha, hb;
        if (!NavMesh_SamplePosition(&app, a, &ha, 0, nullptr) || !NavMesh_SamplePosition(&app, b, &hb, 0, nullptr))
            continue;  // inside an obstacle or its margin
        paths++;
        NavMeshPath path;
        ASSERT_EQ(NavMesh_CalculatePath(&app, a, b, nullptr, &path), 1) << attempt;
        EXPECT_EQ(path.status, NAV_PATH_COMPLETE) << attempt;
        ASSERT_GE(path.corner_count, 1);
        EXPECT_NEAR(path.corners[path.corner_count - 1].x, b.x, 1e-4) << attempt;
        EXPECT_NEAR(path.corners[path.corner_count - 1].y, b.y, 1e-4) << attempt;
        // No path can be shorter than the straight line; 1e-3 allows for rounding.
        EXPECT_GE(NavMeshPath_Length(&path) + 1e-3f, std::hypot(b.x - a.x, b.y - a.y));
        // The midpoint of every corner segment must lie on the mesh, so that no segment cuts
        // through an obstacle there.
        for (int32_t i = 1; i < path.corner_count; i++) {
            const NavPoint2 mid{(path.corners[i - 1].x + path.corners[i].x) / 2,
                                (path.corners[i - 1].y + path.corners[i].y) / 2};
            NavQueryHit hit;
            ASSERT_EQ(NavMesh_SamplePosition(&app, mid, &hit, 1e-4f, nullptr), 1) << attempt << " segment " << i;
            EXPECT_LE(hit.distance, 1e-4f);
        }
    }
    EXPECT_GE(paths, 200);
}
