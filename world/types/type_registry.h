#pragma once
// Component type registry: every component type is described by one constant
// KST_TypeDesc; registering it gives the type its number and its pool.

#include <cstddef>
#include <cstdint>
#include "world/entity/entity.h"

struct App;

// Serialized field kinds. The names (field_kind_names) are the kind words of
// scene files, in this order.
enum KST_FIELD_KIND : uint32_t {
    FIELD_FLOAT = 0,
    FIELD_FLOAT2 = 1,
    FIELD_FLOAT3 = 2,
    FIELD_FLOAT4 = 3,
    FIELD_INT = 4,
    FIELD_UINT = 5,
    FIELD_BOOL = 6,
    FIELD_ENTITY = 7,
    FIELD_COLOR = 8,
    FIELD_SPRITE = 9,
    FIELD_SORTING_LAYER = 10,
    FIELD_MESH = 11,
    FIELD_MATERIAL = 12,
    FIELD_TEXT = 13,
    FIELD_FONT = 14,
    FIELD_EVENT = 15,
    FIELD_PREFAB = 16,
    FIELD_AUDIO = 17,
    FIELD_ANIMATOR_CONTROLLER = 18,
    FIELD_PHYSICS_MATERIAL2D = 19,
    FIELD_TILE = 20,
    FIELD_TILEMAP_CELLS = 21,
    FIELD_MINMAX_CURVE = 22,
    FIELD_MINMAX_GRADIENT = 23,
    FIELD_VOLUME_PROFILE = 24,
    FIELD_LINE_POINTS = 25,
    FIELD_ENTITY_LIST = 26,
    FIELD_SPRITE_LIBRARY = 27,
    FIELD_SPRITE_LIBRARY_ENTRIES = 28,
    FIELD_SPRITE_SHAPE_PROFILE = 29,
    FIELD_TIMELINE_ASSET = 30,
    FIELD_SIGNAL_ASSET = 31,
    FIELD_NAVMESH_DATA = 32,
    FIELD_FEEDBACKS = 33,
    FIELD_KIND_COUNT = 34,
};

extern const char* const field_kind_names[FIELD_KIND_COUNT];

// Bytes of a text field (NUL-terminated inside).
enum { FIELD_TEXT_BYTES = 4096 };

// One entry of a type's field table.
struct KST_FieldDesc {
    const char* name;     // key in scene files, lower snake case ("option_images[0]")
    uint32_t kind;        // KST_FIELD_KIND
    uint64_t offset;      // byte offset in the record
};

// Argument of the three phase callbacks: items [first, end) of the pool's
// arrays, all inside its active range.
struct PhaseBatch {
    void* components;         // the pool's records (record size apart)
    const Entity* entities;   // the pool's handles
    int32_t first;
    int32_t end;              // exclusive
    float delta_time;
    int32_t worker_index;     // job worker running the slice (0: not a worker)
};

using PhaseCallback = void (*)(App* app, const PhaseBatch* batch);
using ComponentHook = void (*)(App* app, void* record, Entity entity);
using PauseCallback = void (*)(App* app, void* record, Entity entity, int paused);
// State-behaviour callbacks: the animation subsystem passes its own context.
using BehaviourCallback = void (*)(App* app, void* behaviour, const void* context);
// Time-control callbacks of timeline control tracks.
using TimeControlCallback = void (*)(App* app, void* record, Entity entity, double time);

struct KST_TypeDesc {
    const char* name;
    uint64_t size;                 // 0 counts as 1
    uint64_t alignment;            // at most 64
    uint32_t tick_group;           // 1-5; anything else counts as 1
    uint32_t parallel;             // phase callbacks run on job workers
    uint32_t initial_capacity;     // records made with the pool
    uint32_t multiple;             // several per entity allowed
    const KST_FieldDesc* fields;
    int32_t field_count;
    PhaseCallback Update;
    PhaseCallback FixedUpdate;
    PhaseCallback LateUpdate;
    ComponentHook OnAdd;
    ComponentHook OnRemove;
    ComponentHook OnEnable;
    ComponentHook OnDisable;
    PauseCallback OnApplicationPause;
    uint32_t state_machine_behaviour;
    BehaviourCallback OnStateEnter;
    BehaviourCallback OnStateUpdate;
    BehaviourCallback OnStateExit;
    BehaviourCallback OnStateMachineEnter;
    BehaviourCallback OnStateMachineExit;
    TimeControlCallback OnClipStart;
    TimeControlCallback OnClipFrame;
    TimeControlCallback OnClipStop;
};

// The new type number, or -1 (message on standard error).
int32_t Type_Register(App* app, const KST_TypeDesc* desc);
const KST_TypeDesc* Type_Get(App* app, int32_t type);
int32_t Type_Find(App* app, const char* name);
int32_t Type_Count(App* app);

// Bytes a field of that kind occupies in a record (0 for an unknown kind).
size_t Field_KindSize(uint32_t kind);
