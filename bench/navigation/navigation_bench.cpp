// Path queries per second on a built surface (about 100 x 100 units around
// 300 box obstacles, one tile), 10,000 seeded start-end pairs: ours through
// NavMesh_CalculatePath against the npm `navmesh` package under node on the
// same convex polygons and pairs. Pairs either side cannot answer are dropped
// from both. Also our queries per second on all job workers.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

std::string JsonField(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    size_t begin = at + name.size() + 3, end = begin;
    if (json[begin] == '"') {
        end = json.find('"', ++begin);
    } else {
        while (end < json.size() && json[end] != ',' && json[end] != '}') end++;
    }
    return json.substr(begin, end - begin);
}

// Runs the peer on the polygons and pairs; its answers, best time and mean
// length, or false when node or the package cannot be had.
bool RunPeer(const std::string& answers_in, std::string* answered, double* seconds, double* mean_length) {
    const std::string peer = KST_BENCH_PEER_DIR;
    if (std::system(("sh '" + peer + "/install_peer.sh'").c_str()) != 0) return false;
    const std::string input = (std::filesystem::temp_directory_path() /
                               ("kst_nav_bench_" + std::to_string(getpid()) + ".json"))
                                  .string();
    std::ofstream(input) << answers_in;
    FILE* pipe = popen(("cd '" + peer + "' && node navmesh_peer.js '" + input + "'").c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pipe ? pclose(pipe) : -1;
    std::filesystem::remove(input);
    *answered = JsonField(out, "answered");
    *seconds = atof(JsonField(out, "seconds").c_str());
    *mean_length = atof(JsonField(out, "mean_length").c_str());
    return status == 0 && !answered->empty();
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

    // The same convex polygons and our answered pairs for the peer.
    NavMeshWorld* world = NavWorld(&g_app, 0);
    std::string json = "{\"polygons\":[";
    bool first_poly = true;
    const NavInstance* instance = &world->instances[1];
    for (int32_t t = 0; t < instance->tile_count; t++) {
        for (int32_t p = 0; p < instance->tiles[t].current->poly_count; p++) {
            NavPoint2 verts[NAV_MAX_POLY_VERTS];
            const int n = NavPolyVerts(world, NavMakeRef(1, instance->tiles[t].salt, uint32_t(t), uint32_t(p)), verts);
            if (n < 3) continue;
            json += first_poly ? "[" : ",[";
            first_poly = false;
            for (int k = 0; k < n; k++) json += (k ? "," : "") + std::to_string(verts[k].x) + "," + std::to_string(verts[k].y);
            json += "]";
        }
    }
    json += "],\"pairs\":[";
    for (size_t i = 0; i < ours.size(); i++) json += (i ? "," : "") + std::to_string(ours[i].x) + "," + std::to_string(ours[i].y);
    json += "]}";

    std::string answered;
    double peer_seconds = 0, peer_mean = 0;
    const bool peer_ok = RunPeer(json, &answered, &peer_seconds, &peer_mean);
    for (size_t i = 0; i < ours.size() / 2; i++)
        if (!peer_ok || (i < answered.size() && answered[i] == '1')) {
            g_pairs.push_back(ours[i * 2]);
            g_pairs.push_back(ours[i * 2 + 1]);
        }

    benchmark::RegisterBenchmark("NavigationPaths/Ours", BM_Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("NavigationPaths/OursAllWorkers", BM_OursAllWorkers)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const double ours_seconds = bench::BestOf(5, [] { QueryRange(nullptr, 0, PairCount(), 0); });
    const double workers_seconds = bench::BestOf(5, [] {
        Job_Complete(&g_app, Job_ParallelFor(&g_app, QueryRange, nullptr, PairCount(), 64, 0));
    });
    double ours_mean = 0;
    for (int i = 0; i < PairCount(); i++) ours_mean += PathLength(i);
    ours_mean /= PairCount() > 0 ? PairCount() : 1;

    printf("\nPairs answered by both: %d of %zu\n", PairCount(), candidates.size() / 2);
    printf("Ours:             %12.0f paths/s, mean length %.3f\n", PairCount() / ours_seconds, ours_mean);
    printf("Ours, %2d threads: %12.0f paths/s\n", Job_ThreadCount(&g_app), PairCount() / workers_seconds);
    if (peer_ok && peer_seconds > 0) {
        printf("Peer (navmesh):   %12.0f paths/s, mean length %.3f\n", PairCount() / peer_seconds, peer_mean);
        printf("Ours / peer: %.2fx\n", peer_seconds / ours_seconds);
    } else {
        printf("Peer (navmesh): not available (node or the package could not be installed)\n");
    }
    NavMesh_Shutdown(&g_app);
    Job_Shutdown(&g_app);
    return 0;
}
