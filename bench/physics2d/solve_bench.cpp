// The contact solve against two peers, scenes built identically in every
// engine: (a) pyramids of base 40 and 100, 820 and 5,050 unit boxes on a
// static ground, each with its top box's drop beside its time (the small one
// stands in every engine, only standing pyramids' ratios count);
// (b) rain, 10,000 bodies (half circles of diameter 1, half unit boxes)
// falling into an open container 100 wide; (c) chain, 1,000 links of 0.2 x 1
// hanging from a hinge at (0, 1000), each hinged to the one above at their
// shared end (our HingeJoint2D, Chipmunk2D pivot joints, rapier2d revolute
// joints; joined links do not collide), the last link pushed sideways at
// 5 units per second. Step 1/60, gravity -9.81,
// density 1, friction 0.6, no bounce, no sleeping, four solver passes per
// tick (our sub-steps, Chipmunk2D iterations, rapier2d solver iterations);
// each engine otherwise at its default quality. Mean and median milliseconds per tick over ticks 60
// to the end for ours (all workers, automatic lanes; all workers, 4 lanes;
// one thread; all workers over one thread, and the ticks whose solve backed
// off to the calling thread), Chipmunk2D (plain space and its threaded space with our
// thread count) and rapier2d (WebAssembly under node, run as a child
// process; its package is installed by bench/physics2d/setup.sh). Then the
// pyramid's pose hash on every worker count and lane width: all equal.
//
// bench_physics2d_solve [ticks (600)] [hash ticks (120)]
// bench_physics2d_solve --ours <pyramid|rain|chain> <job workers, -1 none> <lanes, 0 automatic> <ticks> [pyramid base]:
//   ours alone on one configuration (for profiling)
// bench_physics2d_solve --sag <pyramid base> <ticks>: each engine's pyramid drop, on one thread

