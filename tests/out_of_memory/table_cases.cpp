// The game table's first frames without a GPU device: it sets itself up
// (the kit's and the image set's generated textures, the art slots, whose
// pictures get their ".meta" files written) and draws its set-up screen.
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "assets/meta/meta.h"
#include "game/table/game_types.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "render/render.h"
#include "tests/out_of_memory/bmp_file.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "world/components/component.h"
#include "world/entity/entity.h"

namespace {

// The table's ten art slots, as pictures without ".meta" files.
const char* const kArt[] = {
    "Assets/Art/kiyi/masa.jpg",          "Assets/Art/piksel/simgeler.png", "Assets/Art/piksel/portre_nisanci.png",
    "Assets/Art/pul/pul_korsan.png",     "Assets/Art/kahraman/nisanci.png", "Assets/Art/piksel/portre_dev.png",
    "Assets/Art/pul/pul_dev.png",        "Assets/Art/kahraman/dev.png",    "Assets/Art/piksel/kartlar.png",
    "Assets/Art/piksel/esyalar.png",
};

class TableCase : public OomCase {
    OomEngine engine;

    void Frame() {
        engine.Frame();
        Render_EndFrame(&engine.app);
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("table", 0, 1), 1);
        App* app = &engine.app;
        app->screen_width = 1280;
        app->screen_height = 720;
        for (const char* art : kArt) OomBmp_Write(engine.root / art, 48, 32, 90);
        Game_RegisterTypes(app);
        ASSERT_NE(Component_Add(app, Entity_Create(app), MASA_TIPI), nullptr);
    }
    void Work() override {
        for (int i = 0; i < 2; i++) Frame();
    }
    void After() override {
        App* app = &engine.app;
        for (int i = 0; i < 2; i++) Frame();
        // The table sets itself up once: a picture whose import ran out of
        // memory stays absent (the texture reads not loaded), and a drawing
        // texture that could not be made stays 0. Nothing else is missing.
        int failed = 0;
        for (const char* art : kArt) {
            int w = 0, h = 0;
            failed += !Texture_Size(app, Texture_Load(app, art), &w, &h);
        }
        EXPECT_EQ(Resim_Eksik(), failed);
        if (failed == 0) {
            EXPECT_EQ(Resim_Boyali(), 1);
        }
        for (uint32_t texture : {Ciz_DaireDokusu(), Ciz_PariltiDokusu()}) {
            int w = 0, h = 0;
            EXPECT_TRUE(texture == 0 || Texture_Size(app, texture, &w, &h));
        }
        // A picture with a GUID has its ".meta" on disk (writing one may
        // have failed, and the picture then has no GUID until it is imported again).
        for (const char* art : kArt) {
            const char* guid = Asset_GuidOf(app, art);
            if (!guid || !guid[0]) continue;
            Meta read;
            EXPECT_EQ(Meta_ReadFile((engine.root / (std::string(art) + ".meta")).string().c_str(), &read), 1) << art;
            EXPECT_STREQ(read.guid, guid) << art;
            Meta_Free(&read);
        }
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_Table() { return std::make_unique<TableCase>(); }
