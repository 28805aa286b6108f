// The ParticleSystemRenderer component type: its serialized field table and
// the defaults its OnAdd hook fills.

#include <cstddef>

#include "assets/asset_database.h"
#include "particles/render/particle_renderer.h"
#include "world/types/engine_types.h"

// Each entry pairs the member's name as a string with its field kind and its byte offset inside
// ParticleSystemRenderer, so a misspelt member name fails to compile instead of producing a wrong
// offset.
#define PR_FIELD(name, kind) {#name, kind, offsetof(ParticleSystemRenderer, name)}

const KST_FieldDesc particle_renderer_fields[] = {
    PR_FIELD(render_mode, FIELD_INT),
    PR_FIELD(sprite, FIELD_SPRITE),
    PR_FIELD(mesh, FIELD_MESH),
    PR_FIELD(material, FIELD_MATERIAL),
    PR_FIELD(camera_scale, FIELD_FLOAT),
    PR_FIELD(speed_scale, FIELD_FLOAT),
    PR_FIELD(length_scale, FIELD_FLOAT),
    PR_FIELD(sort_mode, FIELD_INT),
    PR_FIELD(sorting_fudge, FIELD_FLOAT),
    PR_FIELD(min_particle_size, FIELD_FLOAT),
    PR_FIELD(max_particle_size, FIELD_FLOAT),
    PR_FIELD(render_alignment, FIELD_INT),
    PR_FIELD(allow_roll, FIELD_BOOL),
    PR_FIELD(flip, FIELD_FLOAT3),
    PR_FIELD(pivot, FIELD_FLOAT3),
    PR_FIELD(sorting_layer, FIELD_SORTING_LAYER),
    PR_FIELD(order_in_layer, FIELD_INT),
    PR_FIELD(unlit, FIELD_BOOL),
    PR_FIELD(mask_interaction, FIELD_INT),
    PR_FIELD(trail_sprite, FIELD_SPRITE),
    PR_FIELD(trail_material, FIELD_MATERIAL),
};

// Derived from the array's size, so adding or removing a table entry keeps the count right without
// a hand edit.
const int32_t particle_renderer_field_count =
    int32_t(sizeof particle_renderer_fields / sizeof particle_renderer_fields[0]);

// Sets only these five members; every other member keeps whatever the record already held when the
// hook runs.
void ParticleSystemRenderer_OnAdd(App* app, void* record, Entity) {
    ParticleSystemRenderer* r = static_cast<ParticleSystemRenderer*>(record);
    r->sprite = Sprite_Load(app, "builtin:Particle");
    r->length_scale = 2.0f;
    r->max_particle_size = 0.5f;
    r->allow_roll = 1;
    r->unlit = 1;
}

// Positional initializer: the name, size and alignment, then the field table with its count, and
// OnAdd in its hook slot; the other pointer slots are null.
const KST_TypeDesc particle_renderer_desc = {
    "ParticleSystemRenderer", sizeof(ParticleSystemRenderer), alignof(ParticleSystemRenderer), 0, 0, 0, 0,
    particle_renderer_fields, particle_renderer_field_count, nullptr, nullptr, nullptr,
    ParticleSystemRenderer_OnAdd, nullptr, nullptr, nullptr,
};
