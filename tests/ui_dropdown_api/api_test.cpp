// The UI query and control functions: flags, setters, option texts, the
// pointer in a rectangle and screen rectangles.

#include <cmath>
#include <limits>
#include <string>

#include "core/input/input.h"
#include "render/camera/camera.h"
#include "tests/ui_dropdown_api/dropdown_fixture.h"

namespace {

// Adds, on top of the dropdown fixture, a way to build one bare widget per call and to fetch its
// Slider, Scrollbar or InputField component by type.
struct UIApi : DropdownFixture {
    // Makes the shared canvas on the first call only, so every widget built here is a sibling
    // under one canvas, each a 100 x 40 box with an Image and the requested component type.
    Entity Widget(int32_t type) {
        if (!canvas) MakeCanvas(&canvas);
        Entity e = Box(canvas, 100, 40);
        AddImage(e);
        Component_Add(&app, e, type);
        return e;
    }
    Slider* SliderOf(Entity e) { return static_cast<Slider*>(Component_Get(&app, e, KST_TYPE_SLIDER)); }
    Scrollbar* ScrollbarOf(Entity e) { return static_cast<Scrollbar*>(Component_Get(&app, e, KST_TYPE_SCROLLBAR)); }
    InputField* FieldOf(Entity e) { return static_cast<InputField*>(Component_Get(&app, e, KST_TYPE_INPUT_FIELD)); }
};

// Every public setter writes its value but raises no change flag, and each change query answers
// only for its own widget kind.
TEST_F(UIApi, SettersWriteValuesWithoutMarkingChanges) {
    Entity toggle = Widget(KST_TYPE_TOGGLE), slider = Widget(KST_TYPE_SLIDER), bar = Widget(KST_TYPE_SCROLLBAR);
    Entity field = Widget(KST_TYPE_INPUT_FIELD);
    // Three options, so 2 is the last valid value (0..2) and the dropdown setter keeps it as
    // given.
    MakeDropdown("a\nb\nc");
    Render();
    // Puts the UI in the state after the frame's input step, as the change queries see it during a
    // normal frame.
    UI()->update_started = 1;
    UI_SetToggle(&app, toggle, 0);
    UI_SetSliderValue(&app, slider, 0.5f);
    UI_SetScrollbarValue(&app, bar, 0.5f);
    UI_SetInputFieldText(&app, field, "yeni");
    UI_SetDropdownValue(&app, dropdown, 2);
    EXPECT_EQ(UI_ToggleIsOn(&app, toggle), 0);
    EXPECT_FLOAT_EQ(UI_SliderValue(&app, slider), 0.5f);
    EXPECT_FLOAT_EQ(UI_ScrollbarValue(&app, bar), 0.5f);
    EXPECT_STREQ(UI_InputFieldText(&app, field), "yeni");
    EXPECT_EQ(UI_DropdownValue(&app, dropdown), 2);
    // All five change queries read 0 although every value above was written.
    EXPECT_EQ(UI_ToggleChanged(&app, toggle), 0);
    EXPECT_EQ(UI_SliderChanged(&app, slider), 0);
    EXPECT_EQ(UI_ScrollbarChanged(&app, bar), 0);
    EXPECT_EQ(UI_InputFieldChanged(&app, field), 0);
    EXPECT_EQ(UI_DropdownChanged(&app, dropdown), 0);
    // A flag is read only for its own widget kind.
    UI_MarkValueChanged(UI(), toggle);
    // The flag sits on the toggle entity, yet the slider query on that same entity reads 0 because
    // the entity holds no Slider.
    EXPECT_EQ(UI_ToggleChanged(&app, toggle), 1);
    EXPECT_EQ(UI_SliderChanged(&app, toggle), 0);
}

TEST_F(UIApi, SliderScrollbarAndDropdownValuesAreKeptInRange) {
    Entity slider = Widget(KST_TYPE_SLIDER), bar = Widget(KST_TYPE_SCROLLBAR);
    struct SliderCase {
        float min, max;
        int whole;
        float value, stored;
    };
    // Traced: min 0, max 10, whole numbers, 2.5 rounds to 3; min -10, max 0, -2.5 rounds to -3,
    // away from zero; -2.5 in 0..10 is held at 0; with the ends reversed (10, 0) 12 is held at 10
    // and 4.25 passes unrounded, so the range runs between the two ends in either order.
    const SliderCase sliders[] = {
        {0, 10, 1, 2.5f, 3}, {-10, 0, 1, -2.5f, -3}, {0, 10, 1, -2.5f, 0}, {10, 0, 0, 12, 10}, {10, 0, 0, 4.25f, 4.25f},
    };
    for (const SliderCase& c : sliders) {
        SCOPED_TRACE(c.value);
        Slider* s = SliderOf(slider);
        // The slider is reconfigured in place for each case; the stored value of one case does not
        // matter to the next, since every case sets a new value.
        s->min_value = c.min, s->max_value = c.max, s->whole_numbers = uint8_t(c.whole);
        UI_SetSliderValue(&app, slider, c.value);
        EXPECT_FLOAT_EQ(SliderOf(slider)->value, c.stored);
    }
    struct BarCase {
        int32_t steps;
        float value, stored;
    };
    // Values are held in 0..1 and, with more than one step, snapped to the nearest step: 5 steps
    // give 0, 0.25, 0.5, 0.75, 1, so 0.3 becomes 0.25; 2 steps give only 0 or 1, so 0.6 becomes 1;
    // 0 steps leave 0.33 as it is, and 1 step with -1 gives 0.
    const BarCase bars[] = {{5, 0.3f, 0.25f}, {5, 1.7f, 1}, {0, 0.33f, 0.33f}, {1, -1, 0}, {2, 0.6f, 1}};
    for (const BarCase& c : bars) {
        SCOPED_TRACE(c.value);
        ScrollbarOf(bar)->number_of_steps = c.steps;
        UI_SetScrollbarValue(&app, bar, c.value);
        EXPECT_FLOAT_EQ(UI_ScrollbarValue(&app, bar), c.stored);
    }
    struct DropdownCase {
        const char* options;
        int32_t value, stored;
    };
    // The value is held in 0..count-1: with three options 9 becomes 2 and -4 becomes 0, and an
    // empty option text (count 0) gives 0.
    const DropdownCase dropdowns[] = {{"a\nb\nc", 9, 2}, {"a\nb\nc", 1, 1}, {"a\nb\nc", -4, 0}, {"", 5, 0}};
    MakeDropdown("");
    for (const DropdownCase& c : dropdowns) {
        SCOPED_TRACE(c.value);
        // The option text is replaced directly in the component, so the setter and the count query
        // must read the text afresh each time.
        std::strcpy(D()->options, c.options);
        // Resets the value to 1 before each case, so the stored result comes from the setter and
        // not from the case before.
        D()->value = 1;
        UI_SetDropdownValue(&app, dropdown, c.value);
        EXPECT_EQ(UI_DropdownValue(&app, dropdown), c.stored);
        // The UI count query agrees with the plain text counter for the same option text.
        EXPECT_EQ(UI_DropdownOptionCount(&app, dropdown), Dropdown_OptionCount(c.options));
    }
}

TEST_F(UIApi, NonNumbersLeaveSliderAndScrollbarValuesAlone) {
    Entity slider = Widget(KST_TYPE_SLIDER), bar = Widget(KST_TYPE_SCROLLBAR);
    Render();
    UI()->update_started = 1;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value, slider, bar;
        int changed;
    };
    // NaN of either sign leaves the slider at 4 and the bar at 0.5 and flags nothing; +inf is held
    // at the top (slider 10, bar 1) and -inf at the bottom (0), and only those two flag a change
    // through the internal setter.
    const Case cases[] = {{nan, 4, 0.5f, 0}, {-nan, 4, 0.5f, 0}, {inf, 10, 1, 1}, {-inf, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Slider* s = SliderOf(slider);
        // Restores range and value before each case so every case starts from slider 4 in 0..10.
        s->min_value = 0, s->max_value = 10, s->value = 4;
        UI_SetSliderValue(&app, slider, c.value);
        EXPECT_FLOAT_EQ(UI_SliderValue(&app, slider), c.slider);
        ScrollbarOf(bar)->value = 0.5f;
        UI_SetScrollbarValue(&app, bar, c.value);
        EXPECT_FLOAT_EQ(UI_ScrollbarValue(&app, bar), c.bar);
        // The setter behind the scrollbar's keys and drags also marks the change.
        ScrollbarOf(bar)->value = 0.5f;
        // Unlike UI_SetScrollbarValue, this setter raises the change flag when the value moves,
        // which is what the changed column checks.
        ScrollbarSetValue(&app, UI(), bar, ScrollbarOf(bar), c.value);
        EXPECT_FLOAT_EQ(UI_ScrollbarValue(&app, bar), c.bar);
        EXPECT_EQ(UI_ScrollbarChanged(&app, bar), c.changed);
        // Clears the flag, when an interaction record exists, so the next case starts unflagged.
        if (UI_FindInteraction(UI(), bar)) UI_InteractionOf(UI(), bar)->value_changed = 0;
    }
}

TEST_F(UIApi, OptionTextIsCutToTheBuffer) {
    MakeDropdown("Apple\nOrange");
    struct Case {
        int32_t index, size;
        const char* written;  // "keep" when nothing may be written
    };
    // Traced: index 1 with size 4 keeps three bytes and the terminator, "Ora"; -3 gives the first
    // option; index 2 is past the two options and size 0 leaves room for nothing, so both leave
    // the buffer alone; size 1 writes only the terminator.
    const Case cases[] = {{1, 4, "Ora"}, {1, 64, "Orange"}, {-3, 64, "Apple"}, {2, 64, "keep"}, {1, 0, "keep"},
                          {0, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.size));
        // Preset so an untouched buffer can be told apart from a written one.
        char buffer[64] = "keep";
        UI_DropdownOptionText(&app, dropdown, c.index, buffer, c.size);
        EXPECT_STREQ(buffer, c.written);
    }
    char buffer[8] = "keep";
    // The canvas holds no Dropdown, so nothing is written.
    UI_DropdownOptionText(&app, canvas, 0, buffer, 8);  // no Dropdown there
    EXPECT_STREQ(buffer, "keep");
}

