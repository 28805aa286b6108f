// Resolving a template's assets and building it into the world, at once or
// in steps.

#include "world/scene/scene_build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "core/app.h"
#include "core/file/file.h"
#include "world/components/component.h"
#include "world/scene/scene_fields.h"
#include "world/scene/scene_servers.h"
#include "world/scene/scene_text_tokens.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Turns a parsed scene template into entities. SceneTemplate_LoadAssets first resolves each
// object's sprite, material and font references, and each field value, to asset or store handles.
// SceneBuild then walks the objects in three stages: it creates all entities inactive, parents
// them, then adds transforms, shortcut components and component blocks. The stages run under a
// step budget, so a build can be spread over calls and reported through SceneBuild_Progress, then
// finished and activated by SceneBuild_Activate or undone by SceneBuild_Abort. Parenting needs
// every entity to exist first, and activation waits until every object is built.
void SceneTemplate_FreeBare(SceneTemplate* scene);

// State of one build. entities[i] is the entity made for objects[i], and it is 0 when creation
// failed or has not reached it yet. The root position and rotation apply to object 0, whose entity
// Activate returns.
struct SceneBuild {
    SceneTemplate* scene;
    Entity* entities;          // one per template object
    Entity root_parent;
    uint8_t has_root_position;
    uint8_t has_root_rotation;
    float root_position[3];
    float root_rotation[3];
    int32_t stage;             // 0 create, 1 parent, 2 components, above: done
    int32_t next;              // next object within the stage
};

