// The contact stages on one lane group, written once for every lane width.
// Included by the file of each width after it has defined, in an unnamed
// namespace, the vector type V of kWidth floats and its operations:
// Load, Store, Splat, Zero, +, -, *, Neg, Min, Max, Greater, Less, NotEqual,
// And (of two masks) and Select (mask ? a : b), and the moves between
// solver body states and lanes: LoadStates (the first 8 floats of each
// lane's state, as 8 vectors of fields) and StoreStates (4 fields back into
// the first 4 floats of each lane's state, skipping null lanes). Everything here stays inside
// that unnamed namespace, so the copies of different widths (and instruction
// sets) never stand in for each other at link time.
//
// Each operation is the scalar constraint's, in the scalar order, lane by
// lane: no sums across lanes, no reciprocal estimates, no fused multiply-adds.
// Nothing is skipped per group, so a lane computes the same bits whatever
// group and width it sits in.

constexpr int W = kWidth;

// Velocities and pose change of one side of every lane.
struct Sides {
    V vx, vy, w;      // written back
    V dpx, dpy;       // position change, read only
    V qc, qs;         // rotation change, read only
    V mx, my, inertia;
};

inline V Row(const float* g, int row) { return Load(g + row * W); }
inline void PutRow(float* g, int row, V value) { Store(g + row * W, value); }
inline int32_t LaneInt(const float* g, int row, int lane) {
    int32_t v;
    memcpy(&v, g + row * W + lane, sizeof v);
    return v;
}

void GatherSide(const RigidStepState* step, const float* g, int solver_row, int mass_row, Sides* s) {
    int32_t rows[W];
    memcpy(rows, g + solver_row * W, sizeof rows);
    const float* states[W];
    for (int k = 0; k < W; k++) states[k] = &(rows[k] >= 0 ? step->solver_bodies[rows[k]] : kStill).linear_velocity[0];
    V fields[8];
    LoadStates(states, fields);
    s->vx = fields[0], s->vy = fields[1], s->w = fields[2];
    s->dpx = fields[3], s->dpy = fields[4], s->qc = fields[5], s->qs = fields[6];
    s->mx = Row(g, mass_row), s->my = Row(g, mass_row + 1), s->inertia = Row(g, mass_row + 2);
}

// Only the velocities of written sides go back (with the unchanged x of the
// position change beside them); lanes of one colour never write the same body.
void ScatterSide(RigidStepState* step, const float* g, int solver_row, int writes_row, const Sides& s) {
    int32_t rows[W], writes[W];
    memcpy(rows, g + solver_row * W, sizeof rows);
    memcpy(writes, g + writes_row * W, sizeof writes);
    float* states[W];
    for (int k = 0; k < W; k++) states[k] = writes[k] ? &step->solver_bodies[rows[k]].linear_velocity[0] : nullptr;
    StoreStates(states, s.vx, s.vy, s.w, s.dpx);
}

void Gather(const RigidStepState* step, const float* g, Sides* a, Sides* b) {
    GatherSide(step, g, LANE_SOLVER_A, LANE_A_INV_MASS_X, a);
    GatherSide(step, g, LANE_SOLVER_B, LANE_B_INV_MASS_X, b);
}
void Scatter(RigidStepState* step, const float* g, const Sides& a, const Sides& b) {
    ScatterSide(step, g, LANE_SOLVER_A, LANE_WRITES_A, a);
    ScatterSide(step, g, LANE_SOLVER_B, LANE_WRITES_B, b);
}

struct Anchors {
    V ax, ay, bx, by;
};
inline Anchors AnchorsOf(const float* g, int point) {
    return {Row(g, point + LANE_ANCHOR_A_X), Row(g, point + LANE_ANCHOR_A_Y), Row(g, point + LANE_ANCHOR_B_X),
            Row(g, point + LANE_ANCHOR_B_Y)};
}

