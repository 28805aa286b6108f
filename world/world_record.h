#pragma once
// The World record and the store's internal operations, shared by the world's
// modules and the scene manager. Other subsystems use the public headers.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;
struct SceneManager;
struct WorldHooks;

enum : uint32_t { HIERARCHY_NONE = 0xFFFFFFFFu };
enum { ENTITY_MAP_PAGE = 4096 };

struct ComponentPool {
    uint8_t* records;          // capacity records, 64-byte aligned
    Entity* entities;
    uint8_t* enabled;
    uint64_t record_size;
    int32_t count;
    int32_t active_count;
    int32_t capacity;
    int32_t** entity_map;      // pages of ENTITY_MAP_PAGE entries: first item index + 1
    int32_t page_count;
    int32_t* next_item;        // next item of the same entity, -1 none
    int32_t* prev_item;
    uint32_t* item_ids;
    uint32_t next_id;
    uint8_t* scratch;          // one record, for swaps
};

// A structural change recorded while a phase runs.
enum DeferredKind : uint32_t {
    COMMAND_CREATE = 0,
    COMMAND_DESTROY = 1,
    COMMAND_ADD = 2,
    COMMAND_REMOVE = 3,
    COMMAND_ACTIVE = 4,
    COMMAND_ENABLED = 5,
    COMMAND_PARENT = 6,
    COMMAND_NAME = 7,
    COMMAND_LAYER = 8,
    COMMAND_TAG = 9,
};

struct DeferredCommand {
    uint32_t kind;
    Entity entity;
    uint32_t type;
    int32_t value;
    void* pointer;             // staged record (add) or owned name copy (name)
    Entity parent;
    uint32_t item_id;
};

// Arena block for the records of components added during a phase.
struct StagingBlock {
    StagingBlock* next;
    size_t size;
    size_t used;
    uint8_t* memory;           // 16-byte aligned
};

struct World {
    // type table
    const KST_TypeDesc** types;
    ComponentPool* pools;
    int32_t type_count;
    int32_t type_capacity;
    // per slot
    uint32_t* generations;
    uint8_t* alive;
    uint8_t* active_self;
    uint8_t* active_in_hierarchy;
    uint8_t* pending_active;   // 0 none, 1 made inactive, 2 made active in the running phase
    uint32_t* pending_active_list;
    int32_t pending_active_count;
    int32_t pending_active_capacity;
    char** names;
    uint8_t* layers;
    uint16_t* tags;
    uint8_t* scene_slots;
    SceneManager* scene_manager;
    const WorldHooks* hooks;   // the engine's steps and world-lifetime calls; null none
    uint32_t slot_capacity;
    uint32_t index_end;
    uint32_t* free_indices;
    uint32_t free_top;
    int32_t live_count;
    // hierarchy
    uint32_t* parent;
    uint32_t* first_child;
    uint32_t* next_sibling;
    uint32_t* prev_sibling;
    int32_t linked_child_count;
    uint8_t hierarchy_changed;
    uint32_t* level_order;
    int32_t level_order_count;
    int32_t level_order_capacity;
    int32_t* level_starts;     // level_count + 1 entries
    int32_t level_count;
    int32_t level_capacity;
    float* world_matrices;     // 16 floats per slot, column-major
    uint8_t* has_transform;
    uint64_t structure_version;
    // phases
    int32_t in_phase;
    std::mutex mutex;
    DeferredCommand* commands;
    int32_t command_count;
    int32_t command_capacity;
    StagingBlock* staging;
    // names replaced during a phase: kept until it ends, workers may hold them
    char** retired_names;
    int32_t retired_count;
    int32_t retired_capacity;
};

// "[KST_World] " + message + newline on standard error.
void World_Report(const char* format, ...);
// Warning through the engine log (level 1).
void World_LogWarning(const char* format, ...);
// A line through the platform log (SDL_Log).
void World_LogLine(const char* format, ...);

// ---- slots (entity/entity_store.cpp) ----
int World_GrowSlots(World* world, uint32_t needed);
int World_IsLive(const World* world, Entity entity);
// A handle reserved by a create recorded in the running phase.
int World_IsPending(const World* world, Entity entity);
Entity World_CreateNow(App* app, uint32_t index, uint32_t generation);
void World_DestroyNow(App* app, Entity entity);
void World_UpdateHierarchyActive(App* app, uint32_t slot);
void World_SetActiveNow(App* app, Entity entity, int active);
void World_FreeSlots(World* world);
World* World_Of(App* app);

// ---- pools (components/component_pool.cpp) ----
int Pool_Init(ComponentPool* pool, uint64_t record_size, uint32_t initial_capacity);
void Pool_Free(ComponentPool* pool);
int Pool_Reserve(ComponentPool* pool, int32_t needed);
int Pool_EnsurePage(ComponentPool* pool, uint32_t slot);
int32_t Pool_Head(const ComponentPool* pool, Entity entity);       // -1 none
int32_t Pool_Find(const ComponentPool* pool, Entity entity, uint32_t id);
int32_t Pool_IndexOfRecord(const ComponentPool* pool, const void* record);
int32_t Pool_Append(ComponentPool* pool, Entity entity, int enabled);
void Pool_Swap(ComponentPool* pool, int32_t a, int32_t b);
void Pool_DropLast(ComponentPool* pool);
inline void* Pool_Record(const ComponentPool* pool, int32_t index) {
    return pool->records + (size_t)index * pool->record_size;
}

// ---- structural changes applied at once (components/component_store.cpp) ----
void* World_AddNow(App* app, Entity entity, int32_t type, const void* source, int add_disabled);
void World_RemoveNow(App* app, Entity entity, int32_t type, uint32_t id);
void World_SetEnabledNow(App* app, Entity entity, int32_t type, uint32_t id, int enabled);
void World_RefreshInstance(App* app, Entity entity, int32_t type, uint32_t id);

// ---- deferred commands (update/deferred_commands.cpp) ----
int World_Record(App* app, const DeferredCommand& command);
Entity World_ReserveEntity(App* app);
void* World_StageAdd(App* app, Entity entity, int32_t type);
int World_EditStagedAdd(App* app, int32_t type, void* record, int enabled);
void World_ApplyCommands(App* app);
void World_RetireName(World* world, char* name);
void World_FreeStaging(World* world);

// ---- hierarchy (transform/hierarchy.cpp) ----
int Hierarchy_Reserve(World* world, uint32_t old_capacity, uint32_t new_capacity);
void Hierarchy_Free(World* world);
void Hierarchy_Unlink(World* world, uint32_t slot);
int Hierarchy_SetParent(World* world, uint32_t slot, uint32_t parent);
// Re-parenting applied at once (outside a phase, or from the command queue).
void World_SetParentNow(App* app, Entity child, Entity parent);
