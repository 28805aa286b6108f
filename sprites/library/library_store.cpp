// The sprite-library store: rows, their reuse, the edit counter, creating,
// cloning and freeing libraries, and shutdown.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/app.h"
#include "sprites/library/library_store.h"

namespace {

void CopyName(char out[LIBRARY_NAME_SIZE], const char* name) {
    snprintf(out, LIBRARY_NAME_SIZE, "%s", name ? name : "");
}

void FreeRow(SpriteLibraryAsset* row) {
    Library_FreeCategories(row);
    Library_FreeView(&row->view);
}

}  // namespace

SpriteLibraryStore* LibraryStore_Get(App* app, int create) {
    if (!app) return nullptr;
    // Made only when `create` is set, so read-only callers get null before the first library
    // exists instead of creating an empty store.
    if (!app->sprite_libraries && create) app->sprite_libraries = new (std::nothrow) SpriteLibraryState();
    return app->sprite_libraries;
}

SpriteLibraryAsset* LibraryStore_Row(App* app, int32_t handle) {
    SpriteLibraryStore* store = app ? app->sprite_libraries : nullptr;
    // Handles are 1-based and 0 means "none", so handle 0 fails the range check. A freed row is
    // zeroed, which clears `alive`, so a stale handle also yields null rather than whatever
    // library reuses the row.
    if (!store || handle < 1 || handle > store->asset_count) return nullptr;
    SpriteLibraryAsset* row = &store->assets[handle - 1];
    return row->alive ? row : nullptr;
}

void LibraryStore_CountEdit(App* app, int32_t handle) {
    SpriteLibraryStore* store = app ? app->sprite_libraries : nullptr;
    if (!store) return;
    store->edit_count++;
    // The store counter moves on every call; the row's revision moves only for an in-range handle,
    // alive or not.
    if (handle >= 1 && handle <= store->asset_count) store->assets[handle - 1].revision++;
}

int32_t LibraryStore_NewSlot(App* app) {
    SpriteLibraryStore* store = LibraryStore_Get(app, 1);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    int32_t index;
    if (store->free_top > 0) {
        // Freed rows are reused last-freed first: after freeing handles 3 then 5, the next two
        // slots are 5 then 3.
        index = store->free_rows[--store->free_top];
    } else {
        // Growth reallocs the row array, so any row pointer taken before this call may dangle.
        // That is why callers keep handles and look rows up again. With 32 rows at capacity 32,
        // asking for 33 doubles the capacity to 64.
        if (!Library_Grow(&store->assets, &store->asset_capacity, int64_t(store->asset_count) + 1, 32)) return 0;
        index = store->asset_count++;
    }
    SpriteLibraryAsset* row = &store->assets[index];
    // A reused row was already freed and zeroed by SpriteLibraryAsset_Free. This also zeroes a
    // fresh row and its merged view, so the new library starts with no categories, no main,
    // revision 0 and an invalid view.
    memset(static_cast<void*>(row), 0, sizeof *row);
    row->alive = 1;
    row->found = 1;
    store->edit_count++;
    // Turns the 0-based index into a handle, keeping 0 free as the failure value.
    return index + 1;
}

SpriteLibraryCategory* Library_AddCategory(SpriteLibraryAsset* row, const char* name) {
    // A null name skips the lookup and always appends a category with an empty name. Clone relies
    // on this to copy names afterwards, duplicates included.
    if (name)
        for (int32_t i = 0; i < row->category_count; i++)
            if (!strcmp(row->categories[i].name, name)) return &row->categories[i];
    // New array items come zeroed from Library_Grow, so the labels pointer and counts start empty
    // either way.
    if (!Library_Grow(&row->categories, &row->category_capacity, int64_t(row->category_count) + 1, 8))
        return nullptr;
    SpriteLibraryCategory* category = &row->categories[row->category_count++];
    memset(static_cast<void*>(category), 0, sizeof *category);
    CopyName(category->name, name);
    return category;
}

int Library_SetLabel(SpriteLibraryCategory* category, const char* name, uint32_t sprite) {
    // A null name appends without looking, as with categories. A known name only re-points that
    // label's sprite and keeps its position.
    if (name)
        for (int32_t i = 0; i < category->label_count; i++)
            if (!strcmp(category->labels[i].name, name)) {
                category->labels[i].sprite = sprite;
                return 1;
            }
    if (!Library_Grow(&category->labels, &category->label_capacity, int64_t(category->label_count) + 1, 8))
        return 0;
    SpriteLibraryLabel* label = &category->labels[category->label_count++];
    CopyName(label->name, name);
    label->sprite = sprite;
    return 1;
}

