// The FeedbackPlayer component: its field table and hooks, the request queue,
// the per-frame update with the play_on triggers, play, stop and cooldowns,
// and the queries and editing calls.

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/app.h"
#include "core/input/input.h"
#include "core/time/time.h"
#include "timeline/feedback/feedback_state.h"
#include "timeline/room_for_one.h"
#include "timeline/tween/tween.h"
#include "ui/ui.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Maps each serialized field name and kind to its offset in FeedbackPlayer; feedback_player_desc
// takes this table and gets its entry count from sizeof, so adding a row here is enough to
// register a new field.
const KST_FieldDesc feedback_player_fields[] = {
    {"feedbacks", FIELD_FEEDBACKS, offsetof(FeedbackPlayer, feedbacks)},
    {"targets", FIELD_ENTITY_LIST, offsetof(FeedbackPlayer, targets)},
    {"play_on", FIELD_INT, offsetof(FeedbackPlayer, play_on)},
    {"intensity", FIELD_FLOAT, offsetof(FeedbackPlayer, intensity)},
    {"cooldown", FIELD_FLOAT, offsetof(FeedbackPlayer, cooldown)},
    {"unscaled", FIELD_BOOL, offsetof(FeedbackPlayer, unscaled)},
    {"restart", FIELD_BOOL, offsetof(FeedbackPlayer, restart)},
};

// REQUESTS_PER_UPDATE caps how many queued requests one update applies, and the rest wait for
// later updates. PLAYERS_PER_ENTITY caps the players looked at per entity. LISTED_ON_STACK is the
// largest active count listed without heap memory. PARENT_STEPS bounds the walk up the hierarchy.
enum { REQUESTS_PER_UPDATE = 64, PLAYERS_PER_ENTITY = 16, LISTED_ON_STACK = 256, PARENT_STEPS = 64 };
// A play_on of 0, a negative value or one above 7 matches no trigger, so such a player plays only
// on request.
enum { PLAY_ON_FIRST_UPDATE = 1, PLAY_ON_ENABLE = 2, PLAY_ON_ENTER = 3, PLAY_ON_EXIT = 4, PLAY_ON_PRESS = 5,
       PLAY_ON_RELEASE = 6, PLAY_ON_CLICK = 7 };

FeedbackPlayer* Lookup(App* app, Entity entity, uint32_t id) {
    return static_cast<FeedbackPlayer*>(Component_FindById(app, entity, KST_TYPE_FEEDBACK_PLAYER, id));
}

// A null player gives id 0, which every caller treats as no player.
uint32_t IdOf(App* app, const FeedbackPlayer* player) {
    return player ? Component_IdOf(app, KST_TYPE_FEEDBACK_PLAYER, player) : 0;
}

// Requests are only queued here and applied by HandleRequests at the start of the next update, so
// no caller ever runs a play directly.
void Enqueue(App* app, const FeedbackRequest& request) {
    FeedbackState* st = Feedback_State(app);
    if (!st || !request.entity) return;
    std::lock_guard<std::mutex> lock(st->mutex);
    if (Vector_RoomForOne(st->requests, 32)) st->requests.push_back(request);  // else the request is dropped
}

// Play length from the items: the latest end over the enabled items, a slow
// motion counting its ramps too.
float DurationOf(const FeedbackItem* items, int32_t n, uint32_t* pending) {
    // Example: an item with delay 0.5 and duration 1 ends at 1.5, and a slow motion with delay 0,
    // duration 2 and range1 {0.25, 0.5} ends at 2.75, so the duration is 2.75. Negative parts
    // count as 0 and disabled items are ignored. Bit i of the mask marks enabled item i as still
    // to fire.
    float duration = 0;
    uint32_t mask = 0;
    for (int32_t i = 0; i < n; i++) {
        const FeedbackItem& it = items[i];
        if (!it.enabled) continue;
        mask |= 1u << i;
        float end = it.delay + (it.duration > 0 ? it.duration : 0);
        if (it.type == FEEDBACK_SLOW_MOTION)
            end += (it.range1[0] > 0 ? it.range1[0] : 0) + (it.range1[1] > 0 ? it.range1[1] : 0);
        if (end > duration) duration = end;
    }
    if (pending) *pending = mask;
    return duration;
}

