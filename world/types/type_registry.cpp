// Type registration: gives each descriptor its number and creates its pool.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/app.h"
#include "core/events/events.h"
#include "world/world_record.h"

// Indexed by kind value, so the order must follow the field kind enum. Any kinds left without a
// string here would read as null.
const char* const field_kind_names[FIELD_KIND_COUNT] = {
    "float", "float2", "float3", "float4", "int", "uint", "bool", "entity", "color", "sprite",
    "sorting_layer", "mesh", "material", "text", "font", "event", "prefab", "audio",
    "animator_controller", "physics_material2d", "tile", "tilemap_cells", "minmax_curve",
    "minmax_gradient", "volume_profile", "line_points", "entity_list", "sprite_library",
    "sprite_library_entries", "sprite_shape_profile", "timeline_asset", "signal_asset",
    "navmesh_data", "feedbacks",
};

// Returns the new type's number, which is its index in both types and pools, or -1 after printing
// a message.
int32_t Type_Register(App* app, const KST_TypeDesc* desc) {
    World* world = World_Of(app);
    if (!world) {
        fprintf(stderr, "[KST_Type] Tip kaydedilemedi: once World_Init cagrilmali.\n");
        return -1;
    }
    if (!desc || !desc->name || !desc->name[0]) {
        fprintf(stderr, "[KST_Type] Tip kaydedilemedi: isim bos.\n");
        return -1;
    }
    // Registration is refused during a phase, as it may reallocate the pools array.
    if (world->in_phase) {
        fprintf(stderr, "[KST_Type] '%s' guncelleme sirasinda kaydedilemez.\n", desc->name);
        return -1;
    }
    // Names are kept unique here, so Type_Find's first match is the only one.
    for (int32_t t = 0; t < world->type_count; t++) {
        if (strcmp(world->types[t]->name, desc->name) == 0) {
            fprintf(stderr, "[KST_Type] '%s' adinda bir tip zaten kayitli.\n", desc->name);
            return -1;
        }
    }
    if (desc->alignment > 64) {
        fprintf(stderr, "[KST_Type] '%s' icin hizalama en fazla 64 olabilir.\n", desc->name);
        return -1;
    }
    // Capacity starts at 32 and doubles. The new arrays are filled before the old ones are freed,
    // so a failed malloc leaves the world unchanged.
    if (world->type_count == world->type_capacity) {
        int32_t capacity = world->type_capacity ? world->type_capacity * 2 : 32;
        if (capacity < world->type_count + 1) capacity = world->type_count + 1;
        const KST_TypeDesc** types =
            static_cast<const KST_TypeDesc**>(malloc(sizeof(KST_TypeDesc*) * (size_t)capacity));
        ComponentPool* pools = static_cast<ComponentPool*>(malloc(sizeof(ComponentPool) * (size_t)capacity));
        if (!types || !pools) {
            free(types);
            free(pools);
            fprintf(stderr, "[KST_Type] '%s' icin bellek ayrilamadi.\n", desc->name);
            return -1;
        }
        if (world->type_count) {
            memcpy(types, world->types, sizeof(KST_TypeDesc*) * (size_t)world->type_count);
            // Pools are moved bitwise to new memory. Any pointer into the old pools array, such as
            // &world->pools[0], is invalid after a registration that grows the array.
            memcpy(pools, world->pools, sizeof(ComponentPool) * (size_t)world->type_count);
        }
        free(world->types);
        free(world->pools);
        world->types = types;
        world->pools = pools;
        world->type_capacity = capacity;
    }
    ComponentPool* pool = &world->pools[world->type_count];
    // On failure type_count is not incremented, so the next registration reuses this slot.
    if (!Pool_Init(pool, desc->size, desc->initial_capacity)) {
        fprintf(stderr, "[KST_Type] '%s' havuzu olusturulamadi.\n", desc->name);
        return -1;
    }
    // Only the pointer is stored, so the descriptor must outlive the world. The engine descriptors
    // are static consts.
    world->types[world->type_count] = desc;
    return world->type_count++;
}

// Out-of-range numbers, including negative ones, give null.
const KST_TypeDesc* Type_Get(App* app, int32_t type) {
    World* world = World_Of(app);
    if (!world || type < 0 || type >= world->type_count) return nullptr;
    return world->types[type];
}

// A linear search by exact name, which returns -1 when there is no match, no name or no world.
int32_t Type_Find(App* app, const char* name) {
    World* world = World_Of(app);
    if (!world || !name) return -1;
    for (int32_t t = 0; t < world->type_count; t++) {
        if (strcmp(world->types[t]->name, name) == 0) return t;
    }
    return -1;
}

int32_t Type_Count(App* app) {
    World* world = World_Of(app);
    return world ? world->type_count : 0;
}
