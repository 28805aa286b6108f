// The ParticleSystemForceField component type, the per-update copies of the
// active fields, and the external-forces pass that turns the fields acting on
// a system into one velocity change per particle.

#include "particles/forces/force_field.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "particles/interact/interact_math.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Builds one field descriptor from a struct member: its name as a string, its kind and its byte
// offset in ParticleSystemForceField.
#define FF_FIELD(name, kind) {#name, kind, offsetof(ParticleSystemForceField, name)}

const KST_FieldDesc particle_force_field_fields[] = {
    FF_FIELD(shape, FIELD_INT),
    FF_FIELD(start_range, FIELD_FLOAT),
    FF_FIELD(end_range, FIELD_FLOAT),
    FF_FIELD(length, FIELD_FLOAT),
    FF_FIELD(direction_x, FIELD_MINMAX_CURVE),
    FF_FIELD(direction_y, FIELD_MINMAX_CURVE),
    FF_FIELD(direction_z, FIELD_MINMAX_CURVE),
    FF_FIELD(gravity, FIELD_MINMAX_CURVE),
    FF_FIELD(gravity_focus, FIELD_FLOAT),
    FF_FIELD(rotation_speed, FIELD_MINMAX_CURVE),
    FF_FIELD(rotation_attraction, FIELD_MINMAX_CURVE),
    FF_FIELD(rotation_randomness, FIELD_FLOAT2),
    FF_FIELD(drag, FIELD_MINMAX_CURVE),
    FF_FIELD(multiply_drag_by_size, FIELD_BOOL),
    FF_FIELD(multiply_drag_by_velocity, FIELD_BOOL),
};
// Counted from the array's size, so an entry added to the table is counted without further change.
const int32_t particle_force_field_field_count =
    int32_t(sizeof particle_force_field_fields / sizeof particle_force_field_fields[0]);

// Defaults for a new record: a sphere reaching from 0 to 1, length 1 and every curve a constant 0,
// so a fresh field moves nothing until a curve is set; drag starts scaled by both size and speed.
void ParticleSystemForceField_OnAdd(App*, void* record, Entity) {
    ParticleSystemForceField* f = static_cast<ParticleSystemForceField*>(record);
    const MinMaxCurve zero = MinMaxCurve_Constant(0.0f);
    f->shape = FORCE_FIELD_SPHERE;
    f->start_range = 0.0f;
    f->end_range = 1.0f;
    f->length = 1.0f;
    f->direction_x = f->direction_y = f->direction_z = zero;
    f->gravity = zero;
    f->gravity_focus = 0.0f;
    f->rotation_speed = f->rotation_attraction = zero;
    f->drag = zero;
    f->multiply_drag_by_size = 1;
    f->multiply_drag_by_velocity = 1;
}

const KST_TypeDesc particle_force_field_desc = {
    "ParticleSystemForceField", sizeof(ParticleSystemForceField), alignof(ParticleSystemForceField), 0, 0, 0, 0,
    particle_force_field_fields, particle_force_field_field_count, nullptr, nullptr, nullptr,
    ParticleSystemForceField_OnAdd,
};

