// Pointer into canvas planes, the hit test with masks, hover, press,
// selection, release and click.

#include "tests/ui_input/ui_input_fixture.h"

#include <cmath>

using PointerTest = UIInputFixture;

// A 100 x 50 rect at (10, 20) in a y-down plane, optionally clipped and
// under a masking parent.
TEST(UIContains, CasesTable) {
    UIHitRect rects[2]{};
    UIHitRect& parent = rects[0];
    parent.parent = -1;
    parent.mask_parent = -1;
    parent.x_axis[0] = 1;
    parent.y_axis[1] = -1;
    parent.origin[0] = 0;
    parent.origin[1] = 60;
    parent.width = 60;
    parent.height = 60;
    struct Case {
        const char* what;
        float x_axis[2], y_axis[2];
        uint8_t clipped;
        float clip[4];
        int32_t mask_parent;
        float point[2];
        int inside;
    };
    const Case cases[] = {
        {"centre", {1, 0}, {0, -1}, 0, {}, -1, {60, 45}, 1},
        {"corner edge counts", {1, 0}, {0, -1}, 0, {}, -1, {10, 70}, 1},
        {"far corner edge", {1, 0}, {0, -1}, 0, {}, -1, {110, 20}, 1},
        {"left of it", {1, 0}, {0, -1}, 0, {}, -1, {9.9f, 45}, 0},
        {"below it", {1, 0}, {0, -1}, 0, {}, -1, {60, 70.1f}, 0},
        {"outside the clip", {1, 0}, {0, -1}, 1, {0, 0, 50, 100}, -1, {60, 45}, 0},
        {"on the clip edge", {1, 0}, {0, -1}, 1, {0, 0, 60, 100}, -1, {60, 45}, 1},
        {"outside the mask parent", {1, 0}, {0, -1}, 0, {}, 0, {70, 45}, 0},
        {"inside the mask parent", {1, 0}, {0, -1}, 0, {}, 0, {50, 45}, 1},
        {"degenerate axes", {1, 0}, {2, 0}, 0, {}, -1, {60, 45}, 0},
        {"zero size", {0, 0}, {0, 0}, 0, {}, -1, {10, 70}, 0},
        {"NaN point", {1, 0}, {0, -1}, 0, {}, -1, {NAN, 45}, 0},
    };
    for (const Case& c : cases) {
        UIHitRect& r = rects[1];
        r = UIHitRect{};
        r.parent = 0;
        std::copy(c.x_axis, c.x_axis + 2, r.x_axis);
        std::copy(c.y_axis, c.y_axis + 2, r.y_axis);
        r.origin[0] = 10;
        r.origin[1] = 70;
        r.width = 100;
        r.height = 50;
        r.clipped = c.clipped;
        std::copy(c.clip, c.clip + 4, r.clip);
        r.mask_parent = c.mask_parent;
        EXPECT_EQ(Contains(rects, 1, c.point), c.inside) << c.what;
    }
}

