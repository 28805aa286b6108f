// The resource half of the Vulkan back end: device-local blocks carved by
// first fit, host-visible upload pages carved into power-of-two chunks,
// buffers (mapping hands out fresh memory, the old one retires at its last
// use), images with layout tracking, uploads with mip generation, textures,
// render textures and the four samplers.

#include <cstdlib>
#include <cstring>

#include "gpu/vulkan/vk_internal.h"

namespace {

// Ordinary device-local blocks are 64 MiB. A larger request gets a block of its own, rounded up to
// whole MiB.
constexpr uint64_t kBlockSize = 64ull << 20;
// Size of each shared upload page that chunks of class 0 to 15 are carved from.
constexpr uint64_t kPageSize = 16ull << 20;
// A chunk larger than this, after rounding to 256 bytes, gets a dedicated page of its exact
// rounded size.
constexpr uint64_t kDedicatedAbove = 8ull << 20;
constexpr int kMaxSide = 16384;

// Returns the lowest memory type index that is allowed by bits and has every flag in want, or -1
// if there is none. For example, bits 0b0110 with a match at type 2 returns 2.
int FindMemoryType(VknDevice* d, uint32_t bits, VkMemoryPropertyFlags want) {
    for (uint32_t i = 0; i < d->memory_properties.memoryTypeCount; i++)
        if ((bits & (1u << i)) && (d->memory_properties.memoryTypes[i].propertyFlags & want) == want) return (int)i;
    return -1;
}

// Makes room for at least one more free range by doubling the capacity from 16. On failure the old
// array and count are left untouched.
bool GrowRanges(VknMemoryBlock* b) {
    if (b->free_count < b->free_capacity) return true;
    int capacity = b->free_capacity ? b->free_capacity * 2 : 16;
    VknFreeRange* r = (VknFreeRange*)realloc(b->free_ranges, (size_t)capacity * sizeof *r);
    if (!r) return false;
    b->free_ranges = r;
    b->free_capacity = capacity;
    return true;
}

// Returns the index of a new mapped page, reusing the first record whose buffer is null before
// appending one. The buffer carries every usage a chunk may serve: staging source, copy target,
// uniform, index and vertex. Returns -1 on failure.
int NewPage(VknDevice* d, uint64_t size, int dedicated) {
    int index = -1;
    for (int i = 0; i < d->page_count; i++)
        if (!d->pages[i].buffer) {
            index = i;
            break;
        }
    if (index < 0) {
        if (d->page_count == d->page_capacity) {
            int capacity = d->page_capacity ? d->page_capacity * 2 : 16;
            VknPage* p = (VknPage*)realloc(d->pages, (size_t)capacity * sizeof *p);
            if (!p) return -1;
            d->pages = p;
            d->page_capacity = capacity;
        }
        index = d->page_count++;
    }
    VknPage* page = &d->pages[index];
    // Zeroed before any Vulkan call so that a failure leaves a record with a null buffer. That
    // record, even a freshly appended one, then reads as free and is reused.
    memset(page, 0, sizeof *page);
    VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bi.size = size;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
               VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
               VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkn.vkCreateBuffer(d->device, &bi, nullptr, &buffer) != VK_SUCCESS) return -1;
    VkMemoryRequirements req;
    vkn.vkGetBufferMemoryRequirements(d->device, buffer, &req);
    int type = FindMemoryType(d, req.memoryTypeBits,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = (uint32_t)type;
    // A missing host-visible coherent type gives -1 and is caught here before the allocation uses
    // it.
    if (type < 0 || vkn.vkAllocateMemory(d->device, &ai, nullptr, &memory) != VK_SUCCESS ||
        vkn.vkBindBufferMemory(d->device, buffer, memory, 0) != VK_SUCCESS ||
        vkn.vkMapMemory(d->device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
        if (memory) vkn.vkFreeMemory(d->device, memory, nullptr);
        vkn.vkDestroyBuffer(d->device, buffer, nullptr);
        return -1;
    }
    page->buffer = buffer;
    page->memory = memory;
    page->mapped = (uint8_t*)mapped;
    page->size = size;
    page->used = 0;
    page->dedicated = dedicated;
    return index;
}

// Destroying an empty record does nothing. Clearing current_page makes the next small chunk open a
// new page and never bump into a freed one.
void DestroyPage(VknDevice* d, int index) {
    VknPage* p = &d->pages[index];
    if (!p->buffer) return;
    vkn.vkDestroyBuffer(d->device, p->buffer, nullptr);
    vkn.vkFreeMemory(d->device, p->memory, nullptr);
    memset(p, 0, sizeof *p);
    if (d->current_page == index) d->current_page = -1;
}

bool IsDepthFormat(VkFormat f) {
    return f == VK_FORMAT_D16_UNORM || f == VK_FORMAT_D32_SFLOAT || f == VK_FORMAT_D24_UNORM_S8_UINT ||
           f == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

struct StageAccess {
    VkPipelineStageFlags2 stage;
    VkAccessFlags2 access;
};

// Gives the pipeline stage and access for one side of a layout transition. Sampled layouts cover
// both vertex and fragment shading. Other layouts, such as UNDEFINED, have nothing to wait on as a
// source; as a destination they are treated like a colour attachment. A destination of PRESENT_SRC
// gets no stage and no access.
StageAccess ForLayout(VkImageLayout layout, bool destination) {
    switch (layout) {
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            return {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT};
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
            return {VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            return {VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                    VK_ACCESS_2_SHADER_SAMPLED_READ_BIT};
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
            return {VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT};
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            return {VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT};
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
            if (destination) return {VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE};
            return {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE};
        default:
            if (destination) return ForLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, true);
            return {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE};
    }
}

// Copies rows into a fresh chunk and from there into level 0 of the image,
// then either regenerates the mip chain by blits or moves the image back to
// shader read-only.
int UploadRegion(VknDevice* d, VkCommandBuffer cmd, VknImage* img, int bpp, int x, int y, int width, int height,
                 const void* pixels, int pitch, int regenerate) {
    // row is the tightly packed byte width written into the chunk. pitch is the stride of the
    // source, which may be wider. For example, 10 pixels at 4 bytes and pitch 64 copy 40 bytes out
    // of each 64.
    VknChunk chunk;
    uint64_t row = (uint64_t)width * (uint64_t)bpp;
    if (!Vkn_ChunkAlloc(d, row * (uint64_t)height, &chunk)) return 0;
    uint8_t* dst = Vkn_ChunkPointer(d, chunk);
    for (int r = 0; r < height; r++) memcpy(dst + row * (uint64_t)r, (const uint8_t*)pixels + (size_t)pitch * r, row);
    // The copy is recorded into commands that go out in submission_serial + 1, so the chunk may be
    // reused only after that submission completes.
    Vkn_RetireChunk(d, d->submission_serial + 1, chunk);
    // Every level moves together, which relies on the whole image being in img->layout. Level 0 is
    // written, and the other levels are either regenerated or left as they were.
    if (img->layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        Vkn_BarrierMips(cmd, img, 0, img->levels, img->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        img->layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }
    VkBufferImageCopy region = {};
    region.bufferOffset = chunk.offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {(uint32_t)width, (uint32_t)height, 1};
    vkn.vkCmdCopyBufferToImage(cmd, Vkn_ChunkBuffer(d, chunk), img->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &region);
    // Without regeneration, all levels go straight back to shader read-only, so any older mip
    // contents stay in place.
    if (!regenerate || img->levels == 1) {
        Vkn_BarrierMips(cmd, img, 0, img->levels, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        img->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        return 1;
    }
    // Each pass turns level - 1 into a transfer source and blits it down into level. For a 100x60
    // image (7 levels) the targets are 50x30, 25x15, 12x7, 6x3, 3x1 and 1x1. A side that would
    // shift to 0 is held at 1.
    for (uint32_t level = 1; level < img->levels; level++) {
        Vkn_BarrierMips(cmd, img, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
        blit.srcOffsets[1] = {img->width >> (level - 1) > 1 ? img->width >> (level - 1) : 1,
                              img->height >> (level - 1) > 1 ? img->height >> (level - 1) : 1, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        blit.dstOffsets[1] = {img->width >> level > 1 ? img->width >> level : 1,
                              img->height >> level > 1 ? img->height >> level : 1, 1};
        vkn.vkCmdBlitImage(cmd, img->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, img->image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    }
    // After the loop, levels 0 to levels-2 are transfer sources and the last level is still a
    // transfer destination, so the two barriers bring each group to shader read-only from its own
    // layout.
    Vkn_BarrierMips(cmd, img, 0, img->levels - 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    Vkn_BarrierMips(cmd, img, img->levels - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return 1;
}

// Counts halvings of the larger side down to 1, plus one. For 256x64 this gives 9 levels; for
// 100x60, 100 goes 50, 25, 12, 6, 3, 1, giving 7.
uint32_t LevelsFor(int width, int height) {
    uint32_t levels = 1;
    int side = width > height ? width : height;
    while (side > 1) {
        side >>= 1;
        levels++;
    }
    return levels;
}

bool SideOk(int side) { return side >= 1 && side <= kMaxSide; }

// Zero-filled, so depth is null and every flag is 0. block -1 marks the colour image as having no
// memory until Vkn_CreateImg fills it.
GPUTextureVkn* NewTexture(VknDevice* d) {
    GPUTextureVkn* t = (GPUTextureVkn*)calloc(1, sizeof(GPUTextureVkn));
    if (!t) return nullptr;
    t->device = d;
    t->color.memory.block = -1;
    return t;
}

// Retires a buffer's chunk at its last use, or releases it when that is done.
void RetireBufferChunk(VknDevice* d, GPUBufferVkn* b, VknChunk* chunk) {
    // A chunk with page -1 holds nothing; this makes calling twice, or on an unset snapshot,
    // harmless.
    if (chunk->page < 0) return;
    if (Vkn_SerialDone(d, b->last_use)) Vkn_ChunkRelease(d, *chunk);
    else Vkn_RetireChunk(d, b->last_use, *chunk);
    chunk->page = -1;
}

// Makes an RGBA8 image with a full mip chain or a single level, fills it through the upload
// command buffer and regenerates the mips. Only these textures get updatable, which
// VKN_ReplaceTexture requires. On any failure the partial image is retired and null is returned.
GPUTexture* CreatePlainTexture(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter,
                               int mipmaps) {
    VknDevice* d = Vkn(device);
    if (!d || !pixels || !SideOk(width) || !SideOk(height)) return nullptr;
    GPUTextureVkn* t = NewTexture(d);
    if (!t) return nullptr;
    uint32_t levels = mipmaps ? LevelsFor(width, height) : 1;
    if (!Vkn_CreateImg(d, &t->color, width, height, VK_FORMAT_R8G8B8A8_UNORM, levels,
                       VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                           VK_IMAGE_USAGE_SAMPLED_BIT) ||
        !UploadRegion(d, Vkn_UploadCommands(d), &t->color, 4, 0, 0, width, height, pixels, width * 4, 1)) {
        Vkn_DestroyImg(d, &t->color);
        free(t);
        return nullptr;
    }
    t->filter = filter;
    t->updatable = 1;
    t->bytes_per_pixel = 4;
    return (GPUTexture*)t;
}

}  // namespace

// ---------------------------------------------------------------- device-local memory

int Vkn_BlockTake(VknMemoryBlock* b, uint64_t size, uint64_t alignment, uint64_t* out_offset) {
    if (alignment == 0) alignment = 1;
    for (int i = 0; i < b->free_count; i++) {
        VknFreeRange r = b->free_ranges[i];
        uint64_t start = (r.offset + alignment - 1) / alignment * alignment;
        uint64_t end = r.offset + r.size;
        if (start + size > end) continue;
        if (start == r.offset && start + size == end) {
            memmove(&b->free_ranges[i], &b->free_ranges[i + 1], (size_t)(b->free_count - i - 1) * sizeof r);
            b->free_count--;
        } else if (start == r.offset) {
            b->free_ranges[i].offset += size;
            b->free_ranges[i].size -= size;
        } else if (start + size == end) {
            b->free_ranges[i].size = start - r.offset;
        } else {
            // Growing comes before the shift because realloc may move the array. A failure here
            // leaves the ranges unchanged.
            if (!GrowRanges(b)) return 0;
            memmove(&b->free_ranges[i + 2], &b->free_ranges[i + 1], (size_t)(b->free_count - i - 1) * sizeof r);
            b->free_count++;
            b->free_ranges[i].size = start - r.offset;
            b->free_ranges[i + 1].offset = start + size;
            b->free_ranges[i + 1].size = end - (start + size);
        }
        *out_offset = start;
        return 1;
    }
    return 0;
}

// Inserts the range at its sorted place and merges it with a neighbour that touches it on either
// side. For example, ranges {0,64} and {192,64} plus a returned {64,128} become the single range
// {0,256}. Overlap with ranges that are already free is not checked.
void Vkn_BlockGive(VknMemoryBlock* b, uint64_t offset, uint64_t size) {
    int i = 0;
    while (i < b->free_count && b->free_ranges[i].offset < offset) i++;
    bool join_prev = i > 0 && b->free_ranges[i - 1].offset + b->free_ranges[i - 1].size == offset;
    bool join_next = i < b->free_count && offset + size == b->free_ranges[i].offset;
    if (join_prev && join_next) {
        b->free_ranges[i - 1].size += size + b->free_ranges[i].size;
        memmove(&b->free_ranges[i], &b->free_ranges[i + 1], (size_t)(b->free_count - i - 1) * sizeof(VknFreeRange));
        b->free_count--;
    } else if (join_prev) {
        b->free_ranges[i - 1].size += size;
    } else if (join_next) {
        b->free_ranges[i].offset = offset;
        b->free_ranges[i].size += size;
    } else {
        if (!GrowRanges(b)) return;  // the range is lost to this block until the device goes
        memmove(&b->free_ranges[i + 1], &b->free_ranges[i], (size_t)(b->free_count - i) * sizeof(VknFreeRange));
        b->free_ranges[i] = {offset, size};
        b->free_count++;
    }
}

// Prefers a device-local type allowed by the request. Failing that, it takes the lowest allowed
// type. It first tries existing blocks of the same type and kind. If none fits, it allocates a new
// block: 64 MiB for requests up to that size, otherwise the request rounded up to whole MiB, for
// example 100.3 MiB becomes 101 MiB. Returns 0 if no memory can be had.
int Vkn_MemAlloc(VknDevice* d, const VkMemoryRequirements& req, int kind, VknMemoryRange* out) {
    int type = FindMemoryType(d, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) {
        for (uint32_t i = 0; i < 32 && type < 0; i++)
            if (req.memoryTypeBits & (1u << i)) type = (int)i;
    }
    if (type < 0) return 0;
    uint64_t offset = 0;
    for (int i = 0; i < d->block_count; i++) {
        VknMemoryBlock* b = &d->blocks[i];
        if (!b->memory || b->type_index != (uint32_t)type || b->kind != kind) continue;
        if (Vkn_BlockTake(b, req.size, req.alignment, &offset)) {
            *out = {i, offset, req.size};
            return 1;
        }
    }
    int index = -1;
    for (int i = 0; i < d->block_count; i++)
        if (!d->blocks[i].memory) {
            index = i;
            break;
        }
    if (index < 0) {
        if (d->block_count == d->block_capacity) {
            int capacity = d->block_capacity ? d->block_capacity * 2 : 16;
            VknMemoryBlock* blocks = (VknMemoryBlock*)realloc(d->blocks, (size_t)capacity * sizeof *blocks);
            if (!blocks) return 0;
            d->blocks = blocks;
            d->block_capacity = capacity;
        }
        index = d->block_count++;
        memset(&d->blocks[index], 0, sizeof d->blocks[index]);
    }
    VknMemoryBlock* b = &d->blocks[index];
    uint64_t size = req.size <= kBlockSize ? kBlockSize : (req.size + (1ull << 20) - 1) / (1ull << 20) * (1ull << 20);
    VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = size;
    ai.memoryTypeIndex = (uint32_t)type;
    // When the large allocation fails, a block just big enough for this one request (rounded to
    // its alignment) is tried before giving up.
    if (vkn.vkAllocateMemory(d->device, &ai, nullptr, &b->memory) != VK_SUCCESS) {
        uint64_t alignment = req.alignment ? req.alignment : 1;
        size = (req.size + alignment - 1) / alignment * alignment;
        ai.allocationSize = size;
        if (vkn.vkAllocateMemory(d->device, &ai, nullptr, &b->memory) != VK_SUCCESS) {
            free(b->free_ranges);
            memset(b, 0, sizeof *b);
            return 0;
        }
    }
    b->size = size;
    b->type_index = (uint32_t)type;
    b->kind = kind;
    b->free_count = 0;
    if (!GrowRanges(b)) {
        vkn.vkFreeMemory(d->device, b->memory, nullptr);
        memset(b, 0, sizeof *b);
        return 0;
    }
    b->free_ranges[0] = {0, size};
    b->free_count = 1;
    if (!Vkn_BlockTake(b, req.size, req.alignment, &offset)) return 0;
    *out = {index, offset, req.size};
    return 1;
}

void Vkn_MemFree(VknDevice* d, int block, uint64_t offset, uint64_t size) {
    if (block < 0 || block >= d->block_count || !d->blocks[block].memory) return;
    VknMemoryBlock* b = &d->blocks[block];
    Vkn_BlockGive(b, offset, size);
    // A block bigger than kBlockSize (only ever made for one oversized request) is freed as soon
    // as it is wholly free again. Blocks of kBlockSize or less stay allocated to serve later
    // requests.
    if (b->size > kBlockSize && b->free_count == 1 && b->free_ranges[0].offset == 0 && b->free_ranges[0].size == b->size) {
        vkn.vkFreeMemory(d->device, b->memory, nullptr);
        free(b->free_ranges);
        memset(b, 0, sizeof *b);
    }
}

// ---------------------------------------------------------------- chunks

int Vkn_ChunkAlloc(VknDevice* d, uint64_t size, VknChunk* out) {
    // Sizes round up to a multiple of 256, and 0 counts as 256. Anything above 32 bits is rejected
    // because chunk offset and size are uint32_t.
    uint64_t rounded = size == 0 ? 256 : (size + 255) / 256 * 256;
    if (rounded > 0xFFFFFFFFull) return 0;
    if (rounded > kDedicatedAbove) {
        int page = NewPage(d, rounded, 1);
        if (page < 0) return 0;
        *out = {page, 0, (uint32_t)rounded, -1};
        return 1;
    }
    // k is the smallest class with 256 << k >= rounded. For example, 1000 bytes rounds to 1024 and
    // gets class 2. Because every rounded size here is at most 8 MiB, k stays within 0 to 15.
    int k = 0;
    while ((256ull << k) < rounded) k++;
    if (d->free_chunk_count[k] > 0) {
        *out = d->free_chunks[k][--d->free_chunk_count[k]];
        return 1;
    }
    uint64_t bytes = 256ull << k;
    // When the class size does not fit in what is left of the current page, a new 16 MiB page is
    // opened and the tail of the old page stays unused. Since bump sizes are multiples of 256,
    // every offset is one too.
    if (d->current_page < 0 || d->pages[d->current_page].used + bytes > d->pages[d->current_page].size) {
        int page = NewPage(d, kPageSize, 0);
        if (page < 0) return 0;
        d->current_page = page;
    }
    VknPage* p = &d->pages[d->current_page];
    *out = {d->current_page, (uint32_t)p->used, (uint32_t)bytes, k};
    p->used += bytes;
    return 1;
}

// A dedicated page is destroyed at once. A pooled chunk goes onto its class's free list and never
// returns to the page's bump space, so pooled pages stay allocated until Vkn_DestroyMemory.
void Vkn_ChunkRelease(VknDevice* d, const VknChunk& chunk) {
    if (chunk.page < 0) return;
    if (chunk.size_class < 0) {
        DestroyPage(d, chunk.page);
        return;
    }
    int k = chunk.size_class;
    if (d->free_chunk_count[k] == d->free_chunk_capacity[k]) {
        int capacity = d->free_chunk_capacity[k] ? d->free_chunk_capacity[k] * 2 : 64;
        VknChunk* list = (VknChunk*)realloc(d->free_chunks[k], (size_t)capacity * sizeof *list);
        if (!list) return;  // the chunk stays unused until its page goes with the device
        d->free_chunks[k] = list;
        d->free_chunk_capacity[k] = capacity;
    }
    d->free_chunks[k][d->free_chunk_count[k]++] = chunk;
}

// Defers Vkn_ChunkRelease until serial completes, by way of a retire entry.
void Vkn_RetireChunk(VknDevice* d, uint64_t serial, const VknChunk& chunk) {
    if (chunk.page < 0) return;
    VknRetireEntry e = {};
    e.kind = VKN_RETIRE_CHUNK;
    e.chunk = chunk;
    Vkn_PushRetire(d, serial, e);
}

// No checks: the chunk must be live, with page >= 0, and the pointer is valid only while that page
// exists.
uint8_t* Vkn_ChunkPointer(VknDevice* d, const VknChunk& c) { return d->pages[c.page].mapped + c.offset; }
VkBuffer Vkn_ChunkBuffer(VknDevice* d, const VknChunk& c) { return d->pages[c.page].buffer; }

// Destroys every page and every block regardless of what still points into them. The per-class
// free chunk lists are not touched here.
void Vkn_DestroyMemory(VknDevice* d) {
    for (int i = 0; i < d->page_count; i++) DestroyPage(d, i);
    for (int i = 0; i < d->block_count; i++) {
        if (d->blocks[i].memory) vkn.vkFreeMemory(d->device, d->blocks[i].memory, nullptr);
        free(d->blocks[i].free_ranges);
        memset(&d->blocks[i], 0, sizeof d->blocks[i]);
    }
}

// ---------------------------------------------------------------- images

int Vkn_CreateImg(VknDevice* d, VknImage* img, int width, int height, VkFormat format, uint32_t levels,
                  VkImageUsageFlags usage) {
    memset(img, 0, sizeof *img);
    img->memory.block = -1;
    img->owns_image = 1;
    img->format = format;
    img->width = width;
    img->height = height;
    img->levels = levels;
    img->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    img->is_depth = IsDepthFormat(format) ? 1 : 0;
    img->has_stencil = (format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT) ? 1 : 0;
    VkImageCreateInfo ci = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = format;
    ci.extent = {(uint32_t)width, (uint32_t)height, 1};
    ci.mipLevels = levels;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = usage;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkn.vkCreateImage(d->device, &ci, nullptr, &img->image) != VK_SUCCESS) {
        img->image = VK_NULL_HANDLE;
        return 0;
    }
    VkMemoryRequirements req;
    vkn.vkGetImageMemoryRequirements(d->device, img->image, &req);
    if (!Vkn_MemAlloc(d, req, 1, &img->memory) ||
        vkn.vkBindImageMemory(d->device, img->image, d->blocks[img->memory.block].memory, img->memory.offset) !=
            VK_SUCCESS) {
        Vkn_DestroyImg(d, img);
        return 0;
    }
    VkImageAspectFlags aspect = img->is_depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    if (usage & VK_IMAGE_USAGE_SAMPLED_BIT) {
        VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vi.image = img->image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = format;
        vi.subresourceRange = {aspect, 0, levels, 0, 1};
        if (vkn.vkCreateImageView(d->device, &vi, nullptr, &img->sampling_view) != VK_SUCCESS) {
            img->sampling_view = VK_NULL_HANDLE;
            Vkn_DestroyImg(d, img);
            return 0;
        }
    }
    if (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        if (!img->is_depth && levels == 1 && img->sampling_view) {
            img->attachment_view = img->sampling_view;
        } else {
            VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
            vi.image = img->image;
            vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
            vi.format = format;
            VkImageAspectFlags a = aspect;
            if (img->has_stencil) a |= VK_IMAGE_ASPECT_STENCIL_BIT;
            vi.subresourceRange = {a, 0, 1, 0, 1};
            if (vkn.vkCreateImageView(d->device, &vi, nullptr, &img->attachment_view) != VK_SUCCESS) {
                img->attachment_view = VK_NULL_HANDLE;
                Vkn_DestroyImg(d, img);
                return 0;
            }
        }
    }
    return 1;
}

// Everything is retired at submission_serial + 1, so commands already recorded against the image
// can still finish. A shared attachment view is retired only once. The record is then zeroed and
// marked as having no memory.
void Vkn_DestroyImg(VknDevice* d, VknImage* img) {
    uint64_t serial = d->submission_serial + 1;
    Vkn_RetireHandle(d, serial, VKN_RETIRE_VIEW, (uint64_t)img->sampling_view);
    if (img->attachment_view != img->sampling_view)
        Vkn_RetireHandle(d, serial, VKN_RETIRE_VIEW, (uint64_t)img->attachment_view);
    if (img->owns_image) {
        Vkn_RetireHandle(d, serial, VKN_RETIRE_IMAGE, (uint64_t)img->image);
        if (img->memory.block >= 0) {
            VknRetireEntry e = {};
            e.kind = VKN_RETIRE_MEMORY;
            e.memory = img->memory;
            Vkn_PushRetire(d, serial, e);
        }
    }
    memset(img, 0, sizeof *img);
    img->memory.block = -1;
}

// Records one image barrier for levels first to first+count-1 of layer 0, with stage and access
// from ForLayout. Depth images include stencil when the format has it.
void Vkn_BarrierMips(VkCommandBuffer cmd, const VknImage* img, uint32_t first, uint32_t count, VkImageLayout from,
                     VkImageLayout to) {
    StageAccess src = ForLayout(from, false);
    StageAccess dst = ForLayout(to, true);
    VkImageMemoryBarrier2 b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = src.stage;
    b.srcAccessMask = src.access;
    b.dstStageMask = dst.stage;
    b.dstAccessMask = dst.access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = img->image;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    if (img->is_depth) aspect = VK_IMAGE_ASPECT_DEPTH_BIT | (img->has_stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    b.subresourceRange = {aspect, first, count, 0, 1};
    VkDependencyInfo di = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.imageMemoryBarrierCount = 1;
    di.pImageMemoryBarriers = &b;
    vkn.vkCmdPipelineBarrier2(cmd, &di);
}

// Moves all levels and updates the tracked layout; it records nothing when the image is already
// there.
void Vkn_MoveImage(VkCommandBuffer cmd, VknImage* img, VkImageLayout to) {
    if (img->layout == to) return;
    Vkn_BarrierMips(cmd, img, 0, img->levels, img->layout, to);
    img->layout = to;
}

// Records the clear into the upload command buffer. Moving out of a fresh image's UNDEFINED layout
// discards whatever the memory held. Depth becomes 1.0 with stencil 0, is flagged depth_far, and
// ends read-only. Colour becomes all-zero and ends shader read-only.
int Vkn_ClearNew(VknDevice* d, VknImage* img) {
    VkCommandBuffer cmd = Vkn_UploadCommands(d);
    Vkn_BarrierMips(cmd, img, 0, img->levels, img->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    if (img->is_depth) {
        VkClearDepthStencilValue v = {1.0f, 0};
        VkImageSubresourceRange range = {
            (VkImageAspectFlags)(VK_IMAGE_ASPECT_DEPTH_BIT | (img->has_stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0)), 0,
            img->levels, 0, 1};
        vkn.vkCmdClearDepthStencilImage(cmd, img->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &v, 1, &range);
        img->depth_far = 1;
        Vkn_BarrierMips(cmd, img, 0, img->levels, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
        img->layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    } else {
        VkClearColorValue v = {};
        VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, img->levels, 0, 1};
        vkn.vkCmdClearColorImage(cmd, img->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &v, 1, &range);
        Vkn_BarrierMips(cmd, img, 0, img->levels, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        img->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }
    return 1;
}

// Builds the four samplers from the index bits: bit 0 selects nearest filtering, bit 1 selects
// repeat. A maxLod of 1000 leaves every mip level reachable. On failure, samplers made before the
// failing one remain.
int Vkn_CreateSamplers(VknDevice* d) {
    for (int i = 0; i < 4; i++) {
        bool point = (i & 1) != 0;
        bool wrap = i >= 2;
        VkSamplerCreateInfo si = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        si.magFilter = point ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
        si.minFilter = si.magFilter;
        si.mipmapMode = point ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
        VkSamplerAddressMode mode = wrap ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        si.addressModeU = si.addressModeV = si.addressModeW = mode;
        si.maxLod = 1000.0f;
        si.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        if (vkn.vkCreateSampler(d->device, &si, nullptr, &d->samplers[i]) != VK_SUCCESS) {
            d->samplers[i] = VK_NULL_HANDLE;
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- buffers

GPUBuffer* VKN_CreateBuffer(GPUDevice* device, int type, int64_t size, const void* data, int dynamic) {
    VknDevice* d = Vkn(device);
    if (!d || size < 1 || size > 2147483647 || (!dynamic && !data)) return nullptr;
    GPUBufferVkn* b = (GPUBufferVkn*)calloc(1, sizeof(GPUBufferVkn));
    if (!b) return nullptr;
    b->device = d;
    b->type = type;
    b->size = size;
    b->dynamic = dynamic ? 1 : 0;
    b->memory.block = -1;
    b->chunk.page = -1;
    b->snapshot.page = -1;
    if (type == GPU_BUFFER_UNIFORM) {
        b->cpu_copy = (uint8_t*)calloc(1, (size_t)size);
        if (!b->cpu_copy) {
            free(b);
            return nullptr;
        }
        if (data) memcpy(b->cpu_copy, data, (size_t)size);
        return (GPUBuffer*)b;
    }
    if (!dynamic) {
        VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bi.size = (VkDeviceSize)size;
        bi.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VknChunk staging;
        if (vkn.vkCreateBuffer(d->device, &bi, nullptr, &b->buffer) != VK_SUCCESS) {
            free(b);
            return nullptr;
        }
        VkMemoryRequirements req;
        vkn.vkGetBufferMemoryRequirements(d->device, b->buffer, &req);
        if (!Vkn_MemAlloc(d, req, 0, &b->memory) ||
            vkn.vkBindBufferMemory(d->device, b->buffer, d->blocks[b->memory.block].memory, b->memory.offset) !=
                VK_SUCCESS ||
            !Vkn_ChunkAlloc(d, (uint64_t)size, &staging)) {
            // The staging chunk is the last step, so on any failure here only the memory range and
            // the buffer need undoing.
            if (b->memory.block >= 0) Vkn_MemFree(d, b->memory.block, b->memory.offset, b->memory.size);
            vkn.vkDestroyBuffer(d->device, b->buffer, nullptr);
            free(b);
            return nullptr;
        }
        memcpy(Vkn_ChunkPointer(d, staging), data, (size_t)size);
        VkCommandBuffer cmd = Vkn_UploadCommands(d);
        VkBufferCopy copy = {staging.offset, 0, (VkDeviceSize)size};
        vkn.vkCmdCopyBuffer(cmd, Vkn_ChunkBuffer(d, staging), b->buffer, 1, &copy);
        // Flags the recording frame as carrying buffer copies.
        d->recording->buffer_uploads = 1;
        Vkn_RetireChunk(d, d->submission_serial + 1, staging);
        // The upload goes out in the next submission, so destruction must wait for that serial.
        b->last_use = d->submission_serial + 1;
        return (GPUBuffer*)b;
    }
    if (data) {
        if (!Vkn_ChunkAlloc(d, (uint64_t)size, &b->chunk)) {
            free(b);
            return nullptr;
        }
        memcpy(Vkn_ChunkPointer(d, b->chunk), data, (size_t)size);
    }
    return (GPUBuffer*)b;
}

// Each piece is freed now if last_use has completed, or retired at last_use otherwise; the memory
// range is always queued. Vkn_ForgetBuffer runs before the free so the pass state keeps no pointer
// to this record.
void VKN_DestroyBuffer(GPUBuffer* buffer) {
    GPUBufferVkn* b = Vkn(buffer);
    if (!b) return;
    VknDevice* d = b->device;
    uint64_t serial = b->last_use;
    RetireBufferChunk(d, b, &b->chunk);
    RetireBufferChunk(d, b, &b->snapshot);
    if (b->buffer) {
        if (Vkn_SerialDone(d, serial)) vkn.vkDestroyBuffer(d->device, b->buffer, nullptr);
        else Vkn_RetireHandle(d, serial, VKN_RETIRE_BUFFER, (uint64_t)b->buffer);
    }
    if (b->memory.block >= 0) {
        VknRetireEntry e = {};
        e.kind = VKN_RETIRE_MEMORY;
        e.memory = b->memory;
        Vkn_PushRetire(d, serial, e);
    }
    Vkn_ForgetBuffer(d, b);
    free(b->cpu_copy);
    free(b);
}

int64_t VKN_BufferSize(GPUBuffer* buffer) {
    GPUBufferVkn* b = Vkn(buffer);
    return b ? b->size : 0;
}

// Every map hands out a new chunk, and the old one retires at its last use, so draws already
// recorded still read the old contents. The new memory does not carry the old data, so the caller
// writes everything the draws need. A uniform buffer returns cpu_copy and gets its chunk only at
// unmap.
void* VKN_MapBuffer(GPUDevice* device, GPUBuffer* buffer) {
    VknDevice* d = Vkn(device);
    GPUBufferVkn* b = Vkn(buffer);
    if (!d || !b || !b->dynamic) return nullptr;
    if (b->type == GPU_BUFFER_UNIFORM) return b->cpu_copy;
    VknChunk fresh;
    if (!Vkn_ChunkAlloc(d, (uint64_t)b->size, &fresh)) return nullptr;
    RetireBufferChunk(d, b, &b->chunk);
    b->chunk = fresh;
    b->version++;
    b->last_use = 0;
    return Vkn_ChunkPointer(d, fresh);
}

// Acts only for dynamic uniform buffers: the whole cpu_copy is copied into a fresh chunk. If no
// chunk can be had, the old chunk stays in place and the edits remain only in cpu_copy.
void VKN_UnmapBuffer(GPUDevice* device, GPUBuffer* buffer) {
    VknDevice* d = Vkn(device);
    GPUBufferVkn* b = Vkn(buffer);
    if (!d || !b || !b->dynamic || b->type != GPU_BUFFER_UNIFORM) return;
    VknChunk fresh;
    if (!Vkn_ChunkAlloc(d, (uint64_t)b->size, &fresh)) return;
    RetireBufferChunk(d, b, &b->chunk);
    b->chunk = fresh;
    b->last_use = 0;
    b->version++;
    memcpy(Vkn_ChunkPointer(d, fresh), b->cpu_copy, (size_t)b->size);
}

// ---------------------------------------------------------------- textures

GPUTexture* VKN_CreateTexture(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter) {
    return CreatePlainTexture(device, width, height, pixels, filter, 1);
}

GPUTexture* VKN_CreateTextureEx(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps) {
    return CreatePlainTexture(device, width, height, pixels, filter, mipmaps);
}

// The image has one level, in R8 (1 byte per pixel) or RGBA8 (4 bytes). It is filled from pixels
// without regenerating mips, or cleared to zero when pixels is null. It is not marked updatable,
// so VKN_ReplaceTexture refuses it, while VKN_UpdateTexture accepts it.
GPUTexture* VKN_CreateDynamicTexture(GPUDevice* device, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter) {
    VknDevice* d = Vkn(device);
    if (!d || !SideOk(width) || !SideOk(height)) return nullptr;
    GPUTextureVkn* t = NewTexture(d);
    if (!t) return nullptr;
    int bpp = one_channel ? 1 : 4;
    bool ok = Vkn_CreateImg(d, &t->color, width, height, one_channel ? VK_FORMAT_R8_UNORM : VK_FORMAT_R8G8B8A8_UNORM,
                            1, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                   VK_IMAGE_USAGE_SAMPLED_BIT);
    if (ok) {
        ok = pixels ? UploadRegion(d, Vkn_UploadCommands(d), &t->color, bpp, 0, 0, width, height, pixels,
                                   width * bpp, 0)
                    : Vkn_ClearNew(d, &t->color);
    }
    if (!ok) {
        Vkn_DestroyImg(d, &t->color);
        free(t);
        return nullptr;
    }
    t->filter = filter;
    t->bytes_per_pixel = bpp;
    return (GPUTexture*)t;
}

// The rectangle must lie inside the image; row_pitch is in bytes. The copy goes into the main
// command buffer, after any dynamic rendering is ended, since transfer commands cannot be recorded
// inside a rendering instance. Mips are not regenerated.
void VKN_UpdateTexture(GPUDevice* device, GPUTexture* texture, int x, int y, int width, int height,
                       const void* pixels, int row_pitch) {
    VknDevice* d = Vkn(device);
    GPUTextureVkn* t = Vkn(texture);
    if (!d || !t || !pixels || width < 1 || height < 1 || d->lost || x < 0 || y < 0) return;
    if ((int64_t)x + width > t->color.width || (int64_t)y + height > t->color.height) return;
    VknFrame* f = Vkn_Recording(d);
    Vkn_EndRendering(d);
    UploadRegion(d, f->main, &t->color, t->bytes_per_pixel, x, y, width, height, pixels, row_pitch, 0);
}

// Rewrites the whole image from tightly packed 4-byte pixels and rebuilds its mip chain. It works
// only on textures made by the plain creators.
int VKN_ReplaceTexture(GPUDevice* device, GPUTexture* texture, const void* pixels) {
    VknDevice* d = Vkn(device);
    GPUTextureVkn* t = Vkn(texture);
    if (!d || !t || !pixels || !t->updatable || d->lost) return 0;
    VknFrame* f = Vkn_Recording(d);
    Vkn_EndRendering(d);
    return UploadRegion(d, f->main, &t->color, 4, 0, 0, t->color.width, t->color.height, pixels, t->color.width * 4, 1);
}

// The texture is removed from every texture slot and from the pass targets first, ending the pass
// state if it draws into this texture, so nothing recorded later names the retired images.
void VKN_DestroyTexture(GPUTexture* texture) {
    GPUTextureVkn* t = Vkn(texture);
    if (!t) return;
    VknDevice* d = t->device;
    VknImage* images[2] = {&t->color, t->depth};
    for (VknImage* img : images) {
        if (!img) continue;
        Vkn_UnbindTextureImage(d, img);
        if (d->pass.color == img || d->pass.depth == img) {
            Vkn_FinishPassState(d);
            if (d->pass.color == img) d->pass.color = nullptr;
            if (d->pass.depth == img) d->pass.depth = nullptr;
        }
        Vkn_DestroyImg(d, img);
    }
    free(t->depth);
    free(t);
}

void* VKN_TextureNative(GPUTexture*) { return nullptr; }

// The colour image has one level: RGBA16F for hdr, otherwise RGBA8, cleared to zero. With depth, a
// depth image in the device's depth format is added and cleared to far. On failure, both images
// are retired and the records freed.
GPUTexture* VKN_CreateRenderTextureEx(GPUDevice* device, int width, int height, int hdr, int depth) {
    VknDevice* d = Vkn(device);
    if (!d || !SideOk(width) || !SideOk(height)) return nullptr;
    GPUTextureVkn* t = NewTexture(d);
    if (!t) return nullptr;
    bool ok = Vkn_CreateImg(d, &t->color, width, height, hdr ? VK_FORMAT_R16G16B16A16_SFLOAT : VK_FORMAT_R8G8B8A8_UNORM,
                            1, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) &&
              Vkn_ClearNew(d, &t->color);
    if (ok && depth) {
        t->depth = (VknImage*)calloc(1, sizeof(VknImage));
        ok = t->depth && Vkn_CreateImg(d, t->depth, width, height, d->depth_format, 1,
                                       VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                           VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) &&
             Vkn_ClearNew(d, t->depth);
    }
    if (!ok) {
        Vkn_DestroyImg(d, &t->color);
        if (t->depth) Vkn_DestroyImg(d, t->depth);
        free(t->depth);
        free(t);
        return nullptr;
    }
    t->filter = GPU_FILTER_LINEAR;
    t->render_texture = 1;
    t->bytes_per_pixel = hdr ? 8 : 4;
    return (GPUTexture*)t;
}

// Always half-float colour and no depth.
GPUTexture* VKN_CreateRenderTexture(GPUDevice* device, int width, int height) {
    return VKN_CreateRenderTextureEx(device, width, height, 1, 0);
}

// format indexes kFormats: 0 is RGBA8, 1 is RGBA16F, 2 is R16F and 3 is RG16F. Any other value
// gives null. bytes_per_pixel stays at its zeroed value.
GPUTexture* VKN_CreateRenderTextureFormat(GPUDevice* device, int width, int height, int format) {
    static const VkFormat kFormats[4] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT,
                                         VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16_SFLOAT};
    VknDevice* d = Vkn(device);
    if (!d || format < 0 || format > 3 || !SideOk(width) || !SideOk(height)) return nullptr;
    GPUTextureVkn* t = NewTexture(d);
    if (!t) return nullptr;
    if (!Vkn_CreateImg(d, &t->color, width, height, kFormats[format], 1,
                       VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                           VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) ||
        !Vkn_ClearNew(d, &t->color)) {
        Vkn_DestroyImg(d, &t->color);
        free(t);
        return nullptr;
    }
    t->filter = GPU_FILTER_LINEAR;
    t->render_texture = 1;
    return (GPUTexture*)t;
}

// A texture that is not a render texture gives a zeroed target. color and color_view both point at
// the same colour record.
GPURenderTarget VKN_RenderTextureTarget(GPUTexture* texture) {
    GPURenderTarget r = {};
    GPUTextureVkn* t = Vkn(texture);
    if (!t || !t->render_texture) return r;
    r.color = &t->color;
    r.depth = t->depth;
    r.width = t->color.width;
    r.height = t->color.height;
    r.color_view = &t->color;
    return r;
}

// Only render textures report a size; others return 0 and leave the outputs untouched.
int VKN_TextureSize(GPUTexture* texture, int* out_width, int* out_height) {
    GPUTextureVkn* t = Vkn(texture);
    if (!t || !t->render_texture) return 0;
    if (out_width) *out_width = t->color.width;
    if (out_height) *out_height = t->color.height;
    return 1;
}
