// The feedback list reader on arbitrary text. Whatever it reads writes to a
// text that reads back into the very same items.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../fuzz_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "timeline/feedback/feedback.h"

// Fuzz entry point that checks the feedback list text reader and writer round-trip. Each input the
// reader accepts is written back to text and reread, and every item of the second list must match
// the first field by field. A missing text, a refused reread, a different item count or any
// differing item stops the run with a trap. One app is made on the first call and reused for every
// later input.
static App* Engine() {
    static App* app = FuzzNewAssetApp("Assets");
    return app;
}

// Scalars and handles compare with ==, fixed arrays byte for byte with memcmp, and label and text
// with strcmp, so both must be NUL-terminated.
static bool Same(const FeedbackItem& a, const FeedbackItem& b) {
    return a.type == b.type && a.enabled == b.enabled && a.yoyo == b.yoyo && a.relative == b.relative &&
           a.target == b.target && a.delay == b.delay && a.duration == b.duration && a.chance == b.chance &&
           a.ease == b.ease && a.amount == b.amount && memcmp(a.vector, b.vector, sizeof a.vector) == 0 &&
           memcmp(a.color, b.color, sizeof a.color) == 0 && a.vibrato == b.vibrato && a.elasticity == b.elasticity &&
           a.count == b.count && memcmp(a.range1, b.range1, sizeof a.range1) == 0 &&
           memcmp(a.range2, b.range2, sizeof a.range2) == 0 && a.clip == b.clip && a.prefab == b.prefab &&
           strcmp(a.label, b.label) == 0 && strcmp(a.text, b.text) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    // Copying into a std::string gives the reader a NUL-terminated string, which the raw fuzzer
    // bytes are not.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const uint32_t first = FeedbackList_FromText(app, input.c_str());
    // A zero handle means the reader refused the input, which is an allowed outcome and not a
    // finding.
    if (!first) return 0;
    char* text = FeedbackList_ToText(app, first);
    if (!text) __builtin_trap();
    const uint32_t second = FeedbackList_FromText(app, text);
    if (!second) __builtin_trap();
    // Both buffers hold FEEDBACK_MAX_ITEMS items, the capacity passed to Get.
    FeedbackItem a[FEEDBACK_MAX_ITEMS], b[FEEDBACK_MAX_ITEMS];
    const int32_t n = FeedbackList_Get(app, first, a, FEEDBACK_MAX_ITEMS);
    // The second list must hold exactly as many items as the first before they are compared
    // pairwise.
    if (FeedbackList_Get(app, second, b, FEEDBACK_MAX_ITEMS) != n) __builtin_trap();
    for (int32_t i = 0; i < n; i++) {
        if (Same(a[i], b[i])) continue;
        // Printing the written text shows the input that broke the round trip.
        fprintf(stderr, "item %d differs after\n%s\n", i, text);
        __builtin_trap();
    }
    free(text);
    FeedbackList_Free(app, first);
    FeedbackList_Free(app, second);
    return 0;
}
