#pragma once
// The frame list's overlay: its screen entries drawn over a target after all
// camera views, in sorting-layer and order, submission order breaking ties.

#include <cstdint>

struct App;
struct Renderer;
struct SortPair;

// The overlay's screen items, made from the frame list into the renderer's
// view items and sorted; null when nothing is to be drawn.
SortPair* Overlay_Prepare(App* app, Renderer* renderer, int32_t* out_count);
// The overlay sort key of sprite, text and UI items.
uint64_t Overlay_Key(int32_t layer_rank, int32_t order);