// Also clears pending, so AdvanceStep will not wait on unfired items. Tweens are found by the
// player's tagged tween id, and complete is passed on to both the tween kill and the counter stop.
void StopPlayer(App* app, Entity entity, uint32_t id, int complete) {
    FeedbackPlayer* p = Lookup(app, entity, id);
    if (!p) return;
    p->playing = 0;
    p->pending = 0;
    Tween_KillId(app, Feedback_TweenId(id), complete);
    Feedback_StopCounters(app, id, complete);
}

void PlayPlayer(App* app, Entity entity, uint32_t id, float intensity, int has_value, float value) {
    FeedbackPlayer* p = Lookup(app, entity, id);
    if (!p) return;
    const double now = app->time ? double(app->time->time) : 0.0;
    // Cooldown check. With cooldown 0.5, last play at 2.0 and now 2.3, 0.5 > 0.3 and the play is
    // ignored. A last_play_time of 0 means the player never played.
    if (p->cooldown > 0 && p->last_play_time > 0 && double(p->cooldown) > now - p->last_play_time) return;
    if (p->playing) {
        // With restart off, a play that arrives while playing is dropped. Otherwise the running
        // play is stopped as completed.
        if (!p->restart) return;
        StopPlayer(app, entity, id, 1);
        // Stopping may change the component pool, so the record is looked up again by id.
        if (!(p = Lookup(app, entity, id))) return;
    }
    // A play at time 0 stores 1e-9 so that the cooldown test above still sees a previous play.
    p->last_play_time = now > 0 ? now : 1e-9;
    p->elapsed = 0;
    p->playing = 1;
    // The same update's AdvanceStep would otherwise add dt right after the zero-time firing below,
    // so a play started by a request or a trigger begins counting time only on the following
    // update.
    p->skip_next_advance = 1;
    p->has_value = has_value ? 1 : 0;
    p->play_value = value;
    // The component's own intensity (1 by default from OnAdd) is scaled by the request's
    // intensity.
    p->play_intensity = p->intensity * intensity;
    FeedbackItem items[FEEDBACK_MAX_ITEMS];
    const int32_t n = FeedbackList_Get(app, uint32_t(p->feedbacks), items, FEEDBACK_MAX_ITEMS);
    p->duration = DurationOf(items, n, &p->pending);
    // Items with no delay fire at once here instead of waiting a frame.
    Feedback_FireDue(app, entity, id);
}

// Whether the entity is the player's entity or lies below it.
bool Within(App* app, Entity entity, Entity root) {
    // Walks at most 65 entities up the parent chain and stops at a null parent, so a cycle or a
    // very deep hierarchy ends as not within.
    for (int step = 0; entity && step <= PARENT_STEPS; step++) {
        if (entity == root) return true;
        entity = Transform_GetParent(app, entity);
    }
    return false;
}

// Sampled once per update and shared by every player; it stays zeroed when triggers are off.
struct Pointer {
    Entity hovered, pressed;
    bool went_down, went_up;
};

void TriggerStep(App* app, Entity entity, uint32_t id, const Pointer& pointer) {
    FeedbackPlayer* p = Lookup(app, entity, id);
    if (!p) return;
    const int32_t mode = p->play_on;
    bool first = false, enable = false;
    // Disabled records get seen_since_enabled reset each update, so each re-enable yields one
    // enable event. awoken is never reset here, so first happens once per component, on the same
    // update as its first enable.
    if (!p->seen_since_enabled) {
        p->seen_since_enabled = 1;
        enable = true;
        if (!p->awoken) {
            p->awoken = 1;
            first = true;
        }
    } else if (!p->awoken) {
        p->awoken = 1;
        first = true;
    }
    if ((enable && mode == PLAY_ON_ENABLE) || (first && mode == PLAY_ON_FIRST_UPDATE)) {
        PlayPlayer(app, entity, id, 1, 0, 0);
        return;
    }
    // Modes 3 and up depend on the pointer; a hovered or pressed child counts as the player's
    // entity.
    if (mode < PLAY_ON_ENTER) return;
    const bool hover = pointer.hovered && Within(app, pointer.hovered, entity);
    const bool press = pointer.pressed && Within(app, pointer.pressed, entity);
    bool plays = false;
    switch (mode) {
        // Enter and exit compare against pointer_inside from the previous update, so each fires
        // once per crossing.
        case PLAY_ON_ENTER: plays = hover && !p->pointer_inside; break;
        case PLAY_ON_EXIT: plays = !hover && p->pointer_inside; break;
        case PLAY_ON_PRESS: plays = press && pointer.went_down; break;
        case PLAY_ON_RELEASE: plays = press && pointer.went_up; break;
        // A click needs the press target inside and the release to happen while the pointer is
        // still over the entity.
        case PLAY_ON_CLICK: plays = press && pointer.went_up && hover; break;
        default: return;
    }
    // Tracked for every pointer mode, so a switch to enter or exit starts from the true state.
    p->pointer_inside = hover ? 1 : 0;
    if (plays) PlayPlayer(app, entity, id, 1, 0, 0);
}

