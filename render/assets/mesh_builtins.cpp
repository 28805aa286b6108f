// The six built-in meshes, built procedurally at start-up. Every triangle is
// wound so that its right-handed normal points along its vertices' normals.

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "render/assets/mesh_internal.h"

namespace {

// Growable arrays for one mesh under construction; error latches on the first failed growth, after
// which every add is a no-op, so the caller checks once at the end.
struct MeshBuilder {
    MeshVertex* vertices;
    int32_t vertex_count;
    int32_t vertex_capacity;
    uint32_t* indices;
    int32_t index_count;
    int32_t index_capacity;
    bool error;
};

const float kPi = 3.14159265358979323846f;

void AddVertex(MeshBuilder* b, float px, float py, float pz, float nx, float ny, float nz, float u, float v) {
    if (b->error) return;
    if (!Asset_Grow(reinterpret_cast<void**>(&b->vertices), &b->vertex_capacity, b->vertex_count + 1,
                    sizeof(MeshVertex))) {
        b->error = true;
        return;
    }
    // The vertex's index is its position in this array, which triangle indices refer to later.
    b->vertices[b->vertex_count++] = MeshVertex{{px, py, pz}, {nx, ny, nz}, {u, v}};
}

void AddTriangle(MeshBuilder* b, uint32_t a, uint32_t c1, uint32_t c2) {
    if (b->error) return;
    if (!Asset_Grow(reinterpret_cast<void**>(&b->indices), &b->index_capacity, b->index_count + 3,
                    sizeof(uint32_t))) {
        b->error = true;
        return;
    }
    // The three vertices must already be added; these references into the vertex array are taken
    // after the index array grows, which does not move the vertex array.
    const MeshVertex& va = b->vertices[a];
    const MeshVertex& vb = b->vertices[c1];
    const MeshVertex& vc = b->vertices[c2];
    float e1[3], e2[3], n[3];
    for (int i = 0; i < 3; i++) {
        e1[i] = vb.position[i] - va.position[i];
        e2[i] = vc.position[i] - va.position[i];
        // The sum of the three vertex normals is the facing the triangle should have.
        n[i] = va.normal[i] + vb.normal[i] + vc.normal[i];
    }
    float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // When the edge cross product points against the summed normal, c1 and c2 swap to flip the
    // winding. For the quad's first triangle, e1 = (0,1,0) and e2 = (1,1,0) give a cross product
    // of (0,0,-1); against normals (0,0,-1) the dot is 3, so it is kept.
    bool keep = cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] >= 0.0f;
    b->indices[b->index_count++] = a;
    b->indices[b->index_count++] = keep ? c1 : c2;
    b->indices[b->index_count++] = keep ? c2 : c1;
}

// Step k of 32 around the y axis; k = 32 is a full turn, so the seam gets a second vertex with u =
// 1.
float Theta(int k) { return float(k) * 2.0f * kPi / 32.0f; }

