// The login panel on screen: frames read back from the software Vulkan
// driver, compared with reference images and probed where a pixel says more.

#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "core/application/application.h"
#include "core/input/input.h"
#include "online/login_panel/login_panel_internal.h"
#include "tests/online_login_panel/login_panel_fixture.h"

namespace {

// A colour drawn over black with its alpha, in 8-bit channels.
void Expect(const std::vector<uint8_t>& px, int x, int y, const float color[4], const char* what) {
    // Only R, G and B are checked. The expected value is the colour multiplied by its alpha
    // because it is drawn over black: kPanel red is 0.08 * 0.96 * 255 ≈ 19.6. The 2.5 tolerance
    // absorbs rounding.
    int got[4];
    PanelPixel(px, x, y, got);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(got[c], color[c] * color[3] * 255.0f, 2.5) << what << " at " << x << "," << y << " channel " << c;
}

// Pixels in the rectangle brighter than the background by a clear margin.
int Bright(const std::vector<uint8_t>& px, const float r[4], int threshold) {
    int count = 0;
    // The rectangle is x, y, width, height with each edge truncated to int; the bottom row and
    // right column are exclusive.
    for (int y = int(r[1]); y < int(r[1] + r[3]); y++)
        for (int x = int(r[0]); x < int(r[0] + r[2]); x++) {
            int p[4];
            PanelPixel(px, x, y, p);
            // The R+G+B sum must exceed the threshold. At 400 that means an average above about
            // 133 per channel, far above the dark panel and button colours, so mostly glyph pixels
            // count.
            count += p[0] + p[1] + p[2] > threshold;
        }
    return count;
}

// Default look colours: panel, border, button, hovered button and accent. Their alpha is applied
// in Expect, so the panel shows at 96% over black.
const float kPanel[4] = {0.08f, 0.09f, 0.12f, 0.96f};
const float kBorder[4] = {0.32f, 0.35f, 0.44f, 1};
const float kButton[4] = {0.17f, 0.19f, 0.25f, 1};
const float kHover[4] = {0.27f, 0.31f, 0.42f, 1};
const float kAccent[4] = {1, 0.78f, 0.3f, 1};
// The cleared background outside the panel.
const float kBlack[4] = {0, 0, 0, 1};

}  // namespace

TEST_F(LoginPanelTest, NullStyleIs360WideWith96By35ButtonsNoTextAndOneWarning) {
    LoggedOut();
    // Two draws with the null style, which lets the warning count below show that it is logged
    // once and not once per draw.
    Frame(true, nullptr, true);
    Frame(true, nullptr, true);
    EXPECT_EQ(panel.rect[2], 360);
    // (480 - 360) / 2 = 60.
    EXPECT_EQ(panel.rect[0], 60) << "centred on the screen";
    ASSERT_EQ(panel.button_count, 1);
    EXPECT_EQ(panel.button_rects[0][2], 96);
    EXPECT_EQ(panel.button_rects[0][3], 35);
    // (360 - 96) / 2 = 132 from the panel's left edge.
    EXPECT_EQ(panel.button_rects[0][0], 60 + 132) << "the row is centred in the panel";
    EXPECT_EQ(panel.rect[1] + panel.rect[3], panel.button_rects[0][1] + 35 + 16) << "padding below the buttons";
    // The null style has no font, so no text entries are made.
    EXPECT_TRUE(Entries(DRAW_ENTRY_TEXT).empty());
    int warnings = 0;
    {
        std::lock_guard<std::mutex> guard(log_lock);
        for (const std::string& line : log)
            warnings += line == "1 Kestrune giriş ekranı: yazı tipi verilmedi (KST_OnlineLoginStyle.font); yazılar "
                                "çizilmiyor";
    }
    EXPECT_EQ(warnings, 1) << "the warning is logged once per panel state";

    std::vector<uint8_t> px = Shot("null_style");
    MatchesReference(px, "null_style");
    const int x = int(panel.rect[0]), y = int(panel.rect[1]), bx = int(panel.button_rects[0][0]),
              by = int(panel.button_rects[0][1]);
    Expect(px, x + 4, y + 4, kPanel, "panel");
    // The border is one pixel wide, in the panel's leftmost column x; column x + 1 already shows
    // the panel colour.
    Expect(px, x, y + 20, kBorder, "1-pixel border");
    Expect(px, x + 1, y + 20, kPanel, "inside the border");
    Expect(px, x - 1, y + 20, kBlack, "left of the panel");
    Expect(px, bx + 2, by + 2, kButton, "button");
    Expect(px, bx + 95, by + 34, kButton, "button's last pixel");
    // The button is 96 wide and 35 tall, so bx + 95 and by + 34 are its last column and row, and
    // bx + 96 is panel.
    Expect(px, bx + 96, by + 34, kPanel, "right of the button");
}

