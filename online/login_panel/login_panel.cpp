// The login panel's frame: input (mouse, touches, keys, gamepads), the
// chosen button's action, and drawing into the frame list.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "online/login_panel/login_panel_internal.h"
#include "online/online.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/sprites/sprite_submit.h"
#include "render/submit/ui_quads.h"
#include "render/text_render/text_render.h"

namespace {

// Key codes as the Input_Key* calls take them, and the number of gamepad slots that AnyPad polls.
enum {
    KEY_RETURN = 40, KEY_ESCAPE = 41, KEY_TAB = 43, KEY_SPACE = 44,
    KEY_RIGHT = 79, KEY_LEFT = 80, KEY_DOWN = 81, KEY_UP = 82, KEY_KEYPAD_ENTER = 88,
    PANEL_GAMEPADS = 8,
};

// The rectangle is {x, y, width, height} and half-open. A point on the left or top edge is inside
// and one on the right or bottom edge is not, so two touching rectangles never share a point. A
// NaN coordinate fails every comparison and counts as outside.
int Inside(const float rect[4], float x, float y) {
    return x >= rect[0] && x < rect[0] + rect[2] && y >= rect[1] && y < rect[1] + rect[3];
}

// Buttons are tried in view order and the first that holds the point wins. Gives -1 when there are
// no buttons.
int ButtonAt(const LoginPanelView* view, float x, float y) {
    for (int i = 0; i < view->button_count; i++)
        if (Inside(view->buttons[i], x, y)) return i;
    return -1;
}

// With `held` set, a button that is still down counts as well as one pressed this frame. The
// release check needs this; navigation passes 0 so one press moves one step.
int AnyPad(App* app, int button, int held) {
    for (int pad = 0; pad < PANEL_GAMEPADS; pad++)
        if (Input_GamepadButtonPressed(app, pad, button) || (held && Input_GamepadButtonDown(app, pad, button)))
            return 1;
    return 0;
}

int AnyKeyPressed(App* app, const int* keys, int count) {
    for (int i = 0; i < count; i++)
        if (Input_KeyPressed(app, keys[i])) return 1;
    return 0;
}

// No confirm or cancel key or button is down or went down this frame.
int ConfirmAndCancelReleased(App* app) {
    const int keys[] = {KEY_RETURN, KEY_KEYPAD_ENTER, KEY_SPACE, KEY_ESCAPE};
    // Both "down" and "pressed" are checked, so a key that went down and came up within one frame
    // still keeps the panel unarmed for that frame.
    for (int key : keys)
        if (Input_KeyDown(app, key) || Input_KeyPressed(app, key)) return 0;
    return !AnyPad(app, INPUT_PAD_SOUTH, 1) && !AnyPad(app, INPUT_PAD_EAST, 1);
}

// The first touch that ended this frame inside one button where it began,
// and began while the panel was shown; -1 for none.
int TappedButton(App* app, const LoginPanelView* view, float shown_time) {
    int count = Input_TouchCount(app);
    for (int i = 0; i < count; i++) {
        InputTouch touch = Input_GetTouch(app, i);
        // The negated form also skips a touch whose time is NaN. The touch's time must be below
        // the panel's shown time, so a touch older than the panel is ignored.
        if (touch.phase != INPUT_TOUCH_ENDED || !(touch.seconds < shown_time)) continue;
        int start = ButtonAt(view, touch.start_position.x, touch.start_position.y);
        // The start and end points must hit the same button: sliding off a button, or from one
        // button to another, chooses nothing.
        if (start >= 0 && start == ButtonAt(view, touch.position.x, touch.position.y)) return start;
    }
    return -1;
}

// The button chosen by the keys, or -1; moves the focus.
int KeyChoice(App* app, OnlineLoginPanelState* panel, const LoginPanelView* view) {
    // The caller only calls this when there is at least one button, so the modulo below never
    // divides by zero.
    int count = view->button_count;
    const int next_keys[] = {KEY_RIGHT, KEY_DOWN, KEY_TAB};
    const int previous_keys[] = {KEY_LEFT, KEY_UP};
    // "Next" wins when both directions come in one frame. Wrap-around example with 3 buttons:
    // focus 2 goes to (2+1)%3 = 0, and "previous" from 0 gives (0+3-1)%3 = 2.
    if (AnyKeyPressed(app, next_keys, 3) || AnyPad(app, INPUT_PAD_DPAD_RIGHT, 0) || AnyPad(app, INPUT_PAD_DPAD_DOWN, 0))
        panel->focus = (panel->focus + 1) % count;
    else if (AnyKeyPressed(app, previous_keys, 2) || AnyPad(app, INPUT_PAD_DPAD_LEFT, 0) ||
             AnyPad(app, INPUT_PAD_DPAD_UP, 0))
        panel->focus = (panel->focus + count - 1) % count;
    // Focus moves even while unarmed, but confirm and cancel wait until the keys that opened the
    // panel have been let go.
    if (!panel->armed) return -1;
    const int confirm_keys[] = {KEY_RETURN, KEY_KEYPAD_ENTER, KEY_SPACE};
    if (AnyKeyPressed(app, confirm_keys, 3) || AnyPad(app, INPUT_PAD_SOUTH, 0)) return panel->focus;
    // Escape or the east button only cancels a login in progress. In any other state it does
    // nothing here and never closes the panel.
    if (Input_KeyPressed(app, KEY_ESCAPE) || AnyPad(app, INPUT_PAD_EAST, 0)) {
        int state = Online_LoginState(app);
        if (state == ONLINE_LOGIN_REQUESTING || state == ONLINE_LOGIN_WAITING) Online_CancelLogin(app);
    }
    return -1;
}

// Runs a button's action; 1 for the close button.
int Choose(App* app, OnlineLoginPanelState* panel, int action) {
    // Gives 1 only for close. Any other action, known or unknown, gives 0 so the panel stays up.
    switch (action) {
        // Start, retry and new code all restart the login through the same call.
        case LOGIN_PANEL_START_LOGIN:
        case LOGIN_PANEL_RETRY:
        case LOGIN_PANEL_NEW_CODE: Online_StartLogin(app); return 0;
        // The outcome is stored in page_open. The next rebuild turns it into the extra line under
        // the code.
        case LOGIN_PANEL_OPEN_PAGE:
            panel->page_open = Online_OpenLoginPage(app) ? LOGIN_PAGE_ASKED : LOGIN_PAGE_FAILED;
            return 0;
        case LOGIN_PANEL_CANCEL: Online_CancelLogin(app); return 0;
        case LOGIN_PANEL_LOG_OUT: Online_Logout(app); return 0;
        case LOGIN_PANEL_CLOSE: return 1;
        default: return 0;
    }
}

// shown_state holds login_state + 1, so 0 means no state has been shown yet even when the login
// state itself is 0. On a change, focus and press go back to the first button.
void Rebuild(App* app, OnlineLoginPanelState* panel, const LoginPanelLook* look, const float center[2],
             LoginPanelView* view) {
    LoginPanel_BuildView(app, look, center, view, panel->page_open);
    if (panel->shown_state != view->login_state + 1) {
        panel->focus = 0;
        panel->pressed = 0;
        panel->shown_state = view->login_state + 1;
        // A new state (a new code too passes through "requesting") has not been opened.
        panel->page_open = 0;
    }
    // Focus left past the end of a shorter button list goes back to 0. It also stays 0 when there
    // are no buttons.
    if (panel->focus < 0 || panel->focus >= view->button_count) panel->focus = 0;
}

// ---------------------------------------------------------------- drawing

struct Painter {
    // Bundles what every drawing helper needs, so each helper takes one argument in its place.
    App* app;
    const LoginPanelLook* look;
};

// Starts from a zeroed quad. Width goes in the x part of edge A and height in the y part of edge
// B, so the quad is axis-aligned. Only UV components 2 and 3 are set to 1; the others stay 0.
void SetQuad(UIQuad* q, float x, float y, float w, float h, const float color[4]) {
    *q = UIQuad{};
    q->f[UIQUAD_ORIGIN] = x;
    q->f[UIQUAD_ORIGIN + 1] = y;
    q->f[UIQUAD_EDGE_A] = w;
    q->f[UIQUAD_EDGE_B + 1] = h;
    q->f[UIQUAD_UV + 2] = q->f[UIQUAD_UV + 3] = 1.0f;
    memcpy(&q->f[UIQUAD_COLOR], color, 4 * sizeof(float));
}

void Quad(const Painter& p, float x, float y, float w, float h, const float color[4], int order) {
    // Zero, negative and NaN sizes draw nothing.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    UIQuad q;
    SetQuad(&q, x, y, w, h, color);
    RenderList_AddUIQuads(p.app, Render_FrameList(p.app), 0, &q, 1, 1, p.look->sorting_layer, order);
}

// Four quads along the inside of the rectangle, in one entry: top and bottom
// strips of the full width, left and right strips between them.
void Outline(const Painter& p, const float r[4], float t, const float color[4], int order) {
    if (!(t > 0.0f) || !(r[2] > 0.0f) || !(r[3] > 0.0f)) return;
    // The thickness is capped at half the smaller side so opposite strips never cross. Example: a
    // 10x4 rectangle with t = 3 gives t = 2 and side = 0, so only the top and bottom strips are
    // sent.
    t = std::min(t, std::min(r[2], r[3]) / 2.0f);
    const float side = r[3] - 2.0f * t;
    UIQuad q[4];
    SetQuad(&q[0], r[0], r[1], r[2], t, color);
    SetQuad(&q[1], r[0], r[1] + r[3] - t, r[2], t, color);
    SetQuad(&q[2], r[0], r[1] + t, t, side, color);
    SetQuad(&q[3], r[0] + r[2] - t, r[1] + t, t, side, color);
    RenderList_AddUIQuads(p.app, Render_FrameList(p.app), 0, q, side > 0.0f ? 4 : 2, 1, p.look->sorting_layer, order);
}

const Sprite* UsableSprite(App* app, int32_t id) {
    // Ids of 0 or below mean no sprite. A sprite with zero or NaN size is treated the same, so Box
    // falls back to a plain quad.
    if (id <= 0) return nullptr;
    const Sprite* sprite = Sprite_GetDraw(app, (uint32_t)id);
    return sprite && sprite->width > 0.0f && sprite->height > 0.0f ? sprite : nullptr;
}

// A box: the sprite stretched over the rectangle when it resolves, else a
// plain quad.
void Box(const Painter& p, int32_t sprite_id, const float r[4], const float color[4], int order) {
    const Sprite* sprite = UsableSprite(p.app, sprite_id);
    if (!sprite) {
        Quad(p, r[0], r[1], r[2], r[3], color, order);
        return;
    }
    // A pixels-per-unit value that is not positive falls back to 100. The size below is in sprite
    // units. Example: a 200 px wide rectangle, 100 pixels per unit and sprite_scale 2 give size[0]
    // = 200 / 200 = 1, with the same sprite_scale then passed as the draw scale.
    float ppu = sprite->pixels_per_unit > 0.0f ? sprite->pixels_per_unit : 100.0f;
    float unit = ppu * p.look->sprite_scale;
    SpriteDrawParams params{};
    params.sprite = (uint32_t)sprite_id;
    memcpy(params.color, color, sizeof params.color);
    params.sorting_layer = p.look->sorting_layer;
    params.order_in_layer = order;
    params.draw_mode = 1;
    params.size[0] = r[2] / unit;
    params.size[1] = r[3] / unit;
    // Places the sprite's pivot inside the rectangle. pivot_y is taken from the bottom, so a (0,
    // 0) pivot lands at (r[0], r[1] + r[3]) and (0.5, 0.5) lands at the centre.
    const float at[2] = {r[0] + r[2] * sprite->pivot_x, r[1] + (1.0f - sprite->pivot_y) * r[3]};
    const float scale[2] = {p.look->sprite_scale, p.look->sprite_scale};
    Render_DrawSpriteScreenEx(p.app, &params, at, scale);
}

void Text(const Painter& p, const char* text, float size, const float color[4], float wrap, float x, float y) {
    KST_TextDrawSettings s{};
    s.font = p.look->font;
    s.text = text;
    s.size = size;
    memcpy(s.color, color, sizeof s.color);
    s.alignment = TEXT_ALIGN_CENTER;
    s.max_width = wrap;
    s.line_spacing = 1.0f;
    memcpy(s.outline_color, p.look->outline_color, sizeof s.outline_color);
    s.outline_width = p.look->outline_width;
    s.sorting_layer = (int32_t)p.look->sorting_layer;
    // Text is drawn at order + 2, above the buttons (order + 1) and the panel (order).
    s.order_in_layer = p.look->order + 2;
    // Sets the diagonal of a 4x4 identity matrix; every other entry stays zero from the
    // value-initialisation.
    s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
    // The anchor is rounded to whole pixels.
    const float at[2] = {std::round(x), std::round(y)};
    Render_DrawTextScreen(p.app, &s, at);
}

void Draw(App* app, const LoginPanelLook* look, const LoginPanelView* view, int highlighted, int pressed) {
    Painter p{app, look};
    const float* r = view->rect;
    // The outline is only added when no panel sprite id is set. A border width of -1 makes Outline
    // draw nothing.
    Box(p, look->panel_sprite, r, look->panel, look->order);
    if (!look->panel_sprite) Outline(p, r, look->border_width, look->border, look->order);

    if (look->font) {
        // Uses the same inner width as the layout, so wrapped text takes the height the layout
        // measured for it.
        const float inner = std::max(look->width - 2.0f * look->padding, 1.0f);
        for (int i = 0; i < view->line_count; i++) {
            const LoginPanelLine& line = view->lines[i];
            // The y passed is the middle of the line's laid-out box: its top offset plus half its
            // height.
            Text(p, line.text, line.size, line.color, line.wraps ? inner : 0.0f, r[0] + r[2] / 2.0f,
                 r[1] + line.y + line.height / 2.0f);
        }
    }

    const int button_order = look->order + 1;
    // The ring thickness is the scale rounded to whole pixels, at least 1. Example: scale 1.4
    // gives 1 and scale 2.6 gives 3.
    const float t = std::max(std::round(look->scale), 1.0f);
    // The button sprite is resolved once per draw rather than once per button.
    const int sprite_buttons = UsableSprite(app, look->button_sprite) != nullptr;
    for (int i = 0; i < view->button_count; i++) {
        const float* b = view->buttons[i];
        if (i != highlighted && i != pressed) {
            Box(p, look->button_sprite, b, look->button, button_order);
        } else if (look->navigation && sprite_buttons) {
            // With navigation and sprite buttons, a copy grown by t on every side is drawn in the
            // accent colour, with the hover sprite drawn over it at the same order, leaving a
            // t-pixel accent rim.
            const float grown[4] = {b[0] - t, b[1] - t, b[2] + 2.0f * t, b[3] + 2.0f * t};
            Box(p, look->button_sprite, grown, look->accent, button_order);
            Box(p, look->button_sprite, b, look->hover, button_order);
        } else {
            // Without sprite buttons, or without navigation, the marked button is filled with the
            // hover colour. With navigation it also gets an accent ring drawn inside its edge.
            Box(p, look->button_sprite, b, look->hover, button_order);
            if (look->navigation) Outline(p, b, t, look->accent, button_order);
        }
        // Labels use body size, never wrap, and are centred on the button.
        if (look->font)
            Text(p, LoginPanel_Text(look, LoginPanel_ActionLabel(view->actions[i])), look->body, look->button_text,
                 0.0f, b[0] + b[2] / 2.0f, b[1] + b[3] / 2.0f);
    }
}

}  // namespace

