// The login panel's look and view: the style with its defaults, the lines and
// buttons of each login state, and their layout.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "online/login_panel/login_panel_internal.h"
#include "online/online.h"
#include "online/online_internal.h"
#include "render/render.h"

namespace {

// Indexed the same way as LoginPanel_Text and the style's texts array. The label indices come from
// LoginPanel_ActionLabel.
const char* const kDefaultTexts[ONLINE_LOGIN_TEXT_COUNT] = {
    "Kestrune hesabı",
    "Skorların, kayıtların ve maçların Kestrune hesabında saklanır.",
    "Giriş yap",
    "Giriş denetleniyor...",
    "Kod isteniyor...",
    "Tarayıcıda Kestrune'e gir ve bu kodu onayla:",
    "Sayfayı aç",
    "Kalan süre",
    "Vazgeç",
    "Kestrune'in sayfası yeni sekmede açıldı. Giriş yapıp bu sekmeye dön.",
    "Sayfayı yeniden aç",
    "Giriş sitede reddedildi.",
    "Kodun süresi doldu.",
    "Yeni kod al",
    "Yeniden dene",
    "Siteye ulaşılamadı; kendiliğinden yeniden denenecek.",
    "Giriş yapıldı:",
    "Çıkış yap",
    "Kapat",
    "Kestrune bağlantısı kurulmadı.",
    "Giriş tamamlanamadı.",
};

// Sizes beyond this many pixels are cut to it, so that an absurd style still
// lays out in finite numbers.
constexpr float kMaxPixels = 16384.0f;

// Only caps from above. A NaN fails the comparison and becomes kMaxPixels, while negative values
// pass through.
float Clamp(float v) { return v < kMaxPixels ? v : kMaxPixels; }

// A size field: its value when above 0 (NaN is not), else the default.
float Positive(float value, float fallback) { return value > 0.0f ? value : fallback; }

void Color(const float given[4], float r, float g, float b, float a, float out[4]) {
    int zero = 1, finite = 1;
    for (int i = 0; i < 4; i++) {
        // All four components at exactly zero counts as "not given", so a fully transparent black
        // cannot be asked for.
        zero &= given[i] == 0.0f;
        finite &= std::isfinite(given[i]);
    }
    // Non-finite components would reach the shaders as NaN: the default instead.
    if (zero || !finite) {
        out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        return;
    }
    memcpy(out, given, 4 * sizeof(float));
}

// The size of a line's text: measured on the font, or the size itself when
// there is no font or the measure gives nothing.
float LineHeight(App* app, int32_t font, const char* text, float size, float wrap) {
    // Measured heights are rounded up to whole pixels. Without a font, a 16 px size gives a 16 px
    // line.
    if (font) {
        TextSize measured = Font_Measure(app, font, text, size, wrap, 1.0f);
        if (measured.height > 0.0f && std::isfinite(measured.height)) return std::ceil(measured.height);
    }
    return std::round(size);
}

float TextWidth(App* app, int32_t font, const char* text, float size) {
    // Without a font every width is 0. No line is then shrunk, and every button takes its minimum
    // width.
    if (!font) return 0.0f;
    float width = Font_Measure(app, font, text, size, 0.0f, 1.0f).width;
    return std::isfinite(width) && width > 0.0f ? width : 0.0f;
}

void AddLine(LoginPanelView* view, const char* text, const float* color, float size, int wraps, int gap_after = 0) {
    // Null or empty text adds no line, so the optional lines (name, code, address, countdown,
    // detail) only appear when filled. Lines past the maximum are dropped.
    if (!text || !text[0] || view->line_count >= LOGIN_PANEL_MAX_LINES) return;
    LoginPanelLine& line = view->lines[view->line_count++];
    line.text = text;
    line.color = color;
    line.size = size;
    line.wraps = wraps;
    line.extra_gap = gap_after;
}

// The detail of states 7 and 8: the login error after its first ": ".
const char* AfterColon(const char* error) {
    const char* colon = strstr(error, ": ");
    // With no ": " in the error, the whole error is shown. Example: "login: timed out" gives
    // "timed out".
    return colon ? colon + 2 : error;
}

void AddButton(LoginPanelView* view, int action) {
    // Buttons past the maximum are dropped.
    if (view->button_count < ONLINE_LOGIN_MAX_BUTTONS) view->actions[view->button_count++] = action;
}

// The line under a shown code once the page was asked for: the system may
// have no browser, or say it opened one when it did not, so the player is
// told how to go on either way.
const char* PageLine(int page_open) {
    switch (page_open) {
        case LOGIN_PAGE_FAILED: return "Tarayıcı açılamadı. Adresi bir tarayıcıda aç ve kodu gir.";
        case LOGIN_PAGE_ASKED: return "Tarayıcıda sayfa açılmadıysa adresi kendin aç ve kodu gir.";
        default: return nullptr;
    }
}

void BuildLines(App* app, const LoginPanelLook* look, LoginPanelView* view, int page_open) {
    int state = Online_LoginState(app);
    view->login_state = state;
    const char* error = Online_LoginError(app);
    // Text 19 is the message for any state the switch does not list.
    const char* message = LoginPanel_Text(look, 19);
    const char* name = nullptr;
    const char* code = nullptr;
    const char* detail = nullptr;
    int address = 0;
    switch (state) {
        case ONLINE_LOGIN_CHECKING: message = LoginPanel_Text(look, 3); break;
        case ONLINE_LOGIN_LOGGED_OUT:
            message = LoginPanel_Text(look, 1);
            detail = error;
            AddButton(view, LOGIN_PANEL_START_LOGIN);
            break;
        case ONLINE_LOGIN_REQUESTING:
            message = LoginPanel_Text(look, 4);
            AddButton(view, LOGIN_PANEL_CANCEL);
            break;
        case ONLINE_LOGIN_WAITING: {
            message = LoginPanel_Text(look, 5);
            code = Online_LoginCode(app);
            address = 1;
            // Example: 125 seconds left gives "<text 7> 2:05".
            int left = Online_LoginSecondsLeft(app);
            snprintf(view->countdown, sizeof view->countdown, "%s %d:%02d", LoginPanel_Text(look, 7), left / 60,
                     left % 60);
            AddButton(view, LOGIN_PANEL_OPEN_PAGE);
            AddButton(view, LOGIN_PANEL_CANCEL);
            detail = PageLine(page_open);
            break;
        }
        case ONLINE_LOGIN_DENIED:
            message = LoginPanel_Text(look, 11);
            AddButton(view, LOGIN_PANEL_RETRY);
            break;
        case ONLINE_LOGIN_EXPIRED:
            message = LoginPanel_Text(look, 12);
            AddButton(view, LOGIN_PANEL_NEW_CODE);
            break;
        case ONLINE_LOGIN_UNREACHABLE:
            message = LoginPanel_Text(look, 15);
            detail = AfterColon(error);
            AddButton(view, LOGIN_PANEL_LOG_OUT);
            break;
        case ONLINE_LOGIN_FAILED:
            message = LoginPanel_Text(look, 20);
            detail = AfterColon(error);
            AddButton(view, LOGIN_PANEL_RETRY);
            break;
        case ONLINE_LOGIN_LOGGED_IN: {
            message = LoginPanel_Text(look, 16);
            const OnlineUser* user = Online_User(app);
            name = user ? user->name : "";
            AddButton(view, LOGIN_PANEL_LOG_OUT);
            break;
        }
        default: break;
    }
    // While a login is requesting or waiting there is no close button, so cancel is the only way
    // out of those states.
    if (look->close_button && state != ONLINE_LOGIN_REQUESTING && state != ONLINE_LOGIN_WAITING)
        AddButton(view, LOGIN_PANEL_CLOSE);
    // The address is only filled while waiting. In every other state it stays empty from the
    // memset in LoginPanel_BuildView, and AddLine skips it.
    if (address) LoginPanel_Address(Online_LoginUrl(app), view->address, sizeof view->address);

    // The lines always come in this order. At most seven are added, so none is dropped.
    AddLine(view, LoginPanel_Text(look, 0), look->text, look->title, 1, 1);  // the title keeps a gap below
    AddLine(view, message, look->text, look->body, 1);
    AddLine(view, name, look->accent, look->body, 0);
    AddLine(view, code, look->accent, look->code, 0);
    AddLine(view, view->address, look->muted, look->body, 0);
    AddLine(view, view->countdown, look->muted, look->body, 1);
    // The way on after a page that may not have opened reads like the message above it.
    AddLine(view, detail, state == ONLINE_LOGIN_WAITING ? look->text : look->muted, look->body, 1);
}

}  // namespace

