/*
 * Routes named events from producers to subscribed callbacks, and runs named callbacks bound to
 * event fields. Names are interned to ids (slot index plus one, 0 meaning none) under the mutex.
 * Event_Emit and Event_EmitBatch copy payloads into a shared queue from any thread. Event_Dispatch
 * takes that queue out under the lock and delivers each entry outside it. Event_EmitNow delivers
 * at once only on the thread that called Event_Init. Ended subscriptions are only marked not live;
 * Compact removes them once no delivery is running. A separate table maps callback names to
 * functions and their argument kinds, and Event_Invoke* converts a binding's value to the kind
 * each function takes.
 */
#include "core/events/events.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/app.h"
#include "core/log/log.h"

namespace {

// Dispatch runs at most 16 passes; events still emitted by callbacks after that wait in the queue
// for the next Event_Dispatch.
enum : int32_t { INITIAL_CAPACITY = 16, MAX_DISPATCH_PASSES = 16 };

struct EventName {
    char text[EVENT_NAME_MAX + 1];
};

// live is cleared on unsubscribe so that a delivery loop can keep indexing the array; Compact
// drops such entries later.
struct EventSubscription {
    uint32_t id;
    uint32_t name_id;
    EventCallback callback;
    void* user;
    uint64_t owner;  // 0 = none
    int32_t live;
};

// Entries point into one shared payload buffer rather than owning memory, so a whole queue is
// handed off by swapping two pointers.
struct QueuedEvent {
    uint32_t name_id;
    uint32_t offset;  // into the payload buffer
    uint32_t size;
};

// Grows a malloc'd array to hold at least `needed` items (capacity 16 first,
// then doubling). 0 when the allocation fails; the array is then unchanged.
template <typename T>
bool Reserve(T*& data, int32_t& capacity, int64_t needed) {
    // Example: capacity 0 and needed 20 start at 16 and double once to 32.
    if (needed <= capacity) return true;
    int64_t next = capacity > 0 ? capacity : INITIAL_CAPACITY;
    while (next < needed) next *= 2;
    if (next > INT32_MAX) return false;
    T* grown = (T*)realloc(data, sizeof(T) * (size_t)next);
    if (!grown) return false;
    data = grown;
    capacity = (int32_t)next;
    return true;
}

}  // namespace

// Value-initialised by Event_Init, so every array starts null with zero counts and capacities.
struct EventSystem {
    NamedCallback* callbacks;
    int32_t callback_count, callback_capacity;
    EventName* names;
    int32_t name_count, name_capacity;
    EventSubscription* subscriptions;
    int32_t subscription_count, subscription_capacity;
    int32_t owned_subscriptions;
    uint32_t next_subscription_id;
    std::mutex mutex;
    QueuedEvent* queue;
    int32_t queue_count, queue_capacity;
    uint8_t* payload;
    uint32_t payload_used, payload_capacity;
    // Thread that called Event_Init; only it delivers synchronously in Event_EmitNow.
    std::thread::id delivery_thread;
    int32_t delivery_depth;
};

static EventSystem* Hub(App* app) { return app ? app->events : nullptr; }

// A second call on an App that already has a hub returns 1 and keeps that hub.
int Event_Init(App* app) {
    if (!app) return 0;
    if (app->events) return 1;
    EventSystem* hub = new (std::nothrow) EventSystem();
    if (!hub) return 0;
    hub->next_subscription_id = 1;
    hub->delivery_thread = std::this_thread::get_id();
    app->events = hub;
    return 1;
}

void Event_Shutdown(App* app) {
    EventSystem* hub = Hub(app);
    if (!hub) return;
    free(hub->callbacks);
    free(hub->names);
    free(hub->subscriptions);
    free(hub->queue);
    free(hub->payload);
    delete hub;
    app->events = nullptr;
}

// A longer name could never be found again by its full text and would take a
// new slot on every use, so it is refused.
static bool NameFits(const char* name) {
    // The length bound stops the scan one past the limit, so a very long string is never read to
    // its end.
    size_t length = strnlen(name, EVENT_NAME_MAX + 1);
    if (length <= EVENT_NAME_MAX) return true;
    KST_Log(KST_LOG_WARNING, "[KST_Event] Olay adi %d karakterden uzun, reddedildi: %.63s...",
            EVENT_NAME_MAX, name);
    return false;
}

