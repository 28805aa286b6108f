// The point-list store: rows with a free stack, point buffers that are kept
// and reused, and the store-wide revision counter.

#include "render/lines/line_points.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"

namespace {

// A row by handle, only when the handle names a live list.
LinePointsRow* LiveRow(LinePointsStore* store, LinePoints handle) {
    // Handles are 1-based, so handle h names rows[h - 1], and only 1..rows_used were ever handed
    // out; a freed row is refused even though its slot and buffer remain.
    if (!store || handle < 1 || handle > store->rows_used) return nullptr;
    LinePointsRow* row = &store->rows[handle - 1];
    return row->alive ? row : nullptr;
}

// Point buffers start at 4 or 8 points and double.
bool GrowPoints(LinePointsRow* row, int32_t needed) {
    // Capacity counts points, not floats. Example: from 0, needing 3 gives 4, needing 5 gives 8,
    // and needing 20 doubles 8 to 16 to 32.
    if (needed <= row->capacity) return true;
    int64_t capacity = row->capacity > 0 ? int64_t(row->capacity) * 2 : (needed <= 4 ? 4 : 8);
    while (capacity < needed) capacity *= 2;
    // This keeps capacity * 3 floats within int32 range. On refusal or a failed realloc, the old
    // buffer and capacity are left as they were.
    if (capacity > INT32_MAX / 3) return false;
    float* points = static_cast<float*>(realloc(row->points, size_t(capacity) * 3 * sizeof(float)));
    if (!points) return false;
    row->points = points;
    row->capacity = int32_t(capacity);
    return true;
}

// Copies the points in, or zeroes them when none are given, so a reused
// buffer never shows an earlier list's values. Then takes a new revision.
void Fill(LinePointsStore* store, LinePointsRow* row, const float* points, int32_t n) {
    if (n > 0) {
        if (points)
            memcpy(row->points, points, size_t(n) * 3 * sizeof(float));
        else
            memset(row->points, 0, size_t(n) * 3 * sizeof(float));
    }
    // Counts come from a single store-wide counter that is incremented before use, so every live
    // list has a revision of at least 1, and 0 can mean no list.
    row->count = n;
    row->revision = ++store->revision_counter;
}

LinePoints CreateLocked(LinePointsStore* store, const float* points, int32_t count) {
    int32_t index;
    // A freed row is reused first. Its kept points buffer spares a new allocation when it is
    // already large enough.
    if (store->free_count > 0) {
        index = int32_t(store->free_rows[--store->free_count]);
    } else {
        if (store->rows_used == store->row_capacity) {
            int64_t capacity = store->row_capacity > 0 ? int64_t(store->row_capacity) * 2 : 64;
            if (capacity > INT32_MAX) return 0;
            LinePointsRow* rows =
                static_cast<LinePointsRow*>(realloc(store->rows, size_t(capacity) * sizeof(LinePointsRow)));
            if (!rows) return 0;
            // New rows are zeroed so their points are null and their capacity 0. GrowPoints
            // depends on this, because realloc of null allocates.
            memset(rows + store->row_capacity, 0, size_t(capacity - store->row_capacity) * sizeof(LinePointsRow));
            store->rows = rows;
            store->row_capacity = int32_t(capacity);
        }
        index = store->rows_used++;
    }
    LinePointsRow* row = &store->rows[index];
    row->alive = 1;
    row->count = 0;
    // A negative count makes an empty but valid list. A null points pointer with a positive count
    // makes that many zeroed points.
    int32_t n = count > 0 ? count : 0;
    if (!GrowPoints(row, n)) {
        row->alive = 0;
        // The row goes back on the stack so it is not lost.
        if (store->free_count < store->free_capacity) store->free_rows[store->free_count++] = uint32_t(index);
        return 0;
    }
    Fill(store, row, points, n);
    // Row index + 1 is the handle, so 0 stays free to mean failure.
    return index + 1;
}

}  // namespace

// Creators on several job workers may make the first list at the same time,
// so the store is published with a compare-and-swap and read atomically.
static LinePointsStore* StoreOf(App* app) {
    // The acquire load pairs with the compare-and-swap below, so a reader that sees the pointer
    // also sees the constructed store.
    return app ? std::atomic_ref<LinePointsStore*>(app->line_points).load(std::memory_order_acquire) : nullptr;
}

