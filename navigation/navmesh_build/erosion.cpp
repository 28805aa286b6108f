// The distance field, erosion by the agent radius, removal of small enclosed
// islands and region labelling.
#include <cmath>
#include <cstring>

#include "navigation/navmesh_build/build_internal.h"

// Builds the lower envelope of the parabolas (x - p)^2 + values[p], so result[q] is the smallest
// (q - p)^2 + values[p] over all p. locations holds the envelope's apexes and boundaries the
// points where each takes over; boundaries needs count + 1 entries. For example, {0, 1e20, 1e20}
// gives {0, 1, 4}.
void EDT1(const float* values, float* result, int32_t count, int32_t* locations, float* boundaries) {
    int32_t k = 0;
    locations[0] = 0;
    boundaries[0] = -1e20f;
    boundaries[1] = 1e20f;
    for (int32_t q = 1; q < count; q++) {
        const float fq = float(q);
        float s;
        for (;;) {
            const int32_t p = locations[k];
            const float fp = float(p);
            // Where the parabolas of p and q cross.
            s = ((values[q] + fq * fq) - (values[p] + fp * fp)) / (2 * fq - 2 * fp);
            if (s <= boundaries[k] && k > 0) {
                k--;
                continue;
            }
            break;
        }
        if (!(s <= boundaries[k])) k++;
        locations[k] = q;
        boundaries[k] = s;
        boundaries[k + 1] = 1e20f;
    }
    k = 0;
    for (int32_t q = 0; q < count; q++) {
        while (boundaries[k + 1] < float(q)) k++;
        const float d = float(q - locations[k]);
        result[q] = d * d + values[locations[k]];
    }
}

// Squared distance in cells^2 from each grid cell's centre to the nearest blocked cell's centre.
static void DistanceField(const uint8_t* grid, const uint8_t* carve, int32_t s, std::vector<float>* field) {
    field->assign(size_t(s) * s, 0.0f);
    float* f = field->data();
    for (int64_t i = 0; i < int64_t(s) * s; i++) {
        // Blocked cells start at 0 and the others at 1e20, which the minimum replaces once any
        // blocked cell lies in the same column or row pass.
        const bool blocked = grid[i] == NAV_CELL_EMPTY || grid[i] == NAV_AREA_BLOCKED || (carve && carve[i]);
        f[i] = blocked ? 0.0f : 1e20f;
    }
    const size_t count = static_cast<size_t>(s);
    std::vector<float> values(count), result(count), boundaries(count + 1);
    std::vector<int32_t> locations(count);
    // Columns first, then rows: the two one-dimensional passes together give the exact
    // two-dimensional squared distance.
    for (int32_t x = 0; x < s; x++) {
        for (int32_t y = 0; y < s; y++) values[size_t(y)] = f[x + int64_t(s) * y];
        EDT1(values.data(), result.data(), s, locations.data(), boundaries.data());
        for (int32_t y = 0; y < s; y++) f[x + int64_t(s) * y] = result[size_t(y)];
    }
    for (int32_t y = 0; y < s; y++) {
        float* row = f + int64_t(s) * y;
        EDT1(row, result.data(), s, locations.data(), boundaries.data());
        memcpy(row, result.data(), size_t(s) * sizeof(float));
    }
}

enum { LABEL_QUEUED = -3, LABEL_DONE = -4 };

