// Device state: the frame protocol, event handling and the queries on keys,
// mouse, touches, gamepads, cursor requests and typed text.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "core/input/input_state.h"
#include "core/platform/sdl_compat.h"
#include "core/window/window.h"

namespace {

InputState* StateOf(App* app) { return app ? app->input : nullptr; }

// A down or up of one control: edges only on real changes.
template <int N>
void SetControl(uint8_t (&held)[N], uint8_t (&pressed)[N], uint8_t (&released)[N], uint8_t (&fixed_pressed)[N],
                uint8_t (&fixed_released)[N], int index, int down) {
    // An edge is raised only when the held state changes, so a repeated down leaves the edges
    // alone. The frame edges and fixed edges are raised together but cleared apart: the frame
    // edges by Input_BeginFrame, the fixed edges by Input_EndFixed.
    if (down && !held[index]) {
        pressed[index] = 1;
        fixed_pressed[index] = 1;
    } else if (!down && held[index]) {
        released[index] = 1;
        fixed_released[index] = 1;
    }
    held[index] = down ? 1 : 0;
}

template <int N>
void SetEdge(uint8_t (&arrays)[5][N], int index, int down) {
    // The five arrays are indexed by the EDGE_* constants.
    SetControl(arrays[EDGE_HELD], arrays[EDGE_PRESSED], arrays[EDGE_RELEASED], arrays[EDGE_FIXED_PRESSED],
               arrays[EDGE_FIXED_RELEASED], index, down);
}

template <int N>
void ReleaseAllOf(uint8_t (&arrays)[5][N]) {
    // Each held control gets a released edge; controls already up are left as they are.
    for (int i = 0; i < N; ++i) SetEdge(arrays, i, 0);
}

InputGamepad* PadById(InputState* s, uint32_t id) {
    for (InputGamepad& pad : s->pads)
        if (pad.connected && pad.joystick_id == id) return &pad;
    return nullptr;
}

void ReleasePad(InputGamepad* pad) {
    // The buttons are released with their edges and every axis is set to 0, so actions bound to
    // this pad read nothing afterwards.
    ReleaseAllOf(pad->buttons);
    for (float& axis : pad->axes) axis = 0.0f;
}

void CountPress(InputState* s, uint64_t age_ns) {
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t freq = SDL_GetPerformanceFrequency();
    // age * freq / 1e9 without overflowing for long ages
    uint64_t age_ticks = (age_ns / 1000000000ull) * freq + (age_ns % 1000000000ull) * freq / 1000000000ull;
    // An age reaching back before the counter's start is clamped to 0.
    uint64_t when = now > age_ticks ? now - age_ticks : 0;
    // Only the earliest press time of the frame is kept.
    if (s->frame_presses == 0 || when < s->earliest_press_ticks) s->earliest_press_ticks = when;
    s->frame_presses++;
}

InputTouchSlot* TouchSlotFor(InputState* s, int64_t device, int64_t finger) {
    // A touch with a pending or finished end does not match, so a new down from the same finger
    // starts a fresh slot.
    for (InputTouchSlot& t : s->touches)
        if (t.active && t.device_id == device && t.finger_id == finger && t.pending_phase == 0 &&
            t.phase != INPUT_TOUCH_ENDED && t.phase != INPUT_TOUCH_CANCELED)
            return &t;
    return nullptr;
}

int SmallestFreeTouchId(const InputState* s) {
    // Ended touches stay active until the next Input_BeginFrame, so their ids are not reused
    // within the same frame. The search ends because the active slots can hold only a limited
    // number of ids.
    for (int id = 0;; ++id) {
        bool used = false;
        for (const InputTouchSlot& t : s->touches)
            if (t.active && t.touch_id == id) used = true;
        if (!used) return id;
    }
}

void HandleFinger(App* app, InputState* s, const SDL_Event* ev, KST_EventKind kind, uint64_t age_ns) {
    // Finger events the platform made from the mouse are ignored, so one pointer is not counted
    // twice.
    if (KST_IsFingerFromMouse(ev)) return;
    int width = 0, height = 0;
    Window_GetPixelSize(app, &width, &height);
    // When the window's pixel size is unknown, the screen size is used, then 1, so the normalised
    // finger coordinates always become finite pixels.
    if (width <= 0) width = app->screen_width;
    if (height <= 0) height = app->screen_height;
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    InputVec2 pos = {ev->tfinger.x * (float)width, ev->tfinger.y * (float)height};
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) return;
    s->pointer_is_touch = 1;
    s->touch_seen = 1;

