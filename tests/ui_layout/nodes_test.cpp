// The node tree: root order, skipped subtrees, deep hierarchies and reset.

#include <cstring>
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "world/world_record.h"

using UINodes = UIFixture;

// Expects the canvas with mode 2 first even though its sort order is 100. The mode-0 canvases
// follow in sort order, -1 before 5, and the three canvases with sort order 5 keep the order in
// which they were created.
TEST_F(UINodes, RootsSortByModeGroupThenSortOrderKeepingPoolOrder) {
    Entity overlay5, overlay_minus1, world, equal_a, equal_b;
    MakeCanvas(&overlay5, 0, 5);
    MakeCanvas(&overlay_minus1, 0, -1);
    MakeCanvas(&world, 2, 100);
    MakeCanvas(&equal_a, 0, 5);
    MakeCanvas(&equal_b, 0, 5);
    BuildNodes(&app, UI());
    // world leads; overlay_minus1 (-1) precedes overlay5 (5); equal_a and equal_b tie with
    // overlay5 at 5, so creation order places them after it.
    const Entity expected[] = {world, overlay_minus1, overlay5, equal_a, equal_b};
    ASSERT_EQ(UI()->node_count, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(UI()->node_entities[i], expected[i]) << i;
}

TEST_F(UINodes, NestedAndDisabledCanvasesAreNotRoots) {
    Entity outer;
    MakeCanvas(&outer);
    // Disabling the outer Canvas component stops it being a root, yet the inner canvas still does
    // not become a root in its place.
    Component_SetEnabled(&app, outer, KST_TYPE_CANVAS, 0);
    Entity inner = Child(outer);
    Add<Canvas>(inner, KST_TYPE_CANVAS);
    BuildNodes(&app, UI());
    EXPECT_EQ(UI()->node_count, 0);  // the inner canvas has a canvas ancestor
    Component_SetEnabled(&app, outer, KST_TYPE_CANVAS, 1);
    BuildNodes(&app, UI());
    // Once the outer canvas is enabled again, the inner canvas joins its tree as node 1 under node
    // 0 and does not start a tree of its own.
    ASSERT_EQ(UI()->node_count, 2);
    EXPECT_EQ(UI()->nodes[1].parent, 0);
    EXPECT_EQ(UI()->nodes[1].root_record, nullptr);  // an ordinary node of the enclosing tree
}

// Root capacity is 256: roots 0 to 255 are kept in creation order, and the extra canvas gets no
// node, so NodeOf reports -1.
TEST_F(UINodes, The257thRootIsDropped) {
    Entity roots[257];
    for (Entity& e : roots) MakeCanvas(&e);
    BuildNodes(&app, UI());
    EXPECT_EQ(UI()->node_count, 256);
    EXPECT_EQ(NodeOf(roots[255]), 255);
    EXPECT_EQ(NodeOf(roots[256]), -1);
}

// Nodes are laid out depth-first in pre-order, each parent before its children and siblings in
// child order. An inactive entity drops its whole subtree, even children that are active
// themselves.
TEST_F(UINodes, PreOrderInChildOrderAndInactiveSubtreesSkipped) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity a = Child(canvas), b = Child(canvas);
    Entity a1 = Child(a), a2 = Child(a);
    Entity hidden = Child(b), under_hidden = Child(hidden);
    Entity_SetActive(&app, hidden, 0);
    // b2 is created after hidden, so it follows it in b's child order; skipping hidden's subtree
    // puts b2 right after b.
    Entity b2 = Child(b);
    BuildNodes(&app, UI());
    const Entity expected[] = {canvas, a, a1, a2, b, b2};
    ASSERT_EQ(UI()->node_count, 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(UI()->node_entities[i], expected[i]) << i;
    EXPECT_EQ(NodeOf(under_hidden), -1);
    // Parent fields hold node indices, not entities, so they are compared against NodeOf.
    EXPECT_EQ(Node(a2).parent, NodeOf(a));
    EXPECT_EQ(Node(b2).parent, NodeOf(b));
}

// The build follows the hierarchy's links unchecked: from one build to the
// next it must see re-parenting, activity (also changed inside a world
// phase, before the phase applies it) and destruction.
TEST_F(UINodes, TreeFollowsHierarchyChangesBetweenBuilds) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity a = Child(canvas), b = Child(canvas);
    Entity a1 = Child(a), b1 = Child(b);
    // Each step names a change and the node order expected once it is applied. Steps build on one
    // another, so each expected order assumes every earlier change is still in place.
    struct Step {
        const char* change;
        std::vector<Entity> order;
    } steps[] = {
        {"none", {canvas, a, a1, b, b1}},
        {"a1 moves under b", {canvas, a, b, b1, a1}},
        {"a made inactive", {canvas, b, b1, a1}},
        {"a made active", {canvas, a, b, b1, a1}},
        {"b1 destroyed", {canvas, a, b, a1}},
        {"b made inactive in a phase", {canvas, a}},
        {"the phase ends", {canvas, a}},
        {"b made active in a phase", {canvas, a, b, a1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        std::string change = step.change;
        // The re-parented a1 becomes b's last child, so it follows b1 in the expected order.
        if (change == "a1 moves under b") Transform_SetParent(&app, a1, b);
        if (change == "a made inactive") Entity_SetActive(&app, a, 0);
        if (change == "a made active") Entity_SetActive(&app, a, 1);
        if (change == "b1 destroyed") Entity_Destroy(&app, b1);
        if (change == "b made inactive in a phase" || change == "b made active in a phase") {
            app.world->in_phase = 1;
            // The boolean comparison passes 1 for the "active" step and 0 for the "inactive" one.
            Entity_SetActive(&app, b, change == "b made active in a phase");
        }
        // Applying the queued commands leaves the order unchanged, because the build already saw
        // b's new activity before the phase applied it.
        if (change == "the phase ends") {
            app.world->in_phase = 0;
            World_ApplyCommands(&app);
        }
        BuildNodes(&app, UI());
        ASSERT_EQ(UI()->node_count, int32_t(step.order.size()));
        for (size_t i = 0; i < step.order.size(); i++) EXPECT_EQ(UI()->node_entities[i], step.order[i]) << i;
        // a1 has no node while b is inactive. Apart from the first step it sits under b, so its
        // parent node is checked only when it is in the tree.
        if (NodeOf(a1) >= 0) {
            EXPECT_EQ(Node(a1).parent, NodeOf(change == "none" ? a : b));
        }
    }
    // Leaves the world out of a phase, with any queued commands applied, before the fixture tears
    // it down.
    app.world->in_phase = 0;
    World_ApplyCommands(&app);
}

// A node keeps pointers only to enabled graphic, text and mask components, and it keeps a mask
// only when the entity also has a graphic. Rotation and scale are copied from the Transform, and
// visibility and tint alpha start at 1.
TEST_F(UINodes, NodeTakesEnabledComponentsAndMaskOnlyWithAGraphic) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity with_text = Child(canvas), bare = Child(canvas);
    Add<Image>(with_text, KST_TYPE_IMAGE);
    Add<UIText>(with_text, KST_TYPE_UI_TEXT);
    Add<Mask>(with_text, KST_TYPE_MASK);
    // With the image disabled, the text still counts as a graphic, so the mask on with_text is
    // kept.
    Component_SetEnabled(&app, with_text, KST_TYPE_IMAGE, 0);
    Add<Mask>(bare, KST_TYPE_MASK);
    // Creating the entity may already attach a Transform; one is added only when it is missing.
    Transform* t = static_cast<Transform*>(Component_Get(&app, bare, KST_TYPE_TRANSFORM));
    if (!t) t = Add<Transform>(bare, KST_TYPE_TRANSFORM);
    ASSERT_NE(t, nullptr);
    t->rotation[2] = 30;
    t->scale[0] = 2;
    BuildNodes(&app, UI());
    EXPECT_EQ(Node(with_text).image, nullptr);
    EXPECT_NE(Node(with_text).text, nullptr);
    EXPECT_NE(Node(with_text).mask, nullptr);
    EXPECT_EQ(Node(bare).mask, nullptr);
    // The node's single rotation is the Transform's z rotation, here 30 degrees.
    EXPECT_FLOAT_EQ(Node(bare).rotation, 30);
    EXPECT_FLOAT_EQ(Node(bare).scale[0], 2);
    EXPECT_EQ(Node(bare).visible, 1);
    EXPECT_FLOAT_EQ(Node(bare).tint[3], 1);
}

// The layout and clipping components are matched to nodes by entity after
// the walk, and the entity-to-node map is kept between builds: both must
// follow components and entities that change from one build to the next.
TEST_F(UINodes, ComponentsAndNodeIndexFollowChangesBetweenBuilds) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity panel = Child(canvas), graphic = Child(canvas), doomed = Child(canvas);
    Entity outside = Entity_Create(&app);  // under no canvas: never a node
    Add<LayoutElement>(panel, KST_TYPE_LAYOUT_ELEMENT);
    Add<LayoutGroup>(panel, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
    Add<RectMask2D>(panel, KST_TYPE_RECT_MASK2D);
    Add<ContentSizeFitter>(panel, KST_TYPE_CONTENT_SIZE_FITTER);
    Add<Image>(graphic, KST_TYPE_IMAGE);
    Add<Mask>(graphic, KST_TYPE_MASK);
    // These components belong to an entity outside every canvas, so matching by entity must not
    // attach them to any node.
    Add<LayoutElement>(outside, KST_TYPE_LAYOUT_ELEMENT);
    Add<Mask>(outside, KST_TYPE_MASK);
    BuildNodes(&app, UI());
    EXPECT_EQ(LayoutOf(panel).layout_element, Component_Get(&app, panel, KST_TYPE_LAYOUT_ELEMENT));
    EXPECT_EQ(LayoutOf(panel).horizontal_group, Component_Get(&app, panel, KST_TYPE_HORIZONTAL_LAYOUT_GROUP));
    EXPECT_EQ(Node(panel).rect_mask, Component_Get(&app, panel, KST_TYPE_RECT_MASK2D));
    EXPECT_EQ(LayoutOf(panel).fitter, Component_Get(&app, panel, KST_TYPE_CONTENT_SIZE_FITTER));
    EXPECT_EQ(Node(graphic).mask, Component_Get(&app, graphic, KST_TYPE_MASK));
    EXPECT_EQ(LayoutOf(graphic).vertical_group, nullptr);
    // An entity that is in no tree maps to -1.
    EXPECT_EQ(UI_NodeIndex(UI(), outside), -1);

    // This block changes things between builds: one component disabled, one removed, one added to
    // a node that had none, and one entity destroyed and replaced by a new one.
    Component_SetEnabled(&app, panel, KST_TYPE_LAYOUT_ELEMENT, 0);
    Component_Remove(&app, panel, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
    Component_SetEnabled(&app, graphic, KST_TYPE_IMAGE, 0);  // a disabled graphic still lets the mask act
    Add<LayoutGroup>(graphic, KST_TYPE_VERTICAL_LAYOUT_GROUP);
    Add<GridLayoutGroup>(canvas, KST_TYPE_GRID_LAYOUT_GROUP);
    Entity_Destroy(&app, doomed);
    Entity reused = Child(canvas);  // may take the destroyed entity's slot
    Add<LayoutElement>(reused, KST_TYPE_LAYOUT_ELEMENT);
    BuildNodes(&app, UI());
    // A disabled layout element and a removed group must both come back as null, not as the
    // pointers from the last build.
    EXPECT_EQ(LayoutOf(panel).layout_element, nullptr);
    EXPECT_EQ(LayoutOf(panel).horizontal_group, nullptr);
    // The panel's untouched RectMask2D stays matched.
    EXPECT_NE(Node(panel).rect_mask, nullptr);
    EXPECT_EQ(Node(graphic).image, nullptr);
    EXPECT_EQ(Node(graphic).mask, Component_Get(&app, graphic, KST_TYPE_MASK));
    EXPECT_EQ(LayoutOf(graphic).vertical_group, Component_Get(&app, graphic, KST_TYPE_VERTICAL_LAYOUT_GROUP));
    EXPECT_EQ(LayoutOf(canvas).grid_group, Component_Get(&app, canvas, KST_TYPE_GRID_LAYOUT_GROUP));
    EXPECT_EQ(LayoutOf(reused).layout_element, Component_Get(&app, reused, KST_TYPE_LAYOUT_ELEMENT));
    // The kept map must agree with the current tree for every entity, including the destroyed one
    // and the one outside any canvas.
    for (Entity e : {canvas, panel, graphic, doomed, reused, outside}) EXPECT_EQ(UI_NodeIndex(UI(), e), NodeOf(e));

    // A smaller tree next build: the map's entries past the new list are not trusted.
    Entity_SetActive(&app, panel, 0);
    Entity_SetActive(&app, reused, 0);  // the last node: its old index lies past the new list
    BuildNodes(&app, UI());
    // The map still holds entries from the last, larger build. Those past the new node count must
    // not be reported as valid indices.
    for (Entity e : {canvas, panel, graphic, reused}) EXPECT_EQ(UI_NodeIndex(UI(), e), NodeOf(e));
}

// A chain deeper than any thread stack would take with one frame per level.
TEST_F(UINodes, DeepHierarchyAndManyChildrenBuildWithoutRecursion) {
    Entity canvas;
    MakeCanvas(&canvas);
    std::vector<Entity> chain{canvas};
    // Builds a 40000-level chain; a build that recursed once per level could exhaust the stack.
    for (int i = 0; i < 40000; i++) chain.push_back(Child(chain.back()));
    Entity wide = Child(canvas);
    for (int i = 0; i < 10000; i++) Child(wide);
    Build();
    // One canvas, 40000 chain entities, one wide parent and its 10000 children.
    EXPECT_EQ(UI()->node_count, 1 + 40000 + 1 + 10000);
    // Pre-order places the chain at nodes 0 to 40000, so the deepest entity's parent is node
    // 39999.
    EXPECT_EQ(UI()->nodes[40000].parent, 39999);
    EXPECT_EQ(Node(wide).parent, 0);
    // The world destroys a subtree recursively: take the chain apart leaf first.
    for (size_t i = chain.size() - 1; i > 0; i--) Entity_Destroy(&app, chain[i]);
}

// The dropdown list and blocker subtrees are moved to the end of their root's nodes, blocker
// first, even though the list comes earlier in the hierarchy. The ordinary node after them (last)
// keeps its place.
TEST_F(UINodes, DropdownListAndBlockerAreDeferredToTheEndOfTheirRoot) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity panel = Child(canvas);
    Entity list = Child(panel), list_row = Child(list);
    Entity blocker = Child(canvas);
    Entity last = Child(canvas);
    UI()->dropdown_list = list;
    UI()->dropdown_blocker = blocker;
    BuildNodes(&app, UI());
    const Entity expected[] = {canvas, panel, last, blocker, list, list_row};
    ASSERT_EQ(UI()->node_count, 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(UI()->node_entities[i], expected[i]) << i;
    // Only the subtree roots are flagged deferred; list_row is an ordinary child inside the moved
    // subtree.
    EXPECT_EQ(Node(blocker).deferred, 1);
    EXPECT_EQ(Node(list).deferred, 1);
    EXPECT_EQ(Node(list_row).deferred, 0);
    // Moving list does not change its parent, which stays the panel's node.
    EXPECT_EQ(Node(list).parent, NodeOf(panel));
}

// While the world's structure stays the same a build makes the nodes again
// from the last full build. After each change the nodes must match a full
// build's: structural changes, values the build reads (a Transform, the
// roots' order, the deferred dropdown entities), and node fields a later
// pass of the last frame overwrote.
TEST_F(UINodes, KeptBuildMatchesAFullBuildAfterEachChange) {
    Entity canvas, second;
    MakeCanvas(&canvas, 0, 0);
    // Two overlay canvases with sort orders 0 and 1; the pointer to the second one is kept so its
    // order can be changed later.
    Canvas* second_canvas = MakeCanvas(&second, 0, 1);
    RectTransform* rect = nullptr;
    Entity panel = Box(canvas, 200, 100), other = Box(canvas, 50, 50, &rect);
    Entity button = Box(panel, 40, 20);
    Entity label = Box(button, 0, 0), list = Box(second, 10, 10);
    Add<Image>(button, KST_TYPE_IMAGE);
    UIText* text = Add<UIText>(label, KST_TYPE_UI_TEXT);
    Add<LayoutGroup>(panel, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
    Transform* t = static_cast<Transform*>(Component_Get(&app, button, KST_TYPE_TRANSFORM));
    if (!t) t = Add<Transform>(button, KST_TYPE_TRANSFORM);
    ASSERT_NE(t, nullptr);
    // Changes are applied in order and build on one another, so each kept build starts from the
    // world left by the earlier steps.
    const char* const changes[] = {
        "none", "a later pass overwrote nodes", "transform values", "roots reordered", "dropdown list deferred",
        "rect values", "reparented", "made inactive", "made active", "image disabled", "mask added",
        "group removed", "text removed", "entity created", "entity destroyed",
    };
    // A UIText outside the world. The simulated later pass writes its address into the label's
    // node, and the kept build must put the label's own text back.
    UIText display{};
    for (const char* change_text : changes) {
        SCOPED_TRACE(change_text);
        std::string change = change_text;
        // Scribbles over node fields that a build fills, so the next build cannot simply reuse the
        // last frame's records as they were left.
        if (change == "a later pass overwrote nodes") {
            // As the input fields' and colour passes do after a build.
            UINode* node = &UI()->nodes[NodeOf(label)];
            node->text = &display;
            node->visible = 0;
            node->clip_to_own_rect = 1;
            node->extras_count = 2;
            node->text_offset[0] = 3;
            node->tint[0] = 0.25f;
        }
        if (change == "transform values") t->rotation[2] = 15, t->scale[0] = 2;
        if (change == "roots reordered") second_canvas->sort_order = -1;
        if (change == "dropdown list deferred") UI()->dropdown_list = list;
        if (change == "rect values") rect->size_delta[0] = 77;
        if (change == "reparented") Transform_SetParent(&app, button, other);
        if (change == "made inactive") Entity_SetActive(&app, panel, 0);
        if (change == "made active") Entity_SetActive(&app, panel, 1);
        if (change == "image disabled") Component_SetEnabled(&app, button, KST_TYPE_IMAGE, 0);
        if (change == "mask added") Add<RectMask2D>(other, KST_TYPE_RECT_MASK2D);
        if (change == "group removed") Component_Remove(&app, panel, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
        if (change == "text removed") Component_Remove(&app, label, KST_TYPE_UI_TEXT), text = nullptr;
        if (change == "entity created") Box(button, 5, 5);
        if (change == "entity destroyed") Entity_Destroy(&app, list);
        // This build may reuse the last full build when the structure is unchanged; its result is
        // copied before a full build is forced.
        BuildGroups();
        std::vector<UINode> kept(UI()->nodes, UI()->nodes + UI()->node_count);
        std::vector<Entity> kept_entities(UI()->node_entities, UI()->node_entities + UI()->node_count);
        std::vector<UINodeLayout> kept_layouts;
        // Layout records are copied by value, since the next build rewrites them in place.
        for (const UINode& node : kept) kept_layouts.push_back(*UI_NodeLayoutOf(UI(), &node));
        // Clearing built_valid forces the next build to be a full one, giving the reference to
        // compare against.
        UI()->built_valid = 0;
        BuildGroups();
        ASSERT_EQ(UI()->node_count, int32_t(kept.size()));
        for (int32_t i = 0; i < UI()->node_count; i++) {
            SCOPED_TRACE(i);
            const UINode& node = UI()->nodes[i];
            EXPECT_EQ(kept_entities[size_t(i)], UI()->node_entities[i]);
            // Every byte but the padding: the records are zeroed before they are filled.
            EXPECT_EQ(std::memcmp(&kept[size_t(i)], &node, sizeof node), 0);
            EXPECT_EQ(std::memcmp(&kept_layouts[size_t(i)], UI_NodeLayoutOf(UI(), &node), sizeof(UINodeLayout)), 0);
        }
        // Confirms the value change reached the nodes, so identical records cannot come from both
        // builds ignoring it.
        if (change == "rect values") {
            EXPECT_FLOAT_EQ(Node(other).width, 77);
        }
        if (change == "transform values") {
            EXPECT_FLOAT_EQ(Node(button).rotation, 15);
        }
        if (change == "a later pass overwrote nodes") {
            // The label's text pointer must again be its own component, or null once the text has
            // been removed.
            EXPECT_EQ(Node(label).text, text);
        }
    }
}

// UI_Reset destroys the open dropdown's list and blocker entities but not the dropdown itself. It
// clears every dropdown, selection, hover, press and edit entity, the hit rectangle count and the
// navigation direction.
TEST_F(UINodes, ResetForgetsInteractionAndDestroysAnOpenList) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity dropdown = Child(canvas), list = Child(canvas), blocker = Child(canvas);
    UIState* ui = UI();
    ui->dropdown_open = dropdown;
    ui->dropdown_list = list;
    ui->dropdown_blocker = blocker;
    ui->selected = ui->hovered = ui->pressed = ui->editing = dropdown;
    ui->hit_rect_count = 3;
    ui->nav_direction = 2;
    UI_Reset(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, list));
    EXPECT_FALSE(Entity_IsAlive(&app, blocker));
    EXPECT_TRUE(Entity_IsAlive(&app, dropdown));
    // The bitwise OR is 0 only when all three entities are 0.
    EXPECT_EQ(ui->dropdown_open | ui->dropdown_list | ui->dropdown_blocker, 0u);
    EXPECT_EQ(ui->selected | ui->hovered | ui->pressed | ui->editing, 0u);
    EXPECT_EQ(ui->hit_rect_count, 0);
    EXPECT_EQ(ui->nav_direction, 0);
}

// UI_Init fails on a null app. A second call on the same app returns 1 and keeps the existing
// state. After UI_Shutdown clears app.ui, a repeated shutdown and a reset must both be tolerated.
TEST(UIStateLifetime, InitIsIdempotentAndShutdownClearsTheSlot) {
    App app{};
    EXPECT_EQ(UI_Init(nullptr), 0);
    ASSERT_EQ(UI_Init(&app), 1);
    UIState* first = app.ui;
    EXPECT_EQ(UI_Init(&app), 1);
    EXPECT_EQ(app.ui, first);
    UI_Shutdown(&app);
    EXPECT_EQ(app.ui, nullptr);
    UI_Shutdown(&app);
    UI_Reset(&app);
}