// Root spaces: a screen overlay takes the mouse as it is, a y-up screen
// root never gets the pointer, a world plane seen by a camera gets the ray's
// crossing in its own units.
TEST(UIPointerToRoots, RootSpacesTable) {
    UICanvasRoot roots[4]{};
    roots[0].root_space = UI_SPACE_SCREEN;
    roots[1].root_space = UI_SPACE_SCREEN_Y_UP;
    roots[2].root_space = UI_SPACE_PLANE;  // without a camera
    // An orthographic camera at z -10 looking along +z with size 5 on a
    // 200 x 100 viewport at (0, 0); the plane at z 0 with 0.1-unit axes.
    UICanvasRoot& plane = roots[3];
    plane.root_space = UI_SPACE_PLANE;
    plane.has_camera = 1;
    plane.orthographic = 1;
    plane.ortho_size = 5;
    plane.camera_position[2] = -10;
    plane.camera_right[0] = 1;
    plane.camera_up[1] = 1;
    plane.camera_forward[2] = 1;
    plane.camera_viewport[2] = 200;
    plane.camera_viewport[3] = 100;
    plane.plane_origin[0] = -10;
    plane.plane_origin[1] = -5;
    plane.plane_x_axis[0] = 0.1f;
    plane.plane_y_axis[1] = 0.1f;
    UIState ui{};
    ui.canvas_roots = roots;
    ui.canvas_root_count = 4;
    const float centre[2] = {100, 50};
    PointerToRoots(&ui, centre);
    EXPECT_EQ(roots[0].has_pointer, 1);
    EXPECT_EQ(roots[0].pointer[0], 100);
    EXPECT_EQ(roots[1].has_pointer, 0);
    EXPECT_EQ(roots[2].has_pointer, 0);
    ASSERT_EQ(plane.has_pointer, 1);
    // The viewport's centre is the camera's axis: world (0, 0), plane (100, 50).
    EXPECT_NEAR(plane.pointer[0], 100, 1e-3);
    EXPECT_NEAR(plane.pointer[1], 50, 1e-3);
    const float top_left[2] = {0, 0};  // world (-10, 5): plane (0, 100)
    PointerToRoots(&ui, top_left);
    EXPECT_NEAR(plane.pointer[0], 0, 1e-3);
    EXPECT_NEAR(plane.pointer[1], 100, 1e-3);
    const float outside[2] = {201, 50};
    PointerToRoots(&ui, outside);
    EXPECT_EQ(plane.has_pointer, 0);
    // Perspective with a 90 degree field of view: a quarter of the way right
    // of the centre the ray leans 45 degrees and meets the plane at world (10, 0).
    plane.orthographic = 0;
    plane.tan_half_fov = 1;
    const float right_of_centre[2] = {150, 50};
    PointerToRoots(&ui, right_of_centre);
    ASSERT_EQ(plane.has_pointer, 1);
    EXPECT_NEAR(plane.pointer[0], 200, 1e-3);
    EXPECT_NEAR(plane.pointer[1], 50, 1e-3);
    plane.camera_forward[2] = -1;  // looking away: the plane is behind the camera
    PointerToRoots(&ui, centre);
    EXPECT_EQ(plane.has_pointer, 0);
    plane.camera_forward[2] = 1;
    const float nan[2] = {NAN, 10};
    PointerToRoots(&ui, nan);
    EXPECT_EQ(roots[0].has_pointer, 0);
    EXPECT_EQ(plane.has_pointer, 0);
}

TEST_F(PointerTest, ButtonClickRunsItsBindingOnce) {
    Entity button = Rect(canvas, 100, 100, 200, 50);
    Bind(&Add<Button>(button, KST_TYPE_BUTTON)->on_click, "clicked");
    Render();
    Frame(Motion(150, 120));
    EXPECT_EQ(UI()->hovered, button);
    EXPECT_EQ(UI()->pointer_target, button);
    EXPECT_EQ(UI()->pointer_over_ui, 1);
    Frame(Mouse(1, true));
    EXPECT_EQ(UI()->pressed, button);
    EXPECT_EQ(UI()->selected, button);
    EXPECT_EQ(UI()->press_target, button);
    EXPECT_TRUE(CallbackLog().empty());
    Frame(Mouse(1, false));
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"clicked"});
    EXPECT_EQ(Record(button)->clicked, 1);
    EXPECT_EQ(UI()->press_target, button) << "kept for the frame of the release";
    Frame();
    EXPECT_EQ(UI()->press_target, 0u);
    EXPECT_EQ(Record(button)->clicked, 0);
    EXPECT_EQ(CallbackLog().size(), 1u);
}

