// The obstacle step of the navigation update: one record per obstacle with
// its shape and its moving/stationary state, carving obstacles cut out of the
// tiles they touch (rebuilt in parallel from the stored area grids), and the
// snapshot of all obstacles that the agents steer around and push out of.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_world/nav_update_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

const float kDegreesPerRadian = 57.29578f;

// |a - b| in degrees reduced to [0, 180]; a difference that is not a number
// counts as no turn.
float AngleDifference(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    // d != d holds only for NaN, which fmod yields when either angle is infinite or NaN.
    if (d != d) return 0;
    return d > 180.0f ? 360.0f - d : d;
}

float Length(NavPoint2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// One tile to rebuild in this update: its instance slot and tile index, the span [start, start +
// count) of its carved obstacles in the shared index array, and the tile the build job produced.
struct DirtyTile {
    int32_t slot;
    int32_t tile;
    // Filled by the prefix sum in CarveDirtyTiles; count is reset there and then filled again by
    // the second DealObstacles pass.
    int32_t start;
    int32_t count;
    NavTile built;
    uint8_t is_built;
    uint8_t failed;  // the build ran out of memory (not a tile skipped or refused for good)
};

// Tiles listed for rebuild in one update, without duplicates.
struct DirtyList {
    DirtyTile* entries;
    int32_t count, capacity;
    // Equal to the update's obstacle_serial; a tile whose carve_list_serial matches it is already
    // listed, which spares clearing any per-tile flag between updates.
    int32_t serial;
    uint8_t retry;  // some tile waits for the next update
};

// A tile whose rebuild could not be listed, made or put in for want of
// memory keeps what it had and is listed again by the next update.
void RetryLater(DirtyList* list, NavInstanceTile* tile) {
    tile->carve_retry = 1;
    list->retry = 1;
}

// Lists one tile at most once per update and stores the entry index on the tile, so DealObstacles
// can find the entry from the tile alone.
void MarkDirty(DirtyList* list, int32_t slot, NavInstance* instance, int32_t tile_index) {
    NavInstanceTile* tile = &instance->tiles[tile_index];
    // Already listed in this update: a second obstacle touching the same tile adds nothing.
    if (tile->carve_list_serial == list->serial) return;
    // When the list cannot grow, the tile is not stamped with the serial, so the next update lists
    // it again.
    if (!NavGrow(reinterpret_cast<void**>(&list->entries), &list->capacity, list->count + 1, sizeof(DirtyTile))) {
        RetryLater(list, tile);
        return;
    }
    DirtyTile& entry = list->entries[list->count];
    // Zeroed so count starts at 0 and the built tile is empty; UpdateObstacles frees built for
    // every entry, including entries never built.
    memset(&entry, 0, sizeof entry);
    entry.slot = slot;
    entry.tile = tile_index;
    tile->carve_list_serial = list->serial;
    tile->carve_entry_index = list->count++;
    // Listing clears the retry flag; RetryLater sets it again if the rebuild fails.
    tile->carve_retry = 0;
}

// Lists again the tiles that an earlier update could not rebuild.
void MarkRetries(NavMeshWorld* world, DirtyList* list) {
    // Slots start at 1, as in ForTilesIn, so slot 0 is never visited; instances without data are
    // skipped.
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (!instance->in_use || !NavDataAt(world, instance->data_id)) continue;
        for (int32_t t = 0; t < instance->tile_count; t++)
            if (instance->tiles[t].carve_retry) MarkDirty(list, slot, instance, t);
    }
}

// The listed tile of an entry, null when its instance or tile is gone.
NavInstanceTile* EntryTile(NavMeshWorld* world, const DirtyTile& entry) {
    NavInstance* instance = NavInstanceAt(world, entry.slot);
    // The index check also covers an instance whose tile count shrank after the tile was listed.
    return instance && entry.tile < instance->tile_count ? &instance->tiles[entry.tile] : nullptr;
}

