// The layout pass keeps the frame of a node whose inputs did not change
// since the last pass: after any edit from one frame to the next, the kept
// result must be bit for bit that of a full layout of the same tree.

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "assets/asset_database.h"
#include "render/text/font.h"
#include "tests/common/scratch_dir.h"
#include "ui_fixture.h"

namespace {

struct UIKeptLayout : UIFixture {
    std::filesystem::path scratch;
    float screen[2] = {1280, 720};
    Entity canvas = 0, panel = 0, column = 0, element = 0, label = 0, plain = 0, free_box = 0, free_child = 0,
           grandchild = 0;
    Canvas* canvas_record = nullptr;
    LayoutGroup* column_group = nullptr;
    LayoutElement* element_sizes = nullptr;
    RectMask2D* clip = nullptr;
    UIText* text = nullptr;
    RectTransform* free_rect = nullptr;

    void SetUp() override {
        UIFixture::SetUp();
        scratch = Test_ScratchDir("kst_ui_kept_");
        std::filesystem::create_directories(scratch / "Assets");
        std::filesystem::copy_file(KST_FONT_DEJAVU_SANS, scratch / "Assets/DejaVuSans.ttf");
        ASSERT_EQ(Asset_Init(&app, scratch.c_str(), nullptr), 1);
        int32_t font = Font_Load(&app, "Assets/DejaVuSans.ttf");
        ASSERT_TRUE(Font_Found(&app, font));
        // A clipped panel holding a column that sizes its children from a
        // LayoutElement and a text, and a free box with a child and a
        // grandchild that follow it.
        canvas_record = MakeCanvas(&canvas);
        canvas_record->scale_mode = 0;
        canvas_record->scale_factor = 1;
        panel = Box(canvas, 500, 400);
        clip = Add<RectMask2D>(panel, KST_TYPE_RECT_MASK2D);
        clip->padding[0] = 5;
        column = Box(panel, 300, 300);
        column_group = Add<LayoutGroup>(column, KST_TYPE_VERTICAL_LAYOUT_GROUP);
        column_group->child_force_expand_height = 0;
        column_group->child_force_expand_width = 0;
        element = Box(column, 10, 10);
        element_sizes = Add<LayoutElement>(element, KST_TYPE_LAYOUT_ELEMENT);
        element_sizes->preferred_width = 120;
        element_sizes->preferred_height = 40;
        label = Box(column, 10, 10);
        text = Add<UIText>(label, KST_TYPE_UI_TEXT);
        text->font = font;
        std::strcpy(text->text, "kelime");
        plain = Box(column, 50, 20);
        Box(plain, 8, 8);
        free_box = Box(canvas, 200, 100, &free_rect);
        free_child = Box(free_box, 40, 30);
        grandchild = Box(free_child, 10, 10);
        // Their Transforms exist from the start: adding one changes the
        // structure, and a rotation or scale edit should change only values.
        TransformOf(free_box);
        TransformOf(free_child);
    }
    void TearDown() override {
        Asset_Shutdown(&app);
        std::filesystem::remove_all(scratch);
        UIFixture::TearDown();
    }
    Transform* TransformOf(Entity e) {
        Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
        return t ? t : Add<Transform>(e, KST_TYPE_TRANSFORM);
    }
    RectTransform* RectOf(Entity e) {
        return static_cast<RectTransform*>(Component_Get(&app, e, KST_TYPE_RECT_TRANSFORM));
    }
    // Every node's layout results, as bytes, with its entity.
    std::vector<uint8_t> Frame() {
        BuildNodes(&app, UI());
        RunLayoutGroups(&app, UI(), screen[0], screen[1]);
        const size_t begin = offsetof(UINode, width);
        const size_t end = offsetof(UINode, ancestor_clip) + sizeof(UINode::ancestor_clip);
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < UI()->node_count; i++) {
            const UINode* node = &UI()->nodes[i];
            const uint8_t* at = reinterpret_cast<const uint8_t*>(node);
            bytes.insert(bytes.end(), at + begin, at + end);
            bytes.insert(bytes.end(), at + offsetof(UINode, root), at + offsetof(UINode, root) + sizeof node->root);
            const uint8_t* entity = reinterpret_cast<const uint8_t*>(&UI()->node_entities[i]);
            bytes.insert(bytes.end(), entity, entity + sizeof(Entity));
        }
        return bytes;
    }
    // The same tree laid out by a fresh UI record, which keeps nothing.
    std::vector<uint8_t> FullFrame() {
        UIState* kept = app.ui;
        app.ui = nullptr;
        EXPECT_EQ(UI_Init(&app), 1);
        std::vector<uint8_t> bytes = Frame();
        UI_Shutdown(&app);
        app.ui = kept;
        return bytes;
    }
};

}  // namespace

