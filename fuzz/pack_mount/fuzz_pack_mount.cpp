// Pack mount and entry reads. The first input byte picks the mode:
// even: the rest is the pack file as it is (header checks, seal);
// odd: the rest is an unscrambled pack whose index the harness scrambles and
// seals itself, so the fuzzer reaches the record parser, the lookups, the
// listings and inflating entries.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/file/file.h"
#include "core/log/log.h"
#include "core/pack/datapack.h"
#include "core/pack/pack_format.h"
#include "core/pack/protect.h"
#include "fuzz/fuzz_scratch.h"

// Quiet is installed as the log handler and returns 0 for every message.
static int Quiet(void*, int, const char*) {
    return 0;
}

// Seal treats the input as a plain pack image. It reads the key seed at offset 16, the index
// offset at 24 and the index size at 32. It writes a SipHash of the unscrambled index into the
// index's last 8 bytes, and only then maps every byte after the header through the key table.
static std::string Seal(const uint8_t* data, size_t size) {
    std::string image(reinterpret_cast<const char*>(data), size);
    // An image shorter than a header is returned unchanged.
    if (size < PACK_HEADER_SIZE) return image;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(image.data());
    PackKeys keys;
    Pack_DeriveKeys(Pack_ReadU64(bytes + 16), &keys);
    const uint64_t index_offset = Pack_ReadU64(bytes + 24);
    const uint32_t index_size = Pack_ReadU32(bytes + 32);
    // The index must fit inside the image. The bound is tested as size − index_offset, so offset
    // plus size cannot overflow; with size 100, offset 90 and index_size 16, 10 < 16 and no seal
    // is written.
    if (index_size >= PACK_SEAL_SIZE && index_offset >= PACK_HEADER_SIZE && index_offset <= size &&
        size - index_offset >= index_size) {
        uint8_t* index = bytes + index_offset;
        Pack_WriteU64(index + index_size - 8, KST_SipHash24(keys.seal[0], keys.seal[1], index, index_size - 8));
    }
    for (size_t i = PACK_HEADER_SIZE; i < size; ++i) bytes[i] = keys.table[bytes[i]];
    return image;
}

// One Walk is shared by pointer through the whole recursion, so budget caps the total number of
// entries visited, not the entries per directory.
struct Walk {
    std::string root;
    int budget;
};

static int Visit(void* user, const char* dirname, const char* name) {
    Walk* walk = static_cast<Walk*>(user);
    // Once the budget is spent, it returns KST_ENUM_SUCCESS rather than CONTINUE, which ends the
    // listing.
    if (--walk->budget < 0) return KST_ENUM_SUCCESS;
    std::string path = std::string(dirname) + name;
    KST_PathInfo info;
    if (!KST_GetPathInfo(path.c_str(), &info)) return KST_ENUM_CONTINUE;
    if (info.type == KST_PATHTYPE_DIRECTORY) {
        KST_EnumerateDirectory(path.c_str(), Visit, walk);
    } else {
        uint64_t length = 0;
        void* content = KST_LoadFile(path.c_str(), &length);
        // A loaded entry must match the size the path info reported and be zero-terminated at that
        // length.
        if (content && (length != info.size || static_cast<char*>(content)[length] != 0)) __builtin_trap();
        KST_FreeFile(content);
    }
    return KST_ENUM_CONTINUE;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    KST_SetLogHandler(Quiet, nullptr);
    const std::string& folder = FuzzScratchFolder();
    // The low bit of byte 0 picks the mode; the remaining bytes are the image.
    std::string image = (data[0] & 1) ? Seal(data + 1, size - 1) : std::string((const char*)data + 1, size - 1);
    FuzzWriteFile(folder + "/data.kstpak", image.data(), image.size());
    char error[1300];
    int result = KST_MountDataPack(folder.c_str(), error, sizeof error);
    // A negative mount result must carry an error message that starts with the pack error prefix.
    if (result < 0 && strncmp(error, "Oyunun veri paketi ", 19) != 0) __builtin_trap();
    if (result > 0) {
        Walk walk{folder, 256};
        KST_EnumerateDirectory(folder.c_str(), Visit, &walk);
        uint64_t length = 0;
        // A path with ".." reaches the path handling inside the mounted pack; whatever it loads is
        // freed.
        KST_FreeFile(KST_LoadFile((folder + "/A/../a").c_str(), &length));
    }
    KST_UnmountDataPack();
    return 0;
}
