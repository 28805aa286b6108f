#pragma once
// The one convex polygon record every subsystem trades in: physics colliders,
// polygon union, sprite physics shapes, shadow casters and the camera confiner.

#include <cstdint>

enum { CONVEX_PIECE_MAX_POINTS = 8 };

struct ConvexPiece {
    int32_t count;                            // points in use, 0 to 8
    float points[CONVEX_PIECE_MAX_POINTS][2];  // counter-clockwise, y up
    // Bit i: the edge from point i to point (i + 1) % count is shared with
    // another piece of the same set; contacts on such an edge are ignored.
    uint8_t edge_flags;
};
