// Run-time build sources: the renderers or colliders a surface collects,
// filtered by its collection mode, layers and modifiers, as shapes in the
// surface's frame, and the surface's build and update calls.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "render/components/render_components.h"
#include "sprites/physics_shape/physics_shape.h"
#include "tilemap/cells/cell_info.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/grid/grid.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

const float kDegreesPerRadian = 57.29578f;
// Sources taken from rendered geometry when the surface does not collect colliders.
const int32_t kRenderTypes[] = {KST_TYPE_SPRITE_RENDERER, KST_TYPE_TILEMAP_RENDERER};
// Sources taken when use_geometry is 1; each type has its own case in NavMesh_ComponentSources.
const int32_t kColliderTypes[] = {KST_TYPE_BOX_COLLIDER2D,     KST_TYPE_CAPSULE_COLLIDER2D,
                                  KST_TYPE_CIRCLE_COLLIDER2D,  KST_TYPE_POLYGON_COLLIDER2D,
                                  KST_TYPE_EDGE_COLLIDER2D,    KST_TYPE_TILEMAP_COLLIDER2D};

// A growing array that owns its storage; Append drops a source when the array cannot grow.
struct SourceList {
    NavBuildSource* items = nullptr;
    int32_t count = 0, capacity = 0;
    ~SourceList() { free(items); }
    void Append(const NavBuildSource& source) {
        if (NavGrow(reinterpret_cast<void**>(&items), &capacity, count + 1, sizeof(NavBuildSource)))
            items[count++] = source;
    }
};

// Writes one source when it fits and always returns the next index, so callers can pass a null or
// full buffer and still learn how many sources they need. Points beyond 8 are dropped.
int PutSource(NavBuildSource* out, int index, int capacity, const float (*points)[2], int count, float radius,
              int area, const float* m) {
    if (count <= 0) return index;
    if (!out || index >= capacity) return index + 1;
    NavBuildSource& s = out[index];
    memset(&s, 0, sizeof s);
    s.point_count = std::min(count, 8);
    for (int i = 0; i < s.point_count; i++) {
        const float x = points[i][0], y = points[i][1];
        s.points[i] = m ? NavPoint2{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]} : NavPoint2{x, y};
    }
    // The radius scales by the longer matrix axis: a radius of 0.1 under axis lengths 2 and 3
    // becomes 0.3. Without a matrix, points and radius are taken as given.
    s.radius = m ? radius * std::max(std::hypot(m[0], m[1]), std::hypot(m[4], m[5])) : radius;
    s.area = area;
    return index + 1;
}

// Translation, angle in degrees and signed scale of a matrix.
void Decompose(const float m[16], float position[2], float* angle, float scale[2]) {
    position[0] = m[12];
    position[1] = m[13];
    *angle = std::atan2(m[1], m[0]) * kDegreesPerRadian;
    scale[0] = std::hypot(m[0], m[1]);
    scale[1] = std::hypot(m[4], m[5]);
    // A negative determinant means the matrix mirrors; the mirror goes on the y scale. A matrix
    // with m[0] = -1 and m[5] = 1 gives an angle of 180 and a scale of (1, -1).
    if (m[0] * m[5] - m[4] * m[1] < 0) scale[1] = -scale[1];
}

// The inverse of a surface frame: a turn about z and a translation.
void InverseFrame(float out[16], const float frame[16]) {
    const float c = frame[0], s = frame[1], tx = frame[12], ty = frame[13];
    memset(out, 0, 16 * sizeof(float));
    out[0] = c;
    out[1] = -s;
    out[4] = s;
    out[5] = c;
    out[10] = 1;
    out[12] = -(c * tx + s * ty);
    out[13] = s * tx - c * ty;
    out[15] = 1;
}

// Accumulator for Tilemap_ForEachCell: count advances for every cell shape, even when out is full.
struct CellSources {
    const Grid* grid;
    const float* m;
    int area;
    NavBuildSource* out;
    int capacity;
    int count;
};

