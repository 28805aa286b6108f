// The per-frame node list: one node per active UI entity under a root
// canvas, depth-first pre-order per root, parents before children.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/memory/zero_record.h"
#include "render/camera/camera.h"
#include "ui/ui_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

static void* EnabledComponent(App* app, Entity entity, int32_t type) {
    void* record = Component_Get(app, entity, type);
    return record && Component_IsEnabled(app, entity, type) ? record : nullptr;
}

static int HasCanvasAncestor(App* app, Entity entity) {
    for (Entity p = Transform_GetParent(app, entity); p; p = Transform_GetParent(app, p))
        if (Component_Has(app, p, KST_TYPE_CANVAS)) return 1;
    return 0;
}

// Fills the root's camera members only for an enabled camera on an active entity.
static void CameraInputs(App* app, UIRoot* root, Entity entity) {
    if (!entity || !Entity_IsActive(app, entity)) return;
    const Camera* camera = static_cast<const Camera*>(EnabledComponent(app, entity, KST_TYPE_CAMERA));
    if (!camera) return;
    root->camera = entity;
    Transform_WorldMatrix(root->camera_matrix, app, entity);
    std::memcpy(root->viewport, camera->viewport, sizeof root->viewport);
    root->fov = std::isnan(camera->fov) ? 1.0f : std::clamp(camera->fov, 1.0f, 179.0f);
    root->ortho_size = camera->size > 0.0001f ? camera->size : 0.0001f;
    root->orthographic = camera->orthographic;
    const void* pixel_perfect = EnabledComponent(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA);
    if (pixel_perfect) {
        const KST_TypeDesc* desc = Type_Get(app, KST_TYPE_PIXEL_PERFECT_CAMERA);
        size_t bytes = desc && desc->size ? desc->size : 1;
        root->pixel_perfect = 1;
        std::memcpy(root->pixel_perfect_settings, pixel_perfect, std::min<size_t>(bytes, UI_PIXEL_PERFECT_BYTES));
    }
}

static Entity FirstEnabledCamera(App* app) {
    int32_t n = Component_ActiveCount(app, KST_TYPE_CAMERA);
    const Camera* cameras = static_cast<const Camera*>(Component_Items(app, KST_TYPE_CAMERA));
    const Entity* entities = Component_Entities(app, KST_TYPE_CAMERA);
    if (!cameras || !entities) return 0;
    for (int32_t i = 0; i < n; i++)
        if (Component_IsEnabledItem(app, KST_TYPE_CAMERA, &cameras[i]) && Entity_IsActive(app, entities[i]))
            return entities[i];
    return 0;
}

static int GrowNodes(UIState* ui) {
    if (ui->node_count < ui->node_capacity && ui->node_count < ui->node_entity_capacity) return 1;
    int32_t capacity = ui->node_capacity ? ui->node_capacity * 2 : 64;
    if (capacity <= ui->node_capacity) return 0;
    UINode* nodes = static_cast<UINode*>(std::realloc(ui->nodes, size_t(capacity) * sizeof(UINode)));
    if (!nodes) return 0;
    ui->nodes = nodes;
    ui->node_capacity = capacity;
    Entity* entities = static_cast<Entity*>(std::realloc(ui->node_entities, size_t(capacity) * sizeof(Entity)));
    if (!entities) return 0;
    ui->node_entities = entities;
    ui->node_entity_capacity = capacity;
    return 1;
}

// The pools a node reads, resolved once per build: the build adds and
// removes no component, so the lookups stay valid for the whole walk.
struct NodeLookups {
    ComponentLookup canvas, rect, transform, image, text, rect_mask, mask, layout_element, horizontal, vertical, grid,
        fitter;
};

