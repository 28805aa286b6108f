// Passes and draws of the Vulkan back end with dynamic rendering. A pass only
// remembers its targets; rendering begins at the first draw or partial clear
// so that a clear of the whole target becomes the attachment's load
// operation. Bindings live on the device and are resolved per draw.

#include <cmath>
#include <cstring>

#include "gpu/vulkan/vk_internal.h"

namespace {

// True when the image is the current pass's color or depth target. Prepare uses this so that a
// draw never samples an image it is also rendering into; such a binding is swapped for the dummy
// image.
bool IsTarget(VknDevice* d, const VknImage* img) { return img && (img == d->pass.color || img == d->pass.depth); }

// Only texture slots 0 to 3 and their samplers are cleared. Slots 4 to 15 keep their bindings from
// one pass to the next.
void ForgetLowTextures(VknDevice* d) {
    for (int i = 0; i < 4; i++) {
        d->pass.texture[i] = nullptr;
        d->pass.sampler[i] = VK_NULL_HANDLE;
    }
}

// The viewport's y is moved to the bottom edge and its height made negative, which flips it
// vertically. For example, vy 0 and vh 600 give y 600 and height -600. A zero or negative size
// becomes 1 or -1 so that the viewport never has zero width or height.
void ApplyViewport(VknDevice* d, VkCommandBuffer cmd) {
    VknPassState& s = d->pass;
    VkViewport v;
    v.x = s.vx;
    v.y = s.vy + s.vh;
    v.width = s.vw > 0 ? s.vw : 1.0f;
    v.height = s.vh > 0 ? -s.vh : -1.0f;
    v.minDepth = 0.0f;
    v.maxDepth = 1.0f;
    vkn.vkCmdSetViewport(cmd, 0, 1, &v);
    // The scissor always covers the whole target and is never smaller than 1x1, so a viewport that
    // reaches past the target is cut off at the target's edges.
    VkRect2D scissor = {{0, 0}, {(uint32_t)(s.width > 1 ? s.width : 1), (uint32_t)(s.height > 1 ? s.height : 1)}};
    vkn.vkCmdSetScissor(cmd, 0, 1, &scissor);
    s.viewport_dirty = 0;
}

// Where a bound buffer's bytes are for the GPU: its own buffer, its current
// chunk, or nothing (the caller then uses the zero chunk).
bool ResolveBuffer(VknDevice* d, GPUBufferVkn* b, VkBuffer* out, VkDeviceSize* offset) {
    // A null buffer, or one with neither its own VkBuffer nor a chunk, resolves to nothing. The
    // caller then binds the zero chunk.
    if (!b) return false;
    if (b->buffer) {
        *out = b->buffer;
        *offset = 0;
    } else if (b->chunk.page >= 0) {
        *out = Vkn_ChunkBuffer(d, b->chunk);
        *offset = b->chunk.offset;
    } else {
        return false;
    }
    // The buffer is stamped with the serial one past the last submission, so the recording being
    // built counts as a use of it.
    b->last_use = d->submission_serial + 1;
    return true;
}

// The uniform data a draw reads: the current chunk when it is large enough,
// else a snapshot of the CPU copy padded with zeros to the range.
bool ResolveUniform(VknDevice* d, GPUBufferVkn* b, uint32_t range, VkBuffer* out, VkDeviceSize* offset) {
    // There are two paths. The live chunk is used directly when the buffer's size covers the range
    // the pipeline reads. Otherwise the data is copied into a snapshot chunk of the full range, so
    // the shader never reads past the buffer's bytes.
    if (!b) return false;
    if (b->chunk.page >= 0 && (uint64_t)b->size >= range) {
        *out = Vkn_ChunkBuffer(d, b->chunk);
        *offset = b->chunk.offset;
        b->last_use = d->submission_serial + 1;
        return true;
    }
    // With no chunk and no CPU copy there are no bytes to snapshot, and the caller falls back to
    // the zero chunk.
    if (b->chunk.page < 0 && !b->cpu_copy) return false;
    // A snapshot is reused only while it is still current: the buffer version is unchanged and its
    // capacity still covers the range. Anything else rebuilds it.
    if (!(b->snapshot.page >= 0 && b->snapshot_version == b->version && b->snapshot_capacity >= range)) {
        if (b->snapshot.page >= 0) {
            // The old snapshot is freed at once if the GPU has passed the buffer's last use.
            // Otherwise it is handed to the retire list, to be freed once that serial is done.
            if (Vkn_SerialDone(d, b->last_use)) Vkn_ChunkRelease(d, b->snapshot);
            else Vkn_RetireChunk(d, b->last_use, b->snapshot);
            b->snapshot.page = -1;
        }
        VknChunk c;
        if (!Vkn_ChunkAlloc(d, range, &c)) return false;
        uint8_t* dst = Vkn_ChunkPointer(d, c);
        const uint8_t* src = b->cpu_copy ? b->cpu_copy : Vkn_ChunkPointer(d, b->chunk);
        // Copies min(size, range) bytes and zero-fills the rest. For example, a 48-byte buffer
        // read with a 64-byte range gives 48 copied bytes and 16 zero bytes.
        uint32_t n = (uint64_t)b->size < range ? (uint32_t)b->size : range;
        memcpy(dst, src, n);
        memset(dst + n, 0, range - n);
        b->snapshot = c;
        b->snapshot_version = b->version;
        b->snapshot_capacity = range;
    }
    *out = Vkn_ChunkBuffer(d, b->snapshot);
    *offset = b->snapshot.offset;
    b->last_use = d->submission_serial + 1;
    return true;
}

// Whether a draw with this pipeline could differ without the depth-stencil:
// it tests against depth that is no longer all far, writes depth, or uses
// stencil.
bool NeedsDepth(const VknPassState& s, const GPUPipelineVkn* p) {
    if (!s.depth) return false;
    // The depth counts as all far while a whole-target depth clear is still pending, or while the
    // image's depth_far flag is set.
    int far = s.depth_clear_pending || s.depth->depth_far;
    // Example: a pipeline that tests but does not write, on a far-only depth buffer without
    // stencil, returns false. Rendering can then go on without the depth attachment.
    return (p->depth_test && (p->depth_write || !far)) || (p->stencil_enabled && s.depth->has_stencil);
}

// Rendering begins, or begins again with the depth-stencil when the pass has
// come to need it (a depth-only pass always has it).
void EnsureRendering(VknDevice* d) {
    VknPassState& s = d->pass;
    // A pass with no color target must render with depth, because depth is its only attachment.
    int with_depth = s.depth_needed || !s.color;
    // Restarting drops nothing. The color clear was already consumed as a load operation, and a
    // depth clear left pending becomes the new depth load operation.
    if (s.rendering && with_depth && !s.depth_attached) Vkn_EndRendering(d);
    if (!s.rendering) Vkn_BeginRendering(d, with_depth);
}

// Gets everything ready for one draw and returns 0 when the draw must be skipped. It works in this
// order: image layouts, rendering scope, pipeline variant, dynamic state, push descriptors, then
// vertex and index buffers. Each binding is recorded only when it differs from the cached state in
// d->pass.
int Prepare(VknDevice* d, int indexed) {
    VknPassState& s = d->pass;
    GPUPipelineVkn* p = s.pipeline;
    // Nothing is recorded without a pipeline, without any target, or after the device is lost.
    if (!p || (!s.color && !s.depth) || d->lost) return 0;
    if (NeedsDepth(s, p)) s.depth_needed = 1;
    VknFrame* f = Vkn_Recording(d);
    VknImage* images[16] = {};
    for (int k = 0; k < 16; k++) {
        if (!(p->texture_mask & (1u << k))) continue;
        VknImage* img = s.texture[k];
        // A missing image, an image without a view, or one of the pass's own targets is replaced
        // by the device's dummy image.
        if (!img || !img->image || !img->sampling_view || IsTarget(d, img)) img = &d->dummy;
        VkImageLayout need =
            img->is_depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        if (img->layout != need) {
            // Rendering is ended before the layout move, so the move is recorded outside the
            // rendering scope. EnsureRendering below starts it again.
            Vkn_EndRendering(d);
            Vkn_MoveImage(f->main, img, need);
            // The layout of the acquired swapchain image is tracked in swap_layouts whenever the
            // back buffer changes layout.
            if (img == &d->back_buffer && d->acquired >= 0) d->swap_layouts[d->acquired] = need;
        }
        images[k] = img;
    }
    EnsureRendering(d);
    if (s.color == &d->back_buffer && d->acquired >= 0) d->swap_layouts[d->acquired] = d->back_buffer.layout;
    // Every compare the pipelines use passes against the far value, so on a
    // depth buffer that holds only it the test decides nothing; leaving it
    // out spares a CPU rasteriser a depth read per pixel (2D scenes).
    int depth_test_elided = 0;
    if (s.depth && p->depth_test) {
        // A depth-writing draw means the buffer may no longer be all far.
        if (p->depth_write) s.depth->depth_far = 0;
        else depth_test_elided = s.depth_attached ? s.depth->depth_far : 1;
    }
    VkPipeline pipeline = Vkn_PipelineVariant(d, p, depth_test_elided);
    // A null variant skips the draw. Any layout moves and rendering already recorded stay in
    // place.
    if (!pipeline) return 0;
    VkCommandBuffer cmd = f->main;
    if (s.bound_pipeline != pipeline) {
        vkn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        s.bound_pipeline = pipeline;
    }
    if (s.bound_layout != p->layout) {
        s.bound_layout = p->layout;
        // A new pipeline layout makes the earlier push descriptors invalid for it, so a full push
        // is forced.
        s.descriptors_pushed = 0;
    }
    if (s.viewport_dirty) ApplyViewport(d, cmd);
    if (s.stencil_dirty) {
        vkn.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, s.stencil_ref);
        s.stencil_dirty = 0;
    }

