#pragma once
// The point-list store: every list of 3D points a component owns (line
// renderer positions, collider points, spline points, bindings) lives in one
// store of the engine context, addressed by a 1-based LinePoints handle.
//
// Writers take the store's lock; readers take none and run only while no
// thread changes the store. Every change gives the list a new revision from
// one store-wide counter, so caches keyed on (handle, revision) are stale
// exactly when the points may have changed.

#include <cstdint>
#include <mutex>

#include "world/entity/entity.h"

struct App;

using LinePoints = int32_t;  // 0: no list

struct LinePointsRow {
    float* points;  // x, y, z per point; kept when the row is freed
    int32_t count;
    int32_t capacity;  // in points
    uint64_t revision;
    uint8_t alive;
};

// One entity's trail, by entity slot index in the point-list store.
struct TrailState {
    uint32_t generation;
    uint8_t alive;
    float* points;  // the live points are count entries from start, oldest first
    float* times;   // the trail clock at each point's addition
    int32_t start;
    int32_t count;
    int32_t capacity;
    float last_emitted[3];
    uint8_t has_last_emitted;
    float last_frame[3];
    uint8_t has_last_frame;
    float still_time;
};

struct TrailStore {
    TrailState* states;
    uint32_t capacity;
    double clock;
    Entity* destroy_list;
    int32_t destroy_count;
    int32_t destroy_capacity;
};

struct LinePointsStore {
    LinePointsRow* rows;
    int32_t rows_used;  // valid handles are 1..rows_used
    int32_t row_capacity;
    uint32_t* free_rows;  // 0-based row indices, used as a stack
    int32_t free_count;
    int32_t free_capacity;
    uint64_t revision_counter;
    std::mutex mutex;
    TrailStore trails;  // guarded by `mutex` like the lists
};

LinePoints LinePoints_Create(App* app, const float* points, int32_t count);
LinePoints LinePoints_Clone(App* app, LinePoints handle);
void LinePoints_Free(App* app, LinePoints handle);
int LinePoints_Set(App* app, LinePoints handle, const float* points, int32_t count);
// The list's points (read-only), or null for a bad handle or an empty list.
const float* LinePoints_Get(App* app, LinePoints handle, int32_t* count);
uint64_t LinePoints_Revision(App* app, LinePoints handle);
// The same for a caller that looks up many lists in one pass: it takes a
// view of the store once and reads each revision inline. The view holds
// while no list is created.
struct LinePointsView {
    const LinePointsRow* rows;
    int32_t rows_used;
};
inline LinePointsView LinePoints_ViewOf(const LinePointsStore* store) {
    return store ? LinePointsView{store->rows, store->rows_used} : LinePointsView{nullptr, 0};
}
inline uint64_t LinePoints_RevisionIn(LinePointsView lists, LinePoints handle) {
    if (handle < 1 || handle > lists.rows_used) return 0;
    const LinePointsRow& row = lists.rows[handle - 1];
    return row.alive ? row.revision : 0;
}
// "count x y z ..." in a new buffer the caller frees with free(); null only
// when out of memory.
char* LinePoints_ToText(App* app, LinePoints handle);
// The text form of a scene field ("line_points" optional, a count of 1 to
// 100,000,000, then three floats per point); 0 on any error.
LinePoints LinePoints_FromText(App* app, const char* text);
void Lines_Shutdown(App* app);

// The store, made on first use by the calls that create lists; null on failure.
LinePointsStore* LinePoints_Store(App* app);