// Min x, min y, max x, max y of a shape, grown by its radius.
void ShapeBounds(const NavBuildSource& shape, float out[4]) {
    // Starting at +1e30 and -1e30 lets the first point set every bound; with no points the box
    // stays inverted, and only the radius grows it.
    out[0] = out[1] = 1e30f;
    out[2] = out[3] = -1e30f;
    for (int32_t i = 0; i < shape.point_count; i++) {
        out[0] = std::fmin(out[0], shape.points[i].x);
        out[1] = std::fmin(out[1], shape.points[i].y);
        out[2] = std::fmax(out[2], shape.points[i].x);
        out[3] = std::fmax(out[3], shape.points[i].y);
    }
    out[0] -= shape.radius;
    out[1] -= shape.radius;
    out[2] += shape.radius;
    out[3] += shape.radius;
}

// Maps the four world corners of the box into the instance frame, takes their axis-aligned hull,
// and tests overlap with the tile bounds (min x, min y, max x, max y) grown by margin.
int TileTouches(const NavInstance* instance, const NavInstanceTile* tile, const float bounds[4], float margin) {
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    const NavPoint2 corners[4] = {{bounds[0], bounds[1]}, {bounds[2], bounds[1]}, {bounds[0], bounds[3]},
                                  {bounds[2], bounds[3]}};
    for (const NavPoint2& corner : corners) {
        const NavPoint2 d = NavToLocal(instance, corner);
        lo[0] = std::fmin(lo[0], d.x);
        lo[1] = std::fmin(lo[1], d.y);
        hi[0] = std::fmax(hi[0], d.x);
        hi[1] = std::fmax(hi[1], d.y);
    }
    // Edges count as touching, since the comparisons are inclusive.
    return lo[0] <= tile->bounds[2] + margin && hi[0] >= tile->bounds[0] - margin &&
           lo[1] <= tile->bounds[3] + margin && hi[1] >= tile->bounds[1] - margin;
}

// Calls visit(slot, instance, tile index) for every tile of every live
// instance with data that the world box, grown by the data's border, covers.
template <typename Visit>
void ForTilesIn(NavMeshWorld* world, const float bounds[4], Visit&& visit) {
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        const NavMeshDataRow* row = instance->in_use ? NavDataAt(world, instance->data_id) : nullptr;
        if (!row || instance->tile_count <= 0) continue;
        // Example: a border of 3 voxels at voxel_size 0.25 gives a margin of 0.75 world units, so
        // tiles whose border cells reach the shape are listed too.
        const float margin = float(row->border) * row->settings.voxel_size;
        int32_t range[4];
        // range holds the first and last tile x and y that the grown box covers; no range means
        // this instance has nothing there.
        if (!NavInstanceTileRange(world, instance, bounds, margin, range)) continue;
        // Computed in 64 bits so a huge or inverted range cannot overflow the product.
        const int64_t cells = (int64_t(range[2]) - range[0] + 1) * (int64_t(range[3]) - range[1] + 1);
        // The cheaper walk is chosen: with 10 tiles and a 5 by 5 range (25 cells) each tile is
        // tested with TileTouches; with 100 tiles and a 2 by 2 range only the 4 grid cells are
        // looked up. An empty range also takes the test path.
        if (int64_t(instance->tile_count) < cells || cells <= 0) {
            for (int32_t t = 0; t < instance->tile_count; t++)
                if (TileTouches(instance, &instance->tiles[t], bounds, margin)) visit(slot, instance, t);
        } else {
            for (int64_t y = range[1]; y <= range[3]; y++)
                for (int64_t x = range[0]; x <= range[2]; x++) {
                    // A negative index means no tile exists at that grid cell.
                    const int t = NavInstanceTileAt(instance, int(x), int(y));
                    if (t >= 0) visit(slot, instance, t);
                }
        }
    }
}

// Lists every tile, in every instance, that the shape grown by its radius and each data's border
// touches.
void MarkShape(NavMeshWorld* world, DirtyList* list, const NavBuildSource& shape) {
    float bounds[4];
    ShapeBounds(shape, bounds);
    ForTilesIn(world, bounds, [&](int32_t slot, NavInstance* instance, int32_t t) { MarkDirty(list, slot, instance, t); });
}

