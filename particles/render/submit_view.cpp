// Particle render submission: once per camera view, the particle systems the
// camera sees become draw entries of the view's particle list: culled as one
// sphere each, sorted, built into quads (or mesh instances) that the list
// draws by reference, followed by their trails and their 2D lights, all
// stamped with the system's entity, mask interaction and property block.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "core/time/time.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "particles/render/particle_renderer.h"
#include "particles/render/render_math.h"
#include "render/lighting/light2d.h"
#include "render/lighting/light_components.h"
#include "render/render_list.h"
#include "render/sprites/sprite_geometry.h"
#include "render/sprites/sprite_submit.h"
#include "render/submit/mesh_submit.h"
#include "render/view/render_view.h"
#include "render/view/view.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

using namespace particle_math;

namespace {

// Each salt is mixed with a particle's seed in MinMax_RandomFraction, so one particle gets
// separate fractions for being chosen as a light, for its range and for its intensity.
enum : uint32_t { kSaltLight = 241, kSaltLightRange = 242, kSaltLightIntensity = 243 };
// Upper bound on the chunks one BoundsJob holds; the chunk size chosen in Particles_SubmitView
// keeps the chunk count at or below it.
const int32_t kBoundsChunksMax = 32;
// Bounds are split across workers only for systems with more particles than this; smaller systems
// run as a single chunk on the calling thread.
const int32_t kParallelBoundsAbove = 8191;
// Quads are built in parallel from this particle count upward, and kQuadGrain is the grain handed
// to Job_ParallelFor.
const int32_t kParallelQuadsFrom = 4096;
const int32_t kQuadGrain = 2048;
// The largest texture-sheet table built; a grid with more cells draws the
// sprite's whole rectangle.
const int64_t kSheetRowsMax = 1 << 20;

// The camera of one view.
struct Camera {
    // Unit forward, right and up axes and the eye position, as filled by ViewCamera.
    float F[3], R[3], U[3], E[3];
    int32_t orthographic;
    // Element 5 of the view's projection matrix, passed on to QuadJob unchanged.
    float projection_scale;
};

// Partial result of one bounds chunk: the box of its world positions, the largest absolute size
// component and the largest squared speed, the last filled only in stretched mode.
struct BoundsChunk {
    float min[3];
    float max[3];
    float size;
    float speed_sq;
};

}  // namespace

// Bounds of one system's particles in chunks, with their world positions.
struct BoundsJob {
    // origin and axes are the render frame; chunk is the particle count per chunk; stretched turns
    // on speed tracking.
    ParticleSim* sim;
    float origin[3];
    float axes[3][3];
    int32_t stretched;
    int32_t chunk;
    BoundsChunk chunks[kBoundsChunksMax];
};

// Handles chunks [first, end); chunk c covers ring positions c*chunk up to count, so with 10000
// particles and chunk 313 the last chunk, 31, covers 9703 to 9999. Each chunk writes only its own
// BoundsChunk and its own range of world_positions, so parallel tasks never share a write. World
// positions are stored by ring position j, not slot i, which is how SortParticles and
// MeshInstances read them.
void BoundsJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    BoundsJob* job = static_cast<BoundsJob*>(user);
    ParticleSim* sim = job->sim;
    const float (*sizes)[3] = sim->visual_modules_active ? sim->size : sim->birth_size;
    const float (*velocities)[3] = sim->velocity_modules_active ? sim->total_velocity : sim->velocity;
    for (int32_t c = first; c < end; c++) {
        BoundsChunk* out = &job->chunks[c];
        // Sentinels that the first position replaces; an empty chunk keeps them, and the
        // fminf/fmaxf merge in Particles_SubmitView leaves other chunks' values unchanged by them.
        Set(out->min, 1e30f, 1e30f, 1e30f);
        Set(out->max, -1e30f, -1e30f, -1e30f);
        out->size = 0.0f;
        out->speed_sq = 0.0f;
        const int64_t from = int64_t(c) * job->chunk;
        const int64_t to = std::min<int64_t>(from + job->chunk, sim->count);
        for (int64_t j = from; j < to; j++) {
            const int32_t i = RingSlot(sim, int32_t(j));
            const float* p = sim->position[i];
            float* w = sim->world_positions[j];
            for (int a = 0; a < 3; a++) {
                // Render-frame position: the origin plus each local coordinate times its frame
                // axis.
                w[a] = job->origin[a] + p[0] * job->axes[0][a] + p[1] * job->axes[1][a] + p[2] * job->axes[2][a];
                out->min[a] = fminf(out->min[a], w[a]);
                out->max[a] = fmaxf(out->max[a], w[a]);
            }
            // Tracks the largest absolute value among all three size components, whatever their
            // signs.
            out->size = fmaxf(out->size, fmaxf(fabsf(sizes[i][0]), fmaxf(fabsf(sizes[i][1]), fabsf(sizes[i][2]))));
            if (job->stretched) out->speed_sq = fmaxf(out->speed_sq, Dot(velocities[i], velocities[i]));
        }
    }
}

