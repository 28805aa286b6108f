// Spawning: one new particle in the ring, placed by the emission shape, with
// its start values drawn in a fixed order from the system's generator.

#include <cmath>
#include <cstring>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

const float kPi = 3.14159265358979f;
const float kDegToRad = kPi / 180.0f;

// Returns v unchanged when it is NaN, since both comparisons are then false.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v / |v| when its squared length exceeds 1e-12 (zero when the length is
// 1e-8 or less); otherwise v unchanged. Returns whether it normalised.
int NormaliseIfLong(float v[3]) {
    const float squared = Dot3(v, v);
    if (squared <= 1e-12f) return 0;
    const float length = sqrtf(squared);
    if (length <= 1e-8f) {
        v[0] = v[1] = v[2] = 0.0f;
    } else {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
    return 1;
}

// The arc fraction of the loop, ping-pong, burst-spread or random modes,
// then snapped to the spread.
float ArcFraction(const ParticleSystem* ps, ParticleSim* sim, float spread_fraction) {
    // Each mode gives a fraction in [0, 1]. Only the default random mode takes a draw from the
    // system generator, so the arc mode changes which draws the later start values receive.
    float f;
    switch (ps->arc_mode) {
        // Loop mode keeps the fractional part of the phase: 2.3 gives 0.3.
        case 1: f = sim->arc_phase - floorf(sim->arc_phase); break;
        case 2: {
            // Ping-pong folds the phase into [0, 2) and mirrors the second half: phase 1.25 gives
            // g 1.25 and f 0.75, so the fraction runs up and back down.
            const float g = sim->arc_phase - 2.0f * floorf(sim->arc_phase / 2.0f);
            f = g < 1.0f ? g : 2.0f - g;
            break;
        }
        case 3: f = spread_fraction; break;
        default: f = Rand01(&sim->random_state); break;
    }
    // Snapping rounds to the nearest multiple of the spread: spread 0.25 and f 0.6 give floor(2.4
    // + 0.5) = 2, so 0.5. A spread of 1 or more leaves only 0 and 1, and fminf keeps the rounded
    // value from passing 1.
    if (ps->arc_spread > 0.0f) {
        const float s = ps->arc_spread < 1.0f ? ps->arc_spread : 1.0f;
        f = fminf(s * floorf(f / s + 0.5f), 1.0f);
    }
    return f;
}

// The radial fraction: thickness 1 fills the disc uniformly, 0 keeps to the rim.
float RadialFraction(const ParticleSystem* ps, uint32_t* state) {
    // The square root of a uniform value in [c², 1] spreads radii evenly over the area of the ring
    // between c and 1. Thickness 0.25 gives c 0.75, so radii fall in [0.75, 1]; thickness 0 gives
    // c 1 and always the rim.
    const float c = 1.0f - Clamp(ps->radius_thickness, 0.0f, 1.0f);
    const float w = c * c;
    return sqrtf(w + (1.0f - w) * Rand01(state));
}

// Leaves p untouched when there are no pieces, so the caller's zeroed position stands. Mode 0
// picks a random vertex, mode 1 a point on the outlines weighted by length, and any other value a
// point inside the pieces weighted by area.
void SpritePosition(const ParticleSystem* ps, ParticleSim* sim, float p[3]) {
    const int32_t n = sim->shape_point_count;
    const ConvexPiece* pieces = sim->shape_points;
    uint32_t* state = &sim->random_state;
    if (n <= 0 || !pieces) return;
    if (ps->mesh_emit_from == 0) {  // a vertex
        // The % n keeps the index below n even if the product rounds up to n. The vertex draw is
        // taken even when the piece has no points, and p is then left as it was.
        const ConvexPiece* piece = &pieces[int32_t(Rand01(state) * float(n)) % n];
        const int32_t count = piece->count > 0 ? piece->count : 0;
        const int32_t v = int32_t(float(count) * Rand01(state)) % (count > 1 ? count : 1);
        if (count > 0) {
            p[0] = piece->points[v][0];
            p[1] = piece->points[v][1];
        }
        return;
    }
    if (ps->mesh_emit_from == 1) {  // along the closed outlines
        // Each piece is a closed loop, so the edge from its last point back to its first is
        // counted too.
        float total = 0.0f;
        for (int32_t k = 0; k < n; k++)
            for (int32_t i = 0; i < pieces[k].count; i++) {
                const float* a = pieces[k].points[i];
                const float* b = pieces[k].points[(i + 1) % pieces[k].count];
                total += hypotf(b[0] - a[0], b[1] - a[1]);
            }
        // The target arc length is walked off edge by edge; the goto leaves both loops once the
        // remainder falls inside an edge.
        float rest = total * Rand01(state);
        const float* a = nullptr;
        const float* b = nullptr;
        float length = 0.0f;
        for (int32_t k = 0; k < n; k++)
            for (int32_t i = 0; i < pieces[k].count; i++) {
                a = pieces[k].points[i];
                b = pieces[k].points[(i + 1) % pieces[k].count];
                length = hypotf(b[0] - a[0], b[1] - a[1]);
                if (rest <= length) goto found;
                rest -= length;
            }
    found:
        // a stays null only when no piece has any points.
        if (!a) return;
        // A zero-length edge places the point at its start instead of dividing by zero.
        const float f = length > 0.0f ? rest / length : 0.0f;
        p[0] = a[0] + (b[0] - a[0]) * f;
        p[1] = a[1] + (b[1] - a[1]) * f;
        return;
    }
    // area: fans of triangles, picked by area
    auto area = [](const float* o, const float* a, const float* b) {
        return fabsf((a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])) * 0.5f;
    };
    // Each piece is split into a fan of triangles from its first point, so pieces with fewer than
    // three points add no area.
    float total = 0.0f;
    for (int32_t k = 0; k < n; k++)
        for (int32_t i = 1; i + 1 < pieces[k].count; i++)
            total += area(pieces[k].points[0], pieces[k].points[i], pieces[k].points[i + 1]);
    float rest = total * Rand01(state);
    const float* o = nullptr;
    const float* a = nullptr;
    const float* b = nullptr;
    const float* last_o = nullptr;
    const float* last_a = nullptr;
    const float* last_b = nullptr;
    // The outer condition stops the search once a triangle is chosen; the inner break alone would
    // only end the current piece.
    for (int32_t k = 0; k < n && !o; k++)
        for (int32_t i = 1; i + 1 < pieces[k].count; i++) {
            const float* t0 = pieces[k].points[0];
            const float* t1 = pieces[k].points[i];
            const float* t2 = pieces[k].points[i + 1];
            last_o = t0, last_a = t1, last_b = t2;
            const float s = area(t0, t1, t2);
            if (rest <= s) {
                o = t0, a = t1, b = t2;
                break;
            }
            rest -= s;
        }
    if (!o) o = last_o, a = last_a, b = last_b;  // rounding left a remainder: the last triangle
    // With no triangle at all, because every piece has fewer than three points, p is left
    // untouched.
    if (!o) return;
    float u2 = Rand01(state);
    float u3 = Rand01(state);
    // Two uniform draws cover a parallelogram, and reflecting the half beyond the diagonal folds
    // it evenly onto the triangle: 0.7 and 0.6 become 0.3 and 0.4.
    if (u2 + u3 > 1.0f) {
        u2 = 1.0f - u2;
        u3 = 1.0f - u3;
    }
    p[0] = o[0] + u2 * (a[0] - o[0]) + u3 * (b[0] - o[0]);
    p[1] = o[1] + u2 * (a[1] - o[1]) + u3 * (b[1] - o[1]);
}

