// The SpriteResolver component and the per-frame resolution. The update
// walks the hierarchy only when the world's structure moved (lookups), and a
// resolver applies only when its key, its library entity, that library's
// asset or entries, or any library changed (the cache row per entity index).

#include <cstddef>

#include "core/app.h"
#include "render/components/render_components.h"
#include "sprites/library/components/sprite_library_components.h"
#include "sprites/library/library_store.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// The key is the one serialized field, not the names; SpriteResolver_GetCategory and GetLabel
// recover the names from the library's merged view.
const KST_FieldDesc sprite_resolver_fields[] = {
    {"sprite_key", FIELD_INT, offsetof(SpriteResolver, sprite_key)},
};

// The entity index's cache row, growing the cache as needed; a row left by an
// earlier entity at that index starts over. Null when the cache cannot grow.
SpriteResolverCacheRow* CacheRow(SpriteLibraryStore* store, Entity entity) {
    // The cache is indexed by entity slot, so it must hold slot + 1 rows; e.g. slot 300 needs 301
    // rows.
    uint32_t index = Entity_SlotOf(entity);
    if (!Library_Grow(&store->cache, &store->cache_capacity, int64_t(index) + 1, 256u)) return nullptr;
    SpriteResolverCacheRow* row = &store->cache[index];
    // Key -1 matches no key SpriteLibrary_Key makes (those lie in 0 to 0xFFFFFF), so a reset row
    // cannot pass the update's skip test until Apply writes it.
    if (row->generation != Entity_GenerationOf(entity)) *row = {Entity_GenerationOf(entity), -1, 0, 0, 0, 0};
    return row;
}

int Apply(App* app, SpriteLibraryStore* store, Entity entity, int32_t key, Entity library_entity,
          SpriteLibrary* library, SpriteRenderer* renderer) {
    // CacheRow may reallocate store->cache, which is why the update loop rereads its cache pointer
    // after each Apply.
    SpriteResolverCacheRow* row = CacheRow(store, entity);
    int found = 0;
    if (library) {
        // SpriteLibrary_EffectiveAsset can count an edit (the overrides' main following the
        // asset), so it runs before the row below records store->edit_count.
        const SpriteLibraryAsset* merged = Library_Merged(app, SpriteLibrary_EffectiveAsset(app, library));
        const SpriteLibraryEntry* entry = key > 0 ? Library_FindKey(merged, uint32_t(key)) : nullptr;
        if (entry) {
            // A key that is not found leaves the renderer's current sprite in place.
            if (renderer) renderer->sprite = entry->sprite;
            found = 1;
        }
    }
    // Written whether or not the key was found, so an unresolvable key is retried only after a
    // recorded input changes; a null row just means the next update applies again.
    if (row)
        *row = {row->generation, key, library ? library->asset : 0, library ? library->entries : 0,
                store->edit_count, library_entity};
    return found;
}

SpriteResolver* ResolverOf(App* app, Entity entity) {
    return static_cast<SpriteResolver*>(Component_Get(app, entity, KST_TYPE_SPRITE_RESOLVER));
}

SpriteLibrary* LibraryOn(App* app, Entity library_entity) {
    if (!library_entity) return nullptr;
    return static_cast<SpriteLibrary*>(Component_Get(app, library_entity, KST_TYPE_SPRITE_LIBRARY));
}

// The entry the resolver's key names in its library's merged view.
const SpriteLibraryEntry* EntryOf(App* app, Entity entity, const SpriteLibraryAsset** merged) {
    const SpriteResolver* resolver = ResolverOf(app, entity);
    if (!resolver || resolver->sprite_key <= 0) return nullptr;
    SpriteLibrary* library = LibraryOn(app, SpriteResolver_FindLibrary(app, entity));
    if (!library) return nullptr;
    *merged = Library_Merged(app, SpriteLibrary_EffectiveAsset(app, library));
    return Library_FindKey(*merged, uint32_t(resolver->sprite_key));
}

bool RefillLookups(App* app, SpriteLibraryStore* store, int32_t count, const Entity* entities, uint64_t change) {
    // Cleared first so a failed grow leaves the lookups marked invalid, and the next update
    // retries the refill.
    store->lookup_valid = 0;
    if (!Library_Grow(&store->lookups, &store->lookup_capacity, count, 64)) return false;
    for (int32_t i = 0; i < count; i++) {
        SpriteResolverLookup& lookup = store->lookups[i];
        // Lookup i belongs to entities[i]; the library and renderer pointers stored here are
        // reused until structure_version or the resolver count changes.
        lookup.library_entity = SpriteResolver_FindLibrary(app, entities[i]);
        lookup.library = LibraryOn(app, lookup.library_entity);
        lookup.renderer = static_cast<SpriteRenderer*>(Component_Get(app, entities[i], KST_TYPE_SPRITE_RENDERER));
    }
    store->lookup_change = change;
    store->lookup_count = count;
    store->lookup_valid = 1;
    return true;
}

}  // namespace

// Registered with OnRemove only: a new component is all zeros.
const KST_TypeDesc sprite_resolver_desc = {
    "SpriteResolver", sizeof(SpriteResolver), alignof(SpriteResolver), 0, 0, 0, 0,
    sprite_resolver_fields, int32_t(sizeof sprite_resolver_fields / sizeof sprite_resolver_fields[0]),
    nullptr, nullptr, nullptr, nullptr, SpriteResolver_OnRemove, nullptr, nullptr,
};

