/*
 * The X-macro lists name every Vulkan entry point the back end calls, and VknFunctions expands
 * them into one pointer field per name. The records then describe the device and its resources.
 * Device-local blocks and host-visible pages hold memory, and chunks and ranges point into them.
 * Images carry their current layout, and buffers, textures and pipelines sit on top of those.
 * Objects the GPU may still be reading become retire entries tagged with a submission serial, and
 * they are released only once that serial completes. VknPassState records what the open pass wants
 * and what the main command buffer has already bound.
 */
#pragma once
// Records and internal operations shared by the files of the Vulkan back end.
// The loader is opened at run time; every Vulkan function comes from one
// process-wide table filled at device creation (one device at a time).

#define VK_NO_PROTOTYPES 1
#include <vulkan/vulkan.h>

#include <cstdint>

#include "gpu/gpu_backend.h"

// ---------------------------------------------------------------- function table

#define VKN_LOADER_FUNCTIONS(X)                 \
    X(vkCreateInstance)                         \
    X(vkEnumerateInstanceExtensionProperties)   \
    X(vkEnumerateInstanceLayerProperties)       \
    X(vkEnumerateInstanceVersion)

// Each list is a macro that takes another macro X and applies it to every function name. The same
// list can therefore both declare the table fields and, wherever X is defined differently, fill
// them.
#define VKN_INSTANCE_FUNCTIONS(X)                  \
    X(vkDestroyInstance)                           \
    X(vkEnumeratePhysicalDevices)                  \
    X(vkGetPhysicalDeviceProperties)               \
    X(vkGetPhysicalDeviceFeatures2)                \
    X(vkGetPhysicalDeviceQueueFamilyProperties)    \
    X(vkGetPhysicalDeviceMemoryProperties)         \
    X(vkGetPhysicalDeviceFormatProperties)         \
    X(vkEnumerateDeviceExtensionProperties)        \
    X(vkCreateDevice)                              \
    X(vkGetDeviceProcAddr)                         \
    X(vkDestroySurfaceKHR)                         \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)        \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)   \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)        \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)   \
    X(vkCreateDebugUtilsMessengerEXT)              \
    X(vkDestroyDebugUtilsMessengerEXT)

// These entry points take a VkDevice, a VkQueue or a VkCommandBuffer as their first argument. The
// table holds one pointer per name and so serves the single device.
#define VKN_DEVICE_FUNCTIONS(X)            \
    X(vkDestroyDevice)                     \
    X(vkGetDeviceQueue)                    \
    X(vkDeviceWaitIdle)                    \
    X(vkQueueSubmit2)                      \
    X(vkCreateSwapchainKHR)                \
    X(vkDestroySwapchainKHR)               \
    X(vkGetSwapchainImagesKHR)             \
    X(vkAcquireNextImageKHR)               \
    X(vkQueuePresentKHR)                   \
    X(vkCreateSemaphore)                   \
    X(vkDestroySemaphore)                  \
    X(vkWaitSemaphores)                    \
    X(vkGetSemaphoreCounterValue)          \
    X(vkCreateCommandPool)                 \
    X(vkDestroyCommandPool)                \
    X(vkResetCommandPool)                  \
    X(vkAllocateCommandBuffers)            \
    X(vkBeginCommandBuffer)                \
    X(vkEndCommandBuffer)                  \
    X(vkAllocateMemory)                    \
    X(vkFreeMemory)                        \
    X(vkMapMemory)                         \
    X(vkInvalidateMappedMemoryRanges)      \
    X(vkCreateBuffer)                      \
    X(vkDestroyBuffer)                     \
    X(vkGetBufferMemoryRequirements)       \
    X(vkBindBufferMemory)                  \
    X(vkCreateImage)                       \
    X(vkDestroyImage)                      \
    X(vkGetImageMemoryRequirements)        \
    X(vkBindImageMemory)                   \
    X(vkCreateImageView)                   \
    X(vkDestroyImageView)                  \
    X(vkCreateSampler)                     \
    X(vkDestroySampler)                    \
    X(vkCreateShaderModule)                \
    X(vkDestroyShaderModule)               \
    X(vkCreateDescriptorSetLayout)         \
    X(vkDestroyDescriptorSetLayout)        \
    X(vkCreatePipelineLayout)              \
    X(vkDestroyPipelineLayout)             \
    X(vkCreateGraphicsPipelines)           \
    X(vkDestroyPipeline)                   \
    X(vkCreatePipelineCache)               \
    X(vkDestroyPipelineCache)              \
    X(vkCreateQueryPool)                   \
    X(vkDestroyQueryPool)                  \
    X(vkResetQueryPool)                    \
    X(vkGetQueryPoolResults)               \
    X(vkCmdPipelineBarrier2)               \
    X(vkCmdBeginRendering)                 \
    X(vkCmdEndRendering)                   \
    X(vkCmdBindPipeline)                   \
    X(vkCmdSetViewport)                    \
    X(vkCmdSetScissor)                     \
    X(vkCmdSetStencilReference)            \
    X(vkCmdBindVertexBuffers)              \
    X(vkCmdBindIndexBuffer)                \
    X(vkCmdDraw)                           \
    X(vkCmdDrawIndexed)                    \
    X(vkCmdClearAttachments)               \
    X(vkCmdClearColorImage)                \
    X(vkCmdClearDepthStencilImage)         \
    X(vkCmdCopyBuffer)                     \
    X(vkCmdCopyBufferToImage)              \
    X(vkCmdCopyImageToBuffer)              \
    X(vkCmdBlitImage)                      \
    X(vkCmdWriteTimestamp2)