    // There is room for up to 48 writes: uniforms at bindings 0 to 15, sampled images at 16 to 31,
    // and samplers at 32 to 47.
    VkWriteDescriptorSet writes[48];
    VkDescriptorBufferInfo buffer_infos[16];
    VkDescriptorImageInfo image_infos[16], sampler_infos[16];
    uint32_t write_count = 0;
    // Every write is rebuilt for each draw, but the descriptors are pushed only when a buffer,
    // offset, range, view or sampler differs from the last push, or when nothing has been pushed
    // since the layout changed.
    bool changed = !s.descriptors_pushed;
    VkBuffer zero_buffer = Vkn_ChunkBuffer(d, d->zero_chunk);
    for (int k = 0; k < 16; k++) {
        if (!(p->uniform_mask & (1u << k))) continue;
        // A pipeline that declares no size for a uniform slot reads 16 bytes.
        uint32_t range = p->uniform_size[k] ? p->uniform_size[k] : 16;
        VkBuffer buffer;
        VkDeviceSize offset;
        if (!ResolveUniform(d, s.uniform[k], range, &buffer, &offset)) {
            buffer = zero_buffer;
            offset = d->zero_chunk.offset;
        }
        buffer_infos[k] = {buffer, offset, range};
        if (s.pushed_buffer[k] != buffer || s.pushed_offset[k] != offset || s.pushed_range[k] != range) changed = true;
        s.pushed_buffer[k] = buffer;
        s.pushed_offset[k] = offset;
        s.pushed_range[k] = range;
        VkWriteDescriptorSet& w = writes[write_count++];
        w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstBinding = (uint32_t)k;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        w.pBufferInfo = &buffer_infos[k];
    }
    for (int k = 0; k < 16; k++) {
        if (!(p->texture_mask & (1u << k))) continue;
        image_infos[k] = {VK_NULL_HANDLE, images[k]->sampling_view, images[k]->layout};
        if (s.pushed_view[k] != images[k]->sampling_view) changed = true;
        s.pushed_view[k] = images[k]->sampling_view;
        VkWriteDescriptorSet& w = writes[write_count++];
        w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstBinding = 16u + (uint32_t)k;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        w.pImageInfo = &image_infos[k];
    }
    for (int k = 0; k < 16; k++) {
        if (!(p->sampler_mask & (1u << k))) continue;
        // An empty sampler slot falls back to samplers[0].
        VkSampler sampler = s.sampler[k] ? s.sampler[k] : d->samplers[0];
        sampler_infos[k] = {sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        if (s.pushed_sampler[k] != sampler) changed = true;
        s.pushed_sampler[k] = sampler;
        VkWriteDescriptorSet& w = writes[write_count++];
        w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstBinding = 32u + (uint32_t)k;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        w.pImageInfo = &sampler_infos[k];
    }
    if (changed && write_count > 0) {
        vkn.vkCmdPushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p->layout, 0, write_count, writes);
    }
    s.descriptors_pushed = 1;

