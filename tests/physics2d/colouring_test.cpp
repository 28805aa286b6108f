// Colouring of contacts and their lane groups on a hand-made step record:
// the edge cases of the colours, the overflow set, empty lanes, one-point
// lanes, the lane width choice and the lanes' bounce threshold.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/solver/constraint_colouring.h"
#include "physics2d/solver/contact_lanes.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/joint_rows.h"
#include "physics2d/solver/rigid_step.h"
#include "physics2d/world/physics_world.h"

namespace {

// Returns n zeroed elements from calloc, and one zeroed element when n is zero or negative, so a
// step with no bodies still gets a non-null array; the fixture hands every such array to the step
// record.
template <typename T>
T* Zeroed(int32_t n) {
    return static_cast<T*>(calloc(size_t(n > 0 ? n : 1), sizeof(T)));
}

// Unit-mass bodies side by side and contacts between them, as the step sees
// them after its contact phases; body -1 is the static world.
struct ColourFixture : testing::Test {
    Physics2DState world{};
    RigidStepState* step = new RigidStepState();
    const float h = 1.0f / 240.0f;
    // Both softness sets are built for the same substep h, differing only in their first argument;
    // the lane preparation job in Lanes takes both.
    ContactSoftness soft = SoftnessOf(30.0f, 10.0f, h), static_soft = SoftnessOf(60.0f, 10.0f, h);