// One function pointer per name in the three lists. vkGetInstanceProcAddr and the push-descriptor
// command are declared separately because they are in no list. The push-descriptor field has the
// KHR pointer type but is named without the suffix.
struct VknFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
// For example, X(vkDestroyDevice) expands to "PFN_vkDestroyDevice vkDestroyDevice;". The macro is
// undefined straight after use so the name is free for other expansions.
#define VKN_DECLARE(name) PFN_##name name;
    VKN_LOADER_FUNCTIONS(VKN_DECLARE)
    VKN_INSTANCE_FUNCTIONS(VKN_DECLARE)
    VKN_DEVICE_FUNCTIONS(VKN_DECLARE)
#undef VKN_DECLARE
    PFN_vkCmdPushDescriptorSetKHR vkCmdPushDescriptorSet;
};

// Declared extern so that every file of the back end calls through this one shared table.
extern VknFunctions vkn;

// ---------------------------------------------------------------- records

constexpr int kVknMaxSwapImages = 8;
// Length of VknDevice::frames.
constexpr int kVknFrameSlots = 8;
// Length of the timer_tag and timer_state rings.
constexpr int kVknTimerSlots = 6;
// Class k of a chunk holds 256 << k bytes, so class 15 is 8 MiB. That is the largest chunk served
// from a shared page; larger ones get a page of their own.
constexpr int kVknChunkClasses = 16;
constexpr uint32_t kVknDrawsPerSubmit = 200000;

// A sub-allocation of device-local memory. block indexes VknDevice::blocks, and offset and size
// are in bytes within that block's VkDeviceMemory.
struct VknMemoryRange {
    int32_t block;  // -1 = none
    uint64_t offset;
    uint64_t size;
};

// A free span inside a block. The spans are kept sorted by offset, and Vkn_BlockGive merges
// touching spans, so no two of them are adjacent.
struct VknFreeRange {
    uint64_t offset;
    uint64_t size;
};

// One vkAllocateMemory allocation, carved by first fit. Buffers pass kind 0 and images kind 1 to
// Vkn_MemAlloc, so the two never share a block. free_ranges is a heap array that grows by
// doubling.
struct VknMemoryBlock {
    VkDeviceMemory memory;  // null = free record
    uint64_t size;
    uint32_t type_index;
    int32_t kind;  // 0 buffers, 1 images
    VknFreeRange* free_ranges;
    int32_t free_count;
    int32_t free_capacity;
};

