/*
 * Reads, lists, inspects and writes files, sending any path that lies inside a mounted data pack's
 * root to the pack and every other path to the POSIX file system. NormalizePath and PackRelative
 * make that choice: a path that normalizes to something below the pack root becomes a lowercase
 * pack-relative name for the DataPack_* calls, and KST_OpenFile refuses to read such a path.
 * Writes always go to disk: a per-process temporary file is written, synced, renamed over the
 * target, and then the folder is synced. KST_BeginTextFile and KST_CommitTextFile pair an
 * in-memory stream with that atomic write.
 */
#include "core/file/file.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/log.h"
#include "core/pack/datapack.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }
static char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Turns either separator into a single '/', drops "." and resolves ".." against the previous
// component, returning the output length or -1 when an argument is null or out is too small.
// Example: "a\\b/../c" gives "a/c" (3); "../x" stays "../x" because there is no prefix to stop at.
int NormalizePath(const char* path, char* out, size_t capacity) {
    if (!path || !out || capacity == 0) return -1;
    size_t len = 0;
    auto put = [&](const char* text, size_t n) -> bool {
        if (len + n + 1 > capacity) return false;
        memcpy(out + len, text, n);
        len += n;
        out[len] = 0;
        return true;
    };
    out[0] = 0;
    if (!path[0]) return 0;

    size_t pos = 0;
    // Reading path[1] is in bounds because path[0] is known to be nonzero here.
    if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        if (!put("//", 2)) return -1;
        pos = 2;
    } else if (path[0] && path[1] == ':') {
        if (!put(path, 2)) return -1;
        pos = 2;
        if (IsSeparator(path[2])) {
            if (!put("/", 1)) return -1;
            pos = 3;
        }
    } else if (IsSeparator(path[0])) {
        if (!put("/", 1)) return -1;
        pos = 1;
    }
    // Output up to prefix_len is never removed by "..".
    const size_t prefix_len = len;
    const bool has_prefix = prefix_len > 0;

    while (path[pos]) {
        while (IsSeparator(path[pos])) pos++;
        if (!path[pos]) break;
        size_t start = pos;
        while (path[pos] && !IsSeparator(path[pos])) pos++;
        size_t n = pos - start;
        const char* comp = path + start;
        if (n == 1 && comp[0] == '.') continue;
        if (n == 2 && comp[0] == '.' && comp[1] == '.') {
            // The last component starts just after the last '/' of the output. It is popped
            // together with its separator unless it is itself "..", in which case the new ".." is
            // appended. Example: "a/b" has len 3 and last 2, so len becomes 1, giving "a".
            if (len > prefix_len) {
                size_t last = len;
                while (last > prefix_len && out[last - 1] != '/') last--;
                bool last_is_dotdot = (len - last == 2 && out[last] == '.' && out[last + 1] == '.');
                if (!last_is_dotdot) {
                    len = last > prefix_len ? last - 1 : prefix_len;
                    out[len] = 0;
                    continue;
                }
            } else if (has_prefix) {
                continue;  // nothing above the root
            }
        }
        // No separator is added straight after the prefix, because any separator the prefix needs
        // is already part of it.
        if (len > prefix_len && !put("/", 1)) return -1;
        if (!put(comp, n)) return -1;
    }
    return int(len);
}

