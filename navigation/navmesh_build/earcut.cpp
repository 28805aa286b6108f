// Triangulating a region's outline with holes: ear clipping, with holes
// joined to the outer loop by bridge edges and two repair passes for
// outlines that touch themselves.
#include <algorithm>
#include <cmath>

#include "navigation/navmesh_build/build_internal.h"

// A node of a circular doubly linked outline; after bridges and splits several nodes can carry the
// same lattice point.
struct EarNode {
    int32_t point;  // lattice number
    double x, y;
    EarNode* prev;
    EarNode* next;
    uint8_t steiner;  // a hole of one point: never removed as collinear
};

// The pool is resized only before a region's first node, so node pointers stay valid; ok turns
// false when the pool runs out, and the region then fails.
struct EarState {
    std::vector<EarNode> pool;  // sized before a region; never grows while nodes live
    size_t used = 0;
    std::vector<int32_t>* triangles = nullptr;
    bool ok = true;
};

EarState* Ear_Create() { return new EarState(); }
void Ear_Destroy(EarState* state) { delete state; }

namespace {

// Twice the signed area with the opposite sign to the usual cross product: with y up, (0,0),
// (1,0), (1,1) gives -1, so the convex corners of the counterclockwise outer list are negative.
double Area(const EarNode* p, const EarNode* q, const EarNode* r) {
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}
bool Equal(const EarNode* p, const EarNode* q) { return p->x == q->x && p->y == q->y; }
bool PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
}
int Sign(double v) { return (v > 0) - (v < 0); }
// This is only a bounding-box test, so it places q on segment p-r only when the three points are
// already known to be collinear.
bool OnSegment(const EarNode* p, const EarNode* q, const EarNode* r) {
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

EarNode* NewNode(EarState* s, int32_t point, double x, double y) {
    if (s->used >= s->pool.size()) {
        s->ok = false;
        return nullptr;
    }
    EarNode* node = &s->pool[s->used++];
    *node = EarNode{point, x, y, nullptr, nullptr, 0};
    return node;
}

// p keeps its own links, so callers can still step from p->prev or p->next after removing it.
void Unlink(EarNode* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
}

void Triangle(EarState* s, const EarNode* a, const EarNode* b, const EarNode* c) {
    s->triangles->push_back(a->point);
    s->triangles->push_back(b->point);
    s->triangles->push_back(c->point);
}

// Keeps the given order when the sign of the shoelace sum matches clockwise (true for positive)
// and reverses it otherwise; returns the last node linked, or null.
EarNode* ELinked(EarState* s, const int32_t* points, const double* xs, const double* ys, int32_t count,
                 bool clockwise) {
    if (count <= 0) return nullptr;
    double sum = 0;
    // Positive for counterclockwise order with y up: (0,0), (1,0), (1,1), (0,1) gives 2.
    for (int32_t i = 0, j = count - 1; i < count; j = i++) sum += (xs[j] - xs[i]) * (ys[j] + ys[i]);
    EarNode* last = nullptr;
    for (int32_t k = 0; k < count; k++) {
        const int32_t i = (sum > 0) == clockwise ? k : count - 1 - k;
        EarNode* node = NewNode(s, points[i], xs[i], ys[i]);
        if (!node) break;
        if (!last) {
            node->prev = node->next = node;
        } else {
            node->next = last->next;
            node->prev = last;
            last->next->prev = node;
            last->next = node;
        }
        last = node;
    }
    if (last && last != last->next && Equal(last, last->next)) {
        Unlink(last);
        last = last->next;
    }
    return last;
}

// Removes repeated and collinear nodes, except one-point holes, and returns a node still in the
// list; after each removal the scan steps back one node and counts a fresh full cycle from there.
EarNode* EFilter(EarNode* start, EarNode* end) {
    if (!start) return start;
    if (!end) end = start;
    EarNode* p = start;
    bool again;
    do {
        again = false;
        if (!p->steiner && (Equal(p, p->next) || Area(p->prev, p, p->next) == 0)) {
            Unlink(p);
            p = end = p->prev;
            if (p == p->next) break;
            again = true;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

// Adds edge a-b by copying both nodes and returns the copy b2. If a and b are on one list, it
// becomes two lists: a, b, ..., a and a2, ..., b2, a2. If they are on two lists, as for a hole,
// they become one list that runs from a into b's list, goes round it, and comes back through b2
// and a2.
EarNode* ESplit(EarState* s, EarNode* a, EarNode* b) {
    if (s->pool.size() - s->used < 2) {
        s->ok = false;
        return b;
    }
    EarNode* a2 = NewNode(s, a->point, a->x, a->y);
    EarNode* b2 = NewNode(s, b->point, b->x, b->y);
    EarNode* an = a->next;
    EarNode* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

// Whether a-b leaves a towards the inside, judged from a's two edges alone: at a convex corner b
// must lie within the corner's angle, and at a reflex corner it must stay out of the outer wedge.
bool ELocallyInside(const EarNode* a, const EarNode* b) {
    return Area(a->prev, a, a->next) < 0 ? Area(a, b, a->next) >= 0 && Area(a, a->prev, b) >= 0
                                         : Area(a, b, a->prev) < 0 || Area(a, a->next, b) < 0;
}

bool EIntersects(const EarNode* p1, const EarNode* q1, const EarNode* p2, const EarNode* q2) {
    const int o1 = Sign(Area(p1, q1, p2)), o2 = Sign(Area(p1, q1, q2));
    const int o3 = Sign(Area(p2, q2, p1)), o4 = Sign(Area(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && OnSegment(p1, p2, q1)) return true;
    if (o2 == 0 && OnSegment(p1, q2, q1)) return true;
    if (o3 == 0 && OnSegment(p2, p1, q2)) return true;
    if (o4 == 0 && OnSegment(p2, q1, q2)) return true;
    return false;
}

// A node is an ear when its corner is convex and no reflex or flat node lies in or on its
// triangle; nodes at the triangle's own corners are skipped because bridges and splits leave
// copies there.
bool IsEar(const EarNode* ear) {
    const EarNode *a = ear->prev, *b = ear, *c = ear->next;
    if (Area(a, b, c) >= 0) return false;
    for (const EarNode* p = c->next; p != a; p = p->next) {
        if (Equal(p, a) || Equal(p, b) || Equal(p, c)) continue;
        if (PointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && Area(p->prev, p, p->next) >= 0)
            return false;
    }
    return true;
}

// Where edges a-p and p->next-b cross, cuts off triangle a, p, b and drops p and p->next; the scan
// then restarts at b and ends after a full cycle with no cut.
EarNode* CureLocalIntersections(EarState* s, EarNode* start) {
    EarNode* p = start;
    do {
        EarNode *a = p->prev, *b = p->next->next;
        if (!Equal(a, b) && EIntersects(a, p, p->next, b) && ELocallyInside(a, b) && ELocallyInside(b, a)) {
            Triangle(s, a, p, b);
            Unlink(p);
            Unlink(p->next);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return EFilter(p, nullptr);
}

// Edges touching a's or b's lattice point are skipped, so bridge copies of a or b do not count as
// crossings.
bool IntersectsOutline(const EarNode* a, const EarNode* b) {
    const EarNode* p = a;
    do {
        if (p->point != a->point && p->next->point != a->point && p->point != b->point &&
            p->next->point != b->point && EIntersects(p, p->next, a, b))
            return true;
        p = p->next;
    } while (p != a);
    return false;
}

// Even-odd ray cast from the midpoint of a-b towards +x.
bool MiddleInside(const EarNode* a, const EarNode* b) {
    const EarNode* p = a;
    bool inside = false;
    const double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
    do {
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x)
            inside = !inside;
        p = p->next;
    } while (p != a);
    return inside;
}

bool ValidDiagonal(const EarNode* a, const EarNode* b) {
    if (a->next->point == b->point || a->prev->point == b->point || IntersectsOutline(a, b)) return false;
    if (ELocallyInside(a, b) && ELocallyInside(b, a) && MiddleInside(a, b) &&
        (Area(a->prev, a, b->prev) != 0 || Area(a, b->prev, b) != 0))
        return true;
    return Equal(a, b) && Area(a->prev, a, a->next) > 0 && Area(b->prev, b, b->next) > 0;
}

void EEarcut(EarState* s, EarNode* ear, int pass);

// Last resort: splits the list along the first valid diagonal found and ear-clips both halves from
// pass 0; if no diagonal is valid, the remaining nodes give no triangles.
void SplitEarcut(EarState* s, EarNode* start) {
    EarNode* a = start;
    do {
        for (EarNode* b = a->next->next; b != a->prev; b = b->next) {
            if (a->point != b->point && ValidDiagonal(a, b)) {
                EarNode* c = ESplit(s, a, b);
                if (!s->ok) return;
                a = EFilter(a, a->next);
                c = EFilter(c, c->next);
                EEarcut(s, a, 0);
                EEarcut(s, c, 0);
                return;
            }
        }
        a = a->next;
    } while (a != start);
}

// Clips ears until two nodes remain. A full cycle with no ear moves on to the next pass: pass 0
// filters and retries, pass 1 cures local crossings, and pass 2 splits the list.
void EEarcut(EarState* s, EarNode* ear, int pass) {
    if (!ear || !s->ok) return;
    EarNode* stop = ear;
    while (ear->prev != ear->next) {
        EarNode* next = ear->next;
        if (IsEar(ear)) {
            Triangle(s, ear->prev, ear, next);
            Unlink(ear);
            ear = stop = next->next;
            continue;
        }
        ear = next;
        if (ear == stop) {
            if (pass == 0) {
                EEarcut(s, EFilter(ear, nullptr), 1);
            } else if (pass == 1) {
                EEarcut(s, CureLocalIntersections(s, EFilter(ear, nullptr)), 2);
            } else {
                SplitEarcut(s, ear);
            }
            break;
        }
    }
}

// The hole's bridge node on the outer list, found by a ray towards -x.
EarNode* HoleBridge(EarNode* hole, EarNode* outer) {
    // Finds the nearest crossing of a ray from the hole's point towards -x with a downward outer
    // edge; m is that edge's endpoint with the smaller x, and it is returned at once when the
    // crossing lies at the hole's own x.
    const double hx = hole->x, hy = hole->y;
    double qx = -1e300;
    EarNode* m = nullptr;
    EarNode* p = outer;
    do {
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            const double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < p->next->x ? p : p->next;
                if (x == hx) return m;
            }
        }
        p = p->next;
    } while (p != outer);
    if (!m) return nullptr;

    // Outer nodes inside the triangle formed by the hole's point, the crossing and m may block the
    // bridge; among those whose corner opens towards the hole, the one at the smallest angle to
    // the ray wins, with ties going to the larger x.
    EarNode* const stop = m;
    const double mx = m->x, my = m->y;
    double tan_min = 1e300;
    p = m;
    do {
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            PointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            const double tan = std::fabs(hy - p->y) / (hx - p->x);
            const bool sector = Area(m->prev, m, p->prev) < 0 && Area(p->next, m, m->next) < 0;
            if (ELocallyInside(p, hole) &&
                (tan < tan_min || (tan == tan_min && (p->x > m->x || (p->x == m->x && sector))))) {
                m = p;
                tan_min = tan;
            }
        }
        p = p->next;
    } while (p != stop);
    return m;
}

EarNode* Leftmost(EarNode* start) {
    EarNode* best = start;
    EarNode* p = start;
    do {
        if (p->x < best->x || (p->x == best->x && p->y < best->y)) best = p;
        p = p->next;
    } while (p != start);
    return best;
}

}  // namespace

// The first loop with positive area is the outer loop, and each loop with zero or negative area is
// a hole; other positive loops are left out. Returns 0 only when the node pool runs out.
int Ear_TriangulateRegion(EarState* s, const NavLoops* loops, int32_t n, std::vector<int32_t>* triangles) {
    triangles->clear();
    s->triangles = triangles;
    s->ok = true;
    int32_t outer_loop = -1;
    std::vector<int32_t> holes;
    for (int32_t k = 0; k < loops->count; k++) {
        if (loops->raw_area[size_t(k)] > 0) {
            if (outer_loop < 0) outer_loop = k;
        } else {
            holes.push_back(k);
        }
    }
    if (outer_loop < 0) return 1;

    // Lattice number p is at (p % stride, p / stride): with n = 4, point 12 is (2, 2).
    const int32_t stride = n + 1;
    std::vector<int32_t> points;
    std::vector<double> xs, ys;
    std::vector<std::pair<int32_t, int32_t>> spans;  // (first, count): the outer loop, then each hole
    auto copy_loop = [&](int32_t k) {
        const int32_t first = int32_t(points.size());
        for (int32_t i = loops->first[size_t(k)]; i < loops->PointEnd(k); i++) {
            const int32_t point = loops->points[size_t(i)];
            points.push_back(point);
            xs.push_back(double(point % stride));
            ys.push_back(double(point / stride));
        }
        return std::make_pair(first, int32_t(points.size()) - first);
    };
    spans.push_back(copy_loop(outer_loop));
    for (int32_t k : holes) spans.push_back(copy_loop(k));
    // Each bridge and each split takes two nodes beyond the one per point; running out of nodes
    // fails the region.
    const size_t needed = 4 * points.size() + 16;
    if (s->pool.size() < needed) s->pool.resize(needed);
    s->used = 0;

    EarNode* outer = ELinked(s, points.data() + spans[0].first, xs.data() + spans[0].first,
                             ys.data() + spans[0].first, spans[0].second, true);
    if (!outer || outer->prev == outer->next) return s->ok ? 1 : 0;

    std::vector<EarNode*> hole_nodes;
    for (size_t h = 1; h < spans.size(); h++) {
        EarNode* list = ELinked(s, points.data() + spans[h].first, xs.data() + spans[h].first,
                                ys.data() + spans[h].first, spans[h].second, false);
        if (!list) continue;
        // A one-point hole is marked so that filtering keeps it.
        if (list == list->next) list->steiner = 1;
        hole_nodes.push_back(Leftmost(list));
    }
    // Holes are bridged from left to right by their leftmost point, with ties kept in loop order,
    // so each search sees the holes joined earlier as part of the outer list.
    std::stable_sort(hole_nodes.begin(), hole_nodes.end(), [](const EarNode* a, const EarNode* b) { return a->x < b->x; });
    for (EarNode* hole : hole_nodes) {
        if (!s->ok) break;
        EarNode* bridge = HoleBridge(hole, outer);
        if (!bridge) continue;
        EarNode* b2 = ESplit(s, bridge, hole);
        if (!s->ok) break;
        EFilter(b2, b2->next);
        outer = EFilter(bridge, bridge->next);
    }
    EEarcut(s, outer, 0);
    return s->ok ? 1 : 0;
}
