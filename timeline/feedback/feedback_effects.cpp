// What a feedback item does when its player's play reaches its delay, the
// once-per-type warnings, number formatting, and the running number counters
// and popups the state keeps between frames.

#include <cstdio>
#include <cstring>
#include <vector>

#include "animation/animator.h"
#include "audio/audio.h"
#include "camera/virtual_camera/camera_impulse.h"
#include "core/app.h"
#include "core/events/events.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "particles/particles.h"
#include "render/text_render/text_render.h"
#include "timeline/feedback/feedback_state.h"
#include "timeline/room_for_one.h"
#include "timeline/tween/ease.h"
#include "timeline/tween/tween.h"
#include "ui/components/ui_components.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "assets/prefab/prefab.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// NUMBER_BYTES bounds every formatted number text, matching the 128-byte cap inside
// Feedback_FormatNumber. POPUPS_PER_UPDATE caps how many expired popups one update destroys.
// TEXTS_PER_BATCH is how many counter texts are gathered under one lock.
enum { NUMBER_BYTES = 128, POPUPS_PER_UPDATE = 64, TEXTS_PER_BATCH = 32 };

// What every action of one firing needs to know.
struct Firing {
    App* app;
    FeedbackState* st;
    Entity self;         // the player's entity
    // Component id of the player on self; with self it finds the player again after an action may
    // have changed the world.
    uint32_t player_id;
    Entity target;
    bool ui;             // the target has a RectTransform
    float intensity;     // of the play
    // Kept apart from intensity so a Play Feedbacks item can divide it back out of the play's
    // intensity.
    float own_intensity; // the player's intensity field
    uint8_t unscaled;
    // Set by a value play; counters and popups then use value in place of the item's own numbers.
    uint8_t has_value;
    float value;
    // The number the player's last counter ran to, where the next value counter starts.
    float last_count;
};

// Looked up by entity and component id on each call, so callers get a fresh pointer after anything
// that may change the entity's components.
FeedbackPlayer* Lookup(App* app, Entity entity, uint32_t id) {
    return static_cast<FeedbackPlayer*>(Component_FindById(app, entity, KST_TYPE_FEEDBACK_PLAYER, id));
}

bool Has(App* app, Entity entity, int32_t type) { return Component_Has(app, entity, type) != 0; }

// The player's id, unscaled flag and the item's ease; the player's tweens carry that id.
TweenHandle Settings(const Firing& f, const FeedbackItem& it, TweenHandle tween) {
    Tween_SetId(f.app, tween, Feedback_TweenId(f.player_id));
    Tween_SetUnscaled(f.app, tween, f.unscaled);
    return Tween_SetEase(f.app, tween, uint32_t(it.ease));
}

void YoyoLoops(const Firing& f, const FeedbackItem& it, TweenHandle tween) {
    if (it.yoyo) Tween_SetLoops(f.app, tween, 2, TWEEN_LOOP_YOYO);
}

// A yoyo plays out and back as two loops, so each leg gets half the duration and the whole still
// takes the item's duration: 0.2 s with yoyo gives 0.1 s out and 0.1 s back.
float HalfWhenYoyo(const FeedbackItem& it) { return it.yoyo ? it.duration * 0.5f : it.duration; }

void Punch(const Firing& f, const FeedbackItem& it, int value_type, const float strength[3]) {
    Settings(f, it, Tween_Punch(f.app, f.target, value_type, strength, it.duration, it.vibrato, it.elasticity));
}

void Shake(const Firing& f, const FeedbackItem& it, int value_type) {
    // Shake strengths scale with the play's intensity: a vector of (0.15, 0.15, 0) at intensity 2
    // shakes by 0.3 on x and y.
    const float strength[3] = {it.vector[0] * f.intensity, it.vector[1] * f.intensity, it.vector[2] * f.intensity};
    Settings(f, it, Tween_Shake(f.app, f.target, value_type, strength, it.duration, it.vibrato, it.elasticity, 1));
}