    const int64_t device = ev->tfinger.touchId;
    const int64_t finger = ev->tfinger.fingerId;
    if (kind == KST_EVENT_FINGER_DOWN) {
        // A second down for a finger that is already tracked is ignored; when every slot is taken,
        // the new touch is dropped.
        if (TouchSlotFor(s, device, finger)) return;
        InputTouchSlot* slot = nullptr;
        for (InputTouchSlot& t : s->touches)
            if (!t.active) {
                slot = &t;
                break;
            }
        if (!slot) return;
        int touch_id = SmallestFreeTouchId(s);
        memset(slot, 0, sizeof *slot);
        slot->active = 1;
        slot->device_id = device;
        slot->finger_id = finger;
        slot->touch_id = touch_id;
        // The sequence orders the touches by beginning for Input_GetTouch.
        slot->sequence = s->touch_sequence++;
        uint64_t now = KST_GetTicksNS();
        // The start time is backdated by the event's age, with ages beyond the clock left at the
        // current time.
        slot->start_time_ns = age_ns < now ? now - age_ns : now;
        slot->position = pos;
        slot->start_position = pos;
        slot->phase = INPUT_TOUCH_BEGAN;
        return;
    }

    InputTouchSlot* slot = TouchSlotFor(s, device, finger);
    if (!slot) return;
    // A touch in its first frame keeps BEGAN and does not gather a delta; an end that comes now is
    // held in pending_phase and applied by the next Input_BeginFrame.
    if (slot->phase == INPUT_TOUCH_BEGAN) {
        // Keep "began" visible for this frame; the end comes next frame.
        slot->position = pos;
        if (kind == KST_EVENT_FINGER_UP) slot->pending_phase = INPUT_TOUCH_ENDED;
        if (kind == KST_EVENT_FINGER_CANCELED) slot->pending_phase = INPUT_TOUCH_CANCELED;
        return;
    }
    // The delta adds up over the frame's motions and is reset by Input_BeginFrame.
    slot->delta.x += pos.x - slot->position.x;
    slot->delta.y += pos.y - slot->position.y;
    slot->position = pos;
    if (kind == KST_EVENT_FINGER_UP) slot->phase = INPUT_TOUCH_ENDED;
    else if (kind == KST_EVENT_FINGER_CANCELED) slot->phase = INPUT_TOUCH_CANCELED;
    else if (slot->phase == INPUT_TOUCH_STATIONARY) slot->phase = INPUT_TOUCH_MOVED;
}

// The modifiers held right now, by the keys' own held state.
int HeldModifiers(const InputState* s) {
    // Both the left and right key of each modifier count.
    enum { LEFT_CTRL = 224, LEFT_SHIFT = 225, LEFT_ALT = 226, RIGHT_CTRL = 228, RIGHT_SHIFT = 229, RIGHT_ALT = 230 };
    const uint8_t* held = s->keys[EDGE_HELD];
    return (held[LEFT_SHIFT] || held[RIGHT_SHIFT] ? INPUT_MOD_SHIFT : 0) |
           (held[LEFT_CTRL] || held[RIGHT_CTRL] ? INPUT_MOD_CTRL : 0) |
           (held[LEFT_ALT] || held[RIGHT_ALT] ? INPUT_MOD_ALT : 0);
}

