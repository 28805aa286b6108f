#pragma once
// The renderer's project-wide settings: sorting layers, the transparency sort
// mode and axis, HDR and the silhouette point, with their text file
// "ProjectSettings/Graphics.txt" ("KST_GRAPHICS 1").

#include <cstdint>

struct App;
struct Renderer;

enum {
    SORTING_LAYER_MAX = 32,
    SORTING_LAYER_NAME_BYTES = 32,  // 31 characters and a NUL
};
constexpr uint32_t SORTING_LAYER_NONE = 0xFFFFFFFFu;

// A row's index in the table is its rank: rank 0 draws first.
struct SortingLayer {
    uint32_t id;  // 0 for "Default"; others random, never 0 or 0xFFFFFFFF
    char name[SORTING_LAYER_NAME_BYTES];
};

struct GraphicsSettings {
    SortingLayer layers[SORTING_LAYER_MAX];
    int32_t layer_count;
    int32_t sort_mode;  // 0 default, 1 perspective, 2 orthographic, 3 custom axis
    float sort_axis[3];
    int32_t hdr;
    uint8_t silhouette_none;
    uint32_t silhouette_layer;
    int32_t silhouette_order;  // -32768..32767
};

// The start-up settings: one "Default" layer, mode 0, axis (0, 0, 1), HDR on,
// no silhouette point.
void GraphicsSettings_Default(GraphicsSettings* settings);

// 1 when the file is missing or was read completely; 0 on any error, and then
// nothing changes.
int Render_LoadSettings(App* app, const char* path);
// Writes the settings through a temporary file moved over the target; 1 on
// success, 0 with the target left as it was.
int Render_SaveSettings(App* app, const char* path);

int SortingLayer_Count(App* app);
const SortingLayer* SortingLayer_At(App* app, int index);
// Rank of the id; an unknown id ranks as the "Default" row (id 0).
int SortingLayer_Order(App* app, uint32_t id);
uint32_t SortingLayer_Find(App* app, const char* name);
uint32_t SortingLayer_Add(App* app, const char* name);
int SortingLayer_Remove(App* app, uint32_t id);
int SortingLayer_Rename(App* app, uint32_t id, const char* name);
int SortingLayer_Move(App* app, uint32_t id, int new_index);
// 1 when the name may be used by the row with except_id (SORTING_LAYER_NONE: a new row).
int ValidLayerName(const Renderer* renderer, const char* name, uint32_t except_id);

void Render_SetSortMode(App* app, int32_t mode, float axis_x, float axis_y, float axis_z);
int32_t Render_GetSortMode(App* app, float axis[3]);
void Render_SetSilhouettePoint(App* app, int none, uint32_t layer, int32_t order);
int Render_GetSilhouettePoint(App* app, uint32_t* layer, int32_t* order);
