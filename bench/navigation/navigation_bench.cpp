// Path queries per second on a built surface (about 100 x 100 units around
// 300 box obstacles, one tile), 10,000 seeded start-end pairs: ours through
// NavMesh_CalculatePath against the npm `navmesh` package under node on the
// same convex polygons and pairs. Both search a polygon path and pull the
// string through it, but they cost a step differently and so may return
// different paths: each side's mean length is printed, and the ratio that
// counts is the one over the pairs where both paths are equally long. Pairs
// the peer cannot answer are dropped from both. Also our queries per second
// on all job workers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"
#include "tests/navquery_build/obstacle_field.h"

namespace {

App g_app{};
std::vector<NavPoint2> g_pairs;  // start, end, start, end...

int PairCount() { return int(g_pairs.size() / 2); }

double PathLength(int i) {
    NavMeshPath path;
    return NavMesh_CalculatePath(&g_app, g_pairs[i * 2], g_pairs[i * 2 + 1], nullptr, &path)
               ? NavMeshPath_Length(&path)
               : 0;
}

void QueryRange(void*, int32_t first, int32_t end, int32_t) {
    NavMeshPath path;
    for (int32_t i = first; i < end; i++) NavMesh_CalculatePath(&g_app, g_pairs[i * 2], g_pairs[i * 2 + 1], nullptr, &path);
}

void BM_Ours(benchmark::State& state) {
    for (auto _ : state) QueryRange(nullptr, 0, PairCount(), 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * PairCount());
}

void BM_OursAllWorkers(benchmark::State& state) {
    for (auto _ : state) Job_Complete(&g_app, Job_ParallelFor(&g_app, QueryRange, nullptr, PairCount(), 64, 0));
    state.SetItemsProcessed(int64_t(state.iterations()) * PairCount());
}

// Runs the peer with `input` as its input file and `mode` (lengths or time);
// its one line of output, empty when node or the package cannot be had.
std::string RunPeer(const std::string& input, const char* mode) {
    const std::string peer = KST_BENCH_PEER_DIR;
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("kst_nav_bench_" + std::to_string(getpid()) + ".json"))
                                 .string();
    std::ofstream(file) << input;
    FILE* pipe = popen(("cd '" + peer + "' && node navmesh_peer.js '" + file + "' " + mode).c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pipe ? pclose(pipe) : -1;
    std::filesystem::remove(file);
    return status == 0 ? out : std::string();
}

// The numbers of the JSON array `name` in `json`.
std::vector<double> JsonArray(const std::string& json, const std::string& name) {
    std::vector<double> out;
    const size_t at = json.find("\"" + name + "\":[");
    if (at == std::string::npos) return out;
    const char* p = json.c_str() + at + name.size() + 4;
    while (*p && *p != ']') {
        char* end;
        const double v = strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Our seconds for the pairs of `set`, as the peer times its own: one untimed
// pass, then the median of five.
double OursSeconds(const std::vector<int>& set) {
    NavMeshPath path;
    for (int i : set) NavMesh_CalculatePath(&g_app, g_pairs[i * 2], g_pairs[i * 2 + 1], nullptr, &path);
    std::vector<double> passes;
    for (int pass = 0; pass < 5; pass++)
        passes.push_back(bench::BestOf(1, [&] {
            for (int i : set) NavMesh_CalculatePath(&g_app, g_pairs[i * 2], g_pairs[i * 2 + 1], nullptr, &path);
        }));
    return Median(passes);
}

std::string Exact(float v) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The number `"name":value` in `json`; 0 when it is missing.
double JsonNumber(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? 0 : atof(json.c_str() + at + name.size() + 3);
}

std::string IndexList(const std::vector<int>& set) {
    std::string out = "[";
    for (size_t i = 0; i < set.size(); i++) out += (i ? "," : "") + std::to_string(set[i]);
    return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Job_Init(&g_app, nullptr);
    const int32_t data = navfield::Build(&g_app, 77);
    const float origin[2] = {0, 0};
    if (!data || !NavMesh_AddNavMeshData(&g_app, data, origin, 0)) {
        fprintf(stderr, "the surface could not be built\n");
        return 1;
    }

    // 10,000 seeded pairs on the mesh that we answer completely.
    uint32_t seed = 9001;
    std::vector<NavPoint2> candidates;
    while (candidates.size() < 20000) {
        NavPoint2 p{navfield::Unit(&seed) * 100, navfield::Unit(&seed) * 100};
        NavQueryHit hit;
        if (NavMesh_SamplePosition(&g_app, p, &hit, 0, nullptr)) candidates.push_back(p);
    }
    std::vector<NavPoint2> ours;
    for (size_t i = 0; i < candidates.size(); i += 2) {
        NavMeshPath path;
        if (NavMesh_CalculatePath(&g_app, candidates[i], candidates[i + 1], nullptr, &path) &&
            path.status == NAV_PATH_COMPLETE) {
            ours.push_back(candidates[i]);
            ours.push_back(candidates[i + 1]);
        }
    }

    // The same convex polygons (floats written exactly) and our answered pairs for the peer.
    NavMeshWorld* world = NavWorld(&g_app, 0);
    std::string json = "{\"polygons\":[";
    int polygon_count = 0, link_count = 0;
    const NavInstance* instance = &world->instances[1];
    for (int32_t t = 0; t < instance->tile_count; t++) {
        const NavTile* tile = instance->tiles[t].current;
        for (int32_t p = 0; p < tile->poly_count; p++) {
            NavPoint2 verts[NAV_MAX_POLY_VERTS];
            const int n = NavPolyVerts(world, NavMakeRef(1, instance->tiles[t].salt, uint32_t(t), uint32_t(p)), verts);
            if (n < 3) continue;
            json += polygon_count++ ? ",[" : "[";
            for (int k = 0; k < n; k++) json += (k ? "," : "") + Exact(verts[k].x) + "," + Exact(verts[k].y);
            json += "]";
            for (int k = 0; k < tile->polys[p].vert_count; k++) link_count += int16_t(tile->polys[p].neighbours[k]) >= 1;
        }
    }
    json += "],\"pairs\":[";
    for (size_t i = 0; i < ours.size(); i++) json += (i ? "," : "") + Exact(ours[i].x) + "," + Exact(ours[i].y);
    json += "]";

    g_pairs = ours;
    const int pair_count = PairCount();

    // What each side answers, and how long its paths are.
    std::vector<double> our_lengths;
    for (int i = 0; i < pair_count; i++) our_lengths.push_back(PathLength(i));
    const bool have_peer = std::system(("sh '" + std::string(KST_BENCH_PEER_DIR) + "/install_peer.sh'").c_str()) == 0;
    const std::string measured = have_peer ? RunPeer(json + "}", "lengths") : std::string();
    const std::vector<double> peer_lengths = JsonArray(measured, "lengths");
    const bool peer_ok = int(peer_lengths.size()) == pair_count;

    // Pairs both answer, and among them those where both paths are equally
    // long (within 0.1 %): there both sides did the same job.
    std::vector<int> both, same;
    double ours_sum = 0, peer_sum = 0, same_sum = 0, straight_sum = 0;
    int ours_shorter = 0, peer_shorter = 0;
    for (int i = 0; i < pair_count; i++) {
        if (peer_ok && peer_lengths[size_t(i)] < 0) continue;
        both.push_back(i);
        if (!peer_ok) continue;
        const double o = our_lengths[size_t(i)], p = peer_lengths[size_t(i)];
        ours_sum += o, peer_sum += p;
        straight_sum += std::hypot(double(ours[size_t(i) * 2 + 1].x - ours[size_t(i) * 2].x),
                                   double(ours[size_t(i) * 2 + 1].y - ours[size_t(i) * 2].y));
        if (std::fabs(o - p) <= 1e-3 * std::max(o, p) + 1e-4) {
            same.push_back(i);
            same_sum += o;
        } else if (o < p) {
            ours_shorter++;
        } else {
            peer_shorter++;
        }
    }
    g_pairs.clear();
    for (int i : both) g_pairs.push_back(ours[size_t(i) * 2]), g_pairs.push_back(ours[size_t(i) * 2 + 1]);
    benchmark::RegisterBenchmark("NavigationPaths/Ours", BM_Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("NavigationPaths/OursAllWorkers", BM_OursAllWorkers)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    const double workers_seconds = bench::BestOf(5, [] {
        Job_Complete(&g_app, Job_ParallelFor(&g_app, QueryRange, nullptr, PairCount(), 64, 0));
    });
    g_pairs = ours;

    // Ours and the peer alternate three times over both sets of pairs.
    std::vector<double> ours_both, ours_same, peer_both, peer_same;
    const std::string timed = json + ",\"sets\":[" + IndexList(both) + "," + IndexList(same) + "]}";
    for (int round = 0; round < 3; round++) {
        ours_both.push_back(OursSeconds(both));
        ours_same.push_back(OursSeconds(same));
        if (!peer_ok) continue;
        const std::vector<double> seconds = JsonArray(RunPeer(timed, "time"), "seconds");
        if (seconds.size() == 2) peer_both.push_back(seconds[0]), peer_same.push_back(seconds[1]);
    }

    printf("\nOne surface, %d polygons, %d links between them; the peer is given the same convex polygons\n"
           "and the same start-end pairs (points on the surface).\n",
           polygon_count, link_count);
    printf("Ours: the polygon under each end, an A* search over polygons in which a step costs the distance\n"
           "  between the points where the path crosses the shared edges (heuristic: straight distance to the\n"
           "  end), then string pulling through the shared edges.\n");
    printf("Peer (navmesh 2.3.1): the polygon holding each end, an A* search over polygons in which a step\n"
           "  costs the distance between polygon centroids (its NavPoly.getCost / centroidDistance), then\n"
           "  string pulling through the shared edges. Same kind of work, but the centroid costs often choose\n"
           "  another corridor, mostly a longer one: only pairs with equally long paths compare like with like.\n");
    printf("Pairs we answer completely: %d of %zu\n", pair_count, candidates.size() / 2);
    if (!peer_ok || peer_both.size() != ours_both.size()) {
        printf("Ours:             %12.0f paths/s\n", pair_count / Median(ours_both));
        printf("Peer (navmesh): did not run (node or the package could not be installed, or it failed)\n");
    } else {
        const size_t n = both.size() ? both.size() : 1;
        printf("Peer: %d polygons, %d links; answers %zu of them\n", int(JsonNumber(measured, "polygons")),
               int(JsonNumber(measured, "links")), both.size());
        printf("Mean path length over those: ours %.3f, peer %.3f (straight line, a lower bound: %.3f);\n"
               "same length (0.1 %%) on %zu, ours shorter on %d, peer shorter on %d\n",
               ours_sum / double(n), peer_sum / double(n), straight_sum / double(n), same.size(), ours_shorter,
               peer_shorter);
        printf("\n%-44s %12s %12s %10s\n", "paths/s (median of 3 rounds x median of 5)", "ours", "peer", "ours/peer");
        printf("%-44s %12.0f %12.0f %10.2f\n", "same-length pairs (the comparable part)", double(same.size()) / Median(ours_same),
               double(same.size()) / Median(peer_same), Median(peer_same) / Median(ours_same));
        printf("%-44s %12.0f %12.0f %10.2f\n", "all pairs both answer", double(both.size()) / Median(ours_both),
               double(both.size()) / Median(peer_both), Median(peer_both) / Median(ours_both));
        printf("(ours/peer: our paths per second over the peer's; above 1 ours is faster.)\n");
        printf("mean length over the same-length pairs: %.3f\n", same.empty() ? 0.0 : same_sum / double(same.size()));
    }
    printf("Ours, %2d threads: %12.0f paths/s over all pairs both answer\n", Job_ThreadCount(&g_app),
           double(both.size()) / workers_seconds);
    NavMesh_Shutdown(&g_app);
    Job_Shutdown(&g_app);
    return 0;
}