// The map is indexed by entity slot and holds a record index, or -1 for none; it grows only when
// grow is set, otherwise a slot beyond it yields null.
int32_t* MapEntry(NavUpdateState* state, Entity entity, int grow) {
    const uint32_t slot = Entity_SlotOf(entity);
    if (slot >= uint32_t(state->obstacle_map_size) &&
        (!grow || !NavGrowSlotMap(&state->obstacle_map, &state->obstacle_map_size, slot)))
        return nullptr;
    return &state->obstacle_map[slot];
}

NavObstacleRecord* FindRecord(NavUpdateState* state, Entity entity) {
    const int32_t* entry = MapEntry(state, entity, 0);
    // The bounds check guards entries that point past records removed since.
    if (!entry || *entry < 0 || *entry >= state->obstacle_count) return nullptr;
    NavObstacleRecord* record = &state->obstacles[*entry];
    // The entity comparison rejects a map entry left over from another entity that had the same
    // slot.
    return record->entity == entity ? record : nullptr;
}

// The current shape from the component and the world matrix.
void TakeShape(NavObstacleRecord* r, const NavMeshObstacle& o, const float m[16]) {
    // The lengths of the first two matrix columns are the x and y scales; a rotation leaves them
    // unchanged.
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]), sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // The rotation about z in degrees, taken from the direction of the x axis.
    const float a = std::atan2(m[1], m[0]) * kDegreesPerRadian;
    // Maps a point from the obstacle's local space into world space using the matrix's 2D
    // rotation, scale and translation.
    auto apply = [m](float x, float y) { return NavPoint2{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]}; };
    memset(&r->shape, 0, sizeof r->shape);
    r->shape.area = NAV_AREA_BLOCKED;
    if (o.shape == 1) {
        // A circle stays a circle under uneven scale by taking the larger axis: radius 0.5 with sx
        // 2 and sy 1 gives 1.
        const float radius = o.radius * std::fmax(sx, sy);
        r->circle = 1;
        r->shape.points[0] = apply(o.center[0], o.center[1]);
        r->shape.point_count = 1;
        r->shape.radius = radius;
        r->extents = NavPoint2{radius, radius};
        r->angle = 0;
        r->bounding_radius = radius;
    } else {
        const float hx = o.size[0] / 2, hy = o.size[1] / 2;
        // Corners run around the box, so points 0 and 2 are opposite; ShapeCentre depends on that
        // order.
        const float offsets[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        for (int i = 0; i < 4; i++) r->shape.points[i] = apply(o.center[0] + offsets[i][0], o.center[1] + offsets[i][1]);
        r->shape.point_count = 4;
        r->circle = 0;
        r->extents = NavPoint2{hx * sx, hy * sy};
        r->angle = a;
        // The half-diagonal: extents of 3 and 4 give a bounding radius of 5.
        r->bounding_radius = Length(r->extents);
    }
}

NavPoint2 ShapeCentre(const NavObstacleRecord& r) {
    if (r.circle) return r.shape.points[0];
    // The middle of the diagonal from corner 0 to corner 2 is the box centre, whatever its
    // rotation.
    return NavPoint2{(r.shape.points[0].x + r.shape.points[2].x) / 2, (r.shape.points[0].y + r.shape.points[2].y) / 2};
}

// A shape that is not finite throughout cannot be cut.
bool ShapeFinite(const NavObstacleRecord& r) {
    if (!std::isfinite(r.shape.radius) || !std::isfinite(r.bounding_radius)) return false;
    for (int32_t i = 0; i < r.shape.point_count; i++)
        if (!std::isfinite(r.shape.points[i].x) || !std::isfinite(r.shape.points[i].y)) return false;
    return true;
}

// Read-only input shared by all build jobs; indices is the flat array that the entries' start and
// count ranges refer to.
struct CarveContext {
    NavMeshWorld* world;
    NavUpdateState* state;
    DirtyList* list;
    const int32_t* indices;
};