void TileCellSource(void* user, const TilemapCellInfo* cell) {
    CellSources* c = static_cast<CellSources*>(user);
    // A cell without a tile adds no source.
    if (cell->tile == 0) return;
    const int32_t at[3] = {cell->x, cell->y, cell->z};
    float corners[18];
    // Each corner arrives as x, y, z; only x and y are kept, for at most 6 corners.
    const int32_t n = Grid_CellShapeLocal(c->grid, at, corners);
    float points[6][2];
    for (int32_t i = 0; i < n && i < 6; i++) {
        points[i][0] = corners[i * 3];
        points[i][1] = corners[i * 3 + 1];
    }
    c->count = PutSource(c->out, c->count, c->capacity, points, std::min(n, 6), 0, c->area, c->m);
}

// Returns how many sources the sprite needs, which can exceed capacity; only that many are
// written.
int SpriteSources(App* app, const SpriteRenderer* r, const float m[16], int area, NavBuildSource* out, int capacity) {
    const Sprite* sprite = r->sprite ? Sprite_Get(app, r->sprite) : nullptr;
    if (!sprite) return 0;
    const float fx = r->flip_x ? -1.0f : 1.0f, fy = r->flip_y ? -1.0f : 1.0f;
    // In draw mode 0 the sprite's physics shape pieces are used when there are any; otherwise, and
    // in other modes, its rectangle is.
    if (r->draw_mode == 0) {
        const ConvexPiece* pieces = nullptr;
        const int32_t n = Sprite_GetPhysicsShape(app, r->sprite, &pieces);
        if (n > 0 && pieces) {
            for (int32_t i = 0; i < n; i++) {
                float points[8][2];
                const int32_t count = std::min(pieces[i].count, 8);
                for (int32_t k = 0; k < count; k++) {
                    // Flipping mirrors each piece about the sprite's origin.
                    points[k][0] = pieces[i].points[k][0] * fx;
                    points[k][1] = pieces[i].points[k][1] * fy;
                }
                PutSource(out, i, capacity, points, count, 0, area, m);
            }
            return n;
        }
    }
    float w, h;
    if (r->draw_mode != 0 && r->size[0] > 0 && r->size[1] > 0) {
        w = r->size[0];
        h = r->size[1];
    } else {
        // A sprite of 200 by 100 pixels at 100 pixels per unit is 2 by 1 units; pixels_per_unit of
        // 0 or less falls back to 100.
        const float ppu = sprite->pixels_per_unit > 0 ? sprite->pixels_per_unit : 100.0f;
        w = sprite->width / ppu;
        h = sprite->height / ppu;
    }
    // The pivot sets where the rectangle sits around the origin: a pivot x of 0.5 and width 2 give
    // x from -1 to 1, before flipping.
    const float x0 = -sprite->pivot_x * w * fx, x1 = (1 - sprite->pivot_x) * w * fx;
    const float y0 = -sprite->pivot_y * h * fy, y1 = (1 - sprite->pivot_y) * h * fy;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    PutSource(out, 0, capacity, corners, 4, 0, area, m);
    return 1;
}

// The physics code places the shapes with the decomposed transform, so PutSource gets no matrix;
// at most 64 shapes are taken.
int ColliderSources(int type, const void* component, const float m[16], int area, NavBuildSource* out,
                    int capacity) {
    float position[2], angle, scale[2];
    Decompose(m, position, &angle, scale);
    ColliderShape2D shapes[64];
    const int n = Physics2D_ColliderShapes(type, component, position, angle, scale, shapes, 64);
    int written = 0;
    for (int i = 0; i < n && i < 64; i++) {
        // Empty shapes are skipped without using an output index.
        if (shapes[i].count <= 0) continue;
        written = PutSource(out, written, capacity, shapes[i].points, std::min(shapes[i].count, 8), shapes[i].radius,
                            area, nullptr);
    }
    return written;
}