namespace {

// A store a field owns (scene_servers.h).
void FreeStore(App* app, const SceneFieldStore* store, int32_t handle) {
    // Does nothing for a 0 handle or when no store claims the value.
    if (handle && store) store->Free(app, handle);
}

bool Empty(const char* text) { return !text || !*text; }

// Every reference passes the asset database's one gate before its loader
// sees it: a refused reference loads nothing.
int32_t LoadRef(App* app, const char* kind, const char* reference) {
    const SceneServers* servers = SceneServers_Of(app);
    for (int32_t i = 0; servers && i < servers->loader_count; i++) {
        const SceneAssetLoader& loader = servers->loaders[i];
        // The first loader registered for the kind decides, and later loaders of the same kind are
        // never tried. A kind with no loader yields 0.
        if (strcmp(kind, loader.kind) != 0) continue;
        char path[512];
        // A refused or unresolvable reference returns 0 without calling the loader.
        return servers->ResolveForLoad(app, reference, path, sizeof path) ? loader.Load(app, path) : 0;
    }
    return 0;
}

// The built-in asset for an empty reference ("sprite square", "material default").
int32_t Builtin(App* app, const char* kind, const char* reference) {
    const SceneServers* servers = SceneServers_Of(app);
    return servers ? servers->BuiltinAsset(app, kind, reference) : 0;
}

// A value that a registered store recognises becomes that store's handle. Otherwise the value is
// read as a kind token and a reference token: "none" gives 0, a builtin match wins, and anything
// else goes through LoadRef. A value with fewer than two tokens gives 0.
int32_t LoadFieldAsset(App* app, const SceneTemplateField* field) {
    const char* value = field->value;
    if (const SceneFieldStore* store = SceneServers_StoreOfText(SceneServers_Of(app), value)) return store->FromText(app, value);
    SceneValueCopy copy(value);
    char* cursor = copy.text();
    char *kind, *reference;
    if (!cursor || !SceneText_Token(&cursor, &kind) || !SceneText_Token(&cursor, &reference)) return 0;
    if (strcmp(reference, "none") == 0) return 0;
    if (int32_t builtin = Builtin(app, kind, reference)) return builtin;
    return LoadRef(app, kind, reference);
}

// ---- building ----

Entity EntityOf(const SceneBuild* build, uint32_t id) {
    // Template ids start at 1. Id 0, ids not in the template and objects whose entity was never
    // created all map to no entity.
    if (id == 0) return 0;
    int32_t object = SceneTemplate_FindObject(build->scene, id);
    return object >= 0 ? build->entities[object] : 0;
}

void CreateObject(App* app, SceneBuild* build, int32_t index) {
    const SceneTemplateObject& object = build->scene->objects[index];
    // A failed create leaves 0 in entities, and every later stage skips that slot.
    Entity entity = Entity_Create(app);
    build->entities[index] = entity;
    if (!entity) return;
    // Created inactive, so no OnEnable runs while the object's components are still being built.
    Entity_SetActive(app, entity, 0);
    Entity_SetName(app, entity, object.name);
    Entity_SetLayer(app, entity, object.layer);
    if (object.tag) {
        int32_t tag = Tags_Intern(app, object.tag);
        // A negative intern result falls back to tag index 0.
        Entity_SetTagIndex(app, entity, tag < 0 ? 0u : (uint32_t)tag);
    }
}

void ParentObject(App* app, SceneBuild* build, int32_t index) {
    const SceneTemplateObject& object = build->scene->objects[index];
    Entity entity = build->entities[index];
    if (!entity) return;
    Entity parent = 0;
    // A missing or unknown parent id falls back to root_parent, so top-level objects go under the
    // build's parent. An entity is never parented to itself.
    if (object.parent_id != 0) parent = EntityOf(build, object.parent_id);
    if (!parent) parent = build->root_parent;
    if (parent && parent != entity) Transform_SetParent(app, entity, parent);
}

bool IsColliderType(int32_t type) {
    switch (type) {
        case KST_TYPE_BOX_COLLIDER2D:
        case KST_TYPE_CAPSULE_COLLIDER2D:
        case KST_TYPE_CIRCLE_COLLIDER2D:
        case KST_TYPE_POLYGON_COLLIDER2D:
        case KST_TYPE_EDGE_COLLIDER2D:
        case KST_TYPE_TILEMAP_COLLIDER2D:
        case KST_TYPE_COMPOSITE_COLLIDER2D: return true;
        default: return false;
    }
}

// These are the collider types that take a one_way field; composite, edge and tilemap colliders
// are not among them.
bool IsOneWayType(int32_t type) {
    return type == KST_TYPE_BOX_COLLIDER2D || type == KST_TYPE_CAPSULE_COLLIDER2D ||
           type == KST_TYPE_CIRCLE_COLLIDER2D || type == KST_TYPE_POLYGON_COLLIDER2D;
}

// The record of an item, found again by id after calls that may move pool
// storage. Staged records (during a phase) have no id and do not move.
void* Refind(App* app, Entity entity, int32_t type, uint32_t id, void* record) {
    return id ? Component_FindById(app, entity, type, id) : record;
}

struct ColliderLayer {
    int32_t layer;     // first collider layer seen, 0 none
    // Set when a later collider names a different layer than the first.
    bool conflict;
};

// Reads "<kind word> <values...>" from a field value: kind word and value tokens.
bool KindWordIs(const char* value, const char* expected, char** rest, SceneValueCopy* copy) {
    char* cursor = copy->text();
    char* kind;
    // Tokenises the copy, and fails unless the first token equals expected. On success rest points
    // at the remaining tokens.
    if (!cursor || !SceneText_Token(&cursor, &kind) || strcmp(kind, expected) != 0) return false;
    *rest = cursor;
    return true;
}

void BuildComponentBlock(App* app, SceneBuild* build, Entity entity, const SceneTemplateComponent& block,
                         ColliderLayer* collider_layer) {
    int32_t type = Type_Find(app, block.type_name);
    // Unknown types, and any type numbered at or below KST_TYPE_TEXT_RENDERER, are skipped.
    if (type < 0 || type <= KST_TYPE_TEXT_RENDERER) return;
    const KST_TypeDesc* desc = Type_Get(app, type);
    void* record = Component_Add(app, entity, type);
    if (!record || !desc) return;
    // The id Refind uses below to find this record again.
    uint32_t id = Component_IdOf(app, type, record);
    // Polygon and edge colliders may carry their points as a point_count field plus p0, p1 and so
    // on. These are collected here and applied once, after all fields.
    const bool legacy_points = type == KST_TYPE_POLYGON_COLLIDER2D || type == KST_TYPE_EDGE_COLLIDER2D;
    // -1 means no point_count was given, so no points are applied.
    int64_t point_count = -1;
    float points[64][2];
    memset(points, 0, sizeof points);

    for (int32_t f = 0; f < block.field_count; f++) {
        const SceneTemplateField& field = build->scene->fields[block.first_field + f];
        const char* name = field.name;
        // For these types, any name of p followed by a digit counts as a point field and is never
        // matched against the field table.
        if (legacy_points && (strcmp(name, "point_count") == 0 || (name[0] == 'p' && name[1] >= '0' && name[1] <= '9'))) {
            SceneValueCopy copy(field.value);
            char* rest;
            if (strcmp(name, "point_count") == 0) {
                int64_t count;
                if (KindWordIs(field.value, "int", &rest, &copy) && SceneText_Int(&rest, &count)) point_count = count;
            } else {
                int64_t k;
                float xy[2];
                // Only indices 0 to 63 with a float2 value are kept. For example, p3 with the
                // value "float2 1 2" sets points[3] to (1, 2).
                if (SceneText_ParseInt(name + 1, &k) && k >= 0 && k < 64 && KindWordIs(field.value, "float2", &rest, &copy) &&
                    SceneText_Floats(&rest, xy, 2)) {
                    points[k][0] = xy[0];
                    points[k][1] = xy[1];
                }
            }
            continue;
        }
        // A name matches at most one descriptor field, and names with no match apply nothing.
        // Layer and one_way are still inspected below.
        for (int32_t d = 0; d < desc->field_count; d++) {
            if (strcmp(desc->fields[d].name, name) != 0) continue;
            // Fetched again before every apply, since an earlier apply may have moved the pool.
            record = Refind(app, entity, type, id, record);
            if (!record) return;
            SceneField_Apply(app, build, record, desc, &desc->fields[d], &field);
            break;
        }
        // Collider layers in 1..31 are gathered across all blocks of the object. The first one
        // wins, and a different one marks a conflict.
        if (IsColliderType(type) && strcmp(name, "layer") == 0) {
            SceneValueCopy copy(field.value);
            char* rest;
            int64_t layer;
            if (KindWordIs(field.value, "uint", &rest, &copy) && SceneText_Int(&rest, &layer) && layer >= 1 &&
                layer <= 31) {
                if (collider_layer->layer == 0)
                    collider_layer->layer = (int32_t)layer;
                else if (collider_layer->layer != layer)
                    collider_layer->conflict = true;
            }
        }
        if (IsOneWayType(type) && strcmp(name, "one_way") == 0) {
            SceneValueCopy copy(field.value);
            char* rest;
            int64_t on;
            // A true one_way marks the collider used_by_effector and adds a PlatformEffector2D
            // when the entity has none.
            if (KindWordIs(field.value, "bool", &rest, &copy) && SceneText_Int(&rest, &on) && on != 0) {
                record = Refind(app, entity, type, id, record);
                if (!record) return;
                SceneField_SetInt(desc, record, "used_by_effector", 1);
                if (!Component_Has(app, entity, KST_TYPE_PLATFORM_EFFECTOR2D))
                    Component_Add(app, entity, KST_TYPE_PLATFORM_EFFECTOR2D);
            }
        }
    }
    // Fetched again after the loop, whose calls may have moved storage.
    record = Refind(app, entity, type, id, record);
    if (!record) return;
    if (legacy_points && point_count >= 0) {
        // A point_count above 64 is cut to 64, and points never given stay at (0, 0).
        int count = point_count > 64 ? 64 : (int)point_count;
        if (const SceneServers* servers = SceneServers_Of(app))
            servers->SetColliderPoints(app, type, record, &points[0][0], count);
        record = Refind(app, entity, type, id, record);
        if (!record) return;
    }
    // The block's enabled flag is applied last, after every field.
    Component_SetEnabledItem(app, entity, type, record, block.enabled);
}

// Each present shortcut block adds its component and sets its fields by name, in a fixed order:
// camera, sprite renderer, mesh filter, mesh renderer, light, text renderer. A block whose add
// fails, or whose type has no descriptor, is skipped whole. The sprite, material and font handles
// set here are the ones SceneTemplate_LoadAssets resolved.
void BuildShortcuts(App* app, SceneBuild* build, Entity entity, const SceneTemplateObject& o) {
    void* record;
    const KST_TypeDesc* desc;
    if (o.camera.present && (record = Component_Add(app, entity, KST_TYPE_CAMERA)) &&
        (desc = Type_Get(app, KST_TYPE_CAMERA))) {
        const SceneCameraBlock& c = o.camera;
        SceneField_SetInt(desc, record, "clear_flags", c.clear_flags);
        SceneField_SetFloats(desc, record, "background", c.background, 4);
        SceneField_SetInt(desc, record, "orthographic", c.orthographic);
        SceneField_SetFloats(desc, record, "fov", &c.fov, 1);
        SceneField_SetFloats(desc, record, "size", &c.size, 1);
        SceneField_SetFloats(desc, record, "near_clip", &c.near_clip, 1);
        SceneField_SetFloats(desc, record, "far_clip", &c.far_clip, 1);
        SceneField_SetFloats(desc, record, "viewport", c.viewport, 4);
        SceneField_SetFloats(desc, record, "depth", &c.depth, 1);
        SceneField_SetInt(desc, record, "culling_mask", (int64_t)c.culling_mask);
        SceneField_SetInt(desc, record, "volume_mask", (int64_t)c.volume_mask);
        // Resolved through the build, so the trigger must be an object of the same template;
        // otherwise it is 0.
        SceneField_SetEntity(desc, record, "volume_trigger", EntityOf(build, c.volume_trigger));
        SceneField_SetCameraFlags(desc, record, c.post_processing, c.antialiasing);
        Component_SetEnabled(app, entity, KST_TYPE_CAMERA, c.enabled);
    }
    if (o.sprite_renderer.present && (record = Component_Add(app, entity, KST_TYPE_SPRITE_RENDERER)) &&
        (desc = Type_Get(app, KST_TYPE_SPRITE_RENDERER))) {
        const SceneSpriteRendererBlock& s = o.sprite_renderer;
        SceneField_SetInt(desc, record, "sprite", s.sprite);
        SceneField_SetFloats(desc, record, "color", s.color, 4);
        SceneField_SetInt(desc, record, "flip_x", s.flip_x);
        SceneField_SetInt(desc, record, "flip_y", s.flip_y);
        SceneField_SetInt(desc, record, "unlit", s.unlit);
        SceneField_SetInt(desc, record, "sorting_layer", s.sorting_layer);
        SceneField_SetInt(desc, record, "order_in_layer", s.order_in_layer);
        SceneField_SetInt(desc, record, "draw_mode", s.draw_mode);
        SceneField_SetFloats(desc, record, "size", s.size, 2);
        SceneField_SetInt(desc, record, "tile_mode", s.tile_mode);
        SceneField_SetFloats(desc, record, "adaptive_stretch", &s.adaptive_stretch, 1);
        SceneField_SetInt(desc, record, "mask_interaction", s.mask_interaction);
        SceneField_SetInt(desc, record, "material", s.material);
        SceneField_SetInt(desc, record, "sort_point", s.sort_point);
        SceneField_SetInt(desc, record, "occlusion", s.occlusion);
        SceneField_SetFloats(desc, record, "silhouette_color", s.silhouette_color, 4);
        SceneField_SetInt(desc, record, "silhouette_material", s.silhouette_material);
        Component_SetEnabled(app, entity, KST_TYPE_SPRITE_RENDERER, s.enabled);
    }
    if (o.mesh_filter.present && (record = Component_Add(app, entity, KST_TYPE_MESH_FILTER)) &&
        (desc = Type_Get(app, KST_TYPE_MESH_FILTER))) {
        SceneField_SetInt(desc, record, "mesh", o.mesh_filter.mesh);
    }
    if (o.mesh_renderer.present && (record = Component_Add(app, entity, KST_TYPE_MESH_RENDERER)) &&
        (desc = Type_Get(app, KST_TYPE_MESH_RENDERER))) {
        const SceneMeshRendererBlock& m = o.mesh_renderer;
        SceneField_SetInt(desc, record, "material", m.material);
        SceneField_SetInt(desc, record, "sorting_layer", m.sorting_layer);
        SceneField_SetInt(desc, record, "order_in_layer", m.order_in_layer);
        Component_SetEnabled(app, entity, KST_TYPE_MESH_RENDERER, m.enabled);
    }
    if (o.light.present && (record = Component_Add(app, entity, KST_TYPE_LIGHT)) &&
        (desc = Type_Get(app, KST_TYPE_LIGHT))) {
        SceneField_SetInt(desc, record, "type", o.light.type);
        SceneField_SetFloats(desc, record, "color", o.light.color, 4);
        SceneField_SetFloats(desc, record, "intensity", &o.light.intensity, 1);
        Component_SetEnabled(app, entity, KST_TYPE_LIGHT, o.light.enabled);
    }
    if (o.text_renderer.present && (record = Component_Add(app, entity, KST_TYPE_TEXT_RENDERER)) &&
        (desc = Type_Get(app, KST_TYPE_TEXT_RENDERER))) {
        const SceneTextRendererBlock& t = o.text_renderer;
        SceneField_SetText(desc, record, "text", t.text);
        SceneField_SetInt(desc, record, "font", t.font);
        SceneField_SetFloats(desc, record, "size", &t.size, 1);
        SceneField_SetFloats(desc, record, "color", t.color, 4);
        SceneField_SetInt(desc, record, "alignment", t.alignment);
        SceneField_SetFloats(desc, record, "max_width", &t.max_width, 1);
        SceneField_SetFloats(desc, record, "line_spacing", &t.line_spacing, 1);
        SceneField_SetFloats(desc, record, "outline_color", t.outline_color, 4);
        SceneField_SetFloats(desc, record, "outline_width", &t.outline_width, 1);
        SceneField_SetInt(desc, record, "sorting_layer", t.sorting_layer);
        SceneField_SetInt(desc, record, "order_in_layer", t.order_in_layer);
        SceneField_SetInt(desc, record, "rich_text", t.rich_text);
        Component_SetEnabled(app, entity, KST_TYPE_TEXT_RENDERER, t.enabled);
    }
}

void BuildObject(App* app, SceneBuild* build, int32_t index) {
    const SceneTemplateObject& o = build->scene->objects[index];
    Entity entity = build->entities[index];
    if (!entity) return;
    // The transform is added first, then the shortcuts, then the component blocks in template
    // order.
    if (Transform* transform = static_cast<Transform*>(Component_Add(app, entity, KST_TYPE_TRANSFORM))) {
        // The root position and rotation given to SceneBuild_Begin replace only object 0's values;
        // scale always comes from the template.
        memcpy(transform->position, index == 0 && build->has_root_position ? build->root_position : o.position,
               sizeof transform->position);
        memcpy(transform->rotation, index == 0 && build->has_root_rotation ? build->root_rotation : o.rotation,
               sizeof transform->rotation);
        memcpy(transform->scale, o.scale, sizeof transform->scale);
    }
    BuildShortcuts(app, build, entity, o);
    ColliderLayer collider_layer = {0, false};
    for (int32_t c = 0; c < o.component_count; c++)
        BuildComponentBlock(app, build, entity, build->scene->components[o.first_component + c], &collider_layer);
    // The first collider layer becomes the object's layer only when the object still has layer 0.
    // A conflict is logged with the object name and the chosen layer.
    if (collider_layer.layer != 0 && Entity_GetLayer(app, entity) == 0) {
        Entity_SetLayer(app, entity, (uint32_t)collider_layer.layer);
        if (collider_layer.conflict)
            SDL_Log("[KST_Scene] '%s': collider'lar farkli katmanlardaydi; objenin katmani %d (ilk collider'inki) oldu",
                    o.name ? o.name : "", collider_layer.layer);
    }
}

void ActivateObjects(App* app, SceneBuild* build) {
    // Activates, in template order, only objects marked active whose entity exists; the rest stay
    // inactive from CreateObject.
    for (int32_t i = 0; i < build->scene->object_count; i++)
        if (build->scene->objects[i].active && build->entities[i]) Entity_SetActive(app, build->entities[i], 1);
}

}  // namespace

