// The UI frame pass: dropdown captions and list placement, colour
// transitions, input-field visuals (masked text, selection, caret blink) and
// the hit and canvas-root records left for the input pass.

#include <cmath>

#include "render/camera/camera.h"
#include "tests/ui_draw/ui_draw_fixture.h"

namespace {

// The fixture renders every frame at 1920×1080, so the canvas sizes and the expected camera
// viewport pixels below follow from those two numbers. After rendering, tests fetch components
// again with Component_Get rather than keep the pointer that Add returned.
struct UIFrame : UIDrawFixture {
    void Render() { UI_Render(&app, 1920, 1080); }
    // Returns the RectTransform that Box created, so tests can read the anchors and pivot that the
    // frame pass rewrote.
    RectTransform* Rect(Entity e) { return static_cast<RectTransform*>(Component_Get(&app, e, KST_TYPE_RECT_TRANSFORM)); }
    // Builds a box with a UIText that uses the fixture font. The text is copied with strcpy, so
    // `s` must fit the component's text array.
    UIText* Label(Entity parent, const char* s, float w = 300, float h = 40) {
        Entity e = Box(parent, w, h);
        UIText* t = Add<UIText>(e, KST_TYPE_UI_TEXT);
        t->font = font;
        std::strcpy(t->text, s);
        return t;
    }
    // An input field with a text child; the field's text comes from `value`.
    Entity Field(Entity parent, const char* value, Entity* text_entity, float w = 300, float h = 40) {
        // The field box carries an image. Its text child has the field's own size, so the text's
        // clip rect matches the field.
        Entity e = Box(parent, w, h);
        AddImage(e);
        *text_entity = Box(e, w, h);
        // Size 20 is the size the selection test passes to Font_Metrics when it computes the
        // expected highlight height.
        UIText* t = Add<UIText>(*text_entity, KST_TYPE_UI_TEXT);
        t->font = font;
        t->font_size = 20;
        // Linking the child here is what lets the tests read the field's rendered text from
        // Node(text_entity).
        InputField* f = Add<InputField>(e, KST_TYPE_INPUT_FIELD);
        f->text_component = *text_entity;
        // The value goes into the field, not the UIText. The password test shows the UIText
        // component keeps its own text while the node shows the field's.
        std::strcpy(f->text, value);
        return e;
    }
    InputField* FieldOf(Entity e) { return static_cast<InputField*>(Component_Get(&app, e, KST_TYPE_INPUT_FIELD)); }
};

// Each case traces one rule. Value 7 with three options clamps to 2, giving caption "uc" and
// sprite option_images[2] = 13. Empty options force value 0 and an empty caption, and sprite 0
// turns the image off. Value -2 clamps to 0, and the "\r\n" separator still yields "bir" with no
// trailing carriage return.
TEST_F(UIFrame, DropdownCaptions) {
    struct Case {
        const char* options;
        int32_t value;
        int32_t expected_value;
        const char* caption;
        int32_t sprite;  // expected caption sprite; 0 disables the image
    };
    const Case cases[] = {
        {"bir\niki\nuc", 7, 2, "uc", 13},
        {"", 3, 0, "", 0},
        {"bir\r\niki", -2, 0, "bir", 11},
        {"bir\niki", 1, 1, "iki", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The world is cleared for each case, so entities from earlier cases never reach this
        // render.
        World_Clear(&app);
        Entity canvas;
        MakeCanvas(&canvas);
        Entity e = Box(canvas, 200, 30);
        Entity caption = Box(e, 200, 30);
        UIText* caption_text = Add<UIText>(caption, KST_TYPE_UI_TEXT);
        // "eski" is preset so the empty-options case proves the pass overwrites the caption rather
        // than leaving it unchanged.
        std::strcpy(caption_text->text, "eski");
        Entity icon = Box(e, 20, 20);
        AddImage(icon);
        Dropdown* d = Add<Dropdown>(e, KST_TYPE_DROPDOWN);
        std::strcpy(d->options, c.options);
        d->value = c.value;
        d->caption_text = caption;
        d->caption_image = icon;
        // The sprite ids are 11, 12 and 13 by option index, so the expected sprite is 11 plus the
        // clamped value.
        for (int i = 0; i < 3; i++) d->option_images[i] = 11 + i;
        Render();
        d = static_cast<Dropdown*>(Component_Get(&app, e, KST_TYPE_DROPDOWN));
        EXPECT_EQ(d->value, c.expected_value);
        EXPECT_STREQ(static_cast<UIText*>(Component_Get(&app, caption, KST_TYPE_UI_TEXT))->text, c.caption);
        EXPECT_EQ(static_cast<Image*>(Component_Get(&app, icon, KST_TYPE_IMAGE))->sprite, c.sprite);
        // The icon image is expected to be enabled exactly when the expected sprite is non-zero.
        EXPECT_EQ(Component_IsEnabled(&app, icon, KST_TYPE_IMAGE), c.sprite != 0);
    }
}

// With fade_duration 0 the tint jumps straight to its target. The table sets the precedence: a
// non-interactable button is disabled whatever the input state. Pressed counts only while also
// hovered. Otherwise selected beats hovered, and a press dragged off falls back to selected or
// normal.
TEST_F(UIFrame, ColourTransitions) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity e = Box(canvas, 100, 40);
    AddImage(e);
    Button* b = Add<Button>(e, KST_TYPE_BUTTON);
    Selectable* s = &b->selectable;
    // Every state gets a distinct colour, so each case identifies which state won.
    const float normal[4] = {1, 1, 1, 1}, highlighted[4] = {0.4f, 0.4f, 0.4f, 1}, pressed[4] = {0, 0, 0, 1},
                selected[4] = {1, 0, 0, 1}, disabled[4] = {0, 0, 1, 0.5f};
    std::memcpy(s->normal_color, normal, sizeof normal);
    // sizeof normal is valid for every copy because all five arrays are four floats.
    std::memcpy(s->highlighted_color, highlighted, sizeof normal);
    std::memcpy(s->pressed_color, pressed, sizeof normal);
    std::memcpy(s->selected_color, selected, sizeof normal);
    std::memcpy(s->disabled_color, disabled, sizeof normal);
    s->interactable = 1;
    s->fade_duration = 0;
    struct Case {
        const char* name;
        int interactable, is_pressed, is_hovered, is_selected;
        const float* expected;
    };
    const Case cases[] = {
        {"idle", 1, 0, 0, 0, normal},
        {"hovered", 1, 0, 1, 0, highlighted},
        {"pressed over it", 1, 1, 1, 1, pressed},
        {"pressed and dragged off while selected", 1, 1, 0, 1, selected},
        {"pressed and dragged off", 1, 1, 0, 0, normal},
        {"selected and hovered", 1, 0, 1, 1, selected},
        {"disabled", 0, 1, 1, 1, disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<Button*>(Component_Get(&app, e, KST_TYPE_BUTTON))->selectable.interactable = uint8_t(c.interactable);
        // Entity id 0 stands for "none" in the pressed, hovered and selected slots.
        UI()->pressed = c.is_pressed ? e : 0;
        UI()->hovered = c.is_hovered ? e : 0;
        UI()->selected = c.is_selected ? e : 0;
        Render();
        // No target graphic is set, so the tint lands on the button's own node.
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(Node(e).tint[k], c.expected[k]);
    }
    // A fade of 0.1 s at 60 frames per second covers a sixth of the remaining distance per frame.
    static_cast<Button*>(Component_Get(&app, e, KST_TYPE_BUTTON))->selectable.interactable = 1;
    static_cast<Button*>(Component_Get(&app, e, KST_TYPE_BUTTON))->selectable.fade_duration = 0.1f;
    UI()->pressed = UI()->hovered = UI()->selected = 0;
    Render();  // from disabled toward normal
    // The previous case left the tint at the disabled colour, whose red is 0, and the target red
    // is 1. The first frame moves to 1/6 ≈ 0.1667, and the second to 0.1667 + 0.8333/6 ≈ 0.3056.
    float red = 0 + (1 - 0) / 6.0f;
    EXPECT_NEAR(Node(e).tint[0], red, 1e-5);
    Render();
    EXPECT_NEAR(Node(e).tint[0], red + (1 - red) / 6.0f, 1e-5);
}

// target_graphic moves the state tint onto the background, so the toggle's own node keeps green 1.
// With is_on 0 the mark is hidden and its hit rect stops raycasting.
TEST_F(UIFrame, TargetGraphicAndToggleMark) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity e = Box(canvas, 100, 40);
    Entity background = Box(e, 100, 40);
    AddImage(background);
    Entity mark = Box(e, 20, 20);
    AddImage(mark);
    Toggle* t = Add<Toggle>(e, KST_TYPE_TOGGLE);
    t->selectable.target_graphic = background;
    t->selectable.normal_color[1] = 0.5f;
    t->graphic = mark;
    t->is_on = 0;
    Render();
    EXPECT_FLOAT_EQ(Node(background).tint[1], 0.5f);
    EXPECT_FLOAT_EQ(Node(e).tint[1], 1);
    EXPECT_EQ(Node(mark).visible, 0);
    EXPECT_EQ(UI()->hit_rects[NodeOf(mark)].raycast, 0);
}

TEST_F(UIFrame, PasswordShowsOneStarPerCharacter) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity text_entity;
    // With masking, each character gets one star, so the two-byte character must not produce two.
    Entity e = Field(canvas, "a\xC3\xA7z", &text_entity);  // "açz": three characters, four bytes
    FieldOf(e)->content_type = 6;
    Entity placeholder = Box(e, 300, 40);
    Add<UIText>(placeholder, KST_TYPE_UI_TEXT)->font = font;
    FieldOf(e)->placeholder = placeholder;
    Render();
    const UINode& node = Node(text_entity);
    // ASSERT stops the test before node.text is dereferenced if no display record exists.
    ASSERT_NE(node.text, nullptr);
    EXPECT_STREQ(node.text->text, "***");
    EXPECT_EQ(node.clip_to_own_rect, 1);
    // The component keeps the real text; the drawing sees the display record.
    EXPECT_STREQ(static_cast<UIText*>(Component_Get(&app, text_entity, KST_TYPE_UI_TEXT))->text, "Yeni Metin");
    // The field holds text, so its placeholder is hidden and kept out of raycasts.
    EXPECT_EQ(Node(placeholder).visible, 0);
    EXPECT_EQ(UI()->hit_rects[NodeOf(placeholder)].raycast, 0);
}