// Appends a key press (key > 0) or a piece of typed text to the frame's
// ordered record; text right after text under the same modifiers joins it.
// Once an event finds no room the record stops: it stays the frame's first
// events in their order.
void RecordFrameEvent(InputState* s, int key, int text_offset, int text_length) {
    // Once the record is full, nothing more goes in this frame, so it stays the frame's first
    // events in order.
    if (s->frame_events_full) return;
    uint8_t modifiers = (uint8_t)HeldModifiers(s);
    // Text that continues the last text piece under the same modifiers extends it. Example: "a" at
    // offset 0, then "b" at offset 1, become one record of length 2.
    if (key == 0 && s->frame_event_count > 0) {
        InputFrameEvent* last = &s->frame_events[s->frame_event_count - 1];
        if (last->key == 0 && last->modifiers == modifiers && last->text_offset + last->text_length == text_offset) {
            last->text_length = (uint16_t)(last->text_length + text_length);
            return;
        }
    }
    if (s->frame_event_count >= INPUT_FRAME_EVENT_CAPACITY) {
        s->frame_events_full = 1;
        return;
    }
    InputFrameEvent* e = &s->frame_events[s->frame_event_count++];
    e->key = (uint16_t)key;
    e->modifiers = modifiers;
    e->unused = 0;
    e->text_offset = (uint16_t)text_offset;
    e->text_length = (uint16_t)text_length;
}

// Forgets the pressed and released edges of one timeline (frame or fixed step)
// on every key, mouse button and pad button.
void ClearEdges(InputState* s, int pressed, int released) {
    // Only the edge arrays passed in are cleared; the held state stays.
    const int edges[2] = {pressed, released};
    for (int edge : edges) {
        memset(s->keys[edge], 0, sizeof s->keys[edge]);
        memset(s->mouse[edge], 0, sizeof s->mouse[edge]);
        for (InputGamepad& pad : s->pads) memset(pad.buttons[edge], 0, sizeof pad.buttons[edge]);
    }
}

}  // namespace