// A value tween to the item's vector, replacing the target's earlier ones of that value.
void ValueTo(const Firing& f, const FeedbackItem& it, int value_type) {
    Tween_KillTo(f.app, f.target, value_type, 0);
    const float end[4] = {it.vector[0], it.vector[1], it.vector[2], 0};
    const TweenHandle tween = Tween_To(f.app, f.target, value_type, end, HalfWhenYoyo(it));
    Tween_SetRelative(f.app, tween, it.relative);
    YoyoLoops(f, it, Settings(f, it, tween));
}

void FloatTo(const Firing& f, const FeedbackItem& it, int value_type, float value) {
    const float end[4] = {value, 0, 0, 0};
    YoyoLoops(f, it, Settings(f, it, Tween_To(f.app, f.target, value_type, end, HalfWhenYoyo(it))));
}

void PlaySound(const Firing& f, const FeedbackItem& it) {
    if (!it.clip) return;
    const float r1 = Feedback_Random(f.st), r2 = Feedback_Random(f.st);
    // Intensity above 1 never makes a sound louder than the item says.
    const float loudness = f.intensity < 1 ? f.intensity : 1;
    // Volume is a random point in range1 scaled by the capped intensity: range1 (0.8, 1.0), a draw
    // of 0.5 and intensity 0.5 give 0.9 × 0.5 = 0.45.
    const float volume = (it.range1[0] + r1 * (it.range1[1] - it.range1[0])) * loudness;
    // Pitch is a random point in range2 and ignores intensity; the default 0.95-1.05 varies it by
    // up to 5 percent.
    const float pitch = it.range2[0] + r2 * (it.range2[1] - it.range2[0]);
    // The target's own AudioSource plays the clip when it has one; otherwise the 2D one-shot call
    // is used.
    if (Has(f.app, f.target, KST_TYPE_AUDIO_SOURCE)) Audio_PlayOneShotPitched(f.app, f.target, it.clip, volume, pitch);
    else Audio_PlayOneShot2D(f.app, it.clip, volume, pitch);
}

bool HasText(App* app, Entity entity) {
    return Has(app, entity, KST_TYPE_UI_TEXT) || Has(app, entity, KST_TYPE_TEXT_RENDERER);
}

void StartCounter(const Firing& f, const FeedbackItem& it) {
    // With a value play the count continues from the last counted number: last 40 and value 55
    // count 40 to 55, and a next value of 70 counts 55 to 70. Without a value it runs from amount
    // to vector[0].
    const float from = f.has_value ? f.last_count : it.amount;
    const float to = f.has_value ? f.value : it.vector[0];
    {
        std::lock_guard<std::mutex> lock(f.st->mutex);
        std::vector<FeedbackCounter>& counters = f.st->counters;
        // A counter already running on this target is dropped first, so one target shows one
        // count; the removed slot is refilled from the back and checked again without advancing i.
        for (size_t i = 0; i < counters.size();) {
            if (counters[i].target != f.target) {
                i++;
                continue;
            }
            counters[i] = counters.back();
            counters.pop_back();
        }
        FeedbackCounter c{f.target, f.player_id, from, to, 0, it.duration, it.ease, it.count, f.unscaled, {}};
        // The format is cut to the counter's buffer and terminated in case the item's text fills
        // it.
        memcpy(c.format, it.text, sizeof c.format);
        c.format[FEEDBACK_TEXT_BYTES - 1] = 0;
        if (Vector_RoomForOne(counters, 16)) counters.push_back(c);  // else the count is not kept running
    }
    char number[NUMBER_BYTES];
    // The starting number is written at once, after the lock is released, so the text shows before
    // the first update steps the counter.
    Feedback_FormatNumber(number, sizeof number, it.text, from, it.count);
    Feedback_WriteText(f.app, f.target, number);
    // The player is looked up again and, if still there, remembers the end value as the start of
    // its next value play.
    if (FeedbackPlayer* p = Lookup(f.app, f.self, f.player_id)) p->last_count_value = to;
}