Entity SceneBuild_EntityOf(const SceneBuild* build, uint32_t id) { return build ? EntityOf(build, id) : 0; }

void SceneTemplate_LoadAssets(App* app, SceneTemplate* scene) {
    if (!app || !scene) return;
    // Remembers the app so SceneTemplate_Free can release the field stores later.
    scene->app = app;
    for (int32_t i = 0; i < scene->object_count; i++) {
        SceneTemplateObject& o = scene->objects[i];
        if (o.sprite_renderer.present) {
            SceneSpriteRendererBlock& s = o.sprite_renderer;
            // An empty sprite reference gets the built-in square, and an empty mesh material gets
            // the built-in default. Empty sprite materials and an empty or "none" font stay 0.
            s.sprite = Empty(s.sprite_ref) ? Builtin(app, "sprite", "square") : LoadRef(app, "sprite", s.sprite_ref);
            s.material = Empty(s.material_ref) ? 0 : LoadRef(app, "material", s.material_ref);
            s.silhouette_material = Empty(s.silhouette_material_ref) ? 0 : LoadRef(app, "material", s.silhouette_material_ref);
        }
        if (o.mesh_renderer.present) {
            SceneMeshRendererBlock& m = o.mesh_renderer;
            m.material = Empty(m.material_ref) ? Builtin(app, "material", "default") : LoadRef(app, "material", m.material_ref);
        }
        if (o.text_renderer.present) {
            SceneTextRendererBlock& t = o.text_renderer;
            t.font = Empty(t.font_ref) || strcmp(t.font_ref, "none") == 0 ? 0 : LoadRef(app, "font", t.font_ref);
        }
    }
    // A nested prefab load may run while this loop does; it parses its own
    // template, never this one, so the field array stays where it is.
    for (int32_t i = 0; i < scene->field_count; i++) scene->fields[i].handle = LoadFieldAsset(app, &scene->fields[i]);
}

