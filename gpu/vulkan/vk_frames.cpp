// The time axis of the Vulkan back end: eight recording slots, one submission
// per slot signalling a timeline semaphore with a growing serial, the retire
// ring that frees objects once the GPU has passed their serial, the frame
// wait, GPU timers and pixel read-back.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/vulkan/vk_internal.h"

namespace {

// Converts GPU_WAIT_STEP_MS from milliseconds to the nanoseconds vkWaitSemaphores takes, so each
// wait step lasts at most one step. For example, a 500 ms step gives 500,000,000 ns.
constexpr uint64_t kWaitTimeoutNS = uint64_t(GPU_WAIT_STEP_MS) * 1000000ull;

// Waits until the timeline has reached `serial`, by the rule of
// GPU_WaitVerdict; 1 when it has, 0 when the device is lost or stood still
// for too long. `*result` gets the last wait's result.
int AwaitTimeline(VknDevice* d, uint64_t serial, int software, VkResult* result) {
    // The wait is on the one timeline semaphore for the value `serial`. pValues points at the
    // parameter, which lives for the whole loop.
    VkSemaphoreWaitInfo wi = {VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    wi.semaphoreCount = 1;
    wi.pSemaphores = &d->timeline;
    wi.pValues = &serial;
    uint64_t reached = 0;
    // The counter is read first so that the first timed-out step can tell whether the GPU moved.
    // If this read fails, the loop never runs and the call returns 0.
    VkResult r = vkn.vkGetSemaphoreCounterValue(d->device, d->timeline, &reached);
    int still = 0;
    int noticed = 0;
    while (r == VK_SUCCESS) {
        r = vkn.vkWaitSemaphores(d->device, &wi, kWaitTimeoutNS);
        // On success `now` stays equal to `reached`, so moved is 0. Only a timeout re-reads the
        // counter. A failed re-read leaves the loop with r still VK_TIMEOUT, so the call returns
        // 0.
        uint64_t now = reached;
        if (r == VK_TIMEOUT && vkn.vkGetSemaphoreCounterValue(d->device, d->timeline, &now) != VK_SUCCESS) break;
        const int moved = now != reached;
        reached = now;
        // `still` counts consecutive steps without progress and goes back to 0 whenever the
        // counter advanced. For example, three timeouts in a row at the same counter value give
        // still = 1, 2, 3.
        still = moved ? 0 : still + 1;
        const GPUWaitOutcome outcome = r == VK_SUCCESS   ? GPU_WAIT_REACHED
                                       : r == VK_TIMEOUT ? GPU_WAIT_TIMED_OUT
                                                         : GPU_WAIT_FAILED;
        // Any verdict other than GPU_WAIT_AGAIN ends the loop with r holding the last wait's
        // result. The call returns 1 only when that result was VK_SUCCESS.
        if (GPU_WaitVerdict(outcome, moved, still, software) != GPU_WAIT_AGAIN) break;
        // The notice is printed at most once per call, on the first retried step that found the
        // counter standing still.
        if (still > 0 && !noticed) {
            // Say why the window stands still.
            GPU_PrintWaitNotice("Vulkan");
            noticed = 1;
        }
        // This resets a timeout the verdict chose to retry, so the loop condition lets the next
        // step run.
        r = VK_SUCCESS;
    }
    *result = r;
    return r == VK_SUCCESS;
}

// CPU device types are handed to the wait rule as software rasterisers.
int IsCpuDevice(const VknDevice* d) { return d->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU; }

// Marks the device lost. Everything submitted then counts as finished: the
// retire ring frees it and the recording slots are reset at once. Work the
// device already took may still be running (a wait that gave up on a
// software rasteriser that was only slow, a present or acquire that reports
// the loss while the queue drains, a failed submission after earlier ones,
// the loss seam), and freeing it under the device crashes the driver, so it
// is waited for first, up to `taken` (the last submission the queue took),
// by the device's own rule. That holds after a wait that has just given up
// too: on a busy machine a software rasteriser can stand still for longer
// than a hardware step on one submission it is still running.
void MarkLost(VknDevice* d, uint64_t taken) {
    // Loss is sticky, so the drain wait and the overwrite of completed_serial happen only on the
    // first call.
    if (d->lost) return;
    // The drain is skipped when there is no timeline, or when everything the queue took has
    // already completed. Its result is ignored because the device is marked lost either way.
    if (d->timeline && taken > d->completed_serial) {
        VkResult ignored = VK_SUCCESS;
        AwaitTimeline(d, taken, IsCpuDevice(d), &ignored);
    }
    d->lost = 1;
    // From here on Vkn_SerialDone is true for every serial. The next Vkn_Collect therefore frees
    // the whole retire ring, and recording slots are reused without waiting.
    d->completed_serial = d->submission_serial;
}

// 1 when this wait for `serial` is the one the wait seam gives up on: the
// chosen one of the waits that find their work still running.
int SeamGivesUp(VknDevice* d, uint64_t serial) {
    // A give_up_at_wait of zero or less turns the seam off. Once busy_waits has reached it, the
    // seam never fires again.
    if (d->give_up_at_wait <= 0 || d->busy_waits >= d->give_up_at_wait) return 0;
    uint64_t reached = 0;
    // A failed counter read, or a serial already reached, is not a busy wait and is not counted.
    // For example, with give_up_at_wait = 3, the third wait that finds its work still running
    // gives up.
    if (vkn.vkGetSemaphoreCounterValue(d->device, d->timeline, &reached) != VK_SUCCESS || reached >= serial) return 0;
    return ++d->busy_waits == d->give_up_at_wait;
}

// Waits until the GPU has passed `serial`.
void WaitTimeline(VknDevice* d, uint64_t serial) {
    // A serial above the last submission would never be signalled, so it is clamped to the last
    // serial actually submitted.
    if (serial > d->submission_serial) serial = d->submission_serial;
    // The seam's wait gives up at once, as one that found the GPU standing
    // still would; from here on its loss is that wait's.
    VkResult r = VK_TIMEOUT;
    // The seam is checked first. When it fires, no wait runs and r stays VK_TIMEOUT for the log
    // line.
    if (!SeamGivesUp(d, serial) && AwaitTimeline(d, serial, IsCpuDevice(d), &r)) return;
    fprintf(stderr, "[GPU Vulkan] GPU yanit vermiyor (bekleme: %d); cihaz kayip sayildi\n", (int)r);
    // Passing submission_serial drains everything the queue took before the device counts as lost.
    MarkLost(d, d->submission_serial);
}

}  // namespace

void Vkn_MarkLost(VknDevice* d) { MarkLost(d, d->submission_serial); }

// Serial 0 stands for nothing submitted and counts as done. After a loss every serial counts as
// done.
bool Vkn_SerialDone(VknDevice* d, uint64_t serial) { return serial == 0 || serial <= d->completed_serial || d->lost; }

// Returns the open frame if there is one; otherwise it opens the next slot, round robin. Resetting
// a slot's pool while the GPU still runs its previous submission is not allowed, so that
// submission is waited for first. With eight slots, reopening slot 0 waits for the serial
// submitted from it eight submissions earlier.
VknFrame* Vkn_Recording(VknDevice* d) {
    if (d->recording) return d->recording;
    VknFrame* f = &d->frames[d->next_frame];
    d->next_frame = (d->next_frame + 1) % kVknFrameSlots;
    // A serial of 0 marks a slot that has never been submitted. A lost device skips the wait,
    // since its work counts as finished.
    if (f->serial != 0 && f->serial > d->completed_serial && !d->lost) {
        WaitTimeline(d, f->serial);
        Vkn_Collect(d);
    }
    vkn.vkResetCommandPool(d->device, f->pool, 0);
    VkCommandBufferBeginInfo bi = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkn.vkBeginCommandBuffer(f->main, &bi);
    // The upload buffer is begun lazily by Vkn_UploadCommands, so these flags start clear for each
    // new frame.
    f->upload_begun = 0;
    f->buffer_uploads = 0;
    d->recording = f;
    Vkn_ResetCommandState(d);
    return f;
}

// The upload buffer goes ahead of main in the same submission. Copies recorded here therefore run
// before draws already recorded in main.
VkCommandBuffer Vkn_UploadCommands(VknDevice* d) {
    VknFrame* f = Vkn_Recording(d);
    if (!f->upload_begun) {
        VkCommandBufferBeginInfo bi = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkn.vkBeginCommandBuffer(f->upload, &bi);
        f->upload_begun = 1;
    }
    return f->upload;
}

// Ends the open frame, gives it the next serial and submits it. Without an open frame it returns
// the latest serial, so waiting on that result waits for all submitted work.
uint64_t Vkn_Submit(VknDevice* d, int present) {
    VknFrame* f = d->recording;
    if (!f) return d->submission_serial;
    Vkn_EndRendering(d);
    if (f->upload_begun) {
        // The barrier is recorded only when buffer uploads were recorded. It makes their transfer
        // writes visible to the index, vertex and uniform reads in main, which follows in the same
        // submission.
        if (f->buffer_uploads) {
            VkMemoryBarrier2 mb = {VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
            mb.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            mb.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            mb.dstStageMask = VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
                              VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
            mb.dstAccessMask = VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT |
                               VK_ACCESS_2_UNIFORM_READ_BIT;
            VkDependencyInfo di = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            di.memoryBarrierCount = 1;
            di.pMemoryBarriers = &mb;
            vkn.vkCmdPipelineBarrier2(f->upload, &di);
        }
        vkn.vkEndCommandBuffer(f->upload);
    }
    vkn.vkEndCommandBuffer(f->main);
    // A serial is taken even on a lost device, so serials keep growing and callers can still wait
    // on the returned value.
    uint64_t serial = ++d->submission_serial;
    f->serial = serial;
    d->recording = nullptr;
    // Nothing is submitted on a lost device. The serial completes at once, so objects retired
    // against it are freed by the Collect below.
    if (d->lost) {
        d->completed_serial = serial;
    } else {
        VkCommandBufferSubmitInfo cbs[2] = {};
        uint32_t cb_count = 0;
        if (f->upload_begun) {
            cbs[cb_count].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
            cbs[cb_count++].commandBuffer = f->upload;
        }
        cbs[cb_count].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        cbs[cb_count++].commandBuffer = f->main;
        VkSemaphoreSubmitInfo wait = {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        VkSemaphoreSubmitInfo signals[2] = {};
        uint32_t wait_count = 0, signal_count = 0;
        // Only the first submission after an acquire waits on the image-available semaphore;
        // clearing the flag keeps later submissions from waiting again.
        if (d->acquire_wait_pending) {
            wait.semaphore = d->image_available[d->acquire_slot];
            wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            wait_count = 1;
            d->acquire_wait_pending = 0;
        }
        signals[signal_count].sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
        signals[signal_count].semaphore = d->timeline;
        signals[signal_count].value = serial;
        signals[signal_count++].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        // render_finished is signalled only when presenting while an image is held.
        if (present && d->acquired >= 0) {
            signals[signal_count].sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
            signals[signal_count].semaphore = d->render_finished[d->acquired];
            signals[signal_count++].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        }
        VkSubmitInfo2 si = {VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        si.waitSemaphoreInfoCount = wait_count;
        si.pWaitSemaphoreInfos = &wait;
        si.commandBufferInfoCount = cb_count;
        si.pCommandBufferInfos = cbs;
        si.signalSemaphoreInfoCount = signal_count;
        si.pSignalSemaphoreInfos = signals;
        // No fence is used. Completion is known only through the timeline value this submission
        // signals.
        VkResult r = vkn.vkQueueSubmit2(d->queue, 1, &si, VK_NULL_HANDLE);
        if (r != VK_SUCCESS) {
            fprintf(stderr, "[GPU Vulkan] gonderim basarisiz (%d); cihaz kayip sayildi\n", (int)r);
            // Waiting up to `serial` would never end, since nothing will signal it; the previous
            // serial is the last the queue took.
            MarkLost(d, serial - 1);  // this one never reached the queue
        }
    }
    // Frees whatever the GPU has passed. After a loss that is every entry in the ring.
    Vkn_Collect(d);
    return serial;
}

// Each handle is cast back to its Vulkan type and destroyed; chunks and memory ranges go back to
// their allocators.
void Vkn_Release(VknDevice* d, const VknRetireEntry& e) {
    switch (e.kind) {
        case VKN_RETIRE_CHUNK: Vkn_ChunkRelease(d, e.chunk); break;
        case VKN_RETIRE_MEMORY: Vkn_MemFree(d, e.memory.block, e.memory.offset, e.memory.size); break;
        case VKN_RETIRE_BUFFER: vkn.vkDestroyBuffer(d->device, (VkBuffer)e.handle, nullptr); break;
        case VKN_RETIRE_IMAGE: vkn.vkDestroyImage(d->device, (VkImage)e.handle, nullptr); break;
        case VKN_RETIRE_VIEW: vkn.vkDestroyImageView(d->device, (VkImageView)e.handle, nullptr); break;
        case VKN_RETIRE_PIPELINE: vkn.vkDestroyPipeline(d->device, (VkPipeline)e.handle, nullptr); break;
        case VKN_RETIRE_PIPELINE_LAYOUT:
            vkn.vkDestroyPipelineLayout(d->device, (VkPipelineLayout)e.handle, nullptr);
            break;
        case VKN_RETIRE_SET_LAYOUT:
            vkn.vkDestroyDescriptorSetLayout(d->device, (VkDescriptorSetLayout)e.handle, nullptr);
            break;
        case VKN_RETIRE_SHADER: vkn.vkDestroyShaderModule(d->device, (VkShaderModule)e.handle, nullptr); break;
    }
}

// Objects whose serial is already done are released at once. Others are queued, and Collect frees
// them from the head, stopping at the first entry not yet done. An entry therefore waits behind
// any earlier-pushed entry with a larger serial.
void Vkn_PushRetire(VknDevice* d, uint64_t serial, const VknRetireEntry& entry) {
    if (Vkn_SerialDone(d, serial)) {
        Vkn_Release(d, entry);
        return;
    }
    if (d->retire_count == d->retire_capacity) {
        // The capacity starts at 256 and doubles. For example, the 257th pending entry grows the
        // ring to 512.
        int capacity = d->retire_capacity ? d->retire_capacity * 2 : 256;
        VknRetireEntry* ring = (VknRetireEntry*)malloc((size_t)capacity * sizeof *ring);
        // When growing fails, the old ring is kept and this one object is waited for and released
        // directly.
        if (!ring) {
            Vkn_WaitSerial(d, serial);
            Vkn_Release(d, entry);
            return;
        }
        // The wrapped ring is laid out from index 0. For example, capacity 4, head 3 and count 4
        // copy old indices 3, 0, 1, 2.
        for (int i = 0; i < d->retire_count; i++) ring[i] = d->retire[(d->retire_head + i) % d->retire_capacity];
        free(d->retire);
        d->retire = ring;
        d->retire_head = 0;
        d->retire_capacity = capacity;
    }
    VknRetireEntry e = entry;
    e.serial = serial;
    // The tail is (head + count) % capacity.
    d->retire[(d->retire_head + d->retire_count) % d->retire_capacity] = e;
    d->retire_count++;
}

void Vkn_RetireHandle(VknDevice* d, uint64_t serial, VknRetireKind kind, uint64_t handle) {
    // A null handle has nothing to destroy and is never queued.
    if (!handle) return;
    VknRetireEntry e = {};
    e.kind = kind;
    e.handle = handle;
    Vkn_PushRetire(d, serial, e);
}

void Vkn_Collect(VknDevice* d) {
    // After a loss, completed_serial already equals submission_serial and the counter is not read.
    if (!d->lost && d->timeline) {
        uint64_t value = 0;
        // completed_serial is only ever raised, never lowered.
        if (vkn.vkGetSemaphoreCounterValue(d->device, d->timeline, &value) == VK_SUCCESS && value > d->completed_serial)
            d->completed_serial = value;
    }
    while (d->retire_count > 0) {
        VknRetireEntry& e = d->retire[d->retire_head];
        if (e.serial > d->completed_serial) break;
        // The entry is copied and popped before Vkn_Release runs, so the ring is consistent during
        // the release.
        VknRetireEntry copy = e;
        d->retire_head = (d->retire_head + 1) % d->retire_capacity;
        d->retire_count--;
        Vkn_Release(d, copy);
    }
}

void Vkn_WaitSerial(VknDevice* d, uint64_t serial) {
    // A wait that is already done costs nothing: no wait and no collect.
    if (Vkn_SerialDone(d, serial)) return;
    WaitTimeline(d, serial);
    Vkn_Collect(d);
}

// Copies a rectangle of mip 0, layer 0 into the buffer, tightly packed because bufferRowLength is
// 0. The image must already be in TRANSFER_SRC_OPTIMAL. The barrier then makes the copy visible to
// host reads once the submission is waited for.
void Vkn_RecordReadback(VkCommandBuffer cmd, const VknImage* img, int x, int y, int width, int height,
                        VkBuffer buffer, VkDeviceSize offset) {
    VkBufferImageCopy region = {};
    region.bufferOffset = offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {(uint32_t)width, (uint32_t)height, 1};
    vkn.vkCmdCopyImageToBuffer(cmd, img->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    VkMemoryBarrier2 mb = {VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    mb.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    mb.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    mb.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    mb.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo di = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.memoryBarrierCount = 1;
    di.pMemoryBarriers = &mb;
    vkn.vkCmdPipelineBarrier2(cmd, &di);
}

// Waits until the GPU has passed the serial stored for the current acquire slot, then frees
// retired objects. A serial of 0 returns without waiting.
void VKN_WaitFrame(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    if (!d) return;
    uint64_t serial = d->acquire_serial[d->acquire_slot];
    if (!Vkn_SerialDone(d, serial)) WaitTimeline(d, serial);
    Vkn_Collect(d);
}

// ---------------------------------------------------------------- timers

void VKN_TimerBegin(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    // Each timer slot i owns queries 2i (begin) and 2i+1 (end). timer_state is 0 when free, 1 when
    // begun and 2 when ended but not yet polled. A slot still holding an unpolled result refuses a
    // new begin.
    if (!d || !d->query_pool || d->lost || d->timer_state[d->timer_write] != 0) return;
    int i = d->timer_write;
    // The two queries are reset from the host before the begin timestamp is written.
    vkn.vkResetQueryPool(d->device, d->query_pool, (uint32_t)(2 * i), 2);
    VknFrame* f = Vkn_Recording(d);
    vkn.vkCmdWriteTimestamp2(f->main, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, d->query_pool, (uint32_t)(2 * i));
    d->timer_state[i] = 1;
}

void VKN_TimerEnd(GPUDevice* device, uint64_t tag) {
    VknDevice* d = Vkn(device);
    if (!d || !d->query_pool || d->timer_state[d->timer_write] != 1) return;
    int i = d->timer_write;
    VknFrame* f = Vkn_Recording(d);
    vkn.vkCmdWriteTimestamp2(f->main, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, d->query_pool, (uint32_t)(2 * i + 1));
    d->timer_tag[i] = tag;
    d->timer_state[i] = 2;
    // The write index advances only on end, so one slot spans exactly one begin/end pair.
    d->timer_write = (d->timer_write + 1) % kVknTimerSlots;
}

int VKN_TimerPoll(GPUDevice* device, uint64_t* out_tag, float* out_ms) {
    VknDevice* d = Vkn(device);
    // Returns 0 while the oldest slot has not ended. Results are read strictly in the order they
    // were written.
    if (!d || !d->query_pool || d->timer_state[d->timer_read] != 2) return 0;
    int i = d->timer_read;
    // On a lost device the slot is dropped with -1, since its timestamps will never arrive.
    if (d->lost) {
        d->timer_state[i] = 0;
        d->timer_read = (d->timer_read + 1) % kVknTimerSlots;
        return -1;
    }
    uint64_t values[4] = {0, 0, 0, 0};  // begin, availability, end, availability
    // The stride is 16 bytes because each query writes its value followed by an availability word.
    VkResult r = vkn.vkGetQueryPoolResults(d->device, d->query_pool, (uint32_t)(2 * i), 2, sizeof values, values,
                                           2 * sizeof(uint64_t),
                                           VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // VK_NOT_READY is accepted because availability is checked per query. An unavailable result
    // returns 0 and keeps the slot for the next poll.
    if ((r != VK_SUCCESS && r != VK_NOT_READY) || values[1] == 0 || values[3] == 0) return 0;
    d->timer_state[i] = 0;
    d->timer_read = (d->timer_read + 1) % kVknTimerSlots;
    // Only the valid timestamp bits are kept. An end below its begin frees the slot and returns
    // -1.
    uint64_t begin = values[0] & d->timestamp_mask, end = values[2] & d->timestamp_mask;
    if (end < begin) return -1;
    if (out_tag) *out_tag = d->timer_tag[i];
    // timestamp_period is nanoseconds per tick. For example, 2,000,000 ticks at a period of 1.0
    // give 2,000,000 ns, or 2 ms.
    if (out_ms) *out_ms = (float)((double)(end - begin) * d->timestamp_period / 1000000.0);
    return 1;
}

// ---------------------------------------------------------------- read-back

int VKN_ReadPixels(GPUDevice* device, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out) {
    VknDevice* d = Vkn(device);
    // Returns 0 without touching `out` on any invalid argument or on a lost device.
    if (!d || !target || !target->color || !out || width <= 0 || height <= 0 || d->lost) return 0;
    VknImage* img = (VknImage*)target->color;
    // Only these two 4-byte-per-pixel formats are read back.
    if (img->format != VK_FORMAT_R8G8B8A8_UNORM && img->format != VK_FORMAT_B8G8R8A8_UNORM) return 0;
    // The sums are taken in 64 bits so a huge x plus width cannot wrap around. The rectangle must
    // fit both the target and its image.
    if (x < 0 || y < 0 || (int64_t)x + width > target->width || (int64_t)y + height > target->height) return 0;
    if ((int64_t)x + width > img->width || (int64_t)y + height > img->height) return 0;
    bool back_buffer = img == &d->back_buffer;
    // The back buffer can be read only while an image is acquired and the swapchain allows
    // transfer reads.
    if (back_buffer && (d->acquired < 0 || !(d->swap_usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT))) return 0;
    if (!img->image) return 0;

    // `out` must hold width × height × 4 bytes, rows tightly packed. For example, 10 × 3 pixels
    // need 120 bytes.
    VkDeviceSize size = (VkDeviceSize)width * (VkDeviceSize)height * 4;
    VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bi.size = size;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkn.vkCreateBuffer(d->device, &bi, nullptr, &buffer) != VK_SUCCESS) return 0;
    VkMemoryRequirements req;
    vkn.vkGetBufferMemoryRequirements(d->device, buffer, &req);
    int type = -1;
    // The first pass wants host-visible cached memory, the second accepts any host-visible memory.
    for (uint32_t pass = 0; pass < 2 && type < 0; pass++) {
        VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        if (pass == 0) want |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        for (uint32_t i = 0; i < d->memory_properties.memoryTypeCount; i++)
            if ((req.memoryTypeBits & (1u << i)) &&
                (d->memory_properties.memoryTypes[i].propertyFlags & want) == want) {
                type = (int)i;
                break;
            }
    }
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = (uint32_t)type;
    // type < 0 short-circuits before any allocation. `memory` is non-null only if allocating
    // succeeded, so only then is it freed.
    if (type < 0 || vkn.vkAllocateMemory(d->device, &ai, nullptr, &memory) != VK_SUCCESS ||
        vkn.vkBindBufferMemory(d->device, buffer, memory, 0) != VK_SUCCESS) {
        if (memory) vkn.vkFreeMemory(d->device, memory, nullptr);
        vkn.vkDestroyBuffer(d->device, buffer, nullptr);
        return 0;
    }

    Vkn_FinishPassState(d);
    VknFrame* f = Vkn_Recording(d);
    // Every mip level is transitioned and the new layout recorded. For the back buffer, the
    // per-image layout table is kept in step.
    if (img->layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL) {
        Vkn_BarrierMips(f->main, img, 0, img->levels, img->layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        img->layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        if (back_buffer) d->swap_layouts[d->acquired] = img->layout;
    }
    Vkn_RecordReadback(f->main, img, x, y, width, height, buffer, 0);
    // The read-back is synchronous: the frame is submitted without presenting and waited for.
    uint64_t serial = Vkn_Submit(d, 0);
    Vkn_WaitSerial(d, serial);

    int result = 0;
    void* mapped = nullptr;
    // If the device was lost during the wait, nothing is copied and 0 is returned. The invalidate
    // makes GPU writes visible when the memory is not coherent.
    if (!d->lost && vkn.vkMapMemory(d->device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS) {
        VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = memory;
        range.size = VK_WHOLE_SIZE;
        vkn.vkInvalidateMappedMemoryRanges(d->device, 1, &range);
        memcpy(out, mapped, (size_t)size);
        // Bytes 0 and 2 are swapped so the output is always RGBA. For example, the BGRA pixel 10,
        // 20, 30, 255 becomes 30, 20, 10, 255.
        if (img->format == VK_FORMAT_B8G8R8A8_UNORM) {
            uint8_t* p = (uint8_t*)out;
            for (VkDeviceSize i = 0; i < size; i += 4) {
                uint8_t t = p[i];
                p[i] = p[i + 2];
                p[i + 2] = t;
            }
        }
        result = 1;
    }
    // Freed directly rather than through the retire ring, because the submission using them has
    // already been waited for.
    vkn.vkDestroyBuffer(d->device, buffer, nullptr);
    vkn.vkFreeMemory(d->device, memory, nullptr);
    return result;
}
