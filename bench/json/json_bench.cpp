// JSON reader throughput against RapidJSON's and nlohmann's DOM parse of the
// same bytes, and writer throughput against RapidJSON's Writer into a string
// buffer: the parsed documents written back, a number-heavy document of
// coordinate pairs written from doubles, and an object-heavy catalogue written
// call by call. Prints MB/s per document and, at the end, the time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "bench/common/bench_support.h"
#include "core/json/json.h"
#include "core/json/json_writer.h"

namespace {

// Builds about 4 MiB of numbers, cycling through an integer, a 17-digit decimal and a six-digit
// exponent form. The fixed seed gives the same bytes on every run.
std::string NumbersDocument() {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::string text = "[";
    char buffer[64];
    // 4u << 20 is 4,194,304 bytes. The size check runs before each number is added, so the text
    // ends a little past that.
    for (int i = 0; text.size() < (4u << 20); ++i) {
        if (i) text += ',';
        // rng() % 2000000 - 1000000 ranges from -1,000,000 to 999,999.
        if (i % 3 == 0) snprintf(buffer, sizeof buffer, "%lld", (long long)(rng() % 2000000) - 1000000);
        else if (i % 3 == 1) snprintf(buffer, sizeof buffer, "%.17g", real(rng));
        else snprintf(buffer, sizeof buffer, "%.6e", real(rng));
        text += buffer;
    }
    return text + "]";
}

// Each element nests 100 objects, each holding its level and a child, with null at the bottom.
// Counting the outer array, the parser goes 101 levels deep.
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
        // Each string holds between 1,000 and 60,999 units, and an escape counts as one unit.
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

// Records mix every value type: integers, strings with escapes, a fractional score, booleans, a
// small array, a nested object and null. They sit inside a top-level object that ends with a count
// field.
std::string MixedDocument() {
    std::mt19937 rng(3);
    std::string text = "{\"records\":[";
    // Stops at 200 bytes short of 4 MiB. The check runs before each record is added.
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

// Catalogue rows: small objects of short keys, integers and nulls, little text.
struct CatalogueRow {
    int64_t id, stock, price, shelf, weight;
    int tag;          // index into kCatalogueTags
    bool has_parent;  // parent is null otherwise
    bool has_discount;
};

const char* const kCatalogueTags[] = {"a", "b", "tas", "kart"};

// Built once on first use with seed 5. The 60,000 rows are shared by CatalogueDocument and both
// call-by-call writers, so all three produce the same data.
std::vector<CatalogueRow>& CatalogueRows() {
    static std::vector<CatalogueRow> rows = [] {
        std::mt19937_64 rng(5);
        std::vector<CatalogueRow> r(60000);
        for (size_t i = 0; i < r.size(); ++i) {
            r[i].id = (int64_t)i + 1;
            r[i].stock = (int64_t)(rng() % 500);
            // Prices run from -1,000 to 198,999, so some are negative.
            r[i].price = (int64_t)(rng() % 200000) - 1000;
            r[i].shelf = (int64_t)(rng() % 40);
            r[i].weight = (int64_t)(rng() % 100000);
            r[i].tag = (int)(rng() % 4);
            // About one row in 3 has a parent and one in 5 has a discount; the rest write null for
            // these fields.
            r[i].has_parent = rng() % 3 == 0;
            r[i].has_discount = rng() % 5 == 0;
        }
        return r;
    }();
    return rows;
}

std::string CatalogueDocument() {
    std::string text = "{\"items\":[";
    for (size_t i = 0; i < CatalogueRows().size(); ++i) {
        const CatalogueRow& r = CatalogueRows()[i];
        if (i) text += ',';
        // Keys and value order match WriteCatalogueOurs and WriteCatalogueRapid. pa is id / 2 and
        // d is price / 10, so id 7 with price 995 gives pa 3 and d 99.
        text += "{\"id\":" + std::to_string(r.id) + ",\"st\":" + std::to_string(r.stock) +
                ",\"pr\":" + std::to_string(r.price) + ",\"sh\":" + std::to_string(r.shelf) +
                ",\"w\":" + std::to_string(r.weight) + ",\"t\":\"" + kCatalogueTags[r.tag] + "\",\"pa\":" +
                (r.has_parent ? std::to_string(r.id / 2) : "null") +
                ",\"d\":" + (r.has_discount ? std::to_string(r.price / 10) : "null") + ",\"x\":null}";
    }
    return text + "]}";
}

struct Document {
    const char* name;
    std::string text;
};

// Built on the first call and never resized, so the &d.text pointers that main hands to the
// benchmarks stay valid.
std::vector<Document>& Documents() {
    static std::vector<Document> documents = {
        {"numbers", NumbersDocument()},
        {"deep", DeepDocument()},
        {"strings", LongStringsDocument()},
        {"mixed", MixedDocument()},
        {"catalogue", CatalogueDocument()},
    };
    return documents;
}

void ParseOurs(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        JsonDocument* document = Json_Parse(text->data(), (int64_t)text->size(), nullptr, 0);
        // A null document marks the run as failed, but the library keeps looping.
        if (!document) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
        Json_Free(document);
    }
    // Uses the input size for bytes per second, which gives the MB/s shown per document.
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
        // nlohmann's parse throws on bad input rather than returning a status, so there is no
        // check here.
        nlohmann::json document = nlohmann::json::parse(text->begin(), text->end());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text->size());
}

