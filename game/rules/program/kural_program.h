// The rules program's request handler: one JSON request in, one JSON answer out, nothing kept
// between requests (the answer's state text carries the whole match). main() only moves the
// bytes between the standard streams and this function; tests and the fuzzer call it directly.
#pragma once

#include <cstdint>

#include "core/json/json_writer.h"

inline constexpr int64_t KURAL_PROGRAM_AZAMI_ISTEK = 65536;  // bytes
inline constexpr int KURAL_PROGRAM_AZAMI_DERINLIK = 8;        // nesting of objects and arrays

// Writes the answer object into the (initialised) writer; never fails to produce one unless
// memory runs out. The text may be any bytes; uzunluk may exceed the limit (it is refused).
void KuralProgram_Yanitla(const char* istek, int64_t uzunluk, JsonWriter* yanit);

// The checksum that closes a state text, over every character up to its last colon. It is not
// keyed: it catches damage, not forgery, which is why every state passes the full validator too.
// Tests and the fuzzer use it to craft states that reach that validator.
uint64_t KuralProgram_DurumToplami(const char* metin, int64_t uzunluk);