// Position and direction of the emission shape, before the shape transform.
void ShapeSample(const ParticleSystem* ps, ParticleSim* sim, int32_t index, int32_t count, float p[3], float d[3]) {
    // A negative radius counts as 0. Every shape starts at the origin heading along +z; the box,
    // rectangle and unknown types keep that direction, and the other cases replace it.
    uint32_t* state = &sim->random_state;
    const float r = ps->radius > 0.0f ? ps->radius : 0.0f;
    p[0] = p[1] = p[2] = 0.0f;
    d[0] = d[1] = 0.0f;
    d[2] = 1.0f;
    switch (ps->shape_type) {
        case PARTICLE_SHAPE_SPHERE:
        case PARTICLE_SHAPE_HEMISPHERE: {
            // The direction is drawn first and the position lies along it, so sphere particles
            // move straight outward.
            RandUnit(state, d);
            if (ps->shape_type == PARTICLE_SHAPE_HEMISPHERE) d[2] = fabsf(d[2]);
            const float u = Rand01(state);
            // Cubing and taking the cube root spreads radii evenly over the volume between c and
            // 1. Thickness 1 gives c 0 and k = cbrt(u), filling the ball; thickness 0 keeps to the
            // surface.
            const float c = 1.0f - Clamp(ps->radius_thickness, 0.0f, 1.0f);
            const float c3 = c * c * c;
            const float k = cbrtf(c3 + (1.0f - c3) * u);
            for (int i = 0; i < 3; i++) p[i] = d[i] * r * k;
            break;
        }
        case PARTICLE_SHAPE_CONE: {
            const float theta = ArcAngle(ps, sim, index, count);
            const float s = RadialFraction(ps, state);
            // The tilt grows with the radial fraction, so particles at the rim leave at the full
            // cone angle and those at the centre go straight along +z: angle 30 and s 0.5 give 15
            // degrees.
            const float phi = Clamp(ps->angle, 0.0f, 90.0f) * kDegToRad * s;
            const float ct = cosf(theta), st = sinf(theta), sp = sinf(phi);
            d[0] = ct * sp;
            d[1] = st * sp;
            d[2] = cosf(phi);
            p[0] = ct * r * s;
            p[1] = st * r * s;
            // Emitting from the volume then slides the start point along its direction by up to
            // length.
            if (ps->cone_emit_from == 1) {
                const float u = Rand01(state);
                for (int i = 0; i < 3; i++) p[i] += d[i] * ps->length * u;
            }
            break;
        }
        case PARTICLE_SHAPE_DONUT: {
            const float theta = ArcAngle(ps, sim, index, count);
            // theta runs round the ring of radius r in the xy plane and psi round the tube. The
            // direction is the tube's outward normal at that point.
            const float psi = 2.0f * kPi * Rand01(state);
            const float s = RadialFraction(ps, state);
            const float q = (ps->donut_radius > 0.0f ? ps->donut_radius : 0.0f) * s;
            const float ct = cosf(theta), st = sinf(theta), cp = cosf(psi), sp = sinf(psi);
            p[0] = r * ct + ct * cp * q;
            p[1] = r * st + st * cp * q;
            p[2] = sp * q;
            d[0] = ct * cp;
            d[1] = st * cp;
            d[2] = sp;
            break;
        }
        case PARTICLE_SHAPE_BOX: {
            // This is a unit cube centred on the origin, which shape_scale later sizes; radius is
            // not used here.
            for (int i = 0; i < 3; i++) p[i] = Rand01(state) - 0.5f;
            // Mode 1 pushes one axis toward a face, and other non-zero modes push two neighbouring
            // axes, which puts the point near an edge. The pushed coordinate lies between 0.5*(1 -
            // h) and 0.5 in size: thickness 0.2 gives [0.4, 0.5], and thickness 0 the face itself.
            if (ps->box_emit_from != 0) {
                const int edges = ps->box_emit_from != 1 ? 2 : 1;
                int k = int(Rand01(state) * 3.0f) % 3;
                for (int e = 0; e < edges; e++, k = (k + 1) % 3) {
                    const float h = Clamp(ps->box_thickness[k], 0.0f, 1.0f);
                    const float side = Rand01(state) < 0.5f ? -0.5f : 0.5f;
                    p[k] = (1.0f - Rand01(state) * h) * side;
                }
            }
            break;
        }
        case PARTICLE_SHAPE_CIRCLE: {
            const float theta = ArcAngle(ps, sim, index, count);
            const float s = RadialFraction(ps, state);
            d[0] = cosf(theta);
            d[1] = sinf(theta);
            d[2] = 0.0f;
            p[0] = d[0] * r * s;
            p[1] = d[1] * r * s;
            break;
        }
        case PARTICLE_SHAPE_EDGE: {
            // The burst spread divides by count - 1 so the first and last particles of a burst
            // reach both ends: count 5 and index 2 give 0.5, so x is 0. A lone particle sits in
            // the middle.
            const float spread = count >= 2 ? float(index) / float(count - 1) : 0.5f;
            const float f = ArcFraction(ps, sim, spread);
            // f in [0, 1] maps to x in [-r, r], and every edge particle moves along +y.
            p[0] = (2.0f * f - 1.0f) * r;
            d[1] = 1.0f;
            d[2] = 0.0f;
            break;
        }
        case PARTICLE_SHAPE_RECTANGLE:
            p[0] = Rand01(state) - 0.5f;
            p[1] = Rand01(state) - 0.5f;
            break;
        case PARTICLE_SHAPE_SPRITE:
        case PARTICLE_SHAPE_SPRITE_RENDERER:
            SpritePosition(ps, sim, p);
            // Sprite points lie in the xy plane and move along -z.
            p[2] = 0.0f;
            d[2] = -1.0f;
            break;
        default: break;
    }
}