// Called once per frame. Resolves the style, lays out the view and reads mouse, touch and keys in
// that order, with the first choice winning. It then runs the chosen action, rebuilds if the
// action changed anything, publishes the rectangles and draws. Gives 1 only when the close button
// was chosen.
int OnlineLogin_Draw(App* app, OnlineLoginPanelState* panel, const KST_OnlineLoginStyle* style,
                     const float position[2]) {
    if (!app || !panel) return 0;
    LoginPanelLook look;
    LoginPanel_ResolveStyle(style, &look);
    // The warned flag keeps the warning to once per panel state.
    if (!look.font && !panel->warned) {
        KST_Log(KST_LOG_WARNING,
                "Kestrune giriş ekranı: yazı tipi verilmedi (KST_OnlineLoginStyle.font); yazılar çizilmiyor");
        panel->warned = 1;
    }
    float center[2] = {position ? position[0] : 0.0f, position ? position[1] : 0.0f};
    // A null, non-finite or exactly (0, 0) position all centre the panel on the screen, so the
    // exact screen origin cannot be asked for.
    if (!std::isfinite(center[0]) || !std::isfinite(center[1])) center[0] = center[1] = 0.0f;
    if (center[0] == 0.0f && center[1] == 0.0f) {
        center[0] = (float)Screen_Width(app) / 2.0f;
        center[1] = (float)Screen_Height(app) / 2.0f;
    }

    LoginPanelView view;
    Rebuild(app, panel, &look, center, &view);

    // Frame continuity: a first draw or one after a gap starts afresh and
    // takes no clicks or taps, which belong to whatever was there before.
    const int64_t frame = app->time ? (int64_t)app->time->frame_count : 0;
    int first = 0;
    // Example with last_frame 41: frame 42 adds the frame's unscaled time, and a second draw in
    // frame 41 changes nothing. Frame 45 resets the panel and marks it first. Without a time
    // source the frame is always 0, so after the first draw shown_time never grows.
    if (panel->seen && panel->last_frame == frame - 1) {
        panel->shown_time += app->time ? app->time->unscaled_delta : 0.0f;
    } else if (!(panel->seen && panel->last_frame == frame)) {
        panel->pressed = 0;
        panel->armed = 0;
        panel->shown_time = 0.0f;
        first = 1;
    }
    panel->seen = 1;
    panel->last_frame = frame;

    // The key that opened the panel must be let go before keys act on it.
    if (!panel->armed && ConfirmAndCancelReleased(app)) panel->armed = 1;

    const InputVec2 mouse = Input_MousePosition(app);
    const int hovered = Input_MouseInWindow(app) ? ButtonAt(&view, mouse.x, mouse.y) : -1;
    // Focus follows the mouse only when it moves, so keys can take the focus off a resting
    // pointer.
    const int moved = mouse.x != panel->last_mouse[0] || mouse.y != panel->last_mouse[1];
    panel->last_mouse[0] = mouse.x;
    panel->last_mouse[1] = mouse.y;
    if (moved && hovered >= 0) panel->focus = hovered;

    int chosen = -1;
    if (!first) {
        // pressed holds the button index + 1. A press outside every button stores 0, which is the
        // same as no press.
        if (Input_MouseButtonPressed(app, 1)) panel->pressed = hovered + 1;
        if (Input_MouseButtonReleased(app, 1)) {
            // A click counts only when it is released over the same button it was pressed on. Any
            // release clears the press.
            if (panel->pressed > 0 && panel->pressed - 1 == hovered) chosen = hovered;
            panel->pressed = 0;
        }
        // Touches are read directly only when Input_SimulateMouseWithTouches is off.
        if (chosen < 0 && !Input_SimulateMouseWithTouches(app)) chosen = TappedButton(app, &view, panel->shown_time);
    }
    // Keys come last: only when mouse and touch chose nothing, navigation is on, and there is at
    // least one button.
    if (chosen < 0 && look.navigation && view.button_count > 0) chosen = KeyChoice(app, panel, &view);

    // A snapshot, so a change made by the open-page action can be noticed below.
    const int page_open = panel->page_open;
    int closed = chosen >= 0 ? Choose(app, panel, view.actions[chosen]) : 0;
    // The action can change the login state or page_open at once. The rebuild makes the drawn view
    // and the published rectangles match this frame's result.
    if (Online_LoginState(app) != view.login_state || panel->page_open != page_open)
        Rebuild(app, panel, &look, center, &view);

    memcpy(panel->rect, view.rect, sizeof panel->rect);
    // Slots past button_count are zeroed so no rectangle from an earlier state survives.
    memset(panel->button_rects, 0, sizeof panel->button_rects);
    memcpy(panel->button_rects, view.buttons, sizeof(float) * 4 * (size_t)view.button_count);
    panel->button_count = view.button_count;

    // The highlight follows the mouse, else (with navigation) the focus.
    int highlighted = Input_MouseInWindow(app) ? ButtonAt(&view, mouse.x, mouse.y) : -1;
    // Hover is taken from the rebuilt view, because the earlier hovered index belongs to the
    // layout before the action.
    if (highlighted < 0 && look.navigation) highlighted = panel->focus;
    // pressed - 1 is -1 when nothing is pressed.
    Draw(app, &look, &view, highlighted, panel->pressed - 1);
    return closed;
}

int OnlineLogin_PointerOver(App* app, const OnlineLoginPanelState* panel) {
    // A zero width means no layout has been published yet, so nothing counts as over the panel.
    if (!app || !panel || !(panel->rect[2] > 0.0f)) return 0;
    InputVec2 mouse = Input_MousePosition(app);
    if (Input_MouseInWindow(app) && Inside(panel->rect, mouse.x, mouse.y)) return 1;
    int count = Input_TouchCount(app);
    for (int i = 0; i < count; i++) {
        InputTouch touch = Input_GetTouch(app, i);
        // Every touch counts whatever its phase, including one that only began this frame.
        if (Inside(panel->rect, touch.position.x, touch.position.y)) return 1;
    }
    return 0;
}
