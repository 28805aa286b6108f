// The splash screen's timeline, frames and drawing.

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/input/input.h"
#include "core/jobs/jobs.h"
#include "core/quality/quality.h"
#include "core/settings/player_settings.h"
#include "core/time/time.h"
#include "core/window/window.h"
#include "player/splash/splash.h"
#include "render/render.h"
#include "world/scene/scene_manager.h"

// Owned through app->splash from Splash_Start until Splash_Stop frees it. It holds a copy of the
// settings taken at start.
struct SplashState {
    SplashSettings settings;
    uint64_t start;        // performance-counter value
    AsyncOperation operation;  // the start scene's asynchronous load, 0 when none
};

namespace {

const float kMinLogoSeconds = 2.0f;
const float kFadeSeconds = 0.5f;

float LogoSeconds(const SplashLogo& logo) { return logo.duration > kMinLogoSeconds ? logo.duration : kMinLogoSeconds; }

// Only the first 0 to 8 logos are used, whatever logo_count says.
int LogoCount(const SplashSettings* s) { return std::clamp(s->logo_count, 0, 8); }

// Returns false for id 0, an unknown sprite, or a zero-sized one, which keeps the later divisions
// by width and height away from zero.
bool ReadSprite(App* app, uint32_t id, Sprite* out) {
    const Sprite* sprite = id ? Sprite_Get(app, id) : nullptr;
    if (!sprite) return false;
    *out = *sprite;
    return out->width > 0.0f && out->height > 0.0f;
}

uint32_t LoadImage(App* app, const char* text) {
    if (!text || !text[0]) return 0;
    char path[512];
    return Asset_ResolveForLoad(app, text, path, sizeof path) ? Sprite_Load(app, path) : 0;
}

// Draws a sprite so its centre lands on the screen centre, whatever its pivot
// (screen y grows downwards, pivots upwards).
void DrawCentred(App* app, uint32_t id, const Sprite& s, float screen_w, float screen_h, float scale_x,
                 float scale_y, const float color[4], int sort) {
    // For example, a 100 by 50 sprite with pivot (0, 0) at scale 1 on an 800 by 600 screen is
    // placed at (350, 325).
    const float x = screen_w * 0.5f - (0.5f - s.pivot_x) * s.width * scale_x;
    const float y = screen_h * 0.5f + (0.5f - s.pivot_y) * s.height * scale_y;
    Render_DrawSpriteScreen(app, id, x, y, scale_x, scale_y, color, 0, sort);
}

}  // namespace

// For example, logos lasting 1 and 3 seconds count as 2 and 3, giving 5.5 seconds with the fade.
float Splash_Duration(const SplashSettings* settings) {
    if (!settings) return 0.0f;
    const int count = LogoCount(settings);
    if (count == 0) return 2.0f + kFadeSeconds;
    float total = 0.0f;
    for (int i = 0; i < count; ++i) total += LogoSeconds(settings->logos[i]);
    return total + kFadeSeconds;
}

// Returns -1 with opacity 0 outside every logo's slot, as during the final fade. Opacity rises
// over a slot's first half second and falls over its last: in a 2 second slot it is 0.5 at 0.25 s
// and 0.2 at 1.9 s.
int Splash_LogoAt(const SplashSettings* settings, float t, float* alpha) {
    if (alpha) *alpha = 0.0f;
    if (!settings) return -1;
    float start = 0.0f;
    for (int i = 0; i < LogoCount(settings); ++i) {
        const float duration = LogoSeconds(settings->logos[i]);
        if (t >= start && t < start + duration) {
            const float local = t - start;
            float a = std::min({2.0f * local, 2.0f * (duration - local), 1.0f});
            if (alpha) *alpha = a > 0.0f ? a : 0.0f;
            return i;
        }
        start += duration;
    }
    return -1;
}

int Splash_Start(App* app, const SplashSettings* settings, const char* start_scene) {
    // Returns 0, meaning no splash, when showing is off, there is no device, a splash already
    // runs, or allocation fails. The caller then loads the start scene itself.
    if (!app || !settings || !settings->show || !app->gpu || app->splash) return 0;
    SplashState* splash = (SplashState*)SDL_calloc(1, sizeof(SplashState));
    if (!splash) return 0;
    splash->settings = *settings;
    if (start_scene) {
        // Read and build the scene meanwhile, but switch to it only at the end.
        splash->operation = SceneManager_LoadSceneAsync(app, start_scene, 0);
        if (splash->operation) AsyncOperation_SetAllowSceneActivation(app, splash->operation, 0);
    }
    splash->start = SDL_GetPerformanceCounter();
    app->splash = splash;
    return 1;
}

void Splash_Stop(App* app) {
    if (!app || !app->splash) return;
    SDL_free(app->splash);
    app->splash = nullptr;
}

int Splash_IsPlaying(App* app) { return app && app->splash ? 1 : 0; }

