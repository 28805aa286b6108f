// Sequences: tweens played on a sequence's own time line, and callbacks
// placed on it.
#include <cmath>
#include <new>

#include "timeline/tween/tween_internal.h"

// Warning issued when AddChild refuses a tween.
static const char kCannotAdd[] = "Sequence'e yalniz baslamamis, baska Sequence'te olmayan tween eklenir";

float Tween_Span(const Tween& t) {
    // Sequences use their built duration and callbacks have no length. Loop counts of 1 or less,
    // including negative ones, count as one play. For example, delay 0.5, duration 2 and loops 3
    // give a span of 6.5; a negative result becomes 0.
    const float length = t.kind == KIND_SEQUENCE ? t.sequence_duration : t.kind == KIND_CALLBACK ? 0.0f : t.duration;
    const int32_t n = t.loops > 1 ? t.loops : 1;
    const float span = t.delay + length * float(n);
    return span > 0 ? span : 0.0f;
}

// Queues the callbacks between local times a and b (over all plays).
static void FireCallbacks(TweenState* st, int32_t index, float a, float b) {
    const Tween& seq = st->slots[size_t(index)];
    // No time passed, so nothing fires.
    if (a == b) return;
    const float L = seq.sequence_duration;
    const bool yoyo = seq.loop_type == TWEEN_LOOP_YOYO;
    auto fire = [&](int32_t child) {
        const Tween& c = st->slots[size_t(child)];
        Tween_Queue(st, c.on_complete, HandleOf(st, child), c.complete_user);
    };
    // A zero-length sequence fires each callback once, when time crosses from below zero to zero
    // or later.
    if (L <= 0) {
        if (a < 0 && 0 <= b)
            for (int32_t child : seq.children)
                if (st->slots[size_t(child)].kind == KIND_CALLBACK) fire(child);
        return;
    }
    // Negative loops leave the last play unbounded only at top level; nested, they are capped like
    // a single play.
    const bool endless = seq.loops < 0 && seq.parent < 0;
    const int64_t n = seq.loops > 1 ? seq.loops : 1;
    // The interval is used regardless of direction, so moving backward fires the same callbacks as
    // moving forward.
    const float lo = std::fmin(a, b), hi = std::fmax(a, b);
    // For example, L = 2, lo = 1.5 and hi = 4.5 cover plays 0 through 2.
    const int64_t first = lo < 0 ? 0 : int64_t(std::floor(lo / L));
    int64_t last = int64_t(std::floor(hi / L));
    if (!endless && last > n - 1) last = n - 1;
    for (int64_t i = first; i <= last; i++) {
        // m is the exclusive lower bound inside play i. It is -1 where a callback at position 0
        // must still fire. Yoyo plays after the first use 0 instead, because their turning point
        // was already fired at the end of the previous play.
        const float m = i == first ? (lo < 0 ? -1.0f : lo - float(first) * L) : (yoyo ? 0.0f : -1.0f);
        // The inclusive upper bound is capped at the play's length.
        const float o = std::fmin(L, hi - float(i) * L);
        const bool back = yoyo && (i & 1);
        for (int32_t child : seq.children) {
            const Tween& c = st->slots[size_t(child)];
            if (c.kind != KIND_CALLBACK) continue;
            // Odd yoyo plays run backward, so callback positions are mirrored.
            const float at = back ? L - c.position_in_parent : c.position_in_parent;
            if (m < at && at <= o) fire(child);
        }
    }
}

// The children at sequence time tau: those after it back to their start (in
// reverse), then those at or before it at their own time. The list is read in
// place: evaluating a child neither adds slots nor releases a sequence's
// children (a starting punch replaces top-level punches only), and every
// read goes through the slots again.
static void EvaluateChildren(App* app, TweenState* st, int32_t index, float tau, bool fire) {
    auto child_at = [st, index](size_t i) {
        const std::vector<int32_t>& children = st->slots[size_t(index)].children;
        // An index past the end yields -1, which stops the forward loop.
        return i < children.size() ? children[i] : -1;
    };
    for (size_t i = st->slots[size_t(index)].children.size(); i-- > 0;) {
        const int32_t child = child_at(i);
        if (child < 0) continue;
        const Tween& c = st->slots[size_t(child)];
        // Only started children are rewound. Going from last to first, the earliest-added child
        // writes its start state last, so it wins on a shared value.
        if (c.kind != KIND_CALLBACK && c.started && c.position_in_parent > tau) Tween_Evaluate(app, st, child, 0, fire);
    }
    for (size_t i = 0;; i++) {
        const int32_t child = child_at(i);
        if (child < 0) break;
        const Tween& c = st->slots[size_t(child)];
        if (c.kind == KIND_CALLBACK || c.position_in_parent > tau) continue;
        float t = tau - c.position_in_parent;
        const float span = Tween_Span(c);
        // A finished child is shown clamped at the end of its span.
        if (span >= 0 && t > span) t = span;
        Tween_Evaluate(app, st, child, t, fire);
    }
}

void Tween_SequenceAt(App* app, TweenState* st, int32_t index, float local, float tau, bool fire) {
    Tween& seq = st->slots[size_t(index)];
    // previous_callback_time holds where the last call ended, so a callback fires once per
    // crossing of its position. Callback firing uses local, and children are placed by tau.
    if (fire) FireCallbacks(st, index, seq.previous_callback_time, local);
    st->slots[size_t(index)].previous_callback_time = local;
    EvaluateChildren(app, st, index, tau, fire);
}

void Tween_ShowSequenceStart(App* app, TweenState* st, int32_t index, bool fire) {
    // Showing the start fires callbacks crossed on the way back to 0, then shows every child at
    // time 0.
    if (fire) FireCallbacks(st, index, st->slots[size_t(index)].previous_callback_time, 0);
    st->slots[size_t(index)].previous_callback_time = 0;
    EvaluateChildren(app, st, index, 0, fire);
}

