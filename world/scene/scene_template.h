#pragma once
// Scene and prefab files: one text grammar ("KST_SCENE 2|3" / "KST_PREFAB 1")
// parsed into a SceneTemplate. The parser cuts lines and tokens inside the
// file buffer, which the template owns: every text of the template points
// into it.

#include <cstddef>
#include <cstdint>

struct App;

enum SceneTemplateKind { SCENE_TEMPLATE_SCENE = 0, SCENE_TEMPLATE_PREFAB = 1 };

// Longest text a text value keeps (a text field holds 4096 bytes with its NUL).
enum { SCENE_TEXT_MAX = 4095 };

struct SceneCameraBlock {
    uint8_t present;
    uint8_t enabled;
    uint8_t orthographic;
    uint8_t post_processing;
    uint8_t antialiasing;
    int32_t clear_flags;
    float background[4];
    float fov;
    float size;
    float near_clip;
    float far_clip;
    float viewport[4];
    float depth;
    uint32_t culling_mask;
    uint32_t volume_mask;
    uint32_t volume_trigger;   // object id in the same file, 0 none
};

struct SceneSpriteRendererBlock {
    uint8_t present;
    uint8_t enabled;
    uint8_t flip_x;
    uint8_t flip_y;
    uint8_t unlit;
    uint8_t tile_mode;
    const char* sprite_ref;              // as written; "" means the built-in square
    const char* material_ref;            // null when absent
    const char* silhouette_material_ref; // null when absent
    int32_t sprite;                      // resolved ids, 0 until resolved
    int32_t material;
    int32_t silhouette_material;
    float color[4];
    int32_t sorting_layer;
    int32_t order_in_layer;
    int32_t draw_mode;
    float size[2];
    float adaptive_stretch;
    int32_t mask_interaction;
    int32_t sort_point;
    int32_t occlusion;
    float silhouette_color[4];
};

struct SceneMeshFilterBlock {
    uint8_t present;
    int32_t mesh;   // built-in mesh id 1-6
};

struct SceneMeshRendererBlock {
    uint8_t present;
    uint8_t enabled;
    const char* material_ref;  // null when absent
    int32_t material;
    int32_t sorting_layer;
    int32_t order_in_layer;
};

struct SceneLightBlock {
    uint8_t present;
    uint8_t enabled;
    int32_t type;
    float color[4];
    float intensity;
};

struct SceneTextRendererBlock {
    uint8_t present;
    uint8_t enabled;
    uint8_t rich_text;
    const char* font_ref;   // as written
    const char* text;       // at most SCENE_TEXT_MAX bytes
    int32_t font;
    float size;
    float color[4];
    int32_t alignment;
    float max_width;
    float line_spacing;
    float outline_color[4];
    float outline_width;
    int32_t sorting_layer;
    int32_t order_in_layer;
};

struct SceneTemplateObject {
    uint32_t id;
    uint32_t parent_id;        // 0 none
    const char* name;          // null when none
    const char* tag;           // null when none
    uint8_t active;
    uint8_t layer;
    float position[3];
    float rotation[3];         // degrees
    float scale[3];
    SceneCameraBlock camera;
    SceneSpriteRendererBlock sprite_renderer;
    SceneMeshFilterBlock mesh_filter;
    SceneMeshRendererBlock mesh_renderer;
    SceneLightBlock light;
    SceneTextRendererBlock text_renderer;
    int32_t first_component;
    int32_t component_count;
};

struct SceneTemplateComponent {
    const char* type_name;
    uint8_t enabled;
    int32_t first_field;
    int32_t field_count;
};

struct SceneTemplateField {
    const char* name;
    const char* value;   // rest of the line after the name: kind word and value, raw
    int32_t handle;      // resolved asset id or per-field store handle; 0 until resolved
};

struct SceneIdIndexEntry {
    uint32_t id;
    int32_t object;
};

struct SceneTemplate {
    char* text;                       // owned file buffer (KST_FreeFile)
    SceneTemplateObject* objects;
    int32_t object_count;
    int32_t object_capacity;
    SceneTemplateComponent* components;
    int32_t component_count;
    int32_t component_capacity;
    SceneTemplateField* fields;
    int32_t field_count;
    int32_t field_capacity;
    SceneIdIndexEntry* id_index;      // sorted by id, one per object
    App* app;                         // set by SceneTemplate_LoadAssets
};

// Parses a whole file buffer (from KST_LoadFile; may be null). Takes ownership
// of the buffer in every case. On failure returns null and writes
// "satir %d: %s" (or "bellek") into the error buffer.
SceneTemplate* SceneTemplate_ParseText(char* text, int kind, char* error, int error_size);
// ParseText, then SceneTemplate_LoadAssets when a context is given.
SceneTemplate* SceneTemplate_Parse(App* app, char* text, int kind, char* error, int error_size);
int32_t SceneTemplate_ObjectCount(const SceneTemplate* scene);
// Releases the per-field stores (when the template has a context), then everything.
void SceneTemplate_Free(SceneTemplate* scene);
// Position of the object with that id, -1 when none (binary search of the id index).
int32_t SceneTemplate_FindObject(const SceneTemplate* scene, uint32_t id);

// Writes the template back as text in the same grammar ("KST_SCENE 3" or
// "KST_PREFAB 1"); reading the result gives an equal template. Returns a
// NUL-terminated text (release with KST_FreeFile, or hand it to
// SceneTemplate_ParseText) and its length, or null.
char* SceneTemplate_WriteText(const SceneTemplate* scene, int kind, size_t* length);
// A buffer that SceneTemplate_ParseText may own: a copy of `length` bytes and a NUL.
char* SceneTemplate_CopyText(const char* text, size_t length);