// Mutex held. 0 for a null, empty or too long name or a failed allocation.
static uint32_t Intern(EventSystem* hub, const char* name) {
    // Lookup is a linear scan over every interned name, so cost grows with the number of distinct
    // names.
    if (!name || !name[0] || !NameFits(name)) return 0;
    for (int32_t i = 0; i < hub->name_count; i++)
        if (strcmp(hub->names[i].text, name) == 0) return (uint32_t)i + 1;
    if (!Reserve(hub->names, hub->name_capacity, (int64_t)hub->name_count + 1)) return 0;
    EventName* slot = &hub->names[hub->name_count];
    memset(slot->text, 0, sizeof slot->text);
    // The slot holds EVENT_NAME_MAX + 1 bytes and was zeroed first, so the copy always ends in a
    // terminator.
    strncpy(slot->text, name, EVENT_NAME_MAX);
    return (uint32_t)++hub->name_count;
}

// Mutex held: finds an id without interning.
static uint32_t FindName(EventSystem* hub, const char* name) {
    if (!name || !name[0]) return 0;
    for (int32_t i = 0; i < hub->name_count; i++)
        if (strcmp(hub->names[i].text, name) == 0) return (uint32_t)i + 1;
    return 0;
}

uint32_t Event_Id(App* app, const char* name) {
    EventSystem* hub = Hub(app);
    if (!hub) return 0;
    std::lock_guard<std::mutex> lock(hub->mutex);
    return Intern(hub, name);
}

// The returned text lives in the hub's name table, not in a copy.
const char* Event_Name(App* app, uint32_t id) {
    EventSystem* hub = Hub(app);
    if (!hub || id == 0) return nullptr;
    std::lock_guard<std::mutex> lock(hub->mutex);
    if (id > (uint32_t)hub->name_count) return nullptr;
    return hub->names[id - 1].text;
}

uint32_t Event_Subscribe(App* app, const char* name, EventCallback callback, void* user,
                         uint64_t owner) {
    EventSystem* hub = Hub(app);
    // An empty name or a null callback is refused with id 0, which no real subscription ever
    // receives.
    if (!hub || !name || !name[0] || !callback) return 0;
    uint32_t name_id;
    {
        std::lock_guard<std::mutex> lock(hub->mutex);
        name_id = Intern(hub, name);
    }
    if (name_id == 0) return 0;
    if (!Reserve(hub->subscriptions, hub->subscription_capacity,
                 (int64_t)hub->subscription_count + 1))
        return 0;
    EventSubscription* sub = &hub->subscriptions[hub->subscription_count++];
    sub->id = hub->next_subscription_id++;
    sub->name_id = name_id;
    sub->callback = callback;
    sub->user = user;
    sub->owner = owner;
    sub->live = 1;
    // Only owners at or above 2^32 are counted; Event_RemoveOwner ignores smaller owners, so they
    // can only be ended one by one by id.
    if (owner >= (1ull << 32)) hub->owned_subscriptions++;
    return sub->id;
}

static void EndSubscription(EventSystem* hub, EventSubscription* sub) {
    // The slot stays in the array until Compact runs, so an active Deliver loop keeps valid
    // indices.
    sub->live = 0;
    if (sub->owner >= (1ull << 32)) hub->owned_subscriptions--;
}

void Event_Unsubscribe(App* app, uint32_t id) {
    EventSystem* hub = Hub(app);
    if (!hub || id == 0) return;
    for (int32_t i = 0; i < hub->subscription_count; i++) {
        EventSubscription* sub = &hub->subscriptions[i];
        if (sub->live && sub->id == id) EndSubscription(hub, sub);
    }
}

void Event_RemoveOwner(App* app, uint64_t owner) {
    EventSystem* hub = Hub(app);
    // The counter lets a call return without scanning when no counted owner has live
    // subscriptions.
    if (!hub || hub->owned_subscriptions <= 0 || owner < (1ull << 32)) return;
    for (int32_t i = 0; i < hub->subscription_count; i++) {
        EventSubscription* sub = &hub->subscriptions[i];
        if (sub->live && sub->owner == owner) EndSubscription(hub, sub);
    }
}

// FindName is used so that asking about an unknown name does not intern it.
int Event_HasSubscribers(App* app, const char* name) {
    EventSystem* hub = Hub(app);
    if (!hub || !name) return 0;
    uint32_t name_id;
    {
        std::lock_guard<std::mutex> lock(hub->mutex);
        name_id = FindName(hub, name);
    }
    if (name_id == 0) return 0;
    for (int32_t i = 0; i < hub->subscription_count; i++)
        if (hub->subscriptions[i].live && hub->subscriptions[i].name_id == name_id) return 1;
    return 0;
}

