#pragma once
// The renderer's 2D lighting and global-illumination state: the light
// textures of the current view, the GI texture sets and bounce history
// cached across views and frames, and the GI emitter rows.

#include <cstdint>

#include "render/lighting/light_prep_state.h"
#include "render/lighting/shadow_volumes.h"
#include "render/render_rows.h"
#include "world/entity/entity.h"

struct GPUBuffer;
struct GPUTexture;
struct SpriteRenderer;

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

// Eight GI textures made for one (width, height, probe spacing).
struct GITextureSet {
    GPUTexture* textures[GI_SET_TEXTURES];
    int32_t width;
    int32_t height;
    int32_t spacing;
    uint32_t stamp;
};

// The last final GI of one view, for the next frame's bounce light, keyed by
// the camera and the view's two identity values.
struct GIHistory {
    GPUTexture* texture;
    Entity camera;
    uint64_t view_ids[2];
    float viewproj[16];  // the GI view-projection it was made with
    int32_t width;
    int32_t height;
    uint32_t stamp;
};

// One draw of the GI scene pass: a GI program (negative: the triangle
// program), a texture (0: white), instances of the GI instance rows.
struct GIDrawRow {
    int32_t program;
    int32_t texture;
    int32_t first;
    int32_t count;
};

// Consecutive caster-ID instances of one set drawn with one pipeline and texture.
struct CasterIdBatch {
    int32_t pipeline;
    int32_t first;
    int32_t count;
    int32_t texture;
};

// What the light textures build for each view, kept and grown from view to
// view: the instance rows (lights, then caster IDs), the light draws with the
// light and layer of each, and the caster-ID batches.
struct LightViewArrays {
    SpriteInstance* rows;
    int32_t row_count;
    int32_t row_capacity;
    LightDraw* draws;
    int32_t draw_count;
    int32_t draw_capacity;
    int32_t* draw_lights;
    int32_t draw_light_capacity;
    int32_t* draw_layers;
    int32_t draw_layer_capacity;
    CasterIdBatch* batches;
    int32_t batch_count;
    int32_t batch_capacity;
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
    LightViewArrays built;          // the current view's light rows, draws and caster-ID batches

    GITextureSet gi_current;
    GITextureSet gi_cache[GI_CACHED_SETS];
    GIHistory gi_history[GI_HISTORY_ENTRIES];
    uint32_t gi_stamp;
    uint8_t gi_ready;
    float gi_transform[4];  // view uv -> GI uv: scale x, scale y, offset x, offset y

    SpriteInstance* gi_emitters;
    int32_t gi_emitter_count;
    int32_t gi_emitter_capacity;
    GPUBuffer* gi_emitter_buffer;
    GIDrawRow* gi_draws;
    int32_t gi_draw_count;
    int32_t gi_draw_capacity;
    // The enabled SpriteRenderer (or null) of each active GIEmitter2D, valid
    // while their count and the world's structure are unchanged.
    const SpriteRenderer** gi_sprites;
    int32_t gi_sprite_count;
    int32_t gi_sprite_capacity;
    uint64_t gi_sprite_change;
    uint8_t gi_sprites_valid;

    // Lights, light sets and shadow casters prepared for the current view.
    LightPrepState prep;
};

void LightingState_Free(LightingState* state);
