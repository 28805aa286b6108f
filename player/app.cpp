/*
 * Drives the engine's life over one App. App_Create brings the subsystems up in a fixed order from
 * the project's configuration. App_Run performs one frame and returns 0 when the run should end.
 * App_Destroy ends the subsystems in order. While a splash is playing, App_Run hands the whole
 * frame to the splash, so the world, UI and camera work wait until the splash is over.
 */
#include "player/app.h"

#include <cstdio>
#include <cstring>

#include "animation/animation.h"
#include "assets/asset_database.h"
#include "audio/audio.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "core/application/application.h"
#include "core/input/input.h"
#include "core/jobs/jobs.h"
#include "core/prefs/prefs.h"
#include "core/profiler/profiler.h"
#include "core/quality/quality.h"
#include "player/splash/splash.h"
#include "core/time/time.h"
#include "core/window/window.h"
#include "gpu/gpu.h"
#include "navigation/navigation.h"
#include "online/online.h"
#include "physics2d/physics2d.h"
#include "render/post/post.h"
#include "render/render.h"
#include "sprites/sprites.h"
#include "tilemap/tilemap.h"
#include "timeline/timeline.h"
#include "ui/ui.h"
#include "world/lists/entity_lists.h"
#include "world/scene/scene_manager.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

// Joins a settings file name onto the configuration's data path, or onto "." when there is no
// configuration or data path. For example, "Game_Data" and "ProjectSettings/Audio.txt" give
// "Game_Data/ProjectSettings/Audio.txt". snprintf truncates a longer result to size.
static void SettingsPath(const App* app, const char* name, char* out, size_t size) {
    const char* data = (app->config && app->config->data_path) ? app->config->data_path : ".";
    snprintf(out, size, "%s/%s", data, name);
}

// Profiler samples are only opened while profiling is on.
static void BeginSample(App* app, ProfilerMarker marker) {
    if (app->profiling) Profiler_BeginSample(app, marker);
}
static void EndSample(App* app) {
    if (app->profiling) Profiler_EndSample(app, PROFILER_MARKER_NONE);
}

