// Instance writing: every sorted item's GPU rows, back to back in sorted
// order, in one dynamic vertex buffer, so a batch is one instanced draw from
// its first item's offset. Chunks of 1024 items are sized and filled
// independently, on job workers for large views.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "gpu/gpu.h"
#include "render/components/render_components.h"
#include "render/draw/draw.h"
#include "render/renderer.h"
#include "render/skins/sprite_skin.h"
#include "render/sprites/sprite_geometry.h"

namespace {

// Items per chunk: the unit of sizing, of filling and of one job-worker task.
constexpr int32_t kChunk = 1024;
constexpr int32_t kParallelMin = 2048;           // fewer items are written on the calling thread
// First size of the instance buffer; later sizes double it until the view's rows fit.
constexpr int64_t kFirstBufferBytes = 65536;
constexpr int64_t kMaxBufferBytes = 2147483647;  // the largest buffer a device accepts

// Shared read-only by every worker of both passes. mapped is null during sizing and points at the
// mapped buffer during filling.
struct WriteJob {
    App* app;
    Renderer* renderer;
    const SortPair* pairs;
    int32_t count;
    uint8_t* mapped;
};

// Bytes per instance row by item kind; any kind other than sprites and meshes is taken as UI.
int64_t Stride(uint8_t kind) {
    if (kind == DRAW_ENTRY_SPRITES) return sizeof(SpriteInstance);
    if (kind == DRAW_ENTRY_MESH) return sizeof(MeshInstance);
    return sizeof(UIInstance);
}

// Items with zero or negative count take no bytes and get no rows.
int64_t RowBytes(const ViewItem& item) { return item.count > 0 ? Stride(item.kind) * item.count : 0; }

// Size pass: stores each chunk's total row bytes in chunk_sizes[c]. Each chunk index writes only
// its own slot, so workers never share one. With count 2500, chunk 2 covers items 2048 to 2499.
void WriteSize_Run(void* user, int32_t first, int32_t end, int32_t) {
    const WriteJob* job = static_cast<const WriteJob*>(user);
    const ViewState& v = job->renderer->view;
    for (int32_t c = first; c < end; c++) {
        int32_t a = c * kChunk, b = a + kChunk < job->count ? a + kChunk : job->count;
        int64_t bytes = 0;
        for (int32_t i = a; i < b; i++) bytes += RowBytes(v.items[job->pairs[i].index]);
        job->renderer->draw.chunk_sizes[c] = bytes;
    }
}

// Translation x and y moved to the snap grid, halfway cases away from zero.
void SnapMatrix(const float* world, float scale, float out[16]) {
    memcpy(out, world, 16 * sizeof(float));
    out[12] = std::round(world[12] * scale) / scale;
    out[13] = std::round(world[13] * scale) / scale;
}

// Used for rows copied from item.source in silhouette mode 2: each row takes the slot RGB and
// keeps its own alpha, scaled by the slot alpha. Triangle rows hold the colour as four halves in 8
// bytes at offset 64, with the old alpha in the high half of the word at 68. Other sprite rows
// hold four floats at 64.
void RecolourRows(const ViewItem& item, const SilhouetteSlot& slot, uint8_t* rows) {
    const float* c = slot.color;
    for (int32_t r = 0; r < item.count; r++) {
        uint8_t* row = rows + int64_t(r) * sizeof(SpriteInstance);
        if (item.type == DRAW_TYPE_TRIANGLES) {
            uint32_t ba;
            memcpy(&ba, row + 68, 4);
            float old_alpha = HalfToFloat(uint16_t(ba >> 16));
            float color[4] = {c[0], c[1], c[2], c[3] * old_alpha};
            uint32_t words[2];
            PackHalfColor(color, words);
            memcpy(row + 64, words, 8);
        } else {
            float* color = reinterpret_cast<float*>(row + 64);
            float old_alpha = color[3];
            color[0] = c[0];
            color[1] = c[1];
            color[2] = c[2];
            color[3] = c[3] * old_alpha;
        }
    }
}

// Writes the item's rows at out. When a row cannot be built, the item's bytes are zeroed rather
// than left holding stale data, since the next item's offset is already fixed by the size pass.
void WriteItem(App* app, Renderer* renderer, const ViewItem& item, const SilhouetteSlot& slot, uint8_t* out) {
    int64_t bytes = RowBytes(item);
    const float* world = item.world;
    float snapped[16];
    // Only plain and drawn sprites are snapped; meshes, skins and raw rows keep their exact
    // translation. With scale 100, an x of 1.234 becomes 1.23.
    if (renderer->pixel_snap_scale > 0.0f && world &&
        (item.instance_source == INSTANCE_SPRITE_SIMPLE || item.instance_source == INSTANCE_SPRITE_DRAWN)) {
        SnapMatrix(world, renderer->pixel_snap_scale, snapped);
        world = snapped;
    }
    const SpriteRenderer* s = static_cast<const SpriteRenderer*>(item.source);
    float color[4] = {1, 1, 1, 1};
    if (s && (item.instance_source == INSTANCE_SPRITE_SIMPLE || item.instance_source == INSTANCE_SPRITE_DRAWN ||
              item.instance_source == INSTANCE_SKIN)) {
        memcpy(color, s->color, sizeof color);
        // Silhouette mode 2 takes the slot's RGB and multiplies the slot alpha by the sprite's own
        // alpha, so a half-faded sprite gives a half-faded silhouette.
        if (item.silhouette_mode == 2) {
            color[0] = slot.color[0];
            color[1] = slot.color[1];
            color[2] = slot.color[2];
            color[3] = slot.color[3] * s->color[3];
        }
    }
    switch (item.instance_source) {
    case INSTANCE_SPRITE_SIMPLE: {
        SpriteInstance* row = reinterpret_cast<SpriteInstance*>(out);
        int32_t texture;
        float center[3], radius;
        if (!s || !world || !BuildSprite(app, s->sprite, world, color, s->flip_x, s->flip_y, row, &texture, center,
                                         &radius))
            memset(out, 0, size_t(bytes));
        return;
    }
    case INSTANCE_SPRITE_DRAWN: {
        const Sprite* sprite = s && world ? Sprite_GetDraw(app, s->sprite) : nullptr;
        int32_t written = 0;
        if (sprite) {
            int tw = 1, th = 1;
            if (!Texture_Size(app, sprite->texture, &tw, &th) || tw <= 0 || th <= 0) tw = th = 1;
            SpriteDrawSettings settings = {s->draw_mode, {s->size[0], s->size[1]}, s->tile_mode,
                                           s->adaptive_stretch, s->flip_x, s->flip_y};
            float center[3], radius;
            written = SpriteDrawQuads(sprite, tw, th, &settings, world, color, reinterpret_cast<SpriteInstance*>(out),
                                      item.count, center, &radius);
            // The builder's count is clamped to 0..item.count. The zeroing below then never gets a
            // negative length and never runs past the item.
            if (written < 0) written = 0;
            if (written > item.count) written = item.count;
        }
        // Rows the builder left are zero: they draw nothing and keep the next
        // item's rows where the batch expects them.
        memset(out + int64_t(written) * sizeof(SpriteInstance), 0,
               size_t(int64_t(item.count - written) * sizeof(SpriteInstance)));
        return;
    }
    case INSTANCE_MESH_WORLD: {
        MeshInstance row = {};
        const float* m = world;
        // c0, c1 and c2 take the first three rows of the column-major world matrix, element k from
        // column k, so each row's fourth element is that row's translation. A null world leaves
        // zeros.
        if (m) {
            for (int k = 0; k < 4; k++) {
                row.c0[k] = m[k * 4 + 0];
                row.c1[k] = m[k * 4 + 1];
                row.c2[k] = m[k * 4 + 2];
            }
        }
        for (float& c : row.color) c = 1.0f;
        // Every one of the item's rows gets the same matrix and a white colour.
        for (int32_t r = 0; r < item.count; r++) memcpy(out + int64_t(r) * sizeof row, &row, sizeof row);
        return;
    }
    case INSTANCE_SKIN: {
        // The bind pose; a skin whose triangle count changed since gathering
        // draws nothing this frame.
        const SpriteSkinBake* bake = s && world && s->draw_mode == 0 ? Sprite_SkinBake(app, s->sprite) : nullptr;
        if (bake && bake->index_count / 3 == item.count)
            SpriteMeshWrite(bake, world, s->flip_x, s->flip_y, color, reinterpret_cast<SpriteInstance*>(out));
        else memset(out, 0, size_t(bytes));
        return;
    }
    default:
        // Other sources are copied raw: item.source is read as RowBytes(item) bytes of ready-made
        // rows, and a null source gives zeroed rows.
        if (item.source) memcpy(out, item.source, size_t(bytes));
        else memset(out, 0, size_t(bytes));
        if (item.silhouette_mode == 2 && item.kind == DRAW_ENTRY_SPRITES) RecolourRows(item, slot, out);
        return;
    }
}

// Fill pass. By now chunk_sizes[c] holds the chunk's start offset, so this must run after the
// prefix sum in WriteInstances. Offsets are stored by sorted position i, not by item index, and
// items with no rows still get one.
void WriteFill_Run(void* user, int32_t first, int32_t end, int32_t) {
    const WriteJob* job = static_cast<const WriteJob*>(user);
    Renderer* renderer = job->renderer;
    ViewState& v = renderer->view;
    for (int32_t c = first; c < end; c++) {
        int64_t offset = renderer->draw.chunk_sizes[c];
        int32_t a = c * kChunk, b = a + kChunk < job->count ? a + kChunk : job->count;
        for (int32_t i = a; i < b; i++) {
            uint32_t index = job->pairs[i].index;
            const ViewItem& item = v.items[index];
            v.instance_offsets[i] = uint32_t(offset);
            if (item.count > 0) WriteItem(job->app, renderer, item, v.silhouettes[index], job->mapped + offset);
            offset += RowBytes(item);
        }
    }
}

// Ensures room for `chunks` entries. A fresh table starts at 256 when that suffices, otherwise at
// 512; an existing one doubles from its current size. Capacity 0 with 300 chunks gives 512. On
// realloc failure the old table and capacity stay.
int GrowChunks(DrawState& d, int32_t chunks) {
    if (d.chunk_capacity >= chunks) return 1;
    int64_t capacity = d.chunk_capacity == 0 && chunks <= 256 ? 256 : (d.chunk_capacity ? d.chunk_capacity : 512);
    while (capacity < chunks) capacity *= 2;
    void* rows = realloc(d.chunk_sizes, size_t(capacity) * sizeof(int64_t));
    if (!rows) return 0;
    d.chunk_sizes = static_cast<int64_t*>(rows);
    d.chunk_capacity = int32_t(capacity);
    return 1;
}

}  // namespace

