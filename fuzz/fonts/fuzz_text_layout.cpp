// Rich-text layout over a real font with random UTF-8 and tags: the first
// bytes pick the size, alignment, wrapping width and rich flag, the rest is
// the text. Layouts go through the cache, through the short-line path (which
// must agree to the bit) and straight to the layout core with carets, into
// small arrays so that capacities clip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "fuzz/fuzz_scratch.h"
#include "render/text/font_internal.h"

static App* g_app;
static int32_t g_font;

static void Setup() {
    std::string root = FuzzScratchFolder();
    std::filesystem::create_directories(root + "/Assets/Fonts");
    std::filesystem::copy_file(KST_FONT_DEJAVU_SANS, root + "/Assets/Fonts/DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    g_app = new App{};
    if (!Asset_Init(g_app, root.c_str(), nullptr)) abort();
    g_font = Font_Load(g_app, "Assets/Fonts/DejaVuSans.ttf");
    if (!Font_Found(g_app, g_font)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_app) Setup();
    if (size < 4) return 0;
    static const float kSizes[8] = {1, 12, 20, 64, 0.01f, 1000, -1, 1e30f};
    static const float kWidths[8] = {0, 50, 200, 1, -5, 1e-6f, 1e30f, 600};
    float size_value = kSizes[data[0] & 7];
    int alignment = data[0] >> 3 & 3;
    float max_width = kWidths[data[1] & 7];
    float spacing = float(data[1] >> 3 & 7) * 0.5f;
    int rich = data[2] & 1;
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);  // NUL ends it early, as in C text
    GlyphQuad quads[16];
    TextCaret carets[16];
    float min[2], max[2];
    int32_t count = Font_Layout(g_app, g_font, text.c_str(), size_value, alignment, max_width, spacing, rich, quads,
                                16, min, max);
    int32_t again = Font_Layout(g_app, g_font, text.c_str(), size_value, alignment, max_width, spacing, rich, quads,
                                16, min, max);
    if (count != again) abort();
    // A short plain line laid out straight from the glyphs is the same layout to the bit.
    GlyphQuad direct[16];
    float direct_min[2], direct_max[2];
    int32_t direct_count = Font_LayoutShortLine(g_app, g_font, text.c_str(), size_value, alignment, max_width, rich,
                                                direct, 16, direct_min, direct_max);
    if (direct_count >= 0 &&
        (direct_count != count || memcmp(direct, quads, sizeof(GlyphQuad) * size_t(count < 16 ? count : 16)) ||
         memcmp(direct_min, min, sizeof min) || memcmp(direct_max, max, sizeof max)))
        abort();
    int32_t caret_count = 0;
    LayoutRichText(Font_Get(g_app, g_font), text.c_str(), size_value, alignment, max_width, spacing, rich, nullptr, 0,
                   nullptr, nullptr, carets, 16, &caret_count, nullptr);
    if (caret_count < 0 || caret_count > 16) abort();
    return 0;
}