TEST_F(LoginPanelTest, LoggedOutShowsLoginAndCloseInOneRow) {
    LoggedOut();
    style.font = font;
    style.close_button = 1;
    style.navigation = 1;
    // The pointer starts outside the panel, so the first draw has no hovered button.
    MouseTo(2, 2);
    Frame();
    ASSERT_EQ(panel.button_count, 2);
    EXPECT_EQ(panel.button_rects[0][1], panel.button_rects[1][1]) << "one row";
    // 8 is the default line gap at scale 1, the same value as look.gap for an all-zero style.
    EXPECT_EQ(panel.button_rects[1][0], panel.button_rects[0][0] + panel.button_rects[0][2] + 8) << "a line gap apart";
    const float total = panel.button_rects[0][2] + 8 + panel.button_rects[1][2];
    // The row is centred. For example, a 120-wide login button gives total 224 and an offset of
    // round(136 / 2) = 68.
    EXPECT_EQ(panel.button_rects[0][0] - panel.rect[0], std::round((360 - total) / 2));
    // Six body sizes are 6 * 16 = 96.
    EXPECT_EQ(panel.button_rects[1][2], 96) << "\"Kapat\" is narrower than six body sizes";
    EXPECT_GT(panel.button_rects[0][2], 96) << "\"Giriş yap\" is wider";

    // The mouse over "Kapat" highlights it: hover colour with the accent
    // outline; the focus (on the first) is not shown while the mouse is over
    // a button.
    MouseTo(ButtonX(1), ButtonY(1));
    Frame();
    std::vector<uint8_t> px = Shot("logged_out");
    MatchesReference(px, "logged_out");
    const float* kapat = panel.button_rects[1];
    const float* giris = panel.button_rects[0];
    Expect(px, int(kapat[0]) + 3, int(kapat[1]) + 3, kHover, "hovered button");
    Expect(px, int(kapat[0]), int(kapat[1]) + 3, kAccent, "its accent outline");
    Expect(px, int(giris[0]) + 3, int(giris[1]) + 3, kButton, "the other button");
    // The unhovered button's leftmost column shows the plain button colour, so it has no outline.
    Expect(px, int(giris[0]), int(giris[1]) + 3, kButton, "without an outline");
    // Both labels and the texts above are drawn.
    EXPECT_GT(Bright(px, kapat, 400), 40);
    EXPECT_GT(Bright(px, giris, 400), 40);
    // The band runs from the panel's top down to the top of the button row, which holds the title
    // and message.
    const float text_band[4] = {panel.rect[0], panel.rect[1], panel.rect[2], giris[1] - panel.rect[1]};
    EXPECT_GT(Bright(px, text_band, 400), 400);
}

