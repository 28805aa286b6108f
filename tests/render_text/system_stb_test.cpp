// Debian's stb library holds its rectangle packer and a TrueType parser in one
// object, so a program that packs rectangles with it pulls that parser in
// beside the engine's fonts; the engine defines none of its names. This suite
// links the static library.
#include <stb/stb_rect_pack.h>

#include "tests/render_text/text_fixture.h"

namespace {

using SystemStbTest = TextFixture;

TEST_F(SystemStbTest, RectPackerAndFontsInOneProgram) {
    stbrp_context context;
    stbrp_node nodes[16];
    stbrp_rect rects[2] = {};
    rects[0].w = rects[0].h = 8;
    rects[1].w = 16;
    rects[1].h = 8;
    stbrp_init_target(&context, 16, 16, nodes, 16);
    EXPECT_EQ(stbrp_pack_rects(&context, rects, 2), 1);
    EXPECT_GT(Font_Measure(&app, inter, "Kestrune", 10, 0, 1).width, 0.0f);
}

}  // namespace