// Grows the slot-to-node map to cover every entity slot; new entries are
// zero, which the entity check in NodeOfSlot rejects unless node 0 matches.
static int GrowSlotNodes(App* app, UIState* ui) {
    uint32_t needed = Entity_IndexEnd(app);
    if (needed <= ui->slot_node_capacity) return 1;
    uint32_t capacity = std::max<uint32_t>(needed, ui->slot_node_capacity * 2);
    int32_t* map = static_cast<int32_t*>(std::realloc(ui->slot_nodes, size_t(capacity) * sizeof(int32_t)));
    if (!map) return 0;
    std::memset(map + ui->slot_node_capacity, 0, size_t(capacity - ui->slot_node_capacity) * sizeof(int32_t));
    ui->slot_nodes = map;
    ui->slot_node_capacity = capacity;
    return 1;
}

// The node built for the entity in this build, -1 when none. Entries are
// never cleared: one is trusted only when its node holds the same entity.
static int32_t NodeOfSlot(const UIState* ui, Entity entity) {
    uint32_t slot = Entity_SlotOf(entity);
    if (slot >= ui->slot_node_capacity) return -1;
    int32_t index = ui->slot_nodes[slot];
    return index >= 0 && index < ui->node_count && ui->node_entities[index] == entity ? index : -1;
}

static void ResolveLookups(App* app, NodeLookups* l) {
    Component_Lookup(app, KST_TYPE_CANVAS, &l->canvas);
    Component_Lookup(app, KST_TYPE_RECT_TRANSFORM, &l->rect);
    Component_Lookup(app, KST_TYPE_TRANSFORM, &l->transform);
    Component_Lookup(app, KST_TYPE_IMAGE, &l->image);
    Component_Lookup(app, KST_TYPE_UI_TEXT, &l->text);
    Component_Lookup(app, KST_TYPE_RECT_MASK2D, &l->rect_mask);
    Component_Lookup(app, KST_TYPE_MASK, &l->mask);
    Component_Lookup(app, KST_TYPE_LAYOUT_ELEMENT, &l->layout_element);
    Component_Lookup(app, KST_TYPE_HORIZONTAL_LAYOUT_GROUP, &l->horizontal);
    Component_Lookup(app, KST_TYPE_VERTICAL_LAYOUT_GROUP, &l->vertical);
    Component_Lookup(app, KST_TYPE_GRID_LAYOUT_GROUP, &l->grid);
    Component_Lookup(app, KST_TYPE_CONTENT_SIZE_FITTER, &l->fitter);
}

// One node for the active entity, without its children: the node's index,
// or -1 when the entity is deferred or memory ran out. Inlined into the
// walk, which calls it for thousands of nodes.
[[gnu::always_inline]] static inline int32_t AddOneNode(UIState* ui, const NodeLookups* l, Entity entity,
                                                       int32_t parent) {
    if (entity == ui->dropdown_blocker && !ui->deferred_blocker) {
        ui->deferred_blocker = entity;
        ui->deferred_blocker_parent = parent;
        return -1;
    }
    if (entity == ui->dropdown_list && !ui->deferred_list) {
        ui->deferred_list = entity;
        ui->deferred_list_parent = parent;
        return -1;
    }
    if (!GrowNodes(ui)) {
        ui->build_short = 1;
        return -1;
    }
    uint32_t slot = Entity_SlotOf(entity);
    if (slot >= ui->slot_node_capacity || NodeOfSlot(ui, entity) >= 0)
        ui->slot_nodes_shared = 1;  // a second node of the entity, or a short map: the map keeps the first
    else
        ui->slot_nodes[slot] = ui->node_count;
    int32_t index = ui->node_count++;
    UINode* node = &ui->nodes[index];
    ZeroRecord(node);
    ui->node_entities[index] = entity;
    node->parent = parent;
    node->rect = static_cast<RectTransform*>(ComponentLookup_Get(&l->rect, entity, nullptr));
    node->scale[0] = node->scale[1] = 1.0f;
    if (const Transform* t = static_cast<const Transform*>(ComponentLookup_Get(&l->transform, entity, nullptr))) {
        node->rotation = t->rotation[2];
        node->scale[0] = t->scale[0];
        node->scale[1] = t->scale[1];
    }
    int image_enabled = 0, text_enabled = 0;
    void* image = ComponentLookup_Get(&l->image, entity, &image_enabled);
    void* text = ComponentLookup_Get(&l->text, entity, &text_enabled);
    node->image = image_enabled ? static_cast<Image*>(image) : nullptr;
    node->text = text_enabled ? static_cast<UIText*>(text) : nullptr;
    node->visible = 1;
    static const float white[4] = {1, 1, 1, 1};
    std::memcpy(node->tint, white, sizeof white);
    return index;
}