void BuildCube(MeshBuilder* b) {
    // For each face normal n, u is the face's up axis and t = u × n its right axis; for n =
    // (0,0,-1) that is t = (-1,0,0).
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const float corners[4][4] = {{-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 1, 1}, {-0.5f, -0.5f, 0, 1}};
    for (const auto& n : normals) {
        float u[3] = {0, 1, 0};
        // Top and bottom faces take z as up, because y would be parallel to their normal.
        if (std::fabs(n[1]) > 0.5f) u[1] = 0, u[2] = 1;
        float t[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
        uint32_t base = uint32_t(b->vertex_count);
        for (const auto& c : corners) {
            float p[3];
            // Corners are spread along t and u and pushed out by half a unit along n; each face
            // has its own 4 vertices, 24 in all, so normals and uvs stay per face.
            for (int i = 0; i < 3; i++) p[i] = c[0] * t[i] + c[1] * u[i] + 0.5f * n[i];
            AddVertex(b, p[0], p[1], p[2], n[0], n[1], n[2], c[2], c[3]);
        }
        // Two triangles per face; AddTriangle corrects the winding of each.
        AddTriangle(b, base, base + 1, base + 2);
        AddTriangle(b, base, base + 2, base + 3);
    }
}

// A sphere (half_length 0) or a capsule: latitude rings from the bottom pole
// up; a capsule repeats the equator ring, once per hemisphere centre.
void BuildRound(MeshBuilder* b, float half_length) {
    int rings = 0;
    for (int i = 0; i <= 16; i++) {
        // i runs from 0 to 16, giving 17 latitudes from -90 to +90 degrees in 11.25-degree steps.
        float degrees = float(i) * 11.25f - 90.0f;
        float phi = degrees * kPi / 180.0f;
        // Only a capsule repeats the equator (i = 8, 0 degrees), so a sphere has 17 rings and the
        // capsule 18.
        int copies = half_length > 0.0f && i == 8 ? 2 : 1;
        for (int copy = 0; copy < copies; copy++) {
            // The lower half moves down by half_length and the upper half up; the first equator
            // copy goes down and the second up, and the band between them is the straight side.
            float offset = degrees < 0.0f || (copies == 2 && copy == 0) ? -half_length : half_length;
            float cos_phi = std::cos(phi), sin_phi = std::sin(phi);
            for (int k = 0; k <= 32; k++) {
                float cos_t = std::cos(Theta(k)), sin_t = std::sin(Theta(k));
                // y spans -0.5 to 0.5 for the sphere and -1 to 1 for the capsule.
                float y = sin_phi * 0.5f + offset;
                // v = 0.5 - y / (2 * half_length + 1) maps the top to 0 and the bottom to 1: for
                // the capsule, y = 1 gives 0 and y = -1 gives 1.
                AddVertex(b, cos_t * cos_phi * 0.5f, y, sin_t * cos_phi * 0.5f, cos_t * cos_phi, sin_phi,
                          sin_t * cos_phi, float(k) / 32.0f, 0.5f - y / (2.0f * half_length + 1.0f));
            }
            rings++;
        }
    }
    // 33 vertices per ring, k from 0 to 32.
    auto at = [](int ring, int k) { return uint32_t(ring * 33 + k); };
    // Ring 0 is the bottom pole, 33 copies of one point, so each segment needs just one triangle
    // into ring 1.
    for (int k = 1; k <= 32; k++) AddTriangle(b, at(0, k), at(1, k - 1), at(1, k));
    // Two triangles per segment between rings j and j + 1; for the sphere j runs from 1 to 14, and
    // for the capsule j = 8 is the straight side between the two equator copies.
    for (int j = 1; j <= rings - 3; j++)
        for (int k = 1; k <= 32; k++) {
            AddTriangle(b, at(j, k - 1), at(j + 1, k - 1), at(j, k));
            AddTriangle(b, at(j, k), at(j + 1, k - 1), at(j + 1, k));
        }
    // The last ring is the top pole, fanned against the ring below it.
    for (int k = 0; k <= 31; k++) AddTriangle(b, at(rings - 2, k), at(rings - 1, k), at(rings - 2, k + 1));
}

void BuildCylinder(MeshBuilder* b) {
    // Side columns of radius 0.5 from y = -1 to 1: even indices at the bottom, odd at the top, 66
    // vertices.
    for (int k = 0; k <= 32; k++) {
        float c = std::cos(Theta(k)), s = std::sin(Theta(k));
        AddVertex(b, c * 0.5f, -1.0f, s * 0.5f, c, 0, s, float(k) / 32.0f, 1.0f);
        AddVertex(b, c * 0.5f, 1.0f, s * 0.5f, c, 0, s, float(k) / 32.0f, 0.0f);
    }
    // Each even l closes the quad between the column before it and column l / 2.
    for (uint32_t l = 2; l <= 64; l += 2) {
        AddTriangle(b, l - 2, l - 1, l);
        AddTriangle(b, l, l - 1, l + 1);
    }
    // Each cap gets its own vertices with flat normals along y, so its shading does not bend with
    // the side's; its uvs map the circle into the unit square.
    for (float d : {-1.0f, 1.0f}) {
        // The centre's index is taken before it is added, so the rim follows it at centre + 1
        // onwards.
        uint32_t centre = uint32_t(b->vertex_count);
        AddVertex(b, 0, d, 0, 0, d, 0, 0.5f, 0.5f);
        for (int k = 0; k <= 32; k++) {
            float c = std::cos(Theta(k)), s = std::sin(Theta(k));
            AddVertex(b, c * 0.5f, d, s * 0.5f, 0, d, 0, c * 0.5f + 0.5f, 0.5f - s * 0.5f);
        }
        for (uint32_t k = 0; k <= 31; k++) AddTriangle(b, centre, centre + 1 + k, centre + 2 + k);
    }
}

void BuildPlane(MeshBuilder* b) {
    // An 11 by 11 grid of vertices, one unit apart, from -5 to 5 on x and z, facing +y.
    for (int r = 0; r <= 10; r++)
        for (int c = 0; c <= 10; c++)
            AddVertex(b, float(c - 5), 0, float(r - 5), 0, 1, 0, float(c) / 10.0f, 1.0f - float(r) / 10.0f);
    for (uint32_t r = 0; r < 10; r++)
        for (uint32_t c = 0; c < 10; c++) {
            // The row stride is 11, so corner + 11 is the vertex below and corner + 12 the one
            // diagonally across.
            uint32_t corner = r * 11 + c;
            AddTriangle(b, corner, corner + 11, corner + 1);
            AddTriangle(b, corner + 1, corner + 11, corner + 12);
        }
}

void BuildQuad(MeshBuilder* b) {
    // A unit quad in the xy plane, facing -z.
    AddVertex(b, -0.5f, -0.5f, 0, 0, 0, -1, 0, 1);
    AddVertex(b, -0.5f, 0.5f, 0, 0, 0, -1, 0, 0);
    AddVertex(b, 0.5f, 0.5f, 0, 0, 0, -1, 1, 0);
    AddVertex(b, 0.5f, -0.5f, 0, 0, 0, -1, 1, 1);
    AddTriangle(b, 0, 1, 2);
    AddTriangle(b, 0, 2, 3);
}

struct Builtin {
    const char* name;
    void (*build)(MeshBuilder* b);
};

// The order must match the ids 1 to 6, because Mesh_InitBuiltins requires each mesh to land on its
// position plus one.
const Builtin kBuiltins[] = {
    {"Cube", BuildCube},
    {"Sphere", [](MeshBuilder* b) { BuildRound(b, 0.0f); }},
    {"Capsule", [](MeshBuilder* b) { BuildRound(b, 0.5f); }},
    {"Cylinder", BuildCylinder},
    {"Plane", BuildPlane},
    {"Quad", BuildQuad},
};

}  // namespace

int Mesh_InitBuiltins(App* app) {
    if (!app || !app->assets) return 0;
    AssetDatabase* db = app->assets;
    // Row 0 is reserved and zeroed, so id 0 can mean no mesh and the first built-in gets id 1.
    if (!Asset_Grow(&db->meshes.items, &db->meshes.capacity, 1, sizeof(Mesh))) return 0;
    memset(db->meshes.items, 0, sizeof(Mesh));
    db->meshes.count = 1;
    for (int32_t id = 1; id <= 6; id++) {
        MeshBuilder builder{};
        kBuiltins[id - 1].build(&builder);
        // When building or adding fails the arrays are still the builder's and are freed here;
        // built-ins added before stay in the table.
        if (builder.error || Mesh_Add(app, kBuiltins[id - 1].name, builder.vertices, builder.vertex_count,
                                      builder.indices, builder.index_count) != id) {
            free(builder.vertices);
            free(builder.indices);
            return 0;
        }
    }
    return 1;
}