void AdvanceStep(App* app, Entity entity, uint32_t id, float dt, float unscaled_dt) {
    FeedbackPlayer* p = Lookup(app, entity, id);
    if (!p || !p->playing) return;
    if (p->skip_next_advance) {
        p->skip_next_advance = 0;
        return;
    }
    p->elapsed += p->unscaled ? unscaled_dt : dt;
    Feedback_FireDue(app, entity, id);
    // The play ends only once every enabled item has fired and elapsed has reached the duration.
    // The record is looked up again because firing may change the pool.
    if ((p = Lookup(app, entity, id)) && p->pending == 0 && p->elapsed >= p->duration) p->playing = 0;
}

// The ids of the entity's players (at most 16).
int32_t PlayerIds(App* app, Entity entity, uint32_t* ids) {
    // Record pointers are turned into ids before any stop runs, since stopping may change the
    // pool. n is clamped in case GetAll reports more than fit.
    void* records[PLAYERS_PER_ENTITY];
    int32_t n = Component_GetAll(app, entity, KST_TYPE_FEEDBACK_PLAYER, records, PLAYERS_PER_ENTITY);
    if (n > PLAYERS_PER_ENTITY) n = PLAYERS_PER_ENTITY;
    for (int32_t i = 0; i < n; i++) ids[i] = Component_IdOf(app, KST_TYPE_FEEDBACK_PLAYER, records[i]);
    return n;
}

void HandleRequests(App* app, FeedbackState* st) {
    FeedbackRequest batch[REQUESTS_PER_UPDATE];
    size_t count;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        // With 100 queued, 64 are taken now and 36 on the next update. The batch is copied out so
        // the mutex is released before any play fires into other subsystems.
        count = st->requests.size() < size_t(REQUESTS_PER_UPDATE) ? st->requests.size() : size_t(REQUESTS_PER_UPDATE);
        if (count == 0) return;
        memcpy(batch, st->requests.data(), sizeof(FeedbackRequest) * count);
        st->requests.erase(st->requests.begin(), st->requests.begin() + ptrdiff_t(count));
    }
    for (size_t i = 0; i < count; i++) {
        const FeedbackRequest& r = batch[i];
        if (!Entity_IsAlive(app, r.entity)) continue;
        // A stop applies to every player on the entity, up to 16.
        if (r.stop) {
            uint32_t ids[PLAYERS_PER_ENTITY];
            const int32_t n = PlayerIds(app, r.entity, ids);
            for (int32_t k = 0; k < n; k++) StopPlayer(app, r.entity, ids[k], r.complete);
            continue;
        }
        // Without an id the entity's player is looked up with id 0 and turned into its id. No
        // player gives 0, and the request is skipped.
        const uint32_t id = r.component_id ? r.component_id : IdOf(app, Lookup(app, r.entity, 0));
        if (id) PlayPlayer(app, r.entity, id, r.intensity, r.has_value, r.value);
    }
}

struct Listed {
    Entity entity;
    uint32_t id;
};

