// One build of the adventure board's world picture (ground, roads, objects
// and plates into a 2400 x 1440 RGBA picture) beside its floor: a plain loop
// that evaluates the three-octave noise once per pixel of the same picture.
// Prints both and their ratio (goal: the whole build under one second).

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/common/bench_support.h"
#include "game/rules/kural.h"
#include "game/table/world/dunya_ic.h"

namespace {

KuralDurum Macera() {
  KuralDurum d{};
  Kural_VarsayilanAyar(&d.ayar);
  d.ayar.harita = 1;
  for (int i = 0; i < Kural_KareSayisi(&d); i++) d.kare_turu[i] = Kural_TahtaKare(&d, i)->tur;
  return d;
}

void Build(benchmark::State& state) {
  KuralDurum d = Macera();
  int objects = 0;
  for (auto _ : state) {
    DunyaTaslak t;
    if (!Taslak_Ayir(&t)) {
      state.SkipWithError("no memory for the work set");
      return;
    }
    Dunya_Uret(&t, &d);
    objects = t.nesne_sayisi;
    benchmark::DoNotOptimize(t.resim[12345]);
    Taslak_Birak(&t);
  }
  state.counters["objects"] = objects;
}

void NoiseFloor(benchmark::State& state) {
  for (auto _ : state) {
    float sum = 0;
    for (int row = 0; row < DUNYA_BOY; row++)
      for (int col = 0; col < DUNYA_EN; col++) sum += Dunya_F(float(col) / 26.0f, float(row) / 26.0f, 3);
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("world/build", Build)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("world/noise_floor", NoiseFloor)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto b = reporter.times.find("world/build"), f = reporter.times.find("world/noise_floor");
  if (b != reporter.times.end() && f != reporter.times.end())
    printf("\nworld build %.1f ms, noise floor %.1f ms, ratio %.2f (goal: build under 1000 ms)\n", b->second,
           f->second, b->second / f->second);
  benchmark::Shutdown();
  return 0;
}
