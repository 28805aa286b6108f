// Dropdown lists and the query functions driven through the input step with
// hand-made pointer and key events, frame by frame.

#include "tests/ui_input/ui_input_fixture.h"
#include "ui/dropdown/dropdown.h"

namespace {

struct DropdownInput : UIInputFixture {
    Entity dropdown = 0, list_template = 0, row = 0, button = 0;

    // A dropdown at (100, 100), 200 x 30; its list hangs below it with rows
    // 30 high at the top of a content 40 high, so rows sit at y 130, 160, 190.
    // A button right of the dropdown lies under the blocker while the list is open.
    void SetUp() override {
        UIInputFixture::SetUp();
        dropdown = Rect(canvas, 100, 100, 200, 30);
        list_template = Rect(dropdown, 0, 30, 200, 150);
        Entity content = Rect(list_template, 0, 0, 200, 40, false);
        row = Rect(content, 0, 0, 200, 30);
        Add<Toggle>(row, KST_TYPE_TOGGLE);
        Entity_SetActive(&app, list_template, 0);
        Dropdown* d = Add<Dropdown>(dropdown, KST_TYPE_DROPDOWN);
        std::strcpy(d->options, "Red\nGreen\nBlue");
        d->template_rect = list_template;
        Bind(&d->on_value_changed, "changed", EVENT_ARG_DYNAMIC);
        button = Rect(canvas, 400, 100, 100, 40);
        Bind(&Add<Button>(button, KST_TYPE_BUTTON)->on_click, "clicked");
        Render();
    }
    Dropdown* D() { return Get<Dropdown>(dropdown, KST_TYPE_DROPDOWN); }
    Entity Row(int32_t i) { return i < UI()->dropdown_row_count ? UI()->dropdown_rows[i] : 0; }
    static int RowY(int i) { return 145 + 30 * i; }
    void Tap(SDL_Scancode key) {
        Frame(Key(key, true));
        Frame(Key(key, false));
    }
};

TEST_F(DropdownInput, ClicksOpenChooseAndClose) {
    ClickAt(200, 115);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    ASSERT_EQ(UI()->dropdown_row_count, 3);
    EXPECT_EQ(UI()->selected, Row(0));
    ClickAt(200, RowY(2));
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    EXPECT_EQ(D()->value, 2);
    EXPECT_EQ(UI_DropdownChanged(&app, dropdown), 1);
    EXPECT_EQ(UI()->selected, dropdown);
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"changed=2.000000"});
    Frame();
    EXPECT_EQ(UI_DropdownChanged(&app, dropdown), 0);  // only in the frame of the change

    // The chosen row again: the list closes and nothing fires.
    ClickAt(200, 115);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    EXPECT_EQ(UI()->selected, Row(2));
    ClickAt(200, RowY(2));
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    EXPECT_EQ(CallbackLog().size(), 1u);

    // A click on the dropdown itself closes its open list.
    ClickAt(200, 115);
    ClickAt(200, 115);
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
}

TEST_F(DropdownInput, ThePressOnTheBlockerOnlyClosesTheList) {
    ClickAt(200, 115);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    ClickAt(450, 120);  // over the button, under the blocker
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    EXPECT_EQ(UI()->selected, dropdown);
    EXPECT_TRUE(CallbackLog().empty());
    ClickAt(450, 120);  // the list is gone: the button takes it
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"clicked"});
}

TEST_F(DropdownInput, ButtonClickedHoldsForTheFrameOfTheClickOnly) {
    Frame(Motion(450, 120));
    Frame(Mouse(1, true));
    EXPECT_EQ(UI_ButtonClicked(&app, button), 0);
    Frame(Mouse(1, false));
    EXPECT_EQ(UI_ButtonClicked(&app, button), 1);
    EXPECT_EQ(UI_GetPressTarget(&app), button);
    Frame();
    EXPECT_EQ(UI_ButtonClicked(&app, button), 0);
    EXPECT_EQ(UI_GetPointerTarget(&app), button);
    EXPECT_EQ(UI_IsPointerOverUI(&app), 1);
    EXPECT_EQ(UI_IsHovered(&app, button), 1);
}

