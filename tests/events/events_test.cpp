/*
 * Tests the App event hub end to end: interning of event names, subscriptions, queued emission
 * delivered by Event_Dispatch, immediate emission, owner removal, and the named-callback registry
 * that event fields invoke with converted arguments. Hub brackets each test between Event_Init and
 * Event_Shutdown. Record is the shared subscriber: it appends "tag:name:payload" to a Trace and,
 * depending on its Subscriber's flags, re-emits, unsubscribes or emits at once from inside
 * delivery, which is how the re-entrancy rules are observed. FieldHub registers five callbacks
 * that all write to the global g_calls, so g_calls must point at a live FieldHub's Calls whenever
 * a field is invoked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "core/log/log.h"

namespace {

// Zero-initialized App whose event state exists only between Event_Init, expected to report 1, and
// Event_Shutdown in the destructor, so every test starts with empty names, subscriptions and
// queue.
struct Hub {
    App app{};
    Hub() { EXPECT_EQ(Event_Init(&app), 1); }
    ~Hub() { Event_Shutdown(&app); }
};

// What subscribers saw, in order: "<tag>:<name>:<payload int or ->".
struct Trace {
    App* app;
    // Filled by Record in delivery order; tests compare it against an exact expected sequence.
    std::vector<std::string> calls;
};

// Passed to Event_Subscribe as the user pointer, so one Record function can behave differently per
// subscription.
struct Subscriber {
    Trace* trace;
    const char* tag;
    // Subscription id from Event_Subscribe, which returns 0 when it refuses; stored only by tests
    // that later end that subscription.
    uint32_t id = 0;
    int reemit = 0;           // emit the same event again from the callback
    uint32_t unsubscribe = 0; // subscription to end from the callback
    bool emit_now = false;    // raise "Nested" immediately from the callback
};

// The entry is recorded before any side effect, so a re-emit or unsubscribe takes effect after
// this call appears in the trace. A payload of exactly four bytes is read as an int32_t; any other
// size prints "-" and the size, so an empty emit becomes "-0". The side effects then run in field
// order: queue a repeat, end a subscription, emit "Nested" at once.
void Record(App* app, uint32_t name_id, const void* payload, int32_t size, void* user) {
    Subscriber* s = (Subscriber*)user;
    std::string entry = std::string(s->tag) + ":" + Event_Name(app, name_id) + ":";
    if (size == (int32_t)sizeof(int32_t)) {
        int32_t value;
        // memcpy avoids assuming the payload pointer is aligned for int32_t.
        memcpy(&value, payload, sizeof value);
        entry += std::to_string(value);
    } else {
        entry += "-" + std::to_string(size);
    }
    s->trace->calls.push_back(entry);
    // The name is recovered from the id, so the repeat goes to the same event and is only queued.
    if (s->reemit) Event_Emit(app, Event_Name(app, name_id), payload, size);
    if (s->unsubscribe) Event_Unsubscribe(app, s->unsubscribe);
    if (s->emit_now) {
        int32_t value = 99;
        Event_EmitNow(app, "Nested", &value, sizeof value);
    }
}

// Passes the address of a local that is gone by dispatch time, so tests that dispatch later depend
// on Event_Emit keeping its own copy of the bytes.
void EmitInt(App* app, const char* name, int32_t value) { Event_Emit(app, name, &value, sizeof value); }

}  // namespace

// Queued events must reach subscribers in emission order and, within one event, in subscription
// order.
TEST(Events, DispatchInEmissionAndSubscriptionOrder) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber a{&trace, "a"}, b{&trace, "b"}, c{&trace, "c"};
    EXPECT_NE(Event_Subscribe(&hub.app, "Hit", Record, &a, 0), 0u);
    EXPECT_NE(Event_Subscribe(&hub.app, "Miss", Record, &b, 0), 0u);
    EXPECT_NE(Event_Subscribe(&hub.app, "Hit", Record, &c, 0), 0u);
    EmitInt(&hub.app, "Hit", 1);
    EmitInt(&hub.app, "Miss", 2);
    EmitInt(&hub.app, "Hit", 3);
    Event_Emit(&hub.app, "Hit", nullptr, 0);  // empty payload
    EXPECT_TRUE(trace.calls.empty());  // queued until dispatch
    Event_Dispatch(&hub.app);
    // Each "Hit" reaches a then c and "Miss" reaches only b; the null, zero-size emit is accepted
    // and printed as "-0".
    std::vector<std::string> expected = {"a:Hit:1", "c:Hit:1", "b:Miss:2", "a:Hit:3",
                                         "c:Hit:3", "a:Hit:-0", "c:Hit:-0"};
    EXPECT_EQ(trace.calls, expected);
    trace.calls.clear();
    // The first dispatch drained the queue, so a second one delivers nothing.
    Event_Dispatch(&hub.app);
    EXPECT_TRUE(trace.calls.empty());
}

// Each Echo delivery queues another Echo, so the counts show the per-dispatch pass limit: 16 after
// the first call, 32 after the second. With reemit off, the third call delivers the one leftover
// event and queues nothing (33), and the fourth finds the queue empty.
TEST(Events, EmitFromSubscriberIsDeliveredInNextPassUpToSixteen) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber echo{&trace, "e"};
    echo.reemit = 1;
    Event_Subscribe(&hub.app, "Echo", Record, &echo, 0);
    EmitInt(&hub.app, "Echo", 7);
    Event_Dispatch(&hub.app);
    EXPECT_EQ(trace.calls.size(), 16u);  // one per pass; the 17th waits
    Event_Dispatch(&hub.app);
    EXPECT_EQ(trace.calls.size(), 32u);
    echo.reemit = 0;
    Event_Dispatch(&hub.app);
    EXPECT_EQ(trace.calls.size(), 33u);
    Event_Dispatch(&hub.app);
    EXPECT_EQ(trace.calls.size(), 33u);
}

// Tick 0 reaches self, which ends its own subscription, then other, which ends late before late's
// turn, so late never runs. Ticks 1 and 2 reach only other; its repeated unsubscribe of late's
// already ended id is expected to change nothing. other alone keeps "Tick" subscribed until it is
// removed.
TEST(Events, UnsubscribingDuringDispatchIsSafe) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber self{&trace, "self"}, other{&trace, "other"}, late{&trace, "late"};
    self.id = Event_Subscribe(&hub.app, "Tick", Record, &self, 0);
    self.unsubscribe = self.id;
    other.id = Event_Subscribe(&hub.app, "Tick", Record, &other, 0);
    late.id = Event_Subscribe(&hub.app, "Tick", Record, &late, 0);
    other.unsubscribe = late.id;  // ends a later subscriber of the same event
    for (int i = 0; i < 3; i++) EmitInt(&hub.app, "Tick", i);
    Event_Dispatch(&hub.app);
    std::vector<std::string> expected = {"self:Tick:0", "other:Tick:0", "other:Tick:1",
                                         "other:Tick:2"};
    EXPECT_EQ(trace.calls, expected);
    EXPECT_EQ(Event_HasSubscribers(&hub.app, "Tick"), 1);
    Event_Unsubscribe(&hub.app, other.id);
    EXPECT_EQ(Event_HasSubscribers(&hub.app, "Tick"), 0);
}

namespace {
struct Joiner {
    Subscriber* to_add;
};
// Adds 40 subscriptions to the very event being delivered; the test expects none of them to
// receive that same event.
void SubscribeAnother(App* app, uint32_t, const void*, int32_t, void* user) {
    Subscriber* s = (Subscriber*)user;
    s->trace->calls.push_back("adder");
    // Many new subscriptions force the array to grow under the running delivery.
    for (int i = 0; i < 40; i++) Event_Subscribe(app, "Grow", Record, s, 0);
}
}  // namespace

TEST(Events, SubscribingDuringDeliveryWaitsForTheNextEvent) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber adder{&trace, "added"};
    Event_Subscribe(&hub.app, "Grow", SubscribeAnother, &adder, 0);
    EmitInt(&hub.app, "Grow", 1);
    Event_Dispatch(&hub.app);
    // Only the original subscriber fired; any of the 40 new ones would have recorded
    // "added:Grow:1".
    EXPECT_EQ(trace.calls, std::vector<std::string>{"adder"});
}

// On the thread that dispatches, Event_EmitNow delivers at once, so "nested" is recorded inside
// the outer callback, right after "outer". From another thread the same call only queues, and the
// event waits for the next Event_Dispatch on this thread.
TEST(Events, EmitNowNestsOnMainThreadAndQueuesElsewhere) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber outer{&trace, "outer"}, nested{&trace, "nested"};
    outer.emit_now = true;
    Event_Subscribe(&hub.app, "Outer", Record, &outer, 0);
    Event_Subscribe(&hub.app, "Nested", Record, &nested, 0);
    EmitInt(&hub.app, "Outer", 1);
    Event_Dispatch(&hub.app);
    std::vector<std::string> expected = {"outer:Outer:1", "nested:Nested:99"};
    EXPECT_EQ(trace.calls, expected);

    trace.calls.clear();
    std::thread worker([&] {
        int32_t value = 5;
        Event_EmitNow(&hub.app, "Nested", &value, sizeof value);
    });
    worker.join();
    EXPECT_TRUE(trace.calls.empty());
    Event_Dispatch(&hub.app);
    EXPECT_EQ(trace.calls, std::vector<std::string>{"nested:Nested:5"});
}

// Six threads emit 500 events each, alternating Event_Emit for odd i and a one-entry
// Event_EmitBatch for even i, from an array on their own stack that the next iteration overwrites.
// The subscriber checks that the second value negates the first, so a copy taken after the array
// changed would fail. Expected: 3000 events totalling 15 * 500 * 1000 + 6 * 124750 = 8,248,500.
TEST(Events, ManyThreadsEmitCopiesOfTheirStackData) {
    Hub hub;
    struct Sum {
        int64_t total = 0;
        int32_t count = 0;
    } sum;
    Event_Subscribe(&hub.app, "Add",
                    [](App*, uint32_t, const void* payload, int32_t size, void* user) {
                        Sum* s = (Sum*)user;
                        int32_t values[2];
                        // Every event must carry exactly two int32_t values, 8 bytes.
                        ASSERT_EQ(size, (int32_t)sizeof values);
                        memcpy(values, payload, sizeof values);
                        EXPECT_EQ(values[1], -values[0]);
                        s->total += values[0];
                        s->count++;
                    },
                    &sum, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&hub, t] {
            for (int i = 0; i < 500; i++) {
                int32_t values[2] = {t * 1000 + i, -(t * 1000 + i)};
                if (i % 2)
                    Event_Emit(&hub.app, "Add", values, sizeof values);
                else
                    Event_EmitBatch(&hub.app, "Add", values, sizeof values, 1);
            }
        });
    // All emitters are joined first, so one Event_Dispatch sees every queued event.
    for (auto& t : threads) t.join();
    Event_Dispatch(&hub.app);
    EXPECT_EQ(sum.count, 3000);
    int64_t expected = 0;
    for (int t = 0; t < 6; t++)
        for (int i = 0; i < 500; i++) expected += t * 1000 + i;
    EXPECT_EQ(sum.total, expected);
}

// A batch of three four-byte entries from consecutive memory queues three events in array order.
// The refused calls use a zero entry size, a null payload with a nonzero size, and a negative
// size; unlike the null, zero-size emit accepted in the first test, null with size 4 is rejected.
TEST(Events, BatchQueuesEveryEntryInOrder) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber s{&trace, "s"};
    Event_Subscribe(&hub.app, "Batch", Record, &s, 0);
    int32_t values[3] = {4, 5, 6};
    Event_EmitBatch(&hub.app, "Batch", values, sizeof(int32_t), 3);
    Event_EmitBatch(&hub.app, "Batch", values, 0, 3);        // refused
    Event_EmitBatch(&hub.app, "Batch", nullptr, 4, 3);       // refused
    Event_Emit(&hub.app, "Batch", nullptr, 4);               // refused: no payload
    Event_Emit(&hub.app, "Batch", values, -1);               // refused
    Event_Dispatch(&hub.app);
    std::vector<std::string> expected = {"s:Batch:4", "s:Batch:5", "s:Batch:6"};
    EXPECT_EQ(trace.calls, expected);
}

// Ids are handed out from 1 in first-seen order and repeat for a known name; "a" differs from "A",
// and empty or null names get 0. Event_Name returns null for 0 and for ids not yet given out. The
// 63-character name is accepted without logging; each of the four uses of the 64-character name is
// refused and logged, twice by Event_Id, once by Event_Subscribe and once by Event_Emit.
TEST(Events, NamesAreInternedAndOverlongNamesRefused) {
    Hub hub;
    std::vector<std::string> log;
    KST_SetLogHandler(
        [](void* user, int, const char* message) {
            ((std::vector<std::string>*)user)->push_back(message);
            return 0;
        },
        &log);
    EXPECT_EQ(Event_Id(&hub.app, "A"), 1u);
    EXPECT_EQ(Event_Id(&hub.app, "B"), 2u);
    EXPECT_EQ(Event_Id(&hub.app, "A"), 1u);
    EXPECT_EQ(Event_Id(&hub.app, "a"), 3u);  // case-sensitive
    EXPECT_EQ(Event_Id(&hub.app, ""), 0u);
    EXPECT_EQ(Event_Id(&hub.app, nullptr), 0u);
    EXPECT_STREQ(Event_Name(&hub.app, 2), "B");
    EXPECT_EQ(Event_Name(&hub.app, 0), nullptr);
    EXPECT_EQ(Event_Name(&hub.app, 4), nullptr);

    std::string longest(63, 'x');
    EXPECT_EQ(Event_Id(&hub.app, longest.c_str()), 4u);
    EXPECT_EQ(Event_Id(&hub.app, longest.c_str()), 4u);
    EXPECT_TRUE(log.empty());
    std::string too_long(64, 'x');
    EXPECT_EQ(Event_Id(&hub.app, too_long.c_str()), 0u);
    EXPECT_EQ(Event_Id(&hub.app, too_long.c_str()), 0u);
    EXPECT_EQ(Event_Subscribe(&hub.app, too_long.c_str(), Record, nullptr, 0), 0u);
    Event_Emit(&hub.app, too_long.c_str(), nullptr, 0);
    // The handler holds a pointer to the local vector, so it is removed before that vector leaves
    // scope.
    KST_SetLogHandler(nullptr, nullptr);
    EXPECT_EQ(log.size(), 4u);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("[KST_Event]"), std::string::npos);
    // Refused names were not interned, so id 5 was never given out.
    EXPECT_EQ(Event_Name(&hub.app, 5), nullptr);  // nothing was stored
}

// The subscription with owner (3 << 32) | 7 = 12884901895 ends when that owner is removed, while
// the owner-0 subscription on the same event still receives it. Event_Subscribe refuses a null
// callback and an empty name, returning 0.
TEST(Events, RemoveOwnerEndsOnlyThatOwnersSubscriptions) {
    Hub hub;
    Trace trace{&hub.app, {}};
    Subscriber owned{&trace, "owned"}, free_standing{&trace, "free"};
    const uint64_t owner = (3ull << 32) | 7;
    Event_Subscribe(&hub.app, "E", Record, &owned, owner);
    Event_Subscribe(&hub.app, "E", Record, &free_standing, 0);
    Event_RemoveOwner(&hub.app, 7);  // below 2^32: no entity
    Event_RemoveOwner(&hub.app, owner);
    EmitInt(&hub.app, "E", 1);
    Event_Dispatch(&hub.app);
    EXPECT_EQ(trace.calls, std::vector<std::string>{"free:E:1"});
    EXPECT_EQ(Event_Subscribe(&hub.app, "E", nullptr, nullptr, 0), 0u);
    EXPECT_EQ(Event_Subscribe(&hub.app, "", Record, nullptr, 0), 0u);
}

// Event_Init never ran on this App: queries return 0 or -1 and the other calls do nothing,
// Event_Shutdown included; Event_Init itself returns 0 for a null App.
TEST(Events, NullContextOrHubIsANoOp) {
    App app{};
    EXPECT_EQ(Event_Id(&app, "A"), 0u);
    EXPECT_EQ(Event_Subscribe(nullptr, "A", Record, nullptr, 0), 0u);
    Event_Emit(&app, "A", nullptr, 0);
    Event_Dispatch(&app);
    EXPECT_EQ(Callback_Find(&app, "x"), -1);
    EXPECT_EQ(Callback_Kind(&app, 0), -1);
    EXPECT_EQ(Callback_Count(&app), 0);
    Event_Shutdown(&app);
    EXPECT_EQ(Event_Init(nullptr), 0);
}

// ---- event fields ----

namespace {

struct Calls {
    std::vector<std::string> seen;
};
// Global because field callbacks get no user pointer, only the App, target, value and their own
// NamedCallback; FieldHub's constructor points it at its Calls.
Calls* g_calls;

// Records the registered name and the binding's target, so a Void call shows which entity it was
// aimed at.
void OnVoid(App*, uint64_t target, const NamedCallback* self) {
    g_calls->seen.push_back(std::string(self->name) + "(" + std::to_string(target) + ")");
}
// %g prints 1.5 as "1.5" and whole values without decimals, e.g. "0" or "-3".
void OnFloat(App*, uint64_t, float value, const NamedCallback* self) {
    char text[64];
    snprintf(text, sizeof text, "%s(%g)", self->name, value);
    g_calls->seen.push_back(text);
}
void OnInt(App*, uint64_t, int32_t value, const NamedCallback* self) {
    g_calls->seen.push_back(std::string(self->name) + "(" + std::to_string(value) + ")");
}
void OnText(App*, uint64_t, const char* value, const NamedCallback* self) {
    g_calls->seen.push_back(std::string(self->name) + "(" + value + ")");
}

// The whole binding is zeroed first, so strncpy with size - 1 always leaves a terminator in the
// last byte and longer names or texts are cut.
EventBinding Bind(uint64_t target, const char* callback, int32_t mode, float f = 0, int32_t i = 0,
                  const char* text = "") {
    EventBinding b;
    memset(&b, 0, sizeof b);
    b.target = target;
    strncpy(b.callback, callback, sizeof b.callback - 1);
    b.mode = mode;
    b.float_value = f;
    b.int_value = i;
    strncpy(b.text_value, text, sizeof b.text_value - 1);
    return b;
}

// Int and Bool share OnInt but are registered with different kinds, so the same function sees the
// binding's value converted by kind; the other three are registered without an explicit kind.
struct FieldHub : Hub {
    Calls calls;
    FieldHub() {
        g_calls = &calls;
        EXPECT_EQ(Callback_Register(&app, "Void", OnVoid), 1);
        EXPECT_EQ(Callback_Register(&app, "Float", OnFloat), 1);
        EXPECT_EQ(Callback_Register(&app, "Int", CALLBACK_INT, OnInt), 1);
        EXPECT_EQ(Callback_Register(&app, "Bool", CALLBACK_BOOL, OnInt), 1);
        EXPECT_EQ(Callback_Register(&app, "Text", OnText), 1);
    }
    // Clears the record first, so the result holds only this invocation; how picks Invoke (0),
    // InvokeFloat with value (1) or InvokeBool with value != 0 (2).
    std::vector<std::string> Run(const EventField& field, int how, float value = 0) {
        calls.seen.clear();
        if (how == 0) Event_Invoke(&app, &field);
        if (how == 1) Event_InvokeFloat(&app, &field, value);
        if (how == 2) Event_InvokeBool(&app, &field, value != 0);
        return calls.seen;
    }
};

}  // namespace

// Bindings run in index order, each passing its own target and constant; the Void target 1 << 32
// prints as 4294967296, and the Text binding receives its text although its mode is
// EVENT_ARG_NONE.
TEST(Events, FieldWithFourBindingsInvokesThemInOrder) {
    FieldHub hub;
    EventField field{};
    field.bindings[0] = Bind(1ull << 32, "Void", EVENT_ARG_NONE);
    field.bindings[1] = Bind(0, "Float", EVENT_ARG_FLOAT, 1.5f);
    field.bindings[2] = Bind(0, "Int", EVENT_ARG_INT, 0, 42);
    field.bindings[3] = Bind(0, "Text", EVENT_ARG_NONE, 0, 0, "merhaba");
    field.count = 4;
    std::vector<std::string> expected = {"Void(4294967296)", "Float(1.5)", "Int(42)",
                                         "Text(merhaba)"};
    EXPECT_EQ(hub.Run(field, 0), expected);
    field.count = 6;  // only the first four exist
    EXPECT_EQ(hub.Run(field, 0), expected);
    field.count = 0;
    // A count of 0 invokes nothing.
    EXPECT_TRUE(hub.Run(field, 0).empty());
}

// Worked cases: Int under a dynamic float truncates toward zero (2.9 to 2, -2.9 to -2), NaN gives
// 0 and 1e20 clamps to 2147483647. Bool is 1 for any nonzero float, NaN included, and 0 for a text
// mode. A dynamic mode reached through plain Invoke gives 0, a Text callback gets the binding's
// text whatever the dynamic value, and EVENT_ARG_NONE ignores both constants.
TEST(Events, BindingArgumentsConvertByCallbackKind) {
    FieldHub hub;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* callback;
        int32_t mode;
        float constant;
        int32_t int_constant;
        int how;  // 0 Invoke, 1 InvokeFloat, 2 InvokeBool
        float dynamic;
        const char* expected;
    } cases[] = {
        {"Bool", EVENT_ARG_FLOAT, 0.25f, 0, 0, 0, "Bool(1)"},
        {"Bool", EVENT_ARG_FLOAT, 0.0f, 0, 0, 0, "Bool(0)"},
        {"Bool", EVENT_ARG_FLOAT, nan, 0, 0, 0, "Bool(1)"},
        {"Bool", EVENT_ARG_DYNAMIC, 0, 0, 2, 1, "Bool(1)"},
        {"Bool", EVENT_ARG_DYNAMIC, 0, 0, 1, nan, "Bool(1)"},
        {"Bool", EVENT_ARG_INT, 0, 3, 0, 0, "Bool(1)"},
        {"Bool", EVENT_ARG_TEXT, 0, 3, 0, 0, "Bool(0)"},
        {"Int", EVENT_ARG_DYNAMIC, 0, 0, 1, 2.9f, "Int(2)"},
        {"Int", EVENT_ARG_DYNAMIC, 0, 0, 1, -2.9f, "Int(-2)"},
        {"Int", EVENT_ARG_DYNAMIC, 0, 0, 1, nan, "Int(0)"},
        {"Int", EVENT_ARG_DYNAMIC, 0, 0, 1, 1e20f, "Int(2147483647)"},
        {"Int", EVENT_ARG_FLOAT, 7.8f, 0, 0, 0, "Int(7)"},
        {"Int", EVENT_ARG_BOOL, 0, 1, 0, 0, "Int(1)"},
        {"Int", EVENT_ARG_NONE, 5.0f, 5, 0, 0, "Int(0)"},
        {"Float", EVENT_ARG_DYNAMIC, 0, 0, 0, 0, "Float(0)"},
        {"Float", EVENT_ARG_DYNAMIC, 0, 0, 1, 0.5f, "Float(0.5)"},
        {"Float", EVENT_ARG_INT, 0, -3, 0, 0, "Float(-3)"},
        {"Float", EVENT_ARG_TEXT, 9.0f, 0, 0, 0, "Float(0)"},
        {"Text", EVENT_ARG_DYNAMIC, 0, 0, 1, 3.0f, "Text(yazi)"},
        {"Void", EVENT_ARG_FLOAT, 2.0f, 0, 0, 0, "Void(0)"},
    };
    for (const Case& c : cases) {
        EventField field{};
        field.bindings[0] = Bind(0, c.callback, c.mode, c.constant, c.int_constant, "yazi");
        field.count = 1;
        std::vector<std::string> got = hub.Run(field, c.how, c.dynamic);
        // Stops at the first case whose binding did not fire exactly once, naming that case.
        ASSERT_EQ(got.size(), 1u) << c.expected;
        EXPECT_EQ(got[0], c.expected);
    }
}

// Bindings naming no registered callback, or an empty name, are skipped; the fourth binding's
// callback and text arrays are filled with no terminator and at first match nothing. A
// 60-character name is stored cut to 47 characters, and the filled binding then resolves to it, so
// two callbacks fire.
TEST(Events, UnknownOrEmptyCallbacksAreSkippedAndNamesAreCut) {
    FieldHub hub;
    EventField field{};
    field.bindings[0] = Bind(0, "Missing", EVENT_ARG_NONE);
    field.bindings[1] = Bind(0, "", EVENT_ARG_NONE);
    field.bindings[2] = Bind(0, "Void", EVENT_ARG_NONE);
    memset(field.bindings[3].callback, 'V', sizeof field.bindings[3].callback);  // no terminator
    memset(field.bindings[3].text_value, 'T', sizeof field.bindings[3].text_value);
    field.count = 4;
    EXPECT_EQ(hub.Run(field, 0), std::vector<std::string>{"Void(0)"});

    std::string long_name(60, 'V');
    EXPECT_EQ(Callback_Register(&hub.app, long_name.c_str(), OnVoid), 1);
    int32_t index = Callback_Find(&hub.app, std::string(47, 'V').c_str());
    ASSERT_GE(index, 0);
    EXPECT_EQ(strlen(Callback_Name(&hub.app, index)), 47u);
    EXPECT_EQ(hub.Run(field, 0).size(), 2u);  // the unterminated name now matches

    // Replacing keeps the slot; bad registrations are refused.
    int32_t count = Callback_Count(&hub.app);
    // Registering an existing name again replaces its function and kind in the same slot, so the
    // count is unchanged. Registration is refused for kind 5, an empty name and a null function,
    // and Callback_Name returns null for an index past the end.
    EXPECT_EQ(Callback_Register(&hub.app, "Void", CALLBACK_FLOAT, (CallbackFn)OnFloat), 1);
    EXPECT_EQ(Callback_Count(&hub.app), count);
    EXPECT_EQ(Callback_Kind(&hub.app, Callback_Find(&hub.app, "Void")), CALLBACK_FLOAT);
    EXPECT_EQ(Callback_Register(&hub.app, "X", 5, (CallbackFn)OnVoid), 0);
    EXPECT_EQ(Callback_Register(&hub.app, "", CALLBACK_VOID, (CallbackFn)OnVoid), 0);
    EXPECT_EQ(Callback_Register(&hub.app, "X", CALLBACK_VOID, (CallbackFn) nullptr), 0);
    EXPECT_EQ(Callback_Name(&hub.app, 99), nullptr);
}
