// The SpriteSkin component: its record, hooks, bone list and the binding of
// bones to entities by name.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "render/components/render_components.h"
#include "render/skins/sprite_skin.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// The record's fields as the component system sees them: each entry gives a field's name, its kind
// and its byte offset in SpriteSkin, and sprite_skin_desc counts the entries from the array's
// size.
const KST_FieldDesc sprite_skin_fields[] = {
    {"root_bone", FIELD_ENTITY, offsetof(SpriteSkin, root_bone)},
    {"bones", FIELD_ENTITY_LIST, offsetof(SpriteSkin, bones)},
    {"always_update", FIELD_BOOL, offsetof(SpriteSkin, always_update)},
    {"auto_rebind", FIELD_BOOL, offsetof(SpriteSkin, auto_rebind)},
};

// Gives null when there is no app or no world; otherwise whatever record Component_Get returns for
// the entity's SpriteSkin.
SpriteSkin* SkinOf(App* app, Entity entity) {
    if (!app || !app->world) return nullptr;
    return static_cast<SpriteSkin*>(Component_Get(app, entity, KST_TYPE_SPRITE_SKIN));
}

// Replaces the bone list's contents, or makes a list; 1 when stored.
int StoreBones(App* app, SpriteSkin* skin, const Entity* bones, int32_t count) {
    // A skin with a list always reuses it: if EntityList_Set fails, the next line returns 0 rather
    // than making a second list, so the record keeps its one list id. A new list is made only when
    // the id is 0, and a created id of 0 means nothing was stored.
    if (skin->bones != 0 && EntityList_Set(app, skin->bones, bones, count)) return 1;
    if (skin->bones != 0) return 0;
    int32_t id = EntityList_Create(app, bones, count);
    if (id == 0) return 0;
    skin->bones = id;
    return 1;
}

// Breadth first from the root: the first entity named `name`, or 0. The
// queue doubles from 64; when it cannot, further children are not queued.
Entity FindBone(App* app, Entity root, const char* name, Entity** queue, int32_t* capacity) {
    // A capacity of 0 marks a queue not yet allocated; Rebind passes the same queue to every
    // bone's search and frees it once at the end.
    if (*capacity == 0) {
        *queue = static_cast<Entity*>(malloc(64 * sizeof(Entity)));
        if (!*queue) return 0;
        *capacity = 64;
    }
    // The queue is never compacted, so capacity bounds every entity visited in one search rather
    // than one level of the tree: a root with 100 descendants fills 64 slots, then grows to 128.
    int32_t head = 0, tail = 0;
    (*queue)[tail++] = root;
    while (head < tail) {
        Entity e = (*queue)[head++];
        // Breadth order means that with duplicate names the one nearest the root is bound.
        if (!strcmp(Entity_GetName(app, e), name)) return e;
        for (Entity child = Transform_FirstChild(app, e); child; child = Transform_NextSibling(app, child)) {
            if (tail == *capacity) {
                void* grown = realloc(*queue, size_t(*capacity) * 2 * sizeof(Entity));
                // After a failed growth, the entities already queued are still searched, so a bone
                // deeper in the tree may be reported as not found.
                if (!grown) break;
                *queue = static_cast<Entity*>(grown);
                *capacity *= 2;
            }
            (*queue)[tail++] = child;
        }
    }
    return 0;
}