void Update(App* app, float dt, float unscaled_dt, bool triggers) {
    if (!app || !app->feedback || !app->world) return;
    HandleRequests(app, app->feedback);

    const int32_t count = Component_Count(app, KST_TYPE_FEEDBACK_PLAYER);
    const int32_t active = Component_ActiveCount(app, KST_TYPE_FEEDBACK_PLAYER);
    auto* records = static_cast<FeedbackPlayer*>(Component_Items(app, KST_TYPE_FEEDBACK_PLAYER));
    // Records from active to count are the disabled ones. Clearing their flags makes a re-enable
    // fire PLAY_ON_ENABLE again and re-evaluate enter and exit from outside.
    for (int32_t i = active; records && i < count; i++) records[i].pointer_inside = records[i].seen_since_enabled = 0;

    // Listed before anything plays: playing may change the pool. Without
    // memory for the list the players skip this update; counters and popups
    // still run.
    Listed on_stack[LISTED_ON_STACK];
    std::vector<Listed> on_heap;
    Listed* listed = on_stack;
    int32_t listed_count = active;
    // More players than fit on the stack need the heap. If that allocation fails, listed_count
    // becomes 0.
    if (active > LISTED_ON_STACK) {
        try {
            on_heap.resize(size_t(active));
            listed = on_heap.data();
        } catch (const std::bad_alloc&) {
            listed_count = 0;
        }
    }
    // entities and records are parallel arrays indexed like the pool.
    const Entity* entities = Component_Entities(app, KST_TYPE_FEEDBACK_PLAYER);
    for (int32_t i = 0; i < listed_count; i++)
        listed[i] = {entities[i], Component_IdOf(app, KST_TYPE_FEEDBACK_PLAYER, &records[i])};

    Pointer pointer{};
    if (triggers) {
        pointer.hovered = UI_GetPointerTarget(app);
        pointer.pressed = UI_GetPressTarget(app);
        pointer.went_down = Input_MouseButtonPressed(app, 1) != 0;
        pointer.went_up = Input_MouseButtonReleased(app, 1) != 0;
    }
    for (int32_t i = 0; i < listed_count; i++) {
        // FeedbackPlayers_Advance passes no triggers, so only time and firing advance.
        if (triggers) TriggerStep(app, listed[i].entity, listed[i].id, pointer);
        AdvanceStep(app, listed[i].entity, listed[i].id, dt, unscaled_dt);
    }
    // Runs even when no players were listed.
    Feedback_StepRunning(app, dt, unscaled_dt);
}

}  // namespace

const KST_TypeDesc feedback_player_desc = {
    "FeedbackPlayer", sizeof(FeedbackPlayer), alignof(FeedbackPlayer), 0, 0, 0, 1,
    feedback_player_fields, int32_t(sizeof feedback_player_fields / sizeof feedback_player_fields[0]), nullptr,
    nullptr, nullptr, FeedbackPlayer_OnAdd, FeedbackPlayer_OnRemove, nullptr, nullptr,
};

// Keeps the low 30 bits of the id and sets bit 30, so the result is always a positive int32.
// Example: id 5 becomes 0x40000005.
int32_t Feedback_TweenId(uint32_t component_id) { return int32_t((component_id & 0x3FFFFFFFu) | 0x40000000u); }

// ------------------------------------------------------------------- hooks

void FeedbackPlayer_OnAdd(App*, void* record, Entity) {
    FeedbackPlayer* p = static_cast<FeedbackPlayer*>(record);
    p->intensity = 1;
    p->restart = 1;
}

// Frees both lists and zeroes their handles so the record holds no stale handle afterwards.
void FeedbackPlayer_OnRemove(App* app, void* record, Entity) {
    FeedbackPlayer* p = static_cast<FeedbackPlayer*>(record);
    FeedbackList_Free(app, uint32_t(p->feedbacks));
    EntityList_Free(app, p->targets);
    p->feedbacks = 0;
    p->targets = 0;
}

// ------------------------------------------------------------------ update

void FeedbackPlayers_Update(App* app) {
    if (!app) return;
    // Without a time source each update uses a fixed 1/60 s for both scaled and unscaled time.
    const float step = 1.0f / 60.0f;
    if (!app->time) Update(app, step, step, true);
    else Update(app, app->time->delta, app->time->unscaled_delta, true);
}

// One dt stands for both scaled and unscaled time, and pointer triggers are skipped.
void FeedbackPlayers_Advance(App* app, float dt) { Update(app, dt, dt, false); }

// ----------------------------------------------------------------- requests

void FeedbackPlayer_Play(App* app, Entity entity) { Enqueue(app, {entity, 0, 0, 0, 0, 1, 0}); }

