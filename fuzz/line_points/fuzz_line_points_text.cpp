// The point-list text reader on arbitrary text. A list it makes must write
// back to a text that reads to the same points. Allocations are capped by
// the fuzzer's -malloc_limit_mb, so a count the text cannot hold must never
// allocate.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "render/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL when read
    App app{};
    LinePoints list = LinePoints_FromText(&app, text.c_str());
    if (list) {
        int32_t count = 0;
        const float* points = LinePoints_Get(&app, list, &count);
        if (!points || count < 1) __builtin_trap();
        for (int32_t i = 0; i < count * 3; i++)
            if (std::isnan(points[i])) __builtin_trap();
        char* written = LinePoints_ToText(&app, list);
        if (!written) __builtin_trap();
        LinePoints again = LinePoints_FromText(&app, written);
        int32_t again_count = 0;
        const float* again_points = LinePoints_Get(&app, again, &again_count);
        if (again_count != count || memcmp(again_points, points, size_t(count) * 12) != 0) __builtin_trap();
        free(written);
    }
    Lines_Shutdown(&app);
    return 0;
}