// Fills `name` with the pack-relative name when a pack is mounted and the
// path lies inside the data folder.
static int PackRelative(const char* path, char* name, size_t capacity) {
    if (!path || !DataPack_IsMounted()) return 0;
    size_t root_len = 0;
    const char* root = DataPack_Root(&root_len);
    char normalized[2048];
    int n = NormalizePath(path, normalized, sizeof normalized);
    if (n < 0) {
        // Too long to normalise: compare the raw text; inside counts with an
        // empty name so it is neither found nor read from the disk.
        size_t i = 0;
        // The raw comparison counts '\\' as '/' and ignores ASCII case, and it requires a
        // separator right after the root.
        for (; i < root_len; i++) {
            char c = path[i] == '\\' ? '/' : path[i];
            if (!c || AsciiLower(c) != AsciiLower(root[i])) return 0;
        }
        if (!IsSeparator(path[root_len])) return 0;
        name[0] = 0;
        return 1;
    }
    // The root itself and a sibling such as root followed by "x" are not inside. The output of
    // NormalizePath never ends with '/', so the name is never empty on this path.
    if (size_t(n) <= root_len || normalized[root_len] != '/') return 0;
    for (size_t i = 0; i < root_len; i++)
        if (AsciiLower(normalized[i]) != AsciiLower(root[i])) return 0;
    size_t k = 0;
    // The copy is lowercased and cut to capacity-1 characters, so pack lookups ignore case.
    for (const char* p = normalized + root_len + 1; *p && k + 1 < capacity; p++) name[k++] = AsciiLower(*p);
    name[k] = 0;
    return 1;
}

static void SetReason(char* reason, size_t capacity, const char* text) {
    // A null or empty text falls back to the fixed default message.
    if (reason && capacity) snprintf(reason, capacity, "%s", text && text[0] ? text : "okunamadi");
}

// The whole of a file on the disk, plus a NUL, in a block of SDL's allocator
// (KST_FreeFile). Read here rather than by SDL's loader so that a failure
// names its cause: SDL's reports a refused allocation as a bad parameter.
static void* ReadWholeFile(const char* path, uint64_t* length, char* reason, size_t capacity) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a missing folder on the way, leaves reason empty, so callers can tell
        // absence from a read error.
        if (errno != ENOENT && errno != ENOTDIR) SetReason(reason, capacity, strerror(errno));
        return nullptr;
    }
    struct stat st;
    // A folder can be opened for reading but not read as a file, so it is reported as EISDIR.
    const int stat_error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (stat_error) {
        SetReason(reason, capacity, strerror(stat_error));
        close(fd);
        return nullptr;
    }
    // The size found is only a first guess: the file may grow while it is read.
    size_t room = S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) + 1 : 4096;
    char* data = static_cast<char*>(SDL_malloc(room));
    size_t size = 0;
    const char* failure = data ? nullptr : "bellek yetersiz";
    while (!failure) {
        char probe;
        // When only the NUL slot is left, a one-byte probe read checks for more data before any
        // doubling. Example: a 10-byte file gets room 11; after 10 bytes the probe returns 0, the
        // loop ends, and data[10] is set to 0.
        const bool full = size + 1 == room;
        const ssize_t n = full ? read(fd, &probe, 1) : read(fd, data + size, room - 1 - size);
        if (n < 0) {
            // EINTR retries the read; any other error ends the loop with errno's text.
            if (errno != EINTR) failure = strerror(errno);
            continue;
        }
        if (n == 0) break;
        if (full) {
            // Doubling is refused before room*2 could overflow. The probe byte is stored at
            // data[size] and counted by size += n, with n being 1.
            char* grown = room <= SIZE_MAX / 2 ? static_cast<char*>(SDL_realloc(data, room * 2)) : nullptr;
            if (!grown) {
                failure = "bellek yetersiz";
                continue;
            }
            data = grown;
            room *= 2;
            data[size] = probe;
        }
        size += size_t(n);
    }
    close(fd);
    if (failure) {
        SDL_free(data);
        SetReason(reason, capacity, failure);
        return nullptr;
    }
    data[size] = 0;
    if (length) *length = size;
    return data;
}

