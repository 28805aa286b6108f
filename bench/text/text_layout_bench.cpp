// Text layout of the same Turkish paragraphs wrapped at 600 pixels with
// Inter Regular at 20 pixels: our layout uncached (the layout core with a
// warm glyph cache) and through the layout cache, against HarfBuzz shaping
// over FreeType plus the same greedy wrap at spaces. Also the distance field
// of one glyph from its outline against the parser's own field (TrueType, as
// the parser's field cannot do CFF curves). Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "render/text/font_internal.h"

// The peer field: stb_truetype compiled into this program alone.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace fs = std::filesystem;

namespace {

// Three Turkish paragraphs with many multi-byte UTF-8 letters. Every benchmark pass lays out all
// three in order, so the uncached, cached and HarfBuzz runs do the same amount of text.
const char* const kParagraphs[] = {
    "Quendra, dört oyuncunun bir masada taşlarını sırayla çektiği ve attığı eski bir Türk oyunudur. Her el, "
    "oyunculardan birinin elindeki bütün taşları geçerli perlere dizmesiyle biter; çifte gidenler ise aynı "
    "taşlardan yedi çift toplamaya çalışır.",
    "Göstergenin bir üstündeki taş okeydir ve her taşın yerine geçebilir. Sahte okey, göstergeyle aynı değerdeki "
    "taşı temsil eder. Işıklı salonlarda, çay bardaklarının şıkırtısı arasında oynanan bu oyun, İstanbul'dan "
    "Diyarbakır'a kadar her kahvede bilinir.",
    "Şans kadar dikkat de ister: kimin hangi taşı attığını, ortada hangi renklerin biriktiğini ve sıradaki "
    "oyuncunun neyi beklediğini akılda tutmak gerekir. Ödül çoğu zaman bir çay ya da bir gazoz, ama gurur her "
    "şeyden önce gelir.",
};
// Used by both sides. It is the size our layout is asked for, the FreeType character size, and the
// line step in PeerLayout (1.2 × 20 = 24 pixels).
constexpr float kSize = 20.0f;
// Both sides break lines at this width, so they produce the same lines.
constexpr float kWrap = 600.0f;

// Owns an App whose asset database is rooted at a private temporary folder holding only the Inter
// font. The font id comes from Font_Load and is used by every one of our layout calls.
struct Ours {
    App app{};
    int32_t font = 0;
    fs::path root;
    Ours() {
        // The process id in the folder name keeps concurrent runs from sharing or deleting each
        // other's folder.
        root = fs::temp_directory_path() / ("kst_text_bench_" + std::to_string(getpid()));
        fs::create_directories(root / "Assets/Fonts");
        // The font is copied under the root because Font_Load is given a path relative to the root
        // passed to Asset_Init.
        fs::copy_file(KST_FONT_INTER_REGULAR, root / "Assets/Fonts/Inter-Regular.ttf",
                      fs::copy_options::overwrite_existing);
        Asset_Init(&app, root.c_str(), nullptr);
        font = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
    }
    ~Ours() {
        Asset_Shutdown(&app);
        fs::remove_all(root);
    }
};

// Built on first use by a benchmark and destroyed at exit, which shuts the asset database down and
// removes the folder.
Ours& OurFont() {
    static Ours ours;
    return ours;
}

// The HarfBuzz and FreeType side: one face at kSize and one shaping buffer, reused by every
// PeerLayout call.
struct Peer {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
    Peer() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, KST_FONT_INTER_REGULAR, 0, &face);
        // FreeType sizes are 26.6 fixed point, so 20 pixels becomes 1280. Resolutions of 0 take
        // FreeType's default of 72 dpi, at which points equal pixels.
        FT_Set_Char_Size(face, 0, FT_F26Dot6(kSize * 64), 0, 0);
        font = hb_ft_font_create_referenced(face);
        buffer = hb_buffer_create();
    }
    ~Peer() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        // FT_Done_FreeType also releases the faces created from the library, so the face needs no
        // separate call.
        FT_Done_FreeType(library);
    }
};

Peer& PeerFont() {
    static Peer peer;
    return peer;
}

