// Scroll views at draw time: content movement, scrollbar synchronisation,
// visibility, dragging and the anchor formulas.

#include <cmath>

#include "tests/ui_draw/ui_draw_fixture.h"

namespace {

// MakeScrollView and MakeBar store the ids they create in these fields. The accessors look
// components up again by id on every call, so tests read current values rather than keeping
// pointers across calls.
struct UIScroll : UIDrawFixture {
    // All four ids stay 0 until MakeScrollView sets them; one test sets canvas itself.
    Entity canvas = 0, scroll_entity = 0, viewport = 0, content = 0;

    // A 200 x 100 scroll view whose content hangs from the viewport's top edge.
    ScrollRect* MakeScrollView(float content_w, float content_h) {
        MakeCanvas(&canvas);
        scroll_entity = Box(canvas, 200, 100);
        ScrollRect* s = Add<ScrollRect>(scroll_entity, KST_TYPE_SCROLL_RECT);
        RectTransform* view_rect;
        // The viewport has zero size, anchors 0 to 1 and a top-left pivot, so it covers the whole
        // 200 x 100 scroll rect. A size_delta of -15 later shrinks it to a height of 85.
        viewport = Box(scroll_entity, 0, 0, &view_rect);
        view_rect->anchor_min[0] = view_rect->anchor_min[1] = 0;
        view_rect->anchor_max[0] = view_rect->anchor_max[1] = 1;
        view_rect->pivot[0] = 0, view_rect->pivot[1] = 1;
        RectTransform* c;
        content = Box(viewport, content_w, content_h, &c);
        // The content's anchors and pivot are all at the top-left. So anchored_position y 0 puts
        // the content's top on the viewport's top, and a positive y moves the content up.
        c->anchor_min[0] = 0, c->anchor_min[1] = 1;
        c->anchor_max[0] = 0, c->anchor_max[1] = 1;
        c->pivot[0] = 0, c->pivot[1] = 1;
        // The ScrollRect is looked up again after the Box calls, and its content and viewport ids
        // are written through this fresh pointer.
        s = static_cast<ScrollRect*>(Component_Get(&app, scroll_entity, KST_TYPE_SCROLL_RECT));
        s->content = content;
        s->viewport = viewport;
        return s;
    }
    ScrollRect* Scroll() { return static_cast<ScrollRect*>(Component_Get(&app, scroll_entity, KST_TYPE_SCROLL_RECT)); }
    RectTransform* Rect(Entity e) { return static_cast<RectTransform*>(Component_Get(&app, e, KST_TYPE_RECT_TRANSFORM)); }
    // One frame is BuildGroups first, then ScrollMoveContents by dt; the tests pass 1/60.
    void Step(float dt) {
        BuildGroups();
        ScrollMoveContents(&app, UI(), dt);
    }
    // A bar with a track child holding the handle.
    Entity MakeBar(Entity parent, float w, float h, Scrollbar** out) {
        Entity bar = Box(parent, w, h);
        Scrollbar* s = Add<Scrollbar>(bar, KST_TYPE_SCROLLBAR);
        RectTransform* track_rect;
        // The track stretches over the whole bar through 0..1 anchors and zero size. The handle is
        // a zero-size box inside the track, and only its id is stored, as handle_rect.
        Entity track = Box(bar, 0, 0, &track_rect);
        track_rect->anchor_min[0] = track_rect->anchor_min[1] = 0;
        track_rect->anchor_max[0] = track_rect->anchor_max[1] = 1;
        Entity handle = Box(track, 0, 0);
        s = static_cast<Scrollbar*>(Component_Get(&app, bar, KST_TYPE_SCROLLBAR));
        s->handle_rect = handle;
        *out = s;
        return bar;
    }
};

TEST_F(UIScroll, ElasticReturnFromPastTheTopEdgeNeverOvershoots) {
    ScrollRect* s = MakeScrollView(200, 400);
    s->vertical = 1;
    s->movement_type = 1;
    s->elasticity = 0.1f;
    Rect(content)->anchored_position[1] = -100;  // content top 100 units below the view's top
    float previous = -100;
    // 120 frames of 1/60 cover two seconds. Every frame, y must stay at or below 0, so there is no
    // overshoot, and must not fall below the previous value, so the return is monotonic.
    for (int frame = 0; frame < 120; frame++) {
        Step(1.0f / 60);
        float y = Rect(content)->anchored_position[1];
        ASSERT_LE(y, 0.0f) << frame;
        ASSERT_GE(y, previous) << frame;
        previous = y;
    }
    EXPECT_NEAR(previous, 0, 2e-3);  // offsets within a thousandth count as inside
    EXPECT_EQ(Scroll()->velocity[1], 0);
    // ScrollMoveContents also leaves an interaction record for the scroll entity. Its stored
    // content position must equal the final y.
    const UIInteraction* record = UI_FindInteraction(UI(), scroll_entity);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->previous_position_valid, 1);
    EXPECT_FLOAT_EQ(record->previous_content_position[1], previous);
}

