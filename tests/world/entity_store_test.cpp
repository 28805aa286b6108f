// Entities, the component store and the type registry.

#include "world_fixture.h"
#include "world/world_record.h"

using ::testing::HasSubstr;

// Returns the hooks logged since the last call and empties the log, so each check sees only what
// the step before it ran.
static std::vector<std::string> Take() {
    std::vector<std::string> log = HookLog();
    HookLog().clear();
    return log;
}

TEST_F(WorldTest, StaleHandlesAreRefusedAndSlotsReuseLastFreedFirst) {
    Entity a = Entity_Create(&app);
    Entity b = Entity_Create(&app);
    ASSERT_TRUE(Component_Add(&app, a, probe));
    // Destroying a and then b makes b's slot come back first.
    Entity_Destroy(&app, a);
    Entity_Destroy(&app, b);
    Entity reused_b = Entity_Create(&app);
    Entity reused_a = Entity_Create(&app);
    EXPECT_EQ(Entity_SlotOf(reused_b), Entity_SlotOf(b));
    EXPECT_EQ(Entity_SlotOf(reused_a), Entity_SlotOf(a));
    // The reused slot carries the next generation, which is what makes the old handle stale.
    EXPECT_EQ(Entity_GenerationOf(reused_a), Entity_GenerationOf(a) + 1);

    Entity_SetName(&app, reused_a, "new");
    // A rename through the stale handle changes nothing: it reads back empty and the new owner
    // keeps its name.
    Entity_SetName(&app, a, "stale");
    EXPECT_STREQ(Entity_GetName(&app, a), "");
    EXPECT_STREQ(Entity_GetName(&app, reused_a), "new");
    EXPECT_FALSE(Entity_IsAlive(&app, a));
    EXPECT_EQ(Component_Get(&app, a, probe), nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Component_Add(&app, a, probe), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("'Probe' eklenemedi: entity canli degil."));
    // Commands through the stale handle reach neither the slot nor its new entity.
    Entity_SetActive(&app, a, 0);
    EXPECT_TRUE(Entity_IsActive(&app, reused_a));
    Entity_Destroy(&app, a);
    EXPECT_TRUE(Entity_IsAlive(&app, reused_a));
    // Both reused entities are still alive after the stale destroy.
    EXPECT_EQ(Entity_Count(&app), 2);
}

TEST_F(WorldTest, GenerationWrapsPastMaximumToOne) {
    Entity e = Entity_Create(&app);
    // The slot's generation is set straight to UINT32_MAX, and top is a handle matching it.
    app.world->generations[Entity_SlotOf(e)] = UINT32_MAX;
    Entity top = Entity_Make(Entity_SlotOf(e), UINT32_MAX);
    ASSERT_TRUE(Entity_IsAlive(&app, top));
    Entity_Destroy(&app, top);
    Entity next = Entity_Create(&app);
    EXPECT_EQ(Entity_SlotOf(next), Entity_SlotOf(e));
    // After UINT32_MAX the generation becomes 1, not 0, so the next entity in the slot is not
    // taken for top.
    EXPECT_EQ(Entity_GenerationOf(next), 1u);
    EXPECT_FALSE(Entity_IsAlive(&app, top));
}

TEST_F(WorldTest, BadInputGivesFailureValues) {
    EXPECT_EQ(Entity_Create(nullptr), 0u);
    EXPECT_EQ(Component_Add(nullptr, 1, 0), nullptr);
    EXPECT_EQ(Type_Register(nullptr, &probe_desc), -1);
    EXPECT_STREQ(Entity_GetName(nullptr, 0), "");
    EXPECT_FALSE(Entity_IsAlive(&app, 0));
    EXPECT_FALSE(Entity_IsAlive(&app, 5));  // below 2^32: never an entity
    Entity e = Entity_Create(&app);
    // Type_Count is one past the last valid number, so together with -1 and 100000 these fall
    // below, just above and far above the range.
    for (int32_t bad : {-1, Type_Count(&app), 100000}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Component_Add(&app, e, bad), nullptr);
        Component_Remove(&app, e, bad);
        Component_SetEnabled(&app, e, bad, 0);
        // Add, remove and set-enabled each report the bad number; the read-only calls below return
        // null or 0 instead.
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("[KST_World] Gecersiz tip numarasi: " + std::to_string(bad)));
        EXPECT_EQ(Component_Get(&app, e, bad), nullptr);
        EXPECT_EQ(Component_Count(&app, bad), 0);
        EXPECT_EQ(Type_Get(&app, bad), nullptr);
    }
    // The null entity 0 is refused as well.
    EXPECT_EQ(Component_Add(&app, 0, probe), nullptr);
    Transform_SetParent(&app, 0, e);
    EXPECT_EQ(Entity_Instantiate(&app, 0, 0), 0u);
}

