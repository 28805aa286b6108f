// The login panel's look, its view of every login state, what each button
// does, the layout of fitted lines and the address, and bad styles.

#include <cmath>
#include <cstring>

#include "core/input/input.h"
#include "online/login_panel/login_panel_internal.h"
#include "render/render.h"
#include "render/submit/ui_quads.h"
#include "tests/online_login_panel/login_panel_fixture.h"

namespace {

bool Finite(const float* values, int count) {
    // Returns true only if every one of the count values is finite; a count of 0 gives true.
    for (int i = 0; i < count; i++)
        if (!std::isfinite(values[i])) return false;
    return true;
}

}  // namespace

TEST(LoginPanelStyle, DefaultsScalingAndFallbacks) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        KST_OnlineLoginStyle style;
        float width, padding, body, title, code, gap, border, sprite_scale;
    };
    auto make = [](auto fill) {
        KST_OnlineLoginStyle s{};
        fill(s);
        return s;
    };
    // The numbers follow from defaults of width 360, padding 16, text 16, title 1.25x text, code
    // 2.5x text, gap half the text and border 1, each times scale. The border and padding are
    // rounded; body and title are not. Text 20 at scale 2 gives title 25 * 2 = 50, code 50 * 2 =
    // 100 and gap 10 * 2 = 20. Border 2.4 at scale 3 gives 7.2, then 7. Scale 0.3 gives padding
    // 4.8, then 5, gap 2.4, then 2, and border 0.3, then 0. A sprite scale of zero follows the
    // scale.
    const Case cases[] = {
        {"all zero", {}, 360, 16, 16, 20, 40, 8, 1, 1},
        {"text 20 at scale 2", make([](auto& s) { s.text_size = 20, s.scale = 2; }), 720, 32, 40, 50, 100, 20, 2, 2},
        {"own title and code sizes", make([](auto& s) { s.title_size = 30, s.code_size = 12, s.scale = 1.5f; }), 540,
         24, 24, 45, 18, 12, 2, 1.5f},
        {"given border and sprite scale",
         make([](auto& s) { s.border_width = 2.4f, s.sprite_scale = 0.5f, s.scale = 3; }),
         1080, 48, 48, 60, 120, 24, 7, 0.5f},
        {"no outline below 0", make([](auto& s) { s.border_width = -0.5f; }), 360, 16, 16, 20, 40, 8, -1, 1},
        {"a thin scale rounds the default border away", make([](auto& s) { s.scale = 0.3f; }), 108, 5, 4.8f, 6, 12, 2,
         0, 0.3f},
        {"NaN sizes take the defaults",
         make([nan](auto& s) {
             // Every NaN size falls back to its default, so the expected row equals the all-zero
             // one.
             s.scale = s.width = s.padding = s.text_size = s.title_size = s.code_size = nan;
             s.sprite_scale = s.border_width = nan;
         }),
         360, 16, 16, 20, 40, 8, 1, 1},
        {"absurd sizes stay finite",
         make([](auto& s) {
             // Huge and infinite inputs are clamped to 16384 rather than left as infinity.
             s.scale = s.width = s.padding = s.text_size = s.border_width = 1e30f;
             s.title_size = s.code_size = s.sprite_scale = INFINITY;
         }),
         16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginPanelLook look;
        LoginPanel_ResolveStyle(&c.style, &look);
        EXPECT_FLOAT_EQ(look.width, c.width);
        EXPECT_FLOAT_EQ(look.padding, c.padding);
        EXPECT_FLOAT_EQ(look.body, c.body);
        EXPECT_FLOAT_EQ(look.title, c.title);
        EXPECT_FLOAT_EQ(look.code, c.code);
        EXPECT_FLOAT_EQ(look.gap, c.gap);
        EXPECT_FLOAT_EQ(look.border_width, c.border);
        EXPECT_FLOAT_EQ(look.sprite_scale, c.sprite_scale);
    }

    // Colours: four zeros take the default, anything else stays, and the
    // button text follows the text colour. A NaN component would reach the
    // shaders, so it takes the default too.
    KST_OnlineLoginStyle s{};
    // Red text and half-transparent black panel are not all zeros, so both are kept; the panel
    // shows that a near-black colour survives.
    const float red[4] = {1, 0, 0, 1}, clear_black[4] = {0, 0, 0, 0.5f};
    memcpy(s.text_color, red, sizeof red);
    memcpy(s.panel_color, clear_black, sizeof clear_black);
    // One NaN component sends the whole accent back to its default, as the check below shows.
    s.accent_color[1] = nan;
    LoginPanelLook look;
    LoginPanel_ResolveStyle(&s, &look);
    EXPECT_EQ(memcmp(look.button_text, red, sizeof red), 0);
    EXPECT_EQ(memcmp(look.panel, clear_black, sizeof clear_black), 0);
    const float accent[4] = {1, 0.78f, 0.3f, 1}, muted[4] = {0.6f, 0.63f, 0.7f, 1}, outline[4] = {0, 0, 0, 1};
    EXPECT_EQ(memcmp(look.accent, accent, sizeof accent), 0);
    EXPECT_EQ(memcmp(look.muted, muted, sizeof muted), 0);
    EXPECT_EQ(memcmp(look.outline_color, outline, sizeof outline), 0);
    // A null style resolves to all defaults; the button text then takes the default text colour.
    LoginPanel_ResolveStyle(nullptr, &look);
    const float text[4] = {0.9f, 0.91f, 0.94f, 1};
    EXPECT_EQ(memcmp(look.button_text, text, sizeof text), 0);
}

