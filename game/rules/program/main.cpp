// quendra-kural: reads one JSON request from standard input, writes one JSON answer to standard
// output and exits with 0, whatever the request held.
#include <cstdio>
#include <vector>

#include "game/rules/program/kural_program.h"

int main() {
  std::vector<char> istek;
  char parca[16384];
  size_t n;
  int64_t toplam = 0;
  // Keep one byte past the limit so the handler can refuse an oversized request; drain the rest
  // (bounded) so the writer on the other end is not left with a broken pipe.
  while ((n = std::fread(parca, 1, sizeof parca, stdin)) > 0) {
    toplam += (int64_t)n;
    size_t yer = KURAL_PROGRAM_AZAMI_ISTEK + 1 > (int64_t)istek.size()
                     ? (size_t)(KURAL_PROGRAM_AZAMI_ISTEK + 1 - (int64_t)istek.size())
                     : 0;
    istek.insert(istek.end(), parca, parca + (n < yer ? n : yer));
    if (toplam > (int64_t)64 << 20) break;
  }
  JsonWriter yanit;
  JsonWriter_Init(&yanit);
  KuralProgram_Yanitla(istek.data(), (int64_t)istek.size(), &yanit);
  const char* metin = JsonWriter_Text(&yanit);
  if (metin) {
    std::fwrite(metin, 1, (size_t)JsonWriter_Length(&yanit), stdout);
  } else {
    std::fputs("{\"ok\":false,\"error\":\"Bellek yok.\"}", stdout);
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
  JsonWriter_Free(&yanit);
  return 0;
}
