// The world's own growths: instantiating a prefab and switching a subtree's
// activity (the OnEnable/OnDisable walk over it), by hand and from a feedback
// player that spawns the prefab.
#include <fstream>

#include "assets/prefab/prefab.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "timeline/feedback/feedback.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

namespace {

// A root with more children than the walk keeps in place.
constexpr int kChildren = 80;

class ActivationCase : public OomCase {
    OomEngine engine;
    Prefab prefab = 0;
    Entity spawner = 0;

    // Each call makes one more copy of the 80-child prefab.
    Entity Instance() { return Prefab_Instantiate(&engine.app, prefab, 0); }
    // Walks the sibling chain to its end, returning 0 when `root` has no children. The last child
    // is the one reached only after the walk outgrows its fixed room.
    Entity LastChild(Entity root) {
        Entity last = 0;
        for (Entity c = Transform_FirstChild(&engine.app, root); c; c = Transform_NextSibling(&engine.app, c)) last = c;
        return last;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("activation", 0, 0), 1);
        std::filesystem::create_directories(engine.root / "Assets");
        std::ofstream file(engine.root / "Assets/Kume.prefab");
        file << "KST_PREFAB 1\nobject 1 0\nname \"Kume\"\nend\n";
        // Objects 2 to 81, each with parent 1, all under the single root.
        for (int i = 0; i < kChildren; i++) file << "object " << i + 2 << " 1\nname \"Uye\"\nend\n";
        file.close();
        prefab = Prefab_Load(&engine.app, "Assets/Kume.prefab");
        ASSERT_NE(prefab, 0);
        spawner = Entity_Create(&engine.app);
        FeedbackItem spawn;
        Feedback_Default(&spawn, FEEDBACK_SPAWN_PREFAB);
        spawn.prefab = prefab;
        // A short spawn, so the three 0.05 s frames at the end of Work let the second play finish.
        spawn.duration = 0.05f;
        auto* player = static_cast<FeedbackPlayer*>(Component_Add(&engine.app, spawner, KST_TYPE_FEEDBACK_PLAYER));
        ASSERT_NE(player, nullptr);
        player->feedbacks = int32_t(FeedbackList_Create(&engine.app, &spawn, 1));
        engine.Frame();
    }
    void Work() override {
        App* app = &engine.app;
        Entity a = Instance();
        Entity_SetActive(app, a, 0);
        Entity_SetActive(app, a, 1);
        FeedbackPlayer_Play(app, spawner);
        engine.Frame();
        Entity b = Instance();
        Entity_SetActive(app, b, 0);
        // Destroys `a` while `b` is inactive, then reactivates `b` a frame later, so the enable
        // walk runs after a teardown.
        Entity_Destroy(app, a);
        engine.Frame();
        Entity_SetActive(app, b, 1);
        FeedbackPlayer_Play(app, spawner);
        engine.Frames(3, 0.05f);
    }
    void After() override {
        App* app = &engine.app;
        EXPECT_EQ(app->world->in_phase, 0);
        engine.Frame();
        Entity c = Instance();
        ASSERT_NE(c, 0u);
        Entity last = LastChild(c);
        ASSERT_NE(last, 0u);
        Entity_SetActive(app, c, 0);
        // The last child must follow its root both ways, checking that the walk reached the end of
        // a long child list.
        EXPECT_EQ(Entity_IsActive(app, last), 0);
        Entity_SetActive(app, c, 1);
        EXPECT_EQ(Entity_IsActive(app, last), 1);
        engine.Frame();
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_Activation() { return std::make_unique<ActivationCase>(); }