#include <chipmunk/chipmunk.h>
// This header of the library declares its functions without C linkage.
extern "C" {
#include <chipmunk/cpHastySpace.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_database.h"
#include "physics_bench_app.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/joints/joints.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/physics2d.h"
#include "physics2d/solver/contact_lanes.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kFirstTimedTick = 60;

enum Scene { PYRAMID, RAIN, CHAIN };
int g_pyramid_base = 100;
constexpr int kSmallPyramid = 40;
// Solver passes per tick on every side: our sub-steps, Chipmunk2D's
// iterations, rapier2d's solver iterations.
constexpr int kSolverPasses = 4;
int g_chipmunk_iterations = kSolverPasses;
double g_chipmunk_slop = -1;  // its collision slop; negative: its default
const char* const kSceneNames[] = {"pyramid", "rain", "chain"};
constexpr int kChainLinks = 1000;
constexpr float kChainTop = 1000.0f;

// Every body of a scene, in one order for every engine: x, y, box (else circle), dynamic, w, h.
struct BodySpec {
    float x, y;
    bool box, dynamic;
    float w, h;
};

std::vector<BodySpec> SceneBodies(Scene scene, int* top_index) {
    std::vector<BodySpec> out;
    *top_index = -1;
    if (scene == PYRAMID) {
        out.push_back({0.0f, -0.5f, true, false, 400.0f, 1.0f});
        const int base = g_pyramid_base;
        for (int row = 0; row < base; row++) {
            const int count = base - row;
            for (int k = 0; k < count; k++)
                out.push_back({-0.5f * float(count - 1) + float(k), 0.5f + float(row), true, true, 1.0f, 1.0f});
        }
        *top_index = int(out.size()) - 1;
    } else if (scene == CHAIN) {
        // Link k hangs below link k - 1 (link 0 below the world pivot).
        for (int k = 0; k < kChainLinks; k++) out.push_back({0.0f, kChainTop - 0.5f - float(k), true, true, 0.2f, 1.0f});
    } else {
        out.push_back({0.0f, -0.5f, true, false, 102.0f, 1.0f});
        out.push_back({-50.5f, 100.0f, true, false, 1.0f, 200.0f});
        out.push_back({50.5f, 100.0f, true, false, 1.0f, 200.0f});
        for (int i = 0; i < 10000; i++)
            out.push_back({-47.4f + 1.2f * float(i % 80), 2.0f + 1.2f * float(i / 80), (i % 2) == 1, true, 1.0f, 1.0f});
    }
    return out;
}

struct Timing {
    std::string engine;
    int threads = 1;
    bool ran = false;
    std::string note;  // why it did not run
    std::vector<double> ms;
    double top_start = 0.0, top_end = 0.0;
    double top_second_last = 0.0;  // the top box one second (60 ticks) before the end
    bool has_top = false;
    uint64_t hash = 0;

    double Mean() const {
        double sum = 0.0;
        int n = 0;
        for (size_t i = kFirstTimedTick; i < ms.size(); i++) sum += ms[i], n++;
        return n ? sum / n : 0.0;
    }
    double Median() const {
        if (ms.size() <= size_t(kFirstTimedTick)) return 0.0;
        std::vector<double> v(ms.begin() + kFirstTimedTick, ms.end());
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    // A pyramid stands when its top box has come to rest (it moved less than
    // 0.01 over the last second) less than one box height below its start: a
    // standing pyramid settles by its contacts' compression (which grows with
    // the square of its height), a collapsing one loses rows or keeps sinking.
    bool Collapsed() const {
        return has_top && !(std::fabs(top_end - top_start) < 1.0 && std::fabs(top_end - top_second_last) < 0.01);
    }
};

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- ours ----

struct OurResult {
    Timing timing;
    int32_t lane_width = 0;
    int32_t alone_ticks = 0;  // timed ticks whose solve ran on the calling thread alone
};

template <typename T>
void HashAdd(uint64_t* hash, const T& value) {
    unsigned char bytes[sizeof value];
    memcpy(bytes, &value, sizeof value);
    for (unsigned char b : bytes) *hash = (*hash ^ b) * 1099511628211ull;
}

// worker_setting as KST_JobSettings.worker_count (-1 none); lanes as kst_rigid_lanes.
OurResult RunOurs(Scene scene, int ticks, int32_t worker_setting, int32_t lanes, const char* name) {
    OurResult result;
    Timing& t = result.timing;
    t.engine = name;
    App app{};
    PhysicsBench_Open(&app, worker_setting);
    t.threads = Job_ThreadCount(&app);
    const int32_t saved_lanes = kst_rigid_lanes;
    kst_rigid_lanes = lanes;

    KST_Physics2DRigidSettings rs;
    Physics2D_GetRigidSettings(&app, &rs);
    rs.gravity[0] = 0.0f, rs.gravity[1] = -9.81f;
    rs.sub_steps = kSolverPasses;
    const int material = PhysicsMaterial2D_Create(&app);
    PhysicsMaterial2DRow* row = PhysicsMaterial2D_Get(&app, material);
    row->friction = 0.6f;
    row->bounciness = 0.0f;
    rs.default_material = material;
    Physics2D_SetRigidSettings(&app, &rs);

    int top_index = -1;
    Entity top{}, previous{};
    const std::vector<BodySpec> bodies = SceneBodies(scene, &top_index);
    for (size_t i = 0; i < bodies.size(); i++) {
        const BodySpec& b = bodies[i];
        const Entity e = Entity_Create(&app);
        Transform* tr = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        tr->position[0] = b.x, tr->position[1] = b.y;
        if (b.dynamic) {
            Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D));
            r->use_auto_mass = 1;
            r->sleep_mode = 0;  // never sleeps
        }
        if (b.box) {
            BoxCollider2D* c = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
            c->size[0] = b.w, c->size[1] = b.h;
            c->density = 1.0f;
        } else {
            CircleCollider2D* c = static_cast<CircleCollider2D*>(Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D));
            c->radius = 0.5f * b.w;
            c->density = 1.0f;
        }
        if (int(i) == top_index) top = e;
        if (scene == CHAIN) {
            HingeJoint2D* h = static_cast<HingeJoint2D*>(Component_Add(&app, e, KST_TYPE_HINGE_JOINT2D));
            h->joint.connected_body = i > 0 ? previous : 0;
            h->joint.anchor[1] = 0.5f;
            if (i + 1 == bodies.size())
                static_cast<Rigidbody2D*>(Component_Get(&app, e, KST_TYPE_RIGIDBODY2D))->velocity[0] = 5.0f;
        }
        previous = e;
    }
    auto top_height = [&] {
        const Rigidbody2D* r = static_cast<const Rigidbody2D*>(Component_Get(&app, top, KST_TYPE_RIGIDBODY2D));
        return double(r->position[1]);
    };
    if (top_index >= 0) {
        t.has_top = true;
        t.top_start = bodies[size_t(top_index)].y;
    }
    for (int tick = 0; tick < ticks; tick++) {
        if (t.has_top && tick == ticks - 60) t.top_second_last = top_height();
        const double begin = Now();
        Physics2D_Tick(&app);
        t.ms.push_back(Now() - begin);
        if (tick >= kFirstTimedTick && app.physics2d->step->solver_threads < 2) result.alone_ticks++;
    }
    if (t.has_top) t.top_end = top_height();
    const RigidStepState* step = app.physics2d->step;
    result.lane_width = step->lane_width;
    uint64_t hash = 14695981039346656037ull;
    for (int32_t i = 0; i < step->body_count; i++) {
        const PhysicsBody2D& b = step->bodies[i];
        HashAdd(&hash, b.position), HashAdd(&hash, b.angle);
        HashAdd(&hash, b.rigidbody->velocity), HashAdd(&hash, b.rigidbody->angular_velocity);
    }
    t.hash = hash;
    t.ran = true;
    kst_rigid_lanes = saved_lanes;

    PhysicsBench_Close(&app);
    return result;
}

