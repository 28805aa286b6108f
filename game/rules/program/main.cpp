// quendra-kural: reads one JSON request from standard input, writes one JSON answer to standard
// output and exits with 0, whatever the request held.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "game/rules/program/kural_program.h"

namespace {

// The last guard against a request that would run too long: past the CPU-time limit the kernel
// sends SIGXCPU and the program answers with a refusal instead of running on.
constexpr rlim_t AZAMI_CPU_SANIYE = 5;

void sure_asildi(int) {
  static const char yanit[] = "{\"ok\":false,\"error\":\"İstek işlem süresi sınırını aştı.\"}\n";
  ssize_t yazilan = write(STDOUT_FILENO, yanit, sizeof yanit - 1);
  (void)yazilan;
  _exit(0);
}

void cpu_siniri_koy() {
  struct sigaction eylem = {};
  eylem.sa_handler = sure_asildi;
  sigaction(SIGXCPU, &eylem, nullptr);
  // The hard limit a second later ends the process even if the answer cannot be written.
  struct rlimit sinir;
  if (getrlimit(RLIMIT_CPU, &sinir) != 0) return;
  rlim_t yumusak = AZAMI_CPU_SANIYE;
  if (sinir.rlim_max != RLIM_INFINITY && sinir.rlim_max <= yumusak) return;  // a stricter limit already holds
  sinir.rlim_cur = yumusak;
  if (sinir.rlim_max == RLIM_INFINITY || sinir.rlim_max > yumusak + 1) sinir.rlim_max = yumusak + 1;
  setrlimit(RLIMIT_CPU, &sinir);
}

}  // namespace

int main() {
  cpu_siniri_koy();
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
