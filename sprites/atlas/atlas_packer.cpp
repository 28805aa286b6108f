// Free-rectangle packing of atlas pages.

#include "sprites/atlas/atlas_packer.h"

#include <cmath>
#include <cstdlib>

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

bool Inside(const AtlasFreeRect& a, const AtlasFreeRect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

bool Same(const AtlasFreeRect& a, const AtlasFreeRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void RemoveContained(AtlasFreeList* list) {
    int32_t j = 0;
    while (j < list->count) {
        bool removed = false;
        for (int32_t k = 0; k < list->count; k++) {
            if (k == j) continue;
            const AtlasFreeRect& a = list->rects[j];
            const AtlasFreeRect& b = list->rects[k];
            if (!Inside(a, b) || (Same(a, b) && k > j)) continue;
            list->rects[j] = list->rects[list->count - 1];
            list->count--;
            removed = true;
            break;
        }
        if (!removed) j++;
    }
}

}  // namespace

int AtlasFreeList_Reset(AtlasFreeList* list, int32_t size) {
    list->count = 0;
    return Append(list, AtlasFreeRect{0, 0, size, size}) ? 1 : 0;
}

void AtlasFreeList_Free(AtlasFreeList* list) {
    free(list->rects);
    list->rects = nullptr;
    list->count = list->capacity = 0;
}

int32_t AtlasFreeList_Choose(const AtlasFreeList* list, int32_t width, int32_t height) {
    int32_t best = -1;
    int32_t best_short = 0, best_long = 0;
    for (int32_t i = 0; i < list->count; i++) {
        const AtlasFreeRect& f = list->rects[i];
        if (f.width < width || f.height < height) continue;
        int32_t left_w = f.width - width, left_h = f.height - height;
        int32_t shorter = left_w < left_h ? left_w : left_h;
        int32_t longer = left_w < left_h ? left_h : left_w;
        if (best >= 0) {
            const AtlasFreeRect& b = list->rects[best];
            if (shorter != best_short) {
                if (shorter > best_short) continue;
            } else if (longer != best_long) {
                if (longer > best_long) continue;
            } else if (f.y != b.y) {
                if (f.y > b.y) continue;
            } else if (f.x >= b.x) {
                continue;  // on a complete tie the earlier one stays
            }
        }
        best = i;
        best_short = shorter;
        best_long = longer;
    }
    return best;
}

void AtlasFreeList_Place(AtlasFreeList* list, AtlasFreeRect b) {
    const int32_t before = list->count;
    for (int32_t i = 0; i < before; i++) {
        AtlasFreeRect f = list->rects[i];
        if (!(f.x < b.x + b.width && b.x < f.x + f.width && f.y < b.y + b.height && b.y < f.y + f.height)) continue;
        // A rectangle that cannot be appended is dropped: the page only loses free space.
        if (f.x < b.x) Append(list, AtlasFreeRect{f.x, f.y, b.x - f.x, f.height});
        if (f.x + f.width - b.x - b.width > 0)
            Append(list, AtlasFreeRect{b.x + b.width, f.y, f.x + f.width - b.x - b.width, f.height});
        if (f.y < b.y) Append(list, AtlasFreeRect{f.x, f.y, f.width, b.y - f.y});
        if (f.y + f.height - b.y - b.height > 0)
            Append(list, AtlasFreeRect{f.x, b.y + b.height, f.width, f.y + f.height - b.y - b.height});
        list->rects[i].width = 0;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < list->count; i++)
        if (list->rects[i].width > 0 && list->rects[i].height > 0) list->rects[kept++] = list->rects[i];
    list->count = kept;
    RemoveContained(list);
}

int32_t AtlasPacker_Place(AtlasPackBox* boxes, int32_t count, int32_t max_size, int32_t* page_groups) {
    AtlasFreeList list{nullptr, 0, 0};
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
