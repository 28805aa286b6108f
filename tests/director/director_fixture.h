/*
 * Provides a gtest fixture over a scratch asset project for the director tests. SetUp initialises
 * the world, animation and audio, subscribes to the three director events and registers the
 * "Kayit" callback, and every one of these writes into g_director_log. Helpers build entities with
 * transforms, timelines parsed from text, and directors with their asset, wrap mode, update
 * method, bindings and references. Receive adds signal receivers whose reactions call "Kayit" with
 * a text, so signals and director events share one ordered log. Tests advance time only through
 * Frame, which runs one Timeline_Update, and they read and empty the log with Log.
 */
#pragma once
// Shared fixture of the director tests: a scratch project with an asset
// database, animation and a silent audio system; timelines from text,
// directors, signal receivers whose reactions write to one log, and the
// director events written to the same log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "audio/audio.h"
#include "core/app.h"
#include "core/events/events.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "tests/assets/asset_test_support.h"
#include "timeline/timeline.h"
#include "timeline/timeline/director.h"
#include "timeline/timeline/director_runtime.h"
#include "timeline/timeline/timeline_asset.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// Director events ("DirectorPlayed Name") and reactions (their text), in order.
inline std::vector<std::string> g_director_log;

class DirectorTest : public ::testing::Test {
protected:
    // app refers into project, so project has to be declared first, because members are
    // initialised in declaration order.
    asset_test::AssetFixture project{"kst_director"};
    App& app = project.app;

    void SetUp() override {
        // The log is a global shared by every test. Clearing it keeps entries left by an earlier
        // test out of this one.
        g_director_log.clear();
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Animation_Init(&app), 1);
        ASSERT_EQ(Audio_Init(&app, 0), 1);
        for (const char* name : {"DirectorPlayed", "DirectorPaused", "DirectorStopped"})
            Event_Subscribe(
                &app, name,
                [](App* a, uint32_t id, const void* payload, int32_t size, void*) {
                    Entity e = 0;
                    // The payload is copied only when its size is exactly that of an Entity;
                    // otherwise e stays 0.
                    if (size == int32_t(sizeof e)) memcpy(&e, payload, sizeof e);
                    g_director_log.push_back(std::string(Event_Name(a, id)) + " " + Entity_GetName(a, e));
                },
                nullptr, 0);
        // Receive points every reaction binding at "Kayit". Its text argument is pushed to the
        // same log, so reactions interleave with director events in the order they happen.
        Callback_Register(&app, "Kayit", [](App*, uint64_t, const char* text, const NamedCallback*) {
            g_director_log.push_back(text);
        });
    }
    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        Timeline_Shutdown(&app);
        Audio_Shutdown(&app);
        Animation_Shutdown(&app);
        Physics2D_Shutdown(&app);  // particles read the gravity from the physics settings
        Lines_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }

    // Every entity gets a transform, so parenting and Transform_FirstChild work on it.
    Entity Make(const char* name, Entity parent = 0) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        Entity_SetName(&app, e, name);
        if (parent) Transform_SetParent(&app, e, parent);
        return e;
    }
    // A timeline from the body of its text.
    int32_t Timeline(const std::string& body) {
        int32_t handle = TimelineAsset_Create(&app);
        // The format header is prefixed here, so callers write only the body. A parse failure is
        // reported with that body, but the handle is still returned.
        EXPECT_EQ(TimelineAsset_FromText(&app, handle, ("KST_TIMELINE 1\n" + body).c_str()), 1) << body;
        return handle;
    }
    // The playback tests use wrap modes 0, 1 and 2 for hold, loop and stop-at-end, and update
    // method 2 for manual updates.
    Entity Director(int32_t asset, const char* name = "Yonetmen", int32_t wrap_mode = 0, int32_t update_method = 0) {
        Entity e = Make(name);
        PlayableDirector* d = static_cast<PlayableDirector*>(Component_Add(&app, e, KST_TYPE_PLAYABLE_DIRECTOR));
        d->playable_asset = asset;
        d->wrap_mode = wrap_mode;
        d->update_method = update_method;
        return e;
    }
    PlayableDirector* D(Entity e) { return Director_Component(&app, e); }
    // The runtime can be missing, so tests that are unsure of it assert it is non-null before
    // reading fields.
    DirectorRuntime* R(Entity e) { return DirectorRuntime_Of(&app, e, 0); }
    void Bind(Entity director, std::vector<Entity> entities) {
        // Replaces the director's bindings list with a new list made from the given entities.
        D(director)->bindings = EntityList_Create(&app, entities.data(), int32_t(entities.size()));
    }
    void Refer(Entity director, std::vector<Entity> entities) {
        // Replaces the director's references list with a new list made from the given entities.
        D(director)->references = EntityList_Create(&app, entities.data(), int32_t(entities.size()));
    }
    // Loads "Assets/S/<name>.signal", the same path form that Marker writes into timeline text.
    int32_t Signal(const char* name) { return SignalAsset_Load(&app, (std::string("Assets/S/") + name + ".signal").c_str()); }
    // A receiver whose pair k reacts to signal k by logging its text.
    SignalReceiver* Receive(Entity e, std::vector<std::pair<int32_t, std::string>> pairs) {
        SignalReceiver* r = static_cast<SignalReceiver*>(Component_Add(&app, e, KST_TYPE_SIGNAL_RECEIVER));
        r->count = int32_t(pairs.size());
        // Pairs beyond SIGNAL_RECEIVER_PAIRS are never written into the component.
        for (size_t k = 0; k < pairs.size() && k < SIGNAL_RECEIVER_PAIRS; k++) {
            r->signals[k] = pairs[k].first;
            // Each reaction uses only its first binding. That binding calls "Kayit" on the
            // receiver's own entity with the pair's text.
            EventBinding& b = r->reactions[k].bindings[0];
            b.target = e;
            snprintf(b.callback, sizeof b.callback, "Kayit");
            b.mode = EVENT_ARG_TEXT;
            snprintf(b.text_value, sizeof b.text_value, "%s", pairs[k].second.c_str());
            r->reactions[k].count = 1;
        }
        return r;
    }
    // The same dt is passed for both arguments. Frame(0) evaluates at the current time without
    // advancing it.
    void Frame(float dt) { Timeline_Update(&app, dt, dt); }
    std::vector<std::string> Log() {
        std::vector<std::string> out;
        // Swapping hands back the entries and leaves the log empty, so each check sees only what
        // happened since the previous call.
        out.swap(g_director_log);
        return out;
    }
    void WriteAsset(const std::string& relative, const std::string& bytes) {
        // The relative path is resolved inside the scratch project by project.Full.
        asset_test::WriteFile(project.Full(relative), bytes);
    }
};

using Lines = std::vector<std::string>;