TEST_F(LoginPanelTest, ShownCodeShowsTheAddressWithoutSchemeSlashOrQuery) {
    CodeShown();
    style.font = font;
    Frame();
    LoginPanelLook look;
    // The same style and screen centre that Frame used, so the view built here should match what
    // was just drawn.
    LoginPanel_ResolveStyle(&style, &look);
    LoginPanelView view;
    const float center[2] = {kWidth / 2.0f, kHeight / 2.0f};
    LoginPanel_BuildView(&app, &look, center, &view);
    // Lines: 0 title, 1 message, 2 code, 3 shortened address, 4 remaining time.
    ASSERT_EQ(view.line_count, 5);
    EXPECT_STREQ(view.lines[4].text, "Kalan süre 10:00");
    EXPECT_STREQ(view.lines[2].text, "ABCD-1234");
    EXPECT_STREQ(view.lines[3].text, "kestrune.example/giris");
    // An equal rect shows that the drawn panel came from this same layout.
    EXPECT_EQ(memcmp(panel.rect, view.rect, sizeof view.rect), 0);

    std::vector<uint8_t> px = Shot("code_shown");
    MatchesReference(px, "code_shown");
    // The code is drawn large in the accent colour.
    const LoginPanelLine& code = view.lines[2];
    int accent = 0;
    for (int y = int(view.rect[1] + code.y); y < int(view.rect[1] + code.y + code.height); y++)
        for (int x = int(view.rect[0]); x < int(view.rect[0] + view.rect[2]); x++) {
            int p[4];
            PanelPixel(px, x, y, p);
            // kAccent over black is about (255, 199, 77), so red above 220, green between 150 and
            // 215 and blue below 110 pick out accent pixels.
            accent += p[0] > 220 && p[1] > 150 && p[1] < 215 && p[2] < 110;
        }
    EXPECT_GT(accent, 500);
}

TEST_F(LoginPanelTest, ButtonsTooWideForOneRowAreStacked) {
    LoggedOut();
    style.font = font;
    style.close_button = 1;
    style.texts[2] = "Kestrune hesabıyla giriş yap";
    Frame();
    ASSERT_EQ(panel.button_count, 2);
    for (int i = 0; i < 2; i++) {
        // In a column each button starts one padding (16) inside the panel and spans the inner
        // width 360 - 2 * 16 = 328.
        EXPECT_EQ(panel.button_rects[i][0], panel.rect[0] + 16);
        EXPECT_EQ(panel.button_rects[i][2], 360 - 32) << "the inner width";
        EXPECT_EQ(panel.button_rects[i][3], 35);
    }
    EXPECT_EQ(panel.button_rects[1][1], panel.button_rects[0][1] + 35 + 8) << "a line gap apart";
    std::vector<uint8_t> px = Shot("stacked");
    MatchesReference(px, "stacked");
    EXPECT_GT(Bright(px, panel.button_rects[0], 400), 100) << "the long label";
}

// Sprites made here: a white 16 x 16 texture sliced with 4-pixel borders,
// drawn at a sprite scale of 2. Each box must cover exactly its rectangle.
TEST_F(LoginPanelTest, SpritesCoverTheirBoxesAndTheHighlightGrowsAroundIt) {
    LoggedOut();
    std::vector<uint8_t> white(16 * 16 * 4, 255);
    uint32_t texture = Texture_Create(&app, 16, 16, white.data(), 0);
    ASSERT_NE(texture, 0u);
    Sprite sliced = {texture, 0, 0, 16, 16, 0.25f, 0.75f, 32.0f, {4, 4, 4, 4}};
    const uint32_t sprite = Sprite_Create(&app, &sliced);
    ASSERT_NE(sprite, 0u);
    style.panel_sprite = style.button_sprite = int32_t(sprite);
    style.sprite_scale = 2;
    style.navigation = 1;
    style.close_button = 1;
    // Distinct pure colours for panel, button and hover make it clear which box covers each pixel
    // that is probed.
    const float blue[4] = {0, 0, 1, 1}, green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
    memcpy(style.panel_color, blue, sizeof blue);
    memcpy(style.button_color, green, sizeof green);
    memcpy(style.button_hover_color, red, sizeof red);
    MouseTo(2, 2);
    // This is the panel's first draw, with the pointer away; the next frame puts the pointer over
    // button 1 so that it is hovered.
    Frame();
    MouseTo(ButtonX(1), ButtonY(1));
    Frame();
    EXPECT_TRUE(Entries(DRAW_ENTRY_UI_QUADS).empty()) << "no plain boxes and no panel outline";
    EXPECT_EQ(Entries(DRAW_ENTRY_SPRITES).size(), 4u) << "panel, a button, and the highlight's two boxes";
    std::vector<uint8_t> px = Shot("sprites");
    const float* r = panel.rect;
    // right and bottom are the last covered column and row, one less than the far edges.
    const int left = int(r[0]), top = int(r[1]), right = int(r[0] + r[2]) - 1, bottom = int(r[1] + r[3]) - 1;
    Expect(px, left, top, blue, "panel's first pixel");
    Expect(px, right, bottom, blue, "panel's last pixel");
    Expect(px, left - 1, top + 10, kBlack, "left of the panel");
    Expect(px, right + 1, bottom - 10, kBlack, "right of the panel");
    Expect(px, left + 10, top - 1, kBlack, "above the panel");
    Expect(px, left + 10, bottom + 1, kBlack, "below the panel");
    const float* normal = panel.button_rects[0];
    Expect(px, int(normal[0]), int(normal[1]), green, "button's first pixel");
    Expect(px, int(normal[0] + normal[2]) - 1, int(normal[1] + normal[3]) - 1, green, "button's last pixel");
    Expect(px, int(normal[0]) - 1, int(normal[1]) + 5, blue, "left of the button");
    // The highlighted button: an accent box one pixel larger all round under the hover box.
    const float* lit = panel.button_rects[1];
    Expect(px, int(lit[0]), int(lit[1]), red, "highlighted button's first pixel");
    Expect(px, int(lit[0]) - 1, int(lit[1]) + 5, kAccent, "accent left of it");
    // Because the accent box is one pixel larger, lit[0] + lit[2] (the first column past the hover
    // box) is its last column.
    Expect(px, int(lit[0] + lit[2]), int(lit[1] + lit[3]), kAccent, "accent's last pixel");
    // One pixel further out is panel blue again.
    Expect(px, int(lit[0] + lit[2]) + 1, int(lit[1]) + 5, blue, "beyond the accent");
}

