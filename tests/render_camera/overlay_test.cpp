// The frame list overlay: which entries it draws and in what order.
#include "render/overlay/overlay.h"
#include "render/submit/ui_quads.h"
#include "tests/render_camera/recording_fixture.h"

namespace {

// Quads are added to the renderer's frame list, and Overlay_Prepare's sorted pairs give their draw
// order.
class OverlayTest : public RecordingViewTest {
protected:
    uint32_t back = 0, front = 0;

    void SetUp() override {
        RecordingViewTest::SetUp();
        // Layers in draw order: Back, Default (id 0), Front.
        back = SortingLayer_Add(&app, "Back");
        front = SortingLayer_Add(&app, "Front");
        ASSERT_EQ(SortingLayer_Move(&app, back, 0), 1);
    }
    void AddQuad(int screen, uint32_t layer, int32_t order) {
        UIQuad q{};
        // Gives the quad nonzero edges and full alpha.
        q.f[UIQUAD_EDGE_A] = q.f[UIQUAD_EDGE_B + 1] = 10.0f;
        q.f[UIQUAD_COLOR + 3] = 1.0f;
        // screen 1 adds a screen entry and screen 0 a world entry, which the overlay leaves out.
        RenderList_AddUIQuads(&app, Render_FrameList(&app), 0, &q, 1, screen, layer, order);
    }
    std::vector<uint32_t> Drawn() {
        // pairs[i].index is the entry's submission index; a null result reads as nothing drawn.
        int32_t count = -1;
        SortPair* pairs = Overlay_Prepare(&app, app.renderer, &count);
        std::vector<uint32_t> out;
        for (int32_t i = 0; pairs && i < count; i++) out.push_back(pairs[i].index);
        return out;
    }
};


// Entries are listed in submission order; the result is the drawing order.
TEST_F(OverlayTest, OrderByLayerThenOrderThenSubmission) {
    struct Entry {
        int screen;
        int layer;  // 0 Default, 1 Back, 2 Front, 3 not in the table
        int32_t order;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<uint32_t> drawn;
    };
    // Order is clamped to 32767, so 100000 ties with 32767 and keeps its earlier submission; 32766
    // draws first.
    const Case cases[] = {
        {"equal layer and order keep submission order", {{1, 0, 3}, {1, 0, 3}, {1, 0, 3}}, {0, 1, 2}},
        {"order 5 over order -5", {{1, 0, 5}, {1, 0, -5}}, {1, 0}},
        {"a later layer over an earlier one whatever the order", {{1, 2, -100}, {1, 0, 100}, {1, 1, 30000}},
         {2, 1, 0}},
        {"an unknown layer sorts with Default", {{1, 3, 1}, {1, 1, 9}, {1, 0, 0}, {1, 2, 0}}, {1, 2, 0, 3}},
        {"order 100000 sorts like 32767", {{1, 0, 100000}, {1, 0, 32767}, {1, 0, 32766}}, {2, 0, 1}},
        {"world entries are left to the cameras", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {1}},
        {"only world entries", {{0, 0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderList_Clear(Render_FrameList(&app));
        // 0xBAD names no layer in the table, and such a layer sorts with Default.
        const uint32_t ids[4] = {0, back, front, 0xBADu};
        for (const Entry& e : c.entries) AddQuad(e.screen, ids[e.layer], e.order);
        EXPECT_EQ(Drawn(), c.drawn);
    }
}

TEST_F(OverlayTest, NothingIsDrawnForATinyRectangleOrWithoutScreenEntries) {
    AddQuad(0, 0, 0);
    // Only a world entry exists, so no pass begins.
    Render_DrawOverlay(&app, RecordedTarget(320, 200), 0.0f, 0.0f, 320.0f, 200.0f, nullptr);
    EXPECT_EQ(RecordingGPU_Count(REC_BEGIN_PASS), 0);
    AddQuad(1, 0, 0);
    // A rectangle 0.5 wide and a zero target both draw nothing, even with a screen entry present.
    Render_DrawOverlay(&app, RecordedTarget(320, 200), 0.0f, 0.0f, 0.5f, 200.0f, nullptr);
    Render_DrawOverlay(&app, GPURenderTarget{}, 0.0f, 0.0f, 320.0f, 200.0f, nullptr);
    EXPECT_EQ(RecordingGPU_Count(REC_BEGIN_PASS), 0);
}

}  // namespace