const char* OnlineLogin_DefaultText(int index) {
    // An index out of range gives an empty string, never a null pointer.
    return index >= 0 && index < ONLINE_LOGIN_TEXT_COUNT ? kDefaultTexts[index] : "";
}

const char* LoginPanel_Text(const LoginPanelLook* look, int index) {
    if (index < 0 || index >= ONLINE_LOGIN_TEXT_COUNT) return "";
    // A null entry in the style falls back to the default. An empty string entry is kept, and
    // AddLine then leaves that line out.
    return look->texts[index] ? look->texts[index] : kDefaultTexts[index];
}

int LoginPanel_ActionLabel(int action) {
    switch (action) {
        case LOGIN_PANEL_START_LOGIN: return 2;
        case LOGIN_PANEL_OPEN_PAGE: return 6;
        case LOGIN_PANEL_CANCEL: return 8;
        case LOGIN_PANEL_RETRY: return 14;
        case LOGIN_PANEL_NEW_CODE: return 13;
        case LOGIN_PANEL_LOG_OUT: return 17;
        // The close button and any unknown action get text 18.
        default: return 18;
    }
}

void LoginPanel_Address(const char* url, char* out, int size) {
    // Whatever happens, `out` ends up a terminated string, empty for a null url.
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!url) return;
    const char* scheme = strstr(url, "://");
    const char* start = scheme ? scheme + 3 : url;
    size_t length = strcspn(start, "?#");
    while (length > 0 && start[length - 1] == '/') length--;
    // Longer addresses are cut to 1023 bytes here, before Online_CopyCut cuts them to fit `out`.
    char cut[1024];
    if (length >= sizeof cut) length = sizeof cut - 1;
    memcpy(cut, start, length);
    cut[length] = 0;
    Online_CopyCut(out, (size_t)size, cut);
}