// ---- Chipmunk2D ----

Timing RunChipmunk(Scene scene, int ticks, int threads) {
    Timing t;
    t.engine = threads > 0 ? "Chipmunk2D cpHastySpace" : "Chipmunk2D";
    cpSpace* space = threads > 0 ? cpHastySpaceNew() : cpSpaceNew();
    if (threads > 0) cpHastySpaceSetThreads(space, unsigned(threads));
    t.threads = threads > 0 ? int(cpHastySpaceGetThreads(space)) : 1;
    cpSpaceSetGravity(space, cpv(0.0, -9.81));
    cpSpaceSetIterations(space, g_chipmunk_iterations);
    if (g_chipmunk_slop >= 0) cpSpaceSetCollisionSlop(space, g_chipmunk_slop);
    int top_index = -1;
    const std::vector<BodySpec> bodies = SceneBodies(scene, &top_index);
    std::vector<cpBody*> made_bodies;
    std::vector<cpShape*> shapes;
    std::vector<cpConstraint*> joints;
    cpBody* top = nullptr;
    for (size_t i = 0; i < bodies.size(); i++) {
        const BodySpec& b = bodies[i];
        cpShape* shape;
        if (!b.dynamic) {
            cpBody* ground = cpSpaceGetStaticBody(space);
            shape = cpBoxShapeNew2(ground, cpBBNew(b.x - 0.5 * b.w, b.y - 0.5 * b.h, b.x + 0.5 * b.w, b.y + 0.5 * b.h), 0.0);
        } else {
            cpBody* body = cpSpaceAddBody(space, cpBodyNew(0.0, 0.0));
            made_bodies.push_back(body);
            cpBodySetPosition(body, cpv(b.x, b.y));
            shape = b.box ? cpBoxShapeNew(body, b.w, b.h, 0.0) : cpCircleShapeNew(body, 0.5 * b.w, cpvzero);
            if (int(i) == top_index) top = body;
        }
        cpSpaceAddShape(space, shape);
        shapes.push_back(shape);
        if (b.dynamic) cpShapeSetDensity(shape, 1.0);
        cpShapeSetFriction(shape, 0.6);
        cpShapeSetElasticity(shape, 0.0);
        if (scene == CHAIN) {
            cpBody* above = i > 0 ? made_bodies[i - 1] : cpSpaceGetStaticBody(space);
            const cpVect pivot = cpv(b.x, b.y + 0.5 * b.h);
            cpConstraint* joint = cpSpaceAddConstraint(
                space, cpPivotJointNew2(above, made_bodies.back(), cpBodyWorldToLocal(above, pivot), cpv(0.0, 0.5 * b.h)));
            cpConstraintSetCollideBodies(joint, cpFalse);
            joints.push_back(joint);
            if (i + 1 == bodies.size()) cpBodySetVelocity(made_bodies.back(), cpv(5.0, 0.0));
        }
    }
    if (top) {
        t.has_top = true;
        t.top_start = cpBodyGetPosition(top).y;
    }
    for (int tick = 0; tick < ticks; tick++) {
        if (top && tick == ticks - 60) t.top_second_last = cpBodyGetPosition(top).y;
        const double begin = Now();
        if (threads > 0)
            cpHastySpaceStep(space, kStep);
        else
            cpSpaceStep(space, kStep);
        t.ms.push_back(Now() - begin);
    }
    if (top) t.top_end = cpBodyGetPosition(top).y;
    char slop[32];
    snprintf(slop, sizeof slop, "%g", cpSpaceGetCollisionSlop(space));
    t.note = "iterations " + std::to_string(cpSpaceGetIterations(space)) + ", collision slop " + slop;
    if (threads > 0)
        cpHastySpaceFree(space);
    else
        cpSpaceFree(space);
    for (cpConstraint* j : joints) cpConstraintFree(j);
    for (cpShape* s : shapes) cpShapeFree(s);
    for (cpBody* b : made_bodies) cpBodyFree(b);
    t.ran = true;
    return t;
}

