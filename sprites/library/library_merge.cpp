// Library keys, main chains and the merged view every lookup reads: the
// library's entries over those of its mains, sorted by key, rebuilt lazily
// after any library changed.

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

#include "core/app.h"
#include "core/log/log.h"
#include "sprites/library/library_store.h"

namespace {

// The library and 32 mains at most take part in a view.
constexpr int kMaxChainDepth = 33;
// Steps the loop test walks along a chain.
constexpr int kMainWalkSteps = 64;

// Hash is FNV-1a over the bytes: each byte is xored in, then the value is multiplied by the prime;
// a null text leaves h unchanged.
constexpr uint32_t kFnvBasis = 2166136261u, kFnvPrime = 16777619u;
// The hash after an empty category and the separator byte.
constexpr uint32_t kEmptyCategoryHash = 437026350u;

uint32_t Hash(uint32_t h, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; p++) h = (h ^ *p) * kFnvPrime;
    return h;
}

// An entry's name during a merge: the merged category's index plus the label text, hashed below by
// mixing the label's hash with the scaled index.
struct EntryName {
    int32_t category;
    std::string_view label;
    bool operator==(const EntryName& o) const { return category == o.category && label == o.label; }
};

struct EntryNameHash {
    size_t operator()(const EntryName& n) const {
        return std::hash<std::string_view>()(n.label) ^ (size_t(n.category) * 0x9E3779B97F4A7C15ull);
    }
};

// Finds by name what the merge has placed so far; the view's arrays keep the order.
struct MergeIndex {
    std::unordered_map<std::string_view, int32_t> categories;
    std::unordered_map<EntryName, int32_t, EntryNameHash> entries;
};

// Adds one label of `category` to the view, or replaces the sprite of the
// entry it already has. When an array or the name index cannot grow, the
// label is left out and the view and index stay as they were: a category is
// only placed together with its first entry.
void MergeLabel(SpriteLibraryMergedView& view, MergeIndex& index, const SpriteLibraryCategory& category,
                const SpriteLibraryLabel& label, bool own) {
    // An entry already in the view is replaced in place: it keeps its position and label_index,
    // and only the sprite and source change.
    auto found_category = index.categories.find(category.name);
    if (found_category != index.categories.end()) {
        auto found_entry = index.entries.find(EntryName{found_category->second, label.name});
        if (found_entry != index.entries.end()) {
            SpriteLibraryEntry& entry = view.entries[found_entry->second];
            entry.sprite = label.sprite;
            // Source records who set the sprite last: MAIN when only mains have it, OVERRIDE when
            // the library's own entry replaced a main one, OWN when only the library has it.
            if (own && entry.source == SPRITE_LIBRARY_SOURCE_MAIN) entry.source = SPRITE_LIBRARY_SOURCE_OVERRIDE;
            return;
        }
    }
    const bool new_category = found_category == index.categories.end();
    const int32_t merged = new_category ? view.category_count : found_category->second;
    // label_names and entries share entry_capacity, so label_names grows through this copy, and
    // the entries grow, still seeing the old capacity, grows as well.
    int32_t capacity = view.entry_capacity;
    if ((new_category &&
         !Library_Grow(&view.categories, &view.category_capacity, int64_t(view.category_count) + 1, 8)) ||
        !Library_Grow(&view.label_names, &capacity, int64_t(view.entry_count) + 1, 16) ||
        !Library_Grow(&view.entries, &view.entry_capacity, int64_t(view.entry_count) + 1, 16))
        return;
    bool category_placed = false;
    try {
        if (new_category) {
            found_category = index.categories.emplace(category.name, merged).first;
            category_placed = true;
        }
        index.entries.emplace(EntryName{merged, label.name}, view.entry_count);
    } catch (const std::bad_alloc&) {
        // Undoes the category insertion above, so the index names no category that the view lacks.
        if (category_placed) index.categories.erase(found_category);
        return;
    }
    if (new_category) view.categories[view.category_count++] = {category.name, 0, 0};
    int32_t at = view.entry_count++;
    SpriteLibraryMergedCategory& into = view.categories[merged];
    // label_index counts the category's entries in the order they first entered the view, so
    // labels from mains come before the library's own new ones.
    view.entries[at] = {SpriteLibrary_Key(category.name, label.name), label.sprite, merged, into.label_count++,
                        uint8_t(own ? SPRITE_LIBRARY_SOURCE_OWN : SPRITE_LIBRARY_SOURCE_MAIN)};
    view.label_names[at] = label.name;
}

// The deepest main first, so each library's entries replace those below it.
void MergeChain(SpriteLibraryStore* store, SpriteLibraryAsset* target, int32_t source, int depth, MergeIndex& index) {
    // The cut falls on the deepest mains: the walk stops there, and the libraries nearer the
    // target still merge over what was reached.
    if (depth == kMaxChainDepth) return;
    const SpriteLibraryAsset& row = store->assets[source - 1];
    // The recursion follows main only to a different, in-range, alive row; a stale main or a self
    // main ends the chain at this library.
    if (row.main != source && row.main >= 1 && row.main <= store->asset_count && store->assets[row.main - 1].alive)
        MergeChain(store, target, row.main, depth + 1, index);
    // The target is recognised by address, so only its own labels are marked OWN or OVERRIDE.
    const bool own = &row == target;
    for (int32_t c = 0; c < row.category_count; c++)
        for (int32_t l = 0; l < row.categories[c].label_count; l++)
            MergeLabel(target->view, index, row.categories[c], row.categories[c].labels[l], own);
}