TEST_F(UIScroll, InertiaAndItsLimits) {
    struct Case {
        const char* name;
        float deceleration;
        uint8_t horizontal, vertical;
        float start[2];
        int frames;
        float expected[2];
    };
    // The expected values follow velocity * rate^dt per frame: 1000 * 0.135^(60/60) = 135, and 500
    // * 0.135^(1/60) is about 483.6. In the third case, 1.01 * 0.5^(1/60) is about 0.998, which is
    // under one, so that case expects 0.
    const Case cases[] = {
        {"0.135 leaves 0.135 of the speed after one second", 0.135f, 1, 1, {0, 1000}, 60, {0, 135}},
        {"negative rate stops after the first frame", -0.5f, 1, 1, {0, 1000}, 1, {0, 0}},
        {"speeds below one stop", 0.5f, 1, 1, {0, 1.01f}, 1, {0, 0}},
        {"horizontal only keeps no y velocity", 0.135f, 1, 0, {500, 500}, 1, {500 * std::pow(0.135f, 1.0f / 60), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // World_Clear empties the world between cases, so each MakeScrollView builds fresh
        // entities for the fixture's ids.
        World_Clear(&app);
        ScrollRect* s = MakeScrollView(4000, 4000);
        s->horizontal = c.horizontal;
        s->vertical = c.vertical;
        s->movement_type = 0;
        s->inertia = 1;
        s->deceleration_rate = c.deceleration;
        s->velocity[0] = c.start[0];
        s->velocity[1] = c.start[1];
        for (int f = 0; f < c.frames; f++) Step(1.0f / 60);
        EXPECT_NEAR(Scroll()->velocity[0], c.expected[0], 0.5f);
        EXPECT_NEAR(Scroll()->velocity[1], c.expected[1], 0.5f);
    }
}

TEST_F(UIScroll, ContentSmallerThanTheViewIsPulledBackAndItsBarIsFull) {
    // Content only 40 tall fits the 100-unit view, so there is no travel at all.
    ScrollRect* s = MakeScrollView(200, 40);
    s->vertical = 1;
    s->movement_type = 1;
    s->elasticity = 0.05f;
    Scrollbar* bar_record;
    Entity bar = MakeBar(canvas, 20, 100, &bar_record);
    bar_record->direction = 2;
    Scroll()->vertical_scrollbar = bar;
    // Starting 30 units up, the elastic pull has 120 frames to bring the content back to y 0.
    Rect(content)->anchored_position[1] = 30;
    for (int frame = 0; frame < 120; frame++) Step(1.0f / 60);
    EXPECT_NEAR(Rect(content)->anchored_position[1], 0, 1e-3);
    ASSERT_EQ(ScrollSyncBars(&app, UI(), scroll_entity, Scroll()), 0);
    const Scrollbar* b = static_cast<const Scrollbar*>(Component_Get(&app, bar, KST_TYPE_SCROLLBAR));
    // All of the content is visible, so the handle fills the bar. Either end is accepted for the
    // value, since nothing can scroll.
    EXPECT_FLOAT_EQ(b->size, 1);
    EXPECT_TRUE(b->value == 0 || b->value == 1);
}

TEST_F(UIScroll, BarsFollowTheContentAndMoveIt) {
    // Content 400 tall in a 100-unit view gives 300 units of travel. The visible fraction is 100 /
    // 400 = 0.25, which becomes the bar size.
    ScrollRect* s = MakeScrollView(200, 400);
    s->vertical = 1;
    s->movement_type = 2;
    Scrollbar* bar_record;
    Entity bar = MakeBar(canvas, 20, 100, &bar_record);
    bar_record->direction = 2;
    Scroll()->vertical_scrollbar = bar;
    Rect(content)->anchored_position[1] = 150;  // half way down the 300 units of travel
    BuildGroups();
    ScrollSyncBars(&app, UI(), scroll_entity, Scroll());
    const Scrollbar* b = static_cast<const Scrollbar*>(Component_Get(&app, bar, KST_TYPE_SCROLLBAR));
    EXPECT_FLOAT_EQ(b->size, 0.25f);
    // Normalized 1 is the top, as the next call shows, so the value is 1 - 150 / 300 = 0.5.
    EXPECT_FLOAT_EQ(b->value, 0.5f);
    SetScrollNormalized(&app, UI(), scroll_entity, Scroll(), 1, 1);  // top
    EXPECT_NEAR(Rect(content)->anchored_position[1], 0, 1e-3);
    const UIInteraction* record = UI_FindInteraction(UI(), scroll_entity);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->changed_next_frame, 1);  // before any input pass the change waits a frame
}

TEST_F(UIScroll, ScrollbarDragSnapsToStepsAndPagesByTenthWithoutSize) {
    ScrollRect* s = MakeScrollView(400, 100);
    s->horizontal = 1;
    Scrollbar* bar_record;
    Entity bar = MakeBar(canvas, 200, 20, &bar_record);
    // Five steps allow only 0, 0.25, 0.5, 0.75 and 1. With size 0, each track press moves the
    // value by 0.1, as the later checks show.
    bar_record->number_of_steps = 5;
    bar_record->size = 0;
    Scroll()->horizontal_scrollbar = bar;
    BuildGroups();
    auto value = [&] { return static_cast<Scrollbar*>(Component_Get(&app, bar, KST_TYPE_SCROLLBAR))->value; };
    // With a grab of 0 the pointer at 0.3 snaps to the nearest step, 0.25. That maps to 0.25 of
    // 200 units of travel.
    UI()->scrollbar_grab = 0;
    ScrollbarDragAt(&app, UI(), bar, 0.3f);
    EXPECT_FLOAT_EQ(value(), 0.25f);
    // The bound scroll rect followed: a quarter of the 200 units of travel.
    EXPECT_NEAR(Rect(content)->anchored_position[0], -50, 1e-3);
    // Steps are turned off here, so that paging can land on 0.35.
    static_cast<Scrollbar*>(Component_Get(&app, bar, KST_TYPE_SCROLLBAR))->number_of_steps = 0;
    UI()->scrollbar_grab = -1;  // a press on the track after the handle
    ScrollbarDragAt(&app, UI(), bar, 0.9f);
    EXPECT_FLOAT_EQ(value(), 0.35f);
    ScrollbarDragAt(&app, UI(), bar, 0.1f);  // before it
    EXPECT_FLOAT_EQ(value(), 0.25f);
    ScrollbarDragAt(&app, UI(), bar, 0.25f);  // on the handle: nothing
    // With size 0 the handle sits exactly at the value. A press at 0.25 hits the handle and
    // changes nothing.
    EXPECT_FLOAT_EQ(value(), 0.25f);
}

TEST_F(UIScroll, ScrollbarDragFollowsThePointerThroughTheHitRects) {
    Entity c;
    MakeCanvas(&c);
    canvas = c;
    Scrollbar* bar_record;
    RectTransform* r;
    Entity bar = MakeBar(canvas, 200, 20, &bar_record);
    bar_record->size = 0.5f;
    r = Rect(bar);
    // Anchor 0 and pivot 0 put the bar's left end on the screen's left edge.
    r->anchor_min[0] = r->anchor_max[0] = 0;  // left edge of the screen
    r->pivot[0] = 0;
    // Rendering fills canvas_roots first. ScrollbarDrag then reads the pointer written into the
    // first root.
    UI_Render(&app, 1920, 1080);
    ASSERT_GT(UI()->canvas_root_count, 0);
    UI()->canvas_roots[0].has_pointer = 1;
    UI()->canvas_roots[0].pointer[0] = 150;  // screen pixels: three quarters along the bar
    UI()->canvas_roots[0].pointer[1] = 540;
    // The handle has size 0.5 and is held at its middle. Centred at 0.75, it starts at 0.5, which
    // is the end of its 1 - 0.5 = 0.5 travel, so the value is 0.5 / 0.5 = 1.
    UI()->scrollbar_grab = 0.5f;  // grabbed in the middle of the handle
    ScrollbarDrag(&app, UI(), bar);
    EXPECT_FLOAT_EQ(static_cast<Scrollbar*>(Component_Get(&app, bar, KST_TYPE_SCROLLBAR))->value, 1.0f);
}

TEST_F(UIScroll, ShownBarShrinksTheViewportByItsHeightAndSpacing) {
    ScrollRect* s = MakeScrollView(400, 100);
    s->horizontal = 1;
    // Visibility 2 with spacing 3 means a shown 12-unit bar takes 12 + 3 = 15 units off the
    // viewport's height: 100 - 15 = 85.
    s->horizontal_visibility = 2;
    s->horizontal_spacing = 3;
    Scrollbar* bar_record;
    Entity bar = MakeBar(scroll_entity, 200, 12, &bar_record);
    Scroll()->horizontal_scrollbar = bar;
    // The bar starts inactive, so the render itself must switch it on for the overflowing 400-wide
    // content.
    Entity_SetActive(&app, bar, 0);
    UI_Render(&app, 1920, 1080);
    EXPECT_FLOAT_EQ(Rect(viewport)->size_delta[1], -15);
    EXPECT_TRUE(Entity_IsActiveSelf(&app, bar));
    // Within the same frame the bar became a node and the viewport shrank.
    EXPECT_GE(NodeOf(bar), 0);
    EXPECT_FLOAT_EQ(Node(viewport).height, 85);
    // Content that fits hides the bar again and gives the height back.
    Rect(content)->size_delta[0] = 100;
    UI_Render(&app, 1920, 1080);
    EXPECT_FALSE(Entity_IsActiveSelf(&app, bar));
    EXPECT_FLOAT_EQ(Rect(viewport)->size_delta[1], 0);
    EXPECT_FLOAT_EQ(Node(viewport).height, 100);
}

TEST_F(UIScroll, AnchorFormulas) {
    struct SliderCase {
        int direction;
        float t;
        float fill_min[2], fill_max[2], handle_min[2], handle_max[2];
    };
    // Direction 0 fills from the left to t, 1 from the right, 2 from the bottom and 3 from the
    // top. The handle is a zero-width line at the fill's moving edge. A t of 1.5 acts as 1, and
    // NaN acts as 0.
    const SliderCase sliders[] = {
        {0, 0.25f, {0, 0}, {0.25f, 1}, {0.25f, 0}, {0.25f, 1}},
        {1, 0.25f, {0.75f, 0}, {1, 1}, {0.75f, 0}, {0.75f, 1}},
        {2, 1.5f, {0, 0}, {1, 1}, {0, 1}, {1, 1}},
        {3, 0.25f, {0, 0.75f}, {1, 1}, {0, 0.75f}, {1, 0.75f}},
        {0, NAN, {0, 0}, {0, 1}, {0, 0}, {0, 1}},
    };
    for (const SliderCase& c : sliders) {
        SCOPED_TRACE(c.direction);
        float fmin[2], fmax[2], hmin[2], hmax[2];
        UI_SliderAnchors(c.direction, c.t, fmin, fmax, hmin, hmax);
        for (int k = 0; k < 2; k++) {
            EXPECT_FLOAT_EQ(fmin[k], c.fill_min[k]);
            EXPECT_FLOAT_EQ(fmax[k], c.fill_max[k]);
            EXPECT_FLOAT_EQ(hmin[k], c.handle_min[k]);
            EXPECT_FLOAT_EQ(hmax[k], c.handle_max[k]);
        }
    }
    struct BarCase {
        int direction;
        float value, size;
        float min[2], max[2];
    };
    // The handle spans from value * (1 - size) to that plus size: 0.5 * 0.8 = 0.4 up to 0.6.
    // Direction 1 mirrors this, so value 0 gives 0.8 to 1. A size of -3 acts as 0, which leaves a
    // line at 1, and a size of 2 acts as 1, which fills the bar.
    const BarCase bars[] = {
        {0, 0.5f, 0.2f, {0.4f, 0}, {0.6f, 1}},
        {1, 0, 0.2f, {0.8f, 0}, {1, 1}},
        {2, 1, -3, {0, 1}, {1, 1}},
        {3, 2, 2, {0, 0}, {1, 1}},
    };
    for (const BarCase& c : bars) {
        SCOPED_TRACE(c.direction);
        float min[2], max[2];
        UI_ScrollbarAnchors(c.direction, c.value, c.size, min, max);
        for (int k = 0; k < 2; k++) {
            EXPECT_FLOAT_EQ(min[k], c.min[k]);
            EXPECT_FLOAT_EQ(max[k], c.max[k]);
        }
    }
}

TEST_F(UIScroll, FramePassWritesSliderAnchors) {
    MakeCanvas(&canvas);
    Entity slider_entity = Box(canvas, 200, 20);
    Slider* slider = Add<Slider>(slider_entity, KST_TYPE_SLIDER);
    Entity fill = Box(slider_entity, 0, 0);
    Entity handle = Box(slider_entity, 10, 0);
    slider = static_cast<Slider*>(Component_Get(&app, slider_entity, KST_TYPE_SLIDER));
    slider->fill_rect = fill;
    slider->handle_rect = handle;
    slider->direction = 1;
    slider->min_value = 0;
    slider->max_value = 1;
    slider->value = 0.25f;
    // The slider anchors come from UI_Render's frame pass; the test makes no direct anchor call.
    UI_Render(&app, 1920, 1080);
    // The later centre check is origin plus half the 10-unit handle width. It must land 0.75 * 200
    // = 150 units from the slider's origin.
    EXPECT_FLOAT_EQ(Rect(fill)->anchor_min[0], 0.75f);
    EXPECT_FLOAT_EQ(Rect(fill)->anchor_max[0], 1);
    EXPECT_FLOAT_EQ(Rect(handle)->anchor_min[0], 0.75f);
    EXPECT_FLOAT_EQ(Rect(handle)->anchor_max[0], 0.75f);
    // The handle sits three quarters along the slider.
    EXPECT_NEAR(Node(handle).origin[0] + 5, Node(slider_entity).origin[0] + 150, 1e-3);
}

}  // namespace
