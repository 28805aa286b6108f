// The feedback types with their defaults, the feedback state's life, and the
// store of item lists: handles, revisions and the free list.

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"
#include "timeline/feedback/feedback_state.h"

namespace {

struct TypeRow {
    const char* id;
    const char* name;
};

// Rows are indexed by FeedbackType, so their order must follow the enum; the id is the keyword of
// the text form and the name is for display.
const TypeRow kTypes[FEEDBACK_TYPE_COUNT] = {
    {"ScalePunch", "Scale Punch"},        {"PositionPunch", "Position Punch"},
    {"RotationPunch", "Rotation Punch"},  {"SquashStretch", "Squash & Stretch"},
    {"PositionShake", "Position Shake"},  {"RotationShake", "Rotation Shake"},
    {"ScaleShake", "Scale Shake"},        {"ScaleTo", "Scale To"},
    {"MoveTo", "Move To"},                {"RotateTo", "Rotate To"},
    {"Fade", "Fade"},                     {"Color", "Color"},
    {"HitStop", "Hit Stop"},              {"SlowMotion", "Slow Motion"},
    {"CameraShake", "Camera Shake"},      {"Sound", "Sound"},
    {"Particles", "Particles"},           {"LightIntensity", "Light Intensity"},
    {"VolumeWeight", "Volume Weight"},    {"TextCount", "Text Count"},
    {"SpawnPrefab", "Spawn Prefab"},      {"SetActive", "Set Active"},
    {"AnimatorTrigger", "Animator Trigger"}, {"Message", "Message"},
    {"PlayFeedbacks", "Play Feedbacks"},
};

bool KnownType(int32_t type) { return type >= 0 && type < FEEDBACK_TYPE_COUNT; }

void Set3(float* v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// The entry of a used list, or null. Called with the mutex held.
FeedbackListEntry* UsedEntry(FeedbackState* st, uint32_t handle) {
    // Handles are 1-based indices into lists, so 0 and anything past the end give null, as does a
    // freed entry.
    if (handle == 0 || handle > st->lists.size()) return nullptr;
    FeedbackListEntry* entry = &st->lists[handle - 1];
    return entry->used ? entry : nullptr;
}

// Counts are held to 0-32: 40 becomes 32 and -3 becomes 0.
int32_t ClampCount(int32_t n) { return n < 0 ? 0 : n > FEEDBACK_MAX_ITEMS ? FEEDBACK_MAX_ITEMS : n; }

// Stores the items into the entry; 0 (items unchanged) when the buffer cannot grow.
int Store(FeedbackState* st, FeedbackListEntry* entry, const FeedbackItem* items, int32_t n) {
    // A null items pointer stores an empty list whatever the count.
    n = ClampCount(items ? n : 0);
    // The buffer only grows, to exactly the count, and a shorter store keeps the larger capacity;
    // a failed realloc leaves the old buffer and items in place.
    if (entry->capacity < n) {
        void* grown = realloc(entry->items, sizeof(FeedbackItem) * size_t(n));
        if (!grown) return 0;
        entry->items = static_cast<FeedbackItem*>(grown);
        entry->capacity = n;
    }
    // memmove allows items to overlap the entry's own buffer.
    if (n > 0) memmove(entry->items, items, sizeof(FeedbackItem) * size_t(n));
    for (int32_t i = 0; i < n; i++) {
        // Texts are terminated so that a full 64-byte label or text from the caller still reads as
        // a string.
        entry->items[i].label[FEEDBACK_TEXT_BYTES - 1] = 0;
        entry->items[i].text[FEEDBACK_TEXT_BYTES - 1] = 0;
    }
    entry->count = n;
    // Revisions come from one counter shared by all lists, so each successful store gets a number
    // above any earlier one; a failed store keeps the old revision.
    entry->revision = ++st->revision;
    return 1;
}

// A new list holding the items, or 0. Called with the mutex held.
uint32_t CreateLocked(FeedbackState* st, const FeedbackItem* items, int32_t n) {
    uint32_t handle;
    // Freed handles are reused first, the last one freed first.
    if (!st->free_handles.empty()) {
        handle = st->free_handles.back();
        st->free_handles.pop_back();
    } else {
        // No more than 0x7FFFFFFF lists are made; after that Create returns 0.
        if (st->lists.size() >= 0x7FFFFFFF) return 0;
        if (st->lists.capacity() == st->lists.size()) {
            // Room for every handle on the free list too, so freeing never allocates.
            size_t grown = st->lists.empty() ? 32 : st->lists.size() * 2;
            // Growth doubles from 32; if either reserve throws, no handle is made and no list is
            // added.
            try {
                st->free_handles.reserve(grown);
                st->lists.reserve(grown);
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        st->lists.push_back(FeedbackListEntry{});
        // The new entry's handle is its 1-based position.
        handle = uint32_t(st->lists.size());
    }
    FeedbackListEntry* entry = &st->lists[handle - 1];
    entry->used = 1;
    if (Store(st, entry, items, n)) return handle;
    // When storing fails the entry goes back to the free list, which has room reserved, and 0 is
    // returned.
    entry->used = 0;
    entry->count = 0;
    st->free_handles.push_back(handle);
    return 0;
}

}  // namespace

// ------------------------------------------------------------------- types

const char* Feedback_TypeName(int32_t type) { return KnownType(type) ? kTypes[type].name : ""; }
const char* Feedback_TypeId(int32_t type) { return KnownType(type) ? kTypes[type].id : ""; }

int32_t Feedback_TypeFromId(const char* keyword) {
    if (!keyword) return -1;
    // Matching is exact and case-sensitive against the ids.
    for (int32_t type = 0; type < FEEDBACK_TYPE_COUNT; type++)
        if (strcmp(kTypes[type].id, keyword) == 0) return type;
    return -1;
}

FeedbackItem* Feedback_Default(FeedbackItem* item, int32_t type) {
    if (!item) return nullptr;
    // An unknown type gives a scale punch.
    if (!KnownType(type)) type = FEEDBACK_SCALE_PUNCH;
    // All fields start at zero, then the shared defaults follow: enabled, own entity, 0.3 s,
    // always firing, ranges of 1 and white color.
    memset(item, 0, sizeof *item);
    item->type = type;
    item->enabled = 1;
    item->target = -1;
    item->duration = 0.3f;
    item->chance = 1;
    item->ease = 5;
    for (float& c : item->color) c = 1;
    item->vibrato = 10;
    item->elasticity = 1;
    item->range1[0] = item->range1[1] = 1;
    item->range2[0] = item->range2[1] = 1;
    switch (type) {
        case FEEDBACK_SCALE_PUNCH: Set3(item->vector, 0.2f, 0.2f, 0); break;
        case FEEDBACK_POSITION_PUNCH: Set3(item->vector, 0, 0.2f, 0); break;
        case FEEDBACK_ROTATION_PUNCH: Set3(item->vector, 0, 0, 15); break;
        case FEEDBACK_SQUASH_STRETCH:
            item->amount = 0.25f;
            item->vibrato = 8;
            item->elasticity = 0.8f;
            break;
        case FEEDBACK_POSITION_SHAKE:
        case FEEDBACK_ROTATION_SHAKE:
        case FEEDBACK_SCALE_SHAKE:
            if (type == FEEDBACK_POSITION_SHAKE) Set3(item->vector, 0.15f, 0.15f, 0);
            else if (type == FEEDBACK_ROTATION_SHAKE) Set3(item->vector, 0, 0, 10);
            else Set3(item->vector, 0.1f, 0.1f, 0);
            item->vibrato = 20;
            item->elasticity = 90;
            break;
        case FEEDBACK_SCALE_TO:
            item->duration = 0.15f;
            Set3(item->vector, 1.1f, 1.1f, 1);
            break;
        case FEEDBACK_MOVE_TO:
            item->relative = 1;
            Set3(item->vector, 0, 0.5f, 0);
            break;
        case FEEDBACK_ROTATE_TO:
            item->relative = 1;
            Set3(item->vector, 0, 0, 10);
            break;
        case FEEDBACK_FADE: item->duration = 0.25f; break;
        case FEEDBACK_COLOR:
            item->yoyo = 1;
            item->duration = 0.2f;
            // Color tints toward (1, 0.4, 0.4, 1) and back, 0.1 s each way.
            item->color[1] = item->color[2] = 0.4f;
            break;
        case FEEDBACK_HIT_STOP: item->duration = 0.06f; break;
        case FEEDBACK_SLOW_MOTION:
            item->duration = 0.4f;
            item->amount = 0.3f;
            item->range1[0] = 0.05f;
            item->range1[1] = 0.25f;
            break;
        case FEEDBACK_CAMERA_SHAKE:
        case FEEDBACK_SET_ACTIVE:
            item->duration = 0;
            item->amount = 1;
            break;
        case FEEDBACK_SOUND:
            item->duration = 0;
            item->range2[0] = 0.95f;
            item->range2[1] = 1.05f;
            break;
        case FEEDBACK_LIGHT_INTENSITY:
            item->yoyo = 1;
            item->duration = 0.25f;
            item->amount = 2;
            break;
        case FEEDBACK_VOLUME_WEIGHT:
            item->yoyo = 1;
            item->duration = 0.4f;
            item->amount = 1;
            break;
        case FEEDBACK_TEXT_COUNT:
            item->duration = 0.6f;
            // Without a value play this counts from amount 0 to 100.
            Set3(item->vector, 100, 0, 0);
            break;
        case FEEDBACK_SPAWN_PREFAB:
            item->duration = 0.8f;
            Set3(item->vector, 0, 0.5f, 0);
            // A spawned popup rises 1 unit and jitters up to 0.2 sideways.
            item->range1[0] = 1;
            item->range1[1] = 0.2f;
            break;
        case FEEDBACK_PARTICLES:
        case FEEDBACK_ANIMATOR_TRIGGER:
        case FEEDBACK_MESSAGE:
        case FEEDBACK_PLAY_FEEDBACKS: item->duration = 0; break;
        default: break;
    }
    return item;
}

// ------------------------------------------------------------------- state

FeedbackState* Feedback_State(App* app) {
    if (!app) return nullptr;
    // An existing state is returned without locking; only a first creation takes the static mutex
    // and checks again, so two callers never make two states.
    if (app->feedback) return app->feedback;
    // Made by World_Init as a rule; a first list or request from two threads at once makes one.
    static std::mutex creating;
    std::lock_guard<std::mutex> lock(creating);
    // A failed allocation leaves null, which callers take as no state.
    if (!app->feedback) app->feedback = new (std::nothrow) FeedbackState();
    return app->feedback;
}

int Feedback_Init(App* app) { return Feedback_State(app) ? 1 : 0; }

void Feedback_Shutdown(App* app) {
    if (!app || !app->feedback) return;
    // Item buffers are freed one by one before the state is deleted; every handle is invalid
    // afterwards.
    for (FeedbackListEntry& entry : app->feedback->lists) free(entry.items);
    delete app->feedback;
    app->feedback = nullptr;
}

void Feedback_ClearWorld(App* app) {
    if (!app || !app->feedback) return;
    FeedbackState* st = app->feedback;
    std::lock_guard<std::mutex> lock(st->mutex);
    // Requests, counters, popup tracking and warning flags belong to the cleared world, while
    // lists and their handles stay; popups are only forgotten here, not destroyed.
    st->requests.clear();
    st->counters.clear();
    st->popups.clear();
    memset(st->warned, 0, sizeof st->warned);
}

// ------------------------------------------------------------------- lists

uint32_t FeedbackList_Create(App* app, const FeedbackItem* items, int32_t count) {
    // Only Create and Clone make the state on demand; Set, Get, Revision and Free return at once
    // when it does not exist yet.
    FeedbackState* st = Feedback_State(app);
    if (!st) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    return CreateLocked(st, items, count);
}

int FeedbackList_Set(App* app, uint32_t handle, const FeedbackItem* items, int32_t count) {
    if (!app || !app->feedback) return 0;
    FeedbackState* st = app->feedback;
    std::lock_guard<std::mutex> lock(st->mutex);
    FeedbackListEntry* entry = UsedEntry(st, handle);
    // 0 for an unknown or freed handle, or when the buffer cannot grow.
    return entry ? Store(st, entry, items, count) : 0;
}

int32_t FeedbackList_Get(App* app, uint32_t handle, FeedbackItem* out, int32_t max) {
    if (!app || !app->feedback) return 0;
    FeedbackState* st = app->feedback;
    std::lock_guard<std::mutex> lock(st->mutex);
    const FeedbackListEntry* entry = UsedEntry(st, handle);
    if (!entry) return 0;
    // A null out asks for the count only, which is how FeedbackList_Count works.
    if (!out) return entry->count;
    // At most max items are copied, and a negative max copies none.
    const int32_t n = max < 0 ? 0 : max < entry->count ? max : entry->count;
    if (n > 0) memcpy(out, entry->items, sizeof(FeedbackItem) * size_t(n));
    return n;
}

int32_t FeedbackList_Count(App* app, uint32_t handle) { return FeedbackList_Get(app, handle, nullptr, 0); }

uint64_t FeedbackList_Revision(App* app, uint32_t handle) {
    if (!app || !app->feedback) return 0;
    FeedbackState* st = app->feedback;
    std::lock_guard<std::mutex> lock(st->mutex);
    const FeedbackListEntry* entry = UsedEntry(st, handle);
    // 0 means no list, since stored revisions start at 1.
    return entry ? entry->revision : 0;
}

uint32_t FeedbackList_Clone(App* app, uint32_t handle) {
    if (handle == 0) return 0;
    FeedbackState* st = Feedback_State(app);
    if (!st) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    const FeedbackListEntry* source = UsedEntry(st, handle);
    // An unknown, freed or empty source gives a new empty list rather than 0.
    if (!source || source->count == 0) return CreateLocked(st, nullptr, 0);
    // Copied first: creating may grow the store and move the source entry.
    FeedbackItem copy[FEEDBACK_MAX_ITEMS];
    const int32_t n = ClampCount(source->count);
    memcpy(copy, source->items, sizeof(FeedbackItem) * size_t(n));
    return CreateLocked(st, copy, n);
}

void FeedbackList_Free(App* app, uint32_t handle) {
    if (!app || !app->feedback) return;
    FeedbackState* st = app->feedback;
    std::lock_guard<std::mutex> lock(st->mutex);
    FeedbackListEntry* entry = UsedEntry(st, handle);
    if (!entry) return;
    // The items buffer is kept for the next list given this handle; a second free finds the entry
    // unused, so the handle is not queued twice.
    entry->used = 0;
    entry->count = 0;
    st->free_handles.push_back(handle);
}