SceneTemplate* SceneTemplate_Parse(App* app, char* text, int kind, char* error, int error_size) {
    SceneTemplate* scene = SceneTemplate_ParseText(text, kind, error, error_size);
    // Assets are resolved only when an app is given; without one the template is returned
    // unresolved.
    if (scene && app) SceneTemplate_LoadAssets(app, scene);
    return scene;
}

void SceneTemplate_Free(SceneTemplate* scene) {
    if (!scene) return;
    // Field stores are released only when app is set, which LoadAssets does. Each value is matched
    // to its store again by its text.
    if (scene->app) {
        for (int32_t i = 0; i < scene->field_count; i++)
            if (scene->fields[i].handle)
                FreeStore(scene->app, SceneServers_StoreOfText(SceneServers_Of(scene->app), scene->fields[i].value),
                          scene->fields[i].handle);
    }
    SceneTemplate_FreeBare(scene);
}

SceneBuild* SceneBuild_Begin(App* app, SceneTemplate* scene, Entity root_parent, const float* position,
                             const float* rotation) {
    // With no world, no template or no objects, nothing is begun.
    if (!app || !app->world || !scene || scene->object_count <= 0) return nullptr;
    // calloc leaves stage and next at 0 and every entity slot at 0.
    SceneBuild* build = static_cast<SceneBuild*>(calloc(1, sizeof(SceneBuild)));
    if (!build) return nullptr;
    build->entities = static_cast<Entity*>(calloc((size_t)scene->object_count, sizeof(Entity)));
    if (!build->entities) {
        free(build);
        return nullptr;
    }
    build->scene = scene;
    build->root_parent = root_parent;
    if (position) {
        build->has_root_position = 1;
        memcpy(build->root_position, position, sizeof build->root_position);
    }
    if (rotation) {
        build->has_root_rotation = 1;
        memcpy(build->root_rotation, rotation, sizeof build->root_rotation);
    }
    return build;
}

