#pragma once
// What the engine runs around the world's phases, handed to the world when it
// opens: the subsystems' steps per slot of the frame and the world-lifetime
// calls. The world calls them in the order given and knows no subsystem; the
// engine context (engine/engine_world.cpp) holds the engine's table.

#include <cstdint>

struct App;

// Where a step runs in World_Update.
enum WorldStepSlot : int32_t {
    WORLD_STEP_FRAME_BEGIN = 0,       // before the Update phase
    WORLD_STEP_AFTER_UPDATE = 1,      // after the Update phase, before the fixed steps
    WORLD_STEP_FIXED_STEP = 2,        // after each due fixed step's FixedUpdate phase
    WORLD_STEP_AFTER_FIXED_STEPS = 3, // after the fixed steps, before the LateUpdate phase
    WORLD_STEP_AFTER_LATE_UPDATE = 4, // after the LateUpdate phase, ending the frame
    WORLD_STEP_SLOT_COUNT = 5,
};

// The frame's times as the steps take them.
struct WorldStepTime {
    float delta;           // scaled frame delta
    float unscaled_delta;
    float fixed_delta;     // the fixed step (in WORLD_STEP_FIXED_STEP)
};

struct WorldStep {
    const char* name;
    int32_t marker;        // profiler sample around the step; 0 none
    void (*Run)(App* app, const WorldStepTime* time);
};

struct WorldHooks {
    const WorldStep* steps[WORLD_STEP_SLOT_COUNT];
    int32_t step_counts[WORLD_STEP_SLOT_COUNT];
    // After the world's own state (scene manager, events): the subsystems'
    // world state and the component types. 0 fails the open.
    int (*Open)(App* app);
    // World shutdown, before and after the event system goes.
    void (*CloseBeforeEvents)(App* app);
    void (*CloseAfterEvents)(App* app);
};