void* KST_LoadFileReason(const char* path, uint64_t* length, char* reason, size_t capacity) {
    // Both outputs are cleared first, so every failure path leaves length 0 and, unless set below,
    // an empty reason.
    if (length) *length = 0;
    if (reason && capacity) reason[0] = 0;
    if (!path) return nullptr;
    char name[2048];
    if (PackRelative(path, name, sizeof name)) {
        // A pack path too long to normalize yields null with no reason.
        if (!name[0]) return nullptr;
        void* data = DataPack_Load(name, length);
        // The pack has logged why an entry it holds could not be had.
        if (!data && DataPack_Stat(name, nullptr)) SetReason(reason, capacity, "veri paketinden okunamadi");
        return data;
    }
    return ReadWholeFile(path, length, reason, capacity);
}

void* KST_LoadFile(const char* path, uint64_t* length) { return KST_LoadFileReason(path, length, nullptr, 0); }

int KST_MayWriteRecord(const char* tag, const char* own_path, const char* unread_cause, const char* path) {
    // Writing is refused only when this record's own file failed to read and the target is that
    // same path, so an unread file is not overwritten. The error is logged only when a tag is
    // given.
    if (!unread_cause || !unread_cause[0] || !own_path || !path || strcmp(own_path, path) != 0) return 1;
    if (tag) KST_Log(KST_LOG_ERROR, "%s Kaydedilmedi: %s: okunamamisti (%s).", tag, path, unread_cause);
    return 0;
}

void KST_FreeFile(void* buffer) { SDL_free(buffer); }

// Copies one line, including its '\n', of at most capacity-1 characters, and moves the cursor past
// it, so a longer line comes back in pieces. Returns null at the end of the text. Example:
// "ab\ncd" with capacity 8 gives "ab\n" and leaves the cursor at "cd".
char* KST_ReadLine(char** cursor, char* line, size_t capacity) {
    if (!cursor || !*cursor || !**cursor || !line || capacity <= 1) return nullptr;
    const char* p = *cursor;
    size_t n = 0;
    while (n < capacity - 1 && p[n]) {
        line[n] = p[n];
        n++;
        if (p[n - 1] == '\n') break;
    }
    line[n] = 0;
    *cursor += n;
    return line;
}

FILE* KST_OpenFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    char name[2048];
    // Any mode containing 'r', "r+" included, is refused for a pack path; a write-only mode opens
    // that path on disk.
    if (strchr(mode, 'r') && PackRelative(path, name, sizeof name)) {
        KST_Log(KST_LOG_ERROR, "Veri paketindeki dosya KST_OpenFile ile acilamaz (KST_LoadFile ya da Asset_LoadText): %s", path);
        return nullptr;
    }
    return fopen(path, mode);
}

static int64_t TimespecNs(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000ll + t.tv_nsec; }

int KST_GetPathInfo(const char* path, KST_PathInfo* info) {
    if (!path) return 0;
    KST_PathInfo scratch;
    // The scratch copy lets KST_FileExists pass null info. The struct is zeroed so that fields
    // left unset read as 0.
    if (!info) info = &scratch;
    memset(info, 0, sizeof *info);
    char name[2048];
    if (PackRelative(path, name, sizeof name)) {
        if (!name[0]) return 0;
        return DataPack_Stat(name, info) != 0;
    }
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    info->type = S_ISREG(st.st_mode) ? KST_PATHTYPE_FILE : S_ISDIR(st.st_mode) ? KST_PATHTYPE_DIRECTORY : KST_PATHTYPE_OTHER;
    info->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    info->create_time = TimespecNs(st.st_ctim);
    info->modify_time = TimespecNs(st.st_mtim);
    info->access_time = TimespecNs(st.st_atim);
    return 1;
}

int KST_FileExists(const char* path) { return path ? KST_GetPathInfo(path, nullptr) : 0; }

