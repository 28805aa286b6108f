// The post chain of one camera view and the renderer's post switches.

#include "render/post/chain/post_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/draw/draw.h"
#include "render/materials/material.h"
#include "render/post/grading/color_grading.h"
#include "render/post/volumes/volume.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_language.h"

namespace {

// Texture slots of the post program.
enum { SLOT_SRC = 0, SLOT_LOW = 1, SLOT_DIRT = 2, SLOT_LUT = 3, SLOT_GRAIN = 4, SLOT_DEPTH = 5 };
// Uniform slots.
enum { UNIFORM_POST = 0, UNIFORM_LUT = 1, UNIFORM_FINAL = 2, UNIFORM_CUSTOM = 4 };

// What a pass reads; null entries stay unbound.
struct PassSources {
    // Bound at SLOT_SRC only when src_target is null.
    GPUTexture* src = nullptr;
    const GPURenderTarget* src_target = nullptr;  // read instead of src, point-sampled
    // Bound at SLOT_LOW; the bloom upsample and final passes use it.
    GPUTexture* low = nullptr;
    GPUTexture* dirt = nullptr;
    GPUTexture* lut = nullptr;
    GPUTexture* grain = nullptr;  // sampled wrapping
    // Bound with GPU_SetDepthTexture at SLOT_DEPTH.
    GPUTexture* depth = nullptr;  // its depth buffer
};

// When mapping fails the copy is skipped without notice, and the buffer keeps its earlier
// contents.
void Upload(GPUDevice* device, GPUBuffer* buffer, const void* data, size_t size) {
    void* mapped = GPU_MapBuffer(device, buffer);
    if (!mapped) return;
    memcpy(mapped, data, size);
    GPU_UnmapBuffer(device, buffer);
}

// The texture of a kept target, (re)made when its size or format changed.
GPUTexture* Ensure(GPUDevice* device, PostTexture* t, int32_t width, int32_t height, int32_t hdr, int depth) {
    // Reused only when width, height and hdr all match. The depth flag is not compared, so each
    // PostTexture must always be requested with the same depth flag.
    if (t->texture && t->width == width && t->height == height && t->hdr == hdr) return t->texture;
    // The record is cleared before the new texture is made, so a failed creation leaves an empty
    // record and returns null.
    GPU_DestroyTexture(t->texture);
    *t = PostTexture{};
    t->texture = GPU_CreateRenderTextureEx(device, width, height, hdr, depth);
    if (t->texture) *t = PostTexture{t->texture, width, height, hdr};
    return t->texture;
}

void Release(PostTexture* t) {
    GPU_DestroyTexture(t->texture);
    *t = PostTexture{};
}

// One full-screen triangle of a post pipeline; viewport null covers the target.
void RunPass(Renderer* r, int pipeline, const GPURenderTarget& target, const float* viewport,
             const PostConstants& constants, const PassSources& sources) {
    // Returns without drawing if the pipeline was never built or the target has no colour. Each
    // pass uploads only buffer 0. Buffers 1 and 2 are bound with whatever was last uploaded into
    // them: LUT constants by DrawViewPost and final constants before the final pass.
    GPUDevice* device = r->device;
    GPUPipeline* p = r->resources.post[pipeline];
    if (!p || !target.color) return;
    Upload(device, r->resources.post_buffers[0], &constants, sizeof constants);
    GPU_BeginPass(device, &target);
    if (viewport) GPU_SetViewport(device, viewport[0], viewport[1], viewport[2], viewport[3]);
    GPU_SetPipeline(device, p);
    // Every post pass binds all three post buffers to uniform slots 0 to 2.
    for (int i = 0; i < RENDER_POST_BUFFER_COUNT; i++) GPU_SetUniformBuffer(device, i, r->resources.post_buffers[i]);
    if (sources.src_target) GPU_SetTargetTexture(device, SLOT_SRC, sources.src_target, 1);
    else if (sources.src) GPU_SetTexture(device, SLOT_SRC, sources.src);
    if (sources.low) GPU_SetTexture(device, SLOT_LOW, sources.low);
    if (sources.dirt) GPU_SetTexture(device, SLOT_DIRT, sources.dirt);
    if (sources.lut) GPU_SetTexture(device, SLOT_LUT, sources.lut);
    if (sources.grain) GPU_SetTextureWrap(device, SLOT_GRAIN, sources.grain);
    if (sources.depth) GPU_SetDepthTexture(device, SLOT_DEPTH, sources.depth);
    // Three vertices with no vertex buffer form one full-screen triangle.
    GPU_Draw(device, 3);
    GPU_EndPass(device);
}

// A pass into the view's rectangle of the camera's target.
void OutputPass(Renderer* r, int pipeline, const RenderView* view, PostConstants* c, const PassSources& sources) {
    // offset.xy is the negative view origin and zw the view size. For a viewport (100, 50, 640,
    // 360) this gives (-100, -50, 640, 360). The same viewport restricts the draw to that
    // rectangle.
    c->offset[0] = -view->viewport[0];
    c->offset[1] = -view->viewport[1];
    c->offset[2] = view->viewport[2];
    c->offset[3] = view->viewport[3];
    RunPass(r, pipeline, view->target, view->viewport, *c, sources);
}

void Set4(float out[4], float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// 1 / the texture's size into texel.xy.
void SetTexel(PostConstants* c, GPUTexture* texture) {
    // Width and height are clamped to at least 1 so the reciprocals stay finite. For example,
    // 256×128 gives (1/256, 1/128). texel.zw keep whatever they held before.
    int w = 1, h = 1;
    GPU_TextureSize(texture, &w, &h);
    c->texel[0] = 1.0f / float(std::max(w, 1));
    c->texel[1] = 1.0f / float(std::max(h, 1));
}

// Panini projection into the Panini target; the new image, or null.
GPUTexture* RunPanini(Renderer* r, const RenderView* view, const PaniniProjectionBlock& panini, GPUTexture* current,
                      int32_t w, int32_t h) {
    // ext_y is 1 / |projection[5]|, and ext_x scales it by the aspect w / h.
    float s = std::fabs(view->projection[5]);
    // Returns null, so the caller keeps its image, when distance is not positive (NaN included),
    // the view is orthographic or the scale is zero.
    if (!(panini.distance > 0.0f) || view->orthographic || s == 0.0f) return nullptr;
    GPUTexture* target = Ensure(r->device, &r->post.panini, w, h, 1, 0);
    if (!target) return nullptr;
    // Worked example: s = 1 at 1920×1080 gives ext_y = 1 and ext_x ≈ 1.778. Then a = 1/√(3.16 + 1)
    // ≈ 0.490, and with d = 1, scale_f ≈ 0.980 / 1.490 ≈ 0.658.
    float ext_y = 1.0f / s, ext_x = ext_y * float(w) / float(h);
    float d = panini.distance;
    float a = 1.0f / std::sqrt(ext_x * ext_x + 1.0f);
    float scale_f = std::clamp(a * (d + 1.0f) / (d + a), 0.0f, 1.0f);
    // Goes from 1 (no crop) to scale_f as crop_to_fit, clamped to 0..1, goes from 0 to 1.
    float scale = 1.0f + (scale_f - 1.0f) * std::clamp(panini.crop_to_fit, 0.0f, 1.0f);
    PostConstants c{};
    c.bloom[0] = ext_x;
    c.bloom[1] = ext_y;
    c.bloom[2] = d;
    c.bloom[3] = scale;
    PostPass(r, POST_PANINI, target, current, &c);
    return target;
}

// Level m of the base size, halved m times and at least 1 texel; HDR with no depth. For example,
// 480×270 at m = 3 gives 60×33.
GPUTexture* Level(Renderer* r, PostTexture* t, int32_t base_w, int32_t base_h, int m) {
    return Ensure(r->device, t, std::max(base_w >> m, 1), std::max(base_h >> m, 1), 1, 0);
}

// The bloom pyramid from the current image; the bloom texture or null.
GPUTexture* RunBloom(Renderer* r, const BloomBlock& bloom, GPUTexture* current, int32_t w, int32_t h,
                     int32_t* bloom_w, int32_t* bloom_h) {
    PostState& p = r->post;
    int32_t bw, bh, n;
    Bloom_Plan(w, h, bloom.downscale, bloom.max_iterations, &bw, &bh, &n);
    // Every level is released on a size change, including those at or beyond the new count n,
    // which the loop below would never touch.
    if (p.bloom_width != bw || p.bloom_height != bh) {
        for (int m = 0; m < POST_BLOOM_LEVELS; m++) {
            Release(&p.bloom_down[m]);
            Release(&p.bloom_up[m]);
        }
        p.bloom_width = bw;
        p.bloom_height = bh;
    }
    GPUTexture* down[POST_BLOOM_LEVELS] = {};
    GPUTexture* up[POST_BLOOM_LEVELS] = {};
    for (int m = 0; m < n; m++) {
        down[m] = Level(r, &p.bloom_down[m], bw, bh, m);
        // Upsample textures exist only when there is more than one level; when they exist, up[0]
        // is the result.
        if (n > 1) up[m] = Level(r, &p.bloom_up[m], bw, bh, m);
        // A missing level abandons bloom entirely, and the final pass then runs without a low
        // texture.
        if (!down[m] || (n > 1 && !up[m])) return nullptr;
    }
    // A negative scatter gives 0.05; otherwise the result is 0.05 + 0.9 × min(scatter, 1). For
    // example, 0.7 gives 0.68, and the top value is 0.95.
    float scatter = bloom.scatter < 0.0f ? 0.05f : 0.05f + 0.9f * std::min(bloom.scatter, 1.0f);
    // A positive threshold is converted from sRGB to linear; bloom[3] carries half of that value.
    float threshold = bloom.threshold > 0.0f ? SrgbToLinear(bloom.threshold) : 0.0f;
    PostConstants c{};
    c.bloom[0] = scatter;
    c.bloom[1] = std::max(bloom.clamp, 0.0f);
    c.bloom[2] = threshold;
    c.bloom[3] = threshold * 0.5f;
    c.params[2] = bloom.high_quality_filtering ? 1.0f : 0.0f;
    // Texel of the full-size source, which the prefilter reads.
    c.texel[0] = 1.0f / float(w);
    c.texel[1] = 1.0f / float(h);
    PostPass(r, POST_PREFILTER, down[0], current, &c);
    // Separable blur down the pyramid, with up[k + 1] as scratch between the two halves. For n =
    // 3: H down0 → up1, V up1 → down1, H down1 → up2, V up2 → down2.
    for (int k = 0; k + 1 < n; k++) {
        SetTexel(&c, down[k]);
        PostPass(r, POST_BLUR_H, up[k + 1], down[k], &c);
        SetTexel(&c, up[k + 1]);
        PostPass(r, POST_BLUR_V, down[k + 1], up[k + 1], &c);
    }
    // Upsampling back from the coarsest level. The first step pairs down[n − 2] with down[n − 1],
    // and later steps pair down[k] with the up[k + 1] just written. For n = 3: down1 + down2 →
    // up1, then down0 + up1 → up0.
    for (int k = n - 2; k >= 0; k--) {
        GPUTexture* low = k == n - 2 ? down[n - 1] : up[k + 1];
        int lw = 0, lh = 0;
        GPU_TextureSize(low, &lw, &lh);
        // texel.xy holds the low texture's size and zw its reciprocal.
        Set4(c.texel, float(lw), float(lh), 1.0f / float(lw), 1.0f / float(lh));
        PassSources sources;
        sources.src = down[k];
        sources.low = low;
        GPU_TextureSize(up[k], &lw, &lh);
        Set4(c.offset, 0.0f, 0.0f, float(lw), float(lh));
        // Called through RunPass directly because this pass binds two sources, which PostPass
        // cannot.
        RunPass(r, POST_UPSAMPLE, GPU_RenderTextureTarget(up[k]), nullptr, c, sources);
    }
    *bloom_w = bw;
    *bloom_h = bh;
    // With one level the prefiltered image is the result. With n = 0 both arrays stay empty and
    // the result is null.
    return n == 1 ? down[0] : up[0];
}

// The grain texture the stack asks for, with its size; null for none.
GPUTexture* GrainTexture(App* app, Renderer* r, const FilmGrainBlock& grain, int32_t* w, int32_t* h) {
    *w = *h = 0;
    // A non-positive or NaN intensity means no grain, and the sizes stay 0.
    if (!(grain.intensity > 0.0f)) return nullptr;
    if (grain.type == GRAIN_CUSTOM_TYPE) {
        int tw, th;
        // A custom grain needs a non-zero asset texture with a size of at least 1×1.
        if (grain.texture == 0 || !Texture_Size(app, grain.texture, &tw, &th) || tw < 1 || th < 1) return nullptr;
        *w = tw;
        *h = th;
        return Texture_GPU(app, grain.texture);
    }
    if (grain.type < 0 || grain.type >= GRAIN_BUILT_IN_TYPES) return nullptr;
    PostState& p = r->post;
    // Each built-in type is generated once. A failure is remembered in grain_failed, so it is not
    // retried every frame.
    if (!p.grain[grain.type] && !p.grain_failed[grain.type]) {
        static uint8_t pixels[GRAIN_SIZE * GRAIN_SIZE * 4];  // main thread only
        if (Grain_Pixels(grain.type, pixels))
            p.grain[grain.type] = GPU_CreateTextureEx(r->device, GRAIN_SIZE, GRAIN_SIZE, pixels, GPU_FILTER_POINT, 0);
        p.grain_failed[grain.type] = p.grain[grain.type] == nullptr;
    }
    if (!p.grain[grain.type]) return nullptr;
    *w = *h = GRAIN_SIZE;
    return p.grain[grain.type];
}

// Applies the same per-slot test FullScreenPasses uses to skip a slot, restricted to after-post
// slots and gated on the block being present and active.
bool HasAfterPostPass(const FullScreenPassBlock& passes) {
    if (!passes.header.present || !passes.header.active) return false;
    for (const FullScreenPassSlot& slot : passes.slots)
        if (slot.injection == FULL_SCREEN_AFTER_POST && slot.material != 0 && slot.intensity > 0.0f) return true;
    return false;
}

}  // namespace

void PostPass(Renderer* renderer, int pipeline, GPUTexture* target, GPUTexture* source, PostConstants* constants) {
    // Out-of-range pipeline indices are ignored. offset.xy stay as the caller set them, and zw
    // become the target size.
    if (!renderer || !target || !constants || pipeline < 0 || pipeline >= RENDER_POST_PIPELINE_COUNT) return;
    int w = 0, h = 0;
    GPU_TextureSize(target, &w, &h);
    constants->offset[2] = float(w);
    constants->offset[3] = float(h);
    PassSources sources;
    sources.src = source;
    RunPass(renderer, pipeline, GPU_RenderTextureTarget(target), nullptr, *constants, sources);
}

int CustomPostPass(App* app, Renderer* r, int32_t material, float intensity, GPUTexture* target, GPUTexture* source,
                   int32_t width, int32_t height) {
    // Returns 1 only when the pass was drawn into target.
    if (!app || !r || !target || !source || width < 1 || height < 1) return 0;
    int32_t shader = Material_GetShader(app, material);
    // A shader that failed to compile has no kind any more; it is reported
    // below, a working shader of another kind is skipped quietly.
    if (shader == 0 || (Shader_IsValid(app, shader) && Shader_Kind(app, shader) != SHADER_POST)) return 0;
    int rebuild = 0;
    // A non-zero rebuild is the only case in which a pipeline is built or an error is printed
    // below.
    CustomPipelineSlot* slot = CustomSlot(r, shader, SHADER_VARIANT_POST, Shader_Version(app, shader), &rebuild);
    if (!slot) return 0;
    if (rebuild && !Shader_IsValid(app, shader)) {
        // Reported once per shader version, like a failed build.
        const char* error = Shader_Error(app, shader);
        fprintf(stderr, "[KST_Render] Full Screen Pass: %s\n", error ? error : "");
    } else if (rebuild) {
        // The zeroed description leaves no vertex attributes and no blending. A null generated
        // source gives a null pipeline, reported with the empty error buffer.
        GPUPipelineDesc desc{};
        desc.source = Shader_GeneratedSource(app, shader, SHADER_VARIANT_POST);
        desc.vertex_entry = "VS";
        desc.pixel_entry = "PS";
        char error[1024] = "";
        slot->pipeline = desc.source ? GPU_CreatePipeline(r->device, &desc, error, int(sizeof error)) : nullptr;
        if (!slot->pipeline) fprintf(stderr, "[KST_Render] Full Screen Pass: %s\n", error);
    }
    if (!slot->pipeline) return 0;
    // All view constants except screen.zw are zeroed; width 1920 gives screen[2] = 1/1920. The
    // upload overwrites the shared view buffer.
    ViewConstants view{};
    view.screen[2] = 1.0f / float(width);
    view.screen[3] = 1.0f / float(height);
    Upload(r->device, r->resources.view, &view, sizeof view);
    // Intensity goes in x of post_params, bound at UNIFORM_CUSTOM.
    const float pass[4] = {intensity, 0.0f, 0.0f, 0.0f};
    Upload(r->device, r->resources.post_params, pass, sizeof pass);
    GPURenderTarget t = GPU_RenderTextureTarget(target);
    GPU_BeginPass(r->device, &t);
    GPU_SetViewport(r->device, 0, 0, float(width), float(height));
    GPU_SetPipeline(r->device, slot->pipeline);
    GPU_SetUniformBuffer(r->device, 0, r->resources.view);
    GPU_SetUniformBuffer(r->device, UNIFORM_CUSTOM, r->resources.post_params);
    CustomBind(app, r, material, 0);
    // Bound after CustomBind, so the source image occupies SLOT_SRC even if the material bound a
    // texture there.
    GPU_SetTexture(r->device, SLOT_SRC, source);
    GPU_Draw(r->device, 3);
    GPU_EndPass(r->device);
    return 1;
}

GPUTexture* FullScreenPasses(App* app, Renderer* r, const FullScreenPassBlock* passes, int injection,
                             GPUTexture* source, int32_t width, int32_t height) {
    if (!r || !passes) return source;
    // Ping-pongs between the two textures of a pair, writing into whichever one does not hold
    // current. Starting from the scene, passes alternate pair[0], pair[1], pair[0]. Before-post
    // textures are HDR; after-post textures are not.
    PostTexture* pair = injection == FULL_SCREEN_BEFORE_POST ? r->post.custom_before : r->post.custom_after;
    int hdr = injection == FULL_SCREEN_BEFORE_POST ? 1 : 0;
    GPUTexture* current = source;
    for (const FullScreenPassSlot& slot : passes->slots) {
        if (slot.injection != injection || slot.material == 0 || !(slot.intensity > 0.0f)) continue;
        PostTexture* next = pair[0].texture && pair[0].texture == current ? &pair[1] : &pair[0];
        GPUTexture* target = Ensure(r->device, next, width, height, hdr, 0);
        // A target that cannot be made stops the remaining passes; the last good image is still
        // returned.
        if (!target) break;
        // A failed pass leaves current unchanged, so the next pass reads the same image and writes
        // into the same target.
        if (CustomPostPass(app, r, slot.material, std::min(slot.intensity, 1.0f), target, current, width, height))
            current = target;
    }
    return current;
}

void DrawViewPost(App* app, Renderer* r, const RenderView* view, RenderStats* stats) {
    if (!app || !r || !r->device || !view) return;
    PostState& p = r->post;
    // The viewport size is truncated to whole pixels.
    int32_t w = int32_t(view->viewport[2]), h = int32_t(view->viewport[3]);
    GPUTexture* scene = nullptr;
    // Without a scene target (size below 1, no final pipeline, or creation failure) the view is
    // drawn directly, without post-processing.
    if (w >= 1 && h >= 1 && r->resources.post[POST_FINAL]) scene = Ensure(r->device, &p.scene, w, h, p.hdr, 1);
    if (!scene) {
        DrawViewDirect(app, view, stats);
        return;
    }

    // The scene, into its own target.
    RenderView inner = *view;
    // The scene draw goes into the scene texture at its origin instead of the view's rectangle.
    inner.target = GPU_RenderTextureTarget(scene);
    inner.viewport[0] = inner.viewport[1] = 0.0f;
    if (view->clear_mode != 0) {
        // Drawing over what the target holds: copy it when it can be read,
        // else start from opaque black.
        if (view->target.color_view) {
            PostConstants c{};
            // Positive origin, unlike OutputPass, so the copy reads the view's rectangle of the
            // camera target into the scene texture at (0, 0).
            c.offset[0] = view->viewport[0];
            c.offset[1] = view->viewport[1];
            c.offset[2] = float(w);
            c.offset[3] = float(h);
            PassSources sources;
            sources.src_target = &view->target;
            RunPass(r, POST_COPY, inner.target, nullptr, c, sources);
        } else {
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            GPU_BeginPass(r->device, &inner.target);
            GPU_Clear(r->device, black, 0);
            GPU_EndPass(r->device);
        }
        // A non-zero clear mode keeps the inner draw in the drawing-over case, on top of the
        // copied or black contents.
        inner.clear_mode = 1;
    }
    DrawViewDirect(app, &inner, stats);

    VolumeStack stack;
    PostEvaluate(app, r, view, &stack);
    GPUTexture* current = scene;
    const FullScreenPassBlock& passes = stack.full_screen_pass;
    bool custom = passes.header.present && passes.header.active;
    // Before-post passes run only when the block is present and active.
    if (custom) current = FullScreenPasses(app, r, &passes, FULL_SCREEN_BEFORE_POST, current, w, h);
    if (GPUTexture* panini = RunPanini(r, view, stack.panini_projection, current, w, h)) current = panini;

    FinalInputs in{};
    in.width = w;
    in.height = h;
    GPUTexture* bloom = nullptr;
    // in.bloom_ran records whether the pyramid actually produced a texture, not just whether it
    // was asked for.
    if (stack.bloom.header.present && stack.bloom.intensity > 0.0f)
        bloom = RunBloom(r, stack.bloom, current, w, h, &in.bloom_width, &in.bloom_height);
    in.bloom_ran = bloom != nullptr;
    GPUTexture* dirt = nullptr;
    // Dirt is used only together with a successful bloom and an asset texture that reports a size.
    if (bloom && stack.bloom.dirt_texture != 0 &&
        Texture_Size(app, stack.bloom.dirt_texture, &in.dirt_width, &in.dirt_height))
        dirt = Texture_GPU(app, stack.bloom.dirt_texture);

    // The LUT is rendered into color_grading from LutConstants in post buffer 1. in.lut_rendered
    // tells the final constants, and the binding below, that it is valid.
    if (Grading_Needed(&stack) && r->resources.color_grading && r->resources.post[POST_LUT]) {
        LutConstants lut;
        Grading_LutConstants(&stack, &lut);
        Upload(r->device, r->resources.post_buffers[1], &lut, sizeof lut);
        PostConstants c{};
        PostPass(r, POST_LUT, r->resources.color_grading, nullptr, &c);
        in.lut_rendered = 1;
    }
    GPUTexture* grain = GrainTexture(app, r, stack.film_grain, &in.grain_width, &in.grain_height);

    PostConstants post{};
    FinalConstants final_constants;
    Grading_FinalConstants(&stack, &in, &p.grain_seed, &post, &final_constants);
    // Final constants go into post buffer 2, which RunPass binds next to the per-pass constants.
    Upload(r->device, r->resources.post_buffers[2], &final_constants, sizeof final_constants);
    PassSources sources;
    sources.src = current;
    sources.low = bloom;
    sources.dirt = dirt;
    sources.lut = in.lut_rendered ? r->resources.color_grading : nullptr;
    sources.grain = grain;

    // Where the final pass writes: a target of its own when something runs after it.
    bool fxaa = view->antialiasing == 1 && r->resources.post[POST_FXAA];
    GPUTexture* after = nullptr;
    // The after-post target takes precedence. The FXAA target is made only when there is no
    // after-post target, but the fxaa flag still applies when the output pass runs.
    if (custom && HasAfterPostPass(passes)) after = Ensure(r->device, &p.after_post, w, h, 0, 0);
    if (!after && fxaa) {
        after = Ensure(r->device, &p.antialiasing, w, h, 0, 0);
        fxaa = after != nullptr;
    }
    // The final pass writes a w×h texture at its origin. After-post passes run only when that
    // texture is the after-post target, and then FXAA or a plain copy writes the result into the
    // view's rectangle.
    if (after) {
        Set4(post.offset, 0.0f, 0.0f, float(w), float(h));
        RunPass(r, POST_FINAL, GPU_RenderTextureTarget(after), nullptr, post, sources);
        GPUTexture* last = after;
        if (after == p.after_post.texture) last = FullScreenPasses(app, r, &passes, FULL_SCREEN_AFTER_POST, after, w, h);
        PostConstants out{};
        PassSources from;
        from.src = last;
        OutputPass(r, fxaa ? POST_FXAA : POST_COPY, view, &out, from);
    } else {
        // With nothing after it, the final pass writes straight into the view's rectangle.
        OutputPass(r, POST_FINAL, view, &post, sources);
    }

    // When the camera target has depth, the depth-only pipeline copies the scene's depth into the
    // view's rectangle.
    if (view->target.depth && r->resources.post[POST_DEPTH]) {
        PostConstants c{};
        PassSources from;
        from.depth = scene;
        OutputPass(r, POST_DEPTH, view, &c, from);
    }
}

GPUTexture* PostChain_PixelPerfectTarget(Renderer* r, int32_t width, int32_t height) {
    if (!r || !r->device || width <= 0 || height <= 0) return nullptr;
    // Non-HDR with depth, kept in post.pixel_perfect and remade only when the size changes.
    return Ensure(r->device, &r->post.pixel_perfect, width, height, 0, 1);
}

int PostChain_Upscale(Renderer* r, const GPURenderTarget& target, GPUTexture* image, int32_t width, int32_t height,
                      const float letterbox[4], const float visible[4], int point_filter, int fxaa) {
    if (!r || !image || !r->resources.post[POST_UPSCALE] || width <= 0 || height <= 0) return 0;
    PostConstants c{};
    // offset is the letterbox rectangle. texel.xy is the image size and zw the scale from image to
    // letterbox; 320×180 into 1280×720 gives 4 and 4.
    Set4(c.offset, letterbox[0], letterbox[1], letterbox[2], letterbox[3]);
    Set4(c.texel, float(width), float(height), letterbox[2] / float(width), letterbox[3] / float(height));
    c.params[0] = point_filter ? 1.0f : 0.0f;
    PassSources sources;
    sources.src = image;
    // With anti-aliasing the scaled image goes through a texture of the
    // visible size first, then Fxaa writes the visible rectangle.
    GPUTexture* scaled = nullptr;
    // When FXAA is asked for but its pipeline or the visible-size texture is missing, the image is
    // upscaled straight into the target.
    if (fxaa && r->resources.post[POST_FXAA])
        scaled = Ensure(r->device, &r->post.pixel_perfect_scaled, int32_t(visible[2]), int32_t(visible[3]), 0, 0);
    if (!scaled) {
        RunPass(r, POST_UPSCALE, target, visible, c, sources);
        return 1;
    }
    // The scaled texture starts at the visible origin, so the letterbox is shifted by it. For
    // example, letterbox x 40 with visible x 40 becomes 0.
    c.offset[0] -= visible[0];
    c.offset[1] -= visible[1];
    RunPass(r, POST_UPSCALE, GPU_RenderTextureTarget(scaled), nullptr, c, sources);
    PostConstants out{};
    // Same negative-origin offset as OutputPass, so FXAA writes the visible rectangle of the
    // target.
    Set4(out.offset, -visible[0], -visible[1], visible[2], visible[3]);
    PassSources from;
    from.src = scaled;
    RunPass(r, POST_FXAA, target, visible, out, from);
    return 1;
}

void Render_SetHDR(App* app, int on) {
    if (app && app->renderer) app->renderer->post.hdr = on ? 1 : 0;
}
// Reports 1 when there is no renderer; the post-processing getter does the same.
int Render_GetHDR(App* app) { return app && app->renderer ? app->renderer->post.hdr : 1; }
void Render_SetPostProcessing(App* app, int on) {
    if (app && app->renderer) app->renderer->post_processing = on ? 1 : 0;
}
int Render_GetPostProcessing(App* app) { return app && app->renderer ? app->renderer->post_processing : 1; }

// Releases every kept target, each bloom level and each built-in grain texture. Custom grain
// textures belong to the asset and are not stored here. candidates is released with free and its
// capacity zeroed.
void PostState_Free(PostState* state) {
    if (!state) return;
    PostTexture* all[] = {&state->scene, &state->panini, &state->custom_before[0], &state->custom_before[1],
                          &state->custom_after[0], &state->custom_after[1], &state->after_post, &state->antialiasing,
                          &state->pixel_perfect, &state->pixel_perfect_scaled};
    for (PostTexture* t : all) Release(t);
    for (int m = 0; m < POST_BLOOM_LEVELS; m++) {
        Release(&state->bloom_down[m]);
        Release(&state->bloom_up[m]);
    }
    for (GPUTexture*& t : state->grain) {
        GPU_DestroyTexture(t);
        t = nullptr;
    }
    free(state->candidates);
    state->candidates = nullptr;
    state->candidate_capacity = 0;
}