// Each call builds entries [first, end) and writes only to those entries, so jobs need no locking.
// An entry skipped for bad data keeps failed at 0 and so is not retried.
void CarveBuildJob(void* user, int32_t first, int32_t end, int32_t) {
    const CarveContext* ctx = static_cast<const CarveContext*>(user);
    for (int32_t e = first; e < end; e++) {
        DirtyTile& entry = ctx->list->entries[e];
        entry.is_built = 0;
        entry.failed = 0;
        // A tile with no carving obstacle needs no build; CarveDirtyTiles resets it to its stored
        // data.
        if (entry.count <= 0) continue;
        const NavInstance* instance = NavInstanceAt(ctx->world, entry.slot);
        const NavMeshDataRow* row = instance ? NavDataAt(ctx->world, instance->data_id) : nullptr;
        if (!row || entry.tile >= row->tile_count) continue;
        const NavTile& data = row->tiles[entry.tile];
        const int32_t d = data.grid_width;
        // The stored area grid must be square with the tile plus a border on each side: a
        // tile_size of 64 with a border of 4 needs a width of 72.
        if (!data.areas || d <= 0 || d != row->settings.tile_size + 2 * row->border) continue;
        NavBuildSource* sources = static_cast<NavBuildSource*>(malloc(size_t(entry.count) * sizeof(NavBuildSource)));
        uint8_t* mask = static_cast<uint8_t*>(malloc(size_t(d) * size_t(d)));
        // Starts as out of memory, so a failed allocation or rasterisation is retried at the next
        // update.
        int status = NAV_TILE_NO_MEMORY;
        if (sources && mask) {
            for (int32_t k = 0; k < entry.count; k++) {
                // Shapes are in world space; each point is moved into the instance frame that the
                // tile grid uses.
                const NavObstacleRecord& r = ctx->state->obstacles[ctx->indices[entry.start + k]];
                sources[k] = r.carved_shape;
                for (int32_t p = 0; p < r.carved_shape.point_count; p++)
                    sources[k].points[p] = NavToLocal(instance, r.carved_shape.points[p]);
            }
            memset(mask, NAV_CELL_EMPTY, size_t(d) * size_t(d));
            // A mask left empty for want of memory would put the tile back uncut.
            if (NavBuild_Rasterize(sources, entry.count, row->settings.voxel_size, row->settings.tile_size,
                                   row->border, data.tile_x, data.tile_y, mask)) {
                // Rasterisation writes a value other than NAV_CELL_EMPTY where a shape covers a
                // cell; the build takes 1 for cut and 0 for open.
                for (int64_t i = 0; i < int64_t(d) * d; i++) mask[i] = mask[i] == NAV_CELL_EMPTY ? 0 : 1;
                status = NavBuild_TileStatus(&row->settings, row->border, data.areas, mask, data.tile_x, data.tile_y,
                                             &entry.built);
            }
        }
        entry.is_built = status == NAV_TILE_BUILT;
        // Only a build that memory stopped is tried again: one the tile's
        // limits refuse would be refused at every update.
        entry.failed = status == NAV_TILE_NO_MEMORY;
        free(sources);
        free(mask);
    }
}

// Counts (pass 0) or writes (pass 1) the carved obstacles of every listed tile.
void DealObstacles(NavMeshWorld* world, NavUpdateState* state, DirtyList* list, int32_t* indices) {
    for (int32_t i = 0; i < state->obstacle_count; i++) {
        const NavObstacleRecord& r = state->obstacles[i];
        if (!r.carved) continue;
        float bounds[4];
        ShapeBounds(r.carved_shape, bounds);
        // Uses the same box and tile walk as MarkShape, so an obstacle reaches exactly the tiles
        // it marked.
        ForTilesIn(world, bounds, [&](int32_t, NavInstance* instance, int32_t t) {
            const NavInstanceTile& tile = instance->tiles[t];
            // Tiles not listed in this update are passed over; their cuts stay as they are.
            if (tile.carve_list_serial != list->serial) return;
            DirtyTile& entry = list->entries[tile.carve_entry_index];
            // The pass with indices depends on counts reset to 0 and on the records and world not
            // changing since the counting pass, so that each entry receives exactly the slots it
            // counted.
            if (indices) indices[entry.start + entry.count] = i;
            entry.count++;
        });
    }
}