// A host-visible, coherent VkBuffer that stays mapped for its whole life. Shared pages are handed
// out by bumping used. A dedicated page holds exactly one large chunk and is destroyed when that
// chunk is released.
struct VknPage {
    VkBuffer buffer;  // null = free record
    VkDeviceMemory memory;
    uint8_t* mapped;
    uint64_t size;
    uint64_t used;
    int32_t dedicated;
};

// A piece of a page, addressed by offset within the page's buffer and mapping. size_class selects
// the free list the chunk returns to on release. The value -1 means the whole page is destroyed
// instead.
struct VknChunk {
    int32_t page;  // -1 = none
    uint32_t offset;
    uint32_t size;
    int32_t size_class;  // 0..15, -1 dedicated page
};

// layout is the one layout that all mip levels are in between calls; barriers use it as their old
// layout. When owns_image is 0, Vkn_DestroyImg retires only the views and leaves the image and its
// memory alone.
struct VknImage {
    VkImage image;
    VkImageView sampling_view;
    VkImageView attachment_view;
    VkFormat format;
    int32_t width;
    int32_t height;
    uint32_t levels;
    VkImageLayout layout;
    int32_t is_depth;
    int32_t has_stencil;
    // A depth image whose every texel holds the far value of a whole clear,
    // no depth write having landed since: testing against it always passes.
    int32_t depth_far;
    VknMemoryRange memory;
    int32_t owns_image;
};

// depth is a separate heap record. It is set only for render textures created with a depth
// attachment and is freed with the texture.
struct GPUTextureVkn {
    struct VknDevice* device;
    VknImage color;
    VknImage* depth;
    GPUFilter filter;
    int32_t render_texture;
    int32_t updatable;
    int32_t bytes_per_pixel;
};

// Storage depends on the buffer kind. A uniform buffer keeps cpu_copy and gets a fresh chunk at
// each unmap. A static buffer has its own device-local VkBuffer and memory. A dynamic buffer takes
// a fresh chunk on each map. version increases on every map or unmap. last_use is the serial of
// the last submission known to read the buffer and is reset to 0 when new storage is handed out.
struct GPUBufferVkn {
    struct VknDevice* device;
    int32_t type;
    int64_t size;
    int32_t dynamic;
    VkBuffer buffer;
    VknMemoryRange memory;
    VknChunk chunk;
    uint8_t* cpu_copy;
    VknChunk snapshot;
    uint64_t snapshot_version;
    uint32_t snapshot_capacity;
    uint64_t last_use;
    uint64_t version;
};

// One compiled pipeline for a given pair of attachment formats and for whether the depth test is
// dropped; variants[] holds up to eight of these.
struct VknPipelineVariant {
    VkFormat color_format;
    VkFormat depth_format;
    int32_t depth_test_elided;
    VkPipeline pipeline;
};

// The three masks carry one bit per slot, 0 to 15, telling which uniform buffers, textures and
// samplers the shaders use. uniform_size is indexed by that same slot.
struct GPUPipelineVkn {
    struct VknDevice* device;
    VkShaderModule vertex_module;
    VkShaderModule pixel_module;
    char vertex_entry[64];
    char pixel_entry[64];
    char label[160];
    VkDescriptorSetLayout set_layout;
    VkPipelineLayout layout;
    uint32_t uniform_mask, texture_mask, sampler_mask;
    uint32_t uniform_size[16];
    VkVertexInputAttributeDescription attributes[16];
    int32_t attribute_count;
    VkVertexInputBindingDescription bindings[2];
    int32_t binding_count;
    int32_t uses_slot0, uses_slot1;
    int32_t blend, cull, depth_test, depth_write, wireframe, stencil_mode, color_write_off;
    int32_t stencil_enabled, stencil_compare, stencil_op;
    uint32_t stencil_read_mask, stencil_write_mask;
    VknPipelineVariant variants[8];
    int32_t variant_count;
};