// Moves live subscriptions to the front, in order; only outside deliveries.
static void Compact(EventSystem* hub) {
    // During a delivery the loop in Deliver still indexes the array, so moving entries would make
    // it skip or repeat subscribers.
    if (hub->delivery_depth != 0) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < hub->subscription_count; i++)
        if (hub->subscriptions[i].live) hub->subscriptions[kept++] = hub->subscriptions[i];
    hub->subscription_count = kept;
}

// Calls the subscribers that exist now; ones added by a callback wait for the
// next event, ones removed by a callback are not called again.
static void Deliver(App* app, EventSystem* hub, uint32_t name_id, const void* payload,
                    int32_t size) {
    hub->delivery_depth++;
    int32_t count = hub->subscription_count;
    // count is fixed at entry so subscribers added by a callback are not reached in this event.
    for (int32_t i = 0; i < count && i < hub->subscription_count; i++) {
        EventSubscription sub = hub->subscriptions[i];  // the array may grow during the call
        if (sub.live && sub.name_id == name_id) sub.callback(app, name_id, payload, size, sub.user);
    }
    hub->delivery_depth--;
}

// Mutex held. Appends `count` entries of `size` bytes copied from `payloads`.
static void Enqueue(EventSystem* hub, uint32_t name_id, const void* payloads, int32_t size,
                    int32_t count) {
    // The extra byte keeps the buffer non-empty for zero-size payloads, so payload + offset always
    // points into an allocation. Example: used 10, one 12-byte event needs 23, so a 16-byte buffer
    // doubles to 32.
    uint64_t bytes = (uint64_t)size * (uint64_t)count;
    uint64_t needed = (uint64_t)hub->payload_used + bytes + 1;
    // At or below half of UINT32_MAX, offsets cannot overflow and the doubling below cannot wrap.
    if (needed > UINT32_MAX / 2) return;  // offsets are 32-bit
    if (!Reserve(hub->queue, hub->queue_capacity, (int64_t)hub->queue_count + count)) return;
    // When either allocation fails the event is dropped silently; the queue capacity may already
    // have grown.
    if (needed > hub->payload_capacity) {
        uint32_t next = hub->payload_capacity ? hub->payload_capacity : (uint32_t)INITIAL_CAPACITY;
        while (next < needed) next *= 2;
        uint8_t* grown = (uint8_t*)realloc(hub->payload, next);
        if (!grown) return;
        hub->payload = grown;
        hub->payload_capacity = next;
    }
    if (bytes) memcpy(hub->payload + hub->payload_used, payloads, bytes);
    for (int32_t i = 0; i < count; i++) {
        QueuedEvent* entry = &hub->queue[hub->queue_count++];
        entry->name_id = name_id;
        // Example: used 32, size 8, count 3 gives offsets 32, 40 and 48, and used becomes 56.
        entry->offset = hub->payload_used + (uint32_t)i * (uint32_t)size;
        entry->size = (uint32_t)size;
    }
    hub->payload_used += (uint32_t)bytes;
}

void Event_Emit(App* app, const char* name, const void* payload, int32_t size) {
    EventSystem* hub = Hub(app);
    // A null payload is accepted only with size 0; an empty or overlong name makes Intern return 0
    // and the event is dropped.
    if (!hub || !name || size < 0 || (!payload && size > 0)) return;
    std::lock_guard<std::mutex> lock(hub->mutex);
    uint32_t name_id = Intern(hub, name);
    if (name_id) Enqueue(hub, name_id, payload, size, 1);
}

void Event_EmitBatch(App* app, const char* name, const void* payloads, int32_t size,
                     int32_t count) {
    EventSystem* hub = Hub(app);
    if (!hub || !name || !payloads || size <= 0 || count <= 0) return;
    std::lock_guard<std::mutex> lock(hub->mutex);
    uint32_t name_id = Intern(hub, name);
    if (name_id) Enqueue(hub, name_id, payloads, size, count);
}