namespace {

// A label's index key: the category's index (4 bytes), then the name, in the
// caller's buffer. Lookups by it allocate nothing.
std::string_view LabelKey(int32_t category, const char* name, char (&key)[sizeof(int32_t) + LIBRARY_NAME_SIZE]) {
    // The name is cut at 63 bytes, the longest a stored name can be, so the key matches what
    // CopyName stores. Example: category 2 with name "run" gives a 7-byte key, the 4 bytes of 2
    // followed by "run".
    size_t length = strnlen(name, LIBRARY_NAME_SIZE - 1);
    memcpy(key, &category, sizeof category);
    memcpy(key + sizeof category, name, length);
    return std::string_view(key, sizeof category + length);
}

}  // namespace

int LibraryNameIndex_Seed(LibraryNameIndex* index, const SpriteLibraryAsset* row) {
    index->categories.clear();
    index->labels.clear();
    try {
        for (int32_t c = 0; c < row->category_count; c++) {
            const SpriteLibraryCategory& category = row->categories[c];
            // emplace keeps the first entry when a name repeats, so lookups return the earliest
            // index. This is the same one the linear search in Library_AddCategory would find.
            index->categories.emplace(category.name, c);
            for (int32_t l = 0; l < category.label_count; l++) {
                char key[sizeof(int32_t) + LIBRARY_NAME_SIZE];
                index->labels.emplace(LabelKey(c, category.labels[l].name, key), l);
            }
        }
    } catch (const std::bad_alloc&) {
        // A partial index would let names already there be added again.
        index->categories.clear();
        index->labels.clear();
        return 0;
    }
    return 1;
}