// serial is the submission this frame's commands went out in. The upload buffer is a separate
// command buffer from main.
struct VknFrame {
    VkCommandPool pool;
    VkCommandBuffer upload;
    VkCommandBuffer main;
    uint64_t serial;
    int32_t upload_begun;
    int32_t buffer_uploads;
};

// The kind tells which member of VknRetireEntry holds the object. CHUNK uses chunk and MEMORY uses
// memory; every other kind stores a Vulkan handle cast to uint64_t in handle.
enum VknRetireKind {
    VKN_RETIRE_CHUNK = 0,
    VKN_RETIRE_MEMORY = 1,
    VKN_RETIRE_BUFFER = 2,
    VKN_RETIRE_IMAGE = 3,
    VKN_RETIRE_VIEW = 4,
    VKN_RETIRE_PIPELINE = 5,
    VKN_RETIRE_PIPELINE_LAYOUT = 6,
    VKN_RETIRE_SET_LAYOUT = 7,
    VKN_RETIRE_SHADER = 8,
};

// serial is the submission that must complete before the object may be released.
struct VknRetireEntry {
    uint64_t serial;
    int32_t kind;
    VknChunk chunk;
    VknMemoryRange memory;
    uint64_t handle;
};

// Holds what the current pass asks for (targets, clears, viewport, stencil reference and resources
// per slot), kept apart from what has already been recorded into the main command buffer.
struct VknPassState {
    VknImage* color;
    VknImage* depth;
    int32_t width, height;
    int32_t rendering;
    // The depth-stencil is attached only once a draw of the pass could tell
    // its contents from the cleared far value (depth_needed); until then a
    // CPU rasteriser may take its rectangle path, which needs no depth.
    int32_t depth_needed, depth_attached;
    // Pending clears wait to be applied when rendering begins or by an explicit clear, and
    // clear_color holds the colour value for them.
    int32_t color_clear_pending, depth_clear_pending;
    float clear_color[4];
    float vx, vy, vw, vh;
    int32_t viewport_dirty;
    uint32_t stencil_ref;
    int32_t stencil_dirty;
    GPUPipelineVkn* pipeline;
    GPUBufferVkn* vertex[2];
    uint32_t vertex_offset[2];
    GPUBufferVkn* index;
    GPUBufferVkn* uniform[16];
    VknImage* texture[16];
    VkSampler sampler[16];
    // What the current main command buffer has bound.
    VkPipeline bound_pipeline;
    VkPipelineLayout bound_layout;
    VkBuffer bound_vertex[2];
    VkDeviceSize bound_vertex_offset[2];
    VkBuffer bound_index;
    VkDeviceSize bound_index_offset;
    VkIndexType bound_index_type;
    // The descriptors last pushed for each of the 16 slots, next to the pass's wanted resources
    // above.
    VkBuffer pushed_buffer[16];
    VkDeviceSize pushed_offset[16];
    VkDeviceSize pushed_range[16];
    VkImageView pushed_view[16];
    VkSampler pushed_sampler[16];
    int32_t descriptors_pushed;
    uint32_t draw_count;
};

struct VknDevice {
    VkInstance instance;
    VkDebugUtilsMessengerEXT messenger;
    VkPhysicalDevice physical;
    VkPhysicalDeviceProperties properties;
    VkPhysicalDeviceMemoryProperties memory_properties;

    VkDevice device;
    VkQueue queue;
    uint32_t queue_family;
    int32_t wireframe_supported;
    VkFormat depth_format;

