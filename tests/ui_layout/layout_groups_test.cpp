// Layout groups and content size fitters, through RunLayoutGroups (which
// writes the driven rectangles back and lays the nodes out again).

#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "assets/asset_database.h"
#include "render/text/font.h"
#include "tests/common/scratch_dir.h"
#include "ui_fixture.h"

struct UILayoutGroups : UIFixture {
    Entity canvas = 0;
    void SetUp() override {
        UIFixture::SetUp();
        MakeCanvas(&canvas);
    }
    // A group node of that size centred in the canvas.
    LayoutGroup* Group(Entity* out, int32_t type, float w, float h) {
        *out = Box(canvas, w, h);
        return Add<LayoutGroup>(*out, type);
    }
    // A child whose preferred width and height come from a LayoutElement.
    Entity Item(Entity parent, float preferred_w, float preferred_h, float min_w = -1) {
        Entity e = Box(parent, 10, 10);
        LayoutElement* le = Add<LayoutElement>(e, KST_TYPE_LAYOUT_ELEMENT);
        le->preferred_width = preferred_w;
        le->preferred_height = preferred_h;
        le->min_width = min_w;
        return e;
    }
    // Left edge and top edge of a child relative to its group's rectangle.
    float Left(Entity child, Entity group) { return Node(child).origin[0] - Node(group).origin[0]; }
    float Top(Entity child, Entity group) {
        // y-down screen: the node's top edge is origin + height x y axis.
        float group_top = Node(group).origin[1] + Node(group).height * Node(group).y_axis[1];
        float child_top = Node(child).origin[1] + Node(child).height * Node(child).y_axis[1];
        return child_top - group_top;
    }
    const RectTransform& Rect(Entity e) {
        return *static_cast<const RectTransform*>(Component_Get(&app, e, KST_TYPE_RECT_TRANSFORM));
    }
};

TEST_F(UILayoutGroups, HorizontalGroupExpandsOrAlignsItsChildren) {
    struct Case {
        int force_expand, alignment;
        float width, first_left;
    } cases[] = {
        {1, 0, 100, 0},   // flexible 1 each shares the 150 surplus
        {0, 1, 50, 75},   // upper centre: the block of 150 centred in 300
        {0, 2, 50, 150},  // upper right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        Entity group;
        LayoutGroup* g = Group(&group, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 300, 80);
        g->child_force_expand_width = uint8_t(c.force_expand);
        g->child_force_expand_height = 0;
        g->child_alignment = c.alignment;
        Entity items[3] = {Item(group, 50, 20), Item(group, 50, 20), Item(group, 50, 20)};
        BuildGroups();
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(Node(items[i]).width, c.width) << i;
            EXPECT_FLOAT_EQ(Left(items[i], group), c.first_left + i * c.width) << i;
            EXPECT_FLOAT_EQ(Node(items[i]).height, 20);
            EXPECT_FLOAT_EQ(Top(items[i], group), 0);
            EXPECT_EQ(Rect(items[i]).anchor_min[1], 1);  // written back into the component
        }
        Entity_Destroy(&app, group);
    }
}

TEST_F(UILayoutGroups, NarrowGroupGivesMinimumSizesAndOverflows) {
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 60, 50);
    g->spacing = 5;
    Entity a = Item(group, 80, 10, 40), b = Item(group, 80, 10, 40);
    BuildGroups();
    EXPECT_FLOAT_EQ(Node(a).width, 40);
    EXPECT_FLOAT_EQ(Node(b).width, 40);
    EXPECT_FLOAT_EQ(Left(b, group), 45);  // beyond the group's 60
}

TEST_F(UILayoutGroups, IgnoredChildStaysAndReversedVerticalGroupStartsWithTheLast) {
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_VERTICAL_LAYOUT_GROUP, 100, 300);
    g->reverse_arrangement = 1;
    g->child_force_expand_height = 0;
    Entity first = Item(group, 10, 30), ignored = Item(group, 10, 30), last = Item(group, 10, 40);
    static_cast<LayoutElement*>(Component_Get(&app, ignored, KST_TYPE_LAYOUT_ELEMENT))->ignore_layout = 1;
    RectTransform before = Rect(ignored);
    BuildGroups();
    EXPECT_FLOAT_EQ(Top(last, group), 0);
    EXPECT_FLOAT_EQ(Top(first, group), 40);
    EXPECT_FLOAT_EQ(Node(first).width, 100);  // cross axis: force-expanded to the inner width
    EXPECT_EQ(Node(ignored).driven_bits, 0);
    EXPECT_EQ(std::memcmp(&before, &Rect(ignored), sizeof before), 0);
}