// The caret sits at 2 and the anchor at 11, so the caret comes before the anchor. Byte 7 is the
// newline, so the selection spans "rinci" on line one and bytes 8 to 10, "iki", on line two. That
// gives one highlight quad per line, both drawn beneath the text, in the selection colour, with
// height ascent minus descent.
TEST_F(UIFrame, SelectionOverTwoLinesGivesOneHighlightPerLine) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity text_entity;
    Entity e = Field(canvas, "birinci\nikinci", &text_entity, 300, 80);
    FieldOf(e)->line_type = 2;
    UI()->editing = e;
    UI()->caret = 2;
    UI()->anchor = 11;
    Render();
    // extra_count counts the quads for the whole frame, while extras_count and extras_under_text
    // belong to the text node.
    ASSERT_EQ(UI()->extra_count, 2);
    const UINode& node = Node(text_entity);
    EXPECT_EQ(node.extras_count, 2);
    EXPECT_EQ(node.extras_under_text, 2);
    const float* first = UI()->extras[0].f;
    const float* second = UI()->extras[1].f;
    EXPECT_GT(first[UIQUAD_EDGE_A], 0);
    EXPECT_GT(second[UIQUAD_EDGE_A], 0);
    EXPECT_GT(first[UIQUAD_ORIGIN + 1], second[UIQUAD_ORIGIN + 1]);  // first line above
    EXPECT_FLOAT_EQ(first[UIQUAD_COLOR + 2], FieldOf(e)->selection_color[2]);
    float ascent, descent;
    Font_Metrics(&app, font, 20, 0, &ascent, &descent, nullptr);
    EXPECT_NEAR(first[UIQUAD_EDGE_B + 1], ascent - descent, 1e-3);
}

