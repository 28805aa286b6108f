#pragma once
// The UI's per-frame input step and the pieces it is made of: the pointer in
// every canvas plane, the hit test, clicks, the value widgets' reactions,
// draggables and keyboard and gamepad navigation. All of it works on the hit
// rectangles and canvas roots the previous frame pass left.

#include <cstdint>

#include "ui/interaction/ui_interaction.h"
#include "ui/ui_state.h"

struct App;

// Fills every root's pointer flag and pointer in its canvas plane from the
// mouse position in window pixels; a position that is not finite reaches no
// root.
void PointerToRoots(UIState* ui, const float mouse[2]);
// Whether a point of the root plane lies inside rect `index` and inside every
// masking ancestor (edges count as inside).
int Contains(const UIHitRect* rects, int32_t index, const float point[2]);
// A click on the entity: an open list's row is chosen, else a Toggle flips, a
// Button clicks, a Dropdown opens or closes its list.
void Click(App* app, UIState* ui, Entity entity);

// The window-pixel distance a pointer must travel before a press becomes a
// drag: 10 pixels at 96 DPI and below, more on denser screens.
float UI_DragThreshold(App* app);
// Whether the mouse is at least that far from where the press happened.
int UI_PastDragThreshold(App* app, const UIState* ui);
// Tests pin the screen density (dpi above 0) or return to the window's (0).
void UI_SetDpiOverride(float dpi);
// The first enabled selectable of the entity in SELECTABLE_TYPES order: its
// index there and its header, or -1 and null.
int UI_SelectableOf(App* app, Entity entity, Selectable** out);

// ---- value widgets in use ----

// Sets the Slider's value from the pointer's place along its sliding area.
void SliderFromPointer(App* app, UIState* ui, Entity slider);
// One navigation step on a Slider or Scrollbar toward its maximum end
// (toward_max 1) or its minimum (0).
void SliderStep(App* app, UIState* ui, Entity slider, int toward_max);
void ScrollbarStep(App* app, UIState* ui, Entity scrollbar, int toward_max);
// One frame of a pending or active scroll drag while its button is held.
void ScrollDragUpdate(App* app, UIState* ui);
// Moves the scroll rect's content by one frame's wheel movement.
void ScrollWheel(App* app, UIState* ui, Entity scroll_entity, float wheel);

// ---- draggables ----

// One frame while the left button is held: starts a pending drag past the
// threshold, then moves an active one.
void DraggableUpdate(App* app, UIState* ui);
// Moves the active drag's target to the pointer.
void DraggableMove(App* app, UIState* ui);

// ---- navigation ----

enum { NAV_NONE = 0, NAV_RIGHT = 1, NAV_LEFT = 2, NAV_UP = 3, NAV_DOWN = 4 };
// The direction of a "Move" value; NAV_NONE inside the dead zone (length 0.5).
int UI_NavDirection(float x, float y);
// "Move", "Submit" and Escape for one frame while no field is edited.
void Navigate(App* app, UIState* ui);
