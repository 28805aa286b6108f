// ".spriteatlas" text of any shape: the reader keeps what it can, and what it
// keeps must write out and read back to the same row and the same text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sprites/atlas/atlas_record.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

bool SameContents(const SpriteAtlasAsset& a, const SpriteAtlasAsset& b) {
    if (memcmp(&a.settings, &b.settings, sizeof a.settings) != 0 || a.variant != b.variant ||
        a.object_count != b.object_count)
        return false;
    for (int32_t i = 0; i < a.object_count; i++)
        if (strcmp(a.objects[i], b.objects[i]) != 0) return false;
    // Only a variant writes its master and scale back.
    return !a.variant || (!strcmp(a.master, b.master) && std::fabs(a.scale - b.scale) < 1e-5f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SpriteAtlasAsset first, second;
    Atlas_ResetContents(&first);
    if (Atlas_ParseText(&first, reinterpret_cast<const char*>(data), size)) {
        Check(first.object_count <= SPRITE_ATLAS_MAX_OBJECTS && first.scale >= 0.1f && first.scale <= 1.0f);
        size_t length = 0;
        char* text = Atlas_FormatText(&first, &length);
        Check(text != nullptr);
        Atlas_ResetContents(&second);
        Check(Atlas_ParseText(&second, text, length) == 1);
        Check(SameContents(first, second));
        size_t again_length = 0;
        char* again = Atlas_FormatText(&second, &again_length);
        Check(again && again_length == length && !memcmp(text, again, length));
        free(again);
        free(text);
    }
    Atlas_FreeObjects(&first);
    Atlas_FreeObjects(&second);
    return 0;
}
