// Binding curves to component fields through the field tables, and reading
// and writing bound values.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "animation/binding/anim_binding.h"
#include "animation_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Test component with one field of each kind the binder treats differently. `pad` has no field
// entry, so no curve can name it.
struct Gauge {
    float level;
    float offset[3];
    float tint[4];
    int32_t count;
    uint32_t flags;
    uint8_t on;
    uint8_t pad[3];
    Entity other;
    int32_t sprite;
};

// Maps field names to value kinds and byte offsets within Gauge; the binder finds curve targets
// through this table.
const KST_FieldDesc gauge_fields[] = {
    {"level", FIELD_FLOAT, offsetof(Gauge, level)},   {"offset", FIELD_FLOAT3, offsetof(Gauge, offset)},
    {"tint", FIELD_COLOR, offsetof(Gauge, tint)},     {"count", FIELD_INT, offsetof(Gauge, count)},
    {"flags", FIELD_UINT, offsetof(Gauge, flags)},    {"on", FIELD_BOOL, offsetof(Gauge, on)},
    {"other", FIELD_ENTITY, offsetof(Gauge, other)},  {"sprite", FIELD_SPRITE, offsetof(Gauge, sprite)},
};

// The last two values are the field table and its entry count, 8.
const KST_TypeDesc gauge_desc = {"Gauge", sizeof(Gauge), alignof(Gauge), 0, 0, 0, 0, gauge_fields, 8};

// Builds the hierarchy Root → Arm → Hand. Arm carries a Transform and Hand a Gauge with known
// starting values. The set is rooted at Root, so curve paths are relative to it, and "" names Root
// itself.
class BindingTest : public AnimationTest {
protected:
    int32_t gauge_type = -1;
    Entity root = 0, arm = 0, hand = 0;
    AnimBindingSet set{};

    void SetUp() override {
        AnimationTest::SetUp();
        gauge_type = Type_Register(&app, &gauge_desc);
        ASSERT_GE(gauge_type, 0);
        root = Named("Root", 0);
        arm = Named("Arm", root);
        hand = Named("Hand", arm);
        ASSERT_NE(Component_Add(&app, arm, KST_TYPE_TRANSFORM), nullptr);
        // These starting values become the bindings' defaults, which the tests compare against.
        Gauge* g = static_cast<Gauge*>(Component_Add(&app, hand, gauge_type));
        g->level = 0.25f;
        g->count = 7;
        g->on = 1;
        g->sprite = 42;
        g->tint[3] = 0.5f;
        set.root = root;
    }
    void TearDown() override {
        // The set is freed before the base teardown shuts the world down.
        AnimBindingSet_Free(&set);
        AnimationTest::TearDown();
    }
    Entity Named(const char* name, Entity parent) {
        Entity e = Entity_Create(&app);
        Entity_SetName(&app, e, name);
        if (parent) Transform_SetParent(&app, e, parent);
        return e;
    }
    Gauge* HandGauge() { return static_cast<Gauge*>(Component_Get(&app, hand, gauge_type)); }

    // A clip of one curve bound into the set; the curve's binding or null.
    AnimBinding* BindOne(const char* path, const char* type, const char* field, int32_t channel, int32_t kind = 0) {
        // Each call makes a fresh clip, so repeated calls add one map each to the same set.
        int32_t clip = AnimationClip_Create(&app);
        AnimationClip_AddCurve(&app, clip, path, type, field, channel, kind);
        BindClip(&app, &set, clip);
        const ClipBindingMap* map = AnimBindingSet_FindMap(&set, clip);
        // A negative curve_map entry means the curve did not resolve. In that case, and when the
        // map is missing or holds other than one curve, the result is null.
        if (!map || map->curve_count != 1 || map->curve_map[0] < 0) return nullptr;
        return &set.bindings[map->curve_map[0]];
    }
};

