// Entity cloning. Components are copied field by field through their type's
// field table: references into the cloned subtree are redirected to the
// clones, and the per-record stores a component owns are cloned, so the copy
// shares nothing mutable with the source. Bytes outside the field table (run-
// time handles that OnAdd made) stay as the clone's own OnAdd left them.

#include <cstdio>
#include <cstring>
#include <vector>
#include "core/app.h"
#include "core/events/events.h"
#include "world/components/component.h"
#include "world/instantiate/instantiate.h"
#include "world/lists/entity_lists.h"
#include "world/scene/scene_servers.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/type_registry.h"
#include "world/world_record.h"

// Clones a live entity and its transform subtree. The subtree is gathered in pre-order into a
// CloneMap, one inactive entity is created per source, and parents are rebuilt through the map.
// Every component is then copied through its field table: entity and event-binding fields that
// point into the subtree are redirected to the matching clone, and owned stores are freed on the
// clone and replaced by clones of the source's stores. Names, layers and tags follow, and
// activation runs last, root first. At most CLONE_ITEMS_PER_TYPE items of one type are copied per
// entity, and the root name is cut to CLONE_NAME_MAX characters.
enum { CLONE_ITEMS_PER_TYPE = 64, CLONE_NAME_MAX = 255 };

// Parallel arrays: clones[i] is the entity made for sources[i], so index 0 is always the clone
// root, and a lookup by source is a linear scan.
struct CloneMap {
    std::vector<Entity> sources;  // pre-order: root, then each child's subtree
    std::vector<Entity> clones;
};

// Maps a source entity to its clone. Anything outside the subtree, including 0, comes back
// unchanged, so references to outside entities keep pointing at them.
static Entity Remap(const CloneMap& map, Entity entity) {
    for (size_t i = 0; i < map.sources.size(); i++) {
        if (map.sources[i] == entity) return map.clones[i];
    }
    return entity;
}

// For stores that name entities of the subtree: none is shared with the source.
static Entity RemapInSubtree(const void* map, Entity entity) {
    // Unlike Remap, an entity outside the subtree maps to 0 instead of to itself.
    const CloneMap& clone_map = *static_cast<const CloneMap*>(map);
    for (size_t i = 0; i < clone_map.sources.size(); i++) {
        if (clone_map.sources[i] == entity) return clone_map.clones[i];
    }
    return 0;
}

