// Beginning and ending an edit, the caret under the pointer, the editing
// keys with their repeat, and the clipboard.

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/input/input.h"
#include "ui/clock/ui_clock.h"
#include "ui/components/ui_components.h"
#include "ui/input_field/input_field.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/text_geometry/text_geometry.h"
#include "world/components/component.h"
#include "world/entity/entity.h"

// Scancodes of the editing keys.
enum {
    KEY_A = 4, KEY_C = 6, KEY_V = 25, KEY_X = 27,
    KEY_RETURN = 40, KEY_ESCAPE = 41, KEY_BACKSPACE = 42,
    KEY_HOME = 74, KEY_DELETE = 76, KEY_END = 77,
    KEY_RIGHT = 79, KEY_LEFT = 80, KEY_DOWN = 81, KEY_UP = 82,
    KEY_KEYPAD_ENTER = 88,
    KEY_LEFT_CTRL = 224, KEY_LEFT_SHIFT = 225, KEY_RIGHT_CTRL = 228, KEY_RIGHT_SHIFT = 229,
};

static float Seconds(uint64_t milliseconds) { return float(double(milliseconds) / 1000.0); }

static InputField* EnabledField(App* app, Entity entity) {
    if (!entity) return nullptr;
    InputField* field = static_cast<InputField*>(Component_Get(app, entity, KST_TYPE_INPUT_FIELD));
    return field && Component_IsEnabled(app, entity, KST_TYPE_INPUT_FIELD) ? field : nullptr;
}

static int HidesText(const InputField* field) {
    return field->content_type == INPUT_CONTENT_PASSWORD || field->content_type == INPUT_CONTENT_PIN;
}

void BeginEdit(App* app, UIState* ui, Entity entity, int select_all) {
    if (!app || !ui) return;
    InputField* field = EnabledField(app, entity);
    if (!field || !field->selectable.interactable) return;
    if (ui->editing && ui->editing != entity) EndEdit(app, ui, 0);
    if (ui->editing != entity) {
        ui->editing = entity;
        std::memcpy(ui->edit_original, field->text, sizeof ui->edit_original);
        ui->edit_original[sizeof ui->edit_original - 1] = 0;
        ui->edit_scroll[0] = ui->edit_scroll[1] = 0;
        Input_SetTextInput(app, 1);
    }
    int32_t length = InputField_Length(field);
    ui->caret = length;
    ui->anchor = select_all ? 0 : length;
    ui->selected = entity;
    ui->caret_blink_start = Seconds(UI_Milliseconds());
}

void EndEdit(App* app, UIState* ui, int submit) {
    if (!ui || !ui->editing) return;
    Entity entity = ui->editing;
    ui->editing = 0;
    ui->mouse_selecting = 0;
    ui->repeat_key = 0;
    Input_SetTextInput(app, 0);
    // A destroyed field's slot may already hold another entity: its record
    // must not be taken over.
    if (!Entity_IsAlive(app, entity)) return;
    UIInteraction* record = UI_InteractionOf(ui, entity);
    if (!record) return;
    record->end_edit = 1;
    if (submit) record->submitted = 1;
}

// The byte index under the pointer, from the closest line and then the
// closest stop on it; -1 when the pointer cannot be placed in the text.
static int32_t PointerPosition(App* app, UIState* ui, const InputField* field) {
    EditLayout layout;
    float local[2];
    if (!EditLayoutOf(app, ui, field, &layout) || !UI_NodeLocalPoint(ui, layout.hit_index, local)) {
        EditLayout_Free(&layout);
        return -1;
    }
    const TextCaret* stops = layout.stops;
    float half = (layout.ascent + layout.descent) / 2;
    int32_t line_stop = -1;
    float best = 1e30f;
    for (int32_t k = 0; k < layout.stop_count; k++) {
        float distance = std::fabs(stops[k].y + layout.anchor[1] + half - local[1]);
        if (distance < best - 0.0001f) best = distance, line_stop = k;
    }
    int32_t chosen = -1;
    if (line_stop >= 0) {
        int32_t line = stops[line_stop].line;
        float best_x = 0;
        for (int32_t k = 0; k < layout.stop_count; k++) {
            if (stops[k].line != line) continue;
            float distance = std::fabs(layout.anchor[0] + stops[k].x - local[0]);
            if (chosen < 0 || distance < best_x) chosen = k, best_x = distance;
        }
    }
    EditLayout_Free(&layout);
    return chosen < 0 ? 0 : ByteOfCharacter(field->text, chosen);
}

static int ShiftHeld(App* app) { return Input_KeyDown(app, KEY_LEFT_SHIFT) || Input_KeyDown(app, KEY_RIGHT_SHIFT); }
static int CtrlHeld(App* app) { return Input_KeyDown(app, KEY_LEFT_CTRL) || Input_KeyDown(app, KEY_RIGHT_CTRL); }

