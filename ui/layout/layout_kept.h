#pragma once
// What the layout passes keep between passes, shared by the rect layout and
// the layout-group pass of this folder.

#include <cstdint>

#include "ui/ui_state.h"

// What a node was last laid out with: a child's rectangle values (driven or
// its own), a root's frame as its children read it, and the node's own
// inputs. `changed` says whether its children must be laid out again this
// pass: it got a new frame, or it is a RectMask2D, whose padding and
// softness are not kept (its children clip again and compare what they get).
struct UILayoutKept {
    alignas(4) uint8_t values[sizeof(RectTransform)];
    float rotation;
    float scale[2];
    int32_t parent;
    uint8_t flags;
    uint8_t changed;
    // Placed by its parent's linear group, with its RectTransform already
    // holding what the group gave it: the group's next pass, given the same
    // inputs, would write nothing new.
    uint8_t settled;
};

// Driven bits of the group pass's own; nodes get only the UI_DRIVEN_* bits.
// Placed by its parent's linear group: the rect layout keeps it as
// `settled` when the node's RectTransform already held those values. Kept
// by its group on both axes: its RectTransform, the pass's values and its
// kept values are the same bytes, so the rect layout compares none of them.
enum : uint8_t { LAYOUT_PLACED_BY_GROUP = 8, LAYOUT_KEPT_BY_GROUP = 16 };

// The kept records when they describe the current node list at that screen
// size (the last pass laid it out and nothing outside the passes did since),
// else null.
const UILayoutKept* UI_LayoutKeptRecords(const UIState* ui, float screen_width, float screen_height);
