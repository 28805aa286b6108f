// "ProjectSettings/Input.txt": the action set as text ("KST_INPUT 1").
//
//   action "Move" vector2 0.2
//     bind key "W" up 1
//   end

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/file/file.h"
#include "core/input/input.h"
#include "core/input/input_state.h"

namespace {

// Writes the control word that ResolveControl reads back; sources with no named control, like
// mouse delta or wheel, write "-", which the reader ignores for them.
const char* ControlName(const InputBinding& b) {
    switch (b.source) {
        case INPUT_SOURCE_KEY: return Input_KeyName(b.code);
        case INPUT_SOURCE_MOUSE: return Input_MouseButtonName(b.code);
        case INPUT_SOURCE_PAD_BUTTON: return Input_PadButtonName(b.code);
        case INPUT_SOURCE_PAD_AXIS: return Input_PadAxisName(b.code);
        case INPUT_SOURCE_PAD_STICK: return b.code >= 1 ? "Right" : "Left";
        default: return "-";
    }
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Reads a double-quoted name (no escapes) keeping at most capacity - 1
// characters; returns the text after the closing quote, or null when there
// is no opening or closing quote.
const char* ReadQuotedName(const char* p, char* out, int capacity) {
    p = SkipBlanks(p);
    if (*p != '"') return nullptr;
    ++p;
    int length = 0;
    while (*p && *p != '"') {
        // Characters past capacity are dropped but scanning continues to the closing quote, so a
        // long name is cut short rather than rejected.
        if (length < capacity - 1) out[length++] = *p;
        ++p;
    }
    out[length] = 0;
    if (*p != '"') return nullptr;
    return p + 1;
}

// Returns the first index below count whose name equals the word, or -1; count must match the size
// of the table behind name_of.
int IndexIn(const char* (*name_of)(int), int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (strcmp(name_of(i), name) == 0) return i;
    return -1;
}

// Control code of a binding line's name; -1 when the line must be skipped.
int ResolveControl(int source, const char* name) {
    switch (source) {
        case INPUT_SOURCE_KEY: return Input_KeyFromName(name);  // unknown names give a binding that never fires
        case INPUT_SOURCE_MOUSE:
            // An empty name maps to button 0, matching the "" that Input_MouseButtonName gives for
            // it.
            if (name[0] == 0) return 0;
            for (int i = 1; i <= 5; ++i)
                if (strcmp(Input_MouseButtonName(i), name) == 0) return i;
            return -1;
        case INPUT_SOURCE_MOUSE_DELTA:
        case INPUT_SOURCE_MOUSE_WHEEL: return 0;
        case INPUT_SOURCE_PAD_BUTTON: return IndexIn(Input_PadButtonName, 15, name);
        case INPUT_SOURCE_PAD_AXIS: return IndexIn(Input_PadAxisName, 6, name);
        case INPUT_SOURCE_PAD_STICK:
            if (strcmp(name, "Left") == 0) return 0;
            if (strcmp(name, "Right") == 0) return 1;
            return -1;
        default: return -1;
    }
}

// Parses `"Name" kind [dead_zone]`; an unrecognised kind word becomes a button, and a failure
// returns 0 so the bind lines that follow are skipped.
InputAction ReadActionLine(App* app, const char* p) {
    char name[INPUT_ACTION_NAME_SIZE];
    p = ReadQuotedName(p, name, sizeof name);
    if (!p) return 0;
    char kind_word[32];
    int consumed = 0;
    // %n records where the kind word ended so the dead zone is parsed from after it.
    if (sscanf(p, " %31s%n", kind_word, &consumed) != 1) return 0;
    int kind = INPUT_ACTION_BUTTON;
    if (strcmp(kind_word, "axis") == 0) kind = INPUT_ACTION_AXIS;
    else if (strcmp(kind_word, "vector2") == 0) kind = INPUT_ACTION_VECTOR2;
    InputAction action = Input_AddAction(app, name, kind);
    if (!action) return 0;
    float dead_zone = 0.0f;
    if (sscanf(p + consumed, "%f", &dead_zone) == 1) {
        // Clamps into 0..0.95: -0.1 becomes 0 and 1.5 becomes 0.95; with no number the slot keeps
        // the dead zone Input_AddAction gave it.
        if (!(dead_zone >= 0.0f)) dead_zone = 0.0f;  // also catches NaN
        if (dead_zone > 0.95f) dead_zone = 0.95f;
        // The slot index is the action handle minus one, since handle 0 means failure here.
        Input_ActionSlot(app, action - 1)->dead_zone = dead_zone;
    }
    return action;
}

// Parses `source "control" part [scale]` and drops the whole line silently when any required field
// is unknown.
void ReadBindingLine(App* app, InputAction action, const char* p) {
    char source_word[32];
    int consumed = 0;
    if (sscanf(p, " %31s%n", source_word, &consumed) != 1) return;
    int source = IndexIn(Input_SourceName, 8, source_word);
    // Rejects "none" (index 0) as well as unknown words.
    if (source <= INPUT_SOURCE_NONE) return;
    char control[64];
    p = ReadQuotedName(p + consumed, control, sizeof control);
    if (!p) return;
    int code = ResolveControl(source, control);
    if (code < 0) return;
    char part_word[32];
    if (sscanf(p, " %31s%n", part_word, &consumed) != 1) return;
    int part = IndexIn(Input_PartName, 7, part_word);
    if (part < 0) return;
    float scale = 1.0f;
    // A missing or zero scale becomes 1, so `bind key "W" up` scales by 1.
    if (sscanf(p + consumed, "%f", &scale) != 1 || scale == 0.0f) scale = 1.0f;
    InputBinding binding;
    binding.source = (uint8_t)source;
    binding.part = (uint8_t)part;
    binding.code = (uint16_t)code;
    binding.scale = scale;
    Input_AddBinding(app, action, binding);  // refused once the action has 16
}

}  // namespace

// Writes the header, then for each active action its line, bind lines and end; ok drops to 0 on
// any failed fprintf, and the commit then gets a null path.
int Input_SaveSettings(App* app, const char* path) {
    InputState* s = app ? app->input : nullptr;
    if (!s || !path) return 0;
    KST_TextFile file;
    FILE* f = KST_BeginTextFile(&file);
    if (!f) return 0;
    int ok = fprintf(f, "KST_INPUT 1\n") > 0;
    for (const InputActionSlot& a : s->actions) {
        if (!a.active) continue;
        ok &= fprintf(f, "action \"%s\" %s %g\n", a.name, Input_ActionKindName(a.kind), (double)a.dead_zone) > 0;
        // Capped at INPUT_MAX_BINDINGS so a larger binding_count never reads past the array.
        for (int i = 0; i < a.binding_count && i < INPUT_MAX_BINDINGS; ++i) {
            const InputBinding& b = a.bindings[i];
            ok &= fprintf(f, "  bind %s \"%s\" %s %g\n", Input_SourceName(b.source), ControlName(b),
                          Input_PartName(b.part), (double)b.scale) > 0;
        }
        ok &= fprintf(f, "end\n") > 0;
    }
    return KST_CommitTextFile(&file, ok ? path : nullptr);
}

// Only the "KST_INPUT" prefix is checked, not the version; actions are cleared after that check,
// so a file without the header leaves the current set intact.
int Input_LoadSettings(App* app, const char* path) {
    InputState* s = app ? app->input : nullptr;
    if (!s || !path) return 0;
    uint64_t length = 0;
    char* data = (char*)KST_LoadFile(path, &length);
    if (!data) return 0;
    char line[512];
    char* cursor = data;
    if (!KST_ReadLine(&cursor, line, sizeof line) || strncmp(line, "KST_INPUT", 9) != 0) {
        KST_FreeFile(data);
        return 0;
    }
    Input_ClearActions(s);
    InputAction current = 0;
    // Lines other than action and bind, such as end or blank lines, are ignored, and bind lines
    // before any valid action are dropped.
    while (KST_ReadLine(&cursor, line, sizeof line)) {
        const char* p = SkipBlanks(line);
        if (strncmp(p, "action", 6) == 0) {
            current = ReadActionLine(app, p + 6);
        } else if (strncmp(p, "bind", 4) == 0) {
            if (current) ReadBindingLine(app, current, p + 4);
        }
    }
    KST_FreeFile(data);
    // Returns 1 once the header passed, even if no action line parsed.
    return 1;
}
