// Ear clipping followed by greedy merging. Pieces are kept as indices into
// the cleaned copy of the input so that shared edges are found by index.

#include "sprites/convex/convex_decompose.h"

#include <cstdlib>
#include <cstring>

#include "sprites/outline/outline.h"

namespace {

const double kConvexTolerance = 1e-9;

struct WorkPiece {
    int32_t count;
    int32_t index[CONVEX_PIECE_MAX_POINTS];
    uint8_t alive;
};

inline double Cross(const float* points, int32_t a, int32_t b, int32_t c) {
    double ax = points[a * 2], ay = points[a * 2 + 1];
    return (double(points[b * 2]) - ax) * (double(points[c * 2 + 1]) - ay) -
           (double(points[b * 2 + 1]) - ay) * (double(points[c * 2]) - ax);
}

// How often the sign of one coordinate's step changes around the polygon
// (steps of 0 are skipped); a convex polygon changes it twice.
int32_t SignChanges(const float* points, const int32_t* index, int32_t count, int axis) {
    int32_t changes = 0, first = 0, last = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t j = i + 1 < count ? i + 1 : 0;
        double step = double(points[index[j] * 2 + axis]) - double(points[index[i] * 2 + axis]);
        int sign = step > 0 ? 1 : step < 0 ? -1 : 0;
        if (!sign) continue;
        if (!first) first = sign;
        if (last && sign != last) changes++;
        last = sign;
    }
    return changes + (first && last && first != last ? 1 : 0);
}

// Every corner turns left (or runs straight within the tolerance), and the
// boundary goes around once: a self-crossing star or a doubled-back spike
// also turns left at every corner.
bool IsConvex(const float* points, const int32_t* index, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int32_t j = i + 1 < count ? i + 1 : i + 1 - count;
        int32_t k = i + 2 < count ? i + 2 : i + 2 - count;
        if (!(Cross(points, index[i], index[j], index[k]) >= -kConvexTolerance)) return false;
    }
    return SignChanges(points, index, count, 0) <= 2 && SignChanges(points, index, count, 1) <= 2;
}

// Inside the counter-clockwise triangle or on its border.
bool InTriangle(const float* points, int32_t a, int32_t b, int32_t c, int32_t w) {
    return Cross(points, a, b, w) >= 0 && Cross(points, b, c, w) >= 0 && Cross(points, c, a, w) >= 0;
}

// What is known of a vertex as an ear candidate. A vertex's triangle only
// changes when a neighbour is clipped, and clipping only removes possible
// blockers, so a verdict stays true until a neighbour goes (any verdict) or
// the blocker that was found goes (a blocked one).
enum : uint8_t { EAR_UNKNOWN, EAR_REFLEX, EAR_BLOCKED, EAR_YES };

struct EarState {
    int32_t* list;     // the remaining vertices in order
    int32_t* blocker;  // per vertex: the vertex found inside its triangle
    uint8_t* verdict;  // per vertex
    uint8_t* present;  // per vertex: still in the list
};

// Clips ears off the polygon held in `list`, always taking the first ear in
// list order; returns the number of triangles written to `work`.
int32_t ClipEars(const float* points, EarState& s, int32_t remaining, WorkPiece* work) {
    int32_t made = 0;
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        work[made].count = 3;
        work[made].index[0] = a;
        work[made].index[1] = b;
        work[made].index[2] = c;
        work[made].alive = 1;
        made++;
    };
    int32_t* list = s.list;
    while (remaining > 3) {
        int32_t ear = -1;
        for (int32_t k = 0; k < remaining && ear < 0; k++) {
            int32_t kp = k == 0 ? remaining - 1 : k - 1, kn = k + 1 == remaining ? 0 : k + 1;
            int32_t prev = list[kp], cur = list[k], next = list[kn];
            uint8_t& verdict = s.verdict[cur];
            if (verdict == EAR_BLOCKED && !s.present[s.blocker[cur]]) verdict = EAR_UNKNOWN;
            if (verdict == EAR_UNKNOWN) {
                verdict = EAR_REFLEX;
                if (Cross(points, prev, cur, next) > kConvexTolerance) {
                    verdict = EAR_YES;
                    for (int32_t j = 0; j < remaining; j++) {
                        if (j == kp || j == k || j == kn || !InTriangle(points, prev, cur, next, list[j])) continue;
                        verdict = EAR_BLOCKED;
                        s.blocker[cur] = list[j];
                        break;
                    }
                }
            }
            if (verdict == EAR_YES) ear = k;
        }
        if (ear < 0) return made;  // no ear left: the rest stays out of the result
        int32_t kp = ear == 0 ? remaining - 1 : ear - 1, kn = ear + 1 == remaining ? 0 : ear + 1;
        add(list[kp], list[ear], list[kn]);
        s.verdict[list[kp]] = s.verdict[list[kn]] = EAR_UNKNOWN;
        s.present[list[ear]] = 0;
        memmove(list + ear, list + ear + 1, sizeof(int32_t) * size_t(remaining - ear - 1));
        remaining--;
    }
    // The last three form the last triangle, unless they no longer turn left
    // (a self-intersecting input): a clockwise or flat piece would be a wrong
    // shape for every caller.
    if (remaining == 3 && Cross(points, list[0], list[1], list[2]) > kConvexTolerance) add(list[0], list[1], list[2]);
    return made;
}

