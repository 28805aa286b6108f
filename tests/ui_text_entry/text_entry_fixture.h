#pragma once
// A UI with the input state: fields are built on a screen canvas, frames of
// hand-made key, text and mouse events are fed to the editing calls, and the
// pointer reaches the canvas the way the input pass hands it over.

#include <SDL2/SDL.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/input/input.h"
#include "tests/common/utf8_check.h"
#include "tests/ui_draw/ui_draw_fixture.h"
#include "ui/input_field/input_field.h"

struct TextEntryFixture : UIDrawFixture {
    KST_AppConfig config{};
    Entity canvas = 0;

    void SetUp() override {
        UIDrawFixture::SetUp();
        app.config = &config;
        ASSERT_EQ(Input_Init(&app), 1);
        MakeCanvas(&canvas);
        UI()->update_started = 1;
        UI_SetClockOverride(1, 100000);
    }
    void TearDown() override {
        Input_Shutdown(&app);
        UIDrawFixture::TearDown();
    }

    // A field with a text child of the same size, holding `value`.
    Entity Field(const char* value, int content_type = 0, int line_type = 0, float w = 400, float h = 40,
                 Entity* text_entity = nullptr) {
        Entity e = Box(canvas, w, h);
        AddImage(e);
        Entity text = Box(e, w, h);
        UIText* t = Add<UIText>(text, KST_TYPE_UI_TEXT);
        t->font = font;
        t->font_size = 20;
        InputField* f = Add<InputField>(e, KST_TYPE_INPUT_FIELD);
        f->text_component = text;
        f->content_type = content_type;
        f->line_type = line_type;
        std::strcpy(f->text, value);
        if (text_entity) *text_entity = text;
        return e;
    }
    InputField* FieldOf(Entity e) { return static_cast<InputField*>(Component_Get(&app, e, KST_TYPE_INPUT_FIELD)); }
    const UIInteraction* Record(Entity e) { return UI_FindInteraction(UI(), e); }

    static SDL_Event Key(int scancode, bool down) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_Scancode(scancode);
        return e;
    }
    static SDL_Event Typed(const char* text) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        return e;
    }
    static SDL_Event Motion(float x, float y) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEMOTION;
        e.motion.x = int(x);
        e.motion.y = int(y);
        return e;
    }

    // One input frame at `ms` on the UI clock: flags of the previous frame
    // cleared, the events read, then the editing keys run.
    template <typename... Events>
    void KeyFrame(uint64_t ms, const Events&... events) {
        UI_SetClockOverride(1, ms);
        for (int32_t i = 0; i < UI()->interaction_capacity; i++) {
            UIInteraction* r = &UI()->interactions[i];
            r->clicked = r->submitted = r->end_edit = r->value_changed = 0;
        }
        Input_BeginFrame(&app);
        (Input_ProcessEventAged(&app, &events, 0), ...);
        Input_EndEvents(&app);
        EditKeyboard(&app, UI());
    }

    // Presses the keys together in one frame and lets them go in the next.
    void Tap(std::initializer_list<int> keys, uint64_t ms = 200000) {
        Input_BeginFrame(&app);
        for (int k : keys) {
            SDL_Event e = Key(k, true);
            Input_ProcessEventAged(&app, &e, 0);
        }
        Input_EndEvents(&app);
        UI_SetClockOverride(1, ms);
        EditKeyboard(&app, UI());
        Input_BeginFrame(&app);
        for (int k : keys) {
            SDL_Event e = Key(k, false);
            Input_ProcessEventAged(&app, &e, 0);
        }
        Input_EndEvents(&app);
    }

    // Lays out and draws a frame, then puts the mouse position on every
    // screen canvas as the input pass's pointer.
    void Render() {
        UI_Render(&app, 1920, 1080);
        InputVec2 mouse = Input_MousePosition(&app);
        for (int32_t i = 0; i < UI()->canvas_root_count; i++) {
            UICanvasRoot* root = &UI()->canvas_roots[i];
            if (root->root_space != UI_SPACE_SCREEN) continue;
            root->has_pointer = 1;
            root->pointer[0] = mouse.x;
            root->pointer[1] = mouse.y;
        }
    }
    // Window pixels of the caret stop before character `k` of the edited
    // field, halfway up its line.
    void StopPixel(Entity field, int32_t k, float out[2]) {
        EditLayout layout;
        int ok = EditLayoutOf(&app, UI(), FieldOf(field), &layout) && k < layout.stop_count;
        if (!ok) EditLayout_Free(&layout);
        ASSERT_TRUE(ok);
        const UIHitRect& r = UI()->hit_rects[layout.hit_index];
        float u = layout.anchor[0] + layout.stops[k].x;
        float v = layout.anchor[1] + layout.stops[k].y + (layout.ascent + layout.descent) / 2;
        out[0] = r.origin[0] + r.x_axis[0] * u + r.y_axis[0] * v;
        out[1] = r.origin[1] + r.x_axis[1] * u + r.y_axis[1] * v;
        EditLayout_Free(&layout);
    }
    // A left press at that pixel at `ms`: the mouse moves there, the frame
    // is drawn and the caret is placed as a click.
    void ClickAt(const float at[2], uint64_t ms, bool shift = false) {
        UI_SetClockOverride(1, ms);
        Input_BeginFrame(&app);
        SDL_Event motion = Motion(at[0], at[1]);
        Input_ProcessEventAged(&app, &motion, 0);
        if (shift) {
            SDL_Event down = Key(225, true);
            Input_ProcessEventAged(&app, &down, 0);
        }
        Input_EndEvents(&app);
        Render();
        EditPointer(&app, UI(), 1);
        if (shift) {
            Input_BeginFrame(&app);
            SDL_Event up = Key(225, false);
            Input_ProcessEventAged(&app, &up, 0);
            Input_EndEvents(&app);
        }
    }
};

// The same with SDL's video layer, which holds the clipboard: in the process
// with the dummy driver, through the X server's selection under x11.
struct TextEntryClipboardFixture : TextEntryFixture {
    void SetUp() override {
        TextEntryFixture::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        TextEntryFixture::TearDown();
    }
    static std::string ClipboardText() {
        char* text = SDL_GetClipboardText();
        std::string s = text ? text : "";
        SDL_free(text);
        return s;
    }
};

inline bool ValidUtf8(const std::string& s) { return Test_DecodeUtf8(s, nullptr); }
