#pragma once
// Camera target groups: several weighted entities with radii gathered into
// one moving point that a virtual camera can follow and frame as a whole.

#include <cstdint>

#include "render/lines/line_points.h"
#include "world/entity/entity.h"

struct App;
struct VirtualCamera;

// Component type 80.
struct CameraTargetGroup {
    int32_t position_mode;  // 0 centre of the bounds, 1 weighted average
    int32_t targets;        // entity list id
    LinePoints members;     // per member: weight, radius, unused
};

// Bounds along the first two measuring axes grown by each member's radius.
struct GroupBounds {
    float min[2];
    float max[2];
};

void CameraTargetGroup_OnRemove(App* app, void* record, Entity entity);
int32_t CameraTargetGroup_FindMember(App* app, Entity group, Entity member);
int32_t CameraTargetGroup_MemberCount(App* app, Entity group);
int CameraTargetGroup_AddMember(App* app, Entity group, Entity member, float weight, float radius);
int CameraTargetGroup_RemoveMember(App* app, Entity group, Entity member);
int GroupWrite(App* app, CameraTargetGroup* group, const Entity* entities, const float* points, int32_t count);
// 0 when no member counts.
int GroupMeasure(App* app, const CameraTargetGroup* group, const float axis_x[3], const float axis_y[3],
                 const float axis_z[3], GroupBounds* bounds, float average[3], float centre[3]);
// Sets the camera's framed size (orthographic) or distance from the bounds.
float VirtualCamera_GroupFraming(VirtualCamera* camera, const GroupBounds* bounds, int orthographic, float aspect,
                                 float dt);
// Moves every active group's entity to its centre or average.
void CameraTargetGroups_Move(App* app);
