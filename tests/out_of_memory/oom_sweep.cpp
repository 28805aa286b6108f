// The sweep's driver and the engine context its cases share.
#include "tests/out_of_memory/oom_sweep.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "core/jobs/jobs.h"
#include "core/time/time.h"
#include "assets/asset_database.h"
#include "player/app.h"
#include "render/render.h"
#include "tests/common/failing_malloc.h"
#include "tests/common/failing_new.h"
#include "world/transform/transform.h"
#include "world/world.h"

int OomEngine::Start(const char* name, int workers, int renderer) {
    root = std::filesystem::temp_directory_path() / ("kst_oom_" + std::to_string(getpid()) + "_" + name);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root);
    if (!Time_Init(&app)) return 0;
    counter_ = app.time->last_counter;
    if (workers > 0) {
        KST_JobSettings settings{};
        settings.worker_count = workers;
        if (!Job_Init(&app, &settings)) return 0;
    }
    if (!Asset_Init(&app, root.string().c_str(), nullptr)) return 0;
    if (!World_Init(&app)) return 0;
    if (renderer && !Render_Init(&app, nullptr)) return 0;
    return 1;
}

void OomEngine::Frame(float seconds) {
    counter_ += uint64_t(double(seconds) * 1e9 + 0.5);
    Time_Advance(app.time, counter_, 1000000000ull);
    World_Update(&app);
    Transform_UpdateWorld(&app);
    Job_EndFrame(&app);
}

void OomEngine::Frames(int count, float seconds) {
    for (int i = 0; i < count; i++) Frame(seconds);
}

void OomEngine::Stop() {
    App_Destroy(&app);
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
}

const OomKind kOomNew = {"operator new", Test_FailNew, Test_NewCount};
const OomKind kOomMalloc = {"malloc", Test_FailMalloc, Test_MallocCount};

// Where the sweep is, for a failure that ends the process: an exception that
// meets a noexcept frame or a job worker's edge ends in std::terminate, and a
// sanitizer's report (a bad access, a use after free) ends it too.
static const char* g_case = "";
static const char* g_kind = "";
static std::atomic<int64_t> g_failing{-1};
static int64_t g_total = 0;
static void SayWhere() {
    fprintf(stderr, "Out-of-memory sweep: case \"%s\" ended the process with %s call %lld of %lld failing\n", g_case,
            g_kind, (long long)g_failing.load(), (long long)g_total);
}
static void SayWhereAndAbort() {
    SayWhere();
    abort();
}
// Present in a sanitized build only.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

// Runs the case's work once with the nth allocation of the kind failing (-1:
// none); returns the number of allocations the work made (and, when asked,
// those of the other kind). With job workers the count may differ from run
// to run: a point past it fails nothing.
static int64_t RunOnce(const OomCaseRow& row, const OomKind& kind, int64_t nth, int64_t* other_made = nullptr) {
    const OomKind& other = &kind == &kOomNew ? kOomMalloc : kOomNew;
    std::unique_ptr<OomCase> c = row.make();
    c->SetUp();
    if (::testing::Test::HasFatalFailure()) {
        c->TearDown();
        return 0;
    }
    g_failing = nth;
    const int64_t before = kind.count(), other_before = other.count();
    const char* escaped = nullptr;
    kind.fail(nth);
    try {
        c->Work();
    } catch (const std::bad_alloc&) {
        escaped = "std::bad_alloc";
    } catch (...) {
        escaped = "an exception";
    }
    kind.fail(-1);
    const int64_t made = kind.count() - before;
    if (other_made) *other_made = other.count() - other_before;
    g_failing = -1;
    {
        SCOPED_TRACE(nth < 0 ? std::string("no allocation failing")
                             : std::string(kind.name) + " call " + std::to_string(nth) + " of " +
                                   std::to_string(g_total) + " failing");
        if (escaped) ADD_FAILURE() << escaped << " escaped from the work";
        c->After();
    }
    c->TearDown();
    return made;
}

// The count without failures, then the sampled points.
static void SweepPoints(const OomCaseRow& row, const OomKind& kind) {
    g_total = 0;
    int64_t other = 0;
    const int64_t total = RunOnce(row, kind, -1, &other);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_GT(total + other, 0) << "the work allocates nothing: the case tests nothing";
    // Work built on one kind alone is swept by that kind's entry.
    if (total == 0) GTEST_SKIP() << "the work makes no " << kind.name << " call";
    g_total = total;
    const int64_t points = total < row.max_points ? total : row.max_points;
    for (int64_t i = 0; i < points && !::testing::Test::HasFatalFailure(); i++) RunOnce(row, kind, i * total / points);
}

void Oom_Sweep(const OomCaseRow& row, const OomKind& kind) {
    g_case = row.name;
    g_kind = kind.name;
    std::set_terminate(SayWhereAndAbort);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SayWhere);
    SweepPoints(row, kind);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    std::set_terminate(nullptr);
}