// Returns 0 at the first failing step, without undoing the earlier steps, so the caller still runs
// App_Destroy. The results of the settings loaders are not checked, so a missing settings file
// does not stop start-up.
int App_Create(App* app, Project* project) {
    if (!app || !project || !project->config) return 0;
    const KST_AppConfig* config = project->config;
    app->config = config;
    char path[1024];

    Time_Init(app);
    KST_JobSettings jobs = config->jobs;
    Job_Init(app, &jobs);
    PlayerPrefs_Open(app, config->company_name, config->product_name, 0);
    World_Init(app);
    if (project->register_types) project->register_types(app);

    int width = config->width;
    int height = config->height;
    int mode = config->fullscreen_mode;
    // The saved screen settings may overwrite the configured width, height and fullscreen mode in
    // place.
    Screen_ApplySavedSettings(app, &width, &height, &mode);
    {
        // The window reads the mode from the configuration; lend it the saved
        // one for the call only.
        KST_AppConfig with_saved_mode = *config;
        with_saved_mode.fullscreen_mode = mode;
        app->config = &with_saved_mode;
        int created = Window_Create(app, config->title, width, height);
        app->config = config;
        if (!created) return 0;
    }

    // Input must exist before its settings load and before the window hooks its events into it.
    if (!Input_Init(app)) return 0;
    SettingsPath(app, "ProjectSettings/Input.txt", path, sizeof path);
    Input_LoadSettings(app, path);
    Window_InitInput(app);

    if (!UI_Init(app)) return 0;
    Audio_Init(app, 1);
    if (!Animation_Init(app)) return 0;

    char error[512];
    memset(error, 0, sizeof error);
    // The device is made from the window's platform handle, so it needs the window created above.
    // On failure, the text written into error is printed.
    app->gpu = GPU_CreateDevice(Window_Platform(app), error, sizeof error);
    if (!app->gpu) {
        fprintf(stderr, "[KST_App] GPU: %s\n", error);
        return 0;
    }
    if (!Asset_Init(app, config->data_path, app->gpu)) return 0;
    if (!Render_Init(app, app->gpu)) return 0;
    Asset_SetDefineSymbols(app, config->define_symbols);

    SettingsPath(app, "ProjectSettings/Graphics.txt", path, sizeof path);
    if (!Render_LoadSettings(app, path)) fprintf(stderr, "[KST_App] Okunamadi: %s\n", path);
    SettingsPath(app, "ProjectSettings/TagManager.txt", path, sizeof path);
    TagManager_Load(app, path);
    SettingsPath(app, "ProjectSettings/Physics2D.txt", path, sizeof path);
    Physics2D_LoadSettings(app, path);
    SettingsPath(app, "ProjectSettings/Navigation.txt", path, sizeof path);
    NavMesh_LoadSettings(app, path);
    SettingsPath(app, "ProjectSettings/Audio.txt", path, sizeof path);
    Audio_LoadSettings(app, path);

    // The light scale comes from the Graphics settings loaded above, so the quality settings must
    // load after them.
    float light_scale = Render_GetLightRenderScale(app);
    QualitySettings quality;
    memset(&quality, 0, sizeof quality);
    SettingsPath(app, "ProjectSettings/Quality.txt", path, sizeof path);
    QualitySettings_Load(&quality, path, config->vsync, light_scale);
    Quality_Init(app, &quality, -1);

    // The build list is the configured scene list when it has entries, or else a one-entry list
    // holding the start scene. With neither, creation succeeds with no scene.
    if (config->scene_count > 0) {
        SceneManager_SetBuildScenes(app, config->scenes, config->scene_count);
    } else if (config->start_scene) {
        const char* only[1] = {config->start_scene};
        SceneManager_SetBuildScenes(app, only, 1);
    } else {
        return 1;  // an engine without scenes
    }
    if (!config->start_scene) return 1;

    // When the splash starts, it has taken over the start scene's load, so the direct load below
    // is skipped.
    if (Splash_Start(app, config->splash, config->start_scene)) return 1;

    char scene_error[512];
    scene_error[0] = 0;
    // A failed start-scene load is reported with the data path joined to the scene name, but
    // creation still succeeds.
    if (SceneManager_LoadStart(app, config->start_scene, scene_error, sizeof scene_error) < 0) {
        char joined[1100];
        snprintf(joined, sizeof joined, "%s/%s", config->data_path ? config->data_path : ".", config->start_scene);
        fprintf(stderr, "[KST_App] Sahne yuklenemedi (%s): %s\n", joined, scene_error);
    }
    return 1;
}