void Event_EmitNow(App* app, const char* name, const void* payload, int32_t size) {
    EventSystem* hub = Hub(app);
    if (!hub) return;
    // Other threads cannot run callbacks here, so their events go through the queue and wait for
    // Event_Dispatch.
    if (std::this_thread::get_id() != hub->delivery_thread) {
        Event_Emit(app, name, payload, size);
        return;
    }
    if (!name || !name[0] || size < 0 || (!payload && size > 0)) return;
    uint32_t name_id;
    {
        std::lock_guard<std::mutex> lock(hub->mutex);
        name_id = Intern(hub, name);
    }
    if (name_id == 0) return;
    // No lock is held while callbacks run, so they may emit, subscribe or unsubscribe.
    Deliver(app, hub, name_id, payload, size);
    // Subscriptions ended by the callbacks are removed here, once no outer delivery is still
    // running.
    Compact(hub);
}

// Hands a dispatched queue and its payload array back for reuse when nothing was
// queued meanwhile, so steady traffic does not grow fresh buffers every frame;
// frees them otherwise (caller holds no lock).
static void GiveBackArrays(EventSystem* hub, QueuedEvent* queue, int32_t queue_capacity, uint8_t* payload,
                           uint32_t payload_capacity) {
    std::lock_guard<std::mutex> lock(hub->mutex);
    // Enqueue allocates both arrays on first use, so both null means nothing was emitted since the
    // take-out.
    if (!hub->queue && !hub->payload) {
        hub->queue = queue;
        hub->queue_capacity = queue_capacity;
        hub->payload = payload;
        hub->payload_capacity = payload_capacity;
    } else {
        free(queue);
        free(payload);
    }
}

void Event_Dispatch(App* app) {
    EventSystem* hub = Hub(app);
    if (!hub) return;
    // Each pass takes the whole queue, leaving a fresh empty one for events that callbacks emit,
    // and delivers those on the next pass.
    for (int pass = 0; pass < MAX_DISPATCH_PASSES; pass++) {
        QueuedEvent* queue;
        int32_t queue_count, queue_capacity;
        uint8_t* payload;
        uint32_t payload_capacity;
        {
            std::lock_guard<std::mutex> lock(hub->mutex);
            queue = hub->queue;
            queue_count = hub->queue_count;
            queue_capacity = hub->queue_capacity;
            payload = hub->payload;
            payload_capacity = hub->payload_capacity;
            hub->queue = nullptr;
            hub->queue_count = hub->queue_capacity = 0;
            hub->payload = nullptr;
            hub->payload_used = hub->payload_capacity = 0;
        }
        // An empty queue ends the loop, so a quiet frame costs one lock and one give-back.
        if (queue_count == 0) {  // keep the empty arrays for the next frame
            GiveBackArrays(hub, queue, queue_capacity, payload, payload_capacity);
            break;
        }
        // With no subscriptions left, the remaining entries of this pass are not delivered and
        // their buffers are handed back.
        for (int32_t i = 0; i < queue_count && hub->subscription_count > 0; i++) {
            const QueuedEvent* entry = &queue[i];
            Deliver(app, hub, entry->name_id, payload + entry->offset, (int32_t)entry->size);
        }
        GiveBackArrays(hub, queue, queue_capacity, payload, payload_capacity);
    }
    Compact(hub);
}

// Kinds outside 0 to CALLBACK_TEXT are refused, so the kind switch in RunBinding only sees the
// values it handles.
int Callback_Register(App* app, const char* name, int32_t kind, CallbackFn function) {
    EventSystem* hub = Hub(app);
    if (!hub || !name || !name[0] || !function || kind < 0 || kind > CALLBACK_TEXT) return 0;
    int32_t index = Callback_Find(app, name);
    // Registering an existing name again replaces its kind and function in place, keeping its
    // index.
    if (index >= 0) {
        hub->callbacks[index].kind = kind;
        hub->callbacks[index].function = function;
        return 1;
    }
    if (!Reserve(hub->callbacks, hub->callback_capacity, (int64_t)hub->callback_count + 1))
        return 0;
    NamedCallback* entry = &hub->callbacks[hub->callback_count++];
    // Zeroing first means a name cut at CALLBACK_NAME_MAX characters still ends in a terminator.
    memset(entry->name, 0, sizeof entry->name);
    strncpy(entry->name, name, CALLBACK_NAME_MAX);
    entry->kind = kind;
    entry->function = function;
    return 1;
}