int SceneBuild_Step(App* app, SceneBuild* build, int budget) {
    if (!build) return 1;
    // A budget below 1 still does one step, so each call makes progress.
    if (budget < 1) budget = 1;
    const int32_t count = build->scene->object_count;
    // Each step handles one object of the current stage. At the last object the stage advances and
    // next restarts at 0, so with 3 objects a budget of 4 creates all three and parents the first.
    for (int step = 0; step < budget && build->stage <= 2; step++) {
        int32_t index = build->next;
        switch (build->stage) {
            case 0: CreateObject(app, build, index); break;
            case 1: ParentObject(app, build, index); break;
            default: BuildObject(app, build, index); break;
        }
        if (++build->next >= count) {
            build->stage++;
            build->next = 0;
        }
    }
    // 1 once all three stages are done.
    return build->stage > 2;
}

float SceneBuild_Progress(const SceneBuild* build) {
    if (!build || build->stage > 2) return 1.0f;
    // Creation and parenting each take a tenth of the bar, and building takes the rest. For
    // example, stage 2 with 5 of 10 objects done gives 0.2 + 0.8 * 0.5 = 0.6.
    static const float starts[3] = {0.0f, 0.1f, 0.2f};
    static const float shares[3] = {0.1f, 0.1f, 0.8f};
    const int32_t count = build->scene->object_count;
    if (count <= 0) return starts[build->stage];
    return starts[build->stage] + shares[build->stage] * (float)build->next / (float)count;
}