int KST_EnumerateDirectory(const char* path, KST_EnumerateCallback callback, void* user) {
    if (!path || !callback) return 0;
    char name[2048];
    if (DataPack_IsMounted()) {
        char normalized[2048];
        size_t root_len = 0;
        const char* root = DataPack_Root(&root_len);
        int n = NormalizePath(path, normalized, sizeof normalized);
        bool is_root = n >= 0 && size_t(n) == root_len;
        for (size_t i = 0; is_root && i < root_len; i++)
            if (AsciiLower(normalized[i]) != AsciiLower(root[i])) is_root = false;
        // The root itself lists the pack's top level under the name "", which PackRelative would
        // not produce, since it needs text after the root.
        if (is_root) return DataPack_List("", path, callback, user);
        if (PackRelative(path, name, sizeof name)) {
            if (!name[0]) return 0;
            return DataPack_List(name, path, callback, user);
        }
    }
    DIR* dir = opendir(path);
    if (!dir) return 0;
    size_t plen = strlen(path);
    char dirname[4096];
    // There must be room for the path, an added '/' and the NUL.
    if (plen + 2 > sizeof dirname) {
        closedir(dir);
        return 0;
    }
    memcpy(dirname, path, plen + 1);
    if (plen == 0 || !IsSeparator(path[plen - 1])) strcat(dirname, "/");
    int result = 1;
    while (struct dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        int r = callback(user, dirname, entry->d_name);
        // KST_ENUM_SUCCESS stops the listing with result 1, KST_ENUM_FAILURE stops it with 0, and
        // any other value continues.
        if (r == KST_ENUM_SUCCESS) break;
        if (r == KST_ENUM_FAILURE) {
            result = 0;
            break;
        }
    }
    closedir(dir);
    return result;
}

int KST_CreateDirectory(const char* path) {
    if (!path || !path[0]) return 0;
    size_t len = strlen(path);
    if (len >= 1024) return 0;
    char prefix[1024];
    // Calls mkdir on every ancestor and ignores errors, so folders that already exist do no harm.
    // A separator right after ':' is skipped so that a drive root is not created. Example: "a/b/c"
    // calls mkdir on "a", "a/b" and "a/b/c".
    for (size_t i = 1; i < len; i++) {
        if (IsSeparator(path[i]) && path[i - 1] != ':') {
            memcpy(prefix, path, i);
            prefix[i] = 0;
            mkdir(prefix, 0755);
        }
    }
    mkdir(path, 0755);
    struct stat st;
    // Success is judged only by the final path being a folder.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int KST_ReplaceFile(const char* source, const char* target) {
    if (!source || !target) return 0;
    return rename(source, target) == 0;
}

int KST_RemoveFile(const char* path) {
    if (!path) return 0;
    struct stat st;
    // lstat lets a dangling link still be removed. A path that is already absent counts as
    // removed.
    if (lstat(path, &st) != 0) return errno == ENOENT ? 1 : 0;
    return remove(path) == 0;
}

// Syncs the folder holding `path`, so a name just moved into it survives a
// power cut. Best effort: some file systems cannot sync a folder.
static void SyncFolderOf(const char* path) {
    char folder[4096];
    const char* slash = strrchr(path, '/');
    // The folder is the text before the last '/', or "/" when that slash comes first, or "." when
    // there is none. Example: "data/save.txt" gives "data".
    int n = !slash ? snprintf(folder, sizeof folder, ".")
                   : snprintf(folder, sizeof folder, "%.*s", slash == path ? 1 : int(slash - path), path);
    if (n < 0 || n >= int(sizeof folder)) return;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int KST_WriteFileAtomic(const char* path, const void* data, size_t length) {
    return KST_WriteFileAtomicMode(path, data, length, 0666);
}

int KST_WriteFileAtomicMode(const char* path, const void* data, size_t length, unsigned mode) {
    // Null data is accepted only when length is 0.
    if (!path || (!data && length)) return 0;
    // The process id and a counter give every writer its own temporary file:
    // two writers of one file never write into each other's.
    static std::atomic<uint32_t> writes{0};
    char temp[4096];
    int n = snprintf(temp, sizeof temp, "%s.%ld.%u.tmp", path, long(getpid()), unsigned(++writes));
    if (n < 0 || n >= int(sizeof temp)) return 0;
    // Created fresh with its final mode, never through a link someone left
    // under that name, so the content is never readable with looser rights.
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
    if (fd < 0) return 0;
    bool ok = true;
    const char* bytes = (const char*)data;
    // Partial writes continue from where they stopped and EINTR retries; a write of zero bytes
    // counts as failure.
    for (size_t done = 0; ok && done < length;) {
        ssize_t wrote = write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ok = false;
        else done += (size_t)wrote;
    }
    // The data is synced before the rename, so the target name never points at content that has
    // not reached the disk. On any failure the temporary file is unlinked and the target is left
    // as it was.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || !KST_ReplaceFile(temp, path)) {
        unlink(temp);
        return 0;
    }
    SyncFolderOf(path);
    return 1;
}

