// Navigation polygons as one triangle list, for drawing and inspection.
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "navigation/navmesh/nav_world.h"

// Appends one tile's vertices and fan triangles to out. The caller keeps the capacities across
// calls so NavGrow can keep doubling them. A vertex is its grid cell plus the tile offset in
// cells, times the voxel size: vertex 10 in tile_x 2, with tile_size 256 and voxel 0.25, gives (10
// + 512) * 0.25 = 130.5. That point is then mapped to world space when an instance is given.
// Returns 0 on allocation failure, with out partly filled.
int AppendTriangulation(NavMeshTriangulation* out, int32_t* vertex_capacity, int32_t* index_capacity,
                        const NavTile* tile, const KST_NavMeshBuildSettings* settings, const NavInstance* instance) {
    const int32_t base = out->vertex_count;
    if (!NavGrow(reinterpret_cast<void**>(&out->vertices), vertex_capacity, base + tile->vert_count, 2 * sizeof(float)))
        return 0;
    const float v = settings->voxel_size;
    const int64_t t = settings->tile_size;
    for (int32_t k = 0; k < tile->vert_count; k++) {
        NavPoint2 p{(float(tile->verts[k * 2]) + float(tile->tile_x * t)) * v,
                    (float(tile->verts[k * 2 + 1]) + float(tile->tile_y * t)) * v};
        if (instance) p = NavToWorld(instance, p);
        out->vertices[(base + k) * 2] = p.x;
        out->vertices[(base + k) * 2 + 1] = p.y;
    }
    out->vertex_count = base + tile->vert_count;

    for (int32_t p = 0; p < tile->poly_count; p++) {
        const NavPoly& poly = tile->polys[p];
        // Polygons with fewer than three vertices give no triangle.
        if (poly.vert_count < 3) continue;
        const int32_t needed = out->index_count + 3 * (poly.vert_count - 2);
        const int32_t before = *index_capacity;
        if (!NavGrow(reinterpret_cast<void**>(&out->indices), index_capacity, needed, sizeof(int32_t))) return 0;
        // areas holds one entry per triangle. It is resized only when the index array grew, to
        // index capacity / 3 + 1 entries, so every triangle slot fits.
        if (*index_capacity != before) {
            uint8_t* areas = static_cast<uint8_t*>(realloc(out->areas, size_t(*index_capacity / 3 + 1)));
            if (!areas) return 0;
            out->areas = areas;
        }
        // Fans from vertex 0, so n vertices give n - 2 triangles. For example, five vertices give
        // (0,1,2), (0,2,3) and (0,3,4).
        for (int k = 1; k + 1 < poly.vert_count; k++) {
            out->areas[out->index_count / 3] = poly.area;
            out->indices[out->index_count++] = base + poly.verts[0];
            out->indices[out->index_count++] = base + poly.verts[k];
            out->indices[out->index_count++] = base + poly.verts[k + 1];
        }
    }
    return 1;
}

// Frees and zeroes, so the struct reads as empty afterwards and a second call frees nothing.
void NavMesh_FreeTriangulation(NavMeshTriangulation* triangulation) {
    if (!triangulation) return;
    free(triangulation->vertices);
    free(triangulation->indices);
    free(triangulation->areas);
    memset(triangulation, 0, sizeof *triangulation);
}

// Triangulates a data row in its own data space, with no instance transform. On failure, the
// partial output is released and out is left empty.
int NavMeshData_Triangulation(App* app, int32_t id, NavMeshTriangulation* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    const NavMeshDataRow* row = NavDataAt(NavWorld(app, 0), id);
    if (!row) return 0;
    int32_t vertex_capacity = 0, index_capacity = 0;
    for (int32_t i = 0; i < row->tile_count; i++) {
        if (!AppendTriangulation(out, &vertex_capacity, &index_capacity, &row->tiles[i], &row->settings, nullptr)) {
            NavMesh_FreeTriangulation(out);
            return 0;
        }
    }
    return 1;
}

// Triangulates every placed instance in world space, using the tiles each instance currently
// holds. Having no world gives an empty result and returns 1.
int NavMesh_CalculateTriangulation(App* app, NavMeshTriangulation* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return 1;
    int32_t vertex_capacity = 0, index_capacity = 0;
    // Slot 0 is never used.
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        const NavInstance* instance = NavInstanceAt(world, slot);
        const NavMeshDataRow* row = instance ? NavDataAt(world, instance->data_id) : nullptr;
        if (!row) continue;
        for (int32_t i = 0; i < instance->tile_count; i++) {
            if (!AppendTriangulation(out, &vertex_capacity, &index_capacity, instance->tiles[i].current,
                                     &row->settings, instance)) {
                NavMesh_FreeTriangulation(out);
                return 0;
            }
        }
    }
    return 1;
}
