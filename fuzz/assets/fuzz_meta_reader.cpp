// ".meta" text of any shape: the reader must skip what it cannot use, and
// whatever it keeps must write out and read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/meta/meta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Meta meta;
    if (Meta_ReadText(reinterpret_cast<const char*>(data), int64_t(size), &meta)) {
        int64_t length = 0;
        char* text = Meta_Format(&meta, &length);
        Meta again;
        if (text && !Meta_ReadText(text, length, &again)) abort();
        int64_t again_length = 0;
        char* second = text ? Meta_Format(&again, &again_length) : nullptr;
        if (text && (!second || again_length != length || memcmp(text, second, size_t(length)) != 0)) abort();
        free(second);
        free(text);
        if (text) Meta_Free(&again);
    }
    Meta_Free(&meta);
    return 0;
}
