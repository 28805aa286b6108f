#pragma once
// The online login panel: a ready-made immediate-mode panel a game draws
// every frame while it wants the player to connect a platform account. It
// shows the device-code login in words, the code and the site's address, a
// countdown, the player's name or the last error, and up to three buttons.
// It draws into the frame list in screen space and reads the mouse, touches,
// keys and gamepads itself; between frames it keeps only the caller's state.

#include <cstdint>

struct App;

enum { ONLINE_LOGIN_TEXT_COUNT = 21, ONLINE_LOGIN_MAX_BUTTONS = 3 };

// The panel's look, filled by the caller; a zero field (a colour of four
// zeros) takes its default, sizes are multiplied by `scale`.
struct KST_OnlineLoginStyle {
    int32_t font;            // 0: no text is drawn
    float scale;             // 0 or less: 1
    float width;             // 0 or less: 360
    float padding;           // 0 or less: 16
    float text_size;         // body size; 0 or less: 16 (title 20, line gap 8, code 40)
    float title_size;        // 0 or less: 1.25 x the body size
    float code_size;         // 0 or less: 2.5 x the body size
    float text_color[4];
    float muted_color[4];
    float accent_color[4];
    float panel_color[4];
    float border_color[4];
    float button_color[4];
    float button_hover_color[4];
    float button_text_color[4];  // default: the text colour
    int32_t panel_sprite;        // drawn instead of the plain panel box; 0 none
    int32_t button_sprite;       // drawn for the buttons; 0 none
    float sprite_scale;          // 0 or less: the scale field
    float border_width;          // below 0: no outline; 0: 1 x scale
    float text_outline_width;
    float text_outline_color[4];
    int32_t sorting_layer;
    int32_t order_in_layer;      // buttons draw at order + 1, texts at order + 2
    int32_t navigation;          // nonzero: keyboard and gamepad focus and keys
    int32_t close_button;        // nonzero: a "Kapat" button in most states
    const char* texts[ONLINE_LOGIN_TEXT_COUNT];  // replacements by index; null: the default
};

// Owned by the caller, zero-filled before the first draw and handed back
// unchanged every frame.
struct OnlineLoginPanelState {
    float rect[4];  // panel x, y, width, height of the last draw (pixels, y down)
    float button_rects[ONLINE_LOGIN_MAX_BUTTONS][4];
    int32_t button_count;
    int32_t focus;         // index of the focused button
    int32_t pressed;       // index + 1 of the button the mouse went down on; 0 none
    int32_t shown_state;   // login state + 1 the view was last built for
    float last_mouse[2];
    int32_t warned;        // the missing-font warning was logged
    int32_t armed;         // confirm and cancel keys were all seen released since the panel appeared
    int32_t seen;          // drawn before
    int64_t last_frame;    // engine frame counter at the last draw
    float shown_time;      // seconds on screen without a gap
    int32_t page_open;     // the login page was asked for in the shown state: 1 asked, 2 refused
};

// Handles input, runs the chosen button's action and draws the panel centred
// on `position` (screen pixels; (0, 0) or null: the screen's centre). 1 when
// the close button was chosen in this call.
int OnlineLogin_Draw(App* app, OnlineLoginPanelState* panel, const KST_OnlineLoginStyle* style,
                     const float position[2]);
// 1 when the mouse (inside the window) or any current touch lies on the last
// drawn panel.
int OnlineLogin_PointerOver(App* app, const OnlineLoginPanelState* panel);
// Default text `index` (0-20); the empty text for any other index.
const char* OnlineLogin_DefaultText(int index);
