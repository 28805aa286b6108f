// The tween pool: slots and handles, the per-frame update, the shared rule
// from time to progress, completion, controls, setters and queries.
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/app.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "timeline/room_for_one.h"
#include "timeline/tween/ease.h"
#include "timeline/tween/tween_internal.h"
#include "world/entity/entity.h"

// Warning logged by Control when a handle names a tween that has a parent sequence; the control is
// then not applied.
static const char kChildControl[] = "Sequence'e eklenmis tween'i Sequence yonetir (kontrol yok sayildi)";

// Null for a null app, so every entry point below returns early before touching the pool.
TweenState* Tween_State(App* app) { return app ? app->tweens : nullptr; }

void Tween_Warn(const char* message) { KST_Log(KST_LOG_WARNING, "Tween: %s", message); }

// Calling it again is harmless: an existing pool is kept and 1 returned; 0 means a null app or a
// failed allocation.
int Tween_Init(App* app) {
    if (!app) return 0;
    if (app->tweens) return 1;
    TweenState* st = new (std::nothrow) TweenState();
    if (!st) return 0;
    app->tweens = st;
    return 1;
}

void Tween_Shutdown(App* app) {
    TweenState* st = Tween_State(app);
    if (!st) return;
    // Released slots already hold null points, so freeing every slot frees each punch buffer once.
    for (Tween& t : st->slots) free(t.points);
    delete st;
    app->tweens = nullptr;
}

// ------------------------------------------------------------------- slots

int32_t Tween_SlotOf(TweenState* st, TweenHandle handle) {
    // The low 32 bits are the slot and the high 32 the generation; any handle below 2^32 has
    // generation 0 and so names no tween.
    const uint32_t index = uint32_t(handle), generation = uint32_t(handle >> 32);
    if (generation == 0 || index >= st->slots.size()) return -1;
    const Tween& t = st->slots[index];
    // Reusing a slot bumps its generation, so a kept handle to the old tween no longer matches and
    // gets -1.
    return t.used && t.generation == generation ? int32_t(index) : -1;
}

