#pragma once
// A Vulkan device on an X window and an engine context drawing into it:
// assets in a scratch folder, a world, the job system when asked and a
// renderer. For benchmarks run under an X server.

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "bench/common/place_entity.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "gpu/gpu.h"
#include "render/camera/camera.h"
#include "render/render.h"
#include "world/transform/transform.h"
#include "world/world.h"

namespace bench {

struct WindowApp {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    App app{};
};

// Opens the window and device and brings the context up; false (with the
// device's message on standard error) when any step fails.
inline bool WindowApp_Open(WindowApp* w, const char* scratch_name, int width, int height, bool jobs) {
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    w->window = SDL_CreateWindow("bench", 0, 0, width, height, 0);
    int vulkan = GPU_API_VULKAN;
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    w->device = w->window ? GPU_CreateDevice(w->window, error, sizeof error) : nullptr;
    if (!w->device) {
        fprintf(stderr, "no device: %s\n", error);
        return false;
    }
    std::string root = (std::filesystem::temp_directory_path() / scratch_name).string();
    std::filesystem::create_directories(root);
    if (!Asset_Init(&w->app, root.c_str(), w->device) || !World_Init(&w->app) ||
        (jobs && !Job_Init(&w->app, nullptr)) || !Render_Init(&w->app, w->device))
        return false;
    w->app.gpu = w->device;
    Screen_SetSize(&w->app, width, height);
    return true;
}

inline void WindowApp_Close(WindowApp* w) {
    if (!w->device) return;
    Render_Shutdown(&w->app);
    World_Clear(&w->app);
    World_Shutdown(&w->app);
    Job_Shutdown(&w->app);
    Asset_Shutdown(&w->app);
    GPU_DestroyDevice(w->device);
    SDL_DestroyWindow(w->window);
    w->device = nullptr;
}

// One frame as the player's loop draws it: the cameras into the back buffer,
// presented without waiting for vsync; `stats` (when given) gets the
// renderer's counts.
inline void WindowApp_Frame(WindowApp* w, RenderStats* stats = nullptr) {
    Transform_UpdateWorld(&w->app);
    GPU_WaitFrame(w->device);
    Render_Cameras(&w->app, GPU_BackBuffer(w->device), stats);
    GPU_Present(w->device, 0);
    Render_EndFrame(&w->app);
    Job_EndFrame(&w->app);
}

// An orthographic camera at (x, y, -10) seeing `size` units from the middle
// to the top edge.
inline Camera* WindowApp_AddCamera(WindowApp* w, float x, float y, float size) {
    Entity camera = PlaceEntity(&w->app, x, y);
    static_cast<Transform*>(Component_Get(&w->app, camera, KST_TYPE_TRANSFORM))->position[2] = -10.0f;
    Camera* c = static_cast<Camera*>(Component_Add(&w->app, camera, KST_TYPE_CAMERA));
    c->orthographic = 1;
    c->size = size;
    return c;
}

}  // namespace bench