namespace {

// Right and up are read from elements 0, 4, 8 and 1, 5, 9 of the view matrix; Normalise turns a
// degenerate axis into zero instead of dividing by a near-zero length.
void ViewCamera(const RenderView* view, Camera* camera) {
    Normalise(camera->F, view->camera_forward);
    const float right[3] = {view->view[0], view->view[4], view->view[8]};
    const float up[3] = {view->view[1], view->view[5], view->view[9]};
    Normalise(camera->R, right);
    Normalise(camera->U, up);
    Copy(camera->E, view->camera_position);
    camera->orthographic = view->orthographic != 0;
    camera->projection_scale = view->projection[5];
}

// The camera's velocity from its eye positions of successive updates.
void CameraVelocity(App* app, ParticleState* ps, const RenderView* view, const float eye[3], float out[3]) {
    // Slots are stamped with the update counter, so a camera seen by several views in one update
    // computes its velocity once and later views reuse it.
    const uint64_t now = ps->update_counter;
    for (ViewVelocitySlot& slot : ps->view_velocities) {
        if (!slot.in_use || slot.camera != view->camera_entity) continue;
        if (slot.stamp != now) {
            // With no time source or a zero delta, a fixed factor stands in for 1/dt. Example: the
            // eye moved 0.1 along x since the last update and dt is 0.02, so the velocity is 5
            // along x.
            const float dt = app->time ? app->time->delta : 0.0f;
            const float k = dt > 0.0f ? 1.0f / dt : 59.999996f;
            for (int c = 0; c < 3; c++) slot.velocity[c] = (eye[c] - slot.last_eye[c]) * k;
            Copy(slot.last_eye, eye);
            slot.stamp = now;
        }
        Copy(out, slot.velocity);
        return;
    }
    // A new camera takes the first free slot, or overwrites the slot at now % 8 when none is free;
    // its velocity starts at zero, so its first view adds nothing for camera motion.
    ViewVelocitySlot* slot = nullptr;
    for (ViewVelocitySlot& s : ps->view_velocities)
        if (!s.in_use) {
            slot = &s;
            break;
        }
    if (!slot) slot = &ps->view_velocities[now % 8];
    slot->camera = view->camera_entity;
    Copy(slot->last_eye, eye);
    Set(slot->velocity, 0.0f, 0.0f, 0.0f);
    slot->stamp = now;
    slot->in_use = 1;
    Set(out, 0.0f, 0.0f, 0.0f);
}

// The systems the view's camera sees; their number, or -1 when the list cannot grow.
int32_t ListSystems(App* app, ParticleState* ps, const RenderView* view) {
    // The list grows to the active component count, an upper bound on the systems listed; a failed
    // realloc keeps the old list and reports -1.
    const int32_t n = Component_ActiveCount(app, KST_TYPE_PARTICLE_SYSTEM);
    if (n > ps->view_list_capacity) {
        void* grown = realloc(ps->view_list, size_t(n) * sizeof(ViewSystem));
        if (!grown) return -1;
        ps->view_list = static_cast<ViewSystem*>(grown);
        ps->view_list_capacity = n;
    }
    // Checked after the growth step, so a zero count returns 0 rather than -1.
    if (n < 1) return 0;
    const ParticleSystem* items = static_cast<const ParticleSystem*>(Component_Items(app, KST_TYPE_PARTICLE_SYSTEM));
    const Entity* entities = Component_Entities(app, KST_TYPE_PARTICLE_SYSTEM);
    int32_t listed = 0;
    for (int32_t k = 0; k < n; k++) {
        const Entity e = entities[k];
        const uint32_t layer = Entity_GetLayer(app, e);
        // Only layers below 32 are tested against the exclusion mask; other layers always pass.
        if (layer < 32 && ((view->excluded_layers >> layer) & 1u)) continue;
        const uint32_t slot = Entity_SlotOf(e);
        // Skips a system whose slot is out of range, holds no simulation, or holds one belonging
        // to a different entity.
        if (int64_t(slot) >= ps->sim_capacity || !ps->sims[slot] || ps->sims[slot]->entity != e) continue;
        const ParticleSystemRenderer* renderer = static_cast<const ParticleSystemRenderer*>(
            Component_Get(app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER));
        ViewSystem* v = &ps->view_list[listed++];
        v->sim = ps->sims[slot];
        v->system = &items[k];
        v->renderer = renderer;
        // A missing or disabled renderer still lists the system, so the submit loop can stamp its
        // owner and the trail pass can skip it.
        v->renderer_enabled =
            uint8_t(renderer && Component_IsEnabledItem(app, KST_TYPE_PARTICLE_SYSTEM_RENDERER, renderer));
    }
    return listed;
}

// The render frame of a system: its simulation frame, or for local
// simulation the entity's current world matrix without scale.
void RenderFrame(App* app, const ParticleSim* sim, const ParticleSystem* system, float origin[3], float axes[3][3]) {
    // A nonzero simulation_space uses the frame stored on the simulation; zero decomposes the
    // entity's current world matrix, passing null for the scale output.
    if (system->simulation_space != 0) {
        Copy(origin, sim->sim_origin);
        memcpy(axes, sim->sim_axes, sizeof(float[3][3]));
        return;
    }
    Decompose(Transform_WorldOf(app, Entity_SlotOf(sim->entity)), origin, axes, nullptr);
}

// Clears trails_built on every listed simulation first, so a simulation skipped here is not drawn
// later with quads from an earlier view. Only systems with an enabled renderer, trails on and a
// usable trail sprite (or the square sprite) are built, and each stores its render frame for
// ToWorld. If either malloc fails, no trails are built for this view. One system is one task, and
// tasks run in parallel only with more than one system and at least one worker.
void TrailsPass(App* app, ParticleState* ps, int32_t listed, const Camera* camera) {
    for (int32_t k = 0; k < listed; k++) ps->view_list[k].sim->trails_built = 0;
    ParticleSim** sims = static_cast<ParticleSim**>(malloc(size_t(listed) * sizeof(ParticleSim*)));
    const ParticleSystem** systems =
        static_cast<const ParticleSystem**>(malloc(size_t(listed) * sizeof(const ParticleSystem*)));
    if (sims && systems) {
        int32_t collected = 0;
        for (int32_t k = 0; k < listed; k++) {
            const ViewSystem* v = &ps->view_list[k];
            if (!v->renderer_enabled || !v->system->trails_enabled) continue;
            ParticleSim* sim = v->sim;
            const uint32_t sprite = v->renderer->trail_sprite ? v->renderer->trail_sprite : Sprite_Square(app);
            if (!Render_SpriteQuadInfo(app, sprite, &sim->trail_texture, sim->trail_uv, nullptr)) continue;
            RenderFrame(app, sim, v->system, sim->render_origin, sim->render_axes);
            sim->trails_built = 1;
            sims[collected] = sim;
            systems[collected] = v->system;
            collected++;
        }
        TrailJob job{sims, systems, {}, {}, camera->orthographic};
        Copy(job.forward, camera->F);
        Copy(job.eye, camera->E);
        if (collected > 1 && Job_WorkerCount(app) > 0)
            Job_Complete(app, Job_ParallelFor(app, TrailJob_Run, &job, collected, 1, 0));
        else
            TrailJob_Run(&job, 0, collected, 0);
    }
    free(sims);
    free(systems);
}

// Gives the six render arrays room for the system's particles.
int RenderScratch(ParticleSim* sim) {
    // Capacity doubles from 64, or from the current capacity, until it covers count: 300 particles
    // from none gives 512. On a failed realloc it returns 0 without raising render_capacity, while
    // arrays already grown keep their new blocks.
    if (sim->render_capacity >= sim->count) return 1;
    int64_t capacity = sim->render_capacity > 0 ? sim->render_capacity : 64;
    while (capacity < sim->count) capacity *= 2;
    const size_t n = size_t(capacity);
    struct Array {
        void** data;
        size_t element;
    } arrays[6] = {{reinterpret_cast<void**>(&sim->quads), sizeof(SpriteInstance)},
                   {reinterpret_cast<void**>(&sim->mesh_matrices), sizeof(float[16])},
                   {reinterpret_cast<void**>(&sim->mesh_colors), sizeof(float[4])},
                   {reinterpret_cast<void**>(&sim->draw_order), sizeof(int32_t)},
                   {reinterpret_cast<void**>(&sim->sort_keys), sizeof(float)},
                   {reinterpret_cast<void**>(&sim->world_positions), sizeof(float[3])}};
    for (const Array& a : arrays) {
        void* grown = realloc(*a.data, n * a.element);
        if (!grown) return 0;
        *a.data = grown;
    }
    // Clamped so that a doubled capacity past INT32_MAX still fits the int32_t field.
    sim->render_capacity = int32_t(std::min<int64_t>(capacity, INT32_MAX));
    return 1;
}

// Draw order by the sort mode: larger keys first, equal keys in ring order.
void SortParticles(ParticleSim* sim, int32_t sort_mode, const float eye[3], const float forward[3]) {
    // Keys and draw_order are both indexed by ring position, and the caller fills draw_order with
    // the identity first. Mode 1 keys by depth along the camera forward, using world positions
    // from BoundsJob; mode 3 keys by age, so older particles come first; any other nonzero mode
    // keys by negated age, so younger particles come first. Example: keys {2, 5, 5} give the order
    // 1, 2, 0.
    const int32_t n = sim->count;
    float* keys = sim->sort_keys;
    for (int32_t j = 0; j < n; j++) {
        const int32_t i = RingSlot(sim, j);
        float key;
        if (sort_mode == 1) {
            const float* w = sim->world_positions[j];
            const float to[3] = {w[0] - eye[0], w[1] - eye[1], w[2] - eye[2]};
            key = Dot(to, forward);
        } else {
            key = sort_mode == 3 ? sim->age[i] : -sim->age[i];
        }
        // std::sort needs a strict weak order, which NaN keys break; mapping them to -INFINITY
        // puts those particles last.
        keys[j] = std::isnan(key) ? -INFINITY : key;  // keeps the order total
    }
    std::sort(sim->draw_order, sim->draw_order + n,
              [keys](int32_t a, int32_t b) { return keys[a] > keys[b] || (keys[a] == keys[b] && a < b); });
}

// For each particle in draw order, builds a column-major 4x4 matrix: a rotation from its three
// angles, each column scaled by its size component and mapped onto the render axes, with the world
// position as translation. Matrices and colours are written even when the renderer has no mesh,
// but they are submitted only when it has one.
void MeshInstances(App* app, RenderList* list, ParticleSim* sim, const ParticleSystemRenderer* r,
                   const float axes[3][3]) {
    const float (*sizes)[3] = sim->visual_modules_active ? sim->size : sim->birth_size;
    const float (*colors)[4] = sim->visual_modules_active ? sim->color : sim->birth_color;
    for (int32_t d = 0; d < sim->count; d++) {
        const int32_t j = sim->draw_order[d];
        const int32_t i = RingSlot(sim, j);
        const float* rot = sim->rotation[i];
        const float k = 0.017453292f;
        const float cx = cosf(rot[0] * k), sx = sinf(rot[0] * k), cy = cosf(rot[1] * k), sy = sinf(rot[1] * k);
        const float cz = cosf(rot[2] * k), sz = sinf(rot[2] * k);
        // Ry * Rx * Rz, column by column
        const float m[3][3] = {{cy * cz + sy * sx * sz, cx * sz, -sy * cz + cy * sx * sz},
                               {-cy * sz + sy * sx * cz, cx * cz, sy * sz + cy * sx * cz},
                               {sy * cx, -sx, cy * cx}};
        float* out = sim->mesh_matrices[d];
        for (int col = 0; col < 3; col++) {
            float scaled[3];
            for (int a = 0; a < 3; a++) scaled[a] = m[col][a] * sizes[i][col];
            // Mapping each scaled column onto the frame axes applies the system's frame rotation
            // on top of the particle's own rotation.
            OnAxes(out + 4 * col, scaled, axes[0], axes[1], axes[2]);
            out[4 * col + 3] = 0.0f;
        }
        Copy(out + 12, sim->world_positions[j]);
        out[15] = 1.0f;
        memcpy(sim->mesh_colors[d], colors[i], sizeof sim->mesh_colors[d]);
    }
    if (r->mesh)
        RenderList_AddMeshes(app, list, r->mesh, r->material, &sim->mesh_matrices[0][0], &sim->mesh_colors[0][0],
                             sim->count, r->sorting_layer, r->order_in_layer);
}

// The uv rectangle of every sheet frame; 0 rows when the system has no
// sheet or its table cannot be had.
int32_t SheetTable(App* app, ParticleSim* sim, const ParticleSystem* system, int32_t texture, const float uv[4]) {
    // Mode 1 uses one row per sheet sprite, capped at PARTICLE_SHEET_SPRITES; other modes use
    // tx*ty grid cells, each tile count raised to at least 1. Zero rows, or more than
    // kSheetRowsMax, return 0, and the quads then use the sprite's whole rectangle.
    if (!system->sheet_enabled) return 0;
    int64_t rows;
    const int64_t tx = system->sheet_tiles_x > 1 ? system->sheet_tiles_x : 1;
    const int64_t ty = system->sheet_tiles_y > 1 ? system->sheet_tiles_y : 1;
    if (system->sheet_mode == 1)
        rows = std::min<int64_t>(std::max<int64_t>(system->sheet_sprite_count, 0), PARTICLE_SHEET_SPRITES);
    else
        rows = tx * ty;
    if (rows < 1 || rows > kSheetRowsMax) return 0;
    if (rows > sim->sheet_uv_capacity) {
        void* grown = realloc(sim->sheet_uvs, size_t(rows) * sizeof(float[4]));
        if (!grown) return 0;
        sim->sheet_uvs = static_cast<float(*)[4]>(grown);
        sim->sheet_uv_capacity = int32_t(rows);
    }
    for (int64_t c = 0; c < rows; c++) {
        float* row = sim->sheet_uvs[c];
        if (system->sheet_mode == 1) {
            int32_t own = 0;
            float own_uv[4];
            // A sheet sprite's own rectangle is used only when it lies on the same texture as the
            // base sprite, since all the system's quads are drawn with one texture; otherwise the
            // row takes the base rectangle.
            if (Render_SpriteQuadInfo(app, system->sheet_sprites[c], &own, own_uv, nullptr) && own == texture)
                memcpy(row, own_uv, sizeof own_uv);
            else
                memcpy(row, uv, sizeof(float[4]));
        } else {
            // Cells run row by row from the rectangle's origin. Example: tx 4, ty 2, uv (0, 0, 1,
            // 1), cell 5 is column 1, row 1, giving (0.25, 0.5, 0.25, 0.5).
            row[0] = uv[0] + float(c % tx) * uv[2] / float(tx);
            row[1] = uv[1] + float(c / tx) * uv[3] / float(ty);
            row[2] = uv[2] / float(tx);
            row[3] = uv[3] / float(ty);
        }
    }
    return int32_t(rows);
}

void Lights(App* app, RenderList* list, const ParticleSim* sim, const ParticleSystem* system, const float origin[3],
            const float axes[3][3]) {
    // The !(ratio > 0) form also rejects a NaN ratio.
    if (!system->lights_enabled || sim->count <= 0 || !(system->lights_ratio > 0.0f) || system->lights_max <= 0)
        return;
    if (!Entity_IsAlive(app, system->lights_light)) return;
    const Light2D* light = static_cast<const Light2D*>(Component_Get(app, system->lights_light, KST_TYPE_LIGHT2D));
    if (!light) return;
    float L[16];
    Transform_WorldMatrix(L, app, system->lights_light);
    // The inverse ratio is rounded to the nearest whole number: a ratio of 0.3 gives int(3.33 +
    // 0.5) = 3, so every third particle id qualifies.
    const int32_t interval =
        system->lights_ratio >= 1.0f ? 1 : int32_t(std::min(1.0f / system->lights_ratio + 0.5f, 2147483520.0f));
    int32_t emitted = 0;
    // Walks the ring in order and stops once lights_max lights have been emitted.
    for (int32_t j = 0; j < sim->count && emitted < system->lights_max; j++) {
        if (!ParticleLight_Selected(system, sim, j, interval)) continue;
        const int32_t i = RingSlot(sim, j);
        float world[3];
        // Computed here because Lights runs for every listed system with a renderer, even when the
        // bounds pass did not fill world_positions.
        for (int a = 0; a < 3; a++)
            world[a] = origin[a] + sim->position[i][0] * axes[0][a] + sim->position[i][1] * axes[1][a] +
                       sim->position[i][2] * axes[2][a];
        Light2D copy;
        float matrix[16];
        ParticleLight_Make(system, sim, i, light, L, world, &copy, matrix);
        RenderList_AddLight2D(list, &copy, matrix);
        emitted++;
    }
}

}  // namespace