void SpawnPopup(const Firing& f, const FeedbackItem& it) {
    App* app = f.app;
    // The popup is made under the target's parent, so the target's position values can be reused
    // in the same space.
    const Entity popup = Prefab_Instantiate(app, it.prefab, Transform_GetParent(app, f.target));
    if (!popup) return;
    // Horizontal jitter is uniform in plus or minus range1[1]: the default 0.2 places the popup up
    // to 0.2 left or right of the offset.
    const float jitter = (2 * Feedback_Random(f.st) - 1) * it.range1[1];
    const auto* own_rect = static_cast<const RectTransform*>(Component_Get(app, f.target, KST_TYPE_RECT_TRANSFORM));
    auto* rect = static_cast<RectTransform*>(Component_Get(app, popup, KST_TYPE_RECT_TRANSFORM));
    // Both need a RectTransform to be placed in anchored space; otherwise Transform positions are
    // used, and nothing is placed when either lacks a Transform.
    const bool in_rects = own_rect && rect;
    if (in_rects) {
        rect->anchored_position[0] = own_rect->anchored_position[0] + it.vector[0] + jitter;
        rect->anchored_position[1] = own_rect->anchored_position[1] + it.vector[1];
    } else {
        const auto* own = static_cast<const Transform*>(Component_Get(app, f.target, KST_TYPE_TRANSFORM));
        auto* placed = static_cast<Transform*>(Component_Get(app, popup, KST_TYPE_TRANSFORM));
        if (own && placed) {
            placed->position[0] = own->position[0] + it.vector[0] + jitter;
            placed->position[1] = own->position[1] + it.vector[1];
            placed->position[2] = own->position[2] + it.vector[2];
        }
    }
    // Only a non-empty text gets a number written, so an empty format leaves the prefab's own
    // text; a value play's number is used over amount.
    if (it.text[0]) {
        char number[NUMBER_BYTES];
        Feedback_FormatNumber(number, sizeof number, it.text, f.has_value ? f.value : it.amount, it.count);
        Feedback_WriteText(app, popup, number);
    }
    if (it.duration <= 0) return;  // stays, untracked
    // Over its lifetime the popup rises by range1[0] from where it was placed, easing out.
    const float rise[4] = {0, it.range1[0], 0, 0};
    const TweenHandle move =
        Tween_To(app, popup, in_rects ? TWEEN_ANCHORED_POSITION : TWEEN_POSITION, rise, it.duration);
    Tween_SetRelative(app, move, 1);
    Tween_SetEase(app, move, EASE_OUT_QUAD);
    Tween_SetUnscaled(app, move, f.unscaled);
    // The fade to 0 starts at 60 percent of the lifetime and lasts the other 40, so it ends with
    // the lifetime: 0.8 s fades from 0.48 s to 0.8 s.
    const TweenHandle fade = Tween_Fade(app, popup, 0, 0.4f * it.duration);
    Tween_SetDelay(app, fade, 0.6f * it.duration);
    Tween_SetUnscaled(app, fade, f.unscaled);
    // The popup is tracked so StepPopups can destroy it once its lifetime runs out.
    std::lock_guard<std::mutex> lock(f.st->mutex);
    // A list that cannot grow leaves the popup untracked: it stays, as one without a lifetime.
    if (Vector_RoomForOne(f.st->popups, 16)) f.st->popups.push_back({popup, it.duration, f.unscaled});
}