int32_t Tween_Allocate(TweenState* st) {
    int32_t index;
    uint32_t generation;
    // Freed slots are reused last-released first.
    if (!st->free_list.empty()) {
        index = st->free_list.back();
        st->free_list.pop_back();
        // Counted in unsigned arithmetic: after 2^32 - 1 comes 1, never 0.
        generation = st->slots[size_t(index)].generation + 1u;
        if (generation == 0) generation = 1;
    } else {
        // Keeps every index representable as a positive int32_t.
        if (st->slots.size() >= 0x7FFFFFFF) return -1;
        if (st->slots.capacity() == st->slots.size()) {
            // The free list gets room for every slot with the slots, so a
            // release never allocates; a pool that cannot grow refuses.
            size_t grown = st->slots.empty() ? 64 : st->slots.size() * 2;
            try {
                st->free_list.reserve(grown);
                st->slots.reserve(grown);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        }
        // The capacity check above guarantees this does not reallocate a full vector.
        st->slots.emplace_back();
        index = int32_t(st->slots.size()) - 1;
        generation = 1;
    }
    Tween& t = st->slots[size_t(index)];
    // The slot may be a reused one, so its defaults are written over whatever the previous tween
    // left.
    free(t.points);
    t = Tween{};
    t.generation = generation;
    t.used = 1;
    t.auto_kill = 1;
    // All four low bits set, the same mask Tween_SetAxes keeps.
    t.axes = 15;
    t.loops = 1;
    t.ease = EASE_OUT_QUAD;
    t.parent = -1;
    t.component_type = -1;
    t.previous_callback_time = -1;
    // The counter advances on every allocation and is mixed with the slot index, so a slot reused
    // later gets a different seed.
    st->seed_counter += 0x9E3779B9u;
    t.seed = (uint32_t(index) * 0x9E3779B1u) ^ st->seed_counter;
    st->active++;
    return index;
}

// Children are released first, recursively; releasing an unused slot does nothing, so active never
// drops twice for one tween.
void Tween_Release(TweenState* st, int32_t index) {
    Tween& t = st->slots[size_t(index)];
    if (!t.used) return;
    // The child list is moved out so the recursion walks a detached copy.
    const std::vector<int32_t> children = std::move(t.children);
    for (int32_t child : children) Tween_Release(st, child);
    Tween& again = st->slots[size_t(index)];
    // Swapping with an empty vector gives up the capacity, not just the contents.
    std::vector<int32_t>().swap(again.children);
    free(again.points);
    again.points = nullptr;
    again.used = 0;
    st->active--;
    st->free_list.push_back(index);
}

// Lets a test put a free slot at generation 2^32 - 1, so its next allocation exercises the wrap to
// 1.
void Tween_TestSetGeneration(App* app, uint32_t slot, uint32_t generation) {
    TweenState* st = Tween_State(app);
    if (!st) return;
    std::lock_guard<std::mutex> lock(st->mutex);
    if (slot < st->slots.size()) st->slots[slot].generation = generation;
}

// ------------------------------------------------------------------- queue

void Tween_QueueCall(TweenState* st, const QueuedCall& call) {
    if (Vector_RoomForOne(st->queue, 32)) st->queue.push_back(call);
}

void Tween_Queue(TweenState* st, TweenCallback callback, TweenHandle handle, uint64_t user) {
    // Null callbacks are never queued, so Tween_Flush sees a non-null callback in every entry
    // without a setter.
    if (callback) Tween_QueueCall(st, QueuedCall{callback, nullptr, handle, user, 0});
}

// Takes up to 64 entries under the lock, runs them unlocked so they may call back into the pool
// and queue more, and repeats until empty; 150 entries run as 64, 64 and 22.
void Tween_Flush(App* app, TweenState* st) {
    for (;;) {
        QueuedCall batch[64];
        size_t count;
        {
            std::lock_guard<std::mutex> lock(st->mutex);
            count = st->queue.size() < 64 ? st->queue.size() : 64;
            for (size_t i = 0; i < count; i++) batch[i] = st->queue[i];
            st->queue.erase(st->queue.begin(), st->queue.begin() + ptrdiff_t(count));
        }
        if (count == 0) return;
        for (size_t i = 0; i < count; i++) {
            if (batch[i].setter) batch[i].setter(app, batch[i].value, batch[i].user);
            else batch[i].callback(app, batch[i].handle, batch[i].user);
        }
    }
}

// --------------------------------------------------------------- evaluation

static float PlayLength(const Tween& t) {
    // A sequence plays for its accumulated sequence_duration; a callback entry has no length.
    return t.kind == KIND_SEQUENCE ? t.sequence_duration : t.kind == KIND_CALLBACK ? 0.0f : t.duration;
}

// Records t as elapsed before anything else, so queries see the time even while the tween is still
// waiting out its delay.
void Tween_Evaluate(App* app, TweenState* st, int32_t index, float t, bool fire) {
    Tween* tw = &st->slots[size_t(index)];
    tw->elapsed = t;
    // Before the delay, an unstarted tween writes nothing; a started one (as after a restart)
    // shows its start pose.
    if (t < tw->delay) {
        if (!tw->started) return;
        switch (tw->kind) {
            case KIND_SEQUENCE: Tween_ShowSequenceStart(app, st, index, fire); break;
            case KIND_PUNCH:
            case KIND_SHAKE: Tween_PunchAt(app, st, index, 1.0f); break;  // the last point: no offset
            case KIND_VALUE: Tween_WriteValue(app, st, index, Ease_Evaluate(tw->ease, 0)); break;
            default: break;
        }
        return;
    }
    // Start values are read lazily at the first time past the delay; on failure started stays 0
    // and Advance releases the slot.
    if (!tw->started) {
        if (tw->kind == KIND_SEQUENCE || tw->kind == KIND_CALLBACK) {
            tw->started = 1;
        } else {
            const bool ok = Tween_StartValue(app, st, index) &&
                            (tw->kind == KIND_VALUE || Tween_StartPunch(app, st, index));
            // Re-fetched because the start calls receive the whole state.
            tw = &st->slots[size_t(index)];
            if (!ok) return;
        }
    }
    // m is time since the delay; n is the number of plays, at least 1.
    const float m = t - tw->delay;
    const float L = PlayLength(*tw);
    // Only top-level tweens loop endlessly; a child with negative loops plays once inside its
    // sequence.
    const bool endless = tw->loops < 0 && tw->parent < 0;
    const int32_t n = tw->loops > 1 ? tw->loops : 1;
    float k;
    int32_t c;
    bool from_time = false;
    // An endless tween with no length sits at its end.
    if (tw->loops < 0 && L <= 0) {
        c = 0;
        k = 1;
    } else if (endless) {
        // Example: L = 2, m = 5 gives c = 2 whole plays and k = 0.5.
        c = std::max(0, int32_t(std::floor(m / L)));
        k = (m - float(c) * L) / L;
        from_time = true;
    } else if (L <= 0) {
        // A finite zero-length tween jumps to the end of its last play; a yoyo with two plays ends
        // at 0.
        c = n - 1;
        k = tw->loop_type == TWEEN_LOOP_YOYO && (c & 1) ? 0.0f : 1.0f;
    } else {
        // Example: L = 2, n = 3, m = 4.5 gives c = 2, k = 0.25; m = 6 reaches n plays, so c = 2
        // and k = 1, or k = 0 for an even-count yoyo.
        const double plays = std::floor(double(m) / L);
        c = plays < 0 ? 0 : (plays >= n ? n : int32_t(plays));
        if (c >= n) {
            c = n - 1;
            k = tw->loop_type == TWEEN_LOOP_YOYO && n % 2 == 0 ? 0.0f : 1.0f;
        } else {
            k = (m - float(c) * L) / L;
            from_time = true;
        }
    }
    // Odd yoyo plays run backwards: c = 1, k = 0.3 becomes 0.7.
    if (from_time && tw->loop_type == TWEEN_LOOP_YOYO && (c & 1)) k = 1 - k;
    // The negated test also maps NaN to 0.
    if (!(k >= 0)) k = 0;
    if (k > 1) k = 1;
    switch (tw->kind) {
        // The sequence gets both the raw local time m and its position within the current play.
        case KIND_SEQUENCE: Tween_SequenceAt(app, st, index, m, k * tw->sequence_duration, fire); break;
        case KIND_PUNCH:
        case KIND_SHAKE: Tween_PunchAt(app, st, index, k); break;
        case KIND_VALUE:
            Tween_WriteValue(app, st, index,
                             Ease_Evaluate(tw->ease, k) + (tw->loop_type == TWEEN_LOOP_INCREMENTAL ? float(c) : 0.0f));
            break;
        default: break;
    }
}

// The end of all plays, or false for an endless tween.
static bool TotalTime(const Tween& t, float* total) {
    // Example: delay 0.5, length 2, loops 3 ends at 6.5.
    if (t.loops < 0 && t.parent < 0) return false;
    const int32_t n = t.loops > 1 ? t.loops : 1;
    *total = t.delay + PlayLength(t) * float(n);
    return true;
}

// Sequences, callback entries and setter tweens have no entity target, so they never count as
// gone.
static bool TargetGone(App* app, const Tween& t) {
    return t.kind != KIND_SEQUENCE && t.kind != KIND_CALLBACK && t.value_type != TWEEN_SETTER &&
           !Entity_IsAlive(app, t.target);
}

// Completes (and with `kill` frees) the slot.
static void CompleteSlot(App* app, TweenState* st, int32_t index, bool kill) {
    float total;
    // Endless tweens cannot be completed: they are only released when killed, with no on_complete.
    if (!TotalTime(st->slots[size_t(index)], &total) || total < 0) {
        if (kill) Tween_Release(st, index);
        return;
    }
    // Writes the final value unless the target is gone.
    if (!TargetGone(app, st->slots[size_t(index)])) Tween_Evaluate(app, st, index, total, false);
    Tween& t = st->slots[size_t(index)];
    // Guards against queuing for a slot that is no longer in use after evaluating.
    if (!t.used) return;
    // The completed flag keeps on_complete from firing twice for one tween.
    if (!t.completed) Tween_Queue(st, t.on_complete, HandleOf(st, index), t.complete_user);
    t.completed = 1;
    if (kill || t.auto_kill) Tween_Release(st, index);
}

// Pass 0 runs every top-level tween except punches and shakes, pass 1 only those, so punches and
// shakes are evaluated after the other tweens of the same frame have written.
static void Advance(App* app, TweenState* st, float dt, float u) {
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        if (st->active == 0) return;
        // Slots added during the passes are not visited until the next frame.
        const size_t rows = st->slots.size();
        for (int pass = 0; pass < 2; pass++) {
            for (size_t i = 0; i < rows; i++) {
                Tween* t = &st->slots[i];
                const bool punchy = t->kind == KIND_PUNCH || t->kind == KIND_SHAKE;
                if (!t->used || t->parent >= 0 || punchy != (pass == 1)) continue;
                // Completed tweens kept by auto_kill off wait here until restarted or killed.
                if (t->paused || t->completed) continue;
                const int32_t index = int32_t(i);
                // A dead target releases the tween without on_update or on_complete.
                if (TargetGone(app, *t)) {
                    Tween_Release(st, index);
                    continue;
                }
                float total;
                const bool finite = TotalTime(*t, &total);
                const float next = t->elapsed + (t->unscaled ? u : dt);
                // A completing step is clamped to the total, so the exact end value is written:
                // total 1.0, elapsed 0.95, step 0.1 evaluates at 1.0.
                const bool completes = finite && total >= 0 && next >= total;
                Tween_Evaluate(app, st, index, completes ? total : next, true);
                t = &st->slots[i];
                if (!t->used) continue;
                // Past its delay but never started means the target lacked the driven component;
                // sequences are exempt.
                if (t->elapsed >= t->delay && !t->started && t->kind != KIND_SEQUENCE) {
                    Tween_Release(st, index);
                    continue;
                }
                // on_update is queued every evaluated frame, during the delay too.
                Tween_Queue(st, t->on_update, HandleOf(st, index), t->update_user);
                if (completes) {
                    t->completed = 1;
                    Tween_Queue(st, t->on_complete, HandleOf(st, index), t->complete_user);
                    // The handle was already queued, so on_complete receives a handle that no
                    // longer names a live tween.
                    if (t->auto_kill) Tween_Release(st, index);
                }
            }
        }
    }
    // Runs callbacks and setter values only after the lock is released.
    Tween_Flush(app, st);
}

