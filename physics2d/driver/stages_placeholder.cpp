// Stages whose code arrives with later work: each does nothing yet.

#include "physics2d/driver/stages.h"
#include "physics2d/solver/joint_rows.h"

void MoversRefresh(Physics2DState*, App*, const int32_t*, float) {}
void MoverSolve(Physics2DState*, App*) {}
void MoversShow(Physics2DState*, App*, float) {}
void JointWarmStart(RigidStepState*, int32_t) {}
void JointSolve(RigidStepState*, int32_t, float, float, int) {}
