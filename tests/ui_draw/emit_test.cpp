// Emission of the node list into a render list: mask stack order, image
// geometry, extras batches, clip records and per-entry options.

#include <cmath>
#include <functional>

#include "render/render_rows.h"
#include "render/text_render/text_render.h"
#include "tests/ui_draw/ui_draw_fixture.h"

namespace {

struct UIEmit : UIDrawFixture {
    // Stencil mode stored in an entry: 0 none, 1 reference only, 2-4 mask modes 1-3.
    struct Expected {
        uint8_t stencil_mode;
        uint8_t stencil_ref;
    };
    void ExpectEntries(const std::vector<Expected>& expected) {
        ASSERT_EQ(EntryCount(), int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Entry(int32_t(i)).stencil_mode, expected[i].stencil_mode);
            EXPECT_EQ(Entry(int32_t(i)).stencil_ref, expected[i].stencil_ref);
        }
    }
};

TEST_F(UIEmit, HiddenMaskWritesStencilDrawsChildrenInsideAndPopsAfterLastDescendant) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity panel = MaskBox(canvas, 200, 100, 0);
    Entity child = Box(panel, 50, 50);
    AddImage(child, 1, 0, 0);
    AddImage(Box(child, 10, 10), 0, 1, 0);  // grandchild
    AddImage(Box(canvas, 20, 20), 0, 0, 1);  // after the panel
    Emit();
    // push hidden, two children inside, pop with the panel's graphic, sibling unmasked
    ExpectEntries({{3, 0}, {1, 1}, {1, 1}, {4, 1}, {0, 0}});
    // The pop redraws the panel's own rectangle.
    EXPECT_FLOAT_EQ(FirstRow(3).c0[0], FirstRow(0).c0[0]);
    EXPECT_FLOAT_EQ(FirstRow(3).c1[3], FirstRow(0).c1[3]);
}

TEST_F(UIEmit, SiblingMasksPopBeforeTheNextPush) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity first = MaskBox(canvas, 100, 100, 1);
    AddImage(Box(first, 10, 10));
    Entity second = MaskBox(canvas, 100, 100, 1);
    AddImage(Box(second, 10, 10));
    Emit();
    ExpectEntries({{2, 0}, {1, 1}, {4, 1}, {2, 0}, {1, 1}, {4, 1}});
}

TEST_F(UIEmit, DropdownListInsideMaskedPanelIsDrawnAfterThePanelOutsideEveryMask) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity panel = MaskBox(canvas, 300, 300, 1);
    Entity inner = MaskBox(panel, 200, 200, 1);
    Entity list_entity = Box(inner, 100, 400);
    AddImage(list_entity, 0, 1, 0);
    AddImage(Box(list_entity, 50, 20), 0, 0, 1);  // a row
    AddImage(Box(inner, 10, 10), 1, 0, 0);        // drawn inside both masks
    UI()->dropdown_list = list_entity;
    Emit();
    // panel, inner, inner's other child, pops innermost first, then the list and its row unmasked
    ExpectEntries({{2, 0}, {2, 1}, {1, 2}, {4, 2}, {4, 1}, {0, 0}, {0, 0}});
    EXPECT_FLOAT_EQ(FirstRow(5).color[1], 1.0f);
}

TEST_F(UIEmit, TextMaskPushesThroughItsTextAndDrawsItOnce) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity label = Box(canvas, 200, 50);
    UIText* text = Add<UIText>(label, KST_TYPE_UI_TEXT);
    text->font = font;
    std::strcpy(text->text, "Maske");
    Add<Mask>(label, KST_TYPE_MASK)->show_mask_graphic = 1;
    AddImage(Box(label, 10, 10));
    Emit();
    ASSERT_EQ(EntryCount(), 3);
    EXPECT_EQ(Entry(0).kind, DRAW_ENTRY_TEXT);
    EXPECT_EQ(Entry(0).stencil_mode, 2);
    EXPECT_EQ(Entry(1).stencil_ref, 1);
    EXPECT_EQ(Entry(2).kind, DRAW_ENTRY_TEXT);
    EXPECT_EQ(Entry(2).stencil_mode, 4);
}