// The tilemap collider's pieces in the tilemap's frame, moved by its offset.
int TilemapColliderSources(App* app, const void* component, const Tilemap* tilemap, const Grid* grid,
                           const float m[16], int area, NavBuildSource* out, int capacity) {
    const TilemapCollider2D* collider = static_cast<const TilemapCollider2D*>(component);
    if (collider->is_trigger) return 0;
    // The first call, with no buffer, asks only for the count; the second fills a buffer of that
    // size, and min guards against a smaller second answer.
    const int32_t n = Physics2D_TilemapShapes(app, tilemap, grid, collider->extrusion_factor, nullptr, 0);
    if (n <= 0) return 0;
    ConvexPiece* pieces = static_cast<ConvexPiece*>(malloc(size_t(n) * sizeof(ConvexPiece)));
    if (!pieces) return 0;
    const int32_t got = std::min(n, Physics2D_TilemapShapes(app, tilemap, grid, collider->extrusion_factor, pieces, n));
    int written = 0;
    for (int32_t i = 0; i < got; i++) {
        float points[8][2];
        const int32_t count = std::min(pieces[i].count, 8);
        for (int32_t k = 0; k < count; k++) {
            points[k][0] = pieces[i].points[k][0] + collider->offset[0];
            points[k][1] = pieces[i].points[k][1] + collider->offset[1];
        }
        written = PutSource(out, written, capacity, points, count, 0, area, m);
    }
    free(pieces);
    return written;
}

// Walks up the parents until entity 0; an entity counts as in its own subtree.
bool InSubtree(App* app, Entity entity, Entity root) {
    for (Entity e = entity; e; e = Transform_GetParent(app, e))
        if (e == root) return true;
    return false;
}

// Filter and frame state shared by one collection pass; agent_bit selects the surface's agent type
// in the masks of modifiers and volumes.
struct Collector {
    App* app;
    Entity surface_entity;
    const NavMeshSurface* surface;
    float inverse_frame[16];
    uint32_t agent_bit;
};

bool PassesEntity(const Collector& c, Entity e) {
    // collect_objects 2 keeps only the surface entity and its descendants.
    if (c.surface->collect_objects == 2 && !InSubtree(c.app, e, c.surface_entity)) return false;
    const uint32_t layer = Entity_GetLayer(c.app, e);
    // Layers 32 and above can have no bit in the 32-bit mask, so they are always left out.
    return layer < 32 && (c.surface->layer_mask >> layer) & 1u;
}

// The area of an entity's sources, or -1 when they are left out.
int AreaOf(const Collector& c, Entity e) {
    int area = c.surface->default_area;
    bool applied = false;
    // The nearest enabled modifier that applies decides: the entity's own, or an ancestor's that
    // has apply_to_children, and each must include this agent type.
    for (Entity x = e; x && !applied; x = Transform_GetParent(c.app, x)) {
        const NavMeshModifier* mod = static_cast<const NavMeshModifier*>(Component_Get(c.app, x, KST_TYPE_NAV_MESH_MODIFIER));
        if (!mod || !Component_IsEnabled(c.app, x, KST_TYPE_NAV_MESH_MODIFIER)) continue;
        if ((x != e && !mod->apply_to_children) || !(mod->affected_agents & c.agent_bit)) continue;
        if (mod->ignore_from_build) return -1;
        if (mod->override_area) area = mod->area;
        applied = true;
    }
    // collect_objects 3 keeps only entities that some modifier covers.
    if (!applied && c.surface->collect_objects == 3) return -1;
    return area < 0 ? -1 : area;
}

void GrowBounds(NavBuildBounds* b, const NavBuildBounds& box) {
    b->min_x = std::fmin(b->min_x, box.min_x);
    b->min_y = std::fmin(b->min_y, box.min_y);
    b->max_x = std::fmax(b->max_x, box.max_x);
    b->max_y = std::fmax(b->max_y, box.max_y);
}

// Written with ! and <= so that NaN bounds also count as empty.
bool Empty(const NavBuildBounds& b) { return !(b.min_x <= b.max_x) || !(b.min_y <= b.max_y); }

NavBuildBounds VolumeBounds(const NavMeshSurface* s) {
    return NavBuildBounds{s->center[0] - s->size[0] / 2, s->center[1] - s->size[1] / 2, s->center[0] + s->size[0] / 2,
                          s->center[1] + s->size[1] / 2};
}