// Drops each record whose serial was not refreshed this update, meaning its component was not
// active, and relists the tiles it had cut.
void RemoveStale(NavMeshWorld* world, NavUpdateState* state, DirtyList* list) {
    for (int32_t i = 0; i < state->obstacle_count;) {
        NavObstacleRecord& r = state->obstacles[i];
        if (r.serial == state->obstacle_serial) {
            i++;
            continue;
        }
        // The tiles under the removed cut are rebuilt without it.
        if (r.carved) MarkShape(world, list, r.carved_shape);
        int32_t* entry = MapEntry(state, r.entity, 0);
        // The slot is cleared only when it still points at this record, not at one that took the
        // slot.
        if (entry && *entry == i) *entry = -1;
        const int32_t last = --state->obstacle_count;
        if (i != last) {
            // Swap-remove: the last record fills the gap and i is not advanced, so the moved
            // record is checked too.
            state->obstacles[i] = state->obstacles[last];
            if (int32_t* entry = MapEntry(state, state->obstacles[i].entity, 0)) *entry = i;
        }
    }
}

// Updates one obstacle's record from its component and world transform, and relists tiles whenever
// the carved region has to change.
void TrackObstacle(App* app, NavMeshWorld* world, NavUpdateState* state, DirtyList* list, Entity entity,
                   const NavMeshObstacle& o, float dt) {
    float m[16];
    Transform_WorldMatrix(m, app, entity);
    const NavPoint2 t{m[12], m[13]};
    const float a = std::atan2(m[1], m[0]) * kDegreesPerRadian;

    NavObstacleRecord* r = FindRecord(state, entity);
    if (!r) {
        // When the map or the records cannot grow, the obstacle goes untracked this update and is
        // tried again at the next.
        int32_t* entry = MapEntry(state, entity, 1);
        if (!entry || !NavGrow(reinterpret_cast<void**>(&state->obstacles), &state->obstacle_capacity,
                               state->obstacle_count + 1, sizeof(NavObstacleRecord)))
            return;
        *entry = state->obstacle_count;
        r = &state->obstacles[state->obstacle_count++];
        memset(r, 0, sizeof *r);
        r->entity = entity;
        // Starting position and anchor at the current place makes the first velocity zero and the
        // first movement check pass.
        r->anchor = r->position = t;
        r->anchor_angle = a;
        // A new obstacle counts as stationary, so it carves at once.
        r->stationary_time = o.time_to_stationary;
    }
    // Marks the record as seen in this update, so RemoveStale keeps it.
    r->serial = state->obstacle_serial;
    // A finite difference over the frame: 0.5 units in dt 0.02 gives 25 units per second; dt of 0
    // or less gives zero.
    r->velocity = dt > 0 ? NavPoint2{(t.x - r->position.x) / dt, (t.y - r->position.y) / dt} : NavPoint2{0, 0};
    r->position = t;
    TakeShape(r, o, m);

    // move_threshold also serves as the turn threshold, read as radians: 0.1 allows about 5.73
    // degrees.
    const float threshold_degrees = o.move_threshold * kDegreesPerRadian;
    // Distance is measured from the anchor, not the last frame, so slow drift adds up until it
    // passes the threshold; then the anchor moves.
    if (Length(NavPoint2{t.x - r->anchor.x, t.y - r->anchor.y}) > o.move_threshold ||
        AngleDifference(a, r->anchor_angle) > threshold_degrees) {
        r->moving = 1;
        r->stationary_time = 0;
        r->anchor = t;
        r->anchor_angle = a;
    } else {
        r->stationary_time += dt;
        // An obstacle becomes stationary only after time_to_stationary seconds with no threshold
        // crossing.
        if (r->stationary_time >= o.time_to_stationary) r->moving = 0;
    }

    const bool want = o.carving && (!o.carve_only_stationary || !r->moving) && ShapeFinite(*r);
    const NavPoint2 centre = ShapeCentre(*r);
    if (r->carved) {
        // Small moves below the thresholds keep the old cut, so an obstacle that jitters does not
        // rebuild tiles every frame.
        const bool unchanged =
            Length(NavPoint2{centre.x - r->carved_centre.x, centre.y - r->carved_centre.y}) <= o.move_threshold &&
            AngleDifference(r->angle, r->carved_angle) <= threshold_degrees &&
            std::fabs(r->extents.x - r->carved_extents.x) <= 1e-4f &&
            std::fabs(r->extents.y - r->carved_extents.y) <= 1e-4f && r->circle == r->carved_circle;
        if (want && unchanged && !r->recarve) return;
        // The old cut region is listed so its tiles are rebuilt, whether the cut moves or goes
        // away.
        MarkShape(world, list, r->carved_shape);
        r->recarve = 0;
        if (!want) {
            r->carved = 0;
            return;
        }
    }
    if (!want) return;
    // The new region is listed too, and its shape becomes the carved shape that DealObstacles
    // hands to the tiles.
    MarkShape(world, list, r->shape);
    r->carved_shape = r->shape;
    r->carved_centre = centre;
    r->carved_angle = r->angle;
    r->carved_extents = r->extents;
    r->carved_circle = r->circle;
    r->carved = 1;
}

