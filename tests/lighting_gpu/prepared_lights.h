#pragma once
// Lights placed straight into the renderer's per-view light state, as light
// preparation leaves them: every light in light set 0, visible.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/lighting/light_components.h"
#include "render/lighting/light_prep_state.h"

// Appends a white light of range 1 at (x, y), its world matrix a rotation by
// `turn` degrees; the returned record stays valid until the next call.
inline Light2D* Test_AddPreparedLight(LightPrepState* p, int32_t type, float x, float y, float turn = 0.0f) {
    if (p->light_count >= p->light_capacity || p->light_count >= p->light_index_capacity) {
        int32_t n = p->light_capacity < 16 ? 16 : p->light_capacity * 2;
        p->lights = static_cast<PreparedLight2D*>(realloc(p->lights, sizeof(PreparedLight2D) * size_t(n)));
        p->light_indices = static_cast<int32_t*>(realloc(p->light_indices, sizeof(int32_t) * size_t(n)));
        p->light_capacity = p->light_index_capacity = n;
    }
    PreparedLight2D& l = p->lights[p->light_count];
    l = PreparedLight2D{};
    l.light.light_type = type;
    l.light.color[0] = l.light.color[1] = l.light.color[2] = l.light.color[3] = 1.0f;
    l.light.intensity = 1.0f;
    l.light.falloff_intensity = 0.5f;  // exponent 1: linear falloff
    l.light.outer_radius = 1.0f;
    l.light.outer_angle = l.light.inner_angle = 360.0f;
    float c = std::cos(turn * 3.14159265f / 180.0f), s = std::sin(turn * 3.14159265f / 180.0f);
    float world[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    memcpy(l.world, world, sizeof world);
    l.position[0] = x;
    l.position[1] = y;
    l.visible = 1;
    l.index = p->light_count;
    p->light_indices[p->light_count] = p->light_count;
    p->light_count++;
    p->set_count = 1;
    p->sets[0] = LightSet{0, p->light_count, 0};
    return &l.light;
}

// Appends a view caster of one convex piece (counter-clockwise points)
// targeting view layer 0, with the ID slot `slot` and casting option
// `option`, bottom y at its lowest point; the record stays valid until the
// next call.
inline ViewCaster* Test_AddViewCaster(LightPrepState* p, const float (*points)[2], int32_t count, float slot,
                                      int32_t option = 1) {
    if (p->caster_count >= p->caster_capacity) {
        int32_t n = p->caster_capacity < 16 ? 16 : p->caster_capacity * 2;
        p->casters = static_cast<ViewCaster*>(realloc(p->casters, sizeof(ViewCaster) * size_t(n)));
        p->caster_capacity = n;
    }
    if (p->piece_count >= p->piece_capacity) {
        int32_t n = p->piece_capacity < 16 ? 16 : p->piece_capacity * 2;
        p->pieces = static_cast<ConvexPiece*>(realloc(p->pieces, sizeof(ConvexPiece) * size_t(n)));
        p->piece_capacity = n;
    }
    ConvexPiece& piece = p->pieces[p->piece_count];
    piece = ConvexPiece{};
    piece.count = count;
    float lo[2] = {points[0][0], points[0][1]}, hi[2] = {lo[0], lo[1]};
    for (int32_t i = 0; i < count; i++)
        for (int k = 0; k < 2; k++) {
            piece.points[i][k] = points[i][k];
            lo[k] = std::fmin(lo[k], points[i][k]);
            hi[k] = std::fmax(hi[k], points[i][k]);
        }
    ViewCaster& c = p->casters[p->caster_count];
    c = ViewCaster{};
    c.first_piece = p->piece_count++;
    c.piece_count = 1;
    c.order_index = p->caster_count++;
    c.center[0] = (lo[0] + hi[0]) * 0.5f;
    c.center[1] = (lo[1] + hi[1]) * 0.5f;
    c.radius = std::hypot(hi[0] - lo[0], hi[1] - lo[1]) * 0.5f;
    c.casting_option = option;
    c.target_bits = 1u;
    c.id_slot = slot;
    c.height = 1.0f;
    c.bottom_y = lo[1];
    return &c;
}

// The counter-clockwise square of half-size h about (x, y).
inline ViewCaster* Test_AddSquareViewCaster(LightPrepState* p, float x, float y, float h, float slot,
                                            int32_t option = 1) {
    const float square[4][2] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
    return Test_AddViewCaster(p, square, 4, slot, option);
}
