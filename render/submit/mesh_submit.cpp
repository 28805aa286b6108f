// Mesh adders of render lists.

#include "render/submit/mesh_submit.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "render/render.h"
#include "render/renderer.h"
#include "render/view/view.h"

namespace {

const float kWhite[4] = {1, 1, 1, 1};

// Copies the top three rows of the column-major matrix m into c0..c2. The element in row i, column
// k sits at m[k * 4 + i], and the fourth row is not stored. A translation at m[12], m[13], m[14]
// therefore lands in c0[3], c1[3], c2[3].
void WriteInstance(MeshInstance* row, const float* m, const float* color) {
    float* c[3] = {row->c0, row->c1, row->c2};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++) c[i][k] = m[k * 4 + i];
    memcpy(row->color, color, sizeof row->color);
}

}  // namespace

// Adds one instance and one entry. A null list or params, or a mesh id that Mesh_Get does not
// know, adds nothing. The bounding sphere is computed before the list's lock is taken.
void RenderList_AddMesh(App* app, RenderList* list, const MeshDrawParams* p) {
    if (!list || !p) return;
    const Mesh* mesh = Mesh_Get(app, p->mesh);
    if (!mesh) return;
    float center[3], radius;
    int mirrored;
    MeshSphere(mesh, p->world, center, &radius, &mirrored);
    std::lock_guard lock(list->mutex);
    MeshInstance* row = static_cast<MeshInstance*>(RenderList_Reserve(list, RENDER_LIST_MESH_INSTANCES, 1));
    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    // If either reservation fails, this returns before any count moves, so nothing half-written is
    // counted. first is the instance count before the bump below, which is the index of the row
    // just reserved.
    if (!row || !e) return;
    WriteInstance(row, p->world, p->color);
    memset(e, 0, sizeof *e);
    e->kind = DRAW_ENTRY_MESH;
    e->mirrored = uint8_t(mirrored);
    e->first = list->arrays[RENDER_LIST_MESH_INSTANCES].count;
    e->count = 1;
    e->mesh = p->mesh;
    e->material = p->material;
    // The block goes through RenderList_EntryBlock, unlike the UI-quad adder, which stores the
    // caller's block unchanged.
    e->property_block = RenderList_EntryBlock(list, p->property_block);
    e->sorting_layer = int32_t(p->sorting_layer);
    e->order_in_layer = p->order_in_layer;
    e->layer = p->layer < 32 ? p->layer : 0;
    memcpy(e->sphere_center, center, sizeof center);
    e->sphere_radius = radius;
    list->arrays[RENDER_LIST_MESH_INSTANCES].count++;
    list->arrays[RENDER_LIST_ENTRIES].count++;
}

void Render_DrawMesh(App* app, const MeshDrawParams* params) {
    RenderList_AddMesh(app, Render_FrameList(app), params);
}

// Splits the instances by whether their matrix mirrors: pass 0 gathers the plain ones and pass 1
// the mirrored ones, and each pass adds at most one entry. The scratch arrays hold 12 bytes (3
// floats) per centre and 4 bytes per radius. If any allocation fails, nothing is added and all are
// still freed. Layer and property block stay zero in these entries.
void RenderList_AddMeshes(App* app, RenderList* list, int32_t mesh_id, int32_t material, const float* matrices,
                          const float* colors, int32_t count, uint32_t sorting_layer, int32_t order_in_layer) {
    if (!list || !matrices || count <= 0) return;
    const Mesh* mesh = Mesh_Get(app, mesh_id);
    if (!mesh) return;
    float* centers = static_cast<float*>(malloc(size_t(count) * 12));
    float* radii = static_cast<float*>(malloc(size_t(count) * 4));
    uint8_t* mirrors = static_cast<uint8_t*>(malloc(size_t(count)));
    float* pass_centers = static_cast<float*>(malloc(size_t(count) * 12));
    float* pass_radii = static_cast<float*>(malloc(size_t(count) * 4));
    if (centers && radii && mirrors && pass_centers && pass_radii) {
        for (int32_t i = 0; i < count; i++) {
            int mirrored;
            MeshSphere(mesh, matrices + size_t(i) * 16, centers + size_t(i) * 3, radii + i, &mirrored);
            mirrors[i] = uint8_t(mirrored);
        }
        // Both arrays are reserved once for the worst case, count rows and two entries, so the
        // passes write through RenderList_Rows without reserving again.
        std::lock_guard lock(list->mutex);
        if (RenderList_Reserve(list, RENDER_LIST_MESH_INSTANCES, count) &&
            RenderList_Reserve(list, RENDER_LIST_ENTRIES, 2)) {
            RenderArray& instances = list->arrays[RENDER_LIST_MESH_INSTANCES];
            for (int pass = 0; pass < 2; pass++) {
                int32_t first = instances.count, n = 0;
                MeshInstance* rows = RenderList_Rows<MeshInstance>(list, RENDER_LIST_MESH_INSTANCES);
                for (int32_t i = 0; i < count; i++) {
                    // With mirrors {0, 1, 0}, pass 0 writes instances 0 and 2 at first and first +
                    // 1 as one entry of count 2. Pass 1 then writes instance 1 at first + 2, since
                    // instances.count moved by 2 in between.
                    if (mirrors[i] != pass) continue;
                    WriteInstance(rows + first + n, matrices + size_t(i) * 16,
                                  colors ? colors + size_t(i) * 4 : kWhite);
                    // These arrays are compacted to this pass's n instances, so BlockSphere
                    // encloses only this entry's spheres.
                    memcpy(pass_centers + size_t(n) * 3, centers + size_t(i) * 3, 12);
                    pass_radii[n] = radii[i];
                    n++;
                }
                // A pass without instances adds no entry, so an all-plain call gives exactly one
                // entry.
                if (n == 0) continue;
                DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES) +
                               list->arrays[RENDER_LIST_ENTRIES].count;
                memset(e, 0, sizeof *e);
                e->kind = DRAW_ENTRY_MESH;
                e->mirrored = uint8_t(pass);
                e->first = first;
                e->count = n;
                e->mesh = mesh_id;
                e->material = material;
                e->sorting_layer = int32_t(sorting_layer);
                e->order_in_layer = order_in_layer;
                BlockSphere(pass_centers, pass_radii, n, e->sphere_center, &e->sphere_radius);
                instances.count += n;
                list->arrays[RENDER_LIST_ENTRIES].count++;
            }
        }
    }
    free(centers);
    free(radii);
    free(mirrors);
    free(pass_centers);
    free(pass_radii);
}

void Render_DrawMeshes(App* app, int32_t mesh, int32_t material, const float* matrices, const float* colors,
                       int32_t count, uint32_t sorting_layer, int32_t order_in_layer) {
    RenderList_AddMeshes(app, Render_FrameList(app), mesh, material, matrices, colors, count, sorting_layer,
                         order_in_layer);
}