Entity SpriteResolver_FindLibrary(App* app, Entity entity) {
    // Walks from the entity itself up through its parents until Transform_GetParent yields 0; an
    // inactive entity or a disabled SpriteLibrary is passed over and the walk goes on upward.
    for (Entity at = entity; at; at = Transform_GetParent(app, at))
        if (Component_IsEnabled(app, at, KST_TYPE_SPRITE_LIBRARY) && Entity_IsActive(app, at)) return at;
    return 0;
}

int SpriteResolver_ApplyNow(App* app, Entity entity) {
    const SpriteResolver* resolver = ResolverOf(app, entity);
    SpriteLibraryStore* store = resolver ? LibraryStore_Get(app, 1) : nullptr;
    if (!store) return 0;
    // Unlike the update, this resolves against the hierarchy as it is now and refreshes the cache
    // row, so the next update skips the entity if nothing else changes.
    Entity library_entity = SpriteResolver_FindLibrary(app, entity);
    auto* renderer = static_cast<SpriteRenderer*>(Component_Get(app, entity, KST_TYPE_SPRITE_RENDERER));
    return Apply(app, store, entity, resolver->sprite_key, library_entity, LibraryOn(app, library_entity), renderer);
}

int SpriteResolver_SetEntry(App* app, Entity entity, const char* category, const char* label) {
    SpriteResolver* resolver = ResolverOf(app, entity);
    if (!resolver) return 0;
    // The key replaces the old one before resolving; with both names empty SpriteLibrary_Key gives
    // 0, which shows nothing and makes ApplyNow return 0.
    resolver->sprite_key = int32_t(SpriteLibrary_Key(category, label));
    return SpriteResolver_ApplyNow(app, entity);
}

const char* SpriteResolver_GetCategory(App* app, Entity entity) {
    const SpriteLibraryAsset* merged = nullptr;
    const SpriteLibraryEntry* entry = EntryOf(app, entity, &merged);
    return entry ? merged->view.categories[entry->category].name : nullptr;
}

const char* SpriteResolver_GetLabel(App* app, Entity entity) {
    const SpriteLibraryAsset* merged = nullptr;
    const SpriteLibraryEntry* entry = EntryOf(app, entity, &merged);
    return entry ? merged->view.label_names[entry - merged->view.entries] : nullptr;
}

void SpriteResolver_Removed(App* app, uint32_t entity_index) {
    SpriteLibraryStore* store = app ? app->sprite_libraries : nullptr;
    if (store && entity_index < store->cache_capacity) store->cache[entity_index] = {};
}

void SpriteResolver_OnRemove(App* app, void*, Entity entity) { SpriteResolver_Removed(app, Entity_SlotOf(entity)); }

void SpriteResolvers_Update(App* app) {
    if (!app || !app->world) return;
    int32_t count = Component_ActiveCount(app, KST_TYPE_SPRITE_RESOLVER);
    if (count <= 0) return;
    SpriteLibraryStore* store = LibraryStore_Get(app, 1);
    const auto* resolvers = static_cast<const SpriteResolver*>(Component_Items(app, KST_TYPE_SPRITE_RESOLVER));
    const Entity* entities = Component_Entities(app, KST_TYPE_SPRITE_RESOLVER);
    if (!store || !resolvers || !entities) return;
    uint64_t change = app->world->structure_version;
    // Lookups are rebuilt only when the world's structure version or the number of active
    // resolvers has changed since the last refill; a failed refill skips this frame.
    if (!store->lookup_valid || store->lookup_change != change || store->lookup_count != count)
        if (!RefillLookups(app, store, count, entities, change)) return;
    // The skip test reads locals: only an Apply may move the cache or the counter.
    const SpriteResolverLookup* lookups = store->lookups;
    const SpriteResolverCacheRow* cache = store->cache;
    uint32_t cached = store->cache_capacity, edits = store->edit_count;
    for (int32_t i = 0; i < count; i++) {
        const SpriteResolverLookup& lookup = lookups[i];
        const Entity entity = entities[i];
        const int32_t key = resolvers[i].sprite_key;
        // A slot past the cached capacity has no row yet, so that entity always applies.
        if (Entity_SlotOf(entity) < cached) {
            const SpriteResolverCacheRow& row = cache[Entity_SlotOf(entity)];
            const SpriteLibrary* library = lookup.library;
            // Skipped only when every input Apply recorded is unchanged: the entity's generation,
            // the key, the library entity, that library's asset and entries handles, and no edit
            // to any library since the row was written.
            if (row.generation == Entity_GenerationOf(entity) && row.key == key && row.edit_count == edits &&
                row.library_entity == lookup.library_entity && row.asset == (library ? library->asset : 0) &&
                row.entries == (library ? library->entries : 0))
                continue;
        }
        Apply(app, store, entity, key, lookup.library_entity, lookup.library, lookup.renderer);
        // Apply may have grown the cache or counted an edit; later rows compare against the
        // current count, and rows written earlier in this pass apply again next frame.
        cache = store->cache;
        cached = store->cache_capacity;
        edits = store->edit_count;
    }
}
