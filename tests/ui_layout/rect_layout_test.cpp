// Canvas scaling, node frames, clips, stencil depths and camera canvases.

#include <cmath>
#include <cstring>
#include <limits>

#include "render/camera/camera.h"
#include "render/post/post.h"
#include "ui_fixture.h"

using UIRectLayout = UIFixture;

// Mode 1 scales by screen size: it blends the log2 of the width and height ratios to the 1920 x
// 1080 reference, using the match clamped to [0, 1]. Mode 0 uses the constant scale factor.
TEST(UICanvasScale, ScreenSizesAndModes) {
    struct Case {
        int scale_mode;
        float scale_factor, match, width, height, expected;
    } cases[] = {
        {1, 1, 0.5f, 1920, 1080, 1},
        {1, 1, 0.5f, 3840, 2160, 2},
        {1, 1, 0.5f, 1920, 540, std::sqrt(0.5f)},  // 2^(0 x 0.5 + (-1) x 0.5)
        {1, 1, 7.0f, 1920, 540, 0.5f},              // match clamps to 1: height only
        {1, 3, 0.5f, 0, 1080, 3},                   // no scaled size: the constant scale
        {0, 0, 0.5f, 1920, 1080, 1},                // constant scale 0 falls back to 1
        {0, 2.5f, 0.5f, 1920, 1080, 2.5f},
        {1, 1, 0.5f, 1e-30f, 1e-30f, 0.0001f},      // floor of the scaled size
    };
    // Each case builds a canvas with the same reference resolution, so only mode, factor, match
    // and screen size vary.
    for (const Case& c : cases) {
        Canvas canvas{};
        canvas.scale_mode = c.scale_mode;
        canvas.scale_factor = c.scale_factor;
        canvas.reference_resolution[0] = 1920;
        canvas.reference_resolution[1] = 1080;
        canvas.match = c.match;
        EXPECT_NEAR(UI_CanvasScale(&canvas, c.width, c.height), c.expected, 1e-5f)
            << c.scale_mode << " " << c.width << "x" << c.height;
    }
    // A null canvas scales by 1.
    EXPECT_EQ(UI_CanvasScale(nullptr, 10, 10), 1.0f);
}

// A 1280 x 720 reference on a 1280 x 720 screen gives scale 1. The root's origin is the screen's
// bottom-left (0, 720), and its y axis points up the y-down screen.
TEST_F(UIRectLayout, OverlayRootMapsCanvasYUpOntoScreenPixels) {
    Entity canvas;
    Canvas* c = MakeCanvas(&canvas);
    c->reference_resolution[0] = 1280;
    c->reference_resolution[1] = 720;
    Entity centred = Box(canvas, 100, 100);
    Build(1280, 720);
    const UINode& root = Node(canvas);
    EXPECT_EQ(root.root_space, UI_SPACE_SCREEN);
    EXPECT_FLOAT_EQ(root.origin[0], 0);
    EXPECT_FLOAT_EQ(root.origin[1], 720);
    EXPECT_FLOAT_EQ(root.x_axis[0], 1);
    EXPECT_FLOAT_EQ(root.x_axis[1], 0);
    EXPECT_FLOAT_EQ(root.y_axis[0], 0);
    EXPECT_FLOAT_EQ(root.y_axis[1], -1);
    // A fresh RectTransform is 100 x 100 and centred; its lower-left corner
    // sits 50 below the screen centre on a y-down screen.
    float corners[4][2];
    UI_NodeCorners(&Node(centred), corners);
    // Lower-left corner: x = 640 - 50 = 590, y = 360 + 50 = 410.
    EXPECT_FLOAT_EQ(corners[0][0], 590);
    EXPECT_FLOAT_EQ(corners[0][1], 410);
    // Upper-right corner: x = 640 + 50 = 690, y = 360 - 50 = 310.
    EXPECT_FLOAT_EQ(corners[2][0], 690);
    EXPECT_FLOAT_EQ(corners[2][1], 310);
    // Y-up output moves the origin to the bottom-left corner.
    UI_LayoutNodes(UI()->nodes, UI()->node_count, 1280, 720, 1);
    EXPECT_EQ(Node(canvas).root_space, UI_SPACE_SCREEN_Y_UP);
    EXPECT_FLOAT_EQ(Node(canvas).origin[1], 0);
    EXPECT_FLOAT_EQ(Node(canvas).y_axis[1], 1);
}