TEST_F(UILayoutGroups, GridPlacesCellsByConstraintAndStartCorner) {
    Entity group = Box(canvas, 400, 400);
    GridLayoutGroup* g = Add<GridLayoutGroup>(group, KST_TYPE_GRID_LAYOUT_GROUP);
    g->cell_size[0] = g->cell_size[1] = 50;
    g->constraint = 1;
    g->constraint_count = 3;
    g->start_corner = 3;
    std::vector<Entity> cells;
    for (int i = 0; i < 7; i++) cells.push_back(Box(group, 10, 10));
    Entity ignored = Item(group, 1, 1);
    static_cast<LayoutElement*>(Component_Get(&app, ignored, KST_TYPE_LAYOUT_ELEMENT))->ignore_layout = 1;
    BuildGroups();
    // 3 columns, 3 rows; the first child in the lower-right cell.
    EXPECT_FLOAT_EQ(Left(cells[0], group), 100);
    EXPECT_FLOAT_EQ(Top(cells[0], group), 100);
    EXPECT_FLOAT_EQ(Left(cells[2], group), 0);
    EXPECT_FLOAT_EQ(Top(cells[6], group), 0);
    EXPECT_FLOAT_EQ(Left(cells[6], group), 100);
    EXPECT_FLOAT_EQ(Node(cells[3]).width, 50);
    EXPECT_EQ(Node(ignored).driven_bits, 0);

    // A zero cell step counts 2^30 columns: everything on one row. A tiny
    // positive step saturates the same way instead of overflowing.
    g->constraint = 0;
    g->start_corner = 0;
    for (float step : {0.0f, 1e-30f}) {
        g->cell_size[0] = step;
        g->spacing[0] = 0;
        BuildGroups();
        for (Entity e : cells) EXPECT_FLOAT_EQ(Top(e, group), 0) << step;
    }
}

TEST_F(UILayoutGroups, ChildScaleSpacesChildrenAndAGroupDrivenAxisKeepsTheGroupsSize) {
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 300, 80);
    g->use_child_scale_width = 1;
    g->child_force_expand_width = g->child_force_expand_height = 0;
    Entity big = Item(group, 50, 20), next = Item(group, 50, 20);
    Transform* t = static_cast<Transform*>(Component_Get(&app, big, KST_TYPE_TRANSFORM));
    if (!t) t = Add<Transform>(big, KST_TYPE_TRANSFORM);
    t->scale[0] = 2;
    // The group drives its height already: the fitter's minimum (0) is not applied.
    Add<ContentSizeFitter>(next, KST_TYPE_CONTENT_SIZE_FITTER)->vertical_fit = 1;
    BuildGroups();
    EXPECT_FLOAT_EQ(Node(big).width, 50);
    EXPECT_FLOAT_EQ(Left(big, group), 0);
    EXPECT_FLOAT_EQ(Left(next, group), 100);  // after the big child's scaled 100
    EXPECT_FLOAT_EQ(Node(next).height, 20);
}

TEST_F(UILayoutGroups, FitterSizesToPreferredAndHasNoEffectOnARoot) {
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_VERTICAL_LAYOUT_GROUP, 100, 10);
    g->spacing = 4;
    g->padding[2] = 6;  // top
    Add<ContentSizeFitter>(group, KST_TYPE_CONTENT_SIZE_FITTER)->vertical_fit = 7;
    Item(group, 10, 30);
    Item(group, 10, 20);
    Add<ContentSizeFitter>(canvas, KST_TYPE_CONTENT_SIZE_FITTER)->horizontal_fit = 2;
    BuildGroups();
    EXPECT_FLOAT_EQ(Node(group).height, 60);
    EXPECT_FLOAT_EQ(Node(canvas).width, 1920);
    EXPECT_EQ(Node(canvas).driven_bits, 0);
}

