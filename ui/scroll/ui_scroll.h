#pragma once
// Scroll views, scrollbars and slider anchors: scroll bounds, the per-frame
// content movement (elastic return, inertia, clamping), scrollbar
// synchronisation with its visibility rules, normalised positions, scrollbar
// dragging and paging, and the anchor formulas. The frame pass decides when
// each runs; the pointer side starts drags and wheel scrolls.

#include <cstdint>

#include "ui/ui_state.h"

struct App;

// In the viewport's own canvas units.
struct ScrollBounds {
    float view_min[2];
    float view_max[2];
    float content_min[2];
    float content_max[2];
    // Turns a vector of the viewport's frame into a change of the content's
    // anchored_position: m[row][column].
    float view_to_content[2][2];
};

int ScrollBoundsOf(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll, ScrollBounds* out);
// How far the content must move (view units) for the view to lie inside it,
// after a trial move `trial` (may be null); zero for movement type 0.
void ScrollOffset(const ScrollBounds* bounds, const ScrollRect* scroll, const float trial[2], float out[2]);
// Moves the content of every enabled scroll rect once for a frame of dt seconds.
void ScrollMoveContents(App* app, UIState* ui, float dt);
// Mirrors the content into the scroll rect's bars; 1 when it showed or hid
// a bar entity (the node list must then be rebuilt).
int ScrollSyncBars(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll);
void SetScrollNormalized(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll, int axis,
                         float value);
// Moves every scroll rect bound to the scrollbar to the scrollbar's value.
void ScrollbarSync(App* app, UIState* ui, Entity scrollbar_entity);
// Applies the pointer to a scrollbar being dragged (grab offset in
// scrollbar_grab) or whose track is pressed (scrollbar_grab below 0).
void ScrollbarDrag(App* app, UIState* ui, Entity scrollbar_entity);
// The same with the pointer given as a fraction along the bar.
void ScrollbarDragAt(App* app, UIState* ui, Entity scrollbar_entity, float fraction);
// Clamps the value to 0..1, snaps it to the bar's steps, and when it differs
// writes it, marks the change and moves the bound scroll rects. A NaN changes
// nothing.
void ScrollbarSetValue(App* app, UIState* ui, Entity scrollbar_entity, Scrollbar* scrollbar, float value);
// The pointer along the bar (0-1) and the handle's extent; 0 when the bar or
// the pointer cannot be placed.
int ScrollbarAxis(App* app, UIState* ui, const Scrollbar* scrollbar, float* t, float* start, float* end);
// Writes the content's anchored_position on the allowed axes; marks the
// scroll rect's value as changed when it moved.
void SetContentPosition(App* app, UIState* ui, Entity scroll_entity, const ScrollRect* scroll,
                        const float position[2]);
// Every scrollbar handle's anchors from value and size.
void ScrollbarHandles(App* app);

// Anchor formulas. Directions: 0 left to right, 1 right to left, 2 bottom
// to top, 3 top to bottom.
void UI_SliderAnchors(int32_t direction, float normalized, float fill_min[2], float fill_max[2], float handle_min[2],
                      float handle_max[2]);
void UI_ScrollbarAnchors(int32_t direction, float value, float size, float anchor_min[2], float anchor_max[2]);
// (value - min) / (max - min), 0 for equal bounds, not clamped.
float UI_SliderNormalized(const Slider* slider);
