// 2D physics core component types: name, number and flags only, until physics2d/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc box_collider2d_desc = {"BoxCollider2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc capsule_collider2d_desc = {"CapsuleCollider2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc circle_collider2d_desc = {"CircleCollider2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc polygon_collider2d_desc = {"PolygonCollider2D", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc rigidbody2d_desc = {"Rigidbody2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc edge_collider2d_desc = {"EdgeCollider2D", 0, 1, 0, 0, 0, 1};