TEST_F(UILayoutGroups, WrappedTextIsMeasuredAtTheWidthTheXPassGave) {
    std::filesystem::path root = Test_ScratchDir("kst_ui_layout_");
    std::filesystem::create_directories(root / "Assets");
    std::filesystem::copy_file(KST_FONT_DEJAVU_SANS, root / "Assets/DejaVuSans.ttf");
    ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
    int32_t font = Font_Load(&app, "Assets/DejaVuSans.ttf");
    ASSERT_TRUE(Font_Found(&app, font));
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_VERTICAL_LAYOUT_GROUP, 120, 10);
    g->child_force_expand_height = 0;
    Add<ContentSizeFitter>(group, KST_TYPE_CONTENT_SIZE_FITTER)->vertical_fit = 2;
    Entity label = Box(group, 10, 10);
    UIText* text = Add<UIText>(label, KST_TYPE_UI_TEXT);
    text->font = font;
    std::strcpy(text->text, "bir iki uc dort bes alti yedi sekiz dokuz on");
    BuildGroups();
    TextSize wrapped = Font_MeasureEx(&app, font, text->text, 24, 120, 1, 1);
    TextSize single = Font_MeasureEx(&app, font, text->text, 24, 0, 1, 1);
    ASSERT_GT(wrapped.height, single.height);
    EXPECT_FLOAT_EQ(Node(label).width, 120);
    EXPECT_FLOAT_EQ(Node(label).height, wrapped.height);
    EXPECT_FLOAT_EQ(Node(group).height, wrapped.height);
    // A group controlling widths only: the label gets its measured width and
    // keeps its own height (its measured height is read by nobody).
    Entity row;
    LayoutGroup* h = Group(&row, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 600, 80);
    h->control_child_height = 0;
    h->child_force_expand_width = h->child_force_expand_height = 0;
    Entity word = Box(row, 10, 17);
    UIText* short_text = Add<UIText>(word, KST_TYPE_UI_TEXT);
    short_text->font = font;
    std::strcpy(short_text->text, "kelime");
    BuildGroups();
    EXPECT_FLOAT_EQ(Node(word).width, Font_MeasureEx(&app, font, short_text->text, 24, 0, 1, 1).width);
    EXPECT_FLOAT_EQ(Node(word).height, 17);
    Asset_Shutdown(&app);
    std::filesystem::remove_all(root);
}

TEST_F(UILayoutGroups, ChildrenPastTheLimitKeepTheirRectangles) {
    Entity group;
    Group(&group, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 1000, 10);
    std::vector<Entity> children;
    for (int i = 0; i < 10000; i++) children.push_back(Box(group, 7, 7));
    BuildGroups();
    EXPECT_EQ(Node(children[1023]).driven_bits, 7);
    EXPECT_EQ(Node(children[1024]).driven_bits, 0);
    EXPECT_FLOAT_EQ(Rect(children[1024]).size_delta[0], 7);
    EXPECT_FLOAT_EQ(Rect(children[1024]).anchor_min[0], 0.5f);
}

TEST_F(UILayoutGroups, NaNAndHugeGroupFieldsLayOutWithoutFaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {nan, 3e38f, -3e38f, 0.0f, -1.0f}) {
        Entity linear;
        LayoutGroup* g = Group(&linear, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, v, v);
        g->spacing = v;
        g->padding[0] = v;
        g->child_alignment = 1000000;
        Item(linear, v, v, v);
        Item(linear, 5, 5);
        Entity grid = Box(canvas, v, v);
        GridLayoutGroup* gg = Add<GridLayoutGroup>(grid, KST_TYPE_GRID_LAYOUT_GROUP);
        gg->cell_size[0] = gg->cell_size[1] = v;
        gg->spacing[0] = v;
        gg->constraint_count = -5;
        for (int i = 0; i < 5; i++) Box(grid, v, v);
        gg->constraint = 0;
        BuildGroups();
        gg->constraint = 2;
        gg->constraint_count = std::numeric_limits<int32_t>::max();
        BuildGroups();
        Entity_Destroy(&app, linear);
        Entity_Destroy(&app, grid);
    }
}

