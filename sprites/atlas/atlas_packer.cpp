// Free-rectangle packing of atlas pages.

#include "sprites/atlas/atlas_packer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool Append(AtlasFreeList* list, AtlasFreeRect rect) {
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity ? list->capacity * 2 : 16;
        void* grown = realloc(list->rects, sizeof(AtlasFreeRect) * size_t(capacity));
        if (!grown) return false;
        list->rects = static_cast<AtlasFreeRect*>(grown);
        list->capacity = capacity;
    }
    list->rects[list->count++] = rect;
    return true;
}

// 1 when a rectangle of [from, to) holds the rectangle (x0, y0)-(x1, y1);
// with `strictly`, an identical one does not count.
bool HeldIn(const AtlasFreeRect* rects, int32_t from, int32_t to, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            bool strictly) {
    for (int32_t k = from; k < to; k++) {
        const AtlasFreeRect& b = rects[k];
        if (b.x > x0 || b.y > y0 || b.x + b.width < x1 || b.y + b.height < y1) continue;
        if (!strictly || b.x != x0 || b.y != y0 || b.x + b.width != x1 || b.y + b.height != y1) return true;
    }
    return false;
}

// Whether rectangle j lies inside another (of two identical ones, the
// earlier holds the later). The new rectangles, which most often hold
// another new one, are looked at first; of the older ones only `touching`.
bool Held(const AtlasFreeList* list, int32_t j, int32_t first_new, const int32_t* touching, int32_t touching_count) {
    const AtlasFreeRect& a = list->rects[j];
    const int32_t x0 = a.x, y0 = a.y, x1 = a.x + a.width, y1 = a.y + a.height;
    if (HeldIn(list->rects, first_new, j, x0, y0, x1, y1, false) ||
        HeldIn(list->rects, j + 1, list->count, x0, y0, x1, y1, true))
        return true;
    if (!touching) return HeldIn(list->rects, 0, first_new, x0, y0, x1, y1, false);
    for (int32_t i = 0; i < touching_count; i++)
        if (HeldIn(list->rects, touching[i], touching[i] + 1, x0, y0, x1, y1, false)) return true;
    return false;
}

// Drops every new rectangle (from first_new on) lying inside another,
// moving the last one into the gap each time (the order matters to later
// choices). The older rectangles, before first_new, are survivors of a pruned
// list that the block did not overlap: none lies inside another of them, nor
// inside a new rectangle (each new one lies inside a rectangle just removed),
// so only new ones go, and positions from first_new on only ever hold new ones.
void RemoveContained(AtlasFreeList* list, int32_t first_new, const int32_t* touching, int32_t touching_count) {
    int32_t j = first_new;
    while (j < list->count) {
        if (Held(list, j, first_new, touching, touching_count)) {
            list->rects[j] = list->rects[list->count - 1];
            list->count--;
        } else {
            j++;
        }
    }
}

// Room to note every survivor of one placement; false leaves the scratch empty.
bool ReserveTouching(AtlasFreeList* list, int32_t count) {
    if (count <= list->touching_capacity) return list->touching != nullptr;
    void* grown = realloc(list->touching, sizeof(int32_t) * size_t(count));
    if (!grown) return false;
    list->touching = static_cast<int32_t*>(grown);
    list->touching_capacity = count;
    return true;
}

}  // namespace

int AtlasFreeList_Reset(AtlasFreeList* list, int32_t size) {
    list->count = 0;
    return Append(list, AtlasFreeRect{0, 0, size, size}) ? 1 : 0;
}

void AtlasFreeList_Free(AtlasFreeList* list) {
    free(list->rects);
    free(list->touching);
    list->rects = nullptr;
    list->touching = nullptr;
    list->count = list->capacity = list->touching_capacity = 0;
}

int32_t AtlasFreeList_Choose(const AtlasFreeList* list, int32_t width, int32_t height) {
    // The tie-breaks in one key: shorter leftover, longer leftover, y, x (16
    // bits each, pages being at most 32768 wide); the earlier rectangle wins
    // a complete tie.
    int32_t best = -1;
    uint64_t best_key = UINT64_MAX;
    for (int32_t i = 0; i < list->count; i++) {
        const AtlasFreeRect& f = list->rects[i];
        if (f.width < width || f.height < height) continue;
        const uint32_t left_w = uint32_t(f.width - width), left_h = uint32_t(f.height - height);
        const uint64_t shorter = left_w < left_h ? left_w : left_h, longer = left_w < left_h ? left_h : left_w;
        const uint64_t key = shorter << 48 | longer << 32 | uint64_t(uint32_t(f.y)) << 16 | uint32_t(f.x);
        if (key < best_key) {
            best_key = key;
            best = i;
        }
    }
    return best;
}