void SortByKey(SpriteLibraryAsset* row) {
    SpriteLibraryMergedView& view = row->view;
    // At least one slot, so realloc is never asked for zero bytes when the view is empty.
    size_t slots = view.entry_count > 0 ? size_t(view.entry_count) : 1;
    int32_t* sorted = static_cast<int32_t*>(realloc(view.sorted, slots * sizeof(int32_t)));
    // With no index the view is left invalid (Library_Merged sets valid from sorted), so the next
    // lookup rebuilds it.
    if (!sorted) {
        free(view.sorted);
        view.sorted = nullptr;
        return;
    }
    view.sorted = sorted;
    for (int32_t i = 0; i < view.entry_count; i++) sorted[i] = i;
    // The comparator carries the library it sorts.
    const SpriteLibraryEntry* entries = view.entries;
    std::sort(sorted, sorted + view.entry_count,
              [entries](int32_t a, int32_t b) { return entries[a].key < entries[b].key; });
    // Adjacent equal keys are counted, so three pairs sharing one key add 2 collisions.
    for (int32_t i = 1; i < view.entry_count; i++)
        if (entries[sorted[i]].key == entries[sorted[i - 1]].key) view.collisions++;
    if (view.collisions)
        KST_Log(KST_LOG_WARNING, "[KST_SpriteLibrary] %s: %d anahtar cakismasi (kategori / etiket adini degistirin)",
                row->path[0] ? row->path : "(kodla)", int(view.collisions));
}