TEST_F(UIEmit, MaskChainDeeperThanTheStackStaysBalancedAndDrawsEveryLevel) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity parent = canvas;
    for (int i = 0; i < 300; i++) parent = MaskBox(parent, 100, 100, 1);
    Emit();
    int pushes = 0, pops = 0;
    for (int32_t i = 0; i < EntryCount(); i++) {
        pushes += Entry(i).stencil_mode == 2;
        pops += Entry(i).stencil_mode == 4;
    }
    EXPECT_EQ(pushes, pops);
    EXPECT_EQ(EntryCount(), 300 + pops);
    // Beyond the saturated stencil depth masks draw plainly inside the deepest one.
    EXPECT_EQ(Entry(EntryCount() / 2).stencil_mode, 1);
}

TEST_F(UIEmit, SlicedImageSmallerThanItsBordersShrinksCornersAndDropsTheMiddleColumn) {
    const float border[4] = {10, 10, 10, 10};  // pixels; 100 per unit keeps units = pixels
    uint32_t sprite = MakeSprite(40, 40, border);
    Entity canvas;
    MakeCanvas(&canvas);
    Entity e = Box(canvas, 10, 60);
    Image* image = AddImage(e);
    image->sprite = int32_t(sprite);
    image->type = 1;
    Emit();
    ASSERT_EQ(EntryCount(), 1);
    ASSERT_EQ(Entry(0).count, 6);  // 3 rows x 2 columns
    const UINode& node = Node(e);
    // First quad: bottom-left corner, 5 wide (10 x 10 / 20), 10 high, over the
    // texture's bottom-left 10 x 10 pixels.
    const UIInstance& corner = Row(Entry(0).first);
    EXPECT_FLOAT_EQ(corner.c0[0], 5);
    EXPECT_FLOAT_EQ(corner.c1[1], -10);  // y down on a screen canvas
    EXPECT_FLOAT_EQ(corner.c0[3], node.origin[0]);
    EXPECT_FLOAT_EQ(corner.uv[0], 0);
    EXPECT_FLOAT_EQ(corner.uv[1], 30.0f / 40);
    EXPECT_FLOAT_EQ(corner.uv[2], 10.0f / 40);
    EXPECT_FLOAT_EQ(corner.uv[3], 10.0f / 40);
    // Second quad: bottom-right corner right after it, over the right border's texels.
    const UIInstance& right = Row(Entry(0).first + 1);
    EXPECT_FLOAT_EQ(right.c0[3], node.origin[0] + 5);
    EXPECT_FLOAT_EQ(right.uv[0], 30.0f / 40);
    // Middle row stretches to 40.
    EXPECT_FLOAT_EQ(Row(Entry(0).first + 2).c1[1], -40);
}

