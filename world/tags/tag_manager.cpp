// The tag table and layer names of one engine context, the per-entity tag
// operations and the "KST_TAGMANAGER" settings file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/app.h"
#include "core/file/file.h"
#include "world/tags/tag_manager.h"
#include "world/world_record.h"

// One table entry. defined marks tags declared through Tag_Add, the defaults or the settings file.
// Undefined entries exist only because a name was interned.
struct TagEntry {
    char name[TAG_NAME_MAX + 1];
    uint8_t defined;
};

// Per-App state, created lazily by ManagerOf. A tag's index is its position in tags and never
// moves, because entities store that index. Removing a tag only clears its defined flag.
struct TagManager {
    char layers[32][TAG_NAME_MAX + 1];
    TagEntry* tags;
    int32_t count;
    int32_t capacity;
};

// Indexed by layer number. The empty name at 3 makes Layer_IsBuiltin treat layer 3 as not
// built-in, so it can be renamed.
static const char* const kBuiltinLayers[6] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
static const char* const kBuiltinTags[7] = {"Untagged", "Respawn", "Finish", "EditorOnly",
                                            "MainCamera", "Player", "GameController"};

// Truncates to TAG_NAME_MAX bytes and always writes a terminator, so out needs TAG_NAME_MAX + 1
// bytes. A null text copies as an empty string.
static void CopyCut(char* out, const char* text) {
    size_t n = text ? strlen(text) : 0;
    if (n > TAG_NAME_MAX) n = TAG_NAME_MAX;
    if (n) memcpy(out, text, n);
    out[n] = 0;
}

// Compares against the truncated name, so a name longer than 63 bytes finds the entry stored under
// its first 63 bytes. This is a linear scan that returns -1 when the name is absent.
static int32_t FindIn(const TagManager* manager, const char* name) {
    char cut[TAG_NAME_MAX + 1];
    CopyCut(cut, name);
    for (int32_t i = 0; i < manager->count; i++) {
        if (strcmp(manager->tags[i].name, cut) == 0) return i;
    }
    return -1;
}

// A null or empty name maps to index 0 ("Untagged"). A known name returns its existing index. A
// new name is appended undefined, with capacity growing 16, 32, 64 and so on. Returns -1 once
// TAG_TABLE_MAX entries exist or when allocation fails.
static int32_t InternIn(TagManager* manager, const char* name) {
    if (!name || !name[0]) return 0;
    int32_t found = FindIn(manager, name);
    if (found >= 0) return found;
    if (manager->count >= TAG_TABLE_MAX) return -1;
    if (manager->count == manager->capacity) {
        int32_t capacity = manager->capacity ? manager->capacity * 2 : 16;
        TagEntry* tags = static_cast<TagEntry*>(realloc(manager->tags, sizeof(TagEntry) * (size_t)capacity));
        if (!tags) return -1;
        manager->tags = tags;
        manager->capacity = capacity;
    }
    TagEntry* entry = &manager->tags[manager->count];
    CopyCut(entry->name, name);
    entry->defined = 0;
    return manager->count++;
}

// Resets all 32 layer names (6 to 31 become empty) and clears every defined flag. It then marks
// the seven built-in tags defined, appending any that are missing. Tags that were interned earlier
// keep their indices but become undefined. A failed allocation returns early with fewer than seven
// entries, which ManagerOf checks.
static void ApplyDefaults(TagManager* manager) {
    for (int layer = 0; layer < 32; layer++) CopyCut(manager->layers[layer], layer < 6 ? kBuiltinLayers[layer] : "");
    for (int32_t i = 0; i < manager->count; i++) manager->tags[i].defined = 0;
    // "Untagged" must sit at index 0, so intern it by hand on a fresh table.
    for (const char* name : kBuiltinTags) {
        int32_t index = FindIn(manager, name);
        if (index < 0) {
            if (manager->count == manager->capacity) {
                int32_t capacity = manager->capacity ? manager->capacity * 2 : 16;
                TagEntry* tags = static_cast<TagEntry*>(realloc(manager->tags, sizeof(TagEntry) * (size_t)capacity));
                if (!tags) return;
                manager->tags = tags;
                manager->capacity = capacity;
            }
            index = manager->count++;
            CopyCut(manager->tags[index].name, name);
        }
        manager->tags[index].defined = 1;
    }
}

