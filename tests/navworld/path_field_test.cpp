// Path fields: paths read off one search from the destination.
#include <cmath>
#include <thread>

#include "core/jobs/jobs.h"
#include "navworld_fixture.h"

TEST_F(NavWorldTest, FieldPathsAgreeWithSearchesAndFallBackOffTheIsland) {
    Place({BoxSource(0, 0, 4, 4), BoxSource(4, 0, 8, 2), BoxSource(8, 0, 12, 4), BoxSource(20, 0, 24, 4)});
    Update();
    const int32_t field = NavMesh_CreatePathField(&app, {11, 3}, nullptr);
    ASSERT_NE(field, 0);

    NavMeshPath same{};
    // The start shares the destination's room, so the answer holds just two corners: the start and
    // the destination.
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {10.5f, 2.5f}, &same), 1);
    EXPECT_EQ(same.status, NAV_PATH_COMPLETE);
    ASSERT_EQ(same.corner_count, 2);
    EXPECT_FLOAT_EQ(same.corners[0].x, 10.5f);
    EXPECT_FLOAT_EQ(same.corners[1].x, 11.0f);
    EXPECT_FLOAT_EQ(same.corners[1].y, 3.0f);

    NavMeshPath from_field{};
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {1, 3}, &from_field), 1);
    EXPECT_EQ(from_field.status, NAV_PATH_COMPLETE);
    const NavMeshPath searched = Path({1, 3}, {11, 3});
    // The field's path from the far room must match a direct search's length to within 1e-3.
    EXPECT_NEAR(NavMeshPath_Length(&from_field), NavMeshPath_Length(&searched), 1e-3f);
    EXPECT_FLOAT_EQ(from_field.corners[from_field.corner_count - 1].x, 11.0f);

    NavMeshPath elsewhere{};
    // The start lies on the detached box, which the field's single search never reached. A path is
    // still returned, but it is only partial.
    NavMesh_PathFieldPath(&app, field, {22, 2}, &elsewhere);
    EXPECT_EQ(elsewhere.status, NAV_PATH_PARTIAL);

    NavMesh_DestroyPathField(&app, field);
    // Once destroyed, the handle is refused. The next field created receives that same handle
    // again.
    EXPECT_EQ(NavMesh_PathFieldPath(&app, field, {1, 3}, &elsewhere), 0);
    EXPECT_EQ(NavMesh_CreatePathField(&app, {1, 1}, nullptr), field);
}

TEST_F(NavWorldTest, FieldsFollowLinksBothWaysOnly) {
    Place(TwoRooms());
    NavMeshLink* link = AddLink(Make(0, 0), 3, 1, 7, 1);
    Update();
    // The field's search is run from (9, 3) in the right room, so it can use only links it can
    // cross back toward their start.
    const int32_t field = NavMesh_CreatePathField(&app, {9, 3}, nullptr);
    NavMeshPath path{};
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {1, 3}, &path), 1);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    ASSERT_GE(path.corner_count, 4);  // start, the link's two ends, the destination
    EXPECT_NEAR(path.corners[1].x, 3.0f, 1e-4f);
    EXPECT_NEAR(path.corners[2].x, 7.0f, 1e-4f);

    // One way: the field never uses it; the request is answered by a search.
    link->bidirectional = 0;
    Update();
    NavMeshPath one_way{};
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {1, 3}, &one_way), 1);
    // Since the request was answered by a search, it is compared against an ordinary search
    // instead of against fixed corners.
    const NavMeshPath searched = Path({1, 3}, {9, 3});
    ASSERT_EQ(one_way.corner_count, searched.corner_count);
    EXPECT_EQ(one_way.status, searched.status);
}

