// Colouring of joints and contacts by 24-bit body masks, the colour orders,
// the check of a colouring and the lane group starts.

#include "physics2d/solver/constraint_colouring.h"

#include <atomic>
#include <cstdlib>

#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/mover/mover_bodies.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/joint_rows.h"
#include "physics2d/solver/rigid_step.h"
#include "physics2d/world/physics_world.h"

int32_t kst_rigid_color_check = 0;
// ColourCheck adds the errors it finds to this counter.
int32_t kst_rigid_color_errors = 0;

namespace {

// There are 24 colours, one bit each in a body's mask.
constexpr uint32_t kAllColours = 0xFFFFFFu;

// The lowest colour free on both written sides (a row of -1 writes nothing),
// marked on them; the overflow when none is free.
int32_t TakeColour(uint32_t* masks, int32_t row_a, int32_t row_b, int32_t* colour_count) {
    // With mask a = 0b011 and mask b = 0b100, used is 0b111, so colour 3 is taken and marked on
    // both bodies.
    const uint32_t used = (row_a >= 0 ? masks[row_a] : 0u) | (row_b >= 0 ? masks[row_b] : 0u);
    const uint32_t free_bits = ~used & kAllColours;
    // When all 24 colours are in use, the overflow colour is returned and no mask is marked.
    if (!free_bits) return kOverflowColour;
    const int32_t c = __builtin_ctz(free_bits);
    if (row_a >= 0) masks[row_a] |= 1u << c;
    if (row_b >= 0) masks[row_b] |= 1u << c;
    // colour_count tracks the highest colour handed out plus one.
    if (c + 1 > *colour_count) *colour_count = c + 1;
    return c;
}

// Running starts of the 25 counts; the total.
int32_t Starts(const int32_t counts[25], int32_t starts[25]) {
    int32_t sum = 0;
    // An exclusive running sum: counts {2,0,3,...} give starts {0,2,2,...}, with 5 counted so far.
    for (int c = 0; c < 25; c++) starts[c] = sum, sum += counts[c];
    return sum;
}

// Gives each active joint a colour, then lists the joint rows grouped by colour in joint_order.
// Returns 0 only when the order array cannot grow.
int ColourJoints(RigidStepState* step, int32_t* colour_count) {
    int32_t counts[25] = {};
    for (int32_t i = 0; i < step->joint_count; i++) {
        JointRow& j = step->joint_rows[i];
        j.color = -1;
        if (!j.active) continue;
        // A joint that writes neither body conflicts with nothing, so it takes colour 0 without
        // marking any mask.
        if (!j.write_a && !j.write_b) {
            j.color = 0;
            if (*colour_count < 1) *colour_count = 1;
        } else {
            j.color = TakeColour(step->body_colours, j.write_a ? j.body_a : -1, j.write_b ? j.body_b : -1,
                                 colour_count);
        }
        counts[j.color]++;
    }
    step->joint_total = Starts(counts, step->joint_colour_start);
    if (!GrowArray(&step->joint_order, &step->joint_order_capacity, step->joint_total)) return 0;
    int32_t next[25];
    for (int c = 0; c < 25; c++) next[c] = step->joint_colour_start[c];
    for (int32_t i = 0; i < step->joint_count; i++)
        if (step->joint_rows[i].color >= 0) step->joint_order[next[step->joint_rows[i].color]++] = i;
    return 1;
}

}  // namespace

// Joints are coloured first, so contacts choose only colours still free on their bodies. Touching
// contacts become refs, and the refs are then ordered by colour. Returns 0 only when an array
// cannot grow.
int ColourConstraints(Physics2DState* w, RigidStepState* step) {
    const int32_t bodies = step->body_count;
    if (!GrowArray(&step->body_colours, &step->body_colour_capacity, bodies)) return 0;
    for (int32_t i = 0; i < bodies; i++) step->body_colours[i] = 0;
    int32_t colour_count = 0;
    if (!ColourJoints(step, &colour_count)) return 0;

    const int32_t contacts = step->contact_table.count;
    if (!GrowArray(&step->contact_refs, &step->contact_ref_capacity, contacts) ||
        !GrowArray(&step->contact_order, &step->contact_order_capacity, contacts))
        return 0;
    int32_t counts[25] = {};
    int32_t n = 0;
    // Movers are reset before SolverRowOf is asked for their solver rows.
    if (w->mover_count > 0) MoverSolverReset(w);
    for (int32_t i = 0; i < contacts; i++) {
        const ContactInfo2D& info = step->contact_infos[i];
        // Only touching contacts become refs, so n can be smaller than the table count.
        if (!info.touching) continue;
        ContactRef2D& r = step->contact_refs[n++];
        r.contact = i;
        r.body_a = info.body_a;
        r.body_b = info.body_b;
        r.solver_a = SolverRowOf(w, step, info.body_a);  // a mover gets a solver body of infinite mass
        r.solver_b = SolverRowOf(w, step, info.body_b);
        r.writes_a = uint8_t(info.body_a >= 0 && step->body_writable[info.body_a]);
        r.writes_b = uint8_t(info.body_b >= 0 && step->body_writable[info.body_b]);
        if (info.surface_driven) {
            r.color = kOverflowColour;  // a surface drives its tangent: solved alone, in order
        } else if (!r.writes_a && !r.writes_b) {
            r.color = 0;
            if (colour_count < 1) colour_count = 1;
        } else {
            r.color = TakeColour(step->body_colours, r.writes_a ? r.body_a : -1, r.writes_b ? r.body_b : -1,
                                 &colour_count);
        }
        counts[r.color]++;
    }
    step->constraint_count = n;
    step->constraint_count_copy = n;
    step->contact_ref_total = Starts(counts, step->contact_colour_start);
    int32_t next[25];
    for (int c = 0; c < 25; c++) next[c] = step->contact_colour_start[c];
    // After this loop, r.color holds the ref's position in contact_order rather than its colour;
    // ColourCheck expects exactly this.
    for (int32_t k = 0; k < n; k++) {
        ContactRef2D& r = step->contact_refs[k];
        const int32_t p = next[r.color]++;
        step->contact_order[p] = k;
        r.color = p;
    }
    step->colour_count = colour_count;
    return 1;
}