void Tween_Update(App* app) {
    TweenState* st = Tween_State(app);
    // Needs the time module: scaled delta drives normal tweens, unscaled delta drives those set
    // unscaled.
    if (!st || !app->time) return;
    Advance(app, st, app->time->delta, app->time->unscaled_delta);
}

void Tween_Advance(App* app, float dt) {
    // Feeds the same dt as both scaled and unscaled time.
    if (TweenState* st = Tween_State(app)) Advance(app, st, dt, dt);
}

// ----------------------------------------------------------------- setters

// Runs `change` on a valid slot under the lock; returns the handle.
template <typename F>
static TweenHandle Set(App* app, TweenHandle handle, F&& change) {
    TweenState* st = Tween_State(app);
    if (!st) return handle;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t index = Tween_SlotOf(st, handle);
    if (index >= 0) change(st->slots[size_t(index)]);
    return handle;
}

TweenHandle Tween_SetEase(App* app, TweenHandle h, uint32_t ease) {
    // Ids above 30 become Linear.
    return Set(app, h, [&](Tween& t) { t.ease = ease <= 30 ? int32_t(ease) : EASE_LINEAR; });
}
TweenHandle Tween_SetDelay(App* app, TweenHandle h, float seconds) {
    // Zero, negative, NaN and infinite delays all become 0.
    return Set(app, h, [&](Tween& t) { t.delay = seconds > 0 && std::isfinite(seconds) ? seconds : 0; });
}
TweenHandle Tween_SetLoops(App* app, TweenHandle h, int32_t loops, int32_t loop_type) {
    return Set(app, h, [&](Tween& t) {
        // 0 becomes one play and any negative becomes -1, endless; loop_type is stored as given,
        // and values other than yoyo and incremental play like restart.
        t.loops = loops == 0 ? 1 : (loops < 0 ? -1 : loops);
        t.loop_type = loop_type;
    });
}
TweenHandle Tween_SetUnscaled(App* app, TweenHandle h, int flag) {
    return Set(app, h, [&](Tween& t) { t.unscaled = flag != 0; });
}
TweenHandle Tween_SetRelative(App* app, TweenHandle h, int flag) {
    return Set(app, h, [&](Tween& t) { t.relative = flag != 0; });
}
TweenHandle Tween_SetFrom(App* app, TweenHandle h, const float from[4]) {
    return Set(app, h, [&](Tween& t) {
        // A null array leaves the tween unchanged.
        if (!from) return;
        for (int i = 0; i < 4; i++) t.from[i] = from[i];
        t.from_set = 1;
    });
}
TweenHandle Tween_SetAxes(App* app, TweenHandle h, uint32_t mask) {
    // Only the low four bits are kept.
    return Set(app, h, [&](Tween& t) { t.axes = uint8_t(mask & 15); });
}
TweenHandle Tween_SetId(App* app, TweenHandle h, int32_t id) {
    // Id 0 is every tween's default, and Tween_KillId refuses it.
    return Set(app, h, [&](Tween& t) { t.id = id; });
}
TweenHandle Tween_SetAutoKill(App* app, TweenHandle h, int flag) {
    return Set(app, h, [&](Tween& t) { t.auto_kill = flag != 0; });
}
TweenHandle Tween_OnComplete(App* app, TweenHandle h, TweenCallback callback, uint64_t user) {
    return Set(app, h, [&](Tween& t) {
        t.on_complete = callback;
        t.complete_user = user;
    });
}
TweenHandle Tween_OnUpdate(App* app, TweenHandle h, TweenCallback callback, uint64_t user) {
    return Set(app, h, [&](Tween& t) {
        t.on_update = callback;
        t.update_user = user;
    });
}

