/*
 * Builds a seeded random world of 150 rotated static boxes, a static chain below them and a mix of
 * circles, polygons and boxes. It then steps that world for a number of ticks, disturbing some
 * bodies before each tick. After each tick it turns the whole contact table into a byte string, so
 * runs with different worker counts can be compared byte for byte. Every random draw comes from
 * one generator in a fixed order, so a given seed gives the same world and the same disturbances
 * for any worker setting. ShutdownWorldApp frees an engine context set up this way, and
 * StepRandomWorld calls it before returning.
 */
#pragma once
// A random world of statics and 1,000 moving bodies stepped by the tick with
// a given number of job workers, recording the contact table after each step.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "contact_scene.h"
#include "core/jobs/jobs.h"
#include "render/lines/line_points.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

// Appends the value's own sizeof bytes. Floats are therefore compared bit for bit, so 0 and -0
// differ, as do NaNs with different bits.
template <typename T>
inline void Put(std::string* out, const T& value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Every member of every contact, in table order (padding left out).
inline std::string Snapshot(const ContactTable2D& t) {
    std::string out;
    // Only the first `count` contacts are written, and only the first `point_count` points of
    // each. Unused point slots cannot change the string.
    for (int32_t i = 0; i < t.count; i++) {
        const Contact2D& c = t.contacts[i];
        Put(&out, c.key), Put(&out, c.shape_a), Put(&out, c.shape_b), Put(&out, c.normal);
        Put(&out, c.point_count), Put(&out, c.disabled), Put(&out, c.fresh), Put(&out, c.resting);
        Put(&out, c.stale), Put(&out, c.touching), Put(&out, c.was_touching), Put(&out, c.body_a), Put(&out, c.body_b);
        Put(&out, c.friction), Put(&out, c.restitution), Put(&out, c.entity_a), Put(&out, c.entity_b);
        for (int k = 0; k < c.point_count; k++) Put(&out, c.points[k]);
    }
    return out;
}

// Frees what a test's own engine context with a world and jobs made.
inline void ShutdownWorldApp(App* app) {
    World_Clear(app);
    World_Shutdown(app);
    Physics2D_Shutdown(app);
    Job_Shutdown(app);
    Asset_Shutdown(app);
    Lines_Shutdown(app);
    EntityLists_Shutdown(app);
    TagManager_Shutdown(app);
}

// `steps` holds one snapshot per tick. `workers` is the count the job system reports, not the
// setting asked for. `contacts` is the table size summed over all ticks.
struct ContactRun {
    std::vector<std::string> steps;
    int32_t workers = 0;
    int64_t contacts = 0;
};

// `worker_setting` goes to the job system unchanged. `frames` adds a 1/60 frame call after each
// tick.
inline ContactRun StepRandomWorld(int32_t worker_setting, uint32_t seed, int ticks, int body_count = 1000,
                                  bool frames = false) {
    App app{};
    ContactRun run;
    EXPECT_EQ(World_Init(&app), 1);
    KST_JobSettings jobs{};
    jobs.worker_count = worker_setting;
    EXPECT_EQ(Job_Init(&app, &jobs), 1);
    run.workers = Job_WorkerCount(&app);

    // The generator is not shared with anything else, so the world depends only on `seed`.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f), size(0.2f, 1.6f), angle(-180.0f, 180.0f);
    // The static boxes are 3 times a size draw wide (0.6..4.8) and one size draw high (0.2..1.6),
    // and are turned by any angle in -180..180.
    for (int i = 0; i < 150; i++) SceneBox(&app, place(random), place(random), size(random) * 3.0f, size(random),
                                           STATIC_SHAPE, angle(random));
    // The chain runs from x -40 to 40 at y -41..-42, just below the -40 lower edge of the
    // placement range.
    SceneChain(&app, {-40, -42, -10, -41, 10, -42, 40, -41}, STATIC_SHAPE);
    std::vector<Entity> bodies;
    for (int i = 0; i < body_count; i++) {
        const float x = place(random), y = place(random);
        // i % 4 picks the kind. 0 gives a circle of radius 0.1..0.8. 1 gives the fixed four-point
        // polygon, moved to (x, y). 2 and 3 give a box, which is kinematic when i is a multiple of
        // 9. For example, i 18 gives a kinematic box, while i 9 falls in case 1 and is a polygon.
        switch (i % 4) {
            case 0: bodies.push_back(SceneCircle(&app, x, y, size(random) * 0.5f, RIGIDBODY2D_DYNAMIC)); break;
            case 1:
                bodies.push_back(ScenePolygon(&app, {0, 0, 1, 0, 1.2f, 0.8f, 0.3f, 1.1f}, RIGIDBODY2D_DYNAMIC));
                SceneMove(&app, bodies.back(), x, y);
                break;
            default:
                bodies.push_back(SceneBox(&app, x, y, size(random), size(random),
                                          i % 9 == 0 ? RIGIDBODY2D_KINEMATIC : RIGIDBODY2D_DYNAMIC, angle(random)));
        }
    }
    for (int tick = 0; tick < ticks; tick++) {
        for (const Entity e : bodies) {
            // About one body in three is disturbed each tick. It is shifted by -0.7..0.7 on each
            // axis, turned by up to 9 degrees, and given a velocity of -14..14 per axis and an
            // angular velocity of -180..180.
            if (random() % 3) continue;
            Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
            t->position[0] += size(random) - 0.9f;
            t->position[1] += size(random) - 0.9f;
            t->rotation[2] += angle(random) * 0.05f;
            Rigidbody2D* r = SceneBody(&app, e);
            r->velocity[0] = (size(random) - 0.9f) * 20.0f;
            r->velocity[1] = (size(random) - 0.9f) * 20.0f;
            r->angular_velocity = angle(random);
        }
        Physics2D_Tick(&app);
        if (frames) Physics2D_Frame(&app, 1.0f / 60.0f);
        // With no table, an empty string is stored and nothing is added to `contacts`.
        const ContactTable2D* t = SceneContacts(&app);
        run.steps.push_back(t ? Snapshot(*t) : std::string());
        run.contacts += t ? t->count : 0;
    }

    // The world is freed before returning, so only the recorded snapshots outlive the run.
    ShutdownWorldApp(&app);
    return run;
}