// ---- rapier2d ----

// Pulls the numbers of `"key":[...]` or `"key":value` out of the peer's one JSON line.
std::vector<double> JsonNumbers(const std::string& json, const char* key) {
    std::vector<double> out;
    const std::string tag = std::string("\"") + key + "\":";
    size_t at = json.find(tag);
    if (at == std::string::npos) return out;
    at += tag.size();
    const bool array = json[at] == '[';
    const char* p = json.c_str() + at + (array ? 1 : 0);
    while (*p) {
        char* end;
        const double v = strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
        p = end;
        if (!array || *p != ',') break;
        p++;
    }
    return out;
}

Timing RunRapier(Scene scene, int ticks) {
    Timing t;
    t.engine = "rapier2d (wasm, node)";
    const std::string dir = std::string(KST_BENCH_SOURCE_DIR) + "/rapier";
    const std::string package = dir + "/node_modules/@dimforge/rapier2d-compat/package.json";
    if (system("command -v node >/dev/null 2>&1") != 0) {
        t.note = "node is missing";
        return t;
    }
    if (FILE* f = fopen(package.c_str(), "r")) {
        fclose(f);
    } else {
        t.note = "package missing: run bench/physics2d/setup.sh";
        return t;
    }
    const std::string command =
        "cd '" + dir + "' && node peer.mjs " + kSceneNames[scene] + " " + std::to_string(ticks) + " " +
        std::to_string(g_pyramid_base) + " " + std::to_string(kSolverPasses) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        t.note = "could not start node";
        return t;
    }
    std::string json;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) json.append(buffer, n);
    const int status = pclose(pipe);
    t.ms = JsonNumbers(json, "ms");
    if (status != 0 || int(t.ms.size()) != ticks) {
        t.note = "the peer failed";
        return t;
    }
    const std::vector<double> start = JsonNumbers(json, "top_start"), end = JsonNumbers(json, "top_end"),
                              second_last = JsonNumbers(json, "top_second_last");
    if (scene == PYRAMID && !start.empty() && !end.empty() && !second_last.empty()) {
        t.has_top = true;
        t.top_start = start[0];
        t.top_end = end[0];
        t.top_second_last = second_last[0];
    }
    t.ran = true;
    return t;
}

