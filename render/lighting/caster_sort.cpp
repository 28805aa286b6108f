// Sort keys, drawing order and ID slots of a view's casters: a least
// significant key first radix sort, with comparison sorts as fallbacks.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "core/profiler/profiler.h"
#include "render/lighting/light2d.h"
#include "render/renderer.h"
#include "render/view/view_state.h"

namespace {

// SORT_KEYS is the number of 64-bit key words per caster. HISTOGRAM_BYTES is the number of
// 256-counter rows, one per key byte of the full pass list; the simple list needs only 16.
// SLOT_TABLE must be a power of two for the probe mask. SLOT_KEYS_MAX is half the table, so a
// probe always meets an empty entry.
enum {
    PARALLEL_COPY_MIN = 2048,
    COPY_GRAIN = 256,
    SORT_KEYS = 5,
    HISTOGRAM_BYTES = 28,  // 8 + 4 + 4 + 8 + 4 key bytes
    SLOT_TABLE = 512,
    SLOT_KEYS_MAX = 256,
};

// Ascending integers for descending floats; 0 and -0 both become 2^31 - 1.
uint32_t DescendingBits(float value) {
    // -0 == 0 is true, so -0 is rewritten as +0, and both map to 0x7FFFFFFF.
    if (value == 0) value = 0;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    // Negative floats have all bits flipped and positive floats get the sign bit set, so unsigned
    // order matches float order. The final ~ reverses it, so larger floats give smaller keys.
    uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return ~ascending;
}

// Flipping the sign bit makes unsigned order match signed order: -1 maps below 0, which maps to
// 2^63.
uint64_t SignedBits(int64_t value) { return uint64_t(value) ^ (uint64_t(1) << 63); }

struct CopyJob {
    const ViewCaster* from;
    ViewCaster* to;
    const int32_t* order;
};

// Gathers to[i] = from[order[i]] over [first, end).
void CasterCopy_Run(void* user, int32_t first, int32_t end, int32_t) {
    const CopyJob* job = static_cast<const CopyJob*>(user);
    for (int32_t i = first; i < end; i++) job->to[i] = job->from[job->order[i]];
}

// Puts the casters in the given order through the second array, then swaps the arrays.
void PermuteCasters(App* app, LightPrepState* s, const int32_t* order) {
    // After the swap, casters holds the sorted order and the old array becomes scratch. Capacities
    // are swapped with their buffers so that each stays paired with its own buffer.
    CopyJob job = {s->casters, s->sorted, order};
    int32_t n = s->caster_count;
    if (n >= PARALLEL_COPY_MIN && Job_WorkerCount(app) > 0)
        Job_Complete(app, Job_ParallelFor(app, CasterCopy_Run, &job, n, COPY_GRAIN, 0));
    else
        CasterCopy_Run(&job, 0, n, 0);
    std::swap(s->casters, s->sorted);
    std::swap(s->caster_capacity, s->sorted_capacity);
}

// Order: group_key ascending, depth descending, sorting_group, layer_order_key, bottom_y
// descending, then position. The radix keys encode this same order.
int CasterOrderCompare(const CasterSortKey& a, const CasterSortKey& b) {
    if (a.group_key != b.group_key) return a.group_key < b.group_key ? -1 : 1;
    uint32_t da = DescendingBits(a.depth), db = DescendingBits(b.depth);
    if (da != db) return da < db ? -1 : 1;
    if (a.sorting_group != b.sorting_group) return a.sorting_group < b.sorting_group ? -1 : 1;
    if (a.layer_order_key != b.layer_order_key) return a.layer_order_key < b.layer_order_key ? -1 : 1;
    uint32_t ba = DescendingBits(a.bottom_y), bb = DescendingBits(b.bottom_y);
    if (ba != bb) return ba < bb ? -1 : 1;
    return a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
}

// Aggregate initialisation follows CasterSortKey's declaration order; index is the caster's place
// in the unsorted array.
CasterSortKey KeyOf(const ViewCaster& c, int32_t index) {
    return {c.group_key, c.depth, uint32_t(c.sorting_group), c.layer_order_key, c.bottom_y, index, c.order_index};
}

// Picks the y used for ordering. Projected sprites with a ground line use the ground instance,
// offset by the ground fraction plus base_offset and capped at 0.95 of ly like SpriteGroundBottom.
// Otherwise it takes the lowest collider point, then the silhouette's lower edge, then the centre.
float BottomOf(const ViewCaster& c, const ConvexPiece* pieces) {
    if (c.projection == 1 && c.has_ground) {
        const SpriteInstance& g = c.ground;
        float ly = std::sqrt(g.c0[1] * g.c0[1] + g.c1[1] * g.c1[1]);
        if (ly > 0.00001f)
            return g.c1[3] + g.c1[0] * 0.5f + (g.c1[1] / ly) * std::min(0.95f * ly, c.ground_bottom * ly + c.base_offset);
    }
    if (c.piece_count > 0) {
        float lowest = pieces[c.first_piece].points[0][1];
        for (int32_t k = 0; k < c.piece_count; k++) {
            const ConvexPiece& p = pieces[c.first_piece + k];
            for (int32_t i = 0; i < p.count && i < CONVEX_PIECE_MAX_POINTS; i++) lowest = std::min(lowest, p.points[i][1]);
        }
        return lowest;
    }
    if (c.has_silhouette) {
        const SpriteInstance& s = c.silhouette;
        return s.c1[3] + std::min(s.c1[0], 0.0f) + std::min(s.c1[1], 0.0f);
    }
    return c.center[1];
}

// Casters that share a nonzero composite_key get the slot of the first of them in sorted order.
// Every other caster keeps its own index.
void AssignSlots(LightPrepState* s) {
    struct Entry {
        uint32_t key;
        int32_t slot;
    };
    Entry table[SLOT_TABLE];
    memset(table, 0, sizeof table);
    int32_t remembered = 0;
    for (int32_t i = 0; i < s->caster_count; i++) {
        ViewCaster& c = s->casters[i];
        int32_t slot = i;
        if (c.composite_key != 0) {
            // Multiplicative hashing: the top 9 bits of the product index the 512-entry table. Key
            // 0 marks an empty entry, so it is never shared.
            uint32_t h = (c.composite_key * 0x9E3779B1u) >> 23;
            for (int32_t probe = 0; probe < SLOT_TABLE; probe++, h = (h + 1) & (SLOT_TABLE - 1)) {
                if (table[h].key == c.composite_key) {
                    slot = table[h].slot;
                    break;
                }
                if (table[h].key == 0) {
                    // Past SLOT_KEYS_MAX distinct keys, new keys are not stored, and their casters
                    // keep their own index.
                    if (remembered < SLOT_KEYS_MAX) {
                        table[h] = {c.composite_key, i};
                        remembered++;
                    }
                    break;
                }
            }
        }
        c.id_slot = float(slot);
        // The slot is split in base 2048 across two colour channels: slot 5000 becomes 904 and 2.
        c.silhouette.color[0] = float(slot % 2048);
        c.silhouette.color[1] = float(slot / 2048);
        c.silhouette.color[3] = c.bottom_y - s->camera_y;
    }
}

}  // namespace

