#pragma once
// Invariants of traced outlines and convex pieces, shared by the property
// tests and the fuzz target. Each returns an empty text when they hold.

#include <cmath>
#include <cstdint>
#include <string>

#include "core/geometry/convex_piece.h"

inline double Check_PolygonArea(const float* points, int32_t count) {
    double sum = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t j = (i + 1) % count;
        sum += double(points[i * 2]) * points[j * 2 + 1] - double(points[j * 2]) * points[i * 2 + 1];
    }
    return sum * 0.5;
}

inline double Check_PieceArea(const ConvexPiece& piece) { return Check_PolygonArea(&piece.points[0][0], piece.count); }

// 3 to 8 points, counter-clockwise, every corner convex within 1e-9, no shared-edge flags.
inline std::string Check_Piece(const ConvexPiece& piece) {
    if (piece.count < 3 || piece.count > 8) return "point count " + std::to_string(piece.count);
    if (piece.edge_flags != 0) return "edge flags set";
    if (!(Check_PieceArea(piece) > 0)) return "not counter-clockwise";
    for (int32_t i = 0; i < piece.count; i++) {
        const float* a = piece.points[i];
        const float* b = piece.points[(i + 1) % piece.count];
        const float* c = piece.points[(i + 2) % piece.count];
        double cross = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
        if (!(cross >= -1e-9)) return "corner " + std::to_string(i) + " not convex";
    }
    // Left turns everywhere are not enough: the boundary must go around once.
    for (int axis = 0; axis < 2; axis++) {
        int changes = 0, first = 0, last = 0;
        for (int32_t i = 0; i < piece.count; i++) {
            double step = double(piece.points[(i + 1) % piece.count][axis]) - piece.points[i][axis];
            int sign = step > 0 ? 1 : step < 0 ? -1 : 0;
            if (!sign) continue;
            if (!first) first = sign;
            if (last && sign != last) changes++;
            last = sign;
        }
        if (changes + (first != last ? 1 : 0) > 2) return "winds more than once";
    }
    return "";
}

// A traced outline: at least 3 whole-number points inside the mask's corners, counter-clockwise.
inline std::string Check_Outline(const float* points, int32_t count, int32_t width, int32_t height) {
    if (count < 3) return "outline of " + std::to_string(count) + " points";
    for (int32_t i = 0; i < count; i++) {
        float x = points[i * 2], y = points[i * 2 + 1];
        if (x != std::floor(x) || y != std::floor(y) || x < 0 || y < 0 || x > width || y > height)
            return "point off the pixel corners";
    }
    if (!(Check_PolygonArea(points, count) > 0)) return "outline not counter-clockwise";
    return "";
}
