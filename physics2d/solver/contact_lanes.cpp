// The lane width, the filling of lane groups from the colour orders and the
// store of their impulses: the parts of the lanes that need no vectors.

#include "physics2d/solver/contact_lanes.h"

#include <cstdlib>
#include <cstring>

#include "physics2d/contacts/contact_table.h"
#include "physics2d/solver/constraint_colouring.h"
#include "physics2d/world/physics_world.h"

// Read by RigidLaneWidth on every call, so a change counts from the next call on.
int32_t kst_rigid_lanes = 0;

namespace {

// Set through RigidLanes_HideAvx2 and read on every RigidLanes_HasAvx2 call, after the cached
// detection, so a test can switch widths at any time.
int hide_avx2 = 0;

// Integer rows share the float storage: memcpy moves the 32 bits unchanged, with no float
// conversion. Element (row, lane) is float row * width + lane, e.g. row 4, lane 3 at width 8 is
// float 35.
void PutInt(float* g, int32_t width, int row, int32_t lane, int32_t value) {
    memcpy(g + row * width + lane, &value, sizeof value);
}
int32_t GetInt(const float* g, int32_t width, int row, int32_t lane) {
    int32_t value;
    memcpy(&value, g + row * width + lane, sizeof value);
    return value;
}

// Groups first..end-1 of a step whose lanes are `width` wide.
void FillGroups(const WidePrepJob* job, int32_t width, int32_t first, int32_t end) {
    RigidStepState* step = job->step;
    const int32_t* g_start = step->lane_group_colour_start;
    const int32_t* start = step->contact_colour_start;
    for (int32_t i = first; i < end; i++) {
        // Finds the group's colour: c ends at the last colour whose first group is at or below i,
        // so empty colours are passed over; with starts 0, 3, 3, 5 group 4 gets colour 2. The cap
        // at 23 keeps the overflow colour out of the lanes.
        int32_t c = 0;
        while (c < kColours - 1 && i >= g_start[c + 1]) c++;
        float* g = LaneGroupRows(step, i);
        // Zeroing first leaves every row an empty lane does not set at zero, the writes flags and
        // inverse masses included.
        memset(g, 0, sizeof(float) * LANE_ROWS * size_t(width));
        for (int32_t k = 0; k < width; k++) {
            // Position in contact_order: the colour's first contact, plus the groups this colour
            // has already filled, plus the lane. At width 4, a colour of 6 contacts from start[c]
            // = 10 maps its second group's lanes to p = 14 to 17, so lanes 2 and 3 reach start[c +
            // 1] = 16 and stay empty.
            const int32_t p = start[c] + (i - g_start[c]) * width + k;
            if (p >= start[c + 1]) {
                // An empty lane: no sides, no contact, a unit normal; it computes zero impulses.
                PutInt(g, width, LANE_SOLVER_A, k, -1);
                PutInt(g, width, LANE_SOLVER_B, k, -1);
                PutInt(g, width, LANE_CONTACT, k, -1);
                g[LANE_NORMAL_X * width + k] = 1.0f;
                continue;
            }
            ContactConstraint2D c2;
            // PrepOne fills only point_count points while both point slots are copied below, so a
            // one-point contact puts zeros in the point 1 rows.
            memset(&c2.points[1], 0, sizeof c2.points[1]);
            PrepOne(job->world, &step->contact_refs[step->contact_order[p]], &c2);
            // A static side reads as kStill, so its inverse mass rows hold zeros.
            const SolverBody2D& a = c2.solver_a >= 0 ? step->solver_bodies[c2.solver_a] : kStill;
            const SolverBody2D& b = c2.solver_b >= 0 ? step->solver_bodies[c2.solver_b] : kStill;
            const ContactSoftness& soft = c2.static_side ? job->static_softness : job->contact_softness;
            PutInt(g, width, LANE_SOLVER_A, k, c2.solver_a);
            PutInt(g, width, LANE_SOLVER_B, k, c2.solver_b);
            PutInt(g, width, LANE_WRITES_A, k, c2.writes_a ? 1 : 0);
            PutInt(g, width, LANE_WRITES_B, k, c2.writes_b ? 1 : 0);
            PutInt(g, width, LANE_CONTACT, k, c2.contact);
            // The order must follow rows 5 to 17, LANE_NORMAL_X to LANE_IMPULSE_SCALE: 13 values.
            const float rows[] = {c2.normal[0], c2.normal[1], c2.friction, c2.restitution,
                                  a.inv_mass_x,  a.inv_mass_y,  a.inv_inertia, b.inv_mass_x,
                                  b.inv_mass_y,  b.inv_inertia, soft.bias_rate, soft.mass_scale,
                                  soft.impulse_scale};
            for (int r = 0; r < int(sizeof rows / sizeof rows[0]); r++) g[(LANE_NORMAL_X + r) * width + k] = rows[r];
            for (int j = 0; j < 2; j++) {
                const ContactConstraintPoint2D& q = c2.points[j];
                // Ordered as LANE_ANCHOR_A_X to LANE_RELATIVE_VELOCITY; the point's totals stay
                // out of the lanes.
                const float values[LANE_POINT_ROWS] = {q.anchor_a[0],    q.anchor_a[1],       q.anchor_b[0],
                                                       q.anchor_b[1],    q.base_separation,   q.normal_mass,
                                                       q.tangent_mass,   q.normal_impulse,    q.tangent_impulse,
                                                       q.max_normal_impulse, q.relative_velocity};
                const int point = j ? LANE_POINT1 : LANE_POINT0;
                for (int r = 0; r < LANE_POINT_ROWS; r++) g[(point + r) * width + k] = values[r];
            }
            g[LANE_NORMAL_IMPULSE_LIMIT * width + k] = c2.normal_impulse_limit;
            g[LANE_RADIUS_A * width + k] = c2.radius_a;
            g[LANE_RADIUS_B * width + k] = c2.radius_b;
        }
        if (float* totals = LaneGroupTotals(step, i)) memset(totals, 0, sizeof(float) * LANE_TOTAL_ROWS * size_t(width));
    }
}

}  // namespace

