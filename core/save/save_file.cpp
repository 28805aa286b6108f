/*
 * Seals and unseals save files, and keeps in each folder a sealed list of the names that were
 * written sealed. A write puts the data behind a 24-byte header (magic, nonce, length). It tags
 * the header and plaintext with a keyed SipHash, enciphers the body with a keystream seeded from
 * the nonce, writes the result atomically, and then records the file name in the folder's list. A
 * read checks the magic, deciphers in place and compares the tag; a file without the magic is
 * refused as modified if its name is listed, else returned plain. Both keys derive from the
 * configured company and product names, so changing either makes earlier sealed files fail their
 * tag.
 */
#include "core/save/save_file.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "core/pack/pack_format.h"
#include "core/pack/protect.h"

// The first 8 bytes of every sealed file and sealed list; BeginsWithMagic and SaveFile_IsProtected
// test only these bytes.
static const uint8_t kSaveMagic[8] = {'K', 'S', 'T', 'K', 'A', 'Y', 0x1A, 0x01};
enum : uint64_t {
    // The header is the magic, an 8-byte nonce and the 8-byte plaintext length; the overhead adds
    // an 8-byte tag after the body. A 10-byte plaintext therefore seals to 42 bytes, with the tag
    // at offset 34.
    SAVE_HEADER_SIZE = 24,
    SAVE_OVERHEAD = 32,  // header and tag
};

// Purpose labels of the two keys derived from company and product.
static const char kStreamLabel[] = "KSTKAY akis";
static const char kSealLabel[] = "KSTKAY muhur";
// File name of the protected-names list kept in each save folder; Registry never lists this name
// inside itself.
static const char kRegistryName[] = ".kst_korunan";

// Counts writes, so each nonce seed differs even when both clocks read the same value.
static std::atomic<uint64_t> g_write_counter{0};
// Serialises every read-modify-write of a protected-names list. A mutex, not a
// spinlock: it is held across file reads and writes.
static std::mutex g_registry_lock;

// Two 128-bit SipHash keys: one seeds the keystream, the other computes the tag. The separate
// labels make them differ for the same company and product.
struct SaveKeys {
    uint64_t stream[2];
    uint64_t seal[2];
};

// The application's company and product names and editor flag, read here
// with the same defaults so that save files need nothing beyond the config.
static const char* CompanyName(const App* app) {
    const char* name = app && app->config ? app->config->company_name : nullptr;
    // A null or empty configured name falls back to the default, so writer and reader derive the
    // same keys when the config leaves it blank.
    return name && name[0] ? name : "DefaultCompany";
}

static const char* ProductName(const App* app) {
    const char* name = app && app->config ? app->config->product_name : nullptr;
    return name && name[0] ? name : "KST";
}

static bool IsEditor(const App* app) {
    // In editor mode saves are written and accepted plain, without touching the protected-names
    // list.
    return app && app->config && app->config->editor;
}

// Called on every seal and unseal; the keys are not cached, so they always follow the current
// config.
static void DeriveKeys(App* app, SaveKeys* keys) {
    const char* company = CompanyName(app);
    const char* product = ProductName(app);
    kst_protect_key(kStreamLabel, company, product, keys->stream);
    kst_protect_key(kSealLabel, company, product, keys->seal);
}

// The nonce is hashed with the stream key into a SplitMix64 state. Each generated 64-bit word XORs
// the next 8 bytes, low byte first, and a final partial word uses only its low bytes. Because it
// is XOR, the same call both enciphers and deciphers.
static void ApplyKeystream(const SaveKeys& keys, const uint8_t nonce_bytes[8], uint8_t* data, uint64_t length) {
    uint64_t state = KST_SipHash24(keys.stream[0], keys.stream[1], nonce_bytes, 8);
    for (uint64_t at = 0; at < length; at += 8) {
        uint64_t word = KST_SplitMix64Next(&state);
        for (uint64_t k = 0; k < 8 && at + k < length; ++k) data[at + k] ^= (uint8_t)(word >> (8 * k));
    }
}

