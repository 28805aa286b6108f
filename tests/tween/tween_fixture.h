/*
 * Tests derive from TweenTest to get a fresh App per test, whose world is built in SetUp and torn
 * down in TearDown. Thing makes an entity with a Transform at a chosen position, and T reads that
 * Transform back. Step calls Tween_Advance with a fixed delta, so tween time passes only when a
 * test asks for it. CountCall and Counter pass an int counter through a tween's uint64_t user
 * data.
 */
#pragma once
// Shared fixture of the tween tests: a world (which makes the tween pool) and
// entities with a Transform, advanced by hand.
#include <gtest/gtest.h>

#include "core/app.h"
#include "render/components/render_components.h"
#include "timeline/tween/tween.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

class TweenTest : public ::testing::Test {
protected:
    App app{};
    void SetUp() override { ASSERT_EQ(World_Init(&app), 1); }
    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }
    Entity Thing(float x = 0, float y = 0, float z = 0) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        return e;
    }
    Transform* T(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM)); }
    void Step(float dt, int times = 1) {
        for (int i = 0; i < times; i++) Tween_Advance(&app, dt);
    }
};

// Counts calls through its user data.
inline void CountCall(App*, TweenHandle, uint64_t user) { ++*reinterpret_cast<int*>(user); }
inline uint64_t Counter(int* n) { return reinterpret_cast<uint64_t>(n); }
