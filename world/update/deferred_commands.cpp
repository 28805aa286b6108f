// Structural changes made while a phase runs: recorded under the world mutex
// (also from job workers) and applied in recorded order when the phase ends.

#include <cstdlib>
#include <cstring>
#include <new>
#include "core/app.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

// STAGING_BLOCK_BYTES is the smallest staging block, STAGING_HEADER the bytes kept before each
// staged record for its add command's index, COMMANDS_FIRST the first capacity of the command
// array.
enum { STAGING_BLOCK_BYTES = 64 * 1024, STAGING_HEADER = 16, COMMANDS_FIRST = 256 };

// Caller holds the mutex.
static int ReserveCommand(World* world) {
    // Returns 1 once one more command fits; the caller then writes commands[command_count] and
    // bumps the count itself.
    if (world->command_count < world->command_capacity) return 1;
    // Refusing past INT32_MAX / 2 keeps the doubling below from overflowing int32_t; on a failed
    // realloc the old array and its commands stay as they were.
    if (world->command_capacity > INT32_MAX / 2) return 0;
    int32_t capacity = world->command_capacity ? world->command_capacity * 2 : COMMANDS_FIRST;
    DeferredCommand* commands = static_cast<DeferredCommand*>(
        realloc(world->commands, sizeof(DeferredCommand) * (size_t)capacity));
    if (!commands) return 0;
    world->commands = commands;
    world->command_capacity = capacity;
    return 1;
}

// Copies the command into the queue under the mutex, so job workers may call it. Returns 1 if
// recorded, 0 if not.
int World_Record(App* app, const DeferredCommand& command) {
    World* world = app->world;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        if (ReserveCommand(world)) {
            world->commands[world->command_count++] = command;
            return 1;
        }
    }
    World_Report("Degisiklik kaydedilemedi: bellek yetersiz.");
    // A name command owns its heap copy; since it will never be applied, the copy is freed here.
    if (command.kind == COMMAND_NAME) free(command.pointer);
    return 0;
}

// Hands out the handle at once, but the slot becomes live only when its COMMAND_CREATE applies.
// Freed indices are reused last-freed first before new ones are taken from index_end. Returns 0
// when the index space is used up; if only the command cannot be recorded, the handle is still
// returned but is never created.
Entity World_ReserveEntity(App* app) {
    World* world = app->world;
    Entity entity = 0;
    int recorded = 0;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        uint32_t index;
        if (world->free_top > 0) {
            index = world->free_indices[--world->free_top];
        } else {
            // The lock_guard releases the mutex on this early return.
            if (world->index_end == UINT32_MAX) return 0;
            index = world->index_end++;
        }
        uint32_t generation = 1;
        // A slot beyond slot_capacity, or one whose stored generation is 0, gets generation 1; a
        // reused slot keeps the generation stored for it.
        if (index < world->slot_capacity && world->generations[index] != 0) generation = world->generations[index];
        entity = Entity_Make(index, generation);
        if (ReserveCommand(world)) {
            DeferredCommand& command = world->commands[world->command_count++];
            memset(&command, 0, sizeof(command));
            command.kind = COMMAND_CREATE;
            command.entity = entity;
            recorded = 1;
        }
    }
    if (!recorded) World_Report("Entity olusturma kaydedilemedi: bellek yetersiz.");
    return entity;
}