// Gathers every accepted source into list in the surface frame, then reports the build bounds;
// returns the number of sources collected.
int CollectAll(App* app, Entity entity, SourceList* list, NavBuildBounds* out_bounds) {
    const NavMeshSurface* surface = static_cast<const NavMeshSurface*>(Component_Get(app, entity, KST_TYPE_NAV_MESH_SURFACE));
    if (!surface) return 0;
    NavWorld(app, 1);
    Collector c{app, entity, surface, {}, 1};
    float world[16], frame[16];
    Transform_WorldMatrix(world, app, entity);
    // The frame keeps only the surface's rotation and position, so sources keep their world size.
    NavMesh_SurfaceFrame(frame, world);
    InverseFrame(c.inverse_frame, frame);
    const int agent_count = NavMesh_AgentTypeCount(app);
    for (int i = 0; i < agent_count && i < 32; i++) {
        const NavAgentType* type = NavMesh_GetAgentTypeAt(app, i);
        if (type && type->id == surface->agent_type_id) {
            // Stays 1, the bit for the first agent type, when the surface's type is not found
            // among the first 32.
            c.agent_bit = 1u << i;
            break;
        }
    }

    NavBuildBounds accumulated{1e30f, 1e30f, -1e30f, -1e30f};
    // Shared scratch buffer for every component; it grows when one component needs more.
    int32_t scratch_capacity = 64;
    NavBuildSource* scratch = static_cast<NavBuildSource*>(malloc(size_t(scratch_capacity) * sizeof(NavBuildSource)));
    const bool colliders = surface->use_geometry == 1;
    const int32_t* types = colliders ? kColliderTypes : kRenderTypes;
    const int type_count = colliders ? int(std::size(kColliderTypes)) : int(std::size(kRenderTypes));
    for (int t = 0; t < type_count && scratch; t++) {
        const int32_t type = types[t];
        const KST_TypeDesc* desc = Type_Get(app, type);
        const char* items = static_cast<const char*>(Component_Items(app, type));
        const Entity* entities = Component_Entities(app, type);
        const int32_t n = Component_ActiveCount(app, type);
        // Component items are packed at the type's size; a missing size falls back to 1.
        const size_t stride = desc && desc->size ? size_t(desc->size) : 1;
        for (int32_t i = 0; i < n; i++) {
            const Entity e = entities[i];
            if (!PassesEntity(c, e)) continue;
            float object[16], m[16];
            Transform_WorldMatrix(object, app, e);
            Transform_MultiplyAffine(m, c.inverse_frame, object);
            const int area = AreaOf(c, e);
            if (area < 0) continue;
            const Tilemap* tilemap = nullptr;
            const Grid* grid = nullptr;
            if (type == KST_TYPE_TILEMAP_RENDERER || type == KST_TYPE_TILEMAP_COLLIDER2D) {
                tilemap = static_cast<const Tilemap*>(Component_Get(app, e, KST_TYPE_TILEMAP));
                grid = Tilemap_LayoutGrid(app, e);
                // Tilemap types need a Tilemap and a layout grid on the same entity, or they are
                // skipped.
                if (!tilemap || !grid) continue;
            }
            const void* component = items + stride * size_t(i);
            int32_t count = NavMesh_ComponentSources(app, type, component, tilemap, grid, m, area, scratch, scratch_capacity);
            if (count > scratch_capacity) {
                int32_t grown = scratch_capacity;
                while (grown < count && grown < (1 << 24)) grown *= 2;
                NavBuildSource* bigger = static_cast<NavBuildSource*>(realloc(scratch, size_t(grown) * sizeof(NavBuildSource)));
                if (bigger) {
                    scratch = bigger;
                    scratch_capacity = grown;
                    count = NavMesh_ComponentSources(app, type, component, tilemap, grid, m, area, scratch, scratch_capacity);
                }
            }
            // If growing failed, only the sources that fit in the old buffer are used.
            for (int32_t k = 0; k < std::min(count, scratch_capacity); k++)
                if (NavMeshSurface_AcceptSource(surface, &scratch[k], &accumulated)) list->Append(scratch[k]);
        }
    }
    free(scratch);

    const int32_t volumes = Component_ActiveCount(app, KST_TYPE_NAV_MESH_MODIFIER_VOLUME);
    const NavMeshModifierVolume* items =
        static_cast<const NavMeshModifierVolume*>(Component_Items(app, KST_TYPE_NAV_MESH_MODIFIER_VOLUME));
    const Entity* entities = Component_Entities(app, KST_TYPE_NAV_MESH_MODIFIER_VOLUME);
    // Modifier volumes skip the area and AcceptSource checks and do not widen the bounds.
    for (int32_t i = 0; i < volumes; i++) {
        if (!PassesEntity(c, entities[i]) || !(items[i].affected_agents & c.agent_bit)) continue;
        float object[16], m[16];
        Transform_WorldMatrix(object, app, entities[i]);
        Transform_MultiplyAffine(m, c.inverse_frame, object);
        NavBuildSource source;
        NavMesh_VolumeSource(&items[i], m, &source);
        list->Append(source);
    }

    const bool any = !Empty(accumulated);
    NavBuildBounds none{0, 0, 0, 0};
    // Without any accepted geometry, a zero box is passed, so the bounds come from the volume or
    // are zero.
    NavMeshSurface_BuildBounds(out_bounds, surface, any ? &accumulated : &none);
    return list->count;
}

