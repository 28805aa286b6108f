#pragma once
// A table state on a classic board with the table art written to a scratch
// folder, input fed by hand and the frame list read back.

#include <SDL2/SDL.h>

#include <memory>

#include "core/input/input.h"
#include "game/table/board/yerlesim.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "tests/table_images/images_fixture.h"

class FigurTest : public ResimTest {
protected:
    KST_AppConfig config{};
    std::unique_ptr<MasaDurumu> masa = std::make_unique<MasaDurumu>();
    MasaDurumu* m = masa.get();
    bool resimli = true;  // write the table art (the painted look); without it the plain look

    void SetUp() override {
        ResimTest::SetUp();
        app.config = &config;
        ASSERT_EQ(Input_Init(&app), 1);
        Input_SetMouseInWindow(&app, 1);
        if (resimli) ResimleriYaz();
        Ciz_Kur(&app);
        Resim_Kur(&app);
        Yeni(2);
    }
    void TearDown() override {
        Input_Shutdown(&app);
        Ciz_Birak(&app);
        ResimTest::TearDown();
    }

    virtual void ResimleriYaz() { HepsiniYaz(); }

    // A new match of n seats on a map; the view is the onlooker's.
    void Yeni(int n, int harita = 0, int varyant = 0) {
        *m = MasaDurumu{};
        KuralAyar ayar;
        Kural_VarsayilanAyar(&ayar);
        ayar.harita = uint8_t(harita);
        ayar.tahta_varyant = uint8_t(varyant);
        const uint8_t kahramanlar[6] = {0, 1, 0, 1, 0, 1};
        ASSERT_EQ(Kural_Yeni(&m->durum, &ayar, 7, n, kahramanlar), 1);
        Gorus();
    }
    void Gorus() { Kural_Gorus(&m->durum, -1, &m->gorus); }
    // Puts a seat on a square of the outer track.
    void Koy(int koltuk, int kare) {
        m->durum.oyuncu[koltuk].konum = KuralKonum{-1, kare};
        Gorus();
    }
    const YerKare& Kare(int kare) {
        const YerKare* r = Yerlesim_Kare(&m->gorus, kare);
        EXPECT_NE(r, nullptr) << "square " << kare;
        static YerKare bos{};
        return r ? *r : bos;
    }
    // The board's drawing context at zoom 1 over the canvas.
    Cizim Tahta(float olcek = 1.0f) {
        Cizim c = Ciz(olcek, 640 * olcek, 360 * olcek);
        c.yazi = c.yazi_kalin = 0;
        return c;
    }

    static SDL_Event Teker(float y) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseY = y;
        e.wheel.y = int(y);
        return e;
    }
    static SDL_Event Tus(SDL_Scancode code, bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        return e;
    }
    static SDL_Event Dugme(int button, bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = Uint8(button);
        return e;
    }
    // One input frame with the given events.
    template <typename... Events>
    void Girdi(const Events&... events) {
        Input_BeginFrame(&app);
        (Input_ProcessEventAged(&app, &events, 0), ...);
        Input_EndEvents(&app);
    }
};
