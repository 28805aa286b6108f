// The sweep's driver and the engine context its cases share.
#include "tests/out_of_memory/oom_sweep.h"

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

// Where the sweep is, for a failure that ends the process (an exception that
// meets a noexcept frame or a job worker's edge ends in std::terminate).
static const char* g_case = "";
static int64_t g_failing = -1, g_total = 0;
static void SayWhereAndAbort() {
    fprintf(stderr, "Out-of-memory sweep: case \"%s\" ended the process with allocation %lld of %lld failing\n",
            g_case, (long long)g_failing, (long long)g_total);
    abort();
}

// Runs the case's work once with the nth allocation failing (-1: none);
// returns the number of allocations the work made.
static int64_t RunOnce(const OomCaseRow& row, int64_t nth) {
    std::unique_ptr<OomCase> c = row.make();
    c->SetUp();
    if (::testing::Test::HasFatalFailure()) {
        c->TearDown();
        return 0;
    }
    g_failing = nth;
    const int64_t before = Test_NewCount();
    const char* escaped = nullptr;
    Test_FailNew(nth);
    try {
        c->Work();
    } catch (const std::bad_alloc&) {
        escaped = "std::bad_alloc";
    } catch (...) {
        escaped = "an exception";
    }
    Test_FailNew(-1);
    const int64_t made = Test_NewCount() - before;
    g_failing = -1;
    {
        SCOPED_TRACE(nth < 0 ? std::string("no allocation failing")
                             : "allocation " + std::to_string(nth) + " of " + std::to_string(g_total) + " failing");
        if (escaped) ADD_FAILURE() << escaped << " escaped from the work";
        c->After();
    }
    c->TearDown();
    return made;
}

void Oom_Sweep(const OomCaseRow& row) {
    g_case = row.name;
    std::set_terminate(SayWhereAndAbort);
    g_total = 0;
    const int64_t total = RunOnce(row, -1);
    ASSERT_GT(total, 0) << "the work allocates nothing: the case tests nothing";
    g_total = total;
    const int64_t points = total < row.max_points ? total : row.max_points;
    for (int64_t i = 0; i < points && !::testing::Test::HasFatalFailure(); i++) RunOnce(row, i * total / points);
    std::set_terminate(nullptr);
}