    // Only vertex slots 0 and 1 exist. The per-slot offset set by VKN_SetVertexBuffer is added to
    // the buffer's own base offset.
    int uses[2] = {p->uses_slot0, p->uses_slot1};
    for (int slot = 0; slot < 2; slot++) {
        if (!uses[slot]) continue;
        VkBuffer buffer;
        VkDeviceSize offset;
        if (ResolveBuffer(d, s.vertex[slot], &buffer, &offset)) {
            offset += s.vertex_offset[slot];
        } else {
            buffer = zero_buffer;
            offset = d->zero_chunk.offset;
        }
        if (s.bound_vertex[slot] != buffer || s.bound_vertex_offset[slot] != offset) {
            vkn.vkCmdBindVertexBuffers(cmd, (uint32_t)slot, 1, &buffer, &offset);
            s.bound_vertex[slot] = buffer;
            s.bound_vertex_offset[slot] = offset;
        }
    }
    if (indexed) {
        // An indexed draw with no index buffer bound returns 0, so no draw is issued.
        if (!s.index) return 0;
        VkBuffer buffer;
        VkDeviceSize offset;
        if (!ResolveBuffer(d, s.index, &buffer, &offset)) {
            buffer = zero_buffer;
            offset = d->zero_chunk.offset;
        }
        // Any index type other than GPU_BUFFER_INDEX32 is bound as 16-bit.
        VkIndexType type = s.index->type == GPU_BUFFER_INDEX32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
        if (s.bound_index != buffer || s.bound_index_offset != offset || s.bound_index_type != type) {
            vkn.vkCmdBindIndexBuffer(cmd, buffer, offset, type);
            s.bound_index = buffer;
            s.bound_index_offset = offset;
            s.bound_index_type = type;
        }
    }
    return 1;
}

