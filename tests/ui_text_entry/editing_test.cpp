// Editing an input field: beginning and ending, Escape and Enter, typed
// text, the caret keys with their repeat, and fields that lose their parts.

#include "tests/ui_text_entry/text_entry_fixture.h"
#include "ui/ui.h"

namespace {

// Values of the SDL scancodes for these keys.
enum { BACKSPACE = 42, DELETE = 76, HOME = 74, END = 77, LEFT = 80, RIGHT = 79, UP = 82, DOWN = 81 };
enum { RETURN = 40, ESCAPE = 41, KEYPAD_ENTER = 88, CTRL = 224, SHIFT = 225, RIGHT_CTRL = 228, KEY_A = 4 };

using Editing = TextEntryFixture;

TEST_F(Editing, BeginAndEndMoveTheEditAndTextInput) {
    Entity a = Field("ilk");
    Entity b = Field("ikinci");
    Entity locked = Field("kilitli");
    FieldOf(locked)->selectable.interactable = 0;
    // A non-interactable field refuses editing even with the last argument 1, so nothing is edited
    // and text input stays off.
    BeginEdit(&app, UI(), locked, 1);
    EXPECT_EQ(UI()->editing, 0u);
    EXPECT_EQ(Input_TextInputOn(&app), 0);

    BeginEdit(&app, UI(), a, 0);
    EXPECT_EQ(UI()->editing, a);
    EXPECT_EQ(UI()->selected, a);
    // With the last argument 0, caret and anchor both go to the end, byte 3. With 1, as for b
    // below, the whole text is selected: anchor 0 and caret at the end.
    EXPECT_EQ(UI()->caret, 3);
    EXPECT_EQ(UI()->anchor, 3);
    EXPECT_STREQ(UI()->edit_original, "ilk");
    EXPECT_EQ(Input_TextInputOn(&app), 1);

    // Another field takes over: the first ends without submit.
    BeginEdit(&app, UI(), b, 1);
    EXPECT_EQ(UI()->editing, b);
    EXPECT_EQ(UI()->anchor, 0);
    EXPECT_EQ(UI()->caret, 6);
    EXPECT_EQ(Record(a)->end_edit, 1);
    EXPECT_EQ(Record(a)->submitted, 0);
    EXPECT_STREQ(UI()->edit_original, "ikinci");
    EXPECT_EQ(Input_TextInputOn(&app), 1);

    // Beginning again on the edited field only moves the caret.
    FieldOf(b)->text[0] = 'I';
    BeginEdit(&app, UI(), b, 0);
    EXPECT_STREQ(UI()->edit_original, "ikinci");
    EXPECT_EQ(UI()->anchor, 6);

    // EndEdit with 1 submits and turns text input off.
    EndEdit(&app, UI(), 1);
    EXPECT_EQ(UI()->editing, 0u);
    EXPECT_EQ(Record(b)->end_edit, 1);
    EXPECT_EQ(Record(b)->submitted, 1);
    EXPECT_EQ(Input_TextInputOn(&app), 0);
}

TEST_F(Editing, EscapeRestoresAndEndsWithoutSubmit) {
    struct Case {
        const char* typed;
        int value_changed;
    };
    // Escape restores the text either way, but value_changed is recorded only when typing changed
    // the text first.
    const Case cases[] = {{"xyz", 1}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Entity e = Field("eski");
        BeginEdit(&app, UI(), e, 0);
        if (c.typed[0]) KeyFrame(1000, Typed(c.typed));
        KeyFrame(1100, Key(ESCAPE, true));
        EXPECT_STREQ(FieldOf(e)->text, "eski");
        EXPECT_EQ(UI()->editing, 0u);
        EXPECT_EQ(Record(e)->value_changed, c.value_changed);
        EXPECT_EQ(Record(e)->end_edit, 1);
        EXPECT_EQ(Record(e)->submitted, 0);
        // The release is sent so the next case starts with Escape up.
        KeyFrame(1200, Key(ESCAPE, false));
    }
}

TEST_F(Editing, EnterSubmitsOrBreaksTheLineByLineType) {
    struct Case {
        int line_type;
        int key;
        uint8_t read_only;
        int still_editing;
        const char* text;
    };
    // Line types 0 and 1 submit on either Enter key and end the edit. Type 2 inserts a line break
    // at the caret, byte 1, and keeps editing. A read-only type 2 field keeps its text and still
    // stays in editing.
    const Case cases[] = {
        {0, RETURN, 0, 0, "ab"},
        {1, RETURN, 0, 0, "ab"},
        {1, KEYPAD_ENTER, 0, 0, "ab"},
        {2, RETURN, 0, 1, "a\nb"},
        {2, KEYPAD_ENTER, 0, 1, "a\nb"},
        {2, RETURN, 1, 1, "ab"},
    };
    for (const Case& c : cases) {
        // The trace value packs both fields; line type 2 with RETURN gives 240.
        SCOPED_TRACE(c.line_type * 100 + c.key);
        Entity e = Field("ab", 0, c.line_type);
        FieldOf(e)->read_only = c.read_only;
        BeginEdit(&app, UI(), e, 0);
        UI()->caret = UI()->anchor = 1;
        KeyFrame(1000, Key(c.key, true));
        EXPECT_STREQ(FieldOf(e)->text, c.text);
        EXPECT_EQ(UI()->editing == e, c.still_editing == 1);
        const UIInteraction* r = Record(e);
        // Record can be null when nothing was recorded for the entity, so a missing record counts
        // as 0.
        EXPECT_EQ(r ? r->submitted : 0, !c.still_editing);
        EXPECT_EQ(r ? r->end_edit : 0, !c.still_editing);
        EXPECT_EQ(r ? r->value_changed : 0, std::strcmp(c.text, "ab") != 0);
        KeyFrame(1100, Key(c.key, false));
        EndEdit(&app, UI(), 0);
    }
}

TEST_F(Editing, TypedTextReplacesTheSelectionUnlessBlocked) {
    struct Case {
        uint8_t read_only;
        int ctrl;
        const char* after;
    };
    // Anchor 1 and caret 5 select bytes 1 to 5, and "XY" replaces them, giving "mXYba". A held
    // right Ctrl blocks typed text, and so does read_only.
    const Case cases[] = {{0, 0, "mXYba"}, {1, 0, "merhaba"}, {0, 1, "merhaba"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Entity e = Field("merhaba");
        FieldOf(e)->read_only = c.read_only;
        BeginEdit(&app, UI(), e, 0);
        UI()->anchor = 1;
        UI()->caret = 5;
        if (c.ctrl)
            KeyFrame(1000, Key(RIGHT_CTRL, true), Typed("XY"));
        else
            KeyFrame(1000, Typed("XY"));
        EXPECT_STREQ(FieldOf(e)->text, c.after);
        EXPECT_EQ(Record(e) && Record(e)->value_changed, !c.read_only && !c.ctrl);
        // Right Ctrl is released in every case so that no modifier stays held into the next one.
        KeyFrame(1100, Key(RIGHT_CTRL, false));
        EndEdit(&app, UI(), 0);
    }
}

TEST_F(Editing, HeldBackspaceRepeatsAfterDelayThenAtInterval) {
    Entity e = Field("abcdefghij");
    BeginEdit(&app, UI(), e, 0);
    struct Step {
        uint64_t ms;
        int event;  // 1 press, -1 release, 0 none
        size_t length;
    };
    // The press at 10000 deletes at once (10 to 9 bytes). The first repeat comes 500 ms later at
    // 10500, and later repeats come every 33 ms: 10533 and 10566, while 10532 is too early. After
    // the release at 10600 nothing more is deleted, even at 11200.
    const Step steps[] = {
        {10000, 1, 9}, {10100, 0, 9}, {10499, 0, 9}, {10500, 0, 8}, {10532, 0, 8},
        {10533, 0, 7}, {10566, 0, 6}, {10600, -1, 6}, {11200, 0, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        if (s.event)
            KeyFrame(s.ms, Key(BACKSPACE, s.event > 0));
        else
            KeyFrame(s.ms);
        EXPECT_EQ(std::strlen(FieldOf(e)->text), s.length);
    }
    // The release also clears the repeating key.
    EXPECT_EQ(UI()->repeat_key, 0);
}

TEST_F(Editing, CaretKeysOnASingleLine) {
    // "merhaba dünya": d at 8, ü at 9-10, end at 14.
    Entity e = Field("merhaba d\xC3\xBCnya");
    // Rendering once gives the field a text layout before any caret key runs.
    Render();
    struct Case {
        const char* note;
        int32_t caret, anchor;
        std::initializer_list<int> keys;
        int32_t caret_after, anchor_after;
        const char* text;
    };
    // Left with anchor 2 and caret 5 collapses to the selection's start, 2, not to 4. Right from 9
    // skips both bytes of ü and lands on 11. Ctrl+Left from 14 stops at 8, the start of the last
    // word. On a single line, Up goes to 0 and Down to 14.
    const Case cases[] = {
        {"left", 7, 7, {LEFT}, 6, 6, nullptr},
        {"left at start", 0, 0, {LEFT}, 0, 0, nullptr},
        {"left collapses to the start", 5, 2, {LEFT}, 2, 2, nullptr},
        {"shift left extends", 5, 5, {SHIFT, LEFT}, 4, 5, nullptr},
        {"ctrl left", 14, 14, {CTRL, LEFT}, 8, 8, nullptr},
        {"right over two bytes", 9, 9, {RIGHT}, 11, 11, nullptr},
        {"right at end", 14, 14, {RIGHT}, 14, 14, nullptr},
        {"right collapses to the end", 2, 5, {RIGHT}, 5, 5, nullptr},
        {"ctrl shift right", 0, 0, {CTRL, SHIFT, RIGHT}, 8, 0, nullptr},
        {"up on one line", 9, 9, {UP}, 0, 0, nullptr},
        {"down on one line", 3, 3, {DOWN}, 14, 14, nullptr},
        {"home", 9, 9, {HOME}, 0, 0, nullptr},
        {"shift end", 3, 3, {SHIFT, END}, 14, 3, nullptr},
        {"ctrl home", 9, 9, {CTRL, HOME}, 0, 0, nullptr},
        {"ctrl a", 4, 4, {CTRL, KEY_A}, 14, 0, nullptr},
        {"backspace over two bytes", 11, 11, {BACKSPACE}, 9, 9, "merhaba dnya"},
        {"backspace a selection", 2, 7, {BACKSPACE}, 2, 2, "me d\xC3\xBCnya"},
        {"ctrl backspace", 14, 14, {CTRL, BACKSPACE}, 8, 8, "merhaba "},
        {"delete", 8, 8, {DELETE}, 8, 8, "merhaba \xC3\xBCnya"},
        {"delete at end", 14, 14, {DELETE}, 14, 14, "merhaba d\xC3\xBCnya"},
        {"ctrl delete", 0, 0, {CTRL, DELETE}, 0, 0, "d\xC3\xBCnya"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The text is restored before each case because several cases edit it.
        std::strcpy(FieldOf(e)->text, "merhaba d\xC3\xBCnya");
        // After the first case the field is already being edited, so BeginEdit only moves the
        // caret; the next two lines then set both positions exactly.
        BeginEdit(&app, UI(), e, 0);
        UI()->caret = c.caret;
        UI()->anchor = c.anchor;
        Tap(c.keys);
        EXPECT_EQ(UI()->caret, c.caret_after);
        EXPECT_EQ(UI()->anchor, c.anchor_after);
        EXPECT_STREQ(FieldOf(e)->text, c.text ? c.text : "merhaba d\xC3\xBCnya");
    }
}

// Text set from code while the field is edited: a caret or anchor that would
// fall inside a character moves to its end, where the caret is drawn, so
// Backspace and typing act at the caret the player sees.
TEST_F(Editing, TextSetFromCodeKeepsTheCaretOnCharacterBoundaries) {
    struct Case {
        const char* note;
        int32_t caret, anchor;
        const char* text;
        int32_t caret_after, anchor_after;
        const char* after_backspace;
        const char* after_typing;
    };
    // The positions refer to "abcd", not to the new text. Caret 2 in "a" followed by a three-byte
    // sign falls inside the sign, so it moves to 4, the sign's end. Caret 4 in a two-byte text
    // lies past the end and clamps to 2.
    const Case cases[] = {
        {"inside a two-byte letter", 1, 1, "\xC3\xA9", 2, 2, "", "\xC3\xA9x"},
        {"inside a three-byte sign", 2, 2, "a\xE2\x82\xAC", 4, 4, "a", "a\xE2\x82\xACx"},
        {"a selection with both ends inside", 3, 1, "\xC3\xA9\xC3\xA9", 4, 2, "\xC3\xA9", "\xC3\xA9x"},
        {"past the end", 4, 4, "\xC3\xA9", 2, 2, "", "\xC3\xA9x"},
        {"on a boundary", 2, 0, "\xC3\xA9\xC3\xA9", 2, 0, "\xC3\xA9", "x\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Entity e = Field("abcd");
        BeginEdit(&app, UI(), e, 0);
        // Each case runs twice, once with Backspace and once with typing, because either action
        // would consume the adjusted caret.
        for (bool typing : {false, true}) {
            UI()->caret = c.caret;
            UI()->anchor = c.anchor;
            // The case's positions are set again before each pass because the previous pass's edit
            // moved them.
            UI_SetInputFieldText(&app, e, c.text);
            EXPECT_EQ(UI()->caret, c.caret_after);
            EXPECT_EQ(UI()->anchor, c.anchor_after);
            if (typing) {
                KeyFrame(1000, Typed("x"));
                EXPECT_STREQ(FieldOf(e)->text, c.after_typing);
            } else {
                Tap({BACKSPACE});
                EXPECT_STREQ(FieldOf(e)->text, c.after_backspace);
            }
        }
        EndEdit(&app, UI(), 0);
    }
}

TEST_F(Editing, UpDownHomeEndFollowVisualLines) {
    // "birinci\nikinci": the second line starts at byte 8.
    Entity e = Field("birinci\nikinci", 0, 2, 400, 80);
    BeginEdit(&app, UI(), e, 0);
    Render();
    struct Case {
        int32_t caret;
        int key;
        int32_t after;
    };
    // Up from 10, two bytes into the second line, lands on 2 in the first. Up on the first line
    // goes to 0 and Down on the last line goes to its end, 14. Home and End stop at the ends of
    // the visual line: 8, and 7 before the line break.
    const Case cases[] = {
        {10, UP, 2}, {2, DOWN, 10}, {2, UP, 0}, {10, DOWN, 14}, {10, HOME, 8}, {2, END, 7}, {12, END, 14}, {3, HOME, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret * 1000 + c.key);
        UI()->caret = UI()->anchor = c.caret;
        Tap({c.key});
        EXPECT_EQ(UI()->caret, c.after);
    }
}

TEST_F(Editing, FieldThatLosesItsPartsStaysSafe) {
    Entity text_entity;
    Entity e = Field("metin", 0, 0, 400, 40, &text_entity);
    BeginEdit(&app, UI(), e, 0);
    Render();
    // Without a text component there is no layout: typing still works, Home
    // and End fall back to the ends, and the pointer places nothing.
    FieldOf(e)->text_component = 0;
    KeyFrame(1000, Typed("!"));
    EXPECT_STREQ(FieldOf(e)->text, "metin!");
    Tap({HOME});
    EXPECT_EQ(UI()->caret, 0);
    Tap({END});
    // End falls back to the end of the text, byte 6 after the added "!".
    EXPECT_EQ(UI()->caret, 6);
    EditPointer(&app, UI(), 1);
    EXPECT_EQ(UI()->caret, 6);
    EXPECT_EQ(UI()->mouse_selecting, 0);

    // A disabled field ends editing at the next keys.
    Component_SetEnabled(&app, e, KST_TYPE_INPUT_FIELD, 0);
    // The disabled field is noticed only when a frame runs.
    KeyFrame(2000);
    EXPECT_EQ(UI()->editing, 0u);
    EXPECT_EQ(Record(e)->end_edit, 1);

    // A destroyed field ends too, and its slot's next owner keeps a clean record.
    Component_SetEnabled(&app, e, KST_TYPE_INPUT_FIELD, 1);
    BeginEdit(&app, UI(), e, 0);
    Entity_Destroy(&app, e);
    // Created right after the destroy, this entity may reuse the destroyed one's slot, and its
    // record must not show the old end_edit.
    Entity next = Entity_Create(&app);
    KeyFrame(3000);
    EXPECT_EQ(UI()->editing, 0u);
    EXPECT_EQ(Input_TextInputOn(&app), 0);
    const UIInteraction* r = Record(next);
    EXPECT_TRUE(!r || !r->end_edit);
}

}  // namespace
