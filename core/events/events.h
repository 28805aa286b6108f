#pragma once
// Event hub: named events (queued from any thread, delivered on the main
// thread by Event_Dispatch) and event fields (component fields holding up to
// four bindings of a target entity, a named callback and an argument).

#include <cstdint>

struct App;
struct NamedCallback;

// Longest names kept, without the terminating NUL.
enum {
    EVENT_NAME_MAX = 63,
    CALLBACK_NAME_MAX = 47,
    EVENT_TEXT_MAX = 31,
    EVENT_FIELD_BINDINGS = 4,
};

// Kinds of named callbacks: what argument they take.
enum CallbackKind : int32_t {
    CALLBACK_VOID = 0,
    CALLBACK_FLOAT = 1,
    CALLBACK_INT = 2,
    CALLBACK_BOOL = 3,
    CALLBACK_TEXT = 4,
};

// Argument modes of an event binding.
enum EventArgMode : int32_t {
    EVENT_ARG_NONE = 0,
    EVENT_ARG_DYNAMIC = 1,
    EVENT_ARG_FLOAT = 2,
    EVENT_ARG_INT = 3,
    EVENT_ARG_BOOL = 4,
    EVENT_ARG_TEXT = 5,
};

struct EventBinding {
    uint64_t target;                          // Entity; 0 = none
    char callback[CALLBACK_NAME_MAX + 1];
    int32_t mode;                             // EventArgMode
    float float_value;
    int32_t int_value;                        // also the bool constant
    char text_value[EVENT_TEXT_MAX + 1];
};

// The value of the "event" field kind inside component records.
struct EventField {
    EventBinding bindings[EVENT_FIELD_BINDINGS];
    int32_t count;                            // only the first 4 bindings are used
};

// Subscriber of a named event; the payload is valid only during the call.
using EventCallback = void (*)(App* app, uint32_t name_id, const void* payload, int32_t size,
                               void* user);

// Named callbacks, by kind. `self` is the callback's own registry entry.
using CallbackFn = void (*)();
using CallbackVoidFn = void (*)(App* app, uint64_t target, const NamedCallback* self);
using CallbackFloatFn = void (*)(App* app, uint64_t target, float value, const NamedCallback* self);
using CallbackIntFn = void (*)(App* app, uint64_t target, int32_t value, const NamedCallback* self);
using CallbackTextFn = void (*)(App* app, uint64_t target, const char* value,
                                const NamedCallback* self);

struct NamedCallback {
    char name[CALLBACK_NAME_MAX + 1];
    int32_t kind;                             // CallbackKind
    CallbackFn function;                      // cast by kind
};

int Event_Init(App* app);       // 1 when the hub exists
void Event_Shutdown(App* app);

// Interned name ids are 1-based and never reused; 0 = none (also for a null,
// empty or too long name).
uint32_t Event_Id(App* app, const char* name);
const char* Event_Name(App* app, uint32_t id);

// Subscription ids are never reused; 0 on failure. An owner entity's
// subscriptions end with Event_RemoveOwner.
uint32_t Event_Subscribe(App* app, const char* name, EventCallback callback, void* user,
                         uint64_t owner);
void Event_Unsubscribe(App* app, uint32_t id);
void Event_RemoveOwner(App* app, uint64_t owner);
int Event_HasSubscribers(App* app, const char* name);

// Queue a copy of the payload (any thread).
void Event_Emit(App* app, const char* name, const void* payload, int32_t size);
void Event_EmitBatch(App* app, const char* name, const void* payloads, int32_t size,
                     int32_t count);
// Delivers at once on the main thread (nested deliveries allowed), queues elsewhere.
void Event_EmitNow(App* app, const char* name, const void* payload, int32_t size);
// Delivers the queue (main thread), at most 16 passes.
void Event_Dispatch(App* app);

// Registers or replaces a named callback; 1 on success.
int Callback_Register(App* app, const char* name, int32_t kind, CallbackFn function);
inline int Callback_Register(App* app, const char* name, CallbackVoidFn fn) {
    return Callback_Register(app, name, CALLBACK_VOID, reinterpret_cast<CallbackFn>(fn));
}
inline int Callback_Register(App* app, const char* name, CallbackFloatFn fn) {
    return Callback_Register(app, name, CALLBACK_FLOAT, reinterpret_cast<CallbackFn>(fn));
}
// kind CALLBACK_INT or CALLBACK_BOOL.
inline int Callback_Register(App* app, const char* name, int32_t kind, CallbackIntFn fn) {
    return Callback_Register(app, name, kind, reinterpret_cast<CallbackFn>(fn));
}
inline int Callback_Register(App* app, const char* name, CallbackTextFn fn) {
    return Callback_Register(app, name, CALLBACK_TEXT, reinterpret_cast<CallbackFn>(fn));
}
int32_t Callback_Find(App* app, const char* name);  // -1 when absent
int32_t Callback_Count(App* app);
const char* Callback_Name(App* app, int32_t index);
int32_t Callback_Kind(App* app, int32_t index);     // -1 for a bad index

// Run a field's bindings in order with no dynamic value (0), a float, or a bool.
void Event_Invoke(App* app, const EventField* field);
void Event_InvokeFloat(App* app, const EventField* field, float value);
void Event_InvokeBool(App* app, const EventField* field, int value);