TEST_F(UIEmit, FilledImages) {
    struct Case {
        const char* name;
        int method;
        float amount;
        int origin;
        int clockwise;
        int drawn;
        float x, width, uv_x, uv_w, uv_y, uv_h;  // local x and width; uv rectangle
        float params[4];
    };
    const Case cases[] = {
        {"amount above one draws whole", 0, 1.5f, 0, 0, 1, 0, 100, 0, 1, 0, 1, {0, 0, 0, 0}},
        {"zero draws nothing", 0, 0, 0, 0, 0},
        {"NaN draws nothing", 0, NAN, 0, 0, 0},
        {"horizontal from the right", 0, 0.25f, 1, 0, 1, 75, 25, 0.75f, 0.25f, 0, 1, {0, 0, 0, 0}},
        {"horizontal from the left", 0, 0.25f, 0, 0, 1, 0, 25, 0, 0.25f, 0, 1, {0, 0, 0, 0}},
        {"vertical from the bottom keeps the bottom texels", 1, 0.5f, 0, 0, 1, 0, 100, 0, 1, 0.5f, 0.5f, {0, 0, 0, 0}},
        {"radial origin 6 acts as top", 2, 0.4f, 6, 1, 1, 0, 100, 0, 1, 0, 1, {1, 0.4f, 2, 1}},
        {"unknown method draws whole", 7, 0.4f, 0, 0, 1, 0, 100, 0, 1, 0, 1, {0, 0, 0, 0}},
    };
    uint32_t sprite = MakeSprite(8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World_Clear(&app);
        Entity canvas;
        MakeCanvas(&canvas);
        Entity e = Box(canvas, 100, 100);
        Image* image = AddImage(e);
        image->sprite = int32_t(sprite);
        image->type = 2;
        image->fill_method = c.method;
        image->fill_amount = c.amount;
        image->fill_origin = c.origin;
        image->fill_clockwise = uint8_t(c.clockwise);
        Emit();
        ASSERT_EQ(EntryCount(), c.drawn);
        if (!c.drawn) continue;
        const UIInstance& q = FirstRow(0);
        const UINode& node = Node(e);
        EXPECT_FLOAT_EQ(q.c0[3], node.origin[0] + c.x);
        EXPECT_FLOAT_EQ(q.c0[0], c.width);
        EXPECT_FLOAT_EQ(q.uv[0], c.uv_x);
        EXPECT_FLOAT_EQ(q.uv[2], c.uv_w);
        EXPECT_FLOAT_EQ(q.uv[1], c.uv_y);
        EXPECT_FLOAT_EQ(q.uv[3], c.uv_h);
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(q.params[k], c.params[k]);
    }
}

TEST_F(UIEmit, PreservedAspectCentresTheSprite) {
    uint32_t sprite = MakeSprite(20, 10);
    Entity canvas;
    MakeCanvas(&canvas);
    Entity e = Box(canvas, 100, 100);
    Image* image = AddImage(e);
    image->sprite = int32_t(sprite);
    image->preserve_aspect = 1;
    Emit();
    ASSERT_EQ(EntryCount(), 1);
    EXPECT_FLOAT_EQ(FirstRow(0).c0[0], 100);
    EXPECT_FLOAT_EQ(FirstRow(0).c1[1], -50);
    EXPECT_FLOAT_EQ(FirstRow(0).c1[3], Node(e).origin[1] - 25);
}

TEST_F(UIEmit, BadImagesFallBackOrDrawNothing) {
    Entity canvas;
    MakeCanvas(&canvas);
    Image* missing = AddImage(Box(canvas, 10, 10));
    missing->sprite = 999;  // no such sprite: the white square
    AddImage(Box(canvas, 10, 10), NAN, NAN, NAN, NAN);
    AddImage(Box(canvas, NAN, 10));
    AddImage(Box(canvas, 0, 10));
    AddImage(Box(canvas, 10, 10), 1, 1, 1, 0.0005f);
    Emit();
    ASSERT_EQ(EntryCount(), 1);
    EXPECT_EQ(Entry(0).texture, int32_t(Sprite_GetDraw(&app, Sprite_Square(&app))->texture));
}

TEST_F(UIEmit, SeventyLineSelectionGoesOutInBatchesOf64BeforeTheCaret) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity field = Box(canvas, 300, 2000);
    UIText* text = Add<UIText>(field, KST_TYPE_UI_TEXT);
    text->font = font;
    std::strcpy(text->text, "metin");
    BuildGroups();
    std::vector<UIQuad> extras(71);
    for (int i = 0; i < 71; i++) {
        extras[i] = {};
        extras[i].f[UIQUAD_ORIGIN + 1] = float(i * 20);
        extras[i].f[UIQUAD_EDGE_A] = 100;
        extras[i].f[UIQUAD_EDGE_B + 1] = 18;
        extras[i].f[UIQUAD_COLOR + 3] = 1;
    }
    UINode& node = UI()->nodes[NodeOf(field)];
    node.extras = extras.data();
    node.extras_count = 71;
    node.extras_under_text = 70;
    RenderList_Clear(list);
    UI_EmitNodes(&app, list, UI()->nodes, UI()->node_count);
    ASSERT_EQ(EntryCount(), 4);
    EXPECT_EQ(Entry(0).count, 64);
    EXPECT_EQ(Entry(1).count, 6);
    EXPECT_EQ(Entry(2).kind, DRAW_ENTRY_TEXT);
    EXPECT_EQ(Entry(3).count, 1);  // the caret after the text
    // The 70th highlight line is present, mapped through the node's axes.
    EXPECT_FLOAT_EQ(Row(Entry(1).first + 5).c1[3], node.origin[1] - 69 * 20);
}