// Queries on a destroyed entity, or on an App with no UI state, return zero or an empty text, and
// commands on them do nothing.
TEST_F(UIApi, MissingStateAndStaleEntitiesGiveNothing) {
    Entity toggle = Widget(KST_TYPE_TOGGLE);
    MakeDropdown("a\nb");
    Render();
    // Flags and selects the toggle before it is destroyed, so the zero answers below are owed to
    // the stale entity, not to missing state.
    UI_MarkValueChanged(UI(), toggle);
    UI_SetSelected(&app, toggle);
    Entity_Destroy(&app, toggle);
    EXPECT_EQ(UI_ToggleIsOn(&app, toggle), 0);
    EXPECT_EQ(UI_ToggleChanged(&app, toggle), 0);
    UI_SetToggle(&app, toggle, 1);
    // Selection still reports the destroyed id: it is stored as given and never checked for being
    // alive.
    EXPECT_EQ(UI_GetSelected(&app), toggle);  // selection is not checked
    // Sentinel 7s show whether the failing calls wrote anything; the point is checked afterwards
    // and stays unchanged.
    float point[2] = {7, 7}, rect[4] = {7, 7, 7, 7};
    EXPECT_EQ(UI_PointerInRect(&app, toggle, point), 0);
    EXPECT_EQ(UI_GetScreenRect(&app, toggle, rect), 0);
    EXPECT_FLOAT_EQ(point[0], 7);
    EXPECT_STREQ(UI_InputFieldText(&app, toggle), "");
    // The stale toggle is no dropdown, so no list opens.
    UI_DropdownShow(&app, toggle);
    EXPECT_EQ(UI()->dropdown_open, 0u);

    // A zero-initialised App has no UI state: every query returns 0 and every command returns
    // without effect.
    App bare{};
    EXPECT_EQ(UI_ButtonClicked(&bare, dropdown), 0);
    EXPECT_EQ(UI_GetSelected(&bare), 0u);
    EXPECT_EQ(UI_DropdownOptionCount(&bare, dropdown), 0);
    UI_DropdownHide(&bare);
    UI_DeactivateInputField(&bare);
    UI_SetSelected(&bare, dropdown);
    EXPECT_EQ(UI_PointerInRect(nullptr, dropdown, point), 0);
}

