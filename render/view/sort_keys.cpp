// Sort keys, sort distances and points, and the radix sorts of sort pairs.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/materials/material.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_language.h"
#include "render/view/view.h"
#include "render/view/view_state.h"

namespace {

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

uint64_t Render_TransparentKey(int32_t layer_index, int32_t order, float distance, uint32_t tie) {
    uint64_t layer = uint64_t(std::clamp(layer_index, 0, 255));
    uint64_t ord = uint64_t(std::clamp(order, -32768, 32767) + 32768);
    uint32_t b = FloatBits(distance);
    // Farther first: the field falls as the distance grows, over all floats.
    uint32_t field = (b & 0x80000000u) ? (b >> 8) : (~(b | 0x80000000u) >> 8);
    return (1ull << 62) | (layer << 54) | (ord << 38) | (uint64_t(field & 0xFFFFFFu) << 14) |
           uint64_t(tie & 0x3FFFu);
}

uint64_t Render_OpaqueKey(uint32_t cls, int32_t material, int32_t tie, float depth) {
    uint32_t b = FloatBits(depth);
    uint32_t ordered = (b & 0x80000000u) ? ~b : (b | 0x80000000u);
    return (uint64_t(cls & 0xFu) << 58) | (uint64_t(uint32_t(material) & 0x3FFFu) << 44) |
           (uint64_t(uint32_t(tie) & 0xFFFu) << 32) | (uint64_t(ordered >> 8) << 8);
}

float Distance(const ViewInfo* info, const float p[3]) {
    float d[3] = {p[0] - info->camera_position[0], p[1] - info->camera_position[1],
                  p[2] - info->camera_position[2]};
    switch (info->sort_kind) {
    case VIEW_SORT_DISTANCE: return std::sqrt(Dot3(d, d));
    case VIEW_SORT_DEPTH: return Dot3(d, info->sort_axis);
    default: return Dot3(p, info->sort_axis);
    }
}

void SpriteSortPoint(float out[3], const Sprite* sprite, const float* m, int32_t mode, int flip_x, int flip_y,
                     int sized, const float size[2], const float fallback[3]) {
    if (mode == 1) {
        memcpy(out, m + 12, 3 * sizeof(float));
        return;
    }
    if (mode != 2 || !sprite) {
        memcpy(out, fallback, 3 * sizeof(float));
        return;
    }
    float ppu = sprite->pixels_per_unit > 0.0f ? sprite->pixels_per_unit : 100.0f;
    float w = sprite->width / ppu, h = sprite->height / ppu;
    if (sized && size && size[0] > 0.0f && size[1] > 0.0f) {
        w = size[0];
        h = size[1];
    }
    float x = (0.5f - sprite->pivot_x) * w;
    if (flip_x) x = -x;
    float y = flip_y ? -(1.0f - sprite->pivot_y) * h : -sprite->pivot_y * h;
    float s0 = std::sqrt(Dot3(m, m)), s1 = std::sqrt(Dot3(m + 4, m + 4));
    if (m[0] * m[5] - m[1] * m[4] < 0.0f) s0 = -s0;
    out[0] = m[12] + s0 * x;
    out[1] = m[13] + s1 * y;
    out[2] = m[14];
}

uint64_t MeshKey(App* app, const ViewInfo* info, ViewItem* item, int mirrored, const float center[3],
                 uint32_t sorting_layer, int32_t order) {
    if (item->material == 0) item->material = Material_Default(app);
    int opaque;
    int32_t shader = Material_GetShader(app, item->material);
    if (shader != 0 && Shader_IsValid(app, shader) && Shader_Kind(app, shader) == SHADER_MESH) {
        opaque = Shader_Blend(app, shader) == SHADER_BLEND_OPAQUE;
    } else {
        const MaterialInfo* material = Material_Get(app, item->material);
        opaque = !(material && material->mode == MATERIAL_TRANSPARENT);
    }
    if (opaque) {
        item->type = mirrored ? DRAW_TYPE_MESH_OPAQUE_MIRRORED : DRAW_TYPE_MESH_OPAQUE;
        float d[3] = {center[0] - info->camera_position[0], center[1] - info->camera_position[1],
                      center[2] - info->camera_position[2]};
        item->key = Render_OpaqueKey(item->type, item->material, item->mesh, Dot3(d, info->camera_forward));
    } else {
        item->type = mirrored ? DRAW_TYPE_MESH_TRANSPARENT_MIRRORED : DRAW_TYPE_MESH_TRANSPARENT;
        uint32_t tie = 0x2000u | ((uint32_t(item->mesh) + 64u * uint32_t(item->material)) & 0x3FFFu);
        item->key = Render_TransparentKey(LayerIndex(info, sorting_layer), order, Distance(info, center), tie);
    }
    return item->key;
}

SortPair* RadixSort(SortPair* pairs, SortPair* scratch, int32_t count) {
    if (count <= 0) return pairs;
    SortPair* from = pairs;
    SortPair* to = scratch;
    uint32_t counts[256];
    for (int shift = 0; shift < 64; shift += 8) {
        memset(counts, 0, sizeof counts);
        for (int32_t i = 0; i < count; i++) counts[(from[i].key >> shift) & 0xFF]++;
        if (counts[(from[0].key >> shift) & 0xFF] == uint32_t(count)) continue;
        uint32_t total = 0;
        for (uint32_t& c : counts) {
            uint32_t n = c;
            c = total;
            total += n;
        }
        for (int32_t i = 0; i < count; i++) to[counts[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

namespace {

enum { SORT_SLICES = 16, PARALLEL_SORT_MIN = 8192 };

struct SliceSort {
    const SortPair* from;
    SortPair* to;
    int32_t count;
    int shift;
    uint32_t (*histograms)[256];
};

void SliceRange(const SliceSort* s, int64_t slice, int32_t* begin, int32_t* end) {
    int64_t width = (int64_t(s->count) + SORT_SLICES - 1) / SORT_SLICES;
    *begin = int32_t(std::min<int64_t>(slice * width, s->count));
    *end = int32_t(std::min<int64_t>((slice + 1) * width, s->count));
}

void SortCount_Run(void* user, int32_t first, int32_t end, int32_t) {
    const SliceSort* s = static_cast<const SliceSort*>(user);
    for (int32_t slice = first; slice < end; slice++) {
        uint32_t* h = s->histograms[slice];
        memset(h, 0, 256 * sizeof(uint32_t));
        int32_t b, e;
        SliceRange(s, slice, &b, &e);
        for (int32_t i = b; i < e; i++) h[(s->from[i].key >> s->shift) & 0xFF]++;
    }
}

void SortScatter_Run(void* user, int32_t first, int32_t end, int32_t) {
    const SliceSort* s = static_cast<const SliceSort*>(user);
    for (int32_t slice = first; slice < end; slice++) {
        uint32_t* h = s->histograms[slice];
        int32_t b, e;
        SliceRange(s, slice, &b, &e);
        for (int32_t i = b; i < e; i++) s->to[h[(s->from[i].key >> s->shift) & 0xFF]++] = s->from[i];
    }
}

}  // namespace

SortPair* SortPairs(App* app, Renderer* renderer, SortPair* pairs, SortPair* scratch, int32_t count,
                    uint64_t varying) {
    if (count < PARALLEL_SORT_MIN || Job_WorkerCount(app) <= 0 || !renderer) return RadixSort(pairs, scratch, count);
    SliceSort s = {pairs, scratch, count, 0, renderer->view.histograms};
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xFF) == 0) continue;
        s.shift = shift;
        Job_Complete(app, Job_ParallelFor(app, SortCount_Run, &s, SORT_SLICES, 1, 0));
        uint32_t total = 0;
        for (int bucket = 0; bucket < 256; bucket++)
            for (int slice = 0; slice < SORT_SLICES; slice++) {
                uint32_t n = s.histograms[slice][bucket];
                s.histograms[slice][bucket] = total;
                total += n;
            }
        Job_Complete(app, Job_ParallelFor(app, SortScatter_Run, &s, SORT_SLICES, 1, 0));
        SortPair* target = s.to;
        s.to = const_cast<SortPair*>(s.from);
        s.from = target;
    }
    return const_cast<SortPair*>(s.from);
}

int ComparePairStable(const SortPair& a, const SortPair& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    if (a.index != b.index) return a.index < b.index ? -1 : 1;
    return 0;
}