// A zero-size child anchored from 0 to 1 on both axes takes its parent's full 400 x 200 frame,
// whatever its pivot. An Image entity with no RectTransform does the same.
TEST_F(UIRectLayout, StretchedChildAndImageWithoutRectFillTheParent) {
    Entity canvas;
    MakeCanvas(&canvas);
    RectTransform* r;
    Entity panel = Box(canvas, 400, 200, &r);
    // Shifting the panel 30 to the right keeps the origin comparison from passing merely because
    // both match the canvas origin.
    r->anchored_position[0] = 30;
    Entity stretched = Box(panel, 0, 0, &r);
    r->anchor_min[0] = r->anchor_min[1] = 0;
    r->anchor_max[0] = r->anchor_max[1] = 1;
    r->pivot[0] = 0.1f;
    r->pivot[1] = 0.9f;
    Entity bare = Child(panel);
    Add<Image>(bare, KST_TYPE_IMAGE);
    Build();
    for (Entity e : {stretched, bare}) {
        EXPECT_FLOAT_EQ(Node(e).width, 400);
        EXPECT_FLOAT_EQ(Node(e).height, 200);
        EXPECT_FLOAT_EQ(Node(e).origin[0], Node(panel).origin[0]);
        EXPECT_FLOAT_EQ(Node(e).origin[1], Node(panel).origin[1]);
    }
}

// Rotating 90 degrees about z and doubling the x scale must leave the panel's centre at the 1920 x
// 1080 screen centre.
TEST_F(UIRectLayout, RotatedChildKeepsItsCentre) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity panel = Box(canvas, 200, 100);
    Transform* t = Add<Transform>(panel, KST_TYPE_TRANSFORM);
    if (!t) t = static_cast<Transform*>(Component_Get(&app, panel, KST_TYPE_TRANSFORM));
    t->rotation[2] = 90;
    t->scale[0] = 2;
    t->scale[1] = 1;
    Build();
    const UINode& root = Node(canvas);
    const UINode& n = Node(panel);
    // x axis = the parent's y axis times the x scale.
    EXPECT_NEAR(n.x_axis[0], 2 * root.y_axis[0], 1e-5);
    EXPECT_NEAR(n.x_axis[1], 2 * root.y_axis[1], 1e-5);
    // The centre is the origin plus half of the 200 x 100 rectangle along each axis.
    float centre_x = n.origin[0] + n.x_axis[0] * 100 + n.y_axis[0] * 50;
    float centre_y = n.origin[1] + n.x_axis[1] * 100 + n.y_axis[1] * 50;
    EXPECT_NEAR(centre_x, 960, 1e-3);
    EXPECT_NEAR(centre_y, 540, 1e-3);
}

// The 200 x 200 mask centred at (960, 540) spans 860 to 1060 and 440 to 640; the left padding of
// 10 moves its left edge to 870. Negative softness comes out as 0.
TEST_F(UIRectLayout, RectMaskClipsIntersectAndCanBeEmpty) {
    Entity canvas;
    MakeCanvas(&canvas);
    RectTransform* r;
    Entity clip = Box(canvas, 200, 200);
    RectMask2D* mask = Add<RectMask2D>(clip, KST_TYPE_RECT_MASK2D);
    mask->padding[0] = 10;  // left
    mask->softness[0] = 4;
    mask->softness[1] = -3;
    Entity outside = Box(clip, 50, 50, &r);
    r->anchored_position[0] = 500;  // entirely right of the parent's clip
    Add<RectMask2D>(outside, KST_TYPE_RECT_MASK2D);
    Entity below = Box(outside, 10, 10);
    Build();
    // A mask does not clip its own node, only its descendants.
    EXPECT_EQ(Node(clip).ancestor_clip_flag, 0);
    const UINode& o = Node(outside);  // drawn with the first mask's clip
    ASSERT_EQ(o.ancestor_clip_flag, 1);
    EXPECT_FLOAT_EQ(o.ancestor_clip[0], 870);  // 960 - 100 + 10
    EXPECT_FLOAT_EQ(o.ancestor_clip[2], 1060);
    EXPECT_FLOAT_EQ(o.ancestor_clip[1], 440);
    EXPECT_FLOAT_EQ(o.ancestor_clip[3], 640);
    EXPECT_FLOAT_EQ(o.ancestor_softness[0], 4);
    EXPECT_FLOAT_EQ(o.ancestor_softness[1], 0);
    // The second mask lies outside the first: empty, minimum above maximum.
    EXPECT_EQ(Node(below).ancestor_clip_flag, 1);
    // Intersecting two disjoint clips is not treated as a fault; the result simply has its minimum
    // above its maximum.
    EXPECT_GT(Node(below).ancestor_clip[0], Node(below).ancestor_clip[2]);
}

