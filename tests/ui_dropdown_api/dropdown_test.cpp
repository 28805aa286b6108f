// Dropdown lists: option lines, opening a list from its template, choosing,
// closing and the blocker's share of pointer and navigation input.

#include <string>

#include "tests/common/small_stack.h"
#include "tests/ui_dropdown_api/dropdown_fixture.h"

namespace {

using UIDropdown = DropdownFixture;

// Option text rules: an empty text has 0 options; a trailing break adds an empty last option;
// "\r\n" counts as one break; a lone "\r" is no break, yet the label stops at it.
TEST(UIDropdownOptions, LinesAndLabels) {
    struct Case {
        const char* options;
        int32_t count;
        int32_t index;
        size_t size;
        int exists;
        const char* label;
    };
    // Traced: "A\r\nB\r\n" has 3 options, the last empty; an out-of-range index returns 0 and
    // writes an empty string; size 4 cuts "Orange" to "Ora" and size 1 leaves only the terminator.
    const Case cases[] = {
        {"", 0, 0, 16, 0, ""},
        {"Red\nGreen\nBlue", 3, 1, 16, 1, "Green"},
        {"Red\nGreen\nBlue", 3, 3, 16, 0, ""},
        {"Red\nGreen\nBlue", 3, -1, 16, 0, ""},
        {"Red\n", 2, 1, 16, 1, ""},
        {"A\r\nB\r\n", 3, 0, 16, 1, "A"},
        {"A\r\nB\r\n", 3, 1, 16, 1, "B"},
        {"\n\n", 3, 2, 16, 1, ""},
        {"Orange", 1, 0, 4, 1, "Ora"},
        {"Orange", 1, 0, 1, 1, ""},
        {"x\ry", 1, 0, 16, 1, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " #" + std::to_string(c.index));
        EXPECT_EQ(Dropdown_OptionCount(c.options), c.count);
        char out[16] = "untouched";
        EXPECT_EQ(Dropdown_OptionLabel(c.options, c.index, out, c.size), c.exists);
        EXPECT_STREQ(out, c.label);
    }
    char keep[4] = "abc";
    // With size 0 the label is reported as present but nothing is written.
    EXPECT_EQ(Dropdown_OptionLabel("Red", 0, keep, 0), 1);
    EXPECT_STREQ(keep, "abc");
}

TEST(UIDropdownOptions, LongTextsStayWithinTheField) {
    // 4095 bytes of one label, and a text of more than 64 short lines.
    std::string one(UI_TEXT_BYTES - 1, 'a');
    static char label[UI_TEXT_BYTES];
    EXPECT_EQ(Dropdown_OptionCount(one.c_str()), 1);
    Dropdown_OptionLabel(one.c_str(), 0, label, sizeof label);
    EXPECT_EQ(std::strlen(label), one.size());
    std::string many;
    for (int i = 0; i < 100; i++) many += "o" + std::to_string(i) + "\r\n";
    // 100 lines, each ending in "\r\n", count 101 options, and the label of option 99 is found far
    // past 64 lines.
    EXPECT_EQ(Dropdown_OptionCount(many.c_str()), 101);
    Dropdown_OptionLabel(many.c_str(), 99, label, sizeof label);
    EXPECT_STREQ(label, "o99");
}

TEST_F(UIDropdown, OpensOneRowPerOption) {
    struct Case {
        const char* options;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"Red\nGreen\nBlue", {"Red", "Green", "Blue"}},
        {"Red\n", {"Red", ""}},
        {"Kirmizi\r\nYesil", {"Kirmizi", "Yesil"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Clears the world and forgets the canvas so each case builds a fresh dropdown.
        World_Clear(&app);
        canvas = 0;
        MakeDropdown(c.options);
        Render();
        UI_DropdownShow(&app, dropdown);
        ASSERT_EQ(UI_DropdownIsOpen(&app, dropdown), 1);
        ASSERT_EQ(UI()->dropdown_row_count, int32_t(c.labels.size()));
        EXPECT_TRUE(Entity_IsActive(&app, UI()->dropdown_list));
        // The list shown is a copy; the template remains inactive.
        EXPECT_FALSE(Entity_IsActive(&app, list_template));  // the template itself stays hidden
        for (size_t j = 0; j < c.labels.size(); j++) {
            EXPECT_STREQ(TextOf(RowLabel(int32_t(j))), c.labels[j].c_str());
            // Every row hangs under the same content entity.
            EXPECT_EQ(Transform_GetParent(&app, Row(int32_t(j))), Transform_GetParent(&app, Row(0)));
        }
        // With no options nothing can be selected, so the selection stays on the dropdown, and the
        // copied list keeps its first row but inactive.
        if (c.labels.empty()) {
            EXPECT_EQ(UI()->selected, dropdown);
            // The list's own first row is hidden, not destroyed.
            Entity first = Dropdown_FirstToggle(&app, UI()->dropdown_list);
            ASSERT_NE(first, 0u);
            EXPECT_FALSE(Entity_IsActiveSelf(&app, first));
        } else {
            EXPECT_EQ(UI()->selected, Row(0));
        }
        UI_DropdownHide(&app);
        EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), 0);
    }
}