Entity SceneBuild_Activate(App* app, SceneBuild* build) {
    if (!build) return 0;
    // The budget is only a chunk size; the loop repeats until every stage is done.
    while (!SceneBuild_Step(app, build, 1 << 20)) {
    }
    ActivateObjects(app, build);
    // The entity of object 0, or 0 if its creation failed. The template itself is not freed here.
    Entity first = build->entities[0];
    SceneBuild_Free(build);
    return first;
}

void SceneBuild_Abort(App* app, SceneBuild* build) {
    if (!build) return;
    // Past stage 0, every object has had its create attempt; in stage 0, only the first next
    // objects have.
    const int32_t made = build->stage > 0 ? build->scene->object_count : build->next;
    // Destroyed last-created first, skipping slots with no entity.
    for (int32_t i = made - 1; i >= 0; i--)
        if (build->entities[i]) Entity_Destroy(app, build->entities[i]);
    SceneBuild_Free(build);
}

void SceneBuild_Free(SceneBuild* build) {
    if (!build) return;
    free(build->entities);
    free(build);
}

Entity SceneTemplate_Build(App* app, SceneTemplate* scene, Entity root_parent, const float* position,
                           const float* rotation) {
    SceneBuild* build = SceneBuild_Begin(app, scene, root_parent, position, rotation);
    return build ? SceneBuild_Activate(app, build) : 0;
}