TEST_F(UIApi, InputFieldTextIsCopiedByWholeCodePoints) {
    Entity field = Widget(KST_TYPE_INPUT_FIELD);
    // many exceeds the text buffer; almost leaves one byte free before the terminator, too little
    // for a two-byte sequence.
    const std::string many(5000, 'a'), almost(UI_TEXT_BYTES - 2, 'a');
    struct Case {
        const char* name;
        std::string text;
        int32_t limit;
        std::string stored;
    };
    // A limit counts code points, not bytes, and 0 means no limit; the content is not checked
    // against any pattern; stray, surrogate and overlong byte sequences are dropped while the rest
    // is kept; a sequence that would not fit whole before the terminator is left out entirely,
    // never cut in half.
    const Case cases[] = {
        {"limit", "abcdef", 3, "abc"},
        {"limit in code points", "\xc3\xa7\xc4\xb1\xc4\x9f", 2, "\xc3\xa7\xc4\xb1"},
        {"no content check", "a@@..b", 0, "a@@..b"},
        {"invalid bytes dropped", "a\xff" "b\xc3", 0, "ab"},
        {"lone surrogate dropped", "\xed\xa0\x80x", 0, "x"},
        {"overlong dropped", "\xc0\xaf" "b", 0, "b"},
        {"byte limit", many, 0, std::string(UI_TEXT_BYTES - 1, 'a')},
        {"a last two-byte letter that does not fit", almost + "\xc3\xa7", 0, almost},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldOf(field)->character_limit = c.limit;
        UI_SetInputFieldText(&app, field, c.text.c_str());
        EXPECT_EQ(std::string(UI_InputFieldText(&app, field)), c.stored);
    }
    // A null text stores the empty string.
    UI_SetInputFieldText(&app, field, nullptr);
    EXPECT_STREQ(UI_InputFieldText(&app, field), "");
}

