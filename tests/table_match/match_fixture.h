#pragma once
// Shared pieces of the match suites: a zeroed table state for the pure
// routines, and an engine context with the game's fonts, a world holding one
// table and a renderer without GPU device, driven frame by frame.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/log/log.h"
#include "game/rules/kural.h"
#include "game/table/game_types.h"
#include "game/table/masa.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "tests/common/scratch_dir.h"
#include "tests/input/input_fixture.h"
#include "tests/table/table_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/world.h"

// A table state on the heap (it is too large for the stack), zeroed.
struct BareTable {
    MasaDurumu* m = static_cast<MasaDurumu*>(calloc(1, sizeof(MasaDurumu)));
    BareTable() { ClearTableSwitches(); }
    ~BareTable() {
        free(m);
        ClearTableSwitches();
    }
};

class MatchWorld : public InputFixture {
protected:
    std::filesystem::path root;
    Entity table = 0;

    void SetUp() override {
        InputFixture::SetUp();
        ClearTableSwitches();
        root = Test_ScratchDir("kst_table_match_");
        std::filesystem::create_directories(root / "Assets/Fonts");
        std::filesystem::copy_file(KST_FONT_INTER_REGULAR, root / "Assets/Fonts/Inter-Regular.ttf");
        std::filesystem::copy_file(KST_FONT_INTER_SEMIBOLD, root / "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_EQ(World_Init(&app), 1);
        Game_RegisterTypes(&app);
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        app.screen_width = 1280;
        app.screen_height = 720;
    }
    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        Render_Shutdown(&app);
        Asset_Shutdown(&app);
        std::filesystem::remove_all(root);
        ClearTableSwitches();
        InputFixture::TearDown();
    }
    // Adds the table with the given switches; it sets itself up on its first frame.
    void AddTable(std::initializer_list<std::pair<const char*, const char*>> env) {
        for (auto& [name, value] : env) setenv(name, value, 1);
        table = Entity_Create(&app);
        Component_Add(&app, table, MASA_TIPI);
    }
    Masa& Component() { return *static_cast<Masa*>(Component_Get(&app, table, MASA_TIPI)); }
    MasaDurumu& State() { return Component().masa; }
    // One table update with a frame time of dt seconds, on a fresh frame list,
    // with the given input events in its frame.
    template <typename... Events>
    void Step(float dt, const Events&... events) {
        Frame(events...);
        RenderList_Clear(Render_FrameList(&app));
        PhaseBatch batch{Component_Items(&app, MASA_TIPI), Component_Entities(&app, MASA_TIPI), 0,
                         Component_ActiveCount(&app, MASA_TIPI), dt, 0};
        Masa_Update(&app, &batch);
    }
};
