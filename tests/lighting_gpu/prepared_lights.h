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
