#pragma once
// The UI's public calls: its lifetime and frame steps, and the functions
// through which game code reads what happened this frame and reads and
// drives widgets. A missing UI state, a missing or stale entity, or an
// entity without the named component gives 0 and changes nothing; setters
// write the component directly and neither mark a change nor run bindings.

#include <cstddef>
#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct UIVec2 {
    float x, y;
};

int UI_Init(App* app);
// The per-frame input step: pointer, hover, press, drags, click, wheel,
// keys and navigation over the previous frame pass's hit rectangles, then
// the widgets' event bindings. The size arguments are not used.
void UI_Update(App* app, int screen_width, int screen_height);
void UI_Render(App* app, int screen_width, int screen_height);
void UI_Shutdown(App* app);
// Forgets all interaction (hover, press, selection, editing, open list);
// entities other than an open dropdown list and its blocker stay.
void UI_Reset(App* app);

// This frame's flags, set by the latest UI_Update or a change since.
int UI_ButtonClicked(App* app, Entity entity);
int UI_ToggleChanged(App* app, Entity entity);
int UI_SliderChanged(App* app, Entity entity);
int UI_ScrollbarChanged(App* app, Entity entity);
int UI_ScrollChanged(App* app, Entity entity);
int UI_InputFieldChanged(App* app, Entity entity);
int UI_InputFieldSubmitted(App* app, Entity entity);
int UI_InputFieldEndEdit(App* app, Entity entity);
int UI_DropdownChanged(App* app, Entity entity);

// Pointer, hover and selection.
int UI_DraggableIsDragging(App* app, Entity entity);
int UI_IsHovered(App* app, Entity entity);
Entity UI_GetHovered(App* app);
// The topmost raycast-target element under the pointer at the last update.
Entity UI_GetPointerTarget(App* app);
// The element pressed with the left button, kept until the frame after the release.
Entity UI_GetPressTarget(App* app);
int UI_IsPointerOverUI(App* app);
Entity UI_GetSelected(App* app);
void UI_SetSelected(App* app, Entity entity);
// The current mouse position in the entity's rectangle as fractions of its
// size (out untouched when the pointer cannot be placed); 1 when inside.
int UI_PointerInRect(App* app, Entity entity, float out[2]);
// Window-pixel bounding box (min x, min y, max x, max y) of the entity's
// rectangle on a screen-overlay canvas or a world-space canvas seen by a camera.
int UI_GetScreenRect(App* app, Entity entity, float out[4]);

// Values.
int UI_ToggleIsOn(App* app, Entity entity);
void UI_SetToggle(App* app, Entity entity, int on);
float UI_SliderValue(App* app, Entity entity);
// Clamped into the slider's range and rounded for whole numbers; a NaN
// leaves the value as it was.
void UI_SetSliderValue(App* app, Entity entity, float value);
float UI_ScrollbarValue(App* app, Entity entity);
// Clamped to 0-1, snapped to the bar's steps; linked scroll rects follow
// (and report their move as their own change). A NaN changes nothing.
void UI_SetScrollbarValue(App* app, Entity entity, float value);
UIVec2 UI_ScrollNormalized(App* app, Entity entity);
// Sets each enabled axis (clamped to 0-1) and stops the scroll rect.
void UI_SetScrollNormalized(App* app, Entity entity, UIVec2 position);

// Input fields.
const char* UI_InputFieldText(App* app, Entity entity);  // never null
// Copies whole UTF-8 code points within the field's limits; no content check.
// An edited field's caret and anchor stay on character boundaries.
void UI_SetInputFieldText(App* app, Entity entity, const char* text);
int UI_InputFieldIsFocused(App* app, Entity entity);
// Begins editing with the whole text selected.
void UI_ActivateInputField(App* app, Entity entity);
// Ends editing without submit.
void UI_DeactivateInputField(App* app);

// Dropdowns.
int32_t UI_DropdownValue(App* app, Entity entity);
// Clamped to the options; 0 without options.
void UI_SetDropdownValue(App* app, Entity entity, int32_t value);
int UI_DropdownIsOpen(App* app, Entity entity);
void UI_DropdownShow(App* app, Entity entity);
void UI_DropdownHide(App* app);
int32_t UI_DropdownOptionCount(App* app, Entity entity);
// Writes option `index`'s label (negative counts as 0), cut to size - 1
// bytes; nothing is written without such an option or when size is 0.
void UI_DropdownOptionText(App* app, Entity entity, int32_t index, char* buffer, int32_t size);