// Collects the sources and fills both the build settings and the bounds as min x, min y, max x,
// max y.
int BuildSettingsAndBounds(App* app, Entity entity, NavMeshSurface* surface, SourceList* list,
                           KST_NavMeshBuildSettings* settings, float bounds[4]) {
    NavBuildBounds b;
    CollectAll(app, entity, list, &b);
    NavMeshSurface_BuildSettings(settings, app, surface);
    bounds[0] = b.min_x;
    bounds[1] = b.min_y;
    bounds[2] = b.max_x;
    bounds[3] = b.max_y;
    return list->count;
}

}  // namespace

// Keeps only rotation about z and the xy translation; cos and sin are recomputed, so a scaled
// matrix still gives unit axes.
float* NavMesh_SurfaceFrame(float out[16], const float world[16]) {
    const float angle = std::atan2(world[1], world[0]);
    const float c = std::cos(angle), s = std::sin(angle);
    memset(out, 0, 16 * sizeof(float));
    out[0] = c;
    out[1] = s;
    out[4] = -s;
    out[5] = c;
    out[10] = 1;
    out[12] = world[12];
    out[13] = world[13];
    out[15] = 1;
    return out;
}

// Returns 0 when the id is not found, the same as for the first agent type.
int NavMesh_AgentTypeIndex(App* app, int agent_type_id) {
    const int n = NavMesh_AgentTypeCount(app);
    for (int i = 0; i < n; i++) {
        const NavAgentType* type = NavMesh_GetAgentTypeAt(app, i);
        if (type && type->id == agent_type_id) return i;
    }
    return 0;
}

NavBuildBounds* NavMeshSurface_BuildBounds(NavBuildBounds* out, const NavMeshSurface* surface,
                                           const NavBuildBounds* collected) {
    if (!out) return out;
    // collect_objects 1 always uses the surface's volume box; other modes use the collected box,
    // or zeros when it is empty.
    if (surface && surface->collect_objects == 1) {
        *out = VolumeBounds(surface);
    } else if (collected && !Empty(*collected)) {
        *out = *collected;
    } else {
        *out = NavBuildBounds{0, 0, 0, 0};
    }
    return out;
}

KST_NavMeshBuildSettings* NavMeshSurface_BuildSettings(KST_NavMeshBuildSettings* out, App* app,
                                                       const NavMeshSurface* surface) {
    if (!out) return out;
    // Starts from the defaults, so a null surface yields plain default settings.
    KST_NavMeshBuildSettings_Default(out);
    if (!surface) return out;
    const NavAgentType* type = NavMesh_GetAgentType(app, surface->agent_type_id);
    out->agent_type_id = surface->agent_type_id;
    // Without a matching agent type, the radius falls back to 0.5 and the jump distance to 0.
    out->agent_radius = type ? type->radius : 0.5f;
    out->voxel_size = surface->override_voxel_size && surface->voxel_size > 0
                          ? surface->voxel_size
                          : NavMesh_AgentVoxelSize(app, surface->agent_type_id);
    // Overrides apply only with a positive value; the tile size otherwise is 256.
    out->tile_size = surface->override_tile_size && surface->tile_size > 0 ? surface->tile_size : 256;
    out->min_region_area = surface->min_region_area;
    out->generate_links = surface->generate_links ? 1 : 0;
    out->jump_distance = type ? type->jump_distance : 0.0f;
    return out;
}

