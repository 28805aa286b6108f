#pragma once
// What the login panel's view and layout hand to its input and drawing.

#include <cstdint>

#include "online/login_panel/online_login_panel.h"

struct App;

// Button actions; each draws the label of its entry in kActionLabel.
enum LoginPanelAction {
    LOGIN_PANEL_START_LOGIN = 0,
    LOGIN_PANEL_OPEN_PAGE = 1,
    LOGIN_PANEL_CANCEL = 2,
    LOGIN_PANEL_RETRY = 3,
    LOGIN_PANEL_NEW_CODE = 4,
    LOGIN_PANEL_LOG_OUT = 6,
    LOGIN_PANEL_CLOSE = 7,
};

// The style with every default applied and every size in whole pixels
// where the panel rounds it.
struct LoginPanelLook {
    int32_t font;
    float scale;
    float width, padding;
    float body, title, code, gap;
    float text[4], muted[4], accent[4], panel[4], border[4], button[4], hover[4], button_text[4];
    float outline_color[4];
    float outline_width;
    int32_t panel_sprite, button_sprite;
    float sprite_scale;
    float border_width;  // below 0: no outline
    uint32_t sorting_layer;
    int32_t order;
    int32_t navigation, close_button;
    const char* texts[ONLINE_LOGIN_TEXT_COUNT];
};

enum { LOGIN_PANEL_MAX_LINES = 7 };

struct LoginPanelLine {
    const char* text;
    const float* color;
    float size;
    float y, height;  // from the panel's top
    int32_t wraps;
    int32_t extra_gap;  // one more line gap below (the title)
};

// One draw's view of the login state, laid out with the panel's top-left
// corner at `rect`.
struct LoginPanelView {
    int32_t login_state;
    LoginPanelLine lines[LOGIN_PANEL_MAX_LINES];
    int32_t line_count;
    int32_t actions[ONLINE_LOGIN_MAX_BUTTONS];
    int32_t button_count;
    float rect[4];
    float buttons[ONLINE_LOGIN_MAX_BUTTONS][4];  // screen pixels
    char address[192];
    char countdown[64];
};

void LoginPanel_ResolveStyle(const KST_OnlineLoginStyle* style, LoginPanelLook* look);
// What came of asking for the login page in the shown state.
enum { LOGIN_PAGE_NOT_ASKED = 0, LOGIN_PAGE_ASKED = 1, LOGIN_PAGE_FAILED = 2 };

// Builds the view of the current login state and lays it out centred on
// `center` (screen pixels); `page_open` adds the line that tells the player
// how to go on when no browser shows the page.
void LoginPanel_BuildView(App* app, const LoginPanelLook* look, const float center[2], LoginPanelView* view,
                          int page_open = LOGIN_PAGE_NOT_ASKED);
const char* LoginPanel_Text(const LoginPanelLook* look, int index);
int LoginPanel_ActionLabel(int action);
// The login address as the panel shows it: no scheme, query, fragment or
// trailing slashes, at most `size` - 1 bytes.
void LoginPanel_Address(const char* url, char* out, int size);
