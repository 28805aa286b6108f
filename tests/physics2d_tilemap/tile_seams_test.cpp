// Bodies moving over a floor of many tiles do not catch on the seams between
// them: the edges the tiles share are marked and ignored by the contacts.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry_fixture.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/physics2d.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

class TileSeamsTest : public GeometryTest {
protected:
    struct Sample {
        float x, vy;
    };
    // Puts a 1 x 1 box (or a circle of radius 0.5, rolling) on a floor of 50
    // unit tiles, lets it settle, sends it right at 6 units per second and
    // records its vertical velocity every tick until it nears the far end.
    std::vector<Sample> Run(bool circle) {
        const Entity floor = MakeTilemap();
        const int32_t tile = LoadTile("Assets/Tiles/Kare.tile");
        for (int32_t x = 0; x < 50; x++) SetTile(floor, x, -1, tile);
        const Entity mover = MakeEntity(1.0f, 0.5f + 0.00001f);
        AddBody(mover, RIGIDBODY2D_DYNAMIC);
        if (circle) {
            static_cast<CircleCollider2D*>(Component_Add(&app, mover, KST_TYPE_CIRCLE_COLLIDER2D))->radius = 0.5f;
        } else {
            BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, mover, KST_TYPE_BOX_COLLIDER2D));
            const int slippery = PhysicsMaterial2D_Create(&app);
            PhysicsMaterial2D_Get(&app, slippery)->friction = 0.0f;
            box->material = uint32_t(slippery);
        }
        for (int tick = 0; tick < 10; tick++) Physics2D_Tick(&app);
        Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Get(&app, mover, KST_TYPE_RIGIDBODY2D));
        EXPECT_NEAR(r->velocity[1], 0.0f, 1e-3f);
        r->velocity[0] = 6.0f;
        if (circle) r->angular_velocity = -6.0f / 0.5f * 57.29578f;
        std::vector<Sample> samples;
        for (int tick = 0; tick < 600 && r->position[0] < 48.0f; tick++) {
            Physics2D_Tick(&app);
            r = static_cast<Rigidbody2D*>(Component_Get(&app, mover, KST_TYPE_RIGIDBODY2D));
            samples.push_back({r->position[0], r->velocity[1]});
        }
        Entity_Destroy(&app, mover);
        Entity_Destroy(&app, Transform_GetParent(&app, floor));
        Entity_Destroy(&app, floor);
        Physics2D_Tick(&app);
        return samples;
    }
};


// A box sliding without friction and a circle rolling both cross every seam level.
TEST_F(TileSeamsTest, MoversKeepLevelAtEverySeam) {
    for (const bool circle : {false, true}) {
        SCOPED_TRACE(circle ? "rolling circle" : "sliding box");
        const std::vector<Sample> samples = Run(circle);
        ASSERT_GT(samples.size(), 0u);
        EXPECT_GT(samples.back().x, 40.0f);
        for (const Sample& s : samples) ASSERT_NEAR(s.vy, 0.0f, 1e-3f) << "at x " << s.x;
    }
}

}  // namespace