void LoginPanel_ResolveStyle(const KST_OnlineLoginStyle* given, LoginPanelLook* look) {
    KST_OnlineLoginStyle zero{};
    // A null style resolves like an all-zero one, so every field takes its default.
    const KST_OnlineLoginStyle* s = given ? given : &zero;
    memset(look, 0, sizeof *look);
    look->font = s->font;
    float scale = Positive(s->scale, 1.0f);
    look->scale = Clamp(scale);
    // Width and padding are scaled, then rounded. Example: width 300 at scale 1.25 gives 375.
    look->width = Clamp(std::round(Positive(s->width, 360.0f) * scale));
    look->padding = Clamp(std::round(Positive(s->padding, 16.0f) * scale));
    float body = 16.0f, title = 20.0f, gap = 8.0f, code = 40.0f;
    // A text size derives the others from it. Example: text_size 20 at scale 1.5 gives body 30,
    // title 25 × 1.5 = 37.5 (not rounded), gap round(15) = 15 and code 75.
    if (s->text_size > 0.0f) {
        body = s->text_size;
        title = 1.25f * body;
        gap = 0.5f * body;
        code = 2.5f * body;
    }
    look->body = Clamp(body * scale);
    look->title = Clamp(Positive(s->title_size, title) * scale);
    look->code = Clamp(Positive(s->code_size, code) * scale);
    look->gap = Clamp(std::round(gap * scale));

    Color(s->text_color, 0.9f, 0.91f, 0.94f, 1.0f, look->text);
    Color(s->muted_color, 0.6f, 0.63f, 0.7f, 1.0f, look->muted);
    Color(s->accent_color, 1.0f, 0.78f, 0.3f, 1.0f, look->accent);
    Color(s->panel_color, 0.08f, 0.09f, 0.12f, 0.96f, look->panel);
    Color(s->border_color, 0.32f, 0.35f, 0.44f, 1.0f, look->border);
    Color(s->button_color, 0.17f, 0.19f, 0.25f, 1.0f, look->button);
    Color(s->button_hover_color, 0.27f, 0.31f, 0.42f, 1.0f, look->hover);
    // The button text defaults to the resolved text colour, so it follows a custom text colour.
    Color(s->button_text_color, look->text[0], look->text[1], look->text[2], look->text[3], look->button_text);
    Color(s->text_outline_color, 0.0f, 0.0f, 0.0f, 1.0f, look->outline_color);
    // A zero, negative or NaN outline width turns the outline off.
    look->outline_width = s->text_outline_width > 0.0f ? Clamp(s->text_outline_width) : 0.0f;

    look->panel_sprite = s->panel_sprite;
    look->button_sprite = s->button_sprite;
    // Sprites default to the panel's scale.
    look->sprite_scale = Clamp(Positive(s->sprite_scale, scale));
    float border = s->border_width;
    // A negative width becomes -1, which makes Outline draw nothing. Example for a default width:
    // scale 1.4 gives round(1.4) = 1.
    if (border < 0.0f) look->border_width = -1.0f;
    else if (border > 0.0f) look->border_width = Clamp(std::round(border * scale));
    else look->border_width = Clamp(std::round(scale));  // 0, and NaN with it
    look->sorting_layer = (uint32_t)s->sorting_layer;
    look->order = s->order_in_layer;
    look->navigation = s->navigation;
    look->close_button = s->close_button;
    memcpy(look->texts, s->texts, sizeof look->texts);
}