int CasterCompare(const ViewCaster& a, const ViewCaster& b) { return CasterOrderCompare(KeyOf(a, 0), KeyOf(b, 0)); }

// Stable LSD radix sort. Returns 0 to decline: when order_index is not strictly increasing,
// because final ties rely on input order, or when memory runs out.
int SortViewCastersRadix(App* app, LightPrepState* s) {
    const int32_t n = s->caster_count;
    if (n <= 1) return 1;
    for (int32_t i = 1; i < n; i++)
        if (s->casters[i].order_index <= s->casters[i - 1].order_index) return 0;
    if (!View_Grow(reinterpret_cast<void**>(&s->radix_keys), &s->radix_capacity, n,
                   SORT_KEYS * sizeof(uint64_t)))
        return 0;
    int32_t index_capacity = s->radix_capacity;
    // Two halves of the index buffer alternate as the source and target of each pass.
    void* index = realloc(s->radix_index, size_t(index_capacity) * 2 * sizeof(int32_t));
    if (!index) return 0;
    s->radix_index = static_cast<int32_t*>(index);
    if (!s->histogram) s->histogram = static_cast<uint32_t*>(malloc(HISTOGRAM_BYTES * 256 * sizeof(uint32_t)));
    if (!s->histogram || !View_GrowArray(&s->sorted, &s->sorted_capacity, n)) return 0;

    bool simple = true;
    uint64_t* keys = s->radix_keys;
    for (int32_t i = 0; i < n; i++) {
        const ViewCaster& c = s->casters[i];
        uint64_t* k = keys + size_t(i) * SORT_KEYS;
        k[0] = SignedBits(c.group_key);
        k[1] = DescendingBits(c.depth);
        k[2] = uint32_t(c.sorting_group);
        k[3] = SignedBits(c.layer_order_key);
        k[4] = DescendingBits(c.bottom_y);
        // When group_key equals layer_order_key and depth equals bottom_y, keys 0 and 3 and keys 1
        // and 4 repeat each other, so three passes over 16 bytes suffice.
        simple = simple && c.group_key == c.layer_order_key && k[1] == k[4];
    }
    // Least significant key first: (key index, bytes).
    static const int kSimple[3][2] = {{2, 4}, {4, 4}, {3, 8}};
    static const int kFull[5][2] = {{4, 4}, {3, 8}, {2, 4}, {1, 4}, {0, 8}};
    const int (*passes)[2] = simple ? kSimple : kFull;
    const int pass_count = simple ? 3 : 5;

    uint32_t* histogram = s->histogram;
    memset(histogram, 0, HISTOGRAM_BYTES * 256 * sizeof(uint32_t));
    // All histograms are built in one read of the keys. Rows advance byte by byte in the same
    // order as the pass loop, so each row matches its pass.
    for (int32_t i = 0; i < n; i++) {
        const uint64_t* k = keys + size_t(i) * SORT_KEYS;
        int row = 0;
        for (int p = 0; p < pass_count; p++)
            for (int byte = 0; byte < passes[p][1]; byte++, row++)
                histogram[row * 256 + ((k[passes[p][0]] >> (8 * byte)) & 0xFF)]++;
    }
    int32_t* from = s->radix_index;
    int32_t* to = s->radix_index + index_capacity;
    for (int32_t i = 0; i < n; i++) from[i] = i;
    int row = 0;
    for (int p = 0; p < pass_count; p++) {
        for (int byte = 0; byte < passes[p][1]; byte++, row++) {
            uint32_t* counts = histogram + row * 256;
            bool one_bucket = false;
            // A byte where every caster falls in one bucket would not change the order, so the
            // pass and its swap are skipped. The high bytes of small values are an example.
            for (int b = 0; b < 256 && !one_bucket; b++) one_bucket = counts[b] == uint32_t(n);
            if (one_bucket) continue;
            // Exclusive prefix sums: counts {3,0,2} give offsets {0,3,3}.
            uint32_t offsets[256], sum = 0;
            for (int b = 0; b < 256; b++) {
                offsets[b] = sum;
                sum += counts[b];
            }
            const int key = passes[p][0];
            // The scatter walks in source order, so the order from earlier passes is kept within
            // each bucket.
            for (int32_t i = 0; i < n; i++) {
                int32_t c = from[i];
                to[offsets[(keys[size_t(c) * SORT_KEYS + key] >> (8 * byte)) & 0xFF]++] = c;
            }
            std::swap(from, to);
        }
    }
    // After the last swap, from holds the final order.
    PermuteCasters(app, s, from);
    return 1;
}