const UINodeLayout ui_no_node_layout = {};

// The node's own layout record, made on its first layout component; null
// when memory runs out (the node is then laid out without them this frame).
static UINodeLayout* LayoutRecord(UIState* ui, UINode* node) {
    if (node->layout > 0) return &ui->node_layouts[node->layout - 1];
    if (ui->node_layout_count == ui->node_layout_capacity) {
        int32_t capacity = ui->node_layout_capacity ? ui->node_layout_capacity * 2 : 16;
        UINodeLayout* grown = nullptr;
        if (capacity > ui->node_layout_capacity)
            grown = static_cast<UINodeLayout*>(std::realloc(ui->node_layouts, size_t(capacity) * sizeof(UINodeLayout)));
        if (!grown) {
            ui->build_short = 1;
            return nullptr;
        }
        ui->node_layouts = grown;
        ui->node_layout_capacity = capacity;
    }
    UINodeLayout* record = &ui->node_layouts[ui->node_layout_count++];
    ZeroRecord(record);
    node->layout = ui->node_layout_count;
    return record;
}

// Sets one layout component of the node (at its member of UINodeLayout).
static void SetLayoutComponent(UIState* ui, UINode* node, size_t member, void* record) {
    if (!record) return;
    UINodeLayout* layout = LayoutRecord(ui, node);
    if (layout) std::memcpy(reinterpret_cast<uint8_t*>(layout) + member, &record, sizeof record);
}

// The rarer components, which few nodes carry, are set from their pools' items
// after the walk rather than looked up for every node. An entity with
// two nodes (or a map that could not grow) takes the per-node lookups.
static void ResolveRareComponents(UIState* ui, const NodeLookups* l) {
    struct Rare {
        const ComponentLookup* pool;
        size_t member;  // in UINodeLayout; rect masks and masks go to the node itself
    };
    const Rare rare[] = {
        {&l->layout_element, offsetof(UINodeLayout, layout_element)},
        {&l->horizontal, offsetof(UINodeLayout, horizontal_group)},
        {&l->vertical, offsetof(UINodeLayout, vertical_group)},
        {&l->grid, offsetof(UINodeLayout, grid_group)},
        {&l->fitter, offsetof(UINodeLayout, fitter)},
    };
    ui->node_layout_count = 0;
    if (ui->slot_nodes_shared) {
        for (int32_t i = 0; i < ui->node_count; i++) {
            UINode* node = &ui->nodes[i];
            Entity entity = ui->node_entities[i];
            node->rect_mask = static_cast<RectMask2D*>(ComponentLookup_GetEnabled(&l->rect_mask, entity));
            if (ComponentLookup_Get(&l->image, entity, nullptr) || ComponentLookup_Get(&l->text, entity, nullptr))
                node->mask = static_cast<Mask*>(ComponentLookup_GetEnabled(&l->mask, entity));
            for (const Rare& r : rare) SetLayoutComponent(ui, node, r.member, ComponentLookup_GetEnabled(r.pool, entity));
        }
        return;
    }
    const ComponentLookup* pools[] = {&l->rect_mask, &l->mask,     &l->layout_element, &l->horizontal,
                                      &l->vertical,  &l->grid,     &l->fitter};
    for (const ComponentLookup* pool : pools) {
        for (int32_t item = 0; item < pool->count; item++) {
            Entity entity = pool->entities[item];
            int enabled = 0;
            void* record = ComponentLookup_Get(pool, entity, &enabled);
            // Only the entity's first record counts, and only when enabled.
            if (!enabled || record != pool->records + size_t(item) * pool->record_size) continue;
            int32_t index = NodeOfSlot(ui, entity);
            if (index < 0) continue;
            UINode* node = &ui->nodes[index];
            if (pool == &l->rect_mask) {
                node->rect_mask = static_cast<RectMask2D*>(record);
                continue;
            }
            if (pool == &l->mask) {
                // A mask acts only with a graphic on its entity.
                if (ComponentLookup_Get(&l->image, entity, nullptr) || ComponentLookup_Get(&l->text, entity, nullptr))
                    node->mask = static_cast<Mask*>(record);
                continue;
            }
            for (const Rare& r : rare)
                if (r.pool == pool) SetLayoutComponent(ui, node, r.member, record);
        }
    }
}