// Alignment must be a power of two; for example AlignUp(20, 16) is 32.
static size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Caller holds the mutex. The 16 bytes before the record hold the index of
// its add command.
static uint8_t* StageRecord(World* world, size_t size, size_t alignment, uint32_t command_index) {
    // At least 16 keeps every record's offset a multiple of 16 and leaves room for the 16-byte
    // header. Block memory is 64-byte aligned, so aligning the offset aligns the address for any
    // alignment up to 64.
    if (alignment < 16) alignment = 16;
    StagingBlock* block = world->staging;
    size_t at = 0;
    for (; block; block = block->next) {
        // First fit over the blocks. Example: used 40, alignment 16 gives at = AlignUp(56, 16) =
        // 64, the header at bytes 48 to 63, and used becomes 64 plus the size rounded up to 16.
        at = AlignUp(block->used + STAGING_HEADER, alignment);
        if (at + AlignUp(size, 16) <= block->size) break;
    }
    if (!block) {
        // A new block is at least 64 KiB, or large enough for the header, worst-case alignment
        // padding and the record. It goes to the head of the list, so later searches try it first.
        size_t bytes = AlignUp(STAGING_HEADER + alignment + size, 16);
        if (bytes < STAGING_BLOCK_BYTES) bytes = STAGING_BLOCK_BYTES;
        block = static_cast<StagingBlock*>(calloc(1, sizeof(StagingBlock)));
        uint8_t* memory = static_cast<uint8_t*>(::operator new(bytes, std::align_val_t(64), std::nothrow));
        if (!block || !memory) {
            free(block);
            if (memory) ::operator delete(memory, std::align_val_t(64));
            return nullptr;
        }
        block->memory = memory;
        block->size = bytes;
        block->next = world->staging;
        world->staging = block;
        at = AlignUp(STAGING_HEADER, alignment);
    }
    uint8_t* record = block->memory + at;
    // Only the first 4 of the 16 header bytes are written; World_EditStagedAdd reads them back.
    memcpy(record - STAGING_HEADER, &command_index, sizeof(command_index));
    // Block memory is not cleared when it is reused, so each record is zeroed here.
    memset(record, 0, size);
    block->used = at + AlignUp(size, 16);
    return record;
}

// The type must be a registered type number, since it indexes the tables unchecked. The command
// slot is reserved before the record is staged, so the index stored in the header (command_count
// before the increment) is exactly where the command is written. If either step fails, nothing is
// recorded. OnAdd runs on the staged record outside the lock. The caller fills the returned record
// before the phase ends, and it is copied into the pool when the command applies.
void* World_StageAdd(App* app, Entity entity, int32_t type) {
    World* world = app->world;
    const KST_TypeDesc* desc = world->types[type];
    uint8_t* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        if (ReserveCommand(world)) {
            record = StageRecord(world, (size_t)world->pools[type].record_size, (size_t)desc->alignment,
                                 (uint32_t)world->command_count);
        }
        if (record) {
            DeferredCommand& command = world->commands[world->command_count++];
            memset(&command, 0, sizeof(command));
            command.kind = COMMAND_ADD;
            command.entity = entity;
            command.type = (uint32_t)type;
            // value stays 0 from the memset, which World_AddNow takes as "add enabled".
            command.pointer = record;
        }
    }
    if (!record) {
        World_Report("'%s' ekleme kaydedilemedi: bellek yetersiz.", desc->name);
        return nullptr;
    }
    if (desc->OnAdd) desc->OnAdd(app, record, entity);
    return record;
}

// Finds the block that holds the record, reads its command index from the header, and checks that
// the command is still the add of this type and record. It then stores the disabled flag in value
// (enabled 0 sets 1). Returns 0 for any pointer not staged in the running phase.
int World_EditStagedAdd(App* app, int32_t type, void* record, int enabled) {
    World* world = app->world;
    const uint8_t* p = static_cast<const uint8_t*>(record);
    std::lock_guard<std::mutex> lock(world->mutex);
    for (StagingBlock* block = world->staging; block; block = block->next) {
        // The bound is used, not size, so after World_ApplyCommands resets used to 0, pointers
        // from an earlier phase are rejected.
        if (p < block->memory + STAGING_HEADER || p >= block->memory + block->used) continue;
        uint32_t index;
        memcpy(&index, p - STAGING_HEADER, sizeof(index));
        if (index >= (uint32_t)world->command_count) return 0;
        DeferredCommand& command = world->commands[index];
        if (command.kind != COMMAND_ADD || command.type != (uint32_t)type || command.pointer != record) return 0;
        command.value = enabled ? 0 : 1;
        return 1;
    }
    return 0;
}

// Defers freeing a replaced name until World_ApplyCommands, because job workers may still read it
// during the phase. Null is ignored.
void World_RetireName(World* world, char* name) {
    if (!name) return;
    if (world->retired_count == world->retired_capacity) {
        int32_t capacity = world->retired_capacity ? world->retired_capacity * 2 : 16;
        char** names = static_cast<char**>(realloc(world->retired_names, sizeof(char*) * (size_t)capacity));
        if (!names) return;  // leaking one name beats freeing text a worker may read
        world->retired_names = names;
        world->retired_capacity = capacity;
    }
    world->retired_names[world->retired_count++] = name;
}