// Bisection over the sorted index: the first entry met with the key.
int32_t Bisect(const SpriteLibraryMergedView& view, uint32_t key) {
    // Finds some entry with the key, not necessarily the first in sorted order; on a collision,
    // which pair it meets depends on the sort.
    int32_t low = 0, high = view.entry_count - 1;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        uint32_t at = view.entries[view.sorted[middle]].key;
        if (at == key) return view.sorted[middle];
        if (at < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

bool Named(const SpriteLibraryMergedView& view, int32_t entry, const char* category, const char* label) {
    return !strcmp(view.categories[view.entries[entry].category].name, category) &&
           !strcmp(view.label_names[entry], label);
}

// The first merged category with exactly that name, -1 when none.
int32_t MergedCategory(const SpriteLibraryMergedView& view, const char* name) {
    // Compares by exact text; a null name finds nothing.
    for (int32_t i = 0; name && i < view.category_count; i++)
        if (!strcmp(view.categories[i].name, name)) return i;
    return -1;
}

}  // namespace

uint32_t SpriteLibrary_Key(const char* category, const char* label) {
    uint32_t h;
    // Hashes the category, then a separator byte, then the label, so pairs such as (ab, c) and (a,
    // bc) feed different byte streams.
    if (category && category[0]) {
        h = Hash(kFnvBasis, category);
        h = (h ^ 0x1Fu) * kFnvPrime;
    } else {
        // Both names empty or null give key 0, which every lookup treats as no entry; an empty
        // category with a label starts from the precomputed constant instead.
        if (!label || !label[0]) return 0;
        h = kEmptyCategoryHash;
    }
    h = Hash(h, label);
    // Folds 32 bits into 24 by xoring the top byte into the low bits; e.g. 0x12345678 gives
    // 0x345678 ^ 0x12 = 0x34566A, so every key stays positive as an int32_t.
    uint32_t key = (h & 0xFFFFFFu) ^ (h >> 24);
    // A fold that lands on 0 becomes 1, keeping 0 free to mean no key.
    return key ? key : 1;
}

int32_t SpriteLibraryAsset_GetMain(App* app, int32_t handle) {
    const SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    return row ? row->main : 0;
}

int SpriteLibraryAsset_SetMain(App* app, int32_t handle, int32_t main) {
    if (!LibraryStore_Row(app, handle)) return 0;
    if (main) {
        if (!LibraryStore_Row(app, main)) return 0;
        // Walks at most 64 steps from the new main, and meeting handle refuses the link because it
        // would close a loop; e.g. with A's main B, setting B's main to A walks A, then B, and
        // stops.
        for (int32_t at = main, step = 0; step < kMainWalkSteps; step++) {
            if (at == handle) return 0;
            const SpriteLibraryAsset* row = LibraryStore_Row(app, at);
            if (!row || !row->main) break;
            at = row->main;
        }
    }
    // Setting main to 0 detaches the library; any change counts an edit, so every view that
    // chained through this library is rebuilt.
    LibraryStore_Row(app, handle)->main = main;
    LibraryStore_CountEdit(app, handle);
    return 1;
}

const SpriteLibraryAsset* Library_Merged(App* app, int32_t handle) {
    SpriteLibraryAsset* row = LibraryStore_Row(app, handle);
    if (!row) return nullptr;
    SpriteLibraryStore* store = app->sprite_libraries;
    // The edit counter is shared by all libraries, so any edit anywhere makes every view stale; a
    // view built at the current count is returned without taking the lock.
    if (row->view.valid && row->view.built_at == store->edit_count) return row;
    std::lock_guard<std::mutex> lock(store->mutex);
    SpriteLibraryMergedView& view = row->view;
    // Counts are reset but the arrays are kept, so a rebuild reuses their capacity.
    view.entry_count = view.category_count = view.collisions = 0;
    MergeIndex index;
    // A fresh name index for each rebuild; the view is refilled from scratch, deepest main first.
    MergeChain(store, row, handle, 0, index);
    SortByKey(row);
    view.valid = view.sorted != nullptr;
    // built_at is set even when sorting failed; valid stays false then, so the fast path above
    // still rejects the view.
    view.built_at = store->edit_count;
    return row;
}

const SpriteLibraryEntry* Library_FindEntry(const SpriteLibraryAsset* merged, const char* category,
                                            const char* label) {
    if (!merged || !merged->view.valid || !category || !label) return nullptr;
    const SpriteLibraryMergedView& view = merged->view;
    int32_t first = Bisect(view, SpriteLibrary_Key(category, label));
    if (first < 0) return nullptr;
    // The common case: the entry Bisect met carries the names asked for.
    if (Named(view, first, category, label)) return &view.entries[first];
    // Another pair shares the key: the names decide.
    for (int32_t i = 0; i < view.entry_count; i++)
        if (Named(view, i, category, label)) return &view.entries[i];
    return nullptr;
}

const SpriteLibraryEntry* Library_FindKey(const SpriteLibraryAsset* merged, uint32_t key) {
    if (!merged || !merged->view.valid || !key) return nullptr;
    int32_t at = Bisect(merged->view, key);
    // Matches by key alone, so on a collision the entry is whichever one Bisect meets, with no
    // name check.
    return at < 0 ? nullptr : &merged->view.entries[at];
}

uint32_t SpriteLibraryAsset_GetSprite(App* app, int32_t handle, const char* category, const char* label) {
    const SpriteLibraryEntry* entry = Library_FindEntry(Library_Merged(app, handle), category, label);
    return entry ? entry->sprite : 0;
}

int SpriteLibraryAsset_EntrySource(App* app, int32_t handle, const char* category, const char* label) {
    const SpriteLibraryEntry* entry = Library_FindEntry(Library_Merged(app, handle), category, label);
    return entry ? entry->source : 0;
}

uint32_t SpriteLibraryAsset_FindKey(App* app, int32_t handle, uint32_t key, const char** category,
                                    const char** label) {
    // Both outputs are cleared first, so they read null whenever no entry is found.
    if (category) *category = nullptr;
    if (label) *label = nullptr;
    const SpriteLibraryAsset* merged = Library_Merged(app, handle);
    const SpriteLibraryEntry* entry = Library_FindKey(merged, key);
    if (!entry) return 0;
    if (category) *category = merged->view.categories[entry->category].name;
    if (label) *label = merged->view.label_names[entry - merged->view.entries];
    return entry->sprite;
}

int32_t SpriteLibraryAsset_KeyCollision(App* app, int32_t handle) {
    const SpriteLibraryAsset* merged = Library_Merged(app, handle);
    return merged ? merged->view.collisions : 0;
}

int32_t SpriteLibraryAsset_CategoryCount(App* app, int32_t handle) {
    const SpriteLibraryAsset* merged = Library_Merged(app, handle);
    return merged ? merged->view.category_count : 0;
}

const char* SpriteLibraryAsset_CategoryName(App* app, int32_t handle, int32_t index) {
    const SpriteLibraryAsset* merged = Library_Merged(app, handle);
    if (!merged || index < 0 || index >= merged->view.category_count) return nullptr;
    return merged->view.categories[index].name;
}

int32_t SpriteLibraryAsset_LabelCount(App* app, int32_t handle, const char* category) {
    const SpriteLibraryAsset* merged = Library_Merged(app, handle);
    if (!merged) return 0;
    int32_t at = MergedCategory(merged->view, category);
    return at < 0 ? 0 : merged->view.categories[at].label_count;
}

const char* SpriteLibraryAsset_LabelName(App* app, int32_t handle, const char* category, int32_t index) {
    const SpriteLibraryAsset* merged = Library_Merged(app, handle);
    if (!merged) return nullptr;
    const SpriteLibraryMergedView& view = merged->view;
    int32_t at = MergedCategory(view, category);
    // Linear scan for the entry whose category and label_index match; index follows the order in
    // which labels first entered the view.
    for (int32_t i = 0; at >= 0 && i < view.entry_count; i++)
        if (view.entries[i].category == at && view.entries[i].label_index == index) return view.label_names[i];
    return nullptr;
}
