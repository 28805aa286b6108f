// Copy, cut and paste through the X server's clipboard: what editing puts
// there, what it takes back, and that hidden texts never reach it.

#include <string>

#include "tests/ui_text_entry/text_entry_fixture.h"

namespace {

// Key codes used in the chords given to Tap.
enum { CTRL = 224, KEY_C = 6, KEY_V = 25, KEY_X = 27 };

struct Clipboard : TextEntryClipboardFixture {
    Entity EditField(const char* value, int content_type = 0, int line_type = 0) {
        Entity e = Field(value, content_type, line_type);
        // Editing starts with the last argument 0, which leaves no selection, so the tests then
        // set anchor and caret themselves.
        BeginEdit(&app, UI(), e, 0);
        return e;
    }
};

TEST_F(Clipboard, CopyThenPasteIntoAnotherField) {
    Entity a = EditField("merhaba d\xC3\xBCnya");
    // Anchor 8 and caret 14 select the last six bytes, the word after the space.
    UI()->anchor = 8;
    UI()->caret = 14;
    Tap({CTRL, KEY_C});
    EXPECT_EQ(ClipboardText(), "d\xC3\xBCnya");
    EXPECT_STREQ(FieldOf(a)->text, "merhaba d\xC3\xBCnya");

    Entity b = EditField("selam ");
    EXPECT_EQ(UI()->editing, b);
    Tap({CTRL, KEY_V});
    EXPECT_STREQ(FieldOf(b)->text, "selam d\xC3\xBCnya");
    // Six bytes pasted at the end of the six-byte "selam " leave the caret at 6 + 6 = 12.
    EXPECT_EQ(UI()->caret, 12);
    EXPECT_EQ(Record(b)->value_changed, 1);

    // Cut moves the selection to the clipboard; a read-only field copies only.
    UI()->anchor = 0;
    UI()->caret = 6;
    Tap({CTRL, KEY_X});
    EXPECT_EQ(ClipboardText(), "selam ");
    EXPECT_STREQ(FieldOf(b)->text, "d\xC3\xBCnya");
    FieldOf(b)->read_only = 1;
    UI()->anchor = 0;
    UI()->caret = 1;
    // read_only was set after the first cut, so this cut only copies: the clipboard takes the one
    // selected byte while the text stays whole, and the paste after it is refused too.
    Tap({CTRL, KEY_X});
    EXPECT_EQ(ClipboardText(), "d");
    EXPECT_STREQ(FieldOf(b)->text, "d\xC3\xBCnya");
    Tap({CTRL, KEY_V});
    EXPECT_STREQ(FieldOf(b)->text, "d\xC3\xBCnya");
}

TEST_F(Clipboard, HiddenTextsNeverReachTheClipboard) {
    // Types 6 and 7 are the password and pin types of the insert tests. The clipboard is seeded
    // first, so an unchanged value shows that neither copy nor cut wrote to it.
    for (int type : {6, 7}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(SDL_SetClipboardText("\xC3\xB6nceki"), 0);
        Entity e = EditField("1234", type);
        // BeginEdit left the caret at the end, byte 4, so anchor 0 selects the whole text.
        UI()->anchor = 0;
        Tap({CTRL, KEY_C});
        Tap({CTRL, KEY_X});
        EXPECT_EQ(ClipboardText(), "\xC3\xB6nceki");
        EXPECT_STREQ(FieldOf(e)->text, "1234");
        EndEdit(&app, UI(), 0);
    }
}

TEST_F(Clipboard, PasteGoesThroughTheFieldsRules) {
    std::string big(100000, 'x');
    struct Case {
        const char* note;
        std::string clipboard;
        int content_type, line_type, limit;
        std::string after;
    };
    // Each case pastes into an empty field, so the field's rules decide what stays. For example,
    // in "a\r\nb\nc" the \r and the \n each become a space, giving "a  b c" with two spaces. The
    // 100000-byte paste stops at 4095 bytes, the most the text buffer holds.
    const Case cases[] = {
        {"character limit", "abcdef", 0, 0, 3, "abc"},
        {"line breaks become spaces", "a\r\nb\nc", 0, 0, 0, "a  b c"},
        {"line breaks kept on the newline type", "a\r\nb", 0, 2, 0, "a\nb"},
        {"name case", "ali\nveli", 4, 0, 0, "Ali Veli"},
        {"invalid bytes and surrogates dropped", "a\xFF" "b\xED\xA0\x80" "c", 0, 0, 0, "abc"},
        {"100 KB", big, 0, 0, 0, big.substr(0, 4095)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_EQ(SDL_SetClipboardText(c.clipboard.c_str()), 0);
        Entity e = EditField("", c.content_type, c.line_type);
        // The limit is set after BeginEdit, and 0 means no limit, as in the insert tests.
        FieldOf(e)->character_limit = c.limit;
        Tap({CTRL, KEY_V});
        EXPECT_EQ(std::string(FieldOf(e)->text), c.after);
        EXPECT_TRUE(ValidUtf8(FieldOf(e)->text));
        EndEdit(&app, UI(), 0);
    }
}

}  // namespace
