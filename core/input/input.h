#pragma once
// Input: keyboard, mouse, touches, gamepads and typed text, built from the
// window system's events once per frame, plus input actions (named controls
// with bindings) and the "ProjectSettings/Input.txt" file that defines them.
// Every query answers from the recorded state; nothing reads the devices.

#include <cstdint>

struct App;
union SDL_Event;

struct InputVec2 {
    float x;
    float y;
};

enum InputTouchPhase {
    INPUT_TOUCH_BEGAN = 0,
    INPUT_TOUCH_MOVED = 1,
    INPUT_TOUCH_STATIONARY = 2,
    INPUT_TOUCH_ENDED = 3,
    INPUT_TOUCH_CANCELED = 4,
};

struct InputTouch {
    int32_t touch_id;   // -1 in the empty record
    int32_t phase;      // InputTouchPhase; 4 in the empty record
    InputVec2 position;
    InputVec2 delta;
    InputVec2 start_position;
    float seconds;      // since the touch began, at the frame's start
};

// Gamepad buttons and axes, numbered as the platform numbers them.
enum InputPadButton {
    INPUT_PAD_SOUTH = 0, INPUT_PAD_EAST, INPUT_PAD_WEST, INPUT_PAD_NORTH, INPUT_PAD_BACK, INPUT_PAD_GUIDE,
    INPUT_PAD_START, INPUT_PAD_LEFT_STICK, INPUT_PAD_RIGHT_STICK, INPUT_PAD_LEFT_SHOULDER,
    INPUT_PAD_RIGHT_SHOULDER, INPUT_PAD_DPAD_UP, INPUT_PAD_DPAD_DOWN, INPUT_PAD_DPAD_LEFT, INPUT_PAD_DPAD_RIGHT,
};
enum InputPadAxis {
    INPUT_PAD_AXIS_LEFT_X = 0, INPUT_PAD_AXIS_LEFT_Y, INPUT_PAD_AXIS_RIGHT_X, INPUT_PAD_AXIS_RIGHT_Y,
    INPUT_PAD_AXIS_LEFT_TRIGGER, INPUT_PAD_AXIS_RIGHT_TRIGGER,
};

// ---------------------------------------------------------------- actions

enum InputActionKind { INPUT_ACTION_BUTTON = 0, INPUT_ACTION_AXIS = 1, INPUT_ACTION_VECTOR2 = 2 };

enum InputSource {
    INPUT_SOURCE_NONE = 0,
    INPUT_SOURCE_KEY = 1,
    INPUT_SOURCE_MOUSE = 2,
    INPUT_SOURCE_MOUSE_DELTA = 3,
    INPUT_SOURCE_MOUSE_WHEEL = 4,
    INPUT_SOURCE_PAD_BUTTON = 5,
    INPUT_SOURCE_PAD_AXIS = 6,
    INPUT_SOURCE_PAD_STICK = 7,
};

enum InputPart {
    INPUT_PART_VALUE = 0,
    INPUT_PART_POSITIVE = 1,
    INPUT_PART_NEGATIVE = 2,
    INPUT_PART_UP = 3,
    INPUT_PART_DOWN = 4,
    INPUT_PART_LEFT = 5,
    INPUT_PART_RIGHT = 6,
};

struct InputBinding {
    uint8_t source;   // InputSource
    uint8_t part;     // InputPart
    uint16_t code;    // scancode, mouse button, pad button, pad axis, or stick (0 left, 1 right)
    float scale;      // 0 is stored and used as 1
};

enum { INPUT_MAX_ACTIONS = 64, INPUT_MAX_BINDINGS = 16, INPUT_ACTION_NAME_SIZE = 64 };

struct InputActionSlot {
    char name[INPUT_ACTION_NAME_SIZE];
    int32_t active;
    int32_t kind;        // InputActionKind
    float dead_zone;
    InputBinding bindings[INPUT_MAX_BINDINGS];
    int32_t binding_count;
};

// Handle 1..64 (slot + 1); 0 is none.
using InputAction = int32_t;

using InputRumbleCallback = int (*)(void* user, uint32_t joystick_id, float low_frequency, float high_frequency,
                                    int duration_ms);

// ---------------------------------------------------------------- frame and events

int Input_Init(App* app);
void Input_Shutdown(App* app);

void Input_BeginFrame(App* app);
void Input_ProcessEvent(App* app, const SDL_Event* event);
void Input_ProcessEventAged(App* app, const SDL_Event* event, uint64_t age_ns);
// Closes the frame's events: evaluates the input actions.
void Input_EndEvents(App* app);
void Input_BeginFixed(App* app);
void Input_EndFixed(App* app, int consume);
void Input_ReleaseAll(App* app);

// Presses seen since Input_BeginFrame; the earliest press time in
// performance-counter ticks goes to out_earliest when there was one.
int Input_FramePresses(App* app, uint64_t* out_earliest);
void Input_SetPixelScale(App* app, float scale);
void Input_SetRumbleCallback(App* app, InputRumbleCallback callback, void* user);