// In random mode a particle qualifies when its seeded fraction is below the ratio; otherwise its
// id must be divisible by the interval, and without particle ids none qualify.
int ParticleLight_Selected(const ParticleSystem* ps, const ParticleSim* sim, int32_t j, int32_t interval) {
    const int32_t i = RingSlot(sim, j);
    if (ps->lights_random_distribution) return MinMax_RandomFraction(sim->seed[i], kSaltLight) < ps->lights_ratio;
    return sim->particle_id && interval > 0 && uint32_t(sim->particle_id[i]) % uint32_t(interval) == 0;
}

// Copies the template light and scales it per particle: the colour by the particle colour when
// asked, the radii by the range curve at normalised age (times the larger xy size when asked), and
// the intensity by its curve (times alpha when asked). The matrix is the light's world matrix with
// its first three columns scaled by the range for light types 0 and 1, and its translation
// replaced by the particle position.
void ParticleLight_Make(const ParticleSystem* ps, const ParticleSim* sim, int32_t i, const Light2D* light,
                        const float L[16], const float world_position[3], Light2D* out, float matrix[16]) {
    const float (*sizes)[3] = sim->visual_modules_active ? sim->size : sim->birth_size;
    const float (*colors)[4] = sim->visual_modules_active ? sim->color : sim->birth_color;
    // Normalised age, capped at 1 so particles past their lifetime evaluate the curves at their
    // end.
    const float a = fminf(sim->age[i] / sim->lifetime[i], 1.0f);
    const uint32_t seed = sim->seed[i];
    *out = *light;
    if (ps->lights_use_particle_color)
        for (int c = 0; c < 4; c++) out->color[c] *= colors[i][c];
    float range = MinMaxCurve_Evaluate(&ps->lights_range_multiplier, a, MinMax_RandomFraction(seed, kSaltLightRange));
    if (ps->lights_size_affects_range) range *= fmaxf(fabsf(sizes[i][0]), fabsf(sizes[i][1]));
    float intensity =
        MinMaxCurve_Evaluate(&ps->lights_intensity_multiplier, a, MinMax_RandomFraction(seed, kSaltLightIntensity));
    if (ps->lights_alpha_affects_intensity) intensity *= colors[i][3];
    out->intensity *= intensity;
    out->inner_radius *= range;
    out->outer_radius *= range;
    memcpy(matrix, L, 16 * sizeof(float));
    if (light->light_type == 0 || light->light_type == 1)
        for (int k = 0; k < 12; k++)
            if (k % 4 != 3) matrix[k] *= range;
    Copy(matrix + 12, world_position);
}

