// Seeded queries on every job worker, each with its own query object, give
// exactly the answers the main thread gives.
#include <cstring>
#include <vector>

#include "../navquery/query_fixture.h"
#include "core/jobs/jobs.h"

namespace {

// Holds every query answer for one pair of points, so the main-thread and worker runs can be
// compared as a whole.
struct Answer {
    NavMeshPath path;
    NavQueryHit ray, sample, edge;
    NavPoint2 moved;
    int32_t visited_count;
    NavPolyRef visited[8];
    int32_t walls;
    NavPoint2 wall_points[32];
};

// The points are only read, and job index i writes only answer slot i, so workers share no written
// state.
struct Batch {
    App* app;
    const std::vector<NavPoint2>* points;
    std::vector<Answer>* answers;
};

void Ask(App* app, NavPoint2 a, NavPoint2 b, Answer* out) {
    // Zeroing first lets the byte-wise compares in Same treat unused corners, visited entries and
    // wall points as equal.
    memset(out, 0, sizeof *out);
    NavMeshWorld* world = NavWorld(app, 0);
    NavMesh_CalculatePath(app, a, b, nullptr, &out->path);
    NavMesh_Raycast(app, a, b, &out->ray, nullptr);
    NavMesh_SamplePosition(app, b, &out->sample, 2, nullptr);
    NavMesh_FindClosestEdge(app, a, &out->edge, nullptr);
    NavPoint2 on{};
    const NavPolyRef ref = NavFindNearest(world, a, 1, 0, 0xFFFFFFFFu, &on);
    out->moved = NavMoveAlongSurface(world, ref, on, b, 0xFFFFFFFFu, out->visited, 8, &out->visited_count);
    // Local walls use the query object of the calling worker, unlike the App-level calls above,
    // which take none.
    NavQuery* query = NavQueryFor(world, Job_CurrentWorker());
    out->walls = NavLocalWalls(world, query, ref, on, 2, 0xFFFFFFFFu, out->wall_points, 32);
}

// Floats are compared by their bytes, so even a sign-of-zero difference counts as a mismatch.
bool SameHit(const NavQueryHit& a, const NavQueryHit& b) {
    return !memcmp(&a.position, &b.position, sizeof a.position) && !memcmp(&a.normal, &b.normal, sizeof a.normal) &&
           !memcmp(&a.distance, &b.distance, sizeof a.distance) && a.area == b.area && a.hit == b.hit;
}

// Field by field, bit for bit (records hold padding).
bool Same(const Answer& a, const Answer& b) {
    return a.path.status == b.path.status && a.path.corner_count == b.path.corner_count &&
           !memcmp(a.path.corners, b.path.corners, sizeof a.path.corners) && SameHit(a.ray, b.ray) &&
           SameHit(a.sample, b.sample) && SameHit(a.edge, b.edge) && !memcmp(&a.moved, &b.moved, sizeof a.moved) &&
           a.visited_count == b.visited_count && !memcmp(a.visited, b.visited, sizeof a.visited) &&
           a.walls == b.walls && !memcmp(a.wall_points, b.wall_points, sizeof a.wall_points);
}

// Pair i is points 2i and 2i+1; the last parameter is not used.
void AskRange(void* user, int32_t first, int32_t end, int32_t) {
    Batch* batch = static_cast<Batch*>(user);
    for (int32_t i = first; i < end; i++)
        Ask(batch->app, (*batch->points)[i * 2], (*batch->points)[i * 2 + 1], &(*batch->answers)[i]);
}

}  // namespace

class NavQueryThreads : public NavQueryTest {
protected:
    void SetUp() override {
        KST_JobSettings settings{4, 1024, 0};
        ASSERT_EQ(Job_Init(&app, &settings), 1);
    }
    // Jobs are shut down before the base teardown runs.
    void TearDown() override {
        Job_Shutdown(&app);
        NavQueryTest::TearDown();
    }
};

TEST_F(NavQueryThreads, WorkersAnswerExactlyAsTheMainThread) {
    // Two tiles of unit squares with holes punched in a fixed pattern.
    const int size = 32;
    std::vector<NavTile> tiles;
    for (int t = 0; t < 2; t++) {
        std::vector<QPoly> polys;
        for (const QPoly& p : Squares(0, 0, size, size)) {
            const int x = p.pts[0][0] + t * size, y = p.pts[0][1];
            // Punches holes where (7x + 13y) mod 11 is 0, except where x is a multiple of 5.
            // Because x includes the tile offset, the two tiles get different holes.
            if ((x * 7 + y * 13) % 11 == 0 && x % 5 != 0) continue;
            polys.push_back(p);
        }
        tiles.push_back(QueryTile(t, 0, size, polys, true));
    }
    Place(Data(size, tiles), 3, -2, 20);
    // Placing the data must create one query object per job thread.
    ASSERT_EQ(World()->query_count, Job_ThreadCount(&app));

    const int count = 10000;
    std::vector<NavPoint2> points;
    uint32_t seed = 2024;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return float(seed >> 8) / float(1 << 24);
    };
    // Data-space points over the surface and a little beyond, placed as the instance is.
    const NavInstance* instance = &World()->instances[1];
    // The data range runs from -1 to 65 by -1 to 33, just past the two 32-wide tiles, so some
    // points miss the surface.
    for (int i = 0; i < count * 2; i++)
        points.push_back(NavToWorld(instance, NavPoint2{next() * 66 - 1, next() * 34 - 1}));

    std::vector<Answer> main_answers(count), worker_answers(count);
    for (int i = 0; i < count; i++) Ask(&app, points[i * 2], points[i * 2 + 1], &main_answers[i]);
    Batch batch{&app, &points, &worker_answers};
    Job_Complete(&app, Job_ParallelFor(&app, AskRange, &batch, count, 16, 0));

    int found = 0;
    for (int i = 0; i < count; i++) {
        found += main_answers[i].path.corner_count > 0;
        ASSERT_TRUE(Same(main_answers[i], worker_answers[i])) << i;
    }
    // More than a quarter of the pairs must give a path, so the comparison does not rest on empty
    // answers alone.
    EXPECT_GT(found, count / 4);
    // Running the workers must not add any query objects.
    EXPECT_EQ(World()->query_count, Job_ThreadCount(&app));
}
