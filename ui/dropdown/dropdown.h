#pragma once
// Dropdown lists: the option lines of a dropdown and the pieces of opening
// a list from its template. Opening, choosing, closing and the list's share
// of pointer and navigation input are the dropdown calls of the input step's
// hooks. Only one list is open at a time; the UI state records it.

#include <cstddef>
#include <cstdint>

#include "ui/input/ui_text_entry_hooks.h"
#include "ui/ui_state.h"

struct App;

enum { DROPDOWN_MAX_DEPTH = 32 };

// 0 for an empty options text, else 1 + its line feeds.
int32_t Dropdown_OptionCount(const char* options);
// Option `index`'s label (up to the line feed, carriage return or end),
// cut to size - 1 bytes and terminated. 1 when that option exists; without
// it the label is empty (nothing is written when size is 0).
int Dropdown_OptionLabel(const char* options, int32_t index, char* out, size_t size);

// The first entity with a Toggle in a depth-first pre-order walk of the
// subtree (the entity itself first), 0 when none.
Entity Dropdown_FirstToggle(App* app, Entity root);
// Child indices from `ancestor` down to `descendant`, top level first: the
// number of levels, 0 for the same entity, -1 when the ancestor is not met
// within DROPDOWN_MAX_DEPTH levels.
int Dropdown_PathTo(App* app, Entity ancestor, Entity descendant, int32_t out[DROPDOWN_MAX_DEPTH]);

// The option index of a row of the open list, -1 for any other entity.
int32_t Dropdown_RowIndex(const UIState* ui, Entity entity);
// Whether hit rect `hit` or one of its ancestors is `entity`.
int Dropdown_HitChainHas(const UIState* ui, int32_t hit, Entity entity);