// Ry(y) * Rx(x) * Rz(z) applied to v, angles in degrees.
void RotateEuler(const float degrees[3], float v[3]) {
    // Turns about z first, then x, then y. Spawn runs it on both the position and the direction so
    // they turn together.
    const float ax = degrees[0] * kDegToRad, ay = degrees[1] * kDegToRad, az = degrees[2] * kDegToRad;
    float cz = cosf(az), sz = sinf(az);
    float x = v[0] * cz - v[1] * sz, y = v[0] * sz + v[1] * cz, z = v[2];
    const float cx = cosf(ax), sx = sinf(ax);
    const float y2 = y * cx - z * sx, z2 = y * sx + z * cx;
    const float cy = cosf(ay), sy = sinf(ay);
    v[0] = x * cy + z2 * sy;
    v[1] = y2;
    v[2] = -x * sy + z2 * cy;
}

}  // namespace

void RandUnit(uint32_t* state, float out[3]) {
    // A uniform z in [-1, 1] with a uniform longitude gives a direction that is even over the
    // sphere; fmaxf stops rounding from making the square root's argument negative. This takes two
    // draws.
    const float z = 2.0f * Rand01(state) - 1.0f;
    const float rho = sqrtf(fmaxf(1.0f - z * z, 0.0f));
    const float lambda = 2.0f * kPi * Rand01(state);
    out[0] = rho * cosf(lambda);
    out[1] = rho * sinf(lambda);
    out[2] = z;
}