// Room in the array comes first, the index entry second: the row changes only
// once both are had, so a refused name leaves no trace in either.
int32_t Library_AddCategoryIndexed(SpriteLibraryAsset* row, LibraryNameIndex* index, const char* name) {
    char kept[LIBRARY_NAME_SIZE];
    // The name is cut to the stored size before the lookup, so two names that differ only after
    // byte 63 resolve to the same category.
    CopyName(kept, name);
    auto found = index->categories.find(std::string_view(kept));
    if (found != index->categories.end()) return found->second;
    const int32_t at = row->category_count;
    // If the emplace below fails, only the capacity has grown; the count and contents are
    // unchanged, so the row reads as before.
    if (!Library_Grow(&row->categories, &row->category_capacity, int64_t(at) + 1, 8)) return -1;
    try {
        index->categories.emplace(kept, at);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    row->category_count++;
    SpriteLibraryCategory* category = &row->categories[at];
    memset(static_cast<void*>(category), 0, sizeof *category);
    memcpy(category->name, kept, sizeof kept);
    return at;
}

int Library_SetLabelIndexed(SpriteLibraryAsset* row, LibraryNameIndex* index, int32_t category, const char* name,
                            uint32_t sprite) {
    // The index is checked against the row, since the index map has no notion of a removed
    // category.
    if (category < 0 || category >= row->category_count) return 0;
    SpriteLibraryCategory* into = &row->categories[category];
    char kept[LIBRARY_NAME_SIZE];
    CopyName(kept, name);
    char buffer[sizeof(int32_t) + LIBRARY_NAME_SIZE];
    const std::string_view key = LabelKey(category, kept, buffer);
    auto found = index->labels.find(key);
    if (found != index->labels.end()) {
        // An existing label keeps its place; only its sprite changes.
        into->labels[found->second].sprite = sprite;
        return 1;
    }
    const int32_t at = into->label_count;
    // Files hold many small categories: start small, grow by doubling.
    if (!Library_Grow(&into->labels, &into->label_capacity, int64_t(at) + 1, 2)) return 0;
    try {
        index->labels.emplace(key, at);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    into->label_count++;
    SpriteLibraryLabel* label = &into->labels[at];
    memcpy(label->name, kept, sizeof kept);
    label->sprite = sprite;
    return 1;
}

void Library_FreeCategories(SpriteLibraryAsset* row) {
    // Each category owns its label array, so those are freed before the category array itself.
    for (int32_t i = 0; i < row->category_count; i++) free(row->categories[i].labels);
    free(row->categories);
    row->categories = nullptr;
    // Resetting the count and capacity lets a later parse append into the row from empty.
    row->category_count = 0;
    row->category_capacity = 0;
}

void Library_FreeView(SpriteLibraryMergedView* view) {
    free(view->entries);
    free(view->label_names);
    free(view->categories);
    free(view->sorted);
    // Zeroing clears `valid` and `built_at`, so the next merged lookup rebuilds the view instead
    // of reading freed arrays.
    memset(static_cast<void*>(view), 0, sizeof *view);
}

int32_t SpriteLibraryAsset_Create(App* app) {
    int32_t handle = LibraryStore_NewSlot(app);
    // Only rows made here are marked owned; rows loaded from a path stay unowned and are refused
    // by SpriteLibraryAsset_Free.
    if (handle) LibraryStore_Row(app, handle)->owned = 1;
    return handle;
}

int32_t SpriteLibraryAsset_FromText(App* app, const char* text) {
    int32_t handle = SpriteLibraryAsset_Create(app);
    if (!handle) return 0;
    Library_ParseEntries(app, handle, text);
    // Counted even when the text was null or held no entries, so watchers still see a new library.
    LibraryStore_CountEdit(app, handle);
    return handle;
}

int32_t SpriteLibraryAsset_Clone(App* app, int32_t source) {
    // Checked before taking a slot so a dead source costs no row.
    if (!LibraryStore_Row(app, source)) return 0;
    int32_t handle = SpriteLibraryAsset_Create(app);
    if (!handle) return 0;
    // Taking the slot may have moved the rows.
    const SpriteLibraryAsset* from = LibraryStore_Row(app, source);
    SpriteLibraryAsset* copy = LibraryStore_Row(app, handle);
    // The copy shares the source's main rather than duplicating the chain.
    copy->main = from->main;
    for (int32_t c = 0; c < from->category_count; c++) {
        const SpriteLibraryCategory& category = from->categories[c];
        SpriteLibraryCategory* into = Library_AddCategory(copy, nullptr);
        // When memory runs out the copy keeps what was copied so far and is still returned.
        if (!into) break;
        memcpy(into->name, category.name, sizeof into->name);
        for (int32_t l = 0; l < category.label_count; l++) {
            // Appending under a null name and then copying the name keeps every label in order,
            // duplicates included.
            if (!Library_SetLabel(into, nullptr, category.labels[l].sprite)) break;
            memcpy(into->labels[into->label_count - 1].name, category.labels[l].name, LIBRARY_NAME_SIZE);
        }
    }
    // Counted on the source: the copy starts at revision 0.
    LibraryStore_CountEdit(app, source);
    return handle;
}

void SpriteLibraryAsset_Free(App* app, int32_t handle) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    // Rows loaded from files are not freed here, only libraries made in code.
    if (!row || !row->owned) return;
    SpriteLibraryStore* store = app->sprite_libraries;
    std::lock_guard<std::mutex> lock(store->mutex);
    FreeRow(row);
    // Zeroing clears `alive`, so every stale handle to this row now looks dead to
    // LibraryStore_Row.
    memset(static_cast<void*>(row), 0, sizeof *row);
    // Only a row that made it onto the free stack is handed out again by LibraryStore_NewSlot.
    if (Library_Grow(&store->free_rows, &store->free_capacity, int64_t(store->free_top) + 1, 32))
        store->free_rows[store->free_top++] = handle - 1;
    store->edit_count++;
    // The row will serve another library: a main naming it would silently
    // follow that one, so every library over it loses its main.
    for (int32_t i = 0; i < store->asset_count; i++) {
        SpriteLibraryAsset& other = store->assets[i];
        if (!other.alive || other.main != handle) continue;
        other.main = 0;
        other.revision++;
        store->edit_count++;
    }
}

const char* SpriteLibraryAsset_Path(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    // Only file libraries with a path report one; owned rows give null even if their path field
    // holds text.
    return row && !row->owned && row->path[0] ? row->path : nullptr;
}

int SpriteLibraryAsset_Found(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    return row ? row->found : 0;
}

uint32_t SpriteLibraryAsset_Revision(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    return row ? row->revision : 0;
}

uint32_t SpriteLibraryAsset_EditCount(App* app) {
    const SpriteLibraryStore* store = app ? app->sprite_libraries : nullptr;
    return store ? store->edit_count : 0;
}

void SpriteLibraries_Shutdown(App* app) {
    SpriteLibraryStore* store = app ? app->sprite_libraries : nullptr;
    if (!store) return;
    for (int32_t i = 0; i < store->asset_count; i++)
        if (store->assets[i].alive) FreeRow(&store->assets[i]);
    free(store->assets);
    free(store->free_rows);
    free(store->lookups);
    free(store->cache);
    // Deleting the state also destroys its mutex, so no other thread may be in a store call at
    // this point.
    delete store;
    // Cleared so a later LibraryStore_Get with `create` makes a fresh store.
    app->sprite_libraries = nullptr;
}
