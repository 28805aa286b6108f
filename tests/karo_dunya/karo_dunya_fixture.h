#pragma once
// An engine context without a GPU device whose asset root is a scratch copy
// of the hex tile world's data (the game's map, or a test's own), a main
// camera, and a KaroDunya stepped through the world's update with fixed
// frame times.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "game/table/karo/karo_dunya.h"
#include "render/camera/camera.h"
#include "render/components/render_components.h"
#include "render/render.h"
#include "tests/common/scratch_dir.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

namespace karo_test {

inline std::string DosyaOku(const std::filesystem::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void DosyaYaz(const std::filesystem::path& yol, const std::string& metin) {
    std::filesystem::create_directories(yol.parent_path());
    std::ofstream(yol, std::ios::binary) << metin;
}

inline std::string OyunHaritasi() {
    return DosyaOku(std::filesystem::path(KST_TEST_SOURCE_DIR) / "game/data/Assets/Data/karo_kiyi.txt");
}

// Log lines of the hex tile world, with their levels.
struct Gunluk {
    std::vector<std::pair<int, std::string>> satirlar;
    static int Yakala(void* user, int level, const char* text) {
        if (strncmp(text, "KaroDunya: ", 11) == 0) static_cast<Gunluk*>(user)->satirlar.emplace_back(level, text);
        return 1;
    }
    int Say(const std::string& parca) const {
        int n = 0;
        for (auto& s : satirlar) n += s.second.find(parca) != std::string::npos;
        return n;
    }
};

}  // namespace karo_test

class KaroDunyaTest : public ::testing::Test {
protected:
    App app{};
    KST_AppConfig config{};
    std::filesystem::path kok;
    karo_test::Gunluk gunluk;
    Entity dunya_varligi = 0, kamera = 0;
    uint64_t sayac = 0;
    int32_t karo_tipi = -1;

    void SetUp() override {
        kok = Test_ScratchDir("kst_karo_");
        KST_SetLogHandler(karo_test::Gunluk::Yakala, &gunluk);
        app.config = &config;
    }
    void TearDown() override {
        if (app.world) World_Clear(&app);
        Render_Shutdown(&app);
        World_Shutdown(&app);
        Tilemap_Shutdown(&app);
        TagManager_Shutdown(&app);
        Asset_Shutdown(&app);
        Input_Shutdown(&app);
        Time_Shutdown(&app);
        KST_SetLogHandler(nullptr, nullptr);
    }

    void Harita(const std::string& metin) { karo_test::DosyaYaz(kok / "Assets/Data/karo_kiyi.txt", metin); }
    // A sheet of the given size; the sprites of a small sheet still cut their
    // rectangles, which is all the logic needs.
    void Resim(const char* yol, int en, int boy) { ResimYaz(kok / yol, en, boy); }
    void Resimler() {
        Resim("Assets/Art/karo/karolar.png", 8, 8);
        Resim("Assets/Art/karo/nesneler.png", 8, 8);
        Resim("Assets/Art/karo/figurler.png", 8, 8);
        Resim("Assets/Art/karo/levhalar.png", 8, 8);
        Resim("Assets/Art/karo/masa.jpg", 8, 8);
    }
    // A grey picture, PNG or JPEG by the name's extension.
    static void ResimYaz(const std::filesystem::path& yol, int en, int boy);

    // Starts the engine on the scratch folder, with a main camera and the component.
    void Baslat() {
        ASSERT_EQ(Time_Init(&app), 1);
        ASSERT_EQ(Input_Init(&app), 1);
        ASSERT_EQ(Asset_Init(&app, kok.c_str(), nullptr), 1);
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        app.screen_width = 1280;
        app.screen_height = 720;
        karo_tipi = Type_Register(&app, &KaroDunya_desc);
        ASSERT_GE(karo_tipi, 0);
        kamera = Entity_Create(&app);
        Component_Add(&app, kamera, KST_TYPE_TRANSFORM);
        Component_Add(&app, kamera, KST_TYPE_CAMERA);
        dunya_varligi = Entity_Create(&app);
        Component_Add(&app, dunya_varligi, karo_tipi);
    }
    KaroDunya* Dunya() { return static_cast<KaroDunya*>(Component_Get(&app, dunya_varligi, karo_tipi)); }

    // One frame of dt seconds, with these input events.
    template <typename... Olaylar>
    void Kare(float dt, const Olaylar&... olaylar) {
        sayac += (uint64_t)(dt * 1000000.0f + 0.5f);
        Time_Advance(app.time, sayac, 1000000);
        Input_BeginFrame(&app);
        (Input_ProcessEventAged(&app, &olaylar, 0), ...);
        Input_EndEvents(&app);
        World_Update(&app);
    }
    void Kareler(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) Kare(dt);
    }

    Transform* TransformOf(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM)); }
    Tilemap* Katman(Entity e) { return static_cast<Tilemap*>(Component_Get(&app, e, KST_TYPE_TILEMAP)); }
    int32_t KaroAt(Entity katman, int32_t r, int32_t q) {
        int32_t hucre[3];
        KaroHarita_MotorHucre(&Dunya()->harita, r, q, hucre);
        return Tilemap_GetTile(&app, Katman(katman), hucre);
    }

    static SDL_Event Tus(SDL_Scancode kod) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = kod;
        return e;
    }
    static SDL_Event TusBirak(SDL_Scancode kod) {
        SDL_Event e = Tus(kod);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        return e;
    }
    static SDL_Event Teker(float y) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = (Sint32)y;
        e.wheel.preciseY = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        return e;
    }
};
