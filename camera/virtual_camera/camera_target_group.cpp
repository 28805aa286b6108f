// Camera target groups: members, measuring, moving the group's entity and
// sizing a following camera's view so the whole group fits.

#include "camera/virtual_camera/camera_target_group.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "camera/virtual_camera/virtual_camera.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Each entry ties a field name and kind to a byte offset in CameraTargetGroup, so renaming or
// retyping a struct member needs the matching entry here.
const KST_FieldDesc target_group_fields[] = {
    {"position_mode", FIELD_INT, offsetof(CameraTargetGroup, position_mode)},
    {"targets", FIELD_ENTITY_LIST, offsetof(CameraTargetGroup, targets)},
    {"members", FIELD_LINE_POINTS, offsetof(CameraTargetGroup, members)},
};

// A null app gives null; otherwise the result is whatever Component_Get returns for the
// target-group component type on that entity.
CameraTargetGroup* GroupOf(App* app, Entity group) {
    if (!app) return nullptr;
    return static_cast<CameraTargetGroup*>(Component_Get(app, group, KST_TYPE_CAMERA_TARGET_GROUP));
}

// The members and their points, every member with a point (1, 0, 0 when missing).
void ReadGroup(App* app, const CameraTargetGroup* g, std::vector<Entity>* entities, std::vector<float>* points) {
    int32_t count = 0, point_count = 0;
    const Entity* list = EntityList_Get(app, g->targets, &count);
    const float* p = g->members ? LinePoints_Get(app, g->members, &point_count) : nullptr;
    // A null list gives an empty vector even when count is nonzero, so the loop below never reads
    // through a null pointer.
    entities->assign(list, list + (list ? count : 0));
    points->assign(size_t(entities->size()) * 3, 0.0f);
    for (size_t i = 0; i < entities->size(); i++) {
        // Rows past the stored point count keep the zero fill and get weight 1. For example, three
        // members with two stored rows leave row 2 as 1, 0, 0.
        if (p && int32_t(i) < point_count)
            std::copy(p + i * 3, p + i * 3 + 3, points->begin() + long(i) * 3);
        else
            (*points)[i * 3] = 1.0f;
    }
}

}  // namespace

// Only the removal callback slot is filled, so the two lists are released when a group component
// goes away.
const KST_TypeDesc camera_target_group_desc = {
    "CameraTargetGroup", sizeof(CameraTargetGroup), alignof(CameraTargetGroup), 0, 0, 0, 0,
    target_group_fields, int32_t(sizeof target_group_fields / sizeof target_group_fields[0]), nullptr, nullptr,
    nullptr, nullptr, CameraTargetGroup_OnRemove, nullptr, nullptr,
};

// Zeroing the ids after freeing makes a second call a no-op. A later GroupWrite on the same record
// then creates fresh lists instead of writing to freed ones.
void CameraTargetGroup_OnRemove(App* app, void* record, Entity) {
    CameraTargetGroup* g = static_cast<CameraTargetGroup*>(record);
    if (g->targets != 0) EntityList_Free(app, g->targets);
    if (g->members != 0) LinePoints_Free(app, g->members);
    g->targets = 0;
    g->members = 0;
}

// The count comes from the entity list alone, and the point list may hold fewer rows. A missing
// group gives 0.
int32_t CameraTargetGroup_MemberCount(App* app, Entity group) {
    const CameraTargetGroup* g = GroupOf(app, group);
    int32_t count = 0;
    if (g) EntityList_Get(app, g->targets, &count);
    return count;
}

// Linear scan that returns the first matching index, or -1 when the group or the member is absent.
// AddMember uses -1 to tell an append from an update.
int32_t CameraTargetGroup_FindMember(App* app, Entity group, Entity member) {
    const CameraTargetGroup* g = GroupOf(app, group);
    if (!g) return -1;
    int32_t count = 0;
    const Entity* list = EntityList_Get(app, g->targets, &count);
    for (int32_t i = 0; i < count; i++)
        if (list[i] == member) return i;
    return -1;
}

// Both lists change or neither. The entity list is written first; when the
// point list then cannot be written, the entity list gets its old contents
// back, which fit the buffer it already had, so putting them back cannot fail.
int GroupWrite(App* app, CameraTargetGroup* g, const Entity* entities, const float* points, int32_t count) {
    // The old contents are copied before the write below, because `old` points at the list
    // contents that the write replaces.
    int32_t old_count = 0;
    const Entity* old = EntityList_Get(app, g->targets, &old_count);
    Entity* kept = nullptr;
    if (old_count > 0) {
        kept = static_cast<Entity*>(malloc(size_t(old_count) * sizeof(Entity)));
        if (!kept) return 0;
        memcpy(kept, old, size_t(old_count) * sizeof(Entity));
    }
    const bool created = g->targets == 0;
    if (created) g->targets = EntityList_Create(app, entities, count);
    // One test covers both paths: a zero id after creating, or a failed Set on an existing list.
    // Neither list has changed at this point.
    if (created ? g->targets == 0 : !EntityList_Set(app, g->targets, entities, count)) {
        free(kept);
        return 0;
    }
    const bool made = g->members == 0;
    if (made) g->members = LinePoints_Create(app, points, count);
    const int written = made ? g->members != 0 : LinePoints_Set(app, g->members, points, count);
    if (!written) {
        // Rollback: a list created by this call is freed and its id reset to 0; an existing list
        // gets the saved entries back.
        if (created) {
            EntityList_Free(app, g->targets);
            g->targets = 0;
        } else {
            EntityList_Set(app, g->targets, kept, old_count);
        }
    }
    free(kept);
    return written;
}