void AtlasFreeList_Place(AtlasFreeList* list, AtlasFreeRect b) {
    const int32_t before = list->count;
    // A survivor K holding a new part N of a removed F spans N's full extent
    // across the cut, which crosses the block, yet K does not overlap the
    // block and does not hold F: so K ends exactly on the block's edge. Only
    // such survivors are noted for the pruning (all of them without memory).
    const bool note = ReserveTouching(list, before);
    int32_t kept = 0, touching_count = 0;
    for (int32_t i = 0; i < before; i++) {
        const AtlasFreeRect f = list->rects[i];
        if (f.x < b.x + b.width && b.x < f.x + f.width && f.y < b.y + b.height && b.y < f.y + f.height) {
            // A part that cannot be appended is dropped: the page only loses free space.
            if (f.x < b.x) Append(list, AtlasFreeRect{f.x, f.y, b.x - f.x, f.height});
            if (f.x + f.width - b.x - b.width > 0)
                Append(list, AtlasFreeRect{b.x + b.width, f.y, f.x + f.width - b.x - b.width, f.height});
            if (f.y < b.y) Append(list, AtlasFreeRect{f.x, f.y, f.width, b.y - f.y});
            if (f.y + f.height - b.y - b.height > 0)
                Append(list, AtlasFreeRect{f.x, b.y + b.height, f.width, f.y + f.height - b.y - b.height});
            continue;
        }
        // Survivors close up in their order; the new parts (never empty) follow them.
        list->rects[kept] = f;
        if (note && (f.x + f.width == b.x || f.x == b.x + b.width || f.y + f.height == b.y || f.y == b.y + b.height))
            list->touching[touching_count++] = kept;
        kept++;
    }
    const int32_t made = list->count - before;
    memmove(list->rects + kept, list->rects + before, sizeof(AtlasFreeRect) * size_t(made));
    list->count = kept + made;
    RemoveContained(list, kept, note ? list->touching : nullptr, touching_count);
}

int32_t AtlasPacker_Place(AtlasPackBox* boxes, int32_t count, int32_t max_size, int32_t* page_groups) {
    AtlasFreeList list = {};
    int32_t pages = 0;
    for (int32_t run = 0; run < count;) {
        int32_t run_end = run;
        while (run_end < count && boxes[run_end].group == boxes[run].group) run_end++;
        int32_t remaining = run_end - run;
        while (remaining > 0) {
            double area = 0;
            for (int32_t i = run; i < run_end; i++)
                if (boxes[i].page < 0) area += double(boxes[i].width) * double(boxes[i].height);
            double side = std::ceil(std::sqrt(area));
            int32_t size = 32;
            while (size < side && size < max_size) size *= 2;
            if (size > max_size) size = max_size;
            for (;;) {
                if (!AtlasFreeList_Reset(&list, size)) {
                    AtlasFreeList_Free(&list);
                    return -1;
                }
                int32_t placed = 0;
                for (int32_t i = run; i < run_end; i++) {
                    AtlasPackBox& box = boxes[i];
                    if (box.page >= 0 && box.page < pages) continue;  // on an earlier page
                    box.page = -1;
                    int32_t at = AtlasFreeList_Choose(&list, box.width, box.height);
                    if (at < 0) continue;
                    box.x = list.rects[at].x;
                    box.y = list.rects[at].y;
                    AtlasFreeList_Place(&list, AtlasFreeRect{box.x, box.y, box.width, box.height});
                    box.page = pages;
                    placed++;
                }
                if (placed == 0 && size >= max_size) {
                    remaining = 0;  // nothing left fits even an empty page
                    break;
                }
                if (placed == remaining || size >= max_size) {
                    page_groups[pages++] = boxes[run].group;
                    remaining -= placed;
                    break;
                }
                for (int32_t i = run; i < run_end; i++)
                    if (boxes[i].page == pages) boxes[i].page = -1;
                size *= 2;
            }
        }
        run = run_end;
    }
    AtlasFreeList_Free(&list);
    return pages;
}
