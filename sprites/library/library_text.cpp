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

namespace {

const char kMagic[] = "KST_SPRITE_LIBRARY";
const char kEntriesWord[] = "sprite_library_entries";
constexpr int kNameLimit = LIBRARY_NAME_SIZE - 1;
constexpr int kValueLimit = LIBRARY_REFERENCE_SIZE - 1;

// ---- reading ----

struct Cursor {
    const char* at;
    const char* end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next token, at most `limit` characters kept; the rest of an over-long
// token is skipped, never read as the next one. False at the end of the text.
bool Token(Cursor& c, char* out, int limit) {
    while (c.at < c.end && IsBlank(*c.at)) c.at++;
    if (c.at >= c.end) return false;
    int n = 0;
    if (*c.at == '"') {
        c.at++;
        while (c.at < c.end && *c.at != '"') {
            if (*c.at == '\\' && c.at + 1 < c.end) c.at++;
            char ch = *c.at++;
            if (n < limit) out[n++] = ch;
        }
        if (c.at < c.end) c.at++;  // the closing quote
    } else {
        while (c.at < c.end && !IsBlank(*c.at)) {
            char ch = *c.at++;
            if (n < limit) out[n++] = ch;
        }
    }
    out[n] = 0;
    return true;
}

// "none" and "" are no sprite, "square" the built-in square; anything else a
// reference through the asset layer's loader gate. A sprite that does not
// load is no sprite.
uint32_t SpriteValue(App* app, const char* value) {
    if (!value[0] || !strcmp(value, "none")) return 0;
    if (!strcmp(value, "square")) return Sprite_Square(app);
    char path[LIBRARY_REFERENCE_SIZE];
    return Asset_ResolveForLoad(app, value, path, sizeof path) ? Sprite_Load(app, path) : 0;
}

// A decimal count; saturates instead of overflowing, 0 when there are no digits.
int64_t CountText(const char* text) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value < INT32_MAX) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// ---- writing ----

struct Text {
    char* data;
    size_t length;
    size_t capacity;
    bool failed;  // memory ran out: what was written so far is kept
};

bool Reserve(Text& t, size_t more) {
    if (t.failed) return false;
    size_t needed = t.length + more + 1;
    if (needed <= t.capacity) return true;
    size_t grown = t.capacity;
    while (grown < needed) grown *= 2;
    char* moved = static_cast<char*>(realloc(t.data, grown));
    if (!moved) {
        t.failed = true;
        return false;
    }
    t.data = moved;
    t.capacity = grown;
    return true;
}

void Put(Text& t, const char* s) {
    size_t n = strlen(s);
    if (!Reserve(t, n)) return;
    memcpy(t.data + t.length, s, n);
    t.length += n;
    t.data[t.length] = 0;
}

void PutQuoted(Text& t, const char* s) {
    if (!Reserve(t, 2 * strlen(s) + 2)) return;
    t.data[t.length++] = '"';
    for (; *s; s++) {
        if (*s == '"' || *s == '\\') t.data[t.length++] = '\\';
        t.data[t.length++] = *s;
    }
    t.data[t.length++] = '"';
    t.data[t.length] = 0;
}

// "none", "square" or the quoted reference of the sprite's asset name.
void PutSprite(Text& t, App* app, uint32_t sprite) {
    if (!sprite) return Put(t, "none");
    if (sprite == Sprite_Square(app)) return Put(t, "square");
    const char* name = Sprite_Path(app, sprite);
    if (!name) return Put(t, "none");
    char reference[LIBRARY_REFERENCE_SIZE];
    Asset_MakeRef(app, name, reference, sizeof reference);
    PutQuoted(t, reference);
}

Text NewText() {
    Text t{static_cast<char*>(malloc(256)), 0, 256, false};
    if (t.data) t.data[0] = 0;
    return t;
}

// ---- files ----

int FullPathOf(App* app, const char* path, char full[1024]) {
    int n = app->assets ? Asset_FullPath(Asset_Root(app), path, full, 1024) : snprintf(full, 1024, "%s", path);
    return n > 0 && n < 1024;
}

int ReadFile(App* app, int32_t handle) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row) return 0;
    char full[1024];
    uint64_t length = 0;
    char* text = FullPathOf(app, row->path, full) ? static_cast<char*>(KST_LoadFile(full, &length)) : nullptr;
    Library_FreeCategories(row);
    row->main = 0;
    int ok = text && Library_ParseFile(app, handle, text, size_t(length));
    KST_FreeFile(text);
    row = LibraryStore_Row(app, handle);  // the main's load may have moved the rows
    row->found = uint8_t(ok);
    if (!ok) KST_Log(KST_LOG_WARNING, "[KST_SpriteLibrary] Sprite kutuphanesi okunamadi: %s", row->path);
    LibraryStore_CountEdit(app, handle);
    return ok;
}

}  // namespace

