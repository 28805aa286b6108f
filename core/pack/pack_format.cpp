/*
 * Provides the pack's shared primitives: key derivation from the salt, little-endian integer reads
 * and writes, and raw inflation. Pack_DeriveKeys turns the salt into a SipHash key pair and a byte
 * substitution table with its inverse, which writer and reader must derive identically.
 */
#include "core/pack/pack_format.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>

#include "core/pack/protect.h"

const uint8_t kPackMagic[8] = {'K', 'S', 'T', 'P', 'A', 'K', 0x1A, 0x01};

// Purpose labels of the pack's two derived keys.
static const char kMappingLabel[] = "KSTPAK eslem";
static const char kSealLabel[] = "KSTPAK muhur";

void Pack_DeriveKeys(uint64_t salt, PackKeys* keys) {
    char context[17];
    // The salt becomes 16 lowercase hex digits, the context for both derived keys.
    snprintf(context, sizeof context, "%016" PRIx64, salt);
    uint64_t mapping[2];
    kst_protect_key(kMappingLabel, context, mapping);
    kst_protect_key(kSealLabel, context, keys->seal);
    for (int i = 0; i < 256; ++i) keys->table[i] = (uint8_t)i;
    // The two mapping words seed a Fisher-Yates shuffle: i runs down from 255 and j lies in 0..i,
    // so the table stays a permutation of 0..255.
    uint64_t state = mapping[0] ^ mapping[1];
    for (int i = 255; i >= 1; --i) {
        int j = (int)(KST_SplitMix64Next(&state) % (uint64_t)(i + 1));
        uint8_t t = keys->table[i];
        keys->table[i] = keys->table[j];
        keys->table[j] = t;
    }
    // If table[b] is s, inverse[s] is b, so inverse undoes table exactly.
    for (int i = 0; i < 256; ++i) keys->inverse[keys->table[i]] = (uint8_t)i;
}

uint16_t Pack_ReadU16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

uint32_t Pack_ReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint64_t Pack_ReadU64(const uint8_t* p) {
    return (uint64_t)Pack_ReadU32(p) | ((uint64_t)Pack_ReadU32(p + 4) << 32);
}

void Pack_WriteU16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void Pack_WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

void Pack_WriteU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

int64_t KST_Inflate(const void* source, int64_t source_count, void* destination, int64_t capacity) {
    if (!source || !destination || source_count < 0 || capacity < 0 || source_count > INT32_MAX ||
        capacity > INT32_MAX) {
        return -1;
    }
    z_stream stream{};
    // Negative window bits select raw deflate, matching the writer's deflateInit2.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return -1;  // raw deflate, no header
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = (uInt)source_count;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = (uInt)capacity;
    // One Z_FINISH call with the whole input and output; Z_STREAM_END comes only when the stream
    // ends inside the given capacity.
    int status = inflate(&stream, Z_FINISH);
    int64_t produced = (int64_t)stream.total_out;
    inflateEnd(&stream);
    // Z_BUF_ERROR here means the stream was cut short or did not fit.
    return status == Z_STREAM_END ? produced : -1;
}