// A mask's children take its clip from its frame of this frame: the clip
// follows the mask's rectangle, the mask being disabled and a child moving
// out from under it. A mask on the root canvas clips nothing.
TEST_F(UIRectLayout, MaskClipFollowsTheMaskFromFrameToFrame) {
    // The canvas carries a RectMask2D that must not clip the clip node. The boxes are the mask's
    // extent, 200 x 100 and then 300 x 100, centred on the screen.
    Entity canvas;
    MakeCanvas(&canvas);
    Add<RectMask2D>(canvas, KST_TYPE_RECT_MASK2D);
    RectTransform* r;
    Entity clip = Box(canvas, 200, 100, &r);
    Add<RectMask2D>(clip, KST_TYPE_RECT_MASK2D);
    Entity child = Box(clip, 50, 50);
    Entity grandchild = Box(child, 10, 10);
    Entity stays = Box(clip, 10, 10);
    struct Frame {
        const char* step;
        int clipped;         // child and grandchild
        float box[4];
    } frames[] = {
        {"first", 1, {860, 490, 1060, 590}},
        {"wider mask", 1, {810, 490, 1110, 590}},
        {"mask disabled", 0, {0, 0, 0, 0}},
        {"child moved out", 0, {0, 0, 0, 0}},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.step);
        // Steps build on one another, so the 300 width stays after this step.
        if (!std::strcmp(f.step, "wider mask")) r->size_delta[0] = 300;
        if (!std::strcmp(f.step, "mask disabled")) Component_SetEnabled(&app, clip, KST_TYPE_RECT_MASK2D, 0);
        if (!std::strcmp(f.step, "child moved out")) {
            // The mask is re-enabled, so only the re-parenting can explain the child losing its
            // clip.
            Component_SetEnabled(&app, clip, KST_TYPE_RECT_MASK2D, 1);
            Transform_SetParent(&app, child, canvas);
        }
        BuildGroups();
        EXPECT_EQ(Node(clip).ancestor_clip_flag, 0);
        for (Entity e : {child, grandchild}) {
            EXPECT_EQ(Node(e).ancestor_clip_flag, f.clipped);
            for (int k = 0; k < 4 && f.clipped; k++) EXPECT_FLOAT_EQ(Node(e).ancestor_clip[k], f.box[k]) << k;
        }
        // The sibling left under the mask keeps its clip.
        int mask_on = std::strcmp(f.step, "mask disabled") != 0;
        EXPECT_EQ(Node(stays).ancestor_clip_flag, mask_on);
        // The left edge is 960 minus half the current mask width: 810 at 300 wide, 860 at 200.
        float left = r->size_delta[0] == 300 ? 810 : 860;
        if (mask_on) {
            EXPECT_FLOAT_EQ(Node(stays).ancestor_clip[0], left);
        }
    }
}

