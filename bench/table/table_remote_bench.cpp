// The game's JSON reader on an 8 MiB rules-program answer against RapidJSON's
// and nlohmann's DOM parse of the same bytes, and one request round trip to
// the rules program through the child process runner against posix_spawn of
// /bin/true waited at once (the floor of any process start), and a whole match
// start through the match record beside the same floor. Prints the ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "bench/common/bench_support.h"
#include "game/table/remote/json/js.h"
#include "game/table/remote/match/yerel_mac.h"
#include "game/table/remote/process/surec.h"

extern char** environ;

namespace {

// Shaped like the rules program's answer: the state and per-seat views as
// hex text, then a long list of events with the seats that see them.
const std::string& Answer() {
  static const std::string text = [] {
    std::mt19937 rng(3);
    auto hex = [&](size_t n) {
      static const char digits[] = "0123456789abcdef";
      std::string s(n, '0');
      for (char& c : s) c = digits[rng() & 15];
      return s;
    };
    std::string t = "{\"ok\":true,\"state\":\"" + hex(4000) + "\",\"views\":{";
    for (int s = 0; s < 6; s++)
      t += (s ? ",\"" : "\"") + std::to_string(s) + "\":{\"surum\":10,\"boy\":1856,\"oyuncu\":" + std::to_string(s) +
           ",\"gorus\":\"" + hex(3712) + "\"}";
    t += "},\"waiting\":[1],\"seconds\":30,\"events\":[";
    for (int i = 0; t.size() < (8u << 20) - 200; i++) {
      if (i) t += ',';
      t += "{\"to\":[" + std::to_string(rng() % 6) + "," + std::to_string(rng() % 6) + "],\"e\":{\"t\":" +
           std::to_string(rng() % 60) + ",\"o\":" + std::to_string((int)(rng() % 7) - 1) + ",\"h\":-1,\"a\":" +
           std::to_string((int)(rng() % 2000) - 1000) + ",\"b\":" + std::to_string(rng() % 300) + "}}";
    }
    return t + "]}";
  }();
  return text;
}

void ParseOurs(benchmark::State& state) {
  for (auto _ : state) {
    JsBelge b{};
    if (!Js_Oku(&b, Answer().c_str())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(b.kok);
    Js_Birak(&b);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Answer().size());
}

void ParseRapid(benchmark::State& state) {
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(Answer().c_str(), Answer().size());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Answer().size());
}

void ParseNlohmann(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(Answer());
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Answer().size());
}

void SpawnTrue(benchmark::State& state) {
  char path[] = "/bin/true";
  char* argv[] = {path, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
    waitpid(pid, nullptr, 0);
  }
}

// A start request: the program builds a match and answers with its views.
void RulesRoundTrip(benchmark::State& state) {
  const char* request =
      "{\"op\":\"baslat\",\"seed\":\"0000000012345678\",\"mode\":\"arkadas-0,klasik\",\"players\":["
      "{\"seat\":0,\"data\":{\"kahraman\":\"nisanci\"}},{\"seat\":1,\"data\":{\"kahraman\":\"dev\"}}]}";
  for (auto _ : state) {
    Surec* s = Surec_Baslat(KST_RULES_PROGRAM, request, 5000);
    int r = SUREC_BASARISIZ;
    while (s && (r = Surec_Bak(s)) == SUREC_CALISIYOR) usleep(20);
    if (r != SUREC_BITTI) state.SkipWithError("round trip failed");
    Surec_Kapat(s);
  }
}

// The same start through the match record: request, answer read and applied, view decoded.
void MatchStart(benchmark::State& state) {
  const uint8_t heroes[6] = {0, 1}, bots[6] = {};
  YerelMac* m = new YerelMac();
  for (auto _ : state) {
    int r = YerelMac_Kur(m, KST_RULES_PROGRAM, "arkadas-0,klasik", 0x12345678, 2, heroes, bots, 0) ? YEREL_BEKLIYOR
                                                                                                : YEREL_BOZUK;
    while (r == YEREL_BEKLIYOR) {
      usleep(20);
      r = YerelMac_Bak(m);
    }
    if (r != YEREL_YENI) state.SkipWithError(m->hata);
    YerelMac_Birak(m);
  }
  delete m;
}

void PrintRatio(const bench::RatioReporter& r, const char* ours, const char* peer) {
  auto o = r.times.find(ours), p = r.times.find(peer);
  if (o == r.times.end() || p == r.times.end()) return;
  printf("  %-22s / %-22s %.2f (CPU time %.2f)\n", ours, peer, o->second / p->second,
         r.cpu_times.at(ours) / r.cpu_times.at(peer));
}

}  // namespace

int main(int argc, char** argv) {
  printf("answer: %zu bytes\n", Answer().size());
  benchmark::RegisterBenchmark("parse/ours", ParseOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse/rapidjson", ParseRapid)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse/nlohmann", ParseNlohmann)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("process/spawn_true", SpawnTrue)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("process/rules_round_trip", RulesRoundTrip)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("process/match_start", MatchStart)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nTime ratios (below 1.0 means the first is faster):\n");
  PrintRatio(reporter, "parse/ours", "parse/rapidjson");
  PrintRatio(reporter, "parse/ours", "parse/nlohmann");
  PrintRatio(reporter, "process/rules_round_trip", "process/spawn_true");
  PrintRatio(reporter, "process/match_start", "process/spawn_true");
  benchmark::Shutdown();
  return 0;
}
