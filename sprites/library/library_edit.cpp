// Edits of a library's own categories and labels. Each edit that is made
// counts on the store's edit counter, which makes every merged view stale;
// refused edits change nothing and count nothing.

#include <cstdio>
#include <cstring>

#include "sprites/library/library_store.h"

namespace {

// Linear scan by exact name; a null name finds nothing, so every edit given a null category
// returns 0.
int32_t FindCategory(const SpriteLibraryAsset* row, const char* name) {
    for (int32_t i = 0; name && i < row->category_count; i++)
        if (!strcmp(row->categories[i].name, name)) return i;
    return -1;
}

int32_t FindLabel(const SpriteLibraryCategory& category, const char* name) {
    for (int32_t i = 0; name && i < category.label_count; i++)
        if (!strcmp(category.labels[i].name, name)) return i;
    return -1;
}

// A new name as it would be stored, or false when it may not be used.
bool NewName(const char* name, char out[LIBRARY_NAME_SIZE]) {
    // Empty and null names are refused; snprintf cuts a longer name to LIBRARY_NAME_SIZE - 1
    // characters, and the duplicate checks that follow compare this stored form.
    if (!name || !name[0]) return false;
    snprintf(out, LIBRARY_NAME_SIZE, "%s", name);
    return true;
}

// Moves items[from] to `position` (clamped), the others keeping their order.
template <typename T>
void MoveItem(T* items, int32_t count, int32_t from, int32_t position) {
    // Clamping sends a position past the end to the last slot and a negative one to the first.
    if (position < 0) position = 0;
    if (position > count - 1) position = count - 1;
    T moved = items[from];
    // E.g. [A,B,C,D] moving from 3 to 1: B and C shift up one slot and D lands at 1, giving
    // [A,D,B,C]; moving from 0 to 2 shifts B and C down, giving [B,C,A,D].
    if (position < from)
        memmove(static_cast<void*>(items + position + 1), items + position, size_t(from - position) * sizeof(T));
    else
        memmove(static_cast<void*>(items + from), items + from + 1, size_t(position - from) * sizeof(T));
    items[position] = moved;
}

void RemoveCategoryAt(SpriteLibraryAsset* row, int32_t at) {
    // The category's label array is released before the category array closes the gap over it.
    free(row->categories[at].labels);
    memmove(static_cast<void*>(row->categories + at), row->categories + at + 1,
            size_t(row->category_count - at - 1) * sizeof(SpriteLibraryCategory));
    row->category_count--;
}

}  // namespace

int SpriteLibraryAsset_AddOrReplace(App* app, int32_t handle, const char* category, const char* label,
                                    uint32_t sprite) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    // Null names are refused, and so is an entry with both names empty, the pair SpriteLibrary_Key
    // maps to 0; one empty name alone is allowed.
    if (!row || !category || !label || (!category[0] && !label[0])) return 0;
    SpriteLibraryCategory* into = Library_AddCategory(row, category);
    // stored is 1 only when both the category step and the label step succeed.
    int stored = into && Library_SetLabel(into, label, sprite);
    LibraryStore_CountEdit(app, handle);
    return stored;
}

int SpriteLibraryAsset_Remove(App* app, int32_t handle, const char* category, const char* label) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int32_t c = row ? FindCategory(row, category) : -1;
    int32_t l = c >= 0 ? FindLabel(row->categories[c], label) : -1;
    if (l < 0) return 0;
    SpriteLibraryCategory& from = row->categories[c];
    // Labels after l move down one place before the count drops, and a category left with no
    // labels is removed with it, so no empty category stays behind.
    memmove(static_cast<void*>(from.labels + l), from.labels + l + 1,
            size_t(from.label_count - l - 1) * sizeof(SpriteLibraryLabel));
    if (--from.label_count == 0) RemoveCategoryAt(row, c);
    LibraryStore_CountEdit(app, handle);
    return 1;
}

int SpriteLibraryAsset_RemoveCategory(App* app, int32_t handle, const char* category) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int32_t c = row ? FindCategory(row, category) : -1;
    if (c < 0) return 0;
    RemoveCategoryAt(row, c);
    LibraryStore_CountEdit(app, handle);
    return 1;
}

int SpriteLibraryAsset_RenameCategory(App* app, int32_t handle, const char* old_name, const char* new_name) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int32_t c = row ? FindCategory(row, old_name) : -1;
    char name[LIBRARY_NAME_SIZE];
    // Refused when any category, this one included, already has the stored new name; nothing is
    // counted then.
    if (c < 0 || !NewName(new_name, name) || FindCategory(row, name) >= 0) return 0;
    memcpy(row->categories[c].name, name, sizeof name);
    LibraryStore_CountEdit(app, handle);
    return 1;
}

int SpriteLibraryAsset_RenameLabel(App* app, int32_t handle, const char* category, const char* old_name,
                                   const char* new_name) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int32_t c = row ? FindCategory(row, category) : -1;
    int32_t l = c >= 0 ? FindLabel(row->categories[c], old_name) : -1;
    char name[LIBRARY_NAME_SIZE];
    if (l < 0 || !NewName(new_name, name)) return 0;
    int32_t bearer = FindLabel(row->categories[c], name);
    // A label may take its own current name (bearer == l), which RenameCategory does not allow for
    // categories; any other label holding the name refuses the rename.
    if (bearer >= 0 && bearer != l) return 0;
    memcpy(row->categories[c].labels[l].name, name, sizeof name);
    LibraryStore_CountEdit(app, handle);
    return 1;
}

int SpriteLibraryAsset_MoveCategory(App* app, int32_t handle, const char* category, int32_t position) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int32_t c = row ? FindCategory(row, category) : -1;
    if (c < 0) return 0;
    // A move changes only order, yet it still counts an edit, since merged views list categories
    // and labels in the order they are met.
    MoveItem(row->categories, row->category_count, c, position);
    LibraryStore_CountEdit(app, handle);
    return 1;
}

int SpriteLibraryAsset_MoveLabel(App* app, int32_t handle, const char* category, const char* label,
                                 int32_t position) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    int32_t c = row ? FindCategory(row, category) : -1;
    int32_t l = c >= 0 ? FindLabel(row->categories[c], label) : -1;
    if (l < 0) return 0;
    MoveItem(row->categories[c].labels, row->categories[c].label_count, l, position);
    LibraryStore_CountEdit(app, handle);
    return 1;
}

void SpriteLibraryAsset_Clear(App* app, int32_t handle) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row) return;
    // Everything the library holds is freed, but the row itself and its main stay, so the handle
    // keeps working as an empty library.
    Library_FreeCategories(row);
    LibraryStore_CountEdit(app, handle);
}