// The pass's arrays are kept from frame to frame: a tree that grows, then
// loses children, lays out as if each frame were the first.
// A group that leaves sizes to its children places them by their own
// rectangles, read afresh each frame: a child that grows between frames
// pushes its next sibling along and moves itself on the cross axis.
TEST_F(UILayoutGroups, FreeChildrenArePlacedByTheirCurrentSizesEachFrame) {
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 300, 80);
    g->control_child_width = g->control_child_height = 0;
    g->child_force_expand_width = g->child_force_expand_height = 0;
    g->spacing = 5;
    g->padding[0] = 10;
    g->child_alignment = 3;  // middle left
    RectTransform* first_rect = nullptr;
    Entity first = Box(group, 30, 10, &first_rect);
    Entity second = Box(group, 40, 20);
    struct Frame {
        float first_width, first_height;
        float second_left, first_top;
    } frames[] = {{30, 10, 45, 35}, {50, 30, 65, 25}, {50, 30, 65, 25}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.first_width);
        first_rect->size_delta[0] = f.first_width;
        first_rect->size_delta[1] = f.first_height;
        BuildGroups();
        EXPECT_FLOAT_EQ(Left(first, group), 10);
        EXPECT_FLOAT_EQ(Node(first).width, f.first_width);
        EXPECT_FLOAT_EQ(Top(first, group), f.first_top);
        EXPECT_FLOAT_EQ(Left(second, group), f.second_left);
        EXPECT_FLOAT_EQ(Top(second, group), 30);
    }
}

TEST_F(UILayoutGroups, GrowingAndShrinkingTreesLayOutFromFrameToFrame) {
    Entity group;
    LayoutGroup* g = Group(&group, KST_TYPE_VERTICAL_LAYOUT_GROUP, 100, 20000);
    g->child_force_expand_height = 0;
    g->spacing = 2;
    // A grid sized by its fitter to its rows of cells: its height counts its children.
    Entity grid = Box(canvas, 10, 10);
    GridLayoutGroup* cells = Add<GridLayoutGroup>(grid, KST_TYPE_GRID_LAYOUT_GROUP);
    cells->constraint = 1;
    cells->constraint_count = 2;
    cells->cell_size[0] = cells->cell_size[1] = 5;
    Add<ContentSizeFitter>(grid, KST_TYPE_CONTENT_SIZE_FITTER)->vertical_fit = 2;
    std::vector<Entity> items = {Item(group, 10, 30), Item(group, 10, 30)};
    std::vector<Entity> grid_items = {Box(grid, 1, 1)};
    BuildGroups();
    EXPECT_FLOAT_EQ(Top(items[1], group), 32);
    EXPECT_FLOAT_EQ(Node(grid).height, 5);
    while (items.size() < 300) items.push_back(Item(group, 10, 30));
    while (grid_items.size() < 6) grid_items.push_back(Box(grid, 1, 1));
    BuildGroups();
    for (size_t i = 0; i < items.size(); i++) EXPECT_FLOAT_EQ(Top(items[i], group), 32.0f * float(i)) << i;
    EXPECT_FLOAT_EQ(Node(grid).height, 15);
    for (size_t i = 3; i < items.size(); i++) Entity_Destroy(&app, items[i]);
    for (size_t i = 0; i < 4; i++) Entity_Destroy(&app, grid_items[i]);
    BuildGroups();
    BuildGroups();
    EXPECT_FLOAT_EQ(Top(items[2], group), 64);
    EXPECT_FLOAT_EQ(Node(grid).height, 5);  // two cells left: one row
    EXPECT_FLOAT_EQ(Left(grid_items[5], grid), 5);
    // With every group and fitter gone the children keep the last layout,
    // undriven, from their RectTransforms.
    Component_Remove(&app, group, KST_TYPE_VERTICAL_LAYOUT_GROUP);
    Component_Remove(&app, grid, KST_TYPE_GRID_LAYOUT_GROUP);
    Component_Remove(&app, grid, KST_TYPE_CONTENT_SIZE_FITTER);
    BuildGroups();
    EXPECT_EQ(Node(items[2]).driven_bits, 0);
    EXPECT_FLOAT_EQ(Top(items[2], group), 64);
    EXPECT_FLOAT_EQ(Node(grid).height, 5);
    EXPECT_FLOAT_EQ(Left(grid_items[5], grid), 5);
}

