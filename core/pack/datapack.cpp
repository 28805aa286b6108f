/*
 * Mounts one sealed pack into process-wide state and answers file loads, stat calls and directory
 * listings from it. Mounting validates the header, unscrambles the whole index through the inverse
 * substitution table, checks its SipHash seal, then builds entries whose names live in one shared
 * block and sorts them by lowered name so every lookup can binary-search. Every mount failure goes
 * through MountFailure, which releases everything and zeroes the state, so a half-built pack is
 * never visible. Loads read under the lock because all entries share one FILE position;
 * unscrambling, inflation and tag checks happen outside it.
 */
#include "core/pack/datapack.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/log.h"
#include "core/pack/pack_format.h"
#include "core/pack/protect.h"

namespace {

// One index record. name and lower point into the mounted pack's names block, so an entry is only
// usable while that block lives.
struct PackEntry {
    const char* name;   // as stored
    const char* lower;  // ASCII-lowered, the lookup key
    uint64_t offset;
    uint32_t stored_size;
    uint32_t unpacked_size;
    uint32_t flags;
    uint64_t tag;
};

// All-zero means nothing is mounted, which is why ClearPack can reset the whole struct with memset
// after releasing what it owns.
struct MountedPack {
    int mounted;
    char root[1024];
    size_t root_length;
    FILE* file;
    SDL_mutex* lock;  // guards the seek and read of `file`
    PackEntry* entries;
    int32_t entry_count;
    char* names;
    PackKeys keys;
    int64_t modify_time_ns;
};

// The only mounted pack; each mount attempt first clears the previous one.
MountedPack g_pack;

}  // namespace

// Only A-Z are folded, so bytes of non-ASCII UTF-8 names compare unchanged, matching the writer's
// rule.
static char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// `previous` is NUL-terminated; `child` has `length` bytes.
static bool SameIgnoringAsciiCase(const char* previous, const char* child, size_t length) {
    // A NUL in previous before length bytes ends the match early; the final check rejects a longer
    // previous. E.g. previous "Ab" against child "abc" with length 2 matches, previous "Abc"
    // against "ab" does not.
    for (size_t i = 0; i < length; ++i) {
        if (!previous[i] || AsciiLower(previous[i]) != AsciiLower(child[i])) return false;
    }
    return previous[length] == 0;
}

// Also works on an already empty state: the null checks skip the handles and free of null does
// nothing.
static void ClearPack(void) {
    if (g_pack.file) fclose(g_pack.file);
    if (g_pack.lock) SDL_DestroyMutex(g_pack.lock);
    free(g_pack.entries);
    free(g_pack.names);
    memset(&g_pack, 0, sizeof g_pack);
}

int KST_UnmountDataPack(void) {
    ClearPack();
    return 0;
}

int KST_DataPackMounted(void) {
    return g_pack.mounted;
}

int DataPack_IsMounted(void) {
    return g_pack.mounted;
}

// When nothing is mounted the root is an empty string with length 0.
const char* DataPack_Root(size_t* length) {
    if (length) *length = g_pack.mounted ? g_pack.root_length : 0;
    return g_pack.mounted ? g_pack.root : "";
}

// Shared exit for every mount failure: frees the caller's index and file, which g_pack does not
// own yet, then clears whatever g_pack already holds.
static int MountFailure(const char* reason, const char* pack_path, uint8_t* index, FILE* file, char* error,
                        int error_size) {
    free(index);
    if (file) fclose(file);
    ClearPack();
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "Oyunun veri paketi %s: %s", reason, pack_path);
    return -1;
}