// Presses that must not click, and what they leave selected.
TEST_F(PointerTest, PressAndReleaseTable) {
    Entity button = Rect(canvas, 100, 100, 200, 50);
    Bind(&Add<Button>(button, KST_TYPE_BUTTON)->on_click, "clicked");
    Entity other = Rect(canvas, 400, 100, 200, 50);
    Add<Button>(other, KST_TYPE_BUTTON);
    Entity dead = Rect(canvas, 100, 300, 200, 50);
    Add<Button>(dead, KST_TYPE_BUTTON)->selectable.interactable = 0;
    Entity label = Rect(dead, 10, 10, 50, 20);  // a child image of the disabled button
    (void)label;
    Render();

    // Released over another element: no click, the other is never pressed.
    DragFromTo(150, 120, 450, 120, 2);
    EXPECT_TRUE(CallbackLog().empty());
    EXPECT_EQ(UI()->selected, button);

    // Press on empty space deselects.
    ClickAt(700, 500);
    EXPECT_EQ(UI()->selected, 0u);
    EXPECT_EQ(UI()->pointer_over_ui, 0);

    // Press on a non-interactable button (through its child): nothing selected.
    ClickAt(150, 120);
    EXPECT_EQ(UI()->selected, button);
    ClickAt(115, 315);
    EXPECT_EQ(UI()->pointer_target, label);
    EXPECT_EQ(UI()->hovered, 0u);
    EXPECT_EQ(UI()->selected, 0u);
    EXPECT_EQ(CallbackLog().size(), 1u) << "only the click on the button";
}

TEST_F(PointerTest, MaskedChildIsNotHitOutsideItsMask) {
    Entity viewport = Rect(canvas, 100, 100, 100, 100);
    Add<Mask>(viewport, KST_TYPE_MASK);
    Entity inside = Rect(viewport, 50, 50, 200, 40);  // reaches past the mask on the right
    Add<Button>(inside, KST_TYPE_BUTTON);
    Entity clipper = Rect(canvas, 400, 100, 100, 100);
    Add<RectMask2D>(clipper, KST_TYPE_RECT_MASK2D);
    Entity clipped = Rect(clipper, 50, 50, 200, 40);
    Add<Button>(clipped, KST_TYPE_BUTTON);
    Render();
    struct Case {
        int x, y;
        Entity target;
    } cases[] = {
        {170, 170, inside}, {250, 170, 0}, {470, 170, clipped}, {550, 170, 0},
    };
    for (const Case& c : cases) {
        Frame(Motion(c.x, c.y));
        EXPECT_EQ(UI()->hovered, c.target) << c.x;
    }
}

// Roots the pointer cannot reach: a world-space canvas without any camera,
// and a y-up screen root.
TEST_F(PointerTest, RootWithoutPointerIsNeverHit) {
    Entity world_canvas = MakeCanvas();
    Get<Canvas>(world_canvas, KST_TYPE_CANVAS)->render_mode = 2;
    Entity in_world = Rect(world_canvas, 0, 0, 100000, 100000);
    Add<Button>(in_world, KST_TYPE_BUTTON);
    Render();
    Frame(Motion(400, 300));
    EXPECT_EQ(UI()->pointer_target, 0u);
    Entity_Destroy(&app, world_canvas);
    Entity button = Rect(canvas, 0, 0, 800, 600);
    Add<Button>(button, KST_TYPE_BUTTON);
    Render();
    for (int32_t i = 0; i < UI()->canvas_root_count; i++) UI()->canvas_roots[i].root_space = UI_SPACE_SCREEN_Y_UP;
    Input_BeginFrame(&app);
    SDL_Event m = Motion(410, 300);
    Input_ProcessEventAged(&app, &m, 0);
    Input_EndEvents(&app);
    UI_Update(&app, kWidth, kHeight);
    EXPECT_EQ(UI()->pointer_target, 0u);
    EXPECT_EQ(UI()->hovered, 0u);
}

TEST_F(PointerTest, ValueChangedInInactiveCanvasFiresNoBinding) {
    Entity toggle = Rect(canvas, 100, 100, 50, 50);
    Toggle* t = Add<Toggle>(toggle, KST_TYPE_TOGGLE);
    Bind(&t->on_value_changed, "changed", EVENT_ARG_DYNAMIC);
    Render();
    ClickAt(120, 120);
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"changed=0.000000"});
    Entity_SetActive(&app, canvas, 0);
    Render();
    Click(&app, UI(), toggle);  // as "Submit" or the API would
    Frame();
    Click(&app, UI(), toggle);
    EXPECT_EQ(Record(toggle)->value_changed, 1);
    UI_Update(&app, kWidth, kHeight);
    EXPECT_EQ(CallbackLog().size(), 1u);
}
