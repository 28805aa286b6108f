// The queries' view of the mover table: a mover row's shape (its shape
// before the solve while a parallel mover solve runs), the contacts its last
// move recorded, its velocity and its row by entity. This is the one place
// the queries read movers.

#include <cstring>

#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_world.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/world/physics_world.h"

const PhysicsShape2D* QueryMoverShape(const Physics2DState* w, int32_t row) {
    return row >= 0 && row < w->mover_count && w->movers.shapes ? &w->movers.shapes[row] : nullptr;
}

const PlacedShape2D* QueryMoverPlaced(const Physics2DState* w, int32_t row) {
    const PhysicsShape2D* shape = QueryMoverShape(w, row);
    if (!shape) return nullptr;
    const MoverWorld2D& m = w->movers;
    if (m.parallel_now && m.solve && m.solve[row] && m.snapshots && row < m.snapshot_capacity) return &m.snapshots[row];
    return shape->placed;
}

int32_t QueryMoverContacts(const Physics2DState* w, int32_t row, Entity entities[4], float normals[4][2]) {
    const PhysicsShape2D* shape = QueryMoverShape(w, row);
    const Mover2D* mover = shape ? static_cast<const Mover2D*>(shape->mover) : nullptr;
    if (!mover) return 0;
    const int32_t count = mover->contact_count < 0 ? 0 : mover->contact_count > 4 ? 4 : mover->contact_count;
    memcpy(entities, mover->contact_entities, sizeof(Entity) * size_t(count));
    memcpy(normals, mover->contact_normals, sizeof(float[2]) * size_t(count));
    return count;
}

int QueryMoverVelocity(const Physics2DState* w, int32_t row, float velocity[2], float* angular_velocity) {
    const PhysicsShape2D* shape = QueryMoverShape(w, row);
    const Mover2D* mover = shape ? static_cast<const Mover2D*>(shape->mover) : nullptr;
    velocity[0] = mover ? mover->velocity[0] : 0.0f;
    velocity[1] = mover ? mover->velocity[1] : 0.0f;
    if (angular_velocity) *angular_velocity = mover ? mover->angular_velocity : 0.0f;
    return mover != nullptr;
}

int32_t QueryMoverRowOf(const Physics2DState* w, Entity entity) {
    const MoverWorld2D& m = w->movers;
    const uint32_t slot = Entity_SlotOf(entity);
    if (!entity || !m.index || slot >= m.index_size) return -1;
    const int32_t row = m.index[slot];
    const PhysicsShape2D* shape = QueryMoverShape(w, row);
    return shape && shape->entity == entity ? row : -1;
}