void AfterDraw(VknDevice* d) {
    // After kVknDrawsPerSubmit draws the recording is closed and submitted. Because rendering is
    // then off, the next draw starts it again through EnsureRendering with LOAD operations.
    if (++d->pass.draw_count >= kVknDrawsPerSubmit) {
        Vkn_EndRendering(d);
        Vkn_Submit(d, 0);
    }
}

}  // namespace

// Clears every cache of command-buffer bindings, so the next Prepare records the pipeline,
// descriptors, vertex and index buffers, viewport and stencil reference again. The pass targets,
// pending clears and bound resources are kept.
void Vkn_ResetCommandState(VknDevice* d) {
    VknPassState& s = d->pass;
    s.rendering = 0;
    s.draw_count = 0;
    s.bound_pipeline = VK_NULL_HANDLE;
    s.bound_layout = VK_NULL_HANDLE;
    for (int i = 0; i < 2; i++) {
        s.bound_vertex[i] = VK_NULL_HANDLE;
        s.bound_vertex_offset[i] = 0;
    }
    s.bound_index = VK_NULL_HANDLE;
    s.bound_index_offset = 0;
    s.descriptors_pushed = 0;
    s.viewport_dirty = 1;
    s.stencil_dirty = 1;
}

void Vkn_EndRendering(VknDevice* d) {
    // Safe to call repeatedly. vkCmdEndRendering is recorded only when rendering is open and a
    // frame is being recorded.
    if (!d->pass.rendering) return;
    if (d->recording) vkn.vkCmdEndRendering(d->recording->main);
    d->pass.rendering = 0;
}

