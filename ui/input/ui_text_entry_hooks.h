#pragma once
// The calls the pointer step, Click and navigation make into input-field
// editing and dropdown lists. The input-field and dropdown modules define
// them; everything here runs on the main thread inside UI_Update.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct UIState;

// ---- Input fields ----

// Starts editing the field (must exist, be enabled and interactable): ends
// another field's editing without submit, stores the original text, turns text
// input on, puts the caret at the end (anchor 0 when select_all, else at the
// caret) and makes the field `selected`.
void BeginEdit(App* app, UIState* ui, Entity field, int select_all);
// Ends the editing of `ui->editing` when set: clears editing, mouse selection
// and key repeat, turns text input off, sets end_edit (and submitted when
// submit) on the field's record. Called without submit when the field lost its
// hit rect or its enabled InputField, or when the pointer is pressed elsewhere.
void EndEdit(App* app, UIState* ui, int submit);
// Places the caret at the pointer in the edited field's text. click 1: a
// press (double-click word select, Shift extends, starts the mouse selection);
// click 0: the left button is held and the caret follows the pointer.
void EditPointer(App* app, UIState* ui, int click);
// The left button went up: the mouse selection of the edited field ends.
void EditEndMouseSelection(App* app, UIState* ui);
// One frame of editing keys (typing, caret moves, clipboard, Return, Escape,
// key repeat) for the edited field; runs in place of navigation.
void EditKeyboard(App* app, UIState* ui);

// ---- Dropdown lists ----

// Opens the dropdown's list (closing any open one first) and selects a row.
void ShowDropdown(App* app, UIState* ui, Entity dropdown);
// Closes the open list: destroys the list and its blocker, makes the dropdown
// `selected` when it is still alive, clears the open-list fields and rows.
void CloseDropdown(App* app, UIState* ui);
// A left press while a list is open, with the hit rect index under the
// pointer (-1 none): inside the list it is handled normally (0); on the blocker
// the list closes and the press is consumed (1: no handler runs, `pressed`
// becomes 0); on the open dropdown itself the list stays (0); anything else
// closes the list (0).
int DropdownPress(App* app, UIState* ui, int32_t hit);
// Click's first step: when the entity is a row of the open list, chooses its
// index as the dropdown's value (value_changed when it differs), closes the
// list and returns 1; otherwise returns 0 and Click goes on.
int DropdownChooseRow(App* app, UIState* ui, Entity entity);
// 1 when the entity is a row of the open list (a selection navigation keeps
// even without a hit rect).
int DropdownIsRow(const UIState* ui, Entity entity);
// 1 when the hit rect may be reached by directional navigation: always while
// no list is open, else only when its ancestor chain contains the list.
int DropdownNavAllows(const UIState* ui, int32_t hit);
// Escape was pressed while navigating: an open list closes and its dropdown
// becomes `selected`.
void DropdownEscape(App* app, UIState* ui);