TEST_F(UIFrame, CaretBlinksHalfOfEachPeriod) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity text_entity;
    Entity e = Field(canvas, "abc", &text_entity);
    // The blink period is 1/0.85 ≈ 1.176 s, and the caret shows for the first half of it, about
    // 0.588 s.
    FieldOf(e)->caret_blink_rate = 0.85f;  // period 1.176 s
    UI()->editing = e;
    UI()->caret = UI()->anchor = 1;
    // The blink start is in seconds and the clock override is in milliseconds, so 100000 ms is
    // elapsed time 0.
    UI()->caret_blink_start = 100;
    struct Case {
        uint64_t ms;
        int shown;
    };
    // Elapsed 0.58 s is shown and 0.60 s is hidden. At 1.17 s it is still hidden, and at 1.18 s a
    // new period starts and shows it. At 1.76 s it is shown, before 1.176 + 0.588 ≈ 1.764, and at
    // 1.78 s it is hidden.
    const Case cases[] = {{100000, 1}, {100580, 1}, {100600, 0}, {101170, 0}, {101180, 1}, {101760, 1}, {101780, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        // Pinning the clock makes the blink phase deterministic for each case.
        UI_SetClockOverride(1, c.ms);
        Render();
        EXPECT_EQ(UI()->extra_count, c.shown);
    }
    // The clock returns to the start of the shown phase, so a caret quad exists to inspect.
    UI_SetClockOverride(1, 100000);
    Render();
    ASSERT_EQ(UI()->extra_count, 1);
    const UINode& node = Node(text_entity);
    EXPECT_EQ(node.extras_under_text, 0);  // the caret goes after the text
    EXPECT_FLOAT_EQ(UI()->extras[0].f[UIQUAD_EDGE_A], 1);
    // Read-only fields show no caret.
    FieldOf(e)->read_only = 1;
    // The clock is still in the shown phase, so the missing caret comes from read_only alone.
    Render();
    EXPECT_EQ(UI()->extra_count, 0);
}