// Each case starts from an emptied set. `binding_count` is 1 even when binding failed, which shows
// that a failed curve still takes a slot.
TEST_F(BindingTest, WhatBindsAndWhatDoesNot) {
    struct BindCase {
        const char* path;
        const char* type;
        const char* field;
        int32_t channel;
        int32_t kind;
        bool binds;
        int32_t value_kind;
    };
    // Channels are bounded by field kind: level has one channel, offset three and tint four.
    // "enabled" works on a component type, while "active" needs the type name "Entity"; an entity
    // field binds to no curve kind.
    const BindCase cases[] = {
        {"Arm/Hand", "Gauge", "level", 0, 0, true, ANIM_VALUE_FLOAT},
        {"Arm/Hand", "Gauge", "offset", 2, 0, true, ANIM_VALUE_FLOAT},
        {"Arm/Hand", "Gauge", "offset", 3, 0, false, 0},   // float3 has three channels
        {"Arm/Hand", "Gauge", "level", 1, 0, false, 0},
        {"Arm/Hand", "Gauge", "level", -1, 0, false, 0},
        {"Arm/Hand", "Gauge", "tint", 3, 0, true, ANIM_VALUE_FLOAT},
        {"Arm/Hand", "Gauge", "count", 0, 0, true, ANIM_VALUE_INT},
        {"Arm/Hand", "Gauge", "flags", 0, 0, true, ANIM_VALUE_INT},
        {"Arm/Hand", "Gauge", "on", 0, 0, true, ANIM_VALUE_BOOL},
        {"Arm/Hand", "Gauge", "other", 0, 0, false, 0},    // entity fields never bind
        {"Arm/Hand", "Gauge", "sprite", 0, ANIM_CURVE_SPRITE, true, ANIM_VALUE_SPRITE},
        {"Arm/Hand", "Gauge", "sprite", 0, 0, false, 0},   // a float curve on a sprite field
        {"Arm/Hand", "Gauge", "level", 0, ANIM_CURVE_SPRITE, false, 0},  // a sprite curve on a float field
        {"Arm/Hand", "Gauge", "missing", 0, 0, false, 0},
        {"Arm/Hand", "Gauge", "enabled", 0, 0, true, ANIM_VALUE_ENABLED},
        {"Arm/Hand", "NoSuchType", "level", 0, 0, false, 0},
        {"Arm", "Gauge", "level", 0, 0, false, 0},          // no Gauge on the arm
        {"Arm/Foot", "Gauge", "level", 0, 0, false, 0},     // no such child
        {"", "Entity", "active", 0, 0, true, ANIM_VALUE_ACTIVE},  // the root has no component at all
        {"Arm", "Entity", "enabled", 0, 0, false, 0},
        {"Arm", "Transform", "position", 1, 0, true, ANIM_VALUE_FLOAT},
    };
    for (const BindCase& c : cases) {
        // Emptied before each case so binding indices and counts start at zero.
        AnimBindingSet_Free(&set);
        AnimBinding* b = BindOne(c.path, c.type, c.field, c.channel, c.kind);
        EXPECT_EQ(b != nullptr, c.binds) << c.path << " " << c.type << " " << c.field << " " << c.channel;
        if (b && c.binds) {
            EXPECT_EQ(b->value_kind, c.value_kind) << c.field;
        }
        // Bound or not, the binding stays in the set and is not resolved again.
        EXPECT_EQ(set.binding_count, 1);
    }
}

// The unresolved first curve takes binding index 0 and maps to -1, so the good curve maps to index
// 1. Its default_value, 0.25, is read from the component when it is bound.
TEST_F(BindingTest, OtherCurvesStillBindBesideABrokenOne) {
    int32_t clip = AnimationClip_Create(&app);
    AnimationClip_AddCurve(&app, clip, "Nowhere", "Gauge", "level", 0, 0);
    AnimationClip_AddCurve(&app, clip, "Arm/Hand", "Gauge", "level", 0, 0);
    BindClip(&app, &set, clip);
    const ClipBindingMap* map = AnimBindingSet_FindMap(&set, clip);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->curve_map[0], -1);
    EXPECT_EQ(map->curve_map[1], 1);
    EXPECT_EQ(set.bindings[1].default_value, 0.25f);
    // Rebinding the same clip, clip 0 or the unknown handle 99 adds no map.
    BindClip(&app, &set, clip);  // bound already
    BindClip(&app, &set, 0);
    BindClip(&app, &set, 99);
    EXPECT_EQ(set.map_count, 1);
}