// SipHash over the 24 header bytes followed by the plaintext.
static uint64_t ComputeTag(const SaveKeys& keys, const uint8_t* header, const uint8_t* plaintext, uint64_t length) {
    // The tag covers the header too, so a changed nonce or length field fails the check, not only
    // a changed body.
    return KST_SipHash24Pair(keys.seal[0], keys.seal[1], header, SAVE_HEADER_SIZE, plaintext, (size_t)length);
}

static uint64_t NextNonce(void) {
    // Uses the value after the increment, so the first nonce uses count 1.
    uint64_t count = g_write_counter.fetch_add(1) + 1;
    // Mixes the count, an address and two clocks, then runs one SplitMix64 step over the mix.
    uint64_t seed = (count * KST_SPLITMIX64_INCREMENT) ^ (uint64_t)(uintptr_t)&g_write_counter ^
                    SDL_GetPerformanceCounter() ^ ((uint64_t)SDL_GetTicks64() * 1000000ull << 7);
    return KST_SplitMix64Next(&seed);
}

// A new sealed buffer (free()) of *out_size bytes, or null.
static uint8_t* Protect(App* app, const void* data, uint64_t length, uint64_t* out_size) {
    // Rejects lengths whose sealed size would not fit in size_t.
    if (length > SIZE_MAX - SAVE_OVERHEAD - SAVE_HEADER_SIZE) return nullptr;
    SaveKeys keys;
    DeriveKeys(app, &keys);
    uint8_t* sealed = static_cast<uint8_t*>(malloc((size_t)(length + SAVE_OVERHEAD)));
    if (!sealed) return nullptr;
    memcpy(sealed, kSaveMagic, sizeof kSaveMagic);
    Pack_WriteU64(sealed + 8, NextNonce());
    Pack_WriteU64(sealed + 16, length);
    uint8_t* body = sealed + SAVE_HEADER_SIZE;
    if (length) memcpy(body, data, (size_t)length);
    // The tag is computed over the plaintext before enciphering and is stored unenciphered after
    // the body. Unprotect mirrors this: it deciphers first and then hashes.
    Pack_WriteU64(body + length, ComputeTag(keys, sealed, body, length));
    // Enciphers only the body; the nonce at offset 8 is the keystream seed.
    ApplyKeystream(keys, sealed + 8, body, length);
    *out_size = length + SAVE_OVERHEAD;
    return sealed;
}

// Unseals a buffer that begins with the magic in place: the plaintext moves
// to the start, followed by a NUL.
static int Unprotect(App* app, uint8_t* buffer, uint64_t size, uint64_t* out_length) {
    // Anything shorter than header plus tag cannot be sealed data.
    if (size < SAVE_OVERHEAD) return SAVEFILE_DAMAGED;
    uint64_t length = Pack_ReadU64(buffer + 16);
    // The stored length must account for the whole buffer, so a truncated or padded file reads as
    // damaged; this check needs no key.
    if (length != size - SAVE_OVERHEAD) return SAVEFILE_DAMAGED;
    SaveKeys keys;
    DeriveKeys(app, &keys);
    uint8_t* body = buffer + SAVE_HEADER_SIZE;
    // Deciphers in place, so after a tag mismatch the buffer holds garbage and callers discard it.
    ApplyKeystream(keys, buffer + 8, body, length);
    // Wrong keys also end here, for example after a change of company or product, because
    // deciphering then yields different bytes.
    if (ComputeTag(keys, buffer, body, length) != Pack_ReadU64(body + length)) return SAVEFILE_MODIFIED;
    // memmove, because the plaintext overlaps the start of the buffer. The NUL fits because the
    // tag's 8 bytes lie beyond the plaintext.
    memmove(buffer, body, (size_t)length);
    buffer[length] = 0;
    *out_length = length;
    return SAVEFILE_OK;
}

static bool BeginsWithMagic(const void* data, uint64_t size) {
    return data && size >= sizeof kSaveMagic && memcmp(data, kSaveMagic, sizeof kSaveMagic) == 0;
}

// Creates the parent folder, split at the last slash or backslash, before the atomic write. A
// folder part of 1024 characters or more fails with 0. A path with no separator, or only a leading
// one, writes without creating a folder.
static int WriteAtomic(const char* path, const void* data, uint64_t length) {
    char folder[1024];
    const char* slash = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') slash = p;
    }
    if (slash) {
        size_t n = (size_t)(slash - path);
        if (n >= sizeof folder) return 0;
        memcpy(folder, path, n);
        folder[n] = 0;
        if (n) KST_CreateDirectory(folder);
    }
    return KST_WriteFileAtomic(path, data, (size_t)length);
}

