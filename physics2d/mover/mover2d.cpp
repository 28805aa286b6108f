// The Mover2D type: field table, defaults and its one hook.

#include "physics2d/mover/mover2d.h"

#include <cstddef>

#include "world/types/engine_types.h"

// Only these fields are set here; the record's other fields keep the values they came in with.
void Mover2D_OnAdd(App*, void* record, Entity) {
    Mover2D* m = static_cast<Mover2D*>(record);
    m->profile = 1;
    m->up[0] = 0.0f;
    m->up[1] = 1.0f;
    m->max_slope = 50.0f;
    m->interpolate = 1;
}

// Only the settings are listed, so the state fields after push_strength are not described by this
// table.
static const KST_FieldDesc mover2d_fields[] = {
    {"profile", FIELD_INT, offsetof(Mover2D, profile)},
    {"velocity", FIELD_FLOAT2, offsetof(Mover2D, velocity)},
    {"angular_velocity", FIELD_FLOAT, offsetof(Mover2D, angular_velocity)},
    {"up", FIELD_FLOAT2, offsetof(Mover2D, up)},
    {"max_slope", FIELD_FLOAT, offsetof(Mover2D, max_slope)},
    {"interpolate", FIELD_BOOL, offsetof(Mover2D, interpolate)},
    {"kinematic", FIELD_BOOL, offsetof(Mover2D, kinematic)},
    {"push_strength", FIELD_FLOAT, offsetof(Mover2D, push_strength)},
};

// The field count comes from the array's size, so adding an entry above updates it.
const KST_TypeDesc mover2d_desc = {
    "Mover2D", sizeof(Mover2D), alignof(Mover2D), 0, 0, 0, 0, mover2d_fields,
    int32_t(sizeof mover2d_fields / sizeof mover2d_fields[0]), nullptr, nullptr, nullptr, Mover2D_OnAdd,
};
