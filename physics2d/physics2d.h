#pragma once
// The 2D physics: what the rest of the engine and game code call. Every call
// takes the engine context first; without one it does nothing and returns
// its failure value. The component records are declared in
// physics2d/bodies/rigidbody2d.h, physics2d/colliders/colliders.h,
// physics2d/effectors/effectors.h and physics2d/joints/joints.h (with the
// joints' reaction accessors); the event payloads in
// physics2d/events/collision_events.h, physics2d/triggers/triggers.h and
// physics2d/joints/joints.h.

#include <cstdint>

struct App;

// Solver tuning, the `rigid` settings of the physics world.
struct KST_Physics2DRigidSettings {
    float gravity[2];               // metres per second squared
    int32_t sub_steps;              // 1..16
    float contact_hertz;
    float contact_damping;
    float contact_push_speed;       // metres per second
    float bounce_threshold;         // relative normal speed below which bounciness is ignored
    int32_t default_material;       // PhysicsMaterial2D id; 0 none
    float max_linear_speed;
    float time_to_sleep;            // seconds
    float linear_sleep_tolerance;   // metres per second
    float angular_sleep_tolerance;  // degrees per second
};

// Work of the last frame: thirteen 32-bit members in this order (the
// profiler reads them by position).
struct Physics2DStats {
    float total_ms;
    int32_t movers;
    int32_t static_shapes;
    int32_t movers_solved;
    int32_t movers_serial;
    int32_t mover_peak;
    int32_t ticks;
    int32_t bodies;
    int32_t contact_constraints;
    int32_t sleeping_bodies;
    int32_t colours;
    float rigid_ms;
    int32_t bodies_refreshed;
};

// ---- lifetime and driver ----
void Physics2D_Tick(App* app);
void Physics2D_Frame(App* app, float delta_time);
// In script mode: one tick and one frame pass of `dt` seconds; 1 when they ran.
int Physics2D_Simulate(App* app, float dt);
// Forgets the content, keeps every allocation and setting.
void Physics2D_ClearWorld(App* app);
void Physics2D_Shutdown(App* app);
// Copies the last frame's statistics; all zero without a context.
void Physics2D_Stats(Physics2DStats* out, App* app);

// ---- trigger overlaps ----
// How many colliders overlapped the first trigger of that entity at the last
// trigger update; copies at most `capacity` of their entities when `out` is
// given. 0 without a world or when the entity has no trigger.
int32_t Physics2D_TriggerOverlaps(App* app, uint64_t trigger, uint64_t* out, int32_t capacity);

// ---- settings ----
// "ProjectSettings/Physics2D.txt": 1 when read with its magic, else 0 and nothing changed.
int Physics2D_LoadSettings(App* app, const char* path);
// Writes the settings file whole (through a temporary file); 1 on success.
int Physics2D_SaveSettings(App* app, const char* path);
void Physics2D_SetSimulationMode(App* app, uint32_t mode);  // 0 fixed_update, 1 update, 2 script
uint32_t Physics2D_GetSimulationMode(App* app);
void Physics2D_SetQueriesHitTriggers(App* app, int on);
int Physics2D_GetQueriesHitTriggers(App* app);
void Physics2D_SetQueriesStartInColliders(App* app, int on);
int Physics2D_GetQueriesStartInColliders(App* app);
void Physics2D_SetCallbacksOnDisable(App* app, int on);
int Physics2D_GetCallbacksOnDisable(App* app);
void Physics2D_SetMoverContacts(App* app, int mode);  // 1 parallel, else ordered
int Physics2D_GetMoverContacts(App* app);
void Physics2D_SetLayerCollision(App* app, uint32_t a, uint32_t b, int collide);
int Physics2D_GetLayerCollision(App* app, uint32_t a, uint32_t b);
void Physics2D_SetGrid(App* app, float cell_size, int32_t chunk_cells);
void Physics2D_GetGrid(App* app, float* cell_size, int32_t* chunk_cells);
void Physics2D_DefaultRigidSettings(KST_Physics2DRigidSettings* settings);
void Physics2D_GetRigidSettings(App* app, KST_Physics2DRigidSettings* settings);
// Copies with clamps (sub-steps 1..16, the eight tolerances non-negative);
// returns the world, null without one.
struct Physics2DState;
Physics2DState* Physics2D_SetRigidSettings(App* app, const KST_Physics2DRigidSettings* settings);

// ---- materials (ids 1-based, 0 none) ----
struct PhysicsMaterial2DRow;
int PhysicsMaterial2D_Load(App* app, const char* reference);
int PhysicsMaterial2D_Create(App* app);
const char* PhysicsMaterial2D_Path(App* app, int id);
PhysicsMaterial2DRow* PhysicsMaterial2D_Get(App* app, int id);
void PhysicsMaterial2D_Changed(App* app, int id);
int PhysicsMaterial2D_SaveAs(App* app, int id, const char* path);
int PhysicsMaterial2D_Save(App* app, int id);
void PhysicsMaterial2D_Combine(App* app, int a, int b, float* friction, float* bounciness);

// ---- collider geometry, without the physics world ----
struct PolygonCollider2D;
struct EdgeCollider2D;

// A collider's shape in world space.
struct ColliderShape2D {
    float points[8][2];  // 4 box corners, 2 capsule ends, a circle's centre or 3..8 polygon vertices
    int32_t count;
    float radius;
    float center[2];
};

int Physics2D_ColliderShape(int32_t type, const void* component, const float position[2], float rotation,
                            const float scale[2], ColliderShape2D* out);
int Physics2D_ColliderShapes(int32_t type, const void* component, const float position[2], float rotation,
                             const float scale[2], ColliderShape2D* out, int capacity);
// The pose those calls take, read off a world matrix: translation, the angle of
// the x axis in degrees and the axis lengths, the y scale negative when the
// matrix mirrors.
void Physics2D_MatrixPose(const float m[16], float position[2], float* rotation, float scale[2]);
int Physics2D_EdgeColliderPoints(const EdgeCollider2D* collider, const float* points, int count,
                                 const float position[2], float rotation, const float scale[2], float* out,
                                 int capacity, float* radius);
// Outline points as (x, y) pairs; the answer is the list's total count.
int PolygonCollider2D_GetPoints(App* app, const PolygonCollider2D* collider, float* out, int capacity);
int EdgeCollider2D_GetPoints(App* app, const EdgeCollider2D* collider, float* out, int capacity);
// Replaces the collider's local points (x, y pairs); 1 on success.
int PolygonCollider2D_SetPoints(App* app, PolygonCollider2D* collider, const float* points, int count);
int EdgeCollider2D_SetPoints(App* app, EdgeCollider2D* collider, const float* points, int count);

// Mass of one box, capsule, circle or polygon collider at a pose; 1 when it has mass.
int Physics2D_ColliderMass(int32_t type, const void* component, const float position[2], float rotation,
                           const float scale[2], float* mass, float center[2], float* inertia);
