#pragma once
// Physics materials: friction, bounciness and how each combines with the
// other side's, kept in the physics world's table by 1-based id. Loading
// interns by resolved asset path, so one file gives one id.

#include <cstdint>

#include "core/file/file.h"
#include "physics2d/physics2d.h"

enum PhysicsCombine2D : int32_t {
    PHYSICS_COMBINE_AVERAGE = 0,
    PHYSICS_COMBINE_MEAN = 1,
    PHYSICS_COMBINE_MULTIPLY = 2,
    PHYSICS_COMBINE_MINIMUM = 3,
    PHYSICS_COMBINE_MAXIMUM = 4,
};

struct PhysicsMaterial2DRow {
    char path[512];  // resolved asset path; empty for a material made in code
    uint8_t loaded;  // read with its magic, or made or saved in code
    float friction;
    float bounciness;
    int32_t friction_combine;
    int32_t bounce_combine;
    // Last, so rows written out field by field read as before. Why the file,
    // though there, could not be read when the material was loaded (empty
    // when it was read or is missing): the row is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
};

// The words of the combine modes in material files, by mode.
extern const char* const kCombineNames[5];

void PhysicsMaterial2D_Defaults(PhysicsMaterial2DRow* row);

struct Physics2DState;
// Friction and bounciness of two sides by material id (0 the world's default
// material, an unusable id the built-in one), each with the larger of the two
// combine modes.
void CombineMaterialIds(const Physics2DState* world, int a, int b, float* friction, float* bounciness);
