// The built-in meshes and meshes made by code, without a GPU device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/render.h"
#include "tests/common/scratch_dir.h"

namespace {

// Asset_Init on a fresh scratch folder; the tests below expect the built-in meshes to be present
// with ids 1 to 6 afterwards.
struct Meshes : ::testing::Test {
    App app{};
    void SetUp() override {
        std::string root = Test_ScratchDir("kst_mesh_").string();
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
    }
    void TearDown() override { Asset_Shutdown(&app); }
};

// Computes the unnormalised cross product (b-a) x (c-a) of triangle t. Its direction follows the
// winding order, so its sign against the vertex normals shows which way the triangle faces.
void FaceNormal(const Mesh* m, int t, float n[3]) {
    const float* a = m->vertices[m->indices[t * 3]].position;
    const float* b = m->vertices[m->indices[t * 3 + 1]].position;
    const float* c = m->vertices[m->indices[t * 3 + 2]].position;
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

// The built-ins have ids 1 to 6 in table order, and Mesh_Find matches their exact names.
TEST_F(Meshes, BuiltinsHaveTheirShapes) {
    struct Expect {
        const char* name;
        int vertices, triangles;
        float min[3], max[3];
    };
    const Expect table[] = {
        {"Cube", 24, 12, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"Sphere", 561, 960, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"Capsule", 594, 1024, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
        {"Cylinder", 134, 128, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
        {"Plane", 121, 200, {-5, 0, -5}, {5, 0, 5}},
        {"Quad", 4, 2, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (int id = 1; id <= 6; id++) {
        const Expect& e = table[id - 1];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Mesh_Find(&app, e.name), id);
        const Mesh* m = Mesh_Get(&app, id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->vertex_count, e.vertices);
        EXPECT_EQ(m->index_count, e.triangles * 3);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_NEAR(m->bounds_min[axis], e.min[axis], 1e-5f);
            EXPECT_NEAR(m->bounds_max[axis], e.max[axis], 1e-5f);
        }
        for (int v = 0; v < m->vertex_count; v++) {
            const MeshVertex& x = m->vertices[v];
            // Each vertex normal must have unit length, and each uv must lie in [0,1] with 1e-6 of
            // slack.
            EXPECT_NEAR(std::sqrt(x.normal[0] * x.normal[0] + x.normal[1] * x.normal[1] + x.normal[2] * x.normal[2]),
                        1.0f, 1e-5f);
            EXPECT_TRUE(x.uv[0] >= -1e-6f && x.uv[0] <= 1.0f + 1e-6f && x.uv[1] >= -1e-6f && x.uv[1] <= 1.0f + 1e-6f);
        }
        // Every triangle faces the way its vertices' normals point.
        int against = 0;
        for (int t = 0; t < e.triangles; t++) {
            float n[3];
            FaceNormal(m, t, n);
            for (int k = 0; k < 3; k++) {
                const float* vn = m->vertices[m->indices[t * 3 + k]].normal;
                // Counts each vertex whose normal points away from its triangle's face normal.
                if (n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2] < 0.0f) against++;
            }
            for (int k = 0; k < 3; k++) EXPECT_LT(m->indices[t * 3 + k], uint32_t(m->vertex_count));
        }
        EXPECT_EQ(against, 0);
        EXPECT_EQ(Mesh_GPU(&app, id, nullptr, nullptr, nullptr), 0);  // no device, no buffers
    }
    // The cube stores every face as (0, 2, 1), (0, 3, 2).
    const Mesh* cube = Mesh_Get(&app, MESH_CUBE);
    // Each face is stored as (0, 2, 1) then (0, 3, 2).
    EXPECT_EQ(std::vector<uint32_t>(cube->indices, cube->indices + 6), (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
    // The sphere's first triangle: pole copy of column 1, then ring 1's columns 0 and 1, facing down and out.
    const Mesh* sphere = Mesh_Get(&app, MESH_SPHERE);
    EXPECT_EQ(std::vector<uint32_t>(sphere->indices, sphere->indices + 3), (std::vector<uint32_t>{1, 33, 34}));
    float n[3];
    FaceNormal(sphere, 0, n);
    EXPECT_LT(n[1], 0.0f);
    int64_t texture_bytes = 0, mesh_bytes = 0;
    Asset_MemoryUsage(&app, &texture_bytes, &mesh_bytes);
    // Each vertex costs 32 bytes, which is eight floats, and each index costs 4 bytes. The cube
    // alone is 24*32 + 12*3*4 = 768 + 144 = 912 bytes, and the six meshes total 1438*32 + 2326*12
    // = 73928.
    EXPECT_EQ(mesh_bytes, (24 + 561 + 594 + 134 + 121 + 4) * 32 + (12 + 960 + 1024 + 128 + 200 + 2) * 3 * 4);
}

TEST_F(Meshes, LookupsAndCreation) {
    // Lookup is case-sensitive, and an empty or null name finds nothing. Ids outside 1 to 6 give
    // null.
    EXPECT_EQ(Mesh_Find(&app, "cube"), 0);
    EXPECT_EQ(Mesh_Find(&app, ""), 0);
    EXPECT_EQ(Mesh_Find(&app, nullptr), 0);
    EXPECT_EQ(Mesh_Get(&app, 0), nullptr);
    EXPECT_EQ(Mesh_Get(&app, 7), nullptr);
    EXPECT_STREQ(Mesh_Get(&app, 6)->name, "Quad");

    const MeshVertex tri[3] = {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{2, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 3, -1}, {0, 0, 1}, {0, 1}}};
    const uint32_t good[3] = {0, 1, 2}, outside[3] = {0, 1, 3}, four[4] = {0, 1, 2, 0};
    // Create returns 0 and adds nothing when the index count is not a multiple of 3, an index
    // reaches the vertex count, a count is zero, or an array is null.
    EXPECT_EQ(Mesh_Create(&app, tri, 3, four, 4), 0);
    EXPECT_EQ(Mesh_Create(&app, tri, 3, outside, 3), 0);
    EXPECT_EQ(Mesh_Create(&app, tri, 0, good, 3), 0);
    EXPECT_EQ(Mesh_Create(&app, nullptr, 3, good, 3), 0);
    EXPECT_EQ(Mesh_Create(&app, tri, 3, nullptr, 3), 0);
    EXPECT_EQ(Mesh_Create(&app, tri, 3, good, 0), 0);
    EXPECT_EQ(Mesh_Get(&app, 7), nullptr);
    // The first accepted mesh takes id 7, the next after the built-ins. It gets an empty name that
    // Mesh_Find does not match, its own copy of the vertices, and bounds computed from them: y up
    // to 3 and z down to -1.
    EXPECT_EQ(Mesh_Create(&app, tri, 3, good, 3), 7);
    const Mesh* made = Mesh_Get(&app, 7);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "");
    EXPECT_NE(made->vertices, tri);  // a copy
    EXPECT_EQ(made->bounds_max[1], 3.0f);
    EXPECT_EQ(made->bounds_min[2], -1.0f);
    EXPECT_EQ(Mesh_Find(&app, ""), 0);
    EXPECT_EQ(Mesh_GPU(&app, 7, nullptr, nullptr, nullptr), 0);

    App none{};
    // Without Asset_Init, building the built-ins fails, Create returns 0 and Get finds nothing.
    EXPECT_EQ(Mesh_InitBuiltins(&none), 0);
    EXPECT_EQ(Mesh_Create(&none, tri, 3, good, 3), 0);
    EXPECT_EQ(Mesh_Get(&none, 1), nullptr);
}

}  // namespace