int Scene_FullPath(App* app, const char* path, char* buffer, int size) {
    if (!path || !buffer || size <= 0) return 0;
    const SceneServers* servers = SceneServers_Of(app);
    const char* root = servers ? servers->AssetRoot(app) : nullptr;
    // With an asset root the path is joined as root/path, and otherwise it is used as is. Returns
    // 0 when the result is cut short or formatting fails.
    int length = root && *root ? snprintf(buffer, (size_t)size, "%s/%s", root, path)
                               : snprintf(buffer, (size_t)size, "%s", path);
    return length >= 0 && length < size;
}

int Scene_Load(App* app, const char* path, char* error, int error_size) {
    // error is cleared up front, so success leaves it empty.
    if (error && error_size > 0) error[0] = 0;
    if (!app || !app->world || !path) {
        if (error && error_size > 0) snprintf(error, (size_t)error_size, "dunya yok");
        return -1;
    }
    char full[1024];
    Scene_FullPath(app, path, full, sizeof full);  // cut to the buffer when longer
    char* text = static_cast<char*>(KST_LoadFile(full, nullptr));
    if (!text) {
        if (error && error_size > 0) snprintf(error, (size_t)error_size, "dosya acilamadi: %s", full);
        return -1;
    }
    SceneTemplate* scene = SceneTemplate_Parse(app, text, SCENE_TEMPLATE_SCENE, error, error_size);
    if (!scene) return -1;
    int32_t count = scene->object_count;
    // The scene is built at top level with the template's own positions, and the template is freed
    // afterwards.
    if (count > 0) SceneTemplate_Build(app, scene, 0, nullptr, nullptr);
    SceneTemplate_Free(scene);
    // Returns the object count, which may be 0, or -1 on failure.
    return count;
}
