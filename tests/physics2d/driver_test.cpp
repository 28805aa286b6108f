// The fixed-step driver: guards, simulation modes, tick dividers and the
// frame statistics.

#include "core/time/time.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/driver/driver.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

using DriverTest = PhysicsTest;

Physics2DStats Stats(App* app) {
    Physics2DStats s;
    Physics2D_Stats(&s, app);
    return s;
}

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
        const uint64_t before = Phys(&app)->tick_count;
        for (int i = 0; i < c.ticks; i++) Physics2D_Tick(&app);
        Physics2D_Frame(&app, c.frame_dt);
        EXPECT_EQ(Stats(&app).ticks, c.expected);
        EXPECT_EQ(Phys(&app)->tick_count - before, uint64_t(c.expected));
        EXPECT_EQ(Stats(&app).bodies, 1);
    }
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
    EXPECT_EQ(d[5], 1000000000);
    Time_Shutdown(&app);
}

}  // namespace