// 300 nested entities, each with an image and a mask. Each mask level adds one to the depth until
// it saturates at 255.
TEST_F(UIRectLayout, StencilDepthSaturatesAt255AndRestartsOnDeferredSubtrees) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity parent = canvas;
    for (int i = 0; i < 300; i++) {
        parent = Child(parent);
        Add<Image>(parent, KST_TYPE_IMAGE);
        Add<Mask>(parent, KST_TYPE_MASK);
    }
    Build();
    ASSERT_EQ(UI()->node_count, 301);
    // The first mask draws at depth 0, and its children inherit depth 1.
    EXPECT_EQ(UI()->nodes[1].stencil_depth, 0);
    EXPECT_EQ(UI()->nodes[1].child_stencil_depth, 1);
    EXPECT_EQ(UI()->nodes[255].stencil_depth, 254);
    EXPECT_EQ(UI()->nodes[256].stencil_depth, 255);
    EXPECT_EQ(UI()->nodes[256].child_stencil_depth, 255);
    EXPECT_EQ(UI()->nodes[300].stencil_depth, 255);
    // Marking node 200 deferred and laying out again starts a new stencil count there, so its
    // subtree begins at 0 and its child at 1.
    UI()->nodes[200].deferred = 1;
    UI_LayoutNodes(UI()->nodes, UI()->node_count, 1920, 1080, 0);
    EXPECT_EQ(UI()->nodes[200].stencil_depth, 0);
    EXPECT_EQ(UI()->nodes[201].stencil_depth, 1);
}

// Camera-mode canvases with no camera, or with a disabled one, have camera 0 and are laid out as
// screen overlays with origin (0, 720).
TEST_F(UIRectLayout, CameraCanvasWithoutAUsableCameraIsAnOverlay) {
    Entity missing, disabled, camera_entity = Entity_Create(&app);
    Add<Camera>(camera_entity, KST_TYPE_CAMERA);
    Component_SetEnabled(&app, camera_entity, KST_TYPE_CAMERA, 0);
    MakeCanvas(&missing, 1);
    MakeCanvas(&disabled, 1)->world_camera = camera_entity;
    Build(1280, 720);
    for (Entity e : {missing, disabled}) {
        ASSERT_NE(Node(e).root_record, nullptr);
        EXPECT_EQ(Node(e).root_record->camera, 0u);
        EXPECT_EQ(Node(e).root_space, UI_SPACE_SCREEN);
        EXPECT_FLOAT_EQ(Node(e).origin[1], 720);
    }
}

// A mode-2 canvas takes its plane from the entity's world matrix. Transform_UpdateWorld must run
// first so that matrix holds position 5 and scale 0.5.
TEST_F(UIRectLayout, WorldCanvasFrameFromItsEntityMatrix) {
    Entity canvas;
    MakeCanvas(&canvas, 2);
    RectTransform* r = Add<RectTransform>(canvas, KST_TYPE_RECT_TRANSFORM);
    r->size_delta[0] = 40;
    r->size_delta[1] = 20;
    Transform* t = static_cast<Transform*>(Component_Get(&app, canvas, KST_TYPE_TRANSFORM));
    if (!t) t = Add<Transform>(canvas, KST_TYPE_TRANSFORM);
    t->position[0] = 5;
    t->scale[0] = t->scale[1] = t->scale[2] = 0.5f;
    Transform_UpdateWorld(&app);
    Build();
    const UINode& n = Node(canvas);
    ASSERT_NE(n.root_record, nullptr);
    const UIRoot& plane = *n.root_record;
    EXPECT_EQ(n.root_space, UI_SPACE_PLANE);
    EXPECT_EQ(plane.camera, 0u);  // no camera anywhere: still laid out on its plane
    EXPECT_FLOAT_EQ(n.width, 40);
    EXPECT_FLOAT_EQ(plane.world_x_axis[0], 0.5f);
    // Left edge: centre 5 minus half the 40 width (20) at scale 0.5, giving -5; the bottom edge is
    // -0.5 x 10.
    EXPECT_FLOAT_EQ(plane.world_origin[0], 5 - 0.5f * 20);
    EXPECT_FLOAT_EQ(plane.world_origin[1], -0.5f * 10);
    float world[4][3];
    // Corner 2 of node 0, the canvas, is its upper-right corner: 5 + 10 and 5.
    UI_NodeWorldCorners(UI()->nodes, 0, world);
    EXPECT_FLOAT_EQ(world[2][0], 5 + 0.5f * 20);
    EXPECT_FLOAT_EQ(world[2][1], 0.5f * 10);
}

