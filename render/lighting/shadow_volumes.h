#pragma once
// Shadow geometry of a view's 2D lights: for every drawn light, edge volumes
// extruded from the casters' convex pieces away from the light, fill quads
// over the footprints of casters with height, and the projected shadows of
// standing sprites. The light-texture pass draws them into the shadow texture
// just before the light, which then darkens its pixels by them.

#include <cstdint>

#include "render/render_rows.h"

struct App;
struct Renderer;
struct PreparedLight2D;
struct GPUTexture;

// One light drawn into a light texture.
struct LightDraw {
    int32_t pipeline;
    int32_t first;  // first light instance
    int32_t count;
    int32_t texture;         // sprite lights
    int32_t normal_quality;  // 0..2
    float position[4];       // x, y, z, normal height
    int32_t first_shadow;    // first shadow instance in the instance buffer
    int32_t edge_count;      // edge volumes and fill quads
    int32_t sprite_shadow_count;
    float shadow_intensity;  // at most 1
    float shadow_softness;   // 0..1
    int32_t height_mode;
};

// The shadow instances of one light draw: edge volumes and fill quads first,
// then the sprite shadows with one texture each. Its arrays are kept from
// view to view and only grow.
struct LightShadowJob {
    int32_t light;  // the prepared light
    int32_t layer;  // the view sorting layer index of the light's set
    SpriteInstance* instances;
    int32_t instance_count;
    int32_t instance_capacity;
    int32_t* textures;  // per sprite shadow
    int32_t texture_capacity;
    SpriteInstance* scratch;  // sorting the sprite shadows
    int32_t* scratch_textures;
    int32_t scratch_capacity;
};

// The renderer's shadow state: one shadow job per light draw and the shadow
// and caster-ID textures that every light set shares.
struct ShadowState {
    LightShadowJob* jobs;
    int32_t job_capacity;
    GPUTexture* shadow_texture;
    GPUTexture* caster_ids;
    int32_t size[2];
};

// Fills the job's shadow instances for one light whose set lights the view
// layer `layer`, from the view's casters. Returns whether the light has
// height mode. Writes the instance counts and the height-mode flag into the
// draw, and the shadow intensity and softness when casters were walked.
int BuildShadowVolumes(const Renderer* renderer, const PreparedLight2D* light, int32_t layer, LightDraw* draw,
                       LightShadowJob* job);

struct ShadowJobData {
    const Renderer* renderer;
    LightDraw* draws;
    LightShadowJob* jobs;
};
// Job body: BuildShadowVolumes for the light draws first..end-1.
void ShadowJob_Run(void* data, int32_t first, int32_t end, int32_t worker);

// The shadows of `count` light draws whose jobs name their light and layer:
// one job per light draw on the job workers when there are at least two
// draws and workers, else serially. With no casters in the view every draw
// keeps zero shadow instances.
void BuildViewShadows(App* app, Renderer* renderer, LightDraw* draws, LightShadowJob* jobs, int32_t count);

// Room for `count` shadow jobs (kept arrays stay); 0 when memory is short.
int ShadowState_Reserve(ShadowState* state, int32_t count);
void ShadowState_Free(ShadowState* state);
