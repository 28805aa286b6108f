#pragma once
// The ParticleSystemRenderer component (type 59): how a particle system is
// drawn (billboards, stretched, flat or mesh particles, sorting, size limits,
// mirroring, trails' sprite and material), and the parts of the particle
// renderer the view submission is built from.

#include <cstdint>

#include "render/render_rows.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;
struct ParticleSim;
struct ParticleSystem;
struct RenderView;
struct TrailVertex;

enum { PARTICLE_RENDER_BILLBOARD = 0, PARTICLE_RENDER_STRETCHED = 1, PARTICLE_RENDER_HORIZONTAL = 2,
       PARTICLE_RENDER_VERTICAL = 3, PARTICLE_RENDER_MESH = 4, PARTICLE_RENDER_NONE = 5 };
enum { PARTICLE_ALIGN_VIEW = 0, PARTICLE_ALIGN_WORLD = 1, PARTICLE_ALIGN_LOCAL = 2, PARTICLE_ALIGN_FACING = 3,
       PARTICLE_ALIGN_VELOCITY = 4 };

struct ParticleSystemRenderer {
    int32_t render_mode;
    uint32_t sprite;
    int32_t mesh;
    int32_t material;
    float camera_scale;
    float speed_scale;
    float length_scale;
    int32_t sort_mode;  // 0 none, 1 far to near, 2 youngest first, 3 oldest first
    float sorting_fudge;
    float min_particle_size;  // fractions of the view height
    float max_particle_size;
    int32_t render_alignment;
    uint8_t allow_roll;
    float flip[3];
    float pivot[3];
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t unlit;
    int32_t mask_interaction;
    uint32_t trail_sprite;
    int32_t trail_material;
    int32_t property_block;  // set by code, not serialized
};

extern const KST_FieldDesc particle_renderer_fields[];
extern const int32_t particle_renderer_field_count;

void ParticleSystemRenderer_OnAdd(App* app, void* record, Entity entity);

// What QuadJob_Run reads to build the quads of one system for one view.
struct QuadJob {
    const ParticleSim* sim;
    const ParticleSystemRenderer* renderer;
    const RenderView* view;
    float X[3], Y[3], Z[3];  // render frame axes
    float R[3], U[3], F[3];  // camera right, up and forward
    float camera_velocity[3];
    float projection_scale;  // 1 / tan(half vertical fov), or 1 / orthographic size
    float uv[4];             // main uv rectangle
    float pivot[2];          // sprite pivot, fractions of the sprite rectangle
    const float (*sheet_uvs)[4];
    int32_t sheet_rows;
};

// Writes quads[first .. end - 1] of the job's system (a job function).
void QuadJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// out = a - b (a . b), normalised; zero when nearly parallel (b a unit vector).
void Orthogonal(float out[3], const float a[3], const float b[3]);

// What TrailJob_Run reads: systems with trails and the camera of the view.
struct TrailJob {
    ParticleSim** sims;
    const ParticleSystem** systems;
    float forward[3];
    float eye[3];
    int32_t orthographic;
};
void TrailJob_Run(void* job, int32_t first, int32_t end, int32_t worker);

// The camera of a trail build and the running bounds of its vertices.
struct TrailBuildContext {
    const ParticleSystem* system;
    float forward[3];
    float eye[3];
    int32_t orthographic;
    float uv[4];
    float min[3];
    float max[3];
    float half_width;
};

// Rebuilds the system's trail quads and their bounding sphere for one view.
void BuildTrails(ParticleSim* sim, const ParticleSystem* ps, const float forward[3], const float eye[3],
                 int32_t orthographic);
// Appends the quads of one polyline to the trail quads and widens the bounds.
void BuildRibbon(ParticleSim* sim, TrailBuildContext* context, TrailVertex* vertices, int32_t count, uint32_t seed);

// What a particle light uses: the light's record scaled by the particle
// (colour, intensity, inner and outer radius) and its matrix. 0 when the
// particle is not selected.
int ParticleLight_Selected(const ParticleSystem* ps, const ParticleSim* sim, int32_t j, int32_t interval);
struct Light2D;
void ParticleLight_Make(const ParticleSystem* ps, const ParticleSim* sim, int32_t i, const Light2D* light,
                        const float light_matrix[16], const float world_position[3], Light2D* out, float matrix[16]);
