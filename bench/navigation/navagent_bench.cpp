// Navigation agents: the navigation update per frame with 200, 1,000 and
// 2,000 agents walking among 50 obstacles (10 of them carving) over a
// 120 x 120 unit floor, on all job workers against none; and the update of
// 200 agents while one carving obstacle moves every frame against none moving.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/place_entity.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh_agent/navmesh_agent.h"
#include "navigation/navmesh_build/navmesh_build.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// The floor is a 120 x 120 unit square starting at the origin.
const float kSize = 120;

struct Crowd {
    App app{};
    std::vector<Entity> agents;
    Entity moving = 0;
    // The fixed seed 11 makes obstacle placement, agent placement and destinations repeat from run
    // to run.
    std::mt19937 random{11};

    // `workers` goes straight into the job settings; main passes 0 for the runs it names
    // "all-workers" and -1 for "no-workers".
    Crowd(int32_t workers, int agent_count) {
        KST_JobSettings jobs{workers, 0, 0};
        Job_Init(&app, &jobs);
        World_Init(&app);
        NavMesh_ResetSettings(&app);
        NavBuildSource floor{};
        floor.points[0] = {0, 0};
        floor.points[1] = {kSize, 0};
        floor.points[2] = {kSize, kSize};
        floor.points[3] = {0, kSize};
        floor.point_count = 4;
        KST_NavMeshBuildSettings settings;
        KST_NavMeshBuildSettings_Default(&settings);
        settings.voxel_size = 0.25f;
        // Tiles are 64 cells of 0.25 units, so each spans 16 units and the 120-unit floor needs 8
        // tiles per side (120 / 16 = 7.5, rounded up).
        settings.tile_size = 64;
        const float bounds[4] = {0, 0, kSize, kSize};
        const float origin[2] = {0, 0};
        NavMesh_AddNavMeshData(&app, NavMeshData_Build(&app, &settings, &floor, 1, bounds), origin, 0);

        // Obstacles and agents are placed at least 4 units inside every edge of the floor.
        std::uniform_real_distribution<float> at(4, kSize - 4), size(0.8f, 3.0f);
        for (int i = 0; i < 50; i++) {
            const Entity e = Make(at(random), at(random));
            NavMeshObstacle* o = static_cast<NavMeshObstacle*>(Component_Add(&app, e, KST_TYPE_NAV_MESH_OBSTACLE));
            // The shape alternates between 0 and 1 by parity, and the radius is half the first
            // size.
            o->shape = i % 2;
            o->size[0] = size(random);
            o->size[1] = size(random);
            o->radius = o->size[0] / 2;
            // Only the first 10 obstacles carve. carve_only_stationary is off, so obstacle 0,
            // which carves and is the one Carve moves, can cut while moving.
            o->carving = i < 10;
            o->carve_only_stationary = 0;
            if (i == 0) moving = e;
        }
        for (int i = 0; i < agent_count; i++) {
            const Entity e = Make(at(random), at(random));
            Component_Add(&app, e, KST_TYPE_NAV_MESH_AGENT);
            agents.push_back(e);
        }
        // One frame runs with obstacles and agents in place before any destination is set.
        Frame();
        for (Entity e : agents) Retarget(e);
        for (int i = 0; i < 30; i++) Frame();  // paths served, crowd under way
    }
    ~Crowd() {
        NavMesh_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
    }
    Entity Make(float x, float y) { return bench::PlaceEntity(&app, x, y); }
    void Retarget(Entity e) {
        std::uniform_real_distribution<float> at(2, kSize - 2);
        // Points are drawn 2 units inside the edges until the agent accepts one.
        while (!NavMeshAgent_SetDestination(&app, e, NavPoint2{at(random), at(random)})) {
        }
    }
    void Frame() {
        // Each frame advances navigation by a fixed 1/30 s and then closes the job frame.
        NavMesh_Update(&app, 1.0f / 30);
        Job_EndFrame(&app);
    }
    // Agents that arrived walk on to somewhere new.
    void KeepWalking() {
        // Agents with no path pending and less than 0.5 units to go get a new destination.
        for (Entity e : agents)
            if (!NavMeshAgent_PathPending(&app, e) && NavMeshAgent_RemainingDistance(&app, e) < 0.5f) Retarget(e);
    }
};

void Walk(benchmark::State& state, int32_t workers, int agents) {
    Crowd crowd(workers, agents);
    for (auto _ : state) {
        crowd.Frame();
        // Retargeting runs with timing paused, so only the frame update is measured.
        state.PauseTiming();
        crowd.KeepWalking();
        state.ResumeTiming();
    }
}

void Carve(benchmark::State& state, bool move) {
    // Always uses 200 agents with the default worker setting, so the only thing that differs
    // between the two runs is the obstacle movement.
    Crowd crowd(0, 200);
    bool flip = false;
    for (auto _ : state) {
        if (move) {
            Transform* t = static_cast<Transform*>(Component_Get(&crowd.app, crowd.moving, KST_TYPE_TRANSFORM));
            t->position[0] += flip ? -0.25f : 0.25f;  // beyond the move threshold: cut again
            flip = !flip;
        }
        crowd.Frame();
        state.PauseTiming();
        crowd.KeepWalking();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int counts[3] = {200, 1000, 2000};
    for (int n : counts) {
        // These names are the keys that the reporter lookups below use.
        benchmark::RegisterBenchmark(("agents-" + std::to_string(n) + "/all-workers").c_str(),
                                     [n](benchmark::State& s) { Walk(s, 0, n); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("agents-" + std::to_string(n) + "/no-workers").c_str(),
                                     [n](benchmark::State& s) { Walk(s, -1, n); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("carving-200/one-moving", [](benchmark::State& s) { Carve(s, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("carving-200/none-moving", [](benchmark::State& s) { Carve(s, false); })
        ->Unit(benchmark::kMillisecond);
    // Initialize comes after registration, so command-line filters apply to the registered names.
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n");
    for (int n : counts) {
        const std::string base = "agents-" + std::to_string(n);
        const double all = reporter.Time(base + "/all-workers"), none = reporter.Time(base + "/no-workers");
        if (all > 0 && none > 0) printf("%d agents, update on all workers / no workers: %.2f\n", n, all / none);
    }
    const double moving = reporter.Time("carving-200/one-moving");
    const double still = reporter.Time("carving-200/none-moving");
    if (moving > 0 && still > 0) printf("200 agents, one carving obstacle moving / none moving: %.2f\n", moving / still);
    benchmark::Shutdown();
    return 0;
}
