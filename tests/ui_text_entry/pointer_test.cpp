// The caret under the pointer: clicks, Shift-clicks, dragging the selection
// and double clicks on the UI clock.

#include <array>

#include "tests/ui_text_entry/text_entry_fixture.h"

namespace {

struct Pointer : TextEntryFixture {
    // "merhaba dünya": 13 characters in 14 bytes; ü (character and byte 9) is
    // two bytes long, so character 10 starts at byte 11.
    Entity field = 0;
    void Edit(int content_type = 0) {
        field = Field("merhaba d\xC3\xBCnya", content_type);
        BeginEdit(&app, UI(), field, 0);
        Render();
    }
    std::array<float, 2> At(int32_t character) {
        std::array<float, 2> p{};
        StopPixel(field, character, p.data());
        return p;
    }
};

TEST_F(Pointer, ClickPlacesAndDragExtendsTheSelection) {
    Edit();
    ClickAt(At(3).data(), 10000);
    EXPECT_EQ(UI()->caret, 3);
    EXPECT_EQ(UI()->anchor, 3);
    EXPECT_EQ(UI()->mouse_selecting, 1);
    EXPECT_FLOAT_EQ(UI()->caret_blink_start, 10.0f);

    // Held: the caret follows, the anchor stays.
    UI_SetClockOverride(1, 10300);
    auto to = At(10);
    Input_BeginFrame(&app);
    SDL_Event motion = Motion(to[0], to[1]);
    Input_ProcessEventAged(&app, &motion, 0);
    Input_EndEvents(&app);
    Render();
    EditPointer(&app, UI(), 0);
    EXPECT_EQ(UI()->caret, 11);  // after the two-byte ü
    EXPECT_EQ(UI()->anchor, 3);
    EditEndMouseSelection(&app, UI());
    EXPECT_EQ(UI()->mouse_selecting, 0);

    // Shift keeps the anchor of a later click.
    ClickAt(At(12).data(), 12000, true);
    EXPECT_EQ(UI()->caret, 13);
    EXPECT_EQ(UI()->anchor, 3);

    // Past the end of the line, the closest stop is the end.
    auto end = At(13);
    float beyond[2] = {end[0] + 80, end[1]};
    ClickAt(beyond, 14000);
    EXPECT_EQ(UI()->caret, 14);
    EXPECT_EQ(UI()->anchor, 14);
}

TEST_F(Pointer, DoubleClickSelectsAWordUnlessTextIsHidden) {
    struct Case {
        const char* note;
        int content_type;
        uint64_t gap_ms;
        float dx, dy;
        int32_t anchor, caret;
    };
    const Case cases[] = {
        {"double click", 0, 400, 1, 0, 8, 14},
        {"at the time limit", 0, 500, 3, -3, 8, 14},
        {"too late", 0, 501, 0, 0, 9, 9},
        {"too far", 0, 100, 4, 0, 9, 9},
        {"password", 6, 100, 0, 0, 9, 9},
        {"pin", 7, 100, 0, 0, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        World_Clear(&app);
        MakeCanvas(&canvas);
        Edit(c.content_type);
        auto p = At(9);
        ClickAt(p.data(), 50000);
        float second[2] = {p[0] + c.dx, p[1] + c.dy};
        ClickAt(second, 50000 + c.gap_ms);
        EXPECT_EQ(UI()->anchor, c.anchor);
        EXPECT_EQ(UI()->caret, c.caret);
        EXPECT_EQ(UI()->mouse_selecting, c.anchor == c.caret);
        EXPECT_EQ(UI()->last_click_time, 50000 + c.gap_ms);
        EndEdit(&app, UI(), 0);
    }
}

}  // namespace