InputGamepad* Input_PadAt(InputState* s, int pad) {
    // Pads are numbered by counting connected slots only, so a pad's index drops when an earlier
    // pad disconnects.
    if (!s || pad < 0) return nullptr;
    int seen = 0;
    for (InputGamepad& slot : s->pads) {
        if (!slot.connected) continue;
        if (seen == pad) return &slot;
        ++seen;
    }
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

int Input_Init(App* app) {
    if (!app) return 0;
    // A second call keeps the existing state. The zeroed allocation starts every control released
    // and every list empty before the default actions are added.
    if (app->input) return 1;
    InputState* s = (InputState*)SDL_calloc(1, sizeof(InputState));
    if (!s) return 0;
    s->pixel_scale = 1.0f;
    app->input = s;
    Input_ResetToDefaults(app);
    return 1;
}

void Input_Shutdown(App* app) {
    if (!app || !app->input) return;
    SDL_free(app->input);
    app->input = nullptr;
}

// ---------------------------------------------------------------- frame protocol

void Input_BeginFrame(App* app) {
    InputState* s = StateOf(app);
    if (!s) return;
    // Only the frame edges are cleared; the fixed edges wait for Input_EndFixed.
    ClearEdges(s, EDGE_PRESSED, EDGE_RELEASED);
    s->mouse_delta = {0.0f, 0.0f};
    s->wheel = 0.0f;
    s->text[0] = 0;
    s->text_length = 0;
    s->frame_event_count = 0;
    s->frame_events_full = 0;

    // When mouse simulation was turned off while a touch held the simulated left button, the
    // button is released here, with its edges.
    if (s->simulated_release_pending) {
        if (s->mouse[EDGE_HELD][1]) {
            s->mouse[EDGE_RELEASED][1] = 1;
            s->mouse[EDGE_FIXED_RELEASED][1] = 1;
        }
        s->mouse[EDGE_HELD][1] = 0;
        s->simulated_release_pending = 0;
    }

    s->frame_start_ns = KST_GetTicksNS();

    int continuing = 0;
    // Touches that ended last frame are freed. A pending end is applied now, and every other touch
    // becomes stationary.
    for (InputTouchSlot& t : s->touches) {
        if (!t.active) continue;
        if (t.phase == INPUT_TOUCH_ENDED || t.phase == INPUT_TOUCH_CANCELED) {
            t.active = 0;
            continue;
        }
        t.delta = {0.0f, 0.0f};
        if (t.pending_phase != 0) {
            t.phase = t.pending_phase;
            t.pending_phase = 0;
        } else {
            t.phase = INPUT_TOUCH_STATIONARY;
            continuing = 1;
        }
    }
    // A touch pointer with no button held is marked outside the window when simulation is on or no
    // touch continues, so hover does not stick at the last touch.
    if (s->pointer_is_touch && !s->mouse[EDGE_HELD][1] && (!s->mouse_simulation_off || !continuing))
        s->pointer_outside = 1;

    s->frame_presses = 0;
    s->earliest_press_ticks = 0;
}

void Input_BeginFixed(App* app) {
    InputState* s = StateOf(app);
    if (s) s->in_fixed_step = 1;
}

void Input_EndFixed(App* app, int consume) {
    InputState* s = StateOf(app);
    if (!s) return;
    s->in_fixed_step = 0;
    // When consume is 0, the fixed edges stay for the next fixed step.
    if (!consume) return;
    ClearEdges(s, EDGE_FIXED_PRESSED, EDGE_FIXED_RELEASED);
    // The actions' fixed edges are consumed together with the controls' fixed edges.
    for (InputActionResult& r : s->results) {
        r.fixed_pressed = 0;
        r.fixed_released = 0;
    }
}

void Input_ReleaseAll(App* app) {
    InputState* s = StateOf(app);
    if (!s) return;
    ReleaseAllOf(s->keys);
    ReleaseAllOf(s->mouse);
    // Held touches are cancelled; a touch still in BEGAN gets its cancel at the next frame so its
    // beginning stays visible.
    for (InputTouchSlot& t : s->touches) {
        if (!t.active || t.pending_phase != 0 || t.phase == INPUT_TOUCH_ENDED || t.phase == INPUT_TOUCH_CANCELED)
            continue;
        if (t.phase == INPUT_TOUCH_BEGAN) t.pending_phase = INPUT_TOUCH_CANCELED;
        else t.phase = INPUT_TOUCH_CANCELED;
    }
    for (InputGamepad& pad : s->pads)
        if (pad.connected) ReleasePad(&pad);
    s->mouse_delta = {0.0f, 0.0f};
    s->wheel = 0.0f;
}

int Input_FramePresses(App* app, uint64_t* out_earliest) {
    InputState* s = StateOf(app);
    if (!s) return 0;
    // out_earliest is left untouched when there were no presses.
    if (s->frame_presses != 0 && out_earliest) *out_earliest = s->earliest_press_ticks;
    return s->frame_presses;
}

void Input_SetPixelScale(App* app, float scale) {
    InputState* s = StateOf(app);
    if (s) s->pixel_scale = scale > 0.0f ? scale : 1.0f;
}

void Input_SetRumbleCallback(App* app, InputRumbleCallback callback, void* user) {
    InputState* s = StateOf(app);
    if (!s) return;
    s->rumble = callback;
    s->rumble_user = (uint64_t)(uintptr_t)user;
}

// ---------------------------------------------------------------- events

void Input_ProcessEvent(App* app, const SDL_Event* event) {
    if (!StateOf(app) || !event) return;
    uint64_t now = KST_GetTicksNS();
    uint64_t stamp = KST_EventTimestampNS(event);
    // An event with no timestamp, or one later than now, is treated as age 0.
    uint64_t age = (stamp > 0 && stamp <= now) ? now - stamp : 0;
    Input_ProcessEventAged(app, event, age);
}

void Input_ProcessEventAged(App* app, const SDL_Event* ev, uint64_t age_ns) {
    InputState* s = StateOf(app);
    if (!s || !ev) return;
    const KST_EventKind kind = KST_EventKindOf(ev);

    // Pointer events the platform made from touches: gone when simulation is
    // off (the touch itself is the input then), else they mark the pointer.
    if (kind == KST_EVENT_MOUSE_MOTION || kind == KST_EVENT_MOUSE_BUTTON_DOWN || kind == KST_EVENT_MOUSE_BUTTON_UP) {
        int from_touch = KST_IsMouseEventFromTouch(ev);
        // A platform-made pointer event is dropped when simulation is off; otherwise it marks
        // whether the pointer is a touch.
        if (from_touch && s->mouse_simulation_off) return;
        s->pointer_is_touch = from_touch;
    }

    switch (kind) {
        case KST_EVENT_KEY_DOWN:
            // Key repeats are not counted.
            if (!ev->key.repeat) CountPress(s, age_ns);
            break;
        case KST_EVENT_MOUSE_BUTTON_DOWN:
        case KST_EVENT_GAMEPAD_BUTTON_DOWN: CountPress(s, age_ns); break;
        case KST_EVENT_FINGER_DOWN:
            // A finger down counts as a press only when simulation is off; otherwise the simulated
            // mouse down counts it.
            if (s->mouse_simulation_off && !KST_IsFingerFromMouse(ev)) CountPress(s, age_ns);
            break;
        default: break;
    }

    switch (kind) {
        case KST_EVENT_KEY_DOWN:
        case KST_EVENT_KEY_UP: {
            if (ev->key.repeat) break;
            int code = (int)ev->key.keysym.scancode;
            // Repeats are ignored entirely, as are scancode 0 and codes out of range.
            if (code <= 0 || code >= INPUT_KEY_COUNT) break;
            if (kind == KST_EVENT_KEY_DOWN && !s->keys[EDGE_HELD][code]) {
                // The modifiers are captured before SetEdge and only for a fresh press, which is
                // what Input_KeyPressedWith checks later.
                s->key_press_modifiers[code] = (uint8_t)HeldModifiers(s);
                RecordFrameEvent(s, code, 0, 0);
            }
            SetEdge(s->keys, code, kind == KST_EVENT_KEY_DOWN);
            break;
        }
        case KST_EVENT_TEXT_INPUT: {
            size_t length = strnlen(ev->text.text, sizeof ev->text.text);
            if (length == 0) break;
            // A piece that does not fit is dropped whole and also ends the ordered record, since
            // the record could no longer point into the text.
            if ((size_t)s->text_length + length > INPUT_TEXT_SIZE - 1) {
                s->frame_events_full = 1;  // lost text ends the ordered record too
                break;
            }
            RecordFrameEvent(s, 0, s->text_length, (int)length);
            memcpy(s->text + s->text_length, ev->text.text, length);
            s->text_length += (int32_t)length;
            s->text[s->text_length] = 0;
            break;
        }
        case KST_EVENT_MOUSE_MOTION:
            s->pointer_outside = 0;
            // Window coordinates are multiplied by the pixel scale so positions are in pixels.
            s->mouse_position = {(float)ev->motion.x * s->pixel_scale, (float)ev->motion.y * s->pixel_scale};
            s->mouse_delta.x += (float)ev->motion.xrel * s->pixel_scale;
            s->mouse_delta.y += (float)ev->motion.yrel * s->pixel_scale;
            break;
        case KST_EVENT_MOUSE_BUTTON_DOWN:
        case KST_EVENT_MOUSE_BUTTON_UP: {
            int button = ev->button.button;
            // Only buttons 1 to 7 are tracked, but the position is updated for any button.
            if (button >= 1 && button <= 7) SetEdge(s->mouse, button, kind == KST_EVENT_MOUSE_BUTTON_DOWN);
            s->mouse_position = {(float)ev->button.x * s->pixel_scale, (float)ev->button.y * s->pixel_scale};
            break;
        }
        case KST_EVENT_MOUSE_WHEEL: {
            float amount = KST_WheelAmountY(ev);
            // Flipped wheel events are negated so the sign stays the same for every device.
            s->wheel += KST_WheelFlipped(ev) ? -amount : amount;
            break;
        }
        case KST_EVENT_WINDOW_MOUSE_ENTER: s->pointer_outside = 0; break;
        case KST_EVENT_WINDOW_MOUSE_LEAVE: s->pointer_outside = 1; break;
        case KST_EVENT_WINDOW_FOCUS_GAINED: s->unfocused = 0; break;
        case KST_EVENT_WINDOW_FOCUS_LOST:
            // Losing focus releases everything, so no key stays stuck down while the window cannot
            // see its up.
            Input_ReleaseAll(app);
            s->unfocused = 1;
            break;
        case KST_EVENT_GAMEPAD_ADDED: {
            uint32_t id = (uint32_t)KST_GamepadEventId(ev);
            // A second add for the same id is ignored; when every pad slot is taken, the new pad
            // is dropped.
            if (PadById(s, id)) break;
            for (InputGamepad& pad : s->pads) {
                if (pad.connected) continue;
                memset(&pad, 0, sizeof pad);
                pad.connected = 1;
                pad.joystick_id = id;
                break;
            }
            break;
        }
        case KST_EVENT_GAMEPAD_REMOVED: {
            InputGamepad* pad = PadById(s, (uint32_t)KST_GamepadEventId(ev));
            if (!pad) break;
            // Releasing before disconnecting gives held buttons a released edge.
            ReleasePad(pad);
            pad->connected = 0;
            break;
        }
        case KST_EVENT_GAMEPAD_AXIS_MOTION: {
            InputGamepad* pad = PadById(s, (uint32_t)KST_GamepadEventId(ev));
            int axis = ev->caxis.axis;
            if (!pad || axis < 0 || axis >= INPUT_PAD_AXIS_COUNT) break;
            // A raw value of -32768 lands just below -1 and is clamped. The y axes are negated so
            // that up is positive.
            float value = (float)ev->caxis.value / 32767.0f;
            if (value < -1.0f) value = -1.0f;
            if (value > 1.0f) value = 1.0f;
            if (axis == 1 || axis == 3) value = -value;  // up is positive
            pad->axes[axis] = value;
            break;
        }
        case KST_EVENT_GAMEPAD_BUTTON_DOWN:
        case KST_EVENT_GAMEPAD_BUTTON_UP: {
            InputGamepad* pad = PadById(s, (uint32_t)KST_GamepadEventId(ev));
            int button = ev->cbutton.button;
            if (!pad || button < 0 || button >= INPUT_PAD_BUTTON_COUNT) break;
            SetEdge(pad->buttons, button, kind == KST_EVENT_GAMEPAD_BUTTON_DOWN);
            break;
        }
        case KST_EVENT_FINGER_DOWN:
        case KST_EVENT_FINGER_UP:
        case KST_EVENT_FINGER_MOTION:
        case KST_EVENT_FINGER_CANCELED: HandleFinger(app, s, ev, kind, age_ns); break;
        default: break;
    }
}

// ---------------------------------------------------------------- keyboard and mouse

int Input_KeyDown(App* app, int key) {
    InputState* s = StateOf(app);
    return s && key >= 1 && key < INPUT_KEY_COUNT ? s->keys[EDGE_HELD][key] : 0;
}

int Input_KeyPressed(App* app, int key) {
    InputState* s = StateOf(app);
    return s && key >= 1 && key < INPUT_KEY_COUNT ? s->keys[InputPressedEdge(s)][key] : 0;
}

int Input_KeyPressedWith(App* app, int key, int modifiers) {
    InputState* s = StateOf(app);
    // The held modifiers must include the wanted ones; extra modifiers still match. Example:
    // Ctrl+Shift+S matches a request for Ctrl alone. The key is range-checked by Input_KeyPressed
    // before its modifiers are read.
    return Input_KeyPressed(app, key) && (s->key_press_modifiers[key] & modifiers) == modifiers;
}

int Input_FrameEvents(App* app, const InputFrameEvent** out) {
    InputState* s = StateOf(app);
    if (out) *out = s ? s->frame_events : nullptr;
    return s ? s->frame_event_count : 0;
}

int Input_KeyReleased(App* app, int key) {
    InputState* s = StateOf(app);
    return s && key >= 1 && key < INPUT_KEY_COUNT ? s->keys[InputReleasedEdge(s)][key] : 0;
}

int Input_MouseButtonDown(App* app, int button) {
    InputState* s = StateOf(app);
    return s && button >= 1 && button <= 7 ? s->mouse[EDGE_HELD][button] : 0;
}

int Input_MouseButtonPressed(App* app, int button) {
    InputState* s = StateOf(app);
    return s && button >= 1 && button <= 7 ? s->mouse[InputPressedEdge(s)][button] : 0;
}

int Input_MouseButtonReleased(App* app, int button) {
    InputState* s = StateOf(app);
    return s && button >= 1 && button <= 7 ? s->mouse[InputReleasedEdge(s)][button] : 0;
}

InputVec2 Input_MousePosition(App* app) {
    InputState* s = StateOf(app);
    return s ? s->mouse_position : InputVec2{0.0f, 0.0f};
}

InputVec2 Input_MouseDelta(App* app) {
    InputState* s = StateOf(app);
    return s ? s->mouse_delta : InputVec2{0.0f, 0.0f};
}

float Input_MouseWheel(App* app) {
    InputState* s = StateOf(app);
    return s ? s->wheel : 0.0f;
}

void Input_SetMousePosition(App* app, InputVec2 position) {
    InputState* s = StateOf(app);
    if (s && std::isfinite(position.x) && std::isfinite(position.y)) s->mouse_position = position;
}

int Input_MouseInWindow(App* app) {
    InputState* s = StateOf(app);
    return s ? !s->pointer_outside : 0;
}

void Input_SetMouseInWindow(App* app, int inside) {
    InputState* s = StateOf(app);
    if (s) s->pointer_outside = inside ? 0 : 1;
}

int Application_IsFocused(App* app) {
    // A paused app counts as unfocused; without any input state, focus is assumed.
    if (!app || app->paused) return 0;
    if (!app->input) return 1;
    return !app->input->unfocused;
}

// ---------------------------------------------------------------- touch

int Input_TouchCount(App* app) {
    InputState* s = StateOf(app);
    if (!s) return 0;
    int count = 0;
    for (const InputTouchSlot& t : s->touches) count += t.active ? 1 : 0;
    return count;
}

InputTouch Input_GetTouch(App* app, int index) {
    InputTouch empty = {-1, INPUT_TOUCH_CANCELED, {0, 0}, {0, 0}, {0, 0}, 0.0f};
    InputState* s = StateOf(app);
    if (!s || index < 0 || index >= INPUT_MAX_TOUCHES) return empty;
    // The index-th active touch in order of beginning.
    const InputTouchSlot* found = nullptr;
    for (const InputTouchSlot& t : s->touches) {
        if (!t.active) continue;
        int earlier = 0;
        // A touch's rank is the number of active touches with a smaller sequence, so touches that
        // ended this frame still take part in the count.
        for (const InputTouchSlot& u : s->touches)
            if (u.active && u.sequence < t.sequence) ++earlier;
        if (earlier == index) {
            found = &t;
            break;
        }
    }
    if (!found) return empty;
    InputTouch touch;
    touch.touch_id = found->touch_id;
    touch.phase = found->phase;
    touch.position = found->position;
    touch.delta = found->delta;
    touch.start_position = found->start_position;
    // The age is measured at the frame's start and is 0 for a touch that began later.
    touch.seconds = found->start_time_ns < s->frame_start_ns
                        ? (float)((double)(s->frame_start_ns - found->start_time_ns) / 1e9)
                        : 0.0f;
    return touch;
}

int Input_TouchSupported(App* app) {
    InputState* s = StateOf(app);
    if (!s) return 0;
    // Once a touch has been seen, touch counts as supported even if the device is gone.
    if (s->touch_seen) return 1;
    return KST_TouchDeviceCount() > 0;
}

void Input_SetSimulateMouseWithTouches(App* app, int on) {
    InputState* s = StateOf(app);
    if (!s) return;
    if (on) {
        // Turning simulation on cancels a release that is still waiting.
        s->simulated_release_pending = 0;
        s->mouse_simulation_off = 0;
        return;
    }
    // A release is scheduled only when a touch holds the simulated left button, so a real mouse
    // button stays held.
    if (!s->mouse_simulation_off && s->pointer_is_touch && s->mouse[EDGE_HELD][1]) s->simulated_release_pending = 1;
    s->mouse_simulation_off = 1;
}

int Input_SimulateMouseWithTouches(App* app) {
    InputState* s = StateOf(app);
    return s ? !s->mouse_simulation_off : 0;
}

int Input_PointerIsTouch(App* app) {
    InputState* s = StateOf(app);
    return s ? s->pointer_is_touch : 0;
}

// ---------------------------------------------------------------- gamepads

int Input_GamepadCount(App* app) {
    InputState* s = StateOf(app);
    if (!s) return 0;
    int count = 0;
    for (const InputGamepad& pad : s->pads) count += pad.connected ? 1 : 0;
    return count;
}

int Input_GamepadButtonDown(App* app, int pad, int button) {
    InputGamepad* p = Input_PadAt(StateOf(app), pad);
    return p && button >= 0 && button < INPUT_PAD_BUTTON_COUNT ? p->buttons[EDGE_HELD][button] : 0;
}

int Input_GamepadButtonPressed(App* app, int pad, int button) {
    InputState* s = StateOf(app);
    InputGamepad* p = Input_PadAt(s, pad);
    return p && button >= 0 && button < INPUT_PAD_BUTTON_COUNT ? p->buttons[InputPressedEdge(s)][button] : 0;
}

int Input_GamepadButtonReleased(App* app, int pad, int button) {
    InputState* s = StateOf(app);
    InputGamepad* p = Input_PadAt(s, pad);
    return p && button >= 0 && button < INPUT_PAD_BUTTON_COUNT ? p->buttons[InputReleasedEdge(s)][button] : 0;
}

float Input_GamepadAxis(App* app, int pad, int axis) {
    InputGamepad* p = Input_PadAt(StateOf(app), pad);
    return p && axis >= 0 && axis < INPUT_PAD_AXIS_COUNT ? p->axes[axis] : 0.0f;
}

int Input_GamepadRumble(App* app, int pad, float low_frequency, float high_frequency, int duration_ms) {
    InputState* s = StateOf(app);
    InputGamepad* p = Input_PadAt(s, pad);
    // Without a rumble callback, rumble fails with 0.
    if (!p || !s->rumble) return 0;
    return s->rumble((void*)(uintptr_t)s->rumble_user, p->joystick_id, low_frequency, high_frequency, duration_ms);
}

// ---------------------------------------------------------------- cursor requests and text

void Input_SetCursorLocked(App* app, int on) {
    InputState* s = StateOf(app);
    if (s) s->cursor_locked = on ? 1 : 0;
}

int Input_CursorLocked(App* app) {
    InputState* s = StateOf(app);
    return s ? s->cursor_locked : 0;
}

void Input_SetCursorConfined(App* app, int on) {
    InputState* s = StateOf(app);
    if (s) s->cursor_confined = on ? 1 : 0;
}

int Input_CursorConfined(App* app) {
    InputState* s = StateOf(app);
    return s ? s->cursor_confined : 0;
}

const char* Input_Text(App* app) {
    InputState* s = StateOf(app);
    return s ? s->text : "";
}

void Input_SetTextInput(App* app, int on) {
    InputState* s = StateOf(app);
    if (!s) return;
    uint8_t want = on ? 1 : 0;
    // The platform's text input is started or stopped only on a change. The wanted state is
    // recorded even when there is no window yet.
    if (s->text_input_on == want) return;
    s->text_input_on = want;
    SDL_Window* window = Window_Platform(app);
    if (!window) return;
    if (want) KST_StartTextInput(window);
    else KST_StopTextInput(window);
}

int Input_TextInputOn(App* app) {
    InputState* s = StateOf(app);
    return s ? s->text_input_on : 0;
}