// Fields in order are entity, component_id, stop, complete, has_value, intensity and value; 0 as
// component_id selects the entity's player.
void FeedbackPlayer_PlayValue(App* app, Entity entity, float intensity, float value) {
    Enqueue(app, {entity, 0, 0, 0, 1, intensity, value});
}

// Targets one specific player by id. A null or unknown player yields id 0 and nothing is queued.
void FeedbackPlayer_PlayItem(App* app, Entity entity, FeedbackPlayer* player, float intensity) {
    const uint32_t id = IdOf(app, player);
    if (id) Enqueue(app, {entity, id, 0, 0, 0, intensity, 0});
}

// complete is reduced to 0 or 1 before it is queued.
void FeedbackPlayer_Stop(App* app, Entity entity, int complete) {
    Enqueue(app, {entity, 0, 1, uint8_t(complete != 0), 0, 0, 0});
}

// Play Feedbacks items queue through here, carrying the play's value.
void Feedback_Request(App* app, Entity entity, float intensity, int has_value, float value) {
    Enqueue(app, {entity, 0, 0, 0, uint8_t(has_value != 0), intensity, value});
}

// ------------------------------------------------------- queries and editing

int FeedbackPlayer_IsPlaying(App* app, Entity entity) {
    // Reports 1 if any of the entity's first 16 players is playing.
    void* records[PLAYERS_PER_ENTITY];
    int32_t n = Component_GetAll(app, entity, KST_TYPE_FEEDBACK_PLAYER, records, PLAYERS_PER_ENTITY);
    if (n > PLAYERS_PER_ENTITY) n = PLAYERS_PER_ENTITY;
    for (int32_t i = 0; i < n; i++)
        if (static_cast<FeedbackPlayer*>(records[i])->playing) return 1;
    return 0;
}

// Uses the same computation as a play but leaves pending untouched.
float FeedbackPlayer_Duration(App* app, const FeedbackPlayer* player) {
    if (!app || !player) return 0;
    FeedbackItem items[FEEDBACK_MAX_ITEMS];
    const int32_t n = FeedbackList_Get(app, uint32_t(player->feedbacks), items, FEEDBACK_MAX_ITEMS);
    return DurationOf(items, n, nullptr);
}

int32_t FeedbackPlayer_Add(App* app, Entity entity, const FeedbackItem* item) {
    FeedbackPlayer* p = static_cast<FeedbackPlayer*>(Component_Get(app, entity, KST_TYPE_FEEDBACK_PLAYER));
    if (!p || !item) return -1;
    FeedbackItem items[FEEDBACK_MAX_ITEMS];
    const uint32_t handle = uint32_t(p->feedbacks);
    const int32_t n = FeedbackList_Get(app, handle, items, FEEDBACK_MAX_ITEMS);
    // Returns the new item's index, or -1 when the list is full or storing fails.
    if (n >= FEEDBACK_MAX_ITEMS) return -1;
    items[n] = *item;
    // A used list always has a revision; 0 means none, unknown or freed.
    if (FeedbackList_Revision(app, handle) != 0)
        return FeedbackList_Set(app, handle, items, n + 1) ? n : -1;
    // With no live list a new one is created holding all n + 1 items, and its handle replaces the
    // field.
    const uint32_t created = FeedbackList_Create(app, items, n + 1);
    if (!created) return -1;
    p->feedbacks = int32_t(created);
    return n;
}

int32_t FeedbackPlayer_AddTarget(App* app, Entity entity, Entity target) {
    FeedbackPlayer* p = static_cast<FeedbackPlayer*>(Component_Get(app, entity, KST_TYPE_FEEDBACK_PLAYER));
    if (!p) return -1;
    int32_t n = 0;
    const Entity* current = EntityList_Get(app, p->targets, &n);
    // Returns the new target's index. The list is updated in place when possible, otherwise a new
    // list replaces the old one, which is freed.
    if (n >= FEEDBACK_MAX_TARGETS) return -1;
    Entity entries[FEEDBACK_MAX_TARGETS];
    if (n > 0) memcpy(entries, current, sizeof(Entity) * size_t(n));
    entries[n] = target;
    if (p->targets && EntityList_Set(app, p->targets, entries, n + 1)) return n;
    const int32_t created = EntityList_Create(app, entries, n + 1);
    if (!created) return -1;
    if (p->targets) EntityList_Free(app, p->targets);
    p->targets = created;
    return n;
}