// The lambda runs once per process under the function-local static, and __builtin_cpu_init must
// come before __builtin_cpu_supports. The hide flag is checked outside it, on every call.
int RigidLanes_HasAvx2(void) {
    static const int detected = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    }();
    return detected && !hide_avx2;
}

void RigidLanes_HideAvx2(int hide) { hide_avx2 = hide; }

// Any forced value but 4, 8 included, goes to detection, so a forced 8 still yields 4 without
// AVX2.
int32_t RigidLaneWidth(void) {
    const int32_t forced = kst_rigid_lanes;
    if (forced == 4) return 4;
    // Eight lanes without AVX2 would run instructions the processor lacks: four then.
    return RigidLanes_HasAvx2() ? 8 : 4;
}

int LaneBlock_Prepare(RigidStepState* step, int32_t width) {
    // At least one group, so the block is never empty. Example: 10 groups of 8 lanes with events
    // wanted need 47 * 8 * 4 * 10 = 15040 bytes.
    const uint64_t groups = uint64_t(step->lane_group_count > 1 ? step->lane_group_count : 1);
    const uint64_t rows = LANE_ROWS + (step->any_event_wanted ? LANE_TOTAL_ROWS : 0);
    const uint64_t need = rows * uint64_t(width) * sizeof(float) * groups;
    // The block only grows; the old one is freed after the new malloc succeeds, so on failure the
    // step keeps a usable block. The 32 spare bytes cover the rounding below.
    if (step->lane_groups_bytes < need) {
        void* raw = malloc(size_t(need) + 32);
        if (!raw) return 0;
        free(step->lane_groups_raw);
        step->lane_groups_raw = raw;
        step->lane_groups_bytes = need;
    }
    // Rounded up to 32 bytes on every call. A group is 43 * width floats, 688 bytes at width 4 and
    // 1376 at width 8, multiples of 16 and 32, so every row starts aligned for the vector loads.
    step->lane_groups = reinterpret_cast<float*>((uintptr_t(step->lane_groups_raw) + 31) & ~uintptr_t(31));
    // Totals follow the last group's rows and keep the same alignment.
    step->lane_totals = step->any_event_wanted ? step->lane_groups + groups * LANE_ROWS * uint64_t(width) : nullptr;
    return 1;
}

void WidePrepJob_Run4(void* job, int32_t first, int32_t end, int32_t) {
    FillGroups(static_cast<const WidePrepJob*>(job), 4, first, end);
}
void WidePrepJob_Run8(void* job, int32_t first, int32_t end, int32_t) {
    FillGroups(static_cast<const WidePrepJob*>(job), 8, first, end);
}

// step->lane_width must be the width the groups were filled with. The touching rule matches
// StoreOne: a positive normal impulse, or its step total when events are wanted, or a separation
// within linear_slop.
void WideStore(RigidStepState* step, int32_t group) {
    const int32_t width = step->lane_width;
    const float* g = LaneGroupRows(step, group);
    const float* totals = LaneGroupTotals(step, group);
    for (int32_t k = 0; k < width; k++) {
        const int32_t index = GetInt(g, width, LANE_CONTACT, k);
        if (index < 0) continue;
        Contact2D& contact = step->contact_table.contacts[index];
        const int32_t points = contact.point_count > 2 ? 2 : contact.point_count;
        bool touching = false;
        for (int32_t j = 0; j < points; j++) {
            const int point = j ? LANE_POINT1 : LANE_POINT0;
            ContactPoint2D& cp = contact.points[j];
            cp.normal_impulse = g[(point + LANE_NORMAL_IMPULSE) * width + k];
            cp.tangent_impulse = g[(point + LANE_TANGENT_IMPULSE) * width + k];
            if (totals) {
                cp.total_normal_impulse = totals[(2 * j) * width + k];
                cp.total_tangent_impulse = totals[(2 * j + 1) * width + k];
            }
            const float pushed = totals ? cp.total_normal_impulse : cp.normal_impulse;
            touching = touching || pushed > 0.0f || cp.separation <= step->linear_slop;
        }
        contact.touching = touching;
    }
}