// "Sayfayı aç" may show no page: the system may have no browser, or report
// one it never started. Either way the panel says under the code and the
// address, which stay for the player to type, how to go on; a new code
// drops the line again.
TEST_F(LoginPanelTest, OpeningThePageTellsHowToGoOnWhenNoBrowserShowsIt) {
    CodeShown();
    style.font = font;
    struct Durum {
        int acildi;  // what the system reports
        const char* satir;
    } durumlar[] = {
        {0, "Tarayıcı açılamadı. Adresi bir tarayıcıda aç ve kodu gir."},
        {1, "Tarayıcıda sayfa açılmadıysa adresi kendin aç ve kodu gir."},
    };
    const float center[2] = {kWidth / 2.0f, kHeight / 2.0f};
    for (const Durum& d : durumlar) {
        SCOPED_TRACE(d.acildi);
        // Unary + turns each captureless lambda into a function pointer, so both branches of the
        // conditional have the same type. The return value is what the system reports as opened.
        Application_SetOpenURLHook(d.acildi ? +[](void*, const char*) { return 1; } : +[](void*, const char*) { return 0; },
                                   nullptr);
        // page_open is cleared so each case starts as if the page had never been asked for.
        panel.page_open = 0;
        Frame();
        Frame();
        // Two frames come first so the click does not land on the panel's first draw. Button 0 in
        // the code state opens the page.
        Click(0);
        LoginPanelLook look;
        LoginPanel_ResolveStyle(&style, &look);
        LoginPanelView view;
        // Passing page_open adds the sixth line with the advice.
        LoginPanel_BuildView(&app, &look, center, &view, panel.page_open);
        ASSERT_EQ(view.line_count, 6);
        EXPECT_STREQ(view.lines[2].text, "ABCD-1234");
        EXPECT_STREQ(view.lines[3].text, "kestrune.example/giris");
        EXPECT_STREQ(view.lines[5].text, d.satir);
        EXPECT_EQ(memcmp(panel.rect, view.rect, sizeof view.rect), 0) << "the line is in the drawn panel";
        // These shots are only written when KST_SHOT_DIR is set; they are not compared with
        // references.
        Shot(d.acildi ? "page_asked" : "page_failed");
    }
    // A new code has not been opened yet.
    platform.Once("oyun/giris/baslat", 200,
                  std::string(R"({"deviceCode":"dev-2","userCode":"WXYZ-9876","verifyUrl":")") + VerifyUrl() + "\"}");
    Online_StartLogin(&app);
    Frame();
    Settle();
    Frame();
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING);
    // After a fresh code the page counts as not opened, so the advice line goes away.
    EXPECT_EQ(panel.page_open, 0);
}