TEST_F(UIKeptLayout, EveryEditGivesWhatAFullLayoutGives) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Edit {
        const char* name;
        void (*apply)(UIKeptLayout* t, float nan);
    };
    const Edit edits[] = {
        {"size delta", [](UIKeptLayout* t, float) { t->free_rect->size_delta[0] = 260; }},
        {"anchors", [](UIKeptLayout* t, float) { t->free_rect->anchor_max[1] = 0.75f; }},
        {"pivot", [](UIKeptLayout* t, float) { t->free_rect->pivot[0] = 0.1f; }},
        {"anchored position", [](UIKeptLayout* t, float) { t->free_rect->anchored_position[1] = -33; }},
        {"NaN position", [](UIKeptLayout* t, float nan) { t->free_rect->anchored_position[0] = nan; }},
        {"position back from NaN", [](UIKeptLayout* t, float) { t->free_rect->anchored_position[0] = 12; }},
        {"rotation", [](UIKeptLayout* t, float) { t->TransformOf(t->free_box)->rotation[2] = 30; }},
        {"scale", [](UIKeptLayout* t, float) { t->TransformOf(t->free_box)->scale[1] = 2; }},
        {"zero scale", [](UIKeptLayout* t, float) { t->TransformOf(t->free_box)->scale[0] = 0; }},
        {"negative zero scale", [](UIKeptLayout* t, float) { t->TransformOf(t->free_box)->scale[0] = -0.0f; }},
        {"child rotation", [](UIKeptLayout* t, float) { t->TransformOf(t->free_child)->rotation[2] = -45; }},
        {"text preferred size", [](UIKeptLayout* t, float) { std::strcpy(t->text->text, "daha uzun bir kelime"); }},
        {"group spacing", [](UIKeptLayout* t, float) { t->column_group->spacing = 9; }},
        {"group padding", [](UIKeptLayout* t, float) { t->column_group->padding[2] = 14; }},
        {"group child control", [](UIKeptLayout* t, float) { t->column_group->child_force_expand_width = 1; }},
        {"preferred size", [](UIKeptLayout* t, float) { t->element_sizes->preferred_height = 75; }},
        {"mask padding", [](UIKeptLayout* t, float) { t->clip->padding[3] = 40; }},
        {"mask softness", [](UIKeptLayout* t, float) { t->clip->softness[0] = 6; }},
        {"canvas scale", [](UIKeptLayout* t, float) { t->canvas_record->scale_factor = 1.5f; }},
        {"screen size", [](UIKeptLayout* t, float) { t->screen[0] = 1024; }},
        {"canvas mode", [](UIKeptLayout* t, float) { t->canvas_record->render_mode = 2; }},
        {"reparenting", [](UIKeptLayout* t, float) { Transform_SetParent(&t->app, t->free_child, t->panel); }},
        {"adding a node", [](UIKeptLayout* t, float) { t->Box(t->column, 60, 25); }},
        {"removing a node", [](UIKeptLayout* t, float) { Entity_Destroy(&t->app, t->element); }},
    };
    Frame();
    std::vector<uint8_t> before = Frame();
    for (const Edit& edit : edits) {
        edit.apply(this, nan);
        std::vector<uint8_t> kept = Frame();
        std::vector<uint8_t> again = Frame();
        std::vector<uint8_t> full = FullFrame();
        EXPECT_NE(full, before) << edit.name << ": the edit changes the layout";
        EXPECT_EQ(kept, full) << edit.name;
        EXPECT_EQ(again, full) << edit.name << ", a frame later";
        before = full;
    }
}

TEST_F(UIKeptLayout, LayoutOutsideThePassIsNotKept) {
    Frame();
    std::vector<uint8_t> before = Frame();
    // A layout with y up over the same nodes, then the frame's own pass.
    UI_LayoutNodes(UI()->nodes, UI()->node_count, screen[0], screen[1], 1);
    EXPECT_EQ(Frame(), before);
}
