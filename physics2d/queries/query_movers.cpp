// The queries' view of the mover table. The Mover2D tables are not part of
// the world yet: until they are, the world holds no movers (mover_count is
// 0) and these answer "none". This is the one place the queries read movers.

#include "physics2d/queries/query_common.h"
#include "physics2d/world/physics_world.h"

const PhysicsShape2D* QueryMoverShape(const Physics2DState*, int32_t) { return nullptr; }

int32_t QueryMoverContacts(const Physics2DState*, int32_t, Entity*, float (*)[2]) { return 0; }

int QueryMoverVelocity(const Physics2DState*, int32_t, float velocity[2], float* angular_velocity) {
    velocity[0] = velocity[1] = 0.0f;
    if (angular_velocity) *angular_velocity = 0.0f;
    return 0;
}

int32_t QueryMoverRowOf(const Physics2DState*, Entity) { return -1; }