TEST_F(UIEmit, ClipRecords) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity clipper = Box(canvas, 200, 100);
    RectMask2D* mask = Add<RectMask2D>(clipper, KST_TYPE_RECT_MASK2D);
    mask->softness[0] = 10;
    Entity inside = Box(clipper, 50, 50);
    AddImage(inside);
    // The same rectangle with another softness, and again with the first.
    Entity softer = Box(canvas, 200, 100);
    Add<RectMask2D>(softer, KST_TYPE_RECT_MASK2D)->softness[0] = 4;
    AddImage(Box(softer, 50, 50));
    Entity again = Box(canvas, 200, 100);
    Add<RectMask2D>(again, KST_TYPE_RECT_MASK2D)->softness[0] = 10;
    AddImage(Box(again, 50, 50));
    Entity empty_clip = Box(canvas, 0, 30);  // an empty clip rectangle hides everything below it
    Add<RectMask2D>(empty_clip, KST_TYPE_RECT_MASK2D);
    AddImage(Box(empty_clip, 10, 10));
    Entity own = Box(canvas, 40, 30);  // clipped to its own rectangle
    AddImage(own);
    BuildGroups();
    UI()->nodes[NodeOf(own)].clip_to_own_rect = 1;
    RenderList_Clear(list);
    UI_EmitNodes(&app, list, UI()->nodes, UI()->node_count);
    ASSERT_EQ(EntryCount(), 5);
    const UIInstance& own_row = FirstRow(4);
    EXPECT_NEAR(own_row.clip_u[0] * (Node(own).origin[0] + 40) + own_row.clip_u[3], 1, 1e-5);
    const float* c = ChildClip(clipper);
    const UIInstance& q = FirstRow(0);
    // Left clip edge evaluates to 0 and right to 1.
    float left = c[0], right = c[2];
    EXPECT_NEAR(q.clip_u[0] * left + q.clip_u[3], 0, 1e-5);
    EXPECT_NEAR(q.clip_u[0] * right + q.clip_u[3], 1, 1e-5);
    EXPECT_NEAR(q.clip_soft[0], 10.0f / 200, 1e-6);
    EXPECT_NEAR(FirstRow(1).clip_soft[0], 4.0f / 200, 1e-6);
    EXPECT_EQ(memcmp(FirstRow(2).clip_u, q.clip_u, 3 * sizeof q.clip_u), 0);
    const UIInstance& empty = FirstRow(3);
    EXPECT_EQ(empty.clip_u[3], -1);
    EXPECT_EQ(empty.clip_v[3], -1);
}