TEST_F(WorldTest, RegistryNumbersAndRefusals) {
    // Built-in types have fixed numbers, Transform being 0.
    EXPECT_EQ(Type_Find(&app, "Transform"), 0);
    EXPECT_EQ(Type_Find(&app, "Draggable"), 91);
    EXPECT_EQ(Type_Find(&app, "BoxCollider2D"), KST_TYPE_BOX_COLLIDER2D);
    EXPECT_TRUE(Component_AllowsMultiple(&app, KST_TYPE_AUDIO_SOURCE));
    EXPECT_FALSE(Component_AllowsMultiple(&app, KST_TYPE_CAMERA));
    EXPECT_EQ(Type_Find(&app, nullptr), -1);

    static const KST_TypeDesc duplicate = {"Probe", 4};
    // The checks below show the third field is an alignment capped at 64: 65 is refused, 64
    // accepted.
    static const KST_TypeDesc wide = {"Wide", 64, 65};
    static const KST_TypeDesc widest_ok = {"WidestOk", 64, 64};
    static const KST_TypeDesc empty = {"", 4};
    // Tiny has a size of 0.
    static const KST_TypeDesc tiny = {"Tiny", 0, 1};
    ::testing::internal::CaptureStderr();
    // Each refused registration returns -1 and uses no number, as 94 and then 95 for the next two
    // show.
    EXPECT_EQ(Type_Register(&app, &duplicate), -1);
    EXPECT_EQ(Type_Register(&app, &wide), -1);
    EXPECT_EQ(Type_Register(&app, &empty), -1);
    EXPECT_EQ(Type_Register(&app, nullptr), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[KST_Type] 'Probe' adinda bir tip zaten kayitli."));
    EXPECT_THAT(err, HasSubstr("[KST_Type] 'Wide' icin hizalama en fazla 64 olabilir."));
    EXPECT_THAT(err, HasSubstr("[KST_Type] Tip kaydedilemedi: isim bos."));
    // The refused duplicate leaves the existing Probe registration in place.
    EXPECT_EQ(Type_Find(&app, "Probe"), probe);
    EXPECT_EQ(Type_Register(&app, &widest_ok), 94);
    int32_t t = Type_Register(&app, &tiny);
    ASSERT_EQ(t, 95);
    Entity e = Entity_Create(&app);
    uint8_t* a = static_cast<uint8_t*>(Component_Add(&app, e, t));
    ASSERT_TRUE(a);
    // A zero size is stored as 1-byte records.
    EXPECT_EQ(app.world->pools[t].record_size, 1u);
    uint8_t* w = static_cast<uint8_t*>(Component_Add(&app, e, 94));
    // Records of the 64-aligned type start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
}

TEST_F(WorldTest, OnePerEntityAddReturnsExistingWithoutHooks) {
    Entity e = Named("e");
    void* first = Component_Add(&app, e, probe);
    Take();
    // Adding a one-per-entity type again returns the existing record and runs no hook.
    EXPECT_EQ(Component_Add(&app, e, probe), first);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Component_CountOn(&app, e, probe), 1);
}

TEST_F(WorldTest, SeveralPerEntityItemsKeepIdsAndChainOrder) {
    Entity e = Named("e");
    Entity other = Named("other");
    // other holds an item of the same type, which must not show in e's chain or counts.
    Component_Add(&app, other, probe_multi);
    for (int i = 0; i < 3; i++) static_cast<Probe*>(Component_Add(&app, e, probe_multi))->value = i;
    void* items[3];
    // GetAll returns the count and fills at most as many pointers as asked for; with null and 0 it
    // only counts.
    ASSERT_EQ(Component_GetAll(&app, e, probe_multi, items, 3), 3);
    uint32_t second_id = Component_IdOf(&app, probe_multi, items[1]);
    EXPECT_NE(second_id, Component_IdOf(&app, probe_multi, items[0]));
    EXPECT_EQ(Component_GetAll(&app, e, probe_multi, nullptr, 0), 3);

    // Removing the head makes the former second item the head at ordinal 0, keeping its id and its
    // value 1.
    Component_RemoveItem(&app, e, probe_multi, items[0]);
    void* head = Component_Get(&app, e, probe_multi);
    EXPECT_EQ(Component_IdOf(&app, probe_multi, head), second_id);
    EXPECT_EQ(static_cast<Probe*>(head)->value, 1);
    EXPECT_EQ(Component_OrdinalOf(&app, probe_multi, head), 0);
    EXPECT_EQ(static_cast<Probe*>(Component_FindById(&app, e, probe_multi, second_id))->value, 1);
    EXPECT_EQ(Component_CountOn(&app, e, probe_multi), 2);
    EXPECT_EQ(Component_CountOn(&app, other, probe_multi), 1);
    int dummy;
    // A pointer outside the pool has no ordinal.
    EXPECT_EQ(Component_OrdinalOf(&app, probe_multi, &dummy), -1);

    // Many items of one type on one entity: each add is its own item.
    for (int i = 0; i < 200; i++) ASSERT_TRUE(Component_Add(&app, e, probe_multi));
    // The 2 remaining items plus 200 more give 202.
    EXPECT_EQ(Component_CountOn(&app, e, probe_multi), 202);
    Entity_Destroy(&app, e);
    // Destroying e removes every one of its items; other's single item is left.
    EXPECT_EQ(Component_Count(&app, probe_multi), 1);
}