int KST_MountDataPack(const char* data_folder, char* error, int error_size) {
    // Clearing first means a failed or absent pack always leaves nothing mounted.
    ClearPack();
    if (error && error_size > 0) error[0] = 0;
    // A null folder, an unnormalisable folder or a missing data.kstpak return 0, which means loose
    // files rather than an error.
    if (!data_folder) return 0;
    char root[1024];
    int root_length = NormalizePath(data_folder, root, sizeof root);
    if (root_length <= 0) return 0;
    char pack_path[1100];
    snprintf(pack_path, sizeof pack_path, "%s/%s", root, "data.kstpak");
    struct stat st;
    // A directory or other non-regular file named data.kstpak is treated as no pack.
    if (stat(pack_path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;

    // Not mounted yet, so this opens the disk file.
    FILE* file = KST_OpenFile(pack_path, "rb");
    if (!file) return MountFailure("okunamadi", pack_path, nullptr, nullptr, error, error_size);
    uint8_t header[PACK_HEADER_SIZE];
    if (fread(header, 1, sizeof header, file) != sizeof header) {
        return MountFailure("okunamadi", pack_path, nullptr, file, error, error_size);
    }
    // Bytes 12 to 15 are reserved and not checked.
    if (memcmp(header, kPackMagic, sizeof kPackMagic) != 0 || Pack_ReadU32(header + 8) != PACK_VERSION) {
        return MountFailure("taninmayan bicim", pack_path, nullptr, file, error, error_size);
    }
    const uint64_t salt = Pack_ReadU64(header + 16);
    const uint64_t index_offset = Pack_ReadU64(header + 24);
    const uint32_t index_size = Pack_ReadU32(header + 32);
    const uint32_t count = Pack_ReadU32(header + 36);
    const uint64_t file_size = (uint64_t)st.st_size;
    // The order keeps every subtraction from wrapping: file_size >= index_offset is tested before
    // file_size - index_offset is taken. The count bound rejects impossible counts before
    // allocating, e.g. a 308-byte index allows at most 308 / 30 = 10 records.
    if (index_size < PACK_SEAL_SIZE || index_offset < PACK_HEADER_SIZE || file_size < index_offset ||
        file_size - index_offset < index_size || count > index_size / PACK_RECORD_MIN) {
        return MountFailure("dizin bozuk", pack_path, nullptr, file, error, error_size);
    }
    uint8_t* index = static_cast<uint8_t*>(malloc(index_size));
    if (!index || fseeko(file, (off_t)index_offset, SEEK_SET) != 0 || fread(index, 1, index_size, file) != index_size) {
        return MountFailure("dizin okunamadi", pack_path, index, file, error, error_size);
    }

    PackKeys keys;
    Pack_DeriveKeys(salt, &keys);
    // The whole index, seal included, is unscrambled in place before the seal is computed over the
    // record bytes.
    for (uint32_t i = 0; i < index_size; ++i) index[i] = keys.inverse[index[i]];
    const uint32_t records_size = index_size - PACK_SEAL_SIZE;
    if (KST_SipHash24(keys.seal[0], keys.seal[1], index, records_size) != Pack_ReadU64(index + records_size)) {
        return MountFailure("dizinin muhru tutmuyor", pack_path, index, file, error, error_size);
    }

    // At least one entry is allocated, so an empty pack still gets a non-null array.
    PackEntry* entries = static_cast<PackEntry*>(calloc(count ? count : 1, sizeof(PackEntry)));
    // A record takes name_length + 30 index bytes and needs 2 * name_length + 2 name bytes (two
    // copies with their NULs), so all names together fit in twice index_size.
    char* names = static_cast<char*>(malloc((size_t)index_size * 2));
    if (!entries || !names) {
        free(entries);
        free(names);
        return MountFailure("bellek yetmedi", pack_path, index, file, error, error_size);
    }
    g_pack.entries = entries;  // freed by ClearPack on a later failure
    g_pack.names = names;

    uint64_t at = 0;
    char* name_out = names;
    for (uint32_t i = 0; i < count; ++i) {
        // Each read is preceded by a check against the bytes left before the seal, so a lying
        // length fails instead of reading past records_size.
        if (records_size - at < 2) return MountFailure("dizin bozuk", pack_path, index, file, error, error_size);
        const uint16_t name_length = Pack_ReadU16(index + at);
        // PACK_RECORD_FIXED already includes the two length bytes at `at`, so this checks the
        // whole record fits. Empty names are refused.
        if (name_length == 0 || records_size - at < (uint64_t)PACK_RECORD_FIXED + name_length) {
            return MountFailure("dizin bozuk", pack_path, index, file, error, error_size);
        }
        // The name sits between the length and the fixed fields: offset at 0, stored size at 8,
        // unpacked size at 12, flags at 16, tag at 20.
        const uint8_t* record = index + at + 2;
        const uint8_t* fields = record + name_length;
        PackEntry& e = entries[i];
        e.offset = Pack_ReadU64(fields);
        e.stored_size = Pack_ReadU32(fields + 8);
        e.unpacked_size = Pack_ReadU32(fields + 12);
        e.flags = Pack_ReadU32(fields + 16);
        e.tag = Pack_ReadU64(fields + 20);
        // Data must lie between the header and the index, e.g. offset 40 with 100 stored bytes
        // passes for index_offset 200 since 200 - 40 >= 100. Uncompressed entries need equal sizes
        // because DataPack_Load hashes unpacked_size bytes of the buffer it read stored_size bytes
        // into.
        if (e.offset < PACK_HEADER_SIZE || e.offset > index_offset || index_offset - e.offset < e.stored_size ||
            (!(e.flags & PACK_FLAG_DEFLATE) && e.stored_size != e.unpacked_size)) {
            return MountFailure("dizin bozuk", pack_path, index, file, error, error_size);
        }
        // Per entry the names block holds the stored name, a NUL, the lowered name, a NUL.
        e.name = name_out;
        memcpy(name_out, record, name_length);
        name_out[name_length] = 0;
        name_out += name_length + 1;
        e.lower = name_out;
        for (uint16_t k = 0; k < name_length; ++k) name_out[k] = AsciiLower((char)record[k]);
        name_out[name_length] = 0;
        name_out += name_length + 1;
        at += PACK_RECORD_FIXED + name_length;
    }
    // The records must end exactly at the seal; leftover bytes count as damage.
    if (at != records_size) return MountFailure("dizin bozuk", pack_path, index, file, error, error_size);
    free(index);
    index = nullptr;

    // Sorting by lowered name makes lookups case-insensitive and puts names that differ only in
    // case next to each other, where the loop below refuses them.
    std::sort(entries, entries + count,
              [](const PackEntry& a, const PackEntry& b) { return strcmp(a.lower, b.lower) < 0; });
    for (uint32_t i = 1; i < count; ++i) {
        if (strcmp(entries[i - 1].lower, entries[i].lower) == 0) {
            // The index is already freed, so none is passed; entries and names are in g_pack and
            // freed by ClearPack.
            return MountFailure("ayni ad iki kez", pack_path, nullptr, file, error, error_size);
        }
    }
    SDL_mutex* lock = SDL_CreateMutex();
    if (!lock) return MountFailure("kilit olusturulamadi", pack_path, nullptr, file, error, error_size);

    g_pack.file = file;
    g_pack.lock = lock;
    g_pack.entry_count = (int32_t)count;
    g_pack.keys = keys;
    // Every path inside the pack later reports this modification time, in nanoseconds.
    g_pack.modify_time_ns = (int64_t)st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
    // The + 1 copies the terminator too.
    memcpy(g_pack.root, root, (size_t)root_length + 1);
    g_pack.root_length = (size_t)root_length;
    // Set last, so mounted is 1 only once every field is filled.
    g_pack.mounted = 1;
    return 1;
}

// First entry whose lowered name is not below `name`.
static const PackEntry* LowerBound(const char* name) {
    // With no entries the range is empty and the end pointer comes back.
    return std::lower_bound(g_pack.entries, g_pack.entries + g_pack.entry_count, name,
                            [](const PackEntry& e, const char* n) { return strcmp(e.lower, n) < 0; });
}

// Exact match on the lowered key; callers pass already lowered names.
static const PackEntry* FindEntry(const char* name) {
    if (!g_pack.mounted || !name) return nullptr;
    const PackEntry* e = LowerBound(name);
    if (e == g_pack.entries + g_pack.entry_count || strcmp(e->lower, name) != 0) return nullptr;
    return e;
}

// Directories exist only implicitly: name is one when some lowered entry starts with name plus
// '/'. E.g. "gfx" is a directory when "gfx/ui/a.png" is present, since the lower bound of "gfx/"
// lands on the first such name.
static bool IsPackDirectory(const char* name) {
    if (!g_pack.mounted || !name) return false;
    size_t length = strlen(name);
    // Leaves room for the added slash and the NUL.
    if (length + 2 > 2048) return false;
    char prefix[2048];
    memcpy(prefix, name, length);
    prefix[length] = '/';
    prefix[length + 1] = 0;
    const PackEntry* e = LowerBound(prefix);
    return e != g_pack.entries + g_pack.entry_count && strncmp(e->lower, prefix, length + 1) == 0;
}

void* DataPack_Load(const char* name, uint64_t* length) {
    if (length) *length = 0;
    const PackEntry* e = FindEntry(name);
    if (!e) return nullptr;
    // Deflate expands at most about 1032 to 1: a larger claimed size can only
    // be damage, and refusing it early spares a huge allocation.
    if ((e->flags & PACK_FLAG_DEFLATE) && e->unpacked_size > (uint64_t)e->stored_size * 1032 + 1024) {
        KST_Log(KST_LOG_ERROR, "Veri paketindeki dosya okunamadi ya da bozuk: %s", e->name);
        return nullptr;
    }
    // The extra byte holds the NUL appended at the end when the entry is uncompressed and this
    // buffer is returned.
    uint8_t* stored = static_cast<uint8_t*>(SDL_malloc((size_t)e->stored_size + 1));
    if (!stored) return nullptr;
    bool ok;
    // The lock covers only the seek and read, because the FILE position is shared by every load.
    SDL_LockMutex(g_pack.lock);
    ok = fseeko(g_pack.file, (off_t)e->offset, SEEK_SET) == 0 &&
         fread(stored, 1, e->stored_size, g_pack.file) == e->stored_size;
    SDL_UnlockMutex(g_pack.lock);
    uint8_t* content = stored;
    if (ok) {
        for (uint32_t i = 0; i < e->stored_size; ++i) stored[i] = g_pack.keys.inverse[stored[i]];
        if (e->flags & PACK_FLAG_DEFLATE) {
            content = static_cast<uint8_t*>(SDL_malloc((size_t)e->unpacked_size + 1));
            // An exact byte count is required: a stream that ends short is treated as damage too.
            ok = content && KST_Inflate(stored, e->stored_size, content, e->unpacked_size) == (int64_t)e->unpacked_size;
            SDL_free(stored);
            // Nulling stored keeps the cleanup below from freeing it a second time.
            stored = nullptr;
        }
    }
    // The tag covers the unpacked bytes, so it checks the unscrambling and the inflation together.
    if (ok) ok = KST_SipHash24(g_pack.keys.seal[0], g_pack.keys.seal[1], content, e->unpacked_size) == e->tag;
    if (!ok) {
        KST_Log(KST_LOG_ERROR, "Veri paketindeki dosya okunamadi ya da bozuk: %s", e->name);
        SDL_free(stored);
        // On the uncompressed path content is stored, already freed on the line above.
        if (content != stored) SDL_free(content);
        return nullptr;
    }
    // The NUL after the data lets text entries be used as C strings; the reported length excludes
    // it.
    content[e->unpacked_size] = 0;
    if (length) *length = e->unpacked_size;
    return content;
}

// A file wins over a directory of the same name; directories report size 0.
int DataPack_Stat(const char* name, KST_PathInfo* info) {
    if (!g_pack.mounted || !name || !name[0]) return 0;
    int kind = 0;
    uint64_t size = 0;
    if (const PackEntry* e = FindEntry(name)) {
        kind = KST_PATHTYPE_FILE;
        size = e->unpacked_size;
    } else if (IsPackDirectory(name)) {
        kind = KST_PATHTYPE_DIRECTORY;
    }
    if (kind && info) {
        info->type = kind;
        info->size = size;
        // All three times come from the pack file itself.
        info->create_time = info->modify_time = info->access_time = g_pack.modify_time_ns;
    }
    return kind;
}

// Walks the sorted run of entries under the directory prefix and reports the first path component
// below it, skipping repeats of the component just reported.
int DataPack_List(const char* dir_name, const char* caller_dir, KST_EnumerateCallback callback, void* user) {
    if (!g_pack.mounted || !dir_name || !caller_dir || !callback) return 0;
    size_t caller_length = strlen(caller_dir);
    if (caller_length + 2 > 2048) return 0;
    char dirname[2048];
    memcpy(dirname, caller_dir, caller_length + 1);
    // The caller's directory gets a trailing slash unless it already ends in '/' or '\\'; an empty
    // one becomes "/".
    if (caller_length == 0 || (dirname[caller_length - 1] != '/' && dirname[caller_length - 1] != '\\')) {
        dirname[caller_length] = '/';
        dirname[caller_length + 1] = 0;
    }
    char prefix[2048];
    size_t prefix_length = 0;
    // For the top level the prefix stays empty, so the walk starts at the first entry and takes
    // all of them.
    if (dir_name[0]) {
        if (!IsPackDirectory(dir_name)) return 0;
        prefix_length = strlen(dir_name);
        memcpy(prefix, dir_name, prefix_length);
        prefix[prefix_length++] = '/';
    }
    prefix[prefix_length] = 0;
    const PackEntry* end = g_pack.entries + g_pack.entry_count;
    char previous[1024] = "";
    bool have_previous = false;
    for (const PackEntry* e = LowerBound(prefix); e != end; ++e) {
        // Sorted order keeps every name under the prefix in one run, so the first mismatch ends
        // the walk.
        if (strncmp(e->lower, prefix, prefix_length) != 0) break;
        // Matching used the lowered name but the child is taken from the stored one; prefix_length
        // fits both because lowering keeps the byte count.
        const char* child = e->name + prefix_length;  // stored spelling
        size_t child_length = strcspn(child, "/");
        // An empty component or one too long for `previous` is skipped.
        if (child_length == 0 || child_length > 1023) continue;
        // Entries inside one child directory are adjacent, so comparing with the last reported
        // child suffices: "a/x", "a/y", "b" report "a" then "b".
        if (have_previous && SameIgnoringAsciiCase(previous, child, child_length)) continue;
        memcpy(previous, child, child_length);
        previous[child_length] = 0;
        have_previous = true;
        int result = callback(user, dirname, previous);
        // The callback can stop early: success ends the listing with 1, failure with 0, any other
        // value continues.
        if (result == KST_ENUM_SUCCESS) return 1;
        if (result == KST_ENUM_FAILURE) return 0;
    }
    return 1;
}
