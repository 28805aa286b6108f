#pragma once
// A world with a renderer and no GPU device, and helpers to place 2D lights
// and shadow casters and prepare views of them.

#include <cmath>
#include <vector>

#include "render/lighting/light2d.h"
#include "render/post/post.h"
#include "render/render_list.h"
#include "tests/render_view/view_fixture.h"
#include "world/world_record.h"

class LightingTest : public ViewTest {
protected:
    Entity AddEntity(float x, float y) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        return e;
    }
    Light2D* AddLight(float x, float y, int32_t type = LIGHT2D_POINT) {
        Light2D* l = static_cast<Light2D*>(Component_Add(&app, AddEntity(x, y), KST_TYPE_LIGHT2D));
        l->light_type = type;
        return l;
    }
    ShadowCaster2D* AddCaster(Entity e) {
        return static_cast<ShadowCaster2D*>(Component_Add(&app, e, KST_TYPE_SHADOW_CASTER2D));
    }
    // A square own-shape caster of half-size h at (x, y).
    ShadowCaster2D* AddSquareCaster(float x, float y, float h = 0.5f) {
        ShadowCaster2D* c = AddCaster(AddEntity(x, y));
        const float square[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        memcpy(c->points, square, sizeof square);
        return c;
    }
    // A sprite at the origin: a view with nothing to draw prepares no lights.
    void AddBackdrop() { AddSprite(MakeSprite(texture_a), 0, 0); }
    const LightPrepState& Prep() { return app.renderer->lighting.prep; }
    // Prepares the view's lights as a frame does, after the transforms update.
    void PrepareLights(RenderView* view) {
        Transform_UpdateWorld(&app);
        ViewInfo info;
        PrepareViewInfo(app.renderer, view, &info);
        info.culled_layers = view->excluded_layers;
        info.entity_layers = app.world->layers;
        PrepareLights2D(&app, app.renderer, view, &info, nullptr, 0);
    }
    std::vector<ViewCaster> Casters() {
        const LightPrepState& s = Prep();
        return std::vector<ViewCaster>(s.casters, s.casters + s.caster_count);
    }
    std::vector<ConvexPiece> CasterPieces(const ViewCaster& c) {
        const LightPrepState& s = Prep();
        return std::vector<ConvexPiece>(s.pieces + c.first_piece, s.pieces + c.first_piece + c.piece_count);
    }
};

inline float PieceArea(const ConvexPiece& p) {
    float sum = 0;
    for (int32_t i = 0; i < p.count; i++)
        sum += p.points[i][0] * p.points[(i + 1) % p.count][1] - p.points[(i + 1) % p.count][0] * p.points[i][1];
    return sum * 0.5f;
}

// 1 when every turn of the piece is convex and it winds counter-clockwise.
inline bool ConvexCCW(const ConvexPiece& p) {
    if (p.count < 3 || PieceArea(p) <= 0) return false;
    for (int32_t i = 0; i < p.count; i++) {
        const float* o = p.points[i];
        const float* a = p.points[(i + 1) % p.count];
        const float* b = p.points[(i + 2) % p.count];
        if ((a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]) < -1e-5f) return false;
    }
    return true;
}
