// Stages whose code arrives with later work (joints): each does nothing yet.

#include "physics2d/driver/stages.h"
#include "physics2d/solver/joint_rows.h"

void JointWarmStart(RigidStepState*, int32_t) {}
void JointSolve(RigidStepState*, int32_t, float, float, int) {}
