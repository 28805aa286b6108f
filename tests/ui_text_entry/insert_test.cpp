// Text insertion: what each content type takes, the character and byte
// limits, malformed UTF-8, and word moves.

#include <string>

#include "tests/ui_text_entry/text_entry_fixture.h"

namespace {

// A bare UIState and InputField with no App: Replace acts on them directly, so these tests need no
// world.
struct Insert : ::testing::Test {
    UIState ui{};
    InputField field{};
};

TEST_F(Insert, ContentTypesKeepWhatTheyAccept) {
    struct Case {
        const char* note;
        int content_type;
        int line_type;
        const char* before;
        int32_t from, to;
        const char* typed;
        const char* after;
        int32_t caret;
    };
    // Each case puts "before" in a fresh field, replaces the bytes from..to with the typed text,
    // and checks the text and the caret. The name type capitalizes a letter at the start or after
    // a space and drops digits and signs, so "a1-b." gives "Ab". The integer type keeps a minus
    // only at the start, so "-1-2a" gives "-12".
    const Case cases[] = {
        {"name capitals", 4, 0, "", 0, 0, "ali veli", "Ali Veli", 8},
        {"name dotted capital i", 4, 0, "", 0, 0, "istanbul", "\xC4\xB0stanbul", 9},
        {"name lower dotless i after a letter", 4, 0, "A", 1, 1, "I\xC5\x9EIK", "A\xC4\xB1\xC5\x9F\xC4\xB1k", 8},
        {"name Turkish pairs upper", 4, 0, "", 0, 0, "\xC3\xA7 \xC3\xB6 \xC3\xBC \xC4\x9F \xC5\x9F",
         "\xC3\x87 \xC3\x96 \xC3\x9C \xC4\x9E \xC5\x9E", 14},
        {"name Turkish pairs lower", 4, 0, "", 0, 0, "A\xC3\x87\xC3\x96\xC3\x9C\xC4\x9E\xC5\x9E",
         "A\xC3\xA7\xC3\xB6\xC3\xBC\xC4\x9F\xC5\x9F", 11},
        {"name dotless and dotted i switch", 4, 0, "", 0, 0, "\xC4\xB1\xC4\xB0", "Ii", 2},
        {"name leading space and apostrophe", 4, 0, "", 0, 0, " 'ali", "Ali", 3},
        {"name second space", 4, 0, "", 0, 0, "ali  veli", "Ali Veli", 8},
        {"name apostrophe after a space", 4, 0, "", 0, 0, "ali 'veli", "Ali Veli", 8},
        {"name apostrophe after a letter", 4, 0, "", 0, 0, "o'neil", "O'neil", 6},
        {"name digits and signs dropped", 4, 0, "", 0, 0, "a1-b.", "Ab", 2},
        {"name Latin letter as typed, Greek unchanged", 4, 0, "", 0, 0, "\xC3\xA9\xCE\xB1", "\xC3\xA9\xCE\xB1", 4},
        {"integer minus once, at the start", 1, 0, "", 0, 0, "-1-2a", "-12", 3},
        {"integer minus not inside", 1, 0, "5", 1, 1, "-", "5", 1},
        {"integer minus before digits", 1, 0, "12", 0, 0, "-", "-12", 1},
        {"integer minus not twice", 1, 0, "-12", 0, 0, "-", "-12", 0},
        {"decimal one separator", 2, 0, "", 0, 0, "-1.5,2", "-1.52", 5},
        {"decimal comma", 2, 0, "3", 1, 1, ",14.", "3,14", 4},
        {"decimal separator already after", 2, 0, ".5", 0, 0, "1,", "1.5", 1},
        {"alphanumeric", 3, 0, "", 0, 0, "a-b_\xC3\xA7\xCE\xA9\xC3\x97!", "ab\xC3\xA7\xCE\xA9", 6},
        {"email", 5, 0, "", 0, 0, "ali+x_y@ev@com..tr", "ali+x_y@evcom.tr", 16},
        {"email signs", 5, 0, "", 0, 0, "a!#$%&'*/=?^`{|}~ ()<>,;:\"[]\\b", "a!#$%&'*/=?^`{|}~b", 18},
        {"email @ already after the caret", 5, 0, "@x", 0, 0, "a@", "a@x", 1},
        {"pin digits only", 7, 0, "", 0, 0, "12a-34", "1234", 4},
        {"password keeps everything printable", 6, 0, "", 0, 0, "p w!\xC3\xBC", "p w!\xC3\xBC", 6},
        {"line break on single line dropped", 0, 0, "", 0, 0, "a\nb\r\tc\x7f", "abc", 3},
        {"line break kept on the newline type", 0, 2, "", 0, 0, "a\r\nb", "a\nb", 3},
        {"line break dropped on submitting lines", 0, 1, "", 0, 0, "a\nb", "ab", 2},
        {"line break dropped for integers", 1, 2, "", 0, 0, "1\n2", "12", 2},
        {"selection replaced, ends in either order", 0, 0, "merhaba", 5, 2, "XY", "meXYba", 4},
        {"indices clamped", 0, 0, "abc", -4, 99, "z", "z", 1},
        {"index inside a character", 0, 0, "\xC3\xBC" "x", 1, 1, "a", "a\xC3\xBC" "x", 1},
        {"invalid bytes dropped", 0, 0, "", 0, 0, "a\xFF" "b\x80\xC3", "ab", 2},
        {"overlong and surrogates dropped", 0, 0, "", 0, 0, "\xC0\xAF" "x\xED\xA0\x80y\xF4\x90\x80\x80", "xy", 2},
        {"four-byte characters kept", 0, 0, "", 0, 0, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The field is reset so that no case sees the previous one's text or types.
        field = {};
        field.content_type = c.content_type;
        field.line_type = c.line_type;
        std::strcpy(field.text, c.before);
        Replace(&ui, &field, c.from, c.to, c.typed);
        EXPECT_STREQ(field.text, c.after);
        EXPECT_EQ(ui.caret, c.caret);
        // After any insertion the anchor equals the caret: the selection collapses to the end of
        // what was inserted.
        EXPECT_EQ(ui.anchor, c.caret);
    }
}

TEST_F(Insert, CharacterLimitCountsCodePointsAndEndsTheInsertion) {
    struct Case {
        int32_t limit;
        const char* before;
        const char* typed;
        const char* after;
    };
    // The limit counts code points, not bytes, so three two-byte letters fit a limit of 3. With
    // "ab" and limit 3 only "x" fits, and the rest of the insertion stops. A text already over the
    // limit takes nothing, and 0 or -1 mean no limit.
    const Case cases[] = {
        {3, "", "abcdef", "abc"},
        {3, "", "\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7", "\xC3\xA7\xC3\xA7\xC3\xA7"},
        {3, "ab", "xyz", "abx"},
        {3, "abcd", "x", "abcd"},  // already over: nothing more
        {0, "", "abcdef", "abcdef"},
        {-1, "", "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field = {};
        field.character_limit = c.limit;
        std::strcpy(field.text, c.before);
        // Both indices are the byte length of "before", so the text is inserted at its end.
        Replace(&ui, &field, int32_t(std::strlen(c.before)), int32_t(std::strlen(c.before)), c.typed);
        EXPECT_STREQ(field.text, c.after);
    }
}

TEST_F(Insert, BufferNeverHoldsMoreThan4095Bytes) {
    // 100 KB of two-byte letters: the first that does not fit ends the insertion.
    std::string big;
    for (int i = 0; i < 50000; i++) big += "\xC3\xA9";
    // Replace returns 1 because the text changed. Two-byte letters fill 4094 bytes: one more
    // letter would need 4096, so the insertion stops at 2047 letters instead of splitting one.
    EXPECT_EQ(Replace(&ui, &field, 0, 0, big.c_str()), 1);
    EXPECT_EQ(std::strlen(field.text), 4094u);
    EXPECT_TRUE(ValidUtf8(field.text));
    // Inserted before a suffix, the suffix stays whole.
    std::strcpy(field.text, "son");
    Replace(&ui, &field, 0, 0, std::string(100000, 'a').c_str());
    // With the three bytes of "son" kept, 4092 single bytes fit before them, 4095 in all, and the
    // caret ends after them at 4092.
    EXPECT_EQ(std::strlen(field.text), 4095u);
    EXPECT_EQ(std::string(field.text).substr(4092), "son");
    EXPECT_EQ(ui.caret, 4092);
    // A NUL byte inside text given with its length is dropped like any control.
    std::strcpy(field.text, "");
    // The explicit length 3 makes the NUL part of the input rather than its end.
    Replace(&ui, &field, 0, 0, "a\0b", 3);
    EXPECT_STREQ(field.text, "ab");
}

TEST_F(Insert, ReportsWhetherTheTextChanged) {
    std::strcpy(field.text, "abc");
    // Replacing "b" with "b" changes nothing, so Replace returns 0, yet the caret still moves to
    // the end of the insertion, 2.
    EXPECT_EQ(Replace(&ui, &field, 1, 2, "b"), 0);
    EXPECT_EQ(ui.caret, 2);
    EXPECT_EQ(Replace(&ui, &field, 1, 1, ""), 0);
    // The control byte is filtered out, leaving an empty insertion and no change.
    EXPECT_EQ(Replace(&ui, &field, 1, 1, "\x01"), 0);  // all dropped
    // Deleting all three bytes is a change, so Replace returns 1.
    EXPECT_EQ(Replace(&ui, &field, 0, 3, ""), 1);
    EXPECT_STREQ(field.text, "");
}

TEST(WordMoves, StopAtWordStartsByWholeCharacters) {
    // "gül_1, dünya  Ωμέγα" with byte offsets: g0 ü1 l3 _4 15 ,6 ' '7 d8 ü9 n11 y12 a13 ' '14 ' '15 Ω16
    const char* text = "g\xC3\xBCl_1, d\xC3\xBCnya  \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";
    struct Case {
        int32_t from, right, left;
    };
    // WordRight goes to the next word start: from anywhere in "gül_1," it reaches 8, so the
    // underscore and digit belong to the word while the comma and space do not. WordLeft goes to
    // the start of the current or previous word: 8 goes to 0, 9 goes to 8, and 26 goes to 16. At
    // the end, 26, WordRight stays put.
    const Case cases[] = {
        {0, 8, 0}, {1, 8, 0}, {3, 8, 0}, {6, 8, 0}, {8, 16, 0}, {9, 16, 8}, {14, 16, 8}, {16, 26, 8}, {26, 26, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(WordRight(text, c.from), c.right);
        EXPECT_EQ(WordLeft(text, c.from), c.left);
    }
    int32_t start, end;
    // The range is in whole letters: 8 to 14, where 14 is the first space after the word.
    WordAt(text, 10, &start, &end);  // inside the ü of dünya
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 14);
    WordAt(text, 7, &start, &end);  // on the space after the comma: the word before ends there
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 7);
}

}  // namespace