// Writing: each parsed document back to text, then 100,000 coordinate pairs of
// 15 to 17 significant digits written from doubles.

struct Parsed {
    // ours is owned here and freed at the end of main. bytes is the size of the source text.
    JsonDocument* ours;
    rapidjson::Document rapid;
    size_t bytes;
};

// 100,000 longitude and latitude pairs, stored interleaved as 200,000 doubles and drawn once with
// seed 4.
std::vector<double>& Coordinates() {
    static std::vector<double> values = [] {
        std::mt19937_64 rng(4);
        std::uniform_real_distribution<double> lon(-180.0, 180.0), lat(-90.0, 90.0);
        std::vector<double> v;
        for (int i = 0; i < 100000; ++i) {
            v.push_back(lon(rng));
            v.push_back(lat(rng));
        }
        return v;
    }();
    return values;
}

void WriteDocumentOurs(benchmark::State& state, const Parsed* p) {
    for (auto _ : state) {
        uint64_t length = 0;
        // The returned text is released with free.
        char* text = Json_ToText(Json_Root(p->ours), &length);
        if (!text) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(text);
        free(text);
    }
    // Counts the source text size, not the length of the text written, so both writers are
    // measured against the same number of bytes.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p->bytes);
}

void WriteDocumentRapid(benchmark::State& state, const Parsed* p) {
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        p->rapid.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p->bytes);
}

