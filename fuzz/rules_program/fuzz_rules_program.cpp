// Feeds arbitrary bytes to the rules program's request handler: every input must give one
// well-formed answer object, and nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "game/rules/program/kural_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JsonWriter w;
  JsonWriter_Init(&w);
  KuralProgram_Yanitla(reinterpret_cast<const char*>(data), (int64_t)size, &w);
  const char* metin = JsonWriter_Text(&w);
  if (!metin) abort();
  JsonDocument* belge = Json_Parse(metin, (int64_t)JsonWriter_Length(&w), nullptr, 0);
  if (!belge || Json_Type(Json_Get(Json_Root(belge), "ok")) != JSON_BOOL) abort();
  Json_Free(belge);
  JsonWriter_Free(&w);
  return 0;
}
