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
           grandchild = 0, row = 0, cell = 0, wide_cell = 0, left_out = 0, stacked = 0;
    Canvas* canvas_record = nullptr;
    LayoutGroup* column_group = nullptr;
    LayoutGroup* row_group = nullptr;
    LayoutElement* wide_cell_element = nullptr;
    LayoutElement* left_out_element = nullptr;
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
        // A row that only places its children, which keep their own sizes;
        // one child is left out of it.
        row = Box(canvas, 400, 40);
        row_group = Add<LayoutGroup>(row, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
        row_group->spacing = 4;
        row_group->control_child_width = row_group->control_child_height = 0;
        row_group->child_force_expand_width = row_group->child_force_expand_height = 0;
        cell = Box(row, 40, 20);
        TransformOf(cell);
        wide_cell = Box(row, 30, 20);
        wide_cell_element = Add<LayoutElement>(wide_cell, KST_TYPE_LAYOUT_ELEMENT);
        Box(wide_cell, 10, 10);
        left_out = Box(row, 25, 20);
        left_out_element = Add<LayoutElement>(left_out, KST_TYPE_LAYOUT_ELEMENT);
        left_out_element->ignore_layout = 1;
        // A centring column that places its child only.
        Entity stack = Box(canvas, 300, 200);
        LayoutGroup* stack_group = Add<LayoutGroup>(stack, KST_TYPE_VERTICAL_LAYOUT_GROUP);
        stack_group->control_child_width = stack_group->control_child_height = 0;
        stack_group->child_force_expand_width = stack_group->child_force_expand_height = 0;
        stack_group->child_alignment = 4;
        stacked = Box(stack, 30, 20);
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
    // Every node's layout results, as bytes, with its entity and the values
    // its RectTransform was left with.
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
            const uint8_t* rect = reinterpret_cast<const uint8_t*>(node->rect);
            if (rect) bytes.insert(bytes.end(), rect, rect + sizeof(RectTransform));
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
        int changes_layout = 1;  // 0: the layout puts it back as it was
        // A group that does not size a stretched child measures it
        // stretched on its first pass only (then its anchors are the
        // group's): its second pass is the one compared.
        int settles_a_frame_later = 0;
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
        {"placed child's size", [](UIKeptLayout* t, float) { t->RectOf(t->cell)->size_delta[0] = 55; }},
        {"placed child's pivot", [](UIKeptLayout* t, float) { t->RectOf(t->cell)->pivot[1] = 0.2f; }, 0},
        {"placed child moved by hand", [](UIKeptLayout* t, float) { t->RectOf(t->wide_cell)->anchored_position[0] = 999; },
         0},
        {"placing group's spacing", [](UIKeptLayout* t, float) { t->row_group->spacing = 11; }},
        {"placing group's alignment", [](UIKeptLayout* t, float) { t->row_group->child_alignment = 4; }},
        {"placing group's size", [](UIKeptLayout* t, float) { t->RectOf(t->row)->size_delta[1] = 90; }},
        {"placed child's scale", [](UIKeptLayout* t, float) { t->TransformOf(t->cell)->scale[0] = 2; }},
        {"placing group's child scale", [](UIKeptLayout* t, float) {
             t->row_group->use_child_scale_width = t->row_group->use_child_scale_height = 1;
         }},
        {"placed child's height scale", [](UIKeptLayout* t, float) { t->TransformOf(t->cell)->scale[1] = 0.5f; }},
        {"placed child stretched", [](UIKeptLayout* t, float) {
             t->RectOf(t->stacked)->anchor_min[0] = 0;
             t->RectOf(t->stacked)->anchor_max[0] = 1;
         }, 0, 1},
        {"placing group reversed", [](UIKeptLayout* t, float) { t->row_group->reverse_arrangement = 1; }},
        {"left-out child swapped in", [](UIKeptLayout* t, float) {
             t->left_out_element->ignore_layout = 0;
             t->wide_cell_element->ignore_layout = 1;
         }},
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
        if (edit.changes_layout) {
            EXPECT_NE(full, before) << edit.name << ": the edit changes the layout";
        }
        if (!edit.settles_a_frame_later) {
            EXPECT_EQ(kept, full) << edit.name;
        }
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
