#pragma once
// A 100 x 100 floor with 300 box obstacles on a jittered 20 x 15 lattice,
// built into one tile of navigation data. The boxes never come closer than
// two units, so the floor stays connected after erosion by the agent radius.
// Shared by the end-to-end query test and the navigation benchmark.

#include <cstdint>
#include <cstring>
#include <vector>

#include "navigation/navmesh/navmesh.h"
#include "navigation/navmesh_build/navmesh_build.h"

namespace navfield {

inline uint32_t Next(uint32_t* seed) {
    *seed ^= *seed << 13;
    *seed ^= *seed >> 17;
    *seed ^= *seed << 5;
    return *seed;
}

inline float Unit(uint32_t* seed) { return float(Next(seed) >> 8) / float(1 << 24); }

// A build source in its record's field order: 8 points, point count,
// radius, area, volume flag, override-obstacles flag.
struct SourceFields {
    float points[8][2];
    int32_t point_count;
    float radius;
    int32_t area;
    uint8_t volume;
    uint8_t override_obstacles;
};
static_assert(sizeof(SourceFields) == sizeof(NavBuildSource), "build source record layout");

inline NavBuildSource Box(float x0, float y0, float x1, float y1, int32_t area) {
    SourceFields f{};
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    memcpy(f.points, corners, sizeof corners);
    f.point_count = 4;
    f.area = area;
    NavBuildSource s;
    memcpy(&s, &f, sizeof s);
    return s;
}

// The build sources: the floor (area 0) and the obstacles (not walkable).
inline std::vector<NavBuildSource> Sources(uint32_t seed) {
    std::vector<NavBuildSource> sources;
    sources.push_back(Box(0, 0, 100, 100, NAV_AREA_OPEN));
    const float cell_w = 100.0f / 20, cell_h = 100.0f / 15;
    for (int row = 0; row < 15; row++) {
        for (int column = 0; column < 20; column++) {
            const float cx = (column + 0.5f) * cell_w + (Unit(&seed) - 0.5f) * 0.6f;
            const float cy = (row + 0.5f) * cell_h + (Unit(&seed) - 0.5f) * 0.6f;
            const float hx = 0.4f + Unit(&seed) * 0.8f, hy = 0.4f + Unit(&seed) * 0.8f;
            sources.push_back(Box(cx - hx, cy - hy, cx + hx, cy + hy, NAV_AREA_BLOCKED));
        }
    }
    return sources;
}

// Builds the field into new navigation data: one tile over the whole floor.
inline int32_t Build(App* app, uint32_t seed) {
    KST_NavMeshBuildSettings settings;
    KST_NavMeshBuildSettings_Default(&settings);
    settings.voxel_size = 0.25f;
    settings.tile_size = 416;
    const std::vector<NavBuildSource> sources = Sources(seed);
    const float bounds[4] = {0, 0, 100, 100};
    return NavMeshData_Build(app, &settings, sources.data(), int32_t(sources.size()), bounds);
}

}  // namespace navfield