// Compares exactly length bytes and folds only A to Z; every other byte must match exactly.
static bool AsciiEqualIgnoringCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Whether the file's name is in its folder's protected-names list; with
// `add`, puts it there and answers whether it now is.
static int Registry(App* app, const char* path, bool add) {
    // The name is the part after the last separator; the folder is what comes before it, or "."
    // when there is no separator.
    const char* slash = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') slash = p;
    }
    const char* name = slash ? slash + 1 : path;
    // An empty name, or the list's own name, reports 1, so the list is never entered inside
    // itself.
    if (!name[0] || strcmp(name, kRegistryName) == 0) return 1;
    char folder[1024];
    if (slash) {
        size_t n = (size_t)(slash - path);
        if (n >= sizeof folder) return 0;
        memcpy(folder, path, n);
        folder[n] = 0;
    } else {
        strcpy(folder, ".");
    }
    char list_path[1100];
    snprintf(list_path, sizeof list_path, "%s/%s", folder, kRegistryName);
    const size_t name_length = strlen(name);

    // Held from reading the list until after it is rewritten, so two adds in this process cannot
    // each read the old list and lose the other's name.
    std::lock_guard<std::mutex> guard(g_registry_lock);
    uint64_t size = 0;
    char cause[KST_UNREAD_CAUSE_BYTES];
    uint8_t* list = static_cast<uint8_t*>(KST_LoadFileReason(list_path, &size, cause, sizeof cause));
    // A list that is there but could not be read still names what it named:
    // writing a new one would drop those names, so the name is not added.
    if (!list && cause[0] && add) return 0;
    uint64_t list_length = 0;
    // Only a sealed, intact list counts. A plain or tampered list is treated as empty, and the
    // next add replaces it with a sealed list holding just the new name.
    if (!list || !BeginsWithMagic(list, size) || Unprotect(app, list, size, &list_length) != SAVEFILE_OK) {
        list_length = 0;  // missing, plain, damaged or modified: empty
    }
    bool found = false;
    const char* text = reinterpret_cast<const char*>(list);
    // Scans the newline-separated lines of the unsealed text, and a last line without a newline
    // still counts. Example: with the list "a.sav\nB.SAV\n" and the name "b.sav", the second line
    // matches after case folding.
    for (uint64_t at = 0; at < list_length && !found;) {
        const char* line = text + at;
        const char* feed = static_cast<const char*>(memchr(line, '\n', (size_t)(list_length - at)));
        size_t line_length = feed ? (size_t)(feed - line) : (size_t)(list_length - at);
        found = line_length == name_length && AsciiEqualIgnoringCase(line, name, name_length);
        at += line_length + 1;
    }
    int answer = found ? 1 : 0;
    if (add && !found) {
        // Appends the name and a newline to the old text, reseals the whole list and writes it
        // atomically; the answer is 1 only if that write succeeds.
        size_t new_length = (size_t)list_length + name_length + 1;
        char* plaintext = static_cast<char*>(malloc(new_length));
        answer = 0;
        if (plaintext) {
            if (list_length) memcpy(plaintext, text, (size_t)list_length);
            memcpy(plaintext + list_length, name, name_length);
            plaintext[new_length - 1] = '\n';
            uint64_t sealed_size = 0;
            uint8_t* sealed = Protect(app, plaintext, new_length, &sealed_size);
            if (sealed) answer = WriteAtomic(list_path, sealed, sealed_size);
            free(sealed);
            free(plaintext);
        }
    }
    // Unprotect moved the plaintext into list itself, so this one free also releases what text
    // pointed into.
    KST_FreeFile(list);
    return answer;
}