// ---------------------------------------------------------------- controls

// Runs a control on a valid top-level slot under the lock, then flushes:
// controls evaluate, and values handed to setters wait in the queue.
template <typename F>
static void Control(App* app, TweenHandle handle, F&& control) {
    TweenState* st = Tween_State(app);
    if (!st) return;
    bool warn = false;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        const int32_t index = Tween_SlotOf(st, handle);
        if (index >= 0 && st->slots[size_t(index)].parent >= 0) warn = true;
        else if (index >= 0) control(st, index);
    }
    if (warn) Tween_Warn(kChildControl);
    Tween_Flush(app, st);
}

void Tween_Play(App* app, TweenHandle h) {
    // Only clears paused; a completed tween stays completed until restarted or moved with
    // Tween_Goto.
    Control(app, h, [](TweenState* st, int32_t i) { st->slots[size_t(i)].paused = 0; });
}

void Tween_Pause(App* app, TweenHandle h) {
    Control(app, h, [](TweenState* st, int32_t i) { st->slots[size_t(i)].paused = 1; });
}

// Resets the whole subtree to -1, the value Tween_Allocate gives, so sequence callbacks can fire
// again.
static void ResetCallbackTimes(TweenState* st, int32_t index) {
    Tween& t = st->slots[size_t(index)];
    t.previous_callback_time = -1;
    for (int32_t child : t.children) ResetCallbackTimes(st, child);
}

