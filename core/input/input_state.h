#pragma once
// The input module's one record per engine context. Internal to core/input.

#include <cstdint>
#include "core/input/input.h"

enum {
    INPUT_KEY_COUNT = 512,
    INPUT_MOUSE_BUTTON_COUNT = 8,
    INPUT_MAX_GAMEPADS = 8,
    INPUT_PAD_BUTTON_COUNT = 32,
    INPUT_PAD_AXIS_COUNT = 6,
    INPUT_MAX_TOUCHES = 10,
    INPUT_TEXT_SIZE = 256,
};

// Held state plus two pairs of edges: per frame, and collected until a fixed
// step consumes them.
enum { EDGE_HELD = 0, EDGE_PRESSED = 1, EDGE_RELEASED = 2, EDGE_FIXED_PRESSED = 3, EDGE_FIXED_RELEASED = 4 };

struct InputGamepad {
    int32_t connected;
    uint32_t joystick_id;
    uint8_t buttons[5][INPUT_PAD_BUTTON_COUNT];
    float axes[INPUT_PAD_AXIS_COUNT];
};

struct InputTouchSlot {
    int32_t active;
    int64_t device_id;
    int64_t finger_id;
    int32_t touch_id;
    int32_t phase;
    int32_t pending_phase;   // 0 none, else the phase to take at the next frame
    int32_t sequence;
    uint64_t start_time_ns;
    InputVec2 position;
    InputVec2 delta;
    InputVec2 start_position;
};

struct InputActionResult {
    InputVec2 value;
    int32_t down;
    int32_t pressed;
    int32_t released;
    int32_t fixed_pressed;
    int32_t fixed_released;
};

struct InputState {
    uint8_t text_input_on;
    uint8_t keys[5][INPUT_KEY_COUNT];
    uint8_t key_press_modifiers[INPUT_KEY_COUNT];  // INPUT_MOD_* held at each key's latest press
    uint8_t mouse[5][INPUT_MOUSE_BUTTON_COUNT];
    InputVec2 mouse_position;
    InputVec2 mouse_delta;
    float wheel;
    float pixel_scale;
    InputGamepad pads[INPUT_MAX_GAMEPADS];
    int32_t in_fixed_step;
    int32_t cursor_locked;
    int32_t cursor_confined;
    int32_t pointer_outside;
    int32_t unfocused;
    char text[INPUT_TEXT_SIZE];
    int32_t text_length;
    InputFrameEvent frame_events[INPUT_FRAME_EVENT_CAPACITY];  // this frame's presses and text, in order
    int32_t frame_event_count;
    int32_t frame_events_full;  // an event found no room: nothing more is recorded this frame
    InputTouchSlot touches[INPUT_MAX_TOUCHES];
    int32_t touch_sequence;
    uint64_t frame_start_ns;
    int32_t touch_seen;
    int32_t mouse_simulation_off;
    int32_t simulated_release_pending;
    int32_t pointer_is_touch;
    InputActionSlot actions[INPUT_MAX_ACTIONS];
    InputActionResult results[INPUT_MAX_ACTIONS];
    InputRumbleCallback rumble;
    uint64_t rumble_user;
    int32_t frame_presses;
    uint64_t earliest_press_ticks;
};

// Which pair of edges the pressed/released queries read: the since-fixed
// ones while a fixed step runs.
inline int InputPressedEdge(const InputState* s) { return s->in_fixed_step ? EDGE_FIXED_PRESSED : EDGE_PRESSED; }
inline int InputReleasedEdge(const InputState* s) { return s->in_fixed_step ? EDGE_FIXED_RELEASED : EDGE_RELEASED; }

// The slot of the pad-th connected gamepad, or null.
InputGamepad* Input_PadAt(InputState* state, int pad);

// Clears every action and result (shared by the defaults and the settings reader).
void Input_ClearActions(InputState* state);
