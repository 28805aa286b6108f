// The HTTP Date reader and the ISO date reader on any text: no crash, a
// failed ISO read leaves its out value alone, and a read value is finite.

#include <cmath>
#include <cstdlib>
#include <string>

#include "online/online_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    double seconds = 12345;
    if (ParseIso(text.c_str(), &seconds)) {
        if (!std::isfinite(seconds)) abort();
    } else if (seconds != 12345) {
        abort();
    }
    double date = 0;
    if (Online_ParseHttpDate(text.c_str(), &date) && !std::isfinite(date)) abort();
    return 0;
}