// 0 when the obstacle lists could not be made: nothing is cut this frame.
int CarveDirtyTiles(App* app, NavMeshWorld* world, NavUpdateState* state, DirtyList* list) {
    // First pass: counts only, so one array can hold every entry's obstacle indices.
    DealObstacles(world, state, list, nullptr);
    int64_t total = 0;
    // Prefix sum: counts 2, 0, 3 give starts 0, 2, 2 and a total of 5.
    for (int32_t e = 0; e < list->count; e++) {
        list->entries[e].start = int32_t(total);
        total += list->entries[e].count;
        list->entries[e].count = 0;
    }
    // The total must fit int32 starts; at least one element is asked for, so an empty total does
    // not depend on what malloc(0) returns.
    int32_t* indices = total < INT32_MAX ? static_cast<int32_t*>(malloc(size_t(total > 0 ? total : 1) * sizeof(int32_t)))
                                         : nullptr;
    if (!indices) {
        // Everything carves again at the next update, and the listed tiles
        // are rebuilt then, also those that no obstacle cuts any more.
        NavObstaclesRecarve(state);
        for (int32_t e = 0; e < list->count; e++)
            if (NavInstanceTile* tile = EntryTile(world, list->entries[e])) RetryLater(list, tile);
        return 0;
    }
    DealObstacles(world, state, list, indices);

    CarveContext ctx{world, state, list, indices};
    // Results are read only after all jobs have completed.
    Job_Complete(app, Job_ParallelFor(app, CarveBuildJob, &ctx, list->count, 1, 0));
    for (int32_t e = 0; e < list->count; e++) {
        DirtyTile& entry = list->entries[e];
        // Entries skipped for bad data count as done; only an out-of-memory build is retried.
        int done = !entry.failed;
        if (entry.count <= 0) {
            // No obstacle cuts this tile any more, so it goes back to its stored, uncut state.
            done = NavInstanceTileReset(world, entry.slot, entry.tile);
        } else if (entry.is_built) {
            done = NavInstanceApplyTile(world, entry.slot, entry.tile, &entry.built);
        }
        // A tile that could not be reset or applied keeps its old state and is listed again next
        // time, unless it is gone.
        NavInstanceTile* tile = done ? nullptr : EntryTile(world, entry);
        if (tile) RetryLater(list, tile);
    }
    free(indices);
    return 1;
}

