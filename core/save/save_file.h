#pragma once
// Protected save files: game state the player writes for itself, sealed
// (enciphered and tagged with a keyed hash, magic "KSTKAY") so that a file
// edited or swapped by hand is recognised. The names written sealed are kept
// in ".kst_korunan" beside them, so a sealed file replaced by a plain one is
// recognised too. Every write goes to a temporary file beside it
// (KST_WriteFileAtomic) and is moved over the path.

#include <cstddef>
#include <cstdint>

struct App;

enum SaveFileResult {
    SAVEFILE_OK = 0,        // sealed and intact (or, in editor mode, plain)
    SAVEFILE_MISSING = 1,   // no file or a null path
    SAVEFILE_PLAIN = 2,     // plain file not in the protected-names list
    SAVEFILE_MODIFIED = 3,  // tag mismatch, or plain where a sealed file belongs
    SAVEFILE_DAMAGED = 4,   // sealed, but of the wrong size for its stored length
    SAVEFILE_UNREADABLE = 5,  // there, but could not be read (memory, access, a folder)
};

// 1 if the file now holds the data.
int SaveFile_Write(App* app, const char* path, const void* data, uint64_t length);
// The plaintext plus a NUL (release with KST_FreeFile), or null; *result gets
// a SaveFileResult.
void* SaveFile_Read(App* app, const char* path, uint64_t* length, int32_t* result);
// SaveFile_Read that also gives the cause of SAVEFILE_UNREADABLE in `cause`
// (empty for every other result). Such a file still holds whatever it held:
// a caller that writes the file back whole must not write over it.
void* SaveFile_ReadWithCause(App* app, const char* path, uint64_t* length, int32_t* result, char* cause,
                             size_t cause_capacity);
// 1 if the file begins with the sealed-file magic.
int SaveFile_IsProtected(const char* path);
const char* SaveFile_ResultName(int result);