// Consecutive images switch sprites and clips: each keeps its own texture,
// uv and clip rows, including a nested clip of the same rectangle that only
// changes the softness.
TEST_F(UIEmit, ImagesSwitchingSpritesAndClipsKeepTheirOwnRows) {
    Entity canvas;
    MakeCanvas(&canvas);
    uint32_t sprite = MakeSprite(8, 4);
    Entity outer = Box(canvas, 200, 100);
    Add<RectMask2D>(outer, KST_TYPE_RECT_MASK2D);
    AddImage(Box(outer, 10, 10));
    AddImage(Box(outer, 10, 10))->sprite = int32_t(sprite);
    Entity inner = Box(outer, 200, 100);  // the same rectangle, softened
    Add<RectMask2D>(inner, KST_TYPE_RECT_MASK2D)->softness[0] = 20;
    AddImage(Box(inner, 10, 10))->sprite = int32_t(sprite);
    AddImage(Box(inner, 10, 10));
    Entity narrow = Box(canvas, 50, 40);
    Add<RectMask2D>(narrow, KST_TYPE_RECT_MASK2D);
    AddImage(Box(narrow, 10, 10));
    AddImage(Box(canvas, 10, 10));  // unclipped
    Emit();
    ASSERT_EQ(EntryCount(), 6);
    int32_t square = int32_t(Sprite_GetDraw(&app, Sprite_Square(&app))->texture);
    int32_t own = int32_t(Sprite_GetDraw(&app, sprite)->texture);
    const struct {
        int32_t texture;
        Entity clipper;  // 0: not clipped
        float softness;
    } expected[] = {{square, outer, 0}, {own, outer, 0},  {own, inner, 20},
                    {square, inner, 20}, {square, narrow, 0}, {square, 0, 0}};
    for (int32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const UIInstance& q = FirstRow(i);
        EXPECT_EQ(Entry(i).texture, expected[i].texture);
        EXPECT_FLOAT_EQ(q.uv[2], 1);  // each sprite covers its whole texture
        if (!expected[i].clipper) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(q.clip_u[k] + q.clip_v[k] + q.clip_soft[k], 0);
            continue;
        }
        const float* c = ChildClip(expected[i].clipper);
        float width = c[2] - c[0];
        EXPECT_NEAR(q.clip_u[0] * c[0] + q.clip_u[3], 0, 1e-5);
        EXPECT_NEAR(q.clip_u[0] * c[2] + q.clip_u[3], 1, 1e-5);
        EXPECT_NEAR(q.clip_v[1] * c[3] + q.clip_v[3], 1, 1e-5);
        EXPECT_NEAR(q.clip_soft[0], expected[i].softness / width, 1e-6);
    }
}

TEST_F(UIEmit, WorldCanvasCarriesQuadsTextAndClipsIntoItsPlane) {
    Entity canvas;
    MakeCanvas(&canvas, 2);
    RectTransform* root_rect = Add<RectTransform>(canvas, KST_TYPE_RECT_TRANSFORM);
    root_rect->size_delta[0] = 200, root_rect->size_delta[1] = 100;
    root_rect->pivot[0] = root_rect->pivot[1] = 0.5f;
    Transform* t = static_cast<Transform*>(Component_Get(&app, canvas, KST_TYPE_TRANSFORM));
    if (!t) t = Add<Transform>(canvas, KST_TYPE_TRANSFORM);
    t->scale[0] = t->scale[1] = t->scale[2] = 1;
    t->position[2] = 5;
    t->rotation[1] = 90;  // the plane faces +x
    Transform_UpdateWorld(&app);
    Entity clipper = Box(canvas, 100, 50);
    Add<RectMask2D>(clipper, KST_TYPE_RECT_MASK2D);
    Entity e = Box(clipper, 40, 20);
    AddImage(e);
    UIText* text = Add<UIText>(e, KST_TYPE_UI_TEXT);
    text->font = font;
    std::strcpy(text->text, "Dunya");
    Entity_SetLayer(&app, canvas, 5);
    Emit();
    ASSERT_EQ(EntryCount(), 2);
    ASSERT_NE(Node(canvas).root_record, nullptr);
    const UIRoot& root = *Node(canvas).root_record;
    for (int32_t i = 0; i < 2; i++) {
        EXPECT_EQ(Entry(i).screen, 0);
        EXPECT_EQ(Entry(i).has_order, 1);
        EXPECT_EQ(Entry(i).order, uint16_t(NodeOf(e)));
        EXPECT_EQ(Entry(i).layer, 5);
    }
    // A corner of the clip rectangle in the world evaluates to (0, 0).
    const float* c = ChildClip(clipper);
    float world[3];
    for (int k = 0; k < 3; k++)
        world[k] = root.world_origin[k] + root.world_x_axis[k] * c[0] + root.world_y_axis[k] * c[1];
    const UIInstance& q = FirstRow(0);
    float u = q.clip_u[0] * world[0] + q.clip_u[1] * world[1] + q.clip_u[2] * world[2] + q.clip_u[3];
    float v = q.clip_v[0] * world[0] + q.clip_v[1] * world[1] + q.clip_v[2] * world[2] + q.clip_v[3];
    EXPECT_NEAR(u, 0, 1e-4);
    EXPECT_NEAR(v, 0, 1e-4);
    // Quad z follows the plane; the text's third column is the plane's normal.
    EXPECT_NE(q.c2[0], 0);
    const UIInstance& glyph = FirstRow(1);
    float normal[3] = {glyph.c0[2], glyph.c1[2], glyph.c2[2]};
    float nx = root.world_x_axis[1] * root.world_y_axis[2] - root.world_x_axis[2] * root.world_y_axis[1];
    EXPECT_NEAR(std::fabs(normal[0]), 1, 1e-4);
    EXPECT_NEAR(normal[0] * nx, std::fabs(nx), 1e-4);
}

}  // namespace

