// Library files of any shape: what the reader keeps must write out and read
// back to the same library and the same text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_library_common.h"
#include "sprites/library/sprite_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = FuzzLibraryEngine();
    FuzzWriteFile(FuzzScratchFolder() + "/Assets/girdi.spritelib", data, size);
    int32_t first = SpriteLibraryAsset_Load(app, "Assets/girdi.spritelib");
    FuzzCheck(first != 0);
    char* text = SpriteLibraryAsset_FileText(app, first);
    FuzzCheck(text != nullptr);
    int32_t second = SpriteLibraryAsset_Create(app);
    FuzzCheck(Library_ParseFile(app, second, text, strlen(text)) == 1);
    const SpriteLibraryAsset* a = LibraryStore_Row(app, first);
    const SpriteLibraryAsset* b = LibraryStore_Row(app, second);
    FuzzCheck(FuzzSameLibrary(app, a, b, false) && a->main == b->main);
    char* again = SpriteLibraryAsset_FileText(app, second);
    FuzzCheck(again && !strcmp(text, again));
    // Lookups over whatever was read stay in bounds.
    for (int32_t c = 0; c < SpriteLibraryAsset_CategoryCount(app, first); c++) {
        const char* category = SpriteLibraryAsset_CategoryName(app, first, c);
        for (int32_t l = 0; l < SpriteLibraryAsset_LabelCount(app, first, category); l++)
            SpriteLibraryAsset_GetSprite(app, first, category, SpriteLibraryAsset_LabelName(app, first, category, l));
    }
    free(again);
    free(text);
    SpriteLibraries_Shutdown(app);
    return 0;
}