// The impulse (px, py) taken from side A and given to side B at the anchors.
inline void Apply(Sides* a, Sides* b, const Anchors& r, V px, V py) {
    a->vx = a->vx - a->mx * px;
    a->vy = a->vy - a->my * py;
    a->w = a->w - a->inertia * (r.ax * py - r.ay * px);
    b->vx = b->vx + b->mx * px;
    b->vy = b->vy + b->my * py;
    b->w = b->w + b->inertia * (r.bx * py - r.by * px);
}

// Velocity of B's anchor relative to A's.
inline void RelativeVelocity(const Sides& a, const Sides& b, const Anchors& r, V* dvx, V* dvy) {
    const V vax = a.vx - a.w * r.ay, vay = a.vy + a.w * r.ax;
    const V vbx = b.vx - b.w * r.by, vby = b.vy + b.w * r.bx;
    *dvx = vbx - vax;
    *dvy = vby - vay;
}

void WarmStartGroup(RigidStepState* step, int32_t group) {
    float* g = LaneGroupRows(step, group);
    Sides a, b;
    Gather(step, g, &a, &b);
    const V nx = Row(g, LANE_NORMAL_X), ny = Row(g, LANE_NORMAL_Y);
    const V tx = ny, ty = Neg(nx);
    for (int point : {LANE_POINT0, LANE_POINT1}) {
        const V ni = Row(g, point + LANE_NORMAL_IMPULSE), ti = Row(g, point + LANE_TANGENT_IMPULSE);
        const V px = ni * nx + ti * tx, py = ni * ny + ti * ty;
        Apply(&a, &b, AnchorsOf(g, point), px, py);
    }
    Scatter(step, g, a, b);
}

void SolveGroup(RigidStepState* step, int32_t group, float inv_h, float push_speed, int use_bias) {
    float* g = LaneGroupRows(step, group);
    float* totals = LaneGroupTotals(step, group);
    Sides a, b;
    Gather(step, g, &a, &b);
    const V nx = Row(g, LANE_NORMAL_X), ny = Row(g, LANE_NORMAL_Y);
    const V tx = ny, ty = Neg(nx);
    const V zero = Zero(), one = Splat(1.0f);
    const V limit = Row(g, LANE_NORMAL_IMPULSE_LIMIT);
    const V bias_rate = Row(g, LANE_BIAS_RATE), soft_mass = Row(g, LANE_MASS_SCALE);
    const V soft_impulse = Row(g, LANE_IMPULSE_SCALE);
    const V inv_h_v = Splat(inv_h), most_push = Splat(-push_speed);
    // What the sides' radii would wrongly gain by turning with their bodies (as the scalar constraint).
    const V rounding = Row(g, LANE_RADIUS_A) * (a.qc - one) + Row(g, LANE_RADIUS_B) * (b.qc - one);
    for (int point : {LANE_POINT0, LANE_POINT1}) {
        const Anchors r = AnchorsOf(g, point);
        const V qax = a.qc * r.ax - a.qs * r.ay, qay = a.qs * r.ax + a.qc * r.ay;
        const V qbx = b.qc * r.bx - b.qs * r.by, qby = b.qs * r.bx + b.qc * r.by;
        const V dx = (b.dpx - a.dpx) + (qbx - qax), dy = (b.dpy - a.dpy) + (qby - qay);
        const V s = (dx * nx + dy * ny + Row(g, point + LANE_BASE_SEPARATION)) + rounding;
        // A speculative point removes only the approach that would close the gap in one sub-step.
        const V speculative = Greater(s, zero);
        V bias = zero, mass_scale = one, impulse_scale = zero;
        if (use_bias) {
            bias = Max(bias_rate * s, most_push);
            mass_scale = soft_mass;
            impulse_scale = soft_impulse;
        }
        bias = Select(speculative, s * inv_h_v, bias);
        mass_scale = Select(speculative, one, mass_scale);
        impulse_scale = Select(speculative, zero, impulse_scale);
        V dvx, dvy;
        RelativeVelocity(a, b, r, &dvx, &dvy);
        const V vn = dvx * nx + dvy * ny;
        const V ni = Row(g, point + LANE_NORMAL_IMPULSE);
        const V impulse = Neg(Row(g, point + LANE_NORMAL_MASS)) * mass_scale * (vn + bias) - impulse_scale * ni;
        const V updated = Min(Max(ni + impulse, zero), limit);
        const V delta = updated - ni;
        PutRow(g, point + LANE_NORMAL_IMPULSE, updated);
        PutRow(g, point + LANE_MAX_NORMAL_IMPULSE, Max(Row(g, point + LANE_MAX_NORMAL_IMPULSE), delta));
        Apply(&a, &b, r, delta * nx, delta * ny);
    }
    const V friction = Row(g, LANE_FRICTION);
    for (int point : {LANE_POINT0, LANE_POINT1}) {
        const Anchors r = AnchorsOf(g, point);
        V dvx, dvy;
        RelativeVelocity(a, b, r, &dvx, &dvy);
        const V vt = dvx * tx + dvy * ty;
        const V ti = Row(g, point + LANE_TANGENT_IMPULSE);
        const V impulse = Neg(Row(g, point + LANE_TANGENT_MASS)) * vt;
        const V bound = friction * Row(g, point + LANE_NORMAL_IMPULSE);
        const V updated = Min(Max(ti + impulse, Neg(bound)), bound);
        const V delta = updated - ti;
        PutRow(g, point + LANE_TANGENT_IMPULSE, updated);
        Apply(&a, &b, r, delta * tx, delta * ty);
    }
    if (!use_bias && totals) {
        for (int k = 0; k < 2; k++) {
            const int point = k ? LANE_POINT1 : LANE_POINT0;
            PutRow(totals, 2 * k, Row(totals, 2 * k) + Row(g, point + LANE_NORMAL_IMPULSE));
            PutRow(totals, 2 * k + 1, Row(totals, 2 * k + 1) + Row(g, point + LANE_TANGENT_IMPULSE));
        }
    }
    Scatter(step, g, a, b);
}

