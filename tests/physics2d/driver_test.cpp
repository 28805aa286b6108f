// The fixed-step driver: guards, simulation modes, tick dividers and the
// frame statistics.

#include <string>
#include <vector>

#include "contact_scene.h"
#include "core/events/events.h"
#include "core/time/time.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/driver/driver.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/types/type_registry.h"
#include "world/world.h"

namespace {

using DriverTest = PhysicsTest;

// Stats wraps the out-parameter call so that the expectations can read single fields.
Physics2DStats Stats(App* app) {
    Physics2DStats s;
    Physics2D_Stats(&s, app);
    return s;
}

// Without any physics component the state is never created: every entry point has to leave
// app.physics2d null, and a null app must be accepted.
TEST_F(DriverTest, NothingToDoWithoutPhysics) {
    Physics2D_Tick(&app);
    Physics2D_Frame(&app, 0.016f);
    EXPECT_EQ(app.physics2d, nullptr);
    EXPECT_EQ(Physics2D_Simulate(&app, 0.02f), 0);
    EXPECT_EQ(app.physics2d, nullptr);
    Physics2D_Tick(nullptr);
    Physics2D_Frame(nullptr, 1);
}

TEST_F(DriverTest, ModesDecideWhoTicks) {
    // One rigidbody makes the physics state exist so that the modes can be compared.
    Component_Add(&app, MakeEntity(), KST_TYPE_RIGIDBODY2D);
    struct Case {
        uint32_t mode;
        int ticks;        // Physics2D_Tick calls
        float frame_dt;
        int32_t expected;  // ticks counted by the frame pass
    } cases[] = {
        {0, 3, 0.05f, 3},  // fixed_update: the due fixed steps
        {1, 3, 0.02f, 1},  // update: the frame ticks itself, the fixed calls do nothing
        {1, 0, 0.0f, 0},   // update with no time passed: no tick
        {2, 3, 0.02f, 0},  // script: neither ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Physics2D_SetSimulationMode(&app, c.mode);
        // The tick count the frame pass reports has to equal the change in tick_count.
        const uint64_t before = Phys(&app)->tick_count;
        for (int i = 0; i < c.ticks; i++) Physics2D_Tick(&app);
        Physics2D_Frame(&app, c.frame_dt);
        EXPECT_EQ(Stats(&app).ticks, c.expected);
        EXPECT_EQ(Phys(&app)->tick_count - before, uint64_t(c.expected));
        EXPECT_EQ(Stats(&app).bodies, 1);
    }
    // In mode 2 only Simulate runs a tick; it rejects zero, negative and non-finite steps, and in
    // mode 0 it does nothing.
    Physics2D_SetSimulationMode(&app, 2);
    EXPECT_EQ(Physics2D_Simulate(&app, 0.02f), 1);
    EXPECT_EQ(Stats(&app).ticks, 1);
    for (float bad : {0.0f, -1.0f, INFINITY, NAN}) EXPECT_EQ(Physics2D_Simulate(&app, bad), 0) << bad;
    Physics2D_SetSimulationMode(&app, 0);
    EXPECT_EQ(Physics2D_Simulate(&app, 0.02f), 0);
}

TEST_F(DriverTest, MoverTickDividers) {
    int32_t d[6];
    MoverTickDividers(nullptr, d);
    // Both without time and with the time defaults, the dividers are {0, 0, 1, 2, 4, 60}.
    EXPECT_EQ(std::vector<int32_t>(d, d + 6), (std::vector<int32_t>{0, 0, 1, 2, 4, 60}));
    ASSERT_EQ(Time_Init(&app), 1);
    MoverTickDividers(&app, d);
    EXPECT_EQ(std::vector<int32_t>(d, d + 6), (std::vector<int32_t>{0, 0, 1, 2, 4, 60}));
    app.time->interval[2] = 0;  // no fixed step: 1/60 s divides
    app.time->interval[3] = NAN;
    app.time->interval[5] = 1e30f;
    MoverTickDividers(&app, d);
    EXPECT_EQ(d[3], 1);
    EXPECT_EQ(d[4], 4);
    // A huge interval is clamped to 1000000000 instead of overflowing.
    EXPECT_EQ(d[5], 1000000000);
    Time_Shutdown(&app);
}

// What the frame loop delivered, in order: frame starts, LateUpdate calls and trigger enters.
std::vector<std::string> g_delivered;
void OnLateUpdate(App*, const PhaseBatch*) { g_delivered.push_back("LateUpdate"); }
void OnTriggerEnter(App*, uint32_t, const void*, int32_t, void*) { g_delivered.push_back("TriggerEnter2D"); }
// The LateUpdate hook fills the descriptor's last slot, so every World_Update logs a LateUpdate.
const KST_TypeDesc kLateProbe = {"LateProbe", 4, 4, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, OnLateUpdate};

TEST_F(DriverTest, AFrameMoversTriggerEnterArrivesBeforeTheFramesLateUpdate) {
    g_delivered.clear();
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &kLateProbe));
    const Entity trigger = SceneBox(&app, 2.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    static_cast<BoxCollider2D*>(Component_Get(&app, trigger, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    // The mover's box starts 2 units left of the trigger and moves at 3 units per second until it
    // overlaps the trigger.
    const Entity e = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    Mover2D* m = static_cast<Mover2D*>(Component_Add(&app, e, KST_TYPE_MOVER2D));
    ASSERT_EQ(m->profile, 1) << "stepped once per frame";
    m->velocity[0] = 3.0f;
    const uint32_t subscription = Event_Subscribe(&app, "TriggerEnter2D", OnTriggerEnter, nullptr, 0);
    for (int frame = 0; frame < 40; frame++) {
        g_delivered.push_back("frame");
        World_Update(&app);
    }
    Event_Unsubscribe(&app, subscription);
    size_t enter = 0;
    while (enter < g_delivered.size() && g_delivered[enter] != "TriggerEnter2D") enter++;
    ASSERT_LT(enter, g_delivered.size()) << "the mover reached the trigger";
    // Index 0 is always "frame", so once an enter is found, enter - 1 is a valid index.
    EXPECT_EQ(g_delivered[enter - 1], "frame") << "delivered by the frame pass, before that frame's LateUpdate";
}

// After the last body is destroyed, a tick has to leave the grid with no entries and no levels.
TEST_F(DriverTest, ATickWithoutBodiesEmptiesTheBodyGrid) {
    const Entity box = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    ASSERT_EQ(Phys(&app)->body_grid.count, 1);
    Entity_Destroy(&app, box);
    Physics2D_Tick(&app);
    EXPECT_EQ(Phys(&app)->body_grid.count, 0);
    EXPECT_EQ(Phys(&app)->body_grid.level_mask, 0u);
}

}  // namespace
