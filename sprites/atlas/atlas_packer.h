#pragma once
// The page packer of the sprite atlases: best-short-side-fit over a list of
// maximal free rectangles, on square trial pages that grow by doubling.
// Plain data in, placements out, so it can be checked and measured alone.

#include <cstdint>

struct AtlasFreeRect {
    int32_t x, y, width, height;  // x to the right, y down the rows
};

struct AtlasFreeList {
    AtlasFreeRect* rects;
    int32_t count;
    int32_t capacity;
    int32_t* touching;  // scratch of one placement; start the list zeroed
    int32_t touching_capacity;
};

// One free rectangle covering a size x size page (at most 32768); 0 without memory.
int AtlasFreeList_Reset(AtlasFreeList* list, int32_t size);
// The free rectangle a width x height block goes into, or -1 when none fits.
int32_t AtlasFreeList_Choose(const AtlasFreeList* list, int32_t width, int32_t height);
// Splits every free rectangle the block overlaps and prunes the list.
void AtlasFreeList_Place(AtlasFreeList* list, AtlasFreeRect block);
void AtlasFreeList_Free(AtlasFreeList* list);

// A block to place: its size includes the padding. Blocks come sorted, runs
// of one group together; page is -1 while unplaced.
struct AtlasPackBox {
    int32_t width, height;
    int32_t group;
    int32_t page;
    int32_t x, y;
};

// Places the boxes run by run onto pages numbered across all runs; every box
// must fit max_size. Writes each page's group into page_groups (room for
// `count`) and returns the page count, or -1 without memory.
int32_t AtlasPacker_Place(AtlasPackBox* boxes, int32_t count, int32_t max_size, int32_t* page_groups);