// Rebuilds body masks from the ordered contacts and the joints, and compares them with
// body_colours. Returns the number of errors, or -1 when memory runs out.
int32_t ColourCheck(const RigidStepState* step) {
    const ContactTable2D& table = step->contact_table;
    // The +1 keeps both allocation sizes above zero when the table or body list is empty.
    uint8_t* seen = static_cast<uint8_t*>(calloc(size_t(table.count) + 1, 1));
    uint32_t* masks = static_cast<uint32_t*>(calloc(size_t(step->body_count) + 1, sizeof(uint32_t)));
    if (!seen || !masks) {
        free(seen);
        free(masks);
        return -1;
    }
    int32_t errors = step->constraint_count != step->contact_ref_total ? 1 : 0;
    const int32_t* start = step->contact_colour_start;
    auto check_position = [&](int32_t p, int32_t colour) {
        const ContactRef2D& r = step->contact_refs[step->contact_order[p]];
        if (r.color != p || r.contact < 0 || r.contact >= table.count) {
            errors++;
            return;
        }
        // Each contact must appear in the order exactly once.
        if (seen[r.contact]++) errors++;
        const Contact2D& c = table.contacts[r.contact];
        if (c.point_count <= 0 || c.disabled || c.resting) errors++;
        if (colour == kOverflowColour) return;
        if (c.surface_driven) errors++;
        const uint32_t bit = 1u << colour;
        for (int side = 0; side < 2; side++) {
            const int32_t row = side ? r.body_b : r.body_a;
            if (!(side ? r.writes_b : r.writes_a) || row < 0 || row >= step->body_count) continue;
            if (masks[row] & bit) errors++;
            masks[row] |= bit;
        }
    };
    // Colour c's contacts run from start[c] up to start[c + 1], clamped to constraint_count.
    for (int32_t c = 0; c < kColours; c++) {
        const int32_t end = start[c + 1] < step->constraint_count ? start[c + 1] : step->constraint_count;
        for (int32_t p = start[c]; p < end; p++) check_position(p, c);
    }
    const int32_t overflow_end =
        step->contact_ref_total < step->constraint_count ? step->contact_ref_total : step->constraint_count;
    for (int32_t p = start[kOverflowColour]; p < overflow_end; p++) check_position(p, kOverflowColour);
    // Every contact with points that is neither disabled nor resting must have been listed.
    for (int32_t i = 0; i < table.count; i++) {
        const Contact2D& c = table.contacts[i];
        if (c.point_count > 0 && !c.disabled && !c.resting && !seen[i]) errors++;
    }
    // Joint colours are added on top of the contact bits, so a joint sharing a colour with a
    // contact on the same written body counts as an error.
    for (int32_t i = 0; i < step->joint_count; i++) {
        const JointRow& j = step->joint_rows[i];
        if (!j.active || j.color < 0 || j.color >= kColours) continue;
        for (int side = 0; side < 2; side++) {
            const int32_t row = side ? j.body_b : j.body_a;
            if (!(side ? j.write_b : j.write_a) || row < 0 || row >= step->body_count) continue;
            if (masks[row] & (1u << j.color)) errors++;
            masks[row] |= 1u << j.color;
        }
    }
    // The rebuilt masks must equal those written by the colouring, bit for bit.
    for (int32_t i = 0; i < step->body_count; i++)
        if (masks[i] != step->body_colours[i]) errors++;
    free(seen);
    free(masks);
    // The running total is shared, so the errors are added through an atomic reference.
    if (errors > 0) std::atomic_ref<int32_t>(kst_rigid_color_errors).fetch_add(errors);
    return errors;
}

// For each used colour, counts groups of `width` contacts, rounding up. 10 contacts with width 4
// make 3 groups. Colours at or past colour_count get none.
void LaneGroupStarts(RigidStepState* step, int32_t width) {
    int32_t* g = step->lane_group_colour_start;
    g[0] = 0;
    for (int32_t c = 0; c < kColours; c++) {
        const int32_t n = step->contact_colour_start[c + 1] - step->contact_colour_start[c];
        g[c + 1] = g[c] + (c < step->colour_count ? (n + width - 1) / width : 0);
    }
    step->lane_group_count = g[kColours];
}
