// Names of keys, buttons, axes, binding sources and parts: shared by the
// action labels and the input settings file.

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/input/input.h"
#include "core/input/input_state.h"

namespace {

// Pairs a key code with its display name for the two-way lookups below.
struct KeyName {
    int code;
    const char* name;
};

// Every code here must be below INPUT_KEY_COUNT, since Cache indexes table_names by it; codes
// without a row, such as 50 or 101, fall back to the "Key N" form.
const KeyName kKeyNames[] = {
    {4, "A"}, {5, "B"}, {6, "C"}, {7, "D"}, {8, "E"}, {9, "F"}, {10, "G"}, {11, "H"}, {12, "I"},
    {13, "J"}, {14, "K"}, {15, "L"}, {16, "M"}, {17, "N"}, {18, "O"}, {19, "P"}, {20, "Q"}, {21, "R"},
    {22, "S"}, {23, "T"}, {24, "U"}, {25, "V"}, {26, "W"}, {27, "X"}, {28, "Y"}, {29, "Z"},
    {30, "1"}, {31, "2"}, {32, "3"}, {33, "4"}, {34, "5"}, {35, "6"}, {36, "7"}, {37, "8"}, {38, "9"},
    {39, "0"},
    {40, "Return"}, {41, "Escape"}, {42, "Backspace"}, {43, "Tab"}, {44, "Space"}, {45, "Minus"},
    {46, "Equals"}, {47, "Left Bracket"}, {48, "Right Bracket"}, {49, "Backslash"}, {51, "Semicolon"},
    {52, "Apostrophe"}, {53, "Grave"}, {54, "Comma"}, {55, "Period"}, {56, "Slash"}, {57, "Caps Lock"},
    {58, "F1"}, {59, "F2"}, {60, "F3"}, {61, "F4"}, {62, "F5"}, {63, "F6"}, {64, "F7"}, {65, "F8"},
    {66, "F9"}, {67, "F10"}, {68, "F11"}, {69, "F12"},
    {70, "Print Screen"}, {71, "Scroll Lock"}, {72, "Pause"}, {73, "Insert"}, {74, "Home"}, {75, "Page Up"},
    {76, "Delete"}, {77, "End"}, {78, "Page Down"}, {79, "Right"}, {80, "Left"}, {81, "Down"}, {82, "Up"},
    {83, "Num Lock"}, {84, "Keypad /"}, {85, "Keypad *"}, {86, "Keypad -"}, {87, "Keypad +"},
    {88, "Keypad Enter"}, {89, "Keypad 1"}, {90, "Keypad 2"}, {91, "Keypad 3"}, {92, "Keypad 4"},
    {93, "Keypad 5"}, {94, "Keypad 6"}, {95, "Keypad 7"}, {96, "Keypad 8"}, {97, "Keypad 9"},
    {98, "Keypad 0"}, {99, "Keypad ."}, {100, "Less"},
    {224, "Left Ctrl"}, {225, "Left Shift"}, {226, "Left Alt"}, {227, "Left Gui"}, {228, "Right Ctrl"},
    {229, "Right Shift"}, {230, "Right Alt"}, {231, "Right Gui"},
};
// Counts the rows (96 from 4..100 without 50, plus 8 from 224..231), so adding or removing a row
// also means updating this number.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 104, "key name table");

// Slot 0 is empty so mouse button numbers 1 to 5 index directly; button 0 names as the empty
// string.
const char* const kMouseNames[] = {"", "Left", "Middle", "Right", "X1", "X2"};
const char* const kPadButtonNames[] = {"South",        "East",          "West",           "North",
                                       "Back",         "Guide",         "Start",          "Left Stick Press",
                                       "Right Stick Press", "Left Shoulder", "Right Shoulder", "DPad Up",
                                       "DPad Down",    "DPad Left",     "DPad Right"};
const char* const kPadAxisNames[] = {"Left X", "Left Y", "Right X", "Right Y", "Left Trigger", "Right Trigger"};
// Each word's position is the source value: the settings reader turns a word back into its index
// and feeds it to the INPUT_SOURCE_* switches, so the order must match those values.
const char* const kSourceNames[] = {"none",       "key",      "mouse",      "mouse_delta",
                                    "mouse_wheel", "pad_button", "pad_axis", "pad_stick"};
const char* const kPartNames[] = {"value", "positive", "negative", "up", "down", "left", "right"};
const char* const kTypeNames[] = {"button", "axis", "vector2"};

// Bounds-checked lookup that returns "" rather than null for any out-of-range index, e.g.
// Input_PadAxisName(6) or (-1) gives "", so callers can print or strcmp the result directly.
template <int N>
const char* FromTable(const char* const (&table)[N], int index) {
    return index >= 0 && index < N ? table[index] : "";
}

// Formatted "Key %d" names for codes without a table row, made once.
struct KeyNameCache {
    char names[INPUT_KEY_COUNT][16];
    // Table name for a code, or null when kKeyNames has no row for it.
    const char* table_names[INPUT_KEY_COUNT];
};

const KeyNameCache& Cache() {
    static KeyNameCache cache;
    static std::once_flag once;
    // call_once builds the cache on first use even if several threads ask at once; afterwards it
    // is only read.
    std::call_once(once, [] {
        for (int code = 0; code < INPUT_KEY_COUNT; ++code) {
            snprintf(cache.names[code], sizeof cache.names[code], "Key %d", code);
            cache.table_names[code] = nullptr;
        }
        // Runs after the default loop so table rows override the "Key N" fallback for their codes.
        for (const KeyName& row : kKeyNames) cache.table_names[row.code] = row.name;
    });
    return cache;
}

}  // namespace

// Code 0 and anything outside 1..INPUT_KEY_COUNT-1 give ""; e.g. 4 gives "A" and 50, which has no
// row, gives "Key 50".
const char* Input_KeyName(int key) {
    if (key < 1 || key >= INPUT_KEY_COUNT) return "";
    const KeyNameCache& cache = Cache();
    return cache.table_names[key] ? cache.table_names[key] : cache.names[key];
}

// Inverse of Input_KeyName: an exact, case-sensitive table match first, then the "Key N" form, so
// "Key 50" returns 50; null, unknown or out-of-range names return 0.
int Input_KeyFromName(const char* name) {
    if (!name) return 0;
    for (const KeyName& row : kKeyNames)
        if (strcmp(row.name, name) == 0) return row.code;
    int code = 0;
    if (sscanf(name, "Key %d", &code) == 1 && code >= 1 && code < INPUT_KEY_COUNT) return code;
    return 0;
}

const char* Input_MouseButtonName(int button) { return FromTable(kMouseNames, button); }
const char* Input_PadButtonName(int button) { return FromTable(kPadButtonNames, button); }
const char* Input_PadAxisName(int axis) { return FromTable(kPadAxisNames, axis); }
const char* Input_SourceName(int source) { return FromTable(kSourceNames, source); }
const char* Input_PartName(int part) { return FromTable(kPartNames, part); }
const char* Input_ActionKindName(int kind) { return FromTable(kTypeNames, kind); }