int NavMeshSurface_AcceptSource(const NavMeshSurface* surface, const NavBuildSource* source,
                                NavBuildBounds* accumulated) {
    if (!surface || !source) return 0;
    // The source's box, grown by its radius; with no points it stays empty.
    NavBuildBounds box{1e30f, 1e30f, -1e30f, -1e30f};
    for (int i = 0; i < source->point_count && i < 8; i++) {
        box.min_x = std::fmin(box.min_x, source->points[i].x - source->radius);
        box.min_y = std::fmin(box.min_y, source->points[i].y - source->radius);
        box.max_x = std::fmax(box.max_x, source->points[i].x + source->radius);
        box.max_y = std::fmax(box.max_y, source->points[i].y + source->radius);
    }
    // In volume mode a source must overlap the surface's volume box; an empty box is rejected.
    // Other modes accept every source.
    if (surface->collect_objects == 1) {
        const NavBuildBounds v = VolumeBounds(surface);
        if (Empty(box) || box.max_x < v.min_x || box.min_x > v.max_x || box.max_y < v.min_y || box.min_y > v.max_y)
            return 0;
    }
    // Accepted sources with an empty box do not change the bounds.
    if (accumulated && !Empty(box)) GrowBounds(accumulated, box);
    return 1;
}

int NavMesh_ComponentSources(App* app, int type, const void* component, const Tilemap* tilemap, const Grid* grid,
                             const float m[16], int area, NavBuildSource* out, int capacity) {
    if (!component || !m) return 0;
    // Trigger colliders add no sources; types not handled here give 0.
    switch (type) {
        case KST_TYPE_SPRITE_RENDERER:
            return SpriteSources(app, static_cast<const SpriteRenderer*>(component), m, area, out, capacity);
        case KST_TYPE_BOX_COLLIDER2D:
            if (static_cast<const BoxCollider2D*>(component)->is_trigger) return 0;
            return ColliderSources(type, component, m, area, out, capacity);
        case KST_TYPE_CAPSULE_COLLIDER2D:
            if (static_cast<const CapsuleCollider2D*>(component)->is_trigger) return 0;
            return ColliderSources(type, component, m, area, out, capacity);
        case KST_TYPE_CIRCLE_COLLIDER2D:
            if (static_cast<const CircleCollider2D*>(component)->is_trigger) return 0;
            return ColliderSources(type, component, m, area, out, capacity);
        case KST_TYPE_POLYGON_COLLIDER2D:
            if (static_cast<const PolygonCollider2D*>(component)->is_trigger) return 0;
            return ColliderSources(type, component, m, area, out, capacity);
        case KST_TYPE_EDGE_COLLIDER2D: {
            const EdgeCollider2D* edge = static_cast<const EdgeCollider2D*>(component);
            if (edge->is_trigger) return 0;
            // One point buffer per thread, reused between calls; edge colliders beyond 1024 points
            // are cut short.
            static thread_local float points[1024 * 2];
            const int total = EdgeCollider2D_GetPoints(app, edge, points, 1024);
            return NavMesh_EdgeSources(edge, points, std::min(total, 1024), m, area, out, capacity);
        }
        case KST_TYPE_TILEMAP_RENDERER: {
            if (!tilemap || !grid) return 0;
            CellSources cells{grid, m, area, out, capacity, 0};
            Tilemap_ForEachCell(app, tilemap, TileCellSource, &cells);
            return cells.count;
        }
        case KST_TYPE_TILEMAP_COLLIDER2D:
            if (!tilemap || !grid) return 0;
            return TilemapColliderSources(app, component, tilemap, grid, m, area, out, capacity);
        default:
            return 0;
    }
}