// The action of one item on its target.
void Act(const Firing& f, const FeedbackItem& it) {
    App* app = f.app;
    const Entity t = f.target;
    const float I = f.intensity;
    // A target with a RectTransform moves in anchored position, any other in its transform
    // position.
    const int moved = f.ui ? TWEEN_ANCHORED_POSITION : TWEEN_POSITION;
    // Intensity scales this strength for the three punches; other types read their own fields.
    const float strength[3] = {it.vector[0] * I, it.vector[1] * I, it.vector[2] * I};
    switch (it.type) {
        case FEEDBACK_SCALE_PUNCH: Punch(f, it, TWEEN_SCALE, strength); break;
        case FEEDBACK_POSITION_PUNCH: Punch(f, it, moved, strength); break;
        case FEEDBACK_ROTATION_PUNCH: Punch(f, it, TWEEN_ROTATION, strength); break;
        case FEEDBACK_SQUASH_STRETCH: {
            // Scale x grows by what y loses: amount 0.25 at intensity 2 punches by (0.5, -0.5, 0).
            const float a = it.amount * I, squash[3] = {a, -a, 0};
            Punch(f, it, TWEEN_SCALE, squash);
            break;
        }
        case FEEDBACK_POSITION_SHAKE: Shake(f, it, moved); break;
        case FEEDBACK_ROTATION_SHAKE: Shake(f, it, TWEEN_ROTATION); break;
        case FEEDBACK_SCALE_SHAKE: Shake(f, it, TWEEN_SCALE); break;
        case FEEDBACK_SCALE_TO: ValueTo(f, it, TWEEN_SCALE); break;
        case FEEDBACK_MOVE_TO: ValueTo(f, it, moved); break;
        case FEEDBACK_ROTATE_TO: ValueTo(f, it, TWEEN_ROTATION); break;
        case FEEDBACK_FADE:
            // Fade and Color kill earlier alpha or color tweens on the target before starting, as
            // ValueTo does.
            Tween_KillTo(app, t, TWEEN_ALPHA, 0);
            YoyoLoops(f, it, Settings(f, it, Tween_Fade(app, t, it.amount, HalfWhenYoyo(it))));
            break;
        case FEEDBACK_COLOR:
            Tween_KillTo(app, t, TWEEN_COLOR, 0);
            YoyoLoops(f, it, Settings(f, it, Tween_Color(app, t, it.color[0], it.color[1], it.color[2], it.color[3],
                                                         HalfWhenYoyo(it))));
            break;
        // Hit stop and slow motion go to the time system, not a tween; slow motion passes range1
        // where hit stop passes zeros.
        case FEEDBACK_HIT_STOP: Time_AddEffect(app, it.amount, 0, it.duration, 0); break;
        case FEEDBACK_SLOW_MOTION: Time_AddEffect(app, it.amount, it.range1[0], it.duration, it.range1[1]); break;
        case FEEDBACK_CAMERA_SHAKE:
            // Camera shake, particles, text count, animator trigger and play feedbacks need a
            // component on the target and warn once per type when it is missing.
            if (Has(app, t, KST_TYPE_CAMERA_IMPULSE_SOURCE)) CameraImpulse_GenerateWithForce(app, t, it.amount * I);
            else Feedback_Warn(f.st, it.type, "Camera Impulse Source");
            break;
        case FEEDBACK_SOUND: PlaySound(f, it); break;
        case FEEDBACK_PARTICLES:
            // A positive count emits that many particles at once; zero or less plays the system
            // instead.
            if (!Has(app, t, KST_TYPE_PARTICLE_SYSTEM)) Feedback_Warn(f.st, it.type, "Particle System");
            else if (it.count > 0) ParticleSystem_Emit(app, t, it.count);
            else ParticleSystem_Play(app, t, 1);
            break;
        case FEEDBACK_LIGHT_INTENSITY: FloatTo(f, it, TWEEN_LIGHT_INTENSITY, it.amount); break;
        case FEEDBACK_VOLUME_WEIGHT: FloatTo(f, it, TWEEN_VOLUME_WEIGHT, it.amount); break;
        case FEEDBACK_TEXT_COUNT:
            if (HasText(app, t)) StartCounter(f, it);
            else Feedback_Warn(f.st, it.type, "UIText / TextRenderer");
            break;
        case FEEDBACK_SPAWN_PREFAB:
            if (it.prefab) SpawnPopup(f, it);
            break;
        // An amount of 0.5 or more activates, less deactivates; the default amount 1 activates.
        case FEEDBACK_SET_ACTIVE: Entity_SetActive(app, t, it.amount >= 0.5f); break;
        case FEEDBACK_ANIMATOR_TRIGGER:
            if (!it.text[0]) break;
            if (Has(app, t, KST_TYPE_ANIMATOR)) Animator_SetTrigger(app, t, it.text);
            else Feedback_Warn(f.st, it.type, "Animator");
            break;
        case FEEDBACK_MESSAGE:
            // The event carries the player's entity, not the target, as its payload.
            if (it.text[0]) Event_Emit(app, it.text, &f.self, int32_t(sizeof f.self));
            break;
        // The play's intensity is divided by this player's own intensity unless that is 0 or less:
        // play intensity 2 on a player of intensity 0.5 requests 4. The value play's value goes
        // along.
        case FEEDBACK_PLAY_FEEDBACKS:
            // Queued, so a player playing itself replays in the next update, never recursively.
            if (Has(app, t, KST_TYPE_FEEDBACK_PLAYER))
                Feedback_Request(app, t, f.own_intensity > 0 ? I / f.own_intensity : I, f.has_value, f.value);
            else Feedback_Warn(f.st, it.type, "Feedback Player");
            break;
        default: break;
    }
}