TEST_F(UIFrame, LongTextScrollsToKeepTheCaretInside) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity text_entity;
    Entity e = Field(canvas, "bu satir alanin genisliginden cok daha uzun bir metindir", &text_entity, 100, 40);
    UI()->editing = e;
    // The caret index is a byte offset, here the end of the text.
    UI()->caret = UI()->anchor = int32_t(std::strlen(FieldOf(e)->text));
    // With blink rate 0 the test expects the caret quad without setting the clock.
    FieldOf(e)->caret_blink_rate = 0;
    Render();
    const UINode& node = Node(text_entity);
    // A negative x offset shifts the text left so its end, where the caret is, stays inside the
    // 100-wide field.
    EXPECT_LT(node.text_offset[0], 0);
    ASSERT_EQ(UI()->extra_count, 1);
    // Adding 0.5, half of the EDGE_A value 1 seen in the blink test, gives the caret's centre.
    float caret_x = UI()->extras[0].f[UIQUAD_ORIGIN] + 0.5f;
    EXPECT_NEAR(caret_x, 100, 1e-3);  // at the right edge
    UI()->caret = UI()->anchor = 0;
    Render();
    // With the caret moved to the start, the caret centre is expected at x 0, the field's left
    // edge.
    EXPECT_NEAR(UI()->extras[0].f[UIQUAD_ORIGIN] + 0.5f, 0, 1e-3);
}

