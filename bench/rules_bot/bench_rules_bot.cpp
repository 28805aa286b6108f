// Bot and rules-program speed: one bot decision on the largest board with six seats (scored and
// random, the ratio shows what the heuristics cost), whole all-bot matches per second, and the
// rules program's time per request, in-process and as a child process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "game/rules/kural.h"
#include "game/rules/program/kural_program.h"

namespace {

// Starts from the default settings and overrides only the map and the board variant. The state is
// built in place and returned by value.
KuralDurum yeni(int harita, int varyant, int oyuncu, uint32_t tohum) {
  KuralAyar ayar;
  Kural_VarsayilanAyar(&ayar);
  ayar.harita = (uint8_t)harita;
  ayar.tahta_varyant = (uint8_t)varyant;
  // The hero choices alternate 0 and 1 over the six seats.
  uint8_t kahraman[KURAL_AZAMI_OYUNCU] = {0, 1, 0, 1, 0, 1};
  KuralDurum d{};
  Kural_Yeni(&d, &ayar, tohum, oyuncu, kahraman);
  return d;
}

// The board with the most squares.
void en_buyuk_tahta(int* harita, int* varyant) {
  // Because en starts at -1, the first board is always taken. The strict > keeps the earliest map
  // and variant on a tie, for example (0,1) over (2,0) when both have 500 squares.
  int en = -1;
  for (int h = 0; h < 3; h++)
    for (int v = 0; v < 2; v++) {
      int n = Kural_TahtaSec(h, v)->kare_sayisi;
      if (n > en) {
        en = n;
        *harita = h;
        *varyant = v;
      }
    }
}

// Every state in which some seat had to act during one all-bot match.
std::vector<KuralDurum> bot_mac_durumlari(int harita, int varyant, uint32_t tohum) {
  std::vector<KuralDurum> durumlar;
  KuralDurum d = yeni(harita, varyant, 6, tohum);
  // Each seat has its own word, starting from 1 to 6, passed by pointer into Bot_Sec, so the seats
  // do not share one word.
  uint64_t kelime[6] = {1, 2, 3, 4, 5, 6};
  // Each state is stored before its move, so the list holds exactly the states where a seat was to
  // act. The 100,000 limit stops a match that never ends.
  while (d.evre != KURAL_EVRE_BITTI && durumlar.size() < 100000) {
    durumlar.push_back(d);
    int s = Kural_KimOynar(&d);
    KuralKomut k;
    Bot_Sec(&k, &d, s, 1, &kelime[s]);
    // A return of 1 ends the collection early, leaving out the state after that command.
    if (Kural_Uygula(&d, &k, nullptr) == 1) break;
  }
  return durumlar;
}

void bot_karari(benchmark::State& st, int puanla) {
  int harita = 0, varyant = 0;
  en_buyuk_tahta(&harita, &varyant);
  std::vector<KuralDurum> durumlar;
  // States from four matches, seeds 1 to 4, are gathered before timing. The loop then cycles
  // through them, so each decision is made on a real mid-match position.
  for (uint32_t t = 1; t <= 4; t++) {
    std::vector<KuralDurum> x = bot_mac_durumlari(harita, varyant, t);
    durumlar.insert(durumlar.end(), x.begin(), x.end());
  }
  size_t i = 0;
  // One word is shared by every timed decision, unlike the per-seat words used while gathering.
  uint64_t kelime = 7;
  for (auto _ : st) {
    const KuralDurum& d = durumlar[i];
    KuralKomut k;
    benchmark::DoNotOptimize(Bot_Sec(&k, &d, Kural_KimOynar(&d), puanla, &kelime));
    // The index wraps to 0 after the last state, so any number of iterations can run.
    if (++i == durumlar.size()) i = 0;
  }
  st.counters["squares"] = Kural_TahtaSec(harita, varyant)->kare_sayisi;
  st.counters["states"] = (double)durumlar.size();
}

void BM_BotDecisionScored(benchmark::State& st) { bot_karari(st, 1); }
void BM_BotDecisionRandom(benchmark::State& st) { bot_karari(st, 0); }
BENCHMARK(BM_BotDecisionScored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BotDecisionRandom)->Unit(benchmark::kMicrosecond);

void BM_AllBotMatch(benchmark::State& st) {
  // Always board variant 0. The seed rises each iteration, so every iteration plays a different
  // match with seat words derived from that seed.
  int harita = (int)st.range(0), oyuncu = (int)st.range(1);
  uint32_t tohum = 1;
  long komut = 0;
  for (auto _ : st) {
    KuralDurum d = yeni(harita, 0, oyuncu, tohum);
    uint64_t kelime[6] = {tohum, tohum + 1, tohum + 2, tohum + 3, tohum + 4, tohum + 5};
    // No command limit here, unlike bot_mac_durumlari; only the end phase or a return of 1 stops
    // the match.
    while (d.evre != KURAL_EVRE_BITTI) {
      int s = Kural_KimOynar(&d);
      KuralKomut k;
      Bot_Sec(&k, &d, s, 1, &kelime[s]);
      if (Kural_Uygula(&d, &k, nullptr) == 1) break;
      // Counts applied commands, not the one that returned 1.
      komut++;
    }
    benchmark::DoNotOptimize(d.kazanan);
    tohum++;
  }
  st.counters["games/s"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
  st.counters["commands/game"] = (double)komut / (double)st.iterations();
}
BENCHMARK(BM_AllBotMatch)->ArgsProduct({{0, 1, 2}, {2, 6}})->ArgNames({"map", "seats"})->Unit(benchmark::kMillisecond);

// Request texts of one six-seat match: the start, a command, a hand-over and a time-out.
struct Istekler {
  std::string baslat, komut, ayril, sure;
};

// Answers in-process through a fresh writer. A null text becomes an empty string, and the writer
// is freed only after its text has been copied.
std::string yanit(const std::string& istek) {
  JsonWriter w;
  JsonWriter_Init(&w);
  KuralProgram_Yanitla(istek.data(), (int64_t)istek.size(), &w);
  std::string s = JsonWriter_Text(&w) ? JsonWriter_Text(&w) : "";
  JsonWriter_Free(&w);
  return s;
}

const Istekler& istekler() {
  // A function-local static: built on the first call only. The start request is answered once here
  // to get the state and the first waiting seat, which the other three requests embed.
  static Istekler r = [] {
    Istekler x;
    x.baslat = "{\"op\":\"baslat\",\"seed\":\"00000000000000a1\",\"mode\":\"arkadas-30,macera\",\"players\":[";
    // Six players; odd seats pick "dev" and even seats pick "nisanci".
    for (int i = 0; i < 6; i++)
      x.baslat += std::string(i ? "," : "") + "{\"seat\":" + std::to_string(i) + ",\"data\":{\"kahraman\":\"" +
                  (i % 2 ? "dev" : "nisanci") + "\"}}";
    x.baslat += "]}";
    std::string cevap = yanit(x.baslat);
    JsonDocument* b = Json_Parse(cevap.data(), (int64_t)cevap.size(), nullptr, 0);
    std::string durum = Json_String(Json_Get(Json_Root(b), "state"), "");
    // The first waiting seat, or 0 if the answer has none.
    int w = (int)Json_Int(Json_At(Json_Get(Json_Root(b), "waiting"), 0), 0);
    Json_Free(b);
    x.komut = "{\"op\":\"komut\",\"state\":\"" + durum + "\",\"seat\":" + std::to_string(w) +
              ",\"command\":{\"tur\":0,\"a\":0,\"b\":-1,\"c\":0}}";
    // The hand-over names the seat after the waiting one, wrapping at six: w = 5 gives seat 0.
    x.ayril = "{\"op\":\"ayril\",\"state\":\"" + durum + "\",\"seat\":" + std::to_string((w + 1) % 6) + "}";
    x.sure = "{\"op\":\"sure\",\"state\":\"" + durum + "\",\"seats\":[" + std::to_string(w) + "]}";
    return x;
  }();
  return r;
}

void BM_ProgramRequest(benchmark::State& st) {
  const Istekler& x = istekler();
  const std::string* istek[4] = {&x.baslat, &x.komut, &x.ayril, &x.sure};
  // range(0), from 0 to 3, picks the start, command, hand-over or time-out request, in the order
  // of the label below.
  const std::string& s = *istek[st.range(0)];
  for (auto _ : st) benchmark::DoNotOptimize(yanit(s));
  st.SetLabel(st.range(0) == 0 ? "baslat" : st.range(0) == 1 ? "komut" : st.range(0) == 2 ? "ayril" : "sure");
}
BENCHMARK(BM_ProgramRequest)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The whole run as the player sees it: start the program, write the request, read the answer.
void BM_ProgramProcess(benchmark::State& st) {
  const Istekler& x = istekler();
  // The command request is written once, to a fixed path, before timing. Each iteration then
  // starts the program through the shell with that file as its standard input.
  std::string dosya = "/tmp/bench_rules_bot_istek.json";
  FILE* f = std::fopen(dosya.c_str(), "wb");
  std::fwrite(x.komut.data(), 1, x.komut.size(), f);
  std::fclose(f);
  std::string komut = std::string(KST_KURAL_PROGRAMI) + " < " + dosya;
  for (auto _ : st) {
    FILE* p = popen(komut.c_str(), "r");
    if (!p) {
      st.SkipWithError("the rules program did not start");
      break;
    }
    char parca[65536];
    size_t toplam = 0, n;
    while ((n = std::fread(parca, 1, sizeof parca, p)) > 0) toplam += n;
    pclose(p);
    benchmark::DoNotOptimize(toplam);
  }
  // The request file is removed once all iterations are done.
  std::remove(dosya.c_str());
}
BENCHMARK(BM_ProgramProcess)->Unit(benchmark::kMillisecond);

}  // namespace