TEST(LoginPanelStyle, AddressAndDefaultTexts) {
    struct Case {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://kestrune.example/giris/?kod=ABCD-1234#yeni", "kestrune.example/giris"},
        {"http://127.0.0.1:8090/giris///", "127.0.0.1:8090/giris"},
        {"https://site.example#kod", "site.example"},
        {"site.example/a/?q", "site.example/a"},
        {"https://", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[192];
        LoginPanel_Address(c.url, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.url;
    }
    // At most 191 bytes, never half a character.
    std::string long_url = "https://" + std::string(190, 'a') + "ğğ/";
    char out[192];
    LoginPanel_Address(long_url.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(190, 'a'));

    EXPECT_STREQ(OnlineLogin_DefaultText(0), "Kestrune hesabı");
    EXPECT_STREQ(OnlineLogin_DefaultText(20), "Giriş tamamlanamadı.");
    // Indices outside 0..20 give an empty string, not null.
    EXPECT_STREQ(OnlineLogin_DefaultText(21), "");
    EXPECT_STREQ(OnlineLogin_DefaultText(-1), "");
}

// ---------------------------------------------------------------- every login state

namespace {

struct StateCase {
    const char* name;
    int state;
    int message;  // index of the message text
    // Up to three lines; unused slots are null and are skipped when the expected list is built.
    const char* extra[3];      // lines after the message, in order; "*" is the login error's tail
    std::vector<int> actions;  // with the close switch on
    int click;                 // button clicked, -1 none
    int after;                 // login state after the click
};

// gtest prints the case name instead of the raw bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class LoginPanelStates : public LoginPanelTest, public ::testing::WithParamInterface<StateCase> {
protected:
    // Drives the client into one login state with scripted replies; the assertion at the end
    // checks that it got there. Checking and requesting have no Settle, so they are read while
    // their request is still pending.
    void Reach(int state) {
        switch (state) {
            case ONLINE_LOGIN_NONE: break;
            case ONLINE_LOGIN_CHECKING:
                platform.Once("oyun/ben", 200, R"({"user":{"id":1}})", 400);
                WriteTokenFile(platform.Base(), TestToken(30, 'c'));
                ASSERT_EQ(Init(platform.Base()), 1);
                break;
            case ONLINE_LOGIN_LOGGED_OUT: LoggedOut(); break;
            case ONLINE_LOGIN_REQUESTING:
                LoggedOut();
                platform.Once("oyun/giris/baslat", 200, "{}", 400);
                Online_StartLogin(&app);
                break;
            case ONLINE_LOGIN_WAITING: CodeShown(); break;
            case ONLINE_LOGIN_DENIED:
                CodeShown();
                platform.Once("oyun/giris/bekle", 200, R"({"status":"denied"})");
                SetTime(5);
                Settle();
                break;
            case ONLINE_LOGIN_EXPIRED:
                CodeShown();
                // 600 seconds equals the "Kalan süre 10:00" that the view shows right after
                // CodeShown.
                SetTime(600);
                Settle();
                break;
            case ONLINE_LOGIN_UNREACHABLE: {
                // Nothing listens on port 1.
                const std::string nowhere = "http://127.0.0.1:1/api/";
                WriteTokenFile(nowhere, TestToken(30, 'u'));
                ASSERT_EQ(Init(nowhere), 1);
                Settle();
                break;
            }
            case ONLINE_LOGIN_FAILED:
                LoggedOut();
                platform.Once("oyun/giris/baslat", 400, R"({"error":"Oyun tanınmadı"})");
                Online_StartLogin(&app);
                Settle();
                break;
            case ONLINE_LOGIN_LOGGED_IN: LoggedIn(); break;
        }
        ASSERT_EQ(Online_LoginState(&app), state) << Online_LoginError(&app);
    }
};

}  // namespace

TEST_P(LoginPanelStates, ViewAndButtonAction) {
    const StateCase& c = GetParam();
    Reach(c.state);
    style.font = font;
    style.close_button = 1;
    LoginPanelLook look;
    LoginPanel_ResolveStyle(&style, &look);
    LoginPanelView view;
    // The centre of the 480 x 320 screen.
    const float center[2] = {240, 160};
    LoginPanel_BuildView(&app, &look, center, &view);

    ASSERT_GE(view.line_count, 2);
    EXPECT_STREQ(view.lines[0].text, "Kestrune hesabı");
    EXPECT_STREQ(view.lines[1].text, OnlineLogin_DefaultText(c.message));
    std::vector<std::string> extra, expected;
    for (int i = 2; i < view.line_count; i++) extra.push_back(view.lines[i].text);
    const char* error = Online_LoginError(&app);
    // tail is the error text after its first ": ", or the whole error if there is none; a "*" in
    // extra stands for it.
    const char* tail = strstr(error, ": ") ? strstr(error, ": ") + 2 : error;
    for (const char* line : c.extra)
        if (line) expected.push_back(strcmp(line, "*") == 0 ? tail : line);
    EXPECT_EQ(extra, expected);
    std::vector<int> actions(view.actions, view.actions + view.button_count);
    EXPECT_EQ(actions, c.actions);

    if (c.click < 0) return;
    Frame();  // the first draw takes no clicks
    int closed = Click(c.click);
    // The draw returns 1 only when the chosen button is the close button.
    EXPECT_EQ(closed, c.actions[c.click] == LOGIN_PANEL_CLOSE);
    EXPECT_EQ(Online_LoginState(&app), c.after) << Online_LoginError(&app);
    if (c.actions[c.click] == LOGIN_PANEL_OPEN_PAGE) {
        EXPECT_EQ(opened, std::vector<std::string>{VerifyUrl()});
    } else {
        EXPECT_TRUE(opened.empty());
    }
    // Logging out from a logged-in session must send exactly one request to oyun/cikis once its
    // reply is scripted.
    if (c.actions[c.click] == LOGIN_PANEL_LOG_OUT && c.state == ONLINE_LOGIN_LOGGED_IN) {
        platform.Always("oyun/cikis", 200, "{}");
        Settle();
        EXPECT_EQ(platform.Seen("oyun/cikis").size(), 1u);
    }
    // The frame shows the new state at once.
    EXPECT_EQ(panel.shown_state, c.after + 1);
}

// States and message texts are given as plain ints; each state is checked against
// Online_LoginState at the end of Reach, and each message is looked up with
// OnlineLogin_DefaultText. `after` 3 after a start, retry or new code is the requesting state. The
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    EveryLoginState, LoginPanelStates,
    ::testing::Values(
        StateCase{"not_initialised", 0, 19, {}, {LOGIN_PANEL_CLOSE}, 0, 0},
        StateCase{"checking", 1, 3, {}, {LOGIN_PANEL_CLOSE}, -1, 1},
        StateCase{"logged_out", 2, 1, {}, {LOGIN_PANEL_START_LOGIN, LOGIN_PANEL_CLOSE}, 0, 3},
        StateCase{"close_changes_nothing", 2, 1, {}, {LOGIN_PANEL_START_LOGIN, LOGIN_PANEL_CLOSE}, 1, 2},
        StateCase{"requesting", 3, 4, {}, {LOGIN_PANEL_CANCEL}, 0, 2},
        StateCase{"code_opens_page", 4, 5, {"ABCD-1234", "kestrune.example/giris", "Kalan süre 10:00"},
                  {LOGIN_PANEL_OPEN_PAGE, LOGIN_PANEL_CANCEL}, 0, 4},
        StateCase{"code_cancelled", 4, 5, {"ABCD-1234", "kestrune.example/giris", "Kalan süre 10:00"},
                  {LOGIN_PANEL_OPEN_PAGE, LOGIN_PANEL_CANCEL}, 1, 2},
        StateCase{"denied", 5, 11, {}, {LOGIN_PANEL_RETRY, LOGIN_PANEL_CLOSE}, 0, 3},
        StateCase{"expired", 6, 12, {}, {LOGIN_PANEL_NEW_CODE, LOGIN_PANEL_CLOSE}, 0, 3},
        StateCase{"unreachable", 7, 15, {"*"}, {LOGIN_PANEL_LOG_OUT, LOGIN_PANEL_CLOSE}, 0, 2},
        StateCase{"failed", 8, 20, {"*"}, {LOGIN_PANEL_RETRY, LOGIN_PANEL_CLOSE}, 0, 3},
        StateCase{"logged_in", 9, 16, {"Ayşe Yılmaz"}, {LOGIN_PANEL_LOG_OUT, LOGIN_PANEL_CLOSE}, 0, 2}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- layout

TEST_F(LoginPanelTest, FittedLinesShrinkInProportionAndNeverBelowOne) {
    CodeShown();
    style.font = font;
    const float center[2] = {240, 160};
    for (float width : {360.0f, 150.0f, 1.0f}) {
        SCOPED_TRACE(width);
        style.width = width;
        LoginPanelLook look;
        LoginPanel_ResolveStyle(&style, &look);
        LoginPanelView view;
        LoginPanel_BuildView(&app, &look, center, &view);
        // The inner width is the panel width minus both paddings, never below 1; style width 1
        // gives max(1 - 32, 1) = 1.
        const float inner = std::max(look.width - 2 * look.padding, 1.0f);
        float measured = Font_Measure(&app, font, "ABCD-1234", 40, 0, 1).width;
        // The code shrinks in proportion and is floored. If "ABCD-1234" measured 200 at size 40
        // and inner were 118, the size would be floor(40 * 118 / 200) = 23; it never goes below 1.
        float expected = measured > inner ? std::max(std::floor(40 * inner / measured), 1.0f) : 40;
        const LoginPanelLine* code = nullptr;
        for (int i = 0; i < view.line_count; i++)
            if (strcmp(view.lines[i].text, "ABCD-1234") == 0) code = &view.lines[i];
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->size, expected);
        EXPECT_EQ(code->height, std::ceil(Font_Measure(&app, font, "ABCD-1234", expected, 0, 1).height));
        // Wrapped lines keep their size and grow in height instead.
        EXPECT_EQ(view.lines[1].size, 16);
        EXPECT_EQ(view.lines[1].height, std::ceil(Font_Measure(&app, font, view.lines[1].text, 16, inner, 1).height));
        if (width == 1.0f) {
            EXPECT_EQ(code->size, 1);
        }
        if (width == 360.0f) {
            EXPECT_EQ(code->size, 40) << "a code that fits keeps its size";
        }
    }
}

TEST_F(LoginPanelTest, NullArgumentsAndPointerOver) {
    // A null app or null panel state returns 0 and adds nothing to the frame list.
    EXPECT_EQ(OnlineLogin_Draw(nullptr, &panel, nullptr, nullptr), 0);
    EXPECT_EQ(OnlineLogin_Draw(&app, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(Entries(DRAW_ENTRY_UI_QUADS).empty());
    EXPECT_EQ(OnlineLogin_PointerOver(&app, nullptr), 0);

    LoggedOut();
    MouseTo(240, 160);
    Frame(false);
    // Before any draw the panel's rect is still all zeros.
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 0) << "before the first draw";
    Frame();
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 1);
    // The rectangle's right and bottom edges are outside.
    MouseTo(panel.rect[0] + panel.rect[2], 160);
    Frame();
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 0);
    MouseTo(panel.rect[0], panel.rect[1]);
    Frame();
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 1);
    // A touch counts wherever the mouse is.
    MouseTo(2, 2);
    // With touch-to-mouse simulation off, the finger does not move the mouse, which stays at 2,2
    // outside the panel.
    Input_SetSimulateMouseWithTouches(&app, 0);
    Finger(SDL_FINGERDOWN, 1, 240, 160);
    Frame();
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 1);
    Finger(SDL_FINGERUP, 1, 240, 160);
    Frame();
    Frame();
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 0);
    // A zero width makes the panel contain no point, even with the mouse at its centre.
    panel.rect[2] = 0;
    MouseTo(240, 160);
    Frame(false);
    EXPECT_EQ(OnlineLogin_PointerOver(&app, &panel), 0) << "a zero-width panel";
}