// The dropdown sits 40 above the screen bottom, and the 150-tall list hangs below it, so the list
// would leave the canvas. The pass mirrors it: the anchors become 1, the pivot becomes 0 and the
// offset 2 becomes -2. It then sets dropdown_placed so later frames keep that placement.
TEST_F(UIFrame, DropdownListLeavingTheCanvasOpensUpwardOncePerOpening) {
    Entity canvas;
    MakeCanvas(&canvas);
    RectTransform* r;
    Entity dropdown = Box(canvas, 200, 30, &r);
    r->anchor_min[1] = r->anchor_max[1] = 0;  // at the bottom of the screen
    r->anchored_position[1] = 40;
    Add<Dropdown>(dropdown, KST_TYPE_DROPDOWN);
    RectTransform* lr;
    Entity list_entity = Box(dropdown, 200, 150, &lr);
    lr->anchor_min[1] = 0, lr->anchor_max[1] = 0;
    lr->pivot[1] = 1;
    lr->anchored_position[1] = 2;
    AddImage(list_entity);
    BuildGroups();  // the previous frame's node list holds the dropdown
    UI()->dropdown_open = dropdown;
    UI()->dropdown_list = list_entity;
    // Zero marks a fresh opening, the only state in which placement is evaluated.
    UI()->dropdown_placed = 0;
    Render();
    EXPECT_EQ(UI()->dropdown_placed, 1);
    EXPECT_FLOAT_EQ(Rect(list_entity)->anchor_min[1], 1);
    EXPECT_FLOAT_EQ(Rect(list_entity)->anchor_max[1], 1);
    EXPECT_FLOAT_EQ(Rect(list_entity)->pivot[1], 0);
    EXPECT_FLOAT_EQ(Rect(list_entity)->anchored_position[1], -2);
    // Now above the dropdown: its bottom edge meets the dropdown's top.
    const UINode& list_node = Node(list_entity);
    EXPECT_NEAR(list_node.origin[1], Node(dropdown).origin[1] - 30 + 2, 1e-3);
    // dropdown_placed is still 1, so this frame must leave the flipped list in place.
    Render();
    EXPECT_FLOAT_EQ(Rect(list_entity)->pivot[1], 0);  // not flipped back
}

// Disabling only the Dropdown component is enough for the pass to treat the open list as orphaned.
// It then destroys the list and blocker, selects the dropdown, and clears the open id and the row
// count.
TEST_F(UIFrame, VanishedDropdownClosesItsList) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity dropdown = Box(canvas, 200, 30);
    Add<Dropdown>(dropdown, KST_TYPE_DROPDOWN);
    Entity list_entity = Box(canvas, 200, 100);
    Entity blocker = Box(canvas, 1920, 1080);
    BuildGroups();
    UI()->dropdown_open = dropdown;
    UI()->dropdown_list = list_entity;
    UI()->dropdown_blocker = blocker;
    UI()->dropdown_row_count = 3;
    Component_SetEnabled(&app, dropdown, KST_TYPE_DROPDOWN, 0);
    Render();
    EXPECT_FALSE(Entity_IsAlive(&app, list_entity));
    EXPECT_FALSE(Entity_IsAlive(&app, blocker));
    EXPECT_EQ(UI()->selected, dropdown);
    EXPECT_EQ(UI()->dropdown_open, 0u);
    EXPECT_EQ(UI()->dropdown_row_count, 0);
}

