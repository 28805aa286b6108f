// A composite collider whose rebuild runs out of memory keeps the geometry it
// had, never stands without its outline, and builds again at the next sync.

#include <cmath>

#include "../common/failing_malloc.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/driver/stages.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

class CompositeFailuresTest : public PhysicsTest {
protected:
    Entity body = 0, right = 0;

    CompositeCollider2D* Composite() {
        return static_cast<CompositeCollider2D*>(Component_Get(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D));
    }
    void Sync() { CompositeCollidersSync(Phys(&app), &app); }
    void Fresh() {
        TearDown();
        app = App{};
        SetUp();
    }
    Entity AddBox(float x) {
        const Entity child = MakeEntity(x, 0.0f);
        Transform_SetParent(&app, child, body);
        auto* box = static_cast<BoxCollider2D*>(Component_Add(&app, child, KST_TYPE_BOX_COLLIDER2D));
        box->size[0] = box->size[1] = 1.0f;
        box->used_by_composite = 1;
        return child;
    }
    // A static body whose composite unites two unit boxes into the span
    // x -0.5 .. 1.25; the right box then moves by 0.25, so the next sync
    // rebuilds to x -0.5 .. 1.5.
    void Prepare(int32_t geometry_type) {
        body = MakeEntity();
        static_cast<Rigidbody2D*>(Component_Add(&app, body, KST_TYPE_RIGIDBODY2D))->body_type = RIGIDBODY2D_STATIC;
        static_cast<CompositeCollider2D*>(Component_Add(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D))->geometry_type =
            geometry_type;
        AddBox(0.0f);
        right = AddBox(0.75f);
        Sync();
        ASSERT_NEAR(RightEnd(), 1.25f, 1e-4f);
        static_cast<Transform*>(Component_Get(&app, right, KST_TYPE_TRANSFORM))->position[0] = 1.0f;
    }
    float RightEnd() {
        float path[32];
        const int32_t n = CompositeCollider2D_GetPath(&app, body, 0, path, 16);
        float end = -1e9f;
        for (int32_t i = 0; i < n && i < 16; i++) end = std::fmax(end, path[2 * i]);
        return end;
    }
    // One outline, and shapes that cover it: the composite still collides.
    void ExpectWhole() {
        const CompositeCollider2D* c = Composite();
        ASSERT_EQ(CompositeCollider2D_PathCount(&app, body), 1);
        ASSERT_GT(c->shape_count, 0u);
        if (c->geometry_type == COMPOSITE_OUTLINES) {
            EXPECT_EQ(c->outlines_ready, 1);
            EXPECT_NE(c->segments, nullptr);
            return;
        }
        ASSERT_NE(c->pieces, nullptr);
        double area = 0.0;
        for (uint32_t i = 0; i < c->shape_count; i++) {
            const ConvexPiece& p = c->pieces[i];
            for (int32_t k = 0; k < p.count; k++)
                area += double(p.points[k][0]) * p.points[(k + 1) % p.count][1] -
                        double(p.points[(k + 1) % p.count][0]) * p.points[k][1];
        }
        EXPECT_NEAR(area / 2.0, RightEnd() + 0.5f, 1e-3) << "the pieces cover the outline";
    }
};

// Every allocation of a sync that must rebuild fails in turn: whatever step
// runs out of memory (the source lists, the copied sources, the pieces, the
// union, the decomposition, the outline segments), the composite keeps a
// whole geometry, old or new, and the next sync with memory back builds the
// new one.
TEST_F(CompositeFailuresTest, ABuildShortOfMemoryKeepsTheOldGeometryAndBuildsAgain) {
    for (int32_t type : {COMPOSITE_POLYGONS, COMPOSITE_OUTLINES}) {
        SCOPED_TRACE(type);
        Fresh();
        Prepare(type);
        const int64_t before = Test_MallocCount();
        Sync();
        const int64_t calls = Test_MallocCount() - before;
        ASSERT_NEAR(RightEnd(), 1.5f, 1e-4f);
        ASSERT_GT(calls, 1);
        for (int64_t n = 0; n < calls && !HasFatalFailure(); n++) {
            SCOPED_TRACE(n);
            Fresh();
            Prepare(type);
            Test_FailMalloc(n);
            Sync();
            Test_FailMalloc(-1);
            ExpectWhole();
            EXPECT_TRUE(std::fabs(RightEnd() - 1.25f) < 1e-4f || std::fabs(RightEnd() - 1.5f) < 1e-4f)
                << "the old geometry or the new, nothing between";
            Sync();
            ExpectWhole();
            EXPECT_NEAR(RightEnd(), 1.5f, 1e-4f) << "built again";
        }
    }
}

}  // namespace
