// Feeds the rules program's request handler: every input must give one well-formed answer object,
// and nothing may crash, leak or run long.
//
// An input is either request bytes as they are, or, when it starts with a 0 byte, a match to
// play: the state checksum is not keyed, so a mutated state whose checksum is made again reaches
// the validator and the rules behind it instead of stopping at the checksum. That form is
//   0, request kind (komut, sure, ayril; from 3 on the same three with the seat's turn handed
//   to the bot), seat, command kind, a, b, c, bot seats, then the rules record (any missing
//   bytes zero). The bot words and the turn time stay fixed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "game/rules/kural.h"
#include "game/rules/program/kural_program.h"

namespace {

constexpr size_t BASLIK = 8;

std::string hex(const uint8_t* p, size_t n) {
  static const char rakam[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += rakam[p[i] >> 4];
    s += rakam[p[i] & 15];
  }
  return s;
}

// The request for the second input form, with a state text whose checksum fits.
std::string mac_istegi(const uint8_t* data, size_t size) {
  uint8_t kayit[sizeof(KuralDurum)] = {};
  std::memcpy(kayit, data + BASLIK, std::min(size - BASLIK, sizeof kayit));
  uint8_t botlar = data[7];
  std::string durum = "K" + std::to_string(KURAL_SURUM) + ":" + hex(kayit, sizeof kayit) + ":" + hex(&botlar, 1) +
                      ":30:" + std::string(16 * KURAL_AZAMI_OYUNCU, '1') + ":";
  if ((data[1] / 3) & 1) {
    // The seat's current turn, as the record numbers it, went to the bot.
    int32_t tur;
    std::memcpy(&tur, kayit + offsetof(KuralDurum, baslayan_tur), sizeof tur);
    char devir[16];
    std::snprintf(devir, sizeof devir, "%02x%08x:", data[2], (unsigned)tur);
    durum += devir;
  }
  char toplam[17];
  std::snprintf(toplam, sizeof toplam, "%016llx",
                (unsigned long long)KuralProgram_DurumToplami(durum.data(), (int64_t)durum.size()));
  durum += toplam;
  int seat = (int8_t)data[2];
  static const char* const istekler[3] = {"komut", "sure", "ayril"};
  std::string istek = std::string("{\"op\":\"") + istekler[data[1] % 3] + "\",\"state\":\"" + durum + "\"";
  istek += ",\"seat\":" + std::to_string(seat) + ",\"seats\":[" + std::to_string(seat) + "]";
  istek += ",\"command\":{\"tur\":" + std::to_string(data[3]) + ",\"a\":" + std::to_string((int8_t)data[4]) +
           ",\"b\":" + std::to_string((int8_t)data[5]) + ",\"c\":" + std::to_string((int8_t)data[6]) + "}}";
  return istek;
}

}  // namespace

// A hang is a finding: each input gets two seconds unless the command line says otherwise (a
// later -timeout flag wins).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char zaman[] = "-timeout=2";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (*argc > 0 ? 1 : 0), zaman);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string mac;
  const char* istek = reinterpret_cast<const char*>(data);
  if (size >= BASLIK && data[0] == 0) {
    mac = mac_istegi(data, size);
    istek = mac.data();
    size = mac.size();
  }
  JsonWriter w;
  JsonWriter_Init(&w);
  KuralProgram_Yanitla(istek, (int64_t)size, &w);
  const char* metin = JsonWriter_Text(&w);
  if (!metin) abort();
  JsonDocument* belge = Json_Parse(metin, (int64_t)JsonWriter_Length(&w), nullptr, 0);
  if (!belge || Json_Type(Json_Get(Json_Root(belge), "ok")) != JSON_BOOL) abort();
  Json_Free(belge);
  JsonWriter_Free(&w);
  return 0;
}