    SDL_Window* window;
    VkSurfaceKHR surface;
    VkSwapchainKHR swapchain;
    VkFormat surface_format;
    VkImageUsageFlags swap_usage;
    uint32_t image_count;
    VkImage swap_images[kVknMaxSwapImages];
    VkImageView swap_views[kVknMaxSwapImages];
    VkImageLayout swap_layouts[kVknMaxSwapImages];
    VkSemaphore render_finished[kVknMaxSwapImages];
    int32_t swap_width, swap_height;
    int32_t vsync_wanted;
    int32_t needs_recreate;
    VkSemaphore image_available[2];
    int32_t acquired;  // -1 when none
    int32_t acquire_wait_pending;
    VknImage back_buffer;
    VknImage depth;
    // Set when frames reach the window through X shared memory in place of
    // the swapchain; the back buffer is then an image of our own.
    struct VknShmPresent* shm;

    float refresh_rate;
    uint64_t last_present_ns;

    VkSemaphore timeline;
    // Serial of the most recent submission. Work recorded now goes out as submission_serial + 1,
    // which is why resources written or dropped during recording retire at that value.
    uint64_t submission_serial;
    // Highest serial seen finished on the timeline semaphore.
    uint64_t completed_serial;
    int32_t lost;
    // The wait seam (GPU_GIVE_UP_AT_WAIT_ENV, 0 when unset) and the waits so
    // far that found their work still running.
    long give_up_at_wait;
    long busy_waits;

    VknFrame frames[kVknFrameSlots];
    int32_t next_frame;
    VknFrame* recording;
    uint64_t acquire_serial[2];
    int32_t acquire_slot;

    // Entries waiting for their serial to complete. head, count and capacity index one heap array.
    VknRetireEntry* retire;
    int32_t retire_head, retire_count, retire_capacity;

    // current_page is the shared page being bump-allocated, or -1 when none is open.
    VknPage* pages;
    int32_t page_count, page_capacity;
    int32_t current_page;
    // One stack of released chunks per size class. Allocation pops from the top, so the last chunk
    // released is the first reused.
    VknChunk* free_chunks[kVknChunkClasses];
    int32_t free_chunk_count[kVknChunkClasses];
    int32_t free_chunk_capacity[kVknChunkClasses];
    // Freed blocks stay in the array with null memory and are reused before the array grows.
    VknMemoryBlock* blocks;
    int32_t block_count, block_capacity;

    // Index bit 0 selects point filtering and bit 1 selects repeat addressing, as
    // Vkn_CreateSamplers builds them.
    VkSampler samplers[4];  // linear-clamp, point-clamp, linear-wrap, point-wrap
    VknImage dummy;
    VknChunk zero_chunk;
    VkPipelineCache pipeline_cache;

    VknPassState pass;

    VkQueryPool query_pool;
    uint64_t timer_tag[kVknTimerSlots];
    int32_t timer_state[kVknTimerSlots];
    int32_t timer_write, timer_read;
    double timestamp_period;
    uint64_t timestamp_mask;

    int32_t validation_layer;
    int32_t validation_errors, validation_warnings;
    const char* pipeline_label;
};

// The public opaque handles are these records under another type. Only pointers created by this
// back end may be passed to these casts.
inline VknDevice* Vkn(GPUDevice* d) { return reinterpret_cast<VknDevice*>(d); }
inline GPUTextureVkn* Vkn(GPUTexture* t) { return reinterpret_cast<GPUTextureVkn*>(t); }
inline GPUBufferVkn* Vkn(GPUBuffer* b) { return reinterpret_cast<GPUBufferVkn*>(b); }
inline GPUPipelineVkn* Vkn(GPUPipeline* p) { return reinterpret_cast<GPUPipelineVkn*>(p); }

// ---------------------------------------------------------------- frames (vk_frames.cpp)

VknFrame* Vkn_Recording(VknDevice* d);
uint64_t Vkn_Submit(VknDevice* d, int present);
void Vkn_PushRetire(VknDevice* d, uint64_t serial, const VknRetireEntry& entry);
void Vkn_Release(VknDevice* d, const VknRetireEntry& entry);
void Vkn_Collect(VknDevice* d);
void Vkn_WaitSerial(VknDevice* d, uint64_t serial);
VkCommandBuffer Vkn_UploadCommands(VknDevice* d);
// Queues a Vulkan handle (cast to uint64_t) for release once serial has completed.
void Vkn_RetireHandle(VknDevice* d, uint64_t serial, VknRetireKind kind, uint64_t handle);
bool Vkn_SerialDone(VknDevice* d, uint64_t serial);