// Sums the results of Font_Layout over the three paragraphs, given no quad output. Both of our
// benchmarks use this sum as their items per pass, so their items per second are comparable.
int64_t GlyphsPerPass() {
    int64_t glyphs = 0;
    for (const char* p : kParagraphs)
        glyphs += Font_Layout(&OurFont().app, OurFont().font, p, kSize, 0, kWrap, 1, 0, nullptr, 0, nullptr, nullptr);
    return glyphs;
}

// Calls LayoutRichText on the Font itself and so bypasses the cache that Font_Layout goes through.
// The static array of 1024 quads is reused as output on every call.
void BM_OursUncached(benchmark::State& state) {
    Ours& ours = OurFont();
    Font* font = Font_Get(&ours.app, ours.font);
    static GlyphQuad quads[1024];
    int64_t glyphs = GlyphsPerPass();
    for (auto _ : state)
        for (const char* p : kParagraphs)
            benchmark::DoNotOptimize(LayoutRichText(font, p, kSize, 0, kWrap, 1, 0, quads, 1024, nullptr, nullptr,
                                                    nullptr, 0, nullptr, nullptr));
    // Items are iterations times glyphs per pass, so the reported rate is glyphs per second.
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_OursUncached);

// The same three strings are laid out on every iteration, so every pass after the first can be
// answered by the layout cache.
void BM_OursCached(benchmark::State& state) {
    Ours& ours = OurFont();
    static GlyphQuad quads[1024];
    int64_t glyphs = GlyphsPerPass();
    for (auto _ : state)
        for (const char* p : kParagraphs)
            benchmark::DoNotOptimize(
                Font_Layout(&ours.app, ours.font, p, kSize, 0, kWrap, 1, 0, quads, 1024, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_OursCached);

// Shapes a paragraph and breaks it greedily at spaces; the number of glyphs.
int64_t PeerLayout(Peer& peer, const char* text, std::vector<float>* pen) {
    // Clears the previous paragraph's glyphs so the buffer can be reused without reallocating.
    hb_buffer_reset(peer.buffer);
    // A length of -1 means the text is NUL-terminated, and the item offset 0 with length -1 adds
    // all of it. Cluster values are then byte offsets into text, which is what the space test
    // below indexes with.
    hb_buffer_add_utf8(peer.buffer, text, -1, 0, -1);
    // Direction, script and language are guessed from the text rather than set by hand.
    hb_buffer_guess_segment_properties(peer.buffer);
    hb_shape(peer.font, peer.buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(peer.buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(peer.buffer, &count);
    pen->resize(count);
    // x is the pen on the current line. at_space is the pen at the last space seen on this line,
    // or -1 when there has been none, which means no break is possible yet.
    float x = 0, line_y = 0, at_space = -1;
    for (unsigned i = 0; i < count; i++) {
        float advance = float(pos[i].x_advance) / 64.0f;
        if (text[info[i].cluster] == ' ') at_space = x;
        // Example: the last space was at 540, x = 590, and the advance is 12. Since 602 > 600, x
        // becomes 50, so the glyph starts the next line after the text that followed the space,
        // and line_y grows by 24.
        if (x + advance > kWrap && at_space >= 0) {
            x -= at_space;
            line_y += kSize * 1.2f;
            at_space = -1;
        }
        (*pen)[i] = x + float(pos[i].x_offset) / 64.0f + line_y;
        x += advance;
    }
    return int64_t(count);
}

// glyphs is reset on each iteration, so after the loop it holds one pass's count for the item
// total.
void BM_HarfBuzz(benchmark::State& state) {
    Peer& peer = PeerFont();
    std::vector<float> pen;
    int64_t glyphs = 0;
    for (auto _ : state) {
        glyphs = 0;
        for (const char* p : kParagraphs) glyphs += PeerLayout(peer, p, &pen);
        benchmark::DoNotOptimize(pen.data());
    }
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_HarfBuzz);

// The Turkish letters of DejaVu Sans at raster size 64, margin 8.
struct FieldGlyphs {
    // The whole font file. stbtt_fontinfo keeps pointers into these bytes, so they live as long as
    // the struct.
    std::string data;
    FontFace face{};
    stbtt_fontinfo info{};
    std::vector<int> glyphs;
    float scale = 0;
    FieldGlyphs() {
        FILE* f = fopen(KST_FONT_DEJAVU_SANS, "rb");
        // If the file cannot be opened, glyphs stays empty and both field benchmarks loop over
        // nothing.
        if (!f) return;
        char chunk[65536];
        // Reads 64 KiB at a time until fread returns 0.
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) data.append(chunk, n);
        fclose(f);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        FontFace_Open(&face, bytes, data.size());
        stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0));
        // Maps the em to 64 pixels. Both field builders get this same scale and the same glyph
        // ids, so they build fields of the same shapes.
        scale = stbtt_ScaleForMappingEmToPixels(&info, 64);
        // Glyph ids are looked up through the parser's character map, and our FontFace side is
        // then handed these same ids.
        for (int cp : {0x11F, 0xFC, 0x15F, 0x131, 0xF6, 0xE7, 0x130, 0x4F, 0x61, 0x40})
            glyphs.push_back(stbtt_FindGlyphIndex(&info, cp));
    }
};

FieldGlyphs& Fields() {
    static FieldGlyphs fields;
    return fields;
}

// Builds our distance field into one reused 256 × 256 buffer, so no allocation falls inside the
// timed loop.
void BM_FieldOurs(benchmark::State& state) {
    FieldGlyphs& g = Fields();
    std::vector<uint8_t> out(256 * 256);
    for (auto _ : state)
        for (int glyph : g.glyphs) {
            GlyphOutline outline;
            FontFace_Outline(&g.face, glyph, &outline);
            int x0, y0, x1, y1;
            // Pixel box of the scaled outline. It is grown by 8 on every side to match the
            // parser's padding of 8.
            GlyphOutline_PixelBox(&outline, g.scale, &x0, &y0, &x1, &y1);
            // Example: a box from x0 = 2 to x1 = 40 gives origin -6 and width 38 + 16 = 54. The 16
            // is passed to both builders.
            GlyphSDF_Render(&outline, g.scale, x0 - 8, y0 - 8, x1 - x0 + 16, y1 - y0 + 16, 16, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(state.iterations() * int64_t(g.glyphs.size()));
}
BENCHMARK(BM_FieldOurs);

void BM_FieldParser(benchmark::State& state) {
    FieldGlyphs& g = Fields();
    for (auto _ : state)
        for (int glyph : g.glyphs) {
            int w, h, x, y;
            // Arguments are padding 8, on-edge value 128 and distance scale 16. The parser
            // allocates a new field per call.
            unsigned char* field = stbtt_GetGlyphSDF(&g.info, g.scale, glyph, 8, 128, 16, &w, &h, &x, &y);
            benchmark::DoNotOptimize(field);
            // The free happens inside the timed loop, so the parser's allocation cost is part of
            // its time.
            stbtt_FreeSDF(field, nullptr);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(g.glyphs.size()));
}
BENCHMARK(BM_FieldParser);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a benchmark that did not run, so the checks below skip a line whose
    // base time is missing.
    auto time = [&](const char* name) { return reporter.cpu_times[name]; };
    double peer = time("BM_HarfBuzz");
    if (peer > 0) {
        // Each run lays out the same paragraphs; glyphs per second goes with 1 / time.
        printf("\nGlyphs per second against HarfBuzz shaping over FreeType (higher is better):\n");
        // Every run lays out the same glyphs, so a time ratio is a speed ratio. Example: HarfBuzz
        // 40 µs and ours 20 µs print 2.00.
        printf("  uncached layout  %.2f\n", peer / time("BM_OursUncached"));
        printf("  cached layout    %.2f\n", peer / time("BM_OursCached"));
    }
    if (time("BM_FieldOurs") > 0)
        printf("Glyph fields per second against the parser's own field: %.2f\n",
               time("BM_FieldParser") / time("BM_FieldOurs"));
    benchmark::Shutdown();
    return 0;
}
