// Scene field texts of sprite-library entries, any shape: what the reader
// keeps must write out and read back to the same library and the same text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_library_common.h"
#include "sprites/library/sprite_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = FuzzLibraryEngine();
    const std::string input(reinterpret_cast<const char*>(data), size);
    int32_t first = SpriteLibraryAsset_FromText(app, input.c_str());
    FuzzCheck(first != 0);
    char* text = SpriteLibraryAsset_ToText(app, first);
    FuzzCheck(text != nullptr);
    int32_t second = SpriteLibraryAsset_FromText(app, text);
    FuzzCheck(FuzzSameLibrary(app, LibraryStore_Row(app, first), LibraryStore_Row(app, second), true));
    char* again = SpriteLibraryAsset_ToText(app, second);
    FuzzCheck(again && !strcmp(text, again));
    free(again);
    free(text);
    SpriteLibraries_Shutdown(app);
    return 0;
}