// Order per view: camera, camera velocity, the visible systems, then every trail at once, then
// each system in turn. A mark taken before each system lets the *Since calls stamp owner, mask
// interaction, material and property block on that system's entries only.
void Particles_SubmitView(App* app, const RenderView* view, RenderList* list) {
    ParticleState* ps = app ? app->particles : nullptr;
    if (!ps || ps->live_count == 0 || !app->world || !list || !view) return;
    Camera camera;
    ViewCamera(view, &camera);
    float CV[3];
    CameraVelocity(app, ps, view, camera.E, CV);
    const int32_t listed = ListSystems(app, ps, view);
    if (listed <= 0) return;
    TrailsPass(app, ps, listed, &camera);
    const int workers = Job_WorkerCount(app) > 0;

    for (int32_t k = 0; k < listed; k++) {
        const ViewSystem* v = &ps->view_list[k];
        ParticleSim* sim = v->sim;
        const ParticleSystem* system = v->system;
        // A disabled renderer is treated like a missing one.
        const ParticleSystemRenderer* r = v->renderer_enabled ? v->renderer : nullptr;
        const RenderListMark mark = RenderList_Mark(list);
        float origin[3], axes[3][3];
        RenderFrame(app, sim, system, origin, axes);
        const float fudge = r ? r->sorting_fudge : 0.0f;
        float P[3];
        // Sort point P: the emitter pushed along the camera forward by the fudge; replaced by the
        // bounds centre once the particles prove visible, and used again for trails.
        for (int a = 0; a < 3; a++) P[a] = sim->emitter_position[a] + fudge * camera.F[a];
        // A playing system with no particles still counts as visible when a unit sphere around its
        // emitter is in view.
        if (sim->count == 0 && sim->playing && Render_ViewSphereVisible(app, view, sim->emitter_position, 1.0f))
            sim->visible = 1;
        // Without a renderer there are no quads, trails or lights; only the owner and a zero mask
        // interaction are stamped.
        if (!r) {
            RenderList_SetOwnerSince(list, mark, sim->entity);
            RenderList_SetMaskInteractionSince(list, mark, 0);
            continue;
        }
        int32_t mode = r->render_mode;
        // Out-of-range render modes fall back to billboard.
        if (mode < PARTICLE_RENDER_BILLBOARD || mode > PARTICLE_RENDER_NONE) mode = PARTICLE_RENDER_BILLBOARD;

        // The whole particle draw is skipped when RenderScratch cannot grow the render arrays.
        if (sim->count > 0 && mode != PARTICLE_RENDER_NONE && RenderScratch(sim)) {
            BoundsJob bounds{};
            bounds.sim = sim;
            Copy(bounds.origin, origin);
            memcpy(bounds.axes, axes, sizeof axes);
            bounds.stretched = mode == PARTICLE_RENDER_STRETCHED;
            // One chunk by default; past the threshold and with workers, ceil(count / 32) per
            // chunk. Example: 10000 particles give chunk 313 and 32 chunks.
            bounds.chunk = sim->count;
            if (sim->count > kParallelBoundsAbove && workers)
                bounds.chunk = int32_t((int64_t(sim->count) + kBoundsChunksMax - 1) / kBoundsChunksMax);
            const int32_t chunks = int32_t((int64_t(sim->count) + bounds.chunk - 1) / bounds.chunk);
            if (chunks >= 2)
                Job_Complete(app, Job_ParallelFor(app, BoundsJob_Run, &bounds, chunks, 1, 0));
            else
                BoundsJob_Run(&bounds, 0, chunks, 0);
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f}, size = 0.0f, speed_sq = 0.0f;
            for (int32_t c = 0; c < chunks; c++) {
                for (int a = 0; a < 3; a++) {
                    lo[a] = fminf(lo[a], bounds.chunks[c].min[a]);
                    hi[a] = fmaxf(hi[a], bounds.chunks[c].max[a]);
                }
                size = fmaxf(size, bounds.chunks[c].size);
                speed_sq = fmaxf(speed_sq, bounds.chunks[c].speed_sq);
            }
            float Q[3], H[3];
            for (int a = 0; a < 3; a++) {
                Q[a] = (lo[a] + hi[a]) * 0.5f;
                H[a] = hi[a] - Q[a];
            }
            if (mode == PARTICLE_RENDER_STRETCHED) size *= fabsf(r->length_scale) + 1.0f;
            // Sphere radius: the box's half diagonal, plus the largest size times (1 + the
            // absolute pivot sum), plus the largest speed and the camera speed each scaled by its
            // factor. Example: half extents (3, 4, 0), size 0.5, zero pivot and scales give 5 +
            // 0.5 = 5.5. In stretched mode the size is first multiplied by |length_scale| + 1.
            const float radius = sqrtf(Dot(H, H)) +
                                 (fabsf(r->pivot[0]) + fabsf(r->pivot[1]) + fabsf(r->pivot[2]) + 1.0f) * size +
                                 fabsf(r->speed_scale) * sqrtf(speed_sq) + fabsf(r->camera_scale) * sqrtf(Dot(CV, CV));
            if (Render_ViewSphereVisible(app, view, Q, radius)) {
                sim->visible = 1;
                // Identity order, i.e. ring order, which SortParticles then reorders when a sort
                // mode is set.
                for (int32_t d = 0; d < sim->count; d++) sim->draw_order[d] = d;
                if (r->sort_mode != 0) SortParticles(sim, r->sort_mode, camera.E, camera.F);
                for (int a = 0; a < 3; a++) P[a] = Q[a] + fudge * camera.F[a];
                if (mode == PARTICLE_RENDER_MESH) {
                    MeshInstances(app, list, sim, r, axes);
                } else {
                    // In sprite-sheet mode the first sheet sprite supplies the texture and uv
                    // rectangle that SheetTable compares against.
                    uint32_t sprite = r->sprite ? r->sprite : Sprite_Square(app);
                    if (system->sheet_enabled && system->sheet_mode == 1 && system->sheet_sprite_count > 0 &&
                        system->sheet_sprites[0])
                        sprite = system->sheet_sprites[0];
                    QuadJob job{};
                    int32_t texture = 0;
                    // Defaults of a full 0..1 rectangle and a centred pivot, set before
                    // Render_SpriteQuadInfo is asked for the sprite's values.
                    Set(job.uv, 0.0f, 0.0f, 1.0f);
                    job.uv[3] = 1.0f;
                    job.pivot[0] = job.pivot[1] = 0.5f;
                    if (Render_SpriteQuadInfo(app, sprite, &texture, job.uv, job.pivot)) {
                        job.sheet_rows = SheetTable(app, sim, system, texture, job.uv);
                        job.sheet_uvs = job.sheet_rows > 0 ? sim->sheet_uvs : nullptr;
                        job.sim = sim;
                        job.renderer = r;
                        job.view = view;
                        Copy(job.X, axes[0]);
                        Copy(job.Y, axes[1]);
                        Copy(job.Z, axes[2]);
                        Copy(job.R, camera.R);
                        Copy(job.U, camera.U);
                        Copy(job.F, camera.F);
                        Copy(job.camera_velocity, CV);
                        job.projection_scale = camera.projection_scale;
                        if (sim->count < kParallelQuadsFrom || !workers)
                            QuadJob_Run(&job, 0, sim->count, 0);
                        else
                            Job_Complete(app, Job_ParallelFor(app, QuadJob_Run, &job, sim->count, kQuadGrain, 0));
                        RenderList_AddSpriteQuadsRefEx(list, texture, sim->quads, sim->count, Q, radius,
                                                       r->sorting_layer, r->order_in_layer, P, -1, r->unlit);
                        // The material is applied to every entry since the system's mark.
                        if (r->material) RenderList_SetMaterialSince(list, mark, r->material);
                    }
                }
            }
        }

        // Trails use their own mark, so the trail material covers only trail entries; their sort
        // point lies 0.001 further along the forward than P. Flag bit 2 is always set, and bit 1
        // only for unlit renderers.
        if (system->trails_enabled) {
            const RenderListMark trail_mark = RenderList_Mark(list);
            if (sim->trails_built && sim->trail_quad_count > 0 &&
                Render_ViewSphereVisible(app, view, sim->trail_bounds_center, sim->trail_bounds_radius)) {
                sim->visible = 1;
                float behind[3];
                for (int a = 0; a < 3; a++) behind[a] = P[a] + 0.001f * camera.F[a];
                RenderList_AddSpriteQuadsRefFlags(list, sim->trail_texture, sim->trail_quads, sim->trail_quad_count,
                                                  sim->trail_bounds_center, sim->trail_bounds_radius,
                                                  r->sorting_layer, r->order_in_layer, behind, -1,
                                                  2u | (r->unlit ? 1u : 0u));
                if (r->trail_material) RenderList_SetMaterialSince(list, trail_mark, r->trail_material);
            }
        }
        // Lights are added whatever the render mode and whether or not the particles were visible.
        Lights(app, list, sim, system, origin, axes);
        RenderList_SetOwnerSince(list, mark, sim->entity);
        RenderList_SetMaskInteractionSince(list, mark, uint32_t(r->mask_interaction));
        // The property block, when present, goes on every entry this system added, trails and
        // lights included.
        if (r->property_block) RenderList_SetPropertyBlockSince(list, mark, r->property_block);
    }
}
