// Signal receivers: the reactions an entity runs when a timeline marker
// sends it a signal.
#include <cstddef>
#include <cstdlib>

#include "core/app.h"
#include "timeline/timeline/director.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// Gives the two field descriptors of slot k: signal_k at signals[k] and reaction_k at
// reactions[k]. Slots 0 to 7 follow the count below.
#define SIGNAL_PAIR(k)                                                                      \
    {"signal_" #k, FIELD_SIGNAL_ASSET, offsetof(SignalReceiver, signals) + k * sizeof(int32_t)}, \
    {"reaction_" #k, FIELD_EVENT, offsetof(SignalReceiver, reactions) + k * sizeof(EventField)}
static const KST_FieldDesc signal_receiver_fields[] = {
    {"count", FIELD_INT, offsetof(SignalReceiver, count)},
    SIGNAL_PAIR(0), SIGNAL_PAIR(1), SIGNAL_PAIR(2), SIGNAL_PAIR(3),
    SIGNAL_PAIR(4), SIGNAL_PAIR(5), SIGNAL_PAIR(6), SIGNAL_PAIR(7),
};
#undef SIGNAL_PAIR

const KST_TypeDesc signal_receiver_desc = {
    "SignalReceiver", sizeof(SignalReceiver), alignof(SignalReceiver), 0, 0, 0, 1,
    signal_receiver_fields, int32_t(sizeof signal_receiver_fields / sizeof signal_receiver_fields[0]),
};

// Nothing is sent for signal 0 or to a dead or inactive entity. Each enabled receiver is searched
// in its first min(count, SIGNAL_RECEIVER_PAIRS) slots, and every matching slot adds its reaction,
// so one receiver can react more than once. The buffer of count times SIGNAL_RECEIVER_PAIRS holds
// every possible match. If either allocation fails, no reaction runs.
void Signal_Send(App* app, Entity entity, int32_t signal) {
    if (!app || !app->world || signal == 0 || !Entity_IsAlive(app, entity) || !Entity_IsActive(app, entity)) return;
    const int32_t count = Component_CountOn(app, entity, KST_TYPE_SIGNAL_RECEIVER);
    if (count <= 0) return;
    void** receivers = static_cast<void**>(malloc(size_t(count) * sizeof(void*)));
    EventField* reactions = static_cast<EventField*>(malloc(size_t(count) * SIGNAL_RECEIVER_PAIRS * sizeof(EventField)));
    if (receivers && reactions) {
        const int32_t listed = Component_GetAll(app, entity, KST_TYPE_SIGNAL_RECEIVER, receivers, count);
        int32_t copied = 0;
        // r < count keeps the writes inside the receivers buffer even if more are listed.
        for (int32_t r = 0; r < listed && r < count; r++) {
            const SignalReceiver* receiver = static_cast<const SignalReceiver*>(receivers[r]);
            if (!Component_IsEnabledItem(app, KST_TYPE_SIGNAL_RECEIVER, receiver) || receiver->count <= 0) continue;
            const int32_t pairs = receiver->count < SIGNAL_RECEIVER_PAIRS ? receiver->count : SIGNAL_RECEIVER_PAIRS;
            for (int32_t k = 0; k < pairs; k++)
                if (receiver->signals[k] == signal) reactions[copied++] = receiver->reactions[k];
        }
        // Copied first: a reaction that changes the receivers does not change this delivery.
        for (int32_t i = 0; i < copied; i++) Event_Invoke(app, &reactions[i]);
    }
    free(receivers);
    free(reactions);
}