namespace {

TEST_F(UIEmit, UnusableFontsNaNTextAndDegeneratePlanesDrawNothingOrClipEverything) {
    int32_t missing_font = Font_Load(&app, "Assets/Yok.ttf");
    ASSERT_FALSE(Font_Found(&app, missing_font));
    Entity canvas;
    MakeCanvas(&canvas);
    Entity field = Box(canvas, 200, 40);
    AddImage(field);
    Entity text_entity = Box(field, 200, 40);
    UIText* text = Add<UIText>(text_entity, KST_TYPE_UI_TEXT);
    text->font = missing_font;
    InputField* input = Add<InputField>(field, KST_TYPE_INPUT_FIELD);
    input->text_component = text_entity;
    std::strcpy(input->text, "abc");
    UIText* nan_text = Add<UIText>(Box(canvas, 100, 20), KST_TYPE_UI_TEXT);
    nan_text->font = font;
    nan_text->color[3] = NAN;
    nan_text->rich_text = 0;  // rich text may colour itself, so only plain text checks its alpha
    // A world canvas flattened to nothing: its clipped children get the clip-everything record.
    Entity plane;
    MakeCanvas(&plane, 2);
    Transform* t = static_cast<Transform*>(Component_Get(&app, plane, KST_TYPE_TRANSFORM));
    if (!t) t = Add<Transform>(plane, KST_TYPE_TRANSFORM);
    t->scale[0] = t->scale[1] = t->scale[2] = 0;
    Transform_UpdateWorld(&app);
    Entity clipper = Box(plane, 50, 50);
    Add<RectMask2D>(clipper, KST_TYPE_RECT_MASK2D);
    AddImage(Box(clipper, 10, 10));
    UI()->editing = field;
    UI()->caret = 1;
    UI()->anchor = 3;
    UI_Render(&app, 1920, 1080);  // the frame pass with an edited field in the unusable font
    EXPECT_EQ(UI()->extra_count, 0);
    RenderList_Clear(list);
    UI_EmitNodes(&app, list, UI()->nodes, UI()->node_count);
    // The flattened image (its canvas sorts first) and the field's background; no text entry.
    ASSERT_EQ(EntryCount(), 2);
    EXPECT_EQ(Entry(1).kind, DRAW_ENTRY_UI_QUADS);
    const UIInstance& flat = FirstRow(0);
    EXPECT_EQ(flat.clip_u[3], -1);
    EXPECT_EQ(flat.clip_v[3], -1);
}

}  // namespace