    // Builds n writable bodies with unit inverse mass and inertia, starting from kStill, and sizes
    // the contact arrays for 256 entries; the counts and capacities must agree because the
    // colouring and lane code read them from the step record.
    void Bodies(int32_t n) {
        world.step = step;
        // The slop goes into both the world and the step record so that each reader sees the same
        // value.
        world.linear_slop = step->linear_slop = 0.005f;
        step->body_count = step->solver_body_count = n;
        step->bodies = Zeroed<PhysicsBody2D>(n);
        step->body_writable = Zeroed<uint8_t>(n);
        step->body_start_center = Zeroed<float[2]>(n);
        step->solver_bodies = Zeroed<SolverBody2D>(n);
        step->body_writable_capacity = step->body_start_center_capacity = step->solver_body_capacity = n;
        for (int32_t i = 0; i < n; i++) {
            step->body_writable[i] = 1;
            // Body i starts at x = i, which is where Touch puts the first point of a contact with
            // body i.
            step->body_start_center[i][0] = float(i);
            SolverBody2D& s = step->solver_bodies[i];
            s = kStill;
            s.inv_mass_x = s.inv_mass_y = s.inv_inertia = 1.0f;
        }
        // Touch writes at the current count with no bound check, so a test can add at most 256
        // contacts.
        step->contact_table.contacts = Zeroed<Contact2D>(256);
        step->contact_table.capacity = 256;
        step->contact_infos = Zeroed<ContactInfo2D>(256);
        step->contact_info_capacity = 256;
    }
    // A contact from a up to b with one or two points.
    Contact2D& Touch(int32_t a, int32_t b, int32_t points = 2) {
        ContactTable2D& t = step->contact_table;
        Contact2D& c = t.contacts[t.count];
        c.body_a = a, c.body_b = b;
        c.normal[1] = 1.0f;
        c.point_count = points;
        c.friction = 0.6f;
        for (int32_t k = 0; k < points; k++) {
            c.points[k].position[0] = float(b > 0 ? b : 0) + 0.25f * float(k);
            c.points[k].separation = -0.01f;
        }
        ContactInfo2D& info = step->contact_infos[t.count++];
        info.body_a = a, info.body_b = b;
        info.touching = 1;
        return c;
    }
    // Tests set surface_driven on the returned contact after Touch, so it is copied into each info
    // before colouring reads it. ColourCheck must then find no body written twice in one colour.
    void Colour() {
        for (int32_t i = 0; i < step->contact_table.count; i++)
            step->contact_infos[i].surface_driven = step->contact_table.contacts[i].surface_driven;
        ASSERT_EQ(ColourConstraints(&world, step), 1);
        EXPECT_EQ(ColourCheck(step), 0);
    }
    // Lanes rebuilds the group starts and lane block, then prepares every group from 0 to
    // lane_group_count; any width other than 8 takes the 4-lane job.
    void Lanes(int32_t width) {
        step->lane_width = width;
        LaneGroupStarts(step, width);
        ASSERT_EQ(LaneBlock_Prepare(step, width), 1);
        WidePrepJob job{step, soft, static_soft, &world};
        (width == 8 ? WidePrepJob_Run8 : WidePrepJob_Run4)(&job, 0, step->lane_group_count, 0);
    }
    // Finds the contact's ref, then treats r.color as a position in ref order: the first colour c
    // whose next start lies beyond it is returned, and c = 24 is the overflow, bounded by
    // contact_ref_total. For example, with starts 0, 1, 2, 3, 4, position 3 gives colour 3. It
    // returns -1 when the contact has no ref.
    int32_t ColourOf(int32_t contact) const {
        for (int32_t k = 0; k < step->constraint_count; k++) {
            const ContactRef2D& r = step->contact_refs[k];
            if (r.contact != contact) continue;
            for (int32_t c = 0; c < 25; c++)
                if (r.color < (c < 24 ? step->contact_colour_start[c + 1] : step->contact_ref_total)) return c;
        }
        return -1;
    }
    // Group rows are stored row by row, lane_width entries each, so with width 4, row 2 and lane 1
    // the index is 9.
    float LaneValue(int32_t group, int row, int32_t lane) const {
        return LaneGroupRows(step, group)[row * step->lane_width + lane];
    }
    // Reads the same slot bit for bit as an integer, for rows that hold indices or flags rather
    // than floats.
    int32_t LaneInt(int32_t group, int row, int32_t lane) const {
        int32_t v;
        memcpy(&v, LaneGroupRows(step, group) + row * step->lane_width + lane, sizeof v);
        return v;
    }
    ~ColourFixture() override { RigidStep_Free(step); }
};

// Every contact writes body 0, so no two contacts can share a colour. Contacts 0 to 23 take
// colours 0 to 23, and the remaining six overflow, which colour_count leaves out.
TEST_F(ColourFixture, ABodysTwentyFifthWriterGoesToTheOverflow) {
    Bodies(31);
    for (int32_t b = 1; b <= 30; b++) Touch(0, b);
    Colour();
    for (int32_t i = 0; i < 24; i++) EXPECT_EQ(ColourOf(i), i);
    for (int32_t i = 24; i < 30; i++) EXPECT_EQ(ColourOf(i), 24);
    EXPECT_EQ(step->colour_count, 24);
    // All 24 colour bits of body 0 are set.
    EXPECT_EQ(step->body_colours[0], 0xFFFFFFu);
    EXPECT_EQ(step->contact_ref_total - step->contact_colour_start[24], 6);
}

TEST_F(ColourFixture, ReadOnlyPairsTakeColourZeroAndSurfacesTheOverflow) {
    Bodies(4);
    step->body_writable[1] = 0;  // asleep or kinematic: only read
    Touch(-1, 1);                // static and read-only: nobody writes
    Touch(2, 3).surface_driven = 1;  // a conveyor: the overflow, though colours are free
    Touch(0, 1);                 // writes body 0 only
    Colour();
    // The static read-only pair writes no body, so it takes colour 0 without marking any body's
    // mask.
    EXPECT_EQ(ColourOf(0), 0);
    EXPECT_EQ(ColourOf(1), 24);
    EXPECT_EQ(ColourOf(2), 0);
    EXPECT_EQ(step->body_colours[1], 0u);
    // Only the last contact marked a colour, bit 0 of body 0. The surface-driven contact, sent to
    // the overflow, marked neither body 2 nor body 3.
    EXPECT_EQ(step->body_colours[0], 1u);
    EXPECT_EQ(step->body_colours[2], 0u);
    EXPECT_EQ(step->colour_count, 1);
}

TEST_F(ColourFixture, NoConstraintsMeansNoColours) {
    Bodies(3);
    Colour();
    EXPECT_EQ(step->colour_count, 0);
    EXPECT_EQ(step->constraint_count, 0);
    Lanes(4);
    EXPECT_EQ(step->lane_group_count, 0);
}

// Five disjoint pairs (0,1) to (8,9) all fit in colour 0; at width 4 they need ceil(5/4) = 2
// groups. The step is rebuilt for each width, and width 8 is skipped without AVX2.
TEST_F(ColourFixture, FiveConstraintsMakeTwoGroupsOfFourOrOneOfEight) {
    for (int32_t width : {4, 8}) {
        if (width == 8 && !RigidLanes_HasAvx2()) continue;
        SCOPED_TRACE(width);
        RigidStep_Free(step);
        step = new RigidStepState();
        Bodies(10);
        for (int32_t i = 0; i < 5; i++) Touch(2 * i, 2 * i + 1);
        Colour();
        EXPECT_EQ(step->colour_count, 1);
        Lanes(width);
        EXPECT_EQ(step->lane_group_count, width == 4 ? 2 : 1);
        const int32_t last = step->lane_group_count - 1;
        // The first empty lane is 5 - last·width: lane 1 of group 1 at width 4, lane 5 of group 0
        // at width 8.
        for (int32_t lane = 5 - last * width; lane < width; lane++) {
            EXPECT_EQ(LaneInt(last, LANE_SOLVER_A, lane), -1);
            EXPECT_EQ(LaneInt(last, LANE_SOLVER_B, lane), -1);
            EXPECT_EQ(LaneInt(last, LANE_CONTACT, lane), -1);
            EXPECT_EQ(LaneInt(last, LANE_WRITES_A, lane), 0);
            EXPECT_EQ(LaneValue(last, LANE_NORMAL_X, lane), 1.0f);
            for (int row = LANE_NORMAL_Y; row < LANE_ROWS; row++) EXPECT_EQ(LaneValue(last, row, lane), 0.0f) << row;
        }
        // Empty lanes compute nothing and are never scattered or stored.
        const SolverBody2D before = step->solver_bodies[9];
        // Runs every lane phase on each group, so empty lanes go through warm start, solve,
        // restitution and store as well.
        for (int32_t g = 0; g <= last; g++) {
            if (width == 8) {
                WideWarmStart8(step, g), WideSolve8(step, g, 240.0f, 3.0f, 1), WideRestitution8(step, g, 1.0f);
            } else {
                WideWarmStart4(step, g), WideSolve4(step, g, 240.0f, 3.0f, 1), WideRestitution4(step, g, 1.0f);
            }
            WideStore(step, g);
        }
        // Body 9 belongs to the fifth pair, the only live lane of the last group at width 4.
        EXPECT_NE(memcmp(&before, &step->solver_bodies[9], sizeof before), 0);  // the fifth constraint pushed body 9
        // The last lane is empty at both widths, and its accumulated impulse stays zero after the
        // solve.
        EXPECT_EQ(LaneValue(last, LANE_POINT0 + LANE_NORMAL_IMPULSE, width - 1), 0.0f);
    }
}

// A one-point contact must prepare its second point's rows as zeros and must leave the contact's
// stale second impulse alone when storing.
TEST_F(ColourFixture, AOnePointLaneHasAnAllZeroSecondPoint) {
    Bodies(2);
    Contact2D& c = Touch(0, 1, 1);
    c.points[1].normal_impulse = 7.0f;  // left over from an earlier manifold: never read or written
    Colour();
    Lanes(4);
    for (int row = LANE_POINT1; row < LANE_POINT1 + LANE_POINT_ROWS; row++) EXPECT_EQ(LaneValue(0, row, 0), 0.0f);
    WideSolve4(step, 0, 240.0f, 3.0f, 1);
    WideStore(step, 0);
    // The point sits 0.01 deep, so solving pushes along the normal and the stored impulse is
    // positive.
    EXPECT_GT(c.points[0].normal_impulse, 0.0f);
    EXPECT_EQ(c.points[1].normal_impulse, 7.0f);
    EXPECT_EQ(LaneValue(0, LANE_POINT1 + LANE_NORMAL_IMPULSE, 0), 0.0f);
}

// The restitution pass is given 1.0, the value each approach speed is compared with: 1.001 should
// come back at 0.5 × 1.001 ≈ 0.5005, and 1.0 should come back near zero.
TEST_F(ColourFixture, ALaneBouncesOnlyFasterThanTheThreshold) {
    // Approaching at exactly the threshold: the scalar path bounces, a lane does not.
    for (float approach : {1.0f, 1.001f}) {
        SCOPED_TRACE(approach);
        RigidStep_Free(step);
        step = new RigidStepState();
        Bodies(2);
        // Body 1 moves down toward body 0, against the +y normal, so the relative normal velocity
        // is -approach.
        step->solver_bodies[1].linear_velocity[1] = -approach;
        Touch(0, 1, 1).restitution = 0.5f;
        // Zero separation leaves nothing for the solve to push apart, so any separating speed
        // comes from restitution alone.
        step->contact_table.contacts[0].points[0].separation = 0.0f;
        step->contact_table.contacts[0].points[0].position[0] = 0.0f;
        step->body_start_center[1][0] = 0.0f;  // in line: no turning
        Colour();
        Lanes(4);
        EXPECT_EQ(LaneValue(0, LANE_POINT0 + LANE_RELATIVE_VELOCITY, 0), -approach);
        WideSolve4(step, 0, 240.0f, 3.0f, 1);
        WideSolve4(step, 0, 240.0f, 3.0f, 0);
        WideRestitution4(step, 0, 1.0f);
        // The separating speed along the +y normal is body 1's vertical velocity minus body 0's.
        const float separating = step->solver_bodies[1].linear_velocity[1] - step->solver_bodies[0].linear_velocity[1];
        if (approach > 1.0f) {
            EXPECT_NEAR(separating, 0.5f * approach, 1e-3f);
        } else {
            EXPECT_NEAR(separating, 0.0f, 1e-4f);
        }
    }
}

TEST_F(ColourFixture, JointsAreColouredBeforeTheContactsOfTheirBodies) {
    Bodies(3);
    step->joint_rows = Zeroed<JointRow>(3);
    step->joint_capacity = 3;
    step->joint_count = 3;
    // Solver indices equal body indices here, because Bodies made solver_body_count equal to
    // body_count.
    auto row = [](int32_t a, int32_t b, uint8_t active, uint8_t write_a, uint8_t write_b) {
        JointRow r{};
        r.body_a = a, r.body_b = b;
        r.active = active, r.write_a = write_a, r.write_b = write_b;
        r.solver_a = a, r.solver_b = b;
        return r;
    };
    step->joint_rows[0] = row(0, 1, 1, 1, 1);   // writes both bodies: colour 0
    step->joint_rows[1] = row(-1, 1, 1, 0, 1);  // writes body 1 only: its lowest free colour, 1
    step->joint_rows[2] = row(0, 2, 0, 1, 1);   // not active: neither coloured nor solved
    Touch(0, 2);  // body 0 holds colour 0 already: the contact takes colour 1
    Colour();
    EXPECT_EQ(step->joint_rows[0].color, 0);
    EXPECT_EQ(step->joint_rows[1].color, 1);
    EXPECT_EQ(step->joint_rows[2].color, -1);
    EXPECT_EQ(step->joint_total, 2);
    EXPECT_EQ(step->joint_order[0], 0);
    EXPECT_EQ(step->joint_order[1], 1);
    EXPECT_EQ(ColourOf(0), 1);
    // Each mask has bit c set for every colour that writes the body. Body 0 holds joint 0 (bit 0)
    // and the contact (bit 1), which gives 3. Body 1 holds both joints, also 3. Body 2 holds only
    // the contact, which gives 2.
    EXPECT_EQ(step->body_colours[0], 3u);
    EXPECT_EQ(step->body_colours[1], 3u);
    EXPECT_EQ(step->body_colours[2], 2u);
    EXPECT_EQ(step->colour_count, 2);
}

// kst_rigid_lanes is a global setting, so it is saved first and restored at the end. EXPECT
// failures do not stop the test, so the restore always runs.
TEST(LaneWidthTest, OnlyFourOrEightForceTheWidth) {
    const int32_t saved = kst_rigid_lanes;
    // The automatic choice is 8 lanes only when AVX2 is reported.
    const int32_t automatic = RigidLanes_HasAvx2() ? 8 : 4;
    struct Case {
        int32_t setting;
        int32_t width;
    };
    for (const Case& c : {Case{4, 4}, Case{8, automatic}, Case{0, automatic}, Case{5, automatic},
                          Case{-4, automatic}, Case{INT_MAX, automatic}}) {
        kst_rigid_lanes = c.setting;
        EXPECT_EQ(RigidLaneWidth(), c.width) << c.setting;
    }
    // Without AVX2, forcing 8 would run instructions the processor lacks: 4 lanes then.
    RigidLanes_HideAvx2(1);
    for (int32_t setting : {8, 0, 4}) {
        kst_rigid_lanes = setting;
        EXPECT_EQ(RigidLaneWidth(), 4) << setting;
    }
    // Reveals AVX2 again and restores the setting so later tests see the real processor and the
    // real setting.
    RigidLanes_HideAvx2(0);
    kst_rigid_lanes = saved;
}

}  // namespace
