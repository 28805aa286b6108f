#pragma once
// Constraint colouring: every joint and contact of a step gets one of 24
// colours so that no two constraints of a colour write the same body; the
// constraints of a colour can then run in any order on any thread. Those
// that find no free colour, and contacts driven by a surface, go to the
// overflow set (number 24), which one thread solves alone in order.

#include <cstdint>

struct Physics2DState;
struct RigidStepState;

// Knobs for a debugger or an embedding program, zero at start: a non-zero
// kst_rigid_color_check verifies the colouring every step and adds the
// faults it finds to kst_rigid_color_errors.
extern int32_t kst_rigid_color_check;
extern int32_t kst_rigid_color_errors;

enum { kColours = 24, kOverflowColour = 24 };

// Colours the active joint rows and the touching contacts, builds the
// references and the colour orders and sets colour_count. 0 when an array
// could not grow (the step then stops).
int ColourConstraints(Physics2DState* world, RigidStepState* step);
// Counts the faults of the colouring (0 for a sound one); -1 when its
// buffers could not be allocated.
int32_t ColourCheck(const RigidStepState* step);
// The first lane group of every colour for lanes of `width` constraints.
void LaneGroupStarts(RigidStepState* step, int32_t width);