// ---------------------------------------------------------------- keyboard and mouse

int Input_KeyDown(App* app, int key);
int Input_KeyPressed(App* app, int key);
int Input_KeyReleased(App* app, int key);
// A shortcut: `key` went down (as Input_KeyPressed) while every modifier in
// `modifiers` (INPUT_MOD_*) was held, either side. The modifiers are taken at
// the press, so a quick chord whose modifier comes up in the same frame as
// the key still counts, and one let go before the key does not.
enum { INPUT_MOD_SHIFT = 1, INPUT_MOD_CTRL = 2, INPUT_MOD_ALT = 4 };
int Input_KeyPressedWith(App* app, int key, int modifiers);

// The frame's key presses and typed text in the order they came, each with
// the modifiers (INPUT_MOD_*) held at that moment: text entry replays them so
// a letter typed just before a Ctrl press stays typed and one typed just
// after Ctrl+A replaces the selection. Every press of a key counts, but not
// auto-repeat or a key already held; a piece of typed text is its bytes in
// Input_Text, and pieces that follow each other under the same modifiers are
// one record. Cleared by Input_BeginFrame; fixed steps do not consume it.
struct InputFrameEvent {
    uint16_t key;          // scancode of the key that went down; 0 for typed text
    uint8_t modifiers;     // INPUT_MOD_* held when it came
    uint8_t unused;
    uint16_t text_offset;  // typed text: where its bytes start in Input_Text
    uint16_t text_length;
};
// Room for a frame whose text fills Input_Text one key at a time with a
// modifier press for each. From the first event that finds no room on (or
// typed text that Input_Text had no room for), the frame's events are left
// out of the record, though the held, pressed and text state still has them:
// the record is always the frame's first events in order, and a stalled
// frame loses the tail of a flood, never its order.
enum { INPUT_FRAME_EVENT_CAPACITY = 768 };
// The record's length; *out gets its first entry (valid until the next frame).
int Input_FrameEvents(App* app, const InputFrameEvent** out);

int Input_MouseButtonDown(App* app, int button);
int Input_MouseButtonPressed(App* app, int button);
int Input_MouseButtonReleased(App* app, int button);
InputVec2 Input_MousePosition(App* app);
InputVec2 Input_MouseDelta(App* app);
float Input_MouseWheel(App* app);
void Input_SetMousePosition(App* app, InputVec2 position);
int Input_MouseInWindow(App* app);
void Input_SetMouseInWindow(App* app, int inside);
int Application_IsFocused(App* app);

// ---------------------------------------------------------------- touch

int Input_TouchCount(App* app);
InputTouch Input_GetTouch(App* app, int index);
int Input_TouchSupported(App* app);
void Input_SetSimulateMouseWithTouches(App* app, int on);
int Input_SimulateMouseWithTouches(App* app);
int Input_PointerIsTouch(App* app);

// ---------------------------------------------------------------- gamepads

int Input_GamepadCount(App* app);
int Input_GamepadButtonDown(App* app, int pad, int button);
int Input_GamepadButtonPressed(App* app, int pad, int button);
int Input_GamepadButtonReleased(App* app, int pad, int button);
float Input_GamepadAxis(App* app, int pad, int axis);
int Input_GamepadRumble(App* app, int pad, float low_frequency, float high_frequency, int duration_ms);

// ---------------------------------------------------------------- cursor requests and text

void Input_SetCursorLocked(App* app, int on);
int Input_CursorLocked(App* app);
void Input_SetCursorConfined(App* app, int on);
int Input_CursorConfined(App* app);

const char* Input_Text(App* app);
void Input_SetTextInput(App* app, int on);
int Input_TextInputOn(App* app);

// ---------------------------------------------------------------- names

const char* Input_KeyName(int key);
int Input_KeyFromName(const char* name);
const char* Input_MouseButtonName(int button);
const char* Input_PadButtonName(int button);
const char* Input_PadAxisName(int axis);
const char* Input_SourceName(int source);
const char* Input_PartName(int part);
const char* Input_ActionKindName(int kind);

// ---------------------------------------------------------------- actions

InputAction Input_AddAction(App* app, const char* name, int kind);
int Input_RemoveAction(App* app, InputAction action);
int Input_AddBinding(App* app, InputAction action, InputBinding binding);
InputAction Input_FindAction(App* app, const char* name);
InputActionSlot* Input_ActionSlot(App* app, int index);
int Input_ActionSlotCount();

int Input_ActionDown(App* app, InputAction action);
int Input_ActionPressed(App* app, InputAction action);
int Input_ActionReleased(App* app, InputAction action);
float Input_ActionValue(App* app, InputAction action);
InputVec2 Input_ActionVector(App* app, InputAction action);

void Input_ResetToDefaults(App* app);
void Input_BindingLabel(const InputBinding* binding, char* buffer, int size);

// "ProjectSettings/Input.txt" ("KST_INPUT 1").
int Input_SaveSettings(App* app, const char* path);
int Input_LoadSettings(App* app, const char* path);