// Looks up each of the bake's bone names under root_bone, so found[b] is the entity for bake bone
// b. Example with 3 bones where only 2 names match: all_or_nothing 0 stores [e1, e2, 0] and
// returns 0; all_or_nothing 1 stores nothing, leaves the old list as it was, and returns 0.
int Rebind(App* app, Entity entity, int all_or_nothing) {
    SpriteSkin* skin = SkinOf(app, entity);
    const SpriteRenderer* r =
        skin ? static_cast<const SpriteRenderer*>(Component_Get(app, entity, KST_TYPE_SPRITE_RENDERER)) : nullptr;
    const SpriteSkinBake* bake = r ? Sprite_SkinBake(app, r->sprite) : nullptr;
    // Each of skin, renderer and bake must be present, and the root must be alive; skin is never
    // read as null here, because r is looked up only when skin is set.
    if (!bake || !Entity_IsAlive(app, skin->root_bone)) return 0;
    Entity root = skin->root_bone;
    int32_t n = bake->bone_count;
    // At least one element, so a bake with no bones still gets a buffer; calloc starts every entry
    // at 0, the "not found" value.
    Entity* found = static_cast<Entity*>(calloc(size_t(n > 0 ? n : 1), sizeof(Entity)));
    if (!found) return 0;
    Entity* queue = nullptr;
    int32_t capacity = 0, count = 0;
    for (int32_t b = 0; b < n; b++) {
        // Bake names are copied into a 65-byte buffer and ended at byte 64, so a name that fills
        // all 64 bytes still compares as a string.
        char name[65];
        memcpy(name, bake->bones[b].name, 64);
        name[64] = 0;
        found[b] = FindBone(app, root, name, &queue, &capacity);
        // A bone counts as found when Entity_GenerationOf gives a nonzero value for the search
        // result.
        count += Entity_GenerationOf(found[b]) != 0;
    }
    free(queue);
    int stored = 0;
    if (!all_or_nothing || count == n) stored = StoreBones(app, skin, found, n);
    free(found);
    return stored && count == n;
}

}  // namespace

// A new record starts with always_update set to 1.
void SpriteSkin_OnAdd(App*, void* record, Entity) { static_cast<SpriteSkin*>(record)->always_update = 1; }

void SpriteSkin_OnRemove(App* app, void* record, Entity) {
    SpriteSkin* skin = static_cast<SpriteSkin*>(record);
    // The list id is zeroed after freeing, so a later StoreBones on this record creates a new list
    // rather than writing to the freed id.
    if (skin->bones != 0) EntityList_Free(app, skin->bones);
    skin->bones = 0;
}

// Registers the record's size, alignment, field table and the add and remove hooks; the other
// slots are left 0 or null.
const KST_TypeDesc sprite_skin_desc = {
    "SpriteSkin", sizeof(SpriteSkin), alignof(SpriteSkin), 0, 0, 0, 0,
    sprite_skin_fields, int32_t(sizeof sprite_skin_fields / sizeof sprite_skin_fields[0]), nullptr, nullptr, nullptr,
    SpriteSkin_OnAdd, SpriteSkin_OnRemove, nullptr, nullptr,
};

int SpriteSkin_SetBones(App* app, Entity entity, const Entity* bones, int32_t count) {
    SpriteSkin* skin = SkinOf(app, entity);
    // Rejects negative counts, and a null array when count is positive; count 0 with a null array
    // stores an empty list.
    if (!skin || count < 0 || (count > 0 && !bones)) return 0;
    return StoreBones(app, skin, bones, count);
}

const Entity* SpriteSkin_GetBones(App* app, Entity entity, int32_t* count) {
    // The count is zeroed first, so every null return reports 0; an empty list and a missing one
    // look the same to the caller.
    if (count) *count = 0;
    SpriteSkin* skin = SkinOf(app, entity);
    if (!skin || skin->bones == 0) return nullptr;
    int32_t n = 0;
    const Entity* list = EntityList_Get(app, skin->bones, &n);
    if (!list || n <= 0) return nullptr;
    if (count) *count = n;
    return list;
}

int SpriteSkin_Rebind(App* app, Entity entity) { return Rebind(app, entity, 0); }
// SkinFrame calls AutoRebind when a skin's sprite changes, and it replaces the list only when
// every bone name matched; SpriteSkin_Rebind stores partial results.
int SpriteSkin_AutoRebind(App* app, Entity entity) { return Rebind(app, entity, 1); }