// Rebuilds the per-update list of active fields. The count is zeroed first, so when the buffer
// cannot grow or the component arrays are missing, the list is empty rather than stale. The buffer
// only ever grows, and records whose entity is inactive are skipped, so field_copy_count can end
// below n.
void CopyForceFields(App* app, ParticleState* state) {
    state->field_copy_count = 0;
    const int32_t n = Component_ActiveCount(app, KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD);
    if (n <= 0) return;
    if (state->field_copy_capacity < n) {
        void* grown = realloc(state->field_copies, sizeof(ForceFieldCopy) * size_t(n));
        if (!grown) return;
        state->field_copies = static_cast<ForceFieldCopy*>(grown);
        state->field_copy_capacity = n;
    }
    const ParticleSystemForceField* fields =
        static_cast<const ParticleSystemForceField*>(Component_Items(app, KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD));
    const Entity* owners = Component_Entities(app, KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD);
    if (!fields || !owners) return;
    for (int32_t k = 0; k < n; k++) {
        if (!Entity_IsActive(app, owners[k])) continue;
        ForceFieldCopy* c = &state->field_copies[state->field_copy_count++];
        memset(c, 0, sizeof *c);
        c->entity = owners[k];
        float matrix[16];
        Transform_WorldMatrix(matrix, app, owners[k]);
        Decompose(matrix, c->position, c->axes, c->scale);
        for (int a = 0; a < 3; a++) {
            // A near-zero scale is pushed to 1e-6 with its sign kept (NaN becomes +1e-6), so
            // inv_scale stays finite: a scale of 0 gives an inverse of 1e6.
            if (!(fabsf(c->scale[a]) >= 1e-6f)) c->scale[a] = c->scale[a] < 0.0f ? -1e-6f : 1e-6f;
            c->inv_scale[a] = 1.0f / c->scale[a];
        }
        const ParticleSystemForceField& f = fields[k];
        c->end_range = fmaxf(f.end_range, 0.0f);
        // Start is clamped into [0, end_range], so start never exceeds end; a negative end range
        // becomes 0 and the shell empties.
        c->start_range = fminf(c->end_range, fmaxf(f.start_range, 0.0f));
        // The reach below is the farthest local point: a cylinder's rim corner sqrt(R² + half²), a
        // box corner R·√3 (the cube of half-size R), else R.
        c->half_length = fmaxf(f.length, 0.0f) * 0.5f;
        // the farthest local point of the volume, scaled to the world
        const float reach = f.shape == FORCE_FIELD_CYLINDER ? sqrtf(c->end_range * c->end_range + c->half_length * c->half_length)
                            : f.shape == FORCE_FIELD_BOX   ? c->end_range * 1.7320508f
                                                            : c->end_range;
        // The largest axis scale bounds the volume in world units, and the small margin keeps
        // points on the surface from being culled by rounding: a sphere of R 2 scaled (1, 3, 0.5)
        // gives radius about 6.0012, squared about 36.01.
        const float largest = fmaxf(fabsf(c->scale[0]), fmaxf(fabsf(c->scale[1]), fabsf(c->scale[2])));
        const float radius = reach * largest * 1.0001f + 1e-6f;
        c->bound_radius_squared = radius * radius;
        // ExternalPass reads the curves from this copy, not from the component record.
        c->field = f;
    }
}