void PrintRow(const Timing& t, const Timing& ours_all, const Timing& ours_one) {
    if (!t.ran) {
        printf("  %-34s  skipped: %s\n", t.engine.c_str(), t.note.c_str());
        return;
    }
    const bool counted = !t.Collapsed();
    printf("  %-34s %4d %9.3f %9.3f", t.engine.c_str(), t.threads, t.Mean(), t.Median());
    if (t.has_top)
        printf("   %+7.3f %-9s", t.top_end - t.top_start, counted ? "stands" : "collapsed");
    else
        printf("   %7s %-9s", "", "");
    // Ratios that involve a collapsed run are not counted: shown in brackets for information only.
    if (ours_all.ran && t.engine.rfind("ours", 0) != 0) {
        const bool clean = counted && !ours_all.Collapsed() && !ours_one.Collapsed();
        printf(clean ? "  %6.2f x  %6.2f x" : "  [%5.2f x] [%5.2f x]", t.Mean() / ours_all.Mean(), t.Mean() / ours_one.Mean());
    }
    printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 6 || argc == 7) && strcmp(argv[1], "--ours") == 0) {
        if (argc == 7) g_pyramid_base = std::max(atoi(argv[6]), 1);
        const Scene scene = strcmp(argv[2], "rain") == 0 ? RAIN : strcmp(argv[2], "chain") == 0 ? CHAIN : PYRAMID;
        const OurResult r = RunOurs(scene, std::max(atoi(argv[5]), kFirstTimedTick + 1), atoi(argv[3]), atoi(argv[4]), "ours");
        printf("%s, %d threads, %d lanes: mean %.3f ms, median %.3f ms per tick, top %+.3f, solved alone %d of %d ticks\n",
               kSceneNames[scene], r.timing.threads, r.lane_width, r.timing.Mean(), r.timing.Median(),
               r.timing.top_end - r.timing.top_start, r.alone_ticks, int(r.timing.ms.size()) - kFirstTimedTick);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "--sag") == 0) {
        g_pyramid_base = std::max(atoi(argv[2]), 1);
        const int ticks = std::max(atoi(argv[3]), kFirstTimedTick + 1);
        for (const Timing& t : {RunOurs(PYRAMID, ticks, -1, 0, "ours, one thread").timing, RunChipmunk(PYRAMID, ticks, 0),
                                RunRapier(PYRAMID, ticks)})
            printf("base %d, %d ticks: %-22s top %+8.3f, last second %+7.3f, %s\n", g_pyramid_base, ticks,
                   t.engine.c_str(), t.top_end - t.top_start, t.top_end - t.top_second_last,
                   !t.ran ? t.note.c_str() : t.Collapsed() ? "collapsed" : "stands");
        return 0;
    }
    const int ticks = argc > 1 ? std::max(atoi(argv[1]), kFirstTimedTick + 1) : 600;
    const int hash_ticks = argc > 2 ? std::max(atoi(argv[2]), 1) : 120;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    printf("Contact solve: step 1/60 s, gravity -9.81, density 1, friction 0.6, no bounce, no sleeping.\n");
    printf("%d solver passes per tick everywhere: ours %d sub-steps, lanes %d detected; Chipmunk2D 7.0.3 %d iterations"
           " (its default 10); rapier2d 0.21.0 (@dimforge/rapier2d-compat, WebAssembly, one thread) %d solver"
           " iterations (its default). Otherwise each engine's defaults.\n",
           kSolverPasses, kSolverPasses, RigidLanes_HasAvx2() ? 8 : 4, kSolverPasses, kSolverPasses);
    printf("%d logical cores. Milliseconds per tick over ticks %d to %d. A pyramid stands when its top box ends\n"
           "less than one box height below its start and moved less than 0.01 in the last second (\"top\": its\n"
           "drop); the ratios of a collapsed one are not counted (shown in brackets).\n"
           "Ratio: peer time over ours with all workers (/ all) and over ours on one thread (/ one); above 1 ours is"
           " faster.\n",
           cores, kFirstTimedTick, ticks);
    // The small pyramid stands in every engine; the large one shows how each copes with the load.
    const struct {
        Scene scene;
        int base;
    } runs[] = {{PYRAMID, kSmallPyramid}, {PYRAMID, 100}, {RAIN, 0}, {CHAIN, 0}};
    for (const auto& run : runs) {
        const Scene scene = run.scene;
        g_pyramid_base = run.base;
        if (scene == PYRAMID)
            printf("\npyramid (%d boxes, base %d)\n", run.base * (run.base + 1) / 2, run.base);
        else
            printf("\n%s%s\n", kSceneNames[scene], scene == RAIN ? " (10,000 bodies)" : " (1,000 hinged links)");
        printf("  %-34s %4s %9s %9s   %7s %-9s  %8s  %8s\n", "engine", "thr", "mean ms", "median", "top", "",
               "/ all", "/ one");
        const OurResult all = RunOurs(scene, ticks, 0, 0, "ours, all workers, automatic lanes");
        const OurResult four = RunOurs(scene, ticks, 0, 4, "ours, all workers, 4 lanes");
        const OurResult one = RunOurs(scene, ticks, -1, 0, "ours, one thread");
        const Timing plain = RunChipmunk(scene, ticks, 0);
        const Timing hasty = RunChipmunk(scene, ticks, all.timing.threads);
        const Timing rapier = RunRapier(scene, ticks);
        for (const Timing* t : {&all.timing, &four.timing, &one.timing, &plain, &hasty, &rapier})
            PrintRow(*t, all.timing, one.timing);
        printf("  (ours: %d-lane groups with automatic lanes; Chipmunk2D %s)\n", all.lane_width, plain.note.c_str());
        // The parallel steps back off to the calling thread on a busy machine: never slower than one thread.
        printf("  ours all workers / one thread (below 1 all workers are faster): automatic lanes mean %.2f x, median"
               " %.2f x; 4 lanes mean %.2f x, median %.2f x; ticks solved alone %d and %d of %d\n",
               all.timing.Mean() / one.timing.Mean(), all.timing.Median() / one.timing.Median(),
               four.timing.Mean() / one.timing.Mean(), four.timing.Median() / one.timing.Median(), all.alone_ticks,
               four.alone_ticks, ticks - kFirstTimedTick);
        printf("  pose hashes: %016llx %016llx %016llx %s\n", (unsigned long long)all.timing.hash,
               (unsigned long long)four.timing.hash, (unsigned long long)one.timing.hash,
               all.timing.hash == four.timing.hash && four.timing.hash == one.timing.hash ? "(equal)" : "(DIFFER)");
    }

    g_pyramid_base = 100;
    printf("\npyramid (base 100) pose hash after %d ticks, by job workers and lane width:\n", hash_ticks);
    uint64_t first = 0;
    bool equal = true, have = false;
    for (int lanes : {4, 8}) {
        if (lanes == 8 && !RigidLanes_HasAvx2()) {
            printf("  8 lanes: skipped, no AVX2\n");
            continue;
        }
        for (int workers = 0; workers < cores; workers++) {
            const OurResult r = RunOurs(PYRAMID, hash_ticks, workers == 0 ? -1 : workers, lanes, "hash");
            printf("  workers %2d, %d lanes: %016llx\n", workers, lanes, (unsigned long long)r.timing.hash);
            if (have && r.timing.hash != first) equal = false;
            first = have ? first : r.timing.hash;
            have = true;
        }
    }
    printf("  %s\n", equal ? "all equal" : "NOT ALL EQUAL");
    return equal ? 0 : 1;
}
