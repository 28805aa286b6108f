#pragma once
// Drawing the UI: every visible node of a frame's node list becomes entries
// of a render list (image quads, text runs and input-field extras) with the
// options for sorting, world placement, clipping and stencil masks.

#include <cstdint>

#include "ui/ui_state.h"

struct App;
struct RenderList;

// Mask modes of an emitted graphic.
enum { UI_MASK_NONE = 0, UI_MASK_PUSH_SHOWN = 1, UI_MASK_PUSH_HIDDEN = 2, UI_MASK_POP = 3 };
// Open masks at most; deeper masks draw their graphic plainly.
enum { UI_MASK_STACK_DEPTH = 256 };
// Extras go out in entries of at most this many quads.
enum { UI_EXTRAS_PER_ENTRY = 64 };

// Emits the nodes in list order; nothing without a list.
void UI_EmitNodes(App* app, RenderList* list, const UINode* nodes, int32_t node_count);