// Joins B into A when they share an edge (A's edge reversed in B) and the
// union stays convex; the edge pairs are tried in order.
bool TryMerge(const float* points, WorkPiece* A, WorkPiece* B) {
    if (A->count + B->count > CONVEX_PIECE_MAX_POINTS + 2) return false;
    for (int32_t i = 1; i <= A->count; i++) {
        int32_t u = A->index[i - 1], v = A->index[i % A->count];
        for (int32_t j = 1; j <= B->count; j++) {
            if (B->index[j - 1] != v || B->index[j % B->count] != u) continue;
            int32_t joined[CONVEX_PIECE_MAX_POINTS];
            int32_t n = 0;
            for (int32_t t = 0; t < A->count; t++) joined[n++] = A->index[(i + t) % A->count];
            for (int32_t t = 1; t + 1 < B->count; t++) joined[n++] = B->index[(j + t) % B->count];
            if (!IsConvex(points, joined, n)) continue;
            memcpy(A->index, joined, sizeof(int32_t) * size_t(n));
            A->count = n;
            B->alive = 0;
            return true;
        }
    }
    return false;
}

// Which piece owns each directed edge (open addressing, keys + 1 so 0 is
// empty). Every directed edge belongs to one live piece at most: merges only
// drop the shared pair and hand B's other edges to A.
struct EdgeTable {
    uint64_t* keys;
    int32_t* owners;
    uint64_t mask;
};

inline uint64_t EdgeKey(int32_t u, int32_t v) { return (uint64_t(uint32_t(u)) << 32 | uint32_t(v)) + 1; }

inline uint64_t EdgeSlot(const EdgeTable& t, uint64_t key) { return (key * 0x9E3779B97F4A7C15ull >> 17) & t.mask; }

void SetOwner(EdgeTable& t, int32_t u, int32_t v, int32_t owner) {
    uint64_t key = EdgeKey(u, v);
    uint64_t i = EdgeSlot(t, key);
    while (t.keys[i] && t.keys[i] != key) i = (i + 1) & t.mask;
    t.keys[i] = key;
    t.owners[i] = owner;
}

int32_t OwnerOf(const EdgeTable& t, int32_t u, int32_t v) {
    uint64_t key = EdgeKey(u, v);
    for (uint64_t i = EdgeSlot(t, key); t.keys[i]; i = (i + 1) & t.mask)
        if (t.keys[i] == key) return t.owners[i];
    return -1;
}

void OwnEdges(EdgeTable& t, const WorkPiece& piece, int32_t id) {
    for (int32_t i = 0; i < piece.count; i++) SetOwner(t, piece.index[i], piece.index[(i + 1) % piece.count], id);
}

bool HasEdge(const WorkPiece& piece, int32_t u, int32_t v) {
    for (int32_t i = 0; i < piece.count; i++)
        if (piece.index[i] == u && piece.index[(i + 1) % piece.count] == v) return true;
    return false;
}

// The live pieces with ids in (low, high) that share an edge with piece `id`,
// in ascending order: the only ones it can merge with.
int32_t Neighbours(const WorkPiece* work, const EdgeTable& t, int32_t id, int32_t low, int32_t high,
                   int32_t out[CONVEX_PIECE_MAX_POINTS]) {
    const WorkPiece& piece = work[id];
    int32_t n = 0;
    for (int32_t i = 0; i < piece.count; i++) {
        int32_t u = piece.index[i], v = piece.index[(i + 1) % piece.count];
        int32_t other = OwnerOf(t, v, u);
        if (other <= low || other >= high || !work[other].alive || !HasEdge(work[other], v, u)) continue;
        int32_t k = n++;
        for (; k > 0 && out[k - 1] > other; k--) out[k] = out[k - 1];
        out[k] = other;
    }
    return n;
}

