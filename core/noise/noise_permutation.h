#pragma once
// The 256-entry lattice permutation of improved gradient noise, shared by
// every noise in the engine (tile rule choices, particle turbulence). Not
// doubled: index it modulo 256.

#include <cstdint>

extern const uint8_t kNoisePermutation[256];