// Returns 0 on a null app, a quit request, a lost device or a closed window. The frame order is:
// wait for the GPU, gather input, update UI, time, web, online and world, resolve transforms, draw
// UI and cameras, present, then audio, jobs and scene loading.
int App_Run(App* app) {
    if (!app) return 0;
    if (Application_QuitRequested(app)) return 0;
    // A lost device draws nothing more and never comes back: the run ends
    // as after a quit, so preferences are written and nothing is torn down
    // in the middle of a frame.
    if (GPU_DeviceLost(app->gpu)) {
        fprintf(stderr, "GPU cihazi kayboldu (%s): oyun kapaniyor.\n", GPU_APIName(GPU_ActiveAPI()));
        return 0;
    }
    if (Splash_IsPlaying(app)) return Splash_PlayFrame(app) < 0 ? 0 : 1;  // -1: the window closed

    Application_WaitForTargetFrame(app);
    Profiler_BeginFrame(app);
    BeginSample(app, PROFILER_MARKER_FRAME);

    BeginSample(app, PROFILER_MARKER_PRESENT);
    GPU_WaitFrame(app->gpu);
    EndSample(app);

    BeginSample(app, PROFILER_MARKER_INPUT);
    Input_BeginFrame(app);
    // A closing window ends both open samples (input and frame) so the profiler frame stays
    // balanced, and that frame is reported with zero counts.
    if (!Window_PollEvents(app)) {
        EndSample(app);
        EndSample(app);
        Profiler_EndFrame(app, 0, 0, 0);
        return 0;
    }
    Input_EndEvents(app);
    EndSample(app);

    int width = 0, height = 0;
    Window_GetPixelSize(app, &width, &height);
    Screen_SetSize(app, width, height);

    BeginSample(app, PROFILER_MARKER_UI_UPDATE);
    UI_Update(app, width, height);
    EndSample(app);

    Time_Update(app);
    WebRequest_Update(app);
    Online_Update(app);
    World_Update(app);

    BeginSample(app, PROFILER_MARKER_TRANSFORM_UPDATE_WORLD);
    Transform_UpdateWorld(app);
    EndSample(app);

    BeginSample(app, PROFILER_MARKER_UI_RENDER);
    Window_GetPixelSize(app, &width, &height);
    UI_Render(app, width, height);
    EndSample(app);

    GPURenderTarget target = GPU_BackBuffer(app->gpu);
    RenderStats stats;
    memset(&stats, 0, sizeof stats);
    // stats starts zeroed and is filled by camera rendering; its counts reach the profiler at the
    // end of the frame.
    Render_Cameras(app, target, &stats);

    BeginSample(app, PROFILER_MARKER_PRESENT);
    GPU_Present(app->gpu, Quality_GetVSyncCount(app));
    EndSample(app);

    Render_EndFrame(app);

    BeginSample(app, PROFILER_MARKER_AUDIO);
    Audio_Update(app);
    EndSample(app);

    Job_EndFrame(app);

    BeginSample(app, PROFILER_MARKER_SCENE_LOAD);
    SceneManager_Update(app);
    EndSample(app);
    EndSample(app);  // Frame

    Profiler_EndFrame(app, int(stats.draw_calls), int(stats.triangles), int(stats.quad_instances + stats.mesh_instances));
    return 1;
}

// Always returns 1. Outstanding jobs finish and any splash is freed before anything is torn down.
int App_Destroy(App* app) {
    if (!app) return 1;
    Job_CompleteAll(app);
    Splash_Stop(app);
    // Preferences are written before the world is torn down, so a teardown
    // that fails cannot lose them; PlayerPrefs_Close below writes only what
    // the teardown's own hooks change.
    const char* prefs_path = PlayerPrefs_Path(app);
    if (prefs_path && prefs_path[0]) PlayerPrefs_Save(app);
    World_Clear(app);
    World_Shutdown(app);
    Job_Shutdown(app);
    Physics2D_Shutdown(app);
    Tilemap_Shutdown(app);
    VolumeProfiles_Shutdown(app);
    TagManager_Shutdown(app);
    Lines_Shutdown(app);
    IK2D_Shutdown(app);
    NavMesh_Shutdown(app);
    VirtualCameras_Shutdown(app);
    PlayerPrefs_Close(app);
    Profiler_Shutdown(app);
    SpriteLibraries_Shutdown(app);
    SpriteShapes_Shutdown(app);
    EntityLists_Shutdown(app);
    Feedback_Shutdown(app);
    Timeline_Shutdown(app);
    Online_Shutdown(app);
    WebRequest_Shutdown(app);
    Quality_Shutdown(app);
    Render_Shutdown(app);
    Asset_Shutdown(app);
    Input_Shutdown(app);
    Audio_Shutdown(app);
    UI_Shutdown(app);
    Animation_Shutdown(app);
    // The device goes after assets and render, which were handed it at creation, and before the
    // window it was made from.
    if (app->gpu) {
        GPU_DestroyDevice(app->gpu);
        app->gpu = nullptr;
    }
    Window_Destroy(app);
    Time_Shutdown(app);
    return 1;
}

int Project_Create(Project* project) { return project ? App_Create(&project->app, project) : 0; }

// Runs frames until App_Run returns 0, then returns 1 however the run ended.
int Project_Run(Project* project) {
    if (!project) return 0;
    while (App_Run(&project->app)) {
    }
    return 1;
}

int Project_Destroy(Project* project) {
    if (project) App_Destroy(&project->app);
    return 1;
}