void EditPointer(App* app, UIState* ui, int click) {
    if (!app || !ui) return;
    InputField* field = EnabledField(app, ui->editing);
    if (!field) return;
    int32_t position = PointerPosition(app, ui, field);
    if (position < 0) return;
    uint64_t now = UI_Milliseconds();
    if (click) {
        InputVec2 mouse = Input_MousePosition(app);
        int double_click = now - ui->last_click_time <= INPUT_DOUBLE_CLICK_MS && now >= ui->last_click_time &&
                           std::fabs(mouse.x - ui->last_click_position[0]) < INPUT_DOUBLE_CLICK_PIXELS &&
                           std::fabs(mouse.y - ui->last_click_position[1]) < INPUT_DOUBLE_CLICK_PIXELS;
        ui->last_click_time = now;
        ui->last_click_position[0] = mouse.x;
        ui->last_click_position[1] = mouse.y;
        if (double_click && !HidesText(field)) {
            WordAt(field->text, position, &ui->anchor, &ui->caret);
            ui->mouse_selecting = 0;
            return;
        }
        if (!ShiftHeld(app)) ui->anchor = position;
        ui->caret = position;
        ui->mouse_selecting = 1;
    } else {
        ui->caret = position;
    }
    ui->caret_blink_start = Seconds(now);
}

void EditEndMouseSelection(App*, UIState* ui) {
    if (ui) ui->mouse_selecting = 0;
}

void SetClipboard(const char* text, int32_t a, int32_t b) {
    if (!text) return;
    int32_t length = int32_t(strnlen(text, UI_TEXT_BYTES - 1));
    int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    lo = lo < 0 ? 0 : lo > length ? length : lo;
    hi = hi < 0 ? 0 : hi > length ? length : hi;
    char piece[UI_TEXT_BYTES];
    std::memcpy(piece, text + lo, size_t(hi - lo));
    piece[hi - lo] = 0;
    SDL_SetClipboardText(piece);
}

// Pastes the clipboard over the selection; line breaks become spaces unless
// the field takes them.
static int Paste(UIState* ui, InputField* field) {
    if (!SDL_HasClipboardText()) return 0;
    char* text = SDL_GetClipboardText();
    if (!text) return 0;
    int changed = 0;
    if (text[0]) {
        if (field->line_type != INPUT_LINE_MULTI_NEWLINE)
            for (char* p = text; *p; p++)
                if (*p == '\n' || *p == '\r') *p = ' ';
        changed = Replace(ui, field, ui->caret, ui->anchor, text);
    }
    SDL_free(text);
    return changed;
}

// The caret and deleting keys, which repeat while held.
static int IsRepeatable(int key) {
    switch (key) {
    case KEY_BACKSPACE: case KEY_DELETE: case KEY_LEFT: case KEY_RIGHT:
    case KEY_UP: case KEY_DOWN: case KEY_HOME: case KEY_END: return 1;
    default: return 0;
    }
}

// What a frame's keys did to the edited field.
struct EditOutcome {
    int changed;  // a replacement changed the text
    int moved;    // a caret key placed the caret
    int ctrl;     // a key acted with Ctrl held
};

// One caret or deleting key, under the modifiers it acts with.
static void EditingKey(App* app, UIState* ui, InputField* field, int key, int modifiers, EditOutcome* out) {
    int ctrl = modifiers & INPUT_MOD_CTRL, shift = modifiers & INPUT_MOD_SHIFT;
    int32_t caret = ui->caret, anchor = ui->anchor;
    int32_t lo = caret < anchor ? caret : anchor, hi = caret < anchor ? anchor : caret;
    int selection = caret != anchor;
    const char* text = field->text;
    int32_t length = InputField_Length(field);
    int32_t target = -1;
    switch (key) {
    case KEY_BACKSPACE:
        if (field->read_only) break;
        if (selection) out->changed |= Replace(ui, field, lo, hi, "");
        else if (lo > 0) out->changed |= Replace(ui, field, ctrl ? WordLeft(text, lo) : PreviousCharacter(text, lo), lo, "");
        break;
    case KEY_DELETE:
        if (field->read_only) break;
        if (selection) out->changed |= Replace(ui, field, lo, hi, "");
        else if (lo < length) out->changed |= Replace(ui, field, lo, ctrl ? WordRight(text, lo) : NextCharacter(text, lo), "");
        break;
    case KEY_LEFT:
        target = !selection || shift ? (ctrl ? WordLeft(text, caret) : PreviousCharacter(text, caret)) : lo;
        break;
    case KEY_RIGHT:
        target = !selection || shift ? (ctrl ? WordRight(text, caret) : NextCharacter(text, caret)) : hi;
        break;
    case KEY_UP:
        target = field->line_type == INPUT_LINE_SINGLE ? 0 : CaretLine(app, ui, field, -1);
        break;
    case KEY_DOWN:
        target = field->line_type == INPUT_LINE_SINGLE ? length : CaretLine(app, ui, field, +1);
        break;
    case KEY_HOME:
        target = ctrl ? 0 : CaretLineEdge(app, ui, field, 0);
        break;
    case KEY_END:
        target = ctrl ? length : CaretLineEdge(app, ui, field, 1);
        break;
    }
    if (target >= 0) {
        ui->caret = target;
        if (!shift) ui->anchor = target;
        out->moved = 1;
    }
    if (ctrl) out->ctrl = 1;
}