// The entity and its subtree in pre-order. The walk keeps its own stack (one
// row per open level: the next sibling to visit and the parent's index), so a
// very deep hierarchy from a scene file cannot exhaust the thread's stack;
// the build changes no entity, so it follows the links unchecked.
static void AddNode(App* app, UIState* ui, const NodeLookups* l, Entity entity, int32_t parent) {
    struct Level {
        Entity next;
        int32_t parent;
    };
    TransformWalk walk;
    if (!Transform_WalkStart(app, &walk) || !Entity_IsActive(app, entity)) return;
    int32_t root = AddOneNode(ui, l, entity, parent);
    if (root < 0) return;
    Level* stack = nullptr;
    int32_t depth = 0, capacity = 0;
    Entity first = TransformWalk_FirstChild(&walk, entity);
    if (first) {
        capacity = 64;
        stack = static_cast<Level*>(std::malloc(size_t(capacity) * sizeof(Level)));
        if (!stack) {
            ui->build_short = 1;
            return;
        }
        stack[depth++] = {first, root};
    }
    while (depth > 0) {
        Level* top = &stack[depth - 1];
        Entity child = top->next;
        int32_t child_parent = top->parent;
        top->next = TransformWalk_NextSibling(&walk, child);
        if (!top->next) depth--;
        if (!TransformWalk_IsActive(app, &walk, child)) continue;
        int32_t index = AddOneNode(ui, l, child, child_parent);
        if (index < 0) continue;
        Entity grandchild = TransformWalk_FirstChild(&walk, child);
        if (!grandchild) continue;
        if (depth == capacity) {
            Level* grown = static_cast<Level*>(std::realloc(stack, size_t(capacity) * 2 * sizeof(Level)));
            if (!grown) {  // out of memory: this subtree is dropped for the frame
                ui->build_short = 1;
                continue;
            }
            stack = grown;
            capacity *= 2;
        }
        stack[depth++] = {grandchild, index};
    }
    std::free(stack);
}

// Overlay canvases sort after every other mode; stable within equal keys.
static int RootKeyLess(const Canvas* a, const Canvas* b) {
    int group_a = a->render_mode == 0, group_b = b->render_mode == 0;
    if (group_a != group_b) return group_a < group_b;
    return a->sort_order < b->sort_order;
}

static void AddDeferred(App* app, UIState* ui, const NodeLookups* l, Entity* slot, int32_t parent, Entity* key) {
    if (!*slot) return;
    Entity saved = *key;
    *key = 0;
    int32_t first = ui->node_count;
    AddNode(app, ui, l, *slot, parent);
    if (ui->node_count > first) ui->nodes[first].deferred = 1;
    *key = saved;
}

// What a node was built from: the build's own results and its Transform,
// whose values a node takes again on every build.
struct UINodeSource {
    const Transform* transform;
    RectTransform* rect;
    RectMask2D* rect_mask;
    Image* image;
    UIText* text;
    Mask* mask;
    int32_t parent;
    int32_t layout;
    uint8_t deferred;
};

// Fills the root record of root `r` (its node `index`) from its canvas and camera.
static void SetRootRecord(App* app, UIState* ui, const ComponentLookup* canvases, int32_t r, int32_t index,
                          Entity entity) {
    UIRoot* root = &ui->roots[r];
    std::memset(root, 0, sizeof *root);
    ui->nodes[index].root_record = root;
    root->canvas = static_cast<const Canvas*>(ComponentLookup_Get(canvases, entity, nullptr));
    root->layer = uint8_t(Entity_GetLayer(app, entity));
    const Canvas* canvas = root->canvas;
    if (canvas && canvas->render_mode == 2) {
        Transform_WorldMatrix(root->canvas_matrix, app, entity);
        Entity camera = canvas->world_camera ? canvas->world_camera : FirstEnabledCamera(app);
        CameraInputs(app, root, camera);
    } else if (canvas && canvas->render_mode == 1) {
        CameraInputs(app, root, canvas->world_camera);
    }
}