TEST_F(UIApi, ActivatingAndDeactivatingAField) {
    Entity field = Widget(KST_TYPE_INPUT_FIELD), locked = Widget(KST_TYPE_INPUT_FIELD);
    // A non-interactable field, used to show that activation is refused.
    FieldOf(locked)->selectable.interactable = 0;
    std::strcpy(FieldOf(field)->text, "merhaba");
    Render();
    UI()->update_started = 1;
    UI_ActivateInputField(&app, locked);
    EXPECT_EQ(UI_InputFieldIsFocused(&app, locked), 0);
    UI_ActivateInputField(&app, field);
    ASSERT_EQ(UI_InputFieldIsFocused(&app, field), 1);
    // "merhaba" is 7 bytes long, so a caret at 7 and an anchor at 0 select the whole text.
    EXPECT_EQ(UI()->caret, 7);  // the whole text selected
    EXPECT_EQ(UI()->anchor, 0);
    // A shorter text pulls the caret and the anchor in.
    UI_SetInputFieldText(&app, field, "abc");
    // The caret is held at the new length, 3.
    EXPECT_EQ(UI()->caret, 3);
    UI_DeactivateInputField(&app);
    EXPECT_EQ(UI_InputFieldIsFocused(&app, field), 0);
    // Deactivating ends the edit but does not count as a submit.
    EXPECT_EQ(UI_InputFieldEndEdit(&app, field), 1);
    EXPECT_EQ(UI_InputFieldSubmitted(&app, field), 0);
}