// Any function in this file builds the manager on first use. If the built-in tags could not all be
// added, the partial table is freed and null is returned, so the next call tries again.
static TagManager* ManagerOf(App* app) {
    if (!app) return nullptr;
    if (!app->tags) {
        TagManager* manager = static_cast<TagManager*>(calloc(1, sizeof(TagManager)));
        if (!manager) return nullptr;
        ApplyDefaults(manager);
        if (manager->count < 7) {
            free(manager->tags);
            free(manager);
            return nullptr;
        }
        app->tags = manager;
    }
    return app->tags;
}

// ---- tags ----

int32_t Tags_Intern(App* app, const char* name) {
    TagManager* manager = ManagerOf(app);
    return manager ? InternIn(manager, name) : -1;
}

const char* Tags_Name(App* app, int32_t index) {
    TagManager* manager = ManagerOf(app);
    // Indices outside the table, including negative ones, read as "Untagged" instead of failing.
    if (!manager || index < 0 || index >= manager->count) return "Untagged";
    return manager->tags[index].name;
}

int32_t Tags_Find(App* app, const char* name) {
    TagManager* manager = ManagerOf(app);
    if (!manager) return -1;
    // A null or empty name looks up "Untagged". Unlike Tag_IsDefined, an interned but undefined
    // name still returns its index.
    return FindIn(manager, (name && name[0]) ? name : "Untagged");
}

int Tag_IsDefined(App* app, const char* name) {
    TagManager* manager = ManagerOf(app);
    if (!manager || !name) return 0;
    int32_t index = FindIn(manager, name);
    return index >= 0 ? manager->tags[index].defined : 0;
}

int Tag_IsBuiltin(const char* name) {
    if (!name) return 0;
    for (const char* builtin : kBuiltinTags) {
        if (strcmp(builtin, name) == 0) return 1;
    }
    return 0;
}

int Tag_Add(App* app, const char* name) {
    TagManager* manager = ManagerOf(app);
    // Names containing a double quote are refused, because the settings file writes each tag
    // between quotes and the loader stops a name at the first quote.
    if (!manager || !name || !name[0] || strchr(name, '"')) return 0;
    int32_t index = InternIn(manager, name);
    // An already defined tag returns 0. An interned but undefined name becomes defined at its
    // existing index.
    if (index < 0 || manager->tags[index].defined) return 0;
    manager->tags[index].defined = 1;
    return 1;
}

int Tag_Remove(App* app, const char* name) {
    TagManager* manager = ManagerOf(app);
    // Built-in tags cannot be removed. Only the flag is cleared, so entities holding the index
    // still read the same name.
    if (!manager || !name || Tag_IsBuiltin(name)) return 0;
    int32_t index = FindIn(manager, name);
    if (index < 0 || !manager->tags[index].defined) return 0;
    manager->tags[index].defined = 0;
    return 1;
}

int32_t Tag_Count(App* app) {
    TagManager* manager = ManagerOf(app);
    if (!manager) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < manager->count; i++) n += manager->tags[i].defined;
    return n;
}

// Walks the defined entries in table order, counting n down. For example, with defined entries at
// indices 0, 2 and 5, n = 2 returns the name at index 5.
const char* Tag_At(App* app, int32_t n) {
    TagManager* manager = ManagerOf(app);
    if (!manager || n < 0) return "";
    for (int32_t i = 0; i < manager->count; i++) {
        if (manager->tags[i].defined && n-- == 0) return manager->tags[i].name;
    }
    return "";
}

// ---- layers ----

const char* Layer_LayerToName(App* app, int32_t layer) {
    TagManager* manager = ManagerOf(app);
    if (!manager || layer < 0 || layer > 31) return "";
    return manager->layers[layer];
}

int32_t Layer_NameToLayer(App* app, const char* name) {
    TagManager* manager = ManagerOf(app);
    if (!manager || !name || !name[0]) return -1;
    for (int32_t layer = 0; layer < 32; layer++) {
        if (strcmp(manager->layers[layer], name) == 0) return layer;
    }
    return -1;
}