// A second clip whose curve has the same target reuses the existing binding: one binding, two
// maps, and the same pointer.
TEST_F(BindingTest, TwoClipsShareOneBinding) {
    AnimBinding* first = BindOne("Arm/Hand", "Gauge", "count", 0);
    ASSERT_NE(first, nullptr);
    AnimBinding* second = BindOne("Arm/Hand", "Gauge", "count", 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(set.binding_count, 1);
    EXPECT_EQ(set.map_count, 2);
}

// Defaults are captured at bind time. The sprite default lands in default_sprite rather than
// default_value.
TEST_F(BindingTest, ValuesRoundAsTheirFieldsNeed) {
    AnimBinding* count = BindOne("Arm/Hand", "Gauge", "count", 0);
    AnimBinding* on = BindOne("Arm/Hand", "Gauge", "on", 0);
    AnimBinding* tint = BindOne("Arm/Hand", "Gauge", "tint", 3);
    AnimBinding* sprite = BindOne("Arm/Hand", "Gauge", "sprite", 0, ANIM_CURVE_SPRITE);
    ASSERT_TRUE(count && on && tint && sprite);
    EXPECT_EQ(count->default_value, 7);
    EXPECT_EQ(on->default_value, 1);
    EXPECT_EQ(tint->default_value, 0.5f);
    EXPECT_EQ(sprite->default_sprite, 42);
    struct IntCase {
        float value;
        int32_t stored;
    };
    // Int fields round half away from zero: 2.5 → 3, -2.5 → -3 and 2.49 → 2. Values out of range
    // saturate (1e20 → INT32_MAX), and NaN stores 0.
    const IntCase ints[] = {{2.5f, 3}, {-2.5f, -3}, {2.49f, 2}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {NAN, 0}};
    for (const IntCase& c : ints) {
        WriteBinding(&app, count, c.value, 0);
        EXPECT_EQ(HandGauge()->count, c.stored) << c.value;
    }
    // A negative whole number reads back unchanged through ReadBinding.
    WriteBinding(&app, count, -6, 0);
    EXPECT_EQ(ReadBinding(&app, count), -6);
    // 0.5 stores 0 but 0.51 stores 1, so a bool is true only strictly above one half.
    const std::pair<float, uint8_t> bools[] = {{0.5f, 0}, {0.51f, 1}, {0, 0}, {7, 1}};
    for (const auto& [value, stored] : bools) {
        WriteBinding(&app, on, value, 0);
        EXPECT_EQ(HandGauge()->on, stored) << value;
        EXPECT_EQ(ReadBinding(&app, on), stored);
    }
    WriteBinding(&app, tint, 0.75f, 0);
    EXPECT_EQ(HandGauge()->tint[3], 0.75f);
    // Sprite writes take the third argument; the float value is not used for them.
    WriteBinding(&app, sprite, 0, 9);
    EXPECT_EQ(HandGauge()->sprite, 9);
}

// Enable and active writes are pushed onto app.animation->pending instead of changing the entity
// directly. A write is skipped only when it matches the live state, so it is compared against
// state the queue has not yet changed.
TEST_F(BindingTest, EnableAndActiveWritesAreQueued) {
    AnimBinding* enabled = BindOne("Arm/Hand", "Gauge", "enabled", 0);
    AnimBinding* active = BindOne("Arm", "Entity", "active", 0);
    ASSERT_TRUE(enabled && active);
    EXPECT_EQ(enabled->default_value, 1);
    WriteBinding(&app, enabled, 1, 0);  // already enabled: nothing to do
    EXPECT_EQ(app.animation->pending_count, 0);
    WriteBinding(&app, enabled, 0, 0);
    // Both disable writes queue, because the component stays enabled until the queue is applied.
    WriteBinding(&app, enabled, 0, 0);  // still enabled until the queue is applied
    ASSERT_EQ(app.animation->pending_count, 2);
    const AnimPendingCall& call = app.animation->pending[0];
    EXPECT_EQ(call.kind, ANIM_PENDING_COMPONENT_ENABLE);
    EXPECT_EQ(call.entity, hand);
    EXPECT_EQ(call.component_type, gauge_type);
    EXPECT_EQ(call.value, 0);
    EXPECT_TRUE(Component_IsEnabled(&app, hand, gauge_type));

    // 0.2 counts as inactive. Entity-level calls carry component_type -1. ReadBinding still gives
    // 1 because the queued call has not run.
    WriteBinding(&app, active, 0.2f, 0);
    ASSERT_EQ(app.animation->pending_count, 3);
    const AnimPendingCall& deactivate = app.animation->pending[2];
    EXPECT_EQ(deactivate.kind, ANIM_PENDING_ENTITY_ACTIVE);
    EXPECT_EQ(deactivate.entity, arm);
    EXPECT_EQ(deactivate.component_type, -1);
    EXPECT_EQ(deactivate.value, 0);
    EXPECT_EQ(ReadBinding(&app, active), 1);
}

// Once the component is gone, reads return the default captured at bind time and writes have no
// target.
TEST_F(BindingTest, RemovedComponentReadsItsDefault) {
    AnimBinding* level = BindOne("Arm/Hand", "Gauge", "level", 0);
    ASSERT_NE(level, nullptr);
    WriteBinding(&app, level, 3, 0);
    EXPECT_EQ(ReadBinding(&app, level), 3);
    Component_Remove(&app, hand, gauge_type);
    EXPECT_EQ(ReadBinding(&app, level), 0.25f);
    WriteBinding(&app, level, 5, 0);  // nothing to write into
    EXPECT_EQ(ReadBinding(&app, level), 0.25f);
}

}  // namespace