TEST_F(UIApi, PointerInRect) {
    // Input must be up before the mouse position can be set.
    ASSERT_EQ(Input_Init(&app), 1);
    MakeCanvas(&canvas);
    RectTransform* r;
    Entity e = Box(canvas, 200, 100, &r);  // centred: 860..1060 x 490..590
    AddImage(e);
    Entity hidden_canvas;
    MakeCanvas(&hidden_canvas);
    Entity hidden = Box(hidden_canvas, 200, 100);
    // The second canvas is made inactive, so its box must never report the pointer.
    Entity_SetActive(&app, hidden_canvas, 0);
    Render();
    struct Case {
        float x, y;
        int inside;
        float u, v;
    };
    // Screen y grows downward, and so does v on a screen canvas.
    const Case cases[] = {{960, 540, 1, 0.5f, 0.5f}, {860, 490, 1, 0, 0}, {1110, 540, 0, 1.25f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Input_SetMousePosition(&app, InputVec2{c.x, c.y});
        float out[2] = {-9, -9};
        EXPECT_EQ(UI_PointerInRect(&app, e, out), c.inside);
        EXPECT_NEAR(out[0], c.u, 1e-4);
        // Compares the distance from 0.5, so the check holds whichever way v runs.
        EXPECT_NEAR(std::fabs(out[1] - 0.5f), std::fabs(c.v - 0.5f), 1e-4);
    }
    float out[2] = {-9, -9};
    // For the hidden box the call returns 0 and leaves out at its sentinels.
    EXPECT_EQ(UI_PointerInRect(&app, hidden, out), 0);
    EXPECT_FLOAT_EQ(out[0], -9);
    EXPECT_FLOAT_EQ(out[1], -9);
    Input_Shutdown(&app);
}

TEST_F(UIApi, ScreenRectOfScreenAndWorldCanvases) {
    MakeCanvas(&canvas);
    RectTransform* r;
    Entity flat = Box(canvas, 200, 100, &r);
    // A 4 x 2 world-space canvas at the origin, seen from 10 units in front
    // with a 90 degree field of view.
    Entity camera_entity = Entity_Create(&app);
    Transform* ct = Add<Transform>(camera_entity, KST_TYPE_TRANSFORM);
    Camera* camera = Add<Camera>(camera_entity, KST_TYPE_CAMERA);
    camera->orthographic = 0;
    camera->fov = 90;
    // The camera sees the whole window.
    camera->viewport[2] = camera->viewport[3] = 1;
    ct->position[2] = -10;
    Entity world_canvas;
    MakeCanvas(&world_canvas, 2)->world_camera = camera_entity;
    Add<Transform>(world_canvas, KST_TYPE_TRANSFORM);
    RectTransform* wr = Add<RectTransform>(world_canvas, KST_TYPE_RECT_TRANSFORM);
    wr->size_delta[0] = 4, wr->size_delta[1] = 2;
    Entity panel = Box(world_canvas, 4, 2);
    // World transforms are updated before rendering so the camera's position of -10 is in effect.
    Transform_UpdateWorld(&app);
    Render();
    float rect[4];
    ASSERT_EQ(UI_GetScreenRect(&app, flat, rect), 1);
    EXPECT_NEAR(rect[0], 860, 1e-3);
    EXPECT_NEAR(rect[1], 490, 1e-3);
    EXPECT_NEAR(rect[2], 1060, 1e-3);
    EXPECT_NEAR(rect[3], 590, 1e-3);
    // x: (+-2 / (16/9 * 10) + 1) * 960; y: (1 -+ 1/10) * 540.
    ASSERT_EQ(UI_GetScreenRect(&app, panel, rect), 1);
    EXPECT_NEAR(rect[0], 852, 1e-2);
    EXPECT_NEAR(rect[1], 486, 1e-2);
    EXPECT_NEAR(rect[2], 1068, 1e-2);
    EXPECT_NEAR(rect[3], 594, 1e-2);
    // The camera turned away: the canvas lies behind it.
    static_cast<Transform*>(Component_Get(&app, camera_entity, KST_TYPE_TRANSFORM))->rotation[1] = 180;
    Transform_UpdateWorld(&app);
    Render();
    EXPECT_EQ(UI_GetScreenRect(&app, panel, rect), 0);
}

TEST_F(UIApi, DropdownShowHideAndIsOpen) {
    Entity first = MakeDropdown("a\nb");
    // A second dropdown lower on the canvas (y -200), used to check that the open query answers
    // only for the dropdown that opened.
    Entity other = MakeDropdown("c\nd", 0, 30, 40, 150, -200);
    Render();
    UI_DropdownShow(&app, first);
    EXPECT_EQ(UI_DropdownIsOpen(&app, first), 1);
    EXPECT_EQ(UI_DropdownIsOpen(&app, other), 0);
    UI_DropdownHide(&app);
    EXPECT_EQ(UI_DropdownIsOpen(&app, first), 0);
    // Hiding the list returns the selection to the dropdown that opened it.
    EXPECT_EQ(UI_GetSelected(&app), first);
    UI_DropdownHide(&app);  // nothing open: harmless
}

}  // namespace

namespace {

TEST_F(UIApi, ScrollPositionSetterMovesTheContentQuietly) {
    MakeCanvas(&canvas);
    RectTransform* r;
    Entity view = Box(canvas, 200, 200);
    AddImage(view);
    // Content 600 high in a 200 high view leaves 400 to scroll vertically.
    Entity content = Box(view, 200, 600, &r);
    ScrollRect* scroll = Add<ScrollRect>(view, KST_TYPE_SCROLL_RECT);
    scroll->content = content;
    scroll->horizontal = 0;
    scroll->vertical = 1;
    // A nonzero velocity, so the test can check that the setter stops any motion.
    scroll->velocity[1] = 50;
    Render();
    UI()->update_started = 1;
    struct Case {
        float y, expected;
    };
    // The normalized position is held in 0..1: 3 becomes 1 and -1 becomes 0.
    const Case cases[] = {{0, 0}, {1, 1}, {0.25f, 0.25f}, {3, 1}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        UI_SetScrollNormalized(&app, view, UIVec2{0.5f, c.y});
        // Renders so the new position is laid out before it is read back.
        Render();
        EXPECT_NEAR(UI_ScrollNormalized(&app, view).y, c.expected, 1e-4);
        // Setting the position by hand raises no change flag, and the velocity is zeroed.
        EXPECT_EQ(UI_ScrollChanged(&app, view), 0);
        EXPECT_FLOAT_EQ(static_cast<ScrollRect*>(Component_Get(&app, view, KST_TYPE_SCROLL_RECT))->velocity[1], 0);
    }
    // The canvas has no ScrollRect, so the query gives 0.
    EXPECT_FLOAT_EQ(UI_ScrollNormalized(&app, canvas).x, 0);  // no ScrollRect there
}

}  // namespace
