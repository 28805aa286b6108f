/*
 * Gives each UI layout test a fresh App. SetUp initializes the world and then the UI, asserting
 * both return 1, and TearDown shuts them down along with the entity lists and tag manager. Helpers
 * create and parent entities and attach Canvas or RectTransform components. Build or BuildGroups
 * turns that scene into the UI state's node array, and NodeOf, Node and LayoutOf read results back
 * by a linear search over node_entities, so lookups mean something only after a Build call in the
 * same test.
 */
#pragma once
// An engine context with a world and a UI state, and helpers that build
// canvases and UI entities for the node-tree and layout tests.

#include <gtest/gtest.h>

#include "core/app.h"
#include "ui/layout/ui_layout.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

struct UIFixture : ::testing::Test {
    App app{};

    void SetUp() override {
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(UI_Init(&app), 1);
    }
    void TearDown() override {
        UI_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }

    template <class T>
    T* Add(Entity e, int32_t type) {
        return static_cast<T*>(Component_Add(&app, e, type));
    }
    Entity Child(Entity parent) {
        Entity e = Entity_Create(&app);
        // A zero parent leaves the entity unparented, so Child(0) makes a root entity.
        if (parent) Transform_SetParent(&app, e, parent);
        return e;
    }
    Canvas* MakeCanvas(Entity* out, int render_mode = 0, int sort_order = 0) {
        *out = Entity_Create(&app);
        Canvas* c = Add<Canvas>(*out, KST_TYPE_CANVAS);
        c->render_mode = render_mode;
        c->sort_order = sort_order;
        return c;
    }
    // A child with a RectTransform of that size under `parent`.
    Entity Box(Entity parent, float w, float h, RectTransform** rect = nullptr) {
        Entity e = Child(parent);
        RectTransform* r = Add<RectTransform>(e, KST_TYPE_RECT_TRANSFORM);
        r->size_delta[0] = w;
        r->size_delta[1] = h;
        if (rect) *rect = r;
        return e;
    }
    UIState* UI() { return app.ui; }
    int32_t NodeOf(Entity e) {
        for (int32_t i = 0; i < app.ui->node_count; i++)
            if (app.ui->node_entities[i] == e) return i;
        return -1;
    }
    const UINode& Node(Entity e) {
        int32_t i = NodeOf(e);
        EXPECT_GE(i, 0);
        // A missing entity fails the test through EXPECT_GE but still returns node 0, so the
        // caller gets a real reference instead of indexing with -1.
        return app.ui->nodes[i < 0 ? 0 : i];
    }
    const UINodeLayout& LayoutOf(Entity e) { return *UI_NodeLayoutOf(app.ui, &Node(e)); }
    // The clip a RectMask2D's children are drawn with: its first child's.
    const float* ChildClip(Entity mask) { return Node(Transform_FirstChild(&app, mask)).ancestor_clip; }
    void Build(float w = 1920, float h = 1080) {
        // BuildNodes must run first, because UI_LayoutNodes works only on the node array it fills.
        BuildNodes(&app, app.ui);
        UI_LayoutNodes(app.ui->nodes, app.ui->node_count, w, h, 0);
    }
    void BuildGroups(float w = 1920, float h = 1080) {
        BuildNodes(&app, app.ui);
        RunLayoutGroups(&app, app.ui, w, h);
    }
};