namespace {

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Sums, for each living particle, the velocity change from every field in the system's list, and
// stores it in sim space times external_multiplier. Fields apply in list order, each seeing the
// velocity left by the earlier ones. Returns 0 when a buffer cannot grow or no copies exist.
int ExternalPass(const ParticleSystem* ps, ParticleSim* sim, float dt) {
    const int32_t fields = sim->force_field_count;
    void* blend = sim->attraction_blend;
    // At least one entry, even with no fields.
    if (!GrowOwned(&blend, &sim->attraction_blend_capacity, fields > 0 ? fields : 1, sizeof(float), 8)) return 0;
    sim->attraction_blend = static_cast<float*>(blend);
    void* delta = sim->external_delta;
    if (!GrowOwned(&delta, &sim->external_delta_capacity, sim->capacity > 0 ? sim->capacity : 1, sizeof(float[3]),
                   sim->capacity > 0 ? sim->capacity : 1))
        return 0;
    sim->external_delta = static_cast<float(*)[3]>(delta);
    if (!sim->force_fields) return 0;
    for (int32_t e = 0; e < fields; e++) {
        const ParticleSystemForceField& f = sim->force_fields[sim->force_field_list[e]].field;
        const float a = f.rotation_attraction.max;
        // A constant attraction gets its blend once per field: 1 - (1 - a)^(30·dt) spends the same
        // fraction per second whatever the step; a 0.5 at dt 1/60 gives about 0.293. -1 marks a
        // curve that is evaluated per particle instead.
        sim->attraction_blend[e] = f.rotation_attraction.mode == MINMAX_CURVE_CONSTANT && a > 0.0f
                                       ? 1.0f - powf(1.0f - fminf(a, 1.0f), 30.0f * dt)
                                       : -1.0f;
    }
    const SimFrame frame(sim);
    for (int32_t j = 0; j < sim->count; j++) {
        const int32_t i = RingSlot(sim, j);
        const uint32_t seed = sim->seed[i];
        float total[3] = {0.0f, 0.0f, 0.0f};
        bool inside_any = false;
        float world[3], v[3] = {0.0f, 0.0f, 0.0f}, t = 0.0f, rho = 0.0f;
        frame.PointToWorld(sim->position[i], world);
        for (int32_t e = 0; e < fields; e++) {
            const ForceFieldCopy& F = sim->force_fields[sim->force_field_list[e]];
            const ParticleSystemForceField& field = F.field;
            const float d[3] = {world[0] - F.position[0], world[1] - F.position[1], world[2] - F.position[2]};
            // A cheap world-space sphere cull; a NaN distance fails the test and is skipped too.
            if (!(Dot3(d, d) <= F.bound_radius_squared)) continue;
            // Local coordinates: projected on each axis and divided by its scale, so the ranges
            // are in the field's unscaled units.
            const float l[3] = {Dot3(F.axes[0], d) * F.inv_scale[0], Dot3(F.axes[1], d) * F.inv_scale[1],
                                Dot3(F.axes[2], d) * F.inv_scale[2]};
            const float R = F.end_range, S = F.start_range;
            float distance, offset[3];
            if (field.shape == FORCE_FIELD_CYLINDER) {
                const float r2 = l[0] * l[0] + l[2] * l[2];
                // The cylinder tests its radius in local x and z against S and R, and local y
                // against half the length.
                if (!(fabsf(l[1]) <= F.half_length) || !(S * S <= r2 && r2 <= R * R)) continue;
                distance = sqrtf(r2);
                offset[0] = l[0];
                offset[1] = 0.0f;
                offset[2] = l[2];
            } else if (field.shape == FORCE_FIELD_BOX) {
                // The box measures the largest absolute local coordinate, so its shell lies
                // between cubes of half-size S and R.
                const float m = fmaxf(fabsf(l[0]), fmaxf(fabsf(l[1]), fabsf(l[2])));
                if (!(S <= m && m <= R)) continue;
                distance = m;
                memcpy(offset, l, sizeof offset);
            } else {
                // The hemisphere is the sphere's half at local y ≥ 0.
                if (field.shape == FORCE_FIELD_HEMISPHERE && l[1] < 0.0f) continue;
                const float r2 = Dot3(l, l);
                if (!(S * S <= r2 && r2 <= R * R)) continue;
                distance = sqrtf(r2);
                memcpy(offset, l, sizeof offset);
            }
            // Computed once per particle, at the first field that holds it: the normalized age at
            // the end of this step, capped at 1, the world velocity and half the larger size.
            if (!inside_any) {
                inside_any = true;
                t = fminf(1.0f, (sim->age[i] + dt) / sim->lifetime[i]);
                frame.VectorToWorld(sim->velocity[i], v);
                const float* size = sim->visual_modules_active ? sim->size[i] : sim->birth_size[i];
                rho = 0.5f * fmaxf(fabsf(size[0]), fabsf(size[1]));
            }
            float delta_f[3] = {0.0f, 0.0f, 0.0f};
            // The velocity the particle would have with every change so far, from earlier fields
            // and this field's earlier terms, so rotation and drag act on the updated speed.
            auto effective = [&](float out[3]) {
                for (int c = 0; c < 3; c++) out[c] = v[c] + total[c] + delta_f[c];
            };
            // direction: along the field's axes, its scale left out
            const float dir[3] = {MM(&field.direction_x, t, seed, 201), MM(&field.direction_y, t, seed, 202),
                                  MM(&field.direction_z, t, seed, 203)};
            for (int c = 0; c < 3; c++)
                delta_f[c] += (dir[0] * F.axes[0][c] + dir[1] * F.axes[1][c] + dir[2] * F.axes[2][c]) * dt;
            // gravity towards the focus, scaled back to world units
            const float g = MM(&field.gravity, t, seed, 204);
            if (g != 0.0f) {
                float n[3] = {0.0f, 0.0f, 0.0f};
                if (distance > 1e-9f)
                    for (int c = 0; c < 3; c++) n[c] = offset[c] / distance;
                const float focus = fminf(fmaxf(field.gravity_focus, 0.0f), 1.0f);
                float q[3];
                for (int c = 0; c < 3; c++) q[c] = (n[c] * focus * R - l[c]) * F.scale[c];
                if (field.shape == FORCE_FIELD_CYLINDER) q[1] = 0.0f;
                float qw[3];
                for (int c = 0; c < 3; c++) qw[c] = q[0] * F.axes[0][c] + q[1] * F.axes[1][c] + q[2] * F.axes[2][c];
                const float length = sqrtf(Dot3(qw, qw));
                if (length > 1e-6f)
                    for (int c = 0; c < 3; c++) delta_f[c] += qw[c] * (g * dt / length);
            }
            // rotation: pull the tangential speed about the axis towards w
            const float w = MM(&field.rotation_speed, t, seed, 205);
            const float k = MM(&field.rotation_attraction, t, seed, 206);
            // Rotation needs both a nonzero speed and a positive attraction.
            if (w != 0.0f && k > 0.0f) {
                float u[3] = {F.axes[1][0], F.axes[1][1], F.axes[1][2]};
                if (field.rotation_randomness[0] != 0.0f || field.rotation_randomness[1] != 0.0f) {
                    // Randomness tilts the axis by up to ±90° times each value; seeds 207 and 208
                    // keep the tilt fixed for a particle across frames.
                    const float t1 = (2.0f * MinMax_RandomFraction(seed, 207) - 1.0f) * field.rotation_randomness[0] * 1.5707964f;
                    const float t2 = (2.0f * MinMax_RandomFraction(seed, 208) - 1.0f) * field.rotation_randomness[1] * 1.5707964f;
                    const float local[3] = {-cosf(t1) * sinf(t2), cosf(t1) * cosf(t2), sinf(t1)};
                    for (int c = 0; c < 3; c++)
                        u[c] = local[0] * F.axes[0][c] + local[1] * F.axes[1][c] + local[2] * F.axes[2][c];
                    const float length = sqrtf(Dot3(u, u));
                    for (int c = 0; c < 3; c++) u[c] = length > 1e-8f ? u[c] / length : 0.0f;
                }
                // r is the offset from the axis, tau the unit tangent u × r / |r|; a particle on
                // the axis gets no swirl.
                const float h = Dot3(u, d);
                const float r[3] = {d[0] - u[0] * h, d[1] - u[1] * h, d[2] - u[2] * h};
                const float rl = sqrtf(Dot3(r, r));
                if (rl > 1e-6f) {
                    const float tau[3] = {(u[1] * r[2] - u[2] * r[1]) / rl, (u[2] * r[0] - u[0] * r[2]) / rl,
                                          (u[0] * r[1] - u[1] * r[0]) / rl};
                    const float b = sim->attraction_blend[e] >= 0.0f ? sim->attraction_blend[e]
                                                                      : 1.0f - powf(1.0f - fminf(k, 1.0f), 30.0f * dt);
                    float ve[3];
                    effective(ve);
                    // The gap between w and the current tangential speed, times the blend: a blend
                    // of 1 sets the tangential speed to exactly w.
                    const float pull = (w - Dot3(tau, ve)) * b;
                    for (int c = 0; c < 3; c++) delta_f[c] += tau[c] * pull;
                }
            }
            // drag on the running velocity
            float c_drag = MM(&field.drag, t, seed, 209);
            if (c_drag > 0.0f) {
                float ve[3];
                effective(ve);
                if (field.multiply_drag_by_size) c_drag *= rho * rho;
                if (field.multiply_drag_by_velocity) c_drag *= sqrtf(Dot3(ve, ve));
                // An exponential decay of the running velocity that never reverses it for a
                // positive drag: c 2 at dt 0.5 gives a factor of about -0.632.
                const float factor = expf(-c_drag * dt) - 1.0f;
                for (int c = 0; c < 3; c++) delta_f[c] += ve[c] * factor;
            }
            for (int c = 0; c < 3; c++) total[c] += delta_f[c];
        }
        // The multiplier scales the summed change once; a particle outside every field gets zero,
        // so no value from an earlier update lingers.
        if (inside_any) {
            float local[3];
            frame.VectorToSim(total, local);
            const float m = MM(&ps->external_multiplier, t, seed, 131);
            for (int c = 0; c < 3; c++) sim->external_delta[i][c] = local[c] * m;
        } else {
            memset(sim->external_delta[i], 0, sizeof sim->external_delta[i]);
        }
    }
    return 1;
}