// Depth-first walk with an explicit stack. Returns 1 on success and 0 when an allocation fails, in
// which case out may hold a partial list.
static int CollectSubtree(App* app, Entity root, std::vector<Entity>& out) {
    try {
        std::vector<Entity> stack;
        out.reserve(32);
        stack.push_back(root);
        while (!stack.empty()) {
            Entity entity = stack.back();
            stack.pop_back();
            out.push_back(entity);
            size_t mark = stack.size();
            for (Entity c = Transform_FirstChild(app, entity); c; c = Transform_NextSibling(app, c)) stack.push_back(c);
            // The children were pushed in sibling order, and this reverses just that range so the
            // first child is popped first. For children A, B and C the stack ends C, B, A, and the
            // output is A's subtree, then B's, then C's.
            for (size_t a = mark, b = stack.size(); b > a + 1; a++, b--) std::swap(stack[a], stack[b - 1]);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Reads and writes 32-bit handles through memcpy, because they sit at arbitrary offsets inside a
// component record.
static int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

static void WriteI32(uint8_t* p, int32_t v) { memcpy(p, &v, sizeof(v)); }

// Frees the store the new record's OnAdd made for an owned field.
static void ReleaseOwned(App* app, uint32_t kind, int32_t handle) {
    // Handle 0 means no store was made.
    if (!handle) return;
    if (kind == FIELD_ENTITY_LIST) {
        EntityList_Free(app, handle);
    } else if (const SceneFieldStore* store = SceneServers_StoreOfKind(SceneServers_Of(app), kind)) {
        store->Free(app, handle);
    }
}

// Registered scene stores take precedence. A store with CloneInSubtree gets RemapInSubtree, so
// entity references inside it follow the clone map; otherwise its plain Clone is used. Entity
// lists are cloned, and then each handle that points into the subtree is rewritten. Returns 0 for
// a 0 handle or for a kind nothing handles.
static int32_t CloneOwned(App* app, const CloneMap& map, uint32_t kind, int32_t handle) {
    if (!handle) return 0;
    if (const SceneFieldStore* store = SceneServers_StoreOfKind(SceneServers_Of(app), kind))
        return store->CloneInSubtree ? store->CloneInSubtree(app, handle, RemapInSubtree, &map)
                                     : store->Clone(app, handle);
    switch (kind) {
    case FIELD_ENTITY_LIST: {
        int32_t list = EntityList_Clone(app, handle);
        int32_t length = 0;
        const Entity* handles = EntityList_Get(app, list, &length);
        // Only slots that change are written, since each SetAt takes the store lock and bumps its
        // version.
        for (int32_t i = 0; handles && i < length; i++) {
            Entity remapped = Remap(map, handles[i]);
            if (remapped != handles[i]) EntityList_SetAt(app, list, i, remapped);
        }
        return list;
    }
    default: return 0;
    }
}

// These field kinds hold a 32-bit handle to a per-record store, so copying the raw handle would
// make clone and source share one store.
static int IsOwnedKind(uint32_t kind) {
    return kind == FIELD_TILEMAP_CELLS || kind == FIELD_LINE_POINTS || kind == FIELD_ENTITY_LIST ||
           kind == FIELD_SPRITE_LIBRARY_ENTRIES || kind == FIELD_FEEDBACKS;
}

static void CopyFields(App* app, const CloneMap& map, const KST_TypeDesc* desc, uint8_t* target, const uint8_t* source) {
    for (int32_t f = 0; f < desc->field_count; f++) {
        const KST_FieldDesc& field = desc->fields[f];
        size_t size = Field_KindSize(field.kind);
        // Fields of unknown size, or that would reach past the record size, are skipped. With a
        // type size of 0, only a one-byte field at offset 0 passes.
        if (size == 0 || field.offset + size > (desc->size ? desc->size : 1)) continue;
        uint8_t* to = target + field.offset;
        const uint8_t* from = source + field.offset;
        if (IsOwnedKind(field.kind)) {
            // The clone's own OnAdd may already have made a store in this slot. It is freed before
            // the source's store is cloned into the slot, so the first store is not left behind.
            ReleaseOwned(app, field.kind, ReadI32(to));
            WriteI32(to, CloneOwned(app, map, field.kind, ReadI32(from)));
            continue;
        }
        // Plain fields are byte copies; entity and event fields are copied first and then patched.
        memcpy(to, from, size);
        if (field.kind == FIELD_ENTITY) {
            Entity entity;
            memcpy(&entity, to, sizeof(entity));
            entity = Remap(map, entity);
            memcpy(to, &entity, sizeof(entity));
        } else if (field.kind == FIELD_EVENT) {
            // Each binding target is remapped, and targets outside the subtree keep the source's
            // entity.
            EventField* event = reinterpret_cast<EventField*>(to);
            for (int b = 0; b < EVENT_FIELD_BINDINGS; b++) {
                event->bindings[b].target = Remap(map, event->bindings[b].target);
            }
        }
    }
}

static void CloneComponents(App* app, const CloneMap& map, size_t index) {
    Entity source = map.sources[index];
    Entity clone = map.clones[index];
    int32_t type_count = Type_Count(app);
    void* items[CLONE_ITEMS_PER_TYPE];
    for (int32_t type = 0; type < type_count; type++) {
        const KST_TypeDesc* desc = Type_Get(app, type);
        int32_t count = Component_CountOn(app, source, type);
        // Items beyond CLONE_ITEMS_PER_TYPE on one entity are not cloned.
        if (count > CLONE_ITEMS_PER_TYPE) count = CLONE_ITEMS_PER_TYPE;
        for (int32_t k = 0; k < count; k++) {
            uint8_t* target = static_cast<uint8_t*>(Component_Add(app, clone, type));
            // A failed add skips this item index, and the next iteration still adds an item and
            // reads source item k+1.
            if (!target) continue;
            // The add may have moved the pool's storage: look the source up again.
            if (Component_GetAll(app, source, type, items, CLONE_ITEMS_PER_TYPE) <= k) break;
            const uint8_t* from = static_cast<const uint8_t*>(items[k]);
            CopyFields(app, map, desc, target, from);
            // The enabled state is not a table field. It is carried over separately, and only
            // items the source had disabled are turned off.
            if (!Component_IsEnabledItem(app, type, from)) Component_SetEnabledItem(app, clone, type, target, 0);
        }
    }
}

Entity Entity_Instantiate(App* app, Entity source, Entity parent) {
    // Nothing is created for a dead source.
    if (!Entity_IsAlive(app, source)) return 0;
    CloneMap map;
    if (!CollectSubtree(app, source, map.sources)) return 0;
    try {
        map.clones.resize(map.sources.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Inactive while components are copied, so no OnEnable runs meanwhile.
    for (size_t i = 0; i < map.sources.size(); i++) {
        // Every clone exists before any parenting, so Remap can resolve each parent inside the
        // subtree.
        map.clones[i] = Entity_Create(app);
        Entity_SetActive(app, map.clones[i], 0);
    }
    // The root gets a parent only when the given one has a nonzero generation; otherwise it stays
    // at top level.
    if (Entity_GenerationOf(parent) != 0) Transform_SetParent(app, map.clones[0], parent);
    for (size_t i = 1; i < map.sources.size(); i++) {
        // Every non-root source was reached as a child of an earlier entry, so its parent is in
        // the map and Remap yields a clone here.
        Transform_SetParent(app, map.clones[i], Remap(map, Transform_GetParent(app, map.sources[i])));
    }
    // Components are copied only after the whole clone hierarchy exists, so entity fields already
    // resolve to clones.
    for (size_t i = 0; i < map.sources.size(); i++) CloneComponents(app, map, i);
    char name[CLONE_NAME_MAX + 1];
    // snprintf cuts the root name plus its suffix at CLONE_NAME_MAX characters. Descendants keep
    // their source names unchanged.
    snprintf(name, sizeof(name), "%s(Clone)", Entity_GetName(app, source));
    Entity_SetName(app, map.clones[0], name);
    for (size_t i = 1; i < map.sources.size(); i++) {
        Entity_SetName(app, map.clones[i], Entity_GetName(app, map.sources[i]));
    }
    for (size_t i = 0; i < map.sources.size(); i++) {
        Entity_SetLayer(app, map.clones[i], Entity_GetLayer(app, map.sources[i]));
        Entity_SetTagIndex(app, map.clones[i], Entity_GetTagIndex(app, map.sources[i]));
    }
    // Parents first: clones become active top-down, OnEnable in pre-order.
    for (size_t i = 0; i < map.sources.size(); i++) {
        // Each clone takes the source's own active flag, so a child that was inactive in the
        // source stays inactive.
        Entity_SetActive(app, map.clones[i], Entity_IsActiveSelf(app, map.sources[i]));
    }
    return map.clones[0];
}
