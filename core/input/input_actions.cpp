// Input actions: named controls with bindings, evaluated once per frame
// after the window's events were handled.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "core/input/input_state.h"

namespace {

const float kDefaultDeadZone = 0.2f;

InputState* StateOf(App* app) { return app ? app->input : nullptr; }

// The slot of an active action, or null.
InputActionSlot* ActiveSlot(InputState* s, InputAction action, InputActionResult** result) {
    // Handles are slot + 1, so 0 and anything above 64 are turned away before indexing. A removed
    // (inactive) slot also answers null, and `result` is written only when a slot is returned.
    if (!s || action < 1 || action > INPUT_MAX_ACTIONS) return nullptr;
    InputActionSlot* slot = &s->actions[action - 1];
    if (!slot->active) return nullptr;
    if (result) *result = &s->results[action - 1];
    return slot;
}

float Length(InputVec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A button-like control (key, mouse button, or a pad button over all pads):
// its held flag and its frame edges.
struct ButtonInput {
    int held;
    int pressed;
    int released;
};

// Codes outside their array read as all zeros, as do sources that are not button-like. For pad
// buttons the flags are ORed over every connected pad, so a press on any pad presses the binding.
ButtonInput ReadButton(const InputState* s, const InputBinding& b) {
    ButtonInput in = {0, 0, 0};
    switch (b.source) {
        case INPUT_SOURCE_KEY:
            if (b.code < INPUT_KEY_COUNT) {
                in.held = s->keys[EDGE_HELD][b.code];
                in.pressed = s->keys[EDGE_PRESSED][b.code];
                in.released = s->keys[EDGE_RELEASED][b.code];
            }
            break;
        case INPUT_SOURCE_MOUSE:
            if (b.code < INPUT_MOUSE_BUTTON_COUNT) {
                in.held = s->mouse[EDGE_HELD][b.code];
                in.pressed = s->mouse[EDGE_PRESSED][b.code];
                in.released = s->mouse[EDGE_RELEASED][b.code];
            }
            break;
        case INPUT_SOURCE_PAD_BUTTON:
            if (b.code < INPUT_PAD_BUTTON_COUNT) {
                for (const InputGamepad& pad : s->pads) {
                    if (!pad.connected) continue;
                    in.held |= pad.buttons[EDGE_HELD][b.code];
                    in.pressed |= pad.buttons[EDGE_PRESSED][b.code];
                    in.released |= pad.buttons[EDGE_RELEASED][b.code];
                }
            }
            break;
        default: break;
    }
    return in;
}

// The pad axis of largest magnitude over the connected pads (first wins ties).
float LargestAxis(const InputState* s, int axis) {
    // The sign of the winning axis is kept; the strict comparison lets the first pad win a tie,
    // and with no connected pad the result is 0.
    if (axis >= INPUT_PAD_AXIS_COUNT) return 0.0f;
    float best = 0.0f;
    for (const InputGamepad& pad : s->pads)
        if (pad.connected && std::fabs(pad.axes[axis]) > std::fabs(best)) best = pad.axes[axis];
    return best;
}

// The longest stick over the connected pads (first wins ties).
InputVec2 LongestStick(const InputState* s, int right) {
    InputVec2 best = {0.0f, 0.0f};
    float best_length = 0.0f;
    // The left stick reads axes 0 and 1 and the right stick axes 2 and 3, matching the X, Y order
    // of InputPadAxis.
    const int ax = right ? 2 : 0;
    for (const InputGamepad& pad : s->pads) {
        if (!pad.connected) continue;
        InputVec2 v = {pad.axes[ax], pad.axes[ax + 1]};
        float length = Length(v);
        if (length > best_length) {
            best = v;
            best_length = length;
        }
    }
    return best;
}

// Value-part bindings compete and the longest vector among them wins (c), while each direction
// part keeps its largest input. The action's kind then combines the two into r.value and a
// magnitude m, and m against 0.5 drives the down, pressed and released flags.
void Evaluate(InputState* s, int index) {
    const InputActionSlot& a = s->actions[index];
    InputActionResult& r = s->results[index];
    const float dz = a.dead_zone;

    InputVec2 c = {0.0f, 0.0f};
    // Indexed by InputPart; slot 0 stays unused because value bindings go to `c` instead.
    float parts[7] = {0, 0, 0, 0, 0, 0, 0};
    // press_seen and release_seen record button edges seen this frame. unbounded is set once any
    // mouse delta or wheel binding is evaluated, even at zero, and it turns off the clamp to 1
    // below.
    int press_seen = 0, release_seen = 0, unbounded = 0;

    for (int i = 0; i < a.binding_count && i < INPUT_MAX_BINDINGS; ++i) {
        const InputBinding& b = a.bindings[i];
        const float scale = b.scale == 0.0f ? 1.0f : b.scale;
        InputVec2 vec = {0.0f, 0.0f};
        float part_value = 0.0f;     // what a direction part takes
        float axis_signed = 0.0f;    // pad_axis: a * s, for the sided parts
        bool contributes = true;

        switch (b.source) {
            case INPUT_SOURCE_KEY:
            case INPUT_SOURCE_MOUSE:
            case INPUT_SOURCE_PAD_BUTTON: {
                ButtonInput in = ReadButton(s, b);
                press_seen |= in.pressed;
                release_seen |= in.released;
                // A held button gives its scale. part_value is the magnitude, so a negative scale
                // still pushes a direction part forward.
                float v = in.held ? scale : 0.0f;
                vec = {v, 0.0f};
                part_value = std::fabs(v);
                break;
            }
            case INPUT_SOURCE_MOUSE_DELTA:
                // y is negated so that moving the mouse up gives positive y, the same as the pad
                // axes.
                vec = {s->mouse_delta.x * scale, -s->mouse_delta.y * scale};
                part_value = std::fabs(vec.x);
                unbounded = 1;
                break;
            case INPUT_SOURCE_MOUSE_WHEEL:
                vec = {s->wheel * scale, 0.0f};
                part_value = std::fabs(vec.x);
                unbounded = 1;
                break;
            case INPUT_SOURCE_PAD_AXIS: {
                float a_value = 0.0f;
                // A dead zone of 1 or more would divide by zero or a negative number, so the axis
                // reads 0 then. Example: dz 0.2 and raw -0.6 give m 0.6 and a_value -(0.4 / 0.8) =
                // -0.5.
                if (dz < 1.0f) {
                    float raw = LargestAxis(s, b.code);
                    float m = std::fabs(raw);
                    if (m > dz) a_value = (raw < 0.0f ? -1.0f : 1.0f) * (m - dz) / (1.0f - dz);
                }
                // For pad axes part_value stays 0 here; the sided parts take their value from
                // axis_signed further down.
                axis_signed = a_value * scale;
                vec = {axis_signed, 0.0f};
                break;
            }
            case INPUT_SOURCE_PAD_STICK: {
                if (dz < 1.0f) {
                    InputVec2 stick = LongestStick(s, b.code >= 1);
                    float length = Length(stick);
                    if (length > dz) {
                        // The direction is kept and only the length is rescaled. Example: dz 0.2
                        // and a stick length of 0.8 give k 0.75. Each axis is clamped to ±1, so a
                        // diagonal can reach about 1.41, which is why k is capped at 1.
                        float k = (length - dz) / (1.0f - dz);
                        if (k > 1.0f) k = 1.0f;
                        vec = {stick.x / length * k * scale, stick.y / length * k * scale};
                    }
                }
                // As a direction part, a stick offers only the magnitude of its x.
                part_value = std::fabs(vec.x);
                break;
            }
            default: contributes = false; break;
        }
        // Bindings of an unknown source touch neither the value nor the parts.
        if (!contributes) continue;

        if (b.part == INPUT_PART_VALUE) {
            // Competing rather than summing means a key and a stick bound to one value never add
            // up.
            if (vec.x * vec.x + vec.y * vec.y > c.x * c.x + c.y * c.y) c = vec;
        } else if (b.part <= INPUT_PART_RIGHT) {
            if (b.source == INPUT_SOURCE_PAD_AXIS) {
                // The positive parts take the positive half of the axis and the negative parts the
                // magnitude of the negative half. Example: axis_signed -0.5 on a NEGATIVE part
                // gives 0.5, and on a POSITIVE part gives 0.
                bool positive_side = b.part == INPUT_PART_POSITIVE || b.part == INPUT_PART_UP || b.part == INPUT_PART_RIGHT;
                if (positive_side) part_value = axis_signed > 0.0f ? axis_signed : 0.0f;
                else part_value = axis_signed < 0.0f ? -axis_signed : 0.0f;
            }
            // Taking the maximum per part means W and Up held together give 1, not 2.
            if (part_value > parts[b.part]) parts[b.part] = part_value;
        }
    }

    float m = 0.0f;
    switch (a.kind) {
        case INPUT_ACTION_AXIS: {
            // Example: D bound to the positive part and held, with a value binding at x 0.3, gives
            // 1.3, which is clamped to 1 unless a mouse binding made the action unbounded.
            float x = c.x + parts[INPUT_PART_POSITIVE] - parts[INPUT_PART_NEGATIVE];
            if (!unbounded) x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
            r.value = {x, 0.0f};
            m = std::fabs(x);
            break;
        }
        case INPUT_ACTION_VECTOR2: {
            // The direction parts are normalised only when their length is above 1. For example,
            // holding W and D gives (1, 1), which becomes about (0.707, 0.707) before the value
            // vector is added and the sum clamped to unit length.
            InputVec2 d = {parts[INPUT_PART_RIGHT] - parts[INPUT_PART_LEFT], parts[INPUT_PART_UP] - parts[INPUT_PART_DOWN]};
            float dl = Length(d);
            if (dl > 1.0f) d = {d.x / dl, d.y / dl};
            InputVec2 v = {c.x + d.x, c.y + d.y};
            float vl = Length(v);
            if (!unbounded && vl > 1.0f) v = {v.x / vl, v.y / vl};
            r.value = v;
            m = Length(v);
            break;
        }
        // Button: the magnitude is the largest of the value vector's length and any direction
        // part.
        default: {
            m = Length(c);
            for (int p = 1; p <= 6; ++p)
                if (parts[p] > m) m = parts[p];
            r.value = {m, 0.0f};
            break;
        }
    }

    const int prev = r.down;
    const int now = m > 0.5f;
    // When not down before and a press was seen this frame, pressed is set even if the value has
    // already dropped. In that case released also follows from the frame's release edges, so a tap
    // within one frame reports both. An analog value that crosses 0.5 with no button press also
    // counts as pressed.
    if (!press_seen && !now) {
        r.down = 0;
        r.pressed = 0;
        r.released = prev;
    } else if (prev) {
        r.down = now;
        r.pressed = 0;
        r.released = !now;
    } else {
        r.down = now;
        r.pressed = 1;
        r.released = !now && release_seen;
    }
    // The fixed-step edges accumulate over frames until Input_EndFixed consumes them, so a press
    // in a frame with no fixed step still reaches the next fixed step.
    r.fixed_pressed |= r.pressed;
    r.fixed_released |= r.released;
}

InputBinding Bind(int source, int code, int part, float scale = 1.0f) {
    InputBinding b;
    b.source = (uint8_t)source;
    b.part = (uint8_t)part;
    b.code = (uint16_t)code;
    b.scale = scale;
    return b;
}

}  // namespace

// Zeroes every slot and result, so every handle handed out so far becomes inactive.
void Input_ClearActions(InputState* s) {
    memset(s->actions, 0, sizeof s->actions);
    memset(s->results, 0, sizeof s->results);
}

InputAction Input_AddAction(App* app, const char* name, int kind) {
    InputState* s = StateOf(app);
    if (!s || !name || !name[0]) return 0;
    char stored[INPUT_ACTION_NAME_SIZE];
    // The name is cut to 63 bytes before the duplicate check, so two long names that share their
    // first 63 bytes count as the same and the second one is refused.
    snprintf(stored, sizeof stored, "%s", name);
    if (Input_FindAction(app, stored)) return 0;
    for (int i = 0; i < INPUT_MAX_ACTIONS; ++i) {
        InputActionSlot& slot = s->actions[i];
        // The first inactive slot is taken and zeroed together with its result, so nothing a
        // removed action left behind carries over.
        if (slot.active) continue;
        memset(&slot, 0, sizeof slot);
        memset(&s->results[i], 0, sizeof s->results[i]);
        memcpy(slot.name, stored, sizeof slot.name);
        slot.active = 1;
        // An unknown kind falls back to a button. The handle is the slot + 1; 0 means the name was
        // empty or taken, or all 64 slots are in use.
        slot.kind = kind >= INPUT_ACTION_BUTTON && kind <= INPUT_ACTION_VECTOR2 ? kind : INPUT_ACTION_BUTTON;
        slot.dead_zone = kDefaultDeadZone;
        return i + 1;
    }
    return 0;
}

int Input_RemoveAction(App* app, InputAction action) {
    InputActionSlot* slot = ActiveSlot(StateOf(app), action, nullptr);
    if (!slot) return 0;
    // Only the active flag is cleared. The handle then fails every ActiveSlot check, and the slot
    // may later be reused under the same handle number.
    slot->active = 0;
    return 1;
}

int Input_AddBinding(App* app, InputAction action, InputBinding binding) {
    InputActionSlot* slot = ActiveSlot(StateOf(app), action, nullptr);
    // An action holds at most 16 bindings; past that, 0 is returned and nothing is stored.
    if (!slot || slot->binding_count >= INPUT_MAX_BINDINGS) return 0;
    if (binding.scale == 0.0f) binding.scale = 1.0f;
    slot->bindings[slot->binding_count++] = binding;
    return 1;
}

InputAction Input_FindAction(App* app, const char* name) {
    InputState* s = StateOf(app);
    if (!s || !name) return 0;
    for (int i = 0; i < INPUT_MAX_ACTIONS; ++i)
        if (s->actions[i].active && strcmp(s->actions[i].name, name) == 0) return i + 1;
    return 0;
}

InputActionSlot* Input_ActionSlot(App* app, int index) {
    InputState* s = StateOf(app);
    // This takes a 0-based index, not a handle, and returns inactive slots too, so callers walking
    // the slots must check `active`.
    if (!s || index < 0 || index >= INPUT_MAX_ACTIONS) return nullptr;
    return &s->actions[index];
}

int Input_ActionSlotCount() { return INPUT_MAX_ACTIONS; }

int Input_ActionDown(App* app, InputAction action) {
    InputActionResult* r = nullptr;
    return ActiveSlot(StateOf(app), action, &r) ? r->down : 0;
}

int Input_ActionPressed(App* app, InputAction action) {
    InputState* s = StateOf(app);
    InputActionResult* r = nullptr;
    if (!ActiveSlot(s, action, &r)) return 0;
    // Inside a fixed step the accumulated fixed edges are answered instead of the frame's edges.
    return s->in_fixed_step ? r->fixed_pressed : r->pressed;
}

int Input_ActionReleased(App* app, InputAction action) {
    InputState* s = StateOf(app);
    InputActionResult* r = nullptr;
    if (!ActiveSlot(s, action, &r)) return 0;
    return s->in_fixed_step ? r->fixed_released : r->released;
}

float Input_ActionValue(App* app, InputAction action) {
    InputActionResult* r = nullptr;
    InputActionSlot* slot = ActiveSlot(StateOf(app), action, &r);
    if (!slot) return 0.0f;
    // A Vector2 action reports the length of its vector; the other kinds report x.
    return slot->kind == INPUT_ACTION_VECTOR2 ? Length(r->value) : r->value.x;
}

InputVec2 Input_ActionVector(App* app, InputAction action) {
    InputActionResult* r = nullptr;
    return ActiveSlot(StateOf(app), action, &r) ? r->value : InputVec2{0.0f, 0.0f};
}

void Input_EndEvents(App* app) {
    InputState* s = StateOf(app);
    if (!s) return;
    // Actions are evaluated once per frame. This must run after the frame's events are processed
    // and before any action is queried, or the answers lag a frame.
    for (int i = 0; i < INPUT_MAX_ACTIONS; ++i)
        if (s->actions[i].active) Evaluate(s, i);
}

void Input_ResetToDefaults(App* app) {
    InputState* s = StateOf(app);
    if (!s) return;
    // Every action is cleared first, so a handle held from before may now name a different action.
    Input_ClearActions(s);

    const int kUp = INPUT_PART_UP, kDown = INPUT_PART_DOWN, kLeft = INPUT_PART_LEFT, kRight = INPUT_PART_RIGHT;
    const int kValue = INPUT_PART_VALUE;
    auto key = [](const char* name, int part) { return Bind(INPUT_SOURCE_KEY, Input_KeyFromName(name), part); };
    auto pad = [](int button, int part) { return Bind(INPUT_SOURCE_PAD_BUTTON, button, part); };

    InputAction move = Input_AddAction(app, "Move", INPUT_ACTION_VECTOR2);
    const InputBinding move_bindings[] = {
        key("W", kUp),    key("S", kDown),    key("A", kLeft),    key("D", kRight),
        key("Up", kUp),   key("Down", kDown), key("Left", kLeft), key("Right", kRight),
        Bind(INPUT_SOURCE_PAD_STICK, 0, kValue),
        pad(INPUT_PAD_DPAD_UP, kUp), pad(INPUT_PAD_DPAD_DOWN, kDown),
        pad(INPUT_PAD_DPAD_LEFT, kLeft), pad(INPUT_PAD_DPAD_RIGHT, kRight),
    };
    for (const InputBinding& b : move_bindings) Input_AddBinding(app, move, b);

    InputAction look = Input_AddAction(app, "Look", INPUT_ACTION_VECTOR2);
    Input_AddBinding(app, look, Bind(INPUT_SOURCE_MOUSE_DELTA, 0, kValue));
    // Because the mouse delta binding makes Look unbounded, the right stick's scale of 10 is never
    // clamped back to 1.
    Input_AddBinding(app, look, Bind(INPUT_SOURCE_PAD_STICK, 1, kValue, 10.0f));

    InputAction jump = Input_AddAction(app, "Jump", INPUT_ACTION_BUTTON);
    Input_AddBinding(app, jump, key("Space", kValue));
    Input_AddBinding(app, jump, pad(INPUT_PAD_SOUTH, kValue));

    InputAction fire = Input_AddAction(app, "Fire", INPUT_ACTION_BUTTON);
    Input_AddBinding(app, fire, Bind(INPUT_SOURCE_MOUSE, 1, kValue));
    // With the default dead zone of 0.2, the trigger reaches the 0.5 needed to count as down at a
    // raw value of 0.6 (0.2 + 0.5 × 0.8).
    Input_AddBinding(app, fire, Bind(INPUT_SOURCE_PAD_AXIS, INPUT_PAD_AXIS_RIGHT_TRIGGER, kValue));

    InputAction submit = Input_AddAction(app, "Submit", INPUT_ACTION_BUTTON);
    Input_AddBinding(app, submit, key("Return", kValue));
    Input_AddBinding(app, submit, key("Keypad Enter", kValue));
    // Submit and Jump share the south pad button, so one press drives both actions.
    Input_AddBinding(app, submit, pad(INPUT_PAD_SOUTH, kValue));

    InputAction cancel = Input_AddAction(app, "Cancel", INPUT_ACTION_BUTTON);
    Input_AddBinding(app, cancel, key("Escape", kValue));
    Input_AddBinding(app, cancel, pad(INPUT_PAD_EAST, kValue));
}

void Input_BindingLabel(const InputBinding* binding, char* buffer, int size) {
    // Nothing is written when the size is below 1. Sources this switch does not know are labelled
    // "(none)".
    if (!binding || !buffer || size < 1) return;
    switch (binding->source) {
        case INPUT_SOURCE_KEY: snprintf(buffer, (size_t)size, "%s", Input_KeyName(binding->code)); break;
        case INPUT_SOURCE_MOUSE: snprintf(buffer, (size_t)size, "Mouse %s", Input_MouseButtonName(binding->code)); break;
        case INPUT_SOURCE_MOUSE_DELTA: snprintf(buffer, (size_t)size, "Mouse Delta"); break;
        case INPUT_SOURCE_MOUSE_WHEEL: snprintf(buffer, (size_t)size, "Mouse Wheel"); break;
        case INPUT_SOURCE_PAD_BUTTON: snprintf(buffer, (size_t)size, "Gamepad %s", Input_PadButtonName(binding->code)); break;
        case INPUT_SOURCE_PAD_AXIS: snprintf(buffer, (size_t)size, "Gamepad %s", Input_PadAxisName(binding->code)); break;
        case INPUT_SOURCE_PAD_STICK:
            snprintf(buffer, (size_t)size, "Gamepad %s Stick", binding->code >= 1 ? "Right" : "Left");
            break;
        default: snprintf(buffer, (size_t)size, "(none)"); break;
    }
}