// Counter texts are collected under the lock and written after it, a fixed
// batch at a time: nothing is allocated, so no final text can be lost to a
// failed growth.
struct TextWrite {
    Entity entity;
    char text[NUMBER_BYTES];
};

struct TextBatch {
    TextWrite writes[TEXTS_PER_BATCH];
    int32_t count;
};

// The caller keeps count below TEXTS_PER_BATCH; CountersInBatches checks that before each visit,
// and a visit adds at most one text.
void TextBatch_Add(TextBatch* batch, const FeedbackCounter& c, float value) {
    TextWrite& w = batch->writes[batch->count++];
    w.entity = c.target;
    Feedback_FormatNumber(w.text, NUMBER_BYTES, c.format, value, c.decimals);
}

void TextBatch_Write(App* app, TextBatch* batch) {
    // Runs with no lock held, since texts are written into components; the batch is then emptied
    // for reuse.
    for (int32_t i = 0; i < batch->count; i++) Feedback_WriteText(app, batch->writes[i].entity, batch->writes[i].text);
    batch->count = 0;
}

// Walks the counters under the lock, a batch of texts at a time, and writes
// each batch after unlocking. `visit` may add the counter's text and returns
// whether the counter is removed; `last` runs under the final lock. Only the
// main thread changes the counters, so the position reached stays valid
// while the lock is released.
template <typename Visit, typename Last>
void CountersInBatches(App* app, FeedbackState* st, Visit visit, Last last) {
    TextBatch batch;
    batch.count = 0;
    size_t next = 0;
    bool more = true;
    while (more) {
        {
            std::lock_guard<std::mutex> lock(st->mutex);
            std::vector<FeedbackCounter>& counters = st->counters;
            // Stopping at a full batch means no visit can overflow it; with 70 counters each
            // adding a text, three passes write 32, 32 and 6 texts.
            while (next < counters.size() && batch.count < TEXTS_PER_BATCH) {
                if (!visit(counters[next], &batch)) {
                    next++;
                    continue;
                }
                // A removed counter is replaced by the last one, which is visited next without
                // advancing.
                counters[next] = counters.back();
                counters.pop_back();
            }
            more = next < counters.size();
            // last runs only in the pass that reaches the end, still under the lock.
            if (!more) last();
        }
        TextBatch_Write(app, &batch);
    }
}