// Callback for the pixel-perfect branch: it reports a 320 x 180 camera rect and orthographic size
// 9, and returns 1.
static int StandInCompute(const void*, int, float, float, float, float, PixelPerfectFrame* out) {
    out->camera_rect[2] = 320;
    out->camera_rect[3] = 180;
    out->orthographic_size = 9;
    return 1;
}

// An orthographic camera at the origin looking down +z: the canvas plane sits
// plane_distance ahead, one pixel covering 2 x size / viewport height.
TEST_F(UIRectLayout, CameraCanvasPlaneAndThePixelPerfectBranch) {
    Entity camera_entity = Entity_Create(&app);
    Camera* camera = Add<Camera>(camera_entity, KST_TYPE_CAMERA);
    camera->orthographic = 1;
    camera->size = 5;
    camera->viewport[2] = camera->viewport[3] = 1;
    Transform_UpdateWorld(&app);
    Entity canvas;
    Canvas* c = MakeCanvas(&canvas, 1);
    c->world_camera = camera_entity;
    c->plane_distance = 10;
    Build(1920, 1080);
    const UINode* n = &Node(canvas);
    ASSERT_NE(n->root_record, nullptr);
    UIRoot* plane = n->root_record;
    ASSERT_EQ(plane->camera, camera_entity);
    EXPECT_EQ(n->root_space, UI_SPACE_PLANE);
    EXPECT_FLOAT_EQ(n->width, 1920);
    // Orthographic size 5 on a 1080-pixel viewport gives 2 x 5 / 1080 world units per pixel.
    EXPECT_NEAR(plane->world_x_axis[0], 10.0f / 1080, 1e-6);
    EXPECT_NEAR(plane->world_origin[2], 10, 1e-4);
    // The plane's left edge lies half the 1920 width, 960 pixels, left of the camera axis.
    EXPECT_NEAR(plane->world_origin[0], -10.0f / 1080 * 960, 1e-3);

    // With pixel_perfect set and the callback installed, the layout uses the callback's 320 x 180
    // rect and size 9 instead of the screen size.
    plane->pixel_perfect = 1;
    UI_SetPixelPerfectCompute(StandInCompute);
    UI_LayoutNodes(UI()->nodes, UI()->node_count, 1920, 1080, 0);
    // Clears the callback so later layouts take the ordinary path.
    UI_SetPixelPerfectCompute(nullptr);
    EXPECT_NEAR(n->width, 320 / UI_CanvasScale(c, 320, 180), 1e-3);
    // The axis is 2 x 9 / 180 per pixel, multiplied by the canvas scale for the 320 x 180 rect.
    EXPECT_NEAR(plane->world_x_axis[0], 18.0f / 180 * UI_CanvasScale(c, 320, 180), 1e-5);
}

// A chain of five masked image boxes gets NaN, huge, negative and zero sizes, anchors, pivots and
// paddings. Laying it out on degenerate screen sizes must still keep all 6 nodes.
TEST_F(UIRectLayout, NaNHugeAndZeroInputsLayOutWithoutFaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 3e38f;
    Entity canvas;
    Canvas* c = MakeCanvas(&canvas);
    c->scale_mode = 0;
    c->scale_factor = nan;
    Entity parent = canvas;
    const float values[] = {nan, huge, -huge, 0, -5};
    for (float v : values) {
        RectTransform* r;
        parent = Box(parent, v, v, &r);
        r->anchor_max[0] = v;
        r->pivot[1] = v;
        Add<RectMask2D>(parent, KST_TYPE_RECT_MASK2D)->padding[0] = v;
        Add<Image>(parent, KST_TYPE_IMAGE);
        Add<Mask>(parent, KST_TYPE_MASK);
    }
    for (float size : {0.0f, -1.0f, nan, huge}) {
        Build(size, size);
        EXPECT_EQ(UI()->node_count, 6);
    }
    // A NaN constant scale factor falls back to 1.
    EXPECT_EQ(UI_CanvasScale(c, 100, 100), 1.0f);
}