int NavMesh_EdgeSources(const EdgeCollider2D* collider, const float* points, int count, const float m[16], int area,
                        NavBuildSource* out, int capacity) {
    // Turns each pair of consecutive placed points into a two-point source with the edge radius.
    if (!collider || !points || count < 2 || !m) return 0;
    float position[2], angle, scale[2];
    Decompose(m, position, &angle, scale);
    // Room for two points more than the input, the same count passed to
    // Physics2D_EdgeColliderPoints.
    float* placed = static_cast<float*>(malloc(size_t(count + 2) * 2 * sizeof(float)));
    if (!placed) return 0;
    float radius = 0;
    const int n = Physics2D_EdgeColliderPoints(collider, points, count, position, angle, scale, placed, count + 2, &radius);
    if (n < 2) {
        free(placed);
        return 0;
    }
    // Writes stop at capacity, while the return value still counts every segment: 5 points give 4.
    for (int i = 0; i + 1 < n && i < capacity && out; i++) {
        const float segment[2][2] = {{placed[i * 2], placed[i * 2 + 1]}, {placed[i * 2 + 2], placed[i * 2 + 3]}};
        PutSource(out, i, capacity, segment, 2, radius, area, nullptr);
    }
    free(placed);
    return n - 1;
}

// Writes one box source from the volume's centre and size and marks it as a volume with its
// override flag.
int NavMesh_VolumeSource(const NavMeshModifierVolume* volume, const float m[16], NavBuildSource* out) {
    if (!volume || !out) return 0;
    const float x0 = volume->center[0] - volume->size[0] / 2, x1 = volume->center[0] + volume->size[0] / 2;
    const float y0 = volume->center[1] - volume->size[1] / 2, y1 = volume->center[1] + volume->size[1] / 2;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    PutSource(out, 0, 1, corners, 4, 0, volume->area, m);
    out->volume = 1;
    out->override_obstacles = volume->override_obstacles;
    return 1;
}

int NavMeshSurface_CollectSources(App* app, Entity entity, NavBuildSource* out, int capacity,
                                  NavBuildBounds* out_bounds) {
    SourceList list;
    NavBuildBounds b{0, 0, 0, 0};
    const int count = CollectAll(app, entity, &list, &b);
    if (out_bounds) *out_bounds = b;
    // Returns the full count, which can exceed capacity; only the first capacity sources are
    // copied.
    if (out && count > 0 && capacity > 0) memcpy(out, list.items, size_t(std::min(count, capacity)) * sizeof(NavBuildSource));
    return count;
}

int NavMeshSurface_BuildNavMesh(App* app, Entity entity) {
    NavMeshSurface* surface = static_cast<NavMeshSurface*>(Component_Get(app, entity, KST_TYPE_NAV_MESH_SURFACE));
    if (!surface) return 0;
    SourceList list;
    KST_NavMeshBuildSettings settings;
    float bounds[4];
    BuildSettingsAndBounds(app, entity, surface, &list, &settings, bounds);
    // An id of 0 means the build failed; the surface keeps its old data.
    const int32_t id = NavMeshData_Build(app, &settings, list.items, list.count, bounds);
    if (!id) return 0;
    // The component pointer may have moved if the build added components: look it up again.
    surface = static_cast<NavMeshSurface*>(Component_Get(app, entity, KST_TYPE_NAV_MESH_SURFACE));
    if (!surface) return 0;
    const int32_t previous = surface->navmesh_data;
    surface->navmesh_data = id;
    // The old data is freed only when it is not the new id and NavMeshData_Path reports none for
    // it.
    if (previous && previous != id && !NavMeshData_Path(app, previous)) NavMeshData_Free(app, previous);
    return 1;
}

// Returns -1 with no surface; with no usable data, 1 after a successful full build and -1 after a
// failed one; otherwise NavMeshData_Update's result.
int NavMeshSurface_UpdateNavMesh(App* app, Entity entity) {
    NavMeshSurface* surface = static_cast<NavMeshSurface*>(Component_Get(app, entity, KST_TYPE_NAV_MESH_SURFACE));
    if (!surface) return -1;
    if (!surface->navmesh_data || !NavMeshData_Settings(app, surface->navmesh_data))
        return NavMeshSurface_BuildNavMesh(app, entity) ? 1 : -1;
    SourceList list;
    KST_NavMeshBuildSettings settings;
    float bounds[4];
    BuildSettingsAndBounds(app, entity, surface, &list, &settings, bounds);
    return NavMeshData_Update(app, surface->navmesh_data, list.items, list.count, bounds);
}