// Counts the popups down (under the lock) and collects those whose lifetime
// ended, at most POPUPS_PER_UPDATE; the rest are collected in a later update.
void StepPopups(App* app, FeedbackState* st, float dt, float unscaled_dt, Entity* expired, int32_t* expired_count) {
    std::vector<FeedbackPopup>& popups = st->popups;
    // Runs under the lock, as the last step of the counter walk in Feedback_StepRunning.
    for (size_t i = 0; i < popups.size();) {
        FeedbackPopup& p = popups[i];
        // Each popup counts down on its own clock; unscaled ones use real time.
        p.remaining -= p.unscaled ? unscaled_dt : dt;
        const bool alive = Entity_IsAlive(app, p.entity);
        if (alive && p.remaining > 0) {
            i++;
            continue;
        }
        // A popup whose entity is already gone is dropped from the list without being collected.
        if (alive) {
            // Past POPUPS_PER_UPDATE an expired popup stays listed with remaining at or below
            // zero, so it is collected in a later update.
            if (*expired_count == POPUPS_PER_UPDATE) {
                i++;  // collected in a later update
                continue;
            }
            expired[(*expired_count)++] = p.entity;
        }
        // Swapped with the last and this index rechecked, as in the counter loops.
        popups[i] = popups.back();
        popups.pop_back();
    }
}

}  // namespace

// A xorshift step (shifts 13, 17 and 5) on the state's seed; a zero state is set to a fixed
// nonzero seed instead, since xorshift would stay at zero forever.
float Feedback_Random(FeedbackState* st) {
    uint32_t s = st->random;
    if (s == 0) {
        s = 0x87985AA5u;
    } else {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
    }
    st->random = s;
    // The top 24 bits over 2^24 give a value in [0, 1): the largest state gives 16777215 /
    // 16777216, just below 1.
    return float(s >> 8) * (1.0f / 16777216.0f);
}

void Feedback_Warn(FeedbackState* st, int32_t type, const char* missing) {
    if (type < 0 || type >= FEEDBACK_TYPE_COUNT) return;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        // The flag is checked and set under the lock so two threads cannot both log; the log is
        // written after unlocking, and Feedback_ClearWorld resets the flags.
        if (st->warned[type]) return;
        st->warned[type] = 1;
    }
    KST_Log(KST_LOG_WARNING, "Feedback Player: %s geri bildirimi: hedefte %s yok (bir kez yazilir)",
            Feedback_TypeName(type), missing);
}

void Feedback_FormatNumber(char* out, int32_t size, const char* format, float value, int32_t decimals) {
    if (!out || size <= 0) return;
    // The result is capped at 128 bytes even when out is larger.
    const int32_t limit = size < NUMBER_BYTES ? size : NUMBER_BYTES;
    char number[64];
    // Decimals are clamped to 0-6: 9 formats like 6, and -1 like 0.
    const int places = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
    snprintf(number, sizeof number, "%.*f", places, double(value));
    if (!format || !format[0]) {
        snprintf(out, size_t(limit), "%s", number);
        return;
    }
    // The format is the author's text: copied, never handed to printf.
    int32_t n = 0;
    for (const char* p = format; *p && n < limit - 1;) {
        // Each "{0}" becomes the number and any other character is copied: format "+{0} pts",
        // value 12.5 and 1 decimal give "+12.5 pts". Copying stops one byte short of the limit to
        // leave room for the terminator.
        if (p[0] == '{' && p[1] == '0' && p[2] == '}') {
            for (const char* q = number; *q && n < limit - 1; q++) out[n++] = *q;
            p += 3;
        } else {
            out[n++] = *p++;
        }
    }
    out[n] = 0;
}

void Feedback_WriteText(App* app, Entity entity, const char* text) {
    // A UIText takes precedence over a TextRenderer on the same entity; the text is cut to the
    // component's buffer.
    if (UIText* ui = static_cast<UIText*>(Component_Get(app, entity, KST_TYPE_UI_TEXT))) {
        snprintf(ui->text, sizeof ui->text, "%s", text);
    } else if (auto* world = static_cast<TextRenderer*>(Component_Get(app, entity, KST_TYPE_TEXT_RENDERER))) {
        snprintf(world->text, sizeof world->text, "%s", text);
    }
}