// A child without a RectTransform is placed like one with the stretch
// rectangle: the group's values for it live only in the pass, and reach its
// layout in every frame, as the group changes.
TEST_F(UILayoutGroups, ChildWithoutARectIsPlacedLikeAStretchedOne) {
    Entity groups[2];
    LayoutGroup* g[2];
    Entity middle[2];
    for (int k = 0; k < 2; k++) {
        g[k] = Group(&groups[k], KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 300, 80);
        g[k]->child_force_expand_width = 0;
        Item(groups[k], 40, 20);
        middle[k] = Child(groups[k]);
        Item(groups[k], 40, 20);
    }
    RectTransform* stretched = Add<RectTransform>(middle[1], KST_TYPE_RECT_TRANSFORM);
    stretched->anchor_min[0] = stretched->anchor_min[1] = 0;
    stretched->anchor_max[0] = stretched->anchor_max[1] = 1;
    stretched->pivot[0] = stretched->pivot[1] = 0.5f;
    for (float spacing : {0.0f, 7.0f, 30.0f}) {
        SCOPED_TRACE(spacing);
        for (LayoutGroup* group : g) group->spacing = spacing;
        *stretched = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};  // written back by the last frame
        BuildGroups();
        EXPECT_NE(Node(middle[0]).driven_bits, 0);
        EXPECT_FLOAT_EQ(Left(middle[0], groups[0]), Left(middle[1], groups[1]));
        EXPECT_FLOAT_EQ(Left(middle[0], groups[0]), 40 + spacing);
        EXPECT_FLOAT_EQ(Top(middle[0], groups[0]), Top(middle[1], groups[1]));
        EXPECT_FLOAT_EQ(Node(middle[0]).width, Node(middle[1]).width);
        EXPECT_FLOAT_EQ(Node(middle[0]).height, Node(middle[1]).height);
    }
}

// A group places a plain panel that stretched over it: the panel's size
// changes in the pass (its anchors collapse), and a group stretched inside
// it (through a plain stretched node) must size its items from that new
// size in the same frame.
TEST_F(UILayoutGroups, GroupInsideAPlacedPanelSeesThePanelsNewSize) {
    Entity outer;
    LayoutGroup* row = Group(&outer, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, 300, 80);
    row->control_child_width = row->control_child_height = 0;
    row->child_force_expand_width = row->child_force_expand_height = 0;
    RectTransform* panel_rect;
    Entity panel = Box(outer, 0, 0, &panel_rect);
    RectTransform *middle_rect, *inner_rect;
    Entity middle = Box(panel, 0, 0, &middle_rect);
    *middle_rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
    Entity inner = Box(middle, 0, 0, &inner_rect);
    *inner_rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
    LayoutGroup* column = Add<LayoutGroup>(inner, KST_TYPE_VERTICAL_LAYOUT_GROUP);
    column->control_child_width = 1;
    column->child_force_expand_width = 1;
    Entity item = Item(inner, 10, 10);
    for (float width : {100.0f, 150.0f}) {
        SCOPED_TRACE(width);
        // Stretched over the row again, as a script or an animation may set it.
        *panel_rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {width, 50}};
        BuildGroups();
        EXPECT_FLOAT_EQ(Node(panel).width, width);
        EXPECT_FLOAT_EQ(Node(inner).width, width);
        EXPECT_FLOAT_EQ(Node(item).width, width);
    }
}

// A row's height across its main axis is its tallest item plus padding: read
// by a column that controls its children's heights, or by a fitter on the
// row, and followed from frame to frame as an item grows.
TEST_F(UILayoutGroups, RowsCrossAxisSizeReachesAControllingColumnAndAFitter) {
    Entity column;
    LayoutGroup* c = Group(&column, KST_TYPE_VERTICAL_LAYOUT_GROUP, 300, 400);
    c->control_child_height = 1;
    c->child_force_expand_height = 0;
    Entity rows[2];
    Entity tall[2];
    rows[0] = Box(column, 300, 10);
    rows[1] = Box(canvas, 300, 10);
    Add<ContentSizeFitter>(rows[1], KST_TYPE_CONTENT_SIZE_FITTER)->vertical_fit = 2;
    for (int k = 0; k < 2; k++) {
        LayoutGroup* row = Add<LayoutGroup>(rows[k], KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
        row->padding[2] = row->padding[3] = 5;  // top, bottom
        row->child_force_expand_height = 0;     // no flexible height: the column gives the preferred one
        Item(rows[k], 40, 20);
        tall[k] = Item(rows[k], 40, 35);
    }
    for (float height : {35.0f, 60.0f}) {
        SCOPED_TRACE(height);
        for (Entity e : tall)
            static_cast<LayoutElement*>(Component_Get(&app, e, KST_TYPE_LAYOUT_ELEMENT))->preferred_height = height;
        BuildGroups();
        EXPECT_FLOAT_EQ(Node(rows[0]).height, height + 10);
        EXPECT_FLOAT_EQ(Node(rows[1]).height, height + 10);
    }
}