void Vkn_BeginRendering(VknDevice* d, int with_depth) {
    VknPassState& s = d->pass;
    VknFrame* f = Vkn_Recording(d);
    VkCommandBuffer cmd = f->main;
    // The depth is attached only when it is both asked for and present. depth_attached records
    // this choice for NeedsDepth's callers and for Clear.
    s.depth_attached = with_depth && s.depth;
    if (s.color) {
        // An image already in the attachment layout gets a same-layout barrier on mip 0. Any other
        // image is moved to the attachment layout.
        if (s.color->layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
            Vkn_BarrierMips(cmd, s.color, 0, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        else Vkn_MoveImage(cmd, s.color, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        if (s.color == &d->back_buffer && d->acquired >= 0) d->swap_layouts[d->acquired] = s.color->layout;
    }
    if (s.depth_attached) {
        if (s.depth->layout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
            Vkn_BarrierMips(cmd, s.depth, 0, 1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        else Vkn_MoveImage(cmd, s.depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    }
    VkRenderingAttachmentInfo color = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingAttachmentInfo depth = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingInfo ri = {VK_STRUCTURE_TYPE_RENDERING_INFO};
    ri.renderArea = {{0, 0}, {(uint32_t)(s.width > 1 ? s.width : 1), (uint32_t)(s.height > 1 ? s.height : 1)}};
    ri.layerCount = 1;
    if (s.color) {
        color.imageView = s.color->attachment_view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // A whole-target clear recorded by VKN_Clear is carried out here as the load operation,
        // not as a separate clear command.
        color.loadOp = s.color_clear_pending ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        memcpy(color.clearValue.color.float32, s.clear_color, sizeof s.clear_color);
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &color;
    }
    if (s.depth_attached) {
        depth.imageView = s.depth->attachment_view;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth.loadOp = s.depth_clear_pending ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        depth.clearValue.depthStencil = {1.0f, 0};
        // The depth is cleared to 1.0 and the stencil to 0. After this clear the buffer is marked
        // all far, which lets depth tests be dropped later.
        if (s.depth_clear_pending) s.depth->depth_far = 1;
        ri.pDepthAttachment = &depth;
        // A depth image that has stencil also serves as the stencil attachment, through the same
        // view.
        if (s.depth->has_stencil) ri.pStencilAttachment = &depth;
    }
    vkn.vkCmdBeginRendering(cmd, &ri);
    s.rendering = 1;
    s.color_clear_pending = 0;
    // A depth clear stays pending when the depth is not attached. It can then still become the
    // load operation of a later restart that attaches the depth.
    if (s.depth_attached) s.depth_clear_pending = 0;
    // Viewport and scissor are recorded again for each new rendering scope, and the stencil
    // reference is marked for the next Prepare.
    ApplyViewport(d, cmd);
    s.stencil_dirty = 1;
}

void Vkn_FinishPassState(VknDevice* d) {
    VknPassState& s = d->pass;
    // A depth clear still pending behind rendering without the attachment is
    // carried out now: later passes and samplers expect it.
    if (s.rendering && s.depth_clear_pending) Vkn_EndRendering(d);
    // Clears that are still pending, for example when a pass cleared but never drew, are carried
    // out by an empty rendering whose load operations do the clearing. Pending flags are dropped
    // in every case, including after device loss.
    if ((s.color_clear_pending || s.depth_clear_pending) && (s.color || s.depth) && !d->lost) {
        Vkn_BeginRendering(d, s.depth_clear_pending);
        Vkn_EndRendering(d);
    } else {
        Vkn_EndRendering(d);
    }
    s.color_clear_pending = 0;
    s.depth_clear_pending = 0;
}

// Clears only the pass's references to the buffer. Pushed and bound caches that compare VkBuffer
// handles are left as they are.
void Vkn_ForgetBuffer(VknDevice* d, GPUBufferVkn* b) {
    VknPassState& s = d->pass;
    for (int i = 0; i < 2; i++)
        if (s.vertex[i] == b) s.vertex[i] = nullptr;
    if (s.index == b) s.index = nullptr;
    for (int i = 0; i < 16; i++)
        if (s.uniform[i] == b) s.uniform[i] = nullptr;
}

// Unlike ForgetLowTextures, this scans all 16 slots and clears only those holding this image.
void Vkn_UnbindTextureImage(VknDevice* d, VknImage* img) {
    for (int i = 0; i < 16; i++)
        if (d->pass.texture[i] == img) {
            d->pass.texture[i] = nullptr;
            d->pass.sampler[i] = VK_NULL_HANDLE;
        }
}

void VKN_BeginPass(GPUDevice* device, const GPURenderTarget* target) {
    VknDevice* d = Vkn(device);
    if (!d || !target) return;
    // The previous pass is closed first, so its pending clears are carried out against its own
    // targets.
    Vkn_FinishPassState(d);
    VknPassState& s = d->pass;
    s.color = (VknImage*)target->color;
    s.depth = (VknImage*)target->depth;
    s.width = target->width;
    s.height = target->height;
    s.depth_needed = 0;
    // If the back buffer cannot be acquired, the pass is left without targets, and draws and
    // clears in it do nothing.
    if (s.color == &d->back_buffer && d->acquired < 0 && !Vkn_AcquireImage(d)) {
        s.color = nullptr;
        s.depth = nullptr;
    }
    ForgetLowTextures(d);
    s.vx = 0;
    s.vy = 0;
    // The viewport is reset to cover the whole target, which is what VKN_Clear needs in order to
    // treat a clear as whole-target.
    s.vw = (float)s.width;
    s.vh = (float)s.height;
    s.viewport_dirty = 1;
}

void VKN_EndPass(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    if (!d) return;
    Vkn_FinishPassState(d);
    ForgetLowTextures(d);
    d->pass.color = nullptr;
    d->pass.depth = nullptr;
}

// The values are only stored. They reach the command buffer at the next draw or rendering start,
// and they also decide whether a clear counts as whole-target.
void VKN_SetViewport(GPUDevice* device, float x, float y, float width, float height) {
    VknDevice* d = Vkn(device);
    if (!d) return;
    d->pass.vx = x;
    d->pass.vy = y;
    d->pass.vw = width;
    d->pass.vh = height;
    d->pass.viewport_dirty = 1;
}

void VKN_Clear(GPUDevice* device, const float* color, int depth_stencil) {
    VknDevice* d = Vkn(device);
    if (!d || (!color && !depth_stencil) || d->lost) return;
    VknPassState& s = d->pass;
    if (!s.color && !s.depth) return;
    // Whole means the viewport covers the target. For example, with an 800x600 target, a viewport
    // of 0,0,800,600 is whole, while one of 0,0,400,600 is not.
    bool whole = s.vx <= 0 && s.vy <= 0 && s.vx + s.vw >= (float)s.width && s.vy + s.vh >= (float)s.height;
    // Before rendering starts, a whole clear is only remembered and later becomes the load
    // operation.
    if (whole && !s.rendering) {
        if (color && s.color) {
            s.color_clear_pending = 1;
            memcpy(s.clear_color, color, sizeof s.clear_color);
        }
        if (depth_stencil && s.depth) s.depth_clear_pending = 1;
        return;
    }
    if (depth_stencil && s.depth) {
        // During rendering without depth attached, a whole depth clear is deferred in the same
        // way. If there is no color clear to do, nothing is recorded.
        if (whole && !s.depth_attached) {
            // Not attached yet: the whole clear waits like one before
            // rendering.
            s.depth_clear_pending = 1;
            depth_stencil = 0;
            if (!color || !s.color) return;
        } else {
            // A partial depth clear needs the attachment, so rendering is restarted with depth.
            s.depth_needed = 1;
        }
    }
    EnsureRendering(d);
    // Edges are rounded up and clamped to the target. For example, vx 10.5 and vw 20 give x0 11
    // and x1 31.
    int x0 = (int)std::ceil(s.vx), y0 = (int)std::ceil(s.vy);
    int x1 = (int)std::ceil(s.vx + s.vw), y1 = (int)std::ceil(s.vy + s.vh);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > s.width) x1 = s.width;
    if (y1 > s.height) y1 = s.height;
    if (x1 <= x0 || y1 <= y0) return;
    VkClearAttachment attachments[2] = {};
    uint32_t count = 0;
    if (color && s.color) {
        attachments[count].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        attachments[count].colorAttachment = 0;
        memcpy(attachments[count].clearValue.color.float32, color, 4 * sizeof(float));
        count++;
    }
    if (depth_stencil && s.depth) {
        attachments[count].aspectMask =
            VK_IMAGE_ASPECT_DEPTH_BIT | (s.depth->has_stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
        attachments[count].clearValue.depthStencil = {1.0f, 0};
        count++;
    }
    // Nothing is left to clear when a color was given but the pass has no color target and no
    // depth clear applies.
    if (!count) return;
    VkClearRect rect = {{{x0, y0}, {(uint32_t)(x1 - x0), (uint32_t)(y1 - y0)}}, 0, 1};
    vkn.vkCmdClearAttachments(d->recording->main, count, attachments, 1, &rect);
}

void VKN_SetPipeline(GPUDevice* device, GPUPipeline* pipeline) {
    VknDevice* d = Vkn(device);
    // A null pipeline is ignored, and the previous pipeline stays set.
    if (d && pipeline) d->pass.pipeline = Vkn(pipeline);
}

void VKN_SetStencilRef(GPUDevice* device, uint32_t reference) {
    VknDevice* d = Vkn(device);
    // An unchanged reference does not mark the stencil dirty.
    if (!d || d->pass.stencil_ref == reference) return;
    d->pass.stencil_ref = reference;
    d->pass.stencil_dirty = 1;
}

void VKN_SetVertexBuffer(GPUDevice* device, int slot, GPUBuffer* buffer, uint32_t offset) {
    VknDevice* d = Vkn(device);
    // Only slots 0 and 1 are accepted. A null buffer is ignored rather than unbinding the slot.
    if (!d || !buffer || slot < 0 || slot > 1) return;
    d->pass.vertex[slot] = Vkn(buffer);
    d->pass.vertex_offset[slot] = offset;
}

void VKN_SetIndexBuffer(GPUDevice* device, GPUBuffer* buffer) {
    VknDevice* d = Vkn(device);
    if (d && buffer) d->pass.index = Vkn(buffer);
}

void VKN_SetUniformBuffer(GPUDevice* device, int slot, GPUBuffer* buffer) {
    VknDevice* d = Vkn(device);
    if (d && buffer && slot >= 0 && slot < 16) d->pass.uniform[slot] = Vkn(buffer);
}

static void BindTexture(VknDevice* d, int slot, VknImage* img, VkSampler sampler) {
    // Out-of-range slots and null images are ignored, so a slot is emptied only by
    // ForgetLowTextures or Vkn_UnbindTextureImage.
    if (!d || !img || slot < 0 || slot >= 16) return;
    d->pass.texture[slot] = img;
    d->pass.sampler[slot] = sampler;
}

void VKN_SetTexture(GPUDevice* device, int slot, GPUTexture* texture) {
    VknDevice* d = Vkn(device);
    GPUTextureVkn* t = Vkn(texture);
    if (!d || !t) return;
    // Point filtering selects samplers[1]; any other filter selects samplers[0].
    BindTexture(d, slot, &t->color, d->samplers[t->filter == GPU_FILTER_POINT ? 1 : 0]);
}

void VKN_SetTextureWrap(GPUDevice* device, int slot, GPUTexture* texture) {
    VknDevice* d = Vkn(device);
    GPUTextureVkn* t = Vkn(texture);
    if (!d || !t) return;
    // Point filtering selects samplers[3]; any other filter selects samplers[2].
    BindTexture(d, slot, &t->color, d->samplers[t->filter == GPU_FILTER_POINT ? 3 : 2]);
}

void VKN_SetDepthTexture(GPUDevice* device, int slot, GPUTexture* texture) {
    VknDevice* d = Vkn(device);
    GPUTextureVkn* t = Vkn(texture);
    if (!d || !t || !t->depth) return;
    // Depth textures always use samplers[1], whatever the texture's filter.
    BindTexture(d, slot, t->depth, d->samplers[1]);
}

void VKN_SetTargetTexture(GPUDevice* device, int slot, const GPURenderTarget* target, int point) {
    VknDevice* d = Vkn(device);
    if (!d || !target || !target->color_view) return;
    // A point value of exactly 1 selects samplers[1]; any other value selects samplers[0].
    BindTexture(d, slot, (VknImage*)target->color_view, d->samplers[point == 1 ? 1 : 0]);
}

void VKN_DrawIndexed(GPUDevice* device, uint32_t index_count, uint32_t instance_count) {
    VknDevice* d = Vkn(device);
    // Zero counts return before Prepare, so nothing is recorded. The draw always starts at index
    // 0, vertex offset 0 and instance 0.
    if (!d || index_count == 0 || instance_count == 0 || !Prepare(d, 1)) return;
    vkn.vkCmdDrawIndexed(d->recording->main, index_count, instance_count, 0, 0, 0);
    AfterDraw(d);
}

void VKN_Draw(GPUDevice* device, uint32_t vertex_count) {
    VknDevice* d = Vkn(device);
    if (!d || vertex_count == 0 || !Prepare(d, 0)) return;
    // The draw is always a single instance starting at vertex 0.
    vkn.vkCmdDraw(d->recording->main, vertex_count, 1, 0, 0);
    AfterDraw(d);
}