namespace {

TEST_F(UIEmit, PixelPerfectCanvasSnapsAxisAlignedQuadsToWholePixels) {
    struct Case {
        float left, width;          // in pixels, from the screen's centre
        float snapped_left, snapped_width;
    };
    const Case cases[] = {
        {0.4f, 0.3f, 960, 1},   // collapsed by rounding: keeps one pixel
        {0.2f, 5.6f, 960, 6},
        {-0.6f, 2.0f, 959, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        World_Clear(&app);
        Entity canvas;
        MakeCanvas(&canvas)->pixel_perfect = 1;
        RectTransform* r;
        Entity e = Box(canvas, c.width, 10, &r);
        r->anchored_position[0] = c.left + c.width / 2;
        AddImage(e);
        Emit();
        ASSERT_EQ(EntryCount(), 1);
        EXPECT_FLOAT_EQ(FirstRow(0).c0[3], c.snapped_left);
        EXPECT_FLOAT_EQ(FirstRow(0).c0[0], c.snapped_width);
    }
}

TEST_F(UIEmit, LabelsKeptFromTheLastFrameDrawAsReadAfreshWhenNodesMove) {
    // Each node keeps its label's line by node index. Removing the first
    // label moves every later one to another index, whose kept line is
    // another text's: the frame must still draw what reading every label
    // afresh draws. Masks draw their label twice (push and pop).
    Entity canvas;
    MakeCanvas(&canvas);
    const char* texts[] = {"Sol", "Sag", "Çıkış", "<b>Kalın</b>", "Uzun satır"};
    std::vector<Entity> labels;
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; i++) {
        Entity label = Box(canvas, i == 4 ? 40.0f : 120.0f, 30);
        UIText* text = Add<UIText>(label, KST_TYPE_UI_TEXT);
        text->font = font;
        text->font_size = 14;
        text->alignment = 4;
        text->rich_text = i == 3;
        text->wrap = i == 4;
        std::strcpy(text->text, texts[i]);
        if (i == 1) Add<Mask>(label, KST_TYPE_MASK)->show_mask_graphic = 1;
        if (i == 1) AddImage(Box(label, 10, 10));
        labels.push_back(label);
    }
    auto written = [&] {
        const RenderArray& r = list->arrays[RENDER_LIST_UI_INSTANCES];
        const uint8_t* b = static_cast<const uint8_t*>(r.rows);
        return std::vector<uint8_t>(b, b + size_t(r.count) * sizeof(UIInstance));
    };
    auto forget = [&] {
        for (int32_t i = 0; i < UI()->text_memo_count; i++) TextLineMemo_Free(&UI()->text_memos[i]);
    };
    Emit();
    const std::vector<uint8_t> first = written();
    Emit();
    EXPECT_EQ(written(), first);
    Entity_Destroy(&app, labels[0]);
    Emit();
    const std::vector<uint8_t> moved = written();
    forget();
    Emit();
    EXPECT_EQ(moved, written());
    EXPECT_NE(moved, first);
}

TEST_F(UIEmit, LabelsOffTheMiddleRowArePlacedByTheHeightOfWhatTheyDrawAfterEachChange) {
    // A top or bottom row label is placed by its measured height, taken
    // from its kept line: frame after frame, each change must draw what
    // measuring and reading every label afresh draws.
    Entity canvas;
    MakeCanvas(&canvas);
    std::vector<UIText*> texts;
    for (int32_t alignment : {0, 1, 2, 6, 7, 8}) {
        UIText* text = Add<UIText>(Box(canvas, 90, 60), KST_TYPE_UI_TEXT);
        text->font = font;
        text->font_size = 14;
        text->alignment = alignment;
        text->rich_text = 0;
        std::strcpy(text->text, "Ayar");
        texts.push_back(text);
    }
    struct Change {
        const char* name;
        std::function<void()> apply;
    } const changes[] = {
        {"nothing", [] {}},
        {"text", [&] { std::strcpy(texts[1]->text, "Ayak"); }},
        {"size", [&] { texts[2]->font_size = 20; }},
        {"font scale", [&] { Font_SetScale(&app, font, 1.5f); }},
        {"row", [&] { texts[3]->alignment = 0; }},
        {"wrap", [&] {
             std::strcpy(texts[4]->text, "Ay ar");
             texts[4]->wrap = 1;
         }},
    };
    auto written = [&] {
        const RenderArray& r = list->arrays[RENDER_LIST_UI_INSTANCES];
        const uint8_t* b = static_cast<const uint8_t*>(r.rows);
        return std::vector<uint8_t>(b, b + size_t(r.count) * sizeof(UIInstance));
    };
    Emit();
    std::vector<uint8_t> last = written();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        Emit();
        const std::vector<uint8_t> kept = written();
        for (int32_t i = 0; i < UI()->text_memo_count; i++) TextLineMemo_Free(&UI()->text_memos[i]);
        Emit();
        EXPECT_EQ(kept, written());
        if (std::strcmp(change.name, "nothing") != 0) {
            EXPECT_NE(kept, last);
        }
        last = kept;
    }
}

}  // namespace