// The group's members and points after adding `member` (or changing its
// weight and radius), or after removing it; 0 when memory runs out, and the
// group stays as it was.
static int EditedGroup(App* app, const CameraTargetGroup* g, int32_t index, Entity member, float weight, float radius,
                int remove, std::vector<Entity>* entities, std::vector<float>* points) {
    // Only the output vectors are built here; the group record is not touched. An allocation
    // failure surfaces as bad_alloc and becomes a return of 0.
    try {
        ReadGroup(app, g, entities, points);
        if (remove) {
            // The remove path needs a valid index, which RemoveMember checks before calling.
            entities->erase(entities->begin() + index);
            points->erase(points->begin() + long(index) * 3, points->begin() + long(index) * 3 + 3);
            return 1;
        }
        // An index of -1 appends the member with a zero row. For example, with two members the new
        // index is 2, and weight and radius land in points[6] and points[7].
        if (index < 0) {
            index = int32_t(entities->size());
            entities->push_back(member);
            points->insert(points->end(), {0.0f, 0.0f, 0.0f});
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    (*points)[size_t(index) * 3] = weight;
    (*points)[size_t(index) * 3 + 1] = radius;
    return 1;
}

int CameraTargetGroup_AddMember(App* app, Entity group, Entity member, float weight, float radius) {
    CameraTargetGroup* g = GroupOf(app, group);
    // A generation-0 handle is refused. A member already listed only has its weight and radius
    // overwritten, so the list never holds it twice.
    if (!g || Entity_GenerationOf(member) == 0) return 0;
    std::vector<Entity> entities;
    std::vector<float> points;
    const int32_t index = CameraTargetGroup_FindMember(app, group, member);
    if (!EditedGroup(app, g, index, member, weight, radius, 0, &entities, &points)) return 0;
    return GroupWrite(app, g, entities.data(), points.data(), int32_t(entities.size()));
}

int CameraTargetGroup_RemoveMember(App* app, Entity group, Entity member) {
    CameraTargetGroup* g = GroupOf(app, group);
    // FindMember also returns -1 for a missing group, so a single check covers both cases.
    int32_t index = CameraTargetGroup_FindMember(app, group, member);
    if (!g || index < 0) return 0;
    std::vector<Entity> entities;
    std::vector<float> points;
    if (!EditedGroup(app, g, index, member, 0.0f, 0.0f, 1, &entities, &points)) return 0;
    return GroupWrite(app, g, entities.data(), points.data(), int32_t(entities.size()));
}

// Each member's world position is projected onto the three axes. The first two axes give bounds
// widened by the member's radius; the third only tracks a min and max for the centre's depth.
// Null, dead and non-finite members are skipped.
int GroupMeasure(App* app, const CameraTargetGroup* g, const float X[3], const float Y[3], const float Z[3],
                 GroupBounds* bounds, float average[3], float centre[3]) {
    int32_t count = 0, point_count = 0;
    const Entity* list = EntityList_Get(app, g->targets, &count);
    const float* p = g->members ? LinePoints_Get(app, g->members, &point_count) : nullptr;
    // Sums are kept in double so that many weighted positions lose less precision.
    double sum[3] = {0, 0, 0}, total = 0;
    float emin = 0, emax = 0;
    int counted = 0;
    for (int32_t i = 0; i < count; i++) {
        float weight = 1.0f, radius = 0.0f;
        if (p && i < point_count) {
            weight = p[i * 3];
            radius = p[i * 3 + 1];
            // Written as a negation so that a NaN weight is skipped along with zero and negative
            // ones.
            if (!(weight > 0.0f)) continue;
        }
        if (Entity_GenerationOf(list[i]) == 0 || !Entity_IsAlive(app, list[i])) continue;
        float world[16];
        Transform_WorldMatrix(world, app, list[i]);
        const float* P = world + 12;
        float a = P[0] * X[0] + P[1] * X[1] + P[2] * X[2];
        float b = P[0] * Y[0] + P[1] * Y[1] + P[2] * Y[2];
        float e = P[0] * Z[0] + P[1] * Z[1] + P[2] * Z[2];
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(e)) continue;
        // The first counted member seeds the bounds, so callers need not initialise them.
        if (!counted) {
            bounds->min[0] = a - radius, bounds->max[0] = a + radius;
            bounds->min[1] = b - radius, bounds->max[1] = b + radius;
            emin = emax = e;
        } else {
            bounds->min[0] = std::min(bounds->min[0], a - radius), bounds->max[0] = std::max(bounds->max[0], a + radius);
            bounds->min[1] = std::min(bounds->min[1], b - radius), bounds->max[1] = std::max(bounds->max[1], b + radius);
            emin = std::min(emin, e), emax = std::max(emax, e);
        }
        for (int k = 0; k < 3; k++) sum[k] += double(P[k]) * weight;
        total += weight;
        counted++;
    }
    if (!counted) return 0;
    // The midpoints along each axis are mapped back to world space. For example, with world axes,
    // a member at x=0 with radius 1 and one at x=4 with radius 0 give bounds -1..4 and a centre x
    // of 1.5.
    float ma = (bounds->min[0] + bounds->max[0]) * 0.5f, mb = (bounds->min[1] + bounds->max[1]) * 0.5f,
          me = (emin + emax) * 0.5f;
    for (int k = 0; k < 3; k++) {
        // The total is above zero here: members without rows add weight 1, and members with rows
        // add a weight above 0.
        average[k] = float(sum[k] / total);
        centre[k] = ma * X[k] + mb * Y[k] + me * Z[k];
    }
    return 1;
}

// Each need is a half extent divided by the framing size, with the width also divided by the
// aspect. For example, a width of 8, height 2, size 0.8 and aspect 2 give 2.5 and 1.25, and mode 2
// picks 2.5.
float VirtualCamera_GroupFraming(VirtualCamera* c, const GroupBounds* bounds, int orthographic, float aspect,
                                 float dt) {
    // The floor keeps the divisions below from hitting zero or a negative size.
    float s = std::max(c->group_framing_size, 0.01f);
    if (!(aspect > 0.0f)) aspect = 16.0f / 9.0f;
    float width_need = (bounds->max[0] - bounds->min[0]) * 0.5f / s / aspect;
    float height_need = (bounds->max[1] - bounds->min[1]) * 0.5f / s;
    float need = c->group_framing_mode == 0   ? width_need
                 : c->group_framing_mode == 1 ? height_need
                                              : std::max(width_need, height_need);
    bool smooth = c->initialized && dt >= 0.0f;
    // After `damping` seconds, 99% of the gap is closed, since exp(-ln 100) = 0.01. For example,
    // dt equal to the damping gives k = 0.99.
    float k = c->damping[2] > 0.0f && dt > 0.0f ? 1.0f - std::exp(-4.6051702f * dt / c->damping[2]) : 1.0f;
    if (orthographic) {
        // The upper bound is raised to at least the minimum, because std::clamp needs lo <= hi.
        float size = std::clamp(need, c->min_ortho_size, std::max(c->min_ortho_size, c->max_ortho_size));
        // Smoothing starts only from an earlier positive size, so the first framed frame snaps.
        if (smooth && c->framed_ortho_size > 0.0f) size = c->framed_ortho_size + (size - c->framed_ortho_size) * k;
        c->framed_ortho_size = size;
        // Zeroing the other mode's value matters because Frame and Pose take a framed value only
        // when it is above 0.
        c->framed_distance = 0.0f;
        return size;
    }
    float t = std::tan(c->fov * 0.5f * 0.017453292f);
    // distance = need / tan(fov/2). For example, a fov of 60 gives t ≈ 0.577, so a need of 2.5
    // gives about 4.33.
    float distance = t > 1e-4f ? need / t : c->camera_distance;
    distance = std::clamp(distance, c->min_distance, std::max(c->min_distance, c->max_distance));
    if (smooth && c->framed_distance > 0.0f) distance = c->framed_distance + (distance - c->framed_distance) * k;
    c->framed_distance = distance;
    c->framed_ortho_size = 0.0f;
    return distance;
}

// Groups are measured on world axes, so their bounds are axis-aligned. A group with no counting
// member stays where it is.
void CameraTargetGroups_Move(App* app) {
    int32_t n = std::max(0, Component_ActiveCount(app, KST_TYPE_CAMERA_TARGET_GROUP));
    const CameraTargetGroup* groups =
        static_cast<const CameraTargetGroup*>(Component_Items(app, KST_TYPE_CAMERA_TARGET_GROUP));
    const Entity* entities = Component_Entities(app, KST_TYPE_CAMERA_TARGET_GROUP);
    if (!groups || !entities) return;
    const float X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    for (int32_t i = 0; i < n; i++) {
        // Inactive group entities are skipped and keep their current pose.
        if (!Entity_IsActive(app, entities[i])) continue;
        GroupBounds bounds;
        float average[3], centre[3];
        if (!GroupMeasure(app, &groups[i], X, Y, Z, &bounds, average, centre)) continue;
        // Position mode 1 uses the weighted average; every other value uses the bounds centre.
        // Rotation is left unchanged.
        SetWorldPose(app, entities[i], groups[i].position_mode == 1 ? average : centre, nullptr);
    }
}