// ---------------------------------------------------------------- bad input

TEST_F(LoginPanelTest, BadStylesFallBackWithoutCrashing) {
    CodeShown();
    const float nan = std::nanf("");
    // The id of a font file that does not exist, used by the "a font that did not load" case.
    const int32_t missing_font = Font_Load(&app, "Assets/Fonts/Yok.ttf");
    struct Case {
        const char* name;
        void (*fill)(KST_OnlineLoginStyle& s, float nan, int32_t font);
    } cases[] = {
        {"all zeros", [](KST_OnlineLoginStyle&, float, int32_t) {}},
        {"absurd sizes",
         [](KST_OnlineLoginStyle& s, float, int32_t font) {
             s.font = font;
             s.scale = s.width = s.padding = s.text_size = s.title_size = s.code_size = 1e30f;
             s.border_width = s.text_outline_width = s.sprite_scale = 1e30f;
             s.navigation = s.close_button = 1;
         }},
        {"tiny and negative sizes",
         [](KST_OnlineLoginStyle& s, float, int32_t font) {
             s.font = font;
             s.scale = 1e-30f;
             s.width = -5;
             s.text_size = 1e-20f;
             s.border_width = -1e30f;
         }},
        {"NaN everywhere",
         [](KST_OnlineLoginStyle& s, float nan, int32_t font) {
             s.font = font;
             float* floats[] = {&s.scale, &s.width, &s.padding, &s.text_size, &s.title_size, &s.code_size,
                                &s.sprite_scale, &s.border_width, &s.text_outline_width};
             for (float* f : floats) *f = nan;
             float* colors[] = {s.text_color, s.muted_color, s.accent_color, s.panel_color, s.border_color,
                                s.button_color, s.button_hover_color, s.button_text_color, s.text_outline_color};
             for (float* c : colors) c[0] = c[1] = c[2] = c[3] = nan;
         }},
        {"a font that did not load", [](KST_OnlineLoginStyle& s, float, int32_t) {}},
        {"sprites that do not exist",
         [](KST_OnlineLoginStyle& s, float, int32_t font) {
             s.font = font;
             s.panel_sprite = 9999;
             s.button_sprite = -3;
         }},
        {"empty texts",
         [](KST_OnlineLoginStyle& s, float, int32_t font) {
             s.font = font;
             for (const char*& t : s.texts) t = "";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KST_OnlineLoginStyle s{};
        c.fill(s, nan, font);
        // fill only receives the loaded font, so the missing font is put in here by case name.
        if (strcmp(c.name, "a font that did not load") == 0) s.font = missing_font;
        // Reset so each case starts from an empty panel state and not from the previous case's
        // layout.
        panel = {};
        // A NaN and infinite centre; the panel rect must still come out finite.
        const float nowhere[2] = {nan, INFINITY};
        EXPECT_EQ(OnlineLogin_Draw(&app, &panel, &s, nowhere), 0);
        EXPECT_TRUE(Finite(panel.rect, 4));
        // A scale that rounds the width to 0 leaves a panel of no width.
        EXPECT_GE(panel.rect[2], 0);
        EXPECT_GE(panel.rect[3], 0);
        // Two buttons in every case: the shown-code state offers open page and cancel.
        EXPECT_EQ(panel.button_count, 2);
        // 8 floats cover the two button rectangles of 4 each.
        EXPECT_TRUE(Finite(&panel.button_rects[0][0], 8));
        for (const DrawEntry* e : Entries(DRAW_ENTRY_UI_QUADS))
            for (int i = 0; i < e->count; i++) {
                const UIInstance& row = Rows(e)[i];
                EXPECT_TRUE(Finite(row.c0, 4) && Finite(row.c1, 4) && Finite(row.c2, 4) && Finite(row.color, 4));
            }
        // Sprites that do not resolve leave plain boxes; a panel sprite id still drops the outline.
        if (s.panel_sprite) {
            // Only the "sprites that do not exist" case sets panel_sprite. The panel and its two
            // buttons are drawn as plain boxes, with no outline quad.
            EXPECT_EQ(Entries(DRAW_ENTRY_UI_QUADS).size(), 3u);
        }
        EXPECT_TRUE(Entries(DRAW_ENTRY_SPRITES).empty());
        // Clears this case's draws so the next case's Entries sees only its own.
        Render_EndFrame(&app);
    }
    // The NaN colours were drawn in the defaults: the panel box first.
    KST_OnlineLoginStyle s{};
    // cases[3] is "NaN everywhere"; 0.08 and 0.96 are the default panel colour's red and alpha (as
    // in kPanel).
    cases[3].fill(s, nan, font);
    OnlineLogin_Draw(&app, &panel, &s, nullptr);
    auto quads = Entries(DRAW_ENTRY_UI_QUADS);
    ASSERT_FALSE(quads.empty());
    EXPECT_FLOAT_EQ(Rows(quads[0])->color[0], 0.08f);
    EXPECT_FLOAT_EQ(Rows(quads[0])->color[3], 0.96f);
}
