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
    // The count of a byte over all pairs does not change as passes reorder
    // them, so one read counts every byte and the passes only scatter.
    uint32_t counts[8][256] = {};
    for (int32_t i = 0; i < count; i++) {
        uint64_t key = pairs[i].key;
        for (int b = 0; b < 8; b++) counts[b][(key >> (b * 8)) & 0xFF]++;
    }
    SortPair* from = pairs;
    SortPair* to = scratch;
    for (int b = 0; b < 8; b++) {
        const int shift = b * 8;
        uint32_t* c = counts[b];
        if (c[(from[0].key >> shift) & 0xFF] == uint32_t(count)) continue;
        uint32_t total = 0;
        for (int bucket = 0; bucket < 256; bucket++) {
            uint32_t n = c[bucket];
            c[bucket] = total;
            total += n;
        }
        for (int32_t i = 0; i < count; i++) to[c[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

namespace {

// One radix digit of the serial sort: runs of adjacent varying bits, each
// moved down next to the previous run, so bits that never change cost no
// pass.
enum { MAX_DIGITS = 8, MAX_DIGIT_BITS = 11, SMALL_DIGIT_BITS = 8, WIDE_DIGIT_MIN = 4096 };

struct Digit {
    int32_t run_count;
    uint32_t buckets;
    uint8_t shift[MAX_DIGIT_BITS];
    uint8_t place[MAX_DIGIT_BITS];
    uint64_t mask[MAX_DIGIT_BITS];
};

inline uint32_t DigitOf(const Digit& d, uint64_t key) {
    uint32_t value = uint32_t((key >> d.shift[0]) & d.mask[0]);
    for (int32_t r = 1; r < d.run_count; r++) value |= uint32_t((key >> d.shift[r]) & d.mask[r]) << d.place[r];
    return value;
}

// Splits the varying bits, lowest first, into the fewest digits of at most
// `width` bits (so at most 64 / width digits), spread evenly so no pass
// takes a needlessly wide table.
int32_t PlanDigits(uint64_t varying, int32_t width, Digit* digits) {
    int32_t total = __builtin_popcountll(varying);
    if (total == 0) return 0;
    int32_t passes = (total + width - 1) / width;
    int32_t per_digit = (total + passes - 1) / passes;
    int32_t count = 0, used = 0;
    Digit* d = nullptr;
    for (int bit = 0; bit < 64;) {
        if (!((varying >> bit) & 1)) {
            bit++;
            continue;
        }
        if (!d || used == per_digit) {
            d = &digits[count++];
            d->run_count = 0;
            used = 0;
        }
        int run = 0;
        while (bit + run < 64 && ((varying >> (bit + run)) & 1) && used + run < per_digit) run++;
        d->shift[d->run_count] = uint8_t(bit);
        d->place[d->run_count] = uint8_t(used);
        d->mask[d->run_count] = (1ull << run) - 1;
        d->run_count++;
        used += run;
        d->buckets = 1u << used;
        bit += run;
    }
    return count;
}

}  // namespace

// The one-thread sort of SortPairs. The caller knows which bits vary, so the
// digits gather only those bits (view keys vary in about 33 of 64: three
// passes of 11 bits where whole bytes took six). One read counts every digit.
SortPair* SortVaryingBits(SortPair* pairs, SortPair* scratch, int32_t count, uint64_t varying) {
    if (varying == 0 || count <= 1) return pairs;
    Digit digits[MAX_DIGITS];
    // A wide digit's table costs more than its saved pass on few pairs.
    int32_t digit_count = PlanDigits(varying, count >= WIDE_DIGIT_MIN ? MAX_DIGIT_BITS : SMALL_DIGIT_BITS, digits);
    // Wide digits are at most six, narrow ones eight of 256: one table serves.
    uint32_t table[6u << MAX_DIGIT_BITS];
    uint32_t* counts[MAX_DIGITS];
    uint32_t* next = table;
    for (int32_t d = 0; d < digit_count; d++) {
        counts[d] = next;
        memset(next, 0, digits[d].buckets * sizeof(uint32_t));
        next += digits[d].buckets;
    }
    if (digit_count == 3) {
        // The common view case, without the loop over digits.
        for (int32_t i = 0; i < count; i++) {
            uint64_t key = pairs[i].key;
            counts[0][DigitOf(digits[0], key)]++;
            counts[1][DigitOf(digits[1], key)]++;
            counts[2][DigitOf(digits[2], key)]++;
        }
    } else {
        for (int32_t i = 0; i < count; i++) {
            uint64_t key = pairs[i].key;
            for (int32_t d = 0; d < digit_count; d++) counts[d][DigitOf(digits[d], key)]++;
        }
    }
    SortPair* from = pairs;
    SortPair* to = scratch;
    for (int32_t d = 0; d < digit_count; d++) {
        uint32_t* c = counts[d];
        const Digit& digit = digits[d];
        uint32_t total = 0;
        for (uint32_t bucket = 0; bucket < digit.buckets; bucket++) {
            uint32_t n = c[bucket];
            c[bucket] = total;
            total += n;
        }
        if (digit.run_count == 1) {
            const int shift = digit.shift[0];
            const uint64_t mask = digit.mask[0];
            for (int32_t i = 0; i < count; i++) to[c[(from[i].key >> shift) & mask]++] = from[i];
        } else {
            for (int32_t i = 0; i < count; i++) to[c[DigitOf(digit, from[i].key)]++] = from[i];
        }
        std::swap(from, to);
    }
    return from;
}

namespace {

// Below this many pairs starting jobs costs more than it saves (measured
// with bench/render_view).
enum { SORT_SLICES = 16, PARALLEL_SORT_MIN = 32768, SMALL_BUCKET = 256 };

// The parallel sort splits the pairs once, stably, by the highest eight bits
// that vary between keys (every higher bit is the same in all keys, so the
// buckets are in key order), then sorts every bucket on its own. Three jobs
// in all, where a radix pass per byte took two each, and no thread waits for
// another between buckets. A stable sort has one result, so the pairs come
// out in the same order whichever threads sort them.
struct SliceSort {
    const SortPair* from;
    SortPair* to;
    int32_t count;
    int32_t bit_count;
    uint8_t bits[8];  // bit positions, highest first
    uint64_t below;   // the varying bits the split did not take
    uint32_t (*histograms)[256];
    uint32_t bucket_start[257];
};

inline uint32_t BucketOf(const SliceSort* s, uint64_t key) {
    uint32_t bucket = 0;
    for (int32_t i = 0; i < s->bit_count; i++) bucket = (bucket << 1) | uint32_t((key >> s->bits[i]) & 1);
    return bucket;
}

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
        for (int32_t i = b; i < e; i++) h[BucketOf(s, s->from[i].key)]++;
    }
}

void SortScatter_Run(void* user, int32_t first, int32_t end, int32_t) {
    const SliceSort* s = static_cast<const SliceSort*>(user);
    for (int32_t slice = first; slice < end; slice++) {
        uint32_t* h = s->histograms[slice];
        int32_t b, e;
        SliceRange(s, slice, &b, &e);
        for (int32_t i = b; i < e; i++) s->to[h[BucketOf(s, s->from[i].key)]++] = s->from[i];
    }
}

// Stable merge sort of n rows for buckets too small for a radix sort, whose
// 256-entry counts would cost more than the rows: insertion-sorted runs of
// 16, then merges between the rows and the scratch. The result ends in rows.
void MergeSortRows(SortPair* rows, SortPair* scratch, uint32_t n) {
    enum { RUN = 16 };
    for (uint32_t start = 0; start < n; start += RUN) {
        uint32_t end = std::min<uint32_t>(start + RUN, n);
        for (uint32_t i = start + 1; i < end; i++) {
            SortPair pair = rows[i];
            uint32_t j = i;
            for (; j > start && rows[j - 1].key > pair.key; j--) rows[j] = rows[j - 1];
            rows[j] = pair;
        }
    }
    SortPair* from = rows;
    SortPair* to = scratch;
    for (uint32_t width = RUN; width < n; width *= 2) {
        for (uint32_t left = 0; left < n; left += 2 * width) {
            uint32_t mid = std::min(left + width, n), right = std::min(left + 2 * width, n);
            uint32_t a = left, b = mid, out = left;
            while (a < mid && b < right) to[out++] = from[b].key < from[a].key ? from[b++] : from[a++];
            while (a < mid) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != rows) memcpy(rows, from, n * sizeof(SortPair));
}

// Sorts buckets [first, end) in the target array, with the same rows of the
// source array as scratch.
void SortBuckets_Run(void* user, int32_t first, int32_t end, int32_t) {
    const SliceSort* s = static_cast<const SliceSort*>(user);
    for (int32_t bucket = first; bucket < end; bucket++) {
        uint32_t b = s->bucket_start[bucket], n = s->bucket_start[bucket + 1] - b;
        if (n < 2) continue;
        SortPair* rows = s->to + b;
        SortPair* scratch = const_cast<SortPair*>(s->from) + b;
        if (n < SMALL_BUCKET) MergeSortRows(rows, scratch, n);
        else if (SortVaryingBits(rows, scratch, int32_t(n), s->below) == scratch)
            memcpy(rows, scratch, n * sizeof(SortPair));
    }
}

}  // namespace

SortPair* SortPairs(App* app, Renderer* renderer, SortPair* pairs, SortPair* scratch, int32_t count,
                    uint64_t varying) {
    if (count < PARALLEL_SORT_MIN || Job_WorkerCount(app) <= 0 || !renderer)
        return SortVaryingBits(pairs, scratch, count, varying);
    if (varying == 0) return pairs;
    SliceSort s;
    s.from = pairs;
    s.to = scratch;
    s.count = count;
    s.bit_count = 0;
    for (int bit = 63; bit >= 0 && s.bit_count < 8; bit--)
        if ((varying >> bit) & 1) s.bits[s.bit_count++] = uint8_t(bit);
    s.below = varying;
    for (int32_t i = 0; i < s.bit_count; i++) s.below &= ~(1ull << s.bits[i]);
    s.histograms = renderer->view.histograms;
    Job_Complete(app, Job_ParallelFor(app, SortCount_Run, &s, SORT_SLICES, 1, 0));
    // Write positions bucket by bucket, within a bucket slice by slice.
    uint32_t total = 0;
    for (int bucket = 0; bucket < 256; bucket++) {
        s.bucket_start[bucket] = total;
        for (int slice = 0; slice < SORT_SLICES; slice++) {
            uint32_t n = s.histograms[slice][bucket];
            s.histograms[slice][bucket] = total;
            total += n;
        }
    }
    s.bucket_start[256] = total;
    Job_Complete(app, Job_ParallelFor(app, SortScatter_Run, &s, SORT_SLICES, 1, 0));
    Job_Complete(app, Job_ParallelFor(app, SortBuckets_Run, &s, 256, 1, 0));
    return scratch;
}

int ComparePairStable(const SortPair& a, const SortPair& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    if (a.index != b.index) return a.index < b.index ? -1 : 1;
    return 0;
}
