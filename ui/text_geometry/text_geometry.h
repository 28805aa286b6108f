#pragma once
// Where a UI text sits in its node and where its carets fall: shared by the
// drawing, the input-field visuals of the frame pass and text editing.

#include <cstdint>

#include "render/text/font.h"
#include "ui/ui_state.h"

struct App;

enum { UI_MAX_CARET_STOPS = 4097 };

// The text's anchor point in the node's canvas units (alignment column and
// row, plus the node's text offset) and, when out_size is given, its
// measured block size. Without out_size a middle row is not measured: its
// anchor does not depend on the text's height.
void TextAnchor(App* app, const UINode* node, const UIText* text, const char* string, float out_anchor[2],
                float out_size[2]);
// TextAnchor's anchor for a text block already measured (width, height).
void TextAnchorOfSize(const UINode* node, const UIText* text, TextSize measured, float out_anchor[2]);
// Caret stops of the string laid out as the text draws it, relative to the
// anchor, at most `capacity`; at least one stop. Ascent and descent come at
// the same scale: a pixel font under a screen canvas snaps its glyph size to
// whole pixels, and the stops follow.
int32_t CaretStops(App* app, const UINode* node, int root_space, const UIText* text, const char* string,
                   TextCaret* stops, int32_t capacity, float* out_ascent, float* out_descent, float* out_scale);
// Appends a caret or selection rectangle in node units to the state's extras;
// empty rectangles and a failed growth add nothing.
void AddExtra(UIState* ui, float x, float y, float width, float height, const float color[4]);

// The UIText an input field's text node draws: a copy of `source` without
// rich text, unwrapped on a single line, showing the field's text, or one
// "*" per character for passwords and PINs.
void InputFieldDisplayText(const InputField* field, const UIText* source, UIText* out);
// Characters (UTF-8 lead bytes) before a byte index, and the byte index of
// the character with that number (the length when past the end).
int32_t CharactersBefore(const char* text, int32_t byte_index);
int32_t ByteOfCharacter(const char* text, int32_t character);