// Marks the device lost, first waiting (by GPU_WaitVerdict) for the work it
// has already taken, so that nothing that work uses is freed under it.
void Vkn_MarkLost(VknDevice* d);
// Records a copy of a rectangle of `img` (level 0, in TRANSFER_SRC layout)
// into `buffer` that the host may read once the submission has completed.
void Vkn_RecordReadback(VkCommandBuffer cmd, const VknImage* img, int x, int y, int width, int height,
                        VkBuffer buffer, VkDeviceSize offset);

// ---------------------------------------------------------------- memory (vk_memory.cpp)

int Vkn_MemAlloc(VknDevice* d, const VkMemoryRequirements& req, int kind, VknMemoryRange* out);
// Returns a range to its block; an index outside the array or an empty record is ignored.
void Vkn_MemFree(VknDevice* d, int block, uint64_t offset, uint64_t size);
int Vkn_BlockTake(VknMemoryBlock* block, uint64_t size, uint64_t alignment, uint64_t* out_offset);
void Vkn_BlockGive(VknMemoryBlock* block, uint64_t offset, uint64_t size);
int Vkn_ChunkAlloc(VknDevice* d, uint64_t size, VknChunk* out);
void Vkn_ChunkRelease(VknDevice* d, const VknChunk& chunk);
void Vkn_RetireChunk(VknDevice* d, uint64_t serial, const VknChunk& chunk);
uint8_t* Vkn_ChunkPointer(VknDevice* d, const VknChunk& chunk);
VkBuffer Vkn_ChunkBuffer(VknDevice* d, const VknChunk& chunk);
int Vkn_CreateImg(VknDevice* d, VknImage* img, int width, int height, VkFormat format, uint32_t levels,
                  VkImageUsageFlags usage);
void Vkn_DestroyImg(VknDevice* d, VknImage* img);
void Vkn_BarrierMips(VkCommandBuffer cmd, const VknImage* img, uint32_t first, uint32_t count, VkImageLayout from,
                     VkImageLayout to);
void Vkn_MoveImage(VkCommandBuffer cmd, VknImage* img, VkImageLayout to);
int Vkn_ClearNew(VknDevice* d, VknImage* img);
int Vkn_CreateSamplers(VknDevice* d);
void Vkn_DestroyMemory(VknDevice* d);
void Vkn_UnbindTextureImage(VknDevice* d, VknImage* img);

// ---------------------------------------------------------------- passes (vk_pass.cpp)

void Vkn_FinishPassState(VknDevice* d);
void Vkn_EndRendering(VknDevice* d);
void Vkn_BeginRendering(VknDevice* d, int with_depth);
void Vkn_ResetCommandState(VknDevice* d);
void Vkn_ForgetBuffer(VknDevice* d, GPUBufferVkn* buffer);

// ---------------------------------------------------------------- device (vk_device.cpp)

int Vkn_AcquireImage(VknDevice* d);
int Vkn_CreateSwapchain(VknDevice* d);

// ---------------------------------------------------------------- shared-memory present (vk_shm_present.cpp)

int VknShm_Open(VknDevice* d);
int VknShm_Build(VknDevice* d, int width, int height);
int VknShm_Ready(const VknDevice* d);
void VknShm_Present(VknDevice* d);
void VknShm_Release(VknDevice* d);
void VknShm_Close(VknDevice* d);

// ---------------------------------------------------------------- pipelines (vk_pipeline.cpp)

VkPipeline Vkn_PipelineVariant(VknDevice* d, GPUPipelineVkn* p, int depth_test_elided);

// ---------------------------------------------------------------- slots

