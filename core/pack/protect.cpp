#include "core/pack/protect.h"

#include <cstring>
#include <string>

#include "core/pack/derivation_keys.h"  // generated from the KST_DERIVATION_KEYS build setting

static inline uint64_t RotateLeft(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

static inline uint64_t ReadLittle64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

#define SIPROUND                                                   \
    do {                                                           \
        v0 += v1; v1 = RotateLeft(v1, 13); v1 ^= v0; v0 = RotateLeft(v0, 32); \
        v2 += v3; v3 = RotateLeft(v3, 16); v3 ^= v2;               \
        v0 += v3; v3 = RotateLeft(v3, 21); v3 ^= v0;               \
        v2 += v1; v1 = RotateLeft(v1, 17); v1 ^= v2; v2 = RotateLeft(v2, 32); \
    } while (0)

uint64_t KST_SipHash24(uint64_t k0, uint64_t k1, const void* data, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t v0 = 0x736f6d6570736575ull ^ k0;
    uint64_t v1 = 0x646f72616e646f6dull ^ k1;
    uint64_t v2 = 0x6c7967656e657261ull ^ k0;
    uint64_t v3 = 0x7465646279746573ull ^ k1;
    const size_t whole = length - (length % 8);
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m = ReadLittle64(in + i);
        v3 ^= m;
        SIPROUND;
        SIPROUND;
        v0 ^= m;
    }
    uint64_t last = (uint64_t)(length & 0xFF) << 56;
    for (size_t i = 0; i < length % 8; ++i) last |= (uint64_t)in[whole + i] << (8 * i);
    v3 ^= last;
    SIPROUND;
    SIPROUND;
    v0 ^= last;
    v2 ^= 0xFF;
    SIPROUND;
    SIPROUND;
    SIPROUND;
    SIPROUND;
    return v0 ^ v1 ^ v2 ^ v3;
}

#undef SIPROUND

uint64_t KST_SplitMix64Next(uint64_t* state) {
    uint64_t z = (*state += KST_SPLITMIX64_INCREMENT);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static void DeriveFromMessage(const std::string& message, uint64_t key[2]) {
    static const uint64_t words[4] = {KST_DERIVATION_KEY_WORDS};
    key[0] = KST_SipHash24(words[0], words[1], message.data(), message.size());
    key[1] = KST_SipHash24(words[2], words[3], message.data(), message.size());
}

static void AppendText(std::string* message, const char* text) {
    if (text) message->append(text);
    message->push_back('\0');
}

void kst_protect_key(const char* label, const char* context, uint64_t key[2]) {
    std::string message;
    AppendText(&message, label);
    AppendText(&message, context);
    DeriveFromMessage(message, key);
}

void kst_protect_key(const char* label, const char* company, const char* product, uint64_t key[2]) {
    std::string message;
    AppendText(&message, label);
    AppendText(&message, company);
    AppendText(&message, product);
    DeriveFromMessage(message, key);
}