TEST_F(NavWorldTest, RebuiltDataRecomputesTheFieldOnTheNextRequest) {
    const std::vector<NavBuildSource> open = {BoxSource(0, 0, 12, 6)};
    const int32_t data = Build(open);
    const float origin[2] = {0, 0};
    NavMesh_AddNavMeshData(&app, data, origin, 0);
    Update();
    const int32_t field = NavMesh_CreatePathField(&app, {11, 1}, nullptr);
    NavMeshPath before{};
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {1, 1}, &before), 1);
    // On open floor, the path from x 1 to x 11 at the same height is the straight 10 units.
    EXPECT_NEAR(NavMeshPath_Length(&before), 10.0f, 1e-3f);

    std::vector<NavBuildSource> walled = open;
    // The blocked box fills x 5..7 up to y 4.5 on a floor 6 high, leaving only a 1.5-unit gap at
    // the top. The path has to climb into that gap and come back down, which is why the length
    // must exceed 13.
    walled.push_back(BoxSource(5, 0, 7, 4.5f, NAV_AREA_BLOCKED));
    const float bounds[4] = {0, 0, 12, 6};
    ASSERT_GT(NavMeshData_Update(&app, data, walled.data(), int32_t(walled.size()), bounds), 0);
    Update();
    NavMeshPath after{};
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {1, 1}, &after), 1);
    EXPECT_EQ(after.status, NAV_PATH_COMPLETE);
    EXPECT_GT(NavMeshPath_Length(&after), 13.0f);
    const NavMeshPath searched = Path({1, 1}, {11, 1});
    // The recomputed field's path need only stay within 0.5 of the search's length, not match its
    // corners exactly.
    EXPECT_NEAR(NavMeshPath_Length(&after), NavMeshPath_Length(&searched), 0.5f);
}

namespace {
// Carries a field request to a job and brings the result back. worker starts at -1, so the test
// can see which worker index ran the callback.
struct WorkerRequest {
    App* app;
    int32_t field;
    NavMeshPath path;
    int32_t worker;
};
// The job's two middle arguments go unused; only the user pointer and the worker index are read.
void RequestOnWorker(void* user, int32_t, int32_t, int32_t worker) {
    WorkerRequest* r = static_cast<WorkerRequest*>(user);
    r->worker = worker;
    NavMesh_PathFieldPath(r->app, r->field, {1, 3}, &r->path);
}
}  // namespace

TEST_F(NavWorldTest, RequestFromAWorkerEqualsAnOrdinarySearch) {
    KST_JobSettings settings{};
    settings.worker_count = 2;
    settings.job_capacity = 64;
    settings.frame_memory = 1 << 16;
    ASSERT_EQ(Job_Init(&app, &settings), 1);
    Place({BoxSource(0, 0, 4, 4), BoxSource(4, 0, 8, 2), BoxSource(8, 0, 12, 4)});
    Update();
    const int32_t field = NavMesh_CreatePathField(&app, {11, 3}, nullptr);
    NavMeshPath main_path{};
    ASSERT_EQ(NavMesh_PathFieldPath(&app, field, {1, 3}, &main_path), 1);  // computes the field
    WorkerRequest request{&app, field, {}, -1};
    // Waiting without completing leaves the job to a worker.
    const JobHandle job = Job_Schedule(&app, RequestOnWorker, &request, 0);
    while (!Job_IsDone(&app, job)) std::this_thread::yield();
    Job_Complete(&app, job);
    // The assert requires the callback to have run with a worker index above 0.
    ASSERT_GT(request.worker, 0);
    const NavMeshPath searched = Path({1, 3}, {11, 3});
    // The path from the worker is compared corner by corner with a search made on this thread.
    ASSERT_EQ(request.path.corner_count, searched.corner_count);
    EXPECT_EQ(request.path.status, searched.status);
    for (int32_t i = 0; i < searched.corner_count; i++) {
        EXPECT_FLOAT_EQ(request.path.corners[i].x, searched.corners[i].x);
        EXPECT_FLOAT_EQ(request.path.corners[i].y, searched.corners[i].y);
    }
    NavMesh_Shutdown(&app);
    Job_Shutdown(&app);
}