// The grid is s = n + 2 * border cells wide and the core starts border cells in; regions->areas
// and labels cover the core only, indexed x + n * y.
int NavBuild_Regions(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                     const uint8_t* carve, NavRegions* regions) {
    const int32_t n = settings->tile_size, b = border, s = n + 2 * b;
    const float v = settings->voxel_size, r = settings->agent_radius;
    regions->count = 0;
    regions->region_areas.clear();
    if (n <= 0) return 1;

    std::vector<float> field;
    DistanceField(grid, carve, s, &field);
    // A core cell stays when its nearest blocked centre is at least r / v + 0.5 cells away: r =
    // 0.6 and v = 0.3 give 6.25, so a blocked cell 2 away (4) drops it and one 3 away (9) does
    // not. With r = 0, the threshold 0.5 keeps every unblocked cell.
    const float reach = r / v + 0.5f;
    const float threshold = r > 0 ? reach * reach : 0.5f;
    std::vector<uint8_t>& areas = regions->areas;
    areas.assign(size_t(n) * n, NAV_CELL_EMPTY);
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) {
            const int64_t g = (b + x) + int64_t(s) * (b + y);
            // Border cells feed the distances but never get an area.
            if (field[size_t(g)] >= threshold) areas[size_t(x + n * y)] = grid[g];
        }

    std::vector<int32_t>& labels = regions->labels;
    labels.assign(size_t(n) * n, LABEL_NO_SURFACE);
    std::vector<int32_t> stack(size_t(n) * n), visit;
    // Converted to cells: 1.0 with v = 0.25 is 16 cells.
    const float min_area = settings->min_region_area > 0 ? settings->min_region_area / (v * v) : 0.0f;
    auto surface = [&](int32_t i) { return areas[size_t(i)] != NAV_CELL_EMPTY; };

    // Islands: 4-connected surface whatever the area ids; small enclosed ones go.
    for (int32_t start = 0; start < n * n; start++) {
        if (!surface(start) || labels[size_t(start)] != LABEL_NO_SURFACE) continue;
        visit.clear();
        int32_t top = 0;
        stack[size_t(top++)] = start;
        // Cells are marked when pushed, so each is pushed at most once and n * n stack entries are
        // enough.
        labels[size_t(start)] = LABEL_QUEUED;
        bool touches_edge = false;
        while (top > 0) {
            const int32_t i = stack[size_t(--top)];
            visit.push_back(i);
            const int32_t x = i % n, y = i / n;
            if (x == 0 || y == 0 || x == n - 1 || y == n - 1) touches_edge = true;
            for (int d = 0; d < 4; d++) {
                const int32_t nx = x + kDX[d], ny = y + kDY[d];
                if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
                const int32_t j = nx + n * ny;
                if (!surface(j) || labels[size_t(j)] != LABEL_NO_SURFACE) continue;
                labels[size_t(j)] = LABEL_QUEUED;
                stack[size_t(top++)] = j;
            }
        }
        // An island that touches the core's edge is kept whatever its size.
        const bool drop = !touches_edge && float(visit.size()) < min_area;
        for (int32_t i : visit) {
            if (drop) areas[size_t(i)] = NAV_CELL_EMPTY;
            labels[size_t(i)] = LABEL_DONE;
        }
    }

    // Regions: 4-connected cells of one area id, numbered in row order of their first cell.
    std::fill(labels.begin(), labels.end(), LABEL_NO_SURFACE);
    int32_t count = 0;
    for (int32_t start = 0; start < n * n; start++) {
        if (!surface(start) || labels[size_t(start)] >= 0) continue;
        const uint8_t area = areas[size_t(start)];
        regions->region_areas.push_back(area);
        int32_t top = 0;
        stack[size_t(top++)] = start;
        labels[size_t(start)] = count;
        while (top > 0) {
            const int32_t i = stack[size_t(--top)];
            const int32_t x = i % n, y = i / n;
            for (int d = 0; d < 4; d++) {
                const int32_t nx = x + kDX[d], ny = y + kDY[d];
                if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
                const int32_t j = nx + n * ny;
                // The fill grows only over cells of the starting area id, so neighbouring area ids
                // form separate regions.
                if (areas[size_t(j)] != area || labels[size_t(j)] >= 0) continue;
                labels[size_t(j)] = count;
                stack[size_t(top++)] = j;
            }
        }
        count++;
    }
    regions->count = count;
    return 1;
}
