#pragma once
// An engine context with a world, the input layer (the game's input actions)
// and a UI state on an 800 x 600 screen, fed frame by frame with hand-made
// SDL events: each frame runs the input step and then the frame pass, as the
// application does.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "core/input/input.h"
#include "ui/clock/ui_clock.h"
#include "ui/input/ui_input.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

// What the named callbacks saw, in call order: "name" or "name=value".
inline std::vector<std::string>& CallbackLog() {
    static std::vector<std::string> log;
    return log;
}

struct UIInputFixture : ::testing::Test {
    static constexpr int kWidth = 800, kHeight = 600;
    App app{};
    KST_AppConfig config{};
    Entity canvas = 0;

    void SetUp() override {
        app.config = &config;
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Event_Init(&app), 1);
        ASSERT_EQ(Input_Init(&app), 1);
        Input_LoadSettings(&app, Test_SourcePath("/game/data/ProjectSettings/Input.txt").c_str());
        ASSERT_EQ(UI_Init(&app), 1);
        UI_SetClockOverride(1, 1000);
        UI_SetDpiOverride(0);
        CallbackLog().clear();
        Callback_Register(&app, "clicked", [](App*, uint64_t, const NamedCallback* self) {
            CallbackLog().push_back(self->name);
        });
        Callback_Register(&app, "changed", [](App*, uint64_t, float v, const NamedCallback* self) {
            CallbackLog().push_back(std::string(self->name) + "=" + std::to_string(v));
        });
        canvas = MakeCanvas();
    }
    void TearDown() override {
        UI_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Input_Shutdown(&app);
        Event_Shutdown(&app);
        UI_SetClockOverride(0, 0);
        UI_SetDpiOverride(0);
    }

    template <class T>
    T* Add(Entity e, int32_t type) {
        return static_cast<T*>(Component_Add(&app, e, type));
    }
    template <class T>
    T* Get(Entity e, int32_t type) {
        return static_cast<T*>(Component_Get(&app, e, type));
    }
    // A screen-overlay canvas whose units are window pixels.
    Entity MakeCanvas(int sort_order = 0) {
        Entity e = Entity_Create(&app);
        Canvas* c = Add<Canvas>(e, KST_TYPE_CANVAS);
        c->scale_mode = 0;
        c->sort_order = sort_order;
        return e;
    }
    // A rectangle at window pixels (x, y) from its parent's top-left corner,
    // w x h, with a raycast image unless `image` is false.
    Entity Rect(Entity parent, float x, float y, float w, float h, bool image = true) {
        Entity e = Entity_Create(&app);
        Transform_SetParent(&app, e, parent);
        RectTransform* r = Add<RectTransform>(e, KST_TYPE_RECT_TRANSFORM);
        r->anchor_min[0] = r->anchor_max[0] = 0;
        r->anchor_min[1] = r->anchor_max[1] = 1;
        r->pivot[0] = 0;
        r->pivot[1] = 1;
        r->anchored_position[0] = x;
        r->anchored_position[1] = -y;
        r->size_delta[0] = w;
        r->size_delta[1] = h;
        if (image) Add<Image>(e, KST_TYPE_IMAGE);
        return e;
    }
    RectTransform* RectOf(Entity e) { return Get<RectTransform>(e, KST_TYPE_RECT_TRANSFORM); }
    static void Bind(EventField* field, const char* callback, int32_t mode = EVENT_ARG_NONE) {
        std::memset(field, 0, sizeof *field);
        std::strcpy(field->bindings[0].callback, callback);
        field->bindings[0].mode = mode;
        field->count = 1;
    }

    // ---- events
    // Button events carry the pointer's place, as the window system's do.
    int mouse_x = 0, mouse_y = 0;
    SDL_Event Motion(int x, int y) {
        mouse_x = x;
        mouse_y = y;
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    SDL_Event Mouse(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.x = mouse_x;
        e.button.y = mouse_y;
        e.button.button = Uint8(button);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    static SDL_Event Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.preciseY = float(y);
        return e;
    }
    static SDL_Event Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        return e;
    }

    // One frame: the events, the input step, then the frame pass.
    template <typename... Events>
    void Frame(const Events&... events) {
        Input_BeginFrame(&app);
        (Input_ProcessEventAged(&app, &events, 0), ...);
        Input_EndEvents(&app);
        UI_Update(&app, kWidth, kHeight);
        UI_Render(&app, kWidth, kHeight);
    }
    void Render() { UI_Render(&app, kWidth, kHeight); }
    // Move there, press, release: three frames.
    void ClickAt(int x, int y, int button = 1) {
        Frame(Motion(x, y));
        Frame(Mouse(button, true));
        Frame(Mouse(button, false));
    }
    // Press at one point, move to another in steps, release there.
    void DragFromTo(int x0, int y0, int x1, int y1, int steps = 4, int button = 1) {
        Frame(Motion(x0, y0));
        Frame(Mouse(button, true));
        for (int i = 1; i <= steps; i++)
            Frame(Motion(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
        Frame(Mouse(button, false));
    }
    const UIInteraction* Record(Entity e) { return UI_FindInteraction(app.ui, e); }
    UIState* UI() { return app.ui; }
};
