// The scene fixture of tile levels and composites: tilemaps on rectangle,
// hexagon and isometric grids with grid and sprite tiles, a composite of a
// static body and one without a body, loaded as a scene and stepped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "geometry_fixture.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "physics2d/world/physics_world.h"
#include "world/scene/scene_build.h"

namespace {

class SceneFixtureTest : public GeometryTest {
protected:
    Entity Named(const char* name) {
        for (uint32_t i = 0; i < Entity_IndexEnd(&app); i++) {
            const Entity e = Entity_AtIndex(&app, i);
            if (Entity_IsAlive(&app, e) && strcmp(Entity_GetName(&app, e), name) == 0) return e;
        }
        return 0;
    }
    // The vertex counts of the used slots, in slot order.
    std::string Shapes(Entity e) {
        const TilemapGeometry2D* g = GeometryOf(e);
        std::string out;
        for (int32_t s = 0; g && s < g->slot_count; s++)
            if (g->slots[s].count) {
                out += std::to_string(g->slots[s].count);
                EXPECT_GT(SignedArea(g->slots[s]), 0.0);
            }
        return out;
    }
};

TEST_F(SceneFixtureTest, TileLevelsAndCompositesLoadAndStep) {
    char error[256];
    ASSERT_GT(Scene_Load(&app, "Assets/Scenes/Karolar.kstscene", error, sizeof error), 0) << error;
    for (int tick = 0; tick < 3; tick++) Physics2D_Tick(&app);
    // Eight grid squares, a sprite block and a mirrored sprite ramp.
    const std::string rectangle = Shapes(Named("Zemin"));
    EXPECT_EQ(rectangle.size(), 10u);
    EXPECT_EQ(std::count(rectangle.begin(), rectangle.end(), '4'), 9);
    EXPECT_EQ(std::count(rectangle.begin(), rectangle.end(), '3'), 1);
    EXPECT_EQ(Shapes(Named("Petek")), "666666");
    EXPECT_EQ(Shapes(Named("Elmas")), "4444");
    const Entity castle = Named("Kale");
    EXPECT_EQ(CompositeCollider2D_PathCount(&app, castle), 1);
    EXPECT_GT(CompositeCollider2D_ShapeCount(&app, castle), 0u);
    EXPECT_EQ(CompositeCollider2D_PathCount(&app, Named("Bos")), 0);
    EXPECT_EQ(CountLines(TakeLog(), "CompositeCollider2D: objede Rigidbody2D yok, birlesik sekil bos (Bos, entity "), 1);
    // Every piece is a static shape: 20 tile pieces, the castle's pieces and the bodiless composite's own box.
    const Physics2DState* w = app.physics2d;
    int32_t used = 0;
    for (int32_t i = 0; i < w->static_count; i++) used += w->static_shapes[i].kind != -1;
    EXPECT_EQ(used, 20 + int32_t(CompositeCollider2D_ShapeCount(&app, castle)) + 1);
}

}  // namespace
