// The two text forms of a sprite library and the files behind file libraries.
//
// File form: "KST_SPRITE_LIBRARY 1", an optional main line, then category
// lines each followed by its label lines. Scene field form: one line,
// "sprite_library_entries <count>" and a quoted category, a quoted label and a
// sprite value per label. Line breaks carry no meaning to either reader;
// quoted values escape '"' and '\' with '\'.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "sprites/library/library_store.h"
#include "sprites/text/sprite_text.h"

namespace {

const char kMagic[] = "KST_SPRITE_LIBRARY";
const char kEntriesWord[] = "sprite_library_entries";
// One byte below each buffer size is left for the terminator.
constexpr int kNameLimit = LIBRARY_NAME_SIZE - 1;
constexpr int kValueLimit = LIBRARY_REFERENCE_SIZE - 1;

// ---- reading ----

using Cursor = SpriteTextCursor;

// A decimal count; saturates instead of overflowing, 0 when there are no digits.
int64_t CountText(const char* text) {
    // Example: "-12" gives -12, "abc" gives 0. Once the value reaches INT32_MAX, further digits no
    // longer change it, so a very long number cannot overflow.
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value < INT32_MAX) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// ---- files ----

int ReadFile(App* app, int32_t handle) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row) return 0;
    char full[1024];
    uint64_t length = 0;
    char unread[KST_UNREAD_CAUSE_BYTES] = "";
    // If the path cannot be made full, no load is tried and the read counts as failed.
    char* text = SpriteText_FullPath(app, row->path, full)
                     ? static_cast<char*>(KST_LoadFileReason(full, &length, unread, sizeof unread))
                     : nullptr;
    // Clearing the categories and main first makes a reload replace the row's contents rather than
    // merge into them.
    Library_FreeCategories(row);
    row->main = 0;
    int ok = text && Library_ParseFile(app, handle, text, size_t(length));
    KST_FreeFile(text);
    row = LibraryStore_Row(app, handle);  // the main's load may have moved the rows
    // `found` records only this read's outcome, so a reload that fails turns it off.
    row->found = uint8_t(ok);
    // Kept with the row so a later save can refuse to write over a file that was there but
    // unreadable.
    memcpy(row->unread, unread, sizeof unread);
    if (!ok) KST_Log(KST_LOG_WARNING, "[KST_SpriteLibrary] Sprite kutuphanesi okunamadi: %s", row->path);
    // Counting the edit makes merged views built before the read stale.
    LibraryStore_CountEdit(app, handle);
    return ok;
}

}  // namespace

int Library_ParseFile(App* app, int32_t handle, const char* text, size_t length) {
    Cursor c{text, text + length};
    char word[LIBRARY_REFERENCE_SIZE], name[LIBRARY_NAME_SIZE], value[LIBRARY_REFERENCE_SIZE];
    if (!SpriteText_Token(c, word, kValueLimit) || strcmp(word, kMagic) != 0) return 0;
    // The version token must be present, but its value is not checked.
    if (!SpriteText_Token(c, word, kValueLimit)) return 0;  // the version: every version reads alike
    // The category labels go to; -1 also after a category that could not be
    // added, whose labels are then read and left out with it.
    int32_t current = -1;
    bool in_category = false;
    // From here on the row is looked up again before each use, because loading a main may take a
    // slot and move the rows.
    if (!LibraryStore_Row(app, handle)) return 0;
    LibraryNameIndex names;
    // The seed gives the index the row's current names. After ReadFile's clear there are none, so
    // every name in the file is new.
    if (!LibraryNameIndex_Seed(&names, LibraryStore_Row(app, handle))) return 0;
    while (SpriteText_Token(c, word, kValueLimit)) {
        if (!strcmp(word, "main")) {
            // A `main` keyword with no value ends the reading; the text still counts as whole.
            if (!SpriteText_Token(c, value, kValueLimit)) break;
            if (!strcmp(value, "none")) continue;
            // A main that is already loaded is found by its path. Because Load stores the path
            // before reading, a chain leading back to a file in mid-read finds that row and does
            // not load it again.
            int32_t main = SpriteLibraryAsset_Load(app, value);
            // A main that SetMain refuses is not applied; the refusal is logged as a warning.
            if (main && !SpriteLibraryAsset_SetMain(app, handle, main))
                KST_Log(KST_LOG_WARNING, "[KST_SpriteLibrary] %s: ana kutuphane zinciri dongu olusturur",
                        LibraryStore_Row(app, handle)->path);
        } else if (!strcmp(word, "category")) {
            if (!SpriteText_Token(c, name, kNameLimit)) break;
            // Becomes -1 when memory runs out, and the labels that follow are then skipped at the
            // `current < 0` check.
            current = Library_AddCategoryIndexed(LibraryStore_Row(app, handle), &names, name);
            in_category = true;
        } else if (!strcmp(word, "label") && in_category) {
            // A label missing its name or value makes the text count as not whole. The categories
            // read so far stay in the row.
            if (!SpriteText_Token(c, name, kNameLimit) || !SpriteText_Token(c, value, kValueLimit)) return 0;
            if (current < 0) continue;
            uint32_t sprite = SpriteText_SpriteValue(app, value);
            Library_SetLabelIndexed(LibraryStore_Row(app, handle), &names, current, name, sprite);
        }
        // Anything else is one skipped token: values of unknown keywords are
        // read as keywords in turn.
    }
    return 1;
}