// Keeps the build's results as the nodes' sources; without the memory the
// next build is a full one.
static void KeepSources(App* app, UIState* ui, const NodeLookups* l, const Entity* roots, const int32_t* root_nodes,
                        int32_t root_count) {
    ui->built_valid = 0;
    if (ui->build_short) return;
    if (ui->node_count > ui->node_source_capacity) {
        int32_t capacity = std::max(ui->node_count, ui->node_source_capacity * 2);
        UINodeSource* grown =
            static_cast<UINodeSource*>(std::realloc(ui->node_sources, size_t(capacity) * sizeof(UINodeSource)));
        if (!grown) return;
        ui->node_sources = grown;
        ui->node_source_capacity = capacity;
    }
    for (int32_t i = 0; i < ui->node_count; i++) {
        const UINode* node = &ui->nodes[i];
        UINodeSource* source = &ui->node_sources[i];
        Entity entity = ui->node_entities[i];
        source->transform = static_cast<const Transform*>(ComponentLookup_Get(&l->transform, entity, nullptr));
        source->rect = node->rect;
        source->rect_mask = node->rect_mask;
        source->image = node->image;
        source->text = node->text;
        source->mask = node->mask;
        source->parent = node->parent;
        source->layout = node->layout;
        source->deferred = node->deferred;
    }
    std::memcpy(ui->built_roots, roots, size_t(root_count) * sizeof(Entity));
    std::memcpy(ui->built_root_nodes, root_nodes, size_t(root_count) * sizeof(int32_t));
    ui->built_root_count = root_count;
    ui->built_node_count = ui->node_count;
    ui->built_version = app->world->structure_version;
    ui->built_dropdown_blocker = ui->dropdown_blocker;
    ui->built_dropdown_list = ui->dropdown_list;
    ui->built_valid = 1;
}

// Whether the kept build still holds: the same world structure, no
// activity change waiting for a phase's end, the same deferred dropdown
// entities and the same roots in the same order.
static int SourcesHold(App* app, const UIState* ui, const TransformWalk* walk, const Entity* roots,
                       int32_t root_count) {
    if (!ui->built_valid || app->world->structure_version != ui->built_version) return 0;
    if (__atomic_load_n(walk->pending_active_count, __ATOMIC_RELAXED) != 0) return 0;
    if (ui->dropdown_blocker != ui->built_dropdown_blocker || ui->dropdown_list != ui->built_dropdown_list) return 0;
    if (root_count != ui->built_root_count) return 0;
    return std::memcmp(roots, ui->built_roots, size_t(root_count) * sizeof(Entity)) == 0;
}

// The kept build's nodes made again: as AddOneNode and the rare
// components left them, with the Transforms' current values. The frame the
// last layout gave each node stays: the next layout keeps it where nothing
// it depends on changed.
static void NodesFromSources(UIState* ui) {
    ui->node_count = ui->built_node_count;
    static const float white[4] = {1, 1, 1, 1};
    for (int32_t i = 0; i < ui->node_count; i++) {
        const UINodeSource* source = &ui->node_sources[i];
        UINode* node = &ui->nodes[i];
        node->parent = source->parent;
        node->rect = source->rect;
        node->rect_mask = source->rect_mask;
        node->rotation = 0;
        node->scale[0] = node->scale[1] = 1.0f;
        if (const Transform* t = source->transform) {
            node->rotation = t->rotation[2];
            node->scale[0] = t->scale[0];
            node->scale[1] = t->scale[1];
        }
        node->driven_bits = 0;
        node->deferred = source->deferred;
        node->visible = 1;
        node->clip_to_own_rect = 0;
        node->layout = source->layout;
        node->extras_under_text = 0;
        node->image = source->image;
        node->text = source->text;
        node->mask = source->mask;
        node->extras = nullptr;
        std::memcpy(node->tint, white, sizeof white);
        node->extras_count = 0;
        node->text_offset[0] = node->text_offset[1] = 0;
        node->root_record = nullptr;
    }
}

