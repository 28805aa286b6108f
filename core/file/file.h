#pragma once
// The file layer: every file operation of the engine goes through here.
// Once a data pack is mounted, paths inside the data folder are answered from
// the pack; everything else goes to the disk, passed through unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum KST_PathType { KST_PATHTYPE_NONE = 0, KST_PATHTYPE_FILE = 1, KST_PATHTYPE_DIRECTORY = 2, KST_PATHTYPE_OTHER = 3 };

struct KST_PathInfo {
    int32_t type;           // KST_PathType
    uint64_t size;          // bytes; 0 for directories
    int64_t create_time;    // nanoseconds since the epoch
    int64_t modify_time;
    int64_t access_time;
};

enum KST_EnumerationResult { KST_ENUM_CONTINUE = 0, KST_ENUM_SUCCESS = 1, KST_ENUM_FAILURE = 2 };
using KST_EnumerateCallback = int (*)(void* user, const char* dirname, const char* fname);

// Normalises separators, "." and ".." (see the file layer's rules); returns
// the length, or -1 for a null path or when the result does not fit.
int NormalizePath(const char* path, char* out, size_t capacity);

// Whole file plus one NUL not counted in the length; null on failure.
void* KST_LoadFile(const char* path, uint64_t* length);
// KST_LoadFile that tells a file that is not there from one that is there but
// could not be read (no memory, no permission, a folder, a damaged pack
// entry): on null, `reason` gets the cause of the latter and stays empty for
// a missing file. A file that could not be read is not an empty or damaged
// one: whoever writes it back whole must not write over it.
void* KST_LoadFileReason(const char* path, uint64_t* length, char* reason, size_t capacity);
// Room for such a cause: what the reads that keep or report one use.
enum { KST_UNREAD_CAUSE_BYTES = 64 };
// 1 when a record may be written whole to `path`. A record whose own file
// (`own_path`) was there but could not be read (`unread_cause`, from
// KST_LoadFileReason) lacks what that file holds, so writing it there would
// lose that: 0 then, logged with `tag` as "Kaydedilmedi: <path>: okunamamisti
// (<cause>)." (a null tag for modules that answer by their result alone),
// until a read of the file succeeds. Any other path takes it.
int KST_MayWriteRecord(const char* tag, const char* own_path, const char* unread_cause, const char* path);
void KST_FreeFile(void* buffer);

// Copies the next line (line feed and carriage return kept) and advances the cursor.
char* KST_ReadLine(char** cursor, char* line, size_t capacity);

FILE* KST_OpenFile(const char* path, const char* mode);
int KST_GetPathInfo(const char* path, KST_PathInfo* info);
int KST_FileExists(const char* path);
int KST_EnumerateDirectory(const char* path, KST_EnumerateCallback callback, void* user);
int KST_CreateDirectory(const char* path);
int KST_ReplaceFile(const char* source, const char* target);
int KST_RemoveFile(const char* path);

// Writes a whole file atomically: a temporary file of this writer alone
// ("<path>.<process>.<n>.tmp") first, synced, then moved over the target and
// the folder synced, so a crash mid-write never leaves a torn file. On failure
// the target stays as it was and no temporary file is left. 1 on success.
int KST_WriteFileAtomic(const char* path, const void* data, size_t length);
// The same with the new file's permission bits (before the umask), given to
// the temporary file at its creation: 0600 keeps a secret private throughout.
int KST_WriteFileAtomicMode(const char* path, const void* data, size_t length, unsigned mode);
// Removes the temporary files of `path` that writers killed before their
// move left behind ("<path>.<process>.<n>.tmp" of processes no longer
// running), so a crash leaves no copy of a secret behind for good. Files of
// running processes stay with their writers. The number removed.
int KST_RemoveStaleTemporaryFiles(const char* path);

// A text file printed piece by piece into memory, then written whole with
// KST_WriteFileAtomic: the target is never opened for writing.
struct KST_TextFile {
    FILE* stream;
    char* data;
    size_t size;
};
// The stream to print into; null when out of memory.
FILE* KST_BeginTextFile(KST_TextFile* file);
// Closes the stream and writes its text to `path`; 1 on success. Always
// releases the text; a null path (a writer that gave up) writes nothing.
int KST_CommitTextFile(KST_TextFile* file, const char* path);