// Returns 1 while the splash continues, 0 once it ends or when there is none, and -1 when the
// window closed. Time, world and UI do not advance here.
int Splash_PlayFrame(App* app) {
    SplashState* splash = app ? app->splash : nullptr;
    if (!splash) return 0;

    GPU_WaitFrame(app->gpu);
    Input_BeginFrame(app);
    if (!Window_PollEvents(app)) return -1;
    Input_EndEvents(app);

    const uint64_t frequency = SDL_GetPerformanceFrequency();
    // A zero frequency is treated as 1 so that the division stays defined.
    const float t = (float)((double)(SDL_GetPerformanceCounter() - splash->start) / (double)(frequency ? frequency : 1));
    GPURenderTarget target = GPU_BackBuffer(app->gpu);
    Splash_Draw(app, splash, t, target);
    GPU_Present(app->gpu, Quality_GetVSyncCount(app));
    Render_EndFrame(app);
    Job_EndFrame(app);

    if (t < Splash_Duration(&splash->settings)) {
        SceneManager_Update(app);
        return 1;
    }
    // Time is up: let the scene switch in; hold the black picture until it has.
    if (splash->operation) AsyncOperation_SetAllowSceneActivation(app, splash->operation, 1);
    SceneManager_Update(app);
    if (splash->operation && !AsyncOperation_IsDone(app, splash->operation)) return 1;

    Splash_Stop(app);
    Time_ResetCounters(app);  // the first game frame's delta starts now
    return 0;
}

// Layers are drawn by sort order: the backdrop square (-1), the background image (0), the current
// logo (1), and the final fade to black (2).
void Splash_Draw(App* app, const SplashState* splash, float t, GPURenderTarget target) {
    if (!app || !splash) return;
    const int screen_w = target.width;
    const int screen_h = target.height;
    if (screen_w <= 0 || screen_h <= 0) return;
    const uint32_t square_id = Sprite_Square(app);
    Sprite square;
    if (!ReadSprite(app, square_id, &square)) return;

    const SplashSettings& s = splash->settings;
    const float W = (float)screen_w, H = (float)screen_h;
    const float total = Splash_Duration(&s);

    float logo_zoom = 0.0f, background_zoom = 0.0f;
    if (s.animation == 1) {
        logo_zoom = background_zoom = 0.5f;
    } else if (s.animation == 2) {
        logo_zoom = s.zoom[0];
        background_zoom = s.zoom[1];
    }

    Sprite background;
    const uint32_t background_id = LoadImage(app, s.background_image);
    const bool has_background = ReadSprite(app, background_id, &background);

    float backdrop[4] = {s.background[0], s.background[1], s.background[2], 1.0f};
    if (has_background) {
        const float level = s.style == 1 ? 1.0f : 0.0f;  // white for dark on light, black otherwise
        backdrop[0] = backdrop[1] = backdrop[2] = level;
    }
    DrawCentred(app, square_id, square, W, H, W / square.width, H / square.height, backdrop, -1);

    if (has_background) {
        // The background covers the screen using the larger fit scale, and grows by up to 20%
        // times its zoom over the whole splash.
        const float base = std::max(H / background.height, W / background.width);
        const float grow = 1.0f + 0.2f * background_zoom * std::min(t / total, 1.0f);
        const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f - s.overlay};
        DrawCentred(app, background_id, background, W, H, grow * base, grow * base, color, 0);
    }

    float opacity = 0.0f;
    const int logo = Splash_LogoAt(&s, t, &opacity);
    if (logo >= 0 && s.logos[logo].image[0] && opacity > 0.0f) {
        Sprite image;
        const uint32_t logo_id = LoadImage(app, s.logos[logo].image);
        if (ReadSprite(app, logo_id, &image)) {
            float logo_start = 0.0f;
            for (int i = 0; i < logo; ++i) logo_start += LogoSeconds(s.logos[i]);
            const float duration = LogoSeconds(s.logos[logo]);
            // For example, a 400 by 200 logo on a 1920 by 1080 screen gets min(4.32, 3.84, 1),
            // which is 1.
            const float base = std::min({0.8f * H / image.height, 0.8f * W / image.width, H / 1080.0f});
            const float grow = 1.0f + logo_zoom * 0.2f * (t - logo_start) / duration;
            const float color[4] = {1.0f, 1.0f, 1.0f, opacity};
            DrawCentred(app, logo_id, image, W, H, grow * base, grow * base, color, 1);
        }
    }

    // u is the time into the final half second; the black reaches full opacity at its end and is
    // 0.5 at u = 0.25.
    const float u = t - (total - kFadeSeconds);
    if (u > 0.0f) {
        const float black[4] = {0.0f, 0.0f, 0.0f, std::min(2.0f * u, 1.0f)};
        DrawCentred(app, square_id, square, W, H, W / square.width, H / square.height, black, 2);
    }
    Render_DrawOverlay(app, target, 0.0f, 0.0f, float(screen_w), float(screen_h), nullptr);
}
