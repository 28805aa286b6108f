// JSON reader throughput against RapidJSON's and nlohmann's DOM parse of the
// same bytes. Prints MB/s per document and, at the end, the time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "bench/common/bench_support.h"
#include "core/json/json.h"

namespace {

std::string NumbersDocument() {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::string text = "[";
    char buffer[64];
    for (int i = 0; text.size() < (4u << 20); ++i) {
        if (i) text += ',';
        if (i % 3 == 0) snprintf(buffer, sizeof buffer, "%lld", (long long)(rng() % 2000000) - 1000000);
        else if (i % 3 == 1) snprintf(buffer, sizeof buffer, "%.17g", real(rng));
        else snprintf(buffer, sizeof buffer, "%.6e", real(rng));
        text += buffer;
    }
    return text + "]";
}

std::string DeepDocument() {
    std::string text = "[";
    for (int n = 0; text.size() < (4u << 20); ++n) {
        if (n) text += ',';
        std::string open, close;
        for (int d = 0; d < 100; ++d) {
            open += "{\"level\":" + std::to_string(d) + ",\"child\":";
            close += "}";
        }
        text += open + "null" + close;
    }
    return text + "]";
}

std::string LongStringsDocument() {
    std::mt19937 rng(2);
    std::string text = "[";
    for (int n = 0; text.size() < (4u << 20); ++n) {
        if (n) text += ',';
        text += '"';
        int length = 1000 + (int)(rng() % 60000);
        for (int i = 0; i < length; ++i) {
            unsigned r = rng() % 200;
            if (r == 0) text += "\\n";
            else if (r == 1) text += "\\\"";
            else if (r == 2) text += "\\u00e7";
            else if (r == 3) text += "\xC5\x9F";
            else text += (char)('a' + r % 26);
        }
        text += '"';
    }
    return text + "]";
}

std::string MixedDocument() {
    std::mt19937 rng(3);
    std::string text = "{\"records\":[";
    for (int n = 0; text.size() < (4u << 20) - 200; ++n) {
        if (n) text += ',';
        text += "{\"id\":" + std::to_string(n) + ",\"name\":\"Oyuncu " + std::to_string(rng() % 10000) +
                "\",\"score\":" + std::to_string((rng() % 100000) / 7.0) + ",\"active\":" +
                ((rng() & 1) ? "true" : "false") + ",\"tags\":[\"a\",\"bc\",\"def\"],\"pos\":{\"x\":" +
                std::to_string((int)(rng() % 1000) - 500) + ",\"y\":" + std::to_string(rng() % 1000) +
                ",\"z\":null},\"note\":\"satir\\nsonu \\u011f\"}";
    }
    return text + "],\"count\":1}";
}

struct Document {
    const char* name;
    std::string text;
};

std::vector<Document>& Documents() {
    static std::vector<Document> documents = {
        {"numbers", NumbersDocument()},
        {"deep", DeepDocument()},
        {"strings", LongStringsDocument()},
        {"mixed", MixedDocument()},
    };
    return documents;
}

void ParseOurs(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        JsonDocument* document = Json_Parse(text->data(), (int64_t)text->size(), nullptr, 0);
        if (!document) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
        Json_Free(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text->size());
}

void ParseRapid(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text->data(), text->size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text->size());
}

void ParseNlohmann(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text->begin(), text->end());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text->size());
}

}  // namespace

int main(int argc, char** argv) {
    for (Document& d : Documents()) {
        benchmark::RegisterBenchmark((std::string("ours/") + d.name).c_str(), ParseOurs, &d.text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("rapidjson/") + d.name).c_str(), ParseRapid, &d.text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("nlohmann/") + d.name).c_str(), ParseNlohmann, &d.text)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nTime ratio (ours / peer; below 1.0 means ours is faster):\n");
    for (const Document& d : Documents()) {
        auto ours = reporter.times.find(std::string("ours/") + d.name);
        auto rapid = reporter.times.find(std::string("rapidjson/") + d.name);
        auto nl = reporter.times.find(std::string("nlohmann/") + d.name);
        if (ours == reporter.times.end()) continue;
        printf("  %-8s", d.name);
        if (rapid != reporter.times.end()) printf("  vs rapidjson %.2f", ours->second / rapid->second);
        if (nl != reporter.times.end()) printf("  vs nlohmann %.2f", ours->second / nl->second);
        printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
