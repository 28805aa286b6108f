#pragma once
// Keyed hashing shared by the data pack and the protected save files:
// SipHash-2-4, the SplitMix64 generator and the derivation of 128-bit keys
// from the program's two fixed derivation keys (a build setting). The seals
// are tamper evidence, not secrecy: the keys ship inside the program.

#include <cstddef>
#include <cstdint>

uint64_t KST_SipHash24(uint64_t k0, uint64_t k1, const void* data, size_t length);
// The same over the first bytes followed by the second, without joining them.
uint64_t KST_SipHash24Pair(uint64_t k0, uint64_t k1, const void* first, size_t first_length, const void* second,
                           size_t second_length);

// SplitMix64: advances the state by its increment and returns the mixed value.
uint64_t KST_SplitMix64Next(uint64_t* state);
enum : uint64_t { KST_SPLITMIX64_INCREMENT = 0x9E3779B97F4A7C15ull };

// key[0] = SipHash of "label\0context\0" under the first derivation key,
// key[1] the same under the second.
void kst_protect_key(const char* label, const char* context, uint64_t key[2]);
// Save files: "label\0company\0product\0".
void kst_protect_key(const char* label, const char* company, const char* product, uint64_t key[2]);