// Merges pieces while any pair merges, each time taking the first pair in
// order (A before B, then B in order), as if every merge restarted the search
// from the first piece. Only pieces sharing an edge can merge, so each piece
// looks at its neighbours only; and a restart skips what it knows: every pair
// before the piece that just grew failed and is unchanged, except the pairs
// with that piece.
void MergePieces(const float* points, WorkPiece* work, int32_t count, EdgeTable& edges) {
    for (int32_t i = 0; i < count; i++) OwnEdges(edges, work[i], i);
    int32_t near[CONVEX_PIECE_MAX_POINTS];
    int32_t grown = -1;
    for (bool merged = true; merged;) {
        merged = false;
        int32_t from = 0;
        if (grown >= 0) {
            int32_t n = Neighbours(work, edges, grown, -1, grown, near);
            for (int32_t k = 0; k < n && !merged; k++)
                if (TryMerge(points, &work[near[k]], &work[grown])) grown = near[k], merged = true;
            from = grown;
        }
        for (int32_t a = from; a < count && !merged; a++) {
            if (!work[a].alive) continue;
            int32_t n = Neighbours(work, edges, a, a, count, near);
            for (int32_t k = 0; k < n && !merged; k++)
                if (TryMerge(points, &work[a], &work[near[k]])) grown = a, merged = true;
        }
        if (merged) OwnEdges(edges, work[grown], grown);
    }
}

void WritePiece(const float* points, const int32_t* index, int32_t count, ConvexPiece* piece) {
    piece->count = count;
    for (int32_t i = 0; i < count; i++) {
        piece->points[i][0] = points[index[i] * 2];
        piece->points[i][1] = points[index[i] * 2 + 1];
    }
    piece->edge_flags = 0;
}

// Decomposes the polygon in `copy` (cleaned in place) with the scratch arrays.
int32_t Decompose(float* copy, int32_t count, EarState& ears, WorkPiece* work, EdgeTable& edges, ConvexPiece* pieces,
                  int32_t capacity) {
    int32_t* list = ears.list;
    int32_t n = RemoveCollinear(copy, count, 1e-7);
    if (n < 3) return 0;
    double area = Outline_SignedArea(copy, n);
    if (area < 0) {
        for (int32_t i = 0, j = n - 1; i < j; i++, j--) {
            float x = copy[i * 2], y = copy[i * 2 + 1];
            copy[i * 2] = copy[j * 2], copy[i * 2 + 1] = copy[j * 2 + 1];
            copy[j * 2] = x, copy[j * 2 + 1] = y;
        }
    }
    for (int32_t i = 0; i < n; i++) list[i] = i;
    memset(ears.verdict, EAR_UNKNOWN, size_t(n));
    memset(ears.present, 1, size_t(n));
    // A polygon without area is never one piece, even when no corner turns right.
    if (n <= CONVEX_PIECE_MAX_POINTS && area != 0 && IsConvex(copy, list, n)) {
        WritePiece(copy, list, n, &pieces[0]);
        return 1;
    }
    int32_t made = ClipEars(copy, ears, n, work);
    MergePieces(copy, work, made, edges);
    int32_t written = 0;
    for (int32_t i = 0; i < made && written < capacity; i++)
        if (work[i].alive) WritePiece(copy, work[i].index, work[i].count, &pieces[written++]);
    return written;
}

}  // namespace

int32_t Polygon_ConvexDecompose(const float* points, int32_t count, ConvexPiece* pieces, int32_t capacity) {
    if (!points || count < 3 || !pieces || capacity < 1) return 0;
    float* copy = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(count)));
    // The index list with the ear bookkeeping behind it: blockers, verdicts, presence.
    int32_t* list = static_cast<int32_t*>(malloc((sizeof(int32_t) * 2 + 2) * size_t(count)));
    WorkPiece* work = static_cast<WorkPiece*>(malloc(sizeof(WorkPiece) * size_t(count)));
    // The edge table: at most three edges per triangle, kept at most half full.
    uint64_t slots = 16;
    while (slots < uint64_t(count) * 6) slots *= 2;
    EdgeTable edges = {static_cast<uint64_t*>(calloc(slots, sizeof(uint64_t))),
                       static_cast<int32_t*>(malloc(sizeof(int32_t) * slots)), slots - 1};
    int32_t written = 0;
    if (copy && list && work && edges.keys && edges.owners) {
        memcpy(copy, points, sizeof(float) * 2 * size_t(count));
        EarState ears = {list, list + count, reinterpret_cast<uint8_t*>(list + 2 * size_t(count)), nullptr};
        ears.present = ears.verdict + count;
        written = Decompose(copy, count, ears, work, edges, pieces, capacity);
    }
    free(copy);
    free(list);
    free(work);
    free(edges.keys);
    free(edges.owners);
    return written;
}