int WriteInstances(App* app, Renderer* renderer, const SortPair* pairs, int32_t count) {
    // A missing argument or negative count is refused. A count of 0 still grows the table to one
    // entry and makes sure a buffer exists.
    if (!app || !renderer || !pairs || count < 0) return 0;
    DrawState& d = renderer->draw;
    // Rounded up: 2500 items give 3 chunks of 1024, 1024 and 452.
    int32_t chunks = int32_t((int64_t(count) + kChunk - 1) / kChunk);
    if (!GrowChunks(d, chunks > 0 ? chunks : 1)) return 0;

    WriteJob job = {app, renderer, pairs, count, nullptr};
    // Workers are used only from 2048 items and only when the job system has workers; both passes
    // use the same choice.
    int parallel = count > kParallelMin - 1 && Job_WorkerCount(app) > 0;
    if (parallel) Job_Complete(app, Job_ParallelFor(app, WriteSize_Run, &job, chunks, 1, 0));
    else WriteSize_Run(&job, 0, chunks, 0);

    // Turns per-chunk sizes into start offsets in place: sizes 4000, 6000 and 500 become 0, 4000
    // and 10000, with a total of 10500.
    int64_t total = 0;
    for (int32_t c = 0; c < chunks; c++) {
        int64_t size = d.chunk_sizes[c];
        d.chunk_sizes[c] = total;
        total += size;
    }
    // Above what one device buffer can hold the view draws nothing, rather
    // than wrapping its offsets and writing past the buffer.
    if (total > kMaxBufferBytes) return 0;

    // A buffer that is too small is replaced, not resized; its old contents are dropped because
    // every row is rewritten below. Needing 200000 bytes gives 65536 doubled twice, 262144.
    if (!d.instances || GPU_BufferSize(d.instances) < total) {
        GPU_DestroyBuffer(d.instances);
        d.instances = nullptr;
        int64_t size = kFirstBufferBytes;
        while (size < total) size *= 2;
        // Doubling can pass the device limit even though total does not, so the size is capped; a
        // total within kMaxBufferBytes still fits.
        if (size > kMaxBufferBytes) size = kMaxBufferBytes;
        d.instances = GPU_CreateBuffer(renderer->device, GPU_BUFFER_VERTEX, size, nullptr, 1);
    }
    if (!d.instances) return 0;
    uint8_t* mapped = static_cast<uint8_t*>(GPU_MapBuffer(renderer->device, d.instances));
    // On a failed map, the sizes and the buffer are kept, but the view draws nothing.
    if (!mapped) return 0;
    job.mapped = mapped;
    if (parallel) Job_Complete(app, Job_ParallelFor(app, WriteFill_Run, &job, chunks, 1, 0));
    else WriteFill_Run(&job, 0, chunks, 0);
    GPU_UnmapBuffer(renderer->device, d.instances);
    return 1;
}