// Only started tweens have start values to write back at time 0; unstarted ones just reset their
// counters.
static void RestartSlot(App* app, TweenState* st, int32_t index, bool paused) {
    if (st->slots[size_t(index)].started) Tween_Evaluate(app, st, index, 0, false);
    Tween& t = st->slots[size_t(index)];
    t.completed = 0;
    t.elapsed = 0;
    ResetCallbackTimes(st, index);
    t.paused = paused;
}

void Tween_Restart(App* app, TweenHandle h) {
    Control(app, h, [app](TweenState* st, int32_t i) { RestartSlot(app, st, i, false); });
}

void Tween_Rewind(App* app, TweenHandle h) {
    // Same as restart but left paused.
    Control(app, h, [app](TweenState* st, int32_t i) { RestartSlot(app, st, i, true); });
}

void Tween_Goto(App* app, TweenHandle h, float time, int play) {
    Control(app, h, [&](TweenState* st, int32_t i) {
        if (TargetGone(app, st->slots[size_t(i)])) return;
        Tween& t = st->slots[size_t(i)];
        // Times are measured after the delay; negatives clamp to 0. Example: delay 1, length 2,
        // loops 2 gives total 5; time 3 lands at 4, time 10 at 5 and completes.
        float at = (time > 0 ? time : 0) + t.delay;
        bool completed = false;
        float total;
        if (TotalTime(t, &total) && total >= 0) {
            if (at > total) at = total;
            completed = total <= at;
        }
        Tween_Evaluate(app, st, i, at, false);
        Tween& again = st->slots[size_t(i)];
        again.paused = play == 0;
        // Reaching the end marks the tween completed but queues no on_complete.
        again.completed = completed;
    });
}

void Tween_Complete(App* app, TweenHandle h) {
    // Without kill, auto_kill still decides whether the slot is released.
    Control(app, h, [app](TweenState* st, int32_t i) { CompleteSlot(app, st, i, false); });
}

