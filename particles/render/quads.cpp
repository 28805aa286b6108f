// Particle quad geometry: the affine sprite row of every particle of one
// system for one view, oriented by the render mode and alignment, turned by
// the particle's rotation, held within the on-screen size limits, randomly
// mirrored and moved by the renderer's pivot.

#include <cmath>
#include <cstring>

#include "particles/particle_sim.h"
#include "particles/render/particle_renderer.h"
#include "particles/render/render_math.h"
#include "render/view/render_view.h"

using namespace particle_math;

namespace {

// pi / 180, which turns the particles' degree rotations into radians for cosf and sinf.
const float kDegToRad = 0.017453292f;

// The right-handed rotation about x, y or z by `degrees`, acting on column vectors.
void Rotation(float m[3][3], int axis, float degrees) {
    const float c = cosf(degrees * kDegToRad), s = sinf(degrees * kDegToRad);
    memset(m, 0, 9 * sizeof(float));
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[axis][axis] = 1.0f;
    m[a][a] = c;
    m[a][b] = -s;
    m[b][a] = s;
    m[b][b] = c;
}

// Row-major product a times b; out must be separate from a and b because it is written while they
// are still read.
void Multiply(float out[3][3], const float a[3][3], const float b[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// One particle's mirroring draws: a xorshift32 from its seed.
float MirrorDraw(uint32_t* state) {
    // xorshift keeps a zero state at zero forever, so zero is replaced by a fixed nonzero state,
    // and the value of that state is returned. Each draw scales the top 24 bits by 2^-24, which
    // puts it in [0, 1).
    if (*state == 0) {
        *state = 0x510C4619u;
        return float(0x510C4619u >> 8) * (1.0f / 16777216.0f);
    }
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return float(x >> 8) * (1.0f / 16777216.0f);
}

// Edge directions of a billboard that is not stretched.
void BillboardAxes(const QuadJob* job, const float P[3], const float V[3], float e1[3], float e2[3], float n[3]) {
    // Each case sets e2 and n, and the cases that break then get e1 = normalise(e2 x n). World,
    // local and roll-allowed view alignment set all three edges and return early.
    const ParticleSystemRenderer* r = job->renderer;
    const float world_up[3] = {0.0f, 1.0f, 0.0f};
    switch (r->render_alignment) {
        case PARTICLE_ALIGN_WORLD:
            Set(e1, 1.0f, 0.0f, 0.0f);
            Set(e2, 0.0f, 1.0f, 0.0f);
            Set(n, 0.0f, 0.0f, 1.0f);
            return;
        case PARTICLE_ALIGN_LOCAL:
            Copy(e1, job->X);
            Copy(e2, job->Y);
            Copy(n, job->Z);
            return;
        case PARTICLE_ALIGN_FACING: {
            const float* eye = job->view->camera_position;
            const float to[3] = {P[0] - eye[0], P[1] - eye[1], P[2] - eye[2]};
            // A particle at the camera position has no direction to face, so it falls back to the
            // camera's forward axis.
            if (Dot(to, to) <= 1e-12f)
                Copy(n, job->F);
            else
                Normalise(n, to);
            Orthogonal(e2, job->U, n);
            // Orthogonal returns zero when U is nearly parallel to n. Any other result has unit
            // length, so a squared length below 0.5 detects that zero, and U is used as is.
            if (Dot(e2, e2) < 0.5f) Copy(e2, job->U);
            break;
        }
        case PARTICLE_ALIGN_VELOCITY:
            if (Dot(V, V) <= 1e-12f)
                Copy(n, job->F);
            else
                Normalise(n, V);
            Orthogonal(e2, job->U, n);
            // The up vector falls back first to world up, then to the x axis, for velocities
            // parallel to both camera up and world up.
            if (Dot(e2, e2) < 0.5f) Orthogonal(e2, world_up, n);
            if (Dot(e2, e2) < 0.5f) Set(e2, 1.0f, 0.0f, 0.0f);
            break;
        default:
            if (r->allow_roll) {
                Copy(e1, job->R);
                Copy(e2, job->U);
                Copy(n, job->F);
                return;
            }
            // Without roll the quad faces along the camera's forward axis, while its up stays as
            // close to world up as it can; looking straight up or down uses camera up instead.
            Copy(n, job->F);
            Orthogonal(e2, world_up, job->F);
            if (Dot(e2, e2) < 0.5f) Copy(e2, job->U);
            break;
    }
    float c[3];
    Cross(c, e2, n);
    Normalise(e1, c);
}

}  // namespace

// Takes out a's component along b and normalises the rest. A squared length at or below 1e-12
// gives zero, which callers detect through a squared length below 0.5. For a = (1,1,0) and b =
// (1,0,0), v is (0,1,0).
void Orthogonal(float out[3], const float a[3], const float b[3]) {
    const float d = Dot(a, b);
    const float v[3] = {a[0] - b[0] * d, a[1] - b[1] * d, a[2] - b[2] * d};
    const float length_sq = Dot(v, v);
    if (length_sq <= 1e-12f) {
        Set(out, 0.0f, 0.0f, 0.0f);
        return;
    }
    const float length = sqrtf(length_sq);
    Set(out, v[0] / length, v[1] / length, v[2] / length);
}

// Entry d of the draw order names particle j. The particle streams are read at ring slot i =
// RingSlot(sim, j), world_positions at j, and the sprite row is written at d, so jobs over
// separate ranges write disjoint rows.
void QuadJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const QuadJob* job = static_cast<const QuadJob*>(user);
    const ParticleSim* sim = job->sim;
    const ParticleSystemRenderer* r = job->renderer;
    int32_t mode = r->render_mode;
    // Out-of-range modes draw as billboards; mesh and none are in range and also reach the
    // billboard axes below.
    if (mode < PARTICLE_RENDER_BILLBOARD || mode > PARTICLE_RENDER_NONE) mode = PARTICLE_RENDER_BILLBOARD;
    // Current size and colour are read only when the visual modules are active, otherwise the
    // birth values; velocity likewise uses total_velocity only when the velocity modules are
    // active.
    const float (*sizes)[3] = sim->visual_modules_active ? sim->size : sim->birth_size;
    const float (*colors)[4] = sim->visual_modules_active ? sim->color : sim->birth_color;
    const float (*velocities)[3] = sim->velocity_modules_active ? sim->total_velocity : sim->velocity;
    const int limits = r->min_particle_size > 0.0f || r->max_particle_size > 0.0f;
    const int mirror = r->flip[0] > 0.0f || r->flip[1] > 0.0f;
    const int pivot = r->pivot[0] != 0.0f || r->pivot[1] != 0.0f || r->pivot[2] != 0.0f;
    const float cv_length = sqrtf(Dot(job->camera_velocity, job->camera_velocity));
    for (int32_t d = first; d < end; d++) {
        const int32_t j = sim->draw_order[d];
        const int32_t i = RingSlot(sim, j);
        float P[3];
        Copy(P, sim->world_positions[j]);
        const float sx = sizes[i][0], sy = sizes[i][1], sz = sizes[i][2];
        float w = sx, h = sy;
        float e1[3], e2[3], n[3], V[3] = {0.0f, 0.0f, 0.0f};
        // V stays zero unless a stretched quad or a velocity-aligned billboard needs it, so the
        // other particles skip the transform.
        if (mode == PARTICLE_RENDER_STRETCHED || (mode != PARTICLE_RENDER_HORIZONTAL &&
                                                  mode != PARTICLE_RENDER_VERTICAL &&
                                                  r->render_alignment == PARTICLE_ALIGN_VELOCITY))
            OnAxes(V, velocities[i], job->X, job->Y, job->Z);
        // A horizontal quad lies in the xz plane with its normal pointing down.
        if (mode == PARTICLE_RENDER_HORIZONTAL) {
            Set(e1, 1.0f, 0.0f, 0.0f);
            Set(e2, 0.0f, 0.0f, 1.0f);
            Set(n, 0.0f, -1.0f, 0.0f);
        } else if (mode == PARTICLE_RENDER_VERTICAL) {
            const float up[3] = {0.0f, 1.0f, 0.0f};
            // n is camera forward with its vertical part removed, and (n.z, 0, -n.x) is the
            // horizontal edge at right angles to it. Looking straight down leaves n at zero, so a
            // world-aligned quad is used instead.
            Orthogonal(n, job->F, up);
            if (Dot(n, n) < 0.5f) {
                Set(e1, 1.0f, 0.0f, 0.0f);
                Set(e2, 0.0f, 1.0f, 0.0f);
                Set(n, 0.0f, 0.0f, 1.0f);
            } else {
                const float flat[3] = {n[2], 0.0f, -n[0]};
                Normalise(e1, flat);
                Copy(e2, up);
            }
        } else if (mode == PARTICLE_RENDER_STRETCHED) {
            float rel[3];
            // The velocity is taken relative to the scaled camera velocity and then projected into
            // the screen plane, so the quad stretches along its apparent motion.
            for (int c = 0; c < 3; c++) rel[c] = V[c] - r->camera_scale * job->camera_velocity[c];
            Orthogonal(e2, rel, job->F);
            if (Dot(e2, e2) < 0.5f) Copy(e2, job->U);
            float c[3];
            Cross(c, e2, job->F);
            Normalise(e1, c);
            Copy(n, job->F);
            // h is the stretched length. With camera speed 0, a speed of 4, speed_scale 0.5, sy 1
            // and length_scale 2, h is 2 + 2 = 4.
            h = cv_length * r->camera_scale + sqrtf(Dot(V, V)) * r->speed_scale + sy * r->length_scale;
        } else {
            BillboardAxes(job, P, V, e1, e2, n);
        }

        // Stretched quads skip rotation so that their length stays along the motion.
        if (mode != PARTICLE_RENDER_STRETCHED) {
            const float* rot = sim->rotation[i];
            // With only a z angle, e1 and e2 turn within their own plane and n stays unchanged.
            if (rot[0] == 0.0f && rot[1] == 0.0f) {
                if (rot[2] != 0.0f) {
                    const float c = cosf(rot[2] * kDegToRad), s = sinf(rot[2] * kDegToRad);
                    float a[3], b[3];
                    for (int k = 0; k < 3; k++) {
                        a[k] = c * e1[k] - s * e2[k];
                        b[k] = s * e1[k] + c * e2[k];
                    }
                    Copy(e1, a);
                    Copy(e2, b);
                }
            } else {
                // m = Ry * Rx * Rz(-z), and the new edges are e1, e2 and n combined by the columns
                // of m. Negating z here gives exactly the 2D turn above when x and y are zero.
                float ry[3][3], rx[3][3], rz[3][3], t[3][3], m[3][3];
                Rotation(ry, 1, rot[1]);
                Rotation(rx, 0, rot[0]);
                Rotation(rz, 2, -rot[2]);
                Multiply(t, ry, rx);
                Multiply(m, t, rz);
                float a[3], b[3], c[3];
                for (int k = 0; k < 3; k++) {
                    a[k] = e1[k] * m[0][0] + e2[k] * m[1][0] + n[k] * m[2][0];
                    b[k] = e1[k] * m[0][1] + e2[k] * m[1][1] + n[k] * m[2][1];
                    c[k] = e1[k] * m[0][2] + e2[k] * m[1][2] + n[k] * m[2][2];
                }
                Copy(e1, a);
                Copy(e2, b);
                Copy(n, c);
            }
        }

        // vh is the visible height at the particle's depth, and q is the quad's larger side as a
        // fraction of it. With depth 10, projection scale 2 (vh 10), a size of 3 (q 0.3) and a max
        // of 0.2, both sides shrink by 0.2 / 0.3. The depth floor keeps particles behind the
        // camera from dividing by zero or by a negative depth.
        if (limits) {
            float depth = 1.0f;
            if (!job->view->orthographic) {
                const float* eye = job->view->camera_position;
                const float to[3] = {P[0] - eye[0], P[1] - eye[1], P[2] - eye[2]};
                depth = fmaxf(Dot(to, job->F), 1e-4f);
            }
            const float vh = job->projection_scale != 0.0f ? 2.0f * depth / fabsf(job->projection_scale) : 1.0f;
            const float q = fmaxf(fabsf(w), fabsf(h)) / vh;
            float factor = 1.0f;
            if (r->max_particle_size > 0.0f && q > r->max_particle_size)
                factor = fmaxf(r->min_particle_size, r->max_particle_size) / q;
            else if (r->min_particle_size > q && q > 0.0f)
                factor = r->min_particle_size / q;
            w *= factor;
            h *= factor;
        }

        float W = w, Hs = h;
        if (mirror) {
            // Draws come from the particle's own seed, so each particle mirrors the same way every
            // frame. Each axis flips with a chance equal to its flip value.
            uint32_t state = sim->seed[i] ^ 0xA511E9B3u;
            const float r1 = MirrorDraw(&state);
            const float r2 = MirrorDraw(&state);
            if (r1 < r->flip[0]) W = -w;
            if (r2 < r->flip[1]) Hs = -h;
        }
        // The pivot offset uses the unmirrored w and h, so mirroring does not move the pivot; the
        // normal offset uses the particle's z size.
        if (pivot)
            for (int c = 0; c < 3; c++)
                P[c] += e1[c] * (w * r->pivot[0]) + e2[c] * (h * r->pivot[1]) + n[c] * (sz * r->pivot[2]);

        SpriteInstance* q = &sim->quads[d];
        float* rows[3] = {q->c0, q->c1, q->c2};
        for (int c = 0; c < 3; c++) {
            const float edge1 = e1[c] * W, edge2 = e2[c] * Hs;
            rows[c][0] = edge1;
            rows[c][1] = edge2;
            rows[c][2] = n[c];
            // Row c holds component c of the two scaled edges, the normal and the origin. The
            // origin is moved back by the sprite pivot so that the pivot point lands on P.
            rows[c][3] = P[c] - job->pivot[0] * edge1 - job->pivot[1] * edge2;
        }
        // A sheet frame is used only when sheet uvs exist and the frame lies within the sheet
        // rows; otherwise the main uv rectangle applies.
        const int32_t frame = job->sheet_uvs ? sim->sheet_frame[i] : -1;
        if (frame >= 0 && frame < job->sheet_rows)
            memcpy(q->uv, job->sheet_uvs[frame], sizeof q->uv);
        else
            memcpy(q->uv, job->uv, sizeof q->uv);
        memcpy(q->color, colors[i], sizeof q->color);
    }
}
