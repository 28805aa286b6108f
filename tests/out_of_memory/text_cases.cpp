// Texts in several sizes and scripts drawn through the renderer, so that
// their glyphs are made (outlines read, distance fields rendered, the atlas
// filled), on a TrueType and a CFF face, with a font file loaded and checked
// on the way.
#include <filesystem>

#include "render/render.h"
#include "render/text/font.h"
#include "render/text_render/text_render.h"
#include "tests/out_of_memory/oom_sweep.h"

namespace {

// Where the build finds the test fonts (cmake/fonts.cmake).
constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kInterFile = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
constexpr const char* kDejaVu = "Assets/Fonts/DejaVuSans.ttf";
constexpr const char* kInter = "Assets/Fonts/Inter-Regular.ttf";

struct Line {
    const char* text;
    float size;
    int rich;
};
// Every character but the spaces has a bitmap; the rich line's tags draw nothing.
const Line kLines[] = {
    {"Dünya ĞİŞ çöü", 14.0f, 0},
    {"Ελλάδα Ωω", 32.0f, 0},
    {"Жизнь Щщ", 48.0f, 0},
    {"<b>kalın</b> <i>eğik</i>", 24.0f, 1},
    // More quads than a layout keeps on the stack, of few glyphs.
    {"ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab", 20.0f,
     0},
};

int32_t MarkedCharacters(const Line& line) {
    int32_t n = 0;
    bool tag = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line.text); *p; p++) {
        if (line.rich && *p == '<') tag = true;
        bool counted = !tag && *p != ' ' && (*p & 0xC0) != 0x80;
        if (line.rich && *p == '>') tag = false;
        n += counted;
    }
    return n;
}

class TextCase : public OomCase {
    OomEngine engine;
    int32_t inter = 0;

    void Draw(int32_t font) {
        float y = 40.0f;
        for (const Line& line : kLines) {
            KST_TextDrawSettings s{};
            s.font = font;
            s.text = line.text;
            s.size = line.size;
            s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
            s.line_spacing = 1.0f;
            s.rich_text = uint8_t(line.rich);
            const float at[2] = {20.0f, y};
            Render_DrawTextScreen(&engine.app, &s, at);
            y += line.size * 1.5f;
        }
    }
    void Frame(int32_t dejavu) {
        Draw(dejavu);
        Draw(inter);
        engine.Frame();
        Render_EndFrame(&engine.app);
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("text", 0, 1), 1);
        std::filesystem::create_directories(engine.root / "Assets/Fonts");
        std::filesystem::copy_file(kDejaVuFile, engine.root / kDejaVu);
        std::filesystem::copy_file(kInterFile, engine.root / kInter);
        inter = Font_Load(&engine.app, kInter);
        ASSERT_EQ(Font_Found(&engine.app, inter), 1);
    }
    void Work() override {
        int32_t dejavu = Font_Load(&engine.app, kDejaVu);
        for (int i = 0; i < 2; i++) Frame(dejavu);
    }
    void After() override {
        App* app = &engine.app;
        int32_t dejavu = Font_Load(app, kDejaVu);
        ASSERT_EQ(Font_Found(app, dejavu), 1);
        Frame(dejavu);
        // Every glyph is drawn: none was kept blank from a failed making.
        for (int32_t font : {dejavu, inter}) {
            for (const Line& line : kLines) {
                SCOPED_TRACE(line.text);
                EXPECT_EQ(Font_Layout(app, font, line.text, line.size, TEXT_ALIGN_LEFT, 0, 1, line.rich, nullptr, 0,
                                      nullptr, nullptr),
                          MarkedCharacters(line));
            }
        }
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_Text() { return std::make_unique<TextCase>(); }
