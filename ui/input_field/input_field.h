#pragma once
// Editing an input field: beginning and ending an edit, the caret and the
// selection under the pointer and the keys, text insertion checked against
// the field's content type and limits, word moves, the clipboard, and the
// caret geometry the editing keys share with the drawing.

#include <cstdint>

#include "render/text/font.h"
#include "ui/input/ui_text_entry_hooks.h"
#include "ui/ui_state.h"

struct App;

// Content types of an input field.
enum {
    INPUT_CONTENT_STANDARD = 0,
    INPUT_CONTENT_INTEGER = 1,
    INPUT_CONTENT_DECIMAL = 2,
    INPUT_CONTENT_ALPHANUMERIC = 3,
    INPUT_CONTENT_NAME = 4,
    INPUT_CONTENT_EMAIL = 5,
    INPUT_CONTENT_PASSWORD = 6,
    INPUT_CONTENT_PIN = 7,
};
// Line types: Enter submits on the first two and breaks the line on the third.
enum { INPUT_LINE_SINGLE = 0, INPUT_LINE_MULTI_SUBMIT = 1, INPUT_LINE_MULTI_NEWLINE = 2 };

// Key repeat and double clicks, in milliseconds of the UI clock and window pixels.
enum { INPUT_REPEAT_DELAY_MS = 500, INPUT_REPEAT_INTERVAL_MS = 33, INPUT_DOUBLE_CLICK_MS = 500 };
constexpr float INPUT_DOUBLE_CLICK_PIXELS = 4.0f;

// BeginEdit, EndEdit, EditPointer, EditEndMouseSelection and EditKeyboard:
// the calls the input step makes into editing.
// Replaces the bytes between `from` and `to` (either order) with `text`
// (`length` bytes, or up to its NUL when negative), keeping what the content
// type, the character limit and the text buffer accept; invalid UTF-8 is
// dropped. Caret and anchor go to the end of the insertion. Returns whether
// the field's text changed.
int Replace(UIState* ui, InputField* field, int32_t from, int32_t to, const char* text, int32_t length = -1);

// Word characters: letters and digits of the Latin, Greek and Cyrillic
// ranges and "_".
int IsWordCharacter(uint32_t code_point);
// The start of the next word (or the end) and the start of the word before
// `index` (or 0); both move by whole code points.
int32_t WordRight(const char* text, int32_t index);
int32_t WordLeft(const char* text, int32_t index);
// The word around `index`: start over word characters to the left, end over
// word characters to the right.
void WordAt(const char* text, int32_t index, int32_t* start, int32_t* end);
// The end of the character at `index` (the end stays the end) and the start
// of the one before it (0 stays 0).
int32_t NextCharacter(const char* text, int32_t index);
int32_t PreviousCharacter(const char* text, int32_t index);
// `index` limited to the text, moved to the end of the character it falls
// inside, so a caret set from outside lands where the caret is drawn.
int32_t CharacterBoundaryAtOrAfter(const char* text, int32_t index);

// The caret stops of the edited text as drawn, in the text node's units.
struct EditLayout {
    TextCaret* stops;     // one per code point boundary; freed by EditLayout_Free
    int32_t stop_count;
    float anchor[2];      // text anchor, scroll included
    float ascent;
    float descent;
    int32_t hit_index;    // the text node's hit rect
};
// Fails (0) when the field has no text node in this frame's nodes and hit
// rects, or its UIText is missing or has no font.
int EditLayoutOf(App* app, UIState* ui, const InputField* field, EditLayout* out);
void EditLayout_Free(EditLayout* layout);
// The caret moved one visual line up (-1) or down (+1) as a byte index;
// the caret itself when the layout is unavailable.
int32_t CaretLine(App* app, UIState* ui, const InputField* field, int direction);
// The start or end (`to_end`) of the caret's visual line as a byte index.
int32_t CaretLineEdge(App* app, UIState* ui, const InputField* field, int to_end);

// Puts the bytes between two indices (either order) on the system clipboard.
void SetClipboard(const char* text, int32_t a, int32_t b);

// The field's text length in bytes, at most 4095.
int32_t InputField_Length(const InputField* field);