int SaveFile_Write(App* app, const char* path, const void* data, uint64_t length) {
    // Refuses an empty path, or null data with a nonzero length; null data with length 0 seals an
    // empty body.
    if (!path || !path[0] || (!data && length)) return 0;
    if (IsEditor(app)) return WriteAtomic(path, data, length);
    uint64_t sealed_size = 0;
    uint8_t* sealed = Protect(app, data, length, &sealed_size);
    if (!sealed) return 0;
    int written = WriteAtomic(path, sealed, sealed_size);
    free(sealed);
    // The name is recorded only after the sealed file is written. If recording fails, that is only
    // logged and the write still returns 1, so a later plain file at this path would read as
    // PLAIN, not MODIFIED.
    if (written && !Registry(app, path, true)) KST_Log(KST_LOG_WARNING, "Kayit listesine yazilamadi: %s", path);
    return written;
}

void* SaveFile_Read(App* app, const char* path, uint64_t* length, int32_t* result) {
    // Same as the cause variant, with no cause buffer.
    return SaveFile_ReadWithCause(app, path, length, result, nullptr, 0);
}

void* SaveFile_ReadWithCause(App* app, const char* path, uint64_t* length, int32_t* result, char* cause,
                             size_t cause_capacity) {
    // Outputs are reset first so every early return leaves length 0. Without a caller result, the
    // result goes to a local.
    if (length) *length = 0;
    if (cause && cause_capacity) cause[0] = 0;
    int32_t scratch;
    if (!result) result = &scratch;
    *result = SAVEFILE_MISSING;
    // A null path reports MISSING.
    if (!path) return nullptr;
    uint64_t size = 0;
    char reason[KST_UNREAD_CAUSE_BYTES];
    uint8_t* buffer = static_cast<uint8_t*>(KST_LoadFileReason(path, &size, reason, sizeof reason));
    if (!buffer) {
        // A load failure with no reason means there is no file, left as MISSING; with a reason,
        // the file exists but could not be read.
        if (reason[0]) {
            *result = SAVEFILE_UNREADABLE;
            KST_Log(KST_LOG_WARNING, "Kayit okunamadi (%s): %s: %s", SaveFile_ResultName(*result), path, reason);
            if (cause && cause_capacity) snprintf(cause, cause_capacity, "%s", reason);
        }
        return nullptr;
    }
    // A sealed file is unsealed in place and returned as the same buffer, with the plaintext at
    // its start.
    if (BeginsWithMagic(buffer, size)) {
        uint64_t plain_length = 0;
        *result = Unprotect(app, buffer, size, &plain_length);
        if (*result != SAVEFILE_OK) {
            KST_Log(KST_LOG_WARNING, "Kayit okunamadi (%s): %s", SaveFile_ResultName(*result), path);
            KST_FreeFile(buffer);
            return nullptr;
        }
        if (length) *length = plain_length;
        return buffer;
    }
    // A plain file is accepted in editor mode, refused as MODIFIED if its name is in the folder's
    // list, and otherwise returned unchanged as PLAIN with its full size.
    if (IsEditor(app)) {
        *result = SAVEFILE_OK;
    } else if (Registry(app, path, false)) {
        *result = SAVEFILE_MODIFIED;
        KST_Log(KST_LOG_WARNING, "Kayit okunamadi (%s): %s", SaveFile_ResultName(*result), path);
        KST_FreeFile(buffer);
        return nullptr;
    } else {
        *result = SAVEFILE_PLAIN;
    }
    if (length) *length = size;
    return buffer;
}

// Checks only the first 8 bytes: a sealed file with a bad tag still reports 1, and a file shorter
// than the magic reports 0.
int SaveFile_IsProtected(const char* path) {
    FILE* file = path ? KST_OpenFile(path, "rb") : nullptr;
    if (!file) return 0;
    uint8_t magic[sizeof kSaveMagic];
    bool sealed = fread(magic, 1, sizeof magic, file) == sizeof magic && memcmp(magic, kSaveMagic, sizeof magic) == 0;
    fclose(file);
    return sealed ? 1 : 0;
}

// Unknown values map to "?".
const char* SaveFile_ResultName(int result) {
    switch (result) {
        case SAVEFILE_OK: return "Ok";
        case SAVEFILE_MISSING: return "Missing";
        case SAVEFILE_PLAIN: return "Plain";
        case SAVEFILE_MODIFIED: return "Modified";
        case SAVEFILE_DAMAGED: return "Damaged";
        case SAVEFILE_UNREADABLE: return "Unreadable";
        default: return "?";
    }
}
