#pragma once
// The application started on a scratch data folder whose start scene a test
// writes, run frame by frame through the player loop on the shared X screen
// and driven by window events pushed into the window system's queue. The
// folder holds the game's input settings and DejaVu Sans when the suite
// defines KST_FONT_DEJAVU_SANS.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/window/window.h"
#include "gpu/gpu.h"
#include "player/app.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// Other tests share the X screen and move its pointer or stack windows over
// this one; the window system's own input and focus events would then land in
// the middle of a scripted gesture. Only the events a test pushes pass.
inline bool g_scene_loop_pushing = false;
inline int SceneLoopOnlyPushedInput(void*, SDL_Event* e) {
    switch (e->type) {
        case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
        case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTINPUT: case SDL_TEXTEDITING:
            return g_scene_loop_pushing;
        case SDL_WINDOWEVENT:
            switch (e->window.event) {
                case SDL_WINDOWEVENT_ENTER: case SDL_WINDOWEVENT_LEAVE:
                case SDL_WINDOWEVENT_FOCUS_GAINED: case SDL_WINDOWEVENT_FOCUS_LOST: return 0;
            }
            return 1;
    }
    return 1;
}

struct PlayerSceneLoop : ::testing::Test {
    KST_AppConfig config{};
    Project project{};
    std::filesystem::path dir;
    std::string data;
    App* app = nullptr;     // set once the start succeeded
    bool started = false;   // a start was tried: torn down even when it failed
    int pointer_x = 0, pointer_y = 0;

    // Writes the scene as "Assets/Scenes/Start.kstscene" and starts the
    // application on a Vulkan window of that size.
    void Start(const char* prefix, const std::string& scene_text, int width, int height) {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
        fs::create_directories(dir / "data/Assets/Scenes");
        fs::create_directories(dir / "data/ProjectSettings");
        fs::copy_file(Test_SourcePath("/game/data/ProjectSettings/Input.txt"),
                      dir / "data/ProjectSettings/Input.txt");
#ifdef KST_FONT_DEJAVU_SANS
        fs::create_directories(dir / "data/Assets/Fonts");
        fs::copy_file(KST_FONT_DEJAVU_SANS, dir / "data/Assets/Fonts/DejaVuSans.ttf");
#endif
        std::ofstream(dir / "data/Assets/Scenes/Start.kstscene") << scene_text;
        setenv("APPDATA", (dir / "appdata").string().c_str(), 1);
        const int vulkan[1] = {GPU_API_VULKAN};
        GPU_SetAPIs(vulkan, 1);
        data = (dir / "data").string();
        config.title = "KST scene";
        config.width = width;
        config.height = height;
        config.vsync = 0;
        config.product_name = "KST Scene";
        config.company_name = "KST Test Co";
        config.data_path = data.c_str();
        config.start_scene = "Assets/Scenes/Start.kstscene";
        project.config = &config;
        // A start that fails part way is torn down all the same, as the
        // player does: what it started (the audio thread) must not outlive it.
        started = true;
        ASSERT_EQ(Project_Create(&project), 1);
        app = &project.app;
        SDL_SetEventFilter(SceneLoopOnlyPushedInput, nullptr);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        if (started) Project_Destroy(&project);
        std::filesystem::remove_all(dir);
    }

    // The first entity of that name among those with a component of `type`, 0 none.
    Entity NamedWith(const char* name, int32_t type) {
        int32_t n = Component_Count(app, type);
        const Entity* entities = Component_Entities(app, type);
        for (int32_t i = 0; i < n; i++)
            if (const char* own = Entity_GetName(app, entities[i]); own && std::string(own) == name) return entities[i];
        return 0;
    }
    // The first entity with a RectTransform of that name, 0 none.
    Entity Named(const char* name) { return NamedWith(name, KST_TYPE_RECT_TRANSFORM); }
    // The first entity with a Transform of that name, 0 none.
    Entity Find(const char* name) { return NamedWith(name, KST_TYPE_TRANSFORM); }
    template <class T>
    T* Get(const char* name, int32_t type) {
        return static_cast<T*>(Component_Get(app, Named(name), type));
    }
    void Run(int frames = 1) {
        for (int i = 0; i < frames; i++) ASSERT_EQ(App_Run(app), 1);
    }

    // ---- pushed events, seen by the next frame
    Uint32 WindowId() { return SDL_GetWindowID(Window_Platform(app)); }
    void Push(SDL_Event e) {
        g_scene_loop_pushing = true;
        int pushed = SDL_PushEvent(&e);
        g_scene_loop_pushing = false;
        ASSERT_EQ(pushed, 1);
    }
    void Move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = pointer_x = x;
        e.motion.y = pointer_y = y;
        Push(e);
    }
    // The left button at the pointer; `clicks` counts as the window system does.
    void Button(bool down, int clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = Uint8(clicks);
        e.button.x = pointer_x;
        e.button.y = pointer_y;
        Push(e);
    }
    void Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = y;
        e.wheel.preciseY = float(y);
        Push(e);
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        Push(e);
    }
    // Up to 31 bytes of typed text in one event.
    void Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        Push(e);
    }

    // ---- a person's gestures, one frame per event
    void ClickAt(int x, int y) {
        Move(x, y);
        Run();
        Button(true);
        Run();
        Button(false);
        Run();
    }
    void Tap(SDL_Scancode code) {
        Key(code, true);
        Run();
        Key(code, false);
        Run();
    }

    // Under KST_SHOT_DIR, the window's part of the X screen as "<name>.png"
    // there; returns the file, or "" without the variable.
    std::string Shot(const char* name) {
        const char* folder = getenv("KST_SHOT_DIR");
        if (!folder) return "";
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(Window_Platform(app), &x, &y);
        SDL_GetWindowSize(Window_Platform(app), &w, &h);
        char crop[96];
        snprintf(crop, sizeof crop, "%dx%d+%d+%d", w, h, x, y);
        std::string file = std::string(folder) + "/" + name + ".png";
        EXPECT_EQ(system(("import -window root -crop " + std::string(crop) + " +repage " + file).c_str()), 0);
        return file;
    }
};