// Ctrl+A, C, X or V.
static void Shortcut(UIState* ui, InputField* field, int key, EditOutcome* out) {
    int copies = ui->caret != ui->anchor && !HidesText(field);
    switch (key) {
    case KEY_A:
        ui->anchor = 0;
        ui->caret = InputField_Length(field);
        break;
    case KEY_C:
        if (copies) SetClipboard(field->text, ui->caret, ui->anchor);
        break;
    case KEY_X:
        // A cut that cannot copy (passwords, PINs) deletes nothing either.
        if (!copies) break;
        SetClipboard(field->text, ui->caret, ui->anchor);
        if (!field->read_only) out->changed |= Replace(ui, field, ui->caret, ui->anchor, "");
        break;
    case KEY_V:
        if (!field->read_only) out->changed |= Paste(ui, field);
        break;
    default: return;
    }
    out->ctrl = 1;
}

static int ModifiersHeldNow(App* app) {
    return (ShiftHeld(app) ? INPUT_MOD_SHIFT : 0) | (CtrlHeld(app) ? INPUT_MOD_CTRL : 0);
}

// The frame's key presses and typed text act in the order they came, each
// with the modifiers held at its moment: a letter typed before a Ctrl press
// stays typed, one typed after Ctrl+A replaces the selection, and a chord
// whose Ctrl went down in an earlier frame still counts. Escape and a
// submitting Enter end the edit where they stand; what came after them in
// the frame is not for this field and is dropped.
void EditKeyboard(App* app, UIState* ui) {
    if (!app || !ui || !ui->editing) return;
    InputField* field = EnabledField(app, ui->editing);
    if (!field) {
        EndEdit(app, ui, 0);
        return;
    }
    Entity entity = ui->editing;
    uint64_t now = UI_Milliseconds();
    if (ui->repeat_key && !Input_KeyDown(app, ui->repeat_key)) ui->repeat_key = 0;

    EditOutcome out{};
    const InputFrameEvent* events = nullptr;
    int count = Input_FrameEvents(app, &events);
    const char* typed = Input_Text(app);
    for (int i = 0; i < count; i++) {
        const InputFrameEvent& e = events[i];
        int ctrl = e.modifiers & INPUT_MOD_CTRL;
        if (e.key == 0) {
            // Text typed with Ctrl held is a shortcut's by-product.
            if (!field->read_only && !ctrl)
                out.changed |= Replace(ui, field, ui->caret, ui->anchor, typed + e.text_offset, e.text_length);
            continue;
        }
        if (e.key == KEY_ESCAPE) {
            if (std::strncmp(field->text, ui->edit_original, sizeof field->text) != 0) {
                std::memcpy(field->text, ui->edit_original, sizeof field->text);
                out.changed = 1;
            }
            if (out.changed) UI_MarkValueChanged(ui, entity);
            EndEdit(app, ui, 0);
            return;
        }
        if (e.key == KEY_RETURN || e.key == KEY_KEYPAD_ENTER) {
            if (field->line_type != INPUT_LINE_MULTI_NEWLINE) {
                if (out.changed) UI_MarkValueChanged(ui, entity);
                EndEdit(app, ui, 1);
                return;
            }
            if (!field->read_only) out.changed |= Replace(ui, field, ui->caret, ui->anchor, "\n");
            continue;
        }
        if (IsRepeatable(e.key)) {
            ui->repeat_key = e.key;
            ui->repeat_next_time = now + INPUT_REPEAT_DELAY_MS;
            EditingKey(app, ui, field, e.key, e.modifiers, &out);
        } else if (ctrl) {
            Shortcut(ui, field, e.key, &out);
        }
    }
    // A key held since an earlier frame repeats under the modifiers held now.
    if (ui->repeat_key && now >= ui->repeat_next_time) {
        ui->repeat_next_time = now + INPUT_REPEAT_INTERVAL_MS;
        EditingKey(app, ui, field, ui->repeat_key, ModifiersHeldNow(app), &out);
    }
    if (out.changed) UI_MarkValueChanged(ui, entity);
    if (out.moved || out.ctrl || out.changed || CtrlHeld(app)) ui->caret_blink_start = Seconds(now);
}