void Feedback_FireDue(App* app, Entity entity, uint32_t player_id) {
    FeedbackState* st = app ? app->feedback : nullptr;
    FeedbackPlayer* p = Lookup(app, entity, player_id);
    // Returns when nothing is pending.
    if (!st || !p || !p->pending) return;
    FeedbackItem items[FEEDBACK_MAX_ITEMS];
    // Items are copied out, so each action runs without the store's lock held and sees this play's
    // items even if the list changes.
    const int32_t n = FeedbackList_Get(app, uint32_t(p->feedbacks), items, FEEDBACK_MAX_ITEMS);
    for (int32_t i = 0; i < n; i++) {
        const FeedbackItem& it = items[i];
        const uint32_t bit = 1u << i;
        // An item fires once its delay has passed; its bit is cleared before the chance roll, so a
        // failed roll is not retried in this play.
        if (!(p->pending & bit) || it.delay > p->elapsed) continue;
        p->pending &= ~bit;
        // A chance below 1 fires with that probability: 0.25 fires when the draw is below 0.25.
        if (it.chance < 1 && !(Feedback_Random(st) < it.chance)) continue;
        Entity target = entity;
        // A non-negative target indexes the player's targets list; an index past its end, an empty
        // slot or a dead entity warns once and skips the item.
        if (it.target >= 0) {
            int32_t count = 0;
            const Entity* targets = EntityList_Get(app, p->targets, &count);
            target = targets && it.target < count ? targets[it.target] : 0;
            if (!target || !Entity_IsAlive(app, target)) {
                Feedback_Warn(st, it.type, "obje (Targets listesindeki yeri bos)");
                continue;
            }
        }
        // The firing copies the player's fields now, as the player pointer may not survive the
        // action.
        const Firing f{app,          st,          entity,      player_id,    target,
                       Has(app, target, KST_TYPE_RECT_TRANSFORM), p->play_intensity, p->intensity,
                       p->unscaled,  p->has_value, p->play_value, p->last_count_value};
        Act(f, it);
        if (!(p = Lookup(app, entity, player_id))) return;  // the item may have changed the world
    }
}

void Feedback_StopCounters(App* app, uint32_t player_id, int complete) {
    FeedbackState* st = app ? app->feedback : nullptr;
    if (!st) return;
    // Drops every counter of the player; with complete each one's final number is written,
    // otherwise its text stays where it stopped.
    CountersInBatches(
        app, st,
        [&](FeedbackCounter& c, TextBatch* batch) {
            if (c.player_id != player_id) return false;
            if (complete) TextBatch_Add(batch, c, c.to);
            return true;
        },
        [] {});
}

void Feedback_StepRunning(App* app, float dt, float unscaled_dt) {
    FeedbackState* st = app ? app->feedback : nullptr;
    if (!st) return;
    Entity expired[POPUPS_PER_UPDATE];
    int32_t expired_count = 0;
    CountersInBatches(
        app, st,
        [&](FeedbackCounter& c, TextBatch* batch) {
            // A counter whose target is gone is removed without writing.
            if (!Entity_IsAlive(app, c.target)) return true;
            c.elapsed += c.unscaled ? unscaled_dt : dt;
            // Progress t is elapsed over duration and the value eases from from to to: 0 to 100
            // over 0.6 s at 0.3 s gives 100 × Ease(0.5). A duration of 0 or less writes to at
            // once.
            float t = 1, value = c.to;
            if (c.duration > 0) {
                t = c.elapsed / c.duration;
                if (t < 1) value = c.from + (c.to - c.from) * Ease_Evaluate(c.ease, t);
            }
            TextBatch_Add(batch, c, value);
            // At t of 1 or more the exact end value is written and the counter is removed.
            return t >= 1;
        },
        [&] { StepPopups(app, st, dt, unscaled_dt, expired, &expired_count); });
    // Expired popups lose their tweens and are destroyed only after the lock is released.
    for (int32_t i = 0; i < expired_count; i++) {
        Tween_KillTarget(app, expired[i], 0);
        Entity_Destroy(app, expired[i]);
    }
}