GPUDevice* VKN_CreateDevice(SDL_Window* window, char* error, int error_size);
GPUDevice* VKN_CreateDeviceShared(void* native_device, void* native_context);
uint64_t VKN_WindowFlags();
void VKN_DestroyDevice(GPUDevice* device);
void VKN_ResizeBackBuffer(GPUDevice* device, int width, int height);
GPURenderTarget VKN_BackBuffer(GPUDevice* device);
void VKN_Present(GPUDevice* device, int sync_interval);
void VKN_WaitFrame(GPUDevice* device);
void VKN_TimerBegin(GPUDevice* device);
void VKN_TimerEnd(GPUDevice* device, uint64_t tag);
int VKN_TimerPoll(GPUDevice* device, uint64_t* out_tag, float* out_ms);
GPUBuffer* VKN_CreateBuffer(GPUDevice* device, int type, int64_t size, const void* data, int dynamic);
void VKN_DestroyBuffer(GPUBuffer* buffer);
int64_t VKN_BufferSize(GPUBuffer* buffer);
void* VKN_MapBuffer(GPUDevice* device, GPUBuffer* buffer);
void VKN_UnmapBuffer(GPUDevice* device, GPUBuffer* buffer);
GPUTexture* VKN_CreateTexture(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter);
GPUTexture* VKN_CreateTextureEx(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps);
GPUTexture* VKN_CreateDynamicTexture(GPUDevice* device, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter);
void VKN_UpdateTexture(GPUDevice* device, GPUTexture* texture, int x, int y, int width, int height,
                       const void* pixels, int row_pitch);
int VKN_ReplaceTexture(GPUDevice* device, GPUTexture* texture, const void* pixels);
void VKN_DestroyTexture(GPUTexture* texture);
void* VKN_TextureNative(GPUTexture* texture);
GPUTexture* VKN_CreateRenderTexture(GPUDevice* device, int width, int height);
GPUTexture* VKN_CreateRenderTextureEx(GPUDevice* device, int width, int height, int hdr, int depth);
GPUTexture* VKN_CreateRenderTextureFormat(GPUDevice* device, int width, int height, int format);
GPURenderTarget VKN_RenderTextureTarget(GPUTexture* texture);
int VKN_TextureSize(GPUTexture* texture, int* out_width, int* out_height);
GPUPipeline* VKN_CreatePipeline(GPUDevice* device, const GPUPipelineDesc* desc, char* error, int error_size);
int VKN_CompileCheck(GPUDevice* device, const char* source, const char* vertex_entry, const char* pixel_entry,
                     char* error, int error_size);
void VKN_DestroyPipeline(GPUPipeline* pipeline);
void VKN_BeginPass(GPUDevice* device, const GPURenderTarget* target);
void VKN_SetViewport(GPUDevice* device, float x, float y, float width, float height);
void VKN_Clear(GPUDevice* device, const float* color, int depth_stencil);
void VKN_SetPipeline(GPUDevice* device, GPUPipeline* pipeline);
void VKN_SetStencilRef(GPUDevice* device, uint32_t reference);
void VKN_SetVertexBuffer(GPUDevice* device, int slot, GPUBuffer* buffer, uint32_t offset);
void VKN_SetIndexBuffer(GPUDevice* device, GPUBuffer* buffer);
void VKN_SetUniformBuffer(GPUDevice* device, int slot, GPUBuffer* buffer);
void VKN_SetTexture(GPUDevice* device, int slot, GPUTexture* texture);
void VKN_SetTextureWrap(GPUDevice* device, int slot, GPUTexture* texture);
void VKN_SetDepthTexture(GPUDevice* device, int slot, GPUTexture* render_texture);
void VKN_DrawIndexed(GPUDevice* device, uint32_t index_count, uint32_t instance_count);
void VKN_Draw(GPUDevice* device, uint32_t vertex_count);
void VKN_SetTargetTexture(GPUDevice* device, int slot, const GPURenderTarget* target, int point);
void VKN_EndPass(GPUDevice* device);
int VKN_ReadPixels(GPUDevice* device, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out_rgba);