TEST_F(WorldTest, DisablingMovesLastActiveItemIntoPlaceAndKeepsIds) {
    Entity e[4];
    uint32_t ids[4];
    for (int i = 0; i < 4; i++) {
        e[i] = Entity_Create(&app);
        ids[i] = Component_IdOf(&app, probe, Component_Add(&app, e[i], probe));
    }
    // Disabling e[1] moves the last active item, e[3], into its place and puts e[1] just past the
    // active range, at index 3.
    Component_SetEnabled(&app, e[1], probe, 0);
    EXPECT_EQ(Component_ActiveCount(&app, probe), 3);
    const Entity* order = Component_Entities(&app, probe);
    EXPECT_EQ(order[1], e[3]);
    EXPECT_EQ(order[3], e[1]);
    // Ids follow the records through the move.
    for (int i = 0; i < 4; i++) EXPECT_EQ(Component_IdOf(&app, probe, Component_Get(&app, e[i], probe)), ids[i]);
    EXPECT_FALSE(Component_IsEnabled(&app, e[1], probe));
}

TEST_F(WorldTest, ActiveStateRunsHooksParentFirstInPreOrder) {
    Entity root = Named("root");
    Entity a = Named("a", root);
    Entity a1 = Named("a1", a);
    Entity b = Named("b", root);
    Entity off = Named("off", root);
    Entity under_off = Named("under_off", off);
    for (Entity x : {root, a, a1, b, off, under_off}) Component_Add(&app, x, probe);
    Component_Add(&app, root, probe_multi);
    // off is made inactive first, so its subtree is already off when root changes.
    Entity_SetActive(&app, off, 0);
    Take();

    Entity_SetActive(&app, root, 0);
    // root holds both a Probe and a probe_multi item, hence two root entries; a, a1 and b follow
    // in pre-order, and off's subtree, already inactive, runs nothing.
    EXPECT_EQ(Take(), (std::vector<std::string>{"disable:root", "disable:root", "disable:a", "disable:a1", "disable:b"}));
    EXPECT_FALSE(Entity_IsActive(&app, a1));
    // Only the inherited state changes; a1's own flag stays on.
    EXPECT_TRUE(Entity_IsActiveSelf(&app, a1));
    EXPECT_EQ(Component_ActiveCount(&app, probe), 0);
    Entity_SetActive(&app, root, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"enable:root", "enable:root", "enable:a", "enable:a1", "enable:b"}));
    // Reactivating root leaves under_off inactive because off is still switched off itself.
    EXPECT_FALSE(Entity_IsActive(&app, under_off));
}

TEST_F(WorldTest, DestroyRemovesDeepestComponentsFirst) {
    Entity parent = Named("parent");
    Entity child = Named("child", parent);
    Entity grandchild = Named("grandchild", child);
    for (Entity x : {parent, child, grandchild}) Component_Add(&app, x, probe);
    Take();
    Entity_Destroy(&app, parent);
    // Each entity's components are disabled and then removed, grandchild first and parent last.
    EXPECT_EQ(Take(), (std::vector<std::string>{"disable:grandchild", "remove:grandchild", "disable:child",
                                                "remove:child", "disable:parent", "remove:parent"}));
    EXPECT_EQ(Entity_Count(&app), 0);
    // Every resource the hooks made is released.
    EXPECT_TRUE(LiveResources().empty());
}

// A chain of nested objects deeper than the call stack could follow, torn
// down as at exit: whole, deepest first.
TEST_F(WorldTest, DeepChainsAreClearedDeepestFirst) {
    const int depth = 300000;
    std::vector<Entity> chain(depth);
    for (Entity& e : chain) e = Entity_Create(&app);
    // Parented from the bottom up, so no parent has ancestors to check yet.
    for (int i = depth - 1; i > 0; i--) Transform_SetParent(&app, chain[i], chain[i - 1]);
    // Only three levels carry a name and a Probe, so the hook log stays short while still showing
    // the order.
    const std::pair<int, const char*> marked[] = {{0, "top"}, {depth / 2, "middle"}, {depth - 1, "bottom"}};
    for (const auto& [at, name] : marked) {
        Entity_SetName(&app, chain[at], name);
        Component_Add(&app, chain[at], probe);
    }
    Take();
    World_Clear(&app);
    // The bottom of the chain goes first and the top last.
    EXPECT_EQ(Take(), (std::vector<std::string>{"disable:bottom", "remove:bottom", "disable:middle", "remove:middle",
                                                "disable:top", "remove:top"}));
    EXPECT_EQ(Entity_Count(&app), 0);
}