int32_t Callback_Find(App* app, const char* name) {
    EventSystem* hub = Hub(app);
    if (!hub || !name) return -1;
    for (int32_t i = 0; i < hub->callback_count; i++)
        if (strcmp(hub->callbacks[i].name, name) == 0) return i;
    return -1;
}

int32_t Callback_Count(App* app) {
    EventSystem* hub = Hub(app);
    return hub ? hub->callback_count : 0;
}

const char* Callback_Name(App* app, int32_t index) {
    EventSystem* hub = Hub(app);
    if (!hub || index < 0 || index >= hub->callback_count) return nullptr;
    return hub->callbacks[index].name;
}

int32_t Callback_Kind(App* app, int32_t index) {
    EventSystem* hub = Hub(app);
    if (!hub || index < 0 || index >= hub->callback_count) return -1;
    return hub->callbacks[index].kind;
}

// Float to int without undefined behaviour: NaN gives 0, out-of-range values saturate.
static int32_t TruncateToInt(float value) {
    // NaN is the only value not equal to itself.
    if (!(value == value)) return 0;
    // 2147483647.0f rounds up to 2^31, so this catches every float that does not fit. Example: 3e9
    // gives INT32_MAX, and -7.9 truncates to -7.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return (int32_t)value;
}

static void RunBinding(App* app, const EventBinding* binding, float dynamic) {
    int32_t index = Callback_Find(app, binding->callback);
    if (index < 0) return;
    NamedCallback* entry = &app->events->callbacks[index];
    CallbackFn function = entry->function;
    float as_float = 0.0f;
    int32_t as_int = 0;
    int32_t as_bool = 0;
    // An unknown mode leaves all three values at zero, so the callback still runs with 0.
    switch (binding->mode) {
        case EVENT_ARG_DYNAMIC:
            as_float = dynamic;
            as_int = TruncateToInt(dynamic);
            as_bool = dynamic != 0.0f;
            break;
        case EVENT_ARG_FLOAT:
            as_float = binding->float_value;
            as_int = TruncateToInt(binding->float_value);
            as_bool = binding->float_value != 0.0f;
            break;
        case EVENT_ARG_INT:
        case EVENT_ARG_BOOL:
            as_float = (float)binding->int_value;
            as_int = binding->int_value;
            as_bool = binding->int_value != 0;
            break;
        default:
            break;
    }
    switch (entry->kind) {
        case CALLBACK_VOID:
            reinterpret_cast<CallbackVoidFn>(function)(app, binding->target, entry);
            break;
        case CALLBACK_FLOAT:
            reinterpret_cast<CallbackFloatFn>(function)(app, binding->target, as_float, entry);
            break;
        case CALLBACK_INT:
            reinterpret_cast<CallbackIntFn>(function)(app, binding->target, as_int, entry);
            break;
        // Bool callbacks share the int signature and receive only 0 or 1.
        case CALLBACK_BOOL:
            reinterpret_cast<CallbackIntFn>(function)(app, binding->target, as_bool, entry);
            break;
        case CALLBACK_TEXT:
            reinterpret_cast<CallbackTextFn>(function)(app, binding->target, binding->text_value,
                                                       entry);
            break;
        default:
            break;
    }
}

static void InvokeField(App* app, const EventField* field, float dynamic) {
    if (!Hub(app) || !field) return;
    // A copy, so callbacks may change the component that holds the field.
    EventField copy = *field;
    // A stored count larger than the array is clamped, and a negative one runs nothing.
    int32_t count = copy.count < EVENT_FIELD_BINDINGS ? copy.count : EVENT_FIELD_BINDINGS;
    for (int32_t i = 0; i < count; i++) {
        EventBinding* binding = &copy.bindings[i];
        // Terminators are forced in the copy so that name lookup and text arguments stay within
        // their arrays whatever the field held.
        binding->callback[CALLBACK_NAME_MAX] = 0;
        binding->text_value[EVENT_TEXT_MAX] = 0;
        if (!binding->callback[0]) continue;
        RunBinding(app, binding, dynamic);
    }
}

void Event_Invoke(App* app, const EventField* field) { InvokeField(app, field, 0.0f); }

void Event_InvokeFloat(App* app, const EventField* field, float value) {
    InvokeField(app, field, value);
}

// Any non-zero value becomes 1.0, so float, int and bool callbacks all receive a true of 1.
void Event_InvokeBool(App* app, const EventField* field, int value) {
    InvokeField(app, field, value ? 1.0f : 0.0f);
}