void Library_ParseEntries(App* app, int32_t handle, const char* text) {
    if (!text) return;
    Cursor c{text, text + strlen(text)};
    char category[LIBRARY_NAME_SIZE], label[LIBRARY_NAME_SIZE], value[LIBRARY_REFERENCE_SIZE];
    // The first token is either the entries word, followed by the count, or the count itself.
    if (!SpriteText_Token(c, value, kValueLimit)) return;
    if (!strcmp(value, kEntriesWord) && !SpriteText_Token(c, value, kValueLimit)) return;
    if (!LibraryStore_Row(app, handle)) return;
    LibraryNameIndex names;
    if (!LibraryNameIndex_Seed(&names, LibraryStore_Row(app, handle))) return;
    // The count only bounds the reading: the text's own end stops it first.
    for (int64_t n = CountText(value); n > 0; n--) {
        // Reading stops at the first incomplete triple; earlier triples stay in the row.
        if (!SpriteText_Token(c, category, kNameLimit) || !SpriteText_Token(c, label, kNameLimit) || !SpriteText_Token(c, value, kValueLimit)) return;
        uint32_t sprite = SpriteText_SpriteValue(app, value);
        int32_t into = Library_AddCategoryIndexed(LibraryStore_Row(app, handle), &names, category);
        // A category that could not be added loses only this entry; the loop goes on.
        if (into >= 0) Library_SetLabelIndexed(LibraryStore_Row(app, handle), &names, into, label, sprite);
    }
}

char* SpriteLibraryAsset_ToText(App* app, int32_t handle) {
    SpriteTextBuffer t = SpriteText_New();
    if (!t.data) return nullptr;
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int64_t count = 0;
    // A missing row counts 0 labels, giving "sprite_library_entries 0" with no entries.
    for (int32_t c = 0; row && c < row->category_count; c++) count += row->categories[c].label_count;
    char head[64];
    // The word plus one 64-bit count always fits in 64 bytes.
    snprintf(head, sizeof head, "%s %lld", kEntriesWord, static_cast<long long>(count));
    SpriteText_Put(t, head);
    for (int32_t c = 0; row && c < row->category_count; c++) {
        const SpriteLibraryCategory& category = row->categories[c];
        for (int32_t l = 0; l < category.label_count; l++) {
            SpriteText_Put(t, " ");
            SpriteText_PutQuoted(t, category.name);
            SpriteText_Put(t, " ");
            SpriteText_PutQuoted(t, category.labels[l].name);
            SpriteText_Put(t, " ");
            SpriteText_PutSprite(t, app, category.labels[l].sprite);
        }
    }
    return t.data;
}