void SortViewCasters(App* app, Renderer* renderer, const ViewInfo* info) {
    LightPrepState* s = &renderer->lighting.prep;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_CASTER_SORT2D);
    // camera_y must be set before AssignSlots reads it.
    s->camera_y = info->camera_position[1];
    const ViewState& v = renderer->view;
    for (int32_t i = 0; i < s->caster_count; i++) {
        ViewCaster& c = s->casters[i];
        c.bottom_y = BottomOf(c, s->pieces);
        // Casters in a valid sorting group take the group's layer and order and share its sort_y.
        // E.g. layer 2, order 5 gives 2·2^32 + 5.
        if (c.sorting_group > 0 && c.sorting_group <= v.group_count && v.groups) {
            const SortGroup& g = v.groups[c.sorting_group];
            c.group_key = int64_t(g.layer_index) * (int64_t(1) << 32) + g.order;
            c.depth = g.sort_y;
        } else {
            c.group_key = c.layer_order_key;
            c.depth = c.bottom_y;
        }
    }
    // If the radix sort declines, casters are sorted through a key array. Without memory for the
    // key array, stable_sort keeps input order for full ties.
    if (s->caster_count > 1 && !SortViewCastersRadix(app, s)) {
        if (View_GrowArray(&s->keys, &s->key_capacity, s->caster_count) &&
            View_GrowArray(&s->sorted, &s->sorted_capacity, s->caster_count)) {
            for (int32_t i = 0; i < s->caster_count; i++) s->keys[i] = KeyOf(s->casters[i], i);
            std::sort(s->keys, s->keys + s->caster_count, [](const CasterSortKey& a, const CasterSortKey& b) {
                return CasterOrderCompare(a, b) < 0;
            });
            for (int32_t i = 0; i < s->caster_count; i++) s->sorted[i] = s->casters[s->keys[i].caster];
            std::swap(s->casters, s->sorted);
            std::swap(s->caster_capacity, s->sorted_capacity);
        } else {
            std::stable_sort(s->casters, s->casters + s->caster_count,
                             [](const ViewCaster& a, const ViewCaster& b) { return CasterCompare(a, b) < 0; });
        }
    }
    AssignSlots(s);
}