// Unknown or empty names add no bit. For example, names of layers 0 and 5 give 0x21.
uint32_t Layer_GetMask(App* app, const char* const* names, int32_t count) {
    if (!names || count <= 0) return 0;
    uint32_t mask = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t layer = Layer_NameToLayer(app, names[i]);
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

int Layer_IsBuiltin(App* app, int32_t layer) {
    TagManager* manager = ManagerOf(app);
    if (!manager || layer < 0 || layer > 5 || !kBuiltinLayers[layer][0]) return 0;
    // A layer counts as built-in only while it still has its built-in name, so a settings file
    // that renames layer 4 makes it settable here.
    return strcmp(manager->layers[layer], kBuiltinLayers[layer]) == 0;
}

int Layer_SetName(App* app, int32_t layer, const char* name) {
    TagManager* manager = ManagerOf(app);
    if (!manager || layer < 0 || layer > 31 || Layer_IsBuiltin(app, layer)) return 0;
    CopyCut(manager->layers[layer], name);
    return 1;
}

void Layers_AdoptName(App* app, int32_t layer, const char* name) {
    TagManager* manager = ManagerOf(app);
    // Names only an unnamed layer; a name that is already set is never overwritten.
    if (!manager || layer < 0 || layer > 31 || !name || !name[0] || manager->layers[layer][0]) return;
    CopyCut(manager->layers[layer], name);
}

// ---- entities ----

void Entity_SetTagIndex(App* app, Entity entity, uint32_t index) {
    World* world = World_Of(app);
    // Indices above TAG_TABLE_MAX are ignored, and each slot stores the index as 16 bits. A live
    // entity changes at once. An entity pending creation during a phase gets a deferred command.
    // Any other entity is left untouched.
    if (!world || index > TAG_TABLE_MAX) return;
    if (World_IsLive(world, entity)) {
        world->tags[Entity_SlotOf(entity)] = (uint16_t)index;
    } else if (world->in_phase && World_IsPending(world, entity)) {
        DeferredCommand command = {};
        command.kind = COMMAND_TAG;
        command.entity = entity;
        command.value = (int32_t)index;
        World_Record(app, command);
    }
}

uint32_t Entity_GetTagIndex(App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world || !World_IsLive(world, entity)) return 0;
    return world->tags[Entity_SlotOf(entity)];
}

// Checks the same condition that Entity_SetTagIndex needs in order to act, so callers can report
// failure before setting anything.
static int Settable(App* app, Entity entity) {
    World* world = World_Of(app);
    return world && (World_IsLive(world, entity) || (world->in_phase && World_IsPending(world, entity)));
}

int Entity_SetTag(App* app, Entity entity, const char* name) {
    TagManager* manager = ManagerOf(app);
    if (!manager || !Settable(app, entity)) return 0;
    if (!name || !name[0]) name = "Untagged";
    int32_t index = FindIn(manager, name);
    // Only defined tags are accepted. An unknown or removed name is logged and refused.
    if (index < 0 || !manager->tags[index].defined) {
        World_LogLine("[KST_Tags] Tag: %s tanimli degil (ProjectSettings/TagManager.txt)", name);
        return 0;
    }
    Entity_SetTagIndex(app, entity, (uint32_t)index);
    return 1;
}

// Accepts any name, interning it undefined if it is new, and returns the index it applied. A null
// or empty name gives 0.
int32_t Entity_SetTagAny(App* app, Entity entity, const char* name) {
    TagManager* manager = ManagerOf(app);
    if (!manager || !Settable(app, entity)) return -1;
    int32_t index = InternIn(manager, name);
    if (index < 0) return -1;
    Entity_SetTagIndex(app, entity, (uint32_t)index);
    return index;
}

const char* Entity_GetTag(App* app, Entity entity) {
    World* world = World_Of(app);
    // Entities that are not live, including pending ones, read as "Untagged".
    if (!world || !World_IsLive(world, entity)) return "Untagged";
    return Tags_Name(app, world->tags[Entity_SlotOf(entity)]);
}