TEST_F(UIDropdown, ValueSelectsItsRowWithOnlyThatToggleOn) {
    MakeDropdown("Red\nGreen\nBlue", 1);
    Render();
    UI_DropdownShow(&app, dropdown);
    ASSERT_EQ(UI()->dropdown_row_count, 3);
    EXPECT_EQ(UI()->selected, Row(1));
    // Only the toggle of the chosen row is on.
    for (int32_t j = 0; j < 3; j++) EXPECT_EQ(ToggleOf(Row(j))->is_on, j == 1) << j;
    // An out-of-range value selects the first row.
    D()->value = 7;
    UI_DropdownShow(&app, dropdown);
    EXPECT_EQ(UI()->selected, Row(0));
}

TEST_F(UIDropdown, RowGeometryAndContentHeight) {
    struct Case {
        float row, content, list;
        float content_after, list_after;
        float row_positions[3];
    };
    // Row 30 high at the top of a content 40 high: the row's bottom sits 10
    // above the content's, so three rows need 100. The list shrinks to fit
    // but never grows past its template.
    const Case cases[] = {
        {30, 40, 150, 100, 100, {100, 70, 40}},
        {30, 40, 80, 100, 80, {100, 70, 40}},
        {20, 20, 150, 60, 60, {60, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        World_Clear(&app);
        canvas = 0;
        MakeDropdown("Red\nGreen\nBlue", 0, c.row, c.content, c.list);
        Render();
        UI_DropdownShow(&app, dropdown);
        ASSERT_EQ(UI()->dropdown_row_count, 3);
        Entity list_content = Transform_GetParent(&app, Row(0));
        EXPECT_FLOAT_EQ(Rect(list_content)->size_delta[1], c.content_after);
        EXPECT_FLOAT_EQ(Rect(UI()->dropdown_list)->size_delta[1], c.list_after);
        for (int32_t j = 0; j < 3; j++) {
            const RectTransform* r = Rect(Row(j));
            EXPECT_FLOAT_EQ(r->anchor_min[1], 0);
            EXPECT_FLOAT_EQ(r->anchor_max[1], 0);
            EXPECT_FLOAT_EQ(r->size_delta[1], c.row);
            EXPECT_FLOAT_EQ(r->anchored_position[1], c.row_positions[j]) << j;
        }
        // Drawn, row 0 is the topmost on the screen.
        Render();
        float x0, y0, x2, y2;
        CentreOf(Row(0), &x0, &y0);
        CentreOf(Row(2), &x2, &y2);
        // Screen y grows downward, so row 2 lies two row heights below row 0.
        EXPECT_NEAR(y2 - y0, 2 * c.row, 1e-3);
    }
}

TEST_F(UIDropdown, ChoosingARowSetsTheValueOnlyWhenItDiffers) {
    MakeDropdown("Red\nGreen\nBlue", 1);
    Render();
    UI()->update_started = 1;  // as after the frame's input step
    struct Step {
        int32_t row;
        int32_t value_after;
        int changed;
    };
    // Choosing the row already chosen keeps value 1 and flags nothing; choosing row 2 sets value 2
    // and flags the change.
    const Step steps[] = {{1, 1, 0}, {2, 2, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.row);
        // Clears interactions and the dropdown's flag before each step so the second step's flag
        // cannot come from the first.
        UI_ClearInteractions(UI());
        if (UIInteraction* r = UI_InteractionOf(UI(), dropdown)) r->value_changed = 0;
        UI_DropdownShow(&app, dropdown);
        Entity list = UI()->dropdown_list, blocker = UI()->dropdown_blocker;
        // The dropdown itself is not a row, so the click is not taken here.
        EXPECT_EQ(DropdownChooseRow(&app, UI(), dropdown), 0);  // not a row: Click goes on
        ASSERT_EQ(DropdownChooseRow(&app, UI(), Row(s.row)), 1);
        EXPECT_EQ(D()->value, s.value_after);
        EXPECT_EQ(UI_DropdownChanged(&app, dropdown), s.changed);
        // After a choice the list and blocker are destroyed, no rows remain and the selection goes
        // back to the dropdown.
        EXPECT_EQ(UI()->dropdown_open, 0u);
        EXPECT_EQ(UI()->dropdown_row_count, 0);
        EXPECT_FALSE(Entity_IsAlive(&app, list));
        EXPECT_FALSE(Entity_IsAlive(&app, blocker));
        EXPECT_EQ(UI()->selected, dropdown);
    }
}

TEST_F(UIDropdown, UnusableDropdownsAndTemplatesOpenNothing) {
    struct Case {
        const char* name;
        void (*spoil)(DropdownFixture*);
    };
    const Case cases[] = {
        {"not interactable", [](DropdownFixture* f) { f->D()->selectable.interactable = 0; }},
        {"disabled", [](DropdownFixture* f) { Component_SetEnabled(&f->app, f->dropdown, KST_TYPE_DROPDOWN, 0); }},
        {"no template", [](DropdownFixture* f) { f->D()->template_rect = 0; }},
        {"template gone", [](DropdownFixture* f) { Entity_Destroy(&f->app, f->list_template); }},
        {"no toggle", [](DropdownFixture* f) { Component_Remove(&f->app, f->row, KST_TYPE_TOGGLE); }},
        {"row deeper than 32 levels",
         [](DropdownFixture* f) {
             Component_Remove(&f->app, f->row, KST_TYPE_TOGGLE);
             Entity deep = f->row;
             // Walks 33 levels down through Child from the row and puts the only toggle at the
             // bottom, beyond the 32-level depth the case name sets.
             for (int i = 0; i < 33; i++) deep = f->Child(deep);
             f->Add<Toggle>(deep, KST_TYPE_TOGGLE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World_Clear(&app);
        canvas = 0;
        MakeDropdown("Red\nGreen");
        Render();
        c.spoil(this);
        int32_t before = Entity_Count(&app);
        UI_DropdownShow(&app, dropdown);
        // Both the public and the internal show are tried, and neither may open anything.
        ShowDropdown(&app, UI(), dropdown);
        EXPECT_EQ(UI()->dropdown_open, 0u);
        EXPECT_EQ(UI()->dropdown_list, 0u);
        EXPECT_EQ(UI()->dropdown_blocker, 0u);
        // The same entity count shows that a refused open leaves no partly built list behind.
        EXPECT_EQ(Entity_Count(&app), before);  // nothing half-made is left behind
    }
}

TEST_F(UIDropdown, TheItemTextOutsideTheRowLeavesLabelsAlone) {
    MakeDropdown("Red\nGreen");
    // The caption lies outside the row, so the copied labels are left as the template wrote them.
    D()->item_text = caption;  // not inside the row
    Render();
    UI_DropdownShow(&app, dropdown);
    ASSERT_EQ(UI()->dropdown_row_count, 2);
    // "Option" is the template label's own text.
    EXPECT_STREQ(TextOf(RowLabel(1)), "Option");
}

TEST_F(UIDropdown, OptionImagesFollowTheRows) {
    MakeDropdown("a\nb\nc");
    Entity icon = Box(row, 20, 20);
    AddImage(icon);
    D()->item_image = icon;
    // Option 1 has no image (0), so its row's icon gets sprite 0 and its Image is disabled.
    D()->option_images[0] = 5;
    D()->option_images[2] = 7;
    Render();
    UI_DropdownShow(&app, dropdown);
    ASSERT_EQ(UI()->dropdown_row_count, 3);
    const int32_t sprites[3] = {5, 0, 7};
    for (int32_t j = 0; j < 3; j++) {
        // The icon was created after the label under the row, so it is the label's next sibling.
        Entity row_icon = Transform_NextSibling(&app, RowLabel(j));
        EXPECT_EQ(static_cast<Image*>(Component_Get(&app, row_icon, KST_TYPE_IMAGE))->sprite, sprites[j]);
        EXPECT_EQ(Component_IsEnabled(&app, row_icon, KST_TYPE_IMAGE), sprites[j] != 0);
    }
}

TEST_F(UIDropdown, PathsAndFirstToggle) {
    MakeDropdown("a");
    int32_t path[DROPDOWN_MAX_DEPTH];
    // template > content > row > label: three steps, each the first child (index 0).
    ASSERT_EQ(Dropdown_PathTo(&app, list_template, label, path), 3);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(path[1], 0);
    EXPECT_EQ(path[2], 0);
    Entity second = Box(content, 10, 10);
    // The second box is content's second child, so its path has two steps and ends in index 1.
    EXPECT_EQ(Dropdown_PathTo(&app, list_template, second, path), 2);
    EXPECT_EQ(path[1], 1);
    // A path to the entity itself has no steps; a path to an entity outside the subtree gives -1.
    EXPECT_EQ(Dropdown_PathTo(&app, row, row, path), 0);
    EXPECT_EQ(Dropdown_PathTo(&app, row, caption, path), -1);
    EXPECT_EQ(Dropdown_FirstToggle(&app, list_template), row);
    EXPECT_EQ(Dropdown_FirstToggle(&app, caption), 0u);
}

// The first toggle in pre-order: one at the bottom of the first child's chain,
// deeper than any call stack would take with one frame per level (walked on a
// small stack), comes before the root's later child; the root's own siblings
// are never reached.
TEST_F(UIDropdown, FirstToggleWalksDeepChainsInPreOrder) {
    auto make = [&](Entity parent, bool toggle) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        if (parent) Transform_SetParent(&app, e, parent);
        if (toggle) Component_Add(&app, e, KST_TYPE_TOGGLE);
        return e;
    };
    const Entity holder = make(0, false), root = make(holder, false);
    // 100000 entities deep, so a walk with one stack frame per level would overrun the small
    // stack.
    std::vector<Entity> chain(100000);
    for (Entity& e : chain) e = make(0, false);
    const Entity bottom = make(chain.back(), true);
    // Parented from the bottom up, so no parent has ancestors to check yet.
    for (size_t i = chain.size() - 1; i > 0; i--) Transform_SetParent(&app, chain[i], chain[i - 1]);
    Transform_SetParent(&app, chain[0], root);
    const Entity later = make(root, true);
    // A toggle on root's sibling under holder, which a search from root must never return.
    make(holder, true);
    RunOnSmallStack([&] {
        EXPECT_EQ(Dropdown_FirstToggle(&app, root), bottom);
        EXPECT_EQ(Dropdown_FirstToggle(&app, chain[0]), bottom);
        // Once the bottom toggle is gone the chain holds none, and the search from root goes on to
        // its later child.
        Entity_Destroy(&app, bottom);
        EXPECT_EQ(Dropdown_FirstToggle(&app, chain[0]), 0u);
        EXPECT_EQ(Dropdown_FirstToggle(&app, root), later);
    });
}

TEST_F(UIDropdown, BlockerCoversTheCanvasAndIsDrawnAfterIt) {
    MakeDropdown("Red\nGreen\nBlue");
    RectTransform* r;
    // A later sibling of the dropdown, drawn over it unless the list is put after it.
    Entity panel = Box(canvas, 400, 400, &r);  // a later sibling that would cover the list
    AddImage(panel, 0, 0, 1);
    Render();
    UI_DropdownShow(&app, dropdown);
    Entity blocker = UI()->dropdown_blocker;
    EXPECT_EQ(Transform_GetParent(&app, blocker), canvas);
    const RectTransform* b = Rect(blocker);
    EXPECT_FLOAT_EQ(b->anchor_max[0], 1);
    EXPECT_FLOAT_EQ(b->anchor_max[1], 1);
    // Anchored across the whole canvas with no extra size, so the blocker covers all of it.
    EXPECT_FLOAT_EQ(b->size_delta[0], 0);
    const Image* image = static_cast<const Image*>(Component_Get(&app, blocker, KST_TYPE_IMAGE));
    // Fully transparent yet a raycast target, so it takes pointer presses without being seen.
    EXPECT_FLOAT_EQ(image->color[3], 0);
    EXPECT_EQ(image->raycast_target, 1);
    Render();
    int32_t blocker_hit = UI_HitRectOf(UI(), blocker), list_hit = UI_HitRectOf(UI(), UI()->dropdown_list);
    ASSERT_GE(blocker_hit, 0);
    // Hit rects follow draw order, and TopHit reads the highest index as topmost: the blocker sits
    // above the panel and the list above the blocker.
    EXPECT_GT(blocker_hit, UI_HitRectOf(UI(), panel));
    EXPECT_GT(list_hit, blocker_hit);
    EXPECT_FLOAT_EQ(UI()->hit_rects[blocker_hit].width, 1920);
    // The panel's centre now hits the blocker, a row hits the row.
    EXPECT_EQ(TopHit(960, 540), blocker_hit);
    float x, y;
    CentreOf(Row(1), &x, &y);
    // The row's centre may hit the row or a child of it such as its label, so the hit's chain is
    // checked for the row.
    EXPECT_TRUE(Dropdown_HitChainHas(UI(), TopHit(x, y), Row(1)));
}

TEST_F(UIDropdown, PressesWhileTheListIsOpen) {
    MakeDropdown("Red\nGreen\nBlue");
    Entity other = Box(canvas, 100, 100);
    AddImage(other);
    Render();
    struct Case {
        const char* name;
        int target;  // 0 a row, 1 the dropdown, 2 the blocker, 3 nothing, 4 a widget outside
        int consumed;
        int stays_open;
    };
    // A press on a row or on the dropdown leaves the list open and is not taken, so the click goes
    // on; a press on the blocker closes the list and is taken; a press on nothing or on another
    // widget closes it without being taken.
    const Case cases[] = {
        {"row", 0, 0, 1}, {"dropdown", 1, 0, 1}, {"blocker", 2, 1, 0}, {"nothing", 3, 0, 0}, {"outside", 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI_DropdownShow(&app, dropdown);
        Render();
        Entity list = UI()->dropdown_list;
        Entity target = c.target == 0 ? Row(2) : c.target == 1 ? dropdown : c.target == 2 ? UI()->dropdown_blocker : other;
        int32_t hit = c.target == 3 ? -1 : UI_HitRectOf(UI(), target);
        ASSERT_TRUE(c.target == 3 || hit >= 0);
        EXPECT_EQ(DropdownPress(&app, UI(), hit), c.consumed);
        EXPECT_EQ(UI_DropdownIsOpen(&app, dropdown), c.stays_open);
        EXPECT_EQ(Entity_IsAlive(&app, list), c.stays_open);
        if (!c.stays_open) {
            // Whenever the list closes, the selection returns to the dropdown.
            EXPECT_EQ(UI()->selected, dropdown);
        }
        UI_DropdownHide(&app);
    }
    // With no list open the press is never taken.
    EXPECT_EQ(DropdownPress(&app, UI(), -1), 0);  // no list: nothing to do
}

TEST_F(UIDropdown, NavigationKeepsToTheOpenList) {
    MakeDropdown("Red\nGreen\nBlue");
    Entity other = Box(canvas, 100, 100);
    Add<Button>(other, KST_TYPE_BUTTON);
    Render();
    int32_t other_hit = UI_HitRectOf(UI(), other);
    // With no list open, navigation may reach any widget.
    EXPECT_EQ(DropdownNavAllows(UI(), other_hit), 1);
    EXPECT_EQ(DropdownIsRow(UI(), other), 0);
    UI_DropdownShow(&app, dropdown);
    Render();
    // While the list is open, navigation reaches only its rows, not even the dropdown that opened
    // it.
    EXPECT_EQ(DropdownNavAllows(UI(), UI_HitRectOf(UI(), other)), 0);
    EXPECT_EQ(DropdownNavAllows(UI(), UI_HitRectOf(UI(), dropdown)), 0);
    EXPECT_EQ(DropdownNavAllows(UI(), UI_HitRectOf(UI(), Row(2))), 1);
    EXPECT_EQ(DropdownIsRow(UI(), Row(2)), 1);
    // The label lies inside a row but is not itself a row.
    EXPECT_EQ(DropdownIsRow(UI(), label), 0);
    // Escape closes the list and selects the dropdown again.
    DropdownEscape(&app, UI());
    EXPECT_EQ(UI()->dropdown_open, 0u);
    EXPECT_EQ(UI()->selected, dropdown);
    DropdownEscape(&app, UI());  // nothing open: harmless
}

TEST_F(UIDropdown, OpeningAnotherDropdownClosesTheFirst) {
    Entity first = MakeDropdown("a\nb", 0, 30, 40, 150, 300);
    Entity first_template = list_template;
    Entity second = MakeDropdown("c\nd", 0, 30, 40, 150, -200);
    Render();
    UI_DropdownShow(&app, first);
    Entity first_list = UI()->dropdown_list;
    UI_DropdownShow(&app, second);
    // Opening the second dropdown destroys the first one's list but keeps its template.
    EXPECT_FALSE(Entity_IsAlive(&app, first_list));
    EXPECT_EQ(UI_DropdownIsOpen(&app, first), 0);
    EXPECT_EQ(UI_DropdownIsOpen(&app, second), 1);
    EXPECT_TRUE(Entity_IsAlive(&app, first_template));
}

TEST_F(UIDropdown, ResetForgetsAnOpenListSoPressesReachTheCanvasAgain) {
    MakeDropdown("Red\nGreen\nBlue");
    Entity button = Box(canvas, 100, 100);
    AddImage(button);
    Add<Button>(button, KST_TYPE_BUTTON);
    Render();
    UI_DropdownShow(&app, dropdown);
    Render();
    Entity list = UI()->dropdown_list, blocker = UI()->dropdown_blocker;
    // While the list is open the screen centre hits the blocker instead of the button.
    EXPECT_EQ(UI()->hit_rects[TopHit(960, 540)].entity, blocker);
    UI_Reset(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, list));
    EXPECT_FALSE(Entity_IsAlive(&app, blocker));
    EXPECT_EQ(UI()->dropdown_open, 0u);
    // Unlike hiding, a reset clears the selection to 0 instead of returning it to the dropdown.
    EXPECT_EQ(UI()->selected, 0u);
    Render();
    // With the blocker gone the button is the topmost hit again.
    EXPECT_EQ(UI()->hit_rects[TopHit(960, 540)].entity, button);
}

}  // namespace