// There is one hit rect per node, indexed by node index. The button records raycast, selectable
// kind 1, interactability and the masking panel as its mask parent. The label asks for raycast but
// has no font, so it gets none. The entity registered as the dropdown list gets mask parent -1
// even though it lies under the panel.
TEST_F(UIFrame, HitRectsRecordRaycastSelectablesAndMaskParents) {
    Entity canvas;
    MakeCanvas(&canvas);
    Entity panel = MaskBox(canvas, 400, 400, 1);
    Entity button = Box(panel, 100, 40);
    AddImage(button)->raycast_target = 1;
    Add<Button>(button, KST_TYPE_BUTTON)->selectable.interactable = 1;
    Entity label_entity = Box(button, 100, 40);
    UIText* label = Add<UIText>(label_entity, KST_TYPE_UI_TEXT);
    label->raycast_target = 1;  // no font: no raycast
    Entity deferred = Box(panel, 100, 100);
    UI()->dropdown_list = deferred;
    Render();
    ASSERT_EQ(UI()->hit_rect_count, UI()->node_count);
    const UIHitRect& b = UI()->hit_rects[NodeOf(button)];
    EXPECT_EQ(b.entity, button);
    EXPECT_EQ(b.raycast, 1);
    EXPECT_EQ(b.selectable_kind, 1);
    EXPECT_EQ(b.interactable, 1);
    EXPECT_EQ(b.mask_parent, NodeOf(panel));
    EXPECT_EQ(UI()->hit_rects[NodeOf(label_entity)].raycast, 0);
    EXPECT_EQ(UI()->hit_rects[NodeOf(label_entity)].mask_parent, NodeOf(panel));
    EXPECT_EQ(UI()->hit_rects[NodeOf(deferred)].mask_parent, -1);
    EXPECT_EQ(UI()->hit_rects[0].mask_parent, -1);
    ASSERT_EQ(UI()->canvas_root_count, 1);
    // The default canvas yields one root, at node 0, with no camera.
    EXPECT_EQ(UI()->canvas_roots[0].node, 0);
    EXPECT_EQ(UI()->canvas_roots[0].has_camera, 0);
}

// The viewport (0.5, 0, 0.5, 0.5) becomes pixels: x = 0.5×1920 = 960, and top-based y = 1080 − (0
// + 0.5)×1080 = 540. Width and height are 960 and 540. A fov of 60 gives tan 30° ≈ 0.577.
TEST_F(UIFrame, WorldCanvasRootCarriesItsCamera) {
    Entity camera_entity = Entity_Create(&app);
    Camera* camera = Add<Camera>(camera_entity, KST_TYPE_CAMERA);
    camera->orthographic = 1;
    camera->size = 5;
    camera->fov = 60;
    camera->viewport[0] = 0.5f, camera->viewport[1] = 0, camera->viewport[2] = 0.5f, camera->viewport[3] = 0.5f;
    // World transforms are brought up to date before the pass reads the camera's orientation.
    Transform_UpdateWorld(&app);
    Entity canvas;
    // Mode 2 with a world camera is expected to produce a UI_SPACE_PLANE root.
    MakeCanvas(&canvas, 2)->world_camera = camera_entity;
    Render();
    ASSERT_EQ(UI()->canvas_root_count, 1);
    const UICanvasRoot& root = UI()->canvas_roots[0];
    EXPECT_EQ(root.root_space, UI_SPACE_PLANE);
    EXPECT_EQ(root.has_camera, 1);
    EXPECT_EQ(root.orthographic, 1);
    EXPECT_FLOAT_EQ(root.ortho_size, 5);
    EXPECT_NEAR(root.tan_half_fov, std::tan(30 * M_PI / 180), 1e-6);
    EXPECT_FLOAT_EQ(root.camera_viewport[0], 960);
    EXPECT_FLOAT_EQ(root.camera_viewport[1], 540);  // the bottom half, counted from the top
    EXPECT_FLOAT_EQ(root.camera_viewport[2], 960);
    EXPECT_FLOAT_EQ(root.camera_viewport[3], 540);
    EXPECT_NEAR(std::fabs(root.camera_forward[2]), 1, 1e-6);
}

TEST_F(UIFrame, PassGuardsAndEmissionIntoTheFrameList) {
    // A null app must return without touching any state.
    UI_Render(nullptr, 100, 100);
    Entity canvas;
    MakeCanvas(&canvas);
    AddImage(Box(canvas, 10, 10));
    // With zero width the pass emits no nodes, even though the canvas exists.
    UI_Render(&app, 0, 100);
    EXPECT_EQ(UI()->node_count, 0);
    Render();
    // A normal render emits the canvas and its image box, and records the screen size.
    EXPECT_EQ(UI()->node_count, 2);
    EXPECT_FLOAT_EQ(UI()->screen_size[0], 1920);
}

}  // namespace