// Lanes bounce only when approaching strictly faster than the threshold.
void RestituteGroup(RigidStepState* step, int32_t group, float bounce_threshold) {
    float* g = LaneGroupRows(step, group);
    float* totals = LaneGroupTotals(step, group);
    Sides a, b;
    Gather(step, g, &a, &b);
    const V nx = Row(g, LANE_NORMAL_X), ny = Row(g, LANE_NORMAL_Y);
    const V zero = Zero(), limit = Row(g, LANE_NORMAL_IMPULSE_LIMIT);
    const V restitution = Row(g, LANE_RESTITUTION);
    const V bouncy = NotEqual(restitution, zero), fastest = Splat(-bounce_threshold);
    for (int k = 0; k < 2; k++) {
        const int point = k ? LANE_POINT1 : LANE_POINT0;
        const Anchors r = AnchorsOf(g, point);
        const V relative = Row(g, point + LANE_RELATIVE_VELOCITY);
        const V max_impulse = Row(g, point + LANE_MAX_NORMAL_IMPULSE);
        const V taking_part = And(bouncy, And(Greater(max_impulse, zero), Less(relative, fastest)));
        V dvx, dvy;
        RelativeVelocity(a, b, r, &dvx, &dvy);
        const V vn = dvx * nx + dvy * ny;
        const V ni = Row(g, point + LANE_NORMAL_IMPULSE);
        const V impulse = Neg(Row(g, point + LANE_NORMAL_MASS)) * (vn + restitution * relative);
        const V updated = Min(Max(ni + impulse, zero), limit);
        const V delta = Select(taking_part, updated - ni, zero);
        PutRow(g, point + LANE_NORMAL_IMPULSE, Select(taking_part, updated, ni));
        PutRow(g, point + LANE_MAX_NORMAL_IMPULSE, Select(taking_part, Max(max_impulse, delta), max_impulse));
        if (totals) PutRow(totals, 2 * k, Row(totals, 2 * k) + delta);
        Apply(&a, &b, r, delta * nx, delta * ny);
    }
    Scatter(step, g, a, b);
}