void BuildNodes(App* app, UIState* ui) {
    ui->node_count = 0;
    int32_t n = Component_Count(app, KST_TYPE_CANVAS);
    const Canvas* canvases = static_cast<const Canvas*>(Component_Items(app, KST_TYPE_CANVAS));
    const Entity* entities = Component_Entities(app, KST_TYPE_CANVAS);
    TransformWalk walk;
    if (n <= 0 || !canvases || !entities || !Transform_WalkStart(app, &walk)) {
        ui->node_layout_count = 0;
        ui->slot_nodes_shared = 0;
        ui->built_valid = 0;
        ui->layout_kept_count = 0;
        return;
    }
    int32_t roots[UI_MAX_ROOTS];
    int32_t root_count = 0;
    for (int32_t i = 0; i < n && root_count < UI_MAX_ROOTS; i++) {
        if (!Entity_IsActive(app, entities[i]) || !Component_IsEnabledItem(app, KST_TYPE_CANVAS, &canvases[i])) continue;
        if (HasCanvasAncestor(app, entities[i])) continue;
        int32_t at = root_count++;
        while (at > 0 && RootKeyLess(&canvases[i], &canvases[roots[at - 1]])) {
            roots[at] = roots[at - 1];
            at--;
        }
        roots[at] = i;
    }
    Entity root_entities[UI_MAX_ROOTS];
    for (int32_t r = 0; r < root_count; r++) root_entities[r] = entities[roots[r]];
    // The roots' records take their canvases' and cameras' current values on
    // either path.
    if (SourcesHold(app, ui, &walk, root_entities, root_count)) {
        NodesFromSources(ui);
        ComponentLookup canvas_lookup;
        Component_Lookup(app, KST_TYPE_CANVAS, &canvas_lookup);
        for (int32_t r = 0; r < root_count; r++)
            if (ui->built_root_nodes[r] >= 0)
                SetRootRecord(app, ui, &canvas_lookup, r, ui->built_root_nodes[r], root_entities[r]);
        return;
    }
    ui->node_layout_count = 0;
    ui->slot_nodes_shared = 0;
    ui->build_short = 0;
    ui->layout_kept_count = 0;  // new nodes: the next layout lays out every one
    NodeLookups lookups;
    ResolveLookups(app, &lookups);
    if (!GrowSlotNodes(app, ui)) ui->slot_nodes_shared = 1;
    int32_t root_nodes[UI_MAX_ROOTS];
    for (int32_t r = 0; r < root_count; r++) {
        Entity entity = root_entities[r];
        ui->deferred_blocker = ui->deferred_list = 0;
        int32_t first = ui->node_count;
        AddNode(app, ui, &lookups, entity, -1);
        root_nodes[r] = ui->node_count > first ? first : -1;
        if (root_nodes[r] >= 0) SetRootRecord(app, ui, &lookups.canvas, r, first, entity);
        AddDeferred(app, ui, &lookups, &ui->deferred_blocker, ui->deferred_blocker_parent, &ui->dropdown_blocker);
        AddDeferred(app, ui, &lookups, &ui->deferred_list, ui->deferred_list_parent, &ui->dropdown_list);
    }
    ResolveRareComponents(ui, &lookups);
    KeepSources(app, ui, &lookups, root_entities, root_nodes, root_count);
}

int32_t UI_NodeIndex(const UIState* ui, Entity entity) {
    if (!ui || !entity) return -1;
    if (ui->slot_nodes && !ui->slot_nodes_shared) return NodeOfSlot(ui, entity);
    for (int32_t i = 0; i < ui->node_count; i++)
        if (ui->node_entities[i] == entity) return i;
    return -1;
}
