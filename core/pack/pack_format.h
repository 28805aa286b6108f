#pragma once
// The sealed data pack's file format, shared by the reader (datapack.cpp) and
// the writer (pack_writer.cpp, used by the kstpak tool). All integers are
// little-endian.
//
// Header (40 bytes): magic "KSTPAK" 0x1A 0x01, version u32 (1), reserved u32,
// salt u64, index offset u64, index size u32, entry count u32.
// Index: records (name length u16, name, data offset u64, stored size u32,
// unpacked size u32, flags u32, tag u64) then an 8-byte seal, all scrambled
// through the substitution table; entry data likewise.

#include <cstdint>

enum : uint32_t {
    PACK_HEADER_SIZE = 40,
    PACK_VERSION = 1,
    PACK_SEAL_SIZE = 8,
    // A record's bytes besides its name; the header's entry count may not
    // exceed index size / PACK_RECORD_MIN.
    PACK_RECORD_FIXED = 2 + 8 + 4 + 4 + 4 + 8,
    PACK_RECORD_MIN = 30,
    PACK_FLAG_DEFLATE = 1,
};

extern const uint8_t kPackMagic[8];

// Keys of one pack, derived from its salt.
struct PackKeys {
    uint64_t seal[2];     // SipHash k0, k1 for tags and the seal
    uint8_t table[256];   // writer: byte b is stored as table[b]
    uint8_t inverse[256]; // reader: stored byte s is inverse[s]
};

void Pack_DeriveKeys(uint64_t salt, PackKeys* keys);

uint16_t Pack_ReadU16(const uint8_t* p);
uint32_t Pack_ReadU32(const uint8_t* p);
uint64_t Pack_ReadU64(const uint8_t* p);
void Pack_WriteU16(uint8_t* p, uint16_t v);
void Pack_WriteU32(uint8_t* p, uint32_t v);
void Pack_WriteU64(uint8_t* p, uint64_t v);

// Decodes a raw deflate stream into a fixed destination: the byte count, or -1
// for a null pointer, a count or capacity above 2^31 - 1, malformed data or
// output that would not fit.
int64_t KST_Inflate(const void* source, int64_t source_count, void* destination, int64_t capacity);
