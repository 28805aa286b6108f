#pragma once
// Ribbon geometry of lines and trails: a measure pass prepares each line's
// points and bounds its rows and sphere; after culling, a write pass builds
// the strip as corner-form SpriteInstance rows (quads and fan triangles).

#include <cstdint>

#include "render/render_rows.h"
#include "world/curves/curves.h"

struct App;
struct Renderer;
struct RenderView;

struct LineItem {
    const MinMaxCurve* width;
    const MinMaxGradient* color;
    float width_multiplier;
    int32_t corner_vertices;
    int32_t end_cap_vertices;
    int32_t alignment;
    int32_t texture_mode;
    float texture_scale[2];
    uint8_t loop;
    uint8_t world_space;
    uint8_t unlit;
    uint32_t sprite;
    uint32_t sorting_layer;
    int32_t order_in_layer;
    int32_t mask_interaction;
    int32_t material;
    int32_t property_block;
    const float* points;
    int32_t point_count;
    int32_t is_trail;
    int32_t has_head;
    float head[3];
    float matrix[16];
    int32_t sorting_group;
    int32_t first_vertex;  // owns point_count + 2 LineVertex rows
    int32_t prepared_count;
    int32_t first_row;
    int64_t row_capacity;  // 64-bit: a segment may ask for 1e8 rows, times 1e6 across
    int32_t rows_written;
    float sphere[4];
    int32_t texture;
    float uv[4];
    int32_t visible;
};

struct LineVertex {
    float position[3];
    float width;
    float color[4];
    float along;
    uint32_t packed[2];
};

// The largest row count one line may reserve: what one instance buffer of
// 2^31 - 1 bytes holds.
constexpr int64_t LINE_ROWS_MAX = (int64_t(1) << 31) / int64_t(sizeof(SpriteInstance));

struct LineJob {
    App* app;
    Renderer* renderer;
    const RenderView* view;
    int32_t pass;  // 1 measure, 0 write
    LineItem* items;
    LineVertex* vertices;
    SpriteInstance* rows;
};

// The line scratch of the current view, reused by every view; only grows.
struct LineScratch {
    LineItem* items;
    int32_t item_capacity;
    LineVertex* vertices;
    int32_t vertex_capacity;
    SpriteInstance* rows;
    int32_t row_capacity;
};

void LineScratch_Free(LineScratch* scratch);

void LineGeometryJob_Run(void* user, int32_t first, int32_t end, int32_t worker);
