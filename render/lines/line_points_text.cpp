// The text form of a point list in scenes and prefabs: a count, then x y z
// per point, optionally led by the keyword "line_points".

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "render/lines/line_points.h"

namespace {

const int64_t kMaxPoints = 100000000;

}  // namespace

char* LinePoints_ToText(App* app, LinePoints handle) {
    int32_t count = 0;
    const float* points = LinePoints_Get(app, handle, &count);
    if (!points) count = 0;
    size_t capacity = size_t(count) * 54 + 32;
    char* text = static_cast<char*>(malloc(capacity));
    if (!text) return nullptr;
    size_t used = size_t(snprintf(text, capacity, "%d", count));
    for (int32_t i = 0; i < count && used < capacity; i++) {
        const float* p = points + size_t(i) * 3;
        int n = snprintf(text + used, capacity - used, " %.9g %.9g %.9g", double(p[0]), double(p[1]), double(p[2]));
        if (n < 0) break;
        used += size_t(n);
    }
    return text;
}

LinePoints LinePoints_FromText(App* app, const char* text) {
    if (!app || !text) return 0;
    if (strncmp(text, "line_points", 11) == 0) text += 11;
    const char* cursor = text;
    while (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r')) cursor++;
    const char* digits = cursor;
    if (*digits == '+' || *digits == '-') digits++;
    if (*digits < '0' || *digits > '9') return 0;
    errno = 0;
    char* end = nullptr;
    long long count = strtoll(cursor, &end, 10);
    if (errno == ERANGE || count < 1 || count > kMaxPoints) return 0;
    cursor = end;

    // Each float takes at least one character, and two one-character floats
    // need a separator between them, so 3N floats need at least 6N - 1
    // characters. A shorter text is refused before anything is allocated.
    const int64_t floats = count * 3;
    if (int64_t(strlen(cursor)) < floats * 2 - 1) return 0;

    float* points = static_cast<float*>(malloc(size_t(floats) * sizeof(float)));
    if (!points) return 0;
    for (int64_t i = 0; i < floats; i++) {
        char* after = nullptr;
        float value = strtof(cursor, &after);
        if (after == cursor || std::isnan(value)) {
            free(points);
            return 0;
        }
        points[i] = value;
        cursor = after;
    }
    LinePoints handle = LinePoints_Create(app, points, int32_t(count));
    free(points);
    return handle;
}
