/*
 * Computes SipHash-2-4 over data fed in pieces, the SplitMix64 generator, and 128-bit keys derived
 * from labelled texts. Sip_Begin, any number of Sip_Feed calls and one Sip_Finish make one hash,
 * with SipStream holding the state in between. DeriveFromTexts runs that sequence once under each
 * of the two built-in derivation keys to fill key[0] and key[1].
 */
#include "core/pack/protect.h"

#include <cstring>

#include "core/pack/derivation_keys.h"  // generated from the KST_DERIVATION_KEYS build setting

// b must stay within 1..63, because a shift by 64 is undefined; every call here passes a fixed
// count in that range.
static inline uint64_t RotateLeft(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

static inline uint64_t ReadLittle64(const uint8_t* p) {
    uint64_t v = 0;
    // Reading from p[7] down to p[0] puts p[0] in the lowest byte, so the result does not depend
    // on the host's byte order.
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

// SipHash over a message fed in pieces, so a message made of several texts
// is hashed where it lies, with no buffer to allocate.
struct SipStream {
    uint64_t v0, v1, v2, v3;
    uint8_t tail[8];
    size_t tail_length;
    uint64_t total;
};

// The standard SipHash initial words, xored with the two key halves; this must run before any
// Sip_Feed on the stream.
static void Sip_Begin(SipStream* s, uint64_t k0, uint64_t k1) {
    s->v0 = 0x736f6d6570736575ull ^ k0;
    s->v1 = 0x646f72616e646f6dull ^ k1;
    s->v2 = 0x6c7967656e657261ull ^ k0;
    s->v3 = 0x7465646279746573ull ^ k1;
    s->tail_length = 0;
    s->total = 0;
}

// One compression step: the word goes into v3, two rounds follow, then the same word goes into v0.
static inline void Sip_Block(SipStream* s, uint64_t m) {
    uint64_t v0 = s->v0, v1 = s->v1, v2 = s->v2, v3 = s->v3;
    v3 ^= m;
    SIPROUND;
    SIPROUND;
    v0 ^= m;
    s->v0 = v0, s->v1 = v1, s->v2 = v2, s->v3 = v3;
}

static void Sip_Feed(SipStream* s, const void* data, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (length == 0) return;
    s->total += length;
    if (s->tail_length) {
        // Bytes left over from an earlier call are first topped up to a whole word; for example, 5
        // pending bytes plus a 10-byte feed take 3 bytes, hash one block, and leave 7 bytes, which
        // become the new tail.
        size_t take = 8 - s->tail_length < length ? 8 - s->tail_length : length;
        memcpy(s->tail + s->tail_length, in, take);
        s->tail_length += take;
        in += take;
        length -= take;
        if (s->tail_length < 8) return;
        Sip_Block(s, ReadLittle64(s->tail));
        s->tail_length = 0;
    }
    const size_t whole = length - (length % 8);
    for (size_t i = 0; i < whole; i += 8) Sip_Block(s, ReadLittle64(in + i));
    s->tail_length = length % 8;
    if (s->tail_length) memcpy(s->tail, in + whole, s->tail_length);
}

static uint64_t Sip_Finish(SipStream* s) {
    // Only the low byte of the total length goes into the top byte of the last word; the 0 to 7
    // tail bytes fill the bytes below it.
    uint64_t last = (uint64_t)(s->total & 0xFF) << 56;
    for (size_t i = 0; i < s->tail_length; ++i) last |= (uint64_t)s->tail[i] << (8 * i);
    Sip_Block(s, last);
    // The finish xors 0xFF into v2 and runs four rounds; it consumes the stream, so another hash
    // needs Sip_Begin again.
    uint64_t v0 = s->v0, v1 = s->v1, v2 = s->v2 ^ 0xFF, v3 = s->v3;
    SIPROUND;
    SIPROUND;
    SIPROUND;
    SIPROUND;
    return v0 ^ v1 ^ v2 ^ v3;
}

uint64_t KST_SipHash24(uint64_t k0, uint64_t k1, const void* data, size_t length) {
    SipStream s;
    Sip_Begin(&s, k0, k1);
    Sip_Feed(&s, data, length);
    return Sip_Finish(&s);
}

// Because the stream buffers across feeds, the result equals KST_SipHash24 over the two byte
// ranges joined.
uint64_t KST_SipHash24Pair(uint64_t k0, uint64_t k1, const void* first, size_t first_length, const void* second,
                           size_t second_length) {
    SipStream s;
    Sip_Begin(&s, k0, k1);
    Sip_Feed(&s, first, first_length);
    Sip_Feed(&s, second, second_length);
    return Sip_Finish(&s);
}

#undef SIPROUND

uint64_t KST_SplitMix64Next(uint64_t* state) {
    // The state advances before mixing, so the first output comes from the seed plus one
    // increment.
    uint64_t z = (*state += KST_SPLITMIX64_INCREMENT);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The message is the texts one after another, each followed by a zero byte
// (a null text counts as empty).
static void DeriveFromTexts(const char* const* texts, int count, uint64_t key[2]) {
    // words[0] and words[1] key key[0], and words[2] and words[3] key key[1].
    static const uint64_t words[4] = {KST_DERIVATION_KEY_WORDS};
    for (int k = 0; k < 2; ++k) {
        SipStream s;
        Sip_Begin(&s, words[2 * k], words[2 * k + 1]);
        for (int i = 0; i < count; ++i) {
            const char* text = texts[i] ? texts[i] : "";
            // Feeding each terminator keeps ("ab","c") apart from ("a","bc"); a null text and an
            // empty text give the same key.
            Sip_Feed(&s, text, strlen(text) + 1);
        }
        key[k] = Sip_Finish(&s);
    }
}

void kst_protect_key(const char* label, const char* context, uint64_t key[2]) {
    const char* texts[] = {label, context};
    DeriveFromTexts(texts, 2, key);
}

void kst_protect_key(const char* label, const char* company, const char* product, uint64_t key[2]) {
    const char* texts[] = {label, company, product};
    DeriveFromTexts(texts, 3, key);
}
