#pragma once
// Subscribers for the physics event tests: every collision and trigger
// payload recorded by kind, and a running hash of the impulses that the
// enter and stay payloads carry (for runs that must agree bit for bit).

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "physics2d/events/collision_events.h"
#include "physics2d/triggers/triggers.h"

struct PhysicsEventLog {
    App* app = nullptr;
    std::vector<uint32_t> subscriptions;
    std::vector<Collision2DEvent> collisions[3];  // by kind: exit, enter, stay
    std::vector<TriggerEvent2D> enters, exits;
    std::vector<std::string> order;  // event names as delivered
    int32_t bad_sizes = 0;

    static void OnCollision(App* app, uint32_t name_id, const void* payload, int32_t size, void* user) {
        PhysicsEventLog* log = static_cast<PhysicsEventLog*>(user);
        Collision2DEvent e;
        if (!Collision2DEvent_Read(payload, size, &e)) {
            log->bad_sizes++;
            return;
        }
        const std::string name = Event_Name(app, name_id);
        log->order.push_back(name);
        const int kind = name == "CollisionExit2D" ? 0 : name == "CollisionEnter2D" ? 1 : 2;
        log->collisions[kind].push_back(e);
    }
    static void OnTrigger(App* app, uint32_t name_id, const void* payload, int32_t size, void* user) {
        PhysicsEventLog* log = static_cast<PhysicsEventLog*>(user);
        if (size != 16) {
            log->bad_sizes++;
            return;
        }
        TriggerEvent2D e;
        memcpy(&e.trigger, payload, 8);
        memcpy(&e.other, static_cast<const char*>(payload) + 8, 8);
        const std::string name = Event_Name(app, name_id);
        log->order.push_back(name);
        (name == "TriggerEnter2D" ? log->enters : log->exits).push_back(e);
    }

    // Subscribes to the named events ("Collision*" or "Trigger*").
    void Listen(App* a, std::initializer_list<const char*> names) {
        app = a;
        for (const char* name : names) {
            const bool trigger = strncmp(name, "Trigger", 7) == 0;
            subscriptions.push_back(Event_Subscribe(app, name, trigger ? OnTrigger : OnCollision, this, 0));
        }
    }
    void ListenToAll(App* a) {
        Listen(a, {"CollisionEnter2D", "CollisionStay2D", "CollisionExit2D", "TriggerEnter2D", "TriggerExit2D"});
    }
    void Stop() {
        for (uint32_t id : subscriptions) Event_Unsubscribe(app, id);
        subscriptions.clear();
    }
    void Clear() {
        for (auto& kind : collisions) kind.clear();
        enters.clear();
        exits.clear();
        order.clear();
    }
    ~PhysicsEventLog() {
        if (app) Stop();
    }
};

// A running hash over the impulses of every enter and stay payload, in
// delivery order. Subscribe, then dispatch the event queue after each tick
// (Event_Dispatch); two runs agree when their hashes and counts agree.
struct CollisionImpulseHash {
    App* app = nullptr;
    uint32_t subscriptions[2] = {0, 0};
    uint64_t hash = 1469598103934665603ull;
    int64_t payloads = 0;

    static void OnPayload(App*, uint32_t, const void* payload, int32_t size, void* user) {
        CollisionImpulseHash* h = static_cast<CollisionImpulseHash*>(user);
        Collision2DEvent e;
        if (!Collision2DEvent_Read(payload, size, &e)) return;
        auto mix = [h](const void* bytes, size_t n) {
            for (size_t i = 0; i < n; i++) h->hash = (h->hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
        };
        const Entity sides[2] = {e.entity, e.other_entity};
        const uint32_t count = e.point_count;
        mix(sides, sizeof sides);
        mix(&count, sizeof count);
        for (uint32_t k = 0; k < count && k < 2; k++) {
            const float impulses[2] = {e.points[k].normal_impulse, e.points[k].tangent_impulse};
            mix(impulses, sizeof impulses);
        }
        h->payloads++;
    }
    void Subscribe(App* a) {
        app = a;
        subscriptions[0] = Event_Subscribe(app, "CollisionEnter2D", OnPayload, this, 0);
        subscriptions[1] = Event_Subscribe(app, "CollisionStay2D", OnPayload, this, 0);
    }
    ~CollisionImpulseHash() {
        if (app)
            for (uint32_t id : subscriptions) Event_Unsubscribe(app, id);
    }
};
