#pragma once
// The engine context: one record per running engine, passed first to nearly
// every engine function. Each subsystem owns exactly one member: it makes it
// in its init call (or on first use) and frees it in its shutdown call.

#include <cstdint>
#include "core/jobs/job_settings.h"

struct SplashSettings;

// Start-up configuration, filled by the caller before App_Create and only read
// by the engine. Strings and arrays belong to the caller and outlive the engine.
struct KST_AppConfig {
    const char* title;            // window title; null gives the engine's default
    int32_t width;                // 0 or less gives 1280
    int32_t height;               // 0 or less gives 720
    uint32_t vsync;               // player "vsync" setting (0 or 1)
    int32_t fullscreen_mode;      // 0 windowed, 1 fullscreen window, 2 exclusive
    uint32_t fixed_size;          // non-zero: the window cannot be resized
    const char* data_path;        // data folder; null means "."
    const char* start_scene;      // first scene to load; null: none
    const char* const* scenes;    // build list, relative to the data folder
    int32_t scene_count;
    const char* company_name;
    const char* product_name;
    const SplashSettings* splash; // null: no splash
    KST_JobSettings jobs;
    const char* version;
    uint32_t development_build;
    uint32_t editor;
    const char* define_symbols;
};

// Subsystem states; each is defined by its owning module.
struct WindowState;
struct AudioState;
struct AnimationState;
struct InputState;
struct Time;
struct WebRequestState;
struct JobSystem;
struct World;
struct GPUDevice;
struct Renderer;
struct AssetDatabase;
struct UIState;
struct EventSystem;
struct Physics2DState;
struct TilemapState;
struct ParticleState;
struct VolumeProfileState;
struct TagManager;
struct LinePointsStore;
struct EntityListState;
struct SpriteLibraryState;
struct SpriteShapeState;
struct IK2DState;
struct VirtualCameraState;
struct PlayerPrefs;
struct Profiler;
struct QualityState;
struct SplashState;
struct TimelineState;
struct NavigationState;
struct TweenState;
struct FeedbackState;
struct OnlineClient;
struct AppHooks;

struct App {
    const KST_AppConfig* config;
    WindowState* window;
    AudioState* audio;
    AnimationState* animation;
    InputState* input;
    Time* time;
    WebRequestState* web_requests;
    JobSystem* jobs;
    World* world;
    GPUDevice* gpu;
    Renderer* renderer;
    AssetDatabase* assets;
    UIState* ui;
    EventSystem* events;
    Physics2DState* physics2d;
    TilemapState* tilemaps;
    ParticleState* particles;
    VolumeProfileState* volume_profiles;
    TagManager* tags;
    LinePointsStore* line_points;
    EntityListState* entity_lists;
    SpriteLibraryState* sprite_libraries;
    SpriteShapeState* sprite_shapes;
    IK2DState* ik2d;
    VirtualCameraState* virtual_cameras;
    PlayerPrefs* prefs;
    Profiler* profiler;
    QualityState* quality;
    SplashState* splash;
    TimelineState* timeline;
    NavigationState* navigation;
    uint8_t profiling;
    int32_t screen_width;
    int32_t screen_height;
    uint8_t quit_requested;
    uint8_t paused;
    uint8_t cursor_hidden;
    void* custom_cursor;          // platform cursor handle
    uint32_t cursor_serial;
    int32_t target_frame_rate;    // 0 or -1: none
    int32_t fullscreen_mode;
    uint64_t last_frame_start_ns;
    uint8_t last_frame_start_set;
    char persistent_data_path[1024];
    TweenState* tweens;
    FeedbackState* feedback;
    OnlineClient* online;
    const AppHooks* hooks;        // calls above the core (core/app_hooks.h); set by the engine layer
};

using GameRegisterTypesFunc = void (*)(App* app);

// What the player hands to Project_Create / Project_Destroy.
struct Project {
    const KST_AppConfig* config;
    App app;
    GameRegisterTypesFunc register_types;
};