void LoginPanel_BuildView(App* app, const LoginPanelLook* look, const float center[2], LoginPanelView* view,
                          int page_open) {
    // The view is zeroed, so counts start at 0 and the address and countdown start empty before
    // the lines are built.
    memset(view, 0, sizeof *view);
    BuildLines(app, look, view, page_open);

    const float inner = std::max(look->width - 2.0f * look->padding, 1.0f);
    float y = look->padding;
    for (int i = 0; i < view->line_count; i++) {
        LoginPanelLine& line = view->lines[i];
        if (!line.wraps && look->font) {
            float measured = TextWidth(app, look->font, line.text, line.size);
            // A non-wrapping line wider than the inner width shrinks in proportion and is rounded
            // down, never below 1. Example: inner 328 (360 - 2 × 16) and a code measured 400 px
            // wide at 40 gives floor(32.8) = 32. The width is not measured again.
            if (measured > inner) line.size = std::max(std::floor(line.size * inner / measured), 1.0f);
        }
        line.height = LineHeight(app, look->font, line.text, line.size, line.wraps ? inner : 0.0f);
        line.y = y;
        // The title's extra gap doubles the space below it.
        y += line.height + look->gap * (line.extra_gap ? 2.0f : 1.0f);
    }

    float widths[ONLINE_LOGIN_MAX_BUTTONS] = {};
    float total = 0.0f;
    // Example: body 16 gives round(35.2) = 35.
    const float button_height = std::round(2.2f * look->body);
    for (int i = 0; i < view->button_count; i++) {
        const char* label_text = LoginPanel_Text(look, LoginPanel_ActionLabel(view->actions[i]));
        float label = TextWidth(app, look->font, label_text, look->body);
        // A button is at least six body sizes wide, otherwise its label plus one body size on each
        // side. Example: body 16 and a 50 px label give max(96, 82) = 96.
        widths[i] = std::round(std::max(6.0f * look->body, label + 2.0f * look->body));
        total += widths[i] + (i > 0 ? look->gap : 0.0f);
    }
    float local[ONLINE_LOGIN_MAX_BUTTONS][4] = {};
    // The buttons start half a gap below the space already left after the last line.
    float top = y + 0.5f * look->gap;
    // When every button and the gaps between them fit the inner width, they share one centred row.
    // Otherwise each gets its own full-width row, one below the other.
    if (total <= inner) {
        float x = std::round((look->width - total) / 2.0f);
        for (int i = 0; i < view->button_count; i++) {
            local[i][0] = x, local[i][1] = top, local[i][2] = widths[i], local[i][3] = button_height;
            x += widths[i] + look->gap;
        }
    } else {
        for (int i = 0; i < view->button_count; i++) {
            local[i][0] = look->padding, local[i][1] = top, local[i][2] = inner, local[i][3] = button_height;
            top += button_height + look->gap;
        }
    }
    // With buttons, the panel ends one padding below the last button. Without them, the last
    // line's trailing gap is removed. With no lines and no buttons, this gives 2 × padding - gap.
    float height = view->button_count > 0
                       ? local[view->button_count - 1][1] + button_height + look->padding
                       : y - look->gap + look->padding;
    height = std::round(height);

    // The panel is centred and rounded to whole pixels. The buttons are then moved from
    // panel-local to screen coordinates.
    view->rect[0] = std::round(center[0] - look->width / 2.0f);
    view->rect[1] = std::round(center[1] - height / 2.0f);
    view->rect[2] = look->width;
    view->rect[3] = height;
    for (int i = 0; i < view->button_count; i++) {
        view->buttons[i][0] = view->rect[0] + local[i][0];
        view->buttons[i][1] = view->rect[1] + local[i][1];
        view->buttons[i][2] = local[i][2];
        view->buttons[i][3] = local[i][3];
    }
}