static Entity g_spawned;
// The remove hook creates an entity and parents it to the one being destroyed.
static void SpawnChildOnRemove(App* app, void* record, Entity entity) {
    g_spawned = Entity_Create(app);
    Transform_SetParent(app, g_spawned, entity);
}

TEST_F(WorldTest, ChildCreatedByRemoveHookEndsAsRoot) {
    static const KST_TypeDesc spawner = {"Spawner", 4, 4, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                         nullptr, SpawnChildOnRemove};
    int32_t t = Type_Register(&app, &spawner);
    Entity e = Entity_Create(&app);
    Component_Add(&app, e, t);
    Entity_Destroy(&app, e);
    EXPECT_FALSE(Entity_IsAlive(&app, e));
    ASSERT_TRUE(Entity_IsAlive(&app, g_spawned));
    // The child made during the destroy is left alive as an active root, with parent 0.
    EXPECT_EQ(Transform_GetParent(&app, g_spawned), 0u);
    EXPECT_TRUE(Entity_IsActive(&app, g_spawned));
}

TEST_F(WorldTest, StructureVersionMovesWithStructuralChanges) {
    uint64_t start = app.world->structure_version;
    Entity e = Entity_Create(&app);
    // Creating an entity raises the version.
    EXPECT_GT(app.world->structure_version, start);
    uint64_t before = app.world->structure_version;
    Entity_SetName(&app, e, "names are not structure");
    EXPECT_EQ(app.world->structure_version, before);
    Component_Add(&app, e, probe);
    EXPECT_GT(app.world->structure_version, before);
    App other{};
    ASSERT_EQ(World_Init(&other), 1);
    // The second world's counter begins at least 2^40 above the first's starting value.
    EXPECT_GE(other.world->structure_version, start + (1ull << 40));
    World_Shutdown(&other);
}

// A pass's resolved lookup finds exactly what Component_Get and
// Component_IsEnabled find: enabled and disabled records, nothing for an
// entity without the type, a stale handle on a reused slot, a slot beyond
// the pool's pages or an unknown type.
TEST_F(WorldTest, ResolvedLookupAgreesWithGetAndEnabled) {
    // The cases are an enabled record, a disabled one, an entity with no Probe, a destroyed entity
    // whose slot is reused, and further below a slot far beyond the pool.
    Entity with = Entity_Create(&app), disabled = Entity_Create(&app), without = Entity_Create(&app);
    Entity gone = Entity_Create(&app);
    ASSERT_TRUE(Component_Add(&app, with, probe));
    ASSERT_TRUE(Component_Add(&app, disabled, probe));
    ASSERT_TRUE(Component_Add(&app, gone, probe));
    Component_SetEnabled(&app, disabled, probe, 0);
    Entity_Destroy(&app, gone);
    Entity reused = Entity_Create(&app);
    ASSERT_EQ(Entity_SlotOf(reused), Entity_SlotOf(gone));
    ASSERT_TRUE(Component_Add(&app, reused, probe));
    // Slot 1000000 with a live entity's generation lies beyond any page the pool has.
    Entity far_slot = Entity_Make(1000000u, Entity_GenerationOf(with));

    ComponentLookup lookup;
    // The lookup is resolved once for the type and then queried for each entity.
    Component_Lookup(&app, probe, &lookup);
    for (Entity e : {with, disabled, without, gone, reused, far_slot, Entity(0)}) {
        int enabled = -1;
        // enabled is compared only when a record came back.
        void* record = ComponentLookup_Get(&lookup, e, &enabled);
        EXPECT_EQ(record, Component_Get(&app, e, probe)) << e;
        if (record) {
            EXPECT_EQ(enabled, Component_IsEnabled(&app, e, probe)) << e;
        }
        // GetEnabled returns the record only for an enabled item, null otherwise.
        EXPECT_EQ(ComponentLookup_GetEnabled(&lookup, e),
                  Component_IsEnabled(&app, e, probe) ? Component_Get(&app, e, probe) : nullptr)
            << e;
    }
    EXPECT_EQ(ComponentLookup_GetEnabled(&lookup, disabled), nullptr);
    // Get accepts a null pointer for the enabled flag.
    EXPECT_NE(ComponentLookup_Get(&lookup, disabled, nullptr), nullptr);

    for (int32_t type : {-1, 100000}) {
        // A lookup resolved for an unknown type finds nothing.
        Component_Lookup(&app, type, &lookup);
        EXPECT_EQ(ComponentLookup_Get(&lookup, with, nullptr), nullptr);
    }
}
