// Random worlds stepped for some ticks with hostile values: non-finite and
// huge Transforms, zero-size colliders, polygons of too few or thousands of
// points. Nothing may crash or hang, and each bad pose is warned once.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

using RandomWorldsTest = PhysicsTest;

// Returns one of eleven fixed values: zero, plus or minus one, a half, huge finite values, a value
// near the largest float, both infinities, NaN and a tiny value. `random() % 11` indexes the list.
float Hostile(std::mt19937& random) {
    static const float kValues[] = {0.0f, 1.0f, -1.0f, 0.5f, 1e9f, -1e9f, 3e38f, INFINITY, -INFINITY, NAN, 1e-30f};
    return kValues[random() % (sizeof kValues / sizeof kValues[0])];
}

// Six seeds each build 40 entities from hostile values and run 12 ticks with frames. Stderr is
// collected so repeated warnings can be counted.
TEST_F(RandomWorldsTest, HostileValuesNeitherCrashNorHang) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<Entity> entities;
        for (int i = 0; i < 40; i++) {
            // Both position coordinates come from the hostile list, as do the rotation and both
            // scale axes below.
            const Entity e = MakeEntity(Hostile(random), Hostile(random));
            entities.push_back(e);
            Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
            t->rotation[2] = Hostile(random);
            t->scale[0] = Hostile(random);
            t->scale[1] = Hostile(random);
            // The parent is always one of the entities made before this one, so the parenting done
            // here cannot form a loop. The `i > 0` guard keeps the modulo away from zero.
            if (random() % 3 == 0 && i > 0) Transform_SetParent(&app, e, entities[random() % size_t(i)]);
            if (random() % 2) {
                Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D));
                // Any of the three body type numbers is used, with the mass and the pending
                // impulse also hostile.
                r->body_type = int32_t(random() % 3);
                r->use_auto_mass = random() % 2;
                r->mass = Hostile(random);
                r->pending_impulse[0] = Hostile(random);
            }
            // Each entity gets exactly one of five collider kinds, with one hostile size, radius
            // or point.
            switch (random() % 5) {
                case 0: {
                    BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
                    b->size[0] = Hostile(random);
                    b->density = Hostile(random);
                    break;
                }
                case 1: static_cast<CircleCollider2D*>(Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius =
                            Hostile(random);
                    break;
                case 2: {
                    PolygonCollider2D* p =
                        static_cast<PolygonCollider2D*>(Component_Add(&app, e, KST_TYPE_POLYGON_COLLIDER2D));
                    // Half the polygons get 0, 1 or 2 points, too few for an area. The rest get
                    // 2000 points.
                    const int count = random() % 2 ? int(random() % 3) : 2000;
                    std::vector<float> points;
                    for (int k = 0; k < count; k++) {
                        // The points go once around the origin, with radii varying by k % 7 and k
                        // % 5, so the outline is irregular. A count of 0 leaves `points` empty.
                        const float a = float(k) * 6.2831853f / float(count);
                        points.insert(points.end(), {std::cos(a) * (1 + float(k % 7)), std::sin(a) * (1 + float(k % 5))});
                    }
                    // When there are points, half the time the first x is replaced by a hostile
                    // value.
                    if (!points.empty() && random() % 2) points[0] = Hostile(random);
                    PolygonCollider2D_SetPoints(&app, p, points.data(), count);
                    break;
                }
                case 3: {
                    EdgeCollider2D* edge =
                        static_cast<EdgeCollider2D*>(Component_Add(&app, e, KST_TYPE_EDGE_COLLIDER2D));
                    const float chain[] = {Hostile(random), 0, 1, Hostile(random), 2, 2};
                    // Passes 0 to 3 of the chain's three points, so edges of no or one point also
                    // occur.
                    EdgeCollider2D_SetPoints(&app, edge, chain, int(random() % 4));
                    break;
                }
                default: static_cast<CapsuleCollider2D*>(Component_Add(&app, e, KST_TYPE_CAPSULE_COLLIDER2D))->size[1] =
                             Hostile(random);
                    break;
            }
        }
        testing::internal::CaptureStderr();
        for (int tick = 0; tick < 12; tick++) {
            Physics2D_Tick(&app);
            Physics2D_Frame(&app, 0.016f);
            // Halfway through, a random entity is destroyed. It may be a parent of others, and the
            // remaining ticks run without it.
            if (tick == 6) Entity_Destroy(&app, entities[random() % entities.size()]);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // One warning per body at most, however many ticks it stays bad.
        std::vector<std::string> seen;
        // Each warning is keyed by its text from `Rigidbody2D '` up to the next colon. If no colon
        // follows, the rest of the output is taken. Any key seen twice fails.
        for (size_t at = err.find("Rigidbody2D '"); at != std::string::npos; at = err.find("Rigidbody2D '", at + 1)) {
            const std::string line = err.substr(at, err.find(':', at) - at);
            for (const std::string& s : seen) EXPECT_NE(s, line);
            seen.push_back(line);
        }
        // Clears the world so the next seed starts empty in the same fixture.
        World_Clear(&app);
    }
}

}  // namespace
