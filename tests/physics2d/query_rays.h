#pragma once
// Many queries at once from every job worker after a pass, against the same
// queries on the calling thread alone: a world of statics, bodies resting on
// them and triggers, and a fixed list of rays.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "physics2d/queries/queries.h"
#include "random_contact_world.h"

struct QueryRayRun {
    App app{};
    std::vector<Entity> entities;
    std::vector<float> rays;  // origin x, y, direction x, y per ray

    explicit QueryRayRun(int32_t workers, int32_t ray_count) {
        EXPECT_EQ(World_Init(&app), 1);
        KST_JobSettings jobs{};
        jobs.worker_count = workers;
        EXPECT_EQ(Job_Init(&app, &jobs), 1);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f), unit(-1.0f, 1.0f);
        SceneBox(&app, 0.0f, -52.0f, 110.0f, 2.0f, STATIC_SHAPE);
        for (int i = 0; i < 300; i++) {
            const float x = place(random), y = place(random);
            Entity e;
            if (i % 3 == 0) e = SceneCircle(&app, x, y, 0.6f, RIGIDBODY2D_DYNAMIC);
            else if (i % 3 == 1) e = SceneBox(&app, x, y, 1.0f, 0.5f, STATIC_SHAPE, place(random));
            else e = SceneBox(&app, x, y, 0.8f, 0.8f, RIGIDBODY2D_KINEMATIC);
            if (i % 29 == 0)
                if (auto* b = static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))) b->is_trigger = 1;
            entities.push_back(e);
        }
        for (int tick = 0; tick < 3; tick++) Physics2D_Tick(&app);
        Physics2D_Frame(&app, 0.0f);
        for (int32_t r = 0; r < ray_count; r++) rays.insert(rays.end(), {place(random), place(random), unit(random), unit(random)});
    }
    ~QueryRayRun() { ShutdownWorldApp(&app); }

    // One answer per ray: the nearest hit, or a zero record; every 64th ray
    // also asks for the contacts of an entity, which needs both indexes.
    std::vector<RaycastHit2D> Answers(int parallel) {
        const int32_t n = int32_t(rays.size() / 4);
        std::vector<RaycastHit2D> out(size_t(n), RaycastHit2D{});
        struct Job {
            QueryRayRun* run;
            RaycastHit2D* out;
            std::atomic<int32_t> contacts{0};
        } job{this, out.data()};
        auto body = [](void* user, int32_t first, int32_t end, int32_t) {
            Job* j = static_cast<Job*>(user);
            for (int32_t i = first; i < end; i++) {
                const float* r = &j->run->rays[size_t(i) * 4];
                Physics2D_Raycast(&j->run->app, r, r + 2, 40.0f, ~0u, &j->out[i]);
                if (i % 64 == 0) {
                    const Entity e = j->run->entities[size_t(i / 64) % j->run->entities.size()];
                    j->contacts.fetch_add(Physics2D_GetContacts(&j->run->app, e, nullptr, nullptr, 0));
                }
            }
        };
        if (parallel) Job_Complete(&app, Job_ParallelFor(&app, body, &job, n, 256, JobHandle{}));
        else body(&job, 0, n, 0);
        return out;
    }
};

inline void ExpectSameRays(int32_t ray_count) {
    QueryRayRun run(3, ray_count);
    ASSERT_EQ(Job_WorkerCount(&run.app), 3);
    const int32_t builds_before = Phys(&run.app)->query_indexes.builds;
    const std::vector<RaycastHit2D> shared = run.Answers(1);
    EXPECT_EQ(Phys(&run.app)->query_indexes.builds - builds_before, 2) << "each index built once";
    const std::vector<RaycastHit2D> alone = run.Answers(0);
    int32_t hits = 0;
    for (size_t i = 0; i < alone.size(); i++) {
        hits += alone[i].entity != 0;
        ASSERT_EQ(alone[i].entity, shared[i].entity) << "ray " << i;
        ASSERT_EQ(alone[i].distance, shared[i].distance) << "ray " << i;
        ASSERT_EQ(alone[i].normal[0], shared[i].normal[0]) << "ray " << i;
    }
    EXPECT_GT(hits, ray_count / 4);
}