float ArcAngle(const ParticleSystem* ps, ParticleSim* sim, int32_t index, int32_t count) {
    // The burst spread divides by count, not count - 1, so a full circle never puts the first and
    // last particles at the same angle: arc 360 with count 4 gives 0, 90, 180 and 270 degrees.
    const float a = Clamp(ps->arc, 0.0f, 360.0f) * kDegToRad;
    const float spread = count > 0 ? float(index) / float(count) : 0.0f;
    return a * ArcFraction(ps, sim, spread);
}

void Spawn(const ParticleSystem* ps, ParticleSim* sim, int32_t index, int32_t count, const float offset[3],
           float pre_age, float t) {
    // A sim with no storage gets nothing. A full sim either drops the new particle (ring mode 0)
    // or frees its oldest one by moving head forward one slot before the new one is written.
    if (sim->capacity <= 0) return;
    // 1. slot
    if (sim->count >= sim->capacity) {
        if (ps->ring_buffer_mode == 0) return;
        sim->head = sim->head + 1 >= sim->capacity ? 0 : sim->head + 1;
        sim->count--;
    }
    // The new particle takes the slot just after the last live one.
    const int32_t i = RingSlot(sim, sim->count);
    sim->count++;
    uint32_t* state = &sim->random_state;

    // 2-4. shape, direction shaping and the shape transform
    float p[3] = {0.0f, 0.0f, 0.0f};
    float d[3] = {0.0f, 0.0f, 1.0f};
    // With the shape off, the particle starts at the emitter origin heading along +z.
    if (ps->shape_enabled) {
        ShapeSample(ps, sim, index, count, p, d);
        // Spherize blends the direction toward the line from the shape centre out through the
        // point. A point at the centre has no such line and is skipped.
        if (ps->spherize_direction > 0.0f && Dot3(p, p) > 1e-12f) {
            const float k = ps->spherize_direction;
            const float length = sqrtf(Dot3(p, p));
            float n[3];
            for (int c = 0; c < 3; c++) n[c] = d[c] * (1.0f - k) + p[c] / length * k;
            const float nl = sqrtf(Dot3(n, n));
            for (int c = 0; c < 3; c++) d[c] = nl <= 1e-8f ? 0.0f : n[c] / nl;
        }
        // The direction is blended with a random unit vector and renormalised, with m capped at 1.
        // A blend that cancels out is left as it is until the check after the rotation.
        if (ps->randomize_direction > 0.0f) {
            float v[3];
            RandUnit(state, v);
            const float m = ps->randomize_direction < 1.0f ? ps->randomize_direction : 1.0f;
            for (int c = 0; c < 3; c++) d[c] = d[c] * (1.0f - m) + v[c] * m;
            NormaliseIfLong(d);
        }
        if (ps->randomize_position > 0.0f) {
            const float k = ps->randomize_position;
            // The jitter is uniform in [-k, k] on each axis and comes before the scale, so it
            // grows and shrinks with the shape.
            for (int c = 0; c < 3; c++) p[c] += (2.0f * Rand01(state) - 1.0f) * k;
        }
        // Scaling the direction as well makes non-uniform scales skew it; it is renormalised after
        // the rotation.
        for (int c = 0; c < 3; c++) {
            p[c] *= ps->shape_scale[c];
            d[c] *= ps->shape_scale[c];
        }
        RotateEuler(ps->shape_rotation, p);
        RotateEuler(ps->shape_rotation, d);
        for (int c = 0; c < 3; c++) p[c] += ps->shape_position[c];
        // A direction that has collapsed to near zero falls back to +z.
        if (!NormaliseIfLong(d)) {
            d[0] = d[1] = 0.0f;
            d[2] = 1.0f;
        }
    }

    // 5. speed
    const float speed = MinMaxCurve_Evaluate(&ps->start_speed, t, Rand01(state));
    // 6. into the simulation frame
    const float(*E)[3] = sim->emitter_axes;
    const float(*S)[3] = sim->sim_axes;
    float world[3], rel[3], wv[3], local_v[3];
    for (int c = 0; c < 3; c++) {
        const float q0 = sim->emitter_scale[0] * p[0], q1 = sim->emitter_scale[1] * p[1];
        const float q2 = sim->emitter_scale[2] * p[2];
        world[c] = sim->emitter_position[c] + q0 * E[0][c] + q1 * E[1][c] + q2 * E[2][c] + offset[c];
        rel[c] = world[c] - sim->sim_origin[c];
        local_v[c] = d[c] * speed;
        // With scaling_mode 2, emitter_scale affects neither the velocity nor, below, the size.
        if (ps->scaling_mode != 2) local_v[c] *= sim->emitter_scale[c];
    }
    for (int c = 0; c < 3; c++) wv[c] = local_v[0] * E[0][c] + local_v[1] * E[1][c] + local_v[2] * E[2][c];
    for (int c = 0; c < 3; c++) {
        sim->position[i][c] = Dot3(S[c], rel);
        sim->velocity[i][c] = Dot3(S[c], wv);
    }
    // 7. lifetime
    sim->lifetime[i] = fmaxf(MinMaxCurve_Evaluate(&ps->start_lifetime, t, Rand01(state)), 1e-4f);
    // 8. size
    float* size = sim->birth_size[i];
    size[0] = MinMaxCurve_Evaluate(&ps->start_size, t, Rand01(state));
    if (ps->start_size_3d) {
        size[1] = MinMaxCurve_Evaluate(&ps->start_size_y, t, Rand01(state));
        size[2] = MinMaxCurve_Evaluate(&ps->start_size_z, t, Rand01(state));
    } else {
        size[1] = size[2] = size[0];
    }
    if (ps->scaling_mode != 2)
        for (int c = 0; c < 3; c++) size[c] *= sim->emitter_scale[c];
    // 9. rotation
    float* rotation = sim->rotation[i];
    // rotation[2] is the main rotation; the x and y rotations are drawn only in 3D mode.
    rotation[2] = MinMaxCurve_Evaluate(&ps->start_rotation, t, Rand01(state));
    if (ps->start_rotation_3d) {
        rotation[0] = MinMaxCurve_Evaluate(&ps->start_rotation_x, t, Rand01(state));
        rotation[1] = MinMaxCurve_Evaluate(&ps->start_rotation_y, t, Rand01(state));
    } else {
        rotation[0] = rotation[1] = 0.0f;
    }
    // atan2 of x over y gives the world velocity's angle from +y toward +x, which is converted to
    // degrees and added to the start rotation.
    if (ps->align_to_direction && Dot3(wv, wv) > 1e-12f) rotation[2] += atan2f(wv[0], wv[1]) * 57.2957763671875f;
    // The flip draw is taken for every particle whatever flip_rotation is, and a flip negates all
    // three angles.
    if (ps->flip_rotation > Rand01(state))
        for (int c = 0; c < 3; c++) rotation[c] = -rotation[c];
    // 10. colour
    MinMaxGradient_Evaluate(sim->birth_color[i], &ps->start_color, t, Rand01(state));
    // 11. seed
    const uint32_t seed = uint32_t(Rand01(state) * 4294967040.0f) | 1u;
    // OR-ing 1 makes the seed odd, so it is never zero.
    sim->seed[i] = seed;
    // 12. optional streams
    if (sim->trigger_state) sim->trigger_state[i] = 0;
    // -1 marks that there is no trail yet.
    if (sim->trail_slot) sim->trail_slot[i] = -1;
    if (sim->particle_id) sim->particle_id[i] = sim->next_particle_id++;
    if (sim->ribbon_group) sim->ribbon_group[i] = 0;
    // Clears the birth sub-emitter accumulators so that a reused slot starts from zero.
    if (sim->birth_sub_state) memset(sim->birth_sub_state[i], 0, sizeof sim->birth_sub_state[i]);
    sim->age[i] = 0.0f;
    // 13. lifetime by emitter speed
    if (ps->lifetime_by_speed_enabled) {
        // Emitter speed is mapped to [0, 1] across the range: range 0 to 10 at speed 5 gives 0.5,
        // and equal bounds give 0.
        const float lo = ps->lifetime_by_speed_range[0], hi = ps->lifetime_by_speed_range[1];
        const float speed_now = sqrtf(Dot3(sim->emitter_velocity, sim->emitter_velocity));
        const float f = hi == lo ? 0.0f : Clamp((speed_now - lo) / (hi - lo), 0.0f, 1.0f);
        // This multiplier and the inheritance one below are passed the particle's seed and a
        // constant rather than a draw from random_state.
        const float m = MM(&ps->lifetime_by_speed, f, seed, 61);
        sim->lifetime[i] = fmaxf(sim->lifetime[i] * m, 1e-4f);
    }
    // 14. initial inheritance
    if (ps->inherit_enabled && ps->inherit_mode == 0) {
        // Mode 0 adds the emitter velocity once, at birth, turned into the simulation frame.
        const float m = MM(&ps->inherit_multiplier, 0.0f, seed, 12);
        for (int c = 0; c < 3; c++) sim->velocity[i][c] += m * Dot3(S[c], sim->emitter_velocity);
    }
    // 15. pre-ageing
    if (pre_age > 0.0f) {
        // Pre-ageing moves the particle forward under constant gravity. A pre-age of 0.1 with g 1
        // and gravity -9.81 moves it by velocity*0.1 and about 0.049 downward, and takes 0.981 off
        // its velocity.
        const float g = MinMaxCurve_Evaluate(&ps->gravity_modifier, t, Rand01(state));
        for (int c = 0; c < 3; c++) {
            sim->position[i][c] += sim->velocity[i][c] * pre_age + 0.5f * pre_age * pre_age * g * sim->gravity[c];
            sim->velocity[i][c] += g * sim->gravity[c] * pre_age;
        }
        sim->age[i] = pre_age;
    }
    // 16-17.
    memcpy(sim->total_velocity[i], sim->velocity[i], sizeof sim->total_velocity[i]);
    if (sim->visual_modules_active) {
        const float v = sqrtf(Dot3(sim->velocity[i], sim->velocity[i]));
        // The 1e-4 lifetime floor set above keeps this life fraction finite.
        Visuals(ps, sim, i, sim->age[i] / sim->lifetime[i], v, 1.0f);
    }
}
