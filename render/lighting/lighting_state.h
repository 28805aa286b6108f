#pragma once
// The renderer's 2D lighting and global-illumination state: the light
// textures of the current view, the GI texture sets and bounce history
// cached across views and frames, and the GI emitter rows.

#include <cstdint>

#include "render/lighting/light_prep_state.h"
#include "render/lighting/shadow_volumes.h"
#include "render/render_rows.h"

struct GPUBuffer;
struct GPUTexture;

enum { GI_SET_TEXTURES = 8, GI_CACHED_SETS = 3, GI_HISTORY_ENTRIES = 4, LIGHT_TEXTURE_SLOTS = LIGHT_SET_MAX };

// Textures of one GI set, in this order.
enum {
    GI_TEX_EMITTERS = 0,
    GI_TEX_JUMP_A,
    GI_TEX_JUMP_B,
    GI_TEX_DISTANCE,
    GI_TEX_CASCADE_A,
    GI_TEX_CASCADE_B,
    GI_TEX_FINAL,
    GI_TEX_PROBES,
};

struct GITextureSet {
    GPUTexture* textures[GI_SET_TEXTURES];
    int32_t width;
    int32_t height;
    int32_t base;
    uint32_t stamp;
};

struct GIHistory {
    GPUTexture* texture;
    const void* target;  // the target's colour view
    float viewport[4];
    float viewproj[16];
    int32_t width;
    int32_t height;
    uint32_t stamp;
};

// One draw of the emitter pass: a GI program (negative: the triangle
// program), a texture (0: white), instances of the emitter rows.
struct GIDrawRow {
    int32_t program;
    int32_t texture;
    int32_t first;
    int32_t count;
};

// The GI parameters of the light that drives global illumination.
struct GILight {
    int32_t gi_resolution;
    float gi_margin;
    float gi_surface_depth;
    float gi_bounce;
    float gi_bounce_color[3];
    float color[3];
    float intensity;
};

struct LightingState {
    // The 2D light texture of each 1-based light slot of the current view (null: none).
    GPUTexture* light_textures[LIGHT_TEXTURE_SLOTS + 1];
    int32_t light_sizes[LIGHT_TEXTURE_SLOTS + 1][2];
    GPUTexture* normal_textures[LIGHT_TEXTURE_SLOTS + 1];  // the lit sprites' normals of each slot
    int32_t normal_sizes[LIGHT_TEXTURE_SLOTS + 1][2];
    GPUBuffer* light_instances;     // the view's light instances, grown to twice the rows needed
    int32_t light_instance_rows;    // rows the buffer holds
    int32_t light_draw_count;       // light draws of the last view, for tests
    ShadowState shadows;            // shadow jobs and the shared shadow and caster-ID textures

    GITextureSet gi_current;
    GITextureSet gi_cache[GI_CACHED_SETS];
    GIHistory gi_history[GI_HISTORY_ENTRIES];
    uint32_t gi_stamp;
    uint8_t gi_ready;
    float gi_transform[4];  // view uv -> GI uv: scale x, scale y, offset x, offset y
    GILight gi_light;       // read when the renderer's gi_light is not -1

    SpriteInstance* gi_emitters;
    int32_t gi_emitter_count;
    int32_t gi_emitter_capacity;
    GPUBuffer* gi_emitter_buffer;
    GIDrawRow* gi_draws;
    int32_t gi_draw_count;
    int32_t gi_draw_capacity;

    // Lights, light sets and shadow casters prepared for the current view.
    LightPrepState prep;
};

void LightingState_Free(LightingState* state);
