/*
 * Gives a test an App in which only the input state is initialised, plus static builders for SDL
 * events. Each builder zeroes the event and then sets only the fields the input code reads. Frame
 * drives one input frame: it begins the frame, sends each event in argument order and ends the
 * events, after which tests query actions. Input_Init needs app.config set first, so SetUp points
 * it at the fixture's config.
 */
#pragma once
// An engine context with just the input state, fed with hand-made events.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"

class InputFixture : public ::testing::Test {
protected:
    App app{};
    // The config lives in the fixture so that app.config stays valid for the whole test.
    KST_AppConfig config{};

    void SetUp() override {
        app.config = &config;
        ASSERT_EQ(Input_Init(&app), 1);
    }
    void TearDown() override { Input_Shutdown(&app); }

    // Every event goes through Input_ProcessEventAged with a last argument of 0.
    void Send(const SDL_Event& e) { Input_ProcessEventAged(&app, &e, 0); }

    // One frame: begin, the events, then the actions are evaluated.
    template <typename... Events>
    void Frame(const Events&... events) {
        // The fold expression sends the events in the order they are written, so a key down
        // followed by a key up lands in the same frame.
        Input_BeginFrame(&app);
        (Send(events), ...);
        Input_EndEvents(&app);
    }

    static SDL_Event Key(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event e;
        // Zeroing first leaves every field the builder does not set at 0, for example the key
        // modifiers.
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        return e;
    }
    static SDL_Event Typed(const char* text) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        // Copies at most size - 1 bytes, and the earlier memset keeps the text null-terminated.
        strncpy(e.text.text, text, sizeof e.text.text - 1);
        return e;
    }
    static SDL_Event MouseMotion(int x, int y, int dx, int dy) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        return e;
    }
    static SDL_Event MouseButton(int button, bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = (Uint8)button;
        return e;
    }
    static SDL_Event PadDevice(SDL_JoystickID id, bool added) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = added ? SDL_CONTROLLERDEVICEADDED : SDL_CONTROLLERDEVICEREMOVED;
        e.cdevice.which = id;
        return e;
    }
    static SDL_Event PadAxis(SDL_JoystickID id, int axis, int value) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = id;
        e.caxis.axis = (Uint8)axis;
        // Raw values from -32768 to 32767 fit Sint16 unchanged.
        e.caxis.value = (Sint16)value;
        return e;
    }
    static SDL_Event PadButton(SDL_JoystickID id, int button, bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = id;
        e.cbutton.button = (Uint8)button;
        return e;
    }
    static SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = type;
        // All fingers share touch device 7; only fingerId tells them apart.
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event Window(Uint8 what) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
};
