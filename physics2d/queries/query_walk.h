#pragma once
// The walk shared by rays and shape casts: a travel from t0 to t1 along a
// unit direction, cut into segments of a few grid cells, each segment's
// swept box gathering candidates from the grids and the trigger table.

#include <cstdint>

#include "physics2d/queries/query_common.h"

// Tests one candidate; 0 abandons the rest of the segment.
using ShapeVisitor = int (*)(void* state, uint32_t index, const ShapeAt2D& shape);

// `base` is the moved shape's box at travel 0. When `have` is given the walk
// stops once *have is set and a segment ends at or beyond *best.
void WalkSegments(App* app, const Physics2DState* world, QueryScratch2D* scratch, const float direction[2],
                  const float base[4], float t0, float t1, uint32_t mask, int triggers, const int* have,
                  const float* best, ShapeVisitor visit, void* state);

// Visits the usable candidates of one box: the grids, then (with triggers) the trigger table.
void VisitBox(App* app, const Physics2DState* world, QueryScratch2D* scratch, const float box[4], uint32_t mask,
              int triggers, ShapeVisitor visit, void* state);

int ClipRay(const float origin[2], const float direction[2], const float box[4], float* enter, float* exit);
// Sorts the hit list by entity, keeps each entity's nearest (dropping
// entities whose nearest is negative when asked), sorts by distance and
// copies up to max_hits with their fractions; returns the count kept.
int32_t FinishAllHits(QueryScratch2D* scratch, RaycastHit2D* out, int32_t max_hits, float requested,
                      int drop_negative);
float HitFraction(float distance, float requested);
