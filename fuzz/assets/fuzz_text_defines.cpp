// Text assets with directives: the first input byte picks a symbol list.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/text/text_defines.h"
#include "core/file/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kSymbols[] = {"", "A", "A;B", " DEMO ; FAST ;", nullptr};
    const char* symbols = size ? kSymbols[data[0] % 5] : nullptr;
    const char* text = reinterpret_cast<const char*>(data);
    char* out = nullptr;
    int64_t length = 0;
    char message[64];
    TextDefines_HasDirectives(text, int64_t(size));
    if (TextDefines_Apply(text, int64_t(size), symbols, &out, &length, message, sizeof message)) {
        // Lines are only ever dropped.
        if (!out || length < 0 || size_t(length) > size || out[length] != 0) abort();
        KST_FreeFile(out);
    } else if (out || !message[0]) {
        abort();
    }
    return 0;
}
