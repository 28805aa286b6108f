// Rules core speed: whole random matches per map and seat count, one command, state copy and digest.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tests/rules/kural_oynatici.h"

static void BM_RandomMatch(benchmark::State& st) {
  int harita = (int)st.range(0), oyuncu = (int)st.range(1);
  uint32_t tohum = 1;
  long komut = 0;
  for (auto _ : st) {
    KuralDurum d;
    KuralOynatici_Yeni(&d, harita, 0, oyuncu, tohum);
    KuralOyunSonucu r = KuralOynatici_Oyna(&d, tohum, nullptr, 100000);
    benchmark::DoNotOptimize(r.ozet);
    komut += r.komut_sayisi;
    tohum++;
  }
  st.counters["games/s"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
  st.counters["commands/game"] = (double)komut / (double)st.iterations();
}
BENCHMARK(BM_RandomMatch)->ArgsProduct({{0, 1, 2}, {2, 4, 6}})->ArgNames({"map", "seats"})->Unit(benchmark::kMicrosecond);

// Kural_Uygula per command over the commands of a recorded match, each applied to a fresh copy of
// the state it was chosen in (the copy itself costs what BM_StateCopy shows).
static void BM_ApplyCommand(benchmark::State& st) {
  KuralDurum bas;
  KuralOynatici_Yeni(&bas, 0, 0, 4, 9);
  std::vector<KuralKomut> komutlar;
  KuralDurum son = bas;
  KuralOynatici_Oyna(&son, 9, &komutlar, 100000);
  std::vector<KuralDurum> durumlar;
  KuralDurum d = bas;
  for (const KuralKomut& k : komutlar) {
    durumlar.push_back(d);
    Kural_Uygula(&d, &k, nullptr);
  }
  KuralOlayListesi l;
  size_t i = 0;
  for (auto _ : st) {
    KuralDurum x = durumlar[i];
    benchmark::DoNotOptimize(Kural_Uygula(&x, &komutlar[i], &l));
    i = (i + 1) % komutlar.size();
  }
}
BENCHMARK(BM_ApplyCommand);

static void BM_StateCopy(benchmark::State& st) {
  KuralDurum a;
  KuralOynatici_Yeni(&a, 1, 0, 6, 3);
  KuralDurum b;
  for (auto _ : st) {
    std::memcpy(&b, &a, sizeof a);
    benchmark::DoNotOptimize(b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StateCopy);

static void BM_Digest(benchmark::State& st) {
  KuralDurum a;
  KuralOynatici_Yeni(&a, 1, 0, 6, 3);
  for (auto _ : st) benchmark::DoNotOptimize(Kural_Ozet(&a));
}
BENCHMARK(BM_Digest);

static void BM_LegalList(benchmark::State& st) {
  KuralDurum a;
  KuralOynatici_Yeni(&a, 0, 0, 6, 3);
  KuralKomut k[KURAL_LISTE_KAPASITE];
  for (auto _ : st) benchmark::DoNotOptimize(Kural_Gecerli(&a, k, KURAL_LISTE_KAPASITE));
}
BENCHMARK(BM_LegalList);

static void BM_SeatView(benchmark::State& st) {
  KuralDurum a, g;
  KuralOynatici_Yeni(&a, 2, 0, 6, 3);
  for (auto _ : st) {
    Kural_Gorus(&a, 1, &g);
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_SeatView);