// ------------------------------------------------------------ construction

TweenHandle Tween_Sequence(App* app) {
    TweenState* st = Tween_State(app);
    if (!st) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t index = Tween_Allocate(st);
    if (index < 0) return 0;
    Tween& t = st->slots[size_t(index)];
    t.kind = KIND_SEQUENCE;
    t.value_type = TWEEN_SETTER;
    return HandleOf(st, index);
}

// The slot of a valid sequence that has not started, or -1.
static int32_t OpenSequence(TweenState* st, TweenHandle sequence) {
    const int32_t index = Tween_SlotOf(st, sequence);
    if (index < 0) return -1;
    const Tween& t = st->slots[size_t(index)];
    // Started sequences no longer accept children.
    return t.kind == KIND_SEQUENCE && !t.started ? index : -1;
}

// Adds the child at position x; 0 with the warning when it may not be added.
static int AddChild(TweenState* st, int32_t seq, int32_t child, float x, bool* warn) {
    Tween& c = st->slots[size_t(child)];
    // A tween cannot be its own child, join a second parent, or join after starting.
    if (child == seq || c.parent >= 0 || c.started) {
        *warn = true;
        return 0;
    }
    try {
        st->slots[size_t(seq)].children.push_back(child);
    } catch (const std::bad_alloc&) {
        return 0;  // out of memory: the child stays on its own
    }
    c.parent = seq;
    c.paused = 0;
    c.position_in_parent = x >= 0 ? x : 0;  // negative or not a number
    Tween& s = st->slots[size_t(seq)];
    // The sequence grows to cover the child's end. For example, a child at 1 with span 2 grows a
    // 2.5-long sequence to 3.
    s.sequence_duration = std::fmax(s.sequence_duration, c.position_in_parent + Tween_Span(c));
    // Join places its tween at this position.
    s.last_insert = c.position_in_parent;
    return 1;
}

// Places a tween at a position computed from the sequence (`where`).
template <typename Where>
static TweenHandle Place(App* app, TweenHandle sequence, TweenHandle tween, Where&& where) {
    TweenState* st = Tween_State(app);
    if (!st) return sequence;
    bool warn = false;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        const int32_t seq = OpenSequence(st, sequence), child = Tween_SlotOf(st, tween);
        // A closed sequence or a dead tween is ignored silently; only AddChild's refusals warn.
        if (seq >= 0 && child >= 0) AddChild(st, seq, child, where(st->slots[size_t(seq)]), &warn);
    }
    // The warning is issued after the lock is released.
    if (warn) Tween_Warn(kCannotAdd);
    return sequence;
}

TweenHandle Sequence_Append(App* app, TweenHandle sequence, TweenHandle tween) {
    // Places the tween at the sequence's current end.
    return Place(app, sequence, tween, [](const Tween& s) { return s.sequence_duration; });
}

TweenHandle Sequence_Join(App* app, TweenHandle sequence, TweenHandle tween) {
    // Places the tween at the same position as the last one added.
    return Place(app, sequence, tween, [](const Tween& s) { return s.last_insert; });
}

TweenHandle Sequence_Insert(App* app, TweenHandle sequence, float position, TweenHandle tween) {
    // Places the tween at an explicit position; negative or NaN positions become 0.
    return Place(app, sequence, tween, [position](const Tween&) { return position; });
}

TweenHandle Sequence_AppendInterval(App* app, TweenHandle sequence, float seconds) {
    TweenState* st = Tween_State(app);
    if (!st) return sequence;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t seq = OpenSequence(st, sequence);
    // Non-positive and non-finite intervals are ignored. A valid one also moves the Join point to
    // the new end.
    if (seq >= 0 && seconds > 0 && std::isfinite(seconds)) {
        Tween& s = st->slots[size_t(seq)];
        s.sequence_duration += seconds;
        s.last_insert = s.sequence_duration;
    }
    return sequence;
}

template <typename Where>
static TweenHandle PlaceCallback(App* app, TweenHandle sequence, TweenCallback callback, uint64_t user, Where&& where) {
    TweenState* st = Tween_State(app);
    if (!st || !callback) return sequence;
    bool warn = false;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        // Checked before allocating, so a closed sequence costs no slot.
        if (OpenSequence(st, sequence) < 0) return sequence;
        const int32_t slot = Tween_Allocate(st);  // may move the slots: look the sequence up again
        const int32_t seq = OpenSequence(st, sequence);
        if (slot < 0 || seq < 0) return sequence;
        Tween& c = st->slots[size_t(slot)];
        c.kind = KIND_CALLBACK;
        c.value_type = TWEEN_SETTER;
        c.on_complete = callback;
        c.complete_user = user;
        // A refused callback slot is released rather than left allocated.
        if (!AddChild(st, seq, slot, where(st->slots[size_t(seq)]), &warn)) Tween_Release(st, slot);
    }
    if (warn) Tween_Warn(kCannotAdd);
    return sequence;
}

TweenHandle Sequence_AppendCallback(App* app, TweenHandle sequence, TweenCallback callback, uint64_t user) {
    // The callback fires when playback reaches the sequence's current end.
    return PlaceCallback(app, sequence, callback, user, [](const Tween& s) { return s.sequence_duration; });
}

TweenHandle Sequence_InsertCallback(App* app, TweenHandle sequence, float position, TweenCallback callback,
                                    uint64_t user) {
    // The callback fires at the given position, with negative or NaN positions becoming 0.
    return PlaceCallback(app, sequence, callback, user, [position](const Tween&) { return position; });
}