static void KillSlot(App* app, TweenState* st, int32_t index, bool complete) {
    if (complete) {
        CompleteSlot(app, st, index, true);
        return;
    }
    // Killing without completing takes punch and shake offsets back off their values; values
    // written by value tweens stay as they are.
    Tween_RemoveOffsets(app, st, index);
    Tween_Release(st, index);
}

void Tween_Kill(App* app, TweenHandle h, int complete) {
    Control(app, h, [&](TweenState* st, int32_t i) { KillSlot(app, st, i, complete != 0); });
}

// Matches only top-level slots, killing each with its children; returns how many top-level tweens
// matched.
template <typename Match>
static int KillWhere(App* app, int complete, Match&& match) {
    TweenState* st = Tween_State(app);
    if (!st) return 0;
    int hits = 0;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        // The size is re-read on every iteration, and released children are skipped because they
        // are no longer used.
        for (size_t i = 0; i < st->slots.size(); i++) {
            const Tween& t = st->slots[i];
            if (!t.used || t.parent >= 0 || !match(t)) continue;
            KillSlot(app, st, int32_t(i), complete != 0);
            hits++;
        }
    }
    Tween_Flush(app, st);
    return hits;
}

int Tween_KillTarget(App* app, Entity target, int complete) {
    return KillWhere(app, complete, [&](const Tween& t) {
        // Sequences, callback entries and setter tweens never match, whatever their target field
        // holds.
        return t.value_type != TWEEN_SETTER && t.kind != KIND_SEQUENCE && t.kind != KIND_CALLBACK &&
               t.target == target;
    });
}

int Tween_KillTo(App* app, Entity target, int value_type, int complete) {
    return KillWhere(app, complete, [&](const Tween& t) {
        // Only value tweens match; punches and shakes on the same value type are left.
        return t.kind == KIND_VALUE && t.target == target && t.value_type == value_type;
    });
}

int Tween_KillId(App* app, int32_t id, int complete) {
    if (id == 0) return 0;
    return KillWhere(app, complete, [&](const Tween& t) { return t.id == id; });
}

// Releases every top-level tween without completing or removing offsets, and drops queued
// callbacks and setter values without running them.
void Tween_KillAll(App* app) {
    TweenState* st = Tween_State(app);
    if (!st) return;
    std::lock_guard<std::mutex> lock(st->mutex);
    for (size_t i = 0; i < st->slots.size(); i++)
        if (st->slots[i].used && st->slots[i].parent < 0) Tween_Release(st, int32_t(i));
    st->queue.clear();
}

// ------------------------------------------------------------------ queries

template <typename R, typename F>
static R Query(App* app, TweenHandle handle, R fallback, F&& read) {
    TweenState* st = Tween_State(app);
    if (!st) return fallback;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t index = Tween_SlotOf(st, handle);
    // An invalid or stale handle gives the fallback.
    return index >= 0 ? read(st->slots[size_t(index)]) : fallback;
}

int Tween_IsActive(App* app, TweenHandle h) {
    return Query(app, h, 0, [](const Tween&) { return 1; });
}

int Tween_IsPlaying(App* app, TweenHandle h) {
    // A tween still waiting out its delay counts as playing.
    return Query(app, h, 0, [](const Tween& t) { return !t.paused && !t.completed ? 1 : 0; });
}

float Tween_Duration(App* app, TweenHandle h, int with_loops) {
    return Query(app, h, 0.0f, [&](const Tween& t) {
        const float length = PlayLength(t);
        if (!with_loops) return length;
        // Endless top-level tweens report -1 with loops.
        if (t.loops < 0 && t.parent < 0) return -1.0f;
        return length * float(t.loops > 1 ? t.loops : 1);
    });
}

float Tween_Elapsed(App* app, TweenHandle h, int with_loops) {
    return Query(app, h, 0.0f, [&](const Tween& t) {
        // Time since the delay; without loops it is the position within the current play: length 2
        // and 5 seconds give 1.
        const float c = std::max(0.0f, t.elapsed - t.delay);
        const float length = PlayLength(t);
        if (with_loops || t.kind == KIND_CALLBACK || length <= 0) return c;
        // A completed tween reports its full length, where the remainder would give 0.
        if (t.completed) return length;
        return c - length * std::floor(c / length);
    });
}

int Tween_ActiveCount(App* app) {
    TweenState* st = Tween_State(app);
    if (!st) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    // Counts every used slot, sequence children included.
    return st->active;
}
