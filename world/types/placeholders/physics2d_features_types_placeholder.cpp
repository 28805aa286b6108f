// 2D physics feature component types: name, number and flags only, until physics2d/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc hinge_joint2d_desc = {"HingeJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc fixed_joint2d_desc = {"FixedJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc distance_joint2d_desc = {"DistanceJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc spring_joint2d_desc = {"SpringJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc slider_joint2d_desc = {"SliderJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc wheel_joint2d_desc = {"WheelJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc relative_joint2d_desc = {"RelativeJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc friction_joint2d_desc = {"FrictionJoint2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc target_joint2d_desc = {"TargetJoint2D", 0, 1, 0, 0, 0, 1};
