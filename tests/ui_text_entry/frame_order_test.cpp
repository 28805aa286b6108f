// One frame's keys and typed text act on the edited field in the order they
// came, each with the modifiers held at its moment: a slow frame holds a
// letter and a Ctrl press together more often than a fast one.

#include <string>
#include <vector>

#include "tests/ui_text_entry/text_entry_fixture.h"

// A named namespace: the suite's files share one unit in batched builds.
namespace frame_order {

enum {
    KEY_A = 4, KEY_B = 5, KEY_C = 6, KEY_K = 14, KEY_M = 16, KEY_R = 21, KEY_S = 22, KEY_V = 25,
    RETURN = 40, BACKSPACE = 42, LEFT = 80, CTRL = 224, SHIFT = 225,
};

struct FrameOrder : TextEntryClipboardFixture {
    // One UI frame of these events at `ms`.
    void Events(const std::vector<SDL_Event>& events, uint64_t ms) {
        UI_SetClockOverride(1, ms);
        Input_BeginFrame(&app);
        for (const SDL_Event& e : events) Input_ProcessEventAged(&app, &e, 0);
        Input_EndEvents(&app);
        EditKeyboard(&app, UI());
    }
};

SDL_Event Down(int key) { return TextEntryFixture::Key(key, true); }
SDL_Event Up(int key) { return TextEntryFixture::Key(key, false); }
SDL_Event Text(const char* text) { return TextEntryFixture::Typed(text); }

TEST_F(FrameOrder, KeysAndTextActInTheOrderTheyCame) {
    struct Case {
        const char* note;
        std::vector<std::vector<SDL_Event>> frames;
        const char* text;
        int32_t caret, anchor;
        const char* clipboard;
        int editing;
    };
    const Case cases[] = {
        {"s, then Ctrl goes down", {{Down(KEY_S), Text("s"), Up(KEY_S), Down(CTRL)}},
         "uzun bir metins", 15, 15, "PANO", 1},
        {"a, then Ctrl goes down; b in the next frame",
         {{Down(KEY_A), Text("a"), Up(KEY_A), Down(CTRL)}, {Up(CTRL), Down(KEY_B), Text("b"), Up(KEY_B)}},
         "uzun bir metinab", 16, 16, "PANO", 1},
        {"a, then Ctrl+Backspace", {{Down(KEY_A), Text("a"), Up(KEY_A), Down(CTRL), Down(BACKSPACE)}},
         "uzun bir ", 9, 9, "PANO", 1},
        {"a, then Ctrl+V", {{Down(KEY_A), Text("a"), Up(KEY_A), Down(CTRL), Down(KEY_V)}},
         "uzun bir metinaPANO", 19, 19, "PANO", 1},
        {"v, then Ctrl goes down", {{Down(KEY_V), Text("v"), Up(KEY_V), Down(CTRL)}},
         "uzun bir metinv", 15, 15, "PANO", 1},
        {"a letter before Ctrl+A is selected with the rest", {{Down(KEY_K), Text("k"), Up(KEY_K), Down(CTRL), Down(KEY_A)}},
         "uzun bir metink", 15, 0, "PANO", 1},
        {"letters after a quick Ctrl+A replace the selection",
         {{Down(CTRL), Down(KEY_A), Up(KEY_A), Up(CTRL), Down(KEY_R), Text("r"), Up(KEY_R), Down(KEY_S), Text("s")}},
         "rs", 2, 2, "PANO", 1},
        {"Ctrl+A, Ctrl+C, then a letter",
         {{Down(CTRL), Down(KEY_A), Up(KEY_A), Down(KEY_C), Up(KEY_C), Up(CTRL), Down(KEY_K), Text("k")}},
         "k", 1, 1, "uzun bir metin", 1},
        {"Shift+Left, then a letter", {{Down(SHIFT), Down(LEFT), Up(LEFT), Up(SHIFT), Down(KEY_K), Text("k")}},
         "uzun bir metik", 14, 14, "PANO", 1},
        {"Backspace twice", {{Down(BACKSPACE), Up(BACKSPACE), Down(BACKSPACE), Up(BACKSPACE)}},
         "uzun bir met", 12, 12, "PANO", 1},
        {"a chord split over two frames", {{Down(CTRL)}, {Down(KEY_V), Up(KEY_V), Up(CTRL)}},
         "uzun bir metinPANO", 18, 18, "PANO", 1},
        // Enter submits what was typed before it; what follows is not for the field.
        {"k, Enter, m", {{Down(KEY_K), Text("k"), Up(KEY_K), Down(RETURN), Down(KEY_M), Text("m")}},
         "uzun bir metink", -1, -1, "PANO", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Input_ReleaseAll(&app);
        Events({}, 1000);
        ASSERT_EQ(SDL_SetClipboardText("PANO"), 0) << SDL_GetError();
        Entity e = Field("uzun bir metin");
        BeginEdit(&app, UI(), e, 0);
        uint64_t ms = 2000;
        for (const std::vector<SDL_Event>& frame : c.frames) Events(frame, ms += 16);
        EXPECT_STREQ(FieldOf(e)->text, c.text);
        EXPECT_EQ(ClipboardText(), c.clipboard);
        EXPECT_EQ(UI()->editing == e, c.editing == 1);
        if (c.editing) {
            EXPECT_EQ(UI()->caret, c.caret);
            EXPECT_EQ(UI()->anchor, c.anchor);
        } else {
            EXPECT_EQ(Record(e)->submitted, 1);
            EXPECT_EQ(Record(e)->value_changed, 1);
        }
        EndEdit(&app, UI(), 0);
    }
}

}  // namespace frame_order