int Library_ParseFile(App* app, int32_t handle, const char* text, size_t length) {
    Cursor c{text, text + length};
    char word[LIBRARY_REFERENCE_SIZE], name[LIBRARY_NAME_SIZE], value[LIBRARY_REFERENCE_SIZE];
    if (!Token(c, word, kValueLimit) || strcmp(word, kMagic) != 0) return 0;
    if (!Token(c, word, kValueLimit)) return 0;  // the version: every version reads alike
    int32_t current = -1;                         // the category labels go to
    if (!LibraryStore_Row(app, handle)) return 0;
    LibraryNameIndex names;
    LibraryNameIndex_Seed(&names, LibraryStore_Row(app, handle));
    while (Token(c, word, kValueLimit)) {
        if (!strcmp(word, "main")) {
            if (!Token(c, value, kValueLimit)) break;
            if (!strcmp(value, "none")) continue;
            int32_t main = SpriteLibraryAsset_Load(app, value);
            if (main && !SpriteLibraryAsset_SetMain(app, handle, main))
                KST_Log(KST_LOG_WARNING, "[KST_SpriteLibrary] %s: ana kutuphane zinciri dongu olusturur",
                        LibraryStore_Row(app, handle)->path);
        } else if (!strcmp(word, "category")) {
            if (!Token(c, name, kNameLimit)) break;
            current = Library_AddCategoryIndexed(LibraryStore_Row(app, handle), &names, name);
        } else if (!strcmp(word, "label") && current >= 0) {
            if (!Token(c, name, kNameLimit) || !Token(c, value, kValueLimit)) return 0;
            uint32_t sprite = SpriteValue(app, value);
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
    if (!Token(c, value, kValueLimit)) return;
    if (!strcmp(value, kEntriesWord) && !Token(c, value, kValueLimit)) return;
    if (!LibraryStore_Row(app, handle)) return;
    LibraryNameIndex names;
    LibraryNameIndex_Seed(&names, LibraryStore_Row(app, handle));
    // The count only bounds the reading: the text's own end stops it first.
    for (int64_t n = CountText(value); n > 0; n--) {
        if (!Token(c, category, kNameLimit) || !Token(c, label, kNameLimit) || !Token(c, value, kValueLimit)) return;
        uint32_t sprite = SpriteValue(app, value);
        int32_t into = Library_AddCategoryIndexed(LibraryStore_Row(app, handle), &names, category);
        if (into >= 0) Library_SetLabelIndexed(LibraryStore_Row(app, handle), &names, into, label, sprite);
    }
}

char* SpriteLibraryAsset_ToText(App* app, int32_t handle) {
    Text t = NewText();
    if (!t.data) return nullptr;
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int64_t count = 0;
    for (int32_t c = 0; row && c < row->category_count; c++) count += row->categories[c].label_count;
    char head[64];
    snprintf(head, sizeof head, "%s %lld", kEntriesWord, static_cast<long long>(count));
    Put(t, head);
    for (int32_t c = 0; row && c < row->category_count; c++) {
        const SpriteLibraryCategory& category = row->categories[c];
        for (int32_t l = 0; l < category.label_count; l++) {
            Put(t, " ");
            PutQuoted(t, category.name);
            Put(t, " ");
            PutQuoted(t, category.labels[l].name);
            Put(t, " ");
            PutSprite(t, app, category.labels[l].sprite);
        }
    }
    return t.data;
}

char* SpriteLibraryAsset_FileText(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row) return nullptr;
    Text t = NewText();
    if (!t.data) return nullptr;
    Put(t, "KST_SPRITE_LIBRARY 1\n");
    const SpriteLibraryAsset* main = LibraryStore_Row(app, row->main);
    if (main && !main->owned && main->path[0]) {
        char reference[LIBRARY_REFERENCE_SIZE];
        Asset_MakeRef(app, main->path, reference, sizeof reference);
        Put(t, "main ");
        PutQuoted(t, reference);
        Put(t, "\n");
    }
    for (int32_t c = 0; c < row->category_count; c++) {
        const SpriteLibraryCategory& category = row->categories[c];
        Put(t, "category ");
        PutQuoted(t, category.name);
        Put(t, "\n");
        for (int32_t l = 0; l < category.label_count; l++) {
            Put(t, "  label ");
            PutQuoted(t, category.labels[l].name);
            Put(t, " ");
            PutSprite(t, app, category.labels[l].sprite);
            Put(t, "\n");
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
    for (int32_t i = 0; i < store->asset_count; i++) {
        const SpriteLibraryAsset& row = store->assets[i];
        if (row.alive && !row.owned && !strcmp(row.path, path)) return i + 1;
    }
    int32_t handle = LibraryStore_NewSlot(app);
    if (!handle) return 0;
    memcpy(LibraryStore_Row(app, handle)->path, path, sizeof path);
    ReadFile(app, handle);
    return handle;
}

int SpriteLibraryAsset_Reload(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row || row->owned || !row->path[0]) return 0;
    return ReadFile(app, handle);
}

int SpriteLibraryAsset_SaveAs(App* app, int32_t handle, const char* path) {
    if (!path || !path[0] || !LibraryStore_Row(app, handle)) return 0;
    // A cut path would name another file than the one written.
    if (strlen(path) >= LIBRARY_PATH_SIZE) return 0;
    char full[1024];
    if (!FullPathOf(app, path, full)) return 0;
    char* text = SpriteLibraryAsset_FileText(app, handle);
    if (!text) return 0;
    int ok = KST_WriteFileAtomic(full, text, strlen(text));
    free(text);
    if (!ok) return 0;
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (path != row->path) memmove(row->path, path, strlen(path) + 1);
    row->owned = 0;
    row->found = 1;
    return 1;
}

int SpriteLibraryAsset_Save(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row || row->owned || !row->path[0]) return 0;
    return SpriteLibraryAsset_SaveAs(app, handle, row->path);
}