char* SpriteLibraryAsset_FileText(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row) return nullptr;
    SpriteTextBuffer t = SpriteText_New();
    if (!t.data) return nullptr;
    SpriteText_Put(t, "KST_SPRITE_LIBRARY 1\n");
    // Only a main that is a file library with a path is written. A main made in code has no file
    // to name, so the saved file records no main.
    const SpriteLibraryAsset* main = LibraryStore_Row(app, row->main);
    if (main && !main->owned && main->path[0]) {
        char reference[LIBRARY_REFERENCE_SIZE];
        // The reference, built from the main's path, is the value a later ParseFile passes to
        // SpriteLibraryAsset_Load.
        Asset_MakeRef(app, main->path, reference, sizeof reference);
        SpriteText_Put(t, "main ");
        SpriteText_PutQuoted(t, reference);
        SpriteText_Put(t, "\n");
    }
    for (int32_t c = 0; c < row->category_count; c++) {
        const SpriteLibraryCategory& category = row->categories[c];
        SpriteText_Put(t, "category ");
        SpriteText_PutQuoted(t, category.name);
        SpriteText_Put(t, "\n");
        for (int32_t l = 0; l < category.label_count; l++) {
            SpriteText_Put(t, "  label ");
            SpriteText_PutQuoted(t, category.labels[l].name);
            SpriteText_Put(t, " ");
            SpriteText_PutSprite(t, app, category.labels[l].sprite);
            SpriteText_Put(t, "\n");
        }
    }
    return t.data;
}

int32_t SpriteLibraryAsset_Load(App* app, const char* reference) {
    if (!app || !reference || !strcmp(reference, "none")) return 0;
    char path[LIBRARY_PATH_SIZE];
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    SpriteLibraryStore* store = LibraryStore_Get(app, 1);
    if (!store) return 0;
    // Each resolved path maps to one alive file row; owned rows are skipped even when their path
    // matches.
    for (int32_t i = 0; i < store->asset_count; i++) {
        const SpriteLibraryAsset& row = store->assets[i];
        if (row.alive && !row.owned && !strcmp(row.path, path)) return i + 1;
    }
    int32_t handle = LibraryStore_NewSlot(app);
    if (!handle) return 0;
    // The path is stored before the read, so a main chain looping back here finds this row. The
    // handle is returned even when the read fails, with `found` at 0.
    memcpy(LibraryStore_Row(app, handle)->path, path, sizeof path);
    ReadFile(app, handle);
    return handle;
}

int SpriteLibraryAsset_Reload(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    // Only file libraries can be reloaded; an owned row has no file to read from.
    if (!row || row->owned || !row->path[0]) return 0;
    return ReadFile(app, handle);
}

int SpriteLibraryAsset_SaveAs(App* app, int32_t handle, const char* path) {
    const SpriteLibraryAsset* own = LibraryStore_Row(app, handle);
    if (!path || !path[0] || !own) return 0;
    // A cut path would name another file than the one written.
    if (strlen(path) >= LIBRARY_PATH_SIZE) return 0;
    // The row's own path and unread cause go in, so a file that was there but could not be read is
    // not written over.
    if (!KST_MayWriteRecord("[KST_SpriteLibrary]", own->path, own->unread, path)) return 0;
    char full[1024];
    if (!SpriteText_FullPath(app, path, full)) return 0;
    char* text = SpriteLibraryAsset_FileText(app, handle);
    if (!text) return 0;
    // Text is built before writing, so a failed build or write leaves the row unchanged.
    int ok = KST_WriteFileAtomic(full, text, strlen(text));
    free(text);
    if (!ok) return 0;
    // Looked up again before changing the row, since building the text is not assumed to keep row
    // pointers.
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    // Save passes the row's own path, which is then left as it is. memmove keeps any overlap
    // between the two well defined.
    if (path != row->path) memmove(row->path, path, strlen(path) + 1);
    row->unread[0] = 0;
    // The row becomes a file library: Free no longer accepts it, and Path, Reload and Save now do.
    row->owned = 0;
    row->found = 1;
    return 1;
}

int SpriteLibraryAsset_Save(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    // Only file libraries with a path can be saved in place; owned rows need SaveAs first.
    if (!row || row->owned || !row->path[0]) return 0;
    return SpriteLibraryAsset_SaveAs(app, handle, row->path);
}