// Copies each record's steering data into the array handed to the agents.
void WriteSnapshot(NavMeshWorld* world, NavUpdateState* state) {
    int32_t rows = state->obstacle_count;
    if (!NavGrow(reinterpret_cast<void**>(&state->snapshot), &state->snapshot_capacity, rows,
                 sizeof(NavObstacleInfo)))
        rows = state->snapshot_capacity < rows ? state->snapshot_capacity : rows;
    for (int32_t i = 0; i < rows; i++) {
        const NavObstacleRecord& r = state->obstacles[i];
        NavObstacleInfo& row = state->snapshot[i];
        row.centre = ShapeCentre(r);
        row.extents = r.extents;
        row.velocity = r.velocity;
        row.angle = r.angle;
        row.bounding_radius = r.bounding_radius;
        row.circle = r.circle;
        row.carving = r.carved;
    }
    NavAgents_Obstacles(world, state->snapshot, rows);
}

}  // namespace

// The next TrackObstacle call relists each carved obstacle's tiles, even when its shape is
// unchanged; a null state is accepted.
void NavObstaclesRecarve(NavUpdateState* state) {
    for (int32_t i = 0; state && i < state->obstacle_count; i++)
        if (state->obstacles[i].carved) state->obstacles[i].recarve = 1;
}

// Leaves the state empty, so tracking can begin again from nothing.
void NavObstaclesFree(NavUpdateState* state) {
    free(state->obstacles);
    free(state->obstacle_map);
    free(state->snapshot);
    state->obstacles = nullptr;
    state->obstacle_map = nullptr;
    state->snapshot = nullptr;
    state->obstacle_count = state->obstacle_capacity = state->obstacle_map_size = state->snapshot_capacity = 0;
}

// Order matters: a new serial, tiles kept from earlier failures, every active obstacle tracked,
// stale records dropped, listed tiles rebuilt, then the snapshot.
void UpdateObstacles(App* app, NavMeshWorld* world, NavUpdateState* state, float dt) {
    // The new serial both empties the dirty list, since no tile carries it yet, and marks which
    // records are seen in this update.
    state->obstacle_serial = NavNextVersion(state->obstacle_serial);
    DirtyList list{nullptr, 0, 0, state->obstacle_serial, 0};
    if (state->carve_retry) MarkRetries(world, &list);

    const int32_t n = Component_ActiveCount(app, KST_TYPE_NAV_MESH_OBSTACLE);
    const NavMeshObstacle* obstacles =
        static_cast<const NavMeshObstacle*>(Component_Items(app, KST_TYPE_NAV_MESH_OBSTACLE));
    const Entity* entities = Component_Entities(app, KST_TYPE_NAV_MESH_OBSTACLE);
    // The component, item and entity arrays share one index per active obstacle.
    for (int32_t i = 0; i < n; i++) TrackObstacle(app, world, state, &list, entities[i], obstacles[i], dt);
    RemoveStale(world, state, &list);

    // With no listed tiles there is nothing to rebuild, and the snapshot is still written.
    const int carved = list.count == 0 || CarveDirtyTiles(app, world, state, &list);
    // Built tiles were copied into the instances or discarded, so each entry's copy is freed here.
    for (int32_t e = 0; e < list.count; e++) NavTile_Free(&list.entries[e].built);
    free(list.entries);
    state->carve_retry = list.retry;
    state->carved_version = world->nav_version;
    // When the index array could not be made, the previous snapshot stays in place.
    if (carved) WriteSnapshot(world, state);
}

// Zero for an entity that is not a tracked obstacle or when no update state exists.
NavPoint2 NavMeshObstacle_GetVelocity(App* app, Entity entity) {
    NavMeshWorld* world = NavWorld(app, 0);
    NavUpdateState* state = NavUpdateStateOf(world);
    const NavObstacleRecord* r = state ? FindRecord(state, entity) : nullptr;
    return r ? r->velocity : NavPoint2{0, 0};
}

// 1 only while the obstacle's shape is cut into the tiles; 0 when it is untracked.
int NavMeshObstacle_IsCarving(App* app, Entity entity) {
    NavMeshWorld* world = NavWorld(app, 0);
    NavUpdateState* state = world ? world->update : nullptr;
    const NavObstacleRecord* r = state ? FindRecord(state, entity) : nullptr;
    return r ? r->carved : 0;
}