int Entity_CompareTag(App* app, Entity entity, const char* name) {
    if (!name) return 0;
    return strcmp(Entity_GetTag(app, entity), name[0] ? name : "Untagged") == 0;
}

// Returns the total number of matches, which can exceed capacity. Only the first capacity handles
// are written, and out may be null to just count. Only slots that are alive and active in the
// hierarchy match.
int32_t Entity_FindAllWithTag(App* app, const char* name, Entity* out, int32_t capacity) {
    World* world = World_Of(app);
    TagManager* manager = ManagerOf(app);
    if (!world || !manager) return 0;
    int32_t index = FindIn(manager, (name && name[0]) ? name : "Untagged");
    if (index < 0) return 0;
    int32_t n = 0;
    uint32_t end = world->index_end < world->slot_capacity ? world->index_end : world->slot_capacity;
    for (uint32_t slot = 0; slot < end; slot++) {
        if (!world->alive[slot] || !world->active_in_hierarchy[slot] || world->tags[slot] != (uint16_t)index) continue;
        if (out && n < capacity) out[n] = Entity_Make(slot, world->generations[slot]);
        n++;
    }
    return n;
}

Entity Entity_FindWithTag(App* app, const char* name) {
    Entity first = 0;
    // Returns handle 0 when no entity matches.
    return Entity_FindAllWithTag(app, name, &first, 1) > 0 ? first : 0;
}

// ---- settings file ----

int TagManager_Load(App* app, const char* path) {
    // The file must start with KST_TAGMANAGER, and the rest of that line is ignored. The defaults
    // are restored before the file is applied, so defined tags and custom layer names absent from
    // the file are dropped. Lines are cut in place, trailing carriage returns are stripped, and
    // unrecognized lines are skipped.
    TagManager* manager = ManagerOf(app);
    if (!manager || !path) return 0;
    size_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile(path, &length));
    if (!text) return 0;
    if (length < 14 || strncmp(text, "KST_TAGMANAGER", 14) != 0) {
        KST_FreeFile(text);
        return 0;
    }
    ApplyDefaults(manager);
    char* line = text;
    while (line && *line) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        size_t n = strlen(line);
        while (n && line[n - 1] == '\r') line[--n] = 0;
        char name[TAG_NAME_MAX + 1];
        int layer = 0;
        // The width 63 equals TAG_NAME_MAX, so the match fits in name. An empty quoted name fails
        // the match and the line is skipped.
        if (sscanf(line, "tag \"%63[^\"]\"", name) == 1) {
            Tag_Add(app, name);
        } else if (sscanf(line, "layer %d \"%63[^\"]\"", &layer, name) == 2) {
            // The layer name is written directly, without Layer_SetName's built-in check, so the
            // file can rename built-in layers.
            if (layer >= 0 && layer <= 31) CopyCut(manager->layers[layer], name);
        }
        line = end ? end + 1 : nullptr;
    }
    KST_FreeFile(text);
    return 1;
}

int TagManager_Save(App* app, const char* path) {
    // Writes only defined tags that are not built-in, since loading restores the built-ins through
    // ApplyDefaults. Every non-empty layer name is written, including built-in ones. Returns the
    // result of KST_CommitTextFile.
    TagManager* manager = ManagerOf(app);
    if (!manager || !path) return 0;
    KST_TextFile text;
    FILE* file = KST_BeginTextFile(&text);
    if (!file) return 0;
    fputs("KST_TAGMANAGER 1\n", file);
    for (int32_t i = 0; i < manager->count; i++) {
        if (manager->tags[i].defined && !Tag_IsBuiltin(manager->tags[i].name)) {
            fprintf(file, "tag \"%s\"\n", manager->tags[i].name);
        }
    }
    for (int layer = 0; layer < 32; layer++) {
        if (manager->layers[layer][0]) fprintf(file, "layer %d \"%s\"\n", layer, manager->layers[layer]);
    }
    return KST_CommitTextFile(&text, path);
}

void TagManager_Shutdown(App* app) {
    // After this call, the next call into this file builds a fresh default manager.
    if (!app || !app->tags) return;
    free(app->tags->tags);
    free(app->tags);
    app->tags = nullptr;
}
