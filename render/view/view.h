#pragma once
// View preparation: a RenderView becomes the sorted list of everything it
// draws. Gathering and culling, sort keys and sorting, sorting groups, masks
// and render-list entries.

#include <cstdint>

#include "render/render_rows.h"
#include "render/view/render_view.h"

struct App;
struct Renderer;
struct RenderList;
struct Sprite;
struct Mesh;
struct SpriteShapeGeometry;

// The sorted pairs of the view (owned by the renderer, valid until the next
// call), or null when the view draws nothing. `culled` counts drawables the
// frustum rejected.
SortPair* PrepareView(App* app, const RenderView* view, int32_t* pair_count, int32_t* culled);
// The view item array and silhouette slots the pairs of PrepareView index.
ViewItem* Render_ViewItems(App* app);
SilhouetteSlot* Render_ViewSilhouettes(App* app);
// The sorting groups of the last prepared view (numbered from 1) and their count.
const SortGroup* Render_ViewGroups(App* app, int32_t* count);

// ---- culling
void PrepareViewInfo(const Renderer* renderer, const RenderView* view, ViewInfo* info);
int SphereVisible(const ViewInfo* info, const float center[3], float radius);
int LayerCulled(const ViewInfo* info, Entity entity);
int Render_ViewSphereVisible(App* app, const RenderView* view, const float center[3], float radius);
int TileChunkVisible(void* view_info, const float center[3], float radius);
int LayerIndex(const ViewInfo* info, uint32_t sorting_layer);

// ---- bounding spheres
void MeshSphere(const Mesh* mesh, const float* world, float center[3], float* radius, int* mirrored);
void ShapeSphere(float min_x, float min_y, float max_x, float max_y, const float* world, float center[3],
                 float* radius);
// A batch's index count when its range lies inside the geometry's index
// array, else 0: a damaged geometry draws less, never outside its arrays.
int32_t ShapeBatchIndexCount(const SpriteShapeGeometry* geometry, int32_t batch);
// Writes one triangle-form SpriteInstance per index triple of
// indices[first, first + count): the vertices through the world matrix, their
// texture coordinates and the packed colour. Returns the rows written.
int32_t ShapeWrite(const SpriteShapeGeometry* geometry, int32_t first, int32_t count, const float* world,
                   const uint32_t color[2], SpriteInstance* out);
// The sphere around n spheres; centre (0, 0, 0) and radius 0 for n <= 0.
void BlockSphere(const float* centers, const float* radii, int32_t n, float center[3], float* radius);
void Render_SphereOf(const float* centers, const float* radii, int32_t count, float center[3], float* radius);

// ---- keys and sorting
uint64_t Render_TransparentKey(int32_t layer_index, int32_t order, float distance, uint32_t tie);
uint64_t Render_OpaqueKey(uint32_t cls, int32_t material, int32_t tie, float depth);
float Distance(const ViewInfo* info, const float point[3]);
// Classifies a mesh item (opaque or transparent) and writes its type and key.
uint64_t MeshKey(App* app, const ViewInfo* info, ViewItem* item, int mirrored, const float center[3],
                 uint32_t sorting_layer, int32_t order);
void SpriteSortPoint(float out[3], const Sprite* sprite, const float* world, int32_t mode, int flip_x, int flip_y,
                     int sized, const float size[2], const float fallback[3]);
SortPair* RadixSort(SortPair* pairs, SortPair* scratch, int32_t count);
// Stable sort by key; `varying` is the OR of all keys xor their AND (every
// bit that differs between keys must be set). Returns pairs or scratch.
SortPair* SortPairs(App* app, Renderer* renderer, SortPair* pairs, SortPair* scratch, int32_t count,
                    uint64_t varying);
int ComparePairStable(const SortPair& a, const SortPair& b);

// ---- silhouettes
// The key from which on items no longer take part in silhouettes.
uint64_t SilhouettePointKey(const Renderer* renderer, const ViewInfo* info);
// Inserts the silhouette copies into the sorted pairs (maybe moving them to a
// grown array) and raises the pair count; may turn silhouettes off.
SortPair* SilhouettePass(App* app, Renderer* renderer, SortPair* pairs, int32_t* pair_count, int32_t items_written);

// ---- sorting groups, masks and render-list entries
void BuildWorldGroups(App* app, Renderer* renderer, const ViewInfo* info, int world_usable);
int32_t ExpandGroup(Renderer* renderer, int32_t group, SortPair* out, int32_t position);
// Sorts n pairs with the view's groups; null when an array cannot grow.
SortPair* SortWithGroups(App* app, Renderer* renderer, SortPair* pairs, SortPair* scratch, int32_t n);
void PrepareItemState(App* app, const ViewInfo* info, RenderList* list, const DrawEntry* entry, ViewItem* item,
                      SilhouetteSlot* silhouette);
// The rows, material and key of a mesh entry's item.
void EntryMeshItem(App* app, const ViewInfo* info, RenderList* list, const DrawEntry* entry, ViewItem* item);
// The rows, texture, material, draw type and state of a sprite, text or UI
// entry's item (no key); 0 for another kind.
int EntryQuadItem(Renderer* renderer, RenderList* list, const DrawEntry* entry, ViewItem* item);
int32_t ItemBlockBound(Renderer* renderer, RenderList* list, const DrawEntry* entry);
int AddMaskItems(App* app, Renderer* renderer, const ViewInfo* info, const SpriteMask* mask, const float* world,
                 uint32_t layer, ViewItem* out, int32_t* mask_counter);

// The state a triangle item of a world renderer (skin or sprite-shape piece)
// takes from its component; the caller sets rows, texture, occlusion and key.
template <typename Renderer2D>
void TriangleItemState(ViewItem* item, const Renderer2D* r, int32_t group) {
    item->material = r->material;
    item->block = r->property_block;
    item->group = group;
    item->kind = DRAW_ENTRY_SPRITES;
    item->type = DRAW_TYPE_TRIANGLES;
    item->instance_source = INSTANCE_PREPARED;
    item->unlit = r->unlit;
    item->mask_interaction = r->mask_interaction == 1 || r->mask_interaction == 2 ? uint8_t(r->mask_interaction) : 0;
}
