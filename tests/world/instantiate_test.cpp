// Cloning entities with their subtrees.

#include <algorithm>

#include "world_fixture.h"

// The add hook has already filled list and resource, which is why callers can use p->list right
// away. Only value and target are set here.
static Probe* AddProbe(App* app, Entity e, int32_t type, int32_t value, Entity target) {
    Probe* p = static_cast<Probe*>(Component_Add(app, e, type));
    p->value = value;
    p->target = target;
    return p;
}

// Passing 0 as parent makes the clone top level even though root sits under parent. References
// inside root's subtree are rewritten to the cloned entities, while outside keeps pointing at the
// original.
TEST_F(WorldTest, CloneRemapsReferencesInsideTheSubtreeOnly) {
    Entity outside = Named("outside");
    Entity root = Named("root");
    Entity child = Named("child", root);
    Entity parent = Named("parent");
    Transform_SetParent(&app, root, parent);
    // root's list holds one entry inside the subtree, one outside and root itself, so the three
    // remap cases are each traced.
    Probe* p = AddProbe(&app, root, probe, 7, child);
    Entity list_items[3] = {child, outside, root};
    EntityList_Set(&app, p->list, list_items, 3);
    AddProbe(&app, child, probe, 8, outside);
    Entity_SetLayer(&app, child, 9);

    Entity clone = Entity_Instantiate(&app, root, 0);
    ASSERT_TRUE(Entity_IsAlive(&app, clone));
    EXPECT_EQ(Transform_GetParent(&app, clone), 0u);
    // Only the cloned root gets the "(Clone)" suffix; the cloned child keeps the plain name
    // "child".
    EXPECT_STREQ(Entity_GetName(&app, clone), "root(Clone)");
    Entity clone_child = Transform_FirstChild(&app, clone);
    ASSERT_TRUE(clone_child);
    EXPECT_STREQ(Entity_GetName(&app, clone_child), "child");
    EXPECT_EQ(Entity_GetLayer(&app, clone_child), 9u);

    const Probe* cp = static_cast<const Probe*>(Component_Get(&app, clone, probe));
    const Probe* src = static_cast<const Probe*>(Component_Get(&app, root, probe));
    EXPECT_EQ(cp->value, 7);
    EXPECT_EQ(cp->target, clone_child);
    // The child's reference points outside the cloned subtree, so it is copied unchanged.
    EXPECT_EQ(static_cast<const Probe*>(Component_Get(&app, clone_child, probe))->target, outside);
    // The clone gets its own list store, so editing one list cannot change the other.
    ASSERT_NE(cp->list, src->list);
    int32_t length = 0;
    const Entity* cloned_items = EntityList_Get(&app, cp->list, &length);
    ASSERT_EQ(length, 3);
    // Entry order is kept: child maps to clone_child, outside stays outside, root maps to the
    // clone.
    EXPECT_EQ(cloned_items[0], clone_child);
    EXPECT_EQ(cloned_items[1], outside);
    EXPECT_EQ(cloned_items[2], clone);
    // The resource number comes from ProbeOnAdd running for the clone, not from copying the source
    // record.
    EXPECT_NE(cp->resource, src->resource);
}

// A copied resource number would be erased twice by ProbeOnRemove. That would leave the second
// erase failing and logging "double-release".
TEST_F(WorldTest, CloneOwnsItsOwnStoresAndHandles) {
    Entity root = Named("root");
    AddProbe(&app, root, probe, 1, 0);
    Entity clone = Entity_Instantiate(&app, root, 0);
    ASSERT_TRUE(clone);
    Entity_Destroy(&app, clone);
    Entity_Destroy(&app, root);
    EXPECT_TRUE(LiveResources().empty());
    EXPECT_EQ(std::count(HookLog().begin(), HookLog().end(), "double-release"), 0);
}

TEST_F(WorldTest, CloneKeepsDisabledAndInactiveState) {
    Entity root = Named("root");
    Entity off_child = Named("off_child", root);
    Entity_SetActive(&app, off_child, 0);
    Component_Add(&app, root, probe);
    Component_SetEnabled(&app, root, probe, 0);
    // Seventy adds are attempted, yet the checks below expect the clone to hold 64 of them, the
    // first 64 in order, so item 63 has value 63.
    for (int i = 0; i < 70; i++) AddProbe(&app, root, probe_multi, i, 0);
    // Clearing the log leaves only the hooks fired by the cloning itself.
    HookLog().clear();
    Entity clone = Entity_Instantiate(&app, root, 0);
    Entity clone_child = Transform_FirstChild(&app, clone);
    EXPECT_FALSE(Component_IsEnabled(&app, clone, probe));
    EXPECT_FALSE(Entity_IsActiveSelf(&app, clone_child));
    EXPECT_EQ(Component_CountOn(&app, clone, probe_multi), 64);
    void* items[64];
    Component_GetAll(&app, clone, probe_multi, items, 64);
    EXPECT_EQ(static_cast<Probe*>(items[63])->value, 63);
    // No enable hook for the disabled one; the 64 enabled ones run once each.
    int enables = (int)std::count(HookLog().begin(), HookLog().end(), "enable:root(Clone)");
    EXPECT_EQ(enables, 64);
}

// A nameless source clones as just "(Clone)". Cloning a destroyed handle returns 0 and creates
// nothing, shown by the unchanged entity count.
TEST_F(WorldTest, CloneUnderParentAndOfDeadHandle) {
    Entity unnamed = Entity_Create(&app);
    Entity holder = Named("holder");
    Entity clone = Entity_Instantiate(&app, unnamed, holder);
    EXPECT_STREQ(Entity_GetName(&app, clone), "(Clone)");
    EXPECT_EQ(Transform_GetParent(&app, clone), holder);
    Entity_Destroy(&app, unnamed);
    int32_t before = Entity_Count(&app);
    EXPECT_EQ(Entity_Instantiate(&app, unnamed, 0), 0u);
    EXPECT_EQ(Entity_Count(&app), before);
}

// Declared ahead because cloner_desc names it before its body.
static void CloneDuringUpdate(App* app, const PhaseBatch* batch);
static Entity g_source, g_clone;
static const KST_TypeDesc cloner_desc = {"Cloner", 4, 4, 1, 0, 0, 0, nullptr, 0, CloneDuringUpdate};
static void CloneDuringUpdate(App* app, const PhaseBatch* batch) {
    // The null check makes the callback clone only once, however often it runs.
    if (!g_clone) g_clone = Entity_Instantiate(app, g_source, 0);
}

// A clone made inside a phase callback is alive and active once World_Update returns. It has its
// component copied and its reference remapped to its own child.
TEST_F(WorldTest, CloneInsideAPhaseComesAliveAfterIt) {
    g_source = Named("source");
    g_clone = 0;
    Entity child = Named("child", g_source);
    AddProbe(&app, g_source, probe, 5, child);
    Component_Add(&app, Named("driver"), Type_Register(&app, &cloner_desc));
    World_Update(&app);
    ASSERT_TRUE(Entity_IsAlive(&app, g_clone));
    EXPECT_STREQ(Entity_GetName(&app, g_clone), "source(Clone)");
    const Probe* p = static_cast<const Probe*>(Component_Get(&app, g_clone, probe));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value, 5);
    EXPECT_EQ(p->target, Transform_FirstChild(&app, g_clone));
    EXPECT_TRUE(Entity_IsActive(&app, g_clone));
}