// The process id of a temporary name of the atomic writer ("<process>.<n>.tmp"
// after the target's name and a dot); 0 for any other name.
static long WriterOfTemporaryName(const char* rest) {
    const char* p = rest;
    long process = 0;
    // At most nine digits are taken, so the value fits in a long. The counter must have 1 to 10
    // digits, enough for a printed uint32_t. Example: "1234.7.tmp" gives 1234, while "12.tmp"
    // gives 0.
    for (; *p >= '0' && *p <= '9'; p++) {
        if (process > 99999999) return 0;
        process = process * 10 + (*p - '0');
    }
    if (p == rest || *p++ != '.') return 0;
    const char* counter = p;
    while (*p >= '0' && *p <= '9') p++;
    if (p == counter || p - counter > 10 || strcmp(p, ".tmp") != 0) return 0;
    return process;
}

int KST_RemoveStaleTemporaryFiles(const char* path) {
    if (!path || !path[0]) return 0;
    const char* slash = strrchr(path, '/');
    char folder[4096];
    int n = !slash ? snprintf(folder, sizeof folder, ".")
                   : snprintf(folder, sizeof folder, "%.*s", slash == path ? 1 : int(slash - path), path);
    if (n < 0 || n >= int(sizeof folder)) return 0;
    const char* name = slash ? slash + 1 : path;
    const size_t name_length = strlen(name);
    if (name_length == 0) return 0;
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    // Each is removed within the open folder right after it is listed, so
    // nothing is gathered and nothing allocated; removing an entry already
    // listed leaves the rest of the listing as it was.
    int removed = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, name, name_length) != 0 || entry->d_name[name_length] != '.') continue;
        const long process = WriterOfTemporaryName(entry->d_name + name_length + 1);
        // A process that cannot be signalled for want of rights still runs.
        if (process <= 0 || process == long(getpid()) || kill(pid_t(process), 0) == 0 || errno != ESRCH) continue;
        // The entry is removed relative to the open folder, using the exact listed name.
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) removed++;
    }
    closedir(dir);
    if (removed > 0) SyncFolderOf(path);
    return removed;
}

FILE* KST_BeginTextFile(KST_TextFile* file) {
    if (!file) return nullptr;
    file->data = nullptr;
    file->size = 0;
    // The stream collects into a malloc'd buffer whose data and size pointers are set by the
    // stream.
    file->stream = open_memstream(&file->data, &file->size);
    return file->stream;
}

int KST_CommitTextFile(KST_TextFile* file, const char* path) {
    if (!file || !file->stream) return 0;
    bool ok = ferror(file->stream) == 0;
    // A stream error or a failed close stops the write. The buffer is freed in every case, and the
    // stream is cleared, so a second commit returns 0.
    ok = fclose(file->stream) == 0 && ok;
    file->stream = nullptr;
    ok = ok && path && KST_WriteFileAtomic(path, file->data, file->size);
    free(file->data);
    file->data = nullptr;
    file->size = 0;
    return ok ? 1 : 0;
}