TEST_F(DropdownInput, KeysMoveAmongTheRowsSubmitChoosesEscapeCloses) {
    UI_SetSelected(&app, dropdown);
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    EXPECT_EQ(UI()->selected, Row(0));
    // Right would reach the button; while the list is open it does not.
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(UI()->selected, Row(0));
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(UI()->selected, Row(1));
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_DOWN);  // past the last row: stays
    EXPECT_EQ(UI()->selected, Row(2));
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(UI()->selected, Row(1));
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    EXPECT_EQ(D()->value, 1);
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"changed=1.000000"});
    EXPECT_EQ(UI()->selected, dropdown);

    Tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    EXPECT_EQ(UI()->selected, Row(1));
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    EXPECT_EQ(UI()->selected, dropdown);
    EXPECT_EQ(D()->value, 1);
}

TEST_F(DropdownInput, ANonInteractableDropdownStaysShut) {
    D()->selectable.interactable = 0;
    Render();
    ClickAt(200, 115);
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    UI_DropdownShow(&app, dropdown);
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    UI_SetSelected(&app, dropdown);
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
}

TEST_F(DropdownInput, AfterAResetAPressReachesTheWidgetBeneath) {
    ClickAt(200, 115);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    Entity list = UI()->dropdown_list, blocker = UI()->dropdown_blocker;
    UI_Reset(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, list));
    EXPECT_FALSE(Entity_IsAlive(&app, blocker));
    EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    Render();
    ClickAt(450, 120);
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"clicked"});
}

}  // namespace

namespace {

TEST_F(DropdownInput, AListLeavingTheScreenOpensUpward) {
    RectOf(dropdown)->anchored_position[1] = -540;  // 30 above the bottom edge
    Render();
    ClickAt(200, 555);
    ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
    Frame();
    // The rows now stand above the dropdown, still first to last downward.
    int32_t first = UI_HitRectOf(UI(), Row(0)), last = UI_HitRectOf(UI(), Row(2));
    ASSERT_GE(first, 0);
    ASSERT_GE(last, 0);
    float first_top = UI()->hit_rects[first].origin[1], last_top = UI()->hit_rects[last].origin[1];
    EXPECT_LT(first_top, last_top);
    EXPECT_LT(last_top, 540.0f);
    ClickAt(200, 505);  // the middle of the last row, just above the dropdown
    EXPECT_EQ(D()->value, 2);
}

TEST_F(DropdownInput, ManyOptionsOpenManyRows) {
    std::string options;
    for (int i = 0; i < 100; i++) options += (i ? "\r\n" : "") + std::to_string(i);
    std::strcpy(D()->options, options.c_str());
    Entity icon = Rect(row, 0, 0, 10, 10);
    D()->item_image = icon;
    for (int i = 0; i < DROPDOWN_OPTION_IMAGES; i++) D()->option_images[i] = 1 + i;
    D()->value = 70;
    UI_DropdownShow(&app, dropdown);
    ASSERT_EQ(UI()->dropdown_row_count, 100);
    EXPECT_GE(UI()->dropdown_row_capacity, 100);
    EXPECT_EQ(UI()->selected, Row(70));
    auto icon_of = [&](int32_t j) { return Transform_FirstChild(&app, Row(j)); };
    EXPECT_EQ(Get<Image>(icon_of(63), KST_TYPE_IMAGE)->sprite, 64);
    EXPECT_EQ(Get<Image>(icon_of(64), KST_TYPE_IMAGE)->sprite, 0);  // past the 64 option images
    EXPECT_FALSE(Component_IsEnabled(&app, icon_of(64), KST_TYPE_IMAGE));
    Render();
    EXPECT_GT(UI()->hit_rect_count, 100);
}

}  // namespace