void WriteCoordinatesOurs(benchmark::State& state) {
    const std::vector<double>& v = Coordinates();
    uint64_t bytes = 0;
    for (auto _ : state) {
        JsonWriter w;
        JsonWriter_Init(&w);
        JsonWriter_BeginArray(&w);
        // Steps two values at a time: v[i] is the longitude and v[i + 1] the latitude.
        for (size_t i = 0; i < v.size(); i += 2) {
            JsonWriter_BeginArray(&w);
            JsonWriter_Number(&w, v[i]);
            JsonWriter_Number(&w, v[i + 1]);
            JsonWriter_EndArray(&w);
        }
        JsonWriter_EndArray(&w);
        // A null text marks the writer as failed.
        if (!JsonWriter_Text(&w)) state.SkipWithError("write failed");
        // Takes the output size from the last iteration. The bytes counter reports it so the
        // output lengths of the two writers can be compared.
        bytes = JsonWriter_Length(&w);
        JsonWriter_Free(&w);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.counters["bytes"] = (double)bytes;
}

void WriteCoordinatesRapid(benchmark::State& state) {
    const std::vector<double>& v = Coordinates();
    uint64_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartArray();
        for (size_t i = 0; i < v.size(); i += 2) {
            writer.StartArray();
            writer.Double(v[i]);
            writer.Double(v[i + 1]);
            writer.EndArray();
        }
        writer.EndArray();
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.counters["bytes"] = (double)bytes;
}

// The catalogue written call by call, as a saver writes its records.
void WriteCatalogueOurs(benchmark::State& state) {
    const std::vector<CatalogueRow>& rows = CatalogueRows();
    uint64_t bytes = 0;
    for (auto _ : state) {
        JsonWriter w;
        JsonWriter_Init(&w);
        JsonWriter_BeginObject(&w);
        JsonWriter_Key(&w, "items");
        JsonWriter_BeginArray(&w);
        for (const CatalogueRow& r : rows) {
            JsonWriter_BeginObject(&w);
            JsonWriter_KeyInt(&w, "id", r.id);
            JsonWriter_KeyInt(&w, "st", r.stock);
            JsonWriter_KeyInt(&w, "pr", r.price);
            JsonWriter_KeyInt(&w, "sh", r.shelf);
            JsonWriter_KeyInt(&w, "w", r.weight);
            JsonWriter_KeyString(&w, "t", kCatalogueTags[r.tag]);
            // pa holds id / 2 or null, as in the text catalogue.
            if (r.has_parent) JsonWriter_KeyInt(&w, "pa", r.id / 2);
            else JsonWriter_KeyNull(&w, "pa");
            if (r.has_discount) JsonWriter_KeyInt(&w, "d", r.price / 10);
            else JsonWriter_KeyNull(&w, "d");
            JsonWriter_KeyNull(&w, "x");
            JsonWriter_EndObject(&w);
        }
        JsonWriter_EndArray(&w);
        JsonWriter_EndObject(&w);
        if (!JsonWriter_Text(&w)) state.SkipWithError("write failed");
        bytes = JsonWriter_Length(&w);
        JsonWriter_Free(&w);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.counters["bytes"] = (double)bytes;
}

void WriteCatalogueRapid(benchmark::State& state) {
    const std::vector<CatalogueRow>& rows = CatalogueRows();
    uint64_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("items");
        writer.StartArray();
        for (const CatalogueRow& r : rows) {
            writer.StartObject();
            // The comma operator puts each key and its value on one line; both calls run, key
            // first.
            writer.Key("id"), writer.Int64(r.id);
            writer.Key("st"), writer.Int64(r.stock);
            writer.Key("pr"), writer.Int64(r.price);
            writer.Key("sh"), writer.Int64(r.shelf);
            writer.Key("w"), writer.Int64(r.weight);
            writer.Key("t"), writer.String(kCatalogueTags[r.tag]);
            writer.Key("pa");
            if (r.has_parent) writer.Int64(r.id / 2);
            else writer.Null();
            writer.Key("d");
            if (r.has_discount) writer.Int64(r.price / 10);
            else writer.Null();
            writer.Key("x"), writer.Null();
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.counters["bytes"] = (double)bytes;
}

std::vector<Parsed>& ParsedDocuments() {
    // Both libraries parse every document once, outside any timing. Element i matches
    // Documents()[i].
    static std::vector<Parsed> parsed = [] {
        std::vector<Parsed> p(Documents().size());
        for (size_t i = 0; i < p.size(); ++i) {
            const std::string& text = Documents()[i].text;
            p[i].ours = Json_Parse(text.data(), (int64_t)text.size(), nullptr, 0);
            p[i].rapid.Parse(text.data(), text.size());
            p[i].bytes = text.size();
        }
        return p;
    }();
    return parsed;
}

// Appends name to each prefix to find the two runs, and prints nothing if either run is missing.
// The first ratio is wall time; the one in brackets is CPU time.
void PrintRatio(const bench::RatioReporter& reporter, const std::string& name, const char* ours,
                const char* peer, const char* label) {
    auto o = reporter.times.find(std::string(ours) + name);
    auto r = reporter.times.find(std::string(peer) + name);
    if (o == reporter.times.end() || r == reporter.times.end()) return;
    double cpu = reporter.cpu_times.at(o->first) / reporter.cpu_times.at(r->first);
    printf("  %-16s vs %s %.2f (CPU time %.2f)\n", name.c_str(), label, o->second / r->second, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    // Registered before Initialize, so the filter flags apply to these runs too.
    for (Document& d : Documents()) {
        benchmark::RegisterBenchmark((std::string("ours/") + d.name).c_str(), ParseOurs, &d.text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("rapidjson/") + d.name).c_str(), ParseRapid, &d.text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("nlohmann/") + d.name).c_str(), ParseNlohmann, &d.text)
            ->Unit(benchmark::kMillisecond);
    }
    for (size_t i = 0; i < Documents().size(); ++i) {
        // The first call here parses every document at startup, before any benchmark runs.
        Parsed* p = &ParsedDocuments()[i];
        benchmark::RegisterBenchmark((std::string("write-ours/") + Documents()[i].name).c_str(),
                                     WriteDocumentOurs, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("write-rapidjson/") + Documents()[i].name).c_str(),
                                     WriteDocumentRapid, p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("write-ours/coordinates", WriteCoordinatesOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("write-rapidjson/coordinates", WriteCoordinatesRapid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("write-ours/catalogue-calls", WriteCatalogueOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("write-rapidjson/catalogue-calls", WriteCatalogueRapid)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nTime ratio (ours / peer; below 1.0 means ours is faster):\n");
    for (const Document& d : Documents()) {
        auto ours = reporter.times.find(std::string("ours/") + d.name);
        auto rapid = reporter.times.find(std::string("rapidjson/") + d.name);
        auto nl = reporter.times.find(std::string("nlohmann/") + d.name);
        // Skips documents whose own parse run is missing. If only a peer is missing, its column is
        // left out.
        if (ours == reporter.times.end()) continue;
        printf("  %-8s", d.name);
        if (rapid != reporter.times.end()) printf("  vs rapidjson %.2f", ours->second / rapid->second);
        if (nl != reporter.times.end()) printf("  vs nlohmann %.2f", ours->second / nl->second);
        printf("\n");
    }
    printf("\nWriter time ratio (ours / peer):\n");
    for (const Document& d : Documents()) PrintRatio(reporter, d.name, "write-ours/", "write-rapidjson/", "rapidjson");
    PrintRatio(reporter, "coordinates", "write-ours/", "write-rapidjson/", "rapidjson");
    PrintRatio(reporter, "catalogue-calls", "write-ours/", "write-rapidjson/", "rapidjson");
    // Only our documents need an explicit free; the RapidJSON documents are released by their
    // destructors.
    for (Parsed& p : ParsedDocuments()) Json_Free(p.ours);
    benchmark::Shutdown();
    return 0;
}
