#pragma once
// What the post chain keeps in the renderer between frames: its switches,
// the render textures reused from view to view (recreated only when a size
// or format changes), the grain textures, the grain generator and the volume
// blend's candidate array.

#include <cstdint>

struct GPUTexture;
struct VolumeCandidate;

enum { POST_BLOOM_LEVELS = 8, POST_GRAIN_TYPES = 10 };

// A render texture with the size and format it was made with.
struct PostTexture {
    GPUTexture* texture;
    int32_t width;
    int32_t height;
    int32_t hdr;
};

struct PostState {
    int32_t hdr;  // the scene and bloom targets are RGBA16F

    PostTexture scene;  // with depth
    PostTexture panini;
    PostTexture bloom_down[POST_BLOOM_LEVELS];
    PostTexture bloom_up[POST_BLOOM_LEVELS];
    int32_t bloom_width;  // base size the pyramid was made for
    int32_t bloom_height;
    PostTexture custom_before[2];  // ping-pong pairs of the custom passes
    PostTexture custom_after[2];
    PostTexture after_post;
    PostTexture antialiasing;
    PostTexture pixel_perfect;  // a pixel-perfect camera's small image, with depth
    PostTexture pixel_perfect_scaled;  // that image scaled up, before anti-aliasing

    GPUTexture* grain[POST_GRAIN_TYPES];
    int32_t grain_failed[POST_GRAIN_TYPES];
    uint32_t grain_seed;

    VolumeCandidate* candidates;
    int32_t candidate_capacity;
};

void PostState_Free(PostState* state);