LinePointsStore* LinePoints_Store(App* app) {
    if (!app) return nullptr;
    LinePointsStore* store = StoreOf(app);
    if (store) return store;
    LinePointsStore* made = new (std::nothrow) LinePointsStore();
    if (!made) return nullptr;
    // On failure, compare_exchange_strong writes the winning pointer into `store`. Returning it
    // hands every thread the same store.
    if (!std::atomic_ref<LinePointsStore*>(app->line_points)
             .compare_exchange_strong(store, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        delete made;  // another thread was first
        return store;
    }
    return made;
}

LinePoints LinePoints_Create(App* app, const float* points, int32_t count) {
    LinePointsStore* store = LinePoints_Store(app);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    return CreateLocked(store, points, count);
}

LinePoints LinePoints_Clone(App* app, LinePoints handle) {
    if (!app || handle == 0) return 0;
    LinePointsStore* store = LinePoints_Store(app);
    if (!store) return 0;
    float* copy = nullptr;
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        LinePointsRow* row = LiveRow(store, handle);
        if (!row) return 0;
        count = row->count;
        if (count > 0) {
            copy = static_cast<float*>(malloc(size_t(count) * 3 * sizeof(float)));
            if (!copy) return 0;
            memcpy(copy, row->points, size_t(count) * 3 * sizeof(float));
        }
    }
    // An empty source gives copy == null and count 0, which creates an empty list rather than
    // failing.
    LinePoints clone = LinePoints_Create(app, copy, count);
    free(copy);
    return clone;
}

void LinePoints_Free(App* app, LinePoints handle) {
    LinePointsStore* store = StoreOf(app);
    if (!store) return;
    std::lock_guard<std::mutex> lock(store->mutex);
    LinePointsRow* row = LiveRow(store, handle);
    // A dead or out-of-range handle is ignored, so freeing twice never pushes the row onto the
    // stack twice.
    if (!row) return;
    row->alive = 0;
    row->count = 0;
    if (store->free_count == store->free_capacity) {
        int64_t capacity = store->free_capacity > 0 ? int64_t(store->free_capacity) * 2 : 64;
        uint32_t* grown =
            capacity <= INT32_MAX ? static_cast<uint32_t*>(realloc(store->free_rows, size_t(capacity) * 4)) : nullptr;
        if (!grown) return;  // the row is simply never reused
        store->free_rows = grown;
        store->free_capacity = int32_t(capacity);
    }
    // The row's points buffer is not freed; it waits on the stack for the next Create.
    store->free_rows[store->free_count++] = uint32_t(handle - 1);
}

int LinePoints_Set(App* app, LinePoints handle, const float* points, int32_t count) {
    LinePointsStore* store = LinePoints_Store(app);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    LinePointsRow* row = LiveRow(store, handle);
    int32_t n = count > 0 ? count : 0;
    // Only a live list can be set. If growing fails, the old points and revision are kept.
    if (!row || !GrowPoints(row, n)) return 0;
    Fill(store, row, points, n);
    return 1;
}

const float* LinePoints_Get(App* app, LinePoints handle, int32_t* count) {
    // This read takes no lock. The returned pointer stays valid only until the next Set or grow of
    // this list.
    LinePointsRow* row = LiveRow(StoreOf(app), handle);
    if (count) *count = row ? row->count : 0;
    return row && row->count > 0 ? row->points : nullptr;
}

// The result is 0 for a bad, freed or storeless handle.
uint64_t LinePoints_Revision(App* app, LinePoints handle) { return LinePoints_RevisionIn(LinePoints_ViewOf(StoreOf(app)), handle); }

void Lines_Shutdown(App* app) {
    LinePointsStore* store = StoreOf(app);
    if (!store) return;
    // Dead rows still own their kept buffers, so every row up to rows_used is freed, not just the
    // live ones.
    for (int32_t i = 0; i < store->rows_used; i++) free(store->rows[i].points);
    free(store->rows);
    free(store->free_rows);
    for (uint32_t i = 0; i < store->trails.capacity; i++) {
        free(store->trails.states[i].points);
        free(store->trails.states[i].times);
    }
    free(store->trails.states);
    free(store->trails.destroy_list);
    delete store;
    // Clearing the pointer makes later lookups see no store, and a later create would build a
    // fresh one.
    app->line_points = nullptr;
}