// Frees the blocks with the aligned delete that matches their aligned new, then the command array
// and the retired names. Commands still queued are discarded without being applied.
void World_FreeStaging(World* world) {
    StagingBlock* block = world->staging;
    while (block) {
        StagingBlock* next = block->next;
        ::operator delete(block->memory, std::align_val_t(64));
        free(block);
        block = next;
    }
    world->staging = nullptr;
    free(world->commands);
    world->commands = nullptr;
    world->command_count = world->command_capacity = 0;
    for (int32_t i = 0; i < world->retired_count; i++) free(world->retired_names[i]);
    free(world->retired_names);
    world->retired_names = nullptr;
    world->retired_count = world->retired_capacity = 0;
}

static void ApplyOne(App* app, World* world, DeferredCommand& command) {
    Entity entity = command.entity;
    uint32_t slot = Entity_SlotOf(entity);
    // Liveness is read once, before the switch, so it reflects the queue as applied up to this
    // command; an entity destroyed earlier in the queue counts as dead here.
    int live = World_IsLive(world, entity);
    // Recorded type numbers are bounds-checked before they index the type table.
    int type_ok = command.type < (uint32_t)world->type_count;
    switch (command.kind) {
    case COMMAND_CREATE:
        World_CreateNow(app, slot, Entity_GenerationOf(entity));
        break;
    case COMMAND_DESTROY:
        World_DestroyNow(app, entity);
        break;
    case COMMAND_ADD:
        if (!type_ok) break;
        if (live) {
            World_AddNow(app, entity, (int32_t)command.type, command.pointer, command.value);
        } else {
            // Dropped: release what the staged record's OnAdd made.
            const KST_TypeDesc* desc = world->types[command.type];
            // The add target is gone (destroyed earlier in the queue, or its create was never
            // recorded), so OnRemove runs on the staged record to undo its OnAdd.
            if (desc->OnRemove) desc->OnRemove(app, command.pointer, entity);
        }
        break;
    case COMMAND_REMOVE:
        if (type_ok) World_RemoveNow(app, entity, (int32_t)command.type, command.item_id);
        break;
    case COMMAND_ACTIVE:
        World_SetActiveNow(app, entity, command.value);
        break;
    case COMMAND_ENABLED:
        if (type_ok) World_SetEnabledNow(app, entity, (int32_t)command.type, command.item_id, command.value);
        break;
    case COMMAND_PARENT:
        World_SetParentNow(app, entity, command.parent);
        break;
    case COMMAND_NAME:
        if (live) {
            free(world->names[slot]);
            world->names[slot] = static_cast<char*>(command.pointer);
        } else {
            free(command.pointer);
        }
        // Ownership has passed to the slot or been freed, so the pointer is cleared and nothing
        // frees it again.
        command.pointer = nullptr;
        break;
    case COMMAND_LAYER:
        if (live) world->layers[slot] = (uint8_t)command.value;
        break;
    case COMMAND_TAG:
        if (live) world->tags[slot] = (uint16_t)command.value;
        break;
    default:
        break;
    }
}

// Runs when a phase ends. It first clears the pending-active marks of the slots listed, then
// applies every command in recorded order, then resets the queue.
void World_ApplyCommands(App* app) {
    World* world = app->world;
    for (int32_t i = 0; i < world->pending_active_count; i++) {
        uint32_t slot = world->pending_active_list[i];
        if (slot < world->slot_capacity) world->pending_active[slot] = 0;
    }
    world->pending_active_count = 0;
    // The flag is clear, so hooks run here act at once and record nothing.
    for (int32_t i = 0; i < world->command_count; i++) ApplyOne(app, world, world->commands[i]);
    world->command_count = 0;
    // Blocks are kept for reuse; pointers to records staged in this phase are no longer valid.
    for (StagingBlock* block = world->staging; block; block = block->next) block->used = 0;
    // No phase is running, so no worker still holds these names.
    for (int32_t i = 0; i < world->retired_count; i++) free(world->retired_names[i]);
    world->retired_count = 0;
}