// Builds count pseudo-random casters with many deliberate ties and -0 bottoms. It checks the radix
// order against std::sort under CasterCompare by order_index and returns 1 only on a match.
// Strictly increasing order_index keeps the radix sort from declining.
int Render_DebugCasterSortCheck(App* app, uint32_t seed, int32_t count, int groups) {
    if (count < 0) return 0;
    LightPrepState s;
    memset(&s, 0, sizeof s);
    if (count > 0 && !View_GrowArray(&s.casters, &s.caster_capacity, count)) return 0;
    uint32_t state = seed;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    struct GroupRow {
        int64_t key;
        float depth;
    } group_rows[8];
    // Row 0 is never read, because sorting group 0 uses the caster's own keys.
    for (GroupRow& g : group_rows) g = {int64_t(next() % 3) * (int64_t(1) << 32) + int64_t(next() % 5) - 2,
                                        float(int32_t(next() % 9) - 4) * 0.5f};
    for (int32_t i = 0; i < count; i++) {
        ViewCaster& c = s.casters[i];
        memset(&c, 0, sizeof c);
        c.order_index = i;
        c.layer_order_key = int64_t(next() % 4) * (int64_t(1) << 32) + int64_t(next() % 7) - 3;
        c.bottom_y = float(int32_t(next() % 17) - 8) * 0.25f;
        if (next() % 11 == 0) c.bottom_y = -0.0f;
        c.sorting_group = groups ? int32_t(next() % 8) : 0;
        if (c.sorting_group > 0) {
            c.group_key = group_rows[c.sorting_group].key;
            c.depth = group_rows[c.sorting_group].depth;
        } else {
            c.group_key = c.layer_order_key;
            c.depth = c.bottom_y;
        }
    }
    s.caster_count = count;
    // Without memory for the comparison there is no check: 0, as for a
    // radix sort that refuses for want of memory.
    ViewCaster* expected = count > 0 ? static_cast<ViewCaster*>(malloc(size_t(count) * sizeof(ViewCaster))) : nullptr;
    int ok = count == 0 || expected;
    if (expected) {
        memcpy(static_cast<void*>(expected), s.casters, size_t(count) * sizeof(ViewCaster));
        std::sort(expected, expected + count,
                  [](const ViewCaster& a, const ViewCaster& b) { return CasterCompare(a, b) < 0; });
    }
    ok = ok && SortViewCastersRadix(app, &s);
    for (int32_t i = 0; ok && i < count; i++) ok = s.casters[i].order_index == expected[i].order_index;
    free(expected);
    LightPrepState_Free(&s);
    return ok;
}
