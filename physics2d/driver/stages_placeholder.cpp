// Stages whose code arrives with later work: each does nothing yet.

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_step.h"
#include "physics2d/driver/stages.h"
#include "physics2d/world/physics_world.h"

void TilemapCollidersSync(Physics2DState*, App*) {}
void CompositeCollidersSync(Physics2DState*, App*) {}
void MoversRefresh(Physics2DState*, App*, const int32_t*, float) {}
void MoverSolve(Physics2DState*, App*) {}
void MoversShow(Physics2DState*, App*, float) {}
int EffectorsApply(Physics2DState*, App*) { return 0; }
void WakeMarked(Physics2DState*, RigidStepState*) {}

// Until the solver arrives, each body's motion for the step is its
// component's velocity, and the step runs its broad phase and contacts only.
void RigidStep(Physics2DState* world, App* app, float dt) {
    RigidStepState* step = world->step;
    if (!step || !GrowArray(&step->body_motion, &step->body_motion_capacity, step->body_count)) return;
    for (int32_t i = 0; i < step->body_count; i++) {
        PhysicsBody2D& b = step->bodies[i];
        const Rigidbody2D* r = b.rigidbody;
        const bool still = b.asleep || !r;
        b.linear_velocity[0] = still ? 0.0f : r->velocity[0];
        b.linear_velocity[1] = still ? 0.0f : r->velocity[1];
        b.angular_velocity = still ? 0.0f : r->angular_velocity * 0.017453292f;
        step->body_motion[i] = {{b.linear_velocity[0], b.linear_velocity[1]}, b.angular_velocity, b.max_extent};
    }
    RigidContactPhases(world, app, dt);
}
void CollisionEventsEmit(Physics2DState*, App*) {}
int TriggersUpdate(Physics2DState*, App*) { return 0; }
void BodiesShow(Physics2DState*, App*, float, float) {}
